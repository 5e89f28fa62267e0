// The client's current directory: set (17) and get (18). A directory is
// kept normalised and absolute, so that relative file names of the client's
// later requests resolve against it.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "entry/client_sessions.h"
#include "entry/operations.h"
#include "protocol/statuses.h"

namespace corvane::engine {

namespace {

// The directory relative names resolve against now: the client's own, else
// the process's working directory (empty when that cannot be read).
std::string EffectiveDirectory(const ClientKey& client) {
  std::string directory = CurrentDirectory(client);
  if (!directory.empty()) return directory;
  std::error_code error;
  std::filesystem::path working = std::filesystem::current_path(error);
  return error ? std::string() : working.string();
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int32_t SetDirectory(Request& request) {
  // There are no drive letters: only the default drive has a directory.
  if (request.keyNumber != op::kDefaultDriveKeyNumber) return status::kDirectoryError;
  const size_t room = request.KeyRoom();
  if (request.key == nullptr || std::memchr(request.key, 0, room) == nullptr) return status::kFileNameBad;
  const std::string text(reinterpret_cast<const char*>(request.key));
  if (text.empty()) return status::kDirectoryError;
  std::filesystem::path directory(text);
  if (directory.is_relative()) {
    const std::string base = EffectiveDirectory(request.client);
    if (base.empty()) return status::kDirectoryError;
    directory = std::filesystem::path(base) / directory;
  }
  std::string normal = NormalPath(directory.string());
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  if (!IsDirectory(normal)) return status::kDirectoryError;
  SetCurrentDirectory(request.client, std::move(normal));
  return 0;
}

int32_t GetDirectory(Request& request) {
  if (request.keyNumber != op::kDefaultDriveKeyNumber) return status::kDirectoryError;
  const std::string directory = EffectiveDirectory(request.client);
  if (directory.empty()) return status::kDirectoryError;
  // The directory and its terminator must fit the key buffer; nothing is
  // written when they do not.
  if (directory.size() + 1 > request.KeyRoom()) return status::kKeyBufferTooShort;
  std::memcpy(request.key, directory.c_str(), directory.size() + 1);
  return 0;
}

}  // namespace corvane::engine
