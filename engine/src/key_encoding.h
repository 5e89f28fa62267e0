// Order-preserving key encoding for the engine's indexes.
//
// Each index is a sub-database whose keys are compared with memcmp. A record's
// key is built by appending the encoding of each segment in turn; every
// segment encodes to a fixed width, so segments concatenate without
// separators and memcmp order of the whole key equals the order of its
// segments taken left to right.
#ifndef CORVANE_ENGINE_KEY_ENCODING_H
#define CORVANE_ENGINE_KEY_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::engine {

// One key segment, decoded from a 16-byte key specification.
struct SegmentSpec {
  uint16_t position = 0;  // 1-based byte position in the record
  uint16_t length = 0;    // bytes
  uint16_t flags = 0;     // key flags
  uint8_t typeCode = 0;   // engine key type code; meaningful when flags has 0x0100
  uint8_t nullValue = 0;
  uint8_t acsNumber = 0;
};

SegmentSpec DecodeSegmentSpec(const uint8_t* specification16);

// The segment's effective type: the engine key type code when 0x0100 is set,
// else the legacy string (code 0 semantics) or legacy binary (flag 0x0004) type.
uint8_t EffectiveTypeCode(const SegmentSpec& segment);

// 0, or the status for a segment the engine cannot index: 29 for a length the
// type does not allow, 27 for a position outside the record (recordLength 0 =
// unknown or variable: that check is skipped), 49 for an unknown type code,
// 45 for key flags that contradict each other or the type.
int32_t ValidateSegment(const SegmentSpec& segment, uint32_t recordLength);

// Appends the order-preserving encoding of one segment value (exactly
// segment.length bytes at `value`, as they stand in the record or in a
// caller's key buffer) to `out`. The encoding has a fixed width for a given
// segment, memcmp order equals the value order of the type, descending
// (0x0040) inverts it, case-insensitive (0x0400 without 0x0020) folds ASCII
// letters, and a collating sequence maps each byte through `collationTable`
// (256 bytes; user-defined tables); numbered sequences without a table fold
// case like case-insensitive. Equal values give equal encodings.
void EncodeSegmentValue(const SegmentSpec& segment, const uint8_t* value,
                        const uint8_t* collationTable, std::string& out);

// The width EncodeSegmentValue appends for this segment.
size_t EncodedSegmentWidth(const SegmentSpec& segment);

// True when the value counts as null for the index: every byte equals the null
// value (for the null indicator segment type 255: its indicator byte is non-zero).
bool SegmentValueIsNull(const SegmentSpec& segment, const uint8_t* value);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_KEY_ENCODING_H
