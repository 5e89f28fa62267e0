// Record retrieval: operations with their biases, the buffer clamp, the
// key-only form, what is stored and what comes back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "file/file.h"
#include "file/file_test_support.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using RecordRetrievalTest = FileTest;

// One retrieval call on a file with the operation and key number it must send.
struct OperationCase {
  // Names the row in failure messages, since all rows run inside one test.
  const char* name;
  std::function<int32_t(CorvaneFile*, void* record, int32_t size)> call;
  int32_t operation;
  int32_t keyNumber;
};

// Supplies a fixed three-byte key, so that rows about comparison, index, size or lock need not
// repeat it.
int32_t Retrieve(CorvaneFile* f, CorvaneComparison comparison, CorvaneIndex index, void* record, int32_t size,
                 CorvaneLockMode lock) {
  return CorvaneFileRecordRetrieve(f, comparison, index, "key", 3, record, size, lock);
}

// The lock mode adds its hundredfold to a base operation: 13 with mode 2 gives 213, and 34 with
// mode 4 gives 434. First and Last have separate bases for index -1, 33 and 34 instead of 12 and
// 13. Index 200 is sent as given, so the index is not range-checked here.
const OperationCase kOperationCases[] = {
    {"FirstAlongIndex",
     [](CorvaneFile* f, void* r, int32_t s) { return CorvaneFileRecordRetrieveFirst(f, 2, r, s, 0); }, 12, 2},
    {"FirstWithoutIndex",
     [](CorvaneFile* f, void* r, int32_t s) { return CorvaneFileRecordRetrieveFirst(f, -1, r, s, 0); }, 33, -1},
    {"LastAlongIndexSingleNoWait",
     [](CorvaneFile* f, void* r, int32_t s) { return CorvaneFileRecordRetrieveLast(f, 0, r, s, 2); }, 213, 0},
    {"LastWithoutIndexMultipleNoWait",
     [](CorvaneFile* f, void* r, int32_t s) { return CorvaneFileRecordRetrieveLast(f, -1, r, s, 4); }, 434, -1},
    {"FirstUncheckedIndex",
     [](CorvaneFile* f, void* r, int32_t s) { return CorvaneFileRecordRetrieveFirst(f, 200, r, s, 0); }, 12, 200},
    {"EqualSingleWait", [](CorvaneFile* f, void* r, int32_t s) { return Retrieve(f, 1, 3, r, s, 1); }, 105, 3},
    {"Greater", [](CorvaneFile* f, void* r, int32_t s) { return Retrieve(f, 2, 3, r, s, 0); }, 8, 3},
    {"Less", [](CorvaneFile* f, void* r, int32_t s) { return Retrieve(f, 3, 3, r, s, 0); }, 10, 3},
    {"GreaterOrEqualMultipleWait", [](CorvaneFile* f, void* r, int32_t s) { return Retrieve(f, 5, 3, r, s, 3); }, 309,
     3},
    {"LessOrEqual", [](CorvaneFile* f, void* r, int32_t s) { return Retrieve(f, 6, 0, r, s, 0); }, 11, 0},
};

TEST_F(RecordRetrievalTest, EachRetrievalSendsItsOperationAndKeyNumber) {
  for (const OperationCase& c : kOperationCases) {
    engine().Reset();
    uint8_t record[64] = {};
    c.call(file_, record, sizeof record);
    ASSERT_EQ(engine().CallCount(), 1u) << c.name;
    const RecordedCall& call = engine().Last();
    EXPECT_EQ(call.operation, c.operation) << c.name;
    EXPECT_EQ(call.keyNumber, c.keyNumber) << c.name;
    // The caller's own buffer goes to the engine, with no working copy as in the retrievals by
    // position. Its size must therefore be true, because the engine writes there directly.
    EXPECT_EQ(call.dataBuffer, static_cast<void*>(record)) << c.name;
    EXPECT_EQ(call.dataLength, 64u) << c.name;
    EXPECT_EQ(call.positionBlock, static_cast<void*>(file_)) << c.name;
    EXPECT_EQ(call.clientBlock, static_cast<void*>(client_)) << c.name;
    EXPECT_EQ(call.keyLength, 255) << c.name;
  }
}

// Without a record buffer and with size 0 the key-only form goes out: the
// base operation plus 50, no data buffer, data length 0.
TEST_F(RecordRetrievalTest, NoRecordBufferSendsTheKeyOnlyForm) {
  // The 50 is added after the base has been chosen, so the forms without an index keep their own
  // numbers: 33 becomes 83 and 34 becomes 84, while 12 becomes 62. Nothing was returned as data,
  // so a success gives 0.
  const struct {
    std::function<int32_t(CorvaneFile*)> call;
    int32_t operation;
  } cases[] = {
      {[](CorvaneFile* f) { return CorvaneFileRecordRetrieveFirst(f, 2, nullptr, 0, 0); }, 62},
      {[](CorvaneFile* f) { return CorvaneFileRecordRetrieveFirst(f, -1, nullptr, 0, 0); }, 83},
      {[](CorvaneFile* f) { return CorvaneFileRecordRetrieveLast(f, -1, nullptr, 0, 0); }, 84},
      {[](CorvaneFile* f) { return CorvaneFileRecordRetrieveLast(f, 7, nullptr, 0, 0); }, 63},
      {[](CorvaneFile* f) { return Retrieve(f, 5, 1, nullptr, 0, 0); }, 59},
  };
  for (const auto& c : cases) {
    engine().Reset();
    EXPECT_EQ(c.call(file_), 0);
    ASSERT_EQ(engine().CallCount(), 1u);
    EXPECT_EQ(engine().Last().operation, c.operation);
    EXPECT_EQ(engine().Last().dataBuffer, nullptr);
    EXPECT_EQ(engine().Last().dataLength, 0u);
  }
}

// Next and previous choose their operation by the file's current index.
TEST_F(RecordRetrievalTest, NextAndPreviousFollowTheCurrentIndex) {
  // No current index and index -1 both send key number -1 but choose different operations. Without
  // a current index the keyed steps 6 and 7 are used; a stored -1 selects 24 and 35. The rows
  // without a buffer add 50 to these.
  const struct {
    int32_t currentIndex;
    bool withBuffer;
    int32_t next;
    int32_t previous;
    int32_t keyNumber;
  } cases[] = {
      {kNoCurrentIndex, true, 6, 7, -1},    {4, true, 6, 7, 4},    {-1, true, 24, 35, -1},
      {kNoCurrentIndex, false, 56, 57, -1}, {4, false, 56, 57, 4}, {-1, false, 74, 85, -1},
  };
  for (const auto& c : cases) {
    uint8_t record[16];
    void* buffer = c.withBuffer ? record : nullptr;
    const int32_t size = c.withBuffer ? 16 : 0;
    engine().Reset();
    file_->currentIndex = c.currentIndex;
    CorvaneFileRecordRetrieveNext(file_, buffer, size, 0);
    // Previous can follow Next without a reset because a step leaves the current index as it was,
    // so both calls choose from the same value.
    CorvaneFileRecordRetrievePrevious(file_, buffer, size, 0);
    ASSERT_EQ(engine().CallCount(), 2u);
    EXPECT_EQ(engine().Call(0).operation, c.next) << c.currentIndex;
    EXPECT_EQ(engine().Call(1).operation, c.previous) << c.currentIndex;
    EXPECT_EQ(engine().Call(0).keyNumber, c.keyNumber);
    EXPECT_EQ(engine().Call(1).keyNumber, c.keyNumber);
    // For the first row this means that the -1 that was sent must not replace kNoCurrentIndex, or
    // the next step would switch to operation 24.
    EXPECT_EQ(file_->currentIndex, c.currentIndex);
  }
}

// First stores the -1 it was given as the current index, and that stored value makes Next choose
// 24 instead of 6.
TEST_F(RecordRetrievalTest, FirstWithoutIndexMakesNextStepWithoutIndex) {
  uint8_t record[16];
  CorvaneFileRecordRetrieveFirst(file_, -1, record, sizeof record, 0);
  CorvaneFileRecordRetrieveNext(file_, record, sizeof record, 0);
  EXPECT_EQ(engine().Call(1).operation, 24);
  EXPECT_EQ(engine().Call(1).keyNumber, -1);
}

// The result is the length the engine reports, 3, and not the 100 bytes offered. The buffer starts
// zeroed, so the three letters read as a C string.
TEST_F(RecordRetrievalTest, RecordComesStraightIntoTheCallersBufferWithItsLength) {
  engine().Enqueue(DataReply(0, {'r', 'e', 'c'}));
  char record[100] = {};
  EXPECT_EQ(CorvaneFileRecordRetrieveFirst(file_, 0, record, sizeof record, 0), 3);
  EXPECT_EQ(engine().Last().dataLength, 100u);
  EXPECT_STREQ(record, "rec");
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  EXPECT_EQ(file_->currentIndex, 0);
}

TEST_F(RecordRetrievalTest, StatusTwentyTwoReturnsTheLengthAndMovesTheIndex) {
  // The reply has a length of 10 but no bytes, which shows that the result comes from the reported
  // length. Status 22 is stored, yet the caller still gets a length instead of -1, so the status
  // has to be read to notice it.
  engine().Enqueue(DataReply(22, {}, 10));
  char record[10];
  EXPECT_EQ(CorvaneFileRecordRetrieveFirst(file_, 3, record, sizeof record, 0), 10);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 22);
  EXPECT_EQ(file_->currentIndex, 3);
}

// A failed retrieval must not change the index, because later Next and Previous calls choose their
// operation and key number by it.
TEST_F(RecordRetrievalTest, EngineFailureReturnsMinusOneStoresItAndKeepsTheIndex) {
  file_->currentIndex = 1;
  engine().Enqueue(DataReply(9, {}, 0));
  char record[10];
  EXPECT_EQ(CorvaneFileRecordRetrieveFirst(file_, 3, record, sizeof record, 0), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 9);
  EXPECT_EQ(file_->currentIndex, 1);
  // A later success stores 0 over it.
  engine().Enqueue(DataReply(0, {}, 4));
  EXPECT_EQ(CorvaneFileRecordRetrieveFirst(file_, 3, record, sizeof record, 0), 4);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
}

TEST_F(RecordRetrievalTest, NextOnFreshFileKeepsNoCurrentIndexWhateverTheOutcome) {
  char record[10];
  // Statuses 0 and 22 normally store the key number that was sent. On a fresh file that would be
  // -1, so the update has to leave this state alone; with 9 there is no update at all.
  for (int32_t status : {0, 22, 9}) {
    engine().EnqueueStatus(status);
    CorvaneFileRecordRetrieveNext(file_, record, sizeof record, 0);
    EXPECT_EQ(file_->currentIndex, kNoCurrentIndex);
  }
}

// Sizes up to 61440 are sent unchanged and larger ones are refused, not shortened. INT32_MIN
// covers the extreme negative value, which must be caught before the size is converted to
// unsigned.
TEST_F(RecordRetrievalTest, SizeClampsAtTheEngineBufferAndRejectsBeyond) {
  // Larger than every size in the table, so the sizes passed never exceed the real memory.
  std::vector<uint8_t> record(70000);
  const struct {
    int32_t size;
    bool sent;
  } cases[] = {{100, true}, {61439, true}, {61440, true}, {61441, false}, {-1, false}, {INT32_MIN, false}};
  for (const auto& c : cases) {
    engine().Reset();
    file_->lastStatusCode = 0;
    int32_t result = CorvaneFileRecordRetrieveFirst(file_, 0, record.data(), c.size, 0);
    if (c.sent) {
      ASSERT_EQ(engine().CallCount(), 1u) << c.size;
      EXPECT_EQ(engine().Last().dataLength, static_cast<uint32_t>(c.size));
    } else {
      EXPECT_EQ(engine().CallCount(), 0u) << c.size;
      EXPECT_EQ(result, -1);
      EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 2002) << c.size;
    }
  }
}

// The key buffer lives in the file and is not cleared between calls. First and Next therefore send
// "alpha" again, although neither takes a key.
TEST_F(RecordRetrievalTest, RetrieveCopiesTheCallersKeyAndPositionalOnesDoNot) {
  char record[8];
  CorvaneFileRecordRetrieve(file_, 1, 0, "alpha", 5, record, sizeof record, 0);
  EXPECT_EQ(engine().Last().keyText, "alpha");
  CorvaneFileRecordRetrieveFirst(file_, 0, record, sizeof record, 0);
  CorvaneFileRecordRetrieveNext(file_, record, sizeof record, 0);
  EXPECT_EQ(engine().Call(1).keyText, "alpha");
  EXPECT_EQ(engine().Call(2).keyText, "alpha");
}

// Each faulty call returns -1, stores its status and never reaches the
// engine; with several faults the first check decides.
TEST_F(RecordRetrievalTest, RejectsBadArgumentsInOrderAndStoresTheStatus) {
  UnopenedFile unopened;
  char record[8];
  // The order for a keyed retrieval is null key, comparison, client, then the rest.
  // NullKeyBeforeClient also passes comparison 9: a bad comparison on a file without a client
  // gives 2002, so its 2007 must come from the key check. A null buffer is accepted with size 0
  // alone, and then only with lock mode 0: with lock 1 it gives 2002, and with size 8 it gives
  // 2007.
  const struct {
    const char* name;
    std::function<int32_t(CorvaneFile*, CorvaneFile*)> call;
    bool onUnopened;
    int32_t stored;
  } cases[] = {
      {"NullKey",
       [&](CorvaneFile* f, CorvaneFile*) { return CorvaneFileRecordRetrieve(f, 1, 0, nullptr, 3, record, 8, 0); },
       false, 2007},
      {"NullKeyBeforeClient",
       [&](CorvaneFile*, CorvaneFile* u) { return CorvaneFileRecordRetrieve(u, 9, 0, nullptr, 3, record, 8, 9); }, true,
       2007},
      {"ComparisonNone", [&](CorvaneFile* f, CorvaneFile*) { return Retrieve(f, 0, 0, record, 8, 0); }, false, 2002},
      {"ComparisonNotEqual", [&](CorvaneFile* f, CorvaneFile*) { return Retrieve(f, 4, 0, record, 8, 0); }, false,
       2002},
      {"ComparisonLike", [&](CorvaneFile* f, CorvaneFile*) { return Retrieve(f, 7, 0, record, 8, 0); }, false, 2002},
      {"ComparisonNotLike", [&](CorvaneFile* f, CorvaneFile*) { return Retrieve(f, 8, 0, record, 8, 0); }, false, 2002},
      {"ComparisonBeforeClient", [&](CorvaneFile*, CorvaneFile* u) { return Retrieve(u, 4, 0, record, 8, 0); }, true,
       2002},
      {"NoClient", [&](CorvaneFile*, CorvaneFile* u) { return Retrieve(u, 1, 0, record, 8, 0); }, true, 2007},
      {"NoClientBeforeSize",
       [&](CorvaneFile*, CorvaneFile* u) { return CorvaneFileRecordRetrieveNext(u, record, -5, 9); }, true, 2007},
      {"NegativeKeyLength",
       [&](CorvaneFile* f, CorvaneFile*) { return CorvaneFileRecordRetrieve(f, 1, 0, "k", -1, record, 8, 0); }, false,
       2002},
      {"LockModeFive", [&](CorvaneFile* f, CorvaneFile*) { return CorvaneFileRecordRetrieveFirst(f, 0, record, 8, 5); },
       false, 2002},
      {"LockModeNegative",
       [&](CorvaneFile* f, CorvaneFile*) { return CorvaneFileRecordRetrieveLast(f, 0, record, 8, -1); }, false, 2002},
      {"KeyOnlyWithLock",
       [&](CorvaneFile* f, CorvaneFile*) { return CorvaneFileRecordRetrieveFirst(f, 0, nullptr, 0, 1); }, false, 2002},
      {"NullBufferWithRoom",
       [&](CorvaneFile* f, CorvaneFile*) { return CorvaneFileRecordRetrieveNext(f, nullptr, 8, 0); }, false, 2007},
  };
  for (const auto& c : cases) {
    engine().Reset();
    file_->lastStatusCode = 0;
    // Clearing this file too keeps a 2007 from an earlier row from satisfying the check of a later
    // one.
    unopened.get()->lastStatusCode = 0;
    EXPECT_EQ(c.call(file_, unopened.get()), -1) << c.name;
    CorvaneFile* target = c.onUnopened ? unopened.get() : file_;
    EXPECT_EQ(CorvaneFileGetLastStatusCode(target), c.stored) << c.name;
    EXPECT_EQ(engine().CallCount(), 0u) << c.name;
  }
}

// These calls return a length or -1, so with no file to hold a status the caller learns just that
// the call failed, not why.
TEST_F(RecordRetrievalTest, NullFileReturnsMinusOne) {
  char record[8];
  EXPECT_EQ(CorvaneFileRecordRetrieve(nullptr, 1, 0, "k", 1, record, 8, 0), -1);
  EXPECT_EQ(CorvaneFileRecordRetrieveFirst(nullptr, 0, record, 8, 0), -1);
  EXPECT_EQ(CorvaneFileRecordRetrieveLast(nullptr, 0, record, 8, 0), -1);
  EXPECT_EQ(CorvaneFileRecordRetrieveNext(nullptr, record, 8, 0), -1);
  EXPECT_EQ(CorvaneFileRecordRetrievePrevious(nullptr, record, 8, 0), -1);
  EXPECT_EQ(engine().CallCount(), 0u);
}

}  // namespace
}  // namespace corvane::testing
