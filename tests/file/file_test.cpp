// The file object and the keyed engine call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

#include "corvaneC.h"
#include "file/file.h"
#include "file/file_test_support.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using KeyedCallTest = FileTest;

TEST_F(KeyedCallTest, FreshlyOpenedFileHasNoCurrentIndexAndAnEmptyKeyBuffer) {
  EXPECT_EQ(file_->currentIndex, kNoCurrentIndex);
  EXPECT_EQ(file_->client, client_);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  EXPECT_TRUE(std::all_of(std::begin(file_->keyBuffer), std::end(file_->keyBuffer), [](uint8_t b) { return b == 0; }));
}

// The data pointer is passed through as it is, but the key is copied into the file's own buffer.
// The key length sent is that of the buffer, 255, and not the 3 given by the caller.
TEST_F(KeyedCallTest, SendsTheFileBlocksAndKeyLength255) {
  uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t length = sizeof data;
  ASSERT_EQ(InvokeFileEngine(file_, 12, data, &length, "abc", 3, 2), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 12);
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(call.dataBuffer, static_cast<void*>(data));
  EXPECT_EQ(call.dataLength, 8u);
  EXPECT_EQ(call.keyBuffer, static_cast<void*>(file_->keyBuffer));
  EXPECT_EQ(call.keyText, "abc");
  EXPECT_EQ(call.keyLength, 255);
  EXPECT_EQ(call.keyNumber, 2);
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
}

// The reply length comes back even with a failing status and is not cut to the 8 bytes offered, so
// callers must bound it themselves. Storing the status is also left to them.
TEST_F(KeyedCallTest, ReturnsTheReplyLengthAndLeavesTheStatusUnstored) {
  file_->lastStatusCode = 77;
  engine().Enqueue(DataReply(4, {}, 33));
  uint32_t length = 8;
  uint8_t data[8] = {};
  EXPECT_EQ(InvokeFileEngine(file_, 5, data, &length, nullptr, 0, 1), 4);
  EXPECT_EQ(length, 33u);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 77);
}

// How much of the caller's key lands in the key buffer, which was filled
// with 0xEE beforehand.
struct KeyCopyCase {
  int32_t keyLength;
  size_t copied;
};

void PrintTo(const KeyCopyCase& c, std::ostream* out) { *out << "key length " << c.keyLength; }

class KeyCopyTest : public FileTest, public ::testing::WithParamInterface<KeyCopyCase> {};

// Lengths around the limit show where copying stops: 300 is cut to 255, and 254 leaves the last
// byte at 0xEE, so no terminator or padding is written after a short key.
TEST_P(KeyCopyTest, CopiesAtMost255BytesAndKeepsTheRest) {
  std::memset(file_->keyBuffer, 0xEE, sizeof file_->keyBuffer);
  std::vector<uint8_t> key(300, 0x11);
  engine().captureFullKeyBuffer = true;
  ASSERT_EQ(InvokeFileEngine(file_, 55, nullptr, nullptr, key.data(), GetParam().keyLength, 0), 0);
  const std::vector<uint8_t>& sent = engine().Last().keyBytes;
  ASSERT_EQ(sent.size(), 255u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i], i < GetParam().copied ? 0x11 : 0xEE) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, KeyCopyTest,
                         ::testing::Values(KeyCopyCase{300, 255}, KeyCopyCase{255, 255}, KeyCopyCase{254, 254},
                                           KeyCopyCase{10, 10}, KeyCopyCase{0, 0}));

// The length of 40 is ignored when the key is null, so a key left by an earlier call is sent
// again.
TEST_F(KeyedCallTest, NullKeyLeavesTheKeyBufferAsItWas) {
  std::memcpy(file_->keyBuffer, "kept", 5);
  ASSERT_EQ(InvokeFileEngine(file_, 6, nullptr, nullptr, nullptr, 40, 0), 0);
  EXPECT_EQ(engine().Last().keyText, "kept");
}

// Only statuses 0 and 22 move the file to the request's index.
TEST_F(KeyedCallTest, CurrentIndexFollowsStatusesZeroAndTwentyTwoOnly) {
  // The rows build on each other, so their order matters. Status 4 with index 5 expects the 3 left
  // by the first row, and status 9 with -1 expects the 6 set by status 22.
  const struct {
    int32_t status;
    int32_t index;
    int32_t expectedIndex;
  } cases[] = {{0, 3, 3}, {4, 5, 3}, {22, 6, 6}, {9, -1, 6}, {0, -1, -1}, {22, 125, 125}};
  for (const auto& c : cases) {
    engine().EnqueueStatus(c.status);
    EXPECT_EQ(InvokeFileEngine(file_, 5, nullptr, nullptr, nullptr, 0, c.index), c.status);
    EXPECT_EQ(engine().Last().keyNumber, c.index);
    EXPECT_EQ(file_->currentIndex, c.expectedIndex) << "status " << c.status;
  }
}

// Unlike a -1 given by the caller, which can become current, kNoCurrentIndex is only translated to
// -1 for the engine. The current index stays at 4 even with statuses 0 and 22.
TEST_F(KeyedCallTest, IndexMinusSevenGoesOutAsMinusOneAndNeverBecomesCurrent) {
  file_->currentIndex = 4;
  for (int32_t status : {0, 22, 4}) {
    engine().EnqueueStatus(status);
    EXPECT_EQ(InvokeFileEngine(file_, 6, nullptr, nullptr, nullptr, 0, kNoCurrentIndex), status);
    EXPECT_EQ(engine().Last().keyNumber, -1);
    EXPECT_EQ(file_->currentIndex, 4);
  }
}

// The client is checked before the key is copied, so the unopened file's buffer stays zero. Its
// 2007 is stored, whereas a null file can only return it, and asking a null file for its last
// status gives 2007 as well.
TEST_F(KeyedCallTest, RefusesNullFileAndFileWithoutClient) {
  EXPECT_EQ(InvokeFileEngine(nullptr, 5, nullptr, nullptr, "k", 1, 0), 2007);
  UnopenedFile unopened;
  EXPECT_EQ(InvokeFileEngine(unopened.get(), 5, nullptr, nullptr, "k", 1, 0), 2007);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(unopened.get()), 2007);
  EXPECT_EQ(unopened.get()->keyBuffer[0], 0) << "key copied into a file without client";
  EXPECT_EQ(engine().CallCount(), 0u);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(nullptr), 2007);
}

}  // namespace
}  // namespace corvane::testing
