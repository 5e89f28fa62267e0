// Record locks wired into the requests.
#include "record_locks.h"

#include <chrono>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/engine_formats.h"
#include "handles.h"
#include "request.h"
#include "statuses.h"

namespace corvane::engine {

namespace {

// How long a request in a wait mode waits for the holder of a lock.
constexpr auto kLockWait = std::chrono::milliseconds(1000);

// A handle's name in the lock manager: its slot and generation, never the
// same for two handles of this process.
uint64_t LockHandleId(const Handle& handle) { return (uint64_t{handle.slot} << 32) | handle.generation; }

bool LockableRetrieval(int32_t base) {
  return (base >= op::kGetEqual && base <= op::kGetLast) || base == op::kStepNext ||
         (base >= op::kStepFirst && base <= op::kStepPrevious) || base == op::kGetDirect ||
         base == op::kGetByPercentage;
}

}  // namespace

LockManager& TheLockManager() {
  static LockManager* manager = new LockManager(LockManagerOptions{kLockWait});  // never destroyed
  return *manager;
}

int32_t AttachLocks(const std::string& path, bool readOnly, uint64_t& lockFile) {
  lockFile = 0;
  // A read-only handle takes no locks, so it needs no lock table (and makes
  // no lock file where it may not write).
  if (readOnly) return 0;
  const int32_t result = TheLockManager().OpenFile(path, &lockFile);
  if (result != 0) lockFile = 0;
  return result;
}

void DetachLocks(Handle& handle) {
  if (handle.lockFile == 0) return;
  LockManager& manager = TheLockManager();
  manager.ReleaseHandle(LockHandleId(handle));
  manager.CloseFile(handle.lockFile);
  handle.lockFile = 0;
}

int32_t CheckWriteLocks(Handle& handle, const Request& request) {
  if (handle.lockFile == 0) return 0;  // read-only without a lock table: writes are refused anyway
  LockManager& manager = TheLockManager();
  switch (request.base) {
    case op::kInsert:
    case op::kBulkInsert:
      return manager.CheckFileWritable(handle.lockFile, LockHandleId(handle), handle.client);
    case op::kUpdate:
    case op::kDelete:
    case op::kChunkUpdate:
      if (!handle.current) return 0;  // the request itself answers 8
      return manager.CheckWritable(handle.lockFile, LockHandleId(handle), handle.client, handle.address);
    default:
      return 0;
  }
}

SavedPosition SavePosition(const Handle& handle) {
  return SavedPosition{handle.positioned, handle.current, handle.index, handle.address, handle.key};
}

int32_t LockRetrieved(Handle& handle, const Request& request, int32_t result, SavedPosition& before) {
  if (request.lockBias == 0 || result != 0 || !LockableRetrieval(request.base) || !handle.current) {
    return result;
  }
  const int32_t locked = LockRecordForBias(handle, request.lockBias, handle.address);
  if (locked == 0) return 0;
  // Refused: no record comes back and the position stays where it was.
  handle.positioned = before.positioned;
  handle.current = before.current;
  handle.index = before.index;
  handle.address = before.address;
  handle.key = std::move(before.key);
  // The stepping cursor sits on the refused record: the next step must find
  // the restored position by its key instead.
  handle.steppingEpoch = 0;
  *request.dataLength = 0;
  return locked;
}

int32_t LockRecordForBias(Handle& handle, int32_t lockBias, uint32_t address) {
  // A lock keeps writers away: it takes the right to write the record.
  if (handle.readOnly) return status::kAccessDenied;
  if (handle.lockFile == 0) return lock_status::kLockError;  // no lock table for this handle
  const int32_t mode = lockBias / op::kLockBiasStep;  // 1..4
  const LockKind kind = mode >= 3 ? LockKind::Multiple : LockKind::Single;
  const bool wait = mode == 1 || mode == 3;
  return TheLockManager().LockRecord(handle.lockFile, LockHandleId(handle), handle.client, address, kind, wait);
}

void ForgetDeletedRecord(Handle& handle, uint32_t address) {
  if (handle.lockFile != 0) TheLockManager().UnlockRecord(LockHandleId(handle), address);
}

int32_t Unlock(Handle& handle, Request& request) {
  LockManager& manager = TheLockManager();
  const uint64_t id = LockHandleId(handle);
  switch (request.keyNumber) {
    case 0:
      manager.UnlockSingle(id);
      return 0;
    case op::kUnlockMultipleKeyNumber:
      manager.UnlockAll(id);
      return 0;
    case op::kUnlockCursorPositionKeyNumber:
      if (request.DataRoom() < position_form::kPositionSize) return status::kDataLength;
      manager.UnlockRecord(id, LoadU32(request.data, position_form::kValue));
      return 0;
    default:
      return status::kInvalidFunction;
  }
}

void LocksBeginTransaction(const ClientKey& client) { TheLockManager().BeginTransaction(client); }
void LocksEndTransaction(const ClientKey& client) { TheLockManager().EndTransaction(client); }
void LocksResetClient(const ClientKey& client) { TheLockManager().ReleaseClient(client); }

bool LockOwnerOfLastConflict(const Handle& handle, LockOwnerInfo& owner) {
  return TheLockManager().LastConflict(LockHandleId(handle), owner);
}

bool HandleHoldsAnyLock(const Handle& handle) {
  return handle.lockFile != 0 && TheLockManager().HoldsLocks(LockHandleId(handle));
}

uint32_t LockOwnerFlags(const LockOwnerInfo& owner) {
  namespace flag = lock_owner_reply;
  uint32_t flags = owner.fileLock ? flag::kFlagFileLock : (flag::kFlagRecordLock | flag::kFlagExplicitLock);
  if (!owner.fileLock) {
    if (!owner.wait) flags |= flag::kFlagExplicitNoWait;
    if (owner.multiple) flags |= flag::kFlagExplicitMultiple;
  }
  if (owner.sameProcess) flags |= flag::kFlagSameProcess;
  return flags;
}

}  // namespace corvane::engine
