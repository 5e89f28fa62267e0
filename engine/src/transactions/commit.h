// Commits: how the changes of transactions (and of single writes outside
// them) reach the files, durably and all or nothing.
//
// Group commit. Every commit of the process joins one queue. The first
// thread to find no commit running leads: it takes everything queued and
// writes it as one batch, one LMDB write transaction per file holding the
// changes of every transaction of the batch to that file, so transactions
// that end at the same moment share one durable write per file. Threads
// that arrive meanwhile wait, and one of them leads the next batch.
//
// A batch writes its files in parallel, each on a thread of a small pool
// (an LMDB write transaction belongs to the thread that began it), in two
// steps with a rendezvous between them: every file first checks the changes
// against what it holds (a unique key taken by a new index, an owner changed
// meanwhile), and a transaction refused by any of its files is left out of
// all of them; then every file writes and commits. Every file commit is a
// synchronous LMDB commit, durable when it returns.
//
// All or nothing across files. A transaction that changed several files
// leaves in each of them, in the same commit as its changes, an undo record
// (metadata key "txn:" + its 16-byte id): the files it changed and, for this
// file, every record's bytes and every index entry as they were before. So
// after a crash between the commits of its files, each file that has the
// transaction also knows how to take it out again. The transaction counts
// as committed when every one of its files has its undo record, or when the
// first of its files (its coordinator) holds "committed:" + id; otherwise
// it is taken out of every file that has it. Undo records are removed once
// the transaction is known everywhere, in three steps carried by later
// commits: the coordinator records "committed:", then every file drops its
// undo record, then the coordinator drops "committed:". A file found with an
// undo record whose companion files cannot be found (moved, deleted, or
// replaced by another file of the same name) keeps the transaction.
//
// A commit that fails in one file (a full disk, an I/O error) takes the
// transactions that changed that file out of the files whose commits
// succeeded, before it answers; if that itself fails, the undo records stay
// and the recovery below takes them out.
//
// Dead committers. While it writes a file a committer holds the file's
// commit byte and sets the file's commit marker (shared_state.h); a
// multi-file batch keeps both on every file until all are written. A request
// that finds a marker whose committer is gone recovers the file before it
// reads or writes: an LMDB write transaction adopts whatever the dead writer
// committed and never published, and the file's undo records are resolved
// as above. So after a committer dies at any point, every process sees its
// last transaction either nowhere or everywhere from its next request on.
#ifndef CORVANE_ENGINE_COMMIT_H
#define CORVANE_ENGINE_COMMIT_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/environment.h"
#include "transactions/changes.h"

namespace corvane::engine {

// One transaction's changes, or one single write's.
struct CommitWork {
  std::vector<std::pair<std::shared_ptr<Environment>, const FileChanges*>> files;
};

// Writes the changes; 0, or the status of the first failure (5 for a key
// that another record took meanwhile, 51 for an owner changed meanwhile, 18
// for a full disk, 85 when another writer holds a file past the wait, 2).
// Nothing of the changes stays in any file unless the answer is 0.
int32_t CommitChanges(const CommitWork& work);

// Brings a file in step after a dead committer (see above) when its commit
// marker names a committer that is gone; cheap when none is set. Called
// before every request on the file and at its first open in the process.
void RecoverIfNeeded(Environment& environment);
// Resolves the file's undo records whatever the marker says (at first open).
void Recover(Environment& environment);

// Test seams, not exported. The next commits fail in the `n`-th file of a
// batch (1-based, in the batch's order of files) with `status`; 0 turns it
// off. `hook` (null: none) runs after each file of a batch has committed,
// with the file's place in the batch (1-based) and the batch's file count,
// while the commit markers are still set.
void FailCommitOfFileForTesting(int n, int32_t status);
void SetAfterFileCommitHookForTesting(void (*hook)(size_t file, size_t files));
// Whether `size` bytes at `data` are a well-formed undo record; when they
// are, `canonical` is that record as a commit writes it.
bool ParseUndoRecordForTesting(const void* data, size_t size, std::string& canonical);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_COMMIT_H
