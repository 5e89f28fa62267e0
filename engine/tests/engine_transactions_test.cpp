// Transactions and clients through EngineEntry.
#include <atomic>
#include <chrono>
#include <thread>

#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

// Drives transactions from two clients that have the same file open and checks the status and the
// view each of them gets. SetUp creates the file and opens it as a_ for client 10 and b_ for
// client 11, so a test can write through one and look through the other. A transaction belongs to
// a client, not to an open file, so Transaction sends the operation with no file, data or key.
// Changes stay with the writing client until its end operation, and a reset drops them and closes
// its files.
class Transactions : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    // The key does not accept a value twice: a second record with key 1 gets status 5 in a later
    // test. Tests that share the file between threads must therefore give out distinct keys.
    ASSERT_EQ(Create(Path("t.dat"), CreateRequest(16, {{1, 4, key_spec::kFlagModifiable, kInteger}})), 0);
    a_.client = MakeClient(10);
    b_.client = MakeClient(11);
    ASSERT_EQ(Open(a_, Path("t.dat")), 0);
    ASSERT_EQ(Open(b_, Path("t.dat")), 0);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT may leave a transaction open. The reset aborts it and
    // closes the client's files before the base class tears down.
    Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, a_.client);
    Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, b_.client);
    Engine::TearDown();
  }
  int32_t Transaction(int32_t operation, const Client& client) {
    return Call(operation, nullptr, nullptr, nullptr, nullptr, 0, client);
  }
  File a_, b_;
};

TEST_F(Transactions, ChangesAreInvisibleUntilEndAndAbortLeavesNoTrace) {
  ASSERT_EQ(Insert(a_, Record(1, "before")), 0);
  ASSERT_EQ(Transaction(op::kBeginTransaction, a_.client), 0);
  ASSERT_EQ(Insert(a_, Record(2, "inside")), 0);
  // The get makes record 1 the current one, which is the record the delete then removes. The count
  // goes 1, 2 and back to 1.
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  ASSERT_EQ(Delete(a_), 0);
  EXPECT_EQ(RecordCount(a_), 1u);  // the client sees its own changes
  EXPECT_EQ(RecordCount(b_), 1u);
  // Both clients count one record, but a_ has key 2 and b_ still has key 1. The lookup by key is
  // what tells the two views apart: 4 before the end, 0 after it.
  const Bytes two = IntegerKey(2);
  EXPECT_EQ(Get(b_, op::kGetEqual, 0, &two).status, 4);
  ASSERT_EQ(Transaction(op::kEndTransaction, a_.client), 0);
  EXPECT_EQ(Get(b_, op::kGetEqual, 0, &two).status, 0);
  EXPECT_EQ(RecordCount(b_), 1u);

  ASSERT_EQ(Transaction(op::kBeginTransactionMode1, a_.client), 0);
  ASSERT_EQ(Insert(a_, Record(3, "gone")), 0);
  ASSERT_EQ(Transaction(op::kAbortTransaction, a_.client), 0);
  const Bytes three = IntegerKey(3);
  EXPECT_EQ(Get(a_, op::kGetEqual, 0, &three).status, 4);
  EXPECT_EQ(RecordCount(b_), 1u);
}

TEST_F(Transactions, MisuseStatuses) {
  EXPECT_EQ(Transaction(op::kEndTransaction, a_.client), 39);
  EXPECT_EQ(Transaction(op::kAbortTransaction, a_.client), 36);
  // A begin with 200 added counts as a begin, so both later begins are refused with 37. The
  // refusals leave the first transaction open, and the end still finds it.
  ASSERT_EQ(Transaction(op::kBeginTransaction + 200, a_.client), 0);
  EXPECT_EQ(Transaction(op::kBeginTransaction, a_.client), 37);
  EXPECT_EQ(Transaction(op::kBeginTransactionMode2, a_.client), 37);
  EXPECT_EQ(Transaction(op::kEndTransaction, a_.client), 0);
}

TEST_F(Transactions, AnotherWriterGetsAStatusInsteadOfBlocking) {
  ASSERT_EQ(Transaction(op::kBeginTransaction, a_.client), 0);
  ASSERT_EQ(Insert(a_, Record(1, "a")), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Insert(b_, Record(2, "b")), 85);  // a bounded wait, then the status
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The begin succeeds while a_ holds the writer lock, as the lock is asked for by the insert. The
  // refused insert leaves b_'s transaction open, so the same insert can be repeated once a_ has
  // ended.
  ASSERT_EQ(Transaction(op::kBeginTransaction + 400, b_.client), 0);  // no wait
  EXPECT_EQ(Insert(b_, Record(2, "b")), 85);
  ASSERT_EQ(Transaction(op::kEndTransaction, a_.client), 0);
  EXPECT_EQ(Insert(b_, Record(2, "b")), 0);
  ASSERT_EQ(Transaction(op::kEndTransaction, b_.client), 0);
  EXPECT_EQ(RecordCount(a_), 2u);
}

TEST_F(Transactions, BeginAndEndOnDifferentThreads) {
  // Each thread is joined before the next step, so the steps keep their order and just the calling
  // thread changes. An ASSERT inside the lambda leaves the lambda, not the test.
  std::thread([&] { ASSERT_EQ(Transaction(op::kBeginTransaction, a_.client), 0); }).join();
  ASSERT_EQ(Insert(a_, Record(5, "x")), 0);
  std::thread([&] { EXPECT_EQ(Insert(a_, Record(6, "y")), 0); }).join();
  std::thread([&] { ASSERT_EQ(Transaction(op::kEndTransaction, a_.client), 0); }).join();
  EXPECT_EQ(RecordCount(b_), 2u);
}

// Requests run on the threads that make them; the write transaction is begun
// and ended on the transaction's own thread. A thread that made the first
// write and is gone, or several of the client's threads writing at once,
// must leave one consistent transaction whose end frees the file for others.
TEST_F(Transactions, ThreadsOfOneClientShareTheTransactionAndItsEndFreesTheFile) {
  ASSERT_EQ(Transaction(op::kBeginTransaction, a_.client), 0);
  std::thread([&] { EXPECT_EQ(Insert(a_, Record(1, "first")), 0); }).join();
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The keys run from 100 to 199 (thread 3, insert 24: 100 + 75 + 24), so no two threads
      // collide and key 1 stays apart.
      for (int i = 0; i < kEach; ++i) EXPECT_EQ(Insert(a_, Record(100 + t * kEach + i, "m")), 0);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Insert(a_, Record(1, "again")), 5);  // refused inside, the rest kept
  EXPECT_EQ(RecordCount(b_), 0u);
  std::thread([&] { ASSERT_EQ(Transaction(op::kEndTransaction, a_.client), 0); }).join();
  EXPECT_EQ(RecordCount(b_), static_cast<uint32_t>(1 + kThreads * kEach));
  EXPECT_EQ(Insert(b_, Record(2, "other")), 0);  // the writer lock went with the end
  ASSERT_EQ(Transaction(op::kBeginTransaction, a_.client), 0);
  EXPECT_EQ(Insert(a_, Record(3, "next")), 0);
  ASSERT_EQ(Transaction(op::kAbortTransaction, a_.client), 0);
  EXPECT_EQ(Insert(b_, Record(4, "after")), 0);
  // The 101 records of the first transaction plus keys 2 and 4 make 103. Key 3 went with the
  // abort.
  EXPECT_EQ(RecordCount(b_), static_cast<uint32_t>(3 + kThreads * kEach));
}

// A thread of the client that waits for its turn while another thread ends
// the transaction runs its request outside it, and nothing hangs.
TEST_F(Transactions, RequestsWaitingWhileTheTransactionEndsRunOutsideIt) {
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(Transaction(op::kBeginTransaction, a_.client), 0);
    std::atomic<int> inserted{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
      writers.emplace_back([&, t] {
        for (int i = 0; i < 20; ++i) {
          // Keys differ across rounds and threads, for example 100219 for round 0, thread 2,
          // insert 19. No insert can thus be refused as a duplicate of one from an earlier round.
          if (Insert(a_, Record(100000 * (round + 1) + t * 100 + i, "w")) == 0) ++inserted;
        }
      });
    }
    // The writers are not joined yet, so the end or abort can fall before, between or after their
    // inserts.
    const int32_t ended = Transaction(round % 2 == 0 ? op::kEndTransaction : op::kAbortTransaction, a_.client);
    EXPECT_EQ(ended, 0);
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(Transaction(op::kEndTransaction, a_.client), 39);  // nothing left to end
  }
  EXPECT_EQ(Insert(b_, Record(7, "other")), 0);  // the writer lock is free
}

TEST_F(Transactions, ResetAbortsAndClosesTheClientsFiles) {
  ASSERT_EQ(Transaction(op::kBeginTransaction, a_.client), 0);
  ASSERT_EQ(Insert(a_, Record(1, "a")), 0);
  ASSERT_EQ(Transaction(op::kReset, a_.client), 0);
  EXPECT_EQ(Get(a_, op::kGetFirst, 0).status, 3);
  // Status 9 from a get-first means b_ finds no record, so the insert was undone. Status 3 above
  // shows that a_ is no longer open.
  EXPECT_EQ(Get(b_, op::kGetFirst, 0).status, 9);
  EXPECT_EQ(Insert(b_, Record(2, "b")), 0);  // the writer lock went with the reset
}

TEST_F(Transactions, ManyThreadsWriteAndReadAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      File file;
      // Every thread is a client of its own, so the threads compete for the writer lock instead of
      // sharing one transaction.
      file.client = MakeClient(static_cast<uint16_t>(100 + t));
      ASSERT_EQ(Open(file, Path("t.dat")), 0);
      for (int i = 0; i < kEach; ++i) {
        int32_t status;
        // Status 85 means another client is writing, so the insert is tried again. Another status
        // leaves the loop and must be 0.
        while ((status = Insert(file, Record(t * 1000 + i, "m"))) == 85) {
        }
        ASSERT_EQ(status, 0);
        ASSERT_EQ(Get(file, op::kGetLast, 0).status, 0);
      }
      ASSERT_EQ(Close(file), 0);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(RecordCount(a_), static_cast<uint32_t>(kThreads * kEach));
}

}  // namespace
}  // namespace engine_test
