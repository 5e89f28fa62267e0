#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "corvaneC.h"
#include "definitions/index_attributes.h"
#include "file/file.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

// The engine status that leads to a second attempt for a sequence with a block. Another status,
// such as 5 in the tests below, is returned after one call.
constexpr CorvaneStatusCode kSequenceNotFound = 136;

class IndexCreationTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index_), 0);
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment_), 0);
  }
  void TearDown() override {
    CorvaneKeySegmentFree(segment_);
    CorvaneIndexAttributesFree(index_);
    FileTest::TearDown();
  }
  // Adds adjacent 4-byte integers at offsets 0, 4, 8 and so on. One segment can be refilled in
  // each round because adding it copies its bytes into the attributes.
  void AddSegments(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 4 * i, 4, CORVANE_DATA_TYPE_INTEGER), 0);
      ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
    }
  }
  CorvaneIndexAttributes* index_ = nullptr;
  CorvaneKeySegment* segment_ = nullptr;
};

TEST_F(IndexCreationTest, EmptyAttributesSendNoBytesWithKeyNumberZero) {
  ASSERT_EQ(CorvaneFileIndexCreate(file_, index_), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 31);
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
  // Even an empty request passes a data buffer, with length 0. The key buffer is null while the
  // key length is still 255.
  EXPECT_NE(call.dataBuffer, nullptr);
  EXPECT_EQ(call.dataLength, 0u);
  EXPECT_EQ(call.keyBuffer, nullptr);
  EXPECT_EQ(call.keyLength, 255);
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
}

TEST_F(IndexCreationTest, NumberedIndexSendsItsSpecificationsWithBit0x80) {
  AddSegments(2);
  ASSERT_EQ(CorvaneIndexAttributesSetIndex(index_, 3), 0);
  ASSERT_EQ(CorvaneIndexAttributesSetDuplicateMode(index_, 1), 0);
  ASSERT_EQ(CorvaneFileIndexCreate(file_, index_), 0);
  const RecordedCall& call = engine().Last();
  // Index 3 with bit 0x80 added: 3 + 128 = 131.
  EXPECT_EQ(call.keyNumber, 131);
  ASSERT_EQ(call.dataLength, 32u);
  // Position 1, length 4, then flags 0x0113 low byte first: extended type 0x0100, continuation
  // 0x0010, modifiable 0x0002 and duplicates 0x0001. Byte 10 is the engine code of Integer.
  const uint8_t first[16] = {1, 0, 4, 0, 0x13, 0x01, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  // Offset 4 becomes position 5. The flags are 0x0103, as the last segment has no continuation
  // bit.
  const uint8_t second[16] = {5, 0, 4, 0, 0x03, 0x01, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(call.data.begin(), call.data.begin() + 16), std::vector<uint8_t>(first, first + 16));
  EXPECT_EQ(std::vector<uint8_t>(call.data.begin() + 16, call.data.end()), std::vector<uint8_t>(second, second + 16));
  // The file is not changed by the request.
  EXPECT_EQ(file_->currentIndex, -7);
  EXPECT_EQ(file_->lastStatusCode, 0);
}

TEST_F(IndexCreationTest, UnknownNamedSequenceIsRetriedOnceAsNumbered) {
  AddSegments(2);
  ASSERT_EQ(CorvaneIndexAttributesSetACSName(index_, "UPPER"), 0);
  // Replies are used in the order they are queued, so the first attempt fails and the second
  // succeeds.
  engine().EnqueueStatus(kSequenceNotFound);
  engine().EnqueueStatus(0);
  ASSERT_EQ(CorvaneFileIndexCreate(file_, index_), 0);
  ASSERT_EQ(engine().CallCount(), 2u);
  for (size_t attempt = 0; attempt < 2; ++attempt) {
    const RecordedCall& call = engine().Call(attempt);
    SCOPED_TRACE(attempt);
    ASSERT_EQ(call.dataLength, 32u + 265u);
    // The retry differs from the first attempt only in dropping 0x0800, which turns the named
    // pattern 0x0C20 into the numbered 0x0420 in both specifications.
    uint16_t pattern = attempt == 0 ? 0x0C20 : 0x0420;
    EXPECT_EQ(GetU16(call.data, 4) & 0x0C20, pattern);
    EXPECT_EQ(GetU16(call.data, 20) & 0x0C20, pattern);
    EXPECT_EQ(call.data[32], 0xAE);  // the block still goes along
  }
  // The fallback applies to the request alone; the attributes still say named.
  EXPECT_EQ(index_->acsMode, CORVANE_ACS_MODE_NAMED);

  // The next creation applies the named pattern afresh.
  engine().Reset();
  ASSERT_EQ(CorvaneFileIndexCreate(file_, index_), 0);
  EXPECT_EQ(GetU16(engine().Last().data, 4) & 0x0C20, 0x0C20);
}

TEST_F(IndexCreationTest, SecondUnknownSequenceAnswerIsReturned) {
  AddSegments(1);
  ASSERT_EQ(CorvaneIndexAttributesSetACSName(index_, "UPPER"), 0);
  engine().EnqueueStatus(kSequenceNotFound);
  engine().EnqueueStatus(kSequenceNotFound);
  EXPECT_EQ(CorvaneFileIndexCreate(file_, index_), kSequenceNotFound);
  // Exactly two calls: the second answer is final, even when it is the same status again.
  EXPECT_EQ(engine().CallCount(), 2u);
  EXPECT_EQ(index_->acsMode, CORVANE_ACS_MODE_NAMED);
  EXPECT_EQ(file_->lastStatusCode, 0);
}

TEST_F(IndexCreationTest, OnlyANamedSequenceIsRetried) {
  AddSegments(1);
  uint8_t table[256] = {};
  // Each row gives the status the engine repeats and the number of calls expected. User-defined
  // sequences are retried as well because they share the named mode.
  const struct {
    const char* name;
    std::function<CorvaneStatusCode()> set;
    CorvaneStatusCode status;
    size_t calls;
  } cases[] = {
      {"numbered", [&] { return CorvaneIndexAttributesSetACSNumber(index_, 4); }, kSequenceNotFound, 1},
      {"default", [&] { return CorvaneIndexAttributesSetACSMode(index_, 4); }, kSequenceNotFound, 1},
      {"named, other status", [&] { return CorvaneIndexAttributesSetACSName(index_, "X"); }, 5, 1},
      {"user defined", [&] { return CorvaneIndexAttributesSetACSUserDefined(index_, "U", table, 256); },
       kSequenceNotFound, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one attributes object; each setter replaces the sequence chosen by the row
    // before.
    ASSERT_EQ(c.set(), 0);
    engine().Reset();
    Reply reply;
    reply.status = c.status;
    // A default reply answers each attempt alike, so the call count alone shows whether a retry
    // took place.
    engine().SetDefaultReply(reply);
    EXPECT_EQ(CorvaneFileIndexCreate(file_, index_), c.status);
    EXPECT_EQ(engine().CallCount(), c.calls);
  }
}

TEST_F(IndexCreationTest, RefusedArgumentsSendNothing) {
  EXPECT_EQ(CorvaneFileIndexCreate(nullptr, index_), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneFileIndexCreate(file_, nullptr), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(file_->lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
  // A zero-initialized file counts as not open. It is refused with the null pointer status, which
  // is stored in that file.
  CorvaneFile unopened{};
  EXPECT_EQ(CorvaneFileIndexCreate(&unopened, index_), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(unopened.lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
  // Cleared so that the check after the failed allocation proves that out of memory is returned
  // but not stored.
  file_->lastStatusCode = 0;
  FailAllocation(1);
  EXPECT_EQ(CorvaneFileIndexCreate(file_, index_), CORVANE_STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(file_->lastStatusCode, 0);
  AddSegments(1);
  index_->duplicateMode = 9;  // no setter leaves such a value
  EXPECT_EQ(CorvaneFileIndexCreate(file_, index_), CORVANE_STATUS_INVALID_OPTION);
  // Covers the whole test: none of the refusals above got as far as an engine call.
  EXPECT_EQ(engine().CallCount(), 0u);
}

TEST_F(IndexCreationTest, DropSendsTheIndexUnchanged) {
  const struct {
    CorvaneIndex index;
    bool sent;
  } cases[] = {{-1, true}, {0, true}, {118, true}, {125, true}, {119, false}, {124, false}, {126, false}, {-2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // Drops the calls recorded for the previous row, so the count below belongs to this index
    // only.
    engine().Reset();
    EXPECT_EQ(CorvaneFileIndexDrop(file_, c.index), c.sent ? 0 : CORVANE_STATUS_INVALID_OPTION);
    ASSERT_EQ(engine().CallCount(), c.sent ? 1u : 0u);
    // A refused index leaves no recorded call to inspect.
    if (!c.sent) continue;
    const RecordedCall& call = engine().Last();
    EXPECT_EQ(call.operation, 32);
    EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
    EXPECT_EQ(call.dataBuffer, nullptr);
    EXPECT_EQ(call.dataLength, 0u);
    EXPECT_EQ(call.keyBuffer, nullptr);
    // Drop adds no 0x80, unlike creation: 118 is sent as 118 and not as 246.
    EXPECT_EQ(call.keyNumber, c.index);
  }
  EXPECT_EQ(file_->lastStatusCode, 0);
}

TEST_F(IndexCreationTest, DropReturnsEngineStatusWithoutStoringIt) {
  engine().EnqueueStatus(CORVANE_STATUS_INVALID_INDEX_NUMBER);
  // The engine's answer is passed on as it is, and the file keeps its old status. An unopened
  // file, checked below, does store its refusal.
  EXPECT_EQ(CorvaneFileIndexDrop(file_, 4), CORVANE_STATUS_INVALID_INDEX_NUMBER);
  EXPECT_EQ(file_->lastStatusCode, 0);
  EXPECT_EQ(CorvaneFileIndexDrop(nullptr, 0), CORVANE_STATUS_INVALID_POINTER);
  CorvaneFile unopened{};
  EXPECT_EQ(CorvaneFileIndexDrop(&unopened, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(unopened.lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
}

}  // namespace
}  // namespace corvane::testing
