// Changes of a server file's definition and owner: index creation (built
// from the records already there), index removal, and setting or removing
// the owner (an encrypting owner seals every record, its removal opens
// them again).
//
// Each is one transaction of the server holding the file's lock
// exclusively (catalog.h), so no write of any session runs meanwhile, and
// each counts the catalog's generation up and notifies the other sessions:
// their next write reads the definition again. Not inside a client
// transaction (41), as for a local file.
#include <sodium.h>

#include <algorithm>

#include "entry/operations.h"
#include "owners/owner_access.h"
#include "owners/owner_protection.h"
#include "protocol/statuses.h"
#include "requests/writes.h"
#include "server/server_handle.h"

namespace corvane::engine::server {

namespace {

// Records read per round trip while every record is visited.
constexpr int kVisitBatch = 1000;

std::string NotifySql(int32_t id) {
  return std::string("SELECT pg_notify('") + kCatalogChannel + "', '" + std::to_string(id) + "')";
}

// Begins the change: a transaction holding the file's lock exclusively,
// with the handle's definition still the file's. 0, 85, or the definition
// changed (kDefinitionChanged).
int32_t Begin(Work& work, const ServerHandle& state) {
  Batch batch;
  batch.Add("BEGIN", Params(), false);
  batch.Add("SELECT corvane.enter_file($1, $2, true, true)", Params().Int4(state.file->id).Int8(state.generation));
  std::vector<Result> results;
  Failure failure;
  return work.Run(batch, results, failure);
}

int32_t End(Work& work, int32_t result) {
  Batch batch;
  batch.Add(result == 0 ? "COMMIT" : "ROLLBACK", Params(), false);
  std::vector<Result> results;
  Failure failure;
  const int32_t ended = work.Run(batch, results, failure);
  return result != 0 ? result : ended;
}

// Stores the definition and owner (empty: none) in the catalog with the
// next generation, and notifies: 0 with `entry` what the catalog now holds.
int32_t Store(Work& work, const ServerHandle& state, std::shared_ptr<const FileDefinition> definition,
              const std::string& owner, CatalogEntry& entry) {
  Params params;
  params.Bytes(SerializeDefinition(*definition));
  if (owner.empty()) {
    params.Null(17);
  } else {
    params.Bytes(owner);
  }
  params.Int4(state.file->id);
  Batch batch;
  batch.Add(
      "UPDATE corvane.files SET definition = $1, owner = $2, generation = generation + 1 WHERE id = $3 "
      "RETURNING generation",
      std::move(params));
  batch.Add(NotifySql(state.file->id), Params(), false);
  std::vector<Result> results;
  Failure failure;
  const int32_t result = work.Run(batch, results, failure);
  if (result != 0) return result;
  entry.id = state.file->id;
  entry.definition = std::move(definition);
  entry.generation = results[0].Int8(0, 0);
  entry.owner = owner;
  entry.identifier = state.file->identifier;
  return 0;
}

// The handle takes what the change published.
void Adopt(Handle& handle, const CatalogEntry& entry) {
  ServerHandle& state = *handle.server;
  state.file->Publish(entry);
  state.definition = entry.definition;
  state.generation = entry.generation;
  state.definitionVersion = state.file->version.load(std::memory_order_acquire);
  state.ownerSeen = entry.owner;
  state.ahead.Drop();
  state.lockedValid = false;
}

// Visits every record in address order, `visit` taking the batch and each
// row (address, data, version): 0 or the first status.
template <typename Visit>
int32_t VisitRecords(Work& work, const ServerHandle& state, Visit&& visit) {
  Batch declare;
  declare.Add("DECLARE corvane_visit NO SCROLL CURSOR FOR SELECT address, data, version FROM " +
                  state.file->tables.records + " ORDER BY address",
              Params(), false);
  std::vector<Result> results;
  Failure failure;
  int32_t result = work.Run(declare, results, failure);
  while (result == 0) {
    Result rows;
    result = work.Run("FETCH " + std::to_string(kVisitBatch) + " FROM corvane_visit", Params(), rows, failure);
    if (result != 0 || rows.rows() == 0) break;
    result = visit(rows);
    if (rows.rows() < kVisitBatch) break;
  }
  if (result == 0) result = work.Run("CLOSE corvane_visit", Params(), *std::make_unique<Result>(), failure);
  return result;
}

// With the lock held: whether anyone else has the file open, which a
// change of every record's form may not meet (85).
int32_t CheckSoleUse(Work& work, const ServerHandle& state) {
  if (OpenServerHandles(state.file->server, state.file->id) > 1) return status::kFileInUse;
  Result row;
  Failure failure;
  // The handle's own session holds the open lock shared: only another
  // session's open stands in the way.
  const int32_t result =
      work.Run("SELECT pg_try_advisory_xact_lock($1, -1)", Params().Int4(state.file->id), row, failure);
  if (result != 0) return result;
  return row.rows() == 1 && row.Bool(0, 0) ? 0 : status::kFileInUse;
}

// Writes every record again in the form `seal` makes of its plain bytes
// (sealed, or opened), with the version it is bound to.
template <typename Seal>
int32_t RewriteRecords(Handle& handle, Work& work, Seal&& seal) {
  const ServerHandle& state = *handle.server;
  std::vector<Batch> updates;
  return VisitRecords(work, state, [&](const Result& rows) -> int32_t {
    std::vector<int64_t> addresses;
    std::vector<std::string> stored(static_cast<size_t>(rows.rows()));
    std::vector<int64_t> versions;
    for (int row = 0; row < rows.rows(); ++row) {
      const uint32_t address = rows.Address(row, 0);
      MDB_val plain;
      int32_t result = PlainOf(handle, rows.Bytes(row, 1), address, rows.Int8(row, 2), plain);
      if (result != 0) return result;
      int64_t version = 0;
      result = seal(static_cast<const uint8_t*>(plain.mv_data), plain.mv_size, address,
                    stored[static_cast<size_t>(row)], version);
      if (result != 0) return result;
      addresses.push_back(address);
      versions.push_back(version);
    }
    std::vector<std::string_view> bytes(stored.begin(), stored.end());
    Batch batch;
    batch.Add("UPDATE " + state.file->tables.records +
                  " r SET data = u.data, version = u.version FROM unnest($1::bigint[], $2::bytea[], $3::bigint[]) "
                  "AS u(address, data, version) WHERE r.address = u.address",
              Params().Int8Array(addresses).ByteArray(bytes).Int8Array(versions));
    std::vector<Result> results;
    Failure failure;
    const int32_t result = work.Run(batch, results, failure);
    for (std::string& one : stored) sodium_memzero(one.data(), one.size());
    return result;
  });
}

}  // namespace

int32_t CreateIndex(Handle& handle, Work& work, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  // Index changes take effect for every handle at once; inside a client
  // transaction they are refused rather than left half-visible.
  if (work.inTransaction()) return status::kOperationNotAllowed;
  if (request.data == nullptr) return status::kDataLength;
  ServerHandle& state = *handle.server;
  int32_t result = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto updated = std::make_shared<FileDefinition>(*state.definition);
    IndexDefinition index;
    result = ParseNewIndex(*updated, request, index);
    if (result != 0) return result;
    result = Begin(work, state);
    if (result == 0) {
      Batch create;
      for (const std::string& sql : IndexTablesSql(state.file->id, index)) create.Add(sql, Params(), false);
      std::vector<Result> results;
      Failure failure;
      result = work.Run(create, results, failure);
    }
    // Built from the records already there; the highest value of each of
    // its autoincrement fields raises the field's counter.
    std::vector<int64_t> highest(index.segments.size(), 0);
    if (result == 0) {
      const std::string insert = "INSERT INTO " + state.file->tables.Index(index.number) +
                                 " (key, address) SELECT * FROM unnest($1::bytea[], $2::bigint[])";
      result = VisitRecords(work, state, [&](const Result& rows) -> int32_t {
        std::vector<std::string> keys;
        std::vector<int64_t> addresses;
        std::string key;
        for (int row = 0; row < rows.rows(); ++row) {
          const uint32_t address = rows.Address(row, 0);
          MDB_val plain;
          const int32_t opened = PlainOf(handle, rows.Bytes(row, 1), address, rows.Int8(row, 2), plain);
          if (opened != 0) return opened;
          const auto* bytes = static_cast<const uint8_t*>(plain.mv_data);
          for (size_t i = 0; i < index.segments.size(); ++i) {
            const SegmentSpec& segment = index.segments[i];
            if (EffectiveTypeCode(segment) != 15) continue;  // autoincrement
            highest[i] = std::max(highest[i], LoadFieldValue(bytes + segment.position - 1, segment.length));
          }
          if (!BuildRecordKey(index, bytes, key)) continue;
          keys.push_back(key);
          addresses.push_back(address);
        }
        if (keys.empty()) return 0;
        std::vector<std::string_view> views(keys.begin(), keys.end());
        Result inserted;
        Failure failure;
        return work.Run(insert, Params().ByteArray(views).Int8Array(addresses), inserted, failure);
      });
    }
    for (size_t i = 0; i < index.segments.size() && result == 0; ++i) {
      if (highest[i] <= 0) continue;
      Result raised;
      Failure failure;
      result = work.Run("SELECT corvane.raise_counter($1::regclass, $2)",
                        Params().Text(state.file->tables.Counter(index.segments[i].position)).Int8(highest[i]), raised,
                        failure);
    }
    CatalogEntry entry;
    if (result == 0) {
      auto position = updated->indexes.begin();
      while (position != updated->indexes.end() && position->number < index.number) ++position;
      updated->indexes.insert(position, std::move(index));
      std::string owner;
      {
        std::lock_guard<std::mutex> lock(state.file->mutex);
        owner = state.file->owner;
      }
      result = Store(work, state, std::move(updated), owner, entry);
    }
    result = End(work, result);
    if (result == 0) Adopt(handle, entry);
    if (result != kDefinitionChanged) break;
    result = CurrentDefinition(handle, work);
    if (result != 0) return result;
    result = kDefinitionChanged;
  }
  return result == kDefinitionChanged ? status::kFileInUse : result;
}

int32_t DropIndex(Handle& handle, Work& work, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  if (work.inTransaction()) return status::kOperationNotAllowed;
  ServerHandle& state = *handle.server;
  int32_t result = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto updated = std::make_shared<FileDefinition>(*state.definition);
    auto found = updated->indexes.begin();
    while (found != updated->indexes.end() && found->number != request.keyNumber) ++found;
    if (found == updated->indexes.end()) return status::kInvalidIndex;
    const std::string table = state.file->tables.Index(found->number);
    updated->indexes.erase(found);
    result = Begin(work, state);
    CatalogEntry entry;
    if (result == 0) {
      Result dropped;
      Failure failure;
      result = work.Run("DROP TABLE " + table, Params(), dropped, failure);
    }
    if (result == 0) {
      std::string owner;
      {
        std::lock_guard<std::mutex> lock(state.file->mutex);
        owner = state.file->owner;
      }
      result = Store(work, state, std::move(updated), owner, entry);
    }
    result = End(work, result);
    if (result == 0) Adopt(handle, entry);
    if (result != kDefinitionChanged) break;
    result = CurrentDefinition(handle, work);
    if (result != 0) return result;
    result = kDefinitionChanged;
  }
  return result == kDefinitionChanged ? status::kFileInUse : result;
}

int32_t SetOwner(Handle& handle, Work& work, Request& request) {
  NewOwner owner;
  int32_t result = PrepareNewOwner(handle, work.inTransaction(), request, owner);
  if (result != 0) return result;
  ServerHandle& state = *handle.server;
  result = Begin(work, state);
  if (result == 0) {
    Result row;
    Failure failure;
    result = work.Run("SELECT owner IS NOT NULL FROM corvane.files WHERE id = $1", Params().Int4(state.file->id), row,
                      failure);
    if (result == 0 && row.rows() == 1 && row.Bool(0, 0)) result = status::kOwnerAlreadySet;  // set meanwhile
  }
  if (result == 0 && owner.encrypts) {
    result = CheckSoleUse(work, state);
    if (result == 0) {
      // Every record sealed, bound to its address, the file and version 1.
      result = RewriteRecords(
          handle, work,
          [&](const uint8_t* plain, size_t length, uint32_t address, std::string& stored, int64_t& version) -> int32_t {
            version = 1;
            const SealBinding binding{address, state.file->identifier, 1};
            return SealRecord(owner.key, binding, plain, length, stored, 0) ? 0 : status::kOutOfMemory;
          });
    }
  }
  CatalogEntry entry;
  if (result == 0) result = Store(work, state, state.definition, owner.stamp, entry);
  result = End(work, result == kDefinitionChanged ? status::kFileInUse : result);
  if (result != 0) return result;
  AdoptNewOwner(handle, owner);
  Adopt(handle, entry);
  return 0;
}

int32_t ClearOwner(Handle& handle, Work& work, Request& request) {
  (void)request;  // operation 30 carries no name: the handle's admission decides
  int32_t result = CheckOwnerRemoval(handle, work.inTransaction());
  if (result != 0) return result;
  ServerHandle& state = *handle.server;
  OwnerView& view = handle.owner;
  result = Begin(work, state);
  bool owned = false;
  if (result == 0) {
    Result row;
    Failure failure;
    result = work.Run("SELECT owner FROM corvane.files WHERE id = $1", Params().Int4(state.file->id), row, failure);
    if (result == 0) {
      owned = row.rows() == 1 && !row.IsNull(0, 0);
      if (owned && row.Bytes(0, 0) != view.stamp) result = status::kInvalidOwner;  // changed elsewhere
      if (!owned && !view.stamp.empty()) result = status::kInvalidOwner;
    }
  }
  if (result == 0 && owned && view.hasKey) {
    result = CheckSoleUse(work, state);
    if (result == 0) {
      // Every record opened again and stored plain.
      result = RewriteRecords(
          handle, work,
          [](const uint8_t* plain, size_t length, uint32_t, std::string& stored, int64_t& version) -> int32_t {
            version = 0;
            stored.assign(reinterpret_cast<const char*>(plain), length);
            return 0;
          });
    }
  }
  CatalogEntry entry;
  if (result == 0 && owned) result = Store(work, state, state.definition, "", entry);
  result = End(work, result == kDefinitionChanged ? status::kFileInUse : result);
  if (result != 0 || !owned) return result;
  sodium_memzero(view.plain.data(), view.plain.size());
  view = OwnerView{};
  Adopt(handle, entry);
  return 0;
}

}  // namespace corvane::engine::server
