// Continuous operation (42, key number 0 begin / 1 end). The data buffer
// holds a zero-terminated list of file names separated by commas.
//
// LMDB never changes a page a reader may see, so a consistent copy of a
// file can be taken at any time (with LMDB's own copy, also while the file
// is written); the engine needs no frozen file and no change file. Begin
// therefore marks the client's open handles on the named files as in
// continuous operation, end clears the mark, and nothing else changes.
// Every name must be a file that the client has open; the request is all or
// nothing: one name that fails leaves every file as it was.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entry/client_sessions.h"
#include "entry/operations.h"
#include "protocol/statuses.h"
#include "server/server.h"

namespace corvane::engine {

namespace {

// A local file by device and inode; a file on a server by the server and
// its number there.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string server;
  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(const std::string& path, FileIdentity& identity) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  identity = FileIdentity{info.st_dev, info.st_ino, ""};
  return true;
}

bool IdentityOfHandle(const Handle& handle, FileIdentity& identity) {
  if (handle.server) {
    identity = FileIdentity{0, 0, server::ServerFileIdentity(handle)};
    return true;
  }
  return IdentityOf(handle.environment->path, identity);
}

// 0 with the identity of the file a name gives, 12 when there is none, or
// the status of reaching its server.
int32_t IdentityOfName(const ClientKey& client, const std::string& name, FileIdentity& identity) {
  identity = FileIdentity{};
  const int32_t onServer = server::ServerFileIdentityOfName(client, name, identity.server);
  if (onServer >= 0) return onServer;
  return IdentityOf(ResolveFileName(client, name), identity) ? 0 : status::kFileNotFound;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits the list; false when a name is empty.
bool SplitNames(std::string_view list, std::vector<std::string>& names) {
  for (;;) {
    const size_t comma = list.find(',');
    const std::string_view name = Trim(list.substr(0, comma));
    if (name.empty()) return false;
    names.emplace_back(name);
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// The client's open handles on a file, by the file's identity.
std::vector<std::shared_ptr<Handle>> HandlesOn(const std::vector<std::shared_ptr<Handle>>& open,
                                               const FileIdentity& identity) {
  std::vector<std::shared_ptr<Handle>> out;
  for (const std::shared_ptr<Handle>& handle : open) {
    std::lock_guard<std::mutex> lock(handle->mutex);
    FileIdentity other;
    if (!handle->closed && IdentityOfHandle(*handle, other) && other == identity) {
      out.push_back(handle);
    }
  }
  return out;
}

}  // namespace

int32_t ContinuousOperation(Request& request) {
  const bool begin = request.keyNumber == op::kContinuousBeginKeyNumber;
  if (!begin && request.keyNumber != op::kContinuousEndKeyNumber) return status::kOperationNotAllowed;
  const uint32_t room = request.DataRoom();
  const void* end = room == 0 ? nullptr : std::memchr(request.data, 0, room);
  if (end == nullptr) return status::kDataLength;
  const std::string_view list(reinterpret_cast<const char*>(request.data),
                              static_cast<const uint8_t*>(end) - request.data);
  std::vector<std::string> names;
  if (!SplitNames(list, names)) return status::kFileNameBad;

  const std::vector<std::shared_ptr<Handle>> open = OpenHandles(&request.client);
  std::vector<std::shared_ptr<Handle>> marked;
  for (const std::string& name : names) {
    FileIdentity identity;
    const int32_t found = IdentityOfName(request.client, name, identity);
    if (found != 0) return found;
    const std::vector<std::shared_ptr<Handle>> handles = HandlesOn(open, identity);
    if (handles.empty()) return status::kOperationNotAllowed;  // the client has it not open
    bool inOperation = false;
    for (const std::shared_ptr<Handle>& handle : handles) {
      std::lock_guard<std::mutex> lock(handle->mutex);
      inOperation = inOperation || handle->stats.continuousOperation;
    }
    // Begin twice, or end without begin, is refused.
    if (inOperation == begin) return status::kOperationNotAllowed;
    marked.insert(marked.end(), handles.begin(), handles.end());
  }
  for (const std::shared_ptr<Handle>& handle : marked) {
    std::lock_guard<std::mutex> lock(handle->mutex);
    handle->stats.continuousOperation = begin;
  }
  return 0;
}

}  // namespace corvane::engine
