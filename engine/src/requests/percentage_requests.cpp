// Percentages and fractions on a file: the record at a percentage or
// fraction (operation 44) and the percentage or fraction of a record given
// its address (operation 45), along an index (key number = the index) or in
// address order (key number -1). The scale and the rounding are the
// percentage module's.
//
// Cost. A file that keeps ranks (format 4, ranks.h) answers both from the
// counted tree of the ordering: a few look-ups and at most one bucket's walk,
// whatever the file's size. Inside a transaction the ranks count the
// snapshot; each record the transaction changed moves the answer by one
// where its old entry or its new one lies before it, found with one more
// rank look-up per change. Without ranks (an earlier format, or a tree that
// does not agree with its ordering) a rank is found by walking: operation 44
// walks from the nearer end of the ordering to the rank; operation 45 walks
// from the record towards both ends at once and stops at the first end
// reached. Both take at most half the entries in steps of a cursor (the
// counts come from the sub-database's own entry count, at no cost).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "entry/operations.h"
#include "protocol/statuses.h"
#include "requests/percentage.h"
#include "storage/ranks.h"

namespace corvane::engine {

namespace {

// The ordering a request names: an index, or null for address order; false
// for a key number that names no index.
bool NamedOrdering(const FileDefinition& definition, int32_t keyNumber, const IndexDefinition*& index) {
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

// ---------------------------------------------------------------------------
// Ranks from the file's counted trees.

// An ordering as a request reads it: the snapshot's entries, counted by the
// tree, and what the client's transaction changes in them.
class RankedOrdering {
 public:
  RankedOrdering(Handle& handle, ReadView& view, const IndexDefinition* index, MDB_cursor* cursor)
      : handle_(handle),
        view_(view),
        index_(index),
        ordering_(index != nullptr ? IndexOrdering(*index) : AddressOrdering(handle.environment->records)),
        reader_(view.txn(), handle.environment->ranks, ordering_, cursor) {}

  // Reads what the ranks need: 0, false in `usable` when the file keeps no
  // ranks, or the status of a record that does not open.
  int32_t Prepare(bool& usable) {
    usable = handle_.environment->ranks != 0;
    if (!usable) return 0;
    MDB_stat stat;
    if (mdb_stat(view_.txn(), ordering_.dbi, &stat) != 0 || stat.ms_entries > 0xFFFFFFFFu) {
      usable = false;
      return 0;
    }
    snapshot_ = static_cast<uint32_t>(stat.ms_entries);
    const FileChanges* changes = view_.changes();
    if (changes == nullptr) return 0;
    std::string key;
    for (const auto& [address, change] : changes->records()) {
      uint8_t bytes[4];
      StoreAddress(bytes, address);
      MDB_val recordKey{4, bytes}, value;
      const int rc = mdb_get(view_.txn(), handle_.environment->records, &recordKey, &value);
      if (rc != 0 && rc != MDB_NOTFOUND) return StatusFromLmdb(rc);
      if (rc == 0) {
        const int32_t opened = index_ != nullptr ? PlainRecord(handle_, view_.txn(), address, value) : 0;
        if (opened != 0) return opened;
        if (EntryOf(static_cast<const uint8_t*>(value.mv_data), address, key)) hidden_.push_back(key);
      }
      if (change.exists && EntryOf(reinterpret_cast<const uint8_t*>(change.after.data()), address, key)) {
        added_.push_back(key);
      }
    }
    std::sort(hidden_.begin(), hidden_.end());
    std::sort(added_.begin(), added_.end());
    return 0;
  }

  // The entries as the client sees them.
  uint32_t Count() const {
    return snapshot_ - static_cast<uint32_t>(hidden_.size()) + static_cast<uint32_t>(added_.size());
  }

  // The entry of a record (its bytes as the client sees them) in the
  // ordering, or false when its null values keep it out of the index.
  bool EntryOf(const uint8_t* record, uint32_t address, std::string& entry) const {
    if (index_ == nullptr) {
      entry = RankEntry(nullptr, 0, address);
      return true;
    }
    std::string key;
    if (!BuildRecordKey(*index_, record, key)) return false;
    entry = RankEntry(key.data(), key.size(), address);
    return true;
  }

  // The number of the client's entries before `entry`; `inSnapshot`: the
  // entry is one of the snapshot's. false when the tree cannot answer.
  bool Before(const std::string& entry, uint32_t& before, bool& inSnapshot) {
    uint32_t snapshotBefore = 0;
    if (!reader_.CountBefore(entry, snapshot_, snapshotBefore, inSnapshot)) return false;
    before = snapshotBefore - Below(hidden_, entry) + Below(added_, entry);
    return true;
  }

  // The entry of rank `rank` among the client's entries: the base cursor
  // on it (`onBase`), or `entry` when it is one the transaction changed.
  // false when the tree cannot answer.
  bool Find(uint32_t rank, bool& onBase, std::string& entry) {
    onBase = true;
    if (hidden_.empty() && added_.empty()) return reader_.Seek(rank, snapshot_);
    // The changes in order, added before hidden where the two are the same
    // entry (a changed record whose key stayed): a gap between two of them
    // holds only the snapshot's entries, whose rank follows from the
    // changes before the gap.
    uint32_t hiddenBefore = 0, addedBefore = 0;
    size_t h = 0, a = 0;
    while (h < hidden_.size() || a < added_.size()) {
      const bool isAdded = a < added_.size() && (h == hidden_.size() || added_[a] <= hidden_[h]);
      const std::string& at = isAdded ? added_[a] : hidden_[h];
      uint32_t snapshotBefore = 0;
      bool present = false;
      if (!reader_.CountBefore(at, snapshot_, snapshotBefore, present)) return false;
      const uint32_t before = snapshotBefore - hiddenBefore + addedBefore;  // the client's entries before it
      if (before > rank) break;                                             // in the gap before it
      if (isAdded && before == rank) {
        onBase = false;
        entry = at;
        return true;
      }
      if (isAdded) {
        ++addedBefore;
        ++a;
      } else {
        ++hiddenBefore;
        ++h;
      }
    }
    return reader_.Seek(rank + hiddenBefore - addedBefore, snapshot_);
  }

 private:
  static uint32_t Below(const std::vector<std::string>& entries, const std::string& entry) {
    return static_cast<uint32_t>(std::lower_bound(entries.begin(), entries.end(), entry) - entries.begin());
  }

  Handle& handle_;
  ReadView& view_;
  const IndexDefinition* index_;
  Ordering ordering_;
  RankReader reader_;
  uint32_t snapshot_ = 0;
  std::vector<std::string> hidden_;  // the snapshot's entries of the changed records
  std::vector<std::string> added_;   // the changed records' entries as they are now
};

// Puts `walk` on the entry of rank `rank` by the ranks: true, or false
// (walk untouched) when the ranks cannot answer.
bool PlaceByRank(RankedOrdering& ranked, Walk& walk, const IndexDefinition* index, MDB_cursor* base, uint32_t rank) {
  bool onBase = true;
  std::string entry;
  if (!ranked.Find(rank, onBase, entry)) return false;
  if (onBase && !(index != nullptr ? walk.entries().AdoptBase() : walk.records().AdoptBase())) {
    // Merging: the merged cursor is placed on the base cursor's entry.
    MDB_val key, value;
    if (mdb_cursor_get(base, &key, &value, MDB_GET_CURRENT) != 0) return false;
    entry = index != nullptr ? RankEntry(key.mv_data, key.mv_size, LoadAddress(value.mv_data))
                             : RankEntry(nullptr, 0, LoadAddress(key.mv_data));
    onBase = false;
  }
  if (onBase) return true;
  const size_t keyLength = entry.size() - 4;
  const uint32_t address = LoadAddress(entry.data() + keyLength);
  return walk.SeekGE(entry.substr(0, keyLength), address) && walk.address() == address;
}

}  // namespace

int32_t GetByPercentage(Handle& handle, Transaction* transaction, Request& request) {
  // The view first, so the definition follows index changes of other processes.
  ReadView view(handle, transaction, request.lockBias != 0);
  int32_t result = view.Open();
  if (result != 0) return result;
  const auto& definition = handle.Definition();
  const IndexDefinition* index = nullptr;
  if (!NamedOrdering(*definition, request.keyNumber, index)) return status::kInvalidIndex;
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
  handle.read.steppingEpoch = 0;
  RankedOrdering ranked(handle, view, index, cursor);
  bool usable = false;
  result = ranked.Prepare(usable);
  if (result != 0) return result;
  const uint32_t count = usable ? ranked.Count() : EntryCount(view, index);
  uint32_t rank = 0;
  result = RankAtForm(form, count, rank);
  if (result != 0) {
    *request.dataLength = 0;  // no record is returned
    return result;
  }

  Walk walk(view, cursor, index);
  if (!usable || !PlaceByRank(ranked, walk, index, cursor, rank)) {
    // From the nearer end.
    const bool fromFirst = rank <= (count - 1) / 2;
    uint32_t steps = fromFirst ? rank : count - 1 - rank;
    bool found = fromFirst ? walk.First() : walk.Last();
    while (found && steps-- > 0) found = fromFirst ? walk.Next() : walk.Prev();
    if (!found) return status::kEndOfFile;  // the file shrank under a write of this client
  }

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
  if (!NamedOrdering(*definition, request.keyNumber, index)) return status::kInvalidIndex;
  PositionForm form;
  result = ParsePositionForm(request.data, request.DataRoom(), form);
  if (result != 0) return result;
  const uint32_t address = form.value;
  MDB_val record;
  result = view.Record(address, record);
  if (result != 0) return result;
  // The record's key, before anything else is read (the record's bytes may
  // be the handle's buffer for an opened record).
  std::string key;
  if (index != nullptr) {
    // A record whose null values keep it out of the index has no place on it.
    if (!BuildRecordKey(*index, static_cast<const uint8_t*>(record.mv_data), key)) return status::kKeyNotFound;
  }
  const MDB_dbi dbi = index != nullptr ? index->dbi : handle.environment->records;
  MDB_cursor* forward = view.Cursor(dbi);
  if (forward == nullptr) return index != nullptr ? status::kInvalidIndex : status::kInputOutput;
  handle.read.steppingEpoch = 0;  // the rank look-up or walk moves the handle's cursor
  {
    RankedOrdering ranked(handle, view, index, forward);
    bool usable = false;
    result = ranked.Prepare(usable);
    if (result != 0) return result;
    uint32_t before = 0;
    bool inSnapshot = false;
    if (usable && ranked.Before(RankEntry(key.data(), key.size(), address), before, inSnapshot)) {
      // A record the client did not change is one of the snapshot's entries.
      const bool changed = view.changes() != nullptr && view.changes()->Changed(address);
      if (!changed && !inSnapshot) return status::kInputOutput;  // a record without its index entry
      uint32_t scaled = 0;
      result = ValueOfRankInForm(form, before, ranked.Count(), scaled);
      if (result != 0) return result;
      StorePositionValue(request.data, scaled);
      return 0;
    }
  }
  // A second cursor for the walk backwards.
  MDB_cursor* backward = nullptr;
  if (mdb_cursor_open(view.txn(), dbi, &backward) != 0) return status::kInputOutput;
  struct Closer {
    MDB_cursor* cursor;
    ~Closer() { mdb_cursor_close(cursor); }
  } closer{backward};

  // Both walks start on the record's own entry.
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
