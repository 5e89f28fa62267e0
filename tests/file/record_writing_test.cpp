// Record writing: insert, update, delete, unlock.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "corvaneC.h"
#include "file/file.h"
#include "file/file_test_support.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using WriteFunction = CorvaneStatusCode (*)(CorvaneFile*, const void*, uint32_t);

// Pairs one write function with the operation number it must send. Both functions share a
// signature, so each test below runs unchanged on either of them.
struct WriteCase {
  const char* name;
  WriteFunction write;
  int32_t operation;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class RecordWriteTest : public FileTest, public ::testing::WithParamInterface<WriteCase> {};

// Writing must not depend on the file's current index: the index is 3 here, yet the key number
// sent is -1 and the index is still 3 afterwards. The key buffer goes along by address, with its
// text untouched.
TEST_P(RecordWriteTest, SendsTheRecordWithTheFilesKeyBufferAndKeyNumberMinusOne) {
  std::memcpy(file_->keyBuffer, "lastkey", 8);
  file_->currentIndex = 3;
  engine().Enqueue(DataReply(0, {}, 999));
  const uint8_t record[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(GetParam().write(file_, record, sizeof record), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, GetParam().operation);
  // The file pointer itself serves as the position block, so the engine works on the memory of the
  // file object and not on a copy.
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(call.dataBuffer, static_cast<const void*>(record));
  EXPECT_EQ(call.data, std::vector<uint8_t>(record, record + 5));
  EXPECT_EQ(call.keyBuffer, static_cast<void*>(file_->keyBuffer));
  EXPECT_EQ(call.keyText, "lastkey");
  EXPECT_EQ(call.keyNumber, -1);
  EXPECT_EQ(call.keyLength, 255);
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
  EXPECT_EQ(file_->currentIndex, 3);
}

// The limit is inclusive: 61440 is sent and 61441 gives 2002 without an engine call. The last case
// claims 0xFFFFFFFF bytes where only 61441 exist, so the length has to be refused before the
// record is read.
TEST_P(RecordWriteTest, AcceptsLengthsUpTo61440AndRefusesLongerUnstored) {
  std::vector<uint8_t> record(61441, 0x5A);
  const struct {
    uint32_t length;
    bool sent;
  } cases[] = {{0, true}, {61440, true}, {61441, false}, {0xFFFFFFFFu, false}};
  for (const auto& c : cases) {
    // Both the call log and the stored status start afresh in each case, otherwise a count or
    // status left by the previous length would decide the checks.
    engine().Reset();
    file_->lastStatusCode = 0;
    const CorvaneStatusCode status = GetParam().write(file_, record.data(), c.length);
    if (c.sent) {
      EXPECT_EQ(status, 0);
      ASSERT_EQ(engine().CallCount(), 1u);
      EXPECT_EQ(engine().Last().dataLength, c.length);
    } else {
      EXPECT_EQ(status, 2002) << c.length;
      EXPECT_EQ(engine().CallCount(), 0u);
    }
    EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  }
}

// The stored status starts at 9, neither 0 nor the engine's 5, so both storing the refusal and
// clearing the old status would be noticed.
TEST_P(RecordWriteTest, EngineRefusalIsReturnedButNotStored) {
  file_->lastStatusCode = 9;
  engine().EnqueueStatus(5);
  const char record[] = "dup";
  EXPECT_EQ(GetParam().write(file_, record, 3), 5);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 9);
}

// A null record with a length is a pointer error, 2007, which is stored in the file, unlike the
// 2002 for a bad length. With length 0 there is nothing to read, so null is accepted and the
// engine is called.
TEST_P(RecordWriteTest, NullRecordIsRefusedUnlessEmpty) {
  EXPECT_EQ(GetParam().write(file_, nullptr, 10), 2007);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
  EXPECT_EQ(GetParam().write(file_, nullptr, 0), 0);
  EXPECT_EQ(engine().CallCount(), 1u);
}

// A null file can only return its error, while a file without a client also stores it. The length
// 70000 is over the limit as well, so getting 2007 instead of 2002 shows that the client is
// checked before the length.
TEST_P(RecordWriteTest, RefusesNullFileAndFileWithoutClient) {
  EXPECT_EQ(GetParam().write(nullptr, "r", 1), 2007);
  UnopenedFile unopened;
  EXPECT_EQ(GetParam().write(unopened.get(), "r", 70000), 2007);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(unopened.get()), 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
}

// Runs each test above twice, for operation 2 and operation 3. The lambda turns the case name into
// the test name suffix, so names must stay unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(InsertAndUpdate, RecordWriteTest,
                         ::testing::Values(WriteCase{"Create", CorvaneFileRecordCreate, 2},
                                           WriteCase{"Update", CorvaneFileRecordUpdate, 3}),
                         [](const auto& test) { return std::string(test.param.name); });

using RecordDeleteUnlockTest = FileTest;

// A delete carries no record and no key, only the position block and the client, and leaves the
// current index at 2. The second call shows that an engine refusal, 8, is returned while the
// stored status stays 0.
TEST_F(RecordDeleteUnlockTest, DeleteSendsOperationFourWithoutBuffers) {
  file_->currentIndex = 2;
  EXPECT_EQ(CorvaneFileRecordDelete(file_), 0);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 4);
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(call.dataBuffer, nullptr);
  EXPECT_EQ(call.dataLength, 0u);
  EXPECT_EQ(call.keyBuffer, nullptr);
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
  EXPECT_EQ(file_->currentIndex, 2);
  engine().EnqueueStatus(8);
  EXPECT_EQ(CorvaneFileRecordDelete(file_), 8);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
}

// Mode 0 sends key number 0 and mode 1 sends -2. The neighbours 2 and -1 give 2002 before any
// engine call, and that status is returned without being stored in the file.
TEST_F(RecordDeleteUnlockTest, UnlockMapsModesToKeyNumbersAndRefusesOthers) {
  const struct {
    CorvaneUnlockMode mode;
    CorvaneStatusCode status;
    int32_t keyNumber;
  } cases[] = {{0, 0, 0}, {1, 0, -2}, {2, 2002, 0}, {-1, 2002, 0}};
  for (const auto& c : cases) {
    engine().Reset();
    EXPECT_EQ(CorvaneFileRecordUnlock(file_, c.mode), c.status) << c.mode;
    EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
    if (c.status != 0) {
      EXPECT_EQ(engine().CallCount(), 0u);
      // A refused mode leaves no recorded call, so the checks on the last call below would have
      // nothing to look at.
      continue;
    }
    ASSERT_EQ(engine().CallCount(), 1u);
    EXPECT_EQ(engine().Last().operation, 27);
    EXPECT_EQ(engine().Last().keyNumber, c.keyNumber);
    EXPECT_EQ(engine().Last().dataBuffer, nullptr);
    EXPECT_EQ(engine().Last().keyBuffer, nullptr);
    EXPECT_EQ(engine().Last().positionBlock, static_cast<void*>(file_));
  }
  engine().EnqueueStatus(81);
  EXPECT_EQ(CorvaneFileRecordUnlock(file_, 1), 81);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
}

// Mode 5 is invalid too, so 2007 shows that the client is checked before the mode. Each function
// gets its own unopened file, because a status stored by the delete would otherwise satisfy the
// check after the unlock.
TEST_F(RecordDeleteUnlockTest, RefuseNullFileAndFileWithoutClient) {
  EXPECT_EQ(CorvaneFileRecordDelete(nullptr), 2007);
  EXPECT_EQ(CorvaneFileRecordUnlock(nullptr, 0), 2007);
  UnopenedFile deleted;
  EXPECT_EQ(CorvaneFileRecordDelete(deleted.get()), 2007);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(deleted.get()), 2007);
  UnopenedFile unlocked;
  EXPECT_EQ(CorvaneFileRecordUnlock(unlocked.get(), 5), 2007);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(unlocked.get()), 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
}

}  // namespace
}  // namespace corvane::testing
