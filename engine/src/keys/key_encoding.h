// Order-preserving key encoding for the engine's indexes.
//
// Each index is a sub-database whose keys are compared with memcmp. A record's
// key is built by appending the encoding of each segment in turn; every
// segment encodes to a fixed width, so segments concatenate without
// separators and memcmp order of the whole key equals the order of its
// segments taken left to right.
//
// The encoding is one-way (case folding and collating sequences merge
// values), so a key is never decoded: the key bytes handed back to a caller
// are taken from the record itself.
#ifndef CORVANE_ENGINE_KEY_ENCODING_H
#define CORVANE_ENGINE_KEY_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::engine {

// The effective type of a segment with flag 0x0004 and without 0x0100. It lies
// outside the byte range, so it is never mistaken for an engine key type code.
inline constexpr int kLegacyBinaryType = 256;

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
// else the legacy string type (code 0, Char semantics) or, with flag 0x0004,
// kLegacyBinaryType.
int EffectiveTypeCode(const SegmentSpec& segment);

// 0, or the status for a segment the engine cannot index, checked in this
// order: 29 for length 0; 49 for an unknown type code; 29 for a length above
// 255 or one the type does not allow; 27 for position 0 or a segment ending
// beyond the record (recordLength 0 = unknown or variable: that check is
// skipped); 45 for key flags that contradict each other.
int32_t ValidateSegment(const SegmentSpec& segment, uint32_t recordLength);

// Appends the order-preserving encoding of one segment value (exactly
// segment.length bytes at `value`, as they stand in the record or in a
// caller's key buffer) to `out`. The encoding has a fixed width for a given
// segment (EncodedSegmentWidth), memcmp order equals the value order of the
// type, descending (0x0040) inverts it, case-insensitive (0x0400) folds ASCII
// letters, and a collating sequence (0x0020) maps each byte through
// `collationTable` (256 bytes) when one is given; a numbered or named
// sequence without a table folds case like case-insensitive. Equal values
// give equal encodings. Collating flags act on text types only.
void EncodeSegmentValue(const SegmentSpec& segment, const uint8_t* value, const uint8_t* collationTable,
                        std::string& out);

// The segments whose encoding is a plain transform of their bytes, so that
// the common single-segment keys cost a load and a store: integers and
// unsigned numbers of 1, 2, 4 or 8 bytes (byte order reversed, the sign bit
// flipped for signed), text without case folding or a collating sequence
// and bytes as they stand (copied); each ascending or descending. The form
// is worked out once (DirectFormOf); EncodeDirect then writes the segment's
// length in bytes, exactly what EncodeSegmentValue appends.
enum class DirectForm : uint8_t { kNone, kSigned, kUnsigned, kBytes };
DirectForm DirectFormOf(const SegmentSpec& segment, const uint8_t* collationTable);
void EncodeDirect(DirectForm form, const SegmentSpec& segment, const uint8_t* value, uint8_t* out);

// Both at once: false, nothing written, for a segment of no direct form.
bool EncodeSegmentDirectly(const SegmentSpec& segment, const uint8_t* value, const uint8_t* collationTable,
                           uint8_t* out);

// The number of bytes EncodeSegmentValue appends for this segment.
size_t EncodedSegmentWidth(const SegmentSpec& segment);

// Three-way comparison of two values of one segment in the index's order
// (descending included), equal to the memcmp order of their encodings but
// without building them.
int CompareSegmentValues(const SegmentSpec& segment, const uint8_t* a, const uint8_t* b, const uint8_t* collationTable);

// True when the value counts as null for the index: every byte equals the null
// value (for the null indicator segment type 255: its indicator byte is non-zero).
bool SegmentValueIsNull(const SegmentSpec& segment, const uint8_t* value);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_KEY_ENCODING_H
