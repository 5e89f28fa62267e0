// The file owner and the unlock of one record by its cursor position. Both
// call the engine directly with the file's position block, so neither moves
// the current index nor touches the key buffer; engine statuses are returned
// without being stored.
#include "file/file.h"
#include "foundation/engine_call.h"
#include "foundation/text_limits.h"
#include "protocol/byte_order.h"

using namespace corvane;

namespace {

static_assert(CORVANE_OWNER_MODE_ENCRYPTION_READ == op::kHighestOwnerMode);

CorvaneStatusCode StoreInFile(CorvaneFile* file, CorvaneStatusCode status) {
  file->lastStatusCode = status;
  return status;
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneFileSetOwner(CorvaneFile* file, CorvaneOwnerMode ownerMode, const char* ownerName,
                                      const char* secondText, int32_t longName) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (file->client == nullptr) return StoreInFile(file, CORVANE_STATUS_INVALID_POINTER);
  // Removing the owner looks at none of the other arguments.
  if (ownerMode == CORVANE_OWNER_MODE_NONE) {
    return InvokeEngineOnFile(file, op::kClearOwner, nullptr, nullptr, nullptr, 0);
  }
  // The second text is the key buffer of the request; the engine would read
  // through a null one, so it is refused like the owner name.
  if (ownerName == nullptr || secondText == nullptr) {
    return StoreInFile(file, CORVANE_STATUS_INVALID_POINTER);
  }
  uint32_t dataLength = DataTextLength(ownerName);
  if (dataLength == 0) return CORVANE_STATUS_INVALID_OPTION;
  int32_t operation = longName != 0 ? op::kSetOwnerLongName : op::kSetOwner;
  // The name is checked before the mode: a bad mode with a null name is 2007.
  if (ownerMode < CORVANE_OWNER_MODE_NONE || ownerMode > op::kHighestOwnerMode) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  // Both texts are only read.
  return InvokeEngineOnFile(file, operation, const_cast<char*>(ownerName), &dataLength, const_cast<char*>(secondText),
                            op::OwnerKeyNumber(ownerMode));
}

CorvaneStatusCode CorvaneFileUnlockCursorPosition(CorvaneFile* file, int64_t cursorPosition) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (file->client == nullptr) return StoreInFile(file, CORVANE_STATUS_INVALID_POINTER);
  // Engine positions are 4 bytes: only the low 32 bits are sent.
  uint8_t request[position_form::kPositionSize];
  StoreU32(request, position_form::kValue, static_cast<uint32_t>(cursorPosition));
  uint32_t dataLength = position_form::kPositionSize;
  return InvokeEngineOnFile(file, op::kUnlock, request, &dataLength, nullptr, op::kUnlockCursorPositionKeyNumber);
}

}  // extern "C"
