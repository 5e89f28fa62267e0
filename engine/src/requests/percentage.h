// Percentages and fractions of a file's records (operations 44 and 45).
//
// A percentage is in hundredths of a percent, 0 to 10,000; a fraction is a
// numerator over a denominator (the "ExPc" form). Both name a place among the
// n records of an ordering (an index, or address order): 0 is the first record
// and the full scale (10,000, or the denominator) the last, with the ranks in
// between spread evenly and rounded to the nearest. So for files of up to
// scale + 1 records every record has its own value and the value of a rank
// leads back to that rank; in larger files neighbouring records share values.
#ifndef CORVANE_ENGINE_PERCENTAGE_H
#define CORVANE_ENGINE_PERCENTAGE_H

#include <cstdint>

namespace corvane::engine {

inline constexpr uint32_t kPercentageScale = 10000;

// A request of operation 44 or 45 as it stands in the data buffer.
struct PositionForm {
  bool fraction = false;  // the 12-byte "ExPc" form
  // Operation 44: the percentage or numerator wanted. Operation 45: the
  // cursor position of the record in, its value out.
  uint32_t value = 0;
  uint32_t denominator = kPercentageScale;  // the scale of `value`
};

// Reads the form from the first `length` bytes of `data`. At least 12 bytes
// with "ExPc" at offset 4 are the fraction form; any other request of at
// least 4 bytes is the percentage form (a retrieval sends its whole record
// buffer, so the length alone does not tell the form). 22 for fewer than 4
// bytes, for a fraction form cut short (the signature present, fewer than 12
// bytes), and for a denominator of 0, which names no place at all.
int32_t ParsePositionForm(const uint8_t* data, uint32_t length, PositionForm& form);

// The value on a scale of `scale` of the record of rank `rank` (0-based) among
// `count` records, and back. Both need count > 0, rank < count and
// value <= scale; a single record has value 0.
uint32_t ScaledValueOfRank(uint32_t rank, uint32_t count, uint32_t scale);
uint32_t RankAtScaledValue(uint32_t value, uint32_t count, uint32_t scale);

inline uint32_t PercentageOfRank(uint32_t rank, uint32_t count) {
  return ScaledValueOfRank(rank, count, kPercentageScale);
}
inline uint32_t RankAtPercentage(uint32_t percentage, uint32_t count) {
  return RankAtScaledValue(percentage, count, kPercentageScale);
}

// Operation 44: the rank of the record the form names among `count` records.
// 9 when there are no records; 22 when the value lies beyond its scale.
int32_t RankAtForm(const PositionForm& form, uint32_t count, uint32_t& rank);

// Operation 45: the value, in the form's scale, of the record of rank `rank`
// among `count` records. 22 when the rank is not one of them.
int32_t ValueOfRankInForm(const PositionForm& form, uint32_t rank, uint32_t count, uint32_t& value);

// Writes the reply of operation 45 over the request: the value at offset 0;
// the signature and the denominator of the fraction form stay as they were.
void StorePositionValue(uint8_t* data, uint32_t value);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_PERCENTAGE_H
