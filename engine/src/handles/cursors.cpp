// Cursors merging a snapshot with a transaction's changes.
#include "handles/cursors.h"

#include <cstring>

#include "entry/request.h"

namespace corvane::engine {

namespace {

// LMDB's order of keys (memcmp, then the shorter first), then addresses.
int Compare(const void* a, size_t aSize, uint32_t aAddress, const void* b, size_t bSize, uint32_t bAddress) {
  // "AB" against "ABC" compares two common bytes, finds them equal and puts the shorter key first.
  // The merge is right only while this agrees with the order in which LMDB walks the snapshot.
  const size_t common = aSize < bSize ? aSize : bSize;
  const int bytes = common == 0 ? 0 : std::memcmp(a, b, common);
  if (bytes != 0) return bytes;
  if (aSize != bSize) return aSize < bSize ? -1 : 1;
  // Compared rather than subtracted, since the difference of two unsigned addresses would wrap and
  // lose its sign.
  if (aAddress != bAddress) return aAddress < bAddress ? -1 : 1;
  return 0;
}

bool Equal(const MDB_val& a, const MDB_val& b) {
  return a.mv_size == b.mv_size && (b.mv_size == 0 || std::memcmp(a.mv_data, b.mv_data, b.mv_size) == 0);
}

bool Equal(const MDB_val& a, const std::string& b) { return Equal(a, MDB_val{b.size(), const_cast<char*>(b.data())}); }

}  // namespace

// MDB_SET_RANGE finds the key alone; the address is settled afterwards, among the key's duplicates
// or against its single value. On success the found key and value point into the map, not at the
// caller's key or at the local target.
bool SeekAtOrAfter(MDB_cursor* cursor, bool duplicates, const MDB_val& key, uint32_t address, MDB_val& foundKey,
                   MDB_val& foundValue) {
  uint8_t target[4];
  StoreAddress(target, address);
  foundKey = key;
  if (mdb_cursor_get(cursor, &foundKey, &foundValue, MDB_SET_RANGE) != 0) return false;
  // A later key is already past the pair, whatever its address.
  if (!Equal(foundKey, key)) return true;
  if (duplicates) {
    MDB_val k = key;
    MDB_val v{4, target};
    // LMDB leaves the key it was given in `k`: the key comes from the map
    // instead, so that it outlives the caller's.
    if (mdb_cursor_get(cursor, &k, &v, MDB_GET_BOTH_RANGE) == 0) {
      return mdb_cursor_get(cursor, &foundKey, &foundValue, MDB_GET_CURRENT) == 0;
    }
    // The key exists but all its addresses are smaller, so the answer is the first entry of the
    // next key. The failed range lookup is followed by a fresh seek to the key, so that
    // MDB_NEXT_NODUP has a known place to leave from.
    foundKey = key;
    if (mdb_cursor_get(cursor, &foundKey, &foundValue, MDB_SET_KEY) != 0) return false;
    return mdb_cursor_get(cursor, &foundKey, &foundValue, MDB_NEXT_NODUP) == 0;
  }
  // Without duplicates a key has one address. If 7 is stored and 9 is wanted, the entry lies
  // before the pair and the next key is the answer. The byte comparison needs stored addresses to
  // sort as their numbers do.
  if (std::memcmp(foundValue.mv_data, target, 4) >= 0) return true;
  return mdb_cursor_get(cursor, &foundKey, &foundValue, MDB_NEXT) == 0;
}

// ---------------------------------------------------------------------------
// Index cursor

IndexCursor::IndexCursor(MDB_cursor* base, bool duplicates, const FileChanges* changes, const IndexEntries* overlay)
    : base_(base),
      duplicates_(duplicates),
      merged_(changes != nullptr && !changes->records().empty()),
      changes_(changes),
      overlay_(overlay) {
  // The seeks, First and Last dereference the overlay whenever merging is on.
  if (merged_ && overlay_ == nullptr) merged_ = false;  // a caller's mistake: read the file alone
}

MDB_val IndexCursor::key() const {
  // The source decides, not the validity flags: while merging, both sides may hold a valid entry
  // and only one of them is current.
  if (source_ == Source::kOverlay) return MDB_val{item_->first.size(), const_cast<char*>(item_->first.data())};
  return baseKey_;
}

uint32_t IndexCursor::address() const {
  return source_ == Source::kOverlay ? item_->second : LoadAddress(baseValue_.mv_data);
}

bool IndexCursor::BaseGet(MDB_cursor_op op) {
  baseValid_ = mdb_cursor_get(base_, &baseKey_, &baseValue_, op) == 0;
  return baseValid_;
}

bool IndexCursor::BaseSkip(bool forward, bool valid) {
  baseValid_ = valid;
  // A changed record's snapshot entries may be out of date; its present ones come from the
  // overlay. Skipping goes the way of the move, so it stops at the nearest unchanged record. When
  // the move before it failed, the old value is not looked at.
  while (baseValid_ && changes_->Changed(LoadAddress(baseValue_.mv_data))) {
    BaseGet(forward ? MDB_NEXT : MDB_PREV);
  }
  return baseValid_;
}

bool IndexCursor::BaseSeekGE(const std::string& key, uint32_t address) {
  baseValid_ = SeekAtOrAfter(base_, duplicates_, key, address, baseKey_, baseValue_);
  return baseValid_;
}

// The last entry at or before (inclusive) or before (key, address).
bool IndexCursor::BaseSeekLE(const std::string& key, uint32_t address, bool inclusive) {
  // With (A,1), (A,5) and (B,2), a seek to (A,3) lands on (A,5) and steps back to (A,1). If
  // nothing lies at or after the pair, the last entry of the index is the one before it.
  if (!BaseSeekGE(key, address)) return BaseGet(MDB_LAST);
  if (inclusive && Equal(baseKey_, key) && LoadAddress(baseValue_.mv_data) == address) return true;
  return BaseGet(MDB_PREV);
}

// The current entry: the nearer of the snapshot's and the overlay's in the
// direction of the move.
bool IndexCursor::Pick(bool forward) {
  forward_ = forward;
  if (!baseValid_ && !itemValid_) {
    source_ = Source::kNone;
    return false;
  }
  if (!itemValid_) {
    source_ = Source::kBase;
  } else if (!baseValid_) {
    source_ = Source::kOverlay;
  } else {
    const int order = Compare(baseKey_.mv_data, baseKey_.mv_size, LoadAddress(baseValue_.mv_data), item_->first.data(),
                              item_->first.size(), item_->second);
    // Forward takes the smaller entry, backward the larger. With (K,5) in the snapshot and (K,7)
    // in the overlay, forward gives 5 and backward gives 7. The side not taken keeps its place for
    // the next move.
    source_ = (order < 0) == forward ? Source::kBase : Source::kOverlay;
  }
  return true;
}

// Keeps a copy of the current pair for Next and Prev to seek from when the direction turns.
// Without merging no copy is needed, because the LMDB cursor itself stands on the current entry
// and can step either way.
bool IndexCursor::Remember(bool found) {
  if (found && merged_) {
    const MDB_val current = key();
    currentKey_.assign(static_cast<const char*>(current.mv_data), current.mv_size);
    currentAddress_ = address();
  }
  return found;
}

bool IndexCursor::AdoptBase() {
  if (merged_) return false;
  forward_ = true;
  source_ = BaseGet(MDB_GET_CURRENT) ? Source::kBase : Source::kNone;
  return source_ == Source::kBase;
}

bool IndexCursor::StepFromBase(bool forward, bool& found) {
  if (merged_) return false;
  forward_ = forward;
  // LMDB treats MDB_NEXT on a cursor that was never positioned as MDB_FIRST, and MDB_PREV as
  // MDB_LAST, so a found entry does not prove that the cursor stood anywhere before.
  source_ = BaseGet(forward ? MDB_NEXT : MDB_PREV) ? Source::kBase : Source::kNone;
  found = source_ == Source::kBase;
  return true;
}

bool IndexCursor::First() {
  if (!merged_) {
    source_ = BaseGet(MDB_FIRST) ? Source::kBase : Source::kNone;
    return source_ == Source::kBase;
  }
  BaseSkip(true, BaseGet(MDB_FIRST));
  item_ = overlay_->begin();
  itemValid_ = item_ != overlay_->end();
  return Remember(Pick(true));
}

bool IndexCursor::Last() {
  if (!merged_) {
    source_ = BaseGet(MDB_LAST) ? Source::kBase : Source::kNone;
    return source_ == Source::kBase;
  }
  BaseSkip(false, BaseGet(MDB_LAST));
  itemValid_ = !overlay_->empty();
  if (itemValid_) item_ = std::prev(overlay_->end());
  return Remember(Pick(false));
}

bool IndexCursor::SeekGE(const std::string& key, uint32_t address) {
  if (!merged_) {
    source_ = BaseSeekGE(key, address) ? Source::kBase : Source::kNone;
    return source_ == Source::kBase;
  }
  BaseSkip(true, BaseSeekGE(key, address));
  item_ = overlay_->lower_bound(IndexEntry{key, address});
  itemValid_ = item_ != overlay_->end();
  return Remember(Pick(true));
}

bool IndexCursor::SeekGT(const std::string& key, uint32_t address) {
  bool found = BaseSeekGE(key, address);
  // The exact pair has to be stepped over before changed records are skipped, because the skip may
  // move the cursor off it and the test would then miss.
  if (found && Equal(baseKey_, key) && LoadAddress(baseValue_.mv_data) == address) found = BaseGet(MDB_NEXT);
  if (!merged_) {
    source_ = found ? Source::kBase : Source::kNone;
    return found;
  }
  BaseSkip(true, found);
  item_ = overlay_->upper_bound(IndexEntry{key, address});
  itemValid_ = item_ != overlay_->end();
  return Remember(Pick(true));
}

bool IndexCursor::SeekLE(const std::string& key, uint32_t address) {
  const bool found = BaseSeekLE(key, address, true);
  if (!merged_) {
    source_ = found ? Source::kBase : Source::kNone;
    return found;
  }
  BaseSkip(false, found);
  // The entry before upper_bound may be the pair itself; SeekLT uses lower_bound to leave it out.
  // With (K,3) and (K,8) in the overlay, seeking (K,8) gives 8 here and 3 there.
  auto after = overlay_->upper_bound(IndexEntry{key, address});
  itemValid_ = after != overlay_->begin();
  if (itemValid_) item_ = std::prev(after);
  return Remember(Pick(false));
}

bool IndexCursor::SeekLT(const std::string& key, uint32_t address) {
  const bool found = BaseSeekLE(key, address, false);
  if (!merged_) {
    source_ = found ? Source::kBase : Source::kNone;
    return found;
  }
  BaseSkip(false, found);
  auto atOrAfter = overlay_->lower_bound(IndexEntry{key, address});
  itemValid_ = atOrAfter != overlay_->begin();
  if (itemValid_) item_ = std::prev(atOrAfter);
  return Remember(Pick(false));
}

bool IndexCursor::Next() {
  // Once a move has run off either end there is no current entry, and stepping back does not
  // revive it; the cursor has to be placed again.
  if (source_ == Source::kNone) return false;
  if (!merged_) {
    source_ = BaseGet(MDB_NEXT) ? Source::kBase : Source::kNone;
    return source_ == Source::kBase;
  }
  // The key is passed as a copy because the seek takes a reference and Remember overwrites
  // currentKey_ within the same call.
  if (!forward_) return SeekGT(std::string(currentKey_), currentAddress_);
  if (source_ == Source::kBase) {
    BaseSkip(true, BaseGet(MDB_NEXT));
  } else {
    ++item_;
    itemValid_ = item_ != overlay_->end();
  }
  return Remember(Pick(true));
}

bool IndexCursor::Prev() {
  if (source_ == Source::kNone) return false;
  if (!merged_) {
    source_ = BaseGet(MDB_PREV) ? Source::kBase : Source::kNone;
    return source_ == Source::kBase;
  }
  // After forward moves the other side already stands ahead. With 10 and 30 in the snapshot and 20
  // in the overlay, the cursor on 20 has its snapshot side at 30; stepping only the overlay back
  // would yield 30, while the fresh seek yields 10.
  if (forward_) return SeekLT(std::string(currentKey_), currentAddress_);
  if (source_ == Source::kBase) {
    BaseSkip(false, BaseGet(MDB_PREV));
  } else {
    itemValid_ = item_ != overlay_->begin();
    if (itemValid_) --item_;
  }
  return Remember(Pick(false));
}

// ---------------------------------------------------------------------------
// Record cursor

RecordCursor::RecordCursor(MDB_cursor* base, const FileChanges* changes)
    : base_(base),
      merged_(changes != nullptr && !changes->records().empty()),
      records_(changes != nullptr ? &changes->records() : nullptr) {}

bool RecordCursor::BaseGet(MDB_cursor_op op) {
  baseValid_ = mdb_cursor_get(base_, &baseKey_, &baseValue_, op) == 0;
  return baseValid_;
}

bool RecordCursor::BaseSkip(bool forward, bool valid) {
  baseValid_ = valid;
  // Deleted records are in the map too, so their snapshot versions are hidden here, and ItemSkip
  // keeps their overlay entries from being returned.
  while (baseValid_ && merged_ && records_->count(LoadAddress(baseKey_.mv_data)) != 0) {
    BaseGet(forward ? MDB_NEXT : MDB_PREV);
  }
  return baseValid_;
}

// Past the overlay's deleted records, in the direction given.
void RecordCursor::ItemSkip(bool forward) {
  while (itemValid_ && !item_->second.exists) {
    if (forward) {
      ++item_;
      itemValid_ = item_ != records_->end();
    } else if (item_ == records_->begin()) {
      // The first item has nothing before it, and decrementing begin() is undefined.
      itemValid_ = false;
    } else {
      --item_;
    }
  }
}

bool RecordCursor::Pick(bool forward) {
  forward_ = forward;
  if (!merged_) itemValid_ = false;
  if (!baseValid_ && !itemValid_) {
    source_ = Source::kNone;
    return false;
  }
  const uint32_t baseAddress = baseValid_ ? LoadAddress(baseKey_.mv_data) : 0;
  if (!itemValid_) {
    source_ = Source::kBase;
  } else if (!baseValid_) {
    source_ = Source::kOverlay;
  } else {
    // The addresses cannot be equal, since BaseSkip has passed over every snapshot record that is
    // also in the map.
    source_ = (baseAddress < item_->first) == forward ? Source::kBase : Source::kOverlay;
  }
  // The address is copied, but the value only points into the map or into the change's own bytes.
  if (source_ == Source::kBase) {
    address_ = baseAddress;
    value_ = baseValue_;
  } else {
    address_ = item_->first;
    value_ = MDB_val{item_->second.after.size(), const_cast<char*>(item_->second.after.data())};
  }
  return true;
}

bool RecordCursor::AdoptBase() {
  if (merged_) return false;
  forward_ = true;
  return BaseGet(MDB_GET_CURRENT) && Pick(true);
}

bool RecordCursor::First() {
  BaseSkip(true, BaseGet(MDB_FIRST));
  if (merged_) {
    item_ = records_->begin();
    itemValid_ = item_ != records_->end();
    ItemSkip(true);
  }
  return Pick(true);
}

bool RecordCursor::Last() {
  BaseSkip(false, BaseGet(MDB_LAST));
  if (merged_) {
    itemValid_ = !records_->empty();
    if (itemValid_) item_ = std::prev(records_->end());
    ItemSkip(false);
  }
  return Pick(false);
}

bool RecordCursor::SeekGE(uint32_t address) {
  uint8_t target[4];
  StoreAddress(target, address);
  // The key points at a local buffer only until LMDB replaces it with the one in the map. If the
  // seek fails it is left pointing there, but baseValid_ is then false and it is not read.
  baseKey_ = MDB_val{4, target};
  BaseSkip(true, BaseGet(MDB_SET_RANGE));
  if (merged_) {
    item_ = records_->lower_bound(address);
    itemValid_ = item_ != records_->end();
    ItemSkip(true);
  }
  return Pick(true);
}

bool RecordCursor::SeekLE(uint32_t address) {
  uint8_t target[4];
  StoreAddress(target, address);
  baseKey_ = MDB_val{4, target};
  bool found = BaseGet(MDB_SET_RANGE);
  // With records 4 and 9, a seek to 12 finds nothing at or after it and takes the last, 9; a seek
  // to 7 lands on 9 and steps back to 4.
  if (!found) {
    found = BaseGet(MDB_LAST);
  } else if (LoadAddress(baseKey_.mv_data) != address) {
    found = BaseGet(MDB_PREV);
  }
  BaseSkip(false, found);
  if (merged_) {
    auto after = records_->upper_bound(address);
    itemValid_ = after != records_->begin();
    if (itemValid_) item_ = std::prev(after);
    ItemSkip(false);
  }
  return Pick(false);
}

bool RecordCursor::Next() {
  if (source_ == Source::kNone) return false;
  if (!forward_) {
    // Adding one would wrap to 0 and start again at the first record. The cursor stays on its
    // record here, unlike after running off the end.
    if (address_ == 0xFFFFFFFFu) return false;
    return SeekGE(address_ + 1);
  }
  if (source_ == Source::kBase) {
    BaseSkip(true, BaseGet(MDB_NEXT));
  } else {
    ++item_;
    itemValid_ = item_ != records_->end();
    ItemSkip(true);
  }
  return Pick(true);
}

bool RecordCursor::Prev() {
  if (source_ == Source::kNone) return false;
  if (forward_) {
    // The same guard at the low end, where subtracting one would wrap to the highest address.
    if (address_ == 0) return false;
    return SeekLE(address_ - 1);
  }
  if (source_ == Source::kBase) {
    BaseSkip(false, BaseGet(MDB_PREV));
  } else {
    // Tested before the decrement; ItemSkip then carries on backward past deleted records.
    itemValid_ = item_ != records_->begin();
    if (itemValid_) --item_;
    ItemSkip(false);
  }
  return Pick(false);
}

}  // namespace corvane::engine
