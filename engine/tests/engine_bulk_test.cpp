// Chunk, bulk and percentage requests through EngineEntry: the forms the
// library does not send (chunks into the data buffer, lying counts) and the
// bounds of the data length.
#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

class BulkRequests : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    ASSERT_EQ(Create(Path("b.dat"),
                     CreateRequest(16, {{1, 4, key_spec::kFlagModifiable, kInteger}}, file_spec::kFlagVariableLength)),
              0);
    ASSERT_EQ(Open(file_, Path("b.dat")), 0);
    for (int32_t n = 0; n < 20; ++n) ASSERT_EQ(Insert(file_, Record(n, "r")), 0);
    ASSERT_EQ(Get(file_, op::kGetFirst, 0).status, 0);
    uint8_t position[4];
    uint32_t length = 4;
    ASSERT_EQ(Call(op::kGetPosition, file_.position, position, &length, nullptr, 0, file_.client), 0);
    first_ = LoadU32(position, 0);
  }

  // A chunk retrieval without addresses: entries (offset, length), in a
  // buffer of `room` bytes of which the request fills the first.
  int32_t ReadInBuffer(const std::vector<std::pair<uint32_t, uint32_t>>& entries, Bytes& buffer, uint32_t& length,
                       uint32_t count = 0) {
    const size_t request = chunk::kRetrieveEntries + entries.size() * chunk::kEntrySize;
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    StoreU32(buffer.data(), chunk::kRetrievePosition, first_);
    StoreU32(buffer.data(), chunk::kRetrieveSubfunction, chunk::kSubfunctionDataInBuffer);
    StoreU32(buffer.data(), chunk::kRetrieveCount, count != 0 ? count : static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      uint8_t* entry = buffer.data() + chunk::kRetrieveEntries + i * chunk::kEntrySize;
      StoreU32(entry, chunk::kEntryOffset, entries[i].first);
      StoreU32(entry, chunk::kEntryLength, entries[i].second);
      StoreU64(entry, chunk::kEntryAddress, 0);
    }
    length = static_cast<uint32_t>(request);
    return Call(op::kGetDirect, file_.position, buffer.data(), &length, nullptr, op::kChunkKeyNumber, file_.client);
  }

  File file_;
  uint32_t first_ = 0;
};

TEST_F(BulkRequests, ChunksIntoTheDataBufferStayWithinTheDataLength) {
  Bytes record = Record(0, "r");
  record.resize(100, 0x5A);
  ASSERT_EQ(Update(file_, record), 0);
  Bytes buffer(256);
  uint32_t length = 0;
  // Two entries, the second continuing the first: the request is 44 bytes,
  // the 16 bytes of chunks fit.
  ASSERT_EQ(ReadInBuffer({{0, 4}, {0xFFFFFFFFu, 12}}, buffer, length), 0);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 16), Record(0, "r"));
  // A chunk running past the record's end delivers what exists.
  ASSERT_EQ(ReadInBuffer({{90, 100}}, buffer, length), 0);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(buffer[0], 0x5A);
  // 100 bytes wanted in a 28-byte request: 22 with what fits, and nothing
  // written past the data length.
  ASSERT_EQ(ReadInBuffer({{0, 100}}, buffer, length), 22);
  EXPECT_EQ(length, 28u);
  EXPECT_EQ(buffer[28], 0xEE);
  // Counts that lie, offsets past the end, continuing without a place.
  EXPECT_EQ(ReadInBuffer({{0, 4}}, buffer, length, 3), 62);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(ReadInBuffer({{101, 4}}, buffer, length), 103);
  Bytes garbage(8, 0xFF);
  length = static_cast<uint32_t>(garbage.size());
  EXPECT_EQ(Call(op::kGetDirect, file_.position, garbage.data(), &length, nullptr, op::kChunkKeyNumber, file_.client),
            62);
}

TEST_F(BulkRequests, BulkRequestsThatLieGetStatusesAndWriteNothing) {
  // An extended-get descriptor whose total length runs past the data length.
  Bytes descriptor(64, 0);
  StoreU16(descriptor.data(), extended_get::kTotalLength, 200);
  StoreU16(descriptor.data(), extended_get::kSignature, 0x4355);
  uint32_t length = static_cast<uint32_t>(descriptor.size());
  EXPECT_EQ(Call(op::kBulkGetNext, file_.position, descriptor.data(), &length, file_.key, 0, file_.client), 62);
  // A well-formed one in a data length that cannot hold even one record.
  Bytes small(14, 0);
  StoreU16(small.data(), extended_get::kTotalLength, 12);
  StoreU16(small.data(), extended_get::kSignature, 0x4355);
  StoreU16(small.data(), extended_get::kTerms, 5);  // record count; no terms, no fields
  length = static_cast<uint32_t>(small.size());
  EXPECT_EQ(Call(op::kBulkGetNext, file_.position, small.data(), &length, file_.key, 0, file_.client), 22);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(LoadU16(small.data(), extended_get::kReplyCount), 0);
  // Along no index that exists.
  length = static_cast<uint32_t>(small.size());
  EXPECT_EQ(Call(op::kBulkGetNext, file_.position, small.data(), &length, file_.key, 9, file_.client), 6);

  // An insert request whose second record's length runs past the data length:
  // refused whole.
  Bytes insert(2 + 18 + 18, 0);
  StoreU16(insert.data(), extended_insert::kCount, 2);
  StoreU16(insert.data(), 2, 16);
  StoreU32(insert.data(), 4, 100);
  StoreU16(insert.data(), 20, 40);
  length = static_cast<uint32_t>(insert.size());
  EXPECT_EQ(Call(op::kBulkInsert, file_.position, insert.data(), &length, file_.key, -1, file_.client), 63);
  EXPECT_EQ(RecordCount(file_), 20u);
  // A record shorter than the fixed length stops the request there.
  StoreU16(insert.data(), 20, 8);
  length = static_cast<uint32_t>(insert.size());
  EXPECT_EQ(Call(op::kBulkInsert, file_.position, insert.data(), &length, file_.key, -1, file_.client), 22);
  EXPECT_EQ(LoadU16(insert.data(), extended_insert::kReplyCount), 1);
  EXPECT_EQ(RecordCount(file_), 21u);

  // Percentage forms cut short.
  Bytes form(12, 0);
  std::memcpy(form.data() + position_form::kSignature, position_form::kFractionSignature, 4);
  length = 8;
  EXPECT_EQ(Call(op::kGetByPercentage, file_.position, form.data(), &length, file_.key, 0, file_.client), 22);
  length = 3;
  EXPECT_EQ(Call(op::kFindPercentage, file_.position, form.data(), &length, file_.key, 0, file_.client), 22);
}

// A descriptor without a record count (0, as attributes whose count was never
// set send it) takes as many records as fit: every record to the end of the
// file in a whole buffer, and a full reply, answered 0, in a small one.
TEST_F(BulkRequests, NoRecordCountTakesAsManyRecordsAsFit) {
  const auto scan = [&](uint32_t room, uint32_t& length) {
    ASSERT_EQ(Get(file_, op::kGetFirst, 0).status, 0);
    Bytes buffer(kEngineBufferSize, 0);
    StoreU16(buffer.data(), extended_get::kTotalLength, 12);
    StoreU16(buffer.data(), extended_get::kSignature, 0x4355);  // "UC": from the first record
    StoreU16(buffer.data(), extended_get::kTerms, 0);           // the record count: none
    length = room;
    const int32_t status = Call(op::kBulkGetNext, file_.position, buffer.data(), &length, file_.key, 0, file_.client);
    EXPECT_EQ(status, room == kEngineBufferSize ? 9 : 0) << room;
    EXPECT_EQ(LoadU16(buffer.data(), extended_get::kReplyCount), room == kEngineBufferSize ? 20 : 3) << room;
  };
  uint32_t length = 0;
  scan(kEngineBufferSize, length);
  EXPECT_EQ(length, 2u + 20u * (6u + 16u));
  scan(2 + 3 * (6 + 16) + 10, length);  // room for three records and a little more
  EXPECT_EQ(length, 2u + 3u * (6u + 16u));
}

}  // namespace
}  // namespace engine_test
