// Retrieval along an index, steps in address order, get position and get
// direct. Every retrieval reads through the handle's reused read
// transaction and cursors: no allocation per request once they exist.
#include <cstring>

#include "entry/operations.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"

namespace corvane::engine {

namespace {

bool Equal(const MDB_val& a, const std::string& b) {
  return a.mv_size == b.size() && std::memcmp(a.mv_data, b.data(), b.size()) == 0;
}

constexpr uint32_t kLowestAddress = 0;
constexpr uint32_t kHighestAddress = 0xFFFFFFFFu;

}  // namespace

bool IsEntry(const MDB_val& key, uint32_t address, const std::string& wantedKey, uint32_t wantedAddress) {
  return Equal(key, wantedKey) && address == wantedAddress;
}

// Places the record into the data buffer: 22 with its first bytes when it does not fit.
int32_t ReturnRecord(const MDB_val& record, Request& request) {
  if (request.keyOnly) {
    *request.dataLength = 0;
    return 0;
  }
  const uint32_t room = request.DataRoom();
  if (record.mv_size > room) {
    if (room > 0) std::memcpy(request.data, record.mv_data, room);
    *request.dataLength = room;
    return status::kDataLength;
  }
  std::memcpy(request.data, record.mv_data, record.mv_size);
  *request.dataLength = static_cast<uint32_t>(record.mv_size);
  return 0;
}

int32_t ContinueAlongIndex(Handle& handle, const IndexDefinition& index, ReadView& view) {
  if (handle.position.index == index.number) return 0;
  // Positioned along another index or none: continue from the current
  // record's place in this one.
  if (!handle.position.current) return status::kPositionNotSet;
  MDB_val record;
  const int32_t found = view.Record(handle.position.address, record);
  if (found == status::kInvalidRecordAddress) return status::kPositionNotSet;
  if (found != 0) return found;
  EncodeRecordKey(index, static_cast<const uint8_t*>(record.mv_data), handle.position.key);
  handle.position.index = index.number;
  return 0;
}

namespace {

// Finds the entry a retrieval along an index lands on: 0, or 4 / 8 / 9.
// `onCurrent`: the LMDB cursor sits on the handle's current entry in this
// snapshot (and there are no changes to merge).
int32_t FindEntry(Handle& handle, const IndexDefinition& index, ReadView& view, IndexCursor& cursor, bool onCurrent,
                  Request& request) {
  const std::string& search = handle.buffers.key;
  switch (request.base) {
    case op::kGetFirst:
      return cursor.First() ? 0 : status::kEndOfFile;
    case op::kGetLast:
      return cursor.Last() ? 0 : status::kEndOfFile;
    case op::kGetEqual:
      return cursor.SeekGE(search, kLowestAddress) && Equal(cursor.key(), search) ? 0 : status::kKeyNotFound;
    case op::kGetGreaterOrEqual:
      return cursor.SeekGE(search, kLowestAddress) ? 0 : status::kEndOfFile;
    case op::kGetGreater:
      return cursor.SeekGT(search, kHighestAddress) ? 0 : status::kEndOfFile;
    case op::kGetLessOrEqual:
      return cursor.SeekLE(search, kHighestAddress) ? 0 : status::kEndOfFile;
    case op::kGetLess:
      return cursor.SeekLT(search, kLowestAddress) ? 0 : status::kEndOfFile;
    case op::kGetNext:
    case op::kGetPrevious: {
      if (!handle.position.positioned) return status::kPositionNotSet;
      const bool next = request.base == op::kGetNext;
      bool stepped = false;
      if (onCurrent && handle.position.index == index.number && cursor.StepFromBase(next, stepped)) {
        return stepped ? 0 : status::kEndOfFile;
      }
      const int32_t placed = ContinueAlongIndex(handle, index, view);
      if (placed != 0) return placed;
      // The entry after (before) the current one, whether or not the current
      // record is still there.
      const bool found = next ? cursor.SeekGT(handle.position.key, handle.position.address)
                              : cursor.SeekLT(handle.position.key, handle.position.address);
      return found ? 0 : status::kEndOfFile;
    }
    default:
      return status::kInvalidFunction;
  }
}

}  // namespace

int32_t RetrieveAlongIndex(Handle& handle, Transaction* transaction, Request& request) {
  // The view first: opening it adopts an index change made elsewhere.
  ReadView view(handle, transaction, request.lockBias != 0);
  int32_t result = view.Open();
  if (result != 0) return result;
  const auto& definition = handle.Definition();
  const IndexDefinition* index = definition->FindIndex(request.keyNumber);
  if (index == nullptr) return status::kInvalidIndex;
  const bool keyed = request.base == op::kGetEqual || request.base == op::kGetGreater ||
                     request.base == op::kGetGreaterOrEqual || request.base == op::kGetLess ||
                     request.base == op::kGetLessOrEqual;
  if (keyed) {
    if (request.KeyRoom() < index->keyBytes) return status::kKeyBufferTooShort;
    BuildSearchKey(*index, request.key, handle.buffers.key);
  }
  MDB_cursor* const stepping = view.SteppingCursor();
  handle.read.steppingEpoch = 0;  // until this retrieval has positioned the cursor
  if (request.base == op::kGetEqual && !index->duplicates && !view.Merging()) {
    // One key of a unique index and nothing to merge: the entry is the
    // key's, found as LMDB finds a key, without a cursor.
    MDB_val key{handle.buffers.key.size(), handle.buffers.key.data()}, value;
    const int rc = mdb_get(view.txn(), index->dbi, &key, &value);
    if (rc == MDB_NOTFOUND) return status::kKeyNotFound;
    if (rc != 0) return StatusFromLmdb(rc);
    if (value.mv_size != 4) return status::kInputOutput;
    const uint32_t address = LoadAddress(value.mv_data);
    MDB_val record;
    result = view.Record(address, record);
    if (result == status::kInvalidRecordAddress) return status::kInputOutput;  // an entry without its record
    if (result == 0) result = CheckIndexedRecord(handle, *index, key, record);
    if (result != 0) return result;
    const int32_t returned = ReturnRecord(record, request);
    PositionOn(handle, *definition, index->number, address, static_cast<const uint8_t*>(record.mv_data), request, &key);
    return returned;
  }
  // A search by key starts from the root: from the place an earlier request
  // left the cursor, LMDB would first compare the key with that page.
  MDB_cursor* base = view.Cursor(index->dbi, keyed);
  if (base == nullptr) return status::kInvalidIndex;  // dropped by another process
  IndexCursor cursor = view.Index(*index, base);
  result = FindEntry(handle, *index, view, cursor, stepping == base, request);
  if (result != 0) return result;
  const uint32_t address = cursor.address();
  const bool onBase = cursor.OnBase();
  MDB_val record;
  result = view.IndexedRecord(*index, cursor, record);
  if (result != 0) return result;
  const int32_t returned = ReturnRecord(record, request);
  // The entry's key is the record's: IndexedRecord checked it.
  const MDB_val entryKey = cursor.key();
  PositionOn(handle, *definition, index->number, address, static_cast<const uint8_t*>(record.mv_data), request,
             &entryKey);
  if (onBase) view.SetSteppingCursor(base);
  return returned;
}

int32_t StepWithoutIndex(Handle& handle, Transaction* transaction, Request& request) {
  ReadView view(handle, transaction, request.lockBias != 0);
  int32_t result = view.Open();
  if (result != 0) return result;
  MDB_cursor* base = view.Cursor(handle.environment->records);
  if (base == nullptr) return status::kInputOutput;
  RecordCursor cursor = view.Records(base);
  bool found = false;
  switch (request.base) {
    case op::kStepFirst:
      found = cursor.First();
      break;
    case op::kStepLast:
      found = cursor.Last();
      break;
    case op::kStepNext:
      if (!handle.position.positioned) return status::kPositionNotSet;
      found = handle.position.address != kHighestAddress && cursor.SeekGE(handle.position.address + 1);
      break;
    case op::kStepPrevious:
      if (!handle.position.positioned) return status::kPositionNotSet;
      found = handle.position.address != 0 && cursor.SeekLE(handle.position.address - 1);
      break;
    default:
      return status::kInvalidFunction;
  }
  if (!found) return status::kEndOfFile;
  const uint32_t address = cursor.address();
  MDB_val record;
  result = view.Record(cursor, record);
  if (result != 0) return result;
  const int32_t returned = ReturnRecord(record, request);
  handle.position.positioned = true;
  handle.position.current = true;
  handle.position.index = -1;
  handle.position.address = address;
  handle.position.key.clear();
  return returned;
}

int32_t GetPosition(Handle& handle, Request& request) {
  if (!handle.position.current) return status::kPositionNotSet;
  if (request.DataRoom() < position_form::kPositionSize) return status::kDataLength;
  StoreU32(request.data, position_form::kValue, handle.position.address);
  *request.dataLength = position_form::kPositionSize;
  return 0;
}

int32_t GetDirect(Handle& handle, Transaction* transaction, Request& request) {
  if (request.DataRoom() < position_form::kPositionSize) return status::kDataLength;
  ReadView view(handle, transaction, request.lockBias != 0);
  int32_t result = view.Open();
  if (result != 0) return result;
  const auto& definition = handle.Definition();
  if (request.keyNumber != -1 && definition->FindIndex(request.keyNumber) == nullptr) {
    return status::kInvalidIndex;
  }
  const uint32_t address = LoadU32(request.data, position_form::kValue);
  MDB_val record;
  result = view.Record(address, record);
  if (result != 0) return result;
  const int32_t returned = ReturnRecord(record, request);
  PositionOn(handle, *definition, request.keyNumber, address, static_cast<const uint8_t*>(record.mv_data), request);
  return returned;
}

}  // namespace corvane::engine
