// Bulk creation: the payload is the extended-insert request itself (a record
// count, then per record a length and its bytes); CorvaneFileBulkCreate sends
// a private copy of it and keeps the engine's reply (a count, then one
// cursor position per record inserted) in the result.
#include <cstring>

#include "bulk/buffer_object.h"
#include "file/file.h"

using namespace corvane;

namespace {

// Finds where the request ends: offset 2 when it holds no record, else just
// past the last record's bytes. False for a record header that would not lie
// within the buffer. The walk resumes at the remembered record, and
// remembers the last record, so adding records one after another does not
// walk the whole request each time.
bool FindRequestEnd(CorvaneBulkCreatePayload* payload, size_t* end) {
  uint32_t count = LoadU16(payload->buffer, extended_insert::kCount);
  uint32_t number = 1;
  size_t at = extended_insert::kRecords;
  if (payload->walk.number != 0 && payload->walk.number <= count) {
    number = payload->walk.number;
    at = payload->walk.offset;
  }
  for (; number <= count; ++number) {
    if (at + extended_insert::kRecordHeaderSize > kEngineBufferSize) return false;
    if (number == count) payload->walk = RecordWalkMemo{number, static_cast<uint32_t>(at)};
    at += extended_insert::kRecordHeaderSize + LoadU16(payload->buffer, at);
  }
  *end = at;
  return true;
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneBulkCreatePayloadAllocate(CorvaneBulkCreatePayload** payload) {
  return AllocateObject(payload);
}

CorvaneStatusCode CorvaneBulkCreatePayloadFree(CorvaneBulkCreatePayload* payload) {
  if (payload == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  ReleaseBlock(payload);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneBulkCreatePayloadAddRecord(CorvaneBulkCreatePayload* payload, const void* record,
                                                    int32_t recordLength) {
  if (payload == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (record == nullptr) {
    payload->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  // Compared unsigned, so negative lengths are refused too.
  auto length = static_cast<uint32_t>(recordLength);
  if (length > kEngineBufferSize) return CORVANE_STATUS_INVALID_OPTION;
  uint16_t count = LoadU16(payload->buffer, extended_insert::kCount);
  if (count + 1u > extended_insert::kMaximumRecords) return CORVANE_STATUS_OUT_OF_MEMORY;
  size_t end = 0;
  if (!FindRequestEnd(payload, &end) || end + extended_insert::kRecordHeaderSize + length > kEngineBufferSize) {
    return CORVANE_STATUS_DATA_LENGTH_ERROR;
  }
  StoreU16(payload->buffer, end, static_cast<uint16_t>(length));
  std::memcpy(payload->buffer + end + extended_insert::kRecordHeaderSize, record, length);
  StoreU16(payload->buffer, extended_insert::kCount, static_cast<uint16_t>(count + 1));
  payload->walk = RecordWalkMemo{count + 1u, static_cast<uint32_t>(end)};
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFileBulkCreate(CorvaneFile* file, const CorvaneBulkCreatePayload* payload,
                                        CorvaneBulkCreateResult* result) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (file->client == nullptr || payload == nullptr || result == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  // The engine writes its reply over the request, so it gets a private copy:
  // the payload keeps its records and can be sent again. Without memory for
  // the copy nothing is sent.
  auto* request = static_cast<uint8_t*>(AllocateZeroed(kEngineBufferSize));
  if (request == nullptr) return CORVANE_STATUS_OUT_OF_MEMORY;
  std::memcpy(request, payload->buffer, kEngineBufferSize);
  // Sent directly, with key number -1 (no index): the current index stays.
  uint32_t dataLength = kEngineBufferSize;
  CorvaneStatusCode status = InvokeEngineOnFile(file, op::kBulkInsert, request, &dataLength, file->keyBuffer, -1);
  // The result takes the whole reply, whatever the status.
  std::memcpy(result->buffer, request, kEngineBufferSize);
  ReleaseBlock(request);
  return status;
}

CorvaneStatusCode CorvaneBulkCreateResultAllocate(CorvaneBulkCreateResult** result) { return AllocateObject(result); }

CorvaneStatusCode CorvaneBulkCreateResultFree(CorvaneBulkCreateResult* result) { return ReleaseObject(result); }

CorvaneStatusCode CorvaneBulkCreateResultGetLastStatusCode(const CorvaneBulkCreateResult* result) {
  return BufferObjectLastStatusCode(result);
}

int32_t CorvaneBulkCreateResultGetRecordCount(const CorvaneBulkCreateResult* result) {
  return BufferObjectRecordCount(result);
}

int64_t CorvaneBulkCreateResultGetRecordCursorPosition(CorvaneBulkCreateResult* result, int32_t recordNumber) {
  if (result == nullptr) return -1;
  if (recordNumber < 1 || recordNumber > BufferObjectRecordCount(result)) {
    result->lastStatusCode = CORVANE_STATUS_INVALID_OPTION;
    return -1;
  }
  // A count above 15,359 would put positions beyond the buffer: such a
  // record number gives 22 instead of reading past it.
  size_t at =
      extended_insert::kReplyPositions + extended_insert::kReplyPositionSize * static_cast<size_t>(recordNumber - 1);
  if (at + extended_insert::kReplyPositionSize > kEngineBufferSize) {
    result->lastStatusCode = CORVANE_STATUS_DATA_LENGTH_ERROR;
    return -1;
  }
  return static_cast<int64_t>(LoadU32(result->buffer, at));
}

}  // extern "C"
