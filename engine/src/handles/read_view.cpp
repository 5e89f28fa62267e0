// Read views and per-request write cursors.
#include "entry/request.h"

#include <atomic>

#include "protocol/statuses.h"

namespace corvane::engine {

ReadView::ReadView(Handle& handle, Transaction* transaction, bool latest)
    : handle_(handle), transaction_(transaction), latest_(latest) {}

namespace {

uint64_t LastCommitted(MDB_env* env) {
  MDB_envinfo info;
  return mdb_env_info(env, &info) == 0 ? info.me_last_txnid : 0;
}

// Whether a renewed snapshot of the handle holds the metadata of the one it
// checked last: no commit since changed the definition or the owner.
bool MetadataUnchanged(const Handle& handle, const Environment& environment) {
  if (handle.read.metadataChecked == 0 || !environment.shared) return false;
#if !defined(__SANITIZE_THREAD__)
  // The snapshot was taken before the shared page is read (shared_state.h).
  // ThreadSanitizer refuses fences; its builds run where loads are never
  // reordered with earlier loads, so they go without.
  std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
  return environment.shared->MetadataCommit() <= handle.read.metadataChecked;
}

// Renewals that find another definition reload it and renew again; the
// last one reads on with the definition it has.
constexpr int kOpenAttempts = 4;

}  // namespace

int32_t ReadView::Open() {
  // Opened again (a write reads the latest commit after a lock): the
  // earlier snapshot and its cursors go first.
  gate_.Release();
  for (MDB_cursor* cursor : opened_) mdb_cursor_close(cursor);
  opened_.clear();
  txn_ = nullptr;
  reading_ = false;
  Environment& environment = *handle_.environment;
  changes_ = merged_ != nullptr ? merged_ : transaction_ != nullptr ? transaction_->FindChanges(environment) : nullptr;
  if (transaction_ != nullptr && !latest_) {
    // The transaction's snapshot, taken (with those of the client's other
    // files) outside the gate, then read under it.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
      KeptSnapshot* snapshot = nullptr;
      const int32_t result = transaction_->Snapshot(handle_, snapshot);
      if (result != 0) return result;
      gate_ = SharedGate(environment.gate, handle_.seat);
      if (snapshot->active) {  // not reset by a growth of the map meanwhile
        handle_.Definition();
        if (handle_.read.cursorsStale) {
          handle_.CloseCursors();
          handle_.read.cursorsStale = false;
        }
        txn_ = snapshot->txn;
        return 0;
      }
      gate_.Release();
    }
    return status::kInputOutput;
  }
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    gate_ = SharedGate(environment.gate, handle_.seat);
    handle_.Definition();  // adopt a published definition before any cursor is used
    if (handle_.read.cursorsStale) {
      handle_.CloseCursors();
      handle_.read.cursorsStale = false;
    }
    if (handle_.read.kept) {
      // Still the latest commit: read on in it, cursors where they are.
      if (mdb_txn_id(handle_.read.txn) == LastCommitted(environment.env)) {
        txn_ = handle_.read.txn;
        reading_ = true;
        return 0;
      }
      handle_.ReleaseSnapshot();
    }
    int rc = handle_.read.txn == nullptr ? BeginReadTransaction(environment.env, &handle_.read.txn)
                                         : mdb_txn_renew(handle_.read.txn);
    if (rc == MDB_READERS_FULL && handle_.read.txn != nullptr && ReclaimDeadReaders(environment) > 0) {
      rc = mdb_txn_renew(handle_.read.txn);  // the slots of dead processes were reclaimed
    }
    if (rc == 0) {
      handle_.read.kept = true;
      ++handle_.read.epoch;
      const uint64_t id = mdb_txn_id(handle_.read.txn);
      if (MetadataUnchanged(handle_, environment)) {
        handle_.owner.checkedSnapshot = id;  // the owner matched in the snapshot checked
      } else {
        // A newer snapshot: another process may have created or dropped an
        // index since the definition was read, or changed the owner.
        const bool sameDefinition =
            StoredGeneration(handle_.read.txn, environment) == environment.generation.load(std::memory_order_acquire);
        if (!sameDefinition && attempt + 1 < kOpenAttempts) {
          gate_.Release();
          const int32_t reloaded = ReloadDefinition(environment);  // resets this snapshot too
          if (reloaded != 0) return reloaded;
          continue;
        }
        // A stale owner answers 51 to the requests that read records
        // (PlainRecord); the others go on.
        handle_.read.metadataChecked = sameDefinition && CheckOwnerCurrent(handle_, handle_.read.txn) == 0 ? id : 0;
      }
      txn_ = handle_.read.txn;
      reading_ = true;
      return 0;
    }
    gate_.Release();
    if (rc != MDB_MAP_RESIZED) return StatusFromLmdb(rc);
    GrowMap(environment, 0);  // another process grew the file
  }
  return status::kInputOutput;
}

void ReadView::Close() {
  for (MDB_cursor* cursor : opened_) mdb_cursor_close(cursor);
  opened_.clear();
  if (reading_) handle_.ReleaseSnapshot();
  txn_ = nullptr;
  reading_ = false;
  gate_.Release();
}

MDB_cursor* ReadView::Cursor(MDB_dbi dbi, bool fresh) {
  if (!reading_) {
    MDB_cursor* cursor = nullptr;
    if (mdb_cursor_open(txn_, dbi, &cursor) != 0) return nullptr;
    opened_.push_back(cursor);
    return cursor;
  }
  std::vector<MDB_cursor*>& cursors = handle_.read.cursors;
  if (cursors.size() <= dbi) {
    cursors.resize(dbi + 1, nullptr);
    handle_.read.cursorEpochs.resize(dbi + 1, 0);
  }
  MDB_cursor*& cursor = cursors[dbi];
  uint64_t& epoch = handle_.read.cursorEpochs[dbi];
  if (cursor == nullptr) {
    if (mdb_cursor_open(txn_, dbi, &cursor) != 0) {
      cursor = nullptr;
      return nullptr;
    }
  } else if (epoch != handle_.read.epoch || fresh) {
    if (mdb_cursor_renew(txn_, cursor) != 0) return nullptr;
  }
  epoch = handle_.read.epoch;
  return cursor;
}

IndexCursor ReadView::Index(const IndexDefinition& index, MDB_cursor* cursor) {
  if (changes_ == nullptr || changes_->records().empty())
    return IndexCursor(cursor, index.duplicates, nullptr, nullptr);
  if (!definition_) definition_ = handle_.Definition();
  // The overlay is built on the transaction's own changes, which only this
  // client's request (this one) touches.
  auto& changes = const_cast<FileChanges&>(*changes_);
  return IndexCursor(cursor, index.duplicates, changes_, &changes.Overlay(definition_, index));
}

RecordCursor ReadView::Records(MDB_cursor* cursor) { return RecordCursor(cursor, changes_); }

int32_t ReadView::Record(uint32_t address, MDB_val& plain) {
  if (changes_ != nullptr) {
    if (const RecordChange* change = changes_->Find(address)) {
      if (!change->exists) return status::kInvalidRecordAddress;
      plain = MDB_val{change->after.size(), const_cast<char*>(change->after.data())};
      return 0;
    }
  }
  uint8_t bytes[4];
  StoreAddress(bytes, address);
  MDB_val key{4, bytes};
  const int rc = mdb_get(txn_, handle_.environment->records, &key, &plain);
  if (rc == MDB_NOTFOUND) return status::kInvalidRecordAddress;
  if (rc != 0) return StatusFromLmdb(rc);
  return PlainRecord(handle_, txn_, address, plain);
}

int32_t ReadView::Record(const RecordCursor& cursor, MDB_val& plain) {
  plain = cursor.value();
  if (cursor.Changed()) return 0;
  return PlainRecord(handle_, txn_, cursor.address(), plain);
}

int32_t ReadView::IndexedRecord(const IndexDefinition& index, const IndexCursor& cursor, MDB_val& plain) {
  const uint32_t address = cursor.address();
  const MDB_val key = cursor.key();  // in the map or the overlay: stays valid
  const bool changed = changes_ != nullptr && changes_->Changed(address);
  int32_t result = Record(address, plain);
  if (result == status::kInvalidRecordAddress) return status::kInputOutput;
  // The transaction's own records carry their keys by construction.
  if (result == 0 && !changed) result = CheckIndexedRecord(handle_, index, key, plain);
  return result;
}

uint32_t ReadView::RecordCount() {
  MDB_stat stat;
  if (mdb_stat(txn_, handle_.environment->records, &stat) != 0) return 0;
  int64_t count = static_cast<int64_t>(stat.ms_entries);
  if (changes_ != nullptr) {
    for (const auto& [address, change] : changes_->records()) {
      uint8_t bytes[4];
      StoreAddress(bytes, address);
      MDB_val key{4, bytes}, value;
      if (mdb_get(txn_, handle_.environment->records, &key, &value) == 0) --count;  // the snapshot's copy
      if (change.exists) ++count;
    }
  }
  return count < 0 ? 0 : count > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

uint32_t ReadView::EntryCount(const IndexDefinition& index) {
  MDB_stat stat;
  if (mdb_stat(txn_, index.dbi, &stat) != 0) return 0;
  int64_t count = static_cast<int64_t>(stat.ms_entries);
  if (changes_ != nullptr && !changes_->records().empty()) {
    std::string key;
    for (const auto& [address, change] : changes_->records()) {
      uint8_t bytes[4];
      StoreAddress(bytes, address);
      MDB_val recordKey{4, bytes}, value;
      if (mdb_get(txn_, handle_.environment->records, &recordKey, &value) != 0) continue;
      // The snapshot's copy has an entry unless its null values keep it out.
      if (PlainRecord(handle_, txn_, address, value) == 0 &&
          BuildRecordKey(index, static_cast<const uint8_t*>(value.mv_data), key)) {
        --count;
      }
    }
    if (!definition_) definition_ = handle_.Definition();
    count += static_cast<int64_t>(const_cast<FileChanges&>(*changes_).Overlay(definition_, index).size());
  }
  return count < 0 ? 0 : count > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

MDB_cursor* ReadView::SteppingCursor() const {
  const bool merging = changes_ != nullptr && !changes_->records().empty();
  return reading_ && !merging && handle_.read.steppingEpoch == handle_.read.epoch ? handle_.read.stepping : nullptr;
}

void ReadView::SetSteppingCursor(MDB_cursor* cursor) {
  if (!reading_) return;
  handle_.read.stepping = cursor;
  handle_.read.steppingEpoch = handle_.read.epoch;
}

ReadView::~ReadView() {
  for (MDB_cursor* cursor : opened_) mdb_cursor_close(cursor);
  // The snapshot stays with the handle for the next retrieval.
}

WriteCursors::~WriteCursors() {
  for (MDB_cursor* cursor : opened_) mdb_cursor_close(cursor);
}

MDB_cursor* WriteCursors::Cursor(MDB_dbi dbi) {
  MDB_cursor* cursor = nullptr;
  if (mdb_cursor_open(txn_, dbi, &cursor) != 0) return nullptr;
  opened_.push_back(cursor);
  return cursor;
}

}  // namespace corvane::engine
