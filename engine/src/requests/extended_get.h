// The extended-get descriptor of bulk retrieve (operations 36 to 39), the
// filter it carries, and the reply.
//
// The descriptor is a total length, a signature ("UC" starts with the current
// record, "EG" after it), a maximum reject count, the filter terms, the
// number of records wanted and a field list. The parse reads it field by
// field within both the data length and the descriptor's own total length,
// and keeps a copy of its bytes, so the reply may be written over the request
// in the same data buffer. Any count or length that lies gives 62, as does a
// term that makes no sense (comparison code 0, a like mode other than 1 or 2,
// an unknown connector or collation signature, a connector that ends the
// expression before its last term or a last term that does not end it), and
// fields adding up to more than a reply record holds. A record count of 0
// sets no limit: the reply takes as many records as fit.
//
// Evaluation: the terms are joined by their connectors (1 and, 2 or) with
// and binding tighter than or, so "a and b or c" is "(a and b) or c". A term
// whose field, or whose other field, does not lie wholly within the record
// fails.
#ifndef CORVANE_ENGINE_EXTENDED_GET_H
#define CORVANE_ENGINE_EXTENDED_GET_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::engine {

enum class TermOperand : uint8_t { kConstant, kField, kLike };

struct FilterTerm {
  uint8_t typeCode = 0;  // engine key type code of the field
  uint16_t fieldLength = 0;
  uint16_t fieldOffset = 0;
  uint8_t comparison = 0;  // comparison code (low three bits) and flags
  uint8_t connector = 0;   // 0 ends the expression, 1 and, 2 or
  TermOperand operand = TermOperand::kConstant;
  uint8_t likeMode = 0;            // 1 like, 2 not like
  uint16_t operandAt = 0;          // descriptor offset of the constant or the pattern
  uint16_t operandLength = 0;      // the constant's (field length) or the pattern's
  uint16_t otherOffset = 0;        // the field compared with
  uint8_t collationSignature = 0;  // 0, or 0xAC, 0xAE, 0xAB from the collation part
  uint16_t collationNameAt = 0;    // descriptor offset of its name bytes
  uint8_t collationNameLength = 0;
  const uint8_t* collationTable = nullptr;  // set by BindCollations

  uint8_t Code() const;
  bool CaseInsensitive() const;
};

struct FieldEntry {
  uint16_t length = 0;
  uint16_t offset = 0;
};

struct ExtendedGetDescriptor {
  bool includeCurrent = true;  // "UC"; "EG" skips the current record
  uint16_t rejectCount = 0;
  uint16_t recordCount = 0;  // 0: as many as fit
  std::vector<FilterTerm> terms;
  std::vector<FieldEntry> fields;  // empty: the whole record
  size_t fieldBytes = 0;           // the sum of the fields' lengths
  std::vector<uint8_t> bytes;      // the descriptor's own copy

  // The bytes a reply record carries for a record of `recordLength` bytes.
  size_t ReplyBytes(size_t recordLength) const;
};

// Parses the descriptor in the first `length` bytes of `data`. A descriptor
// object may be reused: its vectors keep their room.
int32_t ParseExtendedGet(const uint8_t* data, uint32_t length, ExtendedGetDescriptor& out);

// How the engine finds the tables of the collations a filter names.
struct CollationLookup {
  const uint8_t* defaultTable = nullptr;  // the file's default collation (flag 0x20), or null
  // The 256-byte table of a user-defined (0xAC) or named (0xAE) collation,
  // or null when the engine does not know it.
  const uint8_t* (*find)(void* context, uint8_t signature, const uint8_t* name, size_t nameLength) = nullptr;
  void* context = nullptr;
};

// Looks up each term's collation once per request. A term compares plainly
// when its collation is unknown, when it names a like code page (0xAB), and
// until this is called.
void BindCollations(ExtendedGetDescriptor& descriptor, const CollationLookup& lookup);

bool TermHolds(const ExtendedGetDescriptor& descriptor, const FilterTerm& term, const uint8_t* record, size_t length);

// True when the record passes the filter (always, without terms).
bool RecordPasses(const ExtendedGetDescriptor& descriptor, const uint8_t* record, size_t length);

// Writes the reply (the record count, then per record its length, its cursor
// position and its bytes: the fields asked for, one after another, or the
// whole record) into `room` bytes at `out`. The count is kept current after
// each record, so the reply is whole whenever the caller stops.
class ExtendedGetReplyWriter {
 public:
  ExtendedGetReplyWriter(uint8_t* out, size_t room);

  // Whether a record of `recordLength` bytes would fit after those written.
  bool Fits(const ExtendedGetDescriptor& descriptor, size_t recordLength) const;

  // Adds a record; false, and nothing written, when it does not fit. Field
  // bytes beyond the record's end are sent as zeros, so every reply record
  // has the same layout.
  bool Add(const ExtendedGetDescriptor& descriptor, uint32_t position, const uint8_t* record, size_t recordLength);

  uint16_t count() const { return count_; }
  size_t length() const { return length_; }

 private:
  // Whether a reply record of `bytes` bytes fits after those written.
  bool FitsBytes(size_t bytes) const;

  uint8_t* out_;
  size_t room_;
  size_t length_ = 0;
  uint16_t count_ = 0;
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_EXTENDED_GET_H
