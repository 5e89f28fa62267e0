/*
 * Checks how a file creation call turns attributes, name and modes into one request to the engine.
 * The tests fill the attribute objects, make the call and inspect what the test engine recorded.
 * The data buffer holds the 16-byte head, then the key specifications and an optional collation
 * block, while the name travels in the key buffer and the modes in the key number. Refused input
 * must never reach the engine. Of the failures tested, only null pointers are also stored in the
 * client; other statuses are just returned.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "corvaneC.h"
#include "definitions/file_attributes.h"
#include "definitions/index_attributes.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

// Adds a file, an index and a key segment object to the client fixture. They are freed in the
// reverse order of allocation, before the client fixture is torn down.
class FileCreationTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(CorvaneFileAttributesAllocate(&file_), 0);
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index_), 0);
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment_), 0);
  }
  void TearDown() override {
    CorvaneKeySegmentFree(segment_);
    CorvaneIndexAttributesFree(index_);
    CorvaneFileAttributesFree(file_);
    ClientTest::TearDown();
  }
  // Adds adjoining 8-byte fields at offsets 0, 8, 16 and so on, refilling the one segment object
  // each time. A failed ASSERT leaves only this helper, not the test that called it.
  void AddSegments(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 8 * i, 8, CORVANE_DATA_TYPE_CHAR), 0);
      ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
    }
  }
  CorvaneFileAttributes* file_ = nullptr;
  CorvaneIndexAttributes* index_ = nullptr;
  CorvaneKeySegment* segment_ = nullptr;
};

TEST_F(FileCreationTest, FileWithoutIndexSendsTheSixteenByteHead) {
  ASSERT_EQ(CorvaneFileAttributesSetFixedRecordLength(file_, 100), 0);
  ASSERT_EQ(CorvaneClientFileCreate(client_, file_, nullptr, "new.dat", 0, 0), 0);
  // Checked before Last is used, so that there is a recorded call to look at.
  ASSERT_EQ(engine().CallCount(), 1u);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 14);
  EXPECT_EQ(call.positionBlock, nullptr);
  // Compares addresses: without an index the head is sent straight from the attributes object, not
  // from a copy.
  EXPECT_EQ(call.dataBuffer, file_->request);
  std::vector<uint8_t> expected(16, 0);
  // The record length 100 fits in the low byte at offset 0. The 0x10 at offset 3 is the high byte
  // of the default page size, 4096.
  expected[0] = 100;
  expected[3] = 0x10;
  EXPECT_EQ(call.data, expected);
  EXPECT_EQ(call.keyText, "new.dat");
  // A fixed length, not that of the name: one more than the 254 characters a name may have.
  EXPECT_EQ(call.keyLength, 255);
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
}

TEST_F(FileCreationTest, CreateAndLocationModesSelectTheKeyNumber) {
  const struct {
    CorvaneCreateMode create;
    CorvaneLocationMode location;
    int32_t keyNumber;
  } cases[] = {{0, 0, 0}, {0, 1, 6}, {0, 2, 99}, {1, 0, -1}, {1, 1, 7}, {1, 2, 100}};
  // 5 is not among the expected key numbers, so it would be noticed if it found its way into the
  // call.
  ASSERT_EQ(CorvaneIndexAttributesSetIndex(index_, 5), 0);
  for (const auto& c : cases) {
    // The cast gives both list elements the same type, without which the loop's list could not be
    // deduced.
    for (CorvaneIndexAttributes* index : {static_cast<CorvaneIndexAttributes*>(nullptr), index_}) {
      // Starts each round afresh, so that the key number checked belongs to this call.
      engine().Reset();
      ASSERT_EQ(CorvaneClientFileCreate(client_, file_, index, "f", c.create, c.location), 0);
      // The index number of the attributes plays no part in creation.
      EXPECT_EQ(engine().Last().keyNumber, c.keyNumber) << c.create << "/" << c.location;
    }
  }
}

TEST_F(FileCreationTest, ModesOutsideTheTableAreRefusedBeforeTheEngine) {
  // Each pair has just one mode outside the table, so both modes are shown to be checked on their
  // own.
  const std::pair<CorvaneCreateMode, CorvaneLocationMode> cases[] = {
      {2, 0}, {-1, 0}, {0, 3}, {0, -1}, {CORVANE_NO_VALUE, 0}};
  for (const auto& [create, location] : cases) {
    EXPECT_EQ(CorvaneClientFileCreate(client_, file_, nullptr, "f", create, location), CORVANE_STATUS_INVALID_OPTION);
  }
  EXPECT_EQ(engine().CallCount(), 0u);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(FileCreationTest, IndexSpecificationsAndCollationBlockFollowTheHead) {
  AddSegments(3);
  ASSERT_EQ(CorvaneIndexAttributesSetACSName(index_, "UPPER"), 0);
  ASSERT_EQ(CorvaneClientFileCreate(client_, file_, index_, "f", 1, 0), 0);
  const RecordedCall& call = engine().Last();
  // Three segments take 16 bytes each, which makes 48 between the head and the 265-byte collation
  // block.
  ASSERT_EQ(call.dataLength, 16u + 48u + 265u);
  EXPECT_EQ(call.data[4], 1);  // index count
  std::vector<uint8_t> expected(index_->keySpecifications, index_->keySpecifications + 48);
  expected.insert(expected.end(), index_->collation, index_->collation + 265);
  EXPECT_EQ(std::vector<uint8_t>(call.data.begin() + 16, call.data.end()), expected);
  EXPECT_EQ(GetU16(call.data, 16 + 4) & 0x0C32, 0x0C32);  // named, continues, modifiable
  // The third specification starts at 16 + 32. It lacks bit 0x0010, which marks that another
  // segment follows, because it is the last of its index.
  EXPECT_EQ(GetU16(call.data, 16 + 32 + 4) & 0x0C32, 0x0C22);
  EXPECT_EQ(call.data[16 + 48], 0xAE);

  // The same index without the block.
  ASSERT_EQ(CorvaneIndexAttributesSetACSMode(index_, 0), 0);
  ASSERT_EQ(CorvaneClientFileCreate(client_, file_, index_, "f", 1, 0), 0);
  EXPECT_EQ(engine().Last().dataLength, 64u);
  EXPECT_EQ(engine().Last().data[4], 1);
}

TEST_F(FileCreationTest, IndexCountFollowsEachCreation) {
  // All three creations use the same file attributes, so the count at offset 4 must be written
  // anew each time. The last call, with no index, would otherwise still send the 1 from the call
  // before.
  ASSERT_EQ(CorvaneClientFileCreate(client_, file_, index_, "f", 0, 0), 0);
  EXPECT_EQ(engine().Last().dataLength, 16u);
  EXPECT_EQ(engine().Last().data[4], 0);  // attributes without segments describe no index
  AddSegments(1);
  ASSERT_EQ(CorvaneClientFileCreate(client_, file_, index_, "f", 0, 0), 0);
  EXPECT_EQ(engine().Last().dataLength, 32u);
  EXPECT_EQ(engine().Last().data[4], 1);
  ASSERT_EQ(CorvaneClientFileCreate(client_, file_, nullptr, "f", 0, 0), 0);
  EXPECT_EQ(engine().Last().dataLength, 16u);
  EXPECT_EQ(engine().Last().data[4], 0);
}

TEST_F(FileCreationTest, FileNameIsLimitedTo254Characters) {
  std::string name(254, 'n');
  EXPECT_EQ(CorvaneClientFileCreate(client_, file_, nullptr, name.c_str(), 0, 0), 0);
  EXPECT_EQ(engine().Last().keyText, name);
  name += 'n';
  EXPECT_EQ(CorvaneClientFileCreate(client_, file_, nullptr, name.c_str(), 0, 0), CORVANE_STATUS_INVALID_OPTION);
  // Only the name of 254 characters was sent; the one of 255 was refused before the engine was
  // called.
  EXPECT_EQ(engine().CallCount(), 1u);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(FileCreationTest, NullArgumentsAreRefusedAndStoredInTheClient) {
  // Without a client there is nowhere to store the status, so it can only be returned.
  EXPECT_EQ(CorvaneClientFileCreate(nullptr, file_, nullptr, "f", 0, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneClientFileCreate(client_, file_, nullptr, nullptr, 0, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), CORVANE_STATUS_INVALID_POINTER);
  // Cleared by hand, so that the next check cannot pass on the status left by the null name.
  client_->lastStatusCode = 0;
  EXPECT_EQ(CorvaneClientFileCreate(client_, nullptr, index_, "f", 0, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(engine().CallCount(), 0u);
}

TEST_F(FileCreationTest, EngineStatusIsReturnedNotStored) {
  engine().EnqueueStatus(CORVANE_STATUS_FILE_ALREADY_EXISTS);
  // The engine's own status comes back unchanged, and the client's stored status stays 0.
  EXPECT_EQ(CorvaneClientFileCreate(client_, file_, nullptr, "f", 1, 0), CORVANE_STATUS_FILE_ALREADY_EXISTS);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(FileCreationTest, BuildFailureSendsNothing) {
  AddSegments(1);
  // Written directly to the field to get past the setters, so the failure arises while the request
  // is being put together from arguments that are otherwise valid.
  index_->acsNumber = 300;  // no setter leaves such a value
  EXPECT_EQ(CorvaneClientFileCreate(client_, file_, index_, "f", 0, 0), CORVANE_STATUS_INVALID_OPTION);
  EXPECT_EQ(engine().CallCount(), 0u);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(FileCreationTest, WideNameIsConvertedAndPassedOn) {
  // The wide name is converted according to the C locale, so a UTF-8 one is needed for the
  // accented letter to become the two bytes 0xC3 0xA9. The locale belongs to the whole process and
  // is set back to C at the end.
  std::setlocale(LC_ALL, "C.UTF-8");
  ASSERT_EQ(CorvaneClientFileCreateW(client_, file_, nullptr, L"wide\u00e9.dat", 1, 1), 0);
  // The dot ends the hex escape. A hex digit directly after \xa9 would be read as part of it.
  EXPECT_EQ(engine().Last().keyText, "wide\xc3\xa9.dat");
  EXPECT_EQ(engine().Last().keyNumber, 7);

  // Each w converts to a single byte, so the limit of 254 falls at the same place as for narrow
  // names.
  std::wstring name(254, L'w');
  EXPECT_EQ(CorvaneClientFileCreateW(client_, file_, nullptr, name.c_str(), 0, 0), 0);
  name += L'w';
  EXPECT_EQ(CorvaneClientFileCreateW(client_, file_, nullptr, name.c_str(), 0, 0), CORVANE_STATUS_INVALID_OPTION);
  // Counts the accented name and the one of 254 characters; the longer name was not sent.
  EXPECT_EQ(engine().CallCount(), 2u);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);

  EXPECT_EQ(CorvaneClientFileCreateW(client_, file_, nullptr, nullptr, 0, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), CORVANE_STATUS_INVALID_POINTER);
  // A null client is refused whether the name is null or valid, and no status can be stored.
  EXPECT_EQ(CorvaneClientFileCreateW(nullptr, file_, nullptr, nullptr, 0, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneClientFileCreateW(nullptr, file_, nullptr, L"f", 0, 0), CORVANE_STATUS_INVALID_POINTER);
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace corvane::testing
