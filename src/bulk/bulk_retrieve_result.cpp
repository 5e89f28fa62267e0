// The bulk-retrieve result: the engine's reply (a record count, then per
// record a length, a cursor position and the returned bytes) and the walkers
// that read it. Whatever counts and lengths the engine wrote, no walker reads
// outside the 61,440-byte buffer.
#include <cstring>

#include "bulk/buffer_object.h"

using namespace corvane;

namespace {

int32_t Fail(CorvaneBulkRetrieveResult* result, CorvaneStatusCode status) {
  result->lastStatusCode = status;
  return -1;
}

// 2002 stored for a record number outside 1..count.
bool RecordNumberInRange(CorvaneBulkRetrieveResult* result, int32_t recordNumber) {
  if (recordNumber < 1 || recordNumber > BufferObjectRecordCount(result)) {
    result->lastStatusCode = CORVANE_STATUS_INVALID_OPTION;
    return false;
  }
  return true;
}

// Finds the header of record `recordNumber` (already checked against the
// count), visiting the records before it in turn. A header that does not lie
// wholly within the buffer ends the walk with 22 stored. The walk resumes at
// the remembered record when that is not past the one wanted.
bool WalkToRecord(CorvaneBulkRetrieveResult* result, int32_t recordNumber, size_t* offset) {
  auto wanted = static_cast<uint32_t>(recordNumber);
  uint32_t number = 1;
  size_t at = extended_get::kReplyRecords;
  if (result->walk.number != 0 && result->walk.number <= wanted) {
    number = result->walk.number;
    at = result->walk.offset;
  }
  for (;;) {
    if (at + extended_get::kRecordHeaderSize > kEngineBufferSize) {
      result->lastStatusCode = CORVANE_STATUS_DATA_LENGTH_ERROR;
      return false;
    }
    if (number == wanted) break;
    at += extended_get::kRecordHeaderSize + LoadU16(result->buffer, at + extended_get::kRecordLength);
    ++number;
  }
  result->walk = RecordWalkMemo{wanted, static_cast<uint32_t>(at)};
  *offset = at;
  return true;
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneBulkRetrieveResultAllocate(CorvaneBulkRetrieveResult** result) {
  return AllocateObject(result);
}

CorvaneStatusCode CorvaneBulkRetrieveResultFree(CorvaneBulkRetrieveResult* result) {
  if (result == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  ReleaseBlock(result);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneBulkRetrieveResultGetLastStatusCode(const CorvaneBulkRetrieveResult* result) {
  return BufferObjectLastStatusCode(result);
}

int32_t CorvaneBulkRetrieveResultGetRecordCount(const CorvaneBulkRetrieveResult* result) {
  return BufferObjectRecordCount(result);
}

int32_t CorvaneBulkRetrieveResultGetRecord(CorvaneBulkRetrieveResult* result, int32_t recordNumber, void* buffer,
                                           int32_t size) {
  if (result == nullptr) return -1;
  if (buffer == nullptr) return Fail(result, CORVANE_STATUS_INVALID_POINTER);
  if (size < 0) return Fail(result, CORVANE_STATUS_INVALID_OPTION);
  if (!RecordNumberInRange(result, recordNumber)) return -1;
  size_t at = 0;
  if (!WalkToRecord(result, recordNumber, &at)) return -1;
  uint16_t length = LoadU16(result->buffer, at + extended_get::kRecordLength);
  size_t bytes = at + extended_get::kRecordBytes;
  if (bytes + length > kEngineBufferSize) return Fail(result, CORVANE_STATUS_DATA_LENGTH_ERROR);
  if (length > size) return Fail(result, CORVANE_STATUS_INVALID_OPTION);
  std::memcpy(buffer, result->buffer + bytes, length);
  return length;
}

int32_t CorvaneBulkRetrieveResultGetRecordLength(CorvaneBulkRetrieveResult* result, int32_t recordNumber) {
  if (result == nullptr) return -1;
  if (!RecordNumberInRange(result, recordNumber)) return -1;
  size_t at = 0;
  if (!WalkToRecord(result, recordNumber, &at)) return -1;
  return LoadU16(result->buffer, at + extended_get::kRecordLength);
}

int64_t CorvaneBulkRetrieveResultGetRecordCursorPosition(CorvaneBulkRetrieveResult* result, int32_t recordNumber) {
  if (result == nullptr) return -1;
  if (!RecordNumberInRange(result, recordNumber)) return -1;
  size_t at = 0;
  if (!WalkToRecord(result, recordNumber, &at)) return -1;
  return static_cast<int64_t>(LoadU32(result->buffer, at + extended_get::kRecordPosition));
}

}  // extern "C"
