/*
 * Passes requests to the engine and holds the checks made beforehand. InvokeEngine validates
 * nothing, so lock bias and index number have to be settled before it is called.
 */
#include "foundation/engine_call.h"

#include "enginelink.h"
#include "protocol/engine_formats.h"

namespace corvane {

CorvaneStatusCode InvokeEngine(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength,
                               void* keyBuffer, int32_t keyNumber, const void* clientIdentifierBlock) {
  uint32_t length = dataLength != nullptr ? *dataLength : 0;
  // The identifier block is never written by the engine; the entry point's
  // signature simply has no const.
  int32_t result = EngineEntry(operation, positionBlock, dataBuffer, &length, keyBuffer, kKeyLength, keyNumber,
                               const_cast<void*>(clientIdentifierBlock));
  // Written back whatever the status, so a caller reusing the variable must set it again.
  if (dataLength != nullptr) *dataLength = length;
  // For example, 0x00010054 gives 84 and 0x0000FFF9 gives -7.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(result) & 0xFFFFu));
}

CorvaneStatusCode ApplyLockMode(int32_t* operation, CorvaneLockMode lockMode) {
  if (operation == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  // The unsigned cast makes -1 huge, so one comparison rejects both ends. The bias is added, so a
  // second call would add it again.
  if (static_cast<uint32_t>(lockMode) > CORVANE_LOCK_MODE_MULTIPLE_NO_WAIT) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  *operation += lockMode * op::kLockBiasStep;
  return CORVANE_STATUS_SUCCESS;
}

bool IndexIsInvalid(CorvaneIndex index) {
  if (index < -1) return true;
  if (index >= 119 && index <= 124) return true;
  return index > CORVANE_INDEX_SYSTEM;
}

}  // namespace corvane
