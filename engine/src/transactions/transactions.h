// Client transactions.
//
// A transaction writes nothing into its files until it ends. Its inserts,
// updates and deletes are kept as changes per file (changes.h) and every read
// of the client merges them in; its end commits them all at once
// (commit.h), its abort drops them. What it changes it locks (record locks,
// and key locks on unique indexes) until it ends, so other clients' writes of
// the same records wait or are refused, while writes of other records go on.
//
// Modes. 0 is exclusive: before its first change to a file the transaction
// takes the file lock, which keeps every other client's writes out of the
// file until the end. 1 and 2 are concurrent: only the records and keys it
// changes are locked. Lock conflicts wait (bounded, as lock waits are) in
// modes 0 and 1, and are answered at once in mode 2 and with the no-wait
// lock biases (200, 400) on the begin.
//
// Reads. Plain reads of a transaction read one snapshot of every file the
// client has open, taken at its first plain read (a file first read later:
// at that read), so it never sees part of another transaction that changed
// several files; its own changes come on top. Reads that take a lock, and
// the reads every write makes, read the latest commit (and the
// transaction's changes): a locked record is the record as committed when
// the lock was granted.
//
// A client's requests run one at a time on the threads that make them; the
// transaction has no thread of its own.
#ifndef CORVANE_ENGINE_TRANSACTIONS_H
#define CORVANE_ENGINE_TRANSACTIONS_H

#include <lmdb.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "handles/handles.h"
#include "storage/environment.h"
#include "transactions/changes.h"

namespace corvane::engine {

class Transaction {
 public:
  Transaction(const ClientKey& client, bool exclusive, bool wait);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Runs `work` on the calling thread, one request of the client at a time,
  // and answers true; false (work not run) once the transaction has ended,
  // so a request that waited for the end runs outside it.
  bool Run(const std::function<void()>& work);
  // Inside Run, after the commit or abort: later requests no longer join it.
  void MarkEnded() { ended_ = true; }

  const ClientKey& client() const { return client_; }
  bool exclusive() const { return exclusive_; }
  bool wait() const { return wait_; }

  // The changes to a file, made on first use.
  FileChanges& Changes(const std::shared_ptr<Environment>& environment);
  // The changes to a file, or null when there are none.
  FileChanges* FindChanges(const Environment& environment);

  // Mode 0: whether the transaction holds the file lock of a file.
  bool HoldsFile(const Environment& environment) const;
  void MarkFileHeld(const std::shared_ptr<Environment>& environment);

  // The snapshot plain reads of the file read, taken with the snapshots of
  // every file the client has open when it is first asked for. Called with
  // no gate held; the caller then checks under the gate that the snapshot
  // is still active (a growth of the map resets it). 0 or a status.
  int32_t Snapshot(Handle& handle, KeptSnapshot*& snapshot);

  // Commits every change (0 or the status of the failure, in which case no
  // file keeps any of them) or drops them; both end the snapshots.
  int32_t Commit();
  void Abort();

 private:
  struct FileState {
    std::shared_ptr<Environment> environment;
    std::unique_ptr<FileChanges> changes;
    KeptSnapshot snapshot;
    bool registered = false;  // the snapshot is in the environment's list
    bool fileHeld = false;
  };
  FileState& State(const std::shared_ptr<Environment>& environment);
  int32_t Begin(FileState& state);
  void EndSnapshots();
  void Forget();  // drops the changes and the files

  ClientKey client_;
  bool exclusive_;
  bool wait_;
  std::map<const Environment*, FileState> files_;
  bool snapshotsTaken_ = false;

  std::mutex requestMutex_;  // held while a request of the client runs
  bool ended_ = false;       // under requestMutex_
};

// The client's active transaction, or null. Cheap when no transaction is active.
std::shared_ptr<Transaction> ActiveTransaction(const ClientKey& client);
// 0, or 37 when the client already has one.
int32_t BeginTransaction(const ClientKey& client, bool exclusive, bool wait);
// Removes the client's transaction from the table (after commit or abort).
void ForgetTransaction(const ClientKey& client);
std::vector<std::shared_ptr<Transaction>> AllTransactions();

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_TRANSACTIONS_H
