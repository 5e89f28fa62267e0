// Retrieval along an index, steps in address order, get position and get
// direct. Every retrieval reads through the handle's reused read
// transaction and cursors: no allocation per request once they exist.
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/engine_formats.h"
#include "operations.h"
#include "statuses.h"

namespace corvane::engine {

namespace {

// The lengths are compared first, so memcmp never reads past the shorter of the two, and a key
// that is only a prefix of the other does not count as equal.
bool Equal(const MDB_val& a, const std::string& b) {
  return a.mv_size == b.size() && std::memcmp(a.mv_data, b.data(), b.size()) == 0;
}

}  // namespace

// Moves the cursor to the first entry at or after (key, address); false
// when there is none.
bool SeekAtOrAfter(MDB_cursor* cursor, bool duplicates, const std::string& key, uint32_t address,
                   MDB_val& foundKey, MDB_val& foundValue) {
  uint8_t target[4];
  StoreAddress(target, address);
  foundKey = MDB_val{key.size(), const_cast<char*>(key.data())};
  // MDB_SET_RANGE looks at the key alone. If it lands on a later key, that entry is already after
  // (key, address) whatever its address, so only an exact key match needs the address compared.
  if (mdb_cursor_get(cursor, &foundKey, &foundValue, MDB_SET_RANGE) != 0) return false;
  if (!Equal(foundKey, key)) return true;
  if (duplicates) {
    MDB_val k{key.size(), const_cast<char*>(key.data())};
    MDB_val v{4, target};
    // Duplicates of one key are kept sorted by their stored address, so this finds the first one
    // at or after the target. With addresses 3 and 7 under the key, a target of 5 gives 7.
    if (mdb_cursor_get(cursor, &k, &v, MDB_GET_BOTH_RANGE) == 0) {
      foundKey = k;
      foundValue = v;
      return true;
    }
    // All addresses under this key are below the target (3 and 7, target 9). The failed search
    // leaves no place to rely on, so the cursor is put back on the key and then skips its
    // remaining duplicates to the next key's first entry.
    foundKey = MDB_val{key.size(), const_cast<char*>(key.data())};
    if (mdb_cursor_get(cursor, &foundKey, &foundValue, MDB_SET_KEY) != 0) return false;
    return mdb_cursor_get(cursor, &foundKey, &foundValue, MDB_NEXT_NODUP) == 0;
  }
  // A unique index holds one address per key: either it is at or after the target, or the answer
  // is the next key's entry.
  if (std::memcmp(foundValue.mv_data, target, 4) >= 0) return true;
  return mdb_cursor_get(cursor, &foundKey, &foundValue, MDB_NEXT) == 0;
}

// Tells a seek that landed on the wanted entry from one that landed beyond it because the entry is
// gone. The size is checked before the four address bytes are read.
bool IsEntry(const MDB_val& key, const MDB_val& value, const std::string& wantedKey, uint32_t address) {
  return Equal(key, wantedKey) && value.mv_size == 4 && LoadAddress(value.mv_data) == address;
}

// Places the record into the data buffer: 22 with its first bytes when it does not fit.
int32_t ReturnRecord(const MDB_val& record, Request& request) {
  if (request.keyOnly) {
    *request.dataLength = 0;
    return 0;
  }
  const uint32_t room = request.DataRoom();
  // A record of 100 bytes with room for 60 puts 60 bytes in the buffer, sets the length to 60 and
  // answers kDataLength. Callers still move the handle's position to that record. With no room the
  // copy is skipped, so the data pointer is not used.
  if (record.mv_size > room) {
    if (room > 0) std::memcpy(request.data, record.mv_data, room);
    *request.dataLength = room;
    return status::kDataLength;
  }
  std::memcpy(request.data, record.mv_data, record.mv_size);
  *request.dataLength = static_cast<uint32_t>(record.mv_size);
  return 0;
}

// The result points at the bytes as stored, in memory LMDB owns, and is good only while the
// transaction lasts. Callers pass it through PlainRecord before they read any field.
int32_t FetchRecord(MDB_txn* txn, const Environment& environment, uint32_t address, MDB_val& record) {
  uint8_t bytes[4];
  StoreAddress(bytes, address);
  MDB_val key{4, bytes};
  const int rc = mdb_get(txn, environment.records, &key, &record);
  if (rc == MDB_NOTFOUND) return status::kInvalidRecordAddress;
  return StatusFromLmdb(rc);
}

namespace {

// Finds the entry a retrieval along an index lands on: 0, or 4 / 8 / 9.
// `onCurrent`: the cursor sits on the handle's current entry in this snapshot.
int32_t FindEntry(Handle& handle, const IndexDefinition& index, ReadView& view, MDB_cursor* cursor,
                  bool onCurrent, Request& request, MDB_val& key, MDB_val& value) {
  const bool dup = index.duplicates;
  auto get = [&](MDB_cursor_op op) { return mdb_cursor_get(cursor, &key, &value, op) == 0; };
  // Both lambdas write to the caller's key and value, so the last successful move is the answer.
  // MDB_SET_RANGE replaces key with the one found, which is why it is set from scratch before each
  // search.
  auto atSearchKey = [&]() {
    key = MDB_val{handle.scratch.size(), handle.scratch.data()};
    return get(MDB_SET_RANGE);
  };
  switch (request.base) {
    case op::kGetFirst:
      return get(MDB_FIRST) ? 0 : status::kEndOfFile;
    case op::kGetLast:
      return get(MDB_LAST) ? 0 : status::kEndOfFile;
    case op::kGetEqual:
      key = MDB_val{handle.scratch.size(), handle.scratch.data()};
      return get(MDB_SET_KEY) ? 0 : status::kKeyNotFound;
    case op::kGetGreaterOrEqual:
      return atSearchKey() ? 0 : status::kEndOfFile;
    case op::kGetGreater:
      // In keys 10, 20, 20, 30 a search for 20 lands on the first 20 and must skip both to reach
      // 30. A search for 15 lands on 20, which is already greater.
      if (!atSearchKey()) return status::kEndOfFile;
      if (!Equal(key, handle.scratch)) return 0;
      return get(dup ? MDB_NEXT_NODUP : MDB_NEXT) ? 0 : status::kEndOfFile;
    case op::kGetLessOrEqual:
      // With keys 10, 20, 20, 30: 40 finds nothing at or after it, so the last entry, 30, is the
      // answer; 20 takes its last duplicate; 25 lands on 30 and steps back to the second 20. On an
      // empty index MDB_LAST fails too, giving end of file.
      if (!atSearchKey()) return get(MDB_LAST) ? 0 : status::kEndOfFile;
      if (Equal(key, handle.scratch)) {
        if (dup) get(MDB_LAST_DUP);
        return 0;
      }
      return get(MDB_PREV) ? 0 : status::kEndOfFile;
    case op::kGetLess:
      if (!atSearchKey()) return get(MDB_LAST) ? 0 : status::kEndOfFile;
      // The search lands on the first duplicate of an equal key, so one step back always leaves
      // that key.
      return get(MDB_PREV) ? 0 : status::kEndOfFile;
    case op::kGetNext:
    case op::kGetPrevious: {
      if (!handle.positioned) return status::kPositionNotSet;
      // The cursor already stands on the current entry of this index, so a single move replaces
      // the search from the root.
      if (onCurrent && handle.index == index.number) {
        return get(request.base == op::kGetNext ? MDB_NEXT : MDB_PREV) ? 0 : status::kEndOfFile;
      }
      if (handle.index != index.number) {
        // Positioned along another index or none: continue from the
        // current record's place in this one.
        if (!handle.current) return status::kPositionNotSet;
        MDB_val record;
        // Changing index needs the record itself to build its key there, so a deleted record ends
        // the position. Staying on the same index needs only the saved key and address.
        if (FetchRecord(view.txn(), *handle.environment, handle.address, record) != 0) {
          return status::kPositionNotSet;
        }
        const int32_t opened = PlainRecord(handle, view.txn(), handle.address, record);
        if (opened != 0) return opened;
        // Key and index change together, before the seek, so the handle stays on the new index
        // even if the answer is end of file.
        EncodeRecordKey(index, static_cast<const uint8_t*>(record.mv_data), handle.key);
        handle.index = index.number;
      }
      // Take entries (K,3), (K,7), (M,2) with (K,3) current. If it is still there, the seek lands
      // on it and next moves on to (K,7); if it was deleted, the seek lands on (K,7), which must
      // be returned without another move.
      const bool found = SeekAtOrAfter(cursor, dup, handle.key, handle.address, key, value);
      if (request.base == op::kGetNext) {
        if (!found) return status::kEndOfFile;
        if (IsEntry(key, value, handle.key, handle.address)) return get(MDB_NEXT) ? 0 : status::kEndOfFile;
        return 0;
      }
      // Previous needs no such test: one step back from the current entry, or from the one after
      // its old place, gives the same predecessor. If nothing follows that place, the predecessor
      // is the last entry.
      if (!found) return get(MDB_LAST) ? 0 : status::kEndOfFile;
      return get(MDB_PREV) ? 0 : status::kEndOfFile;
    }
    default:
      return status::kInvalidFunction;
  }
}

}  // namespace

int32_t RetrieveAlongIndex(Handle& handle, Transaction* transaction, Request& request) {
  // The view first: opening it adopts an index change made elsewhere.
  ReadView view(handle, transaction);
  int32_t result = view.Open();
  if (result != 0) return result;
  const auto& definition = handle.Definition();
  const IndexDefinition* index = definition->FindIndex(request.keyNumber);
  if (index == nullptr) return status::kInvalidIndex;
  const bool keyed = request.base == op::kGetEqual || request.base == op::kGetGreater ||
                     request.base == op::kGetGreaterOrEqual || request.base == op::kGetLess ||
                     request.base == op::kGetLessOrEqual;
  if (keyed) {
    // Checked before BuildSearchKey is handed the client's key buffer, which has to hold the
    // index's full key length.
    if (request.KeyRoom() < index->keyBytes) return status::kKeyBufferTooShort;
    BuildSearchKey(*index, request.key, handle.scratch);
  }
  // Taken before the epoch is cleared below. An early return from here on leaves the epoch at 0,
  // and only a completed retrieval marks the cursor again.
  MDB_cursor* const stepping = view.SteppingCursor();
  handle.steppingEpoch = 0;  // until this retrieval has positioned the cursor
  MDB_cursor* cursor = view.Cursor(index->dbi);
  if (cursor == nullptr) return status::kInvalidIndex;  // dropped by another process
  MDB_val key, value;
  result = FindEntry(handle, *index, view, cursor, stepping == cursor, request, key, value);
  if (result != 0) return result;
  const uint32_t address = LoadAddress(value.mv_data);
  MDB_val record;
  result = FetchRecord(view.txn(), *handle.environment, address, record);
  if (result != 0) return status::kInputOutput;  // an index entry without its record
  result = PlainRecord(handle, view.txn(), address, record);
  if (result == 0) result = CheckIndexedRecord(handle, *index, key, record);
  if (result != 0) return result;
  // A record cut short still becomes the current one, so the client can go on stepping after
  // kDataLength.
  const int32_t returned = ReturnRecord(record, request);
  PositionOn(handle, *definition, index->number, address, static_cast<const uint8_t*>(record.mv_data), request);
  view.SetSteppingCursor(cursor);
  return returned;
}

int32_t StepWithoutIndex(Handle& handle, Transaction* transaction, Request& request) {
  ReadView view(handle, transaction);
  int32_t result = view.Open();
  if (result != 0) return result;
  MDB_cursor* cursor = view.Cursor(handle.environment->records);
  if (cursor == nullptr) return status::kInputOutput;
  MDB_val key, value;
  auto get = [&](MDB_cursor_op op) { return mdb_cursor_get(cursor, &key, &value, op) == 0; };
  bool found = false;
  uint8_t target[4];
  StoreAddress(target, handle.address);
  switch (request.base) {
    case op::kStepFirst: found = get(MDB_FIRST); break;
    case op::kStepLast: found = get(MDB_LAST); break;
    case op::kStepNext:
    case op::kStepPrevious: {
      if (!handle.positioned) return status::kPositionNotSet;
      key = MDB_val{4, target};
      const bool atOrAfter = get(MDB_SET_RANGE);
      if (request.base == op::kStepNext) {
        // With addresses 3, 7, 9 and 7 current, the search lands on 7 and moves to 9; if 7 was
        // deleted it lands on 9, which is already the next.
        found = atOrAfter && (LoadAddress(key.mv_data) != handle.address || get(MDB_NEXT));
      } else {
        found = atOrAfter ? get(MDB_PREV) : get(MDB_LAST);
      }
      break;
    }
    default: return status::kInvalidFunction;
  }
  if (!found) return status::kEndOfFile;
  const uint32_t address = LoadAddress(key.mv_data);
  result = PlainRecord(handle, view.txn(), address, value);
  if (result != 0) return result;
  const int32_t returned = ReturnRecord(value, request);
  handle.positioned = true;
  handle.current = true;
  // No index and no key: a later next or previous along an index first builds the key from this
  // record.
  handle.index = -1;
  handle.address = address;
  handle.key.clear();
  return returned;
}

int32_t GetPosition(Handle& handle, Request& request) {
  // Needs a current record, not just a position. The address comes from the handle without reading
  // the file.
  if (!handle.current) return status::kPositionNotSet;
  if (request.DataRoom() < position_form::kPositionSize) return status::kDataLength;
  StoreU32(request.data, position_form::kValue, handle.address);
  *request.dataLength = position_form::kPositionSize;
  return 0;
}

int32_t GetDirect(Handle& handle, Transaction* transaction, Request& request) {
  if (request.DataRoom() < position_form::kPositionSize) return status::kDataLength;
  ReadView view(handle, transaction);
  int32_t result = view.Open();
  if (result != 0) return result;
  const auto& definition = handle.Definition();
  if (request.keyNumber != -1 && definition->FindIndex(request.keyNumber) == nullptr) {
    return status::kInvalidIndex;
  }
  // The data buffer carries the address in and the record out, so the address has to be read
  // before ReturnRecord overwrites it.
  const uint32_t address = LoadU32(request.data, position_form::kValue);
  MDB_val record;
  result = FetchRecord(view.txn(), *handle.environment, address, record);
  if (result == 0) result = PlainRecord(handle, view.txn(), address, record);
  if (result != 0) return result;
  const int32_t returned = ReturnRecord(record, request);
  // The key number given, or -1 for none, becomes the index that later steps continue along.
  PositionOn(handle, *definition, request.keyNumber, address, static_cast<const uint8_t*>(record.mv_data),
             request);
  return returned;
}

}  // namespace corvane::engine
