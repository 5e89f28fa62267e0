// One LMDB environment per data file, shared by every handle on the file in
// this process, with the engine's own writer lock in front of LMDB's.
#ifndef CORVANE_ENGINE_ENVIRONMENT_H
#define CORVANE_ENGINE_ENVIRONMENT_H

#include <lmdb.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "handles/gate.h"
#include "storage/file_definition.h"
#include "storage/record_envelope.h"
#include "storage/shared_state.h"

namespace corvane::engine {

struct Handle;
struct PendingCleanup;

// A read snapshot a client transaction keeps on a file. A growth of the map
// resets it (LMDB resizes only with no snapshot active) and marks it lost;
// its transaction then reads a newer snapshot.
struct KeptSnapshot {
  MDB_txn* txn = nullptr;
  bool active = false;
  bool lost = false;
};

// Internal result of a body that ran out of map: grow and run it again.
inline constexpr int32_t kMapFullRetry = -100;

struct Environment {
  // The data file's canonical name (symbolic links, `.` and `..` resolved),
  // where LMDB keeps the environment and its lock file, and the file's
  // identity, by which the registry finds the environment whatever the
  // spelling of the name it is opened by.
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  MDB_env* env = nullptr;
  MDB_dbi records = 0;
  MDB_dbi meta = 0;
  MDB_dbi versions = 0;     // format 3: each sealed record's version (record_envelope.h)
  MDB_dbi ranks = 0;        // format 4: the counted trees of the orderings (ranks.h); 0: none
  int lockDescriptor = -1;  // flock on the data file: shared, or exclusive for exclusive opens
  bool exclusive = false;
  bool soleUse = false;   // one handle rewrites the file: other opens answer 85 (registry mutex)
  bool readOnly = false;  // the file could only be opened for reading
  // Opened read-only without LMDB's lock file (MDB_NOLOCK): the directory or
  // the medium is read-only. Such a reader registers no snapshot, so a
  // writer elsewhere may reuse the pages it reads.
  bool lockless = false;
  uint32_t format = 0;          // the file's format version, from its metadata
  FileIdentifier identifier{};  // format 3: the file's random identifier
  uint16_t fixedLength = 0;     // the fixed record length: every record holds at least this
  size_t handles = 0;           // open handles, guarded by the registry mutex
  // When dead processes' reader slots were last reclaimed (steady clock, ns).
  std::atomic<int64_t> readersChecked{0};

  // Shared by every request that reads through the map; exclusive while the
  // map is resized or the definition is replaced (gate.h).
  Gate gate;

  std::mutex definitionMutex;
  std::shared_ptr<const FileDefinition> definition;
  std::atomic<uint64_t> generation{0};  // of the definition in the metadata
  // Counts the definitions this process has published; a handle compares it
  // with the one its cached definition and cursors belong to, so the hot
  // path takes no mutex, and a cursor is never renewed on a database handle
  // that a dropped index gave up and a new index took over.
  std::atomic<uint64_t> definitionVersion{1};

  // The engine's writer lock: one writer (a request or a client transaction)
  // per file at a time, so no thread ever waits inside LMDB for a writer of
  // this process.
  std::mutex writerMutex;
  std::condition_variable writerReleased;
  const void* writer = nullptr;

  // The open handles on the file, so that their kept read snapshots can be
  // released before the map is resized or a database handle is closed, and
  // the snapshots client transactions keep, likewise.
  std::mutex handlesMutex;
  std::vector<Handle*> openHandles;
  std::vector<KeptSnapshot*> keptSnapshots;

  // What the processes using the file share (shared_state.h); null when
  // this process may not write the file.
  std::unique_ptr<SharedFileState> shared;

  // One recovery at a time (commit.h); the first open in the process runs one.
  std::mutex recoveryMutex;
  std::once_flag recoveredAtOpen;

  // Removals of undo records waiting for a later commit of the file to
  // carry them (commit.h).
  std::mutex cleanupMutex;
  std::vector<std::shared_ptr<PendingCleanup>> cleanups;

  ~Environment();
  std::shared_ptr<const FileDefinition> Definition();
  // Replaces the definition (its generation in the metadata given).
  void Publish(std::shared_ptr<const FileDefinition> replacement, uint64_t replacementGeneration);
};

enum class OpenMode { kNormal, kAccelerated, kReadOnly, kExclusive };

// The canonical name of a data file: the file's own path with symbolic links,
// `.` and `..` resolved; for a file not there yet, the canonical path of its
// directory plus its name (the name as given when the directory is missing).
// The functions below name files by it, so one file has one environment,
// one LMDB lock file and one record-lock file whatever the name it is
// reached by.
std::string CanonicalFileName(const std::string& name);

// Opens (or shares) the environment of an existing file. 0; 12 no such
// file; 30 not a data file (not a regular file, or one that does not start
// like an LMDB environment); 2 a data file cut short or with damaged meta
// pages; 94 no permission; 86 no descriptor left; 11 a companion file's name
// taken by something else; 85 open exclusively elsewhere; 88. An environment
// already open on the same file (device and inode) is shared.
int32_t AcquireEnvironment(const std::string& name, OpenMode mode, std::shared_ptr<Environment>& out);
// The number of handles open on the file in this process.
size_t OpenHandleCount(const Environment& environment);
// Drops a handle's reference; the last one closes the environment.
void ReleaseHandleEnvironment(std::shared_ptr<Environment>& environment);
// Drops a reference that is not a handle's (a transaction's).
void ReleaseEnvironmentReference(std::shared_ptr<Environment>& environment);

// File-level requests: create (replace or not), delete, rename. Each acts
// only on a regular file that is one of our data files (30 otherwise, the
// file untouched) and never on one open anywhere (85). A creation is written
// under the companion name `-new` and renamed into place complete, so a
// failure (18 on a full file system) or a crash leaves no data file without
// its definition, and a replaced file stays as it was until the new one is
// in place.
//
// A file with an owner is created over, deleted or renamed only when
// `mayChange` answers true for its owner metadata (the client proved the
// owner name: client_sessions.h); otherwise 51.
using OwnerCheck = std::function<bool(const std::string& owner)>;
int32_t CreateDataFile(const std::string& name, const FileDefinition& definition, bool replace,
                       const OwnerCheck& mayChange);
int32_t DeleteDataFile(const std::string& name, const OwnerCheck& mayChange);
int32_t RenameDataFile(const std::string& present, const std::string& next, const OwnerCheck& mayChange);

// Sole use of a file, for a change that writes it afresh: 0, or 85 when any
// other handle (of this process or another) has the file open. Until it is
// given up, every other open of the file answers 85 (the flock is taken
// exclusively).
int32_t TakeSoleUse(Environment& environment);
void GiveUpSoleUse(Environment& environment);

// How a rewrite turns each stored record of the file (`from`) into the
// stored bytes of the copy (`to`, whose versions sub-database and
// identifier are given): `record` is replaced. 0 or a status.
using RecordRewriter = std::function<int32_t(MDB_txn* from, MDB_txn* to, MDB_dbi versions,
                                             const FileIdentifier& identifier, uint32_t address, MDB_val& record)>;

// With sole use and the writer lock: writes the file afresh under its `-new`
// name, in format 3 (new pages only, so no byte of a freed page or of the
// unused part of a page comes along). Every sub-database and every metadata
// key is copied as it is, except `records` (each record through `rewrite`),
// `versions` (rebuilt by `rewrite`) and the metadata `format` (3),
// `identifier` (kept; made for an older file) and `owner` (`owner`, or none
// when empty). The copy is complete and synced on 0; `copy` then names it.
struct RewrittenCopy {
  std::string temporary;
  int descriptor = -1;  // its flock, held until it is in place
};
int32_t WriteRewrittenCopy(Environment& environment, const std::string& owner, const RecordRewriter& rewrite,
                           RewrittenCopy& copy);
// Drops a copy that is not put in place.
void DiscardCopy(RewrittenCopy& copy);
// Puts the copy in the file's place (one rename) and replaces `environment`
// (the caller's, its last reference: every handle's state on it released)
// by the copy's, opened as the old one was. 0; on a failure of the rename
// (or 85 while anything else still holds the environment) the file and
// `environment` stay as they were; on a failure to open the copy
// (out of descriptors or memory) the copy is in place and `environment` is
// null.
int32_t PutCopyInPlace(std::shared_ptr<Environment>& environment, RewrittenCopy& copy);

// Writer lock: 0, or 85 when another writer holds the file past the wait.
int32_t AcquireWriter(Environment& environment, const void* owner, bool wait);
void ReleaseWriter(Environment& environment, const void* owner);

// With the writer lock held and no write transaction open: grows the map
// ahead of need, and adopts a size another process set.
void EnsureHeadroom(Environment& environment);
void GrowMap(Environment& environment, size_t newSize);
// With the gate held exclusively: resets every handle's kept read snapshot.
void ReleaseKeptSnapshots(Environment& environment);

// Begins a read-only LMDB transaction; when the reader table is full, the
// slots of dead processes are reclaimed first and the begin tried again.
// An LMDB result code.
int BeginReadTransaction(MDB_env* env, MDB_txn** txn);

// Clears the reader slots of processes that died (mdb_reader_check): the
// number cleared. Their snapshots otherwise keep freed pages from being
// reused and their slots from being taken. Run at every open, when the
// reader table is full, and from time to time by writers
// (ReclaimReadersFromTimeToTime).
int ReclaimDeadReaders(Environment& environment);
void ReclaimReadersFromTimeToTime(Environment& environment);

// Begins a write transaction (writer lock held): 0 or a status.
int32_t BeginWrite(Environment& environment, MDB_txn* parent, MDB_txn** txn);

// Re-reads the definition when another process changed it (inside a write
// transaction, writer lock held). When it did, `txn` is given up, the
// definition reloaded and `txn` a fresh write transaction.
int32_t RefreshDefinition(Environment& environment, MDB_txn*& txn);

// The definition generation the snapshot `txn` holds (0 when none is stored):
// one lookup of a small value.
uint64_t StoredGeneration(MDB_txn* txn, const Environment& environment);

// Inside the write transaction `txn`, before it commits, when it changes the
// definition or the owner: tells the readers of every process
// (SharedFileState::MetadataCommit) that snapshots from this commit on must
// look at the metadata again.
void NoteMetadataChange(Environment& environment, MDB_txn* txn);

// Reloads and publishes the definition when the file's latest commit holds
// another generation than the published one: 0 or a status. Takes the gate
// exclusively (so no gate may be held) and resets every kept snapshot. The
// database handles of indexes that are gone, or that came back with other
// duplicate flags, are closed first: LMDB finds an open handle by name and
// would hand back the old one, flags and all.
int32_t ReloadDefinition(Environment& environment);

// Opens every index sub-database of a definition in `txn`.
int32_t OpenIndexDatabases(MDB_txn* txn, FileDefinition& definition, bool create);

// One non-transactional write: writer lock, headroom, one LMDB write
// transaction committed when `body` answers 0, grown and retried on a full map.
template <typename Body>
int32_t RunWrite(Environment& environment, Body&& body);

int32_t StatusFromLmdb(int rc);
std::string IndexDatabaseName(uint8_t number);

// Metadata keys.
inline constexpr char kMetaFormat[] = "format";
inline constexpr char kMetaDefinition[] = "definition";
inline constexpr char kMetaGeneration[] = "generation";
inline constexpr char kMetaNextAddress[] = "next-address";
// The owner's verifier and key material (owner_access.h); absent: no owner.
inline constexpr char kMetaOwner[] = "owner";
// Format 3: the file's identifier, 16 random bytes given at creation.
inline constexpr char kMetaIdentifier[] = "identifier";
// Followed by the field's 1-based position in decimal: the highest value the
// autoincrement field at that position has held (8 bytes, signed).
inline constexpr char kMetaAutoincrementPrefix[] = "autoincrement:";

// ---------------------------------------------------------------------------
template <typename Body>
int32_t RunWrite(Environment& environment, Body&& body) {
  int local = 0;  // a token unique to this request
  int32_t result = AcquireWriter(environment, &local, true);
  if (result != 0) return result;
  // Committers of other processes stay out, and a death inside the commit is
  // seen by the next request of every process (commit.h).
  SharedFileState* shared = environment.shared.get();
  const bool haveByte = shared != nullptr && shared->LockCommitByte();
  if (haveByte) shared->SetMarker(ProcessCommitToken());
  for (int attempt = 0; attempt < 32; ++attempt) {
    EnsureHeadroom(environment);
    MDB_txn* txn = nullptr;
    result = BeginWrite(environment, nullptr, &txn);
    if (result == 0) result = RefreshDefinition(environment, txn);
    if (result != 0) {
      if (txn != nullptr) mdb_txn_abort(txn);
      break;
    }
    {
      std::shared_lock<Gate> gate(environment.gate);
      result = body(txn);
      if (result == 0) {
        const int rc = mdb_txn_commit(txn);
        result = rc == MDB_MAP_FULL ? kMapFullRetry : StatusFromLmdb(rc);
      } else {
        mdb_txn_abort(txn);
      }
    }
    if (result != kMapFullRetry) break;
    MDB_envinfo info;
    mdb_env_info(environment.env, &info);
    GrowMap(environment, info.me_mapsize * 2);
  }
  if (haveByte) {
    shared->ClearMarker(ProcessCommitToken());
    shared->UnlockCommitByte();
  }
  ReleaseWriter(environment, &local);
  return result == kMapFullRetry ? 18 : result;
}

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_ENVIRONMENT_H
