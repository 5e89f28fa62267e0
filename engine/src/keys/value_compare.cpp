// Filter comparisons: a field against a constant or another field, and like
// patterns. Field values order exactly as index keys of their type do.
#include "keys/value_compare.h"

#include <cstring>

#include "keys/key_encoding.h"
#include "protocol/engine_formats.h"

namespace corvane::engine {
namespace {

constexpr uint8_t kComparisonEqual = 1;
constexpr uint8_t kComparisonGreater = 2;
constexpr uint8_t kComparisonLess = 3;
constexpr uint8_t kComparisonNotEqual = 4;
constexpr uint8_t kComparisonGreaterOrEqual = 5;
constexpr uint8_t kComparisonLessOrEqual = 6;

constexpr uint8_t kAnyRun = '%';
constexpr uint8_t kAnyByte = '_';

constexpr uint8_t FoldByte(uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - ('a' - 'A')) : b; }

size_t TextLength(const uint8_t* text, size_t limit) {
  if (text == nullptr) return 0;
  const void* zero = std::memchr(text, 0, limit);
  return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - text) : limit;
}

}  // namespace

int CompareFieldValues(uint8_t typeCode, const uint8_t* a, const uint8_t* b, uint16_t length, bool caseInsensitive,
                       const uint8_t* collationTable) {
  // A filter field compares like an ascending key segment of its type; the
  // collating sequence, when one is given, takes precedence over case folding.
  SegmentSpec segment;
  segment.length = length;
  segment.typeCode = typeCode;
  segment.flags = key_spec::kFlagExtendedType;
  if (caseInsensitive) segment.flags |= key_spec::kFlagCaseInsensitive;
  if (collationTable != nullptr) segment.flags |= key_spec::kFlagCollation;
  return CompareSegmentValues(segment, a, b, collationTable);
}

bool ComparisonHolds(uint8_t comparisonCode, int threeWay) {
  switch (comparisonCode) {
    case kComparisonEqual:
      return threeWay == 0;
    case kComparisonGreater:
      return threeWay > 0;
    case kComparisonLess:
      return threeWay < 0;
    case kComparisonNotEqual:
      return threeWay != 0;
    case kComparisonGreaterOrEqual:
      return threeWay >= 0;
    case kComparisonLessOrEqual:
      return threeWay <= 0;
    default:
      return false;
  }
}

bool LikeMatches(const uint8_t* field, uint16_t length, const uint8_t* pattern, uint16_t patternLength,
                 bool caseInsensitive) {
  const size_t n = TextLength(field, length);
  const size_t m = TextLength(pattern, patternLength);
  auto same = [caseInsensitive](uint8_t x, uint8_t y) { return caseInsensitive ? FoldByte(x) == FoldByte(y) : x == y; };
  // Greedy matching with one backtrack point: on a mismatch, the most recent
  // '%' absorbs one more byte. Linear in space, at most n * m steps.
  size_t i = 0;
  size_t j = 0;
  size_t star = m;  // m: no '%' seen yet
  size_t resume = 0;
  while (i < n) {
    if (j < m && pattern[j] == kAnyRun) {
      star = j++;
      resume = i;
    } else if (j < m && (pattern[j] == kAnyByte || same(pattern[j], field[i]))) {
      ++i;
      ++j;
    } else if (star != m) {
      j = star + 1;
      i = ++resume;
    } else {
      return false;
    }
  }
  while (j < m && pattern[j] == kAnyRun) ++j;
  return j == m;
}

}  // namespace corvane::engine
