// Record and file locks between handles, clients, threads and processes.
#include "locks/lock_manager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace corvane::engine::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// The lock manager's statuses by number: the test checks the engine's names for them.
namespace ls {
constexpr int32_t kDeadlock = 78;
constexpr int32_t kLockError = 81;
constexpr int32_t kRecordInUse = 84;
constexpr int32_t kFileInUse = 85;
constexpr int32_t kIncompatibleLockType = 93;
}  // namespace ls

ClientKey Client(uint8_t id) {
  ClientKey key{};
  key[14] = id;
  return key;
}

const ClientKey kA = Client(1);
const ClientKey kB = Client(2);
const ClientKey kC = Client(3);

// Handle ids as the engine would give them: one per open.
constexpr uint64_t kHandleA = 11, kHandleA2 = 12, kHandleB = 21, kHandleC = 31;

class LockManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "locks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    dataPath_ = directory_ + "/data.cvn";
    ASSERT_EQ(locks_.OpenFile(dataPath_, &file_), 0);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  int32_t Lock(uint64_t handle, const ClientKey& client, uint32_t address, LockKind kind = LockKind::Single,
               bool wait = false) {
    return locks_.LockRecord(file_, handle, client, address, kind, wait);
  }
  int32_t LockMultiple(uint64_t handle, const ClientKey& client, uint32_t address) {
    return Lock(handle, client, address, LockKind::Multiple);
  }
  // Starts a request in a wait mode on another thread.
  std::future<int32_t> LockWaiting(uint64_t handle, const ClientKey& client, uint32_t address,
                                   LockKind kind = LockKind::Single) {
    return std::async(std::launch::async,
                      [=, this] { return locks_.LockRecord(file_, handle, client, address, kind, true); });
  }
  // The client's write lock on a record or (key) on a key hash.
  int32_t Write(bool key, uint64_t handle, const ClientKey& client, uint64_t item, bool wait = false,
                bool* waited = nullptr) {
    return key ? locks_.LockKeyForWrite(file_, handle, client, item, wait, waited)
               : locks_.LockRecordForWrite(file_, handle, client, static_cast<uint32_t>(item), wait, waited);
  }
  int32_t WriteRecord(uint64_t handle, const ClientKey& client, uint32_t address, bool wait = false) {
    return Write(false, handle, client, address, wait);
  }
  int32_t WriteKey(uint64_t handle, const ClientKey& client, uint64_t hash, bool wait = false) {
    return Write(true, handle, client, hash, wait);
  }
  LockOwnerInfo Conflict(uint64_t handle) {
    LockOwnerInfo owner;
    EXPECT_TRUE(locks_.LastConflict(handle, owner));
    return owner;
  }
  template <typename Body>
  static auto Async(Body body) {
    return std::async(std::launch::async, body);
  }
  // Returns once `count` requests wait in the manager.
  static void AwaitWaiters(LockManager& locks, size_t count) {
    Clock::time_point limit = Clock::now() + 5s;
    while (locks.Waiters() < count && Clock::now() < limit) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(locks.Waiters(), count);
  }

  std::string directory_;
  std::string dataPath_;
  LockManager locks_{LockManagerOptions{200ms, 5ms}};
  uint64_t file_ = 0;
};

TEST_F(LockManagerTest, EveryPathToOneFileNamesOneLockTable) {
  EXPECT_TRUE(std::filesystem::exists(LockManager::LockFilePath(dataPath_)));
  uint64_t again = 0;
  ASSERT_EQ(locks_.OpenFile(directory_ + "/./data.cvn", &again), 0);
  EXPECT_EQ(again, file_);
  uint64_t other = 0;
  ASSERT_EQ(locks_.OpenFile(directory_ + "/other.cvn", &other), 0);
  EXPECT_NE(other, file_);

  // A lock taken through one path stands against a request through the other.
  ASSERT_EQ(Lock(kHandleA, kA, 4), 0);
  EXPECT_EQ(locks_.LockRecord(again, kHandleB, kB, 4, LockKind::Single, false), ls::kRecordInUse);
  EXPECT_EQ(locks_.LockRecord(other, kHandleC, kC, 4, LockKind::Single, false), 0);

  // The table lives while any use of it does.
  locks_.CloseFile(again);
  EXPECT_EQ(Lock(kHandleB, kB, 4), ls::kRecordInUse);
  locks_.CloseFile(file_);
  EXPECT_EQ(Lock(kHandleB, kB, 4), ls::kLockError);
}

TEST_F(LockManagerTest, OpenFileWhereNoLockFileCanBeMadeFails) {
  uint64_t id = 0;
  EXPECT_EQ(locks_.OpenFile(directory_ + "/missing/data.cvn", &id), ls::kLockError);
}

TEST_F(LockManagerTest, SingleLockMovesToTheNewRecordOnceItIsGranted) {
  ASSERT_EQ(Lock(kHandleA, kA, 1), 0);
  ASSERT_EQ(Lock(kHandleA, kA, 2), 0);
  EXPECT_EQ(Lock(kHandleB, kB, 1), 0);
  EXPECT_EQ(Lock(kHandleC, kC, 2), ls::kRecordInUse);

  // Refused, the handle keeps the single lock it had.
  ASSERT_EQ(Lock(kHandleA, kA, 1), ls::kRecordInUse);
  EXPECT_EQ(Lock(kHandleC, kC, 2), ls::kRecordInUse);
  EXPECT_FALSE(locks_.UnlockRecord(kHandleA, 1));
  EXPECT_TRUE(locks_.UnlockSingle(kHandleA));
  EXPECT_FALSE(locks_.UnlockSingle(kHandleA));
  EXPECT_EQ(Lock(kHandleC, kC, 2), 0);
}

TEST_F(LockManagerTest, MultipleLocksAccumulateUntilUnlocked) {
  for (uint32_t address : {1u, 2u, 3u}) ASSERT_EQ(LockMultiple(kHandleA, kA, address), 0);
  ASSERT_EQ(LockMultiple(kHandleA, kA, 2), 0);  // held already
  for (uint32_t address : {1u, 2u, 3u}) EXPECT_EQ(Lock(kHandleB, kB, address), ls::kRecordInUse);

  EXPECT_FALSE(locks_.UnlockSingle(kHandleA));  // no single lock to release
  EXPECT_TRUE(locks_.UnlockRecord(kHandleA, 2));
  EXPECT_FALSE(locks_.UnlockRecord(kHandleA, 2));
  EXPECT_EQ(LockMultiple(kHandleB, kB, 2), 0);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 1), ls::kRecordInUse);

  EXPECT_TRUE(locks_.UnlockAll(kHandleA));
  EXPECT_FALSE(locks_.UnlockAll(kHandleA));
  EXPECT_EQ(LockMultiple(kHandleB, kB, 1), 0);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 3), 0);
}

TEST_F(LockManagerTest, SingleAndMultipleLocksDoNotMixOnOneHandle) {
  ASSERT_EQ(Lock(kHandleA, kA, 1), 0);
  EXPECT_EQ(LockMultiple(kHandleA, kA, 2), ls::kIncompatibleLockType);
  EXPECT_EQ(LockMultiple(kHandleA, kA, 1), ls::kIncompatibleLockType);
  EXPECT_FALSE(locks_.UnlockAll(kHandleA));  // a single lock is not a multiple one
  ASSERT_TRUE(locks_.UnlockSingle(kHandleA));
  ASSERT_EQ(LockMultiple(kHandleA, kA, 2), 0);
  EXPECT_EQ(Lock(kHandleA, kA, 3), ls::kIncompatibleLockType);
  EXPECT_EQ(Lock(kHandleB, kB, 3), 0);  // other handles are free to choose
}

TEST_F(LockManagerTest, RefusedRequestTellsWhoHoldsTheRecord) {
  struct Case {
    LockKind kind;
    bool wait;
  };
  uint32_t address = 100;
  for (Case c : {Case{LockKind::Single, false}, Case{LockKind::Single, true}, Case{LockKind::Multiple, false},
                 Case{LockKind::Multiple, true}}) {
    SCOPED_TRACE(address);
    ASSERT_EQ(Lock(kHandleA, kA, address, c.kind, c.wait), 0);
    ASSERT_EQ(Lock(kHandleB, kB, address), ls::kRecordInUse);
    LockOwnerInfo owner;
    ASSERT_TRUE(locks_.LastConflict(kHandleB, owner));
    EXPECT_EQ(owner.client, kA);
    EXPECT_EQ(owner.multiple, c.kind == LockKind::Multiple);
    EXPECT_EQ(owner.wait, c.wait);
    EXPECT_FALSE(owner.fileLock);
    EXPECT_TRUE(owner.sameProcess);
    EXPECT_FALSE(owner.transaction);
    EXPECT_EQ(owner.handleId, kHandleA);
    EXPECT_EQ(owner.address, address);
    locks_.ReleaseHandle(kHandleA);
    ++address;
  }
  // A granted request clears what the handle last ran into.
  ASSERT_EQ(Lock(kHandleB, kB, 1), 0);
  LockOwnerInfo owner;
  EXPECT_FALSE(locks_.LastConflict(kHandleB, owner));
}

TEST_F(LockManagerTest, AnotherHandleOfTheSameClientIsRefusedButMayWrite) {
  ASSERT_EQ(Lock(kHandleA, kA, 1), 0);
  EXPECT_EQ(Lock(kHandleA2, kA, 1), ls::kRecordInUse);
  // Waiting for a lock of one's own client would never end.
  Clock::time_point start = Clock::now();
  EXPECT_EQ(Lock(kHandleA2, kA, 1, LockKind::Single, true), ls::kDeadlock);
  EXPECT_LT(Clock::now() - start, 150ms);

  EXPECT_EQ(locks_.CheckWritable(file_, kHandleA2, kA, 1), 0);
  EXPECT_EQ(locks_.CheckWritable(file_, kHandleB, kB, 1), ls::kRecordInUse);
  EXPECT_EQ(locks_.CheckWritable(file_, kHandleB, kB, 2), 0);
  LockOwnerInfo owner;
  ASSERT_TRUE(locks_.LastConflict(kHandleB, owner));
  EXPECT_EQ(owner.client, kA);
}

TEST_F(LockManagerTest, WaitEndsWhenTheHolderLetsGo) {
  ASSERT_EQ(Lock(kHandleA, kA, 1), 0);
  locks_.SetWaitBound(5s);
  std::future<int32_t> waiting = LockWaiting(kHandleB, kB, 1);
  AwaitWaiters(locks_, 1);
  ASSERT_TRUE(locks_.UnlockSingle(kHandleA));
  EXPECT_EQ(waiting.get(), 0);
  EXPECT_EQ(Lock(kHandleA, kA, 1), ls::kRecordInUse);
  EXPECT_EQ(locks_.Waiters(), 0u);
}

TEST_F(LockManagerTest, WaitGivesUpAtTheBound) {
  ASSERT_EQ(Lock(kHandleA, kA, 1), 0);
  ASSERT_EQ(locks_.LockFile(file_, kHandleA2, kA, false), 0);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(Lock(kHandleB, kB, 2, LockKind::Single, true), ls::kFileInUse);
  EXPECT_GE(Clock::now() - start, 200ms);
  ASSERT_TRUE(locks_.UnlockFile(kHandleA2));
  start = Clock::now();
  EXPECT_EQ(Lock(kHandleB, kB, 1, LockKind::Multiple, true), ls::kRecordInUse);
  EXPECT_GE(Clock::now() - start, 200ms);
  EXPECT_EQ(locks_.Waiters(), 0u);
}

// Each client holds one record and all but the last wait for the next one's
// record; the last asking for the first one's record would close the cycle.
TEST_F(LockManagerTest, WaitThatClosesACycleIsAnswered78AtOnce) {
  locks_.SetWaitBound(5s);
  const ClientKey clients[] = {kA, kB, kC};
  const uint64_t handles[] = {kHandleA, kHandleB, kHandleC};
  for (uint32_t length : {2u, 3u}) {
    SCOPED_TRACE(length);
    for (uint32_t i = 0; i < length; ++i) ASSERT_EQ(LockMultiple(handles[i], clients[i], 10 + i), 0);
    std::vector<std::future<int32_t>> waiting;
    for (uint32_t i = 0; i + 1 < length; ++i) {
      waiting.push_back(LockWaiting(handles[i], clients[i], 10 + i + 1, LockKind::Multiple));
    }
    AwaitWaiters(locks_, length - 1);
    uint32_t last = length - 1;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Lock(handles[last], clients[last], 10, LockKind::Multiple, true), ls::kDeadlock);
    EXPECT_LT(Clock::now() - start, 1s);
    LockOwnerInfo owner;
    ASSERT_TRUE(locks_.LastConflict(handles[last], owner));
    EXPECT_EQ(owner.client, kA);

    // The refused client lets go, and the waits end one after the other.
    locks_.ReleaseHandle(handles[last]);
    for (size_t i = waiting.size(); i-- > 0;) {
      EXPECT_EQ(waiting[i].get(), 0);
      locks_.ReleaseHandle(handles[i]);
    }
  }
}

TEST_F(LockManagerTest, FileLockKeepsTheOtherClientsOut) {
  ASSERT_EQ(locks_.LockFile(file_, kHandleA, kA, false), 0);
  EXPECT_EQ(Lock(kHandleB, kB, 1), ls::kFileInUse);
  EXPECT_EQ(locks_.LockFile(file_, kHandleB, kB, false), ls::kFileInUse);
  EXPECT_EQ(locks_.CheckWritable(file_, kHandleB, kB, 1), ls::kFileInUse);
  EXPECT_EQ(locks_.CheckFileWritable(file_, kHandleB, kB), ls::kFileInUse);
  LockOwnerInfo owner;
  ASSERT_TRUE(locks_.LastConflict(kHandleB, owner));
  EXPECT_EQ(owner.client, kA);
  EXPECT_TRUE(owner.fileLock);
  EXPECT_EQ(owner.handleId, kHandleA);

  // The holder's own handles go on working.
  EXPECT_EQ(Lock(kHandleA2, kA, 1), 0);
  EXPECT_EQ(locks_.LockFile(file_, kHandleA2, kA, false), 0);
  EXPECT_EQ(locks_.CheckWritable(file_, kHandleA2, kA, 2), 0);
  EXPECT_EQ(locks_.CheckFileWritable(file_, kHandleA2, kA), 0);

  // The file lock goes with the last handle that holds it; record locks stay.
  ASSERT_TRUE(locks_.UnlockFile(kHandleA));
  EXPECT_EQ(Lock(kHandleB, kB, 2), ls::kFileInUse);
  ASSERT_TRUE(locks_.UnlockFile(kHandleA2));
  EXPECT_FALSE(locks_.UnlockFile(kHandleA2));
  EXPECT_EQ(Lock(kHandleB, kB, 2), 0);
  EXPECT_EQ(Lock(kHandleB, kB, 1), ls::kRecordInUse);
  EXPECT_EQ(locks_.CheckFileWritable(file_, kHandleB, kB), 0);
}

TEST_F(LockManagerTest, FileLockWaitsForTheOtherClientsRecordLocks) {
  ASSERT_EQ(LockMultiple(kHandleB, kB, 7), 0);
  EXPECT_EQ(locks_.LockFile(file_, kHandleA, kA, false), ls::kFileInUse);
  LockOwnerInfo owner;
  ASSERT_TRUE(locks_.LastConflict(kHandleA, owner));
  EXPECT_EQ(owner.client, kB);
  EXPECT_FALSE(owner.fileLock);
  EXPECT_EQ(owner.address, 7u);

  locks_.SetWaitBound(5s);
  std::future<int32_t> waiting =
      std::async(std::launch::async, [this] { return locks_.LockFile(file_, kHandleA, kA, true); });
  AwaitWaiters(locks_, 1);
  locks_.ReleaseHandle(kHandleB);
  EXPECT_EQ(waiting.get(), 0);
  EXPECT_EQ(Lock(kHandleB, kB, 7), ls::kFileInUse);
}

TEST_F(LockManagerTest, ClosingAHandleOrResettingAClientReleasesItsLocks) {
  ASSERT_EQ(LockMultiple(kHandleA, kA, 1), 0);
  ASSERT_EQ(LockMultiple(kHandleA, kA, 2), 0);
  ASSERT_EQ(Lock(kHandleA2, kA, 3), 0);
  ASSERT_EQ(Lock(kHandleC, kC, 4), 0);
  locks_.ReleaseHandle(kHandleA);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 1), 0);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 2), 0);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 3), ls::kRecordInUse);

  ASSERT_EQ(locks_.LockFile(file_, kHandleA, kA, false), ls::kFileInUse);  // B holds records
  locks_.ReleaseClient(kA);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 3), 0);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 4), ls::kRecordInUse);  // another client's
  LockOwnerInfo owner;
  EXPECT_FALSE(locks_.LastConflict(kHandleA, owner));  // the handle is forgotten
}

TEST_F(LockManagerTest, HandleUsedForAnotherClientStartsAfresh) {
  ASSERT_EQ(Lock(kHandleA, kA, 1), 0);
  ASSERT_EQ(LockMultiple(kHandleA, kB, 2), 0);  // no 93: the single lock went with A's use
  EXPECT_EQ(Lock(kHandleC, kC, 1), 0);
}

TEST_F(LockManagerTest, TransactionEndReleasesOnlyTheLocksTakenInsideIt) {
  ASSERT_EQ(LockMultiple(kHandleA, kA, 1), 0);
  locks_.BeginTransaction(kA);
  ASSERT_EQ(LockMultiple(kHandleA, kA, 2), 0);
  ASSERT_EQ(locks_.LockFile(file_, kHandleA2, kA, false), 0);
  ASSERT_EQ(Lock(kHandleB, kB, 3), ls::kFileInUse);
  LockOwnerInfo owner;
  ASSERT_TRUE(locks_.LastConflict(kHandleB, owner));
  EXPECT_TRUE(owner.transaction);

  locks_.EndTransaction(kA);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 1), ls::kRecordInUse);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 2), 0);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 3), 0);
  // Locks taken after the end are not the transaction's.
  ASSERT_EQ(LockMultiple(kHandleA, kA, 4), 0);
  locks_.EndTransaction(kA);
  EXPECT_EQ(LockMultiple(kHandleB, kB, 4), ls::kRecordInUse);
}

TEST_F(LockManagerTest, WriteLockStandsAgainstOtherClientsOnly) {
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "key" : "record");
    const uint64_t item = key ? 0x12'3456'789Aull : 5;
    bool waited = true;
    ASSERT_EQ(Write(key, kHandleA, kA, item, false, &waited), 0);
    EXPECT_FALSE(waited);
    EXPECT_EQ(Write(key, kHandleA, kA, item), 0);   // taken again: a no-op
    EXPECT_EQ(Write(key, kHandleA2, kA, item), 0);  // by another handle of the holder
    EXPECT_EQ(Write(key, kHandleB, kB, item), ls::kRecordInUse);
    LockOwnerInfo owner = Conflict(kHandleB);
    EXPECT_EQ(owner.client, kA);
    EXPECT_TRUE(owner.writeLock);
    EXPECT_EQ(owner.keyLock, key);
    EXPECT_TRUE(owner.transaction);
    EXPECT_TRUE(owner.sameProcess);
    EXPECT_FALSE(owner.fileLock);
    EXPECT_EQ(owner.handleId, kHandleA);
    EXPECT_EQ(owner.address, key ? 0u : item);
    EXPECT_EQ(Write(key, kHandleB, kB, item + 1), 0);

    // A wait ends when the holder lets go, and says that it waited.
    locks_.SetWaitBound(5s);
    auto waiting = Async([&] {
      bool waitedHere = false;
      return Write(key, kHandleC, kC, item, true, &waitedHere) == 0 && waitedHere;
    });
    AwaitWaiters(locks_, 1);
    locks_.ReleaseWriteLocks(kA);
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(Write(key, kHandleA, kA, item), ls::kRecordInUse);
    for (const ClientKey& client : {kA, kB, kC}) locks_.ReleaseClient(client);
    locks_.SetWaitBound(200ms);
  }
}

TEST_F(LockManagerTest, KeysShareALockWhereTheirHashesAgreeInTheLow40Bits) {
  ASSERT_EQ(WriteKey(kHandleA, kA, 0xABC), 0);
  EXPECT_EQ(WriteKey(kHandleB, kB, 0xABC | (uint64_t{0x7F} << 40)), ls::kRecordInUse);
  EXPECT_EQ(WriteKey(kHandleB, kB, 0xABD), 0);
  // Records and keys are apart, whatever the numbers.
  EXPECT_EQ(WriteRecord(kHandleB, kB, 0xABC), 0);
  EXPECT_EQ(Lock(kHandleC, kC, 0xABD), 0);
}

TEST_F(LockManagerTest, ExplicitAndWriteLocksStandAgainstEachOtherBetweenClients) {
  ASSERT_EQ(Lock(kHandleA, kA, 1), 0);
  EXPECT_EQ(WriteRecord(kHandleB, kB, 1), ls::kRecordInUse);
  LockOwnerInfo owner = Conflict(kHandleB);
  EXPECT_EQ(owner.client, kA);
  EXPECT_FALSE(owner.writeLock);
  EXPECT_EQ(owner.handleId, kHandleA);
  EXPECT_EQ(WriteRecord(kHandleA2, kA, 1), 0);  // the explicit lock is the writer's own client's

  ASSERT_EQ(WriteRecord(kHandleB, kB, 2), 0);
  EXPECT_EQ(Lock(kHandleA2, kA, 2), ls::kRecordInUse);
  owner = Conflict(kHandleA2);
  EXPECT_EQ(owner.client, kB);
  EXPECT_TRUE(owner.writeLock);
  EXPECT_EQ(Lock(kHandleB, kB, 2), 0);  // the write lock is the locker's own client's
  // An explicit lock still stands against the other handles of its client.
  EXPECT_EQ(Lock(kHandleA2, kA, 1), ls::kRecordInUse);

  struct Case {
    uint64_t handle;
    ClientKey client;
    uint32_t address;
    int32_t status;
  };
  for (Case c :
       {Case{kHandleA2, kA, 1, 0}, Case{kHandleA2, kA, 2, ls::kRecordInUse}, Case{kHandleB, kB, 1, ls::kRecordInUse},
        Case{kHandleB, kB, 2, 0}, Case{kHandleC, kC, 1, ls::kRecordInUse}, Case{kHandleC, kC, 3, 0}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(locks_.CheckWritable(file_, c.handle, c.client, c.address), c.status);
  }

  // Without its explicit lock, A's write lock on 1 still keeps the others out.
  ASSERT_TRUE(locks_.UnlockSingle(kHandleA));
  EXPECT_EQ(Lock(kHandleC, kC, 1), ls::kRecordInUse);
  EXPECT_TRUE(Conflict(kHandleC).writeLock);
  locks_.ReleaseWriteLocks(kA);
  EXPECT_EQ(Lock(kHandleC, kC, 1), 0);
  // B's write lock went neither with A's nor with C's request.
  EXPECT_EQ(locks_.CheckWritable(file_, kHandleC, kC, 2), ls::kRecordInUse);
}

TEST_F(LockManagerTest, FileLockAndWriteLocksExcludeEachOther) {
  ASSERT_EQ(WriteKey(kHandleB, kB, 0x77), 0);
  EXPECT_EQ(locks_.LockFile(file_, kHandleA, kA, false), ls::kFileInUse);
  LockOwnerInfo owner = Conflict(kHandleA);
  EXPECT_EQ(owner.client, kB);
  EXPECT_TRUE(owner.keyLock);

  locks_.SetWaitBound(5s);
  auto waiting = Async([this] { return locks_.LockFile(file_, kHandleA, kA, true); });
  AwaitWaiters(locks_, 1);
  locks_.ReleaseWriteLocks(kB);
  ASSERT_EQ(waiting.get(), 0);

  // The file lock keeps the other clients' write locks out, and lets its
  // own client's in.
  EXPECT_EQ(WriteRecord(kHandleB, kB, 3), ls::kFileInUse);
  EXPECT_EQ(WriteKey(kHandleB, kB, 0x77), ls::kFileInUse);
  EXPECT_TRUE(Conflict(kHandleB).fileLock);
  EXPECT_EQ(WriteRecord(kHandleA2, kA, 3), 0);
  EXPECT_EQ(WriteKey(kHandleA2, kA, 0x77), 0);
  ASSERT_TRUE(locks_.UnlockFile(kHandleA));
  EXPECT_EQ(WriteRecord(kHandleB, kB, 3), ls::kRecordInUse);
  EXPECT_EQ(locks_.LockFile(file_, kHandleB, kB, false), ls::kFileInUse);
}

TEST_F(LockManagerTest, WriteLocksGoWithTheirClientsReleaseEndOrReset) {
  struct Case {
    const char* name;
    void (*release)(LockManager&);
    bool explicitLockStays;  // the one taken before the transaction
  };
  const Case cases[] = {
      {"ReleaseWriteLocks", [](LockManager& m) { m.ReleaseWriteLocks(kA); }, true},
      {"EndTransaction", [](LockManager& m) { m.EndTransaction(kA); }, true},
      {"ReleaseClient", [](LockManager& m) { m.ReleaseClient(kA); }, false},
  };
  uint64_t second = 0;
  ASSERT_EQ(locks_.OpenFile(directory_ + "/second.cvn", &second), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Lock(kHandleA, kA, 1), 0);
    locks_.BeginTransaction(kA);
    ASSERT_EQ(WriteRecord(kHandleA, kA, 2), 0);
    ASSERT_EQ(WriteKey(kHandleA, kA, 9), 0);
    ASSERT_EQ(locks_.LockRecordForWrite(second, kHandleA2, kA, 2, false), 0);
    // The write locks are the client's: the handle that took one may close.
    locks_.ReleaseHandle(kHandleA2);
    EXPECT_EQ(locks_.LockRecordForWrite(second, kHandleB, kB, 2, false), ls::kRecordInUse);

    c.release(locks_);
    EXPECT_EQ(WriteRecord(kHandleB, kB, 2), 0);
    EXPECT_EQ(WriteKey(kHandleB, kB, 9), 0);
    EXPECT_EQ(locks_.LockRecordForWrite(second, kHandleB, kB, 2, false), 0);
    EXPECT_EQ(Lock(kHandleC, kC, 1), c.explicitLockStays ? ls::kRecordInUse : 0);
    for (const ClientKey& client : {kA, kB, kC}) locks_.ReleaseClient(client);
  }
}

TEST_F(LockManagerTest, WriteLocksOutliveTheLastUseOfTheirFile) {
  const std::string path = directory_ + "/second.cvn";
  LockManager other{LockManagerOptions{200ms, 5ms}};
  uint64_t second = 0, elsewhere = 0;
  ASSERT_EQ(locks_.OpenFile(path, &second), 0);
  ASSERT_EQ(other.OpenFile(path, &elsewhere), 0);
  ASSERT_EQ(locks_.LockRecordForWrite(second, kHandleA, kA, 4, false), 0);
  locks_.CloseFile(second);
  // No handle binds to the closed file, and the lock holds where it is seen.
  EXPECT_EQ(locks_.LockRecordForWrite(second, kHandleB, kB, 4, false), ls::kLockError);
  EXPECT_EQ(other.CheckWritable(elsewhere, kHandleC, kC, 4), ls::kRecordInUse);
  uint64_t again = 0;
  ASSERT_EQ(locks_.OpenFile(path, &again), 0);
  EXPECT_EQ(again, second);
  EXPECT_EQ(locks_.LockRecordForWrite(again, kHandleB, kB, 4, false), ls::kRecordInUse);

  // Closed again and released, the file's table is gone with the lock.
  locks_.CloseFile(again);
  locks_.ReleaseWriteLocks(kA);
  EXPECT_EQ(other.CheckWritable(elsewhere, kHandleC, kC, 4), 0);
  ASSERT_EQ(locks_.OpenFile(path, &again), 0);
  EXPECT_NE(again, second);
}

// A holds a record, B a key, C an explicit lock; A waits for B's key and B
// for C's record: C asking for A's record would close the cycle.
TEST_F(LockManagerTest, WaitThroughWriteLocksThatClosesACycleIsAnswered78) {
  locks_.SetWaitBound(5s);
  ASSERT_EQ(WriteRecord(kHandleA, kA, 10), 0);
  ASSERT_EQ(WriteKey(kHandleB, kB, 0xBEEF), 0);
  ASSERT_EQ(LockMultiple(kHandleC, kC, 12), 0);
  auto aWaits = Async([this] { return WriteKey(kHandleA, kA, 0xBEEF, true); });
  AwaitWaiters(locks_, 1);
  auto bWaits = Async([this] { return WriteRecord(kHandleB, kB, 12, true); });
  AwaitWaiters(locks_, 2);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(WriteRecord(kHandleC, kC, 10, true), ls::kDeadlock);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(Conflict(kHandleC).client, kA);
  EXPECT_EQ(Lock(kHandleC, kC, 10, LockKind::Multiple, true), ls::kDeadlock);

  locks_.ReleaseClient(kC);
  EXPECT_EQ(bWaits.get(), 0);
  locks_.ReleaseWriteLocks(kB);
  EXPECT_EQ(aWaits.get(), 0);
}

TEST_F(LockManagerTest, GrantedRequestTellsWhetherItWaited) {
  using Request = std::function<int32_t(uint64_t, const ClientKey&, bool*)>;
  struct Case {
    const char* name;
    Request request;
  };
  const Case cases[] = {
      {"explicit",
       [this](uint64_t handle, const ClientKey& client, bool* waited) {
         return locks_.LockRecord(file_, handle, client, 5, LockKind::Multiple, true, waited);
       }},
      {"write record", [this](uint64_t handle, const ClientKey& client,
                              bool* waited) { return Write(false, handle, client, 5, true, waited); }},
      {"write key", [this](uint64_t handle, const ClientKey& client,
                           bool* waited) { return Write(true, handle, client, 5, true, waited); }},
  };
  locks_.SetWaitBound(5s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool waited = true;
    ASSERT_EQ(c.request(kHandleB, kB, &waited), 0);
    EXPECT_FALSE(waited);
    auto waiting = Async([&] {
      bool waitedHere = false;
      int32_t status = c.request(kHandleA, kA, &waitedHere);
      return std::pair{status, waitedHere};
    });
    AwaitWaiters(locks_, 1);
    locks_.ReleaseClient(kB);
    EXPECT_EQ(waiting.get(), std::pair(0, true));
    waited = false;
    EXPECT_EQ(c.request(kHandleA, kA, &waited), 0);  // held already
    EXPECT_FALSE(waited);
    locks_.ReleaseClient(kA);
  }
}

// A second manager in this process stands for another process: the two
// meet only in the lock file, as two processes do.
TEST_F(LockManagerTest, LocksHoldBetweenProcessesThroughTheLockFile) {
  LockManager other{LockManagerOptions{200ms, 5ms}};
  uint64_t otherFile = 0;
  ASSERT_EQ(other.OpenFile(dataPath_, &otherFile), 0);
  auto otherLock = [&](uint32_t address, bool wait = false) {
    return other.LockRecord(otherFile, kHandleB, kB, address, LockKind::Multiple, wait);
  };

  ASSERT_EQ(Lock(kHandleA, kA, 7), 0);
  EXPECT_EQ(otherLock(7), ls::kRecordInUse);
  LockOwnerInfo owner;
  ASSERT_TRUE(other.LastConflict(kHandleB, owner));
  EXPECT_FALSE(owner.sameProcess);
  EXPECT_FALSE(owner.fileLock);
  EXPECT_EQ(owner.client, ClientKey{});
  EXPECT_EQ(owner.address, 7u);
  EXPECT_EQ(other.CheckWritable(otherFile, kHandleB, kB, 7), ls::kRecordInUse);
  EXPECT_EQ(other.CheckWritable(otherFile, kHandleB, kB, 8), 0);
  EXPECT_EQ(other.LockFile(otherFile, kHandleB, kB, false), ls::kFileInUse);

  // The file lock: records and the file are kept from the other process ...
  ASSERT_EQ(locks_.LockFile(file_, kHandleA2, kA, false), 0);
  EXPECT_EQ(otherLock(8), ls::kFileInUse);
  EXPECT_EQ(other.CheckFileWritable(otherFile, kHandleB, kB), ls::kFileInUse);
  ASSERT_TRUE(other.LastConflict(kHandleB, owner));
  EXPECT_TRUE(owner.fileLock);
  EXPECT_FALSE(owner.sameProcess);
  // ... and, let go, leaves the record locks standing.
  ASSERT_TRUE(locks_.UnlockFile(kHandleA2));
  EXPECT_EQ(other.LockFile(otherFile, kHandleB, kB, false), ls::kFileInUse);
  EXPECT_EQ(otherLock(8), 0);
  EXPECT_EQ(otherLock(7), ls::kRecordInUse);
  EXPECT_EQ(Lock(kHandleA2, kA, 8), ls::kRecordInUse);
  EXPECT_EQ(locks_.LockFile(file_, kHandleA2, kA, false), ls::kFileInUse);

  // A wait for the other process's lock ends at the bound with 84, or when
  // it lets go.
  Clock::time_point start = Clock::now();
  EXPECT_EQ(otherLock(7, true), ls::kRecordInUse);
  EXPECT_GE(Clock::now() - start, 200ms);
  other.SetWaitBound(5s);
  std::future<int32_t> waiting = std::async(std::launch::async, [&] { return otherLock(7, true); });
  AwaitWaiters(other, 1);
  ASSERT_TRUE(locks_.UnlockSingle(kHandleA));
  EXPECT_EQ(waiting.get(), 0);
  EXPECT_EQ(Lock(kHandleA, kA, 7), ls::kRecordInUse);

  // The other process's handle closes: its locks are gone.
  other.ReleaseHandle(kHandleB);
  EXPECT_EQ(Lock(kHandleA, kA, 7), 0);
  EXPECT_EQ(locks_.LockFile(file_, kHandleA2, kA, false), 0);
}

// One descriptor per client and file holds the bytes of the client's locks:
// a byte stays locked for the other process while any lock of the client
// covers it, whichever goes first.
TEST_F(LockManagerTest, AnotherProcessSeesARecordLockedWhileAnyLockOfTheClientCoversIt) {
  LockManager other{LockManagerOptions{200ms, 5ms}};
  uint64_t otherFile = 0;
  ASSERT_EQ(other.OpenFile(dataPath_, &otherFile), 0);
  auto lockedThere = [&](uint32_t address) {
    return other.CheckWritable(otherFile, kHandleC, kC, address) == ls::kRecordInUse;
  };
  for (bool explicitGoesFirst : {true, false}) {
    SCOPED_TRACE(explicitGoesFirst);
    ASSERT_EQ(Lock(kHandleA, kA, 7), 0);
    ASSERT_EQ(WriteRecord(kHandleA2, kA, 7), 0);
    EXPECT_TRUE(lockedThere(7));
    if (explicitGoesFirst) {
      ASSERT_TRUE(locks_.UnlockSingle(kHandleA));
    } else {
      locks_.ReleaseWriteLocks(kA);
    }
    EXPECT_TRUE(lockedThere(7));
    EXPECT_EQ(other.LockFile(otherFile, kHandleB, kB, false), ls::kFileInUse);
    if (explicitGoesFirst) {
      locks_.ReleaseWriteLocks(kA);
    } else {
      ASSERT_TRUE(locks_.UnlockSingle(kHandleA));
    }
    EXPECT_FALSE(lockedThere(7));
  }

  // Two handles of one client: closing one lets go of its record only.
  ASSERT_EQ(Lock(kHandleA, kA, 1), 0);
  ASSERT_EQ(Lock(kHandleA2, kA, 2), 0);
  locks_.ReleaseHandle(kHandleA);
  EXPECT_FALSE(lockedThere(1));
  EXPECT_TRUE(lockedThere(2));
  locks_.ReleaseHandle(kHandleA2);

  // A key lock alone holds the file range shared, and no byte: another
  // process takes the same key (the commit keeps the two apart).
  ASSERT_EQ(WriteKey(kHandleA, kA, 0x55), 0);
  EXPECT_EQ(other.LockKeyForWrite(otherFile, kHandleC, kC, 0x55, false), 0);
  EXPECT_EQ(other.LockFile(otherFile, kHandleB, kB, false), ls::kFileInUse);
  locks_.ReleaseWriteLocks(kA);
  EXPECT_EQ(other.LockFile(otherFile, kHandleB, kB, false), ls::kFileInUse);  // C's key
  other.ReleaseWriteLocks(kC);
  EXPECT_EQ(other.LockFile(otherFile, kHandleB, kB, false), 0);
  EXPECT_EQ(WriteRecord(kHandleA, kA, 1), ls::kFileInUse);
  EXPECT_EQ(WriteKey(kHandleA, kA, 0x55), ls::kFileInUse);
}

// Runs `child` in a child process, which reports through a pipe when it is
// ready and then waits for the parent: each Advance runs `then` in the child
// and returns what it answered; Finish lets the child end, Kill ends it.
class ChildProcess {
 public:
  template <typename Body>
  explicit ChildProcess(Body child, std::function<bool()> then = {}) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      char status = child() ? 1 : 0;
      if (write(ready[1], &status, 1) != 1) _exit(2);
      char step;
      while (read(release[0], &step, 1) == 1) {
        status = then && then() ? 1 : 0;
        if (write(ready[1], &status, 1) != 1) _exit(2);
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    ready_ = ready[0];
    readyOk_ = Answer();
  }
  ~ChildProcess() {
    if (pid_ > 0) Kill();
  }
  bool Ready() const { return readyOk_; }
  bool Advance() {
    char step = 1;
    return write(release_, &step, 1) == 1 && Answer();
  }
  // Lets the child end and waits for it: true when it ended well.
  bool Finish() {
    close(release_);
    int status = 0;
    bool ended = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    Forget();
    return ended;
  }
  // Ends the child at once, as a crash would.
  void Kill() {
    kill(pid_, SIGKILL);
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
    Forget();
  }

 private:
  bool Answer() {
    char status = 0;
    return read(ready_, &status, 1) == 1 && status == 1;
  }
  void Forget() {
    close(ready_);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int release_ = -1;
  int ready_ = -1;
  bool readyOk_ = false;
};

TEST_F(LockManagerTest, AChildProcessHoldsItsLocksAgainstTheParent) {
  std::string path = dataPath_;
  ChildProcess child([path] {
    static LockManager childLocks;
    uint64_t id = 0;
    return childLocks.OpenFile(path, &id) == 0 &&
           childLocks.LockRecord(id, kHandleC, kC, 7, LockKind::Single, false) == 0;
  });
  ASSERT_TRUE(child.Ready());
  EXPECT_EQ(Lock(kHandleA, kA, 7), ls::kRecordInUse);
  LockOwnerInfo owner;
  ASSERT_TRUE(locks_.LastConflict(kHandleA, owner));
  EXPECT_FALSE(owner.sameProcess);
  EXPECT_EQ(Lock(kHandleA, kA, 8), 0);
  ASSERT_TRUE(child.Finish());
  // The child's locks ended with it.
  EXPECT_EQ(Lock(kHandleA, kA, 7), 0);
}

TEST_F(LockManagerTest, AChildProcessCannotReleaseItsParentsLocks) {
  ASSERT_EQ(Lock(kHandleA, kA, 7), 0);
  ASSERT_EQ(locks_.LockFile(file_, kHandleA2, kA, false), 0);
  // The child inherits the parent's manager, but not its locks or file ids:
  // what it does must not touch the parent's locks, which stand against it.
  ChildProcess child([this] {
    locks_.ReleaseClient(kA);
    bool forgotten = !locks_.UnlockSingle(kHandleA);
    uint64_t id = 0;
    return forgotten && locks_.OpenFile(dataPath_, &id) == 0 &&
           locks_.LockRecord(id, kHandleB, kB, 7, LockKind::Single, false) == ls::kFileInUse;
  });
  ASSERT_TRUE(child.Ready());
  ASSERT_TRUE(child.Finish());
  LockManager other{LockManagerOptions{200ms, 5ms}};
  uint64_t otherFile = 0;
  ASSERT_EQ(other.OpenFile(dataPath_, &otherFile), 0);
  EXPECT_EQ(other.LockRecord(otherFile, kHandleB, kB, 9, LockKind::Single, false), ls::kFileInUse);
  ASSERT_TRUE(locks_.UnlockFile(kHandleA2));
  EXPECT_EQ(other.LockRecord(otherFile, kHandleB, kB, 7, LockKind::Single, false), ls::kRecordInUse);
}

TEST_F(LockManagerTest, AChildProcessesWriteLocksHoldUntilItReleasesThemOrDies) {
  for (bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "dies" : "releases");
    std::string path = dataPath_;
    static LockManager* childLocks = nullptr;
    ChildProcess child(
        [path] {
          childLocks = new LockManager;  // the child's own, as in another program
          uint64_t id = 0;
          return childLocks->OpenFile(path, &id) == 0 &&
                 childLocks->LockRecordForWrite(id, kHandleC, kC, 7, false) == 0 &&
                 childLocks->LockKeyForWrite(id, kHandleC, kC, 0x99, false) == 0;
        },
        [] {
          childLocks->ReleaseWriteLocks(kC);
          return true;
        });
    ASSERT_TRUE(child.Ready());
    EXPECT_EQ(Lock(kHandleA, kA, 7), ls::kRecordInUse);
    EXPECT_FALSE(Conflict(kHandleA).sameProcess);
    EXPECT_EQ(WriteKey(kHandleA, kA, 0x99), 0);  // key locks stay in their process
    locks_.ReleaseWriteLocks(kA);
    EXPECT_EQ(WriteRecord(kHandleA, kA, 8), 0);
    EXPECT_EQ(locks_.LockFile(file_, kHandleA2, kA, false), ls::kFileInUse);

    locks_.SetWaitBound(5s);
    auto record = Async([this] { return WriteRecord(kHandleA, kA, 7, true); });
    AwaitWaiters(locks_, 1);
    if (dies) {
      child.Kill();
    } else {
      ASSERT_TRUE(child.Advance());
    }
    EXPECT_EQ(record.get(), 0);
    if (!dies) {
      EXPECT_TRUE(child.Finish());
    }
    for (const ClientKey& client : {kA, kB}) locks_.ReleaseClient(client);
    locks_.SetWaitBound(200ms);
  }
}

}  // namespace
}  // namespace corvane::engine::test
