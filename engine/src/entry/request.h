// One engine request as EngineEntry received it, and the views a request
// reads its file through.
#ifndef CORVANE_ENGINE_REQUEST_H
#define CORVANE_ENGINE_REQUEST_H

#include <lmdb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "handles/cursors.h"
#include "handles/handles.h"
#include "protocol/engine_formats.h"
#include "transactions/transactions.h"

namespace corvane::engine {

struct Request {
  int32_t base = 0;  // operation without lock or key-only bias
  int32_t lockBias = 0;
  int32_t transactionMode = 0;  // of a transaction begin: 0, 1 or 2
  bool keyOnly = false;
  uint8_t* positionBlock = nullptr;
  uint8_t* data = nullptr;
  uint32_t* dataLength = nullptr;  // never null: EngineEntry substitutes a local
  uint8_t* key = nullptr;
  int32_t keyLength = 0;
  int32_t keyNumber = 0;
  ClientKey client{};

  // Bytes the engine may read from or write into the key buffer.
  size_t KeyRoom() const { return key == nullptr || keyLength <= 0 ? 0 : std::min<size_t>(keyLength, kKeyBufferSize); }
  // Bytes the engine may read from or write into the data buffer.
  uint32_t DataRoom() const { return data == nullptr ? 0 : *dataLength; }
};

// A zero-terminated text in the first `room` bytes of a buffer; false when
// the buffer is null, holds no terminator there, or the text is empty.
inline bool ReadName(const uint8_t* buffer, size_t room, std::string& out) {
  if (buffer == nullptr) return false;
  const void* end = std::memchr(buffer, 0, room);
  if (end == nullptr) return false;
  out.assign(reinterpret_cast<const char*>(buffer), static_cast<const uint8_t*>(end) - buffer);
  return !out.empty();
}

inline void StoreAddress(uint8_t* out, uint32_t address) {  // big-endian: memcmp order
  out[0] = static_cast<uint8_t>(address >> 24);
  out[1] = static_cast<uint8_t>(address >> 16);
  out[2] = static_cast<uint8_t>(address >> 8);
  out[3] = static_cast<uint8_t>(address);
}

inline uint32_t LoadAddress(const void* in) {
  const uint8_t* p = static_cast<const uint8_t*>(in);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// What a request reads a file through: a snapshot and, inside a
// transaction, the transaction's changes to the file on top.
//
// Outside a transaction, and for reads that lock and the reads of writes,
// the snapshot is the handle's own read transaction, kept between requests
// and renewed when the file has a newer commit (so it is the latest). A
// plain read inside a transaction reads the transaction's snapshot instead.
class ReadView {
 public:
  // `latest`: the file's latest commit even inside a transaction.
  ReadView(Handle& handle, Transaction* transaction, bool latest = false);
  ~ReadView();
  ReadView(const ReadView&) = delete;
  ReadView& operator=(const ReadView&) = delete;

  int32_t Open();
  // Ends the view: its cursors close and the handle's snapshot is reset.
  void Close();
  // Reads `changes` on top of the snapshot (a single write's own, outside a
  // transaction) from the next Open on.
  void MergeChanges(const FileChanges* changes) { merged_ = changes; }
  MDB_txn* txn() const { return txn_; }
  // The transaction's changes to the file, or null.
  const FileChanges* changes() const { return changes_; }
  // Whether reads merge changes into the snapshot's entries.
  bool Merging() const { return changes_ != nullptr && !changes_->records().empty(); }
  // A cursor on `dbi` in the view's snapshot, null on failure. The handle's
  // cursors are kept between requests, left where the last one put them;
  // `fresh` asks for one without a position.
  MDB_cursor* Cursor(MDB_dbi dbi, bool fresh = false);
  // Merged cursors over an index or the records (cursors.h) on an LMDB
  // cursor of this view.
  IndexCursor Index(const IndexDefinition& index, MDB_cursor* cursor);
  RecordCursor Records(MDB_cursor* cursor);
  // The record at an address as the client sees it (opened for an encrypted
  // file, the transaction's version of a record it changed): 0, 43 for no
  // such record, or the status of opening it. The bytes stay valid until the
  // next record is opened or the view changes.
  int32_t Record(uint32_t address, MDB_val& plain);
  // The record a record cursor stands on, likewise.
  int32_t Record(const RecordCursor& cursor, MDB_val& plain);
  // The record an index cursor stands on, checked to carry the entry's key
  // (a record the file moved under another entry answers 2), likewise; 2 for
  // an entry without its record.
  int32_t IndexedRecord(const IndexDefinition& index, const IndexCursor& cursor, MDB_val& plain);
  // Counts as the client sees them: records, and the entries of an index.
  uint32_t RecordCount();
  uint32_t EntryCount(const IndexDefinition& index);
  // The index cursor left on the handle's current entry by the previous
  // retrieval in this same snapshot, or null; set after positioning. Only
  // for the handle's own snapshot without changes to merge.
  MDB_cursor* SteppingCursor() const;
  void SetSteppingCursor(MDB_cursor* cursor);
  // The commit the snapshot holds.
  uint64_t SnapshotId() const { return txn_ != nullptr ? mdb_txn_id(txn_) : 0; }

 private:
  Handle& handle_;
  Transaction* transaction_;
  bool latest_;
  MDB_txn* txn_ = nullptr;
  bool reading_ = false;  // txn_ is the handle's own snapshot
  const FileChanges* changes_ = nullptr;
  const FileChanges* merged_ = nullptr;
  SharedGate gate_;                  // through the handle's seat
  std::vector<MDB_cursor*> opened_;  // cursors on a snapshot not the handle's
  std::shared_ptr<const FileDefinition> definition_;
};

// Cursors opened on a write transaction for one request.
class WriteCursors {
 public:
  explicit WriteCursors(MDB_txn* txn) : txn_(txn) {}
  ~WriteCursors();
  WriteCursors(const WriteCursors&) = delete;
  WriteCursors& operator=(const WriteCursors&) = delete;
  MDB_cursor* Cursor(MDB_dbi dbi);

 private:
  MDB_txn* txn_;
  std::vector<MDB_cursor*> opened_;
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_REQUEST_H
