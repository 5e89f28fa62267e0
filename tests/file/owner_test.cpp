/*
 * Checks two requests that go to the engine outside the keyed call: setting or removing a file's
 * owner name, and unlocking one cursor position. The fixture first gives the file a known index
 * and key buffer, and the tests that reach the engine through the fixture's file mostly end by
 * checking that both survived. The recording engine is loaded with a status, the API is called,
 * and the recorded call is compared field by field. An engine status comes back as the return
 * value but is not stored in the file, whereas a missing file, client or text gives 2007, stored
 * where a file exists to hold it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corvaneC.h"
#include "file/file.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

class OwnerTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    // The index and the fill byte are values that a fresh file would not be expected to hold, so
    // any write by the calls under test shows up.
    file_->currentIndex = 3;
    std::memset(file_->keyBuffer, 'k', sizeof file_->keyBuffer);
  }
  // Neither request goes through the keyed call.
  void ExpectIndexAndKeyBufferUntouched() {
    EXPECT_EQ(file_->currentIndex, 3);
    for (uint8_t byte : file_->keyBuffer) ASSERT_EQ(byte, 'k');
  }
};

// Modes 1 to 4 are sent as key numbers 0 to 3. A long name adds 17000 to the operation, so 29
// becomes 17029.
TEST_F(OwnerTest, SetOwnerSendsTheModesKeyNumberAndTheChosenOperation) {
  const char* name = "secret12";
  const char* second = "second text";
  for (CorvaneOwnerMode mode = 1; mode <= 4; ++mode) {
    // The value -5 shows that any nonzero flag selects the long form, not just 1.
    for (int32_t longName : {0, 1, -5}) {
      engine().Reset();
      engine().EnqueueStatus(50);
      EXPECT_EQ(CorvaneFileSetOwner(file_, mode, name, second, longName), 50);
      ASSERT_EQ(engine().CallCount(), 1u);
      const RecordedCall& call = engine().Last();
      EXPECT_EQ(call.operation, longName != 0 ? 17029 : 29) << mode << " " << longName;
      EXPECT_EQ(call.keyNumber, mode - 1);
      EXPECT_EQ(call.positionBlock, file_);
      EXPECT_EQ(call.dataBuffer, name);
      // The length counts the terminator: eight characters plus one zero byte.
      EXPECT_EQ(call.dataLength, 9u);
      EXPECT_EQ(std::string(call.data.begin(), call.data.end()), std::string("secret12", 9));
      EXPECT_EQ(call.keyBuffer, second);  // passed unchanged
      EXPECT_EQ(call.keyLength, 255);
      EXPECT_EQ(call.clientBlock, client_);
    }
  }
  // Every call above returned 50, yet the stored status is still 0.
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  ExpectIndexAndKeyBufferUntouched();
}

// Mode 0 switches to operation 30 before the texts are checked, so null pointers are accepted and
// the long-name flag has no effect.
TEST_F(OwnerTest, ModeZeroRemovesTheOwnerLookingAtNothingElse) {
  engine().EnqueueStatus(51);
  EXPECT_EQ(CorvaneFileSetOwner(file_, 0, nullptr, nullptr, 1), 51);
  ASSERT_EQ(engine().CallCount(), 1u);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 30);
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.dataBuffer, nullptr);
  EXPECT_EQ(call.dataLength, 0u);
  EXPECT_EQ(call.keyBuffer, nullptr);
  EXPECT_EQ(call.positionBlock, file_);
  EXPECT_EQ(call.clientBlock, client_);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  ExpectIndexAndKeyBufferUntouched();
}

// The limit includes the terminator: 61439 characters make 61440 bytes, which still fit. One more
// character is refused with 2002 before the engine is reached, so the call count stays at 1.
TEST_F(OwnerTest, OwnerNameMayHoldUpTo61439Characters) {
  const std::string longest(61439, 'o');
  EXPECT_EQ(CorvaneFileSetOwner(file_, 2, longest.c_str(), "", 1), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  EXPECT_EQ(engine().Last().dataLength, 61440u);
  const std::string tooLong(61440, 'o');
  EXPECT_EQ(CorvaneFileSetOwner(file_, 2, tooLong.c_str(), "", 1), 2002);
  EXPECT_EQ(engine().CallCount(), 1u);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
}

// Checks run file, client, name, second text, name length, mode; only the
// pointer checks store their 2007.
TEST_F(OwnerTest, RefusesInCheckOrderStoringOnlyPointerFaults) {
  struct Case {
    CorvaneOwnerMode mode;
    const char* name;
    const char* second;
    CorvaneStatusCode status;
    CorvaneStatusCode stored;
  };
  // The rows with two faults show that the pointers are checked before the mode: mode 5 with a
  // null name gives 2007, while mode 5 with both texts present gives 2002 and leaves the stored
  // status at 0.
  const Case cases[] = {
      {5, "owner", "", 2002, 0},    {-1, "owner", "", 2002, 0},        {5, nullptr, "", 2007, 2007},
      {1, nullptr, "", 2007, 2007}, {1, "owner", nullptr, 2007, 2007}, {7, "owner", nullptr, 2007, 2007},
  };
  for (const Case& c : cases) {
    file_->lastStatusCode = 0;
    EXPECT_EQ(CorvaneFileSetOwner(file_, c.mode, c.name, c.second, 0), c.status) << c.mode;
    EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), c.stored) << c.mode;
  }
  EXPECT_EQ(engine().CallCount(), 0u);
}

TEST_F(OwnerTest, NullFileAndFileWithoutClient) {
  // Mode 0 is included because its shortcut must not skip the file and client checks; mode 5 shows
  // that those checks also come before the mode check.
  for (CorvaneOwnerMode mode : {0, 1, 5}) {
    EXPECT_EQ(CorvaneFileSetOwner(nullptr, mode, "owner", "", 0), 2007);
    CorvaneFile unopened{};
    EXPECT_EQ(CorvaneFileSetOwner(&unopened, mode, "owner", "", 0), 2007);
    EXPECT_EQ(unopened.lastStatusCode, 2007);
  }
  EXPECT_EQ(CorvaneFileUnlockCursorPosition(nullptr, 5), 2007);
  CorvaneFile unopened{};
  EXPECT_EQ(CorvaneFileUnlockCursorPosition(&unopened, 5), 2007);
  EXPECT_EQ(unopened.lastStatusCode, 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
}

// The position is cut to four bytes without a range check: 0x100000005 is sent as 5, the same as
// position 5, and -1 becomes 0xFFFFFFFF.
TEST_F(OwnerTest, UnlockSendsTheLow32BitsOfThePosition) {
  struct Case {
    int64_t position;
    uint32_t sent;
  };
  const Case cases[] = {
      {5, 5}, {0x100000005LL, 5}, {0xFFFFFFFFLL, 0xFFFFFFFFu}, {0x12345678ABCDEF01LL, 0xABCDEF01u}, {-1, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    engine().Reset();
    engine().EnqueueStatus(81);
    EXPECT_EQ(CorvaneFileUnlockCursorPosition(file_, c.position), 81);
    ASSERT_EQ(engine().CallCount(), 1u);
    const RecordedCall& call = engine().Last();
    EXPECT_EQ(call.operation, 27);
    EXPECT_EQ(call.keyNumber, -1);
    EXPECT_EQ(call.dataLength, 4u);
    EXPECT_EQ(GetU32(call.data, 0), c.sent) << c.position;
    EXPECT_EQ(call.keyBuffer, nullptr);
    EXPECT_EQ(call.positionBlock, file_);
    EXPECT_EQ(call.clientBlock, client_);
  }
  // The status 81 was returned on each pass but, as with the owner calls, not stored.
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  ExpectIndexAndKeyBufferUntouched();
}

}  // namespace
}  // namespace corvane::testing
