// Client transactions. Each active transaction owns a worker thread that
// begins, commits and aborts its LMDB write transactions (one per file it
// wrote): LMDB's writer lock belongs to the thread that took it, and a client
// may begin and end a transaction from different threads. The client's
// requests run on the thread that makes them, one at a time, while the
// worker waits: the write transactions are only ever used by one thread at
// a time, and a request costs no hand-off between threads.
#ifndef CORVANE_ENGINE_TRANSACTIONS_H
#define CORVANE_ENGINE_TRANSACTIONS_H

#include <lmdb.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "environment.h"
#include "handles.h"

namespace corvane::engine {

class Transaction {
 public:
  Transaction(const ClientKey& client, bool noWait);
  ~Transaction();

  // Runs `work` on the calling thread, one request of the client at a time,
  // and answers true; false (work not run) once the transaction has ended,
  // so a request that waited for the end runs outside it.
  bool Run(const std::function<void()>& work);
  // Inside Run, after the commit or abort: later requests no longer join it.
  void MarkEnded() { ended_ = true; }
  bool OnWorker() const { return std::this_thread::get_id() == worker_.get_id(); }

  // The write transaction on a file, begun on first use: 0, 85, or a status.
  int32_t Join(const std::shared_ptr<Environment>& environment, MDB_txn** txn);
  // The write transaction on a file if this transaction already wrote it.
  MDB_txn* Joined(const Environment& environment) const;

  int32_t Commit();  // inside Run
  void Abort();      // inside Run
  void StopWorker();  // on any thread but the worker

  const ClientKey& client() const { return client_; }

 private:
  void Loop();
  // Runs `work` on the worker thread and waits for it (inside Run).
  void OnWorkerThread(const std::function<void()>& work);

  ClientKey client_;
  bool noWait_;
  std::vector<std::pair<std::shared_ptr<Environment>, MDB_txn*>> joined_;

  std::mutex requestMutex_;  // held while a request of the client runs
  bool ended_ = false;       // under requestMutex_
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void()>* work_ = nullptr;
  bool done_ = false;
  bool stop_ = false;
  std::thread worker_;
};

// The client's active transaction, or null. Cheap when no transaction is active.
std::shared_ptr<Transaction> ActiveTransaction(const ClientKey& client);
// 0, or 37 when the client already has one.
int32_t BeginTransaction(const ClientKey& client, bool noWait);
// Removes the client's transaction from the table (after commit or abort).
void ForgetTransaction(const ClientKey& client);
std::vector<std::shared_ptr<Transaction>> AllTransactions();

// Writes run in a child of the client's write transaction, so a request
// that fails leaves the transaction as it was; outside a transaction, each
// write is one LMDB write transaction.
template <typename Body>
int32_t RunClientWrite(Transaction* transaction, const std::shared_ptr<Environment>& environment,
                       Body&& body) {
  if (transaction == nullptr) return RunWrite(*environment, body);
  MDB_txn* parent = nullptr;
  int32_t result = transaction->Join(environment, &parent);
  if (result != 0) return result;
  MDB_txn* child = nullptr;
  result = BeginWrite(*environment, parent, &child);
  if (result != 0) return result;
  result = body(child);
  if (result == 0) {
    result = StatusFromLmdb(mdb_txn_commit(child));
  } else {
    mdb_txn_abort(child);
  }
  return result == kMapFullRetry ? 18 : result;
}

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_TRANSACTIONS_H
