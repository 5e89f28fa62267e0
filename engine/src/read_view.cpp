// Read views and per-request write cursors.
#include "request.h"

#include "statuses.h"

namespace corvane::engine {

ReadView::ReadView(Handle& handle, Transaction* transaction) : handle_(handle) {
  if (transaction != nullptr) txn_ = transaction->Joined(*handle.environment);
}

namespace {

uint64_t LastCommitted(MDB_env* env) {
  MDB_envinfo info;
  return mdb_env_info(env, &info) == 0 ? info.me_last_txnid : 0;
}

// Renewals that find another definition reload it and renew again; the
// last one reads on with the definition it has.
constexpr int kOpenAttempts = 4;

}  // namespace

int32_t ReadView::Open() {
  if (txn_ != nullptr) return 0;
  Environment& environment = *handle_.environment;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    gate_ = std::shared_lock<std::shared_mutex>(environment.gate);
    handle_.Definition();  // adopt a published definition before any cursor is used
    if (handle_.cursorsStale) {
      handle_.CloseCursors();
      handle_.cursorsStale = false;
    }
    if (handle_.snapshotKept) {
      // Still the latest commit: read on in it, cursors where they are.
      if (mdb_txn_id(handle_.readTxn) == LastCommitted(environment.env)) {
        txn_ = handle_.readTxn;
        reading_ = true;
        return 0;
      }
      handle_.ReleaseSnapshot();
    }
    int rc = handle_.readTxn == nullptr ? BeginReadTransaction(environment.env, &handle_.readTxn)
                                        : mdb_txn_renew(handle_.readTxn);
    if (rc == MDB_READERS_FULL && handle_.readTxn != nullptr && ReclaimDeadReaders(environment) > 0) {
      rc = mdb_txn_renew(handle_.readTxn);  // the slots of dead processes were reclaimed
    }
    if (rc == 0) {
      handle_.snapshotKept = true;
      ++handle_.snapshotEpoch;
      // A newer snapshot: another process may have created or dropped an
      // index since the definition was read.
      if (attempt + 1 < kOpenAttempts &&
          StoredGeneration(handle_.readTxn, environment) != environment.generation.load(std::memory_order_acquire)) {
        gate_.unlock();
        const int32_t reloaded = ReloadDefinition(environment);  // resets this snapshot too
        if (reloaded != 0) return reloaded;
        continue;
      }
      txn_ = handle_.readTxn;
      reading_ = true;
      return 0;
    }
    gate_.unlock();
    if (rc != MDB_MAP_RESIZED) return StatusFromLmdb(rc);
    GrowMap(environment, 0);  // another process grew the file
  }
  return status::kInputOutput;
}

MDB_cursor* ReadView::Cursor(MDB_dbi dbi) {
  if (!reading_) {
    MDB_cursor* cursor = nullptr;
    if (mdb_cursor_open(txn_, dbi, &cursor) != 0) return nullptr;
    opened_.push_back(cursor);
    return cursor;
  }
  std::vector<MDB_cursor*>& cursors = handle_.cursors;
  if (cursors.size() <= dbi) {
    cursors.resize(dbi + 1, nullptr);
    handle_.cursorEpochs.resize(dbi + 1, 0);
  }
  MDB_cursor*& cursor = cursors[dbi];
  uint64_t& epoch = handle_.cursorEpochs[dbi];
  if (cursor == nullptr) {
    if (mdb_cursor_open(txn_, dbi, &cursor) != 0) {
      cursor = nullptr;
      return nullptr;
    }
  } else if (epoch != handle_.snapshotEpoch) {
    if (mdb_cursor_renew(txn_, cursor) != 0) return nullptr;
  }
  epoch = handle_.snapshotEpoch;
  return cursor;
}

MDB_cursor* ReadView::SteppingCursor() const {
  return reading_ && handle_.steppingEpoch == handle_.snapshotEpoch ? handle_.stepping : nullptr;
}

void ReadView::SetSteppingCursor(MDB_cursor* cursor) {
  if (!reading_) return;
  handle_.stepping = cursor;
  handle_.steppingEpoch = handle_.snapshotEpoch;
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
