// The shared library on the embedded engine, end to end through the
// exported functions.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "integration/integration_fixture.h"
#include "support/reporting_child.h"

namespace {

using corvane::testing::NumberOf;

// Runs the embedded engine through its exported C functions on a real data file and checks the
// status codes and the records that come back. The fixture builds one file with an integer index
// and a text index and leaves it open in file_; a test then inserts records, walks an index and
// compares the numbers in the order seen. Two tests also start a child process, which gets the
// file's path in an environment variable and reports its commits as numbers. A child reports after
// the commit, so what the parent has read is a lower bound for what the file must hold.
constexpr int32_t kRecordLength = 16;

// Lays out a record as the number in bytes 0 to 3 and the text in bytes 4 to 15, the two key
// fields CreateFile defines. Shorter text is padded with zeros and longer text is cut at 12 bytes,
// so Bytes(5, "pear") is the number 5, four letters and eight zeros.
std::vector<uint8_t> Bytes(int32_t number, const char* text) {
  std::vector<uint8_t> out(kRecordLength, 0);
  std::memcpy(out.data(), &number, 4);
  std::memcpy(out.data() + 4, text, std::min<size_t>(std::strlen(text), 12));
  return out;
}

class EndToEnd : public corvane::testing::TwoClientTest {
 protected:
  EndToEnd() : TwoClientTest("people.dat") {}
  void TearDown() override {
    // The handle belongs to client_, so it is closed before the base class resets and frees that
    // client. A test that closes file_ itself must leave it null or reopened, or this would close
    // it a second time.
    if (file_ != nullptr) CorvaneClientFileClose(client_, file_);
    TwoClientTest::TearDown();
  }

  // A unique integer index 0 (not modifiable) and a repeating text index 1.
  void CreateFile() {
    CorvaneFileAttributes* file = nullptr;
    CorvaneIndexAttributes* index = nullptr;
    CorvaneKeySegment* segment = nullptr;
    ASSERT_EQ(CorvaneFileAttributesAllocate(&file), 0);
    ASSERT_EQ(CorvaneFileAttributesSetFixedRecordLength(file, kRecordLength), 0);
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index), 0);
    // With this setting an update that changes the number is refused, which
    // UniqueAndModifiableViolations relies on for its status 10.
    ASSERT_EQ(CorvaneIndexAttributesSetModifiable(index, 0), 0);
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment), 0);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment, 0, 4, 2), 0);  // Integer
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index, segment), 0);
    ASSERT_EQ(CorvaneClientFileCreate(client_, file, index, path_.c_str(), 1, 0), 0);
    // The same create again finds the file in place and must be refused with 59, not overwrite it.
    EXPECT_EQ(CorvaneClientFileCreate(client_, file, index, path_.c_str(), 1, 0), 59);
    CorvaneIndexAttributesFree(index);
    ASSERT_EQ(OpenFile(client_, &file_), 0);
    // Fresh attributes for the second index, so that neither the integer segment nor the not
    // modifiable setting of index 0 carries over. This index is added through the open file
    // handle, hence the open before it.
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index), 0);
    ASSERT_EQ(CorvaneIndexAttributesSetDuplicateMode(index, 2), 0);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment, 4, 12, 0), 0);  // Char
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index, segment), 0);
    ASSERT_EQ(CorvaneFileIndexCreate(file_, index), 0);
    CorvaneIndexAttributesFree(index);
    CorvaneKeySegmentFree(segment);
    CorvaneFileAttributesFree(file);
  }
  int32_t OpenFile(CorvaneClient* client, CorvaneFile** file) {
    return CorvaneClientFileOpen(client, file, path_.c_str(), nullptr, 0, 0);
  }
  int32_t Insert(CorvaneFile* file, int32_t number, const char* text) {
    auto record = Bytes(number, text);
    return CorvaneFileRecordCreate(file, record.data(), kRecordLength);
  }
  // An insert waits up to a second for the file lock another process's
  // transaction holds, then gets 85; a slow run (under a sanitizer) can
  // meet that, and tries again as an application would.
  int32_t InsertBesideTransactions(CorvaneFile* file, int32_t number, const char* text) {
    // Starting at 85 lets the loop make its first attempt. Any other status, success or failure,
    // ends the loop and goes to the caller; after 2000 refusals the caller gets 85.
    int32_t status = 85;
    for (int attempt = 0; attempt < 2000 && status == 85; ++attempt) {
      status = Insert(file, number, text);
      if (status == 85) usleep(1000);
    }
    return status;
  }
  // Collects the numbers in the order the given index yields them; index -1 walks without an
  // index, in the order of insertion here. A negative length ends the loop whether the file is at
  // its end or a read failed.
  std::vector<int32_t> Walk(CorvaneFile* file, int32_t index) {
    std::vector<int32_t> seen;
    uint8_t record[64];
    for (int32_t n = CorvaneFileRecordRetrieveFirst(file, index, record, sizeof record, 0); n >= 0;
         n = CorvaneFileRecordRetrieveNext(file, record, sizeof record, 0)) {
      seen.push_back(NumberOf(record));
    }
    // Status 9 is the end of the file. Checking it keeps a read that failed halfway from passing
    // as a shorter but complete list; an empty file ends with 9 as well.
    EXPECT_EQ(CorvaneFileGetLastStatusCode(file), 9);
    return seen;
  }

  CorvaneFile* file_ = nullptr;
};

TEST_F(EndToEnd, EveryRetrievalFormOnIntegerAndTextKeys) {
  CreateFile();
  for (auto [n, t] : std::vector<std::pair<int32_t, const char*>>{{5, "pear"}, {-2, "apple"}, {9, "pear"}}) {
    ASSERT_EQ(Insert(file_, n, t), 0);
  }
  // The negative number comes first, so the key is compared as a signed integer; compared as
  // unsigned, -2 would come last.
  EXPECT_EQ(Walk(file_, 0), (std::vector<int32_t>{-2, 5, 9}));
  // "apple" sorts before "pear", and the two equal keys keep the order in which they were
  // inserted, 5 before 9.
  EXPECT_EQ(Walk(file_, 1), (std::vector<int32_t>{-2, 5, 9}));
  EXPECT_EQ(Walk(file_, -1), (std::vector<int32_t>{5, -2, 9}));
  uint8_t record[64];
  ASSERT_EQ(CorvaneFileRecordRetrieveLast(file_, 0, record, sizeof record, 0), kRecordLength);
  ASSERT_EQ(CorvaneFileRecordRetrievePrevious(file_, record, sizeof record, 0), kRecordLength);
  EXPECT_EQ(NumberOf(record), 5);
  struct Case {
    int32_t comparison;
    int32_t key;
    int32_t found;
  };
  // The comparisons are 1 equal, 2 greater, 3 less, 5 greater or equal and 6 less or equal. Key 6
  // is not in the file, so 5 and 6 must settle on its neighbours: 9 above and 5 below.
  for (const Case& c : std::vector<Case>{{1, 5, 5}, {2, 5, 9}, {3, 5, -2}, {5, 6, 9}, {6, 6, 5}}) {
    ASSERT_EQ(CorvaneFileRecordRetrieve(file_, c.comparison, 0, &c.key, 4, record, sizeof record, 0), kRecordLength)
        << c.comparison;
    EXPECT_EQ(NumberOf(record), c.found) << c.comparison;
  }
  // The array fills the whole 12-byte key field, with zeros after the text just as Bytes pads the
  // stored records, so the equal comparison matches.
  const char pear[12] = "pear";
  // Returns a status and not a length, as it hands over no record. It still sets the position, on
  // the first "pear" (number 5), so the next record along index 1 is the second one, number 9.
  ASSERT_EQ(CorvaneFileKeyRetrieve(file_, 1, 1, pear, 12), 0);
  ASSERT_EQ(CorvaneFileRecordRetrieveNext(file_, record, sizeof record, 0), kRecordLength);
  EXPECT_EQ(NumberOf(record), 9);
  const int64_t position = CorvaneFileGetCursorPosition(file_);
  ASSERT_GE(position, 0);
  // Moves away to the first record, so that reading by the saved position has to come back to
  // number 9 and cannot succeed by staying where it was.
  ASSERT_EQ(CorvaneFileRecordRetrieveFirst(file_, 0, record, sizeof record, 0), kRecordLength);
  ASSERT_EQ(CorvaneFileRecordRetrieveByCursorPosition(file_, 0, position, record, sizeof record, 0), kRecordLength);
  EXPECT_EQ(NumberOf(record), 9);
}

TEST_F(EndToEnd, UniqueAndModifiableViolations) {
  CreateFile();
  ASSERT_EQ(Insert(file_, 1, "one"), 0);
  EXPECT_EQ(Insert(file_, 1, "again"), 5);
  uint8_t record[64];
  // An update applies to the record read last, so one is read first.
  ASSERT_EQ(CorvaneFileRecordRetrieveFirst(file_, 0, record, sizeof record, 0), kRecordLength);
  // The text stays "one" and just the number changes, so the refusal can come from index 0 alone.
  auto changed = Bytes(2, "one");
  EXPECT_EQ(CorvaneFileRecordUpdate(file_, changed.data(), kRecordLength), 10);
  EXPECT_EQ(Walk(file_, 0), (std::vector<int32_t>{1}));
}

TEST_F(EndToEnd, TransactionsSeenFromASecondClient) {
  CreateFile();
  CorvaneFile* seen = nullptr;
  ASSERT_EQ(OpenFile(other_, &seen), 0);
  ASSERT_EQ(CorvaneClientTransactionBegin(client_, 0, 0), 0);
  ASSERT_EQ(Insert(file_, 1, "kept"), 0);
  // The insert belongs to a transaction still open, so the other client walks an empty file. After
  // the end of the transaction the same handle sees the record without being opened again.
  EXPECT_EQ(Walk(seen, 0), std::vector<int32_t>{});
  ASSERT_EQ(CorvaneClientTransactionEnd(client_), 0);
  EXPECT_EQ(Walk(seen, 0), (std::vector<int32_t>{1}));
  ASSERT_EQ(CorvaneClientTransactionBegin(client_, 0, 0), 0);
  ASSERT_EQ(Insert(file_, 2, "dropped"), 0);
  ASSERT_EQ(CorvaneClientTransactionAbort(client_), 0);
  EXPECT_EQ(Walk(seen, 0), (std::vector<int32_t>{1}));
  // The client that inserted record 2 must lose sight of it too, not just the client that never
  // saw it.
  EXPECT_EQ(Walk(file_, 0), (std::vector<int32_t>{1}));
  ASSERT_EQ(CorvaneClientFileClose(other_, seen), 0);
}

TEST_F(EndToEnd, ReopenAfterClose) {
  CreateFile();
  ASSERT_EQ(Insert(file_, 3, "c"), 0);
  ASSERT_EQ(CorvaneClientFileClose(client_, file_), 0);
  ASSERT_EQ(OpenFile(client_, &file_), 0);
  // Walks the text index, to show that the index added after the file's creation is still there
  // after a reopen.
  EXPECT_EQ(Walk(file_, 1), (std::vector<int32_t>{3}));
  ASSERT_EQ(CorvaneClientFileClose(client_, file_), 0);
  EXPECT_EQ(CorvaneClientFileDelete(client_, path_.c_str()), 0);
  // TearDown depends on this failed open setting file_ to null, as the handle it held was closed
  // above.
  EXPECT_EQ(OpenFile(client_, &file_), 12);
}

using corvane::testing::ReadReport;
using corvane::testing::Report;
using Child = corvane::testing::ReportingChild;

// A child process running one of the child tests below on the file.
Child StartChild(const char* filter, const std::string& path) {
  return corvane::testing::StartReportingChild(filter, {{"CORVANE_CHILD_FILE", path}});
}

// The child half of the crash test: inserts records and reports each one
// committed until it is killed.
TEST(CrashChild, InsertsUntilKilled) {
  const char* path = std::getenv("CORVANE_CHILD_FILE");
  if (path == nullptr) GTEST_SKIP() << "run by the crash test only";
  CorvaneClient* client = nullptr;
  CorvaneFile* file = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 9), 0);
  ASSERT_EQ(CorvaneClientFileOpen(client, &file, path, nullptr, 0, 0), 0);
  // The loop has no end of its own: the parent's kill stops it. Each insert runs outside a
  // transaction and is committed when the call returns, so Report(n) never names a record that
  // could still be lost.
  for (int32_t n = 1;; ++n) {
    auto record = Bytes(n, "crash");
    ASSERT_EQ(CorvaneFileRecordCreate(file, record.data(), kRecordLength), 0);
    Report(n);
  }
}

TEST_F(EndToEnd, KilledWriterLeavesExactlyTheCommittedRecords) {
  CreateFile();
  ASSERT_EQ(CorvaneClientFileClose(client_, file_), 0);
  // Keeps TearDown from closing the old handle if an assertion ends the test before the file is
  // opened again.
  file_ = nullptr;
  const Child child = StartChild("CrashChild.InsertsUntilKilled", path_);
  // Must hold before the kill below, since kill treats 0 and -1 as groups of processes and not as
  // one child.
  ASSERT_GT(child.pid, 0);
  int32_t reported = 0, value = 0;
  while (reported < 300 && ReadReport(child, value)) reported = value;
  kill(child.pid, SIGKILL);
  int status = 0;
  // Once the child is gone no further reports can be written, so the loop below reads what is left
  // in the pipe and gives the final count.
  waitpid(child.pid, &status, 0);
  while (ReadReport(child, value)) reported = value;
  close(child.reports);
  ASSERT_GE(reported, 300);
  ASSERT_EQ(OpenFile(client_, &file_), 0);
  const std::vector<int32_t> found = Walk(file_, 0);
  // Every reported record is there, in order, plus at most the one whose
  // commit finished before its report was written.
  ASSERT_GE(found.size(), static_cast<size_t>(reported));
  // If the last report read was 312, the file may hold 312 records, or 313 when the kill fell
  // between a commit and its report.
  ASSERT_LE(found.size(), static_cast<size_t>(reported) + 1);
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], static_cast<int32_t>(i + 1));
  EXPECT_EQ(Walk(file_, 1).size(), found.size());  // the duplicate index holds them all too
}

constexpr int32_t kPairs = 200;
constexpr int32_t kParentRecords = 5;  // numbered -1 .. -5

// The numbers the walk along index 0 saw, split by sign.
void Split(const std::vector<int32_t>& seen, std::vector<int32_t>& negative, std::vector<int32_t>& positive) {
  negative.clear();
  positive.clear();
  for (int32_t n : seen) (n < 0 ? negative : positive).push_back(n);
}

// Checks that the numbers go up by a fixed step from first, with no gap or repeat: {-3, -2, -1} is
// a run from -3 by 1. An empty list passes, so callers check the size where it matters.
bool IsRun(const std::vector<int32_t>& numbers, int32_t first, int32_t step) {
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] != first + step * static_cast<int32_t>(i)) return false;
  }
  return true;
}

// The writing half of the two-process test: inserts pairs of records, each
// pair in one transaction, reports each pair committed, then waits until it
// sees every record the other process wrote meanwhile.
TEST(PairChild, WritesPairsInTransactions) {
  const char* path = std::getenv("CORVANE_CHILD_FILE");
  if (path == nullptr) GTEST_SKIP() << "run by the two-process test only";
  CorvaneClient* client = nullptr;
  CorvaneFile* file = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 9), 0);
  ASSERT_EQ(CorvaneClientFileOpen(client, &file, path, nullptr, 0, 0), 0);
  for (int32_t pair = 1; pair <= kPairs; ++pair) {
    ASSERT_EQ(CorvaneClientTransactionBegin(client, 0, 0), 0);
    // Pair 3 writes the numbers 5 and 6, so whole pairs always leave an even count and an unbroken
    // run from 1.
    auto first = Bytes(2 * pair - 1, "pair");
    auto second = Bytes(2 * pair, "pair");
    ASSERT_EQ(CorvaneFileRecordCreate(file, first.data(), kRecordLength), 0);
    ASSERT_EQ(CorvaneFileRecordCreate(file, second.data(), kRecordLength), 0);
    ASSERT_EQ(CorvaneClientTransactionEnd(client), 0);
    Report(pair);
  }
  uint8_t record[64];
  // The parent inserts -1 to -5 in that order, so finding -5 means the other four are there as
  // well.
  const int32_t last = -kParentRecords;
  int32_t found = -1;
  for (int attempt = 0; attempt < 1000 && found < 0; ++attempt) {
    found = CorvaneFileRecordRetrieve(file, 1, 0, &last, 4, record, sizeof record, 0);
    // Up to 1000 tries 10 ms apart give the parent about ten seconds before the test fails.
    if (found < 0) usleep(10000);
  }
  ASSERT_EQ(found, kRecordLength);
  Report(0);  // saw the other process's records
  ASSERT_EQ(CorvaneClientFileClose(client, file), 0);
  CorvaneClientFree(client);
}

TEST_F(EndToEnd, TwoProcessesShareAFileAndNeverSeeHalfAWrite) {
  CreateFile();  // the repeating index was created while the file was empty
  const Child child = StartChild("PairChild.WritesPairsInTransactions", path_);
  ASSERT_GT(child.pid, 0);
  int32_t value = 0, pairs = 0;
  bool childSawParent = false;
  int32_t written = 0;
  std::vector<int32_t> negative, positive;
  while (ReadReport(child, value)) {
    // Pairs are numbered from 1, so 0 is free to mean that the child has seen the parent's
    // records.
    if (value == 0) {
      childSawParent = true;
      continue;
    }
    pairs = value;
    // Every walk ends on a snapshot that holds whole pairs only, and sees
    // at least the pairs already reported.
    Split(Walk(file_, 0), negative, positive);
    EXPECT_EQ(positive.size() % 2, 0u) << "half a transaction visible";
    // The child may have committed more pairs since the report was written, so this is a lower
    // bound: after report 7, at least 14 records.
    EXPECT_GE(positive.size(), static_cast<size_t>(2 * pairs));
    EXPECT_TRUE(IsRun(positive, 1, 1));
    // Index 0 runs upward, so after three inserts the parent's records appear as -3, -2, -1.
    EXPECT_TRUE(IsRun(negative, -written, 1));
    // Inserts at pairs 20, 40, 60, 80 and 100, so the parent's writes fall among the child's
    // transactions and are done well before the child starts to wait for them.
    if (written < kParentRecords && pairs % 20 == 0) {
      ASSERT_EQ(InsertBesideTransactions(file_, -++written, "parent"), 0);
    }
  }
  while (written < kParentRecords) ASSERT_EQ(InsertBesideTransactions(file_, -++written, "parent"), 0);
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.reports);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(childSawParent);
  EXPECT_EQ(pairs, kPairs);
  Split(Walk(file_, 1), negative, positive);  // along the repeating index too
  EXPECT_EQ(positive.size(), static_cast<size_t>(2 * kPairs));
  EXPECT_EQ(negative.size(), static_cast<size_t>(kParentRecords));
}

}  // namespace
