// The extended-insert request of bulk create and its reply: the whole input
// is the data buffer of the request, in a buffer of exactly its length.
// Every record of an accepted request lies within it, and the reply, written
// over the request as the engine writes it, holds as many positions as the
// capacity promises and no more.
#include <cstddef>
#include <cstdint>

#include "protocol/engine_formats.h"
#include "requests/extended_insert.h"
#include "support/fuzz_input.h"

using namespace corvane;
using namespace corvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExactBuffer request(data, size);
  engine::ExtendedInsertRequest parsed;
  if (engine::ParseExtendedInsert(request.data(), static_cast<uint32_t>(request.size()), parsed) != 0) return 0;
  Check(parsed.end <= request.size(), "a request ends past its buffer");

  engine::InsertRecordReader reader(parsed);
  engine::RequestRecord record;
  uint32_t records = 0;
  size_t end = extended_insert::kRecords;
  while (reader.Next(record)) {
    ++records;
    Check(record.bytes == request.data() + end + extended_insert::kRecordHeaderSize,
          "the records of a request do not follow one another");
    end += extended_insert::kRecordHeaderSize + record.length;
    Check(end <= parsed.end, "a record reaches past the end of its request");
  }
  Check(records == parsed.count && end == parsed.end, "the records read are not the records counted");

  // The engine inserts no more records than its reply can report.
  const uint32_t capacity = engine::InsertReplyCapacity(request.size());
  engine::InsertReplyWriter reply(request.data(), request.size());
  for (uint32_t position = 0; position < records; ++position) {
    const bool added = reply.Add(position * 7 + 1);
    Check(added == (position < capacity), "a reply takes positions other than its capacity says");
    if (!added) break;
  }
  Check(reply.length() <= request.size(), "a reply grew past its buffer");
  return 0;
}
