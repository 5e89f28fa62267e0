// Cursors over a file as one request reads it: the entries of a snapshot,
// merged with the changes of the client's transaction (changes.h).
//
// An index cursor walks (key, address) pairs in the index's order: keys as
// LMDB orders them (memcmp, a shorter key first), then addresses, which is
// also how LMDB orders the addresses of one key in a duplicate index. The
// snapshot's entries of records the transaction changed are skipped, and the
// overlay's entries (those records as they are now) are merged in. Without
// changes every move is one LMDB cursor operation.
//
// Positioning: First/Last, and the four seeks relative to a pair: the first
// entry at or after (GE), after (GT), the last at or before (LE), before
// (LT). Next and Prev move from the current entry; after a move in the other
// direction they seek afresh from it, so they are correct in any order. The
// key a cursor gives points into the map or into the overlay and is valid
// until the next move.
#ifndef CORVANE_ENGINE_CURSORS_H
#define CORVANE_ENGINE_CURSORS_H

#include <lmdb.h>

#include <cstdint>
#include <map>
#include <string>

#include "transactions/changes.h"

namespace corvane::engine {

class IndexCursor {
 public:
  IndexCursor() = default;
  // `changes` and `overlay` may be null (no changes to merge).
  IndexCursor(MDB_cursor* base, bool duplicates, const FileChanges* changes, const IndexEntries* overlay);

  MDB_cursor* base() const { return base_; }
  bool First();
  bool Last();
  bool SeekGE(const std::string& key, uint32_t address);
  bool SeekGT(const std::string& key, uint32_t address);
  bool SeekLE(const std::string& key, uint32_t address);
  bool SeekLT(const std::string& key, uint32_t address);
  bool Next();
  bool Prev();
  // Only while positioned: a true result of the last move.
  MDB_val key() const;
  uint32_t address() const;
  // Without changes to merge: takes the entry the LMDB cursor stands on (left
  // there by an earlier request in the same snapshot) as the current one, so
  // that Next and Prev step from it. false when merging or not positioned.
  bool AdoptBase();
  // The same followed by Next (forward) or Prev, without reading the entry
  // the LMDB cursor stands on first: one LMDB call. `found` tells the move's
  // outcome; false (nothing done) when merging.
  bool StepFromBase(bool forward, bool& found);
  // Whether the LMDB cursor stands on the current entry, so that a later
  // request may adopt it.
  bool OnBase() const { return !Merged() && source_ == Source::kBase; }

 private:
  enum class Source : uint8_t { kNone, kBase, kOverlay };
  bool Merged() const { return merged_; }
  bool BaseGet(MDB_cursor_op op);
  bool BaseSkip(bool forward, bool valid);  // past entries of changed records
  bool BaseSeekGE(const std::string& key, uint32_t address);
  bool BaseSeekLE(const std::string& key, uint32_t address, bool inclusive);
  bool Pick(bool forward);
  bool Remember(bool found);

  MDB_cursor* base_ = nullptr;
  bool duplicates_ = false;
  bool merged_ = false;
  const FileChanges* changes_ = nullptr;
  const IndexEntries* overlay_ = nullptr;
  MDB_val baseKey_{}, baseValue_{};
  bool baseValid_ = false;
  IndexEntries::const_iterator item_{};
  bool itemValid_ = false;
  Source source_ = Source::kNone;
  bool forward_ = true;
  std::string currentKey_;  // the current entry, kept for a change of direction
  uint32_t currentAddress_ = 0;
};

// A cursor over the records in address order. `value` of an entry from the
// snapshot is the record as the file keeps it (sealed for an encrypted
// file); `Changed()` tells an overlay record, whose value is its plain bytes.
class RecordCursor {
 public:
  RecordCursor() = default;
  RecordCursor(MDB_cursor* base, const FileChanges* changes);

  bool First();
  bool Last();
  bool SeekGE(uint32_t address);
  bool SeekLE(uint32_t address);
  bool Next();
  bool Prev();
  // As IndexCursor::AdoptBase: the record the LMDB cursor stands on becomes
  // the current one. false when merging or not positioned.
  bool AdoptBase();
  uint32_t address() const { return address_; }
  MDB_val value() const { return value_; }
  bool Changed() const { return source_ == Source::kOverlay; }

 private:
  enum class Source : uint8_t { kNone, kBase, kOverlay };
  using Records = std::map<uint32_t, RecordChange>;
  bool BaseGet(MDB_cursor_op op);
  bool BaseSkip(bool forward, bool valid);
  void ItemSkip(bool forward);
  bool Pick(bool forward);

  MDB_cursor* base_ = nullptr;
  bool merged_ = false;
  const Records* records_ = nullptr;
  MDB_val baseKey_{}, baseValue_{};
  bool baseValid_ = false;
  Records::const_iterator item_{};
  bool itemValid_ = false;
  Source source_ = Source::kNone;
  bool forward_ = true;
  uint32_t address_ = 0;
  MDB_val value_{};
};

// Seeks an LMDB index cursor to the first entry at or after (key, address):
// false when there is none.
bool SeekAtOrAfter(MDB_cursor* cursor, bool duplicates, const MDB_val& key, uint32_t address, MDB_val& foundKey,
                   MDB_val& foundValue);
inline bool SeekAtOrAfter(MDB_cursor* cursor, bool duplicates, const std::string& key, uint32_t address,
                          MDB_val& foundKey, MDB_val& foundValue) {
  return SeekAtOrAfter(cursor, duplicates, MDB_val{key.size(), const_cast<char*>(key.data())}, address, foundKey,
                       foundValue);
}

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_CURSORS_H
