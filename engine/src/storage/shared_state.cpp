// The shared page of a data file's record-lock file.
#include "storage/shared_state.h"

#include "storage/companion_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace corvane::engine {

namespace {

constexpr uint32_t kMagic = 0x68537643;  // "CvSh"
constexpr uint32_t kVersion = 1;
constexpr size_t kPageSize = 8192;
// One slot for every segment a file may have, so every autoincrement field
// finds one.
constexpr size_t kAutoincrementSlots = 480;

template <typename T>
std::atomic_ref<T> Atomic(T& word) {
  return std::atomic_ref<T>(word);
}

int SetLock(int descriptor, short type, off_t byte, bool wait) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  for (;;) {
    if (fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

// The page. Every field is read and written through atomic references: other
// processes change it at any time.
//
//   offset  size  field
//   0       4     magic "CvSh"
//   4       4     version
//   8       4     next address to give out (0: look in the file)
//   16      8     commit marker: the committer's token (0: none)
//   24      8     metadata commit: the LMDB transaction id of the latest commit
//                 that changed the definition or the owner (0: none known)
//   64      16*n  autoincrement slots (n = 480): position (4, 0 = free), pad (4),
//                 highest value given (8)
struct SharedFileState::Page {
  uint32_t magic;
  uint32_t version;
  uint32_t nextAddress;
  uint32_t pad0;
  uint64_t marker;
  uint64_t metadataCommit;
  uint64_t reserved[4];
  struct Slot {
    uint32_t position;
    uint32_t pad;
    int64_t highest;
  } slots[kAutoincrementSlots];
};

namespace {

std::atomic<pid_t> cachedProcess{0};
std::atomic<uint64_t> cachedToken{0};

void ForgetProcess() {
  cachedProcess.store(0);
  cachedToken.store(0);
}

}  // namespace

pid_t CurrentProcess() {
  pid_t process = cachedProcess.load(std::memory_order_relaxed);
  if (process != 0) return process;
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, ForgetProcess); });
  process = getpid();
  cachedProcess.store(process, std::memory_order_relaxed);
  return process;
}

uint64_t ProcessCommitToken() {
  // Fixed per process; a child process after fork makes its own.
  uint64_t token = cachedToken.load(std::memory_order_acquire);
  if (token != 0) return token;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  token = cachedToken.load(std::memory_order_acquire);
  if (token != 0) return token;
  std::random_device random;
  token = (uint64_t{random()} << 32) ^ random() ^ static_cast<uint64_t>(CurrentProcess());
  if (token == 0) token = 1;
  cachedToken.store(token, std::memory_order_release);
  return token;
}

SharedFileState::~SharedFileState() {
  if (page_ != nullptr) munmap(page_, kPageSize);
  if (descriptor_ >= 0) close(descriptor_);
  if (readerDescriptor_ >= 0) close(readerDescriptor_);
}

std::unique_ptr<SharedFileState> SharedFileState::Open(const std::string& lockFilePath, mode_t mode) {
  int32_t refused = 0;
  const int descriptor = OpenCompanion(lockFilePath, mode, true, refused);
  if (descriptor < 0) return nullptr;
  static_assert(sizeof(Page) <= kPageSize);
  std::unique_ptr<SharedFileState> state(new SharedFileState);
  state->descriptor_ = descriptor;
  struct stat facts {};
  if (fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) return nullptr;
  // Every process that maps the page first makes the file a page long; a
  // longer file is left as it is.
  if (facts.st_size < static_cast<off_t>(kPageSize) && ftruncate(descriptor, kPageSize) != 0) return nullptr;
  void* mapped = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  if (mapped == MAP_FAILED) return nullptr;
  state->page_ = static_cast<Page*>(mapped);
  state->readerDescriptor_ = OpenCompanion(lockFilePath, mode, false, refused);
  if (state->readerDescriptor_ < 0) return nullptr;
  // Under the initialisation byte: take this process's presence, and clear
  // the page when no other process is present (what a crashed process left
  // there is then nobody's).
  if (SetLock(descriptor, F_WRLCK, kInitialisationByte, true) != 0) return nullptr;
  const bool present = SetLock(descriptor, F_RDLCK, kPresenceByte, true) == 0;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kPresenceByte;
  probe.l_len = 1;
  const bool alone = present && fcntl(descriptor, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
  Page& page = *state->page_;
  if (alone || Atomic(page.magic).load() != kMagic || Atomic(page.version).load() != kVersion) {
    Atomic(page.nextAddress).store(0);
    Atomic(page.marker).store(0);
    for (auto& slot : page.slots) {
      Atomic(slot.highest).store(0);
      Atomic(slot.position).store(0);
    }
    Atomic(page.version).store(kVersion);
    Atomic(page.magic).store(kMagic);
  }
  SetLock(descriptor, F_UNLCK, kInitialisationByte, false);
  if (!present) return nullptr;
  return state;
}

uint32_t SharedFileState::TryReserveAddress() {
  auto next = Atomic(page_->nextAddress);
  uint32_t seen = next.load();
  for (;;) {
    if (seen == 0) return 0;  // not known yet: ask the file
    if (seen == 0xFFFFFFFFu) return 0xFFFFFFFFu;
    if (next.compare_exchange_weak(seen, seen + 1)) return seen;
  }
}

uint32_t SharedFileState::ReserveAddress(uint32_t committedNext) {
  auto next = Atomic(page_->nextAddress);
  uint32_t seen = next.load();
  for (;;) {
    const uint32_t base = seen > committedNext ? seen : committedNext;
    if (base == 0xFFFFFFFFu) return 0xFFFFFFFFu;  // addresses are never reused
    if (next.compare_exchange_weak(seen, base + 1)) return base;
  }
}

// The slot of an autoincrement field, claimed by the first process to need
// it; null only if every slot is taken (a file has fewer segments than
// there are slots).
int64_t* SharedFileState::SlotOf(uint16_t position) {
  for (auto& slot : page_->slots) {
    auto slotPosition = Atomic(slot.position);
    uint32_t owner = slotPosition.load();
    if (owner == 0) {
      uint32_t expected = 0;
      owner = slotPosition.compare_exchange_strong(expected, position) ? position : expected;
    }
    if (owner == position) return &slot.highest;
  }
  return nullptr;
}

bool SharedFileState::NextAutoincrement(uint16_t position, int64_t committedHighest, int64_t largest, int64_t& value) {
  int64_t* slot = SlotOf(position);
  if (slot == nullptr) return false;
  auto highest = Atomic(*slot);
  int64_t seen = highest.load();
  for (;;) {
    const int64_t base = seen > committedHighest ? seen : committedHighest;
    if (base >= largest) return false;  // a wrapped value would repeat earlier ones
    if (highest.compare_exchange_weak(seen, base + 1)) {
      value = base + 1;
      return true;
    }
  }
}

void SharedFileState::RaiseAutoincrement(uint16_t position, int64_t value) {
  int64_t* slot = SlotOf(position);
  if (slot == nullptr) return;
  auto highest = Atomic(*slot);
  int64_t seen = highest.load();
  while (seen < value && !highest.compare_exchange_weak(seen, value)) {
  }
}

void SharedFileState::ReturnAutoincrement(uint16_t position, int64_t value) {
  for (auto& slot : page_->slots) {
    if (Atomic(slot.position).load() != position) continue;
    int64_t expected = value;
    Atomic(slot.highest).compare_exchange_strong(expected, value - 1);
    return;
  }
}

uint64_t SharedFileState::Marker() const { return Atomic(page_->marker).load(std::memory_order_acquire); }

void SharedFileState::SetMarker(uint64_t token) { Atomic(page_->marker).store(token, std::memory_order_release); }

uint64_t SharedFileState::MetadataCommit() const {
  return Atomic(page_->metadataCommit).load(std::memory_order_seq_cst);
}

void SharedFileState::PublishMetadataCommit(uint64_t transaction) {
  Atomic(page_->metadataCommit).store(transaction, std::memory_order_seq_cst);
}

void SharedFileState::ClearMarker(uint64_t token) {
  uint64_t expected = token;
  Atomic(page_->marker).compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

bool SharedFileState::CommitterAlive() const {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kCommitByte;
  probe.l_len = 1;
  if (fcntl(descriptor_, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: assume alive
  return probe.l_type != F_UNLCK;
}

bool SharedFileState::LockCommitByte() { return SetLock(descriptor_, F_WRLCK, kCommitByte, true) == 0; }

void SharedFileState::UnlockCommitByte() { SetLock(descriptor_, F_UNLCK, kCommitByte, false); }

void SharedFileState::LatchShared() {
  latch_.lock_shared();
  std::lock_guard<std::mutex> lock(readersMutex_);
  if (readers_++ == 0) SetLock(readerDescriptor_, F_RDLCK, kSnapshotLatchByte, true);
}

void SharedFileState::UnlatchShared() {
  {
    std::lock_guard<std::mutex> lock(readersMutex_);
    if (--readers_ == 0) SetLock(readerDescriptor_, F_UNLCK, kSnapshotLatchByte, false);
  }
  latch_.unlock_shared();
}

void SharedFileState::LatchExclusive() {
  latch_.lock();
  SetLock(descriptor_, F_WRLCK, kSnapshotLatchByte, true);
}

void SharedFileState::UnlatchExclusive() {
  SetLock(descriptor_, F_UNLCK, kSnapshotLatchByte, false);
  latch_.unlock();
}

}  // namespace corvane::engine
