// Record and file locks of the engine, between threads and between processes.
//
// Who owns a lock. Locks belong to an open handle of a client: a record lock
// taken through one handle stands against every other handle, also against
// another handle of the same client, and only that handle (or closing it, or
// resetting its client) releases it. A file lock excludes the other clients
// from the whole file; the handles of the client that holds it go on working,
// record locks included.
//
// Single and multiple locks. A handle holds either at most one single lock
// (taking another releases the old one, once the new one is granted) or any
// number of multiple locks (kept until unlocked); asking for the other kind
// while it holds locks of one kind gives 93.
//
// Conflicts. A lock request on a record that another handle holds gives 84,
// one on a file that another client holds locked gives 85. A request in a
// wait mode waits for the holder to let go, up to the wait bound, and then
// gives the same status; a wait that would close a cycle of clients waiting
// for one another (a client waiting for itself included) is answered 78 at
// once. Writing a record that another client holds locked gives 84, writing
// to a file that another client holds locked 85. Reads without a lock request
// are never stopped by a lock.
//
// Between threads the lock table is guarded by one mutex; waiting requests
// sleep on a condition variable. Between processes the table is mirrored in
// open-file-description locks on a lock file beside the data file (the data
// file's path + "-locks"):
//   - each handle has its own descriptor, on which it holds a write lock on
//     byte `address` for every record it has locked;
//   - each client has one descriptor per file, on which it holds the file
//     range (one byte at kFileRangeOffset, above every record address): shared
//     while any handle of the client holds a record lock on the file, exclusive
//     while the client holds the file lock.
// A record lock thus needs the file range shared and so waits for another
// process's file lock, and a file lock needs it exclusive and so waits until
// every other process has let go of its record locks. The kernel tells every
// descriptor apart, so two managers in one process see each other as two
// processes. A process that ends loses its locks with its descriptors.
//
// Across processes nothing is known of who waits for whom: a wait for a lock
// held in another process polls until the wait bound and then gives 84 (a
// record) or 85 (a file), never 78. Of such a holder only the kind of lock is
// known (LockOwnerInfo::sameProcess is false and the client block is zero).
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

// Statuses of the lock manager.
namespace lock_status {
inline constexpr int32_t kDeadlock = 78;
inline constexpr int32_t kLockError = 81;  // the lock file cannot be used
inline constexpr int32_t kRecordInUse = 84;
inline constexpr int32_t kFileInUse = 85;
inline constexpr int32_t kIncompatibleLockType = 93;
inline constexpr int32_t kPermission = 94;  // the lock file cannot be created or opened
}  // namespace lock_status

// The 16-byte client identifier block that tells clients apart.
using ClientKey = std::array<uint8_t, 16>;

enum class LockKind : uint8_t { Single, Multiple };

// The holder of a lock that a request ran into.
struct LockOwnerInfo {
  ClientKey client{};        // zero when the holder is in another process
  bool multiple = false;     // a multiple record lock (else single)
  bool wait = false;         // taken by a request in a wait mode
  bool fileLock = false;     // the file lock (else a record lock)
  bool sameProcess = true;   // held by a handle of this process
  bool transaction = false;  // taken inside a transaction of the holder
  uint64_t handleId = 0;     // the holding handle (this process only)
  uint32_t address = 0;      // the record (record locks only)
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
  // Ends one use of a file; the last releases every handle still on it.
  void CloseFile(uint64_t fileId);

  // A handle is bound to its file and client by the first call that names
  // it; a call naming it with another file or client releases everything it
  // held and binds it afresh. An unknown file id gives 81.

  // Locks a record: 0, 84, 85, 78, 93 or 81.
  int32_t LockRecord(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint32_t address,
                     LockKind kind, bool wait);
  // Locks the file against the other clients: 0, 85, 78 or 81.
  int32_t LockFile(uint64_t fileId, uint64_t handleId, const ClientKey& client, bool wait);
  // Whether the client may write the record: 0, 84 (another client holds the
  // record) or 85 (another client holds the file).
  int32_t CheckWritable(uint64_t fileId, uint64_t handleId, const ClientKey& client,
                        uint32_t address);
  // Whether the client may write to the file at all (an insert): 0 or 85.
  int32_t CheckFileWritable(uint64_t fileId, uint64_t handleId, const ClientKey& client);

  // Unlocks; each tells whether the handle held such a lock.
  bool UnlockSingle(uint64_t handleId);                    // the single lock
  bool UnlockRecord(uint64_t handleId, uint32_t address);  // the lock on one record
  bool UnlockAll(uint64_t handleId);                       // every multiple lock
  bool UnlockFile(uint64_t handleId);                      // the file lock
  // Closing a handle: its locks go and it is forgotten.
  void ReleaseHandle(uint64_t handleId);
  // Resetting a client: the locks of all its handles go and they are forgotten.
  void ReleaseClient(const ClientKey& client);

  // Locks a client takes from BeginTransaction on are transaction locks;
  // EndTransaction (the end or abort of the transaction) releases them and
  // leaves the locks taken before.
  void BeginTransaction(const ClientKey& client);
  void EndTransaction(const ClientKey& client);

  // The holder of the lock that the handle's last refused request (84, 85 or
  // 78) ran into; false when the handle has none. A granted lock request
  // clears it.
  bool LastConflict(uint64_t handleId, LockOwnerInfo& out);
  // Whether the handle holds any record lock or the file lock.
  bool HoldsLocks(uint64_t handleId);

  // The number of requests waiting for a lock now.
  size_t Waiters();

  // Changes the wait bound for the requests that begin waiting from now on.
  void SetWaitBound(std::chrono::milliseconds bound);

  // The byte of the lock file that stands for the whole file.
  static constexpr off_t kFileRangeOffset = off_t{1} << 32;

 private:
  struct ClientKeyHash {
    size_t operator()(const ClientKey& key) const noexcept;
  };
  struct RecordLock {
    uint64_t handleId = 0;
    bool wait = false;
    bool transaction = false;
  };
  struct Handle {
    uint64_t fileId = 0;
    ClientKey client{};
    int descriptor = -1;               // holds the handle's record locks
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
  struct ClientFile {
    int descriptor = -1;  // holds the file range
    RangeState range = RangeState::None;
    size_t handles = 0;      // handles of the client bound to the file
    size_t recordLocks = 0;  // record locks of those handles
    size_t fileLocks = 0;    // those handles that hold the file lock
  };
  struct File {
    std::string lockPath;
    dev_t device = 0;
    ino_t inode = 0;
    size_t uses = 0;
    std::unordered_map<uint32_t, RecordLock> records;
    std::unordered_map<ClientKey, ClientFile, ClientKeyHash> clients;
  };
  // A request that is waiting, for the search for cycles.
  struct Waiter {
    ClientKey client{};
    uint64_t handleId = 0;
    uint64_t fileId = 0;
    bool fileLock = false;
    uint32_t address = 0;
  };
  // The outcome of one attempt at a lock.
  struct Attempt {
    int32_t status = 0;
    LockOwnerInfo owner;
  };

  File* FindFile(uint64_t fileId);
  Handle* Bind(uint64_t fileId, uint64_t handleId, const ClientKey& client);
  int32_t OpenDescriptor(const File& file, int* descriptor) const;
  int32_t ClientRangeDescriptor(File& file, ClientFile& clientFile);
  bool ClientInTransaction(const ClientKey& client) const;

  // Another client of this process holding the file lock (85), or status 0.
  Attempt FileLockInProcess(uint64_t fileId, const File& file, const ClientKey& client) const;
  // Another process holding the file lock, probed on the client's range
  // descriptor unless the client holds the range exclusively: 85 in
  // `refusal`; the result is 0 or the status of a failed probe.
  int32_t ProbeFileLockElsewhere(File& file, ClientFile& clientFile, Attempt& refusal);
  Attempt TryRecord(uint64_t handleId, Handle& handle, File& file, uint32_t address);
  Attempt TryFile(Handle& handle, File& file);
  int32_t Wait(const Waiter& waiter, const Attempt& attempt,
               std::chrono::steady_clock::time_point deadline, std::unique_lock<std::mutex>& guard);
  bool ClosesCycle(const Waiter& request) const;
  void ConflictingClients(const Waiter& waiter, std::vector<ClientKey>& out) const;

  void ReleaseRecord(Handle& handle, File& file, uint32_t address);
  void ReleaseFileLock(Handle& handle, File& file);
  void SettleRange(File& file, const ClientKey& client);
  void Forget(uint64_t handleId);
  LockOwnerInfo RecordOwner(uint32_t address, const RecordLock& lock) const;
  LockOwnerInfo FileOwner(uint64_t fileId, const ClientKey& holder) const;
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
  std::vector<const Waiter*> waiters_;
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_LOCK_MANAGER_H
