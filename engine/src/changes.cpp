// A transaction's changes to one file.
#include "changes.h"

namespace corvane::engine {

// Holds a transaction's pending changes by record address, each with its image before and after,
// and keeps index overlays over them. Insert, Replace and Remove share one order: take the
// record's old entries out of the overlays, change the record, then index the new image if one
// remains. Overlay builds an index's entries when first asked, and from then on the changing
// methods keep them in step.
const RecordChange* FileChanges::Find(uint32_t address) const {
  auto found = records_.find(address);
  return found == records_.end() ? nullptr : &found->second;
}

// The overlays built so far lose the record's entries, or gain them.
void FileChanges::Unindex(uint32_t address, const RecordChange& change) {
  if (!change.exists || !overlayDefinition_) return;
  std::string key;
  for (auto& [number, entries] : overlays_) {
    const IndexDefinition* index = overlayDefinition_->FindIndex(number);
    if (index != nullptr && BuildRecordKey(*index, reinterpret_cast<const uint8_t*>(change.after.data()), key)) {
      // The entry is matched by key and address together, so another record with an equal key
      // keeps its own.
      entries.erase(IndexEntry{key, address});
    }
  }
}

void FileChanges::Index(uint32_t address, const RecordChange& change) {
  if (!change.exists || !overlayDefinition_) return;
  std::string key;
  for (auto& [number, entries] : overlays_) {
    const IndexDefinition* index = overlayDefinition_->FindIndex(number);
    if (index != nullptr && BuildRecordKey(*index, reinterpret_cast<const uint8_t*>(change.after.data()), key)) {
      entries.emplace(key, address);
    }
  }
}

void FileChanges::Insert(uint32_t address, std::string plain, std::string stored) {
  RecordChange& change = records_[address];
  // Must come before the new image is stored: the keys to erase are built from the old one in
  // change.after.
  Unindex(address, change);
  change.existed = false;
  change.before.clear();
  change.beforeStored.clear();
  change.exists = true;
  change.after = std::move(plain);
  change.stored = std::move(stored);
  ++countDelta_;
  Index(address, change);
}

void FileChanges::Replace(uint32_t address, const std::string& committed, const std::string& committedStored,
                          std::string plain, std::string stored) {
  auto [position, fresh] = records_.try_emplace(address);
  RecordChange& change = position->second;
  // The committed image is taken at the first change alone. Replacing A by B and then B by C
  // leaves before at A and after at C.
  if (fresh) {
    change.existed = true;
    change.before = committed;
    change.beforeStored = committedStored;
    change.exists = true;
  }
  Unindex(address, change);
  if (!change.exists) ++countDelta_;  // cannot happen: a deleted record is not current
  change.exists = true;
  change.after = std::move(plain);
  change.stored = std::move(stored);
  Index(address, change);
}

void FileChanges::Remove(uint32_t address, const std::string& committed, const std::string& committedStored) {
  auto [position, fresh] = records_.try_emplace(address);
  RecordChange& change = position->second;
  if (fresh) {
    change.existed = true;
    change.before = committed;
    change.beforeStored = committedStored;
    change.exists = true;
  }
  Unindex(address, change);
  // Insert then Remove gives +1 and -1, so 0, and the entry goes. Removing a committed record
  // gives -1 and keeps the entry with exists false, so a second Remove does not count again.
  if (change.exists) --countDelta_;
  if (!change.existed) {
    records_.erase(position);  // inserted by the transaction: nothing left to do
    return;
  }
  change.exists = false;
  change.after.clear();
  change.stored.clear();
}

void FileChanges::RaiseAutoincrement(uint16_t position, int64_t value) {
  // The highest value wins: raising to 5, 9 and then 7 leaves 9.
  auto [found, fresh] = autoincrement_.try_emplace(position, value);
  if (!fresh && found->second < value) found->second = value;
}

const IndexEntries& FileChanges::Overlay(const std::shared_ptr<const FileDefinition>& definition,
                                         const IndexDefinition& index) {
  // Definitions are compared by pointer. A different one drops the overlays, as their keys were
  // built from the old definition, and references returned earlier then dangle.
  if (overlayDefinition_ != definition) {
    overlays_.clear();
    overlayDefinition_ = definition;
  }
  auto [found, fresh] = overlays_.try_emplace(index.number);
  if (fresh) {
    std::string key;
    for (const auto& [address, change] : records_) {
      if (change.exists && BuildRecordKey(index, reinterpret_cast<const uint8_t*>(change.after.data()), key)) {
        found->second.emplace(key, address);
      }
    }
  }
  return found->second;
}

}  // namespace corvane::engine
