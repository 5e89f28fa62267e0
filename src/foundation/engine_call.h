// The call frame: the one routine that reaches the engine, and the helpers
// every request shares (lock bias, index validation).
#ifndef CORVANE_FOUNDATION_ENGINE_CALL_H
#define CORVANE_FOUNDATION_ENGINE_CALL_H

#include <cstdint>

#include "corvaneC.h"

namespace corvane {

// Sends one request to EngineEntry. The engine always receives a valid length
// pointer: a null `dataLength` sends length 0 and drops the reply's length.
// Only the low 16 bits of the engine's result are the status, sign-extended.
// Checks nothing and stores nothing.
CorvaneStatusCode InvokeEngine(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength,
                               void* keyBuffer, int32_t keyNumber, const void* clientIdentifierBlock);

// Adds the bias of a lock mode (100 per mode step) to *operation. 2007 for a
// null pointer; 2002, code unchanged, for a mode outside 0..4.
CorvaneStatusCode ApplyLockMode(int32_t* operation, CorvaneLockMode lockMode);

// True for index numbers the engine does not accept: below -1, 119 to 124,
// and above 125.
bool IndexIsInvalid(CorvaneIndex index);

}  // namespace corvane

#endif  // CORVANE_FOUNDATION_ENGINE_CALL_H
