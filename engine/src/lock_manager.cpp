// Record and file locks: the in-process table and its mirror in
// open-file-description locks on the lock file (see lock_manager.h).
#include "lock_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "companion_files.h"
#include "statuses.h"

namespace corvane::engine {
namespace {

using Clock = std::chrono::steady_clock;

enum class Kernel : uint8_t { Done, Busy, Failed };

// Sets, changes or removes an open-file-description lock without waiting.
Kernel SetRange(int descriptor, short type, off_t start, off_t length) {
  struct flock range{};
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
  struct flock range{};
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

Kernel SetFileRange(int descriptor, short type) {
  return SetRange(descriptor, type, LockManager::kFileRangeOffset, 1);
}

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
  return (error == EACCES || error == EPERM || error == EROFS) ? lock_status::kPermission
                                                               : lock_status::kLockError;
}

// The status for a lock file that could not be opened (OpenCompanion's):
// no permission, no descriptor left and a name taken by a link or another
// file are told apart.
int32_t CompanionRefusal(int32_t refused) {
  if (refused == status::kPermissionError) return lock_status::kPermission;
  if (refused == status::kFileTableFull || refused == status::kFileNameBad) return refused;
  return lock_status::kLockError;
}

// A holder in another process: only the kind of lock is known.
LockOwnerInfo ForeignOwner(bool fileLock, uint32_t address) {
  LockOwnerInfo owner;
  owner.fileLock = fileLock;
  owner.sameProcess = false;
  owner.address = fileLock ? 0 : address;
  return owner;
}

}  // namespace

size_t LockManager::ClientKeyHash::operator()(const ClientKey& key) const noexcept {
  // FNV-1a over the 16 bytes.
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t byte : key) hash = (hash ^ byte) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

LockManager::LockManager(LockManagerOptions options) : options_(options), process_(getpid()) {}

LockManager::~LockManager() {
  for (auto& [id, handle] : handles_) CloseDescriptor(handle.descriptor);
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
  pid_t now = getpid();
  if (now == process_) return;
  process_ = now;
  for (auto& [id, handle] : handles_) {
    if (handle.descriptor >= 0) close(handle.descriptor);
  }
  for (auto& [id, file] : files_) {
    for (auto& [key, clientFile] : file.clients) {
      if (clientFile.descriptor >= 0) close(clientFile.descriptor);
    }
  }
  handles_.clear();
  files_.clear();
  transactions_.clear();
  waiters_.clear();
}

int32_t LockManager::OpenFile(const std::string& dataPath, uint64_t* fileId) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  std::string lockPath = LockFilePath(dataPath);
  // Never through a link, and only for those who may write the data file.
  struct stat data{};
  const mode_t dataMode = stat(dataPath.c_str(), &data) == 0 ? data.st_mode : mode_t{0600};
  int32_t refused = 0;
  int descriptor = OpenCompanion(lockPath, CompanionMode(dataMode, CompanionKind::kRecordLocks), true, refused);
  if (descriptor < 0) return CompanionRefusal(refused);
  struct stat facts{};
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
  for (auto& [key, clientFile] : file->clients) CloseDescriptor(clientFile.descriptor);
  files_.erase(fileId);
  released_.notify_all();
}

LockManager::File* LockManager::FindFile(uint64_t fileId) {
  auto found = files_.find(fileId);
  return found == files_.end() ? nullptr : &found->second;
}

LockManager::Handle* LockManager::Bind(uint64_t fileId, uint64_t handleId,
                                       const ClientKey& client) {
  File* file = FindFile(fileId);
  if (file == nullptr) return nullptr;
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
  struct stat facts{};
  if (fstat(opened, &facts) != 0 || facts.st_dev != file.device || facts.st_ino != file.inode) {
    close(opened);
    return lock_status::kLockError;
  }
  *descriptor = opened;
  return 0;
}

int32_t LockManager::ClientRangeDescriptor(File& file, ClientFile& clientFile) {
  if (clientFile.descriptor >= 0) return 0;
  return OpenDescriptor(file, &clientFile.descriptor);
}

bool LockManager::ClientInTransaction(const ClientKey& client) const {
  return transactions_.contains(client);
}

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

void LockManager::RememberConflict(uint64_t handleId, const Attempt& attempt) {
  auto found = handles_.find(handleId);
  if (found == handles_.end()) return;
  found->second.hasConflict = true;
  found->second.conflict = attempt.owner;
}

// One try at a record lock for the handle, in the table and then in the
// kernel; the caller records a granted lock.
LockManager::Attempt LockManager::TryRecord(uint64_t handleId, Handle& handle, File& file,
                                            uint32_t address) {
  if (Attempt refusal = FileLockInProcess(handle.fileId, file, handle.client); refusal.status != 0) {
    return refusal;
  }
  auto held = file.records.find(address);
  if (held != file.records.end() && held->second.handleId != handleId) {
    return {lock_status::kRecordInUse, RecordOwner(address, held->second)};
  }

  ClientFile& clientFile = file.clients.at(handle.client);
  if (int32_t status = ClientRangeDescriptor(file, clientFile); status != 0) return {status, {}};
  if (handle.descriptor < 0) {
    if (int32_t status = OpenDescriptor(file, &handle.descriptor); status != 0) return {status, {}};
  }
  bool tookRange = false;
  if (clientFile.range == RangeState::None) {
    Kernel range = SetFileRange(clientFile.descriptor, F_RDLCK);
    if (range == Kernel::Busy) return {lock_status::kFileInUse, ForeignOwner(true, 0)};
    if (range == Kernel::Failed) return {lock_status::kLockError, {}};
    clientFile.range = RangeState::Shared;
    tookRange = true;
  }
  Kernel record = SetRecord(handle.descriptor, F_WRLCK, address);
  if (record != Kernel::Done) {
    if (tookRange) {
      SetFileRange(clientFile.descriptor, F_UNLCK);
      clientFile.range = RangeState::None;
    }
    if (record == Kernel::Busy) return {lock_status::kRecordInUse, ForeignOwner(false, address)};
    return {lock_status::kLockError, {}};
  }
  return {0, {}};
}

// One try at the file lock for the handle's client.
LockManager::Attempt LockManager::TryFile(Handle& handle, File& file) {
  for (const auto& [key, clientFile] : file.clients) {
    if (key == handle.client) continue;
    if (clientFile.fileLocks > 0) return {lock_status::kFileInUse, FileOwner(handle.fileId, key)};
    if (clientFile.recordLocks > 0) {
      for (const auto& [address, lock] : file.records) {
        if (handles_.at(lock.handleId).client == key) {
          return {lock_status::kFileInUse, RecordOwner(address, lock)};
        }
      }
    }
  }

  ClientFile& clientFile = file.clients.at(handle.client);
  if (int32_t status = ClientRangeDescriptor(file, clientFile); status != 0) return {status, {}};
  if (clientFile.range != RangeState::Exclusive) {
    // A failed change leaves a shared range as it was.
    Kernel range = SetFileRange(clientFile.descriptor, F_WRLCK);
    if (range == Kernel::Failed) return {lock_status::kLockError, {}};
    if (range == Kernel::Busy) {
      short standing = ProbeRange(clientFile.descriptor, F_WRLCK, kFileRangeOffset, 1);
      return {lock_status::kFileInUse, ForeignOwner(standing == F_WRLCK, 0)};
    }
    clientFile.range = RangeState::Exclusive;
  }
  return {0, {}};
}

// The clients that a waiting request waits for, in this process. The
// waiter's own client is among them when another handle of it holds the
// record.
void LockManager::ConflictingClients(const Waiter& waiter, std::vector<ClientKey>& out) const {
  auto fileFound = files_.find(waiter.fileId);
  if (fileFound == files_.end()) return;
  const File& file = fileFound->second;
  for (const auto& [key, clientFile] : file.clients) {
    if (key == waiter.client) continue;
    if (clientFile.fileLocks > 0 || (waiter.fileLock && clientFile.recordLocks > 0)) {
      out.push_back(key);
    }
  }
  if (!waiter.fileLock) {
    auto held = file.records.find(waiter.address);
    if (held != file.records.end() && held->second.handleId != waiter.handleId) {
      out.push_back(handles_.at(held->second.handleId).client);
    }
  }
}

// Whether the request, by waiting, would close a cycle: whether a client it
// would wait for waits, directly or through others, for the request's
// client. Clients are the nodes, since a client waits in one request at a
// time; a client that runs requests on several threads may so be told 78
// where one of its threads would have let go.
bool LockManager::ClosesCycle(const Waiter& request) const {
  std::vector<ClientKey> pending;
  ConflictingClients(request, pending);
  std::vector<ClientKey> seen;
  while (!pending.empty()) {
    ClientKey client = pending.back();
    pending.pop_back();
    if (client == request.client) return true;
    if (std::find(seen.begin(), seen.end(), client) != seen.end()) continue;
    seen.push_back(client);
    for (const Waiter* waiter : waiters_) {
      if (waiter->client == client) ConflictingClients(*waiter, pending);
    }
  }
  return false;
}

// After a refused try in a wait mode: 0 to try again once woken, or the
// status that ends the request (78 for a cycle, the try's status once the
// bound has passed). A holder in this process wakes the waiter when it lets
// go; a holder elsewhere is looked at again every poll interval.
int32_t LockManager::Wait(const Waiter& waiter, const Attempt& attempt, Clock::time_point deadline,
                          std::unique_lock<std::mutex>& guard) {
  Clock::time_point now = Clock::now();
  if (now >= deadline) return attempt.status;
  if (attempt.owner.sameProcess && ClosesCycle(waiter)) return lock_status::kDeadlock;
  Clock::time_point wake =
      attempt.owner.sameProcess ? deadline : std::min(deadline, now + options_.pollInterval);
  waiters_.push_back(&waiter);
  released_.wait_until(guard, wake);
  std::erase(waiters_, &waiter);
  return 0;
}

int32_t LockManager::LockRecord(uint64_t fileId, uint64_t handleId, const ClientKey& client,
                                uint32_t address, LockKind kind, bool wait) {
  std::unique_lock guard(mutex_);
  LeaveInheritedState();
  Handle* handle = Bind(fileId, handleId, client);
  if (handle == nullptr) return lock_status::kLockError;
  if (!handle->addresses.empty() && handle->kind != kind) {
    return lock_status::kIncompatibleLockType;
  }
  Clock::time_point deadline = Clock::now() + options_.waitBound;
  Waiter waiter{client, handleId, fileId, false, address};
  for (;;) {
    File* file = FindFile(fileId);
    if (file == nullptr) return lock_status::kLockError;
    if (std::find(handle->addresses.begin(), handle->addresses.end(), address) !=
        handle->addresses.end()) {
      handle->hasConflict = false;
      return 0;
    }
    Attempt attempt = TryRecord(handleId, *handle, *file, address);
    if (attempt.status == 0) {
      file->records[address] = {handleId, wait, ClientInTransaction(client)};
      ++file->clients.at(client).recordLocks;
      handle->addresses.push_back(address);
      // A single lock gives way to the new one only once that is granted.
      if (kind == LockKind::Single && handle->addresses.size() > 1) {
        ReleaseRecord(*handle, *file, handle->addresses.front());
        released_.notify_all();
      }
      handle->kind = kind;
      handle->hasConflict = false;
      return 0;
    }
    RememberConflict(handleId, attempt);
    bool conflict =
        attempt.status == lock_status::kRecordInUse || attempt.status == lock_status::kFileInUse;
    if (!wait || !conflict) return attempt.status;
    if (int32_t end = Wait(waiter, attempt, deadline, guard); end != 0) return end;
    // The handle may have been closed, or its client reset, while waiting.
    auto found = handles_.find(handleId);
    if (found == handles_.end() || found->second.fileId != fileId ||
        found->second.client != client) {
      return attempt.status;
    }
    handle = &found->second;
    if (!handle->addresses.empty() && handle->kind != kind) {
      return lock_status::kIncompatibleLockType;
    }
  }
}

int32_t LockManager::LockFile(uint64_t fileId, uint64_t handleId, const ClientKey& client,
                              bool wait) {
  std::unique_lock guard(mutex_);
  LeaveInheritedState();
  Handle* handle = Bind(fileId, handleId, client);
  if (handle == nullptr) return lock_status::kLockError;
  Clock::time_point deadline = Clock::now() + options_.waitBound;
  Waiter waiter{client, handleId, fileId, true, 0};
  for (;;) {
    File* file = FindFile(fileId);
    if (file == nullptr) return lock_status::kLockError;
    if (handle->fileLock) {
      handle->hasConflict = false;
      return 0;
    }
    Attempt attempt = TryFile(*handle, *file);
    if (attempt.status == 0) {
      handle->fileLock = true;
      handle->fileLockWait = wait;
      handle->fileLockTransaction = ClientInTransaction(client);
      ++file->clients.at(client).fileLocks;
      handle->hasConflict = false;
      return 0;
    }
    RememberConflict(handleId, attempt);
    if (!wait || attempt.status != lock_status::kFileInUse) return attempt.status;
    if (int32_t end = Wait(waiter, attempt, deadline, guard); end != 0) return end;
    auto found = handles_.find(handleId);
    if (found == handles_.end() || found->second.fileId != fileId ||
        found->second.client != client) {
      return attempt.status;
    }
    handle = &found->second;
  }
}

LockManager::Attempt LockManager::FileLockInProcess(uint64_t fileId, const File& file,
                                                    const ClientKey& client) const {
  for (const auto& [key, clientFile] : file.clients) {
    if (key != client && clientFile.fileLocks > 0) {
      return {lock_status::kFileInUse, FileOwner(fileId, key)};
    }
  }
  return {};
}

int32_t LockManager::ProbeFileLockElsewhere(File& file, ClientFile& clientFile, Attempt& refusal) {
  if (clientFile.range == RangeState::Exclusive) return 0;
  if (int32_t status = ClientRangeDescriptor(file, clientFile); status != 0) return status;
  short standing = ProbeRange(clientFile.descriptor, F_RDLCK, kFileRangeOffset, 1);
  if (standing < 0) return lock_status::kLockError;
  if (standing != F_UNLCK) refusal = {lock_status::kFileInUse, ForeignOwner(true, 0)};
  return 0;
}

int32_t LockManager::CheckWritable(uint64_t fileId, uint64_t handleId, const ClientKey& client,
                                   uint32_t address) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  Handle* handle = Bind(fileId, handleId, client);
  if (handle == nullptr) return lock_status::kLockError;
  File& file = *FindFile(fileId);
  Attempt refusal = FileLockInProcess(fileId, file, client);
  if (refusal.status == 0) {
    auto held = file.records.find(address);
    if (held != file.records.end()) {
      // Held in this process, so by no other process.
      if (handles_.at(held->second.handleId).client == client) return 0;
      refusal = {lock_status::kRecordInUse, RecordOwner(address, held->second)};
    }
  }
  if (refusal.status == 0) {
    ClientFile& clientFile = file.clients.at(client);
    if (int32_t status = ClientRangeDescriptor(file, clientFile); status != 0) return status;
    // The client's range descriptor holds no record, so whatever stands in
    // the way is another process's.
    if (int32_t status = ProbeFileLockElsewhere(file, clientFile, refusal); status != 0) {
      return status;
    }
    if (refusal.status == 0) {
      short standing = ProbeRange(clientFile.descriptor, F_WRLCK, address, 1);
      if (standing < 0) return lock_status::kLockError;
      if (standing != F_UNLCK) refusal = {lock_status::kRecordInUse, ForeignOwner(false, address)};
    }
  }
  if (refusal.status != 0) RememberConflict(handleId, refusal);
  return refusal.status;
}

int32_t LockManager::CheckFileWritable(uint64_t fileId, uint64_t handleId,
                                       const ClientKey& client) {
  std::lock_guard guard(mutex_);
  LeaveInheritedState();
  Handle* handle = Bind(fileId, handleId, client);
  if (handle == nullptr) return lock_status::kLockError;
  File& file = *FindFile(fileId);
  Attempt refusal = FileLockInProcess(fileId, file, client);
  if (refusal.status == 0) {
    if (int32_t status = ProbeFileLockElsewhere(file, file.clients.at(client), refusal); status != 0) {
      return status;
    }
  }
  if (refusal.status != 0) RememberConflict(handleId, refusal);
  return refusal.status;
}

// Takes one record lock from the handle, in the table and the kernel.
void LockManager::ReleaseRecord(Handle& handle, File& file, uint32_t address) {
  file.records.erase(address);
  std::erase(handle.addresses, address);
  SetRecord(handle.descriptor, F_UNLCK, address);
  --file.clients.at(handle.client).recordLocks;
  SettleRange(file, handle.client);
}

void LockManager::ReleaseFileLock(Handle& handle, File& file) {
  handle.fileLock = false;
  --file.clients.at(handle.client).fileLocks;
  SettleRange(file, handle.client);
}

// Brings the client's hold on the file range down to what it still needs.
// Going from exclusive to shared is one atomic change, so another process
// never finds the range free while the client still holds record locks.
void LockManager::SettleRange(File& file, const ClientKey& client) {
  ClientFile& clientFile = file.clients.at(client);
  RangeState needed = clientFile.fileLocks > 0     ? RangeState::Exclusive
                      : clientFile.recordLocks > 0 ? RangeState::Shared
                                                   : RangeState::None;
  if (needed == clientFile.range || clientFile.descriptor < 0) return;
  if (needed == RangeState::Shared && clientFile.range == RangeState::Exclusive) {
    if (SetFileRange(clientFile.descriptor, F_RDLCK) == Kernel::Done) {
      clientFile.range = RangeState::Shared;
    }
  } else if (needed == RangeState::None) {
    SetFileRange(clientFile.descriptor, F_UNLCK);
    clientFile.range = RangeState::None;
  }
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
    CloseDescriptor(handle.descriptor);
    SettleRange(*file, handle.client);
    if (--clientFile.handles == 0) {
      CloseDescriptor(clientFile.descriptor);
      file->clients.erase(handle.client);
    }
  } else {
    CloseDescriptor(handle.descriptor);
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
  if (std::find(handle.addresses.begin(), handle.addresses.end(), address) ==
      handle.addresses.end()) {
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
