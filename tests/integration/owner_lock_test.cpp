// File owners and record locks through the exported functions, on real
// files of the embedded engine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "integration/integration_fixture.h"

namespace {

using corvane::testing::NumberOf;

// Checks what an owner name allows an open to do and how record locks shut out other handles,
// using two clients in one process and then a second process. Before each test the fixture writes
// a small ledger file and closes it again, so each test opens its own handles and chooses the
// owner name itself. Refusals are told apart by status: 46 for a write through a read-only open,
// 50 and 51 for owner conflicts, 84 for a record locked elsewhere. The locking tests depend on the
// order of their calls, as a handle updates the record it read last.
constexpr int32_t kRecordLength = 16;

// The number fills bytes 0 to 3 and the text up to 12 bytes after it, the rest staying zero.
// "LEDGERLINE2" has 11 characters, so it fits uncut with one zero behind it.
std::vector<uint8_t> Record(int32_t number, const std::string& text) {
  std::vector<uint8_t> out(kRecordLength, 0);
  std::memcpy(out.data(), &number, 4);
  std::memcpy(out.data() + 4, text.data(), std::min<size_t>(text.size(), 12));
  return out;
}

class OwnersAndLocks : public corvane::testing::TwoClientTest {
 protected:
  OwnersAndLocks() : TwoClientTest("ledger.dat") {}
  void SetUp() override {
    // Goes first because it makes the directory, path_ and client_ that CreateFile uses.
    TwoClientTest::SetUp();
    CreateFile();
  }

  // A file with a unique integer index 0 and records 1..3 whose text is
  // "LEDGERLINE" and the number.
  void CreateFile() {
    CorvaneFileAttributes* attributes = nullptr;
    CorvaneIndexAttributes* index = nullptr;
    CorvaneKeySegment* segment = nullptr;
    ASSERT_EQ(CorvaneFileAttributesAllocate(&attributes), 0);
    ASSERT_EQ(CorvaneFileAttributesSetFixedRecordLength(attributes, kRecordLength), 0);
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index), 0);
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment), 0);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment, 0, 4, 2), 0);  // Integer
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index, segment), 0);
    ASSERT_EQ(CorvaneClientFileCreate(client_, attributes, index, path_.c_str(), 1, 0), 0);
    CorvaneKeySegmentFree(segment);
    CorvaneIndexAttributesFree(index);
    CorvaneFileAttributesFree(attributes);
    // A local handle, closed at the end, so that no test starts with the file already open.
    CorvaneFile* file = nullptr;
    ASSERT_EQ(Open(client_, &file, nullptr), 0);
    for (int32_t n = 1; n <= 3; ++n) {
      auto record = Record(n, "LEDGERLINE" + std::to_string(n));
      ASSERT_EQ(CorvaneFileRecordCreate(file, record.data(), kRecordLength), 0);
    }
    ASSERT_EQ(CorvaneClientFileClose(client_, file), 0);
  }

  int32_t Open(CorvaneClient* client, CorvaneFile** file, const char* owner) {
    return CorvaneClientFileOpen(client, file, path_.c_str(), owner, 0, 0);
  }

  // Returns the numbers along index 0 and stops at the first negative length without looking at
  // the status. A walk that fails early shows up as a list too short for the caller's comparison.
  std::vector<int32_t> Walk(CorvaneFile* file) {
    std::vector<int32_t> seen;
    uint8_t record[64];
    for (int32_t n = CorvaneFileRecordRetrieveFirst(file, 0, record, sizeof record, 0); n >= 0;
         n = CorvaneFileRecordRetrieveNext(file, record, sizeof record, 0)) {
      seen.push_back(NumberOf(record));
    }
    return seen;
  }

  // Reads the bytes from disk past the engine, to see what is really stored. Callers do this with
  // their handles closed.
  std::string RawFile() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(OwnersAndLocks, OwnerNameDecidesWhatAnOpenMayDo) {
  CorvaneFile* file = nullptr;
  ASSERT_EQ(Open(client_, &file, nullptr), 0);
  // "reader ok" has 9 characters, one more than the short form takes, so it is refused with 22 and
  // no owner is set. The same name passes below with the last argument 1, the long form.
  ASSERT_EQ(CorvaneFileSetOwner(file, 2, "reader ok", "", 0), 22);  // short form: 8 bytes at most
  ASSERT_EQ(CorvaneFileSetOwner(file, 2, "reader ok", "", 1), 0);
  // The file has an owner by now, and a second one is refused with 50 even on the handle that set
  // the first. This is why the owner is removed further down before "keeper" is set.
  EXPECT_EQ(CorvaneFileSetOwner(file, 1, "another", "", 1), 50);
  ASSERT_EQ(CorvaneClientFileClose(client_, file), 0);

  // Mode 2: without the name the file opens read-only.
  CorvaneFile* reader = nullptr;
  ASSERT_EQ(Open(other_, &reader, nullptr), 0);
  EXPECT_EQ(Walk(reader), (std::vector<int32_t>{1, 2, 3}));
  auto extra = Record(7, "x");
  EXPECT_EQ(CorvaneFileRecordCreate(reader, extra.data(), kRecordLength), 46);
  // A read-only open may not remove the owner either, or anyone could lift the protection without
  // knowing the name.
  EXPECT_EQ(CorvaneFileSetOwner(reader, 0, nullptr, nullptr, 0), 51);
  ASSERT_EQ(CorvaneClientFileClose(other_, reader), 0);

  // With the name: writes, and the owner can be removed and set to a no-read mode.
  ASSERT_EQ(Open(client_, &file, "reader ok"), 0);
  ASSERT_EQ(CorvaneFileRecordCreate(file, extra.data(), kRecordLength), 0);
  ASSERT_EQ(CorvaneFileSetOwner(file, 0, nullptr, nullptr, 0), 0);
  ASSERT_EQ(CorvaneFileSetOwner(file, 1, "keeper", "", 0), 0);
  ASSERT_EQ(CorvaneClientFileClose(client_, file), 0);

  // Any value other than null will do here; it is never used as a handle. Had it been null from
  // the start, the check after the failed open would prove nothing.
  file = reinterpret_cast<CorvaneFile*>(&file);  // the place is set to null on a failed open
  EXPECT_EQ(Open(other_, &file, nullptr), 51);
  EXPECT_EQ(file, nullptr);
  // One character too many: a name that merely begins with the right one does not open the file.
  EXPECT_EQ(Open(other_, &file, "keeper!"), 51);
  ASSERT_EQ(Open(other_, &file, "keeper"), 0);
  // Record 7 is the one written with the owner name.
  EXPECT_EQ(Walk(file), (std::vector<int32_t>{1, 2, 3, 7}));
  ASSERT_EQ(CorvaneClientFileClose(other_, file), 0);
}

TEST_F(OwnersAndLocks, EncryptedRecordsAreNotReadableInTheFile) {
  // Looks for the whole 16-byte record, number and text together, as it would lie in an
  // unencrypted file.
  auto Contains = [](const std::string& raw, int32_t n) {
    const auto record = Record(n, "LEDGERLINE" + std::to_string(n));
    return raw.find(std::string(record.begin(), record.end())) != std::string::npos;
  };
  // Shows that the search finds a record while the file is plain. Without this, the checks for
  // absence below could pass just because the search never matches.
  ASSERT_TRUE(Contains(RawFile(), 2));
  CorvaneFile* file = nullptr;
  ASSERT_EQ(Open(client_, &file, nullptr), 0);
  // Mode 3 is set on a file that already holds records 1 to 3, so those must be rewritten
  // encrypted, while record 4 is inserted afterwards. The loop below checks both cases.
  ASSERT_EQ(CorvaneFileSetOwner(file, 3, "a secret owner name of some length", "", 1), 0);
  auto fourth = Record(4, "LEDGERLINE4");
  ASSERT_EQ(CorvaneFileRecordCreate(file, fourth.data(), kRecordLength), 0);
  ASSERT_EQ(CorvaneClientFileClose(client_, file), 0);
  const std::string raw = RawFile();
  for (int32_t n = 1; n <= 4; ++n) EXPECT_FALSE(Contains(raw, n)) << n;
  // The owner name must not be stored in readable form either.
  EXPECT_EQ(raw.find("a secret owner name"), std::string::npos);

  EXPECT_EQ(Open(other_, &file, nullptr), 51);
  ASSERT_EQ(Open(other_, &file, "a secret owner name of some length"), 0);
  EXPECT_EQ(Walk(file), (std::vector<int32_t>{1, 2, 3, 4}));
  ASSERT_EQ(CorvaneClientFileClose(other_, file), 0);
}

TEST_F(OwnersAndLocks, LockConflictsBetweenTwoClients) {
  CorvaneFile* mine = nullptr;
  CorvaneFile* theirs = nullptr;
  ASSERT_EQ(Open(client_, &mine, nullptr), 0);
  ASSERT_EQ(Open(other_, &theirs, nullptr), 0);
  uint8_t record[64];
  const int32_t two = 2, three = 3;
  // Lock mode 4 adds to the locks a handle holds, so locking record 3 next leaves record 2 locked.
  ASSERT_EQ(CorvaneFileRecordRetrieve(mine, 1, 0, &two, 4, record, sizeof record, 4), kRecordLength);
  // Has to be taken before the next read moves the handle to record 3; it is what later releases
  // record 2 alone.
  const int64_t position = CorvaneFileGetCursorPosition(mine);
  ASSERT_EQ(CorvaneFileRecordRetrieve(mine, 1, 0, &three, 4, record, sizeof record, 4), kRecordLength);

  // Mode 2 asks for a single lock without waiting, so the conflict comes back at once.
  EXPECT_EQ(CorvaneFileRecordRetrieve(theirs, 1, 0, &two, 4, record, sizeof record, 2), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(theirs), 84);
  // A read without a lock passes another client's lock. It also makes record 2 the current record
  // of this handle, which both updates below need.
  ASSERT_EQ(CorvaneFileRecordRetrieve(theirs, 1, 0, &two, 4, record, sizeof record, 0), kRecordLength);
  auto changed = Record(2, "changed");
  EXPECT_EQ(CorvaneFileRecordUpdate(theirs, changed.data(), kRecordLength), 84);

  // By cursor position only record 2 goes; unlock mode 1 releases the rest.
  ASSERT_EQ(CorvaneFileUnlockCursorPosition(mine, position), 0);
  // Goes through without a new read: the refused update left the handle on record 2.
  EXPECT_EQ(CorvaneFileRecordUpdate(theirs, changed.data(), kRecordLength), 0);
  // Record 3 is still locked, so the release by position did not take both.
  EXPECT_EQ(CorvaneFileRecordRetrieve(theirs, 1, 0, &three, 4, record, sizeof record, 2), -1);
  ASSERT_EQ(CorvaneFileRecordUnlock(mine, 1), 0);
  // The lock changes hands here: theirs now holds record 3, so mine is the one refused next.
  EXPECT_EQ(CorvaneFileRecordRetrieve(theirs, 1, 0, &three, 4, record, sizeof record, 2), kRecordLength);
  // A single lock is released by unlock mode 0.
  EXPECT_EQ(CorvaneFileRecordRetrieve(mine, 1, 0, &three, 4, record, sizeof record, 2), -1);
  ASSERT_EQ(CorvaneFileRecordUnlock(theirs, 0), 0);
  EXPECT_EQ(CorvaneFileRecordRetrieve(mine, 1, 0, &three, 4, record, sizeof record, 2), kRecordLength);
  ASSERT_EQ(CorvaneClientFileClose(client_, mine), 0);
  ASSERT_EQ(CorvaneClientFileClose(other_, theirs), 0);
}

TEST_F(OwnersAndLocks, FileInformationNamesTheHolderOfAConflictingLock) {
  CorvaneFile* mine = nullptr;
  CorvaneFile* theirs = nullptr;
  ASSERT_EQ(Open(client_, &mine, nullptr), 0);
  ASSERT_EQ(Open(other_, &theirs, nullptr), 0);
  uint8_t record[64];
  const int32_t two = 2;
  ASSERT_EQ(CorvaneFileRecordRetrieve(mine, 1, 0, &two, 4, record, sizeof record, 2), kRecordLength);
  EXPECT_EQ(CorvaneFileRecordRetrieve(theirs, 1, 0, &two, 4, record, sizeof record, 2), -1);
  ASSERT_EQ(CorvaneFileGetLastStatusCode(theirs), 84);

  CorvaneFileInformation* info = nullptr;
  ASSERT_EQ(CorvaneFileInformationAllocate(&info), 0);
  // Asks through the refused handle, as the details of a conflict are kept for the handle that met
  // it.
  ASSERT_EQ(CorvaneFileGetInformation(theirs, info), 0);
  // The fixture gave client_ the identifier 1, so this names the client behind mine.
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerClientIdentifier(info), 1);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerRecordLock(info), 1);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerFileLock(info), 0);
  // Both clients live in this test process.
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerSameProcess(info), 1);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerExplicitLockMode(info), CORVANE_LOCK_MODE_SINGLE_NO_WAIT);
  EXPECT_EQ(CorvaneFileInformationGetExplicitLocks(info), 0);  // the refused handle holds none

  // The same information object is filled again, now for the holder: it has one lock and has met
  // no conflict, so the owner's identifier is 0.
  ASSERT_EQ(CorvaneFileGetInformation(mine, info), 0);
  EXPECT_EQ(CorvaneFileInformationGetExplicitLocks(info), 1);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerClientIdentifier(info), 0);  // no conflict met
  CorvaneFileInformationFree(info);
  ASSERT_EQ(CorvaneClientFileClose(client_, mine), 0);
  ASSERT_EQ(CorvaneClientFileClose(other_, theirs), 0);
}

// The child half of the two-process test: locks record 2, reports on
// descriptor 3, and ends when a byte arrives on descriptor 4.
TEST(LockChild, HoldsRecordTwoUntilTold) {
  const char* path = std::getenv("CORVANE_LOCK_FILE");
  if (path == nullptr) GTEST_SKIP() << "run by the two-process lock test only";
  CorvaneClient* client = nullptr;
  CorvaneFile* file = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 7), 0);
  ASSERT_EQ(CorvaneClientFileOpen(client, &file, path, nullptr, 0, 0), 0);
  uint8_t record[64];
  const int32_t two = 2;
  // Locks before reporting, so that once the parent reads the byte the lock is certain to be held.
  ASSERT_EQ(CorvaneFileRecordRetrieve(file, 1, 0, &two, 4, record, sizeof record, 2), kRecordLength);
  char byte = 1;
  ASSERT_EQ(write(3, &byte, 1), 1);
  // Blocks here with the lock held until the parent writes its byte.
  ASSERT_EQ(read(4, &byte, 1), 1);
  _exit(0);  // the locks go with the process
}

TEST_F(OwnersAndLocks, LocksHoldBetweenProcesses) {
  // One pipe for each direction: report carries the child's word that it holds the lock, command
  // the parent's word to end.
  int report[2], command[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(command), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(report[1], 3);
    dup2(command[0], 4);
    setenv("CORVANE_LOCK_FILE", path_.c_str(), 1);
    // Runs this same test program afresh with just the child test selected, so the child shares no
    // engine state with the parent. Descriptors 3 and 4 and the environment variable survive the
    // exec.
    execl("/proc/self/exe", "lock-child", "--gtest_filter=LockChild.HoldsRecordTwoUntilTold", nullptr);
    // Reached only if the exec failed. Leaving at once keeps the forked copy from going on with
    // the parent's tests.
    _exit(127);
  }
  // With the parent's copy of the write end closed, a child that dies early makes the read below
  // return 0 and the test fail, where it would otherwise hang.
  close(report[1]);
  close(command[0]);
  char byte = 0;
  ASSERT_EQ(read(report[0], &byte, 1), 1);

  CorvaneFile* file = nullptr;
  ASSERT_EQ(Open(client_, &file, nullptr), 0);
  uint8_t record[64];
  const int32_t one = 1, two = 2;
  EXPECT_EQ(CorvaneFileRecordRetrieve(file, 1, 0, &two, 4, record, sizeof record, 2), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file), 84);
  ASSERT_EQ(CorvaneFileRecordRetrieve(file, 1, 0, &two, 4, record, sizeof record, 0), kRecordLength);
  auto changed = Record(2, "changed");
  EXPECT_EQ(CorvaneFileRecordUpdate(file, changed.data(), kRecordLength), 84);
  // Record 1 is free, so the other process's lock covers its record and not the whole file.
  EXPECT_EQ(CorvaneFileRecordRetrieve(file, 1, 0, &one, 4, record, sizeof record, 2), kRecordLength);

  // A wait mode waits until the other process lets go (here: ends).
  ASSERT_EQ(write(command[1], &byte, 1), 1);
  // Waits for the child's end if need be, and leaves the handle on record 2, so the update refused
  // earlier succeeds below.
  EXPECT_EQ(CorvaneFileRecordRetrieve(file, 1, 0, &two, 4, record, sizeof record, 1), kRecordLength);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(report[0]);
  close(command[1]);
  EXPECT_EQ(CorvaneFileRecordUpdate(file, changed.data(), kRecordLength), 0);
  ASSERT_EQ(CorvaneClientFileClose(client_, file), 0);
}

}  // namespace
