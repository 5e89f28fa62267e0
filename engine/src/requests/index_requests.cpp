// Index creation (built from the records already in the file) and removal.
#include <cstring>

#include "entry/operations.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "storage/ranks.h"

namespace corvane::engine {

namespace {

// A full map keeps its own code instead of becoming a client status, so the caller can tell it
// from other failures. DropIndex turns it into a disk-full status at its end.
int32_t PutStatus(int rc) { return rc == MDB_MAP_FULL ? kMapFullRetry : StatusFromLmdb(rc); }

// Writes the definition and its new generation in one transaction, so the two change together or
// not at all. A generation of 7 is stored as 8, but the environment in memory keeps 7 until the
// caller publishes after the commit.
int32_t StoreDefinition(MDB_txn* txn, Environment& environment, const FileDefinition& definition,
                        uint64_t& generation) {
  NoteMetadataChange(environment, txn);
  const std::string serialized = SerializeDefinition(definition);
  // The key leaves out the terminating zero of the name.
  MDB_val key{sizeof kMetaDefinition - 1, const_cast<char*>(kMetaDefinition)};
  MDB_val value{serialized.size(), const_cast<char*>(serialized.data())};
  int32_t result = PutStatus(mdb_put(txn, environment.meta, &key, &value, 0));
  if (result != 0) return result;
  generation = environment.generation + 1;
  uint8_t bytes[8];
  StoreU64(bytes, 0, generation);
  key = MDB_val{sizeof kMetaGeneration - 1, const_cast<char*>(kMetaGeneration)};
  value = MDB_val{8, bytes};
  return PutStatus(mdb_put(txn, environment.meta, &key, &value, 0));
}

}  // namespace

// Parses exactly one index and then chooses its number. `index` may already be filled in when a
// later check fails, so it counts only when the result is 0. The data must not be null, which
// CreateIndex checks beforehand.
int32_t ParseNewIndex(const FileDefinition& definition, const Request& request, IndexDefinition& index) {
  std::vector<IndexDefinition> parsed;
  size_t consumed = 0;
  int32_t status = ParseIndexSpecifications(request.data, request.DataRoom(), 1, definition.recordLength,
                                            definition.SegmentCount(), parsed, consumed);
  if (status != 0) return status;
  // The collation part starts where the specifications ended, so it is given only the bytes left
  // over.
  status = ApplyCollation(request.data + consumed, request.DataRoom() - consumed, parsed);
  if (status != 0) return status;
  index = std::move(parsed.front());
  if (definition.indexes.size() >= limits::kIndexes) return status::kIndexCount;
  // A negative key number can have this bit set too, hence the second test; negative numbers end
  // up as an invalid index.
  if ((request.keyNumber & op::kNumberedIndexBit) != 0 && request.keyNumber > 0) {
    const int32_t number = request.keyNumber & ~op::kNumberedIndexBit;
    if (number >= static_cast<int32_t>(limits::kIndexes) || definition.FindIndex(number) != nullptr) {
      return status::kInvalidIndex;
    }
    index.number = static_cast<uint8_t>(number);
  } else if (request.keyNumber == 0) {
    // With numbers 0, 1 and 3 taken this stops at 2. The count check above guarantees that a
    // number below the limit is free.
    uint8_t number = 0;
    while (definition.FindIndex(number) != nullptr) ++number;  // the lowest free number
    index.number = number;
  } else {
    return status::kInvalidIndex;
  }
  return 0;
}

// Does all its work on a copy of the definition inside one write transaction, and publishes that
// copy only once RunWrite has succeeded. After a failure the handles go on with the old
// definition.
int32_t CreateIndex(Handle& handle, Transaction* transaction, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  // Index changes take effect for every handle at once; inside a client
  // transaction they are refused rather than left half-visible.
  if (transaction != nullptr) return status::kOperationNotAllowed;
  if (request.data == nullptr) return status::kDataLength;
  Environment& environment = *handle.environment;
  std::shared_ptr<FileDefinition> updated;
  uint64_t generation = 0;
  const int32_t result = RunWrite(environment, [&](MDB_txn* txn) -> int32_t {
    updated = std::make_shared<FileDefinition>(*environment.Definition());
    IndexDefinition index;
    int32_t status = ParseNewIndex(*updated, request, index);
    if (status != 0) return status;
    // MDB_DUPSORT lets one key hold several record addresses, and MDB_DUPFIXED relies on those
    // addresses all having the same size.
    const unsigned flags = MDB_CREATE | (index.duplicates ? (MDB_DUPSORT | MDB_DUPFIXED) : 0);
    int rc = mdb_dbi_open(txn, IndexDatabaseName(index.number).c_str(), flags, &index.dbi);
    if (rc != 0) return PutStatus(rc);
    // Build from the records already there.
    WriteCursors cursors(txn);
    MDB_cursor* cursor = cursors.Cursor(environment.records);
    if (cursor == nullptr) return status::kInputOutput;
    MDB_val key, value;
    std::string encoded;
    for (rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
      status = PlainRecord(handle, txn, LoadAddress(key.mv_data), value);
      if (status != 0) return status;
      // A record for which no key is built gets no entry in the index; it does not stop the build.
      if (!BuildRecordKey(index, static_cast<const uint8_t*>(value.mv_data), encoded)) continue;
      MDB_val entryKey{encoded.size(), encoded.data()};
      MDB_val entryValue = key;  // the record's address
      // Two records with key 5 are both stored when duplicates are allowed, as only the same key
      // and address pair is refused. Otherwise the second one gives MDB_KEYEXIST and the whole
      // creation fails.
      rc = mdb_put(txn, index.dbi, &entryKey, &entryValue, index.duplicates ? MDB_NODUPDATA : MDB_NOOVERWRITE);
      if (rc == MDB_KEYEXIST) return status::kDuplicateKey;
      if (rc != 0) return PutStatus(rc);
    }
    // MDB_NOTFOUND is the normal end of the walk; any other code is a read error, and the index
    // would be incomplete.
    if (rc != MDB_NOTFOUND) return StatusFromLmdb(rc);
    status = RankWriter(txn, environment).Build(IndexOrdering(index));
    if (status != 0) return status;
    // Keeps the indexes sorted by number: a new 2 goes in before 3. The insert moves `index` away,
    // so the ranks have to be built first.
    auto position = updated->indexes.begin();
    while (position != updated->indexes.end() && position->number < index.number) ++position;
    updated->indexes.insert(position, std::move(index));
    return StoreDefinition(txn, environment, *updated, generation);
  });
  if (result != 0) return result;
  environment.Publish(std::move(updated), generation);
  return 0;
}

int32_t DropIndex(Handle& handle, Transaction* transaction, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  if (transaction != nullptr) return status::kOperationNotAllowed;
  Environment& environment = *handle.environment;
  int token = 0;
  // The address of `token` stands for this call as the writer, so the same address must be passed
  // to ReleaseWriter.
  int32_t result = AcquireWriter(environment, &token, true);
  if (result != 0) return result;
  EnsureHeadroom(environment);
  MDB_txn* txn = nullptr;
  result = BeginWrite(environment, nullptr, &txn);
  // The definition is refreshed inside the write transaction, so the copy edited below starts from
  // the current one.
  if (result == 0) result = RefreshDefinition(environment, txn);
  if (result == 0) {
    // Exclusive: no reader may be using the sub-database when its handle goes.
    std::unique_lock<Gate> gate(environment.gate);
    ReleaseKeptSnapshots(environment);
    auto updated = std::make_shared<FileDefinition>(*environment.Definition());
    auto found = updated->indexes.begin();
    while (found != updated->indexes.end() && found->number != request.keyNumber) ++found;
    uint64_t generation = 0;
    if (found == updated->indexes.end()) {
      result = status::kInvalidIndex;
    } else {
      // Copied before the erase, which invalidates `found`.
      const MDB_dbi dbi = found->dbi;
      const uint8_t number = found->number;
      updated->indexes.erase(found);
      result = StoreDefinition(txn, environment, *updated, generation);
      // The last argument 1 deletes the sub-database and closes its handle instead of only
      // emptying it.
      if (result == 0) result = StatusFromLmdb(mdb_drop(txn, dbi, 1));
      if (result == 0) result = RankWriter(txn, environment).Drop(number);
    }
    if (result == 0) {
      result = StatusFromLmdb(mdb_txn_commit(txn));
      // Published while the gate is still held, so no reader gets in between the drop and the new
      // definition and uses the closed handle.
      if (result == 0) environment.Publish(std::move(updated), generation);
    } else {
      mdb_txn_abort(txn);
    }
    // Both commit and abort free the transaction, even when the commit fails, so it must not be
    // aborted again below. The abort there serves a failed refresh.
    txn = nullptr;
  }
  if (txn != nullptr) mdb_txn_abort(txn);
  ReleaseWriter(environment, &token);
  return result == kMapFullRetry ? status::kDiskFull : result;
}

}  // namespace corvane::engine
