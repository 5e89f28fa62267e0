// The 61,444-byte buffer object shared by filters, bulk-create payloads and
// results, bulk-retrieve results and bulk-retrieve attributes: a 61,440-byte
// area followed by the last status code. One allocation routine and one
// last-status getter serve them all. The payload and the bulk-retrieve
// result carry a walk memo after those 61,444 bytes.
#ifndef CORVANE_BULK_BUFFER_OBJECT_H
#define CORVANE_BULK_BUFFER_OBJECT_H

#include <cstdint>

#include "corvaneC.h"
#include "foundation/allocation.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"

namespace corvane {

struct BufferObject {
  uint8_t buffer[kEngineBufferSize];
  int32_t lastStatusCode;
};

inline CorvaneStatusCode BufferObjectLastStatusCode(const BufferObject* object) {
  return object == nullptr ? CORVANE_STATUS_INVALID_POINTER : object->lastStatusCode;
}

// The record count at offset 0 of a reply (the same 16-bit field serves the
// bulk-create and bulk-retrieve results), or -1 for a null object.
inline int32_t BufferObjectRecordCount(const BufferObject* object) {
  return object == nullptr ? -1 : LoadU16(object->buffer, 0);
}

// Where a walk over the records of a buffer last stopped: record `number`
// (1-based) starts at `offset`. Number 0 means nothing is remembered, which is
// what a zero-filled object holds. A walk that wants record k >= number
// resumes here instead of starting again at the first record, so visiting
// every record in order costs linear time. Whatever rewrites the buffer
// forgets the memo.
struct RecordWalkMemo {
  uint32_t number;
  uint32_t offset;
};

inline void ForgetWalk(RecordWalkMemo& memo) { memo = RecordWalkMemo{}; }

}  // namespace corvane

struct CorvaneFilter : corvane::BufferObject {};
// The memo follows the buffer and the last status code, so the engine
// buffer keeps its place at the start of the object.
struct CorvaneBulkCreatePayload : corvane::BufferObject {
  corvane::RecordWalkMemo walk;
};
struct CorvaneBulkCreateResult : corvane::BufferObject {};
struct CorvaneBulkRetrieveResult : corvane::BufferObject {
  corvane::RecordWalkMemo walk;
};
// The attributes' layout within the area is given in engine_formats.h.
struct CorvaneBulkRetrieveAttributes : corvane::BufferObject {};

#endif  // CORVANE_BULK_BUFFER_OBJECT_H
