// The percentage and fraction forms of operations 44 and 45, and the
// mapping between a record's rank and its place on a scale.
//
// Input: a 32-bit record count, a 32-bit rank, then the data buffer of the
// request, placed in a buffer of exactly its length. An accepted form names
// a rank among the records, a rank has a value within the form's scale, and
// in a file of at most scale + 1 records the value of a rank leads back to
// that rank. The reply is written over the request, as the engine writes it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "requests/percentage.h"
#include "support/fuzz_input.h"

using namespace corvane;
using namespace corvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint32_t count = input.U32();
  const uint32_t rank = input.U32();
  const std::vector<uint8_t> requestBytes = input.Rest();
  ExactBuffer request(requestBytes.data(), requestBytes.size());

  engine::PositionForm form;
  if (engine::ParsePositionForm(request.data(), static_cast<uint32_t>(request.size()), form) != 0) return 0;
  Check(form.denominator != 0, "a form of scale 0 was accepted");

  uint32_t found = 0;
  if (engine::RankAtForm(form, count, found) == 0) {
    Check(found < count, "a form names a rank beyond the records");
  }
  uint32_t value = 0;
  if (engine::ValueOfRankInForm(form, rank, count, value) == 0) {
    Check(rank < count && value <= form.denominator, "a rank has a value beyond the scale");
    if (uint64_t{count} <= uint64_t{form.denominator} + 1) {
      Check(engine::RankAtScaledValue(value, count, form.denominator) == rank,
            "the value of a rank does not lead back to it");
    }
    engine::StorePositionValue(request.data(), value);
  }
  return 0;
}
