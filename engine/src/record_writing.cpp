// Insert, update and delete, with every index kept in step in the same
// LMDB write transaction.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/engine_formats.h"
#include "operations.h"
#include "statuses.h"

namespace corvane::engine {

namespace {

constexpr uint8_t kAutoincrementType = 15;

int32_t PutStatus(int rc) { return rc == MDB_MAP_FULL ? kMapFullRetry : StatusFromLmdb(rc); }

MDB_val Slice(const std::string& bytes) { return MDB_val{bytes.size(), const_cast<char*>(bytes.data())}; }

int32_t CheckRecordLength(const FileDefinition& definition, const Request& request) {
  const uint32_t length = *request.dataLength;
  if (request.data == nullptr && length != 0) return status::kDataLength;
  if (length < definition.recordLength) return status::kDataLength;
  if (length > definition.recordLength && !definition.VariableLength()) return status::kDataLength;
  if (length > kEngineBufferSize) return status::kDataLength;
  return 0;
}

int64_t LoadSigned(const uint8_t* p, uint16_t length) {
  switch (length) {
    case 2: return static_cast<int16_t>(LoadU16(p, 0));
    case 4: return static_cast<int32_t>(LoadU32(p, 0));
    case 8: return static_cast<int64_t>(LoadU64(p, 0));
    default: return 0;
  }
}

void StoreSigned(uint8_t* p, uint16_t length, int64_t value) {
  switch (length) {
    case 2: StoreU16(p, 0, static_cast<uint16_t>(value)); break;
    case 4: StoreU32(p, 0, static_cast<uint32_t>(value)); break;
    case 8: StoreU64(p, 0, static_cast<uint64_t>(value)); break;
    default: break;
  }
}

// The highest value an autoincrement segment holds in the file: from the
// last entry of an index it leads (ascending), else by a scan.
int32_t HighestValue(MDB_txn* txn, Handle& handle, const FileDefinition& definition,
                     const SegmentSpec& segment, int64_t& highest) {
  const Environment& environment = *handle.environment;
  highest = 0;
  WriteCursors cursors(txn);
  MDB_val key, value;
  for (const IndexDefinition& index : definition.indexes) {
    const SegmentSpec& lead = index.segments.front();
    if (lead.position != segment.position || (lead.flags & key_spec::kFlagDescending) != 0 ||
        index.nullAll || index.nullAny) {
      continue;
    }
    MDB_cursor* cursor = cursors.Cursor(index.dbi);
    if (cursor == nullptr) return status::kInputOutput;
    const int rc = mdb_cursor_get(cursor, &key, &value, MDB_LAST);
    if (rc == MDB_NOTFOUND) return 0;
    if (rc != 0) return StatusFromLmdb(rc);
    MDB_val recordKey = value, record;
    if (mdb_get(txn, environment.records, &recordKey, &record) != 0) return status::kInputOutput;
    const int32_t opened = PlainRecord(handle, txn, LoadAddress(value.mv_data), record);
    if (opened != 0) return opened;
    highest = LoadSigned(static_cast<const uint8_t*>(record.mv_data) + segment.position - 1, segment.length);
    return 0;
  }
  MDB_cursor* cursor = cursors.Cursor(environment.records);
  if (cursor == nullptr) return status::kInputOutput;
  for (int rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0;
       rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    const int32_t opened = PlainRecord(handle, txn, LoadAddress(key.mv_data), value);
    if (opened != 0) return opened;
    const int64_t v = LoadSigned(static_cast<const uint8_t*>(value.mv_data) + segment.position - 1, segment.length);
    if (v > highest) highest = v;
  }
  return 0;
}

int64_t LargestValue(uint16_t length) {
  switch (length) {
    case 2: return INT16_MAX;
    case 4: return INT32_MAX;
    default: return INT64_MAX;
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

// Keeps the autoincrement state of every autoincrement field: the highest
// value the field has held, kept in the metadata so that a value is never
// given out again, even after the record holding the top value is deleted.
// With `assign`, a field holding zero gets the next value; with `store`, the
// state is written (an insert gives its values before its checks and stores
// the state once the record is accepted). A file written
// before the state was kept (format 1, or a field whose index came later)
// starts from the highest value in the file; format 1 files go on consulting
// the file too, as an engine of that format may have written them since.
int32_t AdvanceAutoincrement(MDB_txn* txn, Handle& handle, const FileDefinition& definition, uint8_t* record,
                             bool assign, bool store) {
  const Environment& environment = *handle.environment;
  for (const IndexDefinition& index : definition.indexes) {
    for (const SegmentSpec& segment : index.segments) {
      if (EffectiveTypeCode(segment) != kAutoincrementType || SeenBefore(definition, segment)) continue;
      uint8_t* field = record + segment.position - 1;
      int64_t value = LoadSigned(field, segment.length);
      if (value == 0 && !assign) continue;
      char name[sizeof kMetaAutoincrementPrefix + 8];
      const int nameLength = std::snprintf(name, sizeof name, "%s%u", kMetaAutoincrementPrefix,
                                           static_cast<unsigned>(segment.position));
      MDB_val key{static_cast<size_t>(nameLength), name};
      MDB_val stored;
      const int rc = mdb_get(txn, environment.meta, &key, &stored);
      if (rc != 0 && rc != MDB_NOTFOUND) return StatusFromLmdb(rc);
      const bool kept = rc == 0 && stored.mv_size == 8;
      const int64_t keptValue = kept ? static_cast<int64_t>(LoadU64(stored.mv_data, 0)) : 0;
      int64_t highest = keptValue;
      if (!kept || environment.format < kFormatWithAutoincrementState) {
        int64_t inFile = 0;
        const int32_t result = HighestValue(txn, handle, definition, segment, inFile);
        if (result != 0) return result;
        highest = std::max(highest, inFile);
      }
      if (value == 0) {
        // No next value fits the field: giving a wrapped one would repeat values.
        if (highest >= LargestValue(segment.length)) return status::kDuplicateKey;
        value = highest + 1;
        StoreSigned(field, segment.length, value);
      }
      const int64_t state = std::max(highest, value);
      if (!store || (kept && state == keptValue)) continue;
      uint8_t bytes[8];
      StoreU64(bytes, 0, static_cast<uint64_t>(state));
      MDB_val next{8, bytes};
      const int32_t put = PutStatus(mdb_put(txn, environment.meta, &key, &next, 0));
      if (put != 0) return put;
    }
  }
  return 0;
}

int32_t ReadRecord(MDB_txn* txn, const Environment& environment, uint32_t address, MDB_val& record) {
  uint8_t bytes[4];
  StoreAddress(bytes, address);
  MDB_val key{4, bytes};
  const int rc = mdb_get(txn, environment.records, &key, &record);
  if (rc == MDB_NOTFOUND) return status::kPositionNotSet;
  return StatusFromLmdb(rc);
}

int32_t PutIndexEntry(MDB_txn* txn, const IndexDefinition& index, const std::string& key, uint8_t* address) {
  MDB_val k = Slice(key);
  MDB_val v{4, address};
  const int rc = mdb_put(txn, index.dbi, &k, &v, index.duplicates ? MDB_NODUPDATA : MDB_NOOVERWRITE);
  if (rc == MDB_KEYEXIST) return status::kDuplicateKey;
  return PutStatus(rc);
}

int32_t DeleteIndexEntry(MDB_txn* txn, const IndexDefinition& index, const std::string& key, uint8_t* address) {
  MDB_val k = Slice(key);
  MDB_val v{4, address};
  const int rc = mdb_del(txn, index.dbi, &k, index.duplicates ? &v : nullptr);
  return rc == MDB_NOTFOUND ? 0 : PutStatus(rc);
}

bool KeyExists(MDB_txn* txn, const IndexDefinition& index, const std::string& key) {
  MDB_val k = Slice(key);
  MDB_val v;
  return mdb_get(txn, index.dbi, &k, &v) == 0;
}

// A duplicate key on a unique index: the handle remembers the record that
// holds the key and the index, for the extended stat, and the request gets 5.
int32_t DuplicateKey(Handle& handle, MDB_txn* txn, const IndexDefinition& index, const std::string& key) {
  MDB_val k = Slice(key);
  MDB_val v;
  if (mdb_get(txn, index.dbi, &k, &v) == 0 && v.mv_size == 4) handle.conflictAddress = LoadAddress(v.mv_data);
  handle.conflictIndex = index.number;
  return status::kDuplicateKey;
}

}  // namespace

void IndexKeys::Build(const FileDefinition& definition, const uint8_t* record) {
  keys.resize(definition.indexes.size());
  included.resize(definition.indexes.size());
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    included[i] = BuildRecordKey(definition.indexes[i], record, keys[i]);
  }
}

int32_t LoadNextAddress(MDB_txn* txn, const Environment& environment, uint32_t& next) {
  MDB_val key{sizeof kMetaNextAddress - 1, const_cast<char*>(kMetaNextAddress)};
  MDB_val value;
  if (mdb_get(txn, environment.meta, &key, &value) != 0 || value.mv_size != 4) return status::kInputOutput;
  next = LoadU32(value.mv_data, 0);
  return 0;
}

int32_t StoreNextAddress(MDB_txn* txn, const Environment& environment, uint32_t next) {
  MDB_val key{sizeof kMetaNextAddress - 1, const_cast<char*>(kMetaNextAddress)};
  uint8_t bytes[4];
  StoreU32(bytes, 0, next);
  MDB_val value{4, bytes};
  return PutStatus(mdb_put(txn, environment.meta, &key, &value, 0));
}

int32_t InsertInTransaction(MDB_txn* txn, Handle& handle, const FileDefinition& definition,
                            std::vector<uint8_t>& record, IndexKeys& keys, uint32_t& next, uint32_t& address) {
  const Environment& environment = *handle.environment;
  // Autoincrement values are given first (their keys count) but the state is
  // stored only once the record is accepted: every refusal comes before the
  // first write, so a refused record leaves nothing behind.
  int32_t status = AdvanceAutoincrement(txn, handle, definition, record.data(), true, false);
  if (status != 0) return status;
  keys.Build(definition, record.data());
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    if (keys.included[i] && !definition.indexes[i].duplicates &&
        KeyExists(txn, definition.indexes[i], keys.keys[i])) {
      return DuplicateKey(handle, txn, definition.indexes[i], keys.keys[i]);
    }
  }
  if (next == 0xFFFFFFFFu) return status::kFileFull;  // addresses are never reused
  status = AdvanceAutoincrement(txn, handle, definition, record.data(), false, true);
  if (status != 0) return status;
  address = next;
  uint8_t addressBytes[4];
  StoreAddress(addressBytes, address);
  MDB_val recordKey{4, addressBytes};
  MDB_val recordValue{record.size(), record.data()};
  status = StoredRecord(handle, txn, address, recordValue);
  if (status != 0) return status;
  status = PutStatus(mdb_put(txn, environment.records, &recordKey, &recordValue, MDB_APPEND));
  if (status != 0) return status;
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    if (!keys.included[i]) continue;
    status = PutIndexEntry(txn, definition.indexes[i], keys.keys[i], addressBytes);
    if (status != 0) return status;
  }
  ++next;
  return 0;
}

int32_t ReplaceInTransaction(MDB_txn* txn, Handle& handle, const FileDefinition& definition, uint32_t address,
                             const uint8_t* old, uint8_t* record, size_t length, IndexKeys& oldKeys,
                             IndexKeys& newKeys) {
  // The old keys first: `old` may be the handle's opened-record buffer, which
  // the autoincrement state's look into the file reuses.
  oldKeys.Build(definition, old);
  newKeys.Build(definition, record);
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    const IndexDefinition& index = definition.indexes[i];
    const bool changed = oldKeys.included[i] != newKeys.included[i] || oldKeys.keys[i] != newKeys.keys[i];
    if (!changed) continue;
    if (!index.modifiable) return status::kModifiableKey;
    if (newKeys.included[i] && !index.duplicates && KeyExists(txn, index, newKeys.keys[i])) {
      return DuplicateKey(handle, txn, index, newKeys.keys[i]);
    }
  }
  // A value written into an autoincrement field raises its state, so it is
  // never given out again.
  int32_t status = AdvanceAutoincrement(txn, handle, definition, record, false, true);
  if (status != 0) return status;
  uint8_t addressBytes[4];
  StoreAddress(addressBytes, address);
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    const IndexDefinition& index = definition.indexes[i];
    if (oldKeys.included[i] == newKeys.included[i] && oldKeys.keys[i] == newKeys.keys[i]) continue;
    if (oldKeys.included[i]) {
      status = DeleteIndexEntry(txn, index, oldKeys.keys[i], addressBytes);
      if (status != 0) return status;
    }
    if (newKeys.included[i]) {
      status = PutIndexEntry(txn, index, newKeys.keys[i], addressBytes);
      if (status != 0) return status;
    }
  }
  MDB_val recordKey{4, addressBytes};
  MDB_val recordValue{length, record};
  status = StoredRecord(handle, txn, address, recordValue);
  if (status != 0) return status;
  return PutStatus(mdb_put(txn, handle.environment->records, &recordKey, &recordValue, 0));
}

void PositionOn(Handle& handle, const FileDefinition& definition, int32_t index, uint32_t address,
                const uint8_t* record, Request& request) {
  // A cursor left on the old position no longer stands for the handle's: a
  // retrieval that leaves its cursor on the new one says so after this.
  handle.steppingEpoch = 0;
  handle.positioned = true;
  handle.current = true;
  handle.address = address;
  handle.index = index;
  handle.key.clear();
  const IndexDefinition* found = index >= 0 ? definition.FindIndex(index) : nullptr;
  if (found == nullptr) {
    handle.index = -1;
    return;
  }
  EncodeRecordKey(*found, record, handle.key);
  const size_t room = request.KeyRoom();
  if (room >= found->keyBytes) {
    CopyRecordKeyBytes(*found, record, request.key);
  } else if (room > 0) {
    handle.scratchOther.resize(found->keyBytes);
    CopyRecordKeyBytes(*found, record, reinterpret_cast<uint8_t*>(handle.scratchOther.data()));
    std::memcpy(request.key, handle.scratchOther.data(), room);
  }
}

int32_t InsertRecord(Handle& handle, Transaction* transaction, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  const auto& definition = handle.Definition();
  int32_t result = CheckRecordLength(*definition, request);
  if (result != 0) return result;
  const uint32_t length = *request.dataLength;
  Environment& environment = *handle.environment;
  uint32_t address = 0;
  IndexKeys keys;
  std::shared_ptr<const FileDefinition> used;
  result = RunClientWrite(transaction, handle.environment, [&](MDB_txn* txn) -> int32_t {
    used = environment.Definition();  // current even when another process changed it
    handle.record.assign(request.data, request.data + length);
    uint32_t next = 0;
    int32_t status = LoadNextAddress(txn, environment, next);
    if (status != 0) return status;
    status = InsertInTransaction(txn, handle, *used, handle.record, keys, next, address);
    if (status != 0) return status;
    return StoreNextAddress(txn, environment, next);
  });
  if (result != 0) return result;
  PositionOn(handle, *used, handle.index, address, handle.record.data(), request);
  return 0;
}

int32_t UpdateRecord(Handle& handle, Transaction* transaction, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  if (!handle.current) return status::kPositionNotSet;
  const auto& definition = handle.Definition();
  int32_t result = CheckRecordLength(*definition, request);
  if (result != 0) return result;
  const uint32_t length = *request.dataLength;
  Environment& environment = *handle.environment;
  IndexKeys oldKeys, newKeys;
  std::shared_ptr<const FileDefinition> used;
  result = RunClientWrite(transaction, handle.environment, [&](MDB_txn* txn) -> int32_t {
    used = environment.Definition();
    MDB_val old;
    int32_t status = ReadRecord(txn, environment, handle.address, old);
    if (status == 0) status = PlainRecord(handle, txn, handle.address, old);
    if (status != 0) return status;
    if (old.mv_size < used->recordLength) return status::kInputOutput;
    handle.record.assign(request.data, request.data + length);
    return ReplaceInTransaction(txn, handle, *used, handle.address, static_cast<const uint8_t*>(old.mv_data),
                                handle.record.data(), handle.record.size(), oldKeys, newKeys);
  });
  if (result != 0) return result;
  PositionOn(handle, *used, handle.index, handle.address, handle.record.data(), request);
  return 0;
}

int32_t DeleteRecord(Handle& handle, Transaction* transaction, Request& request) {
  (void)request;
  if (handle.readOnly) return status::kAccessDenied;
  if (!handle.current) return status::kPositionNotSet;
  Environment& environment = *handle.environment;
  IndexKeys keys;
  const int32_t result = RunClientWrite(transaction, handle.environment, [&](MDB_txn* txn) -> int32_t {
    const auto used = environment.Definition();
    MDB_val old;
    int32_t status = ReadRecord(txn, environment, handle.address, old);
    if (status == 0) status = PlainRecord(handle, txn, handle.address, old);
    if (status != 0) return status;
    if (old.mv_size < used->recordLength) return status::kInputOutput;
    keys.Build(*used, static_cast<const uint8_t*>(old.mv_data));
    uint8_t addressBytes[4];
    StoreAddress(addressBytes, handle.address);
    for (size_t i = 0; i < used->indexes.size(); ++i) {
      if (!keys.included[i]) continue;
      status = DeleteIndexEntry(txn, used->indexes[i], keys.keys[i], addressBytes);
      if (status != 0) return status;
    }
    status = ForgetStoredRecord(handle, txn, handle.address);
    if (status != 0) return status;
    MDB_val recordKey{4, addressBytes};
    return PutStatus(mdb_del(txn, environment.records, &recordKey, nullptr));
  });
  if (result != 0) return result;
  // The position stays where the record was, so next and previous go on from there.
  handle.current = false;
  return 0;
}

}  // namespace corvane::engine
