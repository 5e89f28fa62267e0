// Cursor positions, percentages and fractions, and the retrievals by them.
// The library does no arithmetic on these values: it places the caller's
// numbers in the engine's request forms and hands back what the engine
// returns. A cursor position travels as its low 32 bits and comes back
// zero-extended; -1 means no position.
#include <cstring>

#include "file/file.h"
#include "foundation/allocation.h"
#include "foundation/engine_call.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"

using namespace corvane;

namespace {

constexpr int32_t kFailed = -1;

int32_t Fail(CorvaneFile* file, CorvaneStatusCode status) {
  file->lastStatusCode = status;
  return kFailed;
}

// Writes a request form at the start of a data buffer.
void PutPositionForm(uint8_t* buffer, uint32_t value) { StoreU32(buffer, position_form::kValue, value); }

void PutFractionForm(uint8_t* buffer, uint32_t value, int32_t denominator) {
  StoreU32(buffer, position_form::kValue, value);
  std::memcpy(buffer + position_form::kSignature, position_form::kFractionSignature,
              sizeof position_form::kFractionSignature);
  StoreI32(buffer, position_form::kDenominator, denominator);
}

// Asks for the percentage (4-byte form) or the numerator for a denominator
// (12-byte fraction form) of the record at a cursor position.
int32_t FindPercentageOrNumerator(CorvaneFile* file, CorvaneIndex index, const void* key, int32_t keyLength,
                                  int64_t cursorPosition, bool fraction, int32_t denominator) {
  if (file == nullptr) return kFailed;
  if (file->client == nullptr) return Fail(file, CORVANE_STATUS_INVALID_POINTER);
  if (IndexIsInvalid(index)) return Fail(file, CORVANE_STATUS_INVALID_OPTION);
  if (static_cast<uint32_t>(keyLength) > kKeyBufferSize) {
    return Fail(file, CORVANE_STATUS_INVALID_OPTION);
  }
  uint8_t request[position_form::kFractionSize] = {};
  const uint32_t position = static_cast<uint32_t>(cursorPosition);
  uint32_t dataLength = position_form::kPercentageSize;
  if (fraction) {
    PutFractionForm(request, position, denominator);
    dataLength = position_form::kFractionSize;
  } else {
    PutPositionForm(request, position);
  }
  // A null key is allowed: the file's key buffer is then sent as it is.
  CorvaneStatusCode status = InvokeFileEngine(file, op::kFindPercentage, request, &dataLength, key, keyLength, index);
  file->lastStatusCode = status;
  if (status != CORVANE_STATUS_SUCCESS) return kFailed;
  return LoadI32(request, position_form::kValue);
}

// What a retrieval by position, percentage or fraction sends.
struct PositionRequest {
  int32_t operation;     // before the lock bias
  uint32_t minimumSize;  // a whole request goes out even for a smaller record buffer
  uint32_t value;        // cursor position (low 32 bits), percentage or numerator
  bool fraction;
  int32_t denominator;
};

// The request and the reply share a private working buffer of the data
// length sent (the engine writes no further); the caller's record buffer is
// written only by the final copy, cut to its size with status 22 when the
// reply is longer.
int32_t RetrieveByPosition(CorvaneFile* file, CorvaneIndex index, const PositionRequest& request, void* record,
                           int32_t recordSize, CorvaneLockMode lockMode) {
  const int32_t limit = static_cast<int32_t>(kEngineBufferSize);
  uint32_t dataLength = static_cast<uint32_t>(recordSize < limit ? recordSize : limit);
  if (file == nullptr) return kFailed;
  if (file->client == nullptr) return Fail(file, CORVANE_STATUS_INVALID_POINTER);
  if (IndexIsInvalid(index)) return Fail(file, CORVANE_STATUS_INVALID_OPTION);
  if (static_cast<uint32_t>(recordSize) > kEngineBufferSize) {
    return Fail(file, CORVANE_STATUS_INVALID_OPTION);
  }
  int32_t operation = request.operation;
  CorvaneStatusCode status = ApplyLockMode(&operation, lockMode);
  if (status != CORVANE_STATUS_SUCCESS) return Fail(file, status);
  // The final copy would write through a null pointer.
  if (record == nullptr && recordSize != 0) return Fail(file, CORVANE_STATUS_INVALID_POINTER);
  if (dataLength < request.minimumSize) dataLength = request.minimumSize;

  auto* buffer = static_cast<uint8_t*>(AllocateZeroed(dataLength));
  if (buffer == nullptr) return Fail(file, CORVANE_STATUS_OUT_OF_MEMORY);
  if (request.fraction) {
    PutFractionForm(buffer, request.value, request.denominator);
  } else {
    PutPositionForm(buffer, request.value);
  }
  status = InvokeFileEngine(file, operation, buffer, &dataLength, nullptr, 0, index);
  if (status != CORVANE_STATUS_SUCCESS && status != CORVANE_STATUS_DATA_LENGTH_ERROR) {
    ReleaseBlock(buffer);
    return Fail(file, status);
  }
  // recordSize is 0..61,440 here, so comparing unsigned also cuts a reply
  // length the working buffer could not hold instead of copying past it.
  uint32_t copied = dataLength;
  if (copied > static_cast<uint32_t>(recordSize)) {
    status = CORVANE_STATUS_DATA_LENGTH_ERROR;
    copied = static_cast<uint32_t>(recordSize);
  }
  if (copied != 0) std::memcpy(record, buffer, copied);
  ReleaseBlock(buffer);
  file->lastStatusCode = status;
  return static_cast<int32_t>(copied);
}

}  // namespace

extern "C" {

int64_t CorvaneFileGetCursorPosition(CorvaneFile* file) {
  if (file == nullptr) return kFailed;
  if (file->client == nullptr) return Fail(file, CORVANE_STATUS_INVALID_POINTER);
  uint8_t reply[position_form::kPositionSize] = {};
  uint32_t dataLength = position_form::kPositionSize;
  CorvaneStatusCode status = InvokeEngineOnFile(file, op::kGetPosition, reply, &dataLength, nullptr, 0);
  file->lastStatusCode = status;
  if (status != CORVANE_STATUS_SUCCESS) return kFailed;
  return static_cast<int64_t>(LoadU32(reply, position_form::kValue));
}

int32_t CorvaneFileGetPercentage(CorvaneFile* file, CorvaneIndex index, const void* key, int32_t keyLength,
                                 int64_t cursorPosition) {
  return FindPercentageOrNumerator(file, index, key, keyLength, cursorPosition, false, 0);
}

int32_t CorvaneFileGetNumerator(CorvaneFile* file, CorvaneIndex index, const void* key, int32_t keyLength,
                                int64_t cursorPosition, int32_t denominator) {
  return FindPercentageOrNumerator(file, index, key, keyLength, cursorPosition, true, denominator);
}

int32_t CorvaneFileRecordRetrieveByCursorPosition(CorvaneFile* file, CorvaneIndex index, int64_t cursorPosition,
                                                  void* record, int32_t recordSize, CorvaneLockMode lockMode) {
  const PositionRequest request{op::kGetDirect, position_form::kPositionSize, static_cast<uint32_t>(cursorPosition),
                                false, 0};
  return RetrieveByPosition(file, index, request, record, recordSize, lockMode);
}

int32_t CorvaneFileRecordRetrieveByPercentage(CorvaneFile* file, CorvaneIndex index, int32_t percentage, void* record,
                                              int32_t recordSize, CorvaneLockMode lockMode) {
  const PositionRequest request{op::kGetByPercentage, position_form::kPercentageSize, static_cast<uint32_t>(percentage),
                                false, 0};
  return RetrieveByPosition(file, index, request, record, recordSize, lockMode);
}

int32_t CorvaneFileRecordRetrieveByFraction(CorvaneFile* file, CorvaneIndex index, int32_t numerator,
                                            int32_t denominator, void* record, int32_t recordSize,
                                            CorvaneLockMode lockMode) {
  const PositionRequest request{op::kGetByPercentage, position_form::kFractionSize, static_cast<uint32_t>(numerator),
                                true, denominator};
  return RetrieveByPosition(file, index, request, record, recordSize, lockMode);
}

}  // extern "C"
