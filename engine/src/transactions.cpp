// Client transactions and their worker threads.
#include "transactions.h"

#include <atomic>
#include <map>

#include "statuses.h"

namespace corvane::engine {

namespace {

// Maps clients to their open transactions and runs each transaction's LMDB begin, commit and abort
// calls on the worker thread it owns. Join gathers one write transaction per file in joined_, and
// Commit or Abort ends them all and empties that list. OnWorkerThread hands work over through
// work_ and sleeps until Loop sets done_, both guarded by mutex_. Separately, requestMutex_ admits
// one client request at a time and guards ended_.
struct TransactionTable {
  std::mutex mutex;
  std::map<ClientKey, std::shared_ptr<Transaction>> active;
  std::atomic<size_t> count{0};
};

TransactionTable& TheTransactions() {
  static TransactionTable* table = new TransactionTable;  // never destroyed
  return *table;
}

}  // namespace

// worker_ is the last member declared, so the mutexes, condition variables and flags that Loop
// uses exist before the thread starts.
Transaction::Transaction(const ClientKey& client, bool noWait)
    : client_(client), noWait_(noWait), worker_([this] { Loop(); }) {}

Transaction::~Transaction() {
  // A thread cannot join itself, so when the last reference is dropped on the worker, the thread
  // is detached below instead.
  if (worker_.joinable() && !OnWorker()) StopWorker();
  if (worker_.joinable()) worker_.detach();
}

void Transaction::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || work_ != nullptr; });
    if (work_ != nullptr) {
      const std::function<void()>* work = work_;
      // Work runs unlocked; the pointer stays good because the caller in OnWorkerThread sleeps
      // until done_ is set.
      lock.unlock();
      (*work)();
      lock.lock();
      work_ = nullptr;
      done_ = true;
      finished_.notify_all();
      continue;
    }
    if (stop_) return;
  }
}

bool Transaction::Run(const std::function<void()>& work) {
  // On the worker, the request's own thread already holds requestMutex_ and is waiting, so locking
  // it here would deadlock.
  if (OnWorker()) {
    work();
    return true;
  }
  std::lock_guard<std::mutex> request(requestMutex_);
  if (ended_) return false;
  work();
  return true;
}

void Transaction::OnWorkerThread(const std::function<void()>& work) {
  if (OnWorker()) {
    work();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  work_ = &work;
  done_ = false;
  wake_.notify_all();
  finished_.wait(lock, [this] { return done_; });
  done_ = false;
}

void Transaction::StopWorker() {
  {
    // Set under mutex_, so the worker cannot test its condition, miss the change and then sleep
    // through the notification.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

MDB_txn* Transaction::Joined(const Environment& environment) const {
  for (const auto& [joinedEnvironment, txn] : joined_) {
    if (joinedEnvironment.get() == &environment) return txn;
  }
  return nullptr;
}

int32_t Transaction::Join(const std::shared_ptr<Environment>& environment, MDB_txn** txn) {
  if ((*txn = Joined(*environment)) != nullptr) return 0;
  int32_t result = AcquireWriter(*environment, this, !noWait_);
  if (result != 0) return result;
  MDB_txn* begun = nullptr;
  // Begun (and re-begun by a definition refresh) on the worker, which holds
  // LMDB's writer lock until the end.
  OnWorkerThread([&] {
    EnsureHeadroom(*environment);
    result = BeginWrite(*environment, nullptr, &begun);
    if (result == 0) result = RefreshDefinition(*environment, begun);
    if (result != 0 && begun != nullptr) mdb_txn_abort(begun);
  });
  if (result != 0) {
    ReleaseWriter(*environment, this);
    return result;
  }
  // Only files whose writer and LMDB transaction were both obtained get here, so Commit and Abort
  // can end and release both for every entry.
  joined_.emplace_back(environment, begun);
  *txn = begun;
  return 0;
}

int32_t Transaction::Commit() {
  int32_t result = 0;
  OnWorkerThread([&] {
    for (auto& [environment, txn] : joined_) {
      // mdb_txn_commit frees the transaction even when it fails, so only the later ones are
      // aborted: if the second of three fails, the first stays committed, the third is aborted and
      // the second's status is returned.
      if (result == 0) {
        result = StatusFromLmdb(mdb_txn_commit(txn));
      } else {
        mdb_txn_abort(txn);
      }
    }
  });
  for (auto& [environment, txn] : joined_) {
    ReleaseWriter(*environment, this);
    ReleaseEnvironmentReference(environment);
  }
  joined_.clear();
  return result;
}

void Transaction::Abort() {
  OnWorkerThread([&] {
    for (auto& [environment, txn] : joined_) mdb_txn_abort(txn);
  });
  for (auto& [environment, txn] : joined_) {
    ReleaseWriter(*environment, this);
    ReleaseEnvironmentReference(environment);
  }
  joined_.clear();
}

std::shared_ptr<Transaction> ActiveTransaction(const ClientKey& client) {
  TransactionTable& table = TheTransactions();
  if (table.count.load(std::memory_order_acquire) == 0) return nullptr;
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.active.find(client);
  return found == table.active.end() ? nullptr : found->second;
}

int32_t BeginTransaction(const ClientKey& client, bool noWait) {
  TransactionTable& table = TheTransactions();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (table.active.count(client) != 0) return status::kTransactionActive;
  table.active.emplace(client, std::make_shared<Transaction>(client, noWait));
  table.count.store(table.active.size(), std::memory_order_release);
  return 0;
}

void ForgetTransaction(const ClientKey& client) {
  TransactionTable& table = TheTransactions();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.active.erase(client);
  table.count.store(table.active.size(), std::memory_order_release);
}

std::vector<std::shared_ptr<Transaction>> AllTransactions() {
  TransactionTable& table = TheTransactions();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::vector<std::shared_ptr<Transaction>> out;
  // The copies keep each transaction alive after the table lock is released, even if it is
  // forgotten meanwhile.
  for (const auto& [client, transaction] : table.active) out.push_back(transaction);
  return out;
}

}  // namespace corvane::engine
