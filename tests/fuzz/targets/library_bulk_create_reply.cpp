// The bulk-create result as the library reads it: a payload of records the
// input gives, sent through CorvaneFileBulkCreate and answered with a reply
// the input spells, then read through the public accessors. Whatever count
// the reply holds, no position is read from outside the result.
//
// Input: a record count (8 bits) and the records (each an 8-bit length and
// its bytes), a 16-bit status, two scripted record numbers (16 bits each),
// then the reply bytes (the rest of the input).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvaneC.h"
#include "support/fuzz_input.h"
#include "support/reply_engine.h"

namespace {

using namespace corvane;
using namespace corvane::fuzz;

void LookAt(CorvaneBulkCreateResult* result, int32_t number) {
  const int32_t count = CorvaneBulkCreateResultGetRecordCount(result);
  const int64_t position = CorvaneBulkCreateResultGetRecordCursorPosition(result, number);
  const bool inRange = number >= 1 && number <= count;
  if (!inRange) {
    Check(position == -1 && CorvaneBulkCreateResultGetLastStatusCode(result) == CORVANE_STATUS_INVALID_OPTION,
          "a position was given for a record number outside the count");
  } else if (position < 0) {
    Check(CorvaneBulkCreateResultGetLastStatusCode(result) == CORVANE_STATUS_DATA_LENGTH_ERROR,
          "a position within the count was refused without lying past the result");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LibrarySession session;
  CorvaneBulkCreatePayload* payload = nullptr;
  CorvaneBulkCreateResult* result = nullptr;
  Check(CorvaneBulkCreatePayloadAllocate(&payload) == 0 && CorvaneBulkCreateResultAllocate(&result) == 0,
        "no payload or result");
  FuzzInput input(data, size);
  const uint8_t records = input.U8();
  for (uint8_t i = 0; i < records; ++i) {
    const std::vector<uint8_t> record = input.Run8();
    const ExactBuffer bytes(record.data(), record.size());
    CorvaneBulkCreatePayloadAddRecord(payload, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  FuzzReply reply;
  reply.status = input.U16();
  const int16_t first = input.I16();
  const int16_t second = input.I16();
  reply.data = input.Rest();
  PlayReply(std::move(reply));
  CorvaneFileBulkCreate(session.file(), payload, result);

  LookAt(result, first);
  const int32_t count = CorvaneBulkCreateResultGetRecordCount(result);
  Check(count >= 0 && count <= 0xFFFF, "a record count outside a 16-bit count");
  for (int32_t number = 0; number <= count + 1; ++number) LookAt(result, number);
  LookAt(result, second);
  CorvaneBulkCreateResultFree(result);
  CorvaneBulkCreatePayloadFree(payload);
  return 0;
}
