// Extended-insert requests: records walked in order, every lie refused, and
// the reply kept within its room.
#include "requests/extended_insert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "request_bytes.h"

namespace corvane::engine::test {
namespace {

namespace st = status;
namespace layout = corvane::extended_insert;

// The request as the library's payload holds it.
ByteVector InsertRequest(const std::vector<std::string>& records) {
  ByteWriter w;
  // The layout is a 16-bit count, then for each record a 16-bit length and its bytes. Three
  // records of 10, 20 and 30 bytes take 2 + 12 + 22 + 32 = 68 bytes.
  w.U16(static_cast<uint16_t>(records.size()));
  for (const std::string& record : records) w.U16(static_cast<uint16_t>(record.size())).Text(record);
  return w.bytes();
}

// Walks a parsed request to its end and copies each record out. The records point into the
// payload, so the payload must still be alive here.
std::vector<std::string> Records(const ExtendedInsertRequest& request) {
  std::vector<std::string> out;
  InsertRecordReader reader(request);
  RequestRecord record;
  while (reader.Next(record)) out.emplace_back(reinterpret_cast<const char*>(record.bytes), record.length);
  return out;
}

TEST(ExtendedInsert, GivesTheRecordsInOrderWhereThePayloadPutThem) {
  const std::vector<std::string> records = {std::string(10, 'a'), std::string(20, 'b'), std::string(30, 'c')};
  ByteVector request = InsertRequest(records);
  ASSERT_EQ(request.size(), 68u);        // records at 2, 14 and 36
  request.resize(kEngineBufferSize, 0);  // sent as the whole payload buffer
  ExtendedInsertRequest parsed;
  ASSERT_EQ(ParseExtendedInsert(request.data(), kEngineBufferSize, parsed), st::kSuccess);
  EXPECT_EQ(parsed.count, 3);
  // The end is where the last record stops, not the data length passed in, so the zero fill after
  // it is not taken for records.
  EXPECT_EQ(parsed.end, 68u);
  EXPECT_EQ(Records(parsed), records);

  InsertRecordReader reader(parsed);
  RequestRecord first;
  ASSERT_TRUE(reader.Next(first));
  // The first record's bytes follow the 2-byte count and its own 2-byte length. The reader hands
  // out the payload's memory, not a copy.
  EXPECT_EQ(first.bytes, request.data() + 4);
}

TEST(ExtendedInsert, AcceptsNoRecordsAndEmptyRecords) {
  // No records is just the count, 2 bytes. The second list takes 2 + 2 + 3 + 2 = 9 bytes, and its
  // empty records must still be handed out.
  for (const std::vector<std::string>& records : {std::vector<std::string>{}, std::vector<std::string>{"", "x", ""}}) {
    const ByteVector request = InsertRequest(records);
    ExtendedInsertRequest parsed;
    ASSERT_EQ(ParseExtendedInsert(request.data(), static_cast<uint32_t>(request.size()), parsed), st::kSuccess);
    EXPECT_EQ(parsed.end, request.size());
    EXPECT_EQ(Records(parsed), records);
  }
}

TEST(ExtendedInsert, RefusesEveryCountAndLengthThatReachesPastTheData) {
  // 319 bytes in all: the count, then records of 7, 2, 302 and 6 bytes with their length fields.
  const ByteVector request = InsertRequest({"first", "", std::string(300, 'z'), "last"});
  // Cut anywhere short of the last record's end: inside the count, a length
  // field or a record's bytes.
  for (size_t length = 0; length < request.size(); ++length) {
    const ByteVector cut = Prefix(request, length);
    ExtendedInsertRequest parsed;
    ASSERT_EQ(ParseExtendedInsert(cut.data(), static_cast<uint32_t>(length), parsed), st::kInvalidExtendedInsert)
        << "data length " << length;
  }
  struct Lie {
    const char* what;
    size_t at;
    uint16_t value;
  };
  // Each lie overwrites one 16-bit field of a good request. The last record's length field is at
  // 313, so a length of 5 ends one byte past the data.
  const Lie lies[] = {
      {"one record more than sent", layout::kCount, 5},
      {"the most records there can be", layout::kCount, 0xFFFF},
      {"first record longer than the rest of the data", layout::kRecords, 0xFFFF},
      {"last record one byte longer", request.size() - 6, 5},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.what);
    ByteVector lying = request;
    StoreU16(lying.data(), lie.at, lie.value);
    ExtendedInsertRequest parsed;
    EXPECT_EQ(ParseExtendedInsert(lying.data(), static_cast<uint32_t>(lying.size()), parsed),
              st::kInvalidExtendedInsert);
  }
  ExtendedInsertRequest parsed;
  // A null pointer is refused even when the length claims 100 bytes.
  EXPECT_EQ(ParseExtendedInsert(nullptr, 100, parsed), st::kInvalidExtendedInsert);
}

TEST(InsertReply, CarriesEveryPositionThatFitsAndKeepsTheCountCurrent) {
  // A reply is a 2-byte count and 4 bytes a position, so capacity is (room - 2) / 4 rounded down,
  // held to the record maximum. Room under 2 bytes must give 0, not wrap around.
  EXPECT_EQ(InsertReplyCapacity(kEngineBufferSize), 15359u);
  EXPECT_EQ(InsertReplyCapacity(1), 0u);
  EXPECT_EQ(InsertReplyCapacity(5), 0u);
  EXPECT_EQ(InsertReplyCapacity(6), 1u);
  EXPECT_EQ(InsertReplyCapacity(size_t{1} << 20), layout::kMaximumRecords);

  ByteVector room(11, 0xEE);  // a count and two positions, one byte spare
  InsertReplyWriter writer(room.data(), room.size());
  // The writer stores a zero count at once, so the reply is already complete before the first
  // position.
  EXPECT_EQ(writer.length(), 2u);
  EXPECT_EQ(LoadU16(room.data(), layout::kReplyCount), 0);
  EXPECT_TRUE(writer.Add(0x01020304));
  EXPECT_EQ(LoadU16(room.data(), layout::kReplyCount), 1);
  EXPECT_TRUE(writer.Add(7));
  // A third position would need bytes 10 to 13 of 11. The refusal leaves count, length and the
  // spare byte as they were.
  EXPECT_FALSE(writer.Add(8));
  EXPECT_EQ(writer.count(), 2);
  EXPECT_EQ(writer.length(), 10u);
  const ByteVector expected = {2, 0, 4, 3, 2, 1, 7, 0, 0, 0, 0xEE};
  EXPECT_EQ(room, expected);

  // One byte cannot hold even the count, so the writer must leave it alone and report a length of
  // 0.
  uint8_t tiny = 0xEE;
  InsertReplyWriter none(&tiny, 1);
  EXPECT_FALSE(none.Add(1));
  EXPECT_EQ(none.length(), 0u);
  EXPECT_EQ(tiny, 0xEE);
}

}  // namespace
}  // namespace corvane::engine::test
