// Files on a server as wholes: open, close, create, delete and rename.
//
// Each runs in one transaction of the server that reads the catalog row
// FOR UPDATE, so two clients never create, delete or rename one name at
// once. A file open anywhere (a session holding its open lock, catalog.h,
// or a handle of this process) is neither deleted, replaced nor renamed:
// 85. An owned file is replaced, deleted or renamed only by a client that
// proved its owner name (client_sessions.h), 51 otherwise.
#include <sodium.h>

#include <cstring>
#include <optional>

#include "entry/client_sessions.h"
#include "entry/operations.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "server/server.h"
#include "server/server_handle.h"

namespace corvane::engine::server {

namespace {

constexpr char kOpenLockShared[] = "SELECT pg_try_advisory_lock_shared($1, -1)";
constexpr char kOpenLockExclusive[] = "SELECT pg_try_advisory_lock($1, -1)";
constexpr char kOpenUnlockShared[] = "SELECT pg_advisory_unlock_shared($1, -1)";
constexpr char kOpenUnlockExclusive[] = "SELECT pg_advisory_unlock($1, -1)";

std::string NotifySql(int32_t id) {
  return std::string("SELECT pg_notify('") + kCatalogChannel + "', '" + std::to_string(id) + "')";
}

// Within a transaction of `work`'s connection: the catalog row of `name`
// (locked for the transaction), or none.
int32_t LockRow(Work& work, const std::string& name, bool& found, int32_t& id, std::string& owner) {
  Batch batch;
  batch.Add("BEGIN", Params(), false);
  batch.Add("SELECT id, owner FROM corvane.files WHERE name = $1 FOR UPDATE", Params().Text(name));
  std::vector<Result> results;
  Failure failure;
  const int32_t result = work.Run(batch, results, failure);
  if (result != 0) return result;
  found = results[1].rows() == 1;
  if (found) {
    id = results[1].Int4(0, 0);
    owner = results[1].IsNull(0, 1) ? std::string() : std::string(results[1].Bytes(0, 1));
  }
  return 0;
}

int32_t End(Work& work, int32_t result) {
  Batch batch;
  batch.Add(result == 0 ? "COMMIT" : "ROLLBACK", Params(), false);
  std::vector<Result> results;
  Failure failure;
  const int32_t ended = work.Run(batch, results, failure);
  return result != 0 ? result : ended;
}

// Whether anyone has the file open: a handle of this process, or a session
// holding its open lock (then the transaction cannot take it exclusively).
int32_t CheckNotOpen(Work& work, int32_t id) {
  if (OpenServerHandles(work.slot().identity, id) > 0) return status::kFileInUse;
  Result row;
  Failure failure;
  const int32_t result = work.Run("SELECT pg_try_advisory_xact_lock($1, -1)", Params().Int4(id), row, failure);
  if (result != 0) return result;
  return row.rows() == 1 && row.Bool(0, 0) ? 0 : status::kFileInUse;
}

int32_t RunAll(Work& work, const std::vector<std::string>& statements) {
  Batch batch;
  for (const std::string& sql : statements) batch.Add(sql, Params(), false);
  std::vector<Result> results;
  Failure failure;
  return work.Run(batch, results, failure);
}

// Statuses of catalog changes: a name another client took meanwhile is an
// existing file.
int32_t CatalogStatus(int32_t result) { return result == status::kDuplicateKey ? status::kFileAlreadyExists : result; }

}  // namespace

int32_t OpenOnServer(Request& request, const Target& target, OpenMode mode) {
  Slot& slot = *target.slot;
  // The slot's mutex goes before the new handle's is taken: requests take
  // the handle's first, then the slot's.
  std::optional<Work> work;
  work.emplace(slot, nullptr);
  int32_t result = work->Open();
  if (result != 0) return result;
  CatalogEntry entry;
  result = FindByName(work->connection(), target.name, entry);
  if (result != 0) return result;
  const bool exclusive = mode == OpenMode::kExclusive;
  // An exclusive open wants no other handle, this process's included (its
  // client's handles share the session, whose locks do not exclude one
  // another).
  if (exclusive && OpenServerHandles(slot.identity, entry.id) > 0) return status::kFileInUse;
  Result row;
  Failure failure;
  result = work->Run(exclusive ? kOpenLockExclusive : kOpenLockShared, Params().Int4(entry.id), row, failure);
  if (result != 0) return result;
  if (row.rows() != 1 || !row.Bool(0, 0)) return status::kFileInUse;
  const auto unlock = [&] {
    Result ignored;
    work->Run(exclusive ? kOpenUnlockExclusive : kOpenUnlockShared, Params().Int4(entry.id), ignored, failure);
  };
  // The row again, now that the file cannot be deleted under the lock.
  result = FindById(work->connection(), entry.id, entry);
  OwnerView owner;
  if (result == 0) result = AdmitStamp(entry.owner, request, owner);
  std::shared_ptr<ServerFile> file;
  if (result == 0) {
    file = AcquireServerFile(slot.identity, entry);
    if (file->exclusiveOpens > 0) result = status::kFileInUse;
  }
  if (result != 0) {
    if (file) ReleaseServerFile(file);
    unlock();
    return result;
  }
  if (exclusive) ++file->exclusiveOpens;
  {
    std::lock_guard<std::mutex> lock(file->mutex);
    if (!file->definition || file->generation != entry.generation) {
      file->definition = entry.definition;
      file->generation = entry.generation;
      file->owner = entry.owner;
      file->version.fetch_add(1, std::memory_order_acq_rel);
    }
  }
  // The right name proves the owner: the client may then also create over,
  // delete and rename the file.
  if (!owner.stamp.empty() && !owner.wrongOwner) RememberOwnerProof(request.client, owner.stamp);
  auto state = std::make_shared<ServerHandle>();
  state->slot = target.slot;
  state->file = file;
  state->session = slot.generation;
  state->exclusive = exclusive;
  state->definition = entry.definition;
  state->generation = entry.generation;
  state->definitionVersion = file->version.load(std::memory_order_acquire);
  state->ownerSeen = entry.owner;
  const bool readOnly = mode == OpenMode::kReadOnly || owner.wrongOwner;
  std::memset(request.positionBlock, 0, kPositionBlockSize);
  work.reset();
  auto handle = RegisterHandle(request.positionBlock, request.client, nullptr, readOnly);
  if (!handle) {  // the handle table is full
    if (exclusive) --file->exclusiveOpens;
    ReleaseServerFile(file);
    work.emplace(slot, nullptr);
    unlock();
    return status::kOutOfMemory;
  }
  {
    std::lock_guard<std::mutex> lock(handle->mutex);
    handle->owner = std::move(owner);
    handle->name = target.shown;
    handle->server = std::move(state);
  }
  *request.dataLength = 0;
  return 0;
}

void CloseServerHandle(Handle& handle) {
  std::shared_ptr<ServerHandle> state = std::move(handle.server);
  if (!state) return;
  {
    Slot& slot = *state->slot;
    // No new connection for a close: a session that went took its locks along.
    if (slot.connection && !slot.connection->lost() && slot.generation == state->session) {
      handle.server = state;
      Work work(slot, nullptr);
      UnlockAll(handle, work, false);
      Result row;
      Failure failure;
      work.Run(state->exclusive ? kOpenUnlockExclusive : kOpenUnlockShared, Params().Int4(state->file->id), row,
               failure);
      handle.server.reset();
    } else {
      for (const HeldLock& lock : state->locks) {
        std::lock_guard<std::mutex> guard(state->file->mutex);
        auto found = state->file->holders.find(lock.address);
        if (found != state->file->holders.end() && found->second.handle == handle.slot) {
          state->file->holders.erase(found);
        }
      }
    }
  }
  if (state->exclusive && state->file->exclusiveOpens > 0) --state->file->exclusiveOpens;
  ReleaseServerFile(state->file);
}

int32_t CreateOnServer(const ClientKey& client, const Target& target, const FileDefinition& definition, bool replace) {
  Work work(*target.slot, nullptr);
  int32_t result = work.Open();
  if (result != 0) return result;
  bool found = false;
  int32_t id = 0;
  std::string owner;
  result = LockRow(work, target.name, found, id, owner);
  if (result == 0 && found) {
    if (!replace) {
      result = status::kFileAlreadyExists;
    } else if (!owner.empty() && !HasOwnerProof(client, owner)) {
      result = status::kInvalidOwner;
    } else {
      result = CheckNotOpen(work, id);
      if (result == 0) {
        result = RunAll(work,
                        {DropFileSql(id), "DELETE FROM corvane.files WHERE id = " + std::to_string(id), NotifySql(id)});
      }
    }
  }
  if (result == 0) {
    Result next;
    Failure failure;
    result = work.Run("SELECT nextval('corvane.file_numbers')::integer", Params(), next, failure);
    if (result == 0) id = next.Int4(0, 0);
  }
  if (result == 0) {
    uint8_t identifier[16];
    randombytes_buf(identifier, sizeof identifier);
    const std::string serialized = SerializeDefinition(definition);
    Batch batch;
    batch.Add("INSERT INTO corvane.files (id, name, definition, generation, identifier) VALUES ($1, $2, $3, 1, $4)",
              Params().Int4(id).Text(target.name).Bytes(serialized).Bytes(identifier, sizeof identifier));
    for (const std::string& sql : FileTablesSql(id)) batch.Add(sql, Params(), false);
    for (const IndexDefinition& index : definition.indexes) {
      for (const std::string& sql : IndexTablesSql(id, index)) batch.Add(sql, Params(), false);
    }
    batch.Add(NotifySql(id), Params(), false);
    std::vector<Result> results;
    Failure failure;
    result = work.Run(batch, results, failure);
  }
  return CatalogStatus(End(work, result));
}

int32_t DeleteOnServer(const ClientKey& client, const Target& target) {
  Work work(*target.slot, nullptr);
  int32_t result = work.Open();
  if (result != 0) return result;
  bool found = false;
  int32_t id = 0;
  std::string owner;
  result = LockRow(work, target.name, found, id, owner);
  if (result == 0 && !found) result = status::kFileNotFound;
  if (result == 0 && !owner.empty() && !HasOwnerProof(client, owner)) result = status::kInvalidOwner;
  if (result == 0) result = CheckNotOpen(work, id);
  if (result == 0) {
    result =
        RunAll(work, {DropFileSql(id), "DELETE FROM corvane.files WHERE id = " + std::to_string(id), NotifySql(id)});
  }
  return End(work, result);
}

int32_t RenameOnServer(const ClientKey& client, const Target& present, const std::string& next) {
  Work work(*present.slot, nullptr);
  int32_t result = work.Open();
  if (result != 0) return result;
  bool found = false;
  int32_t id = 0;
  std::string owner;
  result = LockRow(work, present.name, found, id, owner);
  if (result == 0 && !found) result = status::kFileNotFound;
  if (result == 0 && !owner.empty() && !HasOwnerProof(client, owner)) result = status::kInvalidOwner;
  if (result == 0) result = CheckNotOpen(work, id);
  if (result == 0) {
    Result taken;
    Failure failure;
    result = work.Run("SELECT 1 FROM corvane.files WHERE name = $1", Params().Text(next), taken, failure);
    if (result == 0 && taken.rows() > 0) result = status::kFileAlreadyExists;
  }
  if (result == 0) {
    Batch batch;
    batch.Add("UPDATE corvane.files SET name = $1 WHERE id = $2", Params().Text(next).Int4(id));
    batch.Add(NotifySql(id), Params(), false);
    std::vector<Result> results;
    Failure failure;
    result = work.Run(batch, results, failure);
  }
  return CatalogStatus(End(work, result));
}

}  // namespace corvane::engine::server
