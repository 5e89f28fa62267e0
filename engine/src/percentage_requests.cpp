// Percentages and fractions on a file: the record at a percentage or
// fraction (operation 44) and the percentage or fraction of a record given
// its address (operation 45), along an index (key number = the index) or in
// address order (key number -1). The scale and the rounding are the
// percentage module's.
//
// Cost. LMDB keeps no ranks, so a rank is found by walking: operation 44
// walks from the nearer end of the ordering to the rank; operation 45 walks
// from the record towards both ends at once and stops at the first end
// reached. Both take at most half the entries in steps of a cursor (the
// counts come from the sub-database's own entry count, at no cost).
#include "operations.h"
#include "percentage.h"
#include "statuses.h"

namespace corvane::engine {

namespace {

// The ordering a request names: an index, or null for address order; false
// for a key number that names no index.
bool Ordering(const FileDefinition& definition, int32_t keyNumber, const IndexDefinition*& index) {
  index = nullptr;
  if (keyNumber == -1) return true;
  index = definition.FindIndex(keyNumber);
  return index != nullptr;
}

uint32_t EntryCount(MDB_txn* txn, MDB_dbi dbi) {
  MDB_stat stat;
  if (mdb_stat(txn, dbi, &stat) != 0) return 0;
  return stat.ms_entries > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(stat.ms_entries);
}

// The rank of the entry a cursor is on among `count` entries: steps a copy
// backwards and the cursor forwards until one of them leaves the ordering.
int32_t RankOfEntry(MDB_txn* txn, MDB_dbi dbi, MDB_cursor* cursor, uint32_t count, uint32_t& rank) {
  MDB_cursor* back = nullptr;
  if (mdb_cursor_open(txn, dbi, &back) != 0) return status::kInputOutput;
  MDB_val key, value;
  int32_t result = status::kInputOutput;
  if (mdb_cursor_get(cursor, &key, &value, MDB_GET_CURRENT) == 0) {
    MDB_val k = key, v = value;
    // Placed on the very same entry: the data too for duplicate keys.
    int rc = mdb_cursor_get(back, &k, &v, MDB_GET_BOTH);
    if (rc != 0) rc = mdb_cursor_get(back, &k, &v, MDB_SET_KEY);
    if (rc == 0) {
      for (uint32_t steps = 0; steps < count; ++steps) {
        if (mdb_cursor_get(back, &key, &value, MDB_PREV) != 0) {
          rank = steps;
          result = 0;
          break;
        }
        if (mdb_cursor_get(cursor, &key, &value, MDB_NEXT) != 0) {
          rank = count - 1 - steps;
          result = 0;
          break;
        }
      }
    }
  }
  mdb_cursor_close(back);
  return result;
}

}  // namespace

int32_t GetByPercentage(Handle& handle, Transaction* transaction, Request& request) {
  // The view first, so the definition follows index changes of other processes.
  ReadView view(handle, transaction);
  int32_t result = view.Open();
  if (result != 0) return result;
  const auto& definition = handle.Definition();
  const IndexDefinition* index = nullptr;
  if (!Ordering(*definition, request.keyNumber, index)) return status::kInvalidIndex;
  PositionForm form;
  result = ParsePositionForm(request.data, request.DataRoom(), form);
  if (result != 0) {
    *request.dataLength = 0;  // no record is returned
    return result;
  }
  const MDB_dbi dbi = index != nullptr ? index->dbi : handle.environment->records;
  MDB_cursor* cursor = view.Cursor(dbi);
  if (cursor == nullptr) return index != nullptr ? status::kInvalidIndex : status::kInputOutput;
  // The walk moves the handle's cursor: a later next or previous must seek
  // by key instead of stepping it.
  handle.steppingEpoch = 0;
  const uint32_t count = EntryCount(view.txn(), dbi);
  uint32_t rank = 0;
  result = RankAtForm(form, count, rank);
  if (result != 0) {
    *request.dataLength = 0;  // no record is returned
    return result;
  }

  // From the nearer end.
  MDB_val key, value;
  const bool fromFirst = rank <= (count - 1) / 2;
  uint32_t steps = fromFirst ? rank : count - 1 - rank;
  bool found = mdb_cursor_get(cursor, &key, &value, fromFirst ? MDB_FIRST : MDB_LAST) == 0;
  while (found && steps-- > 0) found = mdb_cursor_get(cursor, &key, &value, fromFirst ? MDB_NEXT : MDB_PREV) == 0;
  if (!found) return status::kEndOfFile;  // the file shrank under a write of this client

  const uint32_t address = LoadAddress(index != nullptr ? value.mv_data : key.mv_data);
  MDB_val record = value;
  if (index != nullptr && FetchRecord(view.txn(), *handle.environment, address, record) != 0) {
    return status::kInputOutput;  // an index entry without its record
  }
  result = PlainRecord(handle, view.txn(), address, record);
  if (result == 0 && index != nullptr) result = CheckIndexedRecord(handle, *index, key, record);
  if (result != 0) return result;
  const int32_t returned = ReturnRecord(record, request);
  PositionOn(handle, *definition, index != nullptr ? index->number : -1, address,
             static_cast<const uint8_t*>(record.mv_data), request);
  return returned;
}

int32_t FindPercentage(Handle& handle, Transaction* transaction, Request& request) {
  // The view first, so the definition follows index changes of other processes.
  ReadView view(handle, transaction);
  int32_t result = view.Open();
  if (result != 0) return result;
  const auto& definition = handle.Definition();
  const IndexDefinition* index = nullptr;
  if (!Ordering(*definition, request.keyNumber, index)) return status::kInvalidIndex;
  PositionForm form;
  result = ParsePositionForm(request.data, request.DataRoom(), form);
  if (result != 0) return result;
  const uint32_t address = form.value;
  MDB_val record;
  result = FetchRecord(view.txn(), *handle.environment, address, record);
  if (result == 0) result = PlainRecord(handle, view.txn(), address, record);
  if (result != 0) return result;
  const MDB_dbi dbi = index != nullptr ? index->dbi : handle.environment->records;
  MDB_cursor* cursor = view.Cursor(dbi);
  if (cursor == nullptr) return index != nullptr ? status::kInvalidIndex : status::kInputOutput;
  handle.steppingEpoch = 0;  // the rank walk moves the handle's cursor

  // Place the cursor on the record's own entry.
  MDB_val key, value;
  if (index != nullptr) {
    // A record whose null values keep it out of the index has no place on it.
    if (!BuildRecordKey(*index, static_cast<const uint8_t*>(record.mv_data), handle.scratch)) {
      return status::kKeyNotFound;
    }
    if (!SeekAtOrAfter(cursor, index->duplicates, handle.scratch, address, key, value) ||
        !IsEntry(key, value, handle.scratch, address)) {
      return status::kInputOutput;  // a record without its index entry
    }
  } else {
    uint8_t target[4];
    StoreAddress(target, address);
    key = MDB_val{4, target};
    if (mdb_cursor_get(cursor, &key, &value, MDB_SET_KEY) != 0) return status::kInputOutput;
  }
  uint32_t rank = 0;
  result = RankOfEntry(view.txn(), dbi, cursor, EntryCount(view.txn(), dbi), rank);
  if (result != 0) return result;
  uint32_t scaled = 0;
  result = ValueOfRankInForm(form, rank, EntryCount(view.txn(), dbi), scaled);
  if (result != 0) return result;
  StorePositionValue(request.data, scaled);
  return 0;
}

}  // namespace corvane::engine
