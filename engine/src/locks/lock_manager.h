// Record, key and file locks of the engine, between threads and between
// processes.
//
// Who owns a lock. There are three kinds:
//   - An explicit record lock belongs to an open handle of a client: it
//     stands against every other handle, also against another handle of the
//     same client, and only that handle (or closing it, or resetting its
//     client) releases it.
//   - A write lock, on a record or on a key, belongs to a client: a
//     transaction takes one on everything it changes and keeps it until it
//     ends, and a single write outside a transaction takes, writes and lets
//     go. It stands against the other clients only; every handle of the
//     holder passes, and taking it again is a no-op. It lasts until
//     ReleaseWriteLocks, EndTransaction or ReleaseClient, whatever handles of
//     the client close meanwhile (the file's table stays while one is held).
//   - A file lock excludes the other clients from the whole file; the
//     handles of the client that holds it go on working, record locks
//     included.
// An explicit lock and a write lock on one record stand against each other
// when their clients differ; a client's write lock and explicit locks of its
// own handles live side by side.
//
// Single and multiple locks. A handle holds either at most one single lock
// (taking another releases the old one, once the new one is granted) or any
// number of multiple locks (kept until unlocked); asking for the other kind
// while it holds locks of one kind gives 93.
//
// Conflicts. A lock request on a record or key that another holder has
// gives 84, one on a file that another client holds locked gives 85, and so
// does a file lock while another client holds any record or write lock on
// the file. A request in a wait mode waits for the holder to let go, up to
// the wait bound, and then gives the same status; a wait that would close a
// cycle of clients waiting for one another (a client waiting for itself
// included) is answered 78 at once. The holders that the search for cycles
// follows are clients, of explicit and of write locks alike. Writing a record
// that another client holds locked (either way) gives 84, writing to a file
// that another client holds locked 85. Reads without a lock request are never
// stopped by a lock.
//
// Between threads the lock table is guarded by one mutex; waiting requests
// sleep on a condition variable, and the table alone decides between the
// handles and clients of the manager. Between processes the table is mirrored
// in open-file-description locks on a lock file beside the data file (the
// data file's path + "-locks"), on one descriptor per client and file:
//   - byte `address` is write-locked while any lock of the client covers the
//     record: an explicit lock of one of its handles or its write lock (the
//     table tells which of them still stand before the byte is let go);
//   - the file range (one byte at kFileRangeOffset) is held shared while the
//     client holds any record or write lock on the file, exclusive while it
//     holds the file lock.
// Key locks are not mirrored: they stand between the clients of this process
// only. The kernel keeps the byte-range locks of a file in one list that every
// lock request walks, so a transaction that inserts thousands of records
// would pay for thousands of key bytes on every later lock; between
// processes, two transactions inserting one unique key are kept apart by the
// commit instead, which refuses the second with 5. The two ranges are
// disjoint: record addresses lie below 2^32, the file range at 2^32. A lock of
// a record or key thus needs
// the file range shared and so waits for another process's file lock, and a
// file lock needs it exclusive and so waits until every other process has let
// go of its record and key locks. Another process sees a record or key locked
// exactly while some client of this process holds a lock on it. Mirroring per
// client, not per handle, is forced by the kernel: a byte has one holding
// descriptor, and two descriptors of one process exclude each other. The
// kernel tells every descriptor apart, so two managers in one process see
// each other as two processes. A process that ends loses its locks with its
// descriptors; a child process after fork starts with empty tables and
// leaves its parent's locks standing.
//
// Cost. Each lock a client takes is one fcntl call on its byte, plus one for
// the file range when it is the client's first lock on the file; each lock
// released is one call, except the client's last on the file, whose release
// lets go of every byte of its descriptor in one call. The table work beside
// them is a few hash look-ups.
//
// Key locks stand for key values by a hash that the caller computes, cut to
// 40 bits; two keys whose hashes agree there share one lock. That only makes
// an unrelated key wait for (or be refused by) another one's holder, never
// lets two holders through, so collisions cost waits, not correctness.
//
// Across processes nothing is known of who waits for whom: a wait for a lock
// held in another process polls until the wait bound and then gives 84 (a
// record or key) or 85 (a file), never 78. Of such a holder only the range is
// known (LockOwnerInfo::sameProcess is false and the client block is zero):
// whether a record byte stands for an explicit or a write lock is not.
#ifndef CORVANE_ENGINE_LOCK_MANAGER_H
#define CORVANE_ENGINE_LOCK_MANAGER_H

#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::engine {

// The 16-byte client identifier block that tells clients apart.
using ClientKey = std::array<uint8_t, 16>;

enum class LockKind : uint8_t { Single, Multiple };

// The holder of a lock that a request ran into.
struct LockOwnerInfo {
  ClientKey client{};        // zero when the holder is in another process
  bool multiple = false;     // a multiple record lock (else single)
  bool wait = false;         // taken by a request in a wait mode
  bool fileLock = false;     // the file lock (else a record or key lock)
  bool writeLock = false;    // a client's write lock (else an explicit or file lock)
  bool keyLock = false;      // a write lock on a key (address is then 0)
  bool sameProcess = true;   // held by a client of this process
  bool transaction = false;  // taken inside a transaction of the holder; every write lock
  // The holding handle (this process only); of a write lock, the handle whose
  // request took it, which may have closed since.
  uint64_t handleId = 0;
  uint32_t address = 0;  // the record (record locks only)
};

struct LockManagerOptions {
  // How long a request in a wait mode waits before it gives 84 or 85.
  std::chrono::milliseconds waitBound{3000};
  // How often a wait for a holder in another process looks again.
  std::chrono::milliseconds pollInterval{10};
};

class LockManager {
 public:
  explicit LockManager(LockManagerOptions options = {});
  ~LockManager();
  LockManager(const LockManager&) = delete;
  LockManager& operator=(const LockManager&) = delete;

  // The lock file of a data file.
  static std::string LockFilePath(const std::string& dataPath);

  // Opens the lock table of a data file, creating its lock file when needed:
  // 0, 94 (no permission to create or open the lock file) or 81. Every path
  // to one file gives the same file id; each OpenFile counts one use, to be
  // ended by CloseFile.
  int32_t OpenFile(const std::string& dataPath, uint64_t* fileId);
  // Ends one use of a file; the last releases every handle still on it and
  // its explicit and file locks. Write locks on the file stay, and with them
  // the file id, until their clients release them.
  void CloseFile(uint64_t fileId);

  // A handle is bound to its file and client by the first call that names
  // it; a call naming it with another file or client releases everything it
  // held and binds it afresh. An unknown file id gives 81.
  //
  // The lock requests below take `wait` (wait for the holder, up to the wait
  // bound, instead of answering at once) and an optional `waited`: when not
  // null it is set to whether the request was refused at least once and tried
  // again, so that a caller granted a lock after a wait knows that what it
  // covers may have changed meanwhile. A refused request (84, 85, 78) leaves
  // its holder for LastConflict; a granted one clears it.

  // Locks a record for the handle (an explicit lock): 0, 84 (another handle,
  // also of the same client, holds an explicit lock on it, or another client
  // a write lock), 85, 78, 93 or 81.
  int32_t LockRecord(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint32_t address, LockKind kind,
                     bool wait, bool* waited = nullptr);
  // Takes the client's write lock on a record: 0, 84 (another client holds a
  // write lock on it, or a handle of another client an explicit lock), 85
  // (another client holds the file lock), 78 or 81. `handleId` is the handle
  // that asks, for LastConflict only; the lock is the client's.
  int32_t LockRecordForWrite(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint32_t address, bool wait,
                             bool* waited = nullptr);
  // Takes the client's write lock on a key, named by a hash of it (see the
  // top of this file for collisions); the hash should cover the index as
  // well as the key's bytes, so that equal values in two indexes do not
  // share a lock: 0, 84 (another client holds a write lock on a key of that
  // hash), 85, 78 or 81.
  int32_t LockKeyForWrite(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint64_t keyHash, bool wait,
                          bool* waited = nullptr);
  // Locks the file against the other clients: 0, 85 (another client holds
  // the file lock or any record or write lock on the file), 78 or 81.
  int32_t LockFile(uint64_t fileId, uint64_t handleId, const ClientKey& client, bool wait);
  // Whether the client may write the record: 0, 84 (another client holds a
  // lock, explicit or write, on the record) or 85 (another client holds the
  // file).
  int32_t CheckWritable(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint32_t address);
  // Whether the client may write to the file at all (an insert): 0 or 85.
  int32_t CheckFileWritable(uint64_t fileId, uint64_t handleId, const ClientKey& client);
  // Whether another client holds a write lock on a key of that hash: 0 or
  // 84 (the holder kept for LastConflict). Takes nothing.
  int32_t CheckKeyWritable(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint64_t keyHash);

  // Unlocks explicit and file locks; each tells whether the handle held such
  // a lock. None touches a write lock.
  bool UnlockSingle(uint64_t handleId);                    // the single lock
  bool UnlockRecord(uint64_t handleId, uint32_t address);  // the lock on one record
  bool UnlockAll(uint64_t handleId);                       // every multiple lock
  bool UnlockFile(uint64_t handleId);                      // the file lock
  // Releases every write lock of the client, on records and keys, in every
  // file, and wakes the requests waiting for them. Nothing held is no error.
  void ReleaseWriteLocks(const ClientKey& client);
  // Closing a handle: its locks go and it is forgotten (its client's write
  // locks stay).
  void ReleaseHandle(uint64_t handleId);
  // Resetting a client: the locks of all its handles and its write locks go,
  // and its handles are forgotten.
  void ReleaseClient(const ClientKey& client);

  // Explicit and file locks a client takes from BeginTransaction on are
  // transaction locks; EndTransaction (the end or abort of the transaction)
  // releases them and every write lock of the client, and leaves the locks
  // taken before.
  void BeginTransaction(const ClientKey& client);
  void EndTransaction(const ClientKey& client);

  // The holder of the lock that the handle's last refused request (84, 85 or
  // 78) ran into; false when the handle has none. A granted lock request
  // clears it.
  bool LastConflict(uint64_t handleId, LockOwnerInfo& out);
  // Whether the handle holds any explicit record lock or the file lock.
  bool HoldsLocks(uint64_t handleId);
  // Whether the handle holds an explicit lock on the record.
  bool HoldsRecordLock(uint64_t handleId, uint32_t address);

  // The number of requests waiting for a lock now.
  size_t Waiters();

  // Changes the wait bound for the requests that begin waiting from now on.
  void SetWaitBound(std::chrono::milliseconds bound);

  // The byte of the lock file that stands for the whole file.
  static constexpr off_t kFileRangeOffset = off_t{1} << 32;
  // The bytes of the lock file that stand for keys: kKeyLockBase plus the
  // key's hash cut by kKeyHashMask, above the file range.
  static constexpr off_t kKeyLockBase = off_t{1} << 33;
  static constexpr uint64_t kKeyHashMask = (uint64_t{1} << 40) - 1;

 private:
  struct ClientKeyHash {
    size_t operator()(const ClientKey& key) const noexcept;
  };
  struct RecordLock {
    uint64_t handleId = 0;
    bool wait = false;
    bool transaction = false;
  };
  // A client's write lock on a record or a key.
  struct WriteLock {
    ClientKey client{};
    uint64_t handleId = 0;  // the handle whose request took it
    bool wait = false;
  };
  struct Handle {
    uint64_t fileId = 0;
    ClientKey client{};
    LockKind kind = LockKind::Single;  // of the locks held, while there are any
    std::vector<uint32_t> addresses;   // the records locked (one for a single lock)
    bool fileLock = false;
    bool fileLockWait = false;
    bool fileLockTransaction = false;
    bool hasConflict = false;
    LockOwnerInfo conflict;
  };
  // What one client holds of the file range of one file.
  enum class RangeState : uint8_t { None, Shared, Exclusive };
  // One client on one file: its descriptor on the lock file and what it holds.
  struct ClientFile {
    int descriptor = -1;  // holds the client's bytes: records, keys, file range
    RangeState range = RangeState::None;
    size_t handles = 0;                  // handles of the client bound to the file
    size_t recordLocks = 0;              // explicit record locks of those handles
    size_t fileLocks = 0;                // those handles that hold the file lock
    std::vector<uint32_t> writeRecords;  // the client's write locks on records
    std::vector<uint64_t> writeKeys;     // and on keys (hashes cut by kKeyHashMask)
    bool HoldsWriteLocks() const { return !writeRecords.empty() || !writeKeys.empty(); }
    bool HoldsAny() const { return recordLocks > 0 || fileLocks > 0 || HoldsWriteLocks(); }
  };
  struct File {
    std::string lockPath;
    dev_t device = 0;
    ino_t inode = 0;
    size_t uses = 0;
    std::unordered_map<uint32_t, RecordLock> records;  // explicit locks
    std::unordered_map<uint32_t, WriteLock> writeRecords;
    std::unordered_map<uint64_t, WriteLock> writeKeys;
    std::unordered_map<ClientKey, ClientFile, ClientKeyHash> clients;
  };
  // What a request asks for. Requests that wait are the edges of the
  // wait-for graph searched for cycles.
  enum class Target : uint8_t { Record, WriteRecord, WriteKey, File, FileWrite };
  struct Request {
    ClientKey client{};
    uint64_t handleId = 0;
    uint64_t fileId = 0;
    Target target = Target::Record;
    uint64_t item = 0;  // the address or the cut key hash
  };
  // A lock of this process that stands in the way of a request.
  // AnyRecord stands for the explicit record locks of the client's handles
  // on the file, which a file lock request runs into all together.
  enum class Source : uint8_t { FileLock, Record, AnyRecord, WriteRecord, WriteKey };
  struct Conflict {
    int32_t status = 0;  // 84 or 85
    ClientKey client{};  // the holder
    Source source = Source::FileLock;
    uint64_t item = 0;  // the address or key (Record, WriteRecord, WriteKey)
  };
  // The outcome of one attempt at a lock.
  struct Attempt {
    int32_t status = 0;
    LockOwnerInfo owner;
  };

  File* FindFile(uint64_t fileId);
  Handle* Bind(uint64_t fileId, uint64_t handleId, const ClientKey& client);
  int32_t OpenDescriptor(const File& file, int* descriptor) const;
  int32_t ClientDescriptor(File& file, ClientFile& clientFile);
  bool ClientInTransaction(const ClientKey& client) const;

  // Calls `visit` with each lock of this process that stands in the way of
  // the request, another client's file lock first, until it returns false.
  template <typename Visit>
  void ForEachConflict(const Request& request, const File& file, Visit visit) const;
  // The first of those as a refusal, or status 0.
  Attempt FirstConflict(const Request& request, const File& file) const;
  LockOwnerInfo OwnerOf(uint64_t fileId, const File& file, const Conflict& conflict) const;
  // Another process holding the file lock, probed on the client's descriptor
  // unless the client holds the range exclusively: 85 in `refusal`; the
  // result is 0 or the status of a failed probe.
  int32_t ProbeFileLockElsewhere(File& file, ClientFile& clientFile, Attempt& refusal);
  // The kernel's side of a record or key lock: the byte on the client's
  // descriptor, with the file range shared.
  Attempt TakeByte(File& file, ClientFile& clientFile, const Request& request);
  // One try at the request, in the table and then in the kernel; a granted
  // lock is recorded.
  Attempt Try(Handle& handle, File& file, const Request& request, LockKind kind, bool wait);
  Attempt TryRecord(Handle& handle, File& file, const Request& request, LockKind kind, bool wait);
  Attempt TryWrite(File& file, const Request& request, bool wait);
  Attempt TryFile(Handle& handle, File& file, const Request& request, bool wait);
  // Tries the request until it is granted, refused for good, or its wait
  // ends: the status of the lock request.
  int32_t Acquire(const Request& request, LockKind kind, bool wait, bool* waited, std::unique_lock<std::mutex>& guard);
  int32_t Wait(const Request& waiter, const Attempt& attempt, std::chrono::steady_clock::time_point deadline,
               std::unique_lock<std::mutex>& guard);
  bool ClosesCycle(const Request& request) const;
  void ConflictingClients(const Request& waiter, std::vector<ClientKey>& out) const;

  bool ClientCoversRecord(const File& file, const ClientKey& client, uint32_t address) const;
  void LetGoOfRecordByte(File& file, ClientFile& clientFile, const ClientKey& client, uint32_t address);
  static void LetGoOfKeyByte(ClientFile& clientFile, uint64_t cutHash);
  void ReleaseRecord(Handle& handle, File& file, uint32_t address);
  void ReleaseFileLock(Handle& handle, File& file);
  // Whether the client held any write lock.
  bool ReleaseWriteLocksOf(const ClientKey& client);
  void SettleRange(File& file, const ClientKey& client);
  void DropClientFileIfIdle(File& file, const ClientKey& client);
  void DropFileIfIdle(uint64_t fileId);
  void Forget(uint64_t handleId);
  LockOwnerInfo RecordOwner(uint32_t address, const RecordLock& lock) const;
  LockOwnerInfo FileOwner(uint64_t fileId, const ClientKey& holder) const;
  static LockOwnerInfo WriteOwner(const WriteLock& lock, bool key, uint32_t address);
  void RememberConflict(uint64_t handleId, const Attempt& attempt);
  void LeaveInheritedState();

  LockManagerOptions options_;
  pid_t process_;  // the process whose locks the tables describe
  mutable std::mutex mutex_;
  std::condition_variable released_;
  uint64_t nextFileId_ = 1;
  std::unordered_map<uint64_t, File> files_;
  std::unordered_map<uint64_t, Handle> handles_;
  std::unordered_map<ClientKey, bool, ClientKeyHash> transactions_;
  // The files on which each client holds write locks, so that releasing them
  // visits only those.
  std::unordered_map<ClientKey, std::vector<uint64_t>, ClientKeyHash> writeFiles_;
  std::vector<const Request*> waiters_;
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_LOCK_MANAGER_H
