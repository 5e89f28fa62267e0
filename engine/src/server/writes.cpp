// Writing a server file: insert, update, delete, chunk changes and bulk
// create. A write's statements run as one unit (sessions.h: Write): under
// a savepoint inside the client's transaction, in a transaction of their
// own outside one. Each begins with the guard (catalog.h), which takes the
// file's and the record's locks and checks the definition; the unique
// indexes' primary keys refuse a duplicate (23505, answered 5 with the
// holder of the key kept for the extended stat).
//
// An update or delete reads the record after its lock is held, so it
// changes the record as committed; when the handle itself holds the record
// locked and read it under that lock, with nothing written on the
// connection since, that read stands and the change is one round trip.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entry/operations.h"
#include "protocol/statuses.h"
#include "requests/bulk_state.h"
#include "requests/chunk_request.h"
#include "requests/extended_insert.h"
#include "requests/writes.h"
#include "server/server_handle.h"

namespace corvane::engine::server {

namespace {

constexpr int kWriteAttempts = 3;  // a definition changed meanwhile: read again, write again

// The address an advisory lock names a record by.
int32_t LockKey(uint32_t address) { return static_cast<int32_t>(address); }

std::string InsertSql(const ServerHandle& state, const FileDefinition& definition) {
  const FileTables& tables = state.file->tables;
  std::string sql = "WITH g AS (SELECT corvane.enter_file($1, $2, $3, $4)), r AS (INSERT INTO " + tables.records +
                    " (address, data, version) SELECT nextval('" + tables.addresses +
                    "'), $5, $6 FROM g RETURNING address)";
  int parameter = 7;
  for (const IndexDefinition& index : definition.indexes) {
    std::string p = "$";
    p.append(std::to_string(parameter++)).append("::bytea");
    sql.append(", x").append(std::to_string(index.number)).append(" AS (INSERT INTO ");
    sql.append(tables.Index(index.number)).append(" (key, address) SELECT ").append(p);
    sql.append(", address FROM r WHERE ").append(p).append(" IS NOT NULL)");
  }
  return sql + " SELECT address FROM r";
}

Params GuardParams(Work& work, const ServerHandle& state) {
  Params params;
  params.Int4(state.file->id).Int8(state.generation).Bool(work.exclusive()).Bool(work.wait());
  return params;
}

// The index a unique violation names by its constraint ("f<id>_i<n>_pkey").
bool ConflictIndex(const Failure& failure, uint8_t& number) {
  const size_t at = failure.constraint.rfind("_i");
  if (at == std::string::npos) return false;
  number = static_cast<uint8_t>(std::atoi(failure.constraint.c_str() + at + 2));
  return true;
}

// A refused duplicate: the handle keeps the record that holds the key and
// the index, for the extended stat, once the write has been rolled back.
struct Duplicate {
  bool found = false;
  uint8_t index = 0;
  std::string key;
  void Note(const Failure& failure, const IndexKeys& keys, const FileDefinition& definition) {
    uint8_t number = 0;
    if (!ConflictIndex(failure, number)) return;
    for (size_t i = 0; i < definition.indexes.size(); ++i) {
      if (definition.indexes[i].number != number) continue;
      found = true;
      index = number;
      key = keys.keys[i];
    }
  }
  void Resolve(Handle& handle, Work& work) {
    if (!found) return;
    Result row;
    Failure failure;
    handle.stats.conflictIndex = index;
    handle.stats.conflictAddress = 0;
    if (work.Run("SELECT address FROM " + handle.server->file->tables.Index(index) + " WHERE key = $1",
                 Params().Bytes(key), row, failure) == 0 &&
        row.rows() > 0) {
      handle.stats.conflictAddress = row.Address(0, 0);
    }
  }
};

// The next value of each autoincrement field of `record` that holds zero,
// and the raise of the counter of each that holds a value (`assign` false:
// an update gives no values, it only raises). Values come from the
// field's counter on the server, which never gives one twice.
int32_t Autoincrement(Handle& handle, Write& write, const FileDefinition& definition, uint8_t* record, bool assign,
                      Batch& raises) {
  const ServerHandle& state = *handle.server;
  std::vector<const SegmentSpec*> given;
  Batch next;
  for (const SegmentSpec* field : AutoincrementFields(definition)) {
    const int64_t value = LoadFieldValue(record + field->position - 1, field->length);
    const std::string counter = state.file->tables.Counter(field->position);
    if (value == 0 && assign) {
      next.Add("SELECT nextval($1::regclass)", Params().Text(counter));
      given.push_back(field);
    } else if (value != 0) {
      raises.Add("SELECT corvane.raise_counter($1::regclass, $2)", Params().Text(counter).Int8(value));
    }
  }
  if (given.empty()) return 0;
  std::vector<Result> results;
  Failure failure;
  const int32_t result = write.Run(next, results, failure);
  // A counter at its field's largest value gives no next one.
  if (result != 0) return result == status::kFileFull ? status::kDuplicateKey : result;
  for (size_t i = 0; i < given.size(); ++i) {
    StoreFieldValue(record + given[i]->position - 1, given[i]->length, results[i].Int8(0, 0));
  }
  return 0;
}

void AddInsert(Batch& batch, Handle& handle, Work& work, const FileDefinition& definition, const std::string& stored,
               const IndexKeys& keys) {
  const ServerHandle& state = *handle.server;
  Params params = GuardParams(work, state);
  params.Bytes(stored).Int8(handle.owner.hasKey ? 1 : 0);
  for (size_t i = 0; i < definition.indexes.size(); ++i) {
    if (keys.included[i]) {
      params.Bytes(keys.keys[i]);
    } else {
      params.Null(17);
    }
  }
  batch.Add(InsertSql(state, definition), std::move(params));
}

// One record inserted within `write`: 0 with its address, or the refusal.
int32_t InsertOne(Handle& handle, Work& work, Write& write, std::vector<uint8_t>& record, uint32_t& address,
                  Duplicate& duplicate) {
  const std::shared_ptr<const FileDefinition> definition = handle.server->definition;
  Batch batch;
  int32_t result = Autoincrement(handle, write, *definition, record.data(), true, batch);
  if (result != 0) return result;
  IndexKeys keys;
  keys.Build(*definition, record.data());
  // The address is the server's, so a sealed record is sealed once it is
  // known: such a file is written in two steps.
  std::string stored;
  if (!handle.owner.hasKey) stored.assign(record.begin(), record.end());
  Batch insert;
  AddInsert(insert, handle, work, *definition, stored, keys);
  std::vector<Result> results;
  Failure failure;
  result = write.Run(insert, results, failure);
  if (result == status::kDuplicateKey) duplicate.Note(failure, keys, *definition);
  if (result != 0) return result;
  address = results[0].Address(0, 0);
  if (handle.owner.hasKey) {
    result = StoredOf(handle, record.data(), record.size(), address, 1, stored);
    if (result != 0) return result;
    batch.Add("UPDATE " + handle.server->file->tables.records + " SET data = $1 WHERE address = $2",
              Params().Bytes(stored).Int8(address));
  }
  if (batch.empty()) return 0;
  return write.Run(batch, results, failure);
}

// The record at `address` as committed, read under the write's lock of it
// (the guard runs with the read): 0, 8 when it is not there, or the
// refusal. `guarded` tells whether the guard ran: a read the handle made
// under its own lock is taken as it is.
int32_t ReadForChange(Handle& handle, Work& work, Write& write, uint32_t address, std::string& old, int64_t& version,
                      bool& guarded) {
  ServerHandle& state = *handle.server;
  guarded = false;
  std::string_view stored;
  Result row;
  if (state.lockedValid && state.lockedAddress == address && state.lockedEnds == state.slot->ends &&
      state.lockedFileWrites == state.file->writes.load(std::memory_order_relaxed) && HoldsLock(state, address)) {
    stored = state.lockedBytes;
    version = state.lockedVersion;
  } else {
    Batch batch;
    AddRecordGuard(batch, work, state, address);
    batch.Add("SELECT data, version FROM " + state.file->tables.records + " WHERE address = $1",
              Params().Int8(address));
    std::vector<Result> results;
    Failure failure;
    const int32_t result = write.Run(batch, results, failure);
    if (result != 0) {
      if (result == status::kRecordInUse || result == status::kFileInUse) {
        NoteConflict(handle, address, result == status::kFileInUse);
      }
      return result;
    }
    guarded = true;
    row = std::move(results[1]);
    if (row.rows() == 0) return status::kPositionNotSet;
    stored = row.Bytes(0, 0);
    version = row.Int8(0, 1);
  }
  MDB_val plain;
  const int32_t result = PlainOf(handle, stored, address, version, plain);
  if (result != 0) return result;
  old.assign(static_cast<const char*>(plain.mv_data), plain.mv_size);
  return 0;
}

// Replaces the record at `address` (plain bytes `old`, version `version`)
// by `bytes`: 10 for a changed key that may not change, 5 for a new key
// another record holds, or the refusal of the guard.
int32_t ReplaceRecord(Handle& handle, Work& work, Write& write, uint32_t address, const std::string& old,
                      int64_t version, bool guarded, std::vector<uint8_t>& bytes, Duplicate& duplicate) {
  ServerHandle& state = *handle.server;
  const std::shared_ptr<const FileDefinition> definition = state.definition;
  if (old.size() < definition->recordLength) return status::kInputOutput;
  IndexKeys oldKeys, newKeys;
  oldKeys.Build(*definition, reinterpret_cast<const uint8_t*>(old.data()));
  newKeys.Build(*definition, bytes.data());
  Batch batch;
  if (!guarded) AddRecordGuard(batch, work, state, address);
  std::vector<size_t> changed;
  for (size_t i = 0; i < definition->indexes.size(); ++i) {
    if (oldKeys.included[i] == newKeys.included[i] && oldKeys.keys[i] == newKeys.keys[i]) continue;
    if (!definition->indexes[i].modifiable) return status::kModifiableKey;
    changed.push_back(i);
  }
  Batch raises;
  int32_t result = Autoincrement(handle, write, *definition, bytes.data(), false, raises);
  if (result != 0) return result;
  const int64_t next = handle.owner.hasKey ? version + 1 : 0;
  std::string stored;
  result = StoredOf(handle, bytes.data(), bytes.size(), address, next, stored);
  if (result != 0) return result;
  const FileTables& tables = state.file->tables;
  batch.Add("UPDATE " + tables.records + " SET data = $1, version = $2 WHERE address = $3",
            Params().Bytes(stored).Int8(next).Int8(address));
  for (size_t i : changed) {
    const std::string table = tables.Index(definition->indexes[i].number);
    if (oldKeys.included[i]) {
      batch.Add("DELETE FROM " + table + " WHERE key = $1 AND address = $2",
                Params().Bytes(oldKeys.keys[i]).Int8(address));
    }
    if (newKeys.included[i]) {
      batch.Add("INSERT INTO " + table + " (key, address) VALUES ($1, $2)",
                Params().Bytes(newKeys.keys[i]).Int8(address));
    }
  }
  std::vector<Result> results;
  Failure failure;
  result = write.Run(batch, results, failure);
  if (result == status::kDuplicateKey) duplicate.Note(failure, newKeys, *definition);
  if (result == status::kRecordInUse || result == status::kFileInUse) {
    NoteConflict(handle, address, result == status::kFileInUse);
  }
  if (result != 0 || raises.empty()) return result;
  return write.Run(raises, results, failure);
}

// A change of the current record: update (3) and chunk changes (53) make
// the new bytes from the old ones.
template <typename Make>
int32_t ChangeCurrent(Handle& handle, Work& work, Request& request, Make&& make) {
  ServerHandle& state = *handle.server;
  int32_t result = 0;
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    Write write(work, *state.file);
    std::string old;
    int64_t version = 0;
    bool guarded = false;
    Duplicate duplicate;
    result = ReadForChange(handle, work, write, handle.position.address, old, version, guarded);
    if (result == 0) result = make(old, handle.buffers.record);
    if (result == 0) {
      result = ReplaceRecord(handle, work, write, handle.position.address, old, version, guarded, handle.buffers.record,
                             duplicate);
    }
    result = write.Finish(result);
    duplicate.Resolve(handle, work);
    if (result != kDefinitionChanged) break;
    result = CurrentDefinition(handle, work);
    if (result != 0) return result;
    result = kDefinitionChanged;
  }
  if (result == kDefinitionChanged) return status::kFileInUse;
  if (result != 0) return result;
  state.lockedValid = false;
  // The position follows the record's bytes as written.
  PositionOn(handle, *state.definition, handle.position.index, handle.position.address, handle.buffers.record.data(),
             request);
  return 0;
}

}  // namespace

void AddFileGuard(Batch& batch, Work& work, const ServerHandle& state) {
  batch.Add("SELECT corvane.enter_file($1, $2, $3, $4)", GuardParams(work, state));
}

void AddRecordGuard(Batch& batch, Work& work, const ServerHandle& state, uint32_t address) {
  Params params;
  params.Int4(state.file->id).Int8(state.generation).Bool(work.exclusive()).Int4(LockKey(address)).Bool(work.wait());
  batch.Add("SELECT corvane.enter_record($1, $2, $3, $4, $5)", std::move(params));
}

int32_t InsertRecord(Handle& handle, Work& work, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  ServerHandle& state = *handle.server;
  int32_t result = 0;
  uint32_t address = 0;
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    result = CheckRecordLength(*state.definition, request);
    if (result != 0) return result;
    handle.buffers.record.assign(request.data, request.data + *request.dataLength);
    Write write(work, *state.file);
    Duplicate duplicate;
    result = write.Finish(InsertOne(handle, work, write, handle.buffers.record, address, duplicate));
    duplicate.Resolve(handle, work);
    if (result == status::kFileInUse) NoteConflict(handle, 0, true);
    if (result != kDefinitionChanged) break;
    result = CurrentDefinition(handle, work);
    if (result != 0) return result;
    result = kDefinitionChanged;
  }
  if (result == kDefinitionChanged) return status::kFileInUse;
  if (result != 0) return result;
  PositionOn(handle, *state.definition, handle.position.index, address, handle.buffers.record.data(), request);
  return 0;
}

int32_t UpdateRecord(Handle& handle, Work& work, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  if (!handle.position.current) return status::kPositionNotSet;
  const int32_t result = CheckRecordLength(*handle.server->definition, request);
  if (result != 0) return result;
  return ChangeCurrent(handle, work, request, [&](const std::string&, std::vector<uint8_t>& bytes) {
    bytes.assign(request.data, request.data + *request.dataLength);
    return 0;
  });
}

int32_t UpdateChunks(Handle& handle, Work& work, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  ChunkUpdate& parsed = handle.Chunk().update;
  int32_t result = ParseChunkUpdate(request.data, request.DataRoom(), parsed);
  if (result != 0) return result;
  if (!handle.position.current) return status::kPositionNotSet;
  ChunkPlace place = handle.Chunk().place;
  result = ChangeCurrent(handle, work, request, [&](const std::string& old, std::vector<uint8_t>& bytes) {
    // The change is made on a copy, so a refused one leaves the record and
    // the handle's chunk place as they were.
    handle.Chunk().record = old;
    place = handle.Chunk().place;
    int32_t applied = ApplyChunkUpdate(handle.Chunk().record, handle.position.address, parsed, place);
    const FileDefinition& definition = *handle.server->definition;
    if (applied == 0 && handle.Chunk().record.size() != old.size() && !definition.VariableLength()) {
      applied = status::kChunkIncompatibleFile;
    }
    if (applied == 0 && handle.Chunk().record.size() < definition.recordLength)
      applied = status::kChunkIncompatibleFile;
    bytes.assign(handle.Chunk().record.begin(), handle.Chunk().record.end());
    return applied;
  });
  if (result == 0) handle.Chunk().place = place;
  return result;
}

int32_t DeleteRecord(Handle& handle, Work& work, Request& request) {
  (void)request;
  if (handle.readOnly) return status::kAccessDenied;
  if (!handle.position.current) return status::kPositionNotSet;
  ServerHandle& state = *handle.server;
  int32_t result = 0;
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    Write write(work, *state.file);
    std::string old;
    int64_t version = 0;
    bool guarded = false;
    result = ReadForChange(handle, work, write, handle.position.address, old, version, guarded);
    const std::shared_ptr<const FileDefinition> definition = state.definition;
    if (result == 0 && old.size() < definition->recordLength) result = status::kInputOutput;
    if (result == 0) {
      IndexKeys keys;
      keys.Build(*definition, reinterpret_cast<const uint8_t*>(old.data()));
      Batch batch;
      if (!guarded) AddRecordGuard(batch, work, state, handle.position.address);
      const FileTables& tables = state.file->tables;
      batch.Add("DELETE FROM " + tables.records + " WHERE address = $1", Params().Int8(handle.position.address));
      for (size_t i = 0; i < definition->indexes.size(); ++i) {
        if (!keys.included[i]) continue;
        batch.Add("DELETE FROM " + tables.Index(definition->indexes[i].number) + " WHERE key = $1 AND address = $2",
                  Params().Bytes(keys.keys[i]).Int8(handle.position.address));
      }
      std::vector<Result> results;
      Failure failure;
      result = write.Run(batch, results, failure);
      if (result == status::kRecordInUse || result == status::kFileInUse) {
        NoteConflict(handle, handle.position.address, result == status::kFileInUse);
      }
    }
    result = write.Finish(result);
    if (result != kDefinitionChanged) break;
    result = CurrentDefinition(handle, work);
    if (result != 0) return result;
    result = kDefinitionChanged;
  }
  if (result == kDefinitionChanged) return status::kFileInUse;
  if (result != 0) return result;
  state.lockedValid = false;
  // A deleted record's lock goes with it.
  if (HoldsLock(state, handle.position.address)) UnlockRecord(handle, work, handle.position.address);
  // The position stays where the record was, so next and previous go on from there.
  handle.position.current = false;
  return 0;
}

int32_t BulkCreate(Handle& handle, Work& work, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  ServerHandle& state = *handle.server;
  const uint32_t room = request.DataRoom();
  ExtendedInsertRequest parsed;
  int32_t result = ParseExtendedInsert(request.data, room, parsed);
  if (result != 0) return result;
  const uint32_t capacity = InsertReplyCapacity(room);
  std::vector<uint32_t>& inserted = handle.Bulk().insertedAddresses;
  inserted.clear();
  std::vector<uint8_t> last;  // the last record inserted, with its autoincrement values
  int32_t refused = 0;
  {
    Write write(work, *state.file);
    const std::shared_ptr<const FileDefinition> definition = state.definition;
    InsertRecordReader reader(parsed);
    RequestRecord record;
    Duplicate duplicate;
    // Each record under a savepoint of its own: a refused one leaves
    // nothing, the records before it stay.
    while (refused == 0 && reader.Next(record)) {
      if (inserted.size() >= capacity) {
        refused = status::kDataLength;
        break;
      }
      if (record.length < definition->recordLength ||
          (record.length > definition->recordLength && !definition->VariableLength())) {
        refused = status::kDataLength;
        break;
      }
      handle.buffers.record.assign(record.bytes, record.bytes + record.length);
      Batch open;
      open.Add("SAVEPOINT corvane_record", Params(), false);
      std::vector<Result> results;
      Failure failure;
      refused = write.Run(open, results, failure);
      uint32_t address = 0;
      if (refused == 0) refused = InsertOne(handle, work, write, handle.buffers.record, address, duplicate);
      Batch close;
      if (refused != 0) close.Add("ROLLBACK TO SAVEPOINT corvane_record", Params(), false);
      close.Add("RELEASE SAVEPOINT corvane_record", Params(), false);
      const int32_t closed = write.Run(close, results, failure);
      if (refused == 0) refused = closed;
      if (refused != 0) break;
      inserted.push_back(address);
      std::swap(last, handle.buffers.record);
    }
    if (refused == status::kDuplicateKey) duplicate.Resolve(handle, work);
    result = write.Finish(inserted.empty() ? refused : 0);
    if (result == kDefinitionChanged) result = status::kFileInUse;  // the caller may send it again
    if (refused == kDefinitionChanged) refused = status::kFileInUse;
  }
  if (result != 0) inserted.clear();  // nothing went in
  InsertReplyWriter reply(request.data, room);
  for (uint32_t address : inserted) reply.Add(address);
  *request.dataLength = static_cast<uint32_t>(reply.length());
  if (!inserted.empty()) {
    PositionOn(handle, *state.definition, handle.position.index, inserted.back(), last.data(), request);
    return refused;
  }
  return result;
}

}  // namespace corvane::engine::server
