// The facts of handle_facts.h, answered by the owner feature and the lock
// manager.
#include "handles/handle_facts.h"

#include "owners/owner_access.h"
#include "locks/record_locks.h"
#include "server/server.h"

namespace corvane::engine {

uint32_t OwnerModeHandleFlags(const Handle& handle) { return OwnerHandleFlags(handle); }

bool HandleHoldsLocks(const Handle& handle) {
  return handle.server ? server::ServerHandleHoldsLocks(handle) : HandleHoldsAnyLock(handle);
}

uint32_t HandlesOnFile(const Handle& handle) {
  return handle.server ? server::ServerHandlesOnFile(handle)
                       : static_cast<uint32_t>(OpenHandleCount(*handle.environment));
}

bool LastLockConflict(const Handle& handle, LockConflict& conflict) {
  conflict = LockConflict{};
  LockOwnerInfo owner;
  const bool met = handle.server ? server::ServerLastConflict(handle, owner) : LockOwnerOfLastConflict(handle, owner);
  if (!met) return false;
  conflict.owner = owner.client;
  conflict.lockFlags = LockOwnerFlags(owner);
  // The holder's index is not tracked by the lock table; a lock taken inside
  // a transaction reports transaction level 1.
  conflict.transactionLevel = owner.transaction ? 1 : 0;
  return true;
}

}  // namespace corvane::engine
