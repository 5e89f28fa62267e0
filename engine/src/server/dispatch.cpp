// Requests on handles of server files: the dispatch by operation code, the
// retrievals that lock, the definition a handle works with, the record
// bytes as stored and as seen, the end of transactions, and the facts the
// extended stat and continuous operation ask for.
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "entry/operations.h"
#include "locks/record_locks.h"
#include "owners/owner_access.h"
#include "owners/owner_protection.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "server/server.h"
#include "server/server_handle.h"

namespace corvane::engine::server {

namespace {

using Handler = int32_t (*)(Handle& handle, Work& work, Request& request);

int32_t Direct(Handle& handle, Work& work, Request& request) {
  if (request.keyNumber == op::kChunkKeyNumber) return RetrieveChunks(handle, work, request);
  return GetDirect(handle, work, request);
}

int32_t Owner(Handle& handle, Work& work, Request& request) {
  return request.base == op::kClearOwner ? ClearOwner(handle, work, request) : SetOwner(handle, work, request);
}

int32_t Unlock(Handle& handle, Work& work, Request& request) { return UnlockRequest(handle, work, request); }

Handler HandlerOf(int32_t base) {
  switch (base) {
    case op::kInsert:
      return InsertRecord;
    case op::kUpdate:
      return UpdateRecord;
    case op::kDelete:
      return DeleteRecord;
    case op::kGetEqual:
    case op::kGetNext:
    case op::kGetPrevious:
    case op::kGetGreater:
    case op::kGetGreaterOrEqual:
    case op::kGetLess:
    case op::kGetLessOrEqual:
    case op::kGetFirst:
    case op::kGetLast:
      return RetrieveAlongIndex;
    case op::kStat:
      return StatFile;
    case op::kGetDirect:
      return Direct;
    case op::kStepNext:
    case op::kStepFirst:
    case op::kStepLast:
    case op::kStepPrevious:
      return StepWithoutIndex;
    case op::kUnlock:
      return Unlock;
    case op::kSetOwner:
    case op::kClearOwner:
    case op::kSetOwnerLongName:
      return Owner;
    case op::kCreateIndex:
      return CreateIndex;
    case op::kDropIndex:
      return DropIndex;
    case op::kBulkGetNext:
    case op::kBulkGetPrevious:
    case op::kBulkStepNext:
    case op::kBulkStepPrevious:
      return BulkRetrieve;
    case op::kBulkInsert:
      return BulkCreate;
    case op::kGetByPercentage:
      return GetByPercentage;
    case op::kFindPercentage:
      return FindPercentage;
    case op::kChunkUpdate:
      return UpdateChunks;
    default:
      return nullptr;
  }
}

// Requests that read or write records: refused with 51 once the file's
// owner changed under the handle, as for a local file.
bool TouchesRecords(int32_t base) {
  switch (base) {
    case op::kStat:
    case op::kUnlock:
    case op::kSetOwner:
    case op::kClearOwner:
    case op::kSetOwnerLongName:
    case op::kDropIndex:
    case op::kGetPosition:
    case op::kExtendedStat:
      return false;
    default:
      return true;
  }
}

// A retrieval with a lock bias: lands on a record, locks it, and answers the
// record as committed when the lock was granted (read after it). When that
// differs from what the retrieval read, it runs again from where it
// started: landing on the same record, that is the answer; landing
// elsewhere, the lock this request took goes and the new record is locked.
int32_t LockedRetrieval(Handler handler, Handle& handle, Work& work, Request& request) {
  constexpr int kAttempts = 8;
  ServerHandle& state = *handle.server;
  const HandlePosition start = handle.position;
  const std::vector<uint8_t> key(request.key, request.key + request.KeyRoom());
  const uint32_t length = *request.dataLength;
  const std::vector<uint8_t> data(request.data,
                                  request.data + std::min<uint32_t>(request.DataRoom(), kEngineBufferSize));
  uint32_t locked = 0;
  bool haveLocked = false;
  bool heldBefore = true;
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) {
      handle.position = start;
      std::copy(key.begin(), key.end(), request.key);
      *request.dataLength = length;
      std::copy(data.begin(), data.end(), request.data);
    }
    state.ahead.Drop();  // a locking read asks the server
    const int32_t result = handler(handle, work, request);
    if (result != 0 || !handle.position.current) {
      if (haveLocked && !heldBefore) UnlockRecord(handle, work, locked);  // it lands nowhere now
      return result;
    }
    const uint32_t address = handle.position.address;
    if (haveLocked && address == locked) return result;
    if (haveLocked && !heldBefore) UnlockRecord(handle, work, locked);
    heldBefore = HoldsLock(state, address);
    Result row;
    const int32_t refused = LockForBias(handle, work, request.lockBias, address, row);
    if (refused != 0) {
      // No record comes back and the position stays where it was.
      handle.position = start;
      *request.dataLength = 0;
      return refused;
    }
    locked = address;
    haveLocked = true;
    MDB_val plain{};
    const bool same = row.rows() == 1 && PlainOf(handle, row.Bytes(0, 0), address, row.Int8(0, 1), plain) == 0 &&
                      plain.mv_size == *request.dataLength &&
                      std::memcmp(plain.mv_data, request.data, plain.mv_size) == 0;
    if (same || attempt >= kAttempts) return result;
  }
}

// A new session (the connection was made again): the handle's open lock is
// taken again, and its explicit locks are gone with the old session.
int32_t Rejoin(Handle& handle, Work& work) {
  ServerHandle& state = *handle.server;
  if (state.session == state.slot->generation) return 0;
  for (const HeldLock& lock : state.locks) {
    std::lock_guard<std::mutex> guard(state.file->mutex);
    auto found = state.file->holders.find(lock.address);
    if (found != state.file->holders.end() && found->second.handle == handle.slot) state.file->holders.erase(found);
  }
  state.locks.clear();
  state.lockedValid = false;
  state.ahead.Drop();
  Result row;
  Failure failure;
  const int32_t result =
      work.Run(state.exclusive ? "SELECT pg_try_advisory_lock($1, -1)" : "SELECT pg_try_advisory_lock_shared($1, -1)",
               Params().Int4(state.file->id), row, failure);
  if (result != 0) return result;
  if (row.rows() != 1 || !row.Bool(0, 0)) return status::kFileInUse;
  state.session = state.slot->generation;
  return 0;
}

// Reads the file's catalog row again and publishes it (a notification said
// another process changed it, or the handle looked for an index it does not
// know).
int32_t Reload(ServerHandle& state, Work& work) {
  CatalogEntry entry;
  const int32_t result = FindById(work.connection(), state.file->id, entry);
  if (result != 0) return result;
  state.file->Publish(entry);
  return 0;
}

bool NamesAnIndex(int32_t base) {
  switch (base) {
    case op::kGetEqual:
    case op::kGetNext:
    case op::kGetPrevious:
    case op::kGetGreater:
    case op::kGetGreaterOrEqual:
    case op::kGetLess:
    case op::kGetLessOrEqual:
    case op::kGetFirst:
    case op::kGetLast:
    case op::kBulkGetNext:
    case op::kBulkGetPrevious:
    case op::kGetByPercentage:
    case op::kFindPercentage:
    case op::kDropIndex:
    case op::kGetDirect:
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t CurrentDefinition(Handle& handle, Work& work) {
  ServerHandle& state = *handle.server;
  ServerFile& file = *state.file;
  if (file.stale.load(std::memory_order_acquire)) {
    const int32_t result = Reload(state, work);
    if (result != 0) return result;
  }
  if (state.definitionVersion == file.version.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> lock(file.mutex);
  state.definition = file.definition;
  state.generation = file.generation;
  state.definitionVersion = file.version.load(std::memory_order_relaxed);
  state.ahead.Drop();
  state.lockedValid = false;
  return 0;
}

int32_t PlainOf(Handle& handle, std::string_view stored, uint32_t address, int64_t version, MDB_val& plain) {
  const ServerHandle& state = *handle.server;
  if (!handle.owner.hasKey) {
    plain = MDB_val{stored.size(), const_cast<char*>(stored.data())};
  } else {
    const SealBinding binding{address, state.file->identifier, static_cast<uint64_t>(version)};
    std::string& buffer = handle.owner.plain;
    if (!OpenRecord(handle.owner.key, binding, reinterpret_cast<const uint8_t*>(stored.data()), stored.size(),
                    buffer)) {
      return status::kInputOutput;
    }
    plain = MDB_val{buffer.size(), buffer.data()};
  }
  // Every reader of a record takes its fixed part for granted.
  return plain.mv_size < state.definition->recordLength ? status::kInputOutput : 0;
}

int32_t StoredOf(Handle& handle, const uint8_t* plain, size_t length, uint32_t address, int64_t version,
                 std::string& stored) {
  if (!handle.owner.hasKey) {
    stored.assign(reinterpret_cast<const char*>(plain), length);
    return 0;
  }
  const SealBinding binding{address, handle.server->file->identifier, static_cast<uint64_t>(version)};
  return SealRecord(handle.owner.key, binding, plain, length, stored, 0) ? 0 : status::kOutOfMemory;
}

int32_t Dispatch(const Operation& row, Handle& handle, Transaction* transaction, Request& request) {
  if (request.base == op::kClose) return CloseFile(handle);
  if (request.base == op::kGetPosition) return GetPosition(handle, request);
  if (request.base == op::kExtendedStat) return ExtendedStat(handle, transaction, request);
  const Handler handler = HandlerOf(request.base);
  if (handler == nullptr) return status::kInvalidFunction;
  ServerHandle& state = *handle.server;
  Work work(*state.slot, transaction);
  int32_t result = work.Open(!ServedFromBatch(handle, request));
  if (result == 0) result = Rejoin(handle, work);
  if (result == 0) result = CurrentDefinition(handle, work);
  if (result != 0) return result;
  if (TouchesRecords(request.base)) {
    std::lock_guard<std::mutex> lock(state.file->mutex);
    if (state.file->owner != state.ownerSeen) return status::kInvalidOwner;
  }
  for (int attempt = 0;; ++attempt) {
    result = request.lockBias != 0 && row.locksLanded ? LockedRetrieval(handler, handle, work, request)
                                                      : handler(handle, work, request);
    // An index another process created a moment ago may not have been
    // announced yet: the catalog is read again before a 6 stands.
    if (result != status::kInvalidIndex || attempt > 0 || !NamesAnIndex(request.base) ||
        state.definition->FindIndex(request.keyNumber) != nullptr) {
      return result;
    }
    if (Reload(state, work) != 0 || CurrentDefinition(handle, work) != 0) return result;
  }
}

int32_t EndTransactionOnServers(const ClientKey& client, bool commit) {
  if (!ClientHasServers(client)) return 0;  // every local transaction ends here: one load
  // The explicit locks taken inside the transaction go after its end, in
  // the same round trip.
  std::map<const Slot*, Batch> after;
  std::vector<std::shared_ptr<Handle>> handles;
  for (const std::shared_ptr<Handle>& handle : OpenHandles(&client)) {
    std::lock_guard<std::mutex> lock(handle->mutex);
    if (handle->closed || !handle->server) continue;
    ReleaseTransactionLocks(*handle, after[handle->server->slot.get()]);
  }
  return EndServerTransactions(client, commit, after);
}

bool ServerHandleHoldsLocks(const Handle& handle) { return !handle.server->locks.empty(); }

bool ServerLastConflict(const Handle& handle, LockOwnerInfo& owner) {
  if (!handle.server->conflict) return false;
  owner = handle.server->conflictOwner;
  return true;
}

uint32_t ServerHandlesOnFile(const Handle& handle) {
  return static_cast<uint32_t>(OpenServerHandles(handle.server->file->server, handle.server->file->id));
}

std::string ServerFileIdentity(const Handle& handle) {
  return handle.server->file->server + "#" + std::to_string(handle.server->file->id);
}

int32_t ServerFileIdentityOfName(const ClientKey& client, const std::string& name, std::string& identity) {
  Target target;
  int32_t result = 0;
  if (!RouteFile(client, name, false, FileRequest::kDeleteOrRename, target, result)) return -1;
  if (result != 0) return result;
  Work work(*target.slot, nullptr);
  result = work.Open();
  CatalogEntry entry;
  if (result == 0) result = FindByName(work.connection(), target.name, entry);
  if (result != 0) return result;
  identity = target.slot->identity + "#" + std::to_string(entry.id);
  return 0;
}

}  // namespace corvane::engine::server
