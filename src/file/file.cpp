/*
 * Two routes lead to the engine: the keyed one maintains the file's key buffer and current index,
 * while the direct one leaves both to its caller.
 */
#include "file/file.h"

#include <cstring>

#include "foundation/engine_call.h"

using namespace corvane;

namespace corvane {

CorvaneStatusCode InvokeFileEngine(CorvaneFile* file, int32_t operation, void* dataBuffer, uint32_t* dataLength,
                                   const void* key, int32_t keyLength, int32_t index) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (file->client == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  if (key != nullptr) {
    // Only the first 255 bytes of a longer key fit; the rest of the key
    // buffer keeps what the last request left there.
    size_t count = keyLength < kKeyLength ? static_cast<size_t>(keyLength) : kKeyBufferSize;
    std::memcpy(file->keyBuffer, key, count);
  }
  // The engine gets the file's own key buffer, so a null key resends what an earlier request left
  // there.
  CorvaneStatusCode status =
      InvokeEngineOnFile(file, operation, dataBuffer, dataLength, file->keyBuffer, KeyNumberForIndex(index));
  // Index -1 is recorded too: after a successful step-first, the next record retrieval reads -1
  // here and steps on without an index.
  if (index != kNoCurrentIndex && (status == CORVANE_STATUS_SUCCESS || status == CORVANE_STATUS_DATA_LENGTH_ERROR)) {
    file->currentIndex = index;
  }
  return status;
}

CorvaneStatusCode InvokeEngineOnFile(CorvaneFile* file, int32_t operation, void* dataBuffer, uint32_t* dataLength,
                                     void* keyBuffer, int32_t keyNumber) {
  return InvokeEngine(operation, file->positionBlock, dataBuffer, dataLength, keyBuffer, keyNumber,
                      file->client->identifierBlock);
}

}  // namespace corvane

// Requests that only return their status leave this value unchanged, so it can describe an earlier
// call.
extern "C" CorvaneStatusCode CorvaneFileGetLastStatusCode(const CorvaneFile* file) {
  return file == nullptr ? CORVANE_STATUS_INVALID_POINTER : file->lastStatusCode;
}
