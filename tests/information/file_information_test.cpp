/*
 * Checks how CorvaneFileGetInformation gathers a file's information: one stat request, then eight
 * extended-stat requests, each sent from the field of the information object that takes its reply.
 * A scripted engine records the calls and plays queued replies in order, so the order of Enqueue
 * calls decides which request gets which reply. The fixture's table of extended fields holds that
 * order, and the tests use it to match calls, replies and memory. Failures must stop the sequence
 * at the failing request and leave the fields of unsent requests as they were.
 */
#include "information/file_information.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corvaneC.h"
#include "file/file.h"
#include "foundation/allocation.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using FileInformationObjectTest = EngineTest;

TEST_F(FileInformationObjectTest, AllocationReleaseAndLastStatus) {
  EXPECT_EQ(CorvaneFileInformationAllocate(nullptr), 2007);
  CorvaneFileInformation* info = nullptr;
  ASSERT_EQ(CorvaneFileInformationAllocate(&info), 0);
  ASSERT_NE(info, nullptr);
  const auto* bytes = reinterpret_cast<const uint8_t*>(info);
  // A new object must be zero in every byte; a last status of 0 follows from that.
  for (size_t i = 0; i < sizeof *info; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(CorvaneFileInformationGetLastStatusCode(info), 0);
  EXPECT_EQ(CorvaneFileInformationGetLastStatusCode(nullptr), 2007);
  EXPECT_EQ(CorvaneFileInformationFree(info), 0);
  EXPECT_EQ(CorvaneFileInformationFree(nullptr), 0);

  // The pointer is first set to a non-null address, so finding null afterwards proves that a
  // failed allocation clears the caller's pointer rather than leaving it alone.
  FailAllocation(1);
  info = reinterpret_cast<CorvaneFileInformation*>(&info);
  EXPECT_EQ(CorvaneFileInformationAllocate(&info), 101);
  EXPECT_EQ(info, nullptr);
}

// Adds an information object to the open file of FileTest. The base is set up first and torn down
// last, and since freeing null returns 0, TearDown also holds when the allocation failed.
class GatherTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    ASSERT_EQ(CorvaneFileInformationAllocate(&info_), 0);
  }
  void TearDown() override {
    CorvaneFileInformationFree(info_);
    FileTest::TearDown();
  }

  // The eight extended-stat requests in the order they are sent.
  struct Field {
    uint32_t subfunction;
    uint8_t* address;
    uint32_t size;
  };
  // The order is not numeric: 8 comes before 7, and 1 and 2 come last. Entry i belongs to engine
  // call i + 1, because call 0 is the stat request. The addresses point into info_, so the list is
  // valid only while that object lives.
  std::vector<Field> ExtendedFields() {
    return {
        {3, info_->conflictReply, 8},    {4, info_->handleReply, 20},     {5, info_->gatewayReply, 72},
        {6, info_->lockOwnerReply, 104}, {8, info_->integrityReply, 263}, {7, info_->securityReply, 61440},
        {1, info_->segmentReply, 61440}, {2, info_->systemIndexReply, 8},
    };
  }
  // Fills every reply field with `value`, as left by an earlier gathering.
  void FillReplies(uint8_t value) {
    std::memset(info_->statReply, value, sizeof info_->statReply);
    for (const Field& field : ExtendedFields()) std::memset(field.address, value, field.size);
  }
  static bool Holds(const uint8_t* field, size_t size, uint8_t value) {
    for (size_t i = 0; i < size; ++i) {
      if (field[i] != value) return false;
    }
    return true;
  }
  // A reply that overwrites its whole field with `value`.
  static Reply FillingReply(int32_t status, uint8_t value) {
    Reply reply;
    reply.status = status;
    // Writes as many bytes as the request offered, so the whole field changes. The value is
    // captured by copy because the action runs after this function has returned.
    reply.action = [value](const RecordedCall& call, void* data, uint32_t*, void*) {
      std::memset(data, value, call.dataLength);
    };
    return reply;
  }

  CorvaneFileInformation* info_ = nullptr;
};

TEST_F(GatherTest, SendsTheStatRequestIntoTheStatFields) {
  ASSERT_EQ(CorvaneFileGetInformation(file_, info_), 0);
  ASSERT_EQ(engine().CallCount(), 9u);
  const RecordedCall& stat = engine().Call(0);
  EXPECT_EQ(stat.operation, 15);
  EXPECT_EQ(stat.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(stat.dataBuffer, static_cast<void*>(info_->statReply));
  EXPECT_EQ(stat.dataLength, 61444u);
  EXPECT_EQ(stat.keyBuffer, static_cast<void*>(info_->statKeyBuffer));
  EXPECT_EQ(stat.keyLength, 255);
  EXPECT_EQ(stat.keyNumber, -1);
  EXPECT_EQ(stat.clientBlock, static_cast<void*>(client_));
}

TEST_F(GatherTest, SendsEachExtendedStatRequestInItsReplyField) {
  ASSERT_EQ(CorvaneFileGetInformation(file_, info_), 0);
  ASSERT_EQ(engine().CallCount(), 9u);
  const std::vector<Field> fields = ExtendedFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    SCOPED_TRACE(field.subfunction);
    const RecordedCall& call = engine().Call(i + 1);
    EXPECT_EQ(call.operation, 65);
    EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
    EXPECT_EQ(call.dataBuffer, static_cast<void*>(field.address));
    EXPECT_EQ(call.dataLength, field.size);
    EXPECT_EQ(call.keyBuffer, nullptr);
    EXPECT_EQ(call.keyNumber, 0);
    EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
    // Stops the test before the tag and subfunction are read from a request shorter than 8 bytes.
    ASSERT_GE(call.data.size(), 8u);
    EXPECT_EQ(std::memcmp(call.data.data(), "ExSt", 4), 0);
    EXPECT_EQ(GetU32(call.data, 4), field.subfunction);
    // Only subfunction 1 carries arguments: three 32-bit values at offsets 8, 12 and 16, which
    // make its request 20 bytes long.
    if (field.subfunction == 1) {
      EXPECT_EQ(GetU32(call.data, 8), 0u);
      EXPECT_EQ(GetU32(call.data, 12), 32u);
      EXPECT_EQ(GetU32(call.data, 16), 1u);
    }
  }
}

TEST_F(GatherTest, RequestsAreWrittenOverEarlierRepliesAndLeaveTheRestAlone) {
  // The requests of subfunctions 2 to 8 are 8 bytes long, that of 1 is 20;
  // the rest of a field keeps what it held until the engine writes there.
  FillReplies(0xEE);
  ASSERT_EQ(CorvaneFileGetInformation(file_, info_), 0);
  for (size_t i = 0; i < 8; ++i) {
    const RecordedCall& call = engine().Call(i + 1);
    const size_t requestSize = GetU32(call.data, 4) == 1 ? 20 : 8;
    SCOPED_TRACE(GetU32(call.data, 4));
    // In the 8-byte fields of subfunctions 3 and 2 the request covers the whole field, so nothing
    // is left to compare.
    for (size_t b = requestSize; b < call.data.size(); ++b) ASSERT_EQ(call.data[b], 0xEE) << b;
  }
}

TEST_F(GatherTest, RepliesAreReadThroughTheAccessors) {
  Reply stat;
  // Little-endian: 40 00 is record length 64, 00 04 is page size 1024, then 2 indexes, version
  // byte 0x95 for 9.5, and 10 27 00 00 is 0x2710, or 10000 records.
  stat.data = {0x40, 0x00, 0x00, 0x04, 0x02, 0x95, 0x10, 0x27, 0x00, 0x00};
  stat.key = std::vector<uint8_t>{1};
  engine().Enqueue(stat);
  Reply conflict;
  conflict.data = {0x78, 0x56, 0x34, 0x12, 0x03, 0x00};
  engine().Enqueue(conflict);
  Reply handle;
  // Sixteen zero bytes put the flags at offset 16, the last four of the 20-byte field; the owner
  // mode is read from there.
  handle.data = std::vector<uint8_t>(16, 0);
  PutU32(handle.data, 0x0140);
  engine().Enqueue(handle);
  Reply gateway;
  // Four 16-bit values come before the name; the platform is the fourth, and the name starts at
  // offset 8. The five requests after this one have no queued reply and still succeed.
  gateway.data = {1, 0, 2, 0, 3, 0, 4, 0, 'g', 'w', 0};
  engine().Enqueue(gateway);
  ASSERT_EQ(CorvaneFileGetInformation(file_, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetFixedRecordLength(info_), 64);
  EXPECT_EQ(CorvaneFileInformationGetPageSize(info_), CORVANE_PAGE_SIZE_1024);
  EXPECT_EQ(CorvaneFileInformationGetIndexCount(info_), 2);
  EXPECT_EQ(CorvaneFileInformationGetFileVersion(info_), CORVANE_FILE_VERSION_9_5);
  EXPECT_EQ(CorvaneFileInformationGetRecordCount(info_), 10000);
  EXPECT_EQ(CorvaneFileInformationGetSegmented(info_), 1);
  EXPECT_EQ(CorvaneFileInformationGetDuplicateRecordConflictCursorPosition(info_), 0x12345678);
  EXPECT_EQ(CorvaneFileInformationGetDuplicateRecordConflictIndex(info_), 3);
  EXPECT_EQ(CorvaneFileInformationGetOwnerMode(info_), CORVANE_OWNER_MODE_ENCRYPTION_READ);
  EXPECT_EQ(CorvaneFileInformationGetGatewayPlatform(info_), 4);
  char name[64];
  ASSERT_EQ(CorvaneFileInformationGetGatewayName(info_, name, sizeof name), 0);
  EXPECT_STREQ(name, "gw");
}

TEST_F(GatherTest, FailureOfSubfunctionSevenKeepsTheLaterFields) {
  FillReplies(0xEE);
  file_->lastStatusCode = 1234;
  info_->lastStatusCode = 4321;
  // Value 1 goes to the stat reply and 2 to 6 to the first five extended fields, hence i + 2 in
  // the check below. The seventh call is subfunction 7, sixth in the table.
  for (uint8_t value = 1; value <= 6; ++value) engine().Enqueue(FillingReply(0, value));
  engine().Enqueue(FillingReply(84, 7));  // security: the engine leaves its bytes there

  EXPECT_EQ(CorvaneFileGetInformation(file_, info_), 84);
  EXPECT_EQ(engine().CallCount(), 7u);
  EXPECT_TRUE(Holds(info_->statReply, sizeof info_->statReply, 1));
  const std::vector<Field> fields = ExtendedFields();
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(Holds(fields[i].address, fields[i].size, static_cast<uint8_t>(i + 2))) << fields[i].subfunction;
  }
  EXPECT_TRUE(Holds(info_->securityReply, sizeof info_->securityReply, 7));
  EXPECT_TRUE(Holds(info_->segmentReply, sizeof info_->segmentReply, 0xEE));
  EXPECT_TRUE(Holds(info_->systemIndexReply, sizeof info_->systemIndexReply, 0xEE));
  // An engine failure is reported by the return value alone; neither object's last status changes.
  EXPECT_EQ(file_->lastStatusCode, 1234);
  EXPECT_EQ(info_->lastStatusCode, 4321);
}

TEST_F(GatherTest, FailedStatRequestSendsNothingMore) {
  FillReplies(0xEE);
  file_->lastStatusCode = 1234;
  info_->lastStatusCode = 4321;
  Reply failure;
  failure.status = 3;
  engine().Enqueue(failure);
  EXPECT_EQ(CorvaneFileGetInformation(file_, info_), 3);
  EXPECT_EQ(engine().CallCount(), 1u);
  for (const Field& field : ExtendedFields()) {
    EXPECT_TRUE(Holds(field.address, field.size, 0xEE)) << field.subfunction;
  }
  EXPECT_EQ(file_->lastStatusCode, 1234);
  EXPECT_EQ(info_->lastStatusCode, 4321);
}

// Unlike an engine failure, a missing information object is recorded in the file's last status.
// With a null file, the information object's status stays at 0.
TEST_F(GatherTest, NullArgumentsSendNothing) {
  file_->lastStatusCode = 0;
  EXPECT_EQ(CorvaneFileGetInformation(nullptr, info_), 2007);
  EXPECT_EQ(info_->lastStatusCode, 0);
  EXPECT_EQ(CorvaneFileGetInformation(file_, nullptr), 2007);
  EXPECT_EQ(file_->lastStatusCode, 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
}

TEST_F(GatherTest, FileWithoutClientIsRefusedBeforeAnyRequest) {
  CorvaneFile* unopened = nullptr;
  // An object allocated directly was never opened and so has no client to send requests for; it is
  // released directly too.
  ASSERT_EQ(AllocateObject(&unopened), 0);
  EXPECT_EQ(CorvaneFileGetInformation(unopened, info_), 2007);
  EXPECT_EQ(unopened->lastStatusCode, 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
  ReleaseObject(unopened);
}

}  // namespace
}  // namespace corvane::testing
