// Open, close, create, delete, rename, stat and version.
#include <cstring>
#include <string>

#include "entry/client_sessions.h"
#include "entry/operations.h"
#include "locks/record_locks.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "server/server.h"
#include "server/sessions.h"
#include "transactions/commit.h"

#ifndef CORVANE_VERSION_MAJOR
// Used only when the build defines no version; the version reply then carries 0.
#define CORVANE_VERSION_MAJOR 0
#endif
#ifndef CORVANE_VERSION_MINOR
#define CORVANE_VERSION_MINOR 0
#endif

namespace corvane::engine {

namespace {

// Open codes: the plain family and the two location-mode families.
bool OpenModeFromCode(int32_t code, OpenMode& mode) {
  // The codes -3, 9 and 102 belong to no case, so they are refused like any unknown code, and
  // `mode` is left unset.
  switch (code) {
    case 0:
    case 6:
    case 99:
      mode = OpenMode::kNormal;
      return true;
    case -1:
    case 7:
    case 100:
      mode = OpenMode::kAccelerated;
      return true;
    case -2:
    case 8:
    case 101:
      mode = OpenMode::kReadOnly;
      return true;
    case -4:
    case 10:
    case 103:
      mode = OpenMode::kExclusive;
      return true;
    default:
      return false;
  }
}

// The codes of location mode 2 (open 99 to 103, create 99 and 100): a
// client logged in to a database server keeps those files there.
bool SecondFamily(int32_t code) { return code >= 99 && code <= 103; }

// Create codes: 0 replaces an existing file, -1 refuses to.
bool CreateCodeReplaces(int32_t code, bool& replace) {
  switch (code) {
    case 0:
    case 6:
    case 99:
      replace = true;
      return true;
    case -1:
    case 7:
    case 100:
      replace = false;
      return true;
    default:
      return false;
  }
}

// The number of distinct keys of an index as the client sees it.
uint32_t UniqueValueCount(ReadView& view, const IndexDefinition& index, MDB_cursor* cursor) {
  // An index without duplicates has one entry per key, so its entry count is the answer and the
  // cursor may be null. Only an index with duplicates has to be walked.
  if (!index.duplicates) return view.EntryCount(index);
  uint32_t count = 0;
  MDB_val key, value;
  // With no pending changes in the view the database alone decides, and MDB_NEXT_NODUP steps from
  // one key to the next without visiting the duplicates between them.
  if (view.changes() == nullptr || view.changes()->records().empty()) {
    for (int rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT_NODUP)) {
      ++count;
    }
    return count;
  }
  // With pending changes the entries must be read through the merged cursor, which gives every
  // duplicate. Equal keys come one after another, so comparing with the previous key is enough:
  // keys 5, 5, 7 count as 2. The key is copied because the cursor's own bytes need not outlast the
  // next step.
  IndexCursor entries = view.Index(index, cursor);
  std::string previous;
  // Without this flag an empty first key would equal the empty `previous` and go uncounted.
  bool first = true;
  for (bool found = entries.First(); found; found = entries.Next()) {
    const MDB_val at = entries.key();
    if (first || at.mv_size != previous.size() || std::memcmp(at.mv_data, previous.data(), at.mv_size) != 0) {
      ++count;
      previous.assign(static_cast<const char*>(at.mv_data), at.mv_size);
      first = false;
    }
  }
  return count;
}

}  // namespace

// Checks the name and the open code, then lets the routing decide between a server and a local
// file. A local open goes through fixed stages: environment, recovery, owner check, handle, locks.
// Each stage that fails must give back what the earlier ones took.
int32_t OpenFile(Request& request) {
  if (request.positionBlock == nullptr) return status::kPositionBlockLength;
  std::string path;
  if (!ReadName(request.key, request.KeyRoom(), path)) return status::kFileNameBad;
  OpenMode mode;
  if (!OpenModeFromCode(request.keyNumber, mode)) return status::kOperationNotAllowed;
  server::Target target;
  int32_t routed = 0;
  if (server::RouteFile(request.client, path, SecondFamily(request.keyNumber), server::FileRequest::kOpenOrCreate,
                        target, routed)) {
    // A true result from RouteFile means the request ends here: a nonzero `routed` is the status
    // to return, and 0 means the server target is ready to be opened.
    return routed != 0 ? routed : server::OpenOnServer(request, target, mode);
  }
  path = ResolveFileName(request.client, path);
  std::shared_ptr<Environment> environment;
  int32_t result = AcquireEnvironment(path, mode, environment);
  if (result != 0) return result;
  // The first open in the process settles what a crashed committer left.
  std::call_once(environment->recoveredAtOpen, [&] { Recover(*environment); });
  RecoverIfNeeded(*environment);
  OwnerView owner;
  result = AdmitOwner(*environment, request, owner);
  if (result != 0) {
    // No handle exists yet to give the environment back, so a refused owner has to release it
    // here.
    ReleaseHandleEnvironment(environment);
    return result;
  }
  // Without the owner name, a mode that allows reading opens read-only.
  const bool readOnly = mode == OpenMode::kReadOnly || environment->readOnly || owner.wrongOwner;
  // Copied now because `environment` is moved into the handle below and is null afterwards, while
  // AttachLocks still needs the path.
  const std::string lockPath = environment->path;
  std::memset(request.positionBlock, 0, kPositionBlockSize);
  // The handle takes the environment's reference (and gives it back when it
  // goes, registered or not).
  auto handle = RegisterHandle(request.positionBlock, request.client, std::move(environment), readOnly);
  if (!handle) return status::kOutOfMemory;
  // The handle is already registered, so the rest of its fields are filled in under its mutex.
  std::lock_guard<std::mutex> lock(handle->mutex);
  uint64_t lockFile = 0;
  result = AttachLocks(lockPath, readOnly, lockFile);  // one lock table whatever the spelling
  if (result != 0) {
    // From here on closing the handle is the whole cleanup, as it holds the environment's
    // reference. The position block is cleared again so that it does not go on naming a closed
    // handle.
    CloseHandle(*handle);
    std::memset(request.positionBlock, 0, kPositionBlockSize);
    return result;
  }
  // The right name proves the owner: the client may then also create over,
  // delete and rename the file.
  if (!owner.stamp.empty() && !owner.wrongOwner) RememberOwnerProof(request.client, owner.stamp);
  // Moves the owner away, so it has to come after the proof above, which reads its stamp.
  handle->owner = std::move(owner);
  handle->lockFile = lockFile;
  handle->name = path;
  *request.dataLength = 0;
  return 0;
}

int32_t CloseFile(Handle& handle) {
  CloseHandle(handle);
  return 0;
}

// The key number picks the action: the delete and rename numbers are tested first, and anything
// else must be a create code. The key buffer is read before that because all three actions need a
// name from it.
int32_t CreateDeleteOrRename(Request& request) {
  std::string name;
  if (!ReadName(request.key, request.KeyRoom(), name)) return status::kFileNameBad;
  // An owned file changes as a whole only for a client that proved its owner.
  const ClientKey client = request.client;
  // Captures `client` by reference, so it is usable only during this call. Only the local
  // operations receive it; the server calls are given the client instead.
  const OwnerCheck mayChange = [&client](const std::string& owner) { return HasOwnerProof(client, owner); };
  server::Target target;
  int32_t routed = 0;
  if (request.keyNumber == op::kDeleteKeyNumber) {
    if (server::RouteFile(client, name, false, server::FileRequest::kDeleteOrRename, target, routed)) {
      return routed != 0 ? routed : server::DeleteOnServer(client, target);
    }
    return DeleteDataFile(ResolveFileName(client, name), mayChange);
  }
  if (request.keyNumber == op::kRenameKeyNumber) {
    // The data buffer holds the present name, the key buffer the new one.
    std::string present;
    if (!ReadName(request.data, request.DataRoom(), present)) return status::kFileNameBad;
    if (server::RouteFile(client, present, false, server::FileRequest::kDeleteOrRename, target, routed)) {
      std::string next;
      // The new name is worked out against the target of the present one, and only if that routing
      // succeeded. A failure is put in `routed`, so one test covers both steps.
      if (routed == 0) routed = server::NextName(client, target, name, next);
      return routed != 0 ? routed : server::RenameOnServer(client, target, next);
    }
    return RenameDataFile(ResolveFileName(client, present), ResolveFileName(client, name), mayChange);
  }
  bool replace = false;
  // The create code and the definition are checked before routing, so a malformed request gets the
  // same status whether the file would be local or on a server.
  if (!CreateCodeReplaces(request.keyNumber, replace)) return status::kOperationNotAllowed;
  FileDefinition definition;
  const int32_t parsed = ParseCreateRequest(request.data, request.DataRoom(), definition);
  if (parsed != 0) return parsed;
  if (server::RouteFile(client, name, SecondFamily(request.keyNumber), server::FileRequest::kOpenOrCreate, target,
                        routed)) {
    return routed != 0 ? routed : server::CreateOnServer(client, target, definition, replace);
  }
  return CreateDataFile(ResolveFileName(client, name), definition, replace, mayChange);
}

// Writes one key specification per segment, not per index. With a first index of two segments and
// a second of one, three specifications follow the file's part, and the first two carry the same
// index number and unique value count. An index with no entry in `uniqueValues` reports 0.
int32_t WriteStatReply(const FileDefinition& definition, uint32_t records, const std::vector<uint32_t>& uniqueValues,
                       Request& request) {
  const uint32_t needed = static_cast<uint32_t>(file_spec::kSize + key_spec::kSize * definition.SegmentCount());
  if (request.DataRoom() < needed) return status::kDataLength;
  uint8_t* out = request.data;
  // Clears the request's bytes, since the reply takes their place and the fields not stored below
  // must read as zero.
  std::memset(out, 0, needed);
  StoreU16(out, file_spec::kRecordLength, definition.recordLength);
  StoreU16(out, file_spec::kPageSize, definition.pageSize);
  StoreU8(out, file_spec::kIndexCount, static_cast<uint8_t>(definition.indexes.size()));
  StoreU8(out, file_spec::kVersion, definition.version);
  StoreU32(out, file_spec::kRecordCount, records);
  StoreU16(out, file_spec::kFlags, definition.flags);
  size_t offset = stat_reply::kKeySpecifications;
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    const IndexDefinition& index = definition.indexes[i];
    for (const auto& specification : index.specifications) {
      // The stored specification is copied whole first; the unique count and index number are then
      // written over their places in it, so the order matters.
      std::memcpy(out + offset, specification.data(), key_spec::kSize);
      StoreU32(out, offset + key_spec::kUniqueValueCount, i < uniqueValues.size() ? uniqueValues[i] : 0);
      StoreU8(out, offset + key_spec::kIndex, index.number);
      offset += key_spec::kSize;
    }
  }
  *request.dataLength = needed;
  if (request.KeyRoom() > 0) request.key[0] = 0;  // not a segmented file
  return 0;
}

int32_t StatFile(Handle& handle, Transaction* transaction, Request& request) {
  ReadView view(handle, transaction);  // first: it adopts an index change made elsewhere
  int32_t result = view.Open();
  if (result != 0) return result;
  const auto& definition = handle.Definition();
  const uint32_t needed = static_cast<uint32_t>(file_spec::kSize + key_spec::kSize * definition->SegmentCount());
  // WriteStatReply makes the same check, but doing it here spares a walk through every index with
  // duplicates when the reply could not be delivered anyway.
  if (request.DataRoom() < needed) return status::kDataLength;
  std::vector<uint32_t> unique;
  for (const IndexDefinition& index : definition->indexes) {
    // Only an index with duplicates needs a cursor, so a null one is an error for those alone. One
    // count is pushed per index, in definition order, because WriteStatReply matches them by
    // position.
    MDB_cursor* cursor = index.duplicates ? view.Cursor(index.dbi) : nullptr;
    if (index.duplicates && cursor == nullptr) return status::kInputOutput;
    unique.push_back(UniqueValueCount(view, index, cursor));
  }
  return WriteStatReply(*definition, view.RecordCount(), unique, request);
}

// Fills a client and a local entry with the same version numbers, told apart by their type codes.
// Whatever is not stored stays zero from the memset.
int32_t Version(Request& request) {
  if (request.DataRoom() < version_reply::kSize) return status::kDataLength;
  uint8_t* out = request.data;
  std::memset(out, 0, version_reply::kSize);
  const uint16_t major = CORVANE_VERSION_MAJOR;
  const uint16_t minor = CORVANE_VERSION_MINOR;
  StoreU16(out, version_reply::kClient + version_reply::kVersionNumber, major);
  StoreU16(out, version_reply::kClient + version_reply::kRevisionNumber, minor);
  StoreU8(out, version_reply::kClient + version_reply::kTypeCode, 'N');
  StoreU16(out, version_reply::kLocal + version_reply::kVersionNumber, major);
  StoreU16(out, version_reply::kLocal + version_reply::kRevisionNumber, minor);
  StoreU8(out, version_reply::kLocal + version_reply::kTypeCode, 'K');
  *request.dataLength = version_reply::kSize;
  return 0;
}

}  // namespace corvane::engine
