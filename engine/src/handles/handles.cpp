// The handle table.
#include "handles/handles.h"

#include <algorithm>
#include <random>

#include "protocol/byte_order.h"
#include "locks/record_locks.h"
#include "server/server.h"

namespace corvane::engine {

namespace {

// Position block reference: magic, slot, generation, check value.
constexpr size_t kMagicOffset = 0;
constexpr size_t kSlotOffset = 4;
constexpr size_t kGenerationOffset = 8;
constexpr size_t kCheckOffset = 12;
constexpr uint32_t kMagic = 0x48764543;  // "CEvH"

struct Table {
  std::mutex mutex;
  std::vector<std::shared_ptr<Handle>> slots;  // slot i+1 at index i
  std::vector<uint32_t> generations;
  // Slots whose handle a reset or stop closed: their position blocks stay
  // closable (a close answers 0 and frees the slot), so the caller can
  // release its file objects.
  std::vector<bool> closedByReset;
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

uint32_t CheckValue(uint32_t slot, uint32_t generation, uint32_t secret) {
  uint32_t x = slot * 0x9E3779B1u ^ generation * 0x85EBCA77u ^ secret;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

}  // namespace

Handle::~Handle() {
  // Normally closed by CloseHandle; a handle that never was released its
  // transaction here.
  CloseCursors();
  if (readTxn != nullptr) mdb_txn_abort(readTxn);
  ReleaseHandleEnvironment(environment);
}

void Handle::CloseCursors() {
  for (MDB_cursor*& cursor : cursors) {
    if (cursor != nullptr) mdb_cursor_close(cursor);
    cursor = nullptr;
  }
  steppingEpoch = 0;
}

void Handle::DropReadTransaction() {
  CloseCursors();
  if (readTxn != nullptr) mdb_txn_abort(readTxn);
  readTxn = nullptr;
  snapshotKept = false;
  stepping = nullptr;
}

void Handle::ReleaseSnapshot() {
  if (snapshotKept) mdb_txn_reset(readTxn);
  snapshotKept = false;
}

const std::shared_ptr<const FileDefinition>& Handle::Definition() {
  Environment& file = *environment;
  if (file.definitionVersion.load(std::memory_order_acquire) != definitionVersion) {
    std::lock_guard<std::mutex> lock(file.definitionMutex);
    definition = file.definition;
    definitionVersion = file.definitionVersion.load(std::memory_order_relaxed);
    cursorsStale = true;
  }
  return definition;
}

void DropFailedSnapshot(Handle& handle) {
  std::shared_lock<std::shared_mutex> gate(handle.environment->gate);
  MDB_stat stat;
  if (!handle.snapshotKept || mdb_stat(handle.readTxn, handle.environment->meta, &stat) != MDB_BAD_TXN) return;
  handle.DropReadTransaction();
}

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

std::shared_ptr<Handle> RegisterHandle(uint8_t* positionBlock, const ClientKey& client,
                                       std::shared_ptr<Environment> environment, bool readOnly) {
  auto handle = std::make_shared<Handle>();
  handle->client = client;
  handle->environment = std::move(environment);
  handle->readOnly = readOnly;
  if (handle->environment) {
    std::lock_guard<std::mutex> lock(handle->environment->handlesMutex);
    handle->environment->openHandles.push_back(handle.get());
  }
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  uint32_t slot;
  if (!table.freeSlots.empty()) {
    slot = table.freeSlots.back();
    table.freeSlots.pop_back();
  } else {
    table.slots.emplace_back();
    table.generations.push_back(0);
    table.closedByReset.push_back(false);
    slot = static_cast<uint32_t>(table.slots.size());
  }
  const uint32_t generation = ++table.generations[slot - 1];
  handle->slot = slot;
  handle->generation = generation;
  table.slots[slot - 1] = handle;
  StoreU32(positionBlock, kMagicOffset, kMagic);
  StoreU32(positionBlock, kSlotOffset, slot);
  StoreU32(positionBlock, kGenerationOffset, generation);
  StoreU32(positionBlock, kCheckOffset, CheckValue(slot, generation, table.secret));
  return handle;
}

bool ForgetClosedByReset(const uint8_t* positionBlock) {
  if (positionBlock == nullptr || LoadU32(positionBlock, kMagicOffset) != kMagic) return false;
  const uint32_t slot = LoadU32(positionBlock, kSlotOffset);
  const uint32_t generation = LoadU32(positionBlock, kGenerationOffset);
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (LoadU32(positionBlock, kCheckOffset) != CheckValue(slot, generation, table.secret)) return false;
  if (slot == 0 || slot > table.slots.size() || table.generations[slot - 1] != generation) return false;
  if (!table.closedByReset[slot - 1]) return false;
  table.closedByReset[slot - 1] = false;
  table.freeSlots.push_back(slot);
  return true;
}

std::shared_ptr<Handle> FindHandle(const uint8_t* positionBlock) {
  if (positionBlock == nullptr || LoadU32(positionBlock, kMagicOffset) != kMagic) return nullptr;
  const uint32_t slot = LoadU32(positionBlock, kSlotOffset);
  const uint32_t generation = LoadU32(positionBlock, kGenerationOffset);
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (LoadU32(positionBlock, kCheckOffset) != CheckValue(slot, generation, table.secret)) return nullptr;
  if (slot == 0 || slot > table.slots.size()) return nullptr;
  const std::shared_ptr<Handle>& handle = table.slots[slot - 1];
  if (!handle || handle->generation != generation) return nullptr;
  return handle;
}

void LeaveFile(Handle& handle) {
  Environment& file = *handle.environment;
  {
    std::lock_guard<std::mutex> lock(file.handlesMutex);
    auto& open = file.openHandles;
    open.erase(std::remove(open.begin(), open.end(), &handle), open.end());
  }
  std::shared_lock<std::shared_mutex> gate(file.gate);  // not across a resize
  handle.DropReadTransaction();
}

void CloseHandle(Handle& handle, bool byReset) {
  if (handle.closed) return;
  handle.closed = true;
  std::shared_ptr<Handle> keep;
  {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    keep = std::move(table.slots[handle.slot - 1]);
    if (byReset) {
      table.closedByReset[handle.slot - 1] = true;
    } else {
      table.freeSlots.push_back(handle.slot);
    }
  }
  DetachLocks(handle);
  if (handle.server) server::CloseServerHandle(handle);
  if (handle.environment) LeaveFile(handle);
  handle.definition.reset();
  ReleaseHandleEnvironment(handle.environment);
}

std::vector<std::shared_ptr<Handle>> OpenHandles(const ClientKey* client) {
  std::vector<std::shared_ptr<Handle>> out;
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (const auto& handle : table.slots) {
    if (handle && (client == nullptr || handle->client == *client)) out.push_back(handle);
  }
  return out;
}

}  // namespace corvane::engine
