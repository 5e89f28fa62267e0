// The handle table.
#include "handles/handles.h"

#include <algorithm>
#include <atomic>
#include <random>

#include "locks/record_locks.h"
#include "protocol/byte_order.h"
#include "requests/bulk_state.h"
#include "requests/chunk_request.h"
#include "server/server.h"

namespace corvane::engine {

namespace {

// Position block reference: magic, slot, generation, check value.
constexpr size_t kMagicOffset = 0;
constexpr size_t kSlotOffset = 4;
constexpr size_t kGenerationOffset = 8;
constexpr size_t kCheckOffset = 12;
constexpr uint32_t kMagic = 0x48764543;  // "CEvH"

// The table of handles. Slots are allocated in segments that never move or
// go, so FindHandle reaches a slot without the table's mutex: it takes only
// the slot's own spin lock, long enough to copy the handle's reference, and
// requests on different handles touch different slots (each on a cache line
// of its own). Everything that changes the table (registering, closing,
// freeing a slot) takes the mutex, and the slot's lock to change its handle.
constexpr uint32_t kSlotsPerSegment = 1024;
// 16384 segments of 1024 slots put the ceiling at 16,777,216 handles. Only the array of segment
// pointers exists up front; a segment's slots are allocated when its first slot is handed out.
constexpr uint32_t kSegments = 16384;

struct alignas(64) Slot {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;  // guards `handle`
  std::shared_ptr<Handle> handle;
  // Guarded by the table's mutex.
  uint32_t generation = 0;
  // Whether a reset or stop closed the slot's handle: its position block
  // stays closable (a close answers 0 and frees the slot), so the caller can
  // release its file objects.
  bool closedByReset = false;
};

// Where both are needed, the mutex is taken first and a slot's spin lock inside it. `secret` is
// set before the table can be reached and never changes, so FindHandle may read it with no lock.
struct Table {
  std::mutex mutex;
  std::atomic<Slot*> segments[kSegments] = {};
  std::atomic<uint32_t> slotCount{0};  // slots 1 .. slotCount are allocated
  std::vector<uint32_t> freeSlots;
  uint32_t secret = 0;
};

Table& TheTable() {
  static Table* table = [] {
    auto* t = new Table;  // never destroyed: worker threads may outlive exit
    t->secret = std::random_device{}();
    return t;
  }();
  return *table;
}

// Slot `slot` (1-based, allocated).
Slot& SlotOf(Table& table, uint32_t slot) {
  // Slot 1024 is the last of segment 0 and slot 1025 the first of segment 1. Slot 0 would wrap to
  // a huge index, and a slot above slotCount may have no segment yet, so numbers read from a
  // position block must be range-checked first.
  Slot* segment = table.segments[(slot - 1) / kSlotsPerSegment].load(std::memory_order_acquire);
  return segment[(slot - 1) % kSlotsPerSegment];
}

class SlotLock {
 public:
  explicit SlotLock(Slot& slot) : slot_(slot) {
    while (slot_.busy.test_and_set(std::memory_order_acquire)) {
      // Waiting spins on a plain read, which leaves the cache line shared; test_and_set is tried
      // again only once the flag looks clear.
      while (slot_.busy.test(std::memory_order_relaxed)) {
      }
    }
  }
  ~SlotLock() { slot_.busy.clear(std::memory_order_release); }
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;

 private:
  Slot& slot_;
};

// Empties the slot and hands its reference to the caller, so a handle's destructor can never run
// under the spin lock.
std::shared_ptr<Handle> Take(Slot& slot) {
  SlotLock lock(slot);
  return std::move(slot.handle);
}

// The arithmetic wraps modulo 2^32, and the products are formed before the xors. The secret is
// drawn per process, so a block kept from an earlier run is normally refused.
uint32_t CheckValue(uint32_t slot, uint32_t generation, uint32_t secret) {
  uint32_t x = slot * 0x9E3779B1u ^ generation * 0x85EBCA77u ^ secret;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

}  // namespace

Handle::Handle() = default;

// LMDB does not free a read transaction's cursors when it ends, so they are closed explicitly. The
// environment goes last because both the transaction and the seat depend on it.
Handle::~Handle() {
  // Normally closed by CloseHandle; a handle that never was released its
  // transaction here.
  CloseCursors();
  if (read.txn != nullptr) mdb_txn_abort(read.txn);
  if (environment) environment->gate.Leave(seat);
  ReleaseHandleEnvironment(environment);
}

ChunkState& Handle::Chunk() {
  if (!chunk_) chunk_ = std::make_unique<ChunkState>();
  return *chunk_;
}

BulkState& Handle::Bulk() {
  if (!bulk_) bulk_ = std::make_unique<BulkState>();
  return *bulk_;
}

void Handle::CloseCursors() {
  for (MDB_cursor*& cursor : read.cursors) {
    if (cursor != nullptr) mdb_cursor_close(cursor);
    cursor = nullptr;
  }
  // ReadView renews at least once before it reads, so its epoch is never 0 there. Zero therefore
  // disowns `stepping`, which may still point to a cursor just closed.
  read.steppingEpoch = 0;
}

void Handle::DropReadTransaction() {
  CloseCursors();
  if (read.txn != nullptr) mdb_txn_abort(read.txn);
  read.txn = nullptr;
  read.kept = false;
  read.stepping = nullptr;
}

// Resetting gives up the snapshot but keeps the transaction object and its reader slot for
// mdb_txn_renew. The cursors stay open too; ReadView::Cursor renews each one when it sees the
// epoch has moved on.
void Handle::ReleaseSnapshot() {
  if (read.kept) mdb_txn_reset(read.txn);
  read.kept = false;
}

const std::shared_ptr<const FileDefinition>& Handle::Definition() {
  Environment& file = *environment;
  if (file.definitionVersion.load(std::memory_order_acquire) != read.definitionVersion) {
    std::lock_guard<std::mutex> lock(file.definitionMutex);
    read.definition = file.definition;
    // The version is loaded again under the mutex because the one compared above may be older than
    // the definition just copied.
    read.definitionVersion = file.definitionVersion.load(std::memory_order_relaxed);
    read.cursorsStale = true;
  }
  return read.definition;
}

void DropFailedSnapshot(Handle& handle) {
  SharedGate gate(handle.environment->gate, handle.seat);
  MDB_stat stat;
  // mdb_stat serves as the probe because it answers MDB_BAD_TXN on a failed transaction. A
  // transaction that was merely reset gives the same answer, so `kept` has to be tested first.
  if (!handle.read.kept || mdb_stat(handle.read.txn, handle.environment->meta, &stat) != MDB_BAD_TXN) return;
  handle.DropReadTransaction();
}

// Reaches into the read state of other handles, so the caller must hold the gate exclusively.
// Transaction snapshots are also marked `lost`; ReadView::Open sees them inactive once it has the
// gate and asks for them again.
void ReleaseKeptSnapshots(Environment& environment) {
  std::lock_guard<std::mutex> lock(environment.handlesMutex);
  for (Handle* handle : environment.openHandles) handle->ReleaseSnapshot();
  for (KeptSnapshot* snapshot : environment.keptSnapshots) {
    if (!snapshot->active) continue;
    mdb_txn_reset(snapshot->txn);
    snapshot->active = false;
    snapshot->lost = true;
  }
}

void JoinFile(Handle& handle) {
  Environment& file = *handle.environment;
  file.gate.Join(handle.seat);
  std::lock_guard<std::mutex> lock(file.handlesMutex);
  // The list holds a bare pointer, so LeaveFile must remove it before the handle is destroyed.
  file.openHandles.push_back(&handle);
}

std::shared_ptr<Handle> RegisterHandle(uint8_t* positionBlock, const ClientKey& client,
                                       std::shared_ptr<Environment> environment, bool readOnly) {
  auto handle = std::make_shared<Handle>();
  handle->client = client;
  handle->environment = std::move(environment);
  handle->readOnly = readOnly;
  Table& table = TheTable();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    uint32_t slot;
    if (!table.freeSlots.empty()) {
      slot = table.freeSlots.back();
      table.freeSlots.pop_back();
    } else {
      slot = table.slotCount.load(std::memory_order_relaxed) + 1;
      const uint32_t segment = (slot - 1) / kSlotsPerSegment;
      // A full table is reported before slotCount or the position block is touched, so both stay
      // as they were.
      if (segment >= kSegments) return nullptr;
      if (table.segments[segment].load(std::memory_order_relaxed) == nullptr) {
        table.segments[segment].store(new Slot[kSlotsPerSegment], std::memory_order_release);
      }
      // The count is published after the segment pointer. A lookup that accepts a slot number
      // therefore also finds its segment.
      table.slotCount.store(slot, std::memory_order_release);
    }
    Slot& place = SlotOf(table, slot);
    // Each use of a slot gets a new generation: after a block with generation 3 is closed and the
    // slot reused, the slot holds 4 and the old block no longer matches.
    const uint32_t generation = ++place.generation;
    place.closedByReset = false;
    handle->slot = slot;
    handle->generation = generation;
    {
      SlotLock slotLock(place);
      place.handle = handle;
    }
    StoreU32(positionBlock, kMagicOffset, kMagic);
    StoreU32(positionBlock, kSlotOffset, slot);
    StoreU32(positionBlock, kGenerationOffset, generation);
    StoreU32(positionBlock, kCheckOffset, CheckValue(slot, generation, table.secret));
  }
  if (handle->environment) JoinFile(*handle);
  return handle;
}

bool ForgetClosedByReset(const uint8_t* positionBlock) {
  if (positionBlock == nullptr || LoadU32(positionBlock, kMagicOffset) != kMagic) return false;
  const uint32_t slot = LoadU32(positionBlock, kSlotOffset);
  const uint32_t generation = LoadU32(positionBlock, kGenerationOffset);
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (LoadU32(positionBlock, kCheckOffset) != CheckValue(slot, generation, table.secret)) return false;
  if (slot == 0 || slot > table.slotCount.load(std::memory_order_relaxed)) return false;
  Slot& place = SlotOf(table, slot);
  if (place.generation != generation || !place.closedByReset) return false;
  // Clearing the flag makes a second close of the same block answer false, so the slot cannot
  // enter the free list twice.
  place.closedByReset = false;
  table.freeSlots.push_back(slot);
  return true;
}

std::shared_ptr<Handle> FindHandle(const uint8_t* positionBlock) {
  if (positionBlock == nullptr || LoadU32(positionBlock, kMagicOffset) != kMagic) return nullptr;
  const uint32_t slot = LoadU32(positionBlock, kSlotOffset);
  const uint32_t generation = LoadU32(positionBlock, kGenerationOffset);
  Table& table = TheTable();
  if (LoadU32(positionBlock, kCheckOffset) != CheckValue(slot, generation, table.secret)) return nullptr;
  if (slot == 0 || slot > table.slotCount.load(std::memory_order_acquire)) return nullptr;
  Slot& place = SlotOf(table, slot);
  std::shared_ptr<Handle> handle;
  {
    SlotLock lock(place);
    // The copied reference keeps the handle alive if another thread closes it right after the
    // lookup. The caller can thus receive a handle whose `closed` turns true before it gets the
    // handle's mutex.
    handle = place.handle;
  }
  // A handle's generation never changes once it is in its slot.
  if (!handle || handle->generation != generation) return nullptr;
  return handle;
}

// The handle leaves the list first, so ReleaseKeptSnapshots can no longer reach its transaction.
// The seat is given up last, after the SharedGate that holds the gate through it has ended.
void LeaveFile(Handle& handle) {
  Environment& file = *handle.environment;
  {
    std::lock_guard<std::mutex> lock(file.handlesMutex);
    auto& open = file.openHandles;
    open.erase(std::remove(open.begin(), open.end(), &handle), open.end());
  }
  {
    SharedGate gate(file.gate, handle.seat);  // not across a resize
    handle.DropReadTransaction();
  }
  file.gate.Leave(handle.seat);
}

void CloseHandle(Handle& handle, bool byReset) {
  if (handle.closed) return;
  handle.closed = true;
  // The table may own the last reference. Holding it here until the function returns keeps
  // `handle` valid through the steps below.
  std::shared_ptr<Handle> keep;
  {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    Slot& place = SlotOf(table, handle.slot);
    keep = Take(place);
    if (byReset) {
      place.closedByReset = true;
    } else {
      // Another open may take the slot at once. That is harmless, since the remaining steps work
      // on the handle alone and never return to the slot.
      table.freeSlots.push_back(handle.slot);
    }
  }
  DetachLocks(handle);
  if (handle.server) server::CloseServerHandle(handle);
  if (handle.environment) LeaveFile(handle);
  handle.read.definition.reset();
  ReleaseHandleEnvironment(handle.environment);
}

// Collects references under the mutex and returns them for use without it. CloseHandle locks the
// same mutex, so closing handles inside this loop would deadlock. A null `client` selects every
// handle.
std::vector<std::shared_ptr<Handle>> OpenHandles(const ClientKey* client) {
  std::vector<std::shared_ptr<Handle>> out;
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const uint32_t slots = table.slotCount.load(std::memory_order_relaxed);
  for (uint32_t slot = 1; slot <= slots; ++slot) {
    Slot& place = SlotOf(table, slot);
    std::shared_ptr<Handle> handle;
    {
      SlotLock slotLock(place);
      handle = place.handle;
    }
    if (handle && (client == nullptr || handle->client == *client)) out.push_back(std::move(handle));
  }
  return out;
}

}  // namespace corvane::engine
