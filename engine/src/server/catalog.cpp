// The catalog, the engine's functions on the server, and the registry of
// files open in this process (catalog.h).
#include "server/catalog.h"

#include <cstring>

#include "keys/key_encoding.h"
#include "protocol/statuses.h"

namespace corvane::engine::server {

namespace {

// Advisory lock (64-bit key) under which a session creates the schema: two
// sessions finding it missing at once would otherwise race.
constexpr int64_t kSetupLock = 0x436f7276616e6501;  // "Corvane\1"

// The schema's version: a later layout comes with a new one.
constexpr int kLayoutVersion = 1;

// Everything one transaction creates. Functions run with the rights of
// their caller, so a role's writes stay subject to its own grants.
constexpr char kSetupSql[] = R"sql(
CREATE SCHEMA IF NOT EXISTS corvane;
CREATE TABLE IF NOT EXISTS corvane.files (
  id integer PRIMARY KEY,
  name text NOT NULL UNIQUE,
  definition bytea NOT NULL,
  generation bigint NOT NULL,
  owner bytea,
  identifier bytea NOT NULL);
CREATE SEQUENCE IF NOT EXISTS corvane.file_numbers AS integer;

-- The guard of every write: the file's lock (shared, or exclusive for a
-- transaction of mode 0), then the check that the writer's definition is
-- the file's. Raises CV085 for a file another client holds, CV006 for
-- another generation.
CREATE OR REPLACE FUNCTION corvane.enter_file(file integer, generation bigint, exclusive boolean, wait boolean)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  current bigint;
BEGIN
  IF exclusive THEN
    IF NOT pg_try_advisory_xact_lock(file::bigint) THEN
      IF NOT wait THEN RAISE EXCEPTION 'file in use' USING ERRCODE = 'CV085'; END IF;
      BEGIN
        PERFORM pg_advisory_xact_lock(file::bigint);
      EXCEPTION WHEN lock_not_available THEN
        RAISE EXCEPTION 'file in use' USING ERRCODE = 'CV085';
      END;
    END IF;
  ELSIF NOT pg_try_advisory_xact_lock_shared(file::bigint) THEN
    IF NOT wait THEN RAISE EXCEPTION 'file in use' USING ERRCODE = 'CV085'; END IF;
    BEGIN
      PERFORM pg_advisory_xact_lock_shared(file::bigint);
    EXCEPTION WHEN lock_not_available THEN
      RAISE EXCEPTION 'file in use' USING ERRCODE = 'CV085';
    END;
  END IF;
  SELECT f.generation INTO current FROM corvane.files f WHERE f.id = file;
  IF current IS DISTINCT FROM generation THEN
    RAISE EXCEPTION 'definition changed' USING ERRCODE = 'CV006';
  END IF;
END $$;

-- The guard of an update or delete: the file's, then the record's lock for
-- the transaction. Raises CV084 for a record another client holds.
CREATE OR REPLACE FUNCTION corvane.enter_record(file integer, generation bigint, exclusive boolean,
                                                address integer, wait boolean)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM corvane.enter_file(file, generation, exclusive, wait);
  IF NOT pg_try_advisory_xact_lock(file, address) THEN
    IF NOT wait THEN RAISE EXCEPTION 'record in use' USING ERRCODE = 'CV084'; END IF;
    BEGIN
      PERFORM pg_advisory_xact_lock(file, address);
    EXCEPTION WHEN lock_not_available THEN
      RAISE EXCEPTION 'record in use' USING ERRCODE = 'CV084';
    END;
  END IF;
END $$;

-- An explicit record lock for the session: the file's lock shared, then
-- the record's. Answers 0, 84 (the record is held), 85 (the file is) or 78
-- (the wait would close a cycle), and on a refusal holds nothing more than
-- before. Never raises, so a refusal leaves a transaction as it was.
CREATE OR REPLACE FUNCTION corvane.lock_record(file integer, address integer, wait boolean)
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  IF NOT pg_try_advisory_lock_shared(file::bigint) THEN
    IF NOT wait THEN RETURN 85; END IF;
    BEGIN
      PERFORM pg_advisory_lock_shared(file::bigint);
    EXCEPTION
      WHEN lock_not_available THEN RETURN 85;
      WHEN deadlock_detected THEN RETURN 78;
    END;
  END IF;
  IF NOT pg_try_advisory_lock(file, address) THEN
    IF NOT wait THEN
      PERFORM pg_advisory_unlock_shared(file::bigint);
      RETURN 84;
    END IF;
    BEGIN
      PERFORM pg_advisory_lock(file, address);
    EXCEPTION
      WHEN lock_not_available THEN
        PERFORM pg_advisory_unlock_shared(file::bigint);
        RETURN 84;
      WHEN deadlock_detected THEN
        PERFORM pg_advisory_unlock_shared(file::bigint);
        RETURN 78;
    END;
  END IF;
  RETURN 0;
END $$;

-- Raises an autoincrement counter to a value written into its field, never
-- lowering it: raisers of one counter take turns (a session lock held for
-- the call only), as a lower value set after a higher one would give the
-- higher one out again.
CREATE OR REPLACE FUNCTION corvane.raise_counter(counter regclass, value bigint)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  last bigint;
  called boolean;
BEGIN
  PERFORM pg_advisory_lock(-(counter::oid::bigint));
  EXECUTE format('SELECT last_value, is_called FROM %s', counter) INTO last, called;
  IF value > last OR (value = last AND NOT called) THEN
    PERFORM setval(counter, value, true);
  END IF;
  PERFORM pg_advisory_unlock(-(counter::oid::bigint));
EXCEPTION WHEN OTHERS THEN
  PERFORM pg_advisory_unlock(-(counter::oid::bigint));
  RAISE;
END $$;

CREATE TABLE IF NOT EXISTS corvane.layout (version integer NOT NULL);
GRANT USAGE, CREATE ON SCHEMA corvane TO PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON corvane.files TO PUBLIC;
GRANT USAGE, SELECT, UPDATE ON SEQUENCE corvane.file_numbers TO PUBLIC;
GRANT SELECT ON corvane.layout TO PUBLIC;
)sql";

// Reads row 0 by column number, in the order kEntryColumns selects. Fields are assigned as they
// are read, so after a non-zero return the id and name may be new while the rest is old: use the
// entry only on 0.
int32_t ReadEntry(const Result& row, CatalogEntry& out) {
  if (row.rows() == 0) return status::kFileNotFound;
  out.id = row.Int4(0, 0);
  out.name = std::string(row.Bytes(0, 1));
  const std::string_view bytes = row.Bytes(0, 2);
  auto definition = std::make_shared<FileDefinition>();
  // Parsed into a fresh object and moved into the entry only on success, so bytes that do not
  // parse leave the entry's previous definition pointer alone.
  if (!ParseDefinition(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *definition)) {
    return status::kInputOutput;
  }
  out.definition = std::move(definition);
  out.generation = row.Int8(0, 3);
  // A null owner and an owner of zero bytes both become the empty string, which means no owner.
  // IsNull keeps the two cases explicit, as Bytes gives an empty view for either.
  out.owner = row.IsNull(0, 4) ? std::string() : std::string(row.Bytes(0, 4));
  const std::string_view identifier = row.Bytes(0, 5);
  // The column is a plain bytea without a length limit, so this comparison is what keeps the copy
  // below within the 16-byte array.
  if (identifier.size() != out.identifier.size()) return status::kInputOutput;
  std::memcpy(out.identifier.data(), identifier.data(), identifier.size());
  return 0;
}

// ReadEntry depends on this column order: a column added or moved here needs its index changed
// there. The trailing space lets the callers append their WHERE clause directly.
constexpr char kEntryColumns[] = "SELECT id, name, definition, generation, owner, identifier FROM corvane.files ";

// The largest value an autoincrement field of `length` bytes holds.
int64_t LargestCounterValue(uint16_t length) {
  // These are the signed limits: 2 bytes give 32767, 4 bytes give 2147483647, and any other length
  // gets the 64-bit maximum. The value becomes the sequence's MAXVALUE, so drawing a number past
  // it fails with state 2200H, which StatusOfFailure turns into kFileFull.
  switch (length) {
    case 2:
      return INT16_MAX;
    case 4:
      return INT32_MAX;
    default:
      return INT64_MAX;
  }
}

constexpr uint8_t kAutoincrementType = 15;

// Keyed by server identity and file id together, since an id is unique only within one database.
// The pointers are weak: an entry finds a file but does not keep it alive. The mutex guards the
// map and also the handles count inside the ServerFile objects.
struct Registry {
  std::mutex mutex;
  std::map<std::pair<std::string, int32_t>, std::weak_ptr<ServerFile>> files;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: handles may outlive exit
  return *registry;
}

}  // namespace

// Works in three stages: a cheap look for the layout table without any lock, the setup under the
// advisory lock if it was missing, then the session's settings. The first failure ends it and is
// returned.
int32_t PrepareSession(Connection& connection) {
  Failure failure;
  Result found;
  int32_t result = connection.Run("SELECT to_regclass('corvane.layout') IS NOT NULL", Params(), found, failure, false);
  if (result != 0) return result;
  if (found.rows() != 1 || !found.Bool(0, 0)) {
    Batch setup;
    // The transaction opened here stays open across the following calls, because the lock is bound
    // to it and must be held until the script has been committed. A session that waited for the
    // lock looks again afterwards and finds what the other one committed.
    setup.Add("BEGIN", Params(), false);
    setup.Add("SELECT pg_advisory_xact_lock(" + std::to_string(kSetupLock) + ")", Params(), false);
    // Read from pg_class with the statement's own snapshot: to_regclass
    // asks the session's catalog cache, which can still hold "missing" from
    // the check above after another session created the schema meanwhile.
    setup.Add(
        "SELECT EXISTS (SELECT FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
        "ON n.oid = c.relnamespace WHERE n.nspname = 'corvane' AND c.relname = 'layout')",
        Params(), false);
    std::vector<Result> results;
    result = connection.Run(setup, results, failure);
    // Index 2 is the EXISTS query: BEGIN is step 0 and the lock step 1. The status is tested
    // first, since after a failure the results may be empty. When the table exists by now, the
    // script is skipped and the transaction merely ends.
    if (result == 0 && !(results[2].rows() == 1 && results[2].Bool(0, 0))) {
      // The functions' bodies hold semicolons: the script goes whole, as
      // one simple query.
      result = connection.Script(
          std::string(kSetupSql) + "INSERT INTO corvane.layout VALUES (" + std::to_string(kLayoutVersion) + ");",
          failure);
    }
    // The transaction is ended on failure too: ROLLBACK releases the setup lock and takes the
    // session out of its aborted transaction.
    Batch end;
    end.Add(result == 0 ? "COMMIT" : "ROLLBACK", Params(), false);
    const int32_t ended = connection.Run(end, results, failure);
    // An earlier failure takes precedence over that of the ROLLBACK, while a COMMIT that fails is
    // reported as the result.
    if (result == 0) result = ended;
    if (result != 0) return result;
  }
  // Needed by every session, whether or not it did the setup, as none of these settings is stored
  // in the database. The three go in one pipeline without a BEGIN, so the server applies them
  // together or not at all.
  Batch session;
  session.Add(std::string("LISTEN ") + kCatalogChannel, Params(), false);
  // Waits for locks are bounded as every lock wait of the engine is.
  session.Add("SET lock_timeout = '1s'", Params(), false);
  // Statements are prepared once and run often with keys that change: a
  // generic plan (an index range on the parameter) suits every run.
  session.Add("SET plan_cache_mode = force_generic_plan", Params(), false);
  std::vector<Result> results;
  return connection.Run(session, results, failure);
}

// The uint8_t is promoted to int here, so number 2 of file 7 gives "corvane.f7_i2" in decimal
// digits, not a raw character.
std::string FileTables::Index(uint8_t number) const { return prefix + "i" + std::to_string(number); }
// Named by the field's position and not by the index, so two indexes over the same autoincrement
// field draw from one counter.
std::string FileTables::Counter(uint16_t position) const { return prefix + "n" + std::to_string(position); }

// For id 7 this gives corvane.f7_r and corvane.f7_a. The names carry the schema and go unquoted
// into SQL text; that works because only the number varies.
FileTables TablesOf(int32_t id) {
  FileTables tables;
  tables.prefix = "corvane.f" + std::to_string(id) + "_";
  tables.records = tables.prefix + "r";
  tables.addresses = tables.prefix + "a";
  return tables;
}

// The name travels as a parameter and is never spliced into the SQL, so quotes in a path need no
// escaping. The column is UNIQUE, so at most one row comes back; a failed query is reported before
// the row is looked at.
int32_t FindByName(Connection& connection, const std::string& name, CatalogEntry& out) {
  Result row;
  Failure failure;
  const int32_t result =
      connection.Run(std::string(kEntryColumns) + "WHERE name = $1", Params().Text(name), row, failure);
  return result != 0 ? result : ReadEntry(row, out);
}

int32_t FindById(Connection& connection, int32_t id, CatalogEntry& out) {
  Result row;
  Failure failure;
  const int32_t result = connection.Run(std::string(kEntryColumns) + "WHERE id = $1", Params().Int4(id), row, failure);
  return result != 0 ? result : ReadEntry(row, out);
}

// The statements are to be run in the order returned. The table is created without IF NOT EXISTS,
// so an index number already in use fails. With PRIMARY KEY (key) a second record with the same
// key is refused by the server with 23505, which StatusOfFailure reports as kDuplicateKey.
std::vector<std::string> IndexTablesSql(int32_t id, const IndexDefinition& index) {
  const FileTables tables = TablesOf(id);
  std::vector<std::string> sql{"CREATE TABLE " + tables.Index(index.number) +
                               " (key bytea NOT NULL, address bigint NOT NULL, " +
                               (index.duplicates ? "PRIMARY KEY (key, address))" : "PRIMARY KEY (key))")};
  for (const SegmentSpec& segment : index.segments) {
    if (EffectiveTypeCode(segment) != kAutoincrementType) continue;
    // IF NOT EXISTS matters here: another index over the same field may have made the counter
    // already, and it must go on from its current value. A 4-byte segment at position 10 of file 7
    // gives corvane.f7_n10 with MAXVALUE 2147483647.
    sql.push_back("CREATE SEQUENCE IF NOT EXISTS " + tables.Counter(segment.position) +
                  " AS bigint MINVALUE 1 MAXVALUE " + std::to_string(LargestCounterValue(segment.length)));
  }
  return sql;
}

// The address limit is 2^32 - 2. The one 32-bit value above it, 4294967295, reads as -1 when
// signed, and (id, -1) is the lock key of an open of the file; stopping below it keeps record
// locks apart from that key.
std::vector<std::string> FileTablesSql(int32_t id) {
  const FileTables tables = TablesOf(id);
  return {"CREATE TABLE " + tables.records +
              " (address bigint PRIMARY KEY, data bytea NOT NULL, version bigint NOT NULL DEFAULT 0)",
          "CREATE SEQUENCE " + tables.addresses + " AS bigint MINVALUE 1 MAXVALUE 4294967294"};
}

// The backslash makes the underscore literal in LIKE. For file 7 the pattern f7\_% matches f7_r
// and f7_i0 but not f70_r; unescaped, the underscore would match the 0 and the tables of file 70
// would be dropped as well.
std::string DropFileSql(int32_t id) {
  // A DO block: the names are read from the server's catalog and dropped
  // in one statement.
  return "DO $$ DECLARE item record; BEGIN "
         "FOR item IN SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
         "WHERE n.nspname = 'corvane' AND c.relkind IN ('r', 'S') AND c.relname LIKE 'f" +
         std::to_string(id) +
         "\\_%' LOOP "
         "IF item.relkind = 'r' THEN EXECUTE format('DROP TABLE corvane.%I', item.relname); "
         "ELSE EXECUTE format('DROP SEQUENCE corvane.%I', item.relname); END IF; "
         "END LOOP; END $$";
}

// The three fields change under one lock, so a reader holding the mutex never sees a definition
// paired with another generation. The identifier is left out: it is set once, when the ServerFile
// is created.
void ServerFile::Publish(const CatalogEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex);
  definition = entry.definition;
  generation = entry.generation;
  owner = entry.owner;
  // Relaxed is enough because the increment below releases it: a thread that acquires the new
  // version also sees the flag cleared, unless it has been set again since.
  stale.store(false, std::memory_order_relaxed);
  version.fetch_add(1, std::memory_order_acq_rel);
}

// Lookup, creation and counting happen under one registry lock, so two threads opening the same
// file get the same object. A new object has no definition yet: that stays null until Publish is
// called.
std::shared_ptr<ServerFile> AcquireServerFile(const std::string& server, const CatalogEntry& entry) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // The subscript creates an empty slot for an unknown file. An empty and an expired weak pointer
  // both lock to null, so both lead to a new object stored in the same slot.
  std::weak_ptr<ServerFile>& slot = registry.files[{server, entry.id}];
  std::shared_ptr<ServerFile> file = slot.lock();
  if (!file) {
    file = std::make_shared<ServerFile>();
    file->server = server;
    file->id = entry.id;
    file->tables = TablesOf(entry.id);
    file->identifier = entry.identifier;
    slot = file;
  }
  ++file->handles;
  return file;
}

// Takes the caller's pointer by reference and empties it, so a second release through the same
// variable does nothing.
void ReleaseServerFile(std::shared_ptr<ServerFile>& file) {
  if (!file) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (file->handles > 0) --file->handles;
  // Copied before the reset, which may destroy the object that holds these values.
  const auto key = std::make_pair(file->server, file->id);
  // Must come before the expired() test: while this pointer lives the entry cannot be expired and
  // would stay in the map. With two handles, the first release leaves the entry and the second
  // erases it.
  file.reset();
  auto found = registry.files.find(key);
  if (found != registry.files.end() && found->second.expired()) registry.files.erase(found);
}

// Uses find, not the subscript, so that asking about a file leaves no empty entry behind. The
// count is only a snapshot: another thread may open or close a handle once the lock is released.
size_t OpenServerHandles(const std::string& server, int32_t id) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.files.find({server, id});
  if (found == registry.files.end()) return 0;
  std::shared_ptr<ServerFile> file = found->second.lock();
  return file ? file->handles : 0;
}

// Only sets the flag; it reloads nothing, and the flag stays up until the next Publish, so several
// notifications in between count as one. The file's own mutex is not needed, as the flag is
// atomic.
void MarkStale(const std::string& server, int32_t id) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.files.find({server, id});
  if (found == registry.files.end()) return;
  if (std::shared_ptr<ServerFile> file = found->second.lock()) file->stale.store(true, std::memory_order_release);
}

}  // namespace corvane::engine::server
