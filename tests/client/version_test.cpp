/*
 * Exercises the version object, from the client request that fills it to the getters that read it.
 * The object itself is passed to the engine as the data buffer, so its layout is that of the
 * reply: three five-byte groups for client, local and remote, each a two-byte version, a two-byte
 * revision and a one-byte type code. The object also carries a last status of its own, which a
 * getter sets when it meets an unknown type code. Other tests write bytes straight into the object
 * to reach codes without an engine call.
 */
#include "client/version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corvaneC.h"
#include "file/file.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

// Adds a version object to the client and open file of the base fixture. Tests own it through
// version_, and it is released before the base is torn down.
class VersionTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    ASSERT_EQ(CorvaneVersionAllocate(&version_), 0);
  }
  void TearDown() override {
    // Runs even when SetUp failed and version_ is still null; freeing null is accepted and returns
    // 0, as a test below checks.
    CorvaneVersionFree(version_);
    FileTest::TearDown();
  }
  // The 15-byte reply: three (version, revision, type code) triples.
  static Reply VersionReply(uint16_t v1, uint16_t r1, uint8_t t1, uint16_t v2, uint16_t r2, uint8_t t2, uint16_t v3,
                            uint16_t r3, uint8_t t3) {
    Reply reply;
    PutU16(reply.data, v1);
    PutU16(reply.data, r1);
    reply.data.push_back(t1);
    PutU16(reply.data, v2);
    PutU16(reply.data, r2);
    reply.data.push_back(t2);
    PutU16(reply.data, v3);
    PutU16(reply.data, r3);
    reply.data.push_back(t3);
    // Three groups of 2 + 2 + 1 bytes. The reply is shorter than the 19 bytes the client offers.
    reply.length = 15;
    return reply;
  }
  // Writes past the getters' interface into the raw bytes. The valid offsets are 4, 9 and 14, the
  // fifth byte of each group.
  void SetTypeCode(size_t offset, uint8_t code) { reinterpret_cast<uint8_t*>(version_)[offset] = code; }
  CorvaneVersion* version_ = nullptr;
};

TEST_F(VersionTest, FreshObjectReadsZeroEverywhere) {
  EXPECT_EQ(CorvaneVersionGetClientVersionNumber(version_), 0);
  EXPECT_EQ(CorvaneVersionGetClientRevisionNumber(version_), 0);
  EXPECT_EQ(CorvaneVersionGetLocalVersionNumber(version_), 0);
  EXPECT_EQ(CorvaneVersionGetLocalRevisionNumber(version_), 0);
  EXPECT_EQ(CorvaneVersionGetRemoteVersionNumber(version_), 0);
  EXPECT_EQ(CorvaneVersionGetRemoteRevisionNumber(version_), 0);
  EXPECT_EQ(CorvaneVersionGetClientVersionType(version_), 0);
  EXPECT_EQ(CorvaneVersionGetLocalVersionType(version_), 0);
  EXPECT_EQ(CorvaneVersionGetRemoteVersionType(version_), 0);
  EXPECT_EQ(CorvaneVersionGetLastStatusCode(version_), 0);
}

TEST_F(VersionTest, AllocationRefusesANullPlaceAndReportsFailure) {
  EXPECT_EQ(CorvaneVersionAllocate(nullptr), 2007);
  // Starts out non-null so that the null found afterwards proves a failed allocation clears the
  // caller's pointer. The fixture still owns the object through version_.
  CorvaneVersion* other = version_;
  FailAllocation(1);
  EXPECT_EQ(CorvaneVersionAllocate(&other), 101);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(CorvaneVersionFree(nullptr), 0);
}

TEST_F(VersionTest, RequestForTheClientOffersTheWholeObject) {
  // 0xFFFF and 0x8000 have their top bit set: read as signed 16-bit values they would come out as
  // -1 and -32768, and -1 is also what the number getters give for a null object.
  engine().Enqueue(VersionReply(6, 15, 'N', 0x0D, 0x0102, 'T', 0xFFFF, 0x8000, 'U'));
  EXPECT_EQ(CorvaneClientGetVersion(client_, version_, nullptr), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 26);
  EXPECT_EQ(call.positionBlock, nullptr);
  // The engine writes directly into the caller's object, with no copy in between.
  EXPECT_EQ(call.dataBuffer, version_);
  EXPECT_EQ(call.dataLength, 19u);
  EXPECT_EQ(call.keyBuffer, nullptr);
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.clientBlock, client_);

  EXPECT_EQ(CorvaneVersionGetClientVersionNumber(version_), 6);
  EXPECT_EQ(CorvaneVersionGetClientRevisionNumber(version_), 15);
  EXPECT_EQ(CorvaneVersionGetClientVersionType(version_), 4);
  EXPECT_EQ(CorvaneVersionGetLocalVersionNumber(version_), 13);
  EXPECT_EQ(CorvaneVersionGetLocalRevisionNumber(version_), 0x0102);
  EXPECT_EQ(CorvaneVersionGetLocalVersionType(version_), 5);
  EXPECT_EQ(CorvaneVersionGetRemoteVersionNumber(version_), 0xFFFF);  // zero-extended
  EXPECT_EQ(CorvaneVersionGetRemoteRevisionNumber(version_), 0x8000);
  EXPECT_EQ(CorvaneVersionGetRemoteVersionType(version_), 6);
  EXPECT_EQ(CorvaneVersionGetLastStatusCode(version_), 0);
}

TEST_F(VersionTest, RequestForAFileSendsItsPositionBlock) {
  engine().EnqueueStatus(0);
  EXPECT_EQ(CorvaneClientGetVersion(client_, version_, file_), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 26);
  // The file's own address serves as the position block, whereas a request without a file sends a
  // null one.
  EXPECT_EQ(call.positionBlock, file_);
  EXPECT_EQ(call.dataBuffer, version_);
  EXPECT_EQ(call.dataLength, 19u);
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.clientBlock, client_);
}

TEST_F(VersionTest, EngineStatusIsStoredNowhere) {
  // Both forms are tried, with and without a file, because the client, the file and the version
  // object could each have kept the status; all three must still read 0.
  engine().EnqueueStatus(20);
  EXPECT_EQ(CorvaneClientGetVersion(client_, version_, file_), 20);
  engine().EnqueueStatus(3);
  EXPECT_EQ(CorvaneClientGetVersion(client_, version_, nullptr), 3);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  EXPECT_EQ(CorvaneVersionGetLastStatusCode(version_), 0);
}

TEST_F(VersionTest, RefusedArgumentsMakeNoCall) {
  // A second client is needed because file_ belongs to client_, and the mismatch is what must be
  // refused.
  CorvaneClient* other = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&other, 258, 8), 0);
  // A file of another client.
  EXPECT_EQ(CorvaneClientGetVersion(other, version_, file_), 2002);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(other), 0);
  CorvaneClientFree(other);
  // A file that no open completed.
  CorvaneFile unopened{};
  EXPECT_EQ(CorvaneClientGetVersion(client_, version_, &unopened), 2007);
  // This refusal is kept in the file and not in the client, unlike the mismatch above, which is
  // stored in neither.
  EXPECT_EQ(unopened.lastStatusCode, 2007);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
  // A null client, even with a file.
  EXPECT_EQ(CorvaneClientGetVersion(nullptr, version_, file_), 2007);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  // A null version object is stored in the client.
  EXPECT_EQ(CorvaneClientGetVersion(client_, nullptr, nullptr), 2007);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
}

TEST_F(VersionTest, TypeCodesMapToVersionTypes) {
  struct Case {
    uint8_t code;
    CorvaneVersionType type;
  };
  // A zero byte is a valid code with type 0, which is why a fresh object reads 0 without an error.
  // The other codes are character values.
  const Case cases[] = {{0, 0}, {'K', 1}, {'9', 2}, {'D', 3}, {'N', 4}, {'T', 5}, {'U', 6}, {'C', 7}};
  for (const Case& c : cases) {
    SetTypeCode(4, c.code);
    SetTypeCode(9, c.code);
    SetTypeCode(14, c.code);
    EXPECT_EQ(CorvaneVersionGetClientVersionType(version_), c.type) << c.code;
    EXPECT_EQ(CorvaneVersionGetLocalVersionType(version_), c.type) << c.code;
    EXPECT_EQ(CorvaneVersionGetRemoteVersionType(version_), c.type) << c.code;
  }
  EXPECT_EQ(CorvaneVersionGetLastStatusCode(version_), 0);
}

TEST_F(VersionTest, UnknownTypeCodeGivesNoValueAndStores2002) {
  using TypeGetter = CorvaneVersionType (*)(CorvaneVersion*);
  // Pairs the offset of each type code with the getter that reads it, so that one component can be
  // broken while the other two are watched.
  const std::pair<size_t, TypeGetter> components[] = {{4, CorvaneVersionGetClientVersionType},
                                                      {9, CorvaneVersionGetLocalVersionType},
                                                      {14, CorvaneVersionGetRemoteVersionType}};
  auto* bytes = reinterpret_cast<uint8_t*>(version_);
  bytes[5] = 0x0D;  // local version number 13
  // The lower-case letters show that codes are case-sensitive, '0' is a different byte from the
  // valid zero, and the last two have the top bit set.
  const uint8_t badCodes[] = {'u', 'k', 'c', 'n', '0', 'A', 0x80, 0xFF};
  for (const auto& [offset, getter] : components) {
    // Held as int so that failure messages print a number and not a character.
    for (int code : badCodes) {
      // The last status survives from pass to pass; without clearing it an earlier 2002 would
      // satisfy the check below.
      std::memset(bytes + kVersionLastStatusOffset, 0, 4);
      // Every component gets a valid code before one is spoiled, so that the bad byte of an
      // earlier pass cannot affect the others.
      for (const auto& component : components) SetTypeCode(component.first, 'K');
      SetTypeCode(offset, static_cast<uint8_t>(code));
      EXPECT_EQ(getter(version_), CORVANE_NO_VALUE) << offset << " " << code;
      EXPECT_EQ(CorvaneVersionGetLastStatusCode(version_), 2002);
      for (const auto& other : components) {
        if (other.first != offset) {
          EXPECT_EQ(other.second(version_), 1);
        }
      }
      // A bad type code does not disturb the numbers stored next to it.
      EXPECT_EQ(CorvaneVersionGetLocalVersionNumber(version_), 13);
    }
  }
}

// The number getters can use -1 for null because their real values are zero-extended 16-bit
// numbers, 0 to 65535. The type getters answer -7, and the status getter 2007.
TEST(VersionNullTest, NullVersionGettersGiveTheirNullResults) {
  EXPECT_EQ(CorvaneVersionGetClientVersionNumber(nullptr), -1);
  EXPECT_EQ(CorvaneVersionGetClientRevisionNumber(nullptr), -1);
  EXPECT_EQ(CorvaneVersionGetLocalVersionNumber(nullptr), -1);
  EXPECT_EQ(CorvaneVersionGetLocalRevisionNumber(nullptr), -1);
  EXPECT_EQ(CorvaneVersionGetRemoteVersionNumber(nullptr), -1);
  EXPECT_EQ(CorvaneVersionGetRemoteRevisionNumber(nullptr), -1);
  EXPECT_EQ(CorvaneVersionGetClientVersionType(nullptr), -7);
  EXPECT_EQ(CorvaneVersionGetLocalVersionType(nullptr), -7);
  EXPECT_EQ(CorvaneVersionGetRemoteVersionType(nullptr), -7);
  EXPECT_EQ(CorvaneVersionGetLastStatusCode(nullptr), 2007);
}

}  // namespace
}  // namespace corvane::testing
