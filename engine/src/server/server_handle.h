// What a handle on a server file keeps, and the pieces the server's
// request handlers share.
#ifndef CORVANE_ENGINE_SERVER_SERVER_HANDLE_H
#define CORVANE_ENGINE_SERVER_SERVER_HANDLE_H

#include <lmdb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handles/handles.h"
#include "locks/lock_manager.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "server/sessions.h"
#include "storage/file_definition.h"

namespace corvane::engine {
struct Request;
}

namespace corvane::engine::server {

// Rows of an ordering read ahead, so that a scan with next or previous, and
// bulk retrieve, costs one round trip per batch instead of one per record.
// A batch is as fresh as the query that read it: it serves the steps that
// follow in the same direction while nothing was written on the client's
// connection since (its own writes, and the end of its transaction, drop
// it) and the handle is still on the row handed out last; commits of other
// clients show from the next batch on. Retrievals that position (first,
// last, by key, by address, by percentage) and retrievals that lock always
// ask the server.
struct ReadAhead {
  bool valid = false;
  int32_t index = -1;  // -1: address order
  bool forward = true;
  uint64_t writes = 0;   // the slot's count of writes when read
  uint64_t version = 0;  // the handle's definition version
  uint64_t session = 0;  // the connection it was read on
  Result rows;           // columns: key, address, data, version
  int next = 0;          // the next row to hand out
  int end = 0;
  bool complete = false;  // no row lies beyond the batch in its direction
  uint32_t lastAddress = 0;
  unsigned refills = 0;  // batches read along this scan: the next one is larger
  void Drop() {
    valid = false;
    rows = Result();
    refills = 0;
  }
};

// An explicit record lock of the handle: a session lock on the server,
// released by unlock, close, reset, and, for one taken inside the client's
// transaction, at its end.
struct HeldLock {
  uint32_t address = 0;
  bool inTransaction = false;
};

struct ServerHandle {
  std::shared_ptr<Slot> slot;
  std::shared_ptr<ServerFile> file;
  uint64_t session = 0;    // the slot's connection the handle's open lock is held on
  bool exclusive = false;  // an exclusive open

  std::shared_ptr<const FileDefinition> definition;
  int64_t generation = 0;
  uint64_t definitionVersion = 0;
  std::string ownerSeen;  // the owner metadata when the handle was admitted

  ReadAhead ahead;

  bool multipleLocks = false;
  std::vector<HeldLock> locks;
  // The record as read under the handle's lock on it, while no write of
  // this process reached the file and no transaction ended on the
  // connection since: an update or delete of it needs no second read.
  bool lockedValid = false;
  uint32_t lockedAddress = 0;
  std::string lockedBytes;
  int64_t lockedVersion = 0;
  uint64_t lockedEnds = 0;        // the slot's transaction ends when read
  uint64_t lockedFileWrites = 0;  // the file's writes by this process when read

  // The holder of the lock the handle's last refused request met.
  bool conflict = false;
  LockOwnerInfo conflictOwner;
};

// The positioning of a query along an ordering.
enum class Seek : uint8_t { kFirst, kLast, kEqual, kAtOrAfter, kAtOrBefore };

// Rows of an ordering (an index, or address order for null), in its
// direction: forward for kFirst, kEqual and kAtOrAfter, backward for the
// others. `rows` holds the rows from `begin` to `end`; `complete` tells
// that no row lies beyond them.
struct Rows {
  Result result;
  int begin = 0;
  int end = 0;
  bool complete = false;
};
int32_t FetchRows(Work& work, const ServerHandle& state, const IndexDefinition* index, Seek seek,
                  const std::string& key, uint32_t address, int limit, Rows& rows);

// The record at an address: 0 with its row (columns data, version), 43
// when there is none.
int32_t ReadRecord(Work& work, const ServerHandle& state, uint32_t address, Result& row);

// A record's bytes as the handle sees them (opened for an encrypting
// owner, into the handle's buffer): 0, or 2 for bytes shorter than the
// fixed record length or a seal that does not open.
int32_t PlainOf(Handle& handle, std::string_view stored, uint32_t address, int64_t version, MDB_val& plain);
// The bytes to store for a record (sealed for an encrypting owner, with
// `version` the one it is bound to): 0 or 101.
int32_t StoredOf(Handle& handle, const uint8_t* plain, size_t length, uint32_t address, int64_t version,
                 std::string& stored);

// Whether a request continues the handle's read-ahead batch with a row
// left in it (next or previous along the batch's ordering and direction,
// their bulk and address-order forms, without a lock bias), so that it
// sends nothing to the server. The slot's mutex is held.
bool ServedFromBatch(const Handle& handle, const Request& request);

// The handle's definition, current: 0, or the status of reading it again.
int32_t CurrentDefinition(Handle& handle, Work& work);

// Explicit locks (locks.cpp). Takes the lock a lock bias asks for on a
// record for the handle and reads the record after it is held: 0 with
// `row` (data, version; no row when the record is gone), or the refusal
// (84, 85, 78, 93, 46).
int32_t LockForBias(Handle& handle, Work& work, int32_t lockBias, uint32_t address, Result& row);
bool HoldsLock(const ServerHandle& state, uint32_t address);
// Releases the handle's locks: one record's, every one, or those taken in
// the client's transaction. Statements only; the slot is the caller's.
void UnlockRecord(Handle& handle, Work& work, uint32_t address);
void UnlockAll(Handle& handle, Work& work, bool transactionOnly);
// The handle's locks taken inside the client's transaction: their releases
// go into `batch` (sent after the transaction's end) and the handle forgets
// them.
void ReleaseTransactionLocks(Handle& handle, Batch& batch);
// Records the holder of a lock a request of the handle met (84 or 85).
void NoteConflict(Handle& handle, uint32_t address, bool fileLock);
int32_t UnlockRequest(Handle& handle, Work& work, Request& request);

// The guard statements a write runs first (catalog.h): their text and
// parameters.
void AddFileGuard(Batch& batch, Work& work, const ServerHandle& state);
void AddRecordGuard(Batch& batch, Work& work, const ServerHandle& state, uint32_t address);

// The server's handlers, one family per file as for local files.
int32_t RetrieveAlongIndex(Handle& handle, Work& work, Request& request);
int32_t StepWithoutIndex(Handle& handle, Work& work, Request& request);
int32_t GetDirect(Handle& handle, Work& work, Request& request);
int32_t RetrieveChunks(Handle& handle, Work& work, Request& request);
int32_t StatFile(Handle& handle, Work& work, Request& request);
int32_t GetByPercentage(Handle& handle, Work& work, Request& request);
int32_t FindPercentage(Handle& handle, Work& work, Request& request);
int32_t BulkRetrieve(Handle& handle, Work& work, Request& request);
int32_t InsertRecord(Handle& handle, Work& work, Request& request);
int32_t UpdateRecord(Handle& handle, Work& work, Request& request);
int32_t DeleteRecord(Handle& handle, Work& work, Request& request);
int32_t UpdateChunks(Handle& handle, Work& work, Request& request);
int32_t BulkCreate(Handle& handle, Work& work, Request& request);
int32_t CreateIndex(Handle& handle, Work& work, Request& request);
int32_t DropIndex(Handle& handle, Work& work, Request& request);
int32_t SetOwner(Handle& handle, Work& work, Request& request);
int32_t ClearOwner(Handle& handle, Work& work, Request& request);

}  // namespace corvane::engine::server

#endif  // CORVANE_ENGINE_SERVER_SERVER_HANDLE_H
