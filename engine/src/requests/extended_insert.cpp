// Extended-insert requests: checking and walking the records, writing the reply.
#include "requests/extended_insert.h"

#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"

namespace corvane::engine {

namespace layout = corvane::extended_insert;

// Walks the record headers without copying anything. Each check compares with length - at, and
// since `at` never passes length that subtraction cannot wrap, as adding a claimed size to `at`
// first might. `out` is filled in only after the last record has been checked, so a refused
// request leaves it as it was.
int32_t ParseExtendedInsert(const uint8_t* data, uint32_t length, ExtendedInsertRequest& out) {
  if (data == nullptr || length < layout::kRecords) return status::kInvalidExtendedInsert;
  const uint16_t count = LoadU16(data, layout::kCount);
  size_t at = layout::kRecords;
  for (uint32_t i = 0; i < count; ++i) {
    if (length - at < layout::kRecordHeaderSize) return status::kInvalidExtendedInsert;
    const uint16_t recordLength = LoadU16(data, at);
    at += layout::kRecordHeaderSize;
    if (length - at < recordLength) return status::kInvalidExtendedInsert;
    at += recordLength;
  }
  out.data = data;
  out.count = count;
  out.end = static_cast<uint32_t>(at);
  return status::kSuccess;
}

InsertRecordReader::InsertRecordReader(const ExtendedInsertRequest& request)
    : data_(request.data), left_(request.count), at_(layout::kRecords) {}

// Does no bounds checks of its own: the reader relies on ParseExtendedInsert having accepted the
// request. A default request has a count of 0, so its null data is never read.
bool InsertRecordReader::Next(RequestRecord& record) {
  if (left_ == 0) return false;
  record.length = LoadU16(data_, at_);
  record.bytes = data_ + at_ + layout::kRecordHeaderSize;
  at_ += layout::kRecordHeaderSize + record.length;
  --left_;
  return true;
}

// The early return also keeps the subtraction below from wrapping when the room cannot hold even
// the reply's header.
uint32_t InsertReplyCapacity(size_t room) {
  if (room < layout::kReplyPositions) return 0;
  const size_t fit = (room - layout::kReplyPositions) / layout::kReplyPositionSize;
  return static_cast<uint32_t>(fit < layout::kMaximumRecords ? fit : layout::kMaximumRecords);
}

InsertReplyWriter::InsertReplyWriter(uint8_t* out, size_t room) : out_(out), room_(room) {
  // With a room of 0 every later check fails, so a null buffer is never written to.
  if (out_ == nullptr) room_ = 0;
  if (room_ >= layout::kReplyPositions) StoreU16(out_, layout::kReplyCount, 0);
}

bool InsertReplyWriter::Add(uint32_t position) {
  if (count_ >= InsertReplyCapacity(room_)) return false;
  // count_ is still the number written before this one, which makes it the slot of the new
  // position.
  StoreU32(out_, layout::kReplyPositions + size_t{count_} * layout::kReplyPositionSize, position);
  ++count_;
  StoreU16(out_, layout::kReplyCount, count_);
  return true;
}

size_t InsertReplyWriter::length() const {
  if (room_ < layout::kReplyPositions) return 0;
  return layout::kReplyPositions + size_t{count_} * layout::kReplyPositionSize;
}

}  // namespace corvane::engine
