// Cursor positions, percentages and fractions, and the retrievals by them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

#include "corvaneC.h"
#include "file/file.h"
#include "file/file_test_support.h"
#include "protocol/byte_order.h"
#include "support/failing_allocation.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

// Builds the four-byte form used both for requests that carry a position or percentage and for the
// engine's numeric replies.
std::vector<uint8_t> U32Bytes(uint32_t value) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, value);
  return bytes;
}

// Builds the twelve-byte fraction request: the value at offset 0, four fixed bytes at offset 4 and
// the denominator at offset 8. The fixed bytes must stay as they are, since the tests compare the
// whole request.
std::vector<uint8_t> FractionBytes(uint32_t value, uint32_t denominator) {
  std::vector<uint8_t> bytes = {0, 0, 0, 0, 0x45, 0x78, 0x50, 0x63, 0, 0, 0, 0};
  StoreU32(bytes.data(), 0, value);
  StoreU32(bytes.data(), 8, denominator);
  return bytes;
}

using CursorPositionTest = FileTest;

// This request uses no key: the key buffer is null, the key number is 0 whatever the current index
// is, and the index stays at 5.
TEST_F(CursorPositionTest, AsksWithAZeroedFourByteRequestAndZeroExtendsTheReply) {
  file_->currentIndex = 5;
  // The top bit is set on purpose. Sign extension would turn this reply into -2, and -1 is the
  // failure result, so the 32-bit value has to be widened as unsigned to 4294967294.
  engine().Enqueue(DataReply(0, U32Bytes(0xFFFFFFFEu)));
  EXPECT_EQ(CorvaneFileGetCursorPosition(file_), 4294967294LL);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 22);
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(call.data, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(call.dataLength, 4u);
  EXPECT_EQ(call.keyBuffer, nullptr);
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  EXPECT_EQ(file_->currentIndex, 5);
}

TEST_F(CursorPositionTest, FailureGivesMinusOneAndStoresTheStatus) {
  // The reply carries a plausible position together with status 8; the result must still be -1, so
  // the data may be read only after a success.
  engine().Enqueue(DataReply(8, U32Bytes(1234)));
  EXPECT_EQ(CorvaneFileGetCursorPosition(file_), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 8);
  EXPECT_EQ(CorvaneFileGetCursorPosition(nullptr), -1);
  UnopenedFile unopened;
  EXPECT_EQ(CorvaneFileGetCursorPosition(unopened.get()), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(unopened.get()), 2007);
  // The one recorded call is the first. The null file and the file without a client were turned
  // away before the engine.
  EXPECT_EQ(engine().CallCount(), 1u);
}

using PercentageTest = FileTest;

// The position travels as its low 32 bits, so 0x123456789 is sent as 0x23456789. The answer is the
// engine's four-byte value, handed back unscaled. This is a keyed call, so a success also makes
// index 3 current.
TEST_F(PercentageTest, PercentageSendsTheLowPositionBitsAlongTheIndex) {
  engine().Enqueue(DataReply(0, U32Bytes(4567)));
  EXPECT_EQ(CorvaneFileGetPercentage(file_, 3, "key", 3, 0x123456789LL), 4567);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 45);
  EXPECT_EQ(call.data, U32Bytes(0x23456789u));
  EXPECT_EQ(call.dataLength, 4u);
  EXPECT_EQ(call.keyNumber, 3);
  EXPECT_EQ(call.keyBuffer, static_cast<void*>(file_->keyBuffer));
  EXPECT_EQ(call.keyText, "key");
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  EXPECT_EQ(file_->currentIndex, 3);
}

// Numerator shares operation 45 with the percentage call; the twelve-byte request is what sets it
// apart. A denominator of 0 is passed on rather than refused, and index -1 is both accepted and
// stored.
TEST_F(PercentageTest, NumeratorSendsTheTwelveByteFractionForm) {
  engine().Enqueue(DataReply(0, U32Bytes(17)));
  EXPECT_EQ(CorvaneFileGetNumerator(file_, -1, nullptr, 0, 77, 0), 17);
  EXPECT_EQ(engine().Last().operation, 45);
  EXPECT_EQ(engine().Last().data, FractionBytes(77, 0));
  EXPECT_EQ(engine().Last().dataLength, 12u);
  EXPECT_EQ(engine().Last().keyNumber, -1);
  EXPECT_EQ(file_->currentIndex, -1);
}

// Status 22 is treated in two ways here: the value is discarded and -1 returned, but the file
// still moves to index 2. Status 8 does neither, so the index remains 2 after the request along
// index 4.
TEST_F(PercentageTest, AnyStatusButZeroGivesMinusOneStoredButTwentyTwoMovesTheIndex) {
  file_->currentIndex = 1;
  engine().Enqueue(DataReply(22, U32Bytes(50)));
  EXPECT_EQ(CorvaneFileGetPercentage(file_, 2, nullptr, 0, 5), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 22);
  EXPECT_EQ(file_->currentIndex, 2);
  engine().Enqueue(DataReply(8, U32Bytes(50)));
  EXPECT_EQ(CorvaneFileGetNumerator(file_, 4, nullptr, 0, 5, 10), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 8);
  EXPECT_EQ(file_->currentIndex, 2);
}

TEST_F(PercentageTest, NullKeyLeavesTheKeyBufferAndALongKeyIsCut) {
  // Five bytes include the terminator, so the recorded key text ends after "kept".
  std::memcpy(file_->keyBuffer, "kept", 5);
  // With a null key the length 40 is not used for copying, and the engine sees what the buffer
  // already held.
  CorvaneFileGetPercentage(file_, 0, nullptr, 40, 0);
  EXPECT_EQ(engine().Last().keyText, "kept");
  // 255 bytes is the longest key these calls take, and all of them must arrive. A length of 256 is
  // refused, unlike in the key retrievals, which cut a longer key.
  const std::vector<char> key(255, 'z');
  engine().Reset();
  engine().captureFullKeyBuffer = true;
  CorvaneFileGetNumerator(file_, 0, key.data(), 255, 0, 1);
  ASSERT_EQ(engine().CallCount(), 1u);
  EXPECT_EQ(engine().Last().keyBytes, std::vector<uint8_t>(255, 'z'));
}

// The rows mark the edges of the accepted indexes: 118 and 125 pass, while -2, 119, 124 and 126
// are refused. Key lengths 256 and -1 are refused as well.
TEST_F(PercentageTest, RejectsBadIndexesAndKeyLengthsStoring2002) {
  UnopenedFile unopened;
  const struct {
    const char* name;
    std::function<int32_t(CorvaneFile*)> call;
    bool sent;
  } cases[] = {
      {"IndexMinusTwo", [](CorvaneFile* f) { return CorvaneFileGetPercentage(f, -2, "k", 1, 0); }, false},
      {"Index119", [](CorvaneFile* f) { return CorvaneFileGetNumerator(f, 119, "k", 1, 0, 1); }, false},
      {"Index124", [](CorvaneFile* f) { return CorvaneFileGetPercentage(f, 124, "k", 1, 0); }, false},
      {"Index126", [](CorvaneFile* f) { return CorvaneFileGetNumerator(f, 126, "k", 1, 0, 1); }, false},
      {"Index125", [](CorvaneFile* f) { return CorvaneFileGetPercentage(f, 125, "k", 1, 0); }, true},
      {"Index118", [](CorvaneFile* f) { return CorvaneFileGetNumerator(f, 118, "k", 1, 0, 1); }, true},
      {"KeyLength256", [](CorvaneFile* f) { return CorvaneFileGetPercentage(f, 0, "k", 256, 0); }, false},
      {"KeyLengthNegative", [](CorvaneFile* f) { return CorvaneFileGetNumerator(f, 0, "k", -1, 0, 1); }, false},
  };
  for (const auto& c : cases) {
    engine().Reset();
    // The queued 3 tells the two outcomes apart: a row that is sent returns 3, while a refused row
    // returns -1 and makes no call.
    engine().Enqueue(DataReply(0, U32Bytes(3)));
    file_->lastStatusCode = 0;
    EXPECT_EQ(c.call(file_), c.sent ? 3 : -1) << c.name;
    EXPECT_EQ(engine().CallCount(), c.sent ? 1u : 0u) << c.name;
    EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), c.sent ? 0 : 2002) << c.name;
    // A file without client reports that first.
    EXPECT_EQ(c.call(unopened.get()), -1);
    EXPECT_EQ(CorvaneFileGetLastStatusCode(unopened.get()), 2007) << c.name;
  }
  EXPECT_EQ(CorvaneFileGetPercentage(nullptr, 0, "k", 1, 0), -1);
  EXPECT_EQ(CorvaneFileGetNumerator(nullptr, 0, "k", 1, 0, 1), -1);
}

// The three retrievals by where a record lies, with what each must send for
// value 0x1'0000'0007 (position), 7 (percentage) or 7/9 (fraction).
struct PositionRetrieval {
  const char* name;
  std::function<int32_t(CorvaneFile*, CorvaneIndex, void*, int32_t, CorvaneLockMode)> call;
  int32_t operation;
  // The bytes that must open the data buffer. Their length, 4 or 12, is also the smallest data
  // length the call may send.
  std::vector<uint8_t> request;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// messages instead of a dump of the object's bytes.
void PrintTo(const PositionRetrieval& retrieval, std::ostream* out) { *out << retrieval.name; }

// Percentage and fraction share operation 44, so the form of the request alone separates them. The
// position 0x100000007 has a bit above the low 32, which must be dropped to leave 7.
const PositionRetrieval kRetrievals[] = {
    {"ByCursorPosition",
     [](CorvaneFile* f, CorvaneIndex i, void* r, int32_t s, CorvaneLockMode l) {
       return CorvaneFileRecordRetrieveByCursorPosition(f, i, 0x100000007LL, r, s, l);
     },
     23, U32Bytes(7)},
    {"ByPercentage",
     [](CorvaneFile* f, CorvaneIndex i, void* r, int32_t s, CorvaneLockMode l) {
       return CorvaneFileRecordRetrieveByPercentage(f, i, 7, r, s, l);
     },
     44, U32Bytes(7)},
    {"ByFraction",
     [](CorvaneFile* f, CorvaneIndex i, void* r, int32_t s, CorvaneLockMode l) {
       return CorvaneFileRecordRetrieveByFraction(f, i, 7, 9, r, s, l);
     },
     44, FractionBytes(7, 9)},
};

// Runs each test once per row of the table. The tests go through Call, which fills in the
// fixture's file and no lock unless one is given; a test that needs another file calls the row's
// function itself.
class RetrievalByPositionTest : public FileTest, public ::testing::WithParamInterface<PositionRetrieval> {
 protected:
  int32_t Call(CorvaneIndex index, void* record, int32_t size, CorvaneLockMode lock = 0) {
    return GetParam().call(file_, index, record, size, lock);
  }
  // The request bytes as sent, without the rest of the working buffer.
  std::vector<uint8_t> SentRequest() const {
    // The recorded data may be longer than the request, because the call offers the engine room
    // for the whole record. The comparison therefore takes just the leading 4 or 12 bytes.
    const std::vector<uint8_t>& data = engine().Last().data;
    return {data.begin(), data.begin() + static_cast<long>(GetParam().request.size())};
  }
  // Being const, this accessor can be used from SentRequest; it hides the fixture's own engine().
  RecordingEngine& engine() const { return Engine(); }
};

// Lock mode 3 adds 300 to the operation, giving 323 or 344. Request and reply share one buffer, so
// the call works in its own and copies the reply out; otherwise the request bytes would show up in
// the caller's memory.
TEST_P(RetrievalByPositionTest, SendsTheRequestInAPrivateBufferWithTheLockBias) {
  const std::vector<uint8_t> record = {'a', 'b', 'c', 'd', 'e', 'f'};
  engine().Enqueue(DataReply(0, record));
  std::vector<uint8_t> buffer(100, 0xEE);
  EXPECT_EQ(Call(125, buffer.data(), 100, 3), 6);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, GetParam().operation + 300);
  EXPECT_EQ(call.keyNumber, 125);
  EXPECT_EQ(call.dataLength, 100u);
  EXPECT_NE(call.dataBuffer, static_cast<void*>(buffer.data()));
  EXPECT_EQ(SentRequest(), GetParam().request);
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
  EXPECT_EQ(call.keyBuffer, static_cast<void*>(file_->keyBuffer));
  // Six bytes came back, so the other 94 must still hold the fill value.
  std::vector<uint8_t> expected(100, 0xEE);
  std::copy(record.begin(), record.end(), expected.begin());
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  EXPECT_EQ(file_->currentIndex, 125);
}

// These calls take no key from the caller, yet the file's key buffer is still passed to the
// engine, holding whatever an earlier call left in it.
TEST_P(RetrievalByPositionTest, CopiesNothingIntoTheKeyBuffer) {
  std::memcpy(file_->keyBuffer, "kept", 5);
  char buffer[16];
  Call(0, buffer, sizeof buffer);
  EXPECT_EQ(engine().Last().keyText, "kept");
}

// The caller offers 2 bytes, but the request needs 4 or 12, so the data length is raised to the
// request's size. The record then fits the working buffer better than the caller's: 2 bytes are
// copied, 2 is returned, and the status becomes 22 although the engine reported 0.
TEST_P(RetrievalByPositionTest, SmallBufferStillSendsAWholeRequestAndALongRecordIsCut) {
  const std::vector<uint8_t> record = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  engine().Enqueue(DataReply(0, record));
  uint8_t buffer[8];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(Call(-1, buffer, 2), 2);
  EXPECT_EQ(engine().Last().dataLength, GetParam().request.size());
  EXPECT_EQ(SentRequest(), GetParam().request);
  // Bytes from the third on belong to the caller beyond the stated size and must not be written.
  const uint8_t expected[8] = {1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 22);
  EXPECT_EQ(file_->currentIndex, -1);
}

// A 22 from the engine is not a failure here: the three returned bytes are copied, their count is
// returned and the index moves.
TEST_P(RetrievalByPositionTest, EngineTwentyTwoIsKeptWithTheBytesItReturned) {
  engine().Enqueue(DataReply(22, {9, 8, 7}));
  uint8_t buffer[16] = {};
  EXPECT_EQ(Call(4, buffer, sizeof buffer), 3);
  EXPECT_EQ(buffer[2], 7);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 22);
  EXPECT_EQ(file_->currentIndex, 4);
}

TEST_P(RetrievalByPositionTest, ReplyLongerThanAnyBufferIsCutToTheCallersSize) {
  // The reply claims a length of 0x80000000, which would be negative as a signed 32-bit number. It
  // has to be compared as unsigned before it is cut to 16, or the result and the copy size would
  // be wrong.
  engine().Enqueue(DataReply(0, {1, 2, 3}, 0x80000000u));
  uint8_t buffer[16] = {};
  EXPECT_EQ(Call(0, buffer, sizeof buffer), 16);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 22);
}

// On other statuses nothing is copied, even though the reply holds data, and the file stays on
// index 2.
TEST_P(RetrievalByPositionTest, EngineFailureStoresItAndLeavesBufferAndIndex) {
  file_->currentIndex = 2;
  engine().Enqueue(DataReply(4, {1, 2, 3}));
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(Call(0, buffer, sizeof buffer), -1);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 4);
  EXPECT_EQ(file_->currentIndex, 2);
}

// 61440 is the largest size taken. Size 0 is valid too and is raised to the request's 4 or 12
// bytes.
TEST_P(RetrievalByPositionTest, SizeUpTo61440IsSentAndBeyondIsRefused) {
  std::vector<uint8_t> buffer(61441);
  const struct {
    int32_t size;
    bool sent;
  } cases[] = {{0, true}, {61439, true}, {61440, true}, {61441, false}, {-1, false}};
  for (const auto& c : cases) {
    engine().Reset();
    engine().Enqueue(DataReply(0, {}, 0));
    file_->lastStatusCode = 0;
    const int32_t result = Call(0, buffer.data(), c.size);
    if (c.sent) {
      EXPECT_EQ(result, 0) << c.size;
      ASSERT_EQ(engine().CallCount(), 1u) << c.size;
      const uint32_t expected =
          std::max<uint32_t>(static_cast<uint32_t>(c.size), static_cast<uint32_t>(GetParam().request.size()));
      EXPECT_EQ(engine().Last().dataLength, expected) << c.size;
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(engine().CallCount(), 0u) << c.size;
      EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 2002) << c.size;
    }
  }
}

// The first row has a bad index, size and lock mode as well as no client, and 2007 shows that the
// client is checked first. Each of the other rows has a single fault.
TEST_P(RetrievalByPositionTest, RejectsBadArgumentsBeforeTheEngine) {
  uint8_t buffer[16];
  UnopenedFile unopened;
  const struct {
    const char* name;
    CorvaneFile* file;
    CorvaneIndex index;
    void* record;
    int32_t size;
    CorvaneLockMode lock;
    int32_t stored;
  } cases[] = {
      {"NoClient", unopened.get(), -2, buffer, -1, 9, 2007},  {"IndexMinusTwo", file_, -2, buffer, 16, 0, 2002},
      {"Index119", file_, 119, buffer, 16, 0, 2002},          {"Index124", file_, 124, buffer, 16, 0, 2002},
      {"Index126", file_, 126, buffer, 16, 0, 2002},          {"NegativeSize", file_, 0, buffer, -16, 0, 2002},
      {"LockModeFive", file_, 0, buffer, 16, 5, 2002},        {"LockModeNegative", file_, 0, buffer, 16, -1, 2002},
      {"NullBufferWithRoom", file_, 0, nullptr, 16, 0, 2007},
  };
  for (const auto& c : cases) {
    engine().Reset();
    c.file->lastStatusCode = 0;
    EXPECT_EQ(GetParam().call(c.file, c.index, c.record, c.size, c.lock), -1) << c.name;
    EXPECT_EQ(CorvaneFileGetLastStatusCode(c.file), c.stored) << c.name;
    EXPECT_EQ(engine().CallCount(), 0u) << c.name;
  }
  EXPECT_EQ(GetParam().call(nullptr, 0, buffer, 16, 0), -1);
}

// Size 0 allows a null buffer and still sends the normal operation's request. The two-byte reply
// has no room, so the length is 0 and the status 22.
TEST_P(RetrievalByPositionTest, NullBufferOfSizeZeroStillSendsTheRequest) {
  engine().Enqueue(DataReply(0, {1, 2}));
  EXPECT_EQ(Call(0, nullptr, 0), 0);
  EXPECT_EQ(engine().Last().dataLength, GetParam().request.size());
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 22);
}

// The working buffer is allocated before the engine is called, so when memory runs out the file's
// position in the engine is not disturbed.
TEST_P(RetrievalByPositionTest, FailedWorkingBufferAllocationStores101) {
  uint8_t buffer[16];
  FailAllocation(1);
  EXPECT_EQ(Call(0, buffer, sizeof buffer), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 101);
  EXPECT_EQ(engine().CallCount(), 0u);
}

// The row name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Retrievals, RetrievalByPositionTest, ::testing::ValuesIn(kRetrievals),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvane::testing
