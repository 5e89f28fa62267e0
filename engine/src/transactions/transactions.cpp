// Client transactions.
#include "transactions/transactions.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "protocol/statuses.h"
#include "transactions/commit.h"

namespace corvane::engine {

namespace {

// The active transactions by client, in shards by a hash of the client's
// key: every request looks its client up here, so clients in different
// shards never share a mutex or a cache line, and a shard without any
// transaction answers with one load.
constexpr size_t kTransactionShards = 64;

struct alignas(64) TransactionShard {
  std::mutex mutex;
  std::map<ClientKey, std::shared_ptr<Transaction>> active;
  // Mirrors active.size() and is stored only with the mutex held, so that lookups can read it
  // without the lock.
  std::atomic<size_t> count{0};
};

struct TransactionTable {
  TransactionShard shards[kTransactionShards];
};

TransactionTable& TheTransactions() {
  // Leaking the table keeps it valid for code that still runs while the process shuts down its
  // statics.
  static TransactionTable* table = new TransactionTable;  // never destroyed
  return *table;
}

// Reads the first 16 bytes of the key. Multiplying only the second half makes keys with swapped
// halves hash differently. The shift folds higher bits down, because the modulo by 64 looks at the
// lowest six bits alone.
TransactionShard& ShardOf(const ClientKey& client) {
  uint64_t halves[2];
  std::memcpy(halves, client.data(), sizeof halves);
  uint64_t hash = (halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  hash ^= hash >> 31;
  return TheTransactions().shards[hash % kTransactionShards];
}

// Device and inode name a file the same way in every process, so sorting by them gives all
// processes one latching order whatever order the files were opened in.
bool IdentityLess(const Environment* a, const Environment* b) {
  return std::pair(a->device, a->inode) < std::pair(b->device, b->inode);
}

}  // namespace

Transaction::Transaction(const ClientKey& client, bool exclusive, bool wait)
    : client_(client), exclusive_(exclusive), wait_(wait) {}

// After a commit or abort files_ is already empty and both calls do nothing. Otherwise this drops
// the changes unwritten.
Transaction::~Transaction() {
  EndSnapshots();
  Forget();
}

// The flag is tested after the mutex is acquired, so a request that queued behind the commit sees
// the end. The mutex is not recursive: work must not call Run on the same transaction.
bool Transaction::Run(const std::function<void()>& work) {
  std::lock_guard<std::mutex> request(requestMutex_);
  if (ended_) return false;
  work();
  return true;
}

// The entry's shared pointer keeps the environment alive, so the raw pointer used as the map key
// cannot come to mean another environment while the entry exists.
Transaction::FileState& Transaction::State(const std::shared_ptr<Environment>& environment) {
  FileState& state = files_[environment.get()];
  if (!state.environment) state.environment = environment;
  return state;
}

FileChanges& Transaction::Changes(const std::shared_ptr<Environment>& environment) {
  FileState& state = State(environment);
  if (!state.changes) state.changes = std::make_unique<FileChanges>();
  return *state.changes;
}

// An entry made only for a snapshot or a file lock has no changes yet, and also answers null.
FileChanges* Transaction::FindChanges(const Environment& environment) {
  auto found = files_.find(&environment);
  return found == files_.end() ? nullptr : found->second.changes.get();
}

bool Transaction::HoldsFile(const Environment& environment) const {
  auto found = files_.find(&environment);
  return found != files_.end() && found->second.fileHeld;
}

void Transaction::MarkFileHeld(const std::shared_ptr<Environment>& environment) { State(environment).fileHeld = true; }

// Begins (or renews, after a growth of the map reset it) the snapshot of one
// file, under its gate.
int32_t Transaction::Begin(FileState& state) {
  Environment& environment = *state.environment;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::shared_lock<Gate> gate(environment.gate);
    KeptSnapshot& snapshot = state.snapshot;
    if (snapshot.active && !snapshot.lost) return 0;
    int rc = snapshot.txn == nullptr ? mdb_txn_begin(environment.env, nullptr, MDB_RDONLY, &snapshot.txn)
                                     : mdb_txn_renew(snapshot.txn);
    if (rc == 0) {
      snapshot.active = true;
      snapshot.lost = false;
      if (!state.registered) {
        std::lock_guard<std::mutex> lock(environment.handlesMutex);
        // The list keeps a bare pointer into files_. Map nodes do not move when others are added,
        // so it stays valid until EndSnapshots takes it out. A renewal reuses the same object and
        // must not be listed twice.
        environment.keptSnapshots.push_back(&snapshot);
        state.registered = true;
      }
      return 0;
    }
    // After a resize the handle is kept for the next attempt to renew; after any other failure it
    // is freed, and the null makes a later call begin afresh.
    if (snapshot.txn != nullptr && rc != MDB_MAP_RESIZED) {
      mdb_txn_abort(snapshot.txn);
      snapshot.txn = nullptr;
    }
    // LMDB lets the map size change only while the process has no active transaction, so the
    // shared gate is given up before growing and taken again by the next attempt.
    gate.unlock();
    if (rc != MDB_MAP_RESIZED) return StatusFromLmdb(rc);
    GrowMap(environment, 0);  // another process grew the file
  }
  return status::kInputOutput;
}

int32_t Transaction::Snapshot(Handle& handle, KeptSnapshot*& snapshot) {
  FileState& own = State(handle.environment);
  if (!snapshotsTaken_) {
    snapshotsTaken_ = true;
    // Every file the client has open, at one moment: with the snapshot
    // latch of each held, no multi-file commit is halfway visible.
    std::vector<std::shared_ptr<Environment>> environments;
    // Several handles may share one environment; listing it once means its latch is taken once.
    for (const auto& open : OpenHandles(&client_)) {
      if (open->environment &&
          std::find(environments.begin(), environments.end(), open->environment) == environments.end()) {
        environments.push_back(open->environment);
      }
    }
    if (std::find(environments.begin(), environments.end(), handle.environment) == environments.end()) {
      environments.push_back(handle.environment);
    }
    std::sort(environments.begin(), environments.end(),
              [](const auto& a, const auto& b) { return IdentityLess(a.get(), b.get()); });
    for (const auto& environment : environments) {
      if (environment->shared) environment->shared->LatchShared();
    }
    // Results are not checked here: a file that failed is tried again when it is asked for, as the
    // requested one is just below.
    for (const auto& environment : environments) Begin(State(environment));
    for (auto environment = environments.rbegin(); environment != environments.rend(); ++environment) {
      if ((*environment)->shared) (*environment)->shared->UnlatchShared();
    }
  }
  const int32_t result = Begin(own);
  snapshot = result == 0 ? &own.snapshot : nullptr;
  return result;
}

// Each snapshot leaves the environment's list before its transaction is freed, so nobody walking
// the list under handlesMutex meets a dead one. That mutex is released before the gate is taken,
// since Begin takes them in the opposite order.
void Transaction::EndSnapshots() {
  for (auto& [key, state] : files_) {
    if (state.registered) {
      std::lock_guard<std::mutex> lock(state.environment->handlesMutex);
      auto& kept = state.environment->keptSnapshots;
      kept.erase(std::remove(kept.begin(), kept.end(), &state.snapshot), kept.end());
      state.registered = false;
    }
    if (state.snapshot.txn != nullptr) {
      std::shared_lock<Gate> gate(state.environment->gate);  // not across a resize
      mdb_txn_abort(state.snapshot.txn);
      state.snapshot.txn = nullptr;
      state.snapshot.active = false;
    }
  }
}

int32_t Transaction::Commit() {
  // An open read transaction stops LMDB from reusing the pages it can see, so the snapshots go
  // before the write.
  EndSnapshots();
  CommitWork work;
  for (auto& [key, state] : files_) {
    if (state.changes && !state.changes->empty()) work.files.emplace_back(state.environment, state.changes.get());
  }
  // The work borrows pointers to changes that files_ owns, so Forget has to come after this call.
  // It runs on failure too, leaving nothing to retry.
  const int32_t result = CommitChanges(work);
  Forget();
  return result;
}

void Transaction::Abort() {
  EndSnapshots();
  Forget();
}

void Transaction::Forget() {
  for (auto& [key, state] : files_) {
    state.changes.reset();
    ReleaseEnvironmentReference(state.environment);
  }
  files_.clear();
}

// The returned reference keeps the transaction alive even if it is removed from the table
// meanwhile; Run then tells the caller whether it has ended.
std::shared_ptr<Transaction> ActiveTransaction(const ClientKey& client) {
  TransactionShard& shard = ShardOf(client);
  if (shard.count.load(std::memory_order_acquire) == 0) return nullptr;
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto found = shard.active.find(client);
  return found == shard.active.end() ? nullptr : found->second;
}

int32_t BeginTransaction(const ClientKey& client, bool exclusive, bool wait) {
  TransactionShard& shard = ShardOf(client);
  std::lock_guard<std::mutex> lock(shard.mutex);
  if (shard.active.count(client) != 0) return status::kTransactionActive;
  shard.active.emplace(client, std::make_shared<Transaction>(client, exclusive, wait));
  shard.count.store(shard.active.size(), std::memory_order_release);
  return 0;
}

void ForgetTransaction(const ClientKey& client) {
  TransactionShard& shard = ShardOf(client);
  std::lock_guard<std::mutex> lock(shard.mutex);
  // If the table held the last reference, the destructor runs here under the shard's mutex, so it
  // must not look up a client. Erasing an absent client does nothing.
  shard.active.erase(client);
  shard.count.store(shard.active.size(), std::memory_order_release);
}

// Shards are locked one after another, so the list is not a picture of a single moment. Callers
// use the copied references with no shard locked.
std::vector<std::shared_ptr<Transaction>> AllTransactions() {
  std::vector<std::shared_ptr<Transaction>> out;
  for (TransactionShard& shard : TheTransactions().shards) {
    std::lock_guard<std::mutex> lock(shard.mutex);
    for (const auto& [client, transaction] : shard.active) out.push_back(transaction);
  }
  return out;
}

}  // namespace corvane::engine
