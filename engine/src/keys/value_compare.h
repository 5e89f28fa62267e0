// Value comparison for bulk-retrieve filters.
#ifndef CORVANE_ENGINE_VALUE_COMPARE_H
#define CORVANE_ENGINE_VALUE_COMPARE_H

#include <cstdint>

namespace corvane::engine {

// Three-way comparison of two values of one engine key type (for bulk-retrieve
// filters): negative, zero or positive. caseInsensitive folds letters;
// collationTable maps bytes (or null).
int CompareFieldValues(uint8_t typeCode, const uint8_t* a, const uint8_t* b, uint16_t length, bool caseInsensitive,
                       const uint8_t* collationTable);

// Filter comparison codes 1..6 (1 equal, 2 greater, 3 less, 4 not equal,
// 5 greater or equal, 6 less or equal) applied to a three-way result; code 0
// and other codes: false.
bool ComparisonHolds(uint8_t comparisonCode, int threeWay);

// Like matching of a zero-terminated pattern against a field of `length`
// bytes (the field is a text that ends at its first zero byte or at its
// length): '%' matches any run, '_' one byte.
bool LikeMatches(const uint8_t* field, uint16_t length, const uint8_t* pattern, uint16_t patternLength,
                 bool caseInsensitive);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_VALUE_COMPARE_H
