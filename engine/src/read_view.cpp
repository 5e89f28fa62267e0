// Read views and per-request write cursors.
#include "request.h"

#include "statuses.h"

namespace corvane::engine {

ReadView::ReadView(Handle& handle, Transaction* transaction) : handle_(handle) {
  if (transaction != nullptr) txn_ = transaction->Joined(*handle.environment);
}

int32_t ReadView::Open() {
  if (txn_ != nullptr) return 0;
  Environment& environment = *handle_.environment;
  for (int attempt = 0; attempt < 2; ++attempt) {
    gate_ = std::shared_lock<std::shared_mutex>(environment.gate);
    int rc = handle_.readTxn == nullptr
                 ? mdb_txn_begin(environment.env, nullptr, MDB_RDONLY, &handle_.readTxn)
                 : mdb_txn_renew(handle_.readTxn);
    if (rc == 0) {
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
  if (cursors.size() <= dbi) cursors.resize(dbi + 1, nullptr);
  MDB_cursor*& cursor = cursors[dbi];
  if (cursor == nullptr) {
    if (mdb_cursor_open(txn_, dbi, &cursor) != 0) {
      cursor = nullptr;
      return nullptr;
    }
    return cursor;
  }
  return mdb_cursor_renew(txn_, cursor) == 0 ? cursor : nullptr;
}

ReadView::~ReadView() {
  for (MDB_cursor* cursor : opened_) mdb_cursor_close(cursor);
  if (reading_) mdb_txn_reset(txn_);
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
