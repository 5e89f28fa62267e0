/*
 * Checks the accessors of the security reply: flag bits in two parallel words, a permission word,
 * and five names of variable length. The reply starts with those three 32-bit words, then five
 * 16-bit lengths from +12 to +21, then the name bytes from +22 without separators. A name's
 * position is therefore the sum of the lengths before it, which is why the name tests write
 * lengths and bytes together and then push the lengths up to the end of the reply. Flags and
 * permissions use the fixture's CheckFlags, while the names are read through the kNames table in
 * the order in which the reply stores them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "information/information_fixture.h"

namespace corvane::testing {
namespace {

using SecurityTest = InformationTest;

// The three words lie side by side, 4 bytes each, so a read at a neighbour's offset still gives a
// plausible word. The tests have to tell them apart by content.
constexpr size_t kHandleWord = kSecurityAt + 0;
constexpr size_t kDatabaseWord = kSecurityAt + 4;
constexpr size_t kPermissions = kSecurityAt + 8;

// Both words use the same twelve masks, so only the offset separates a handle accessor from its
// database twin. CheckFlags catches a swap both ways: with one bit set in an otherwise zero object
// the other word reads 0, and with only this mask cleared in an object full of ones the other word
// reads 1.
TEST_F(SecurityTest, SecurityFlagAccessorsTestTheirBitInTheirWord) {
  CheckFlags({
      {"HandleTrusted", Widened<CorvaneFileInformationGetSecurityHandleTrusted>, kHandleWord, 4, 0x0001},
      {"HandleImplicit", Widened<CorvaneFileInformationGetSecurityHandleImplicit>, kHandleWord, 4, 0x0002},
      {"HandleExplicit", Widened<CorvaneFileInformationGetSecurityHandleExplicit>, kHandleWord, 4, 0x0004},
      {"HandleAuthentication", Widened<CorvaneFileInformationGetSecurityHandleAuthenticationByDatabase>, kHandleWord, 4,
       0x0008},
      {"HandleAuthorization", Widened<CorvaneFileInformationGetSecurityHandleAuthorizationByDatabase>, kHandleWord, 4,
       0x0010},
      {"HandleNamedPipe", Widened<CorvaneFileInformationGetSecurityHandleWindowsNamedPipe>, kHandleWord, 4, 0x0020},
      {"HandleWorkgroup", Widened<CorvaneFileInformationGetSecurityHandleWorkgroup>, kHandleWord, 4, 0x0040},
      {"HandleCvpasswd", Widened<CorvaneFileInformationGetSecurityHandleCvpasswd>, kHandleWord, 4, 0x0080},
      {"HandlePAM", Widened<CorvaneFileInformationGetSecurityHandlePAM>, kHandleWord, 4, 0x0100},
      {"HandleRTSSComplete", Widened<CorvaneFileInformationGetSecurityHandleRTSSComplete>, kHandleWord, 4, 0x0200},
      {"HandleRTSSPreauthorized", Widened<CorvaneFileInformationGetSecurityHandleRTSSPreauthorized>, kHandleWord, 4,
       0x0400},
      {"HandleRTSSDisabled", Widened<CorvaneFileInformationGetSecurityHandleRTSSDisabled>, kHandleWord, 4, 0x0800},
      {"DatabaseTrusted", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseTrusted>, kDatabaseWord, 4, 0x0001},
      {"DatabaseImplicit", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseImplicit>, kDatabaseWord, 4, 0x0002},
      {"DatabaseExplicit", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseExplicit>, kDatabaseWord, 4, 0x0004},
      {"DatabaseAuthentication", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseAuthenticationByDatabase>,
       kDatabaseWord, 4, 0x0008},
      {"DatabaseAuthorization", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseAuthorizationByDatabase>,
       kDatabaseWord, 4, 0x0010},
      {"DatabaseNamedPipe", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseWindowsNamedPipe>, kDatabaseWord, 4,
       0x0020},
      {"DatabaseWorkgroup", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseWorkgroup>, kDatabaseWord, 4,
       0x0040},
      {"DatabaseCvpasswd", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseCvpasswd>, kDatabaseWord, 4, 0x0080},
      {"DatabasePAM", Widened<CorvaneFileInformationGetSecurityCurrentDatabasePAM>, kDatabaseWord, 4, 0x0100},
      {"DatabaseRTSSComplete", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseRTSSComplete>, kDatabaseWord, 4,
       0x0200},
      {"DatabaseRTSSPreauthorized", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseRTSSPreauthorized>,
       kDatabaseWord, 4, 0x0400},
      {"DatabaseRTSSDisabled", Widened<CorvaneFileInformationGetSecurityCurrentDatabaseRTSSDisabled>, kDatabaseWord, 4,
       0x0800},
  });
}

// Open and Read share the mask 0x0001, so these eleven accessors cover ten bits and those two
// always agree for a given word.
TEST_F(SecurityTest, PermissionAccessorsTestTheirBit) {
  CheckFlags({
      {"Open", Widened<CorvaneFileInformationGetSecurityPermissionOpen>, kPermissions, 4, 0x0001},
      {"Read", Widened<CorvaneFileInformationGetSecurityPermissionRead>, kPermissions, 4, 0x0001},
      {"CreateRecord", Widened<CorvaneFileInformationGetSecurityPermissionCreateRecord>, kPermissions, 4, 0x0002},
      {"Update", Widened<CorvaneFileInformationGetSecurityPermissionUpdate>, kPermissions, 4, 0x0004},
      {"CreateFile", Widened<CorvaneFileInformationGetSecurityPermissionCreateFile>, kPermissions, 4, 0x0008},
      {"Delete", Widened<CorvaneFileInformationGetSecurityPermissionDelete>, kPermissions, 4, 0x0010},
      {"Execute", Widened<CorvaneFileInformationGetSecurityPermissionExecute>, kPermissions, 4, 0x0020},
      {"Alter", Widened<CorvaneFileInformationGetSecurityPermissionAlter>, kPermissions, 4, 0x0040},
      {"Refer", Widened<CorvaneFileInformationGetSecurityPermissionRefer>, kPermissions, 4, 0x0080},
      {"CreateView", Widened<CorvaneFileInformationGetSecurityPermissionCreateView>, kPermissions, 4, 0x0100},
      {"CreateStoredProcedure", Widened<CorvaneFileInformationGetSecurityPermissionCreateStoredProcedure>, kPermissions,
       4, 0x0200},
  });
}

// This one is the reverse of a flag: it gives 1 for a word of zero. The surrounding bytes are 0xFF
// at first, which shows that only the permission word counts.
TEST_F(SecurityTest, NoRightsOnlyWhenEveryPermissionBitIsClear) {
  Fill(0xFF);
  Put(kPermissions, 4, 0);
  EXPECT_EQ(CorvaneFileInformationGetSecurityPermissionNoRights(info_), 1);
  // All 32 bits are tried, including those above 0x0200 that have no accessor in the table. The
  // loop ends when the shift pushes the bit out of the unsigned value and leaves 0.
  for (uint32_t bit = 1; bit != 0; bit <<= 1) {
    Put(kPermissions, 4, bit);
    EXPECT_EQ(CorvaneFileInformationGetSecurityPermissionNoRights(info_), 0) << bit;
  }
  EXPECT_EQ(CorvaneFileInformationGetSecurityPermissionNoRights(nullptr), -1);
}

// ---------------------------------------------------------------------------
// The five names, back to back after their lengths.

const NameReader kNames[] = {
    CorvaneFileInformationGetSecurityHandleDatabaseName, CorvaneFileInformationGetSecurityHandleTableName,
    CorvaneFileInformationGetSecurityHandleUserName,     CorvaneFileInformationGetSecurityCurrentDatabaseName,
    CorvaneFileInformationGetSecurityCurrentUserName,
};

// Lays out names as the reply stores them and offers a buffer larger than the sizes passed for it,
// so that writes past the given size show up.
class SecurityNameTest : public InformationTest {
 protected:
  // Takes at most five names: a sixth length would land at +22, on the first name's bytes. With
  // fewer names the remaining lengths keep their old value, which is 0 in a new object.
  void PutNames(const std::vector<std::string>& names) {
    size_t at = kSecurityAt + 22;
    for (size_t i = 0; i < names.size(); ++i) {
      Put(kSecurityAt + 12 + 2 * i, 2, static_cast<uint32_t>(names[i].size()));
      PutBytes(at, names[i]);
      at += names[i].size();
    }
  }
  char buffer_[64];
};

TEST_F(SecurityNameTest, EachNameStartsWhereTheLengthsBeforeItEnd) {
  // Lengths 5, 7, 4, 6 and 3: the current user name starts at offset 44.
  PutNames({"dbase", "tableNm", "user", "curdbs", "cur"});
  const std::string expected[] = {"dbase", "tableNm", "user", "curdbs", "cur"};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // For "dbase" and size 16 the buffer ends up with the name in 0 to 4, '#' in 5 to 14, NUL at
    // 15 and '#' from 16 on.
    std::memset(buffer_, '#', sizeof buffer_);
    ASSERT_EQ(kNames[i](info_, buffer_, 16), 0);
    EXPECT_EQ(info_->lastStatusCode, 0);
    // The name is copied, the terminator goes at size - 1 and the bytes in
    // between are left alone.
    EXPECT_EQ(std::string(buffer_, expected[i].size()), expected[i]);
    EXPECT_EQ(buffer_[expected[i].size()], '#');
    EXPECT_EQ(buffer_[15], '\0');
    EXPECT_EQ(buffer_[16], '#');
  }
  // Confirms the layout itself: 22 + 5 + 7 + 4 + 6 = 44.
  EXPECT_EQ(std::memcmp(Bytes() + kSecurityAt + 44, "cur", 3), 0);
}

TEST_F(SecurityNameTest, SizeEqualToTheLengthLosesTheLastByte) {
  PutNames({"dbase"});
  std::memset(buffer_, '#', sizeof buffer_);
  // The size is compared with the stored length of 5, not with the length plus a terminator. So 4
  // is refused with nothing written, while 5 is accepted and the NUL at index 4 replaces the 'e'.
  EXPECT_EQ(kNames[0](info_, buffer_, 4), 2002);
  EXPECT_EQ(info_->lastStatusCode, 2002);
  EXPECT_EQ(buffer_[0], '#');
  EXPECT_EQ(kNames[0](info_, buffer_, 5), 0);
  EXPECT_STREQ(buffer_, "dbas");
}

// The 'd' behind the NUL is dropped and its place is filled with NUL. Padding covers only the
// stored length of 4; bytes 4 to 6 keep their '#' and byte 7 gets the terminator.
TEST_F(SecurityNameTest, StopsAtAnEmbeddedNulAndPadsTheLength) {
  PutNames({std::string("ab\0d", 4)});
  std::memset(buffer_, '#', sizeof buffer_);
  ASSERT_EQ(kNames[0](info_, buffer_, 8), 0);
  EXPECT_EQ(std::string(buffer_, 8), std::string("ab\0\0###\0", 8));
}

TEST_F(SecurityNameTest, NullArgumentsAndEmptyNameWithoutRoom) {
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Earlier rounds have stored codes in info_, so it is reset to show that the call on a null
    // object leaves it alone.
    info_->lastStatusCode = 0;
    EXPECT_EQ(kNames[i](nullptr, buffer_, 8), 2007);
    EXPECT_EQ(info_->lastStatusCode, 0);
    EXPECT_EQ(kNames[i](info_, nullptr, 8), 2007);
    EXPECT_EQ(info_->lastStatusCode, 2007);
    // All lengths are 0: a size of 0 leaves no byte for the terminator.
    buffer_[0] = '#';
    EXPECT_EQ(kNames[i](info_, buffer_, 0), 2002);
    EXPECT_EQ(buffer_[0], '#');
    EXPECT_EQ(kNames[i](info_, buffer_, 1), 0);
    EXPECT_EQ(buffer_[0], '\0');
  }
}

TEST_F(SecurityNameTest, LengthsRunningPastTheReplyAreRefused) {
  // The last name may end exactly at the end of the reply.
  const uint32_t room = 61440 - 22;
  // 65535 is more than the 61418 bytes of room. The buffer holds 65536 bytes, so its size cannot
  // be the cause and the result is 22 rather than 2002.
  Put(kSecurityAt + 12, 2, 0xFFFF);
  std::vector<char> large(0x10000, '#');
  EXPECT_EQ(kNames[0](info_, large.data(), static_cast<int32_t>(large.size())), 22);
  EXPECT_EQ(info_->lastStatusCode, 22);
  EXPECT_EQ(large[0], '#');

  // The first two lengths only push the third name to the end: 22 + 32768 + 28647 = 61437, and its
  // 3 bytes finish exactly at 61440. The fourth name, 1 byte long, would then end at 61441.
  Put(kSecurityAt + 12, 2, 0x8000);
  Put(kSecurityAt + 14, 2, room - 0x8000 - 3);
  Put(kSecurityAt + 16, 2, 3);
  Put(kSecurityAt + 18, 2, 1);
  std::memset(Bytes() + kSecurityAt + 61437, 'u', 3);
  EXPECT_EQ(kNames[2](info_, buffer_, 4), 0);
  EXPECT_STREQ(buffer_, "uuu");
  EXPECT_EQ(kNames[3](info_, buffer_, 4), 22);
  // The fifth length is still 0, but its start at 61441 is already outside, so even an empty name
  // is refused.
  EXPECT_EQ(kNames[4](info_, buffer_, 4), 22);  // starts past the end

  // Empty names at the very end still fit.
  Put(kSecurityAt + 18, 2, 0);
  EXPECT_EQ(kNames[3](info_, buffer_, 4), 0);
  EXPECT_EQ(kNames[4](info_, buffer_, 4), 0);
  EXPECT_EQ(buffer_[3], '\0');
  // One byte starting at 61440 is enough to cross the end again, this time for the last name.
  Put(kSecurityAt + 20, 2, 1);
  EXPECT_EQ(kNames[4](info_, buffer_, 4), 22);
}

}  // namespace
}  // namespace corvane::testing
