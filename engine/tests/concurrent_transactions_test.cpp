// Concurrent transactions: record and key locks between clients, reads that
// see a transaction's own changes, atomic ends across files, and crashes of
// writers in other processes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "engine_harness.h"
#include "transactions/commit.h"

namespace engine_test {
namespace {

using namespace corvane;
using engine::FailCommitOfFileForTesting;
using Clock = std::chrono::steady_clock;

constexpr int32_t kDuplicate = 5;
constexpr int32_t kDeadlock = 78;
constexpr int32_t kRecordInUse = 84;
constexpr int32_t kMode1 = op::kBeginTransactionMode1;
constexpr int32_t kMode2 = op::kBeginTransactionMode2;
constexpr int32_t kWaitLock = 100;
constexpr char kDirectoryVariable[] = "CORVANE_TEST_TRANSACTION_DIRECTORY";
constexpr char kReportVariable[] = "CORVANE_TEST_TRANSACTION_REPORT";
constexpr char kStartVariable[] = "CORVANE_TEST_TRANSACTION_START";

class Concurrent : public Engine {
 protected:
  void SetUp() override {
    // A child process works in its parent's directory, on its files.
    if (const char* parent = std::getenv(kDirectoryVariable)) {
      directory_ = parent;
      return;
    }
    Engine::SetUp();
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
      ASSERT_EQ(Create(Path(name), CreateRequest(16, {{1, 4, key_spec::kFlagModifiable, kInteger}})), 0);
    }
  }
  void TearDown() override {
    for (uint16_t id = 1; id <= 16; ++id) {
      Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, MakeClient(id));
    }
    FailCommitOfFileForTesting(0, 0);
    Engine::TearDown();
  }
  File OpenAs(uint16_t client, const char* name) {
    File file;
    file.client = MakeClient(client);
    EXPECT_EQ(Open(file, Path(name)), 0);
    return file;
  }
  static int32_t Begin(const File& file, int32_t mode = kMode1) {
    return Call(mode, nullptr, nullptr, nullptr, nullptr, 0, file.client);
  }
  static int32_t End(const File& file) {
    return Call(op::kEndTransaction, nullptr, nullptr, nullptr, nullptr, 0, file.client);
  }
  static int32_t Abort(const File& file) {
    return Call(op::kAbortTransaction, nullptr, nullptr, nullptr, nullptr, 0, file.client);
  }
  // Lands on record n by key (with a lock bias when given).
  int32_t Find(File& file, int32_t n, int32_t bias = 0) {
    const Bytes key = IntegerKey(n);
    return Get(file, op::kGetEqual + bias, 0, &key).status;
  }
  // The text of record n (empty when there is none).
  std::string Text(File& file, int32_t n) {
    const Bytes key = IntegerKey(n);
    const Reply reply = Get(file, op::kGetEqual, 0, &key);
    if (reply.status != 0) return "";
    return std::string(reinterpret_cast<const char*>(reply.data.data()) + 4);
  }
  // Every record along index 0, in address order, and backwards: the
  // numbers, checked to agree with each other and with the stat's count.
  std::vector<int32_t> Numbers(File& file) {
    std::vector<int32_t> forward, backward;
    for (Reply r = Get(file, op::kGetFirst, 0); r.status == 0; r = Get(file, op::kGetNext, 0)) {
      forward.push_back(NumberOf(r.data));
    }
    for (Reply r = Get(file, op::kGetLast, 0); r.status == 0; r = Get(file, op::kGetPrevious, 0)) {
      backward.insert(backward.begin(), NumberOf(r.data));
    }
    std::multiset<int32_t> byAddress;
    for (Reply r = Get(file, op::kStepFirst, 0); r.status == 0; r = Get(file, op::kStepNext, 0)) {
      byAddress.insert(NumberOf(r.data));
    }
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(std::multiset<int32_t>(forward.begin(), forward.end()), byAddress);
    EXPECT_EQ(RecordCount(file), forward.size());
    return forward;
  }
};

// A failure of any one file's commit leaves every file as it was, whether
// the files before or after it committed.
TEST_F(Concurrent, AFailedCommitOfAnyFileLeavesNoFileChanged) {
  File a = OpenAs(1, "a.dat"), b = OpenAs(1, "b.dat"), c = OpenAs(1, "c.dat");
  for (File* file : {&a, &b, &c}) ASSERT_EQ(Insert(*file, Record(1, "before")), 0);
  for (int failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE(failing);
    FailCommitOfFileForTesting(failing, 2);
    ASSERT_EQ(Begin(a), 0);
    for (File* file : {&a, &b, &c}) {
      ASSERT_EQ(Insert(*file, Record(10 + failing, "inside")), 0);
      ASSERT_EQ(Find(*file, 1), 0);
      ASSERT_EQ(Update(*file, Record(1, "changed")), 0);
    }
    EXPECT_EQ(End(a), 2);
    FailCommitOfFileForTesting(0, 0);
    for (File* file : {&a, &b, &c}) {
      EXPECT_EQ(Numbers(*file), (std::vector<int32_t>{1}));
      EXPECT_EQ(Text(*file, 1), "before");
    }
  }
  // Nothing is left behind that would stop the next transaction.
  ASSERT_EQ(Begin(a), 0);
  for (File* file : {&a, &b, &c}) ASSERT_EQ(Insert(*file, Record(2, "after")), 0);
  ASSERT_EQ(End(a), 0);
  for (File* file : {&a, &b, &c}) EXPECT_EQ(Numbers(*file), (std::vector<int32_t>{1, 2}));
}

// The same with an encrypted file among them: its sealed records and their
// versions come back as they were, and read afterwards.
TEST_F(Concurrent, AFailedCommitRestoresSealedRecords) {
  constexpr char kOwner[] = "the owner";
  {
    File b = OpenAs(1, "b.dat");
    ASSERT_EQ(Insert(b, Record(1, "before")), 0);
    std::string name = kOwner;
    uint32_t length = static_cast<uint32_t>(name.size() + 1);
    uint8_t second[255] = {};
    ASSERT_EQ(Call(op::kSetOwnerLongName, b.position, name.data(), &length, second, 2, b.client), 0);  // mode 3
    ASSERT_EQ(Close(b), 0);
  }
  File a = OpenAs(1, "a.dat");
  File b;
  b.client = MakeClient(1);
  std::strncpy(reinterpret_cast<char*>(b.key), Path("b.dat").c_str(), 254);
  std::string name = kOwner;
  uint32_t length = static_cast<uint32_t>(name.size() + 1);
  ASSERT_EQ(Call(op::kOpen, b.position, name.data(), &length, b.key, 0, b.client), 0);
  for (const int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    FailCommitOfFileForTesting(failing, 2);
    ASSERT_EQ(Begin(a), 0);
    ASSERT_EQ(Insert(a, Record(10, "inside")), 0);
    ASSERT_EQ(Find(b, 1), 0);
    ASSERT_EQ(Update(b, Record(1, "changed")), 0);
    ASSERT_EQ(Insert(b, Record(11, "inside")), 0);
    EXPECT_EQ(End(a), 2);
    FailCommitOfFileForTesting(0, 0);
    EXPECT_EQ(Numbers(b), (std::vector<int32_t>{1}));
    EXPECT_EQ(Text(b, 1), "before");
    EXPECT_EQ(Numbers(a), (std::vector<int32_t>{}));
  }
  // Written again, the sealed record opens with its next version.
  ASSERT_EQ(Find(b, 1), 0);
  ASSERT_EQ(Update(b, Record(1, "after")), 0);
  EXPECT_EQ(Text(b, 1), "after");
}

// Two clients changing different records of one file commit without either
// waiting for the other's end.
TEST_F(Concurrent, ChangesToDifferentRecordsNeverWaitForEachOther) {
  File setup = OpenAs(3, "a.dat");
  for (int32_t n = 1; n <= 2; ++n) ASSERT_EQ(Insert(setup, Record(n, "seed")), 0);
  File one = OpenAs(1, "a.dat"), two = OpenAs(2, "a.dat");
  ASSERT_EQ(Begin(one), 0);
  ASSERT_EQ(Find(one, 1), 0);
  ASSERT_EQ(Update(one, Record(1, "one")), 0);
  ASSERT_EQ(Insert(one, Record(10, "one")), 0);
  const auto start = Clock::now();
  ASSERT_EQ(Begin(two), 0);
  ASSERT_EQ(Find(two, 2), 0);
  ASSERT_EQ(Update(two, Record(2, "two")), 0);
  ASSERT_EQ(Insert(two, Record(20, "two")), 0);
  ASSERT_EQ(End(two), 0);
  ASSERT_EQ(Insert(setup, Record(30, "outside")), 0);  // a single write goes through too
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(Text(setup, 1), "seed");  // one's change is not visible yet
  ASSERT_EQ(End(one), 0);
  EXPECT_EQ(Numbers(setup), (std::vector<int32_t>{1, 2, 10, 20, 30}));
  EXPECT_EQ(Text(setup, 1), "one");
  EXPECT_EQ(Text(setup, 2), "two");
}

// The same record: mode 2 is refused at once, mode 1 waits for the holder's
// end and then changes the record as the holder committed it.
TEST_F(Concurrent, TheSameRecordWaitsOrIsRefusedByMode) {
  File setup = OpenAs(3, "a.dat");
  ASSERT_EQ(Insert(setup, Record(1, "seed")), 0);
  File one = OpenAs(1, "a.dat"), two = OpenAs(2, "a.dat");
  ASSERT_EQ(Begin(one), 0);
  ASSERT_EQ(Find(one, 1), 0);
  ASSERT_EQ(Update(one, Record(1, "one")), 0);

  ASSERT_EQ(Begin(two, kMode2), 0);
  ASSERT_EQ(Find(two, 1), 0);  // a plain read never waits
  auto start = Clock::now();
  EXPECT_EQ(Update(two, Record(1, "two")), kRecordInUse);
  EXPECT_EQ(Find(two, 1, kWaitLock + 100), kRecordInUse);  // a no-wait lock likewise
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
  ASSERT_EQ(Abort(two), 0);

  ASSERT_EQ(Begin(two), 0);
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(End(one), 0);
  });
  start = Clock::now();
  ASSERT_EQ(Find(two, 1, kWaitLock), 0);  // waits for one's end, then reads what it committed
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
  ender.join();
  EXPECT_EQ(Text(two, 1), "one");
  ASSERT_EQ(Update(two, Record(1, "two")), 0);
  ASSERT_EQ(End(two), 0);
  EXPECT_EQ(Text(setup, 1), "two");
}

// Two transactions inserting one unique key never both commit: the second
// waits for the first, then gets 5 if it committed or goes in if it aborted.
TEST_F(Concurrent, TheSameUniqueKeyCommitsOnce) {
  for (const bool firstCommits : {true, false}) {
    SCOPED_TRACE(firstCommits);
    File one = OpenAs(1, "a.dat"), two = OpenAs(2, "a.dat");
    const int32_t key = firstCommits ? 50 : 51;
    ASSERT_EQ(Begin(one), 0);
    ASSERT_EQ(Insert(one, Record(key, "one")), 0);
    ASSERT_EQ(Begin(two), 0);
    std::thread ender([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      EXPECT_EQ(firstCommits ? End(one) : Abort(one), 0);
    });
    EXPECT_EQ(Insert(two, Record(key, "two")), firstCommits ? kDuplicate : 0);
    ender.join();
    ASSERT_EQ(End(two), 0);
    EXPECT_EQ(Text(two, key), firstCommits ? "one" : "two");
    ASSERT_EQ(Close(one), 0);
    ASSERT_EQ(Close(two), 0);
  }
}

// Waits that would close a cycle of transactions answer 78.
TEST_F(Concurrent, CrossedWaitsAreADeadlock) {
  File setup = OpenAs(3, "a.dat");
  for (int32_t n = 1; n <= 2; ++n) ASSERT_EQ(Insert(setup, Record(n, "seed")), 0);
  File one = OpenAs(1, "a.dat"), two = OpenAs(2, "a.dat");
  ASSERT_EQ(Begin(one), 0);
  ASSERT_EQ(Begin(two), 0);
  ASSERT_EQ(Find(one, 1, kWaitLock), 0);
  ASSERT_EQ(Find(two, 2, kWaitLock), 0);
  ASSERT_EQ(Update(one, Record(1, "one")), 0);
  ASSERT_EQ(Update(two, Record(2, "two")), 0);
  std::thread waiter([&] {
    File mine = one;
    EXPECT_EQ(Find(mine, 2, kWaitLock), 0);  // granted once two gives up
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Find(two, 1, kWaitLock), kDeadlock);
  ASSERT_EQ(Abort(two), 0);
  waiter.join();
  ASSERT_EQ(End(one), 0);
}

// Inside a transaction every read path sees its own inserts, updates and
// deletes merged with what is committed; another client sees none of them
// until the end.
TEST_F(Concurrent, ReadsInsideATransactionSeeItsOwnChanges) {
  File mine = OpenAs(1, "a.dat"), theirs = OpenAs(2, "a.dat");
  for (int32_t n : {10, 20, 30, 40}) ASSERT_EQ(Insert(theirs, Record(n, "committed")), 0);
  ASSERT_EQ(Begin(mine), 0);
  ASSERT_EQ(Insert(mine, Record(25, "new")), 0);
  ASSERT_EQ(Insert(mine, Record(5, "new")), 0);
  ASSERT_EQ(Find(mine, 30), 0);
  ASSERT_EQ(Update(mine, Record(45, "moved")), 0);  // key 30 becomes 45
  ASSERT_EQ(Find(mine, 20), 0);
  ASSERT_EQ(Delete(mine), 0);
  const std::vector<int32_t> merged{5, 10, 25, 40, 45};
  EXPECT_EQ(Numbers(mine), merged);
  EXPECT_EQ(Find(mine, 30), 4);
  EXPECT_EQ(Text(mine, 45), "moved");
  // Percentages rank among the merged records: 0 the first, 10,000 the last.
  for (const auto& [percentage, number] : std::vector<std::pair<uint32_t, int32_t>>{{0, 5}, {5000, 25}, {10000, 45}}) {
    Bytes data(16, 0);
    StoreU32(data.data(), 0, percentage);
    uint32_t length = 16;
    ASSERT_EQ(Call(op::kGetByPercentage, mine.position, data.data(), &length, mine.key, 0, mine.client), 0);
    EXPECT_EQ(NumberOf(data), number);
  }
  EXPECT_EQ(Numbers(theirs), (std::vector<int32_t>{10, 20, 30, 40}));
  ASSERT_EQ(End(mine), 0);
  EXPECT_EQ(Numbers(theirs), merged);
}

// A read with a wait lock, an update and the end, in many transactions of
// two clients at once: no update is lost.
TEST_F(Concurrent, LockedReadUpdateCyclesLoseNoUpdate) {
  File setup = OpenAs(3, "a.dat");
  ASSERT_EQ(Insert(setup, Record(1, "0")), 0);
  constexpr int kEach = 150;
  std::atomic<int> retries{0};
  auto work = [&](uint16_t id) {
    File file = OpenAs(id, "a.dat");
    for (int done = 0; done < kEach;) {
      ASSERT_EQ(Begin(file), 0);
      const Bytes key = IntegerKey(1);
      Reply read = Get(file, op::kGetEqual + kWaitLock, 0, &key);
      int32_t result = read.status;
      if (result == 0) {
        const int value = std::atoi(reinterpret_cast<const char*>(read.data.data()) + 4);
        result = Update(file, Record(1, std::to_string(value + 1)));
      }
      if (result == 0) result = End(file);
      if (result == 0) {
        ++done;
      } else {
        ++retries;
        Abort(file);
      }
    }
  };
  std::thread first(work, 1), second(work, 2);
  first.join();
  second.join();
  EXPECT_EQ(Text(setup, 1), std::to_string(2 * kEach)) << retries << " retries";
}

// Clients move amounts between the records of two files in transactions
// while readers in transactions sum them: every sum is the same, so no
// reader ever sees part of another transaction.
TEST_F(Concurrent, MovesBetweenTwoFilesKeepTheSumForEveryReader) {
  constexpr int kAccounts = 16;
  constexpr int kBalance = 1000;
  {
    File a = OpenAs(9, "a.dat"), b = OpenAs(9, "b.dat");
    for (int32_t n = 1; n <= kAccounts; ++n) {
      ASSERT_EQ(Insert(a, Record(n, std::to_string(kBalance))), 0);
      ASSERT_EQ(Insert(b, Record(n, std::to_string(kBalance))), 0);
    }
  }
  std::atomic<bool> stop{false};
  std::atomic<int> moves{0}, sums{0}, wrongSums{0};
  auto balance = [](const Reply& reply) { return std::atoi(reinterpret_cast<const char*>(reply.data.data()) + 4); };
  auto mover = [&](uint16_t id) {
    File a = OpenAs(id, "a.dat"), b = OpenAs(id, "b.dat");
    std::mt19937 random(id);
    while (!stop) {
      const auto from = static_cast<int32_t>(1 + random() % kAccounts),
                 to = static_cast<int32_t>(1 + random() % kAccounts);
      const auto amount = static_cast<int>(1 + random() % 50);
      ASSERT_EQ(Begin(a), 0);
      const Bytes fromKey = IntegerKey(from), toKey = IntegerKey(to);
      Reply debit = Get(a, op::kGetEqual + kWaitLock, 0, &fromKey);
      int32_t result = debit.status;
      if (result == 0) result = Update(a, Record(from, std::to_string(balance(debit) - amount)));
      Reply credit = Get(b, op::kGetEqual + kWaitLock, 0, &toKey);
      if (result == 0) result = credit.status;
      if (result == 0) result = Update(b, Record(to, std::to_string(balance(credit) + amount)));
      if (result == 0) result = End(a);
      if (result == 0) {
        ++moves;
      } else {
        Abort(a);
      }
    }
  };
  auto reader = [&](uint16_t id) {
    File a = OpenAs(id, "a.dat"), b = OpenAs(id, "b.dat");
    while (!stop) {
      ASSERT_EQ(Begin(a), 0);
      long total = 0;
      for (File* file : {&a, &b}) {
        for (Reply r = Get(*file, op::kGetFirst, 0); r.status == 0; r = Get(*file, op::kGetNext, 0)) {
          total += balance(r);
        }
      }
      ASSERT_EQ(End(a), 0);
      ++sums;
      if (total != 2L * kAccounts * kBalance) ++wrongSums;
    }
  };
  std::vector<std::thread> threads;
  for (uint16_t id = 1; id <= 4; ++id) threads.emplace_back(mover, id);
  for (uint16_t id = 5; id <= 6; ++id) threads.emplace_back(reader, id);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_GT(moves.load(), 0);
  EXPECT_GT(sums.load(), 0);
  EXPECT_EQ(wrongSums.load(), 0) << "of " << sums << " sums";
  File a = OpenAs(9, "a.dat"), b = OpenAs(9, "b.dat");
  long total = 0;
  for (File* file : {&a, &b}) {
    for (Reply r = Get(*file, op::kGetFirst, 0); r.status == 0; r = Get(*file, op::kGetNext, 0)) total += balance(r);
  }
  EXPECT_EQ(total, 2L * kAccounts * kBalance);
}

// ---------------------------------------------------------------------------
// Across processes.

// Reads the numbers a child reports, one 4-byte number each.
bool ReadNumber(int descriptor, int32_t& value) {
  uint8_t bytes[4];
  size_t got = 0;
  while (got < 4) {
    const ssize_t n = read(descriptor, bytes + got, 4 - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  value = static_cast<int32_t>(LoadU32(bytes, 0));
  return true;
}

void WriteNumber(int descriptor, int32_t value) {
  uint8_t bytes[4];
  StoreU32(bytes, 0, static_cast<uint32_t>(value));
  if (write(descriptor, bytes, 4) != 4) _exit(3);
}

constexpr int32_t kCrossedCommits = 300;

class Crashes : public Concurrent {
 protected:
  // Starts the named child test in a new process; its reports come on the
  // returned descriptor.
  pid_t StartChild(const char* test, int32_t start, int& reports) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipeEnds[0]);
      setenv(kDirectoryVariable, directory_.c_str(), 1);
      setenv(kReportVariable, std::to_string(pipeEnds[1]).c_str(), 1);
      setenv(kStartVariable, std::to_string(start).c_str(), 1);
      const std::string filter = std::string("--gtest_filter=Crashes.") + test;
      execl("/proc/self/exe", "corvane-engine-child", filter.c_str(), nullptr);
      _exit(127);
    }
    close(pipeEnds[1]);
    reports = pipeEnds[0];
    return pid;
  }
  static void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // Whether the child test runs as a child; its report descriptor.
  static bool AsChild(int& report, int32_t& start) {
    const char* descriptor = std::getenv(kReportVariable);
    const char* from = std::getenv(kStartVariable);
    if (descriptor == nullptr || from == nullptr) return false;
    report = std::atoi(descriptor);
    start = std::atoi(from);
    return true;
  }
};

// The child: transactions that each insert record n into the three files and
// rewrite record 0 of each to name n; each end that answered 0 is reported.
TEST_F(Crashes, ChildCommitsThreeFileTransactions) {
  int report = -1;
  int32_t n = 0;
  if (!AsChild(report, n)) GTEST_SKIP() << "run by the crash test";
  File a = OpenAs(7, "a.dat"), b = OpenAs(7, "b.dat"), c = OpenAs(7, "c.dat");
  for (;; ++n) {
    if (Begin(a) != 0) _exit(4);
    for (File* file : {&a, &b, &c}) {
      if (Insert(*file, Record(n, "t")) != 0) _exit(5);
      if (Find(*file, 0) != 0 || Update(*file, Record(0, std::to_string(n))) != 0) _exit(6);
    }
    if (End(a) != 0) _exit(7);
    WriteNumber(report, n);
  }
}

// A writer killed at random moments, over and over: after each kill every
// reported transaction is whole in every file, any other one is whole or
// absent, and every index agrees with its file's records.
TEST_F(Crashes, EveryTransactionIsWholeInEveryFileOrInNone) {
  {
    File a = OpenAs(9, "a.dat"), b = OpenAs(9, "b.dat"), c = OpenAs(9, "c.dat");
    for (File* file : {&a, &b, &c}) ASSERT_EQ(Insert(*file, Record(0, "0")), 0);
    for (File* file : {&a, &b, &c}) ASSERT_EQ(Close(*file), 0);
  }
  std::mt19937 random(42);
  int32_t next = 1;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    int reports = -1;
    const pid_t child = StartChild("ChildCommitsThreeFileTransactions", next, reports);
    ASSERT_GT(child, 0);
    // Let it commit a few, then kill it at a random moment.
    int32_t reported = next - 1, value = 0;
    const int wanted = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < wanted && ReadNumber(reports, value); ++i) reported = value;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    Kill(child);
    while (ReadNumber(reports, value)) reported = value;  // what it reported before it died
    close(reports);

    File a = OpenAs(9, "a.dat"), b = OpenAs(9, "b.dat"), c = OpenAs(9, "c.dat");
    const std::vector<int32_t> numbers = Numbers(a);
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(Numbers(b), numbers);
    EXPECT_EQ(Numbers(c), numbers);
    const int32_t last = numbers.back();
    EXPECT_GE(last, reported);      // every reported transaction is there
    EXPECT_LE(last, reported + 1);  // and at most the one it was ending
    for (File* file : {&a, &b, &c}) EXPECT_EQ(Text(*file, 0), std::to_string(last));
    for (File* file : {&a, &b, &c}) ASSERT_EQ(Close(*file), 0);
    next = last + 1;
  }
}

// The child for the crossed batches: two threads, each a client committing
// transactions that insert one record into a file of its own (a.dat, b.dat),
// so that the process's batches often hold commits of both files.
TEST_F(Crashes, ChildCommitsToTwoFilesFromTwoThreads) {
  int report = -1;
  int32_t n = 0;
  if (!AsChild(report, n)) GTEST_SKIP() << "run by the crossed batches test";
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (uint16_t t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      File file = OpenAs(static_cast<uint16_t>(7 + t), t == 0 ? "a.dat" : "b.dat");
      for (int32_t i = 0; i < kCrossedCommits; ++i) {
        if (Begin(file) != 0 || Insert(file, Record(n + i, "x")) != 0 || End(file) != 0) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  _exit(failures == 0 ? 0 : 8);
}

// Two processes whose batches each commit to the same two files: a batch
// takes the files' commit locks in one order, so neither waits for the
// other for ever, and every commit lands.
TEST_F(Crashes, CrossedBatchesOfTwoProcessesNeverWaitForEachOther) {
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    int reports = -1;
    children[c] = StartChild("ChildCommitsToTwoFilesFromTwoThreads", 1 + c * 100000, reports);
    ASSERT_GT(children[c], 0);
    close(reports);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  for (pid_t child : children) {
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Clock::now() >= deadline) {
      for (pid_t other : children) Kill(other);
      FAIL() << "the two processes still commit after a minute: their batches wait for each other";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  File a = OpenAs(9, "a.dat"), b = OpenAs(9, "b.dat");
  EXPECT_EQ(RecordCount(a), 2u * kCrossedCommits);
  EXPECT_EQ(RecordCount(b), 2u * kCrossedCommits);
}

// The child for the dead writer: inserts records n, n+1, ... into a.dat one
// by one outside any transaction, reporting each.
TEST_F(Crashes, ChildInsertsUntilKilled) {
  int report = -1;
  int32_t n = 0;
  if (!AsChild(report, n)) GTEST_SKIP() << "run by the crash test";
  File a = OpenAs(7, "a.dat");
  for (;; ++n) {
    if (Insert(a, Record(n, "w")) != 0) _exit(5);
    WriteNumber(report, n);
  }
}

// A process keeps the file open while a writer is killed again and again,
// inside its commits as often as not: whatever the first request after the
// kill sees stays as it is, and the next writer adds exactly its own.
TEST_F(Crashes, ADeadWritersLastCommitIsSettledAtOnce) {
  File observer = OpenAs(9, "a.dat");
  std::mt19937 random(7);
  int32_t next = 1;
  uint32_t reportedInAll = 0;  // inserts the children reported, and the observer's
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    int reports = -1;
    const pid_t child = StartChild("ChildInsertsUntilKilled", next, reports);
    ASSERT_GT(child, 0);
    int32_t value = 0;
    ASSERT_TRUE(ReadNumber(reports, value));
    ++reportedInAll;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    Kill(child);
    while (ReadNumber(reports, value)) ++reportedInAll;
    close(reports);
    const uint32_t seen = RecordCount(observer);
    EXPECT_GE(seen, reportedInAll);
    // A write of this process comes next; afterwards the count has grown by
    // that write alone.
    ASSERT_EQ(Insert(observer, Record(-round - 1, "o")), 0);
    ++reportedInAll;
    EXPECT_EQ(RecordCount(observer), seen + 1);
    next = 1000000 * (round + 1);  // keys of their own, whatever the last child committed
  }
}

}  // namespace
}  // namespace engine_test
