// The facts of handle_facts.h, answered by the owner feature and the lock
// manager.
#include "handles/handle_facts.h"

#include "owners/owner_access.h"
#include "locks/record_locks.h"

namespace corvane::engine {

uint32_t OwnerModeHandleFlags(const Handle& handle) { return OwnerHandleFlags(handle); }

bool HandleHoldsLocks(const Handle& handle) { return HandleHoldsAnyLock(handle); }

bool LastLockConflict(const Handle& handle, LockConflict& conflict) {
  conflict = LockConflict{};
  LockOwnerInfo owner;
  if (!LockOwnerOfLastConflict(handle, owner)) return false;
  conflict.owner = owner.client;
  conflict.lockFlags = LockOwnerFlags(owner);
  // The holder's index is not tracked by the lock table; a lock taken inside
  // a transaction reports transaction level 1.
  conflict.transactionLevel = owner.transaction ? 1 : 0;
  return true;
}

}  // namespace corvane::engine
