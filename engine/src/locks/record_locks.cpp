// Record locks wired into the requests.
#include "locks/record_locks.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "entry/request.h"
#include "handles/handles.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"

namespace corvane::engine {

namespace {

// How long a request in a wait mode waits for the holder of a lock, and how
// often an insert waiting for another client's file lock looks again.
constexpr auto kLockWait = std::chrono::milliseconds(1000);
constexpr auto kFilePoll = std::chrono::milliseconds(10);

// A handle's name in the lock manager: its slot and generation, never the
// same for two handles of this process.
uint64_t LockHandleId(const Handle& handle) { return (uint64_t{handle.slot} << 32) | handle.generation; }

// The 64-bit FNV-1a hash of an index number and an encoded key: the same in
// every process, so that they all lock one key by one byte.
uint64_t KeyHash(uint8_t index, const std::string& key) {
  uint64_t hash = 14695981039346656037ull;
  hash = (hash ^ index) * 1099511628211ull;
  for (unsigned char byte : key) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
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

int32_t CheckInsertLocks(Handle& handle, bool wait) {
  if (handle.lockFile == 0) return 0;  // read-only without a lock table: writes are refused anyway
  LockManager& manager = TheLockManager();
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    const int32_t result = manager.CheckFileWritable(handle.lockFile, LockHandleId(handle), handle.client);
    if (result != status::kFileInUse || !wait || std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(kFilePoll);
  }
}

void RestorePosition(Handle& handle, const HandlePosition& saved) {
  handle.position = saved;
  // A stepping cursor may sit on another record: the next step must find the
  // restored position by its key instead.
  handle.read.steppingEpoch = 0;
}

int32_t LockRecordForBias(Handle& handle, int32_t lockBias, uint32_t address, bool* waited) {
  // A lock keeps writers away: it takes the right to write the record.
  if (handle.readOnly) return status::kAccessDenied;
  if (handle.lockFile == 0) return status::kLockError;  // no lock table for this handle
  const int32_t mode = lockBias / op::kLockBiasStep;    // 1..4
  const LockKind kind = mode >= 3 ? LockKind::Multiple : LockKind::Single;
  const bool wait = mode == 1 || mode == 3;
  return TheLockManager().LockRecord(handle.lockFile, LockHandleId(handle), handle.client, address, kind, wait, waited);
}

bool HoldsRecordLock(const Handle& handle, uint32_t address) {
  return handle.lockFile != 0 && TheLockManager().HoldsRecordLock(LockHandleId(handle), address);
}

void UnlockRecordOf(Handle& handle, uint32_t address) {
  if (handle.lockFile != 0) TheLockManager().UnlockRecord(LockHandleId(handle), address);
}

int32_t LockRecordForWrite(Handle& handle, uint32_t address, bool wait) {
  if (handle.lockFile == 0) return status::kLockError;
  return TheLockManager().LockRecordForWrite(handle.lockFile, LockHandleId(handle), handle.client, address, wait);
}

int32_t LockKeyForWrite(Handle& handle, uint8_t index, const std::string& key, bool wait) {
  if (handle.lockFile == 0) return status::kLockError;
  return TheLockManager().LockKeyForWrite(handle.lockFile, LockHandleId(handle), handle.client, KeyHash(index, key),
                                          wait);
}

int32_t CheckKeyForWrite(Handle& handle, uint8_t index, const std::string& key) {
  if (handle.lockFile == 0) return status::kLockError;
  return TheLockManager().CheckKeyWritable(handle.lockFile, LockHandleId(handle), handle.client, KeyHash(index, key));
}

void ReleaseWriteLocks(const ClientKey& client) { TheLockManager().ReleaseWriteLocks(client); }

int32_t LockFileForTransaction(Handle& handle, bool wait) {
  if (handle.lockFile == 0) return status::kLockError;
  return TheLockManager().LockFile(handle.lockFile, LockHandleId(handle), handle.client, wait);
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
