/*
 * Tests bulk creation from the request to the reply. Records are packed into a payload,
 * CorvaneFileBulkCreate hands the engine a copy of it, and the result keeps the reply, from which
 * record positions are read. The payload tests compare raw buffer bytes, while the file tests
 * queue replies on a test engine and inspect the recorded call. Throughout, they check both the
 * returned status and the object, if any, in which it is stored.
 */
#include <gtest/gtest.h>

#include <functional>

#include "bulk/buffer_object.h"
#include "bulk/bulk_support.h"
#include "file/file.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using BulkCreatePayloadTest = EngineTest;

// Takes a snapshot of the whole buffer, so a comparison also catches stray writes beyond the
// request's end.
std::vector<uint8_t> Area(const BufferObject* object) {
  return std::vector<uint8_t>(object->buffer, object->buffer + kEngineBufferSize);
}

// Fills record i with the byte i + 1, so swapped or shifted records show up. Each vector is one
// byte longer than its record, which keeps data() non-null for a length of 0; a null record would
// be refused.
void AddRecords(CorvaneBulkCreatePayload* payload, const std::vector<int32_t>& lengths) {
  for (size_t i = 0; i < lengths.size(); ++i) {
    std::vector<uint8_t> record(static_cast<size_t>(lengths[i]) + 1, static_cast<uint8_t>(i + 1));
    ASSERT_EQ(CorvaneBulkCreatePayloadAddRecord(payload, record.data(), lengths[i]), 0);
  }
}

TEST_F(BulkCreatePayloadTest, RecordsLieOneAfterAnother) {
  PayloadPtr payload = NewPayload();
  AddRecords(payload.get(), {10, 20, 30});
  std::vector<uint8_t> expected(kEngineBufferSize, 0);
  StoreU16(expected.data(), 0, 3);
  // Each pair is the offset of a record's 2-byte length and the length itself. The count takes
  // bytes 0 and 1, so the first record starts at 2, the second at 2 + 2 + 10 = 14 and the third at
  // 14 + 2 + 20 = 36.
  const std::pair<size_t, uint16_t> records[] = {{2, 10}, {14, 20}, {36, 30}};
  for (size_t i = 0; i < 3; ++i) {
    StoreU16(expected.data(), records[i].first, records[i].second);
    std::memset(expected.data() + records[i].first + 2, static_cast<int>(i + 1), records[i].second);
  }
  EXPECT_EQ(Area(payload.get()), expected);  // the request ends at offset 68
  EXPECT_EQ(payload->lastStatusCode, 0);
}

TEST_F(BulkCreatePayloadTest, RecordFitsOnlyWithinTheBuffer) {
  struct Case {
    std::vector<int32_t> before;
    int32_t length;
    CorvaneStatusCode status;
  };
  // A record needs its length plus 2 bytes. In an empty payload 2 + 2 + 61436 = 61440 just fits.
  // After a record of 30000 the next starts at 30004, so 30004 + 2 + 31434 = 61440 fits too. After
  // 61434 only 2 bytes are left, enough for an empty record but not for one byte. Lengths from 0
  // to 61440 that do not fit give 22; negative or larger ones give 2002, whatever the payload
  // holds.
  const Case cases[] = {
      {{}, 61436, 0},       {{}, 61437, 22},      {{}, 61440, 22},   {{30000}, 31434, 0},
      {{30000}, 31435, 22}, {{30000}, 61000, 22}, {{}, 0, 0},        {{61434}, 0, 0},
      {{61434}, 1, 22},     {{}, -1, 2002},       {{}, 61441, 2002}, {{5}, INT32_MIN, 2002},
  };
  std::vector<uint8_t> record(61441, 0x77);
  for (const Case& c : cases) {
    PayloadPtr payload = NewPayload();
    AddRecords(payload.get(), c.before);
    std::vector<uint8_t> before = Area(payload.get());
    EXPECT_EQ(CorvaneBulkCreatePayloadAddRecord(payload.get(), record.data(), c.length), c.status) << c.length;
    EXPECT_EQ(LoadU16(payload->buffer, 0), c.before.size() + (c.status == 0 ? 1 : 0));
    // A refused record must leave the entire buffer as it was, not just the count.
    if (c.status != 0) {
      EXPECT_EQ(Area(payload.get()), before) << c.length;
    }
    EXPECT_EQ(payload->lastStatusCode, 0);
  }
}

TEST_F(BulkCreatePayloadTest, EmptyRecordsFillThePayloadExactly) {
  // 30,719 records of two bytes each end at offset 61,440. Adding them one by
  // one must not walk the whole request every time.
  PayloadPtr payload = NewPayload();
  uint8_t byte = 0;
  for (int i = 0; i < 30719; ++i) {
    ASSERT_EQ(CorvaneBulkCreatePayloadAddRecord(payload.get(), &byte, 0), 0) << i;
  }
  // One more empty record would end at offset 61,442.
  EXPECT_EQ(CorvaneBulkCreatePayloadAddRecord(payload.get(), &byte, 0), 22);
  EXPECT_EQ(LoadU16(payload->buffer, 0), 30719);
}

TEST_F(BulkCreatePayloadTest, NullArgumentsAndTheRecordLimit) {
  PayloadPtr payload = NewPayload();
  EXPECT_EQ(CorvaneBulkCreatePayloadAddRecord(nullptr, "a", 1), 2007);
  // A null record is refused even with length 0, and this status is stored in the payload, unlike
  // the refusals for length or space.
  EXPECT_EQ(CorvaneBulkCreatePayloadAddRecord(payload.get(), nullptr, 0), 2007);
  EXPECT_EQ(payload->lastStatusCode, 2007);
  payload->lastStatusCode = 0;
  // The count is forced to the largest value two bytes can hold, since real records run out of
  // space at 30,719. The limit then gives 101 although the tiny record itself is acceptable, and
  // the status is not stored.
  StoreU16(payload->buffer, 0, 65535);
  EXPECT_EQ(CorvaneBulkCreatePayloadAddRecord(payload.get(), "a", 1), 101);
  EXPECT_EQ(payload->lastStatusCode, 0);
}

class BulkCreateTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    payload_ = NewPayload();
    result_ = NewCreateResult();
  }
  PayloadPtr payload_;
  CreateResultPtr result_;
};

// Runs once with success and once with engine status 5: the reply is kept whole and the status
// returned either way, but no object stores it.
TEST_F(BulkCreateTest, SendsAPrivateCopyAndKeepsTheWholeReply) {
  AddRecords(payload_.get(), {4, 3});
  const std::vector<uint8_t> request = Area(payload_.get());
  std::memcpy(file_->keyBuffer, "KEY", 4);
  // A current index other than -1 shows that the call sends key number -1 regardless and that the
  // file's index survives it.
  file_->currentIndex = 3;
  for (CorvaneStatusCode engineStatus : {0, 5}) {
    engine().Reset();
    Reply reply;
    reply.status = engineStatus;
    reply.action = [](const RecordedCall&, void* data, uint32_t*, void*) {
      // The engine overwrites the whole buffer with its reply.
      auto* bytes = static_cast<uint8_t*>(data);
      // The pattern repeats only every 256 bytes, so a truncated or shifted copy of the reply
      // would not match.
      for (size_t i = 0; i < kEngineBufferSize; ++i) bytes[i] = static_cast<uint8_t>(i * 13);
      StoreU16(bytes, 0, 2);
    };
    engine().Enqueue(reply);
    EXPECT_EQ(CorvaneFileBulkCreate(file_, payload_.get(), result_.get()), engineStatus);
    ASSERT_EQ(engine().CallCount(), 1u);
    const RecordedCall& call = engine().Last();
    EXPECT_EQ(call.operation, 40);
    EXPECT_EQ(call.keyNumber, -1);
    EXPECT_EQ(call.keyText, "KEY");
    EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
    EXPECT_EQ(call.keyBuffer, static_cast<void*>(file_->keyBuffer));
    EXPECT_EQ(call.dataLength, 61440u);
    // The engine writes its reply over the request, so the call works on a buffer belonging to
    // neither object. That is why the payload still equals the request afterwards and can be sent
    // again.
    EXPECT_NE(call.dataBuffer, static_cast<void*>(payload_->buffer));
    EXPECT_NE(call.dataBuffer, static_cast<void*>(result_->buffer));
    EXPECT_EQ(call.data, request);
    EXPECT_EQ(Area(payload_.get()), request);
    std::vector<uint8_t> written(kEngineBufferSize);
    for (size_t i = 0; i < kEngineBufferSize; ++i) written[i] = static_cast<uint8_t>(i * 13);
    StoreU16(written.data(), 0, 2);
    EXPECT_EQ(Area(result_.get()), written);
    EXPECT_EQ(file_->lastStatusCode, 0);
    EXPECT_EQ(result_->lastStatusCode, 0);
    EXPECT_EQ(payload_->lastStatusCode, 0);
    EXPECT_EQ(file_->currentIndex, 3);
  }
}

TEST_F(BulkCreateTest, RefusalsSendNothing) {
  CorvaneFile orphan{};
  struct Case {
    const char* name;
    std::function<CorvaneStatusCode()> call;
    CorvaneStatusCode status;
    // Where the refusal must be stored, or null if no object may receive it.
    const int32_t* stored;
  };
  const std::vector<Case> cases = {
      {"null file", [&] { return CorvaneFileBulkCreate(nullptr, payload_.get(), result_.get()); }, 2007, nullptr},
      {"file without client", [&] { return CorvaneFileBulkCreate(&orphan, payload_.get(), result_.get()); }, 2007,
       &orphan.lastStatusCode},
      {"null payload", [&] { return CorvaneFileBulkCreate(file_, nullptr, result_.get()); }, 2007,
       &file_->lastStatusCode},
      {"null result", [&] { return CorvaneFileBulkCreate(file_, payload_.get(), nullptr); }, 2007,
       &file_->lastStatusCode},
      {"no memory for the request copy",
       [&] {
         FailAllocation(1);
         return CorvaneFileBulkCreate(file_, payload_.get(), result_.get());
       },
       101, nullptr},
  };
  // A marker count: still reading 9 afterwards shows that a refused call leaves the previous
  // result in place.
  StoreU16(result_->buffer, 0, 9);
  for (const Case& c : cases) {
    file_->lastStatusCode = 0;
    orphan.lastStatusCode = 0;
    EXPECT_EQ(c.call(), c.status) << c.name;
    EXPECT_EQ(engine().CallCount(), 0u) << c.name;
    if (c.stored != nullptr) {
      EXPECT_EQ(*c.stored, 2007) << c.name;
    }
    // The file's own status may change only if it is the expected place. For the file without
    // client the status goes to that file, so file_ must stay at 0.
    EXPECT_EQ(file_->lastStatusCode, c.stored == &file_->lastStatusCode ? 2007 : 0) << c.name;
    EXPECT_EQ(CorvaneBulkCreateResultGetRecordCount(result_.get()), 9) << c.name;
  }
}

TEST_F(BulkCreateTest, ResultGivesEachRecordsPosition) {
  struct Probe {
    int32_t k;
    int64_t returned;
    CorvaneStatusCode stored;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    std::vector<Probe> probes;
  };
  std::vector<uint8_t> three;
  PutU16(three, 3);
  PutU32(three, 7);
  // The largest 32-bit position must come back as 4294967295, distinct from the -1 that reports an
  // error. This is why positions are returned as 64-bit values.
  PutU32(three, 0xFFFFFFFFu);
  PutU32(three, 9);
  // A count whose positions run past the buffer: the 15,359th position is the
  // last that lies within it.
  std::vector<uint8_t> hostile(kEngineBufferSize, 0);
  StoreU16(hostile.data(), 0, 65535);
  // Position k lies at offset 2 + 4 * (k - 1). For 15359 that is 61434, ending at 61438; position
  // 15360 would end at 61442, past the 61,440-byte buffer. Numbers within the count that do not
  // fit give 22, while 65536 exceeds the count itself and gives 2002.
  StoreU32(hostile.data(), 61434, 0x01020304u);
  const std::vector<Case> cases = {
      {"three records",
       three,
       {{1, 7, 0}, {2, 4294967295LL, 0}, {3, 9, 0}, {0, -1, 2002}, {4, -1, 2002}, {-5, -1, 2002}}},
      {"more positions than fit",
       hostile,
       {{15359, 0x01020304, 0}, {15360, -1, 22}, {65535, -1, 22}, {65536, -1, 2002}}},
  };
  for (const Case& c : cases) {
    Reply reply;
    reply.data = c.reply;
    engine().Enqueue(reply);
    ASSERT_EQ(CorvaneFileBulkCreate(file_, payload_.get(), result_.get()), 0);
    for (const Probe& p : c.probes) {
      // Cleared before each probe so that a status left by the previous one cannot pass for this
      // one's.
      result_->lastStatusCode = 0;
      EXPECT_EQ(CorvaneBulkCreateResultGetRecordCursorPosition(result_.get(), p.k), p.returned)
          << c.name << " k " << p.k;
      EXPECT_EQ(result_->lastStatusCode, p.stored) << c.name << " k " << p.k;
    }
  }
  EXPECT_EQ(CorvaneBulkCreateResultGetRecordCursorPosition(nullptr, 1), -1);
}

}  // namespace
}  // namespace corvane::testing
