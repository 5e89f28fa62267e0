// A transaction's changes to one file.
#include "transactions/changes.h"

namespace corvane::engine {

// Keeps a file's uncommitted changes as one before-and-after pair per record address, with index
// overlays made from the after side. A changed record loses its old overlay entries in Unindex
// while its old bytes are still there, takes its new bytes and keys, and goes back in through
// Index. Overlay builds an index's entries on first request; from then on those two methods
// maintain them. countDelta_ moves with inserts and deletes.
const RecordChange* FileChanges::Find(uint32_t address) const {
  auto found = records_.find(address);
  return found == records_.end() ? nullptr : &found->second;
}

bool AfterKey(const RecordChange& change, const FileDefinition& definition, size_t position, std::string& scratch,
              const std::string*& key) {
  // Ready-made keys count only for the very definition object they were built with; otherwise the
  // key is built into scratch, and the next call that builds into the same scratch overwrites it.
  if (change.keyedBy == &definition && position < change.keys.size()) {
    key = &change.keys[position];
    return change.included[position];
  }
  key = &scratch;
  return BuildRecordKey(definition.indexes[position], reinterpret_cast<const uint8_t*>(change.after.data()), scratch);
}

namespace {

// Index numbers need not match positions: with indexes numbered 0, 2 and 5, number 5 gives 2,
// while number 3 gives 3, the size, which callers take as absent.
size_t PositionOf(const FileDefinition& definition, uint8_t number) {
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    if (definition.indexes[i].number == number) return i;
  }
  return definition.indexes.size();
}

void Adopt(RecordChange& change, FileChanges::Keys* keys) {
  if (keys == nullptr) {
    // Without ready keys the old ones must go, or AfterKey would return keys of the previous
    // bytes.
    change.keyedBy = nullptr;
    change.keys.clear();
    change.included.clear();
    return;
  }
  change.keyedBy = keys->definition;
  change.keys = std::move(keys->keys);
  change.included = std::move(keys->included);
}

}  // namespace

// The overlays built so far lose the record's entries, or gain them.
void FileChanges::Unindex(uint32_t address, const RecordChange& change) {
  if (!change.exists || !overlayDefinition_) return;
  std::string scratch;
  const std::string* key = nullptr;
  for (auto& [number, entries] : overlays_) {
    const size_t position = PositionOf(*overlayDefinition_, number);
    if (position < overlayDefinition_->indexes.size() &&
        AfterKey(change, *overlayDefinition_, position, scratch, key)) {
      entries.erase(IndexEntry{*key, address});
    }
  }
}

void FileChanges::Index(uint32_t address, const RecordChange& change) {
  if (!change.exists || !overlayDefinition_) return;
  std::string scratch;
  const std::string* key = nullptr;
  for (auto& [number, entries] : overlays_) {
    const size_t position = PositionOf(*overlayDefinition_, number);
    if (position < overlayDefinition_->indexes.size() &&
        AfterKey(change, *overlayDefinition_, position, scratch, key)) {
      entries.emplace(*key, address);
    }
  }
}

// The change of a record about to be replaced or deleted, made from its
// committed bytes when the transaction has not changed it yet, its overlay
// entries taken out.
RecordChange& FileChanges::Touch(uint32_t address, const std::string& committed, const std::string& committedStored) {
  auto [position, fresh] = records_.try_emplace(address);
  RecordChange& change = position->second;
  if (fresh) {
    // A record the transaction had not changed has no overlay entries yet
    // (and no present bytes to make them from).
    change.existed = true;
    // Stored only on the first touch: a record replaced from A to B and then to C keeps A here,
    // and the commit derives the old index keys from it.
    change.before = committed;
    change.beforeStored = committedStored;
    change.exists = true;
    return change;
  }
  Unindex(address, change);
  return change;
}

void FileChanges::Insert(uint32_t address, std::string plain, std::string stored, uint64_t version, Keys* keys) {
  RecordChange& change = records_[address];
  Unindex(address, change);
  change.existed = false;
  change.before.clear();
  change.beforeStored.clear();
  change.exists = true;
  change.after = std::move(plain);
  change.stored = std::move(stored);
  change.version = version;
  // Must come before Index, which reads the new keys through AfterKey.
  Adopt(change, keys);
  ++countDelta_;
  Index(address, change);
}

void FileChanges::Replace(uint32_t address, const std::string& committed, const std::string& committedStored,
                          std::string plain, std::string stored, uint64_t version, Keys* keys) {
  RecordChange& change = Touch(address, committed, committedStored);
  if (!change.exists) ++countDelta_;  // cannot happen: a deleted record is not current
  change.exists = true;
  change.after = std::move(plain);
  change.stored = std::move(stored);
  change.version = version;
  Adopt(change, keys);
  Index(address, change);
}

void FileChanges::Remove(uint32_t address, const std::string& committed, const std::string& committedStored) {
  RecordChange& change = Touch(address, committed, committedStored);
  // Touch marks a committed record as existing, so its first delete counts -1, and one already
  // deleted is not counted again.
  if (change.exists) --countDelta_;
  if (!change.existed) {
    // The reference change points into the erased node, so nothing may use it after this. Touch
    // has already taken out the overlay entries, and the insert's +1 was cancelled above.
    records_.erase(address);  // inserted by the transaction: nothing left to do
    return;
  }
  change.exists = false;
  change.after.clear();
  change.stored.clear();
  change.version = 0;
  Adopt(change, nullptr);
}

void FileChanges::RaiseAutoincrement(uint16_t position, int64_t value) {
  // The first value is kept whatever it is, later ones only if higher: raising to 7, 5 and 9 in
  // turn leaves 7, 7 and 9.
  auto [found, fresh] = autoincrement_.try_emplace(position, value);
  if (!fresh && found->second < value) found->second = value;
}

const IndexEntries& FileChanges::Overlay(const std::shared_ptr<const FileDefinition>& definition,
                                         const IndexDefinition& index) {
  // Holding the shared pointer keeps that definition alive, so its address cannot be reused and an
  // equal pointer means the same definition.
  if (overlayDefinition_ != definition) {
    overlays_.clear();
    overlayDefinition_ = definition;
  }
  auto [found, fresh] = overlays_.try_emplace(index.number);
  if (fresh) {
    const size_t position = PositionOf(*definition, index.number);
    std::string scratch;
    const std::string* key = nullptr;
    for (const auto& [address, change] : records_) {
      if (change.exists && position < definition->indexes.size() &&
          AfterKey(change, *definition, position, scratch, key)) {
        found->second.emplace(*key, address);
      }
    }
  }
  return found->second;
}

}  // namespace corvane::engine
