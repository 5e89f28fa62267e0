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
#include <cstring>
#include <string>

#include "entry/operations.h"
#include "requests/percentage.h"
#include "protocol/statuses.h"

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

// A walk along an index or the records in address order, merged with the
// client's changes.
class Walk {
 public:
  Walk(ReadView& view, MDB_cursor* base, const IndexDefinition* index) : index_(index) {
    if (index != nullptr) {
      entries_ = view.Index(*index, base);
    } else {
      records_ = view.Records(base);
    }
  }
  bool First() { return index_ != nullptr ? entries_.First() : records_.First(); }
  bool Last() { return index_ != nullptr ? entries_.Last() : records_.Last(); }
  bool Next() { return index_ != nullptr ? entries_.Next() : records_.Next(); }
  bool Prev() { return index_ != nullptr ? entries_.Prev() : records_.Prev(); }
  bool SeekGE(const std::string& key, uint32_t address) {
    return index_ != nullptr ? entries_.SeekGE(key, address) : records_.SeekGE(address);
  }
  uint32_t address() const { return index_ != nullptr ? entries_.address() : records_.address(); }
  MDB_val key() const { return entries_.key(); }
  IndexCursor& entries() { return entries_; }
  RecordCursor& records() { return records_; }

 private:
  const IndexDefinition* index_;
  IndexCursor entries_;
  RecordCursor records_;
};

uint32_t EntryCount(ReadView& view, const IndexDefinition* index) {
  return index != nullptr ? view.EntryCount(*index) : view.RecordCount();
}

}  // namespace

int32_t GetByPercentage(Handle& handle, Transaction* transaction, Request& request) {
  // The view first, so the definition follows index changes of other processes.
  ReadView view(handle, transaction, request.lockBias != 0);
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
  MDB_cursor* cursor = view.Cursor(index != nullptr ? index->dbi : handle.environment->records);
  if (cursor == nullptr) return index != nullptr ? status::kInvalidIndex : status::kInputOutput;
  // The walk moves the handle's cursor: a later next or previous must seek
  // by key instead of stepping it.
  handle.steppingEpoch = 0;
  const uint32_t count = EntryCount(view, index);
  uint32_t rank = 0;
  result = RankAtForm(form, count, rank);
  if (result != 0) {
    *request.dataLength = 0;  // no record is returned
    return result;
  }

  // From the nearer end.
  Walk walk(view, cursor, index);
  const bool fromFirst = rank <= (count - 1) / 2;
  uint32_t steps = fromFirst ? rank : count - 1 - rank;
  bool found = fromFirst ? walk.First() : walk.Last();
  while (found && steps-- > 0) found = fromFirst ? walk.Next() : walk.Prev();
  if (!found) return status::kEndOfFile;  // the file shrank under a write of this client

  const uint32_t address = walk.address();
  MDB_val record;
  result = index != nullptr ? view.IndexedRecord(*index, walk.entries(), record) : view.Record(walk.records(), record);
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
  result = view.Record(address, record);
  if (result != 0) return result;
  const MDB_dbi dbi = index != nullptr ? index->dbi : handle.environment->records;
  MDB_cursor* forward = view.Cursor(dbi);
  if (forward == nullptr) return index != nullptr ? status::kInvalidIndex : status::kInputOutput;
  handle.steppingEpoch = 0;  // the rank walk moves the handle's cursor
  // A second cursor for the walk backwards.
  MDB_cursor* backward = nullptr;
  if (mdb_cursor_open(view.txn(), dbi, &backward) != 0) return status::kInputOutput;
  struct Closer {
    MDB_cursor* cursor;
    ~Closer() { mdb_cursor_close(cursor); }
  } closer{backward};

  // Both walks start on the record's own entry.
  std::string key;
  if (index != nullptr) {
    // A record whose null values keep it out of the index has no place on it.
    if (!BuildRecordKey(*index, static_cast<const uint8_t*>(record.mv_data), key)) return status::kKeyNotFound;
  }
  Walk up(view, forward, index), down(view, backward, index);
  const auto onRecord = [&](Walk& walk) {
    if (!walk.SeekGE(key, address) || walk.address() != address) return false;
    if (index == nullptr) return true;
    const MDB_val at = walk.key();
    return at.mv_size == key.size() && std::memcmp(at.mv_data, key.data(), key.size()) == 0;
  };
  if (!onRecord(up) || !onRecord(down)) return status::kInputOutput;  // a record without its index entry
  // From the record towards both ends at once, to the nearer end.
  const uint32_t count = EntryCount(view, index);
  uint32_t rank = 0;
  result = status::kInputOutput;
  for (uint32_t steps = 0; steps < count; ++steps) {
    if (!down.Prev()) {
      rank = steps;
      result = 0;
      break;
    }
    if (!up.Next()) {
      rank = count - 1 - steps;
      result = 0;
      break;
    }
  }
  if (result != 0) return result;
  uint32_t scaled = 0;
  result = ValueOfRankInForm(form, rank, count, scaled);
  if (result != 0) return result;
  StorePositionValue(request.data, scaled);
  return 0;
}

}  // namespace corvane::engine
