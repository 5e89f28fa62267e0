// Record, key and file locks: the in-process table and its mirror in
// open-file-description locks on the lock file (see lock_manager.h).
#include "locks/lock_manager.h"

#include "storage/shared_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "protocol/statuses.h"
#include "storage/companion_files.h"

namespace corvane::engine {
namespace {

using Clock = std::chrono::steady_clock;

enum class Kernel : uint8_t { Done, Busy, Failed };

// Sets, changes or removes an open-file-description lock without waiting.
Kernel SetRange(int descriptor, short type, off_t start, off_t length) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  for (;;) {
    if (fcntl(descriptor, F_OFD_SETLK, &range) == 0) return Kernel::Done;
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EACCES) ? Kernel::Busy : Kernel::Failed;
  }
}

// The type of a lock of another open file description that stands in the
// way of a lock of `type` on the range: F_UNLCK when none does, -1 on error.
short ProbeRange(int descriptor, short type, off_t start, off_t length) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  if (fcntl(descriptor, F_OFD_GETLK, &range) != 0) return -1;
  return range.l_type;
}

Kernel SetRecord(int descriptor, short type, uint32_t address) {
  return SetRange(descriptor, type, static_cast<off_t>(address), 1);
}

static_assert(sizeof(off_t) == 8, "the key bytes of the lock file lie above 2^33");
static_assert(LockManager::kKeyLockBase > LockManager::kFileRangeOffset);

Kernel SetFileRange(int descriptor, short type) { return SetRange(descriptor, type, LockManager::kFileRangeOffset, 1); }

// Unlocks everything the descriptor holds before closing it: a child process
// may share the open file description, and closing alone would then leave
// the locks standing.
void CloseDescriptor(int& descriptor) {
  if (descriptor < 0) return;
  SetRange(descriptor, F_UNLCK, 0, 0);
  close(descriptor);
  descriptor = -1;
}

int32_t OpenFailure(int error) {
  return (error == EACCES || error == EPERM || error == EROFS) ? status::kPermissionError : status::kLockError;
}

// The status for a lock file that could not be opened (OpenCompanion's):
// no permission, no descriptor left and a name taken by a link or another
// file are told apart.
int32_t CompanionRefusal(int32_t refused) {
  if (refused == status::kPermissionError) return status::kPermissionError;
  if (refused == status::kFileTableFull || refused == status::kFileNameBad) return refused;
  return status::kLockError;
}

// A holder in another process: only the range it holds is known.
LockOwnerInfo ForeignOwner(bool fileLock, bool keyLock = false, uint32_t address = 0) {
  LockOwnerInfo owner;
  owner.fileLock = fileLock;
  owner.keyLock = keyLock;
  owner.writeLock = keyLock;
  owner.sameProcess = false;
  owner.address = address;
  return owner;
}

}  // namespace

size_t LockManager::ClientKeyHash::operator()(const ClientKey& key) const noexcept {
  // FNV-1a over the 16 bytes.
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t byte : key) hash = (hash ^ byte) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

LockManager::LockManager(LockManagerOptions options) : options_(options), process_(CurrentProcess()) {}

LockManager::~LockManager() {
  for (auto& [id, file] : files_) {
    for (auto& [key, clientFile] : file.clients) CloseDescriptor(clientFile.descriptor);
  }
}

std::string LockManager::LockFilePath(const std::string& dataPath) {
  return CompanionPath(dataPath, CompanionKind::kRecordLocks);
}

// A child process inherits the tables and the descriptors of its parent, but
// the locks stay the parent's: the child starts with empty tables and closes
// its copies of the descriptors without unlocking (which would release the
// parent's locks).
void LockManager::LeaveInheritedState() {
  pid_t now = CurrentProcess();
  if (now == process_) return;
  process_ = now;
  for (auto& [id, file] : files_) {
    for (auto& [key, clientFile] : file.clients) {
      if (clientFile.descriptor >= 0) close(clientFile.descriptor);
    }
  }
  handles_.clear();
  files_.clear();
  transactions_.clear();
  writeFiles_.clear();
  waiters_.clear();
}

int32_t LockManager::OpenFile(const std::string& dataPath, uint64_t* fileId) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  std::string lockPath = LockFilePath(dataPath);
  // Never through a link, and only for those who may write the data file.
  struct stat data {};
  const mode_t dataMode = stat(dataPath.c_str(), &data) == 0 ? data.st_mode : mode_t{0600};
  int32_t refused = 0;
  int descriptor = OpenCompanion(lockPath, CompanionMode(dataMode, CompanionKind::kRecordLocks), true, refused);
  if (descriptor < 0) return CompanionRefusal(refused);
  struct stat facts {};
  int statResult = fstat(descriptor, &facts);
  int error = errno;
  close(descriptor);
  if (statResult != 0) return OpenFailure(error);

  // The lock file's identity, not its path, names the file: every path to
  // one data file leads to one table.
  for (auto& [id, file] : files_) {
    if (file.device == facts.st_dev && file.inode == facts.st_ino) {
      ++file.uses;
      *fileId = id;
      return 0;
    }
  }
  uint64_t id = nextFileId_++;
  File& file = files_[id];
  file.lockPath = std::move(lockPath);
  file.device = facts.st_dev;
  file.inode = facts.st_ino;
  file.uses = 1;
  *fileId = id;
  return 0;
}

void LockManager::CloseFile(uint64_t fileId) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  File* file = FindFile(fileId);
  if (file == nullptr || --file->uses > 0) return;
  std::vector<uint64_t> bound;
  for (const auto& [id, handle] : handles_) {
    if (handle.fileId == fileId) bound.push_back(id);
  }
  for (uint64_t id : bound) Forget(id);
  DropFileIfIdle(fileId);
  released_.notify_all();
}

LockManager::File* LockManager::FindFile(uint64_t fileId) {
  auto found = files_.find(fileId);
  return found == files_.end() ? nullptr : &found->second;
}

// A file whose last use has ended lives on only for the write locks still on
// it; no handle binds to it.
LockManager::Handle* LockManager::Bind(uint64_t fileId, uint64_t handleId, const ClientKey& client) {
  File* file = FindFile(fileId);
  if (file == nullptr || file->uses == 0) return nullptr;
  auto found = handles_.find(handleId);
  if (found != handles_.end()) {
    if (found->second.fileId == fileId && found->second.client == client) return &found->second;
    Forget(handleId);
    released_.notify_all();
  }
  Handle& handle = handles_[handleId];
  handle.fileId = fileId;
  handle.client = client;
  ++file->clients[client].handles;
  return &handle;
}

// A new open file description of the lock file: opened by path, and only
// taken when it is still the file the table was opened on.
int32_t LockManager::OpenDescriptor(const File& file, int* descriptor) const {
  int32_t refused = 0;
  int opened = OpenCompanion(file.lockPath, 0, false, refused);
  if (opened < 0) return CompanionRefusal(refused);
  struct stat facts {};
  if (fstat(opened, &facts) != 0 || facts.st_dev != file.device || facts.st_ino != file.inode) {
    close(opened);
    return status::kLockError;
  }
  *descriptor = opened;
  return 0;
}

int32_t LockManager::ClientDescriptor(File& file, ClientFile& clientFile) {
  if (clientFile.descriptor >= 0) return 0;
  return OpenDescriptor(file, &clientFile.descriptor);
}

bool LockManager::ClientInTransaction(const ClientKey& client) const { return transactions_.contains(client); }

LockOwnerInfo LockManager::RecordOwner(uint32_t address, const RecordLock& lock) const {
  const Handle& holder = handles_.at(lock.handleId);
  LockOwnerInfo owner;
  owner.client = holder.client;
  owner.multiple = holder.kind == LockKind::Multiple;
  owner.wait = lock.wait;
  owner.transaction = lock.transaction;
  owner.handleId = lock.handleId;
  owner.address = address;
  return owner;
}

LockOwnerInfo LockManager::FileOwner(uint64_t fileId, const ClientKey& holder) const {
  LockOwnerInfo owner;
  owner.client = holder;
  owner.fileLock = true;
  for (const auto& [id, handle] : handles_) {
    if (handle.fileLock && handle.client == holder && handle.fileId == fileId) {
      owner.wait = handle.fileLockWait;
      owner.transaction = handle.fileLockTransaction;
      owner.handleId = id;
      break;
    }
  }
  return owner;
}

LockOwnerInfo LockManager::WriteOwner(const WriteLock& lock, bool key, uint32_t address) {
  LockOwnerInfo owner;
  owner.client = lock.client;
  owner.wait = lock.wait;
  owner.writeLock = true;
  owner.keyLock = key;
  owner.transaction = true;
  owner.handleId = lock.handleId;
  owner.address = key ? 0 : address;
  return owner;
}

LockOwnerInfo LockManager::OwnerOf(uint64_t fileId, const File& file, const Conflict& conflict) const {
  auto address = static_cast<uint32_t>(conflict.item);
  switch (conflict.source) {
    case Source::FileLock:
      return FileOwner(fileId, conflict.client);
    case Source::Record:
      return RecordOwner(address, file.records.at(address));
    case Source::AnyRecord:
      for (const auto& [id, handle] : handles_) {
        if (handle.fileId == fileId && handle.client == conflict.client && !handle.addresses.empty()) {
          return RecordOwner(handle.addresses.front(), file.records.at(handle.addresses.front()));
        }
      }
      break;
    case Source::WriteRecord:
      return WriteOwner(file.writeRecords.at(address), false, address);
    case Source::WriteKey:
      return WriteOwner(file.writeKeys.at(conflict.item), true, 0);
  }
  LockOwnerInfo owner;
  owner.client = conflict.client;
  return owner;
}

void LockManager::RememberConflict(uint64_t handleId, const Attempt& attempt) {
  auto found = handles_.find(handleId);
  if (found == handles_.end()) return;
  found->second.hasConflict = true;
  found->second.conflict = attempt.owner;
}

// The one statement of who stands in the way of whom in this process: the
// tries, the writability checks and the search for cycles all read it.
// A record or key held by another holder is named before a file lock of
// another client, since it is the more precise of the two refusals.
template <typename Visit>
void LockManager::ForEachConflict(const Request& request, const File& file, Visit visit) const {
  auto fileLocks = [&] {
    for (const auto& [key, clientFile] : file.clients) {
      if (key != request.client && clientFile.fileLocks > 0 &&
          !visit(Conflict{status::kFileInUse, key, Source::FileLock, 0})) {
        return false;
      }
    }
    return true;
  };
  switch (request.target) {
    case Target::FileWrite:
      fileLocks();
      return;
    case Target::File:
      if (!fileLocks()) return;
      for (const auto& [key, clientFile] : file.clients) {
        if (key == request.client) continue;
        Conflict conflict{status::kFileInUse, key, Source::AnyRecord, 0};
        if (!clientFile.writeRecords.empty()) {
          conflict = {status::kFileInUse, key, Source::WriteRecord, clientFile.writeRecords.front()};
        } else if (!clientFile.writeKeys.empty()) {
          conflict = {status::kFileInUse, key, Source::WriteKey, clientFile.writeKeys.front()};
        } else if (clientFile.recordLocks == 0) {
          continue;
        }
        if (!visit(conflict)) return;
      }
      return;
    case Target::WriteKey: {
      auto held = file.writeKeys.find(request.item);
      if (held != file.writeKeys.end() && held->second.client != request.client &&
          !visit(Conflict{status::kRecordInUse, held->second.client, Source::WriteKey, request.item})) {
        return;
      }
      fileLocks();
      return;
    }
    case Target::Record:
    case Target::WriteRecord: {
      auto address = static_cast<uint32_t>(request.item);
      // An explicit lock stands against every other handle for an explicit
      // request, against other clients only for a write lock.
      auto held = file.records.find(address);
      if (held != file.records.end()) {
        const ClientKey& holder = handles_.at(held->second.handleId).client;
        bool stands =
            request.target == Target::Record ? held->second.handleId != request.handleId : holder != request.client;
        if (stands && !visit(Conflict{status::kRecordInUse, holder, Source::Record, address})) {
          return;
        }
      }
      auto written = file.writeRecords.find(address);
      if (written != file.writeRecords.end() && written->second.client != request.client &&
          !visit(Conflict{status::kRecordInUse, written->second.client, Source::WriteRecord, address})) {
        return;
      }
      fileLocks();
      return;
    }
  }
}

LockManager::Attempt LockManager::FirstConflict(const Request& request, const File& file) const {
  Attempt refusal;
  ForEachConflict(request, file, [&](const Conflict& conflict) {
    refusal = {conflict.status, OwnerOf(request.fileId, file, conflict)};
    return false;
  });
  return refusal;
}

LockManager::Attempt LockManager::TakeByte(File& file, ClientFile& clientFile, const Request& request) {
  bool key = request.target == Target::WriteKey;
  // A record the client holds already (by an explicit lock of one of its
  // handles, or by its write lock) has its byte, and the range with it.
  if (!key && ClientCoversRecord(file, request.client, static_cast<uint32_t>(request.item))) {
    return {};
  }
  if (int32_t status = ClientDescriptor(file, clientFile); status != 0) return {status, {}};
  bool tookRange = false;
  if (clientFile.range == RangeState::None) {
    Kernel range = SetFileRange(clientFile.descriptor, F_RDLCK);
    if (range == Kernel::Busy) return {status::kFileInUse, ForeignOwner(true)};
    if (range == Kernel::Failed) return {status::kLockError, {}};
    clientFile.range = RangeState::Shared;
    tookRange = true;
  }
  // Key locks keep to the table (see the top of lock_manager.h): only the
  // file range, which the file lock protocol needs, goes to the kernel.
  if (key) return {0, {}};
  off_t byte = static_cast<off_t>(request.item);
  Kernel taken = SetRange(clientFile.descriptor, F_WRLCK, byte, 1);
  if (taken == Kernel::Done) return {0, {}};
  if (tookRange) {
    SetFileRange(clientFile.descriptor, F_UNLCK);
    clientFile.range = RangeState::None;
  }
  if (taken == Kernel::Failed) return {status::kLockError, {}};
  return {status::kRecordInUse, ForeignOwner(false, key, key ? 0 : static_cast<uint32_t>(request.item))};
}

LockManager::Attempt LockManager::TryRecord(Handle& handle, File& file, const Request& request, LockKind kind,
                                            bool wait) {
  if (!handle.addresses.empty() && handle.kind != kind) {
    return {status::kIncompatibleLockType, {}};
  }
  auto address = static_cast<uint32_t>(request.item);
  if (std::find(handle.addresses.begin(), handle.addresses.end(), address) != handle.addresses.end()) {
    return {};
  }
  if (Attempt refusal = FirstConflict(request, file); refusal.status != 0) return refusal;
  ClientFile& clientFile = file.clients.at(handle.client);
  if (Attempt taken = TakeByte(file, clientFile, request); taken.status != 0) return taken;
  file.records[address] = {request.handleId, wait, ClientInTransaction(handle.client)};
  ++clientFile.recordLocks;
  handle.addresses.push_back(address);
  // A single lock gives way to the new one only once that is granted.
  if (kind == LockKind::Single && handle.addresses.size() > 1) {
    ReleaseRecord(handle, file, handle.addresses.front());
    released_.notify_all();
  }
  handle.kind = kind;
  return {};
}

LockManager::Attempt LockManager::TryWrite(File& file, const Request& request, bool wait) {
  bool key = request.target == Target::WriteKey;
  if (key) {
    auto held = file.writeKeys.find(request.item);
    if (held != file.writeKeys.end() && held->second.client == request.client) return {};
  } else {
    auto held = file.writeRecords.find(static_cast<uint32_t>(request.item));
    if (held != file.writeRecords.end() && held->second.client == request.client) return {};
  }
  if (Attempt refusal = FirstConflict(request, file); refusal.status != 0) return refusal;
  ClientFile& clientFile = file.clients.at(request.client);
  if (Attempt taken = TakeByte(file, clientFile, request); taken.status != 0) return taken;
  if (!clientFile.HoldsWriteLocks()) writeFiles_[request.client].push_back(request.fileId);
  WriteLock lock{request.client, request.handleId, wait};
  if (key) {
    file.writeKeys[request.item] = lock;
    clientFile.writeKeys.push_back(request.item);
  } else {
    auto address = static_cast<uint32_t>(request.item);
    file.writeRecords[address] = lock;
    clientFile.writeRecords.push_back(address);
  }
  return {};
}

// One try at the file lock for the handle's client.
LockManager::Attempt LockManager::TryFile(Handle& handle, File& file, const Request& request, bool wait) {
  if (handle.fileLock) return {};
  if (Attempt refusal = FirstConflict(request, file); refusal.status != 0) return refusal;
  ClientFile& clientFile = file.clients.at(handle.client);
  if (int32_t status = ClientDescriptor(file, clientFile); status != 0) return {status, {}};
  if (clientFile.range != RangeState::Exclusive) {
    // A failed change leaves a shared range as it was.
    Kernel range = SetFileRange(clientFile.descriptor, F_WRLCK);
    if (range == Kernel::Failed) return {status::kLockError, {}};
    if (range == Kernel::Busy) {
      short standing = ProbeRange(clientFile.descriptor, F_WRLCK, kFileRangeOffset, 1);
      return {status::kFileInUse, ForeignOwner(standing == F_WRLCK)};
    }
    clientFile.range = RangeState::Exclusive;
  }
  handle.fileLock = true;
  handle.fileLockWait = wait;
  handle.fileLockTransaction = ClientInTransaction(handle.client);
  ++clientFile.fileLocks;
  return {};
}

LockManager::Attempt LockManager::Try(Handle& handle, File& file, const Request& request, LockKind kind, bool wait) {
  switch (request.target) {
    case Target::Record:
      return TryRecord(handle, file, request, kind, wait);
    case Target::WriteRecord:
    case Target::WriteKey:
      return TryWrite(file, request, wait);
    case Target::File:
      return TryFile(handle, file, request, wait);
    case Target::FileWrite:
      break;
  }
  return {status::kLockError, {}};
}

// The clients that a waiting request waits for, in this process. The
// waiter's own client is among them when another handle of it holds the
// record with an explicit lock.
void LockManager::ConflictingClients(const Request& waiter, std::vector<ClientKey>& out) const {
  auto fileFound = files_.find(waiter.fileId);
  if (fileFound == files_.end()) return;
  ForEachConflict(waiter, fileFound->second, [&](const Conflict& conflict) {
    out.push_back(conflict.client);
    return true;
  });
}

// Whether the request, by waiting, would close a cycle: whether a client it
// would wait for waits, directly or through others, for the request's
// client. Clients are the nodes, since a client waits in one request at a
// time; a client that runs requests on several threads may so be told 78
// where one of its threads would have let go.
bool LockManager::ClosesCycle(const Request& request) const {
  std::vector<ClientKey> pending;
  ConflictingClients(request, pending);
  std::vector<ClientKey> seen;
  while (!pending.empty()) {
    ClientKey client = pending.back();
    pending.pop_back();
    if (client == request.client) return true;
    if (std::find(seen.begin(), seen.end(), client) != seen.end()) continue;
    seen.push_back(client);
    for (const Request* waiter : waiters_) {
      if (waiter->client == client) ConflictingClients(*waiter, pending);
    }
  }
  return false;
}

// After a refused try in a wait mode: 0 to try again once woken, or the
// status that ends the request (78 for a cycle, the try's status once the
// bound has passed). A holder in this process wakes the waiter when it lets
// go; a holder elsewhere is looked at again every poll interval.
int32_t LockManager::Wait(const Request& waiter, const Attempt& attempt, Clock::time_point deadline,
                          std::unique_lock<std::mutex>& guard) {
  Clock::time_point now = Clock::now();
  if (now >= deadline) return attempt.status;
  if (attempt.owner.sameProcess && ClosesCycle(waiter)) return status::kDeadlock;
  Clock::time_point wake = attempt.owner.sameProcess ? deadline : std::min(deadline, now + options_.pollInterval);
  waiters_.push_back(&waiter);
  released_.wait_until(guard, wake);
  std::erase(waiters_, &waiter);
  return 0;
}

int32_t LockManager::Acquire(const Request& request, LockKind kind, bool wait, bool* waited,
                             std::unique_lock<std::mutex>& guard) {
  if (waited != nullptr) *waited = false;
  Handle* handle = Bind(request.fileId, request.handleId, request.client);
  if (handle == nullptr) return status::kLockError;
  Clock::time_point deadline = Clock::now() + options_.waitBound;
  for (;;) {
    File* file = FindFile(request.fileId);
    if (file == nullptr) return status::kLockError;
    Attempt attempt = Try(*handle, *file, request, kind, wait);
    if (attempt.status == 0) {
      handle->hasConflict = false;
      return 0;
    }
    bool conflict = attempt.status == status::kRecordInUse || attempt.status == status::kFileInUse;
    if (!conflict) return attempt.status;
    RememberConflict(request.handleId, attempt);
    if (!wait) return attempt.status;
    if (int32_t end = Wait(request, attempt, deadline, guard); end != 0) return end;
    if (waited != nullptr) *waited = true;
    // The handle may have been closed, or its client reset, while waiting.
    auto found = handles_.find(request.handleId);
    if (found == handles_.end() || found->second.fileId != request.fileId || found->second.client != request.client) {
      return attempt.status;
    }
    handle = &found->second;
  }
}

int32_t LockManager::LockRecord(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint32_t address,
                                LockKind kind, bool wait, bool* waited) {
  std::unique_lock guard(mutex_);
  LeaveInheritedState();
  return Acquire({client, handleId, fileId, Target::Record, address}, kind, wait, waited, guard);
}

int32_t LockManager::LockRecordForWrite(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint32_t address,
                                        bool wait, bool* waited) {
  std::unique_lock guard(mutex_);
  LeaveInheritedState();
  return Acquire({client, handleId, fileId, Target::WriteRecord, address}, LockKind::Single, wait, waited, guard);
}

int32_t LockManager::LockKeyForWrite(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint64_t keyHash,
                                     bool wait, bool* waited) {
  std::unique_lock guard(mutex_);
  LeaveInheritedState();
  return Acquire({client, handleId, fileId, Target::WriteKey, keyHash & kKeyHashMask}, LockKind::Single, wait, waited,
                 guard);
}

int32_t LockManager::LockFile(uint64_t fileId, uint64_t handleId, const ClientKey& client, bool wait) {
  std::unique_lock guard(mutex_);
  LeaveInheritedState();
  return Acquire({client, handleId, fileId, Target::File, 0}, LockKind::Single, wait, nullptr, guard);
}

int32_t LockManager::ProbeFileLockElsewhere(File& file, ClientFile& clientFile, Attempt& refusal) {
  if (clientFile.range == RangeState::Exclusive) return 0;
  if (int32_t status = ClientDescriptor(file, clientFile); status != 0) return status;
  short standing = ProbeRange(clientFile.descriptor, F_RDLCK, kFileRangeOffset, 1);
  if (standing < 0) return status::kLockError;
  if (standing != F_UNLCK) refusal = {status::kFileInUse, ForeignOwner(true)};
  return 0;
}

int32_t LockManager::CheckWritable(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint32_t address) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  if (Bind(fileId, handleId, client) == nullptr) return status::kLockError;
  File& file = *FindFile(fileId);
  // A write stands where a write lock would: only other clients' locks count.
  Attempt refusal = FirstConflict({client, handleId, fileId, Target::WriteRecord, address}, file);
  if (refusal.status == 0) {
    // Held by the client in this process, so by no other process.
    if (ClientCoversRecord(file, client, address)) return 0;
    ClientFile& clientFile = file.clients.at(client);
    if (int32_t status = ProbeFileLockElsewhere(file, clientFile, refusal); status != 0) {
      return status;
    }
    if (refusal.status == 0) {
      // The probe ignores the client's own descriptor, and no other
      // descriptor of this process holds a byte the table has free: what
      // stands in the way is another process's.
      short standing = ProbeRange(clientFile.descriptor, F_WRLCK, address, 1);
      if (standing < 0) return status::kLockError;
      if (standing != F_UNLCK) {
        refusal = {status::kRecordInUse, ForeignOwner(false, false, address)};
      }
    }
  }
  if (refusal.status != 0) RememberConflict(handleId, refusal);
  return refusal.status;
}

int32_t LockManager::CheckKeyWritable(uint64_t fileId, uint64_t handleId, const ClientKey& client, uint64_t keyHash) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  if (Bind(fileId, handleId, client) == nullptr) return status::kLockError;
  Attempt refusal =
      FirstConflict({client, handleId, fileId, Target::WriteKey, keyHash & kKeyHashMask}, *FindFile(fileId));
  if (refusal.status != 0) RememberConflict(handleId, refusal);
  return refusal.status;
}

int32_t LockManager::CheckFileWritable(uint64_t fileId, uint64_t handleId, const ClientKey& client) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  if (Bind(fileId, handleId, client) == nullptr) return status::kLockError;
  File& file = *FindFile(fileId);
  Attempt refusal = FirstConflict({client, handleId, fileId, Target::FileWrite, 0}, file);
  if (refusal.status == 0) {
    if (int32_t status = ProbeFileLockElsewhere(file, file.clients.at(client), refusal); status != 0) {
      return status;
    }
  }
  if (refusal.status != 0) RememberConflict(handleId, refusal);
  return refusal.status;
}

bool LockManager::ClientCoversRecord(const File& file, const ClientKey& client, uint32_t address) const {
  auto held = file.records.find(address);
  if (held != file.records.end() && handles_.at(held->second.handleId).client == client) {
    return true;
  }
  auto written = file.writeRecords.find(address);
  return written != file.writeRecords.end() && written->second.client == client;
}

// Unlocks the record's byte once the table holds no lock of the client on
// the record any more; the caller has taken its lock out of the table. A
// client left with no lock on the file keeps its bytes until SettleRange
// lets go of all of them in one call.
void LockManager::LetGoOfRecordByte(File& file, ClientFile& clientFile, const ClientKey& client, uint32_t address) {
  if (clientFile.descriptor < 0 || !clientFile.HoldsAny() || ClientCoversRecord(file, client, address)) {
    return;
  }
  SetRecord(clientFile.descriptor, F_UNLCK, address);
}

void LockManager::LetGoOfKeyByte(ClientFile& clientFile, uint64_t cutHash) {
  (void)clientFile;  // key locks hold no byte (TakeByte)
  (void)cutHash;
}

// Takes one explicit record lock from the handle, in the table and the
// kernel.
void LockManager::ReleaseRecord(Handle& handle, File& file, uint32_t address) {
  file.records.erase(address);
  std::erase(handle.addresses, address);
  ClientFile& clientFile = file.clients.at(handle.client);
  --clientFile.recordLocks;
  LetGoOfRecordByte(file, clientFile, handle.client, address);
  SettleRange(file, handle.client);
}

void LockManager::ReleaseFileLock(Handle& handle, File& file) {
  handle.fileLock = false;
  --file.clients.at(handle.client).fileLocks;
  SettleRange(file, handle.client);
}

// Drops every write lock of the client; the caller wakes the waiters.
bool LockManager::ReleaseWriteLocksOf(const ClientKey& client) {
  auto held = writeFiles_.find(client);
  if (held == writeFiles_.end()) return false;
  std::vector<uint64_t> fileIds = std::move(held->second);
  writeFiles_.erase(held);
  for (uint64_t id : fileIds) {
    File& file = files_.at(id);
    ClientFile& clientFile = file.clients.at(client);
    std::vector<uint32_t> addresses = std::exchange(clientFile.writeRecords, {});
    std::vector<uint64_t> keys = std::exchange(clientFile.writeKeys, {});
    for (uint32_t address : addresses) {
      file.writeRecords.erase(address);
      LetGoOfRecordByte(file, clientFile, client, address);
    }
    for (uint64_t key : keys) {
      file.writeKeys.erase(key);
      LetGoOfKeyByte(clientFile, key);
    }
    SettleRange(file, client);
    DropClientFileIfIdle(file, client);
    DropFileIfIdle(id);
  }
  return true;
}

// Brings the client's hold on the file range down to what it still needs.
// Going from exclusive to shared is one atomic change, so another process
// never finds the range free while the client still holds record locks.
void LockManager::SettleRange(File& file, const ClientKey& client) {
  ClientFile& clientFile = file.clients.at(client);
  RangeState needed = clientFile.fileLocks > 0                                     ? RangeState::Exclusive
                      : clientFile.recordLocks > 0 || clientFile.HoldsWriteLocks() ? RangeState::Shared
                                                                                   : RangeState::None;
  if (needed == clientFile.range || clientFile.descriptor < 0) return;
  if (needed == RangeState::Shared && clientFile.range == RangeState::Exclusive) {
    if (SetFileRange(clientFile.descriptor, F_RDLCK) == Kernel::Done) {
      clientFile.range = RangeState::Shared;
    }
  } else if (needed == RangeState::None) {
    // The client holds nothing else on the file: every byte of its
    // descriptor goes at once.
    SetRange(clientFile.descriptor, F_UNLCK, 0, 0);
    clientFile.range = RangeState::None;
  }
}

// A client with no handle on the file and no write lock on it needs no
// descriptor: closing it lets go of whatever it still held.
void LockManager::DropClientFileIfIdle(File& file, const ClientKey& client) {
  auto found = file.clients.find(client);
  if (found == file.clients.end()) return;
  if (found->second.handles > 0 || found->second.HoldsWriteLocks()) return;
  CloseDescriptor(found->second.descriptor);
  file.clients.erase(found);
}

// A file whose last use has ended goes with its last write lock.
void LockManager::DropFileIfIdle(uint64_t fileId) {
  File* file = FindFile(fileId);
  if (file == nullptr || file->uses > 0 || !file->clients.empty()) return;
  files_.erase(fileId);
}

// Drops a handle with all it holds; the caller wakes the waiters.
void LockManager::Forget(uint64_t handleId) {
  auto found = handles_.find(handleId);
  if (found == handles_.end()) return;
  Handle& handle = found->second;
  File* file = FindFile(handle.fileId);
  if (file != nullptr) {
    ClientFile& clientFile = file->clients.at(handle.client);
    for (uint32_t address : handle.addresses) file->records.erase(address);
    clientFile.recordLocks -= handle.addresses.size();
    if (handle.fileLock) --clientFile.fileLocks;
    for (uint32_t address : handle.addresses) {
      LetGoOfRecordByte(*file, clientFile, handle.client, address);
    }
    --clientFile.handles;
    SettleRange(*file, handle.client);
    DropClientFileIfIdle(*file, handle.client);
  }
  handles_.erase(found);
}

bool LockManager::UnlockSingle(uint64_t handleId) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  auto found = handles_.find(handleId);
  if (found == handles_.end()) return false;
  Handle& handle = found->second;
  if (handle.addresses.empty() || handle.kind != LockKind::Single) return false;
  ReleaseRecord(handle, *FindFile(handle.fileId), handle.addresses.front());
  released_.notify_all();
  return true;
}

bool LockManager::UnlockRecord(uint64_t handleId, uint32_t address) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  auto found = handles_.find(handleId);
  if (found == handles_.end()) return false;
  Handle& handle = found->second;
  if (std::find(handle.addresses.begin(), handle.addresses.end(), address) == handle.addresses.end()) {
    return false;
  }
  ReleaseRecord(handle, *FindFile(handle.fileId), address);
  released_.notify_all();
  return true;
}

bool LockManager::UnlockAll(uint64_t handleId) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  auto found = handles_.find(handleId);
  if (found == handles_.end()) return false;
  Handle& handle = found->second;
  if (handle.addresses.empty() || handle.kind != LockKind::Multiple) return false;
  File& file = *FindFile(handle.fileId);
  while (!handle.addresses.empty()) ReleaseRecord(handle, file, handle.addresses.back());
  released_.notify_all();
  return true;
}

bool LockManager::UnlockFile(uint64_t handleId) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  auto found = handles_.find(handleId);
  if (found == handles_.end() || !found->second.fileLock) return false;
  ReleaseFileLock(found->second, *FindFile(found->second.fileId));
  released_.notify_all();
  return true;
}

void LockManager::ReleaseWriteLocks(const ClientKey& client) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  if (ReleaseWriteLocksOf(client)) released_.notify_all();
}

void LockManager::ReleaseHandle(uint64_t handleId) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  Forget(handleId);
  released_.notify_all();
}

void LockManager::ReleaseClient(const ClientKey& client) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  std::vector<uint64_t> owned;
  for (const auto& [id, handle] : handles_) {
    if (handle.client == client) owned.push_back(id);
  }
  for (uint64_t id : owned) Forget(id);
  ReleaseWriteLocksOf(client);
  transactions_.erase(client);
  released_.notify_all();
}

void LockManager::BeginTransaction(const ClientKey& client) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  transactions_[client] = true;
}

void LockManager::EndTransaction(const ClientKey& client) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  for (auto& [id, handle] : handles_) {
    if (handle.client != client) continue;
    File& file = *FindFile(handle.fileId);
    std::vector<uint32_t> taken;
    for (uint32_t address : handle.addresses) {
      if (file.records.at(address).transaction) taken.push_back(address);
    }
    for (uint32_t address : taken) ReleaseRecord(handle, file, address);
    if (handle.fileLock && handle.fileLockTransaction) ReleaseFileLock(handle, file);
  }
  ReleaseWriteLocksOf(client);
  transactions_.erase(client);
  released_.notify_all();
}

bool LockManager::LastConflict(uint64_t handleId, LockOwnerInfo& out) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  auto found = handles_.find(handleId);
  if (found == handles_.end() || !found->second.hasConflict) return false;
  out = found->second.conflict;
  return true;
}

bool LockManager::HoldsRecordLock(uint64_t handleId, uint32_t address) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  auto found = handles_.find(handleId);
  if (found == handles_.end()) return false;
  const auto& addresses = found->second.addresses;
  return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

bool LockManager::HoldsLocks(uint64_t handleId) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  auto found = handles_.find(handleId);
  return found != handles_.end() && (!found->second.addresses.empty() || found->second.fileLock);
}

size_t LockManager::Waiters() {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  return waiters_.size();
}

void LockManager::SetWaitBound(std::chrono::milliseconds bound) {
  std::lock_guard guard(mutex_);
  options_.waitBound = bound;
}

}  // namespace corvane::engine
