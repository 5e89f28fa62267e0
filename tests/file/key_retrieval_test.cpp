// Key retrieval: key-only operations, the stored status, the key buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "corvaneC.h"
#include "file/file.h"
#include "file/file_test_support.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using KeyRetrievalTest = FileTest;

using KeyCall = std::function<CorvaneStatusCode(CorvaneFile*, const void* key, int32_t length)>;

// One API call with the operation and key number the engine must receive for it. The lambda fixes
// the comparison and index, so the test loop supplies just the file, key and length.
struct KeyOperationCase {
  const char* name;
  KeyCall call;
  int32_t operation;
  int32_t keyNumber;  // with the file's current index at 9
};

// The comparison codes do not map in numeric order: 2 gives 58, 3 gives 60 and 5 gives 59. Indexes
// -1 and 200 go out as given, so these calls do not range-check the index. First with index -1
// still sends 62, unlike the record form, which changes its operation for -1.
const KeyOperationCase kKeyOperationCases[] = {
    {"Equal", [](CorvaneFile* f, const void* k, int32_t n) { return CorvaneFileKeyRetrieve(f, 1, 2, k, n); }, 55, 2},
    {"Greater", [](CorvaneFile* f, const void* k, int32_t n) { return CorvaneFileKeyRetrieve(f, 2, 2, k, n); }, 58, 2},
    {"Less", [](CorvaneFile* f, const void* k, int32_t n) { return CorvaneFileKeyRetrieve(f, 3, 2, k, n); }, 60, 2},
    {"GreaterOrEqual", [](CorvaneFile* f, const void* k, int32_t n) { return CorvaneFileKeyRetrieve(f, 5, -1, k, n); },
     59, -1},
    {"LessOrEqual", [](CorvaneFile* f, const void* k, int32_t n) { return CorvaneFileKeyRetrieve(f, 6, 200, k, n); },
     61, 200},
    {"First", [](CorvaneFile* f, const void* k, int32_t n) { return CorvaneFileKeyRetrieveFirst(f, 0, k, n); }, 62, 0},
    {"FirstWithoutIndex",
     [](CorvaneFile* f, const void* k, int32_t n) { return CorvaneFileKeyRetrieveFirst(f, -1, k, n); }, 62, -1},
    {"Last", [](CorvaneFile* f, const void* k, int32_t n) { return CorvaneFileKeyRetrieveLast(f, 4, k, n); }, 63, 4},
    {"Next", [](CorvaneFile* f, const void* k, int32_t n) { return CorvaneFileKeyRetrieveNext(f, k, n); }, 56, 9},
    {"Previous", [](CorvaneFile* f, const void* k, int32_t n) { return CorvaneFileKeyRetrievePrevious(f, k, n); }, 57,
     9},
};

// The rows run on one shared file, so the index and stored status are set again for each row;
// otherwise a row would start with what the row before it left behind.
TEST_F(KeyRetrievalTest, EachSendsItsKeyOnlyOperationWithoutDataBuffer) {
  for (const KeyOperationCase& c : kKeyOperationCases) {
    engine().Reset();
    file_->currentIndex = 9;
    // Starting from 1 makes the later check for 0 meaningful: the call has to store its success
    // over an older status.
    file_->lastStatusCode = 1;
    EXPECT_EQ(c.call(file_, "key", 3), 0) << c.name;
    ASSERT_EQ(engine().CallCount(), 1u) << c.name;
    const RecordedCall& call = engine().Last();
    EXPECT_EQ(call.operation, c.operation) << c.name;
    EXPECT_EQ(call.keyNumber, c.keyNumber) << c.name;
    EXPECT_EQ(call.dataBuffer, nullptr) << c.name;
    EXPECT_EQ(call.dataLength, 0u) << c.name;
    EXPECT_EQ(call.keyText, "key") << c.name;
    EXPECT_EQ(call.positionBlock, static_cast<void*>(file_)) << c.name;
    EXPECT_EQ(call.clientBlock, static_cast<void*>(client_)) << c.name;
    EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0) << c.name;
    // After a success the file keeps the key number that was sent. Next and Previous send the
    // current 9, so for them it stays 9.
    EXPECT_EQ(file_->currentIndex, c.keyNumber) << c.name;
  }
}

// Status 22 counts as a positioned result here, just as 0 does, although it is still returned and
// stored as 22.
TEST_F(KeyRetrievalTest, EngineStatusIsReturnedAndStoredAndOnlyZeroOrTwentyTwoMoveTheIndex) {
  const struct {
    int32_t status;
    int32_t expectedIndex;
  } cases[] = {{4, 1}, {9, 1}, {22, 6}, {0, 6}};
  // The index is set once and carried through the rows, so their order matters. Statuses 4 and 9
  // must leave 1 in place, 22 then moves it to the requested 6, and 0 ends on 6 as well.
  file_->currentIndex = 1;
  for (const auto& c : cases) {
    engine().EnqueueStatus(c.status);
    EXPECT_EQ(CorvaneFileKeyRetrieveLast(file_, 6, "k", 1), c.status);
    EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), c.status);
    EXPECT_EQ(file_->currentIndex, c.expectedIndex) << c.status;
  }
}

// A fresh file sends key number -1 but must not store that -1. In the file, -1 means stepping
// without an index, which would make a later record Next choose another operation.
TEST_F(KeyRetrievalTest, NextOnFreshFileSendsMinusOneAndKeepsNoCurrentIndex) {
  EXPECT_EQ(CorvaneFileKeyRetrieveNext(file_, "k", 1), 0);
  EXPECT_EQ(engine().Last().operation, 56);
  EXPECT_EQ(engine().Last().keyNumber, -1);
  EXPECT_EQ(file_->currentIndex, kNoCurrentIndex);
}

// The key travels through the file's own buffer in both directions: the caller's key is copied in,
// and the engine's answer overwrites that copy. This is why the API can take the key as const.
TEST_F(KeyRetrievalTest, EnginesKeyStaysInTheFileAndTheCallersKeyIsUntouched) {
  Reply reply;
  // The trailing 0 ends the returned key, so the buffer can be compared as a C string even though
  // "wanted" was in it before.
  reply.key = std::vector<uint8_t>{'f', 'o', 'u', 'n', 'd', 0};
  engine().Enqueue(reply);
  char key[8] = "wanted";
  EXPECT_EQ(CorvaneFileKeyRetrieveLast(file_, 0, key, sizeof key), 0);
  EXPECT_EQ(engine().Last().keyText, "wanted");
  EXPECT_STREQ(key, "wanted");
  EXPECT_STREQ(reinterpret_cast<const char*>(file_->keyBuffer), "found");
}

// A key longer than 255 bytes is cut without an error: of the 300 bytes passed, 255 arrive and the
// status is still 0.
TEST_F(KeyRetrievalTest, CopiesAtMost255KeyBytesAndNothingForLengthZero) {
  std::vector<uint8_t> key(300, 0x41);
  engine().captureFullKeyBuffer = true;
  EXPECT_EQ(CorvaneFileKeyRetrieve(file_, 1, 0, key.data(), 300), 0);
  EXPECT_EQ(engine().Last().keyBytes, std::vector<uint8_t>(255, 0x41));
  // These bytes differ from the 0x41 bytes left by the first call, so a stray copy would show.
  // With length 0 the buffer keeps its old content, and that is what the engine receives.
  const uint8_t other[4] = {0x42, 0x42, 0x42, 0x42};
  EXPECT_EQ(CorvaneFileKeyRetrieveFirst(file_, 0, other, 0), 0);
  EXPECT_EQ(engine().Last().keyBytes, std::vector<uint8_t>(255, 0x41));
}

// Several rows carry two faults to pin the order: null key, comparison, client, key length. For
// example, a null key with comparison 4 gives 2007, while comparison 4 on a file without a client
// gives 2002.
TEST_F(KeyRetrievalTest, RejectsBadArgumentsInOrderStoringTheStatus) {
  UnopenedFile unopened;
  const struct {
    const char* name;
    std::function<CorvaneStatusCode(CorvaneFile* opened, CorvaneFile* unopened)> call;
    bool onUnopened;
    int32_t status;
  } cases[] = {
      {"NullKey", [](CorvaneFile* f, CorvaneFile*) { return CorvaneFileKeyRetrieveFirst(f, 0, nullptr, 0); }, false,
       2007},
      {"NullKeyNext", [](CorvaneFile* f, CorvaneFile*) { return CorvaneFileKeyRetrieveNext(f, nullptr, 3); }, false,
       2007},
      {"NullKeyBeforeComparison",
       [](CorvaneFile* f, CorvaneFile*) { return CorvaneFileKeyRetrieve(f, 4, 0, nullptr, 3); }, false, 2007},
      {"ComparisonNone", [](CorvaneFile* f, CorvaneFile*) { return CorvaneFileKeyRetrieve(f, 0, 0, "k", 1); }, false,
       2002},
      {"ComparisonNotEqual", [](CorvaneFile* f, CorvaneFile*) { return CorvaneFileKeyRetrieve(f, 4, 0, "k", 1); },
       false, 2002},
      {"ComparisonLike", [](CorvaneFile* f, CorvaneFile*) { return CorvaneFileKeyRetrieve(f, 7, 0, "k", 1); }, false,
       2002},
      {"ComparisonNotLike", [](CorvaneFile* f, CorvaneFile*) { return CorvaneFileKeyRetrieve(f, 8, 0, "k", 1); }, false,
       2002},
      {"ComparisonBeforeClient", [](CorvaneFile*, CorvaneFile* u) { return CorvaneFileKeyRetrieve(u, 4, 0, "k", 1); },
       true, 2002},
      {"NoClient", [](CorvaneFile*, CorvaneFile* u) { return CorvaneFileKeyRetrievePrevious(u, "k", 1); }, true, 2007},
      {"NoClientBeforeKeyLength",
       [](CorvaneFile*, CorvaneFile* u) { return CorvaneFileKeyRetrieveLast(u, 0, "k", -1); }, true, 2007},
      {"NegativeKeyLength", [](CorvaneFile* f, CorvaneFile*) { return CorvaneFileKeyRetrieveLast(f, 0, "k", -1); },
       false, 2002},
  };
  for (const auto& c : cases) {
    engine().Reset();
    // Both files are cleared, because a status left by an earlier row could otherwise pass for one
    // stored by this row.
    file_->lastStatusCode = 0;
    unopened.get()->lastStatusCode = 0;
    EXPECT_EQ(c.call(file_, unopened.get()), c.status) << c.name;
    // The status is stored in the file that was passed in, even when that file has no client.
    CorvaneFile* target = c.onUnopened ? unopened.get() : file_;
    EXPECT_EQ(CorvaneFileGetLastStatusCode(target), c.status) << c.name;
    EXPECT_EQ(engine().CallCount(), 0u) << c.name;
  }
}

// Without a file there is nowhere to store a status, so the return value is the sole report of the
// fault.
TEST_F(KeyRetrievalTest, NullFileGives2007WithoutACall) {
  EXPECT_EQ(CorvaneFileKeyRetrieve(nullptr, 1, 0, "k", 1), 2007);
  EXPECT_EQ(CorvaneFileKeyRetrieveFirst(nullptr, 0, "k", 1), 2007);
  EXPECT_EQ(CorvaneFileKeyRetrieveLast(nullptr, 0, "k", 1), 2007);
  EXPECT_EQ(CorvaneFileKeyRetrieveNext(nullptr, "k", 1), 2007);
  EXPECT_EQ(CorvaneFileKeyRetrievePrevious(nullptr, "k", 1), 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
}

}  // namespace
}  // namespace corvane::testing
