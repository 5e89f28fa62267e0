// The changes a transaction has made to one file and not yet committed.
//
// A transaction writes nothing into the file until it ends: its inserts,
// updates and deletes are kept here, record by record, and every read of the
// client's merges them with what it reads from the file (cursors.h). A
// record the transaction changed is described whole: whether it was there
// before the first change and with which bytes (read under the
// transaction's lock on it, so nobody else changes it meanwhile), and
// whether it is there now and with which bytes. The commit writes the
// records and derives their index entries from those two states with the
// definition the file has at the commit, so an index another process
// created meanwhile is kept in step too.
//
// Reads along an index need the index entries of the changed records: the
// overlay of an index holds (key, address) of every changed record that
// exists, built when first asked for and kept in step with later changes.
// Entries of the file that belong to changed records are hidden by address,
// whatever key they have in the snapshot read: a record appears once, with
// its present bytes.
#ifndef CORVANE_ENGINE_CHANGES_H
#define CORVANE_ENGINE_CHANGES_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/file_definition.h"

namespace corvane::engine {

struct RecordChange {
  bool existed = false;      // in the file before the transaction changed it
  std::string before;        // its plain bytes then
  std::string beforeStored;  // and the bytes the file kept (the commit checks they are still there)
  bool exists = false;       // there now
  std::string after;         // its plain bytes now
  std::string stored;        // the bytes the file keeps for `after` (sealed for an encrypted file)
  uint64_t version = 0;      // the sealed `stored`'s version, kept beside it (0: none)
  // The keys of `after` on each index of `keyedBy`, in its order, and
  // whether its null values keep it out of each: made once by the write.
  const FileDefinition* keyedBy = nullptr;
  std::vector<std::string> keys;
  std::vector<bool> included;
};

// The key of a change's present bytes on the index at `position` of
// `definition`: false when its null values keep it out. `key` points at the
// change's own copy when it was made for this definition, else at `scratch`.
bool AfterKey(const RecordChange& change, const FileDefinition& definition, size_t position, std::string& scratch,
              const std::string*& key);

using IndexEntry = std::pair<std::string, uint32_t>;  // encoded key, address
using IndexEntries = std::set<IndexEntry>;

class FileChanges {
 public:
  bool empty() const { return records_.empty() && autoincrement_.empty(); }
  const std::map<uint32_t, RecordChange>& records() const { return records_; }
  const RecordChange* Find(uint32_t address) const;
  bool Changed(uint32_t address) const { return records_.count(address) != 0; }

  // The keys of a record's new bytes on every index of a definition, handed
  // to Insert and Replace so that reads and the commit need not make them
  // again (null: made when needed).
  struct Keys {
    const FileDefinition* definition = nullptr;
    std::vector<std::string> keys;
    std::vector<bool> included;
  };

  // A record inserted at a fresh address. `version`: the sealed record's
  // (0 for a file that keeps none).
  void Insert(uint32_t address, std::string plain, std::string stored, uint64_t version, Keys* keys = nullptr);
  // A record replaced: `committed` and `committedStored` are its plain bytes
  // and the bytes the file keeps, used only when the transaction had not
  // changed the record yet.
  void Replace(uint32_t address, const std::string& committed, const std::string& committedStored, std::string plain,
               std::string stored, uint64_t version, Keys* keys = nullptr);

  // Whether the file keeps a version beside each sealed record (an
  // encrypting owner): a delete then drops the record's version too.
  void SetSealed(bool sealed) { sealed_ = sealed; }
  bool sealed() const { return sealed_; }
  // A record deleted (`committed` as for Replace).
  void Remove(uint32_t address, const std::string& committed, const std::string& committedStored);

  // The highest value each autoincrement field (by 1-based position) was
  // given or written; the commit raises the file's state to them.
  void RaiseAutoincrement(uint16_t position, int64_t value);
  const std::map<uint16_t, int64_t>& autoincrement() const { return autoincrement_; }

  // Records inserted less records deleted.
  int64_t CountDelta() const { return countDelta_; }

  // The earliest commit of the file that a unique key of these changes was
  // checked against, and the definition it was checked with: a commit that
  // finds no other commit since, and the same definition, need not check the
  // keys again.
  void NoteKeysChecked(uint64_t commit, const FileDefinition* definition) {
    if (keysChecked_ == 0 || commit < keysChecked_) keysChecked_ = commit;
    if (checkedWith_ != nullptr && checkedWith_ != definition) keysChecked_ = 1;  // never skipped
    checkedWith_ = definition;
  }
  uint64_t keysChecked() const { return keysChecked_; }
  const FileDefinition* keysCheckedWith() const { return checkedWith_; }

  // The owner metadata the stored bytes were made for (empty: none); a
  // commit refuses the changes when the file's owner changed meanwhile.
  void SetOwnerStamp(const std::string& stamp) { ownerStamp_ = stamp; }
  const std::string& ownerStamp() const { return ownerStamp_; }

  // The overlay of one index of `definition` (a definition the caller keeps
  // alive; another one drops every overlay built before).
  const IndexEntries& Overlay(const std::shared_ptr<const FileDefinition>& definition, const IndexDefinition& index);

 private:
  RecordChange& Touch(uint32_t address, const std::string& committed, const std::string& committedStored);
  void Unindex(uint32_t address, const RecordChange& change);
  void Index(uint32_t address, const RecordChange& change);

  std::map<uint32_t, RecordChange> records_;
  std::map<uint16_t, int64_t> autoincrement_;
  int64_t countDelta_ = 0;
  std::string ownerStamp_;
  bool sealed_ = false;
  uint64_t keysChecked_ = 0;
  const FileDefinition* checkedWith_ = nullptr;
  std::shared_ptr<const FileDefinition> overlayDefinition_;
  std::map<uint8_t, IndexEntries> overlays_;  // built so far, by index number
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_CHANGES_H
