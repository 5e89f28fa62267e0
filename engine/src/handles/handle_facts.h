// Facts about a handle that other engine features own: the file's owner
// mode and the locks of the lock manager. The extended stat asks for them
// here.
#ifndef CORVANE_ENGINE_HANDLE_FACTS_H
#define CORVANE_ENGINE_HANDLE_FACTS_H

#include <cstdint>

#include "handles/handles.h"

namespace corvane::engine {

// Hook for the owner feature: the owner mode bits of the handle flags
// (0x0020, 0x0040, 0x0100) and the wrong-owner bit 0x0080. Mode 0, none set.
uint32_t OwnerModeHandleFlags(const Handle& handle);

// Hook for the lock manager: whether the handle holds explicit locks.
bool HandleHoldsLocks(const Handle& handle);

// The handles this process has open on the handle's file.
uint32_t HandlesOnFile(const Handle& handle);

// The owner of the lock that refused the handle's last request with 84 or 85.
struct LockConflict {
  ClientKey owner{};           // the owning client's identifier block
  uint32_t lockFlags = 0;      // the lock owner reply's flag bits
  uint32_t timeInTransaction = 0;
  int32_t index = 0;
  uint32_t transactionLevel = 0;
};

// Hook for the lock manager: the last lock conflict of the handle, or false
// ("no conflict": the reply is all zeros).
bool LastLockConflict(const Handle& handle, LockConflict& conflict);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_HANDLE_FACTS_H
