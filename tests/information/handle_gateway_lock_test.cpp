/*
 * Checks the accessors for the conflict, handle, gateway, lock owner and referential integrity
 * replies held in a CorvaneFileInformation. A test writes raw bytes into info_ at a reply's
 * offset, calls the accessor and compares the result, so the tables also record where a field
 * lies, how wide it is and what a null object gives. Numbers, flags and enumerations go through
 * the fixture's shared check loops; the three text fields have their own table because their
 * accessors fill a caller's buffer. Rows of one test share info_, so the fixture's loops refill
 * the replies before placing the next field.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "information/information_fixture.h"

namespace corvane::testing {
namespace {

using HandleGatewayLockTest = InformationTest;

// The bytes F1 E2 D3 C4 stand out from the 0xA5 background, so a wrong offset or width changes the
// result. A 16-bit field reads as 0xE2F1 = 58097, a plain 32-bit one as the negative -992746767,
// and the two cursor positions as the positive 3302220529. The null result differs by accessor: -7
// for the two indexes, 2007 for the two lock owner identifiers and -1 for the rest.
TEST_F(HandleGatewayLockTest, NumberAccessorsReadTheirFieldWidenedWithZeros) {
  CheckNumbers({
      {"ConflictCursorPosition", Widened<CorvaneFileInformationGetDuplicateRecordConflictCursorPosition>,
       kConflictAt + 0, 4, kRead32Widened, -1},
      {"ConflictIndex", Widened<CorvaneFileInformationGetDuplicateRecordConflictIndex>, kConflictAt + 4, 2, kRead16,
       -7},
      {"Identifier", Widened<CorvaneFileInformationGetIdentifier>, kHandleAt + 0, 4, kRead32, -1},
      {"HandleCount", Widened<CorvaneFileInformationGetHandleCount>, kHandleAt + 4, 4, kRead32, -1},
      {"OpenTimestamp", Widened<CorvaneFileInformationGetOpenTimestamp>, kHandleAt + 8, 4, kRead32, -1},
      {"UsageCount", Widened<CorvaneFileInformationGetUsageCount>, kHandleAt + 12, 4, kRead32, -1},
      {"GatewayMajorVersion", Widened<CorvaneFileInformationGetGatewayMajorVersion>, kGatewayAt + 0, 2, kRead16, -1},
      {"GatewayMinorVersion", Widened<CorvaneFileInformationGetGatewayMinorVersion>, kGatewayAt + 2, 2, kRead16, -1},
      {"GatewayPatchLevel", Widened<CorvaneFileInformationGetGatewayPatchLevel>, kGatewayAt + 4, 2, kRead16, -1},
      {"GatewayPlatform", Widened<CorvaneFileInformationGetGatewayPlatform>, kGatewayAt + 6, 2, kRead16, -1},
      {"LockOwnerServiceAgentIdentifier", Widened<CorvaneFileInformationGetLockOwnerServiceAgentIdentifier>,
       kLockOwnerAt + 12, 2, kRead16, 2007},
      {"LockOwnerClientIdentifier", Widened<CorvaneFileInformationGetLockOwnerClientIdentifier>, kLockOwnerAt + 14, 2,
       kRead16, 2007},
      {"LockOwnerTimeInTransaction", Widened<CorvaneFileInformationGetLockOwnerTimeInTransaction>, kLockOwnerAt + 20, 4,
       kRead32, -1},
      {"LockOwnerIndex", Widened<CorvaneFileInformationGetLockOwnerIndex>, kLockOwnerAt + 24, 4, kRead32, -7},
      {"LockOwnerTransactionLevel", Widened<CorvaneFileInformationGetLockOwnerTransactionLevel>, kLockOwnerAt + 28, 4,
       kRead32, -1},
      {"IntegrityOperationCode", Widened<CorvaneFileInformationGetReferentialIntegrityOperationCode>,
       kIntegrityAt + 255, 4, kRead32, -1},
      {"IntegrityCursorPosition", Widened<CorvaneFileInformationGetReferentialIntegrityCursorPosition>,
       kIntegrityAt + 259, 4, kRead32Widened, -1},
  });
}

// Sign extension would turn this into -1. As the value stays within 0 to 65535, it cannot be
// mistaken for the null result of -7.
TEST_F(HandleGatewayLockTest, ConflictIndexOfAllOnesIs65535) {
  Put(kConflictAt + 4, 2, 0xFFFF);
  EXPECT_EQ(CorvaneFileInformationGetDuplicateRecordConflictIndex(info_), 65535);
}

TEST_F(HandleGatewayLockTest, FlagAccessorsTestTheirBit) {
  // Bits 0x0160 of this word, and 0x0002, 0x0020, 0x0700 and 0xC000 of the lock word, are left to
  // the next test, where several bits together pick one value.
  const size_t handleFlags = kHandleAt + 16;
  const size_t lockFlags = kLockOwnerAt + 16;
  CheckFlags({
      {"ExplicitLocks", Widened<CorvaneFileInformationGetExplicitLocks>, handleFlags, 4, 0x0001},
      {"ClientTransactions", Widened<CorvaneFileInformationGetClientTransactions>, handleFlags, 4, 0x0002},
      {"ReadOnly", Widened<CorvaneFileInformationGetReadOnly>, handleFlags, 4, 0x0004},
      {"ContinuousOperation", Widened<CorvaneFileInformationGetContinuousOperation>, handleFlags, 4, 0x0008},
      {"IntegrityConstraints", Widened<CorvaneFileInformationGetReferentialIntegrityConstraints>, handleFlags, 4,
       0x0010},
      {"WrongOwner", Widened<CorvaneFileInformationGetWrongOwner>, handleFlags, 4, 0x0080},
      {"ImplicitLock", Widened<CorvaneFileInformationGetLockOwnerImplicitLock>, lockFlags, 4, 0x0001},
      {"FileLock", Widened<CorvaneFileInformationGetLockOwnerFileLock>, lockFlags, 4, 0x0010},
      {"RecordLock", Widened<CorvaneFileInformationGetLockOwnerRecordLock>, lockFlags, 4, 0x0040},
      {"SameProcess", Widened<CorvaneFileInformationGetLockOwnerSameProcess>, lockFlags, 4, 0x0800},
      {"WriteNoWait", Widened<CorvaneFileInformationGetLockOwnerWriteNoWait>, lockFlags, 4, 0x1000},
      {"WriteHold", Widened<CorvaneFileInformationGetLockOwnerWriteHold>, lockFlags, 4, 0x2000},
  });
}

// Two of these accessors depend on a gate bit. Without 0x0002 the lock mode is 0 even with 0xC000
// set; with it, those two bits select 1 to 4. Without 0x0020 the page lock type is 0 even with
// 0x0700 set; with it, 0x0700, 0x0600 and 0x0400 give 1, 2 and 3, and no bit of 0x0700 gives -7.
TEST_F(HandleGatewayLockTest, OwnerLockModeAndPageLockPatterns) {
  auto owner = CorvaneFileInformationGetOwnerMode;
  auto lockMode = CorvaneFileInformationGetLockOwnerExplicitLockMode;
  auto pageLock = CorvaneFileInformationGetLockOwnerPageLockType;
  const size_t handleFlags = kHandleAt + 16;
  const size_t lockFlags = kLockOwnerAt + 16;
  // The row 0xFFFFFEBF sets every bit but 0x0140, so of the owner bits only 0x0020 remains and the
  // result is 1.
  CheckEnumerations({
      {"OwnerMode", owner, handleFlags, 4, 0x0000, 0},
      {"OwnerMode", owner, handleFlags, 4, 0x0020, 1},
      {"OwnerMode", owner, handleFlags, 4, 0x0040, 2},
      {"OwnerMode", owner, handleFlags, 4, 0x0120, 3},
      {"OwnerMode", owner, handleFlags, 4, 0x0140, 4},
      {"OwnerMode", owner, handleFlags, 4, 0xFFFFFEBFu, 1},  // bits outside 0x0160 ignored
      {"OwnerMode", owner, handleFlags, 4, 0x0060, -7},
      {"OwnerMode", owner, handleFlags, 4, 0x0100, -7},
      {"OwnerMode", owner, handleFlags, 4, 0x0160, -7},
      {"ExplicitLockMode", lockMode, lockFlags, 4, 0xC000, 0},
      {"ExplicitLockMode", lockMode, lockFlags, 4, 0x0002, 1},
      {"ExplicitLockMode", lockMode, lockFlags, 4, 0x4002, 2},
      {"ExplicitLockMode", lockMode, lockFlags, 4, 0x8002, 3},
      {"ExplicitLockMode", lockMode, lockFlags, 4, 0xC002, 4},
      {"PageLockType", pageLock, lockFlags, 4, 0x0700, 0},
      {"PageLockType", pageLock, lockFlags, 4, 0x0720, 1},
      {"PageLockType", pageLock, lockFlags, 4, 0x0620, 2},
      {"PageLockType", pageLock, lockFlags, 4, 0x0420, 3},
      {"PageLockType", pageLock, lockFlags, 4, 0x0020, -7},
      {"PageLockType", pageLock, lockFlags, 4, 0xFFFFF8FFu, -7},
  });
}

// ---------------------------------------------------------------------------
// The three fixed-length text fields.

struct TextField {
  const char* name;
  NameReader read;
  size_t at;
  // Width of the field in bytes, and also the smallest buffer size its accessor accepts.
  int32_t length;
};

const TextField kTextFields[] = {
    {"GatewayName", CorvaneFileInformationGetGatewayName, kGatewayAt + 8, 64},
    {"LockOwnerName", CorvaneFileInformationGetLockOwnerName, kLockOwnerAt + 40, 64},
    {"IntegrityFileName", CorvaneFileInformationGetReferentialIntegrityFileName, kIntegrityAt + 0, 255},
};

TEST_F(HandleGatewayLockTest, TextFieldKeepsAtMostLengthLessOneCharacters) {
  for (const TextField& field : kTextFields) {
    SCOPED_TRACE(field.name);
    Fill(0);
    // With no NUL to stop at, the copy fills the whole length and the terminator takes the last
    // place: 63 characters from a 64-byte field, 254 from the 255-byte one.
    std::memset(Bytes() + field.at, 'n', field.length);  // no NUL in the field
    char buffer[400];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(field.read(info_, buffer, field.length), 0);
    EXPECT_EQ(info_->lastStatusCode, 0);
    EXPECT_EQ(std::string(buffer), std::string(field.length - 1, 'n'));

    // A larger buffer: the field is copied and padded, the rest untouched.
    PutBytes(field.at, std::string("ab\0cd", 5));
    // The field now holds "ab", a NUL, "cd" and leftover 'n' bytes. Finding only NULs from index 2
    // on shows that nothing behind the first NUL is copied.
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(field.read(info_, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "ab");
    for (int32_t i = 2; i < field.length; ++i) ASSERT_EQ(buffer[i], '\0') << i;
    EXPECT_EQ(buffer[field.length], '#');
  }
}

TEST_F(HandleGatewayLockTest, TextFieldRefusesSmallBuffersAndNullPointers) {
  for (const TextField& field : kTextFields) {
    SCOPED_TRACE(field.name);
    char buffer[400];
    std::memset(buffer, '#', sizeof buffer);
    info_->lastStatusCode = 0;
    // One byte less than the field is refused whatever the text in it, and a refused call leaves
    // the buffer as it was.
    EXPECT_EQ(field.read(info_, buffer, field.length - 1), 2002);
    EXPECT_EQ(info_->lastStatusCode, 2002);
    EXPECT_EQ(field.read(info_, buffer, -1), 2002);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(field.read(info_, nullptr, field.length), 2007);
    EXPECT_EQ(info_->lastStatusCode, 2007);
    // Cleared so that the next check can show that a call on a null object reports 2007 by its
    // return value alone.
    info_->lastStatusCode = 0;
    EXPECT_EQ(field.read(nullptr, buffer, field.length), 2007);
    EXPECT_EQ(info_->lastStatusCode, 0);
  }
}

}  // namespace
}  // namespace corvane::testing
