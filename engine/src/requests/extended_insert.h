// The extended-insert request of bulk create (operation 40) and its reply.
//
// The request is a record count followed by the records, each a 16-bit length
// and its bytes. The parse checks every count and length against the data
// length before anything is inserted, so a request that lies is refused
// whole (63) and no byte beyond the data length is ever read.
#ifndef CORVANE_ENGINE_EXTENDED_INSERT_H
#define CORVANE_ENGINE_EXTENDED_INSERT_H

#include <cstddef>
#include <cstdint>

namespace corvane::engine {

// One record of the request: its bytes lie in the request buffer.
struct RequestRecord {
  const uint8_t* bytes = nullptr;
  uint16_t length = 0;
};

struct ExtendedInsertRequest {
  const uint8_t* data = nullptr;
  uint16_t count = 0;
  uint32_t end = 0;  // offset just past the last record
};

// Reads and checks the request in the first `length` bytes of `data`: 63
// when the count field is missing, or when a record's length field or bytes
// would reach beyond the data length. Bytes after the last record are
// ignored (the library sends its whole 61,440-byte buffer). A request of no
// records is valid.
int32_t ParseExtendedInsert(const uint8_t* data, uint32_t length, ExtendedInsertRequest& out);

// Gives the records of a parsed request in order.
class InsertRecordReader {
 public:
  explicit InsertRecordReader(const ExtendedInsertRequest& request);
  bool Next(RequestRecord& record);  // false after the last record

 private:
  const uint8_t* data_;
  uint16_t left_;
  size_t at_;
};

// The number of positions a reply of `room` bytes can carry: a caller
// inserts no more records than that, so that every record inserted is
// reported, and answers for the rest.
uint32_t InsertReplyCapacity(size_t room);

// Writes the reply (the number inserted, then a 32-bit cursor position per
// record) into `room` bytes at `out`, keeping the count current after each
// position. The reply takes the request's place in the data buffer: write it
// once the records have been read (they point into the request), or into
// other room and copy it over.
class InsertReplyWriter {
 public:
  InsertReplyWriter(uint8_t* out, size_t room);
  bool Add(uint32_t position);  // false, and nothing written, when it does not fit
  uint16_t count() const { return count_; }
  size_t length() const;  // bytes of the reply written so far

 private:
  uint8_t* out_;
  size_t room_;
  uint16_t count_ = 0;
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_EXTENDED_INSERT_H
