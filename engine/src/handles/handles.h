// Open-file handles: the engine's per-open state, referenced from the
// 128-byte position block by slot, generation and a check value.
#ifndef CORVANE_ENGINE_HANDLES_H
#define CORVANE_ENGINE_HANDLES_H

#include <lmdb.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "owners/owner_access.h"
#include "storage/environment.h"

namespace corvane::engine {

namespace server {
struct ServerHandle;
}

using ClientKey = std::array<uint8_t, 16>;

// The chunk and bulk requests' state of a handle, made on the handle's first
// request of the kind (requests/chunk_request.h, requests/bulk_state.h).
struct ChunkState;
struct BulkState;

// The read state of a handle: the read transaction every retrieval reuses
// (reset between requests), and a cursor per sub-database, renewed with it.
// Both the cursors and the cached definition belong to one published
// definition (its version).
//
// A retrieval keeps its snapshot when it ends; the next one reuses it as it
// is (cursors still in place) while no write has been committed to the file
// since, and resets and renews it otherwise. Guarded by the gate: touched
// under it shared by the handle's own request, and under it exclusive when
// the map is resized or an index dropped.
struct HandleReadState {
  MDB_txn* txn = nullptr;
  bool kept = false;                   // txn active, not reset
  uint64_t epoch = 0;                  // counts renewals of txn
  std::vector<MDB_cursor*> cursors;    // indexed by database handle
  std::vector<uint64_t> cursorEpochs;  // the renewal each cursor belongs to
  // The index cursor that sits on the handle's current entry in the kept
  // snapshot of renewal `steppingEpoch` (0: none), so next and previous step
  // from it instead of seeking. Only the handle's own requests touch these.
  MDB_cursor* stepping = nullptr;
  uint64_t steppingEpoch = 0;
  // The latest snapshot of txn in which the definition's generation and the
  // owner were found to be the ones the handle works with (0: none): a
  // renewed snapshot looks at neither again while no commit since changed
  // them (SharedFileState::MetadataCommit).
  uint64_t metadataChecked = 0;
  std::shared_ptr<const FileDefinition> definition;
  uint64_t definitionVersion = 0;
  bool cursorsStale = false;  // closed by the next read view, under the gate
};

// The position: the index it runs along (-1 none), the record it is on,
// that record's key on the index, and whether the record is still there.
struct HandlePosition {
  bool positioned = false;
  bool current = false;
  int32_t index = -1;
  uint32_t address = 0;
  std::string key;
};

// Buffers a request reuses instead of allocating: two keys and a record.
struct HandleBuffers {
  std::string key;
  std::string otherKey;
  std::vector<uint8_t> record;
};

// What the extended stat reports about the handle: when it was opened
// (seconds since the epoch), how many requests it served, whether its
// client began continuous operation on it, and the last duplicate-key
// conflict (the address of the record holding the key, and the index).
struct HandleStatistics {
  uint32_t openTime = static_cast<uint32_t>(std::time(nullptr));
  uint32_t usageCount = 0;
  bool continuousOperation = false;
  uint32_t conflictAddress = 0;
  uint16_t conflictIndex = 0;
};

// One open of a file: who opened it and how, and the state of each concern
// that serves its requests.
struct Handle {
  std::mutex mutex;  // one request on a handle at a time
  // The handle's seat at its file's gate (gate.h): its requests hold the
  // gate through it, writing memory no other handle's requests touch.
  Gate::Seat seat;
  uint32_t slot = 0;
  uint32_t generation = 0;
  bool closed = false;
  ClientKey client{};
  std::shared_ptr<Environment> environment;
  bool readOnly = false;
  std::string name;  // the file's name as opened (after directory resolution)

  HandleReadState read;
  HandlePosition position;
  HandleBuffers buffers;
  HandleStatistics stats;
  OwnerView owner;        // the file's owner as this handle was admitted
  uint64_t lockFile = 0;  // the file's lock table in the lock manager (0: none)
  // A file on a database server (server/server.h): no environment, and
  // every request goes to the server's handlers.
  std::shared_ptr<server::ServerHandle> server;

  Handle();
  ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ChunkState& Chunk();
  BulkState& Bulk();
  // The file's current definition. When another request published a new
  // one, the cached cursors are closed by the next read view: a database
  // handle they were opened on may now belong to another index.
  const std::shared_ptr<const FileDefinition>& Definition();
  void CloseCursors();
  // Resets the kept snapshot (gate held by the caller, or the handle being closed).
  void ReleaseSnapshot();
  // Gives up the read transaction and its cursors (gate held by the caller).
  void DropReadTransaction();

 private:
  std::unique_ptr<ChunkState> chunk_;
  std::unique_ptr<BulkState> bulk_;
};

// After a request that did not succeed (the handle's mutex held): when the
// handle's kept read transaction met a damaged page, LMDB keeps it failed,
// renewed or not, and every later cursor on it fails; it is given up with
// its cursors, and the next request begins a new one. Costs one look at the
// transaction.
void DropFailedSnapshot(Handle& handle);

// Registers a new handle and writes its reference into the position block
// (`environment` null for a file on a server); null when the table is full
// (kMaximumHandles).
std::shared_ptr<Handle> RegisterHandle(uint8_t* positionBlock, const ClientKey& client,
                                       std::shared_ptr<Environment> environment, bool readOnly);
// The handle a position block refers to, or null (garbage, never filled,
// closed). Takes no lock the requests on other handles take: every request
// finds its handle this way, so threads working on their own handles never
// wait for each other here.
std::shared_ptr<Handle> FindHandle(const uint8_t* positionBlock);
// Closes a handle (its mutex held by the caller) and frees its slot. A handle
// closed by a reset or stop keeps its slot until its position block is
// closed (ForgetClosedByReset); so does one whose file could not be opened
// again after it was written afresh (its environment already gone).
void CloseHandle(Handle& handle, bool byReset = false);
// For a close (1) of a position block whose handle a reset or stop closed:
// frees the slot and answers true, so that the close succeeds.
bool ForgetClosedByReset(const uint8_t* positionBlock);
// Puts a handle on its file (`handle.environment`): among the file's open
// handles, with a seat at its gate.
void JoinFile(Handle& handle);
// Takes a handle off its file: out of the file's open handles, its read
// transaction and cursors given up (before the file's environment closes).
void LeaveFile(Handle& handle);
// Every open handle, or those of one client.
std::vector<std::shared_ptr<Handle>> OpenHandles(const ClientKey* client);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_HANDLES_H
