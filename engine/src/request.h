// One engine request as EngineEntry received it, and the views a request
// reads its file through.
#ifndef CORVANE_ENGINE_REQUEST_H
#define CORVANE_ENGINE_REQUEST_H

#include <lmdb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <shared_mutex>
#include <vector>

#include "foundation/engine_formats.h"
#include "handles.h"
#include "transactions.h"

namespace corvane::engine {

struct Request {
  int32_t base = 0;  // operation without lock or key-only bias
  int32_t lockBias = 0;
  bool keyOnly = false;
  uint8_t* positionBlock = nullptr;
  uint8_t* data = nullptr;
  uint32_t* dataLength = nullptr;  // never null: EngineEntry substitutes a local
  uint8_t* key = nullptr;
  int32_t keyLength = 0;
  int32_t keyNumber = 0;
  ClientKey client{};

  // Bytes the engine may read from or write into the key buffer.
  size_t KeyRoom() const {
    return key == nullptr || keyLength <= 0 ? 0 : std::min<size_t>(keyLength, kKeyBufferSize);
  }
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

// The transaction a request reads through: the client's write transaction
// when its transaction has written this file, else the handle's own read
// transaction, renewed for the request and reset after it.
class ReadView {
 public:
  ReadView(Handle& handle, Transaction* transaction);
  ~ReadView();
  ReadView(const ReadView&) = delete;
  ReadView& operator=(const ReadView&) = delete;

  int32_t Open();
  MDB_txn* txn() const { return txn_; }
  MDB_cursor* Cursor(MDB_dbi dbi);  // null on failure
  // The index cursor left on the handle's current entry by the previous
  // retrieval in this same snapshot, or null; set after positioning.
  MDB_cursor* SteppingCursor() const;
  void SetSteppingCursor(MDB_cursor* cursor);

 private:
  Handle& handle_;
  MDB_txn* txn_ = nullptr;
  bool reading_ = false;
  std::shared_lock<std::shared_mutex> gate_;
  std::vector<MDB_cursor*> opened_;  // cursors on a write transaction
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
