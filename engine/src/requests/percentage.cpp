// Percentages and fractions: the request forms and the mapping between a
// record's rank and its place on a scale.
#include "requests/percentage.h"

#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"

namespace corvane::engine {

namespace layout = corvane::position_form;

// The result is built in a local and copied out last, so a refused request leaves the caller's
// form untouched.
int32_t ParsePositionForm(const uint8_t* data, uint32_t length, PositionForm& out) {
  if (data == nullptr || length < layout::kPercentageSize) return status::kDataLength;
  // The length test comes first, so memcmp never reads past a short buffer.
  const bool hasSignature =
      length >= layout::kSignature + sizeof layout::kFractionSignature &&
      std::memcmp(data + layout::kSignature, layout::kFractionSignature, sizeof layout::kFractionSignature) == 0;
  PositionForm parsed;
  parsed.value = LoadU32(data, layout::kValue);
  if (hasSignature) {
    if (length < layout::kFractionSize) return status::kDataLength;
    parsed.fraction = true;
    parsed.denominator = LoadU32(data, layout::kDenominator);
    if (parsed.denominator == 0) return status::kDataLength;
  }
  out = parsed;
  return status::kSuccess;
}

// Rounded to the nearest; the products stay below 2^64 for 32-bit operands.
uint32_t ScaledValueOfRank(uint32_t rank, uint32_t count, uint32_t scale) {
  // A single record would make the divisor below 0.
  if (count <= 1) return 0;
  const uint64_t last = count - 1;
  // Adding half the divisor rounds the quotient: rank 2 of 4 on 10,000 gives (20000 + 1) / 3 =
  // 6667.
  return static_cast<uint32_t>((uint64_t{rank} * scale + last / 2) / last);
}

// The inverse mapping: 6667 among 4 records gives (20001 + 5000) / 10000 = 2, the rank it came
// from.
uint32_t RankAtScaledValue(uint32_t value, uint32_t count, uint32_t scale) {
  if (count <= 1 || scale == 0) return 0;
  const uint64_t last = count - 1;
  return static_cast<uint32_t>((uint64_t{value} * last + scale / 2) / scale);
}

int32_t RankAtForm(const PositionForm& form, uint32_t count, uint32_t& rank) {
  if (count == 0) return status::kEndOfFile;
  // A value within its denominator keeps the rank at or below count - 1.
  if (form.denominator == 0 || form.value > form.denominator) return status::kDataLength;
  rank = RankAtScaledValue(form.value, count, form.denominator);
  return status::kSuccess;
}

int32_t ValueOfRankInForm(const PositionForm& form, uint32_t rank, uint32_t count, uint32_t& value) {
  // This also refuses a count of 0. The form's value is not checked, since here it carries the
  // record's address.
  if (rank >= count || form.denominator == 0) return status::kDataLength;
  value = ScaledValueOfRank(rank, count, form.denominator);
  return status::kSuccess;
}

void StorePositionValue(uint8_t* data, uint32_t value) { StoreU32(data, layout::kValue, value); }

}  // namespace corvane::engine
