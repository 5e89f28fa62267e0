// The hooks of handle_facts.h, before the owner feature and the lock
// manager answer them: no owner mode, no locks, no lock conflict.
#include "handle_facts.h"

namespace corvane::engine {

uint32_t OwnerModeHandleFlags(const Handle& handle) {
  (void)handle;
  return 0;
}

bool HandleHoldsLocks(const Handle& handle) {
  (void)handle;
  return false;
}

bool LastLockConflict(const Handle& handle, LockConflict& conflict) {
  (void)handle;
  conflict = LockConflict{};
  return false;
}

}  // namespace corvane::engine
