// Explicit record locks on a server file (the lock biases, unlock, and
// their release at close and at the end of a transaction).
//
// A lock is a session advisory lock of the server on (file, address),
// beside a shared one on the file (catalog.h): it stands against every
// other session, of this host or another. The server lets one session take
// a lock again (it counts), so the handles of one client, which share the
// client's session, are told apart here: a record another handle of this
// process holds is refused with 84 before the server is asked. A handle
// takes each lock once, and releases it once.
//
// A lock's refusal never disturbs the client's transaction: the server's
// function answers it as a value (84, 85, 78) rather than an error.
#include <algorithm>

#include "entry/request.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "server/server_handle.h"

namespace corvane::engine::server {

namespace {

constexpr char kUnlockSql[] = "SELECT pg_advisory_unlock($1, $2), pg_advisory_unlock_shared($1::bigint)";

void AddUnlock(Batch& batch, const ServerHandle& state, uint32_t address) {
  batch.Add(kUnlockSql, Params().Int4(state.file->id).Int4(static_cast<int32_t>(address)));
}

void ForgetHolder(const Handle& handle, uint32_t address) {
  ServerFile& file = *handle.server->file;
  std::lock_guard<std::mutex> lock(file.mutex);
  auto found = file.holders.find(address);
  if (found != file.holders.end() && found->second.handle == handle.slot) file.holders.erase(found);
}

// Sends the unlocks of `released` (the handle's, on the connection they
// were taken on) and forgets them.
void Release(Handle& handle, Work& work, const std::vector<HeldLock>& released) {
  ServerHandle& state = *handle.server;
  Batch batch;
  for (const HeldLock& lock : released) {
    ForgetHolder(handle, lock.address);
    if (state.session == state.slot->generation) AddUnlock(batch, state, lock.address);
  }
  if (batch.empty() || !state.slot->connection) return;
  std::vector<Result> results;
  Failure failure;
  work.Run(batch, results, failure);
}

}  // namespace

bool HoldsLock(const ServerHandle& state, uint32_t address) {
  return std::any_of(state.locks.begin(), state.locks.end(),
                     [address](const HeldLock& lock) { return lock.address == address; });
}

void NoteConflict(Handle& handle, uint32_t address, bool fileLock) {
  ServerHandle& state = *handle.server;
  state.conflict = true;
  LockOwnerInfo& owner = state.conflictOwner;
  owner = LockOwnerInfo{};
  owner.fileLock = fileLock;
  owner.address = address;
  owner.sameProcess = false;
  if (fileLock) return;
  ServerFile& file = *state.file;
  std::lock_guard<std::mutex> lock(file.mutex);
  auto found = file.holders.find(address);
  if (found == file.holders.end()) return;
  owner.client = found->second.client;
  owner.multiple = found->second.multiple;
  owner.wait = found->second.wait;
  owner.transaction = found->second.transaction;
  owner.handleId = found->second.handle;
  owner.sameProcess = true;
}

int32_t LockForBias(Handle& handle, Work& work, int32_t lockBias, uint32_t address, Result& row) {
  if (handle.readOnly) return status::kAccessDenied;
  ServerHandle& state = *handle.server;
  const bool multiple = lockBias >= 3 * op::kLockBiasStep;
  const bool wait = lockBias == op::kLockBiasStep || lockBias == 3 * op::kLockBiasStep;
  if (!state.locks.empty() && state.multipleLocks != multiple) return status::kIncompatibleLockType;
  const bool held = HoldsLock(state, address);
  if (!held) {
    ServerFile& file = *state.file;
    std::lock_guard<std::mutex> lock(file.mutex);
    auto found = file.holders.find(address);
    if (found != file.holders.end() && found->second.handle != handle.slot) {
      state.conflict = true;
      state.conflictOwner = LockOwnerInfo{};
      LockOwnerInfo& owner = state.conflictOwner;
      owner.client = found->second.client;
      owner.multiple = found->second.multiple;
      owner.wait = found->second.wait;
      owner.transaction = found->second.transaction;
      owner.handleId = found->second.handle;
      owner.address = address;
      return status::kRecordInUse;
    }
  }
  Batch batch;
  if (!held) {
    batch.Add("SELECT corvane.lock_record($1, $2, $3)",
              Params().Int4(state.file->id).Int4(static_cast<int32_t>(address)).Bool(wait));
  }
  // Read after the lock is held: the record as committed when it was granted.
  batch.Add("SELECT data, version FROM " + state.file->tables.records + " WHERE address = $1", Params().Int8(address));
  std::vector<Result> results;
  Failure failure;
  const int32_t result = work.Run(batch, results, failure);
  if (result != 0) return result;
  if (!held) {
    const int32_t granted = results[0].rows() == 1 ? results[0].Int4(0, 0) : status::kServerError;
    if (granted != 0) {
      if (granted == status::kRecordInUse || granted == status::kFileInUse || granted == status::kDeadlock) {
        NoteConflict(handle, address, granted == status::kFileInUse);
      }
      return granted;
    }
    // A single lock moves: the old one goes once the new one is granted.
    if (!multiple && !state.locks.empty()) {
      const std::vector<HeldLock> old = state.locks;
      state.locks.clear();
      Release(handle, work, old);
    }
    state.multipleLocks = multiple;
    state.locks.push_back(HeldLock{address, work.inTransaction()});
    ServerFile& file = *state.file;
    std::lock_guard<std::mutex> lock(file.mutex);
    file.holders[address] = ServerFile::Holder{handle.client, handle.slot, multiple, wait, work.inTransaction()};
  }
  state.conflict = false;  // no conflict since the last lock granted
  row = std::move(results.back());
  state.lockedValid = row.rows() == 1;
  if (state.lockedValid) {
    state.lockedAddress = address;
    state.lockedBytes.assign(row.Bytes(0, 0));
    state.lockedVersion = row.Int8(0, 1);
    state.lockedEnds = state.slot->ends;
    state.lockedFileWrites = state.file->writes.load(std::memory_order_relaxed);
  }
  return 0;
}

void UnlockRecord(Handle& handle, Work& work, uint32_t address) {
  ServerHandle& state = *handle.server;
  std::vector<HeldLock> released;
  for (auto lock = state.locks.begin(); lock != state.locks.end();) {
    if (lock->address == address) {
      released.push_back(*lock);
      lock = state.locks.erase(lock);
    } else {
      ++lock;
    }
  }
  Release(handle, work, released);
}

void UnlockAll(Handle& handle, Work& work, bool transactionOnly) {
  ServerHandle& state = *handle.server;
  std::vector<HeldLock> released;
  for (auto lock = state.locks.begin(); lock != state.locks.end();) {
    if (!transactionOnly || lock->inTransaction) {
      released.push_back(*lock);
      lock = state.locks.erase(lock);
    } else {
      ++lock;
    }
  }
  Release(handle, work, released);
}

void ReleaseTransactionLocks(Handle& handle, Batch& batch) {
  ServerHandle& state = *handle.server;
  for (auto lock = state.locks.begin(); lock != state.locks.end();) {
    if (!lock->inTransaction) {
      ++lock;
      continue;
    }
    ForgetHolder(handle, lock->address);
    if (state.session == state.slot->generation) AddUnlock(batch, state, lock->address);
    lock = state.locks.erase(lock);
  }
  state.lockedValid = false;
}

int32_t UnlockRequest(Handle& handle, Work& work, Request& request) {
  ServerHandle& state = *handle.server;
  switch (request.keyNumber) {
    case 0:
      if (!state.multipleLocks) UnlockAll(handle, work, false);
      return 0;
    case op::kUnlockMultipleKeyNumber:
      if (state.multipleLocks) UnlockAll(handle, work, false);
      return 0;
    case op::kUnlockCursorPositionKeyNumber:
      if (request.DataRoom() < position_form::kPositionSize) return status::kDataLength;
      UnlockRecord(handle, work, LoadU32(request.data, position_form::kValue));
      return 0;
    default:
      return status::kInvalidFunction;
  }
}

}  // namespace corvane::engine::server
