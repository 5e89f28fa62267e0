// How data files live in a PostgreSQL database: the catalog, the tables of
// each file, the engine's functions on the server, and the state this
// process keeps for each file it has open there.
//
// Layout, in the schema "corvane" (made by the first connection that finds
// it missing, under an advisory lock, and open to every role of the
// database; what a role may do with a file is what PostgreSQL grants it on
// the file's tables, which belong to the role that created the file):
//   files (id, name, definition, generation, owner, identifier)
//       one row per data file: its name (a path, or the name after a
//       corvane:// server), the definition as the engine keeps it in a local
//       file's metadata (file_definition.h), a generation counted up by
//       every change of definition or owner, the owner's verifier
//       (owner_protection.h; null: none) and 16 random bytes given at
//       creation.
//   f<id>_r (address, data, version)
//       the records by address: plain bytes, or sealed for an encrypting
//       owner with the version they are bound to.
//   f<id>_a
//       the sequence addresses come from: never given twice, never reused.
//   f<id>_i<n> (key, address)
//       index n: the order-preserving encoded key (key_encoding.h; bytea
//       compares bytewise, shorter first, as LMDB compares keys) and the
//       record's address. Primary key (key) where the index is unique,
//       (key, address) where it allows duplicates.
//   f<id>_n<p>
//       the highest value the autoincrement field at byte position p has
//       held: a sequence whose next value is the next one given out, raised
//       by values written into the field.
// Tables are named by the file's number, so a rename changes one catalog
// row and the tables stay; they are dropped with the file.
//
// Locks are advisory locks of the server (so they stand between every
// session of every host):
//   (id, address)   two 32-bit keys: a record. Held for the session by an
//                   explicit lock (a lock bias), for the transaction by a
//                   write of the record.
//   (id, -1)        an open of the file: shared by every open, exclusive by
//                   an exclusive open; taken exclusively for the
//                   transaction that deletes, replaces or renames the file.
//   id              one 64-bit key: the file. Shared by every write (for
//                   its transaction) and by every explicit lock (for the
//                   session); exclusive for a transaction of mode 0 from its
//                   first change to the file on, and while an index is
//                   built or dropped or the owner changes.
// Every write runs the guard corvane.enter_file (or enter_record) first:
// it takes the file's shared lock (85 when an exclusive holder keeps it
// past the wait), the record's lock for an update or delete (84), and
// checks that the writer's definition has the file's generation, so that a
// write never misses an index created meanwhile (the guard raises CV006 and
// the writer reloads the definition and runs again).
#ifndef CORVANE_ENGINE_SERVER_CATALOG_H
#define CORVANE_ENGINE_SERVER_CATALOG_H

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "locks/lock_manager.h"
#include "server/connection.h"
#include "storage/file_definition.h"

namespace corvane::engine::server {

// The notification channel of catalog changes; the payload is the file's id.
inline constexpr char kCatalogChannel[] = "corvane_files";

// Creates the schema and the engine's functions when the database has none
// yet, and readies the session (LISTEN, lock wait bound, plan cache). 0 or
// a status.
int32_t PrepareSession(Connection& connection);

// Table and sequence names of a file.
struct FileTables {
  std::string records;    // corvane.f<id>_r
  std::string addresses;  // corvane.f<id>_a
  std::string prefix;     // corvane.f<id>_
  std::string Index(uint8_t number) const;
  std::string Counter(uint16_t position) const;
};
FileTables TablesOf(int32_t id);

// What the catalog holds for a file.
struct CatalogEntry {
  int32_t id = 0;
  std::string name;
  std::shared_ptr<const FileDefinition> definition;
  int64_t generation = 0;
  std::string owner;  // the owner metadata; empty: none
  std::array<uint8_t, 16> identifier{};
};

// Reads the catalog row of a file by name or by id: 0, 12 when there is
// none, 2 when its definition does not parse, or the failure's status.
int32_t FindByName(Connection& connection, const std::string& name, CatalogEntry& out);
int32_t FindById(Connection& connection, int32_t id, CatalogEntry& out);

// The statements that create the table of index `index` of file `id` and
// the counters of its autoincrement segments (those not there yet), and
// those that create the file's own tables.
std::vector<std::string> IndexTablesSql(int32_t id, const IndexDefinition& index);
std::vector<std::string> FileTablesSql(int32_t id);
// The SQL that drops every table and sequence of file `id` (read from the
// server's own catalog, so nothing of an older definition is left).
std::string DropFileSql(int32_t id);

// The state this process keeps for one file on one server, shared by every
// handle on it: the definition and owner as last read (replaced when this
// process changes them or a notification says another did), the open
// handles, and the record locks this process holds (for the lock owner
// reply).
struct ServerFile {
  std::string server;  // the server's identity (host, port, database)
  int32_t id = 0;
  FileTables tables;

  std::mutex mutex;
  std::shared_ptr<const FileDefinition> definition;  // guarded by mutex
  int64_t generation = 0;                            // guarded by mutex
  std::string owner;                                 // guarded by mutex
  std::array<uint8_t, 16> identifier{};
  std::atomic<uint64_t> version{1};       // counts the definitions published
  std::atomic<bool> stale{false};         // another process changed the catalog row
  size_t handles = 0;                     // open handles of this process, guarded by the registry
  std::atomic<size_t> exclusiveOpens{0};  // of them, exclusive opens
  // Counts the writes this process made to the file: a record read under a
  // handle's lock stays as read while no write of this process reached the
  // file (writes of other processes wait for the lock).
  std::atomic<uint64_t> writes{0};

  // The explicit record locks handles of this process hold, by address
  // (guarded by mutex): the server tells no session who holds a lock, so
  // the lock owner reply names these holders and no others.
  struct Holder {
    ClientKey client{};
    uint64_t handle = 0;  // the holding handle's slot
    bool multiple = false;
    bool wait = false;
    bool transaction = false;
  };
  std::unordered_map<uint32_t, Holder> holders;

  // Replaces definition, generation and owner (mutex not held).
  void Publish(const CatalogEntry& entry);
};

// The file of `entry` on `server`, shared by this process's handles;
// counts one more handle. Release gives it back.
std::shared_ptr<ServerFile> AcquireServerFile(const std::string& server, const CatalogEntry& entry);
void ReleaseServerFile(std::shared_ptr<ServerFile>& file);
// The handles of this process open on a file (0 when none).
size_t OpenServerHandles(const std::string& server, int32_t id);
// Marks the file stale after a notification (no-op when not open here).
void MarkStale(const std::string& server, int32_t id);

}  // namespace corvane::engine::server

#endif  // CORVANE_ENGINE_SERVER_CATALOG_H
