// Index creation and removal on an open file.
#include "definitions/index_attributes.h"
#include "file/file.h"
#include "foundation/allocation.h"
#include "foundation/engine_call.h"

using namespace corvane;

namespace {

// Builds the index creation request in `request` and sends it.
CorvaneStatusCode SendIndexCreate(CorvaneFile* file, CorvaneIndexAttributes* attributes, uint8_t* request) {
  int32_t dataLength = 0;
  int32_t keyNumber = 0;
  CorvaneStatusCode status =
      BuildKeySpecifications(attributes, request, static_cast<int32_t>(kEngineBufferSize), &dataLength, &keyNumber);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  uint32_t length = static_cast<uint32_t>(dataLength);
  return InvokeEngineOnFile(file, op::kCreateIndex, request, &length, nullptr, keyNumber);
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneFileIndexCreate(CorvaneFile* file, CorvaneIndexAttributes* attributes) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (file->client == nullptr || attributes == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  // The request buffer lives only for this call. A failed allocation is
  // returned like the other failures of the request, not stored.
  auto* request = static_cast<uint8_t*>(AllocateZeroed(kEngineBufferSize));
  if (request == nullptr) return CORVANE_STATUS_OUT_OF_MEMORY;
  CorvaneStatusCode status = SendIndexCreate(file, attributes, request);
  // An engine that does not know the named sequence is asked once more with
  // the sequence sent as numbered; the collation block still goes along. The
  // named mode is restored, so the next build applies the named pattern
  // afresh. During the retry the mode is numbered, so it cannot repeat.
  if (status == CORVANE_STATUS_ALTERNATE_COLLATING_SEQUENCE_NOT_FOUND &&
      attributes->acsMode == CORVANE_ACS_MODE_NAMED) {
    attributes->acsMode = CORVANE_ACS_MODE_NUMBERED;
    status = SendIndexCreate(file, attributes, request);
    attributes->acsMode = CORVANE_ACS_MODE_NAMED;
  }
  ReleaseBlock(request);
  return status;
}

CorvaneStatusCode CorvaneFileIndexDrop(CorvaneFile* file, CorvaneIndex index) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (file->client == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  if (IndexIsInvalid(index)) return CORVANE_STATUS_INVALID_OPTION;
  return InvokeEngineOnFile(file, op::kDropIndex, nullptr, nullptr, nullptr, index);
}

}  // extern "C"
