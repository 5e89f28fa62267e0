// Insert, update and delete, and the write scope every write runs in
// (writes.h). The changes go into the client's transaction or, outside one,
// are committed by the request itself (commit.h); the index entries follow
// from the records when they are written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "entry/operations.h"
#include "locks/record_locks.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "requests/writes.h"
#include "transactions/commit.h"

namespace corvane::engine {

namespace {

constexpr uint8_t kAutoincrementType = 15;

int64_t LargestValue(uint16_t length) {
  switch (length) {
    case 2:
      return INT16_MAX;
    case 4:
      return INT32_MAX;
    default:
      return INT64_MAX;
  }
}

// Whether an earlier segment of the definition is an autoincrement field at
// the same position (a field two indexes share keeps one state).
bool SeenBefore(const FileDefinition& definition, const SegmentSpec& segment) {
  for (const IndexDefinition& index : definition.indexes) {
    for (const SegmentSpec& earlier : index.segments) {
      if (&earlier == &segment) return false;
      if (earlier.position == segment.position && EffectiveTypeCode(earlier) == kAutoincrementType) return true;
    }
  }
  return false;
}

// The highest value an autoincrement segment holds in the committed file:
// from the last entry of an index it leads (ascending), else by a scan.
int32_t HighestValue(ReadView& view, Handle& handle, const FileDefinition& definition, const SegmentSpec& segment,
                     int64_t& highest) {
  highest = 0;
  MDB_val key, value;
  for (const IndexDefinition& index : definition.indexes) {
    const SegmentSpec& lead = index.segments.front();
    if (lead.position != segment.position || (lead.flags & key_spec::kFlagDescending) != 0 || index.nullAll ||
        index.nullAny) {
      continue;
    }
    MDB_cursor* cursor = view.Cursor(index.dbi);
    if (cursor == nullptr) return status::kInputOutput;
    const int rc = mdb_cursor_get(cursor, &key, &value, MDB_LAST);
    if (rc == MDB_NOTFOUND) return 0;
    if (rc != 0) return StatusFromLmdb(rc);
    const uint32_t address = LoadAddress(value.mv_data);
    MDB_val record;
    uint8_t bytes[4];
    StoreAddress(bytes, address);
    MDB_val recordKey{4, bytes};
    if (mdb_get(view.txn(), handle.environment->records, &recordKey, &record) != 0) return status::kInputOutput;
    const int32_t opened = PlainRecord(handle, view.txn(), address, record);
    if (opened != 0) return opened;
    highest = LoadFieldValue(static_cast<const uint8_t*>(record.mv_data) + segment.position - 1, segment.length);
    return 0;
  }
  MDB_cursor* cursor = view.Cursor(handle.environment->records);
  if (cursor == nullptr) return status::kInputOutput;
  for (int rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0;
       rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    const int32_t opened = PlainRecord(handle, view.txn(), LoadAddress(key.mv_data), value);
    if (opened != 0) return opened;
    const int64_t v = LoadFieldValue(static_cast<const uint8_t*>(value.mv_data) + segment.position - 1, segment.length);
    if (v > highest) highest = v;
  }
  return 0;
}

// The committed next address of the file.
int32_t CommittedNextAddress(ReadView& view, const Environment& environment, uint32_t& next) {
  MDB_val key{sizeof kMetaNextAddress - 1, const_cast<char*>(kMetaNextAddress)};
  MDB_val value;
  if (mdb_get(view.txn(), environment.meta, &key, &value) != 0 || value.mv_size != 4) return status::kInputOutput;
  next = LoadU32(value.mv_data, 0);
  return 0;
}

// A duplicate key on a unique index: the handle remembers the record that
// holds the key and the index, for the extended stat, and the request gets 5.
int32_t DuplicateKey(Handle& handle, const IndexDefinition& index, uint32_t holder) {
  handle.stats.conflictAddress = holder;
  handle.stats.conflictIndex = index.number;
  return status::kDuplicateKey;
}

}  // namespace

int32_t CheckRecordLength(const FileDefinition& definition, const Request& request) {
  const uint32_t length = *request.dataLength;
  if (request.data == nullptr && length != 0) return status::kDataLength;
  if (length < definition.recordLength) return status::kDataLength;
  if (length > definition.recordLength && !definition.VariableLength()) return status::kDataLength;
  if (length > kEngineBufferSize) return status::kDataLength;
  return 0;
}

int64_t LoadFieldValue(const uint8_t* p, uint16_t length) {
  switch (length) {
    case 2:
      return static_cast<int16_t>(LoadU16(p, 0));
    case 4:
      return static_cast<int32_t>(LoadU32(p, 0));
    case 8:
      return static_cast<int64_t>(LoadU64(p, 0));
    default:
      return 0;
  }
}

void StoreFieldValue(uint8_t* p, uint16_t length, int64_t value) {
  switch (length) {
    case 2:
      StoreU16(p, 0, static_cast<uint16_t>(value));
      break;
    case 4:
      StoreU32(p, 0, static_cast<uint32_t>(value));
      break;
    case 8:
      StoreU64(p, 0, static_cast<uint64_t>(value));
      break;
    default:
      break;
  }
}

std::vector<const SegmentSpec*> AutoincrementFields(const FileDefinition& definition) {
  std::vector<const SegmentSpec*> fields;
  for (const IndexDefinition& index : definition.indexes) {
    for (const SegmentSpec& segment : index.segments) {
      if (EffectiveTypeCode(segment) == kAutoincrementType && !SeenBefore(definition, segment))
        fields.push_back(&segment);
    }
  }
  return fields;
}

int64_t LargestFieldValue(uint16_t length) { return LargestValue(length); }

void IndexKeys::Build(const FileDefinition& definition, const uint8_t* record) {
  keys.resize(definition.indexes.size());
  included.resize(definition.indexes.size());
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    included[i] = BuildRecordKey(definition.indexes[i], record, keys[i]);
  }
}

// ---------------------------------------------------------------------------
// The write scope.

WriteScope::WriteScope(Handle& handle, Transaction* transaction)
    : handle_(handle), transaction_(transaction), view_(handle, transaction, true) {}

WriteScope::~WriteScope() {
  if (transaction_ == nullptr) ReleaseWriteLocks(handle_.client);
}

int32_t WriteScope::Open() {
  RecoverIfNeeded(*handle_.environment);
  if (transaction_ != nullptr) {
    if (transaction_->exclusive() && !transaction_->HoldsFile(*handle_.environment)) {
      const int32_t locked = LockFileForTransaction(handle_, transaction_->wait());
      if (locked != 0) return locked;
      transaction_->MarkFileHeld(handle_.environment);
    }
    changes_ = &transaction_->Changes(handle_.environment);
  } else {
    changes_ = &own_;
  }
  view_.MergeChanges(changes_);
  // The owner the handle was admitted under; the commit refuses the changes
  // when the file's owner changed meanwhile.
  changes_->SetOwnerStamp(handle_.owner.stamp);
  changes_->SetSealed(handle_.owner.hasKey && handle_.environment->format >= kFormatWithRecordEnvelopes);
  const int32_t result = view_.Open();
  if (result != 0) return result;
  definition_ = handle_.Definition();
  return 0;
}

// A lock that may wait is waited for with the view closed, so that the
// request holds no gate meanwhile: a growth of the map that another
// commit needs (and that waits for every holder of the gate) does not
// wait for this lock, nor keep the file's readers waiting behind it. The
// view reads the latest commit again afterwards, as it would anyway.
template <typename Lock>
int32_t WriteScope::Locked(Lock&& lock) {
  if (transaction_ == nullptr || !transaction_->wait()) return lock(false);
  view_.Close();
  const int32_t result = lock(true);
  const int32_t reopened = view_.Open();
  return result != 0 ? result : reopened;
}

int32_t WriteScope::LockRecord(uint32_t address) {
  return Locked([&](bool wait) { return LockRecordForWrite(handle_, address, wait); });
}

// A single write outside a transaction does not wait for a key: it needs
// only to know that no transaction holds it, and the commit keeps it from
// taking a key that another commit took meanwhile.
int32_t WriteScope::LockKey(const IndexDefinition& index, const std::string& key) {
  if (transaction_ == nullptr) return CheckKeyForWrite(handle_, index.number, key);
  return Locked([&](bool wait) { return LockKeyForWrite(handle_, index.number, key, wait); });
}

int32_t WriteScope::Current(uint32_t address, std::string& plain, std::string& stored) {
  if (const RecordChange* change = changes_->Find(address)) {
    if (!change->exists) return status::kPositionNotSet;
    plain = change->after;
    stored = change->stored;
    return 0;
  }
  // A lock that waited may have let commits through: read the latest.
  const int32_t reopened = view_.Open();
  if (reopened != 0) return reopened;
  uint8_t bytes[4];
  StoreAddress(bytes, address);
  MDB_val key{4, bytes}, value;
  const int rc = mdb_get(view_.txn(), handle_.environment->records, &key, &value);
  if (rc == MDB_NOTFOUND) return status::kPositionNotSet;
  if (rc != 0) return StatusFromLmdb(rc);
  stored.assign(static_cast<const char*>(value.mv_data), value.mv_size);
  const int32_t opened = PlainRecord(handle_, view_.txn(), address, value);
  if (opened != 0) return opened;
  plain.assign(static_cast<const char*>(value.mv_data), value.mv_size);
  return 0;
}

uint32_t WriteScope::KeyHolder(const IndexDefinition& index, const std::string& key, uint32_t self) {
  // The changes' own records first: they hide what the file holds for them.
  if (!changes_->records().empty()) {
    const IndexEntries& entries = changes_->Overlay(definition_, index);
    for (auto entry = entries.lower_bound(IndexEntry{key, 0}); entry != entries.end() && entry->first == key; ++entry) {
      if (entry->second != self) return entry->second;
    }
  }
  // The key's lock may have waited for a commit: look in the latest.
  if (view_.Open() != 0) return 0;
  changes_->NoteKeysChecked(view_.SnapshotId(), definition_.get());
  MDB_val k{key.size(), const_cast<char*>(key.data())}, v;
  if (mdb_get(view_.txn(), index.dbi, &k, &v) != 0 || v.mv_size != 4) return 0;
  const uint32_t holder = LoadAddress(v.mv_data);
  return holder != self && !changes_->Changed(holder) ? holder : 0;
}

int32_t WriteScope::ReserveAddress(uint32_t& address) {
  SharedFileState* shared = handle_.environment->shared.get();
  if (shared == nullptr) return status::kAccessDenied;
  address = shared->TryReserveAddress();
  if (address == 0) {
    uint32_t committed = 0;
    const int32_t result = CommittedNextAddress(view_, *handle_.environment, committed);
    if (result != 0) return result;
    address = shared->ReserveAddress(committed);
  }
  return address == 0xFFFFFFFFu ? status::kFileFull : 0;  // addresses are never reused
}

// Each autoincrement field keeps the highest value it has held (given out,
// inserted or written by an update) in the metadata, so that a value is
// never given out again, even after the record holding the top value is
// deleted; values given out and not yet committed are kept in the shared
// page, so two writers never give the same one. A file written before the
// state was kept (format 1, or a field whose index came later) starts from
// the highest value in the file; format 1 files go on consulting the file
// too, as an engine of that format may have written them since.
int32_t WriteScope::Autoincrement(uint8_t* record, bool assign) {
  const Environment& environment = *handle_.environment;
  SharedFileState* shared = handle_.environment->shared.get();
  const FileDefinition& definition = *definition_;
  for (const IndexDefinition& index : definition.indexes) {
    for (const SegmentSpec& segment : index.segments) {
      if (EffectiveTypeCode(segment) != kAutoincrementType || SeenBefore(definition, segment)) continue;
      uint8_t* field = record + segment.position - 1;
      int64_t value = LoadFieldValue(field, segment.length);
      if (value == 0 && !assign) continue;
      if (value == 0) {
        char name[sizeof kMetaAutoincrementPrefix + 8];
        const int nameLength =
            std::snprintf(name, sizeof name, "%s%u", kMetaAutoincrementPrefix, static_cast<unsigned>(segment.position));
        MDB_val key{static_cast<size_t>(nameLength), name};
        MDB_val stored;
        const int rc = mdb_get(view_.txn(), environment.meta, &key, &stored);
        if (rc != 0 && rc != MDB_NOTFOUND) return StatusFromLmdb(rc);
        const bool kept = rc == 0 && stored.mv_size == 8;
        int64_t highest = kept ? static_cast<int64_t>(LoadU64(stored.mv_data, 0)) : 0;
        if (!kept || environment.format < kFormatWithAutoincrementState) {
          int64_t inFile = 0;
          const int32_t result = HighestValue(view_, handle_, definition, segment, inFile);
          if (result != 0) return result;
          highest = std::max(highest, inFile);
        }
        if (shared == nullptr) return status::kAccessDenied;
        // No next value fits the field: giving a wrapped one would repeat values.
        if (!shared->NextAutoincrement(segment.position, highest, LargestValue(segment.length), value)) {
          return status::kDuplicateKey;
        }
        StoreFieldValue(field, segment.length, value);
        given_.emplace_back(segment.position, value);
        continue;
      }
      if (shared != nullptr) shared->RaiseAutoincrement(segment.position, value);
      changes_->RaiseAutoincrement(segment.position, value);
    }
  }
  return 0;
}

void WriteScope::AcceptAutoincrement() {
  for (const auto& [position, value] : given_) changes_->RaiseAutoincrement(position, value);
  given_.clear();
}

void WriteScope::GiveBackAutoincrement() {
  SharedFileState* shared = handle_.environment->shared.get();
  for (auto given = given_.rbegin(); given != given_.rend() && shared != nullptr; ++given) {
    shared->ReturnAutoincrement(given->first, given->second);
  }
  given_.clear();
}

int32_t WriteScope::Stored(uint32_t address, const uint8_t* plain, size_t length, std::string& stored,
                           uint64_t& version) {
  MDB_val value{length, const_cast<uint8_t*>(plain)};
  // The version is written with the record at the commit.
  const int32_t result = StoredRecord(handle_, view_.txn(), address, value, &version);
  if (result != 0) return result;
  stored.assign(static_cast<const char*>(value.mv_data), value.mv_size);
  return 0;
}

int32_t WriteScope::Finish(int32_t result) {
  if (transaction_ != nullptr || finished_) return result;
  finished_ = true;
  if (own_.empty()) return result;
  // The handle's snapshot goes before the commit, so that it keeps no page
  // the commit frees from being reused.
  view_.Close();
  CommitWork work;
  work.files.emplace_back(handle_.environment, &own_);
  const int32_t committed = CommitChanges(work);
  return committed != 0 ? committed : result;
}

// ---------------------------------------------------------------------------
// The requests.

void PositionOn(Handle& handle, const FileDefinition& definition, int32_t index, uint32_t address,
                const uint8_t* record, Request& request, const MDB_val* entryKey) {
  // A cursor left on the old position no longer stands for the handle's: a
  // retrieval that leaves its cursor on the new one says so after this.
  handle.read.steppingEpoch = 0;
  handle.position.positioned = true;
  handle.position.current = true;
  handle.position.address = address;
  handle.position.index = index;
  handle.position.key.clear();
  const IndexDefinition* found = index >= 0 ? definition.FindIndex(index) : nullptr;
  if (found == nullptr) {
    handle.position.index = -1;
    return;
  }
  if (entryKey != nullptr) {
    handle.position.key.assign(static_cast<const char*>(entryKey->mv_data), entryKey->mv_size);
  } else {
    EncodeRecordKey(*found, record, handle.position.key);
  }
  const size_t room = request.KeyRoom();
  if (room >= found->keyBytes) {
    CopyRecordKeyBytes(*found, record, request.key);
  } else if (room > 0) {
    handle.buffers.otherKey.resize(found->keyBytes);
    CopyRecordKeyBytes(*found, record, reinterpret_cast<uint8_t*>(handle.buffers.otherKey.data()));
    std::memcpy(request.key, handle.buffers.otherKey.data(), room);
  }
}

namespace {

int32_t InsertChecked(WriteScope& scope, Handle& handle, std::vector<uint8_t>& record, uint32_t& address) {
  const FileDefinition& definition = *scope.definition();
  int32_t result = scope.Autoincrement(record.data(), true);
  if (result != 0) return result;
  IndexKeys keys;
  keys.Build(definition, record.data());
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    const IndexDefinition& index = definition.indexes[i];
    if (!keys.included[i] || index.duplicates) continue;
    result = scope.LockKey(index, keys.keys[i]);
    if (result != 0) return result;
    if (const uint32_t holder = scope.KeyHolder(index, keys.keys[i], 0)) return DuplicateKey(handle, index, holder);
  }
  result = scope.ReserveAddress(address);
  if (result != 0) return result;
  std::string stored;
  uint64_t version = 0;
  result = scope.Stored(address, record.data(), record.size(), stored, version);
  if (result != 0) return result;
  FileChanges::Keys made{&definition, std::move(keys.keys), std::move(keys.included)};
  scope.changes().Insert(address, std::string(record.begin(), record.end()), std::move(stored), version, &made);
  return 0;
}

}  // namespace

int32_t InsertOne(WriteScope& scope, Handle& handle, std::vector<uint8_t>& record, uint32_t& address) {
  // Autoincrement values are given first (their keys count); a refused
  // record gives them back.
  const int32_t result = InsertChecked(scope, handle, record, address);
  if (result == 0) {
    scope.AcceptAutoincrement();
  } else {
    scope.GiveBackAutoincrement();
  }
  return result;
}

int32_t ReplaceOne(WriteScope& scope, Handle& handle, uint32_t address, const std::string& old,
                   const std::string& oldStored, const uint8_t* record, size_t length) {
  const FileDefinition& definition = *scope.definition();
  if (old.size() < definition.recordLength) return status::kInputOutput;
  IndexKeys oldKeys, newKeys;
  oldKeys.Build(definition, reinterpret_cast<const uint8_t*>(old.data()));
  newKeys.Build(definition, record);
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    const IndexDefinition& index = definition.indexes[i];
    const bool changed = oldKeys.included[i] != newKeys.included[i] || oldKeys.keys[i] != newKeys.keys[i];
    if (!changed) continue;
    if (!index.modifiable) return status::kModifiableKey;
    if (index.duplicates) continue;
    // The key given up and the key taken are locked until the end, so
    // nobody takes the one nor inserts the other meanwhile.
    if (oldKeys.included[i]) {
      const int32_t locked = scope.LockKey(index, oldKeys.keys[i]);
      if (locked != 0) return locked;
    }
    if (newKeys.included[i]) {
      const int32_t locked = scope.LockKey(index, newKeys.keys[i]);
      if (locked != 0) return locked;
      if (const uint32_t holder = scope.KeyHolder(index, newKeys.keys[i], address)) {
        return DuplicateKey(handle, index, holder);
      }
    }
  }
  // A value written into an autoincrement field raises its state, so it is
  // never given out again.
  std::vector<uint8_t> bytes(record, record + length);
  int32_t result = scope.Autoincrement(bytes.data(), false);
  if (result != 0) return result;
  std::string stored;
  uint64_t version = 0;
  result = scope.Stored(address, bytes.data(), bytes.size(), stored, version);
  if (result != 0) return result;
  FileChanges::Keys made{&definition, std::move(newKeys.keys), std::move(newKeys.included)};
  scope.changes().Replace(address, old, oldStored, std::string(bytes.begin(), bytes.end()), std::move(stored), version,
                          &made);
  return 0;
}

int32_t InsertRecord(Handle& handle, Transaction* transaction, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  int32_t result = CheckRecordLength(*handle.Definition(), request);
  if (result != 0) return result;
  WriteScope scope(handle, transaction);
  result = scope.Open();
  if (result != 0) return result;
  result = CheckRecordLength(*scope.definition(), request);
  if (result != 0) return result;
  handle.buffers.record.assign(request.data, request.data + *request.dataLength);
  uint32_t address = 0;
  result = scope.Finish(InsertOne(scope, handle, handle.buffers.record, address));
  if (result != 0) return result;
  PositionOn(handle, *scope.definition(), handle.position.index, address, handle.buffers.record.data(), request);
  return 0;
}

int32_t UpdateRecord(Handle& handle, Transaction* transaction, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  if (!handle.position.current) return status::kPositionNotSet;
  int32_t result = CheckRecordLength(*handle.Definition(), request);
  if (result != 0) return result;
  WriteScope scope(handle, transaction);
  result = scope.Open();
  if (result != 0) return result;
  result = scope.LockRecord(handle.position.address);
  if (result != 0) return result;
  std::string old, oldStored;
  result = scope.Current(handle.position.address, old, oldStored);
  if (result != 0) return result;
  handle.buffers.record.assign(request.data, request.data + *request.dataLength);
  result = ReplaceOne(scope, handle, handle.position.address, old, oldStored, handle.buffers.record.data(),
                      handle.buffers.record.size());
  result = scope.Finish(result);
  if (result != 0) return result;
  // The position follows the record's bytes as written (autoincrement raises
  // change no bytes).
  PositionOn(handle, *scope.definition(), handle.position.index, handle.position.address, handle.buffers.record.data(),
             request);
  return 0;
}

int32_t DeleteRecord(Handle& handle, Transaction* transaction, Request& request) {
  (void)request;
  if (handle.readOnly) return status::kAccessDenied;
  if (!handle.position.current) return status::kPositionNotSet;
  WriteScope scope(handle, transaction);
  int32_t result = scope.Open();
  if (result != 0) return result;
  result = scope.LockRecord(handle.position.address);
  if (result != 0) return result;
  std::string old, oldStored;
  result = scope.Current(handle.position.address, old, oldStored);
  if (result != 0) return result;
  const FileDefinition& definition = *scope.definition();
  if (old.size() < definition.recordLength) return status::kInputOutput;
  IndexKeys keys;
  keys.Build(definition, reinterpret_cast<const uint8_t*>(old.data()));
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    // The keys it gives up stay locked until the end: an insert of one waits
    // to see whether the delete commits.
    if (!keys.included[i] || definition.indexes[i].duplicates) continue;
    result = scope.LockKey(definition.indexes[i], keys.keys[i]);
    if (result != 0) return result;
  }
  scope.changes().Remove(handle.position.address, old, oldStored);
  result = scope.Finish(0);
  if (result != 0) return result;
  // The position stays where the record was, so next and previous go on from there.
  handle.position.current = false;
  return 0;
}

}  // namespace corvane::engine
