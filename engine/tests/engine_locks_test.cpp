// Record locks through EngineEntry: lock biases, conflicts between clients,
// unlock forms and the release of locks.
#include <chrono>
#include <thread>

#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

constexpr int32_t kSingleWait = 100;
constexpr int32_t kSingleNoWait = 200;
constexpr int32_t kMultipleWait = 300;
constexpr int32_t kMultipleNoWait = 400;
constexpr int32_t kRecordInUse = 84;
constexpr int32_t kDeadlock = 78;

class Locks : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    ASSERT_EQ(Create(Path("f.dat"), CreateRequest(16, {{1, 4, key_spec::kFlagModifiable, kInteger}})), 0);
    a_.client = MakeClient(1);
    b_.client = MakeClient(2);
    ASSERT_EQ(Open(a_, Path("f.dat")), 0);
    ASSERT_EQ(Open(b_, Path("f.dat")), 0);
    for (int n = 1; n <= 3; ++n) ASSERT_EQ(Insert(a_, Record(n, "r")), 0);
  }
  void TearDown() override {
    Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, a_.client);
    Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, b_.client);
    Engine::TearDown();
  }
  // Lands on record n by key with a lock bias.
  int32_t GetLocked(File& file, int32_t n, int32_t bias) {
    const Bytes key = IntegerKey(n);
    return Get(file, op::kGetEqual + bias, 0, &key).status;
  }
  int32_t Unlock(File& file, int32_t keyNumber, uint32_t address = 0) {
    uint8_t data[4];
    StoreU32(data, 0, address);
    uint32_t length = keyNumber == -1 ? 4 : 0;
    return Call(op::kUnlock, file.position, keyNumber == -1 ? data : nullptr, &length, nullptr, keyNumber, file.client);
  }
  uint32_t Address(File& file) {
    uint8_t data[4];
    uint32_t length = 4;
    EXPECT_EQ(Call(op::kGetPosition, file.position, data, &length, nullptr, 0, file.client), 0);
    return LoadU32(data, 0);
  }
  File a_, b_;
};

TEST_F(Locks, LockedRecordRefusesOtherLockersAndWritersButNotReaders) {
  ASSERT_EQ(GetLocked(a_, 2, kSingleNoWait), 0);
  EXPECT_EQ(GetLocked(b_, 2, kSingleNoWait), kRecordInUse);
  EXPECT_EQ(GetLocked(b_, 2, kMultipleNoWait), kRecordInUse);
  EXPECT_EQ(GetLocked(b_, 2, 0), 0);  // a plain read goes through
  EXPECT_EQ(Update(b_, Record(2, "changed")), kRecordInUse);
  EXPECT_EQ(Delete(b_), kRecordInUse);
  EXPECT_EQ(GetLocked(b_, 3, kSingleNoWait), 0);  // another record is free

  // A refused lock keeps the position: next goes on from record 3.
  EXPECT_EQ(GetLocked(b_, 2, kSingleNoWait), kRecordInUse);
  Reply next = Get(b_, op::kGetNext, 0);
  ASSERT_EQ(next.status, 9);

  // The holder writes its locked record; a single lock moves to the next record locked.
  EXPECT_EQ(Update(a_, Record(2, "mine")), 0);
  ASSERT_EQ(GetLocked(a_, 1, kSingleNoWait), 0);
  EXPECT_EQ(GetLocked(b_, 2, kSingleNoWait), 0);
}

TEST_F(Locks, WaitModesWaitForTheHolder) {
  ASSERT_EQ(GetLocked(a_, 1, kSingleWait), 0);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    File a = a_;
    EXPECT_EQ(Unlock(a, 0), 0);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GetLocked(b_, 1, kSingleWait), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  releaser.join();

  // Without a release the wait ends with 84 after its bound.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(GetLocked(a_, 1, kSingleWait), kRecordInUse);
  EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
}

TEST_F(Locks, CrossedWaitsAreADeadlock) {
  ASSERT_EQ(GetLocked(a_, 1, kMultipleWait), 0);
  ASSERT_EQ(GetLocked(b_, 2, kMultipleWait), 0);
  std::thread waiter([&] {
    File a = a_;
    EXPECT_EQ(GetLocked(a, 2, kMultipleWait), 0);  // granted once b gives up
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(GetLocked(b_, 1, kMultipleWait), kDeadlock);
  EXPECT_EQ(Unlock(b_, -2), 0);
  waiter.join();
}

TEST_F(Locks, UnlockFormsReleaseWhatTheySay) {
  ASSERT_EQ(GetLocked(a_, 1, kMultipleNoWait), 0);
  const uint32_t first = Address(a_);
  ASSERT_EQ(GetLocked(a_, 2, kMultipleNoWait), 0);
  ASSERT_EQ(GetLocked(a_, 3, kMultipleNoWait), 0);
  EXPECT_EQ(GetLocked(a_, 3, kSingleNoWait), 93);  // single and multiple do not mix

  ASSERT_EQ(Unlock(a_, -1, first), 0);  // by address: only record 1
  EXPECT_EQ(GetLocked(b_, 1, kSingleNoWait), 0);
  EXPECT_EQ(GetLocked(b_, 2, kSingleNoWait), kRecordInUse);
  ASSERT_EQ(Unlock(a_, 0), 0);  // no single lock held: nothing changes
  EXPECT_EQ(GetLocked(b_, 3, kSingleNoWait), kRecordInUse);
  ASSERT_EQ(Unlock(a_, -2), 0);  // every multiple lock
  EXPECT_EQ(GetLocked(b_, 3, kSingleNoWait), 0);

  uint32_t length = 2;
  uint8_t shortData[2] = {};
  EXPECT_EQ(Call(op::kUnlock, a_.position, shortData, &length, nullptr, -1, a_.client), 22);
  EXPECT_EQ(Call(op::kUnlock, a_.position, nullptr, nullptr, nullptr, 7, a_.client), 1);
}

TEST_F(Locks, CloseResetAndTransactionEndReleaseLocks) {
  ASSERT_EQ(GetLocked(a_, 1, kSingleNoWait), 0);
  ASSERT_EQ(Close(a_), 0);
  EXPECT_EQ(GetLocked(b_, 1, kSingleNoWait), 0);

  ASSERT_EQ(Open(a_, Path("f.dat")), 0);
  ASSERT_EQ(GetLocked(b_, 2, kSingleNoWait), 0);
  ASSERT_EQ(Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, b_.client), 0);
  EXPECT_EQ(GetLocked(a_, 2, kSingleNoWait), 0);
  ASSERT_EQ(Unlock(a_, 0), 0);

  // Locks taken inside a transaction go at its end; those taken before stay.
  ASSERT_EQ(Open(b_, Path("f.dat")), 0);
  ASSERT_EQ(GetLocked(b_, 1, kMultipleNoWait), 0);
  ASSERT_EQ(Call(op::kBeginTransaction, nullptr, nullptr, nullptr, nullptr, 0, b_.client), 0);
  ASSERT_EQ(GetLocked(b_, 3, kMultipleNoWait), 0);
  EXPECT_EQ(GetLocked(a_, 3, kSingleNoWait), kRecordInUse);
  ASSERT_EQ(Call(op::kAbortTransaction, nullptr, nullptr, nullptr, nullptr, 0, b_.client), 0);
  EXPECT_EQ(GetLocked(a_, 3, kSingleNoWait), 0);
  EXPECT_EQ(GetLocked(a_, 1, kSingleNoWait), kRecordInUse);
}

}  // namespace
}  // namespace engine_test
