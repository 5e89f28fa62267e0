// Record retrieval: by key and comparison, first, last, next and previous.
// All five end in RetrieveRecord; the record goes straight from the engine
// into the caller's buffer.
#include "file/record_retrieval.h"

#include "file/file.h"
#include "foundation/engine_call.h"
#include "protocol/engine_formats.h"

using namespace corvane;

namespace {

constexpr int32_t kFailed = -1;

int32_t Fail(CorvaneFile* file, CorvaneStatusCode status) {
  file->lastStatusCode = status;
  return kFailed;
}

// Operation along an index, or without one when the index is -1. -7 counts
// as an index: a file not yet positioned goes along its (unknown) index.
int32_t PositionalOperation(CorvaneIndex index, int32_t alongIndex, int32_t withoutIndex) {
  return index == CORVANE_INDEX_NONE ? withoutIndex : alongIndex;
}

}  // namespace

namespace corvane {

std::optional<int32_t> ComparisonOperation(CorvaneComparison comparison) {
  switch (comparison) {
    case CORVANE_COMPARISON_EQUAL:
      return op::kGetEqual;
    case CORVANE_COMPARISON_GREATER:
      return op::kGetGreater;
    case CORVANE_COMPARISON_LESS:
      return op::kGetLess;
    case CORVANE_COMPARISON_GREATER_OR_EQUAL:
      return op::kGetGreaterOrEqual;
    case CORVANE_COMPARISON_LESS_OR_EQUAL:
      return op::kGetLessOrEqual;
    default:
      return std::nullopt;
  }
}

int32_t RetrieveRecord(int32_t operation, CorvaneFile* file, CorvaneIndex index, const void* key, int32_t keyLength,
                       void* record, int32_t recordSize, CorvaneLockMode lockMode) {
  const int32_t limit = static_cast<int32_t>(kEngineBufferSize);
  uint32_t dataLength = static_cast<uint32_t>(recordSize >= limit ? limit : recordSize);
  if (file == nullptr) return kFailed;
  if (file->client == nullptr) return Fail(file, CORVANE_STATUS_INVALID_POINTER);
  if (static_cast<uint32_t>(recordSize) > kEngineBufferSize) {
    return Fail(file, CORVANE_STATUS_INVALID_OPTION);
  }
  if (keyLength < 0) return Fail(file, CORVANE_STATUS_INVALID_OPTION);
  CorvaneStatusCode status = ApplyLockMode(&operation, lockMode);
  if (status != CORVANE_STATUS_SUCCESS) return Fail(file, status);
  if (record == nullptr) {
    // A null buffer with room in it would have the engine write through a
    // null pointer: refused. A null buffer of size 0 asks for the key only,
    // which cannot lock a record.
    if (dataLength != 0) return Fail(file, CORVANE_STATUS_INVALID_POINTER);
    if (lockMode != CORVANE_LOCK_MODE_NONE) return Fail(file, CORVANE_STATUS_INVALID_OPTION);
    operation += op::kKeyOnlyBias;
  }
  status = InvokeFileEngine(file, operation, record, &dataLength, key, keyLength, index);
  file->lastStatusCode = status;
  if (status != CORVANE_STATUS_SUCCESS && status != CORVANE_STATUS_DATA_LENGTH_ERROR) {
    return kFailed;
  }
  return static_cast<int32_t>(dataLength);
}

}  // namespace corvane

extern "C" {

int32_t CorvaneFileRecordRetrieve(CorvaneFile* file, CorvaneComparison comparison, CorvaneIndex index, const void* key,
                                  int32_t keyLength, void* record, int32_t recordSize, CorvaneLockMode lockMode) {
  if (file == nullptr) return kFailed;
  if (key == nullptr) return Fail(file, CORVANE_STATUS_INVALID_POINTER);
  std::optional<int32_t> operation = ComparisonOperation(comparison);
  if (!operation) return Fail(file, CORVANE_STATUS_INVALID_OPTION);
  return RetrieveRecord(*operation, file, index, key, keyLength, record, recordSize, lockMode);
}

int32_t CorvaneFileRecordRetrieveFirst(CorvaneFile* file, CorvaneIndex index, void* record, int32_t recordSize,
                                       CorvaneLockMode lockMode) {
  return RetrieveRecord(PositionalOperation(index, op::kGetFirst, op::kStepFirst), file, index, nullptr, 0, record,
                        recordSize, lockMode);
}

int32_t CorvaneFileRecordRetrieveLast(CorvaneFile* file, CorvaneIndex index, void* record, int32_t recordSize,
                                      CorvaneLockMode lockMode) {
  return RetrieveRecord(PositionalOperation(index, op::kGetLast, op::kStepLast), file, index, nullptr, 0, record,
                        recordSize, lockMode);
}

int32_t CorvaneFileRecordRetrieveNext(CorvaneFile* file, void* record, int32_t recordSize, CorvaneLockMode lockMode) {
  if (file == nullptr) return kFailed;
  const CorvaneIndex index = file->currentIndex;
  return RetrieveRecord(PositionalOperation(index, op::kGetNext, op::kStepNext), file, index, nullptr, 0, record,
                        recordSize, lockMode);
}

int32_t CorvaneFileRecordRetrievePrevious(CorvaneFile* file, void* record, int32_t recordSize,
                                          CorvaneLockMode lockMode) {
  if (file == nullptr) return kFailed;
  const CorvaneIndex index = file->currentIndex;
  return RetrieveRecord(PositionalOperation(index, op::kGetPrevious, op::kStepPrevious), file, index, nullptr, 0,
                        record, recordSize, lockMode);
}

}  // extern "C"
