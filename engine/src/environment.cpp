// LMDB environments: the registry, opening, creation, deletion, renaming,
// the writer lock and the growth of the map.
#include "environment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "foundation/byte_order.h"
#include "lock_manager.h"
#include "statuses.h"

namespace corvane::engine {

namespace {

constexpr size_t kInitialMapSize = size_t{1} << 30;  // grows by doubling
constexpr unsigned kMaximumDatabases = 128;          // records, metadata, indexes
constexpr unsigned kMaximumReaders = 1024;           // a reader slot per handle
constexpr auto kWriterWait = std::chrono::milliseconds(500);
constexpr uint32_t kLmdbMagic = 0xBEEFC0DE;          // at offset 16 of a meta page

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<Environment>> environments;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: threads may outlive exit
  return *registry;
}

std::string LockFilePath(const std::string& path) { return path + "-lock"; }

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Whether the file starts like an LMDB environment (an empty or foreign file
// must never be handed to LMDB, which would initialise it).
bool LooksLikeEnvironment(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t head[32];
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  return got == static_cast<ssize_t>(sizeof head) && LoadU32(head, 16) == kLmdbMagic;
}

int32_t ConfigureEnvironment(MDB_env** env) {
  int rc = mdb_env_create(env);
  if (rc != 0) return StatusFromLmdb(rc);
  mdb_env_set_maxdbs(*env, kMaximumDatabases);
  mdb_env_set_maxreaders(*env, kMaximumReaders);
  mdb_env_set_mapsize(*env, kInitialMapSize);
  return 0;
}

int32_t ReadDefinition(MDB_txn* txn, MDB_dbi meta, FileDefinition& definition, uint64_t& generation,
                       uint32_t& format) {
  MDB_val key{sizeof kMetaFormat - 1, const_cast<char*>(kMetaFormat)};
  MDB_val value;
  if (mdb_get(txn, meta, &key, &value) != 0 || value.mv_size != 4) return status::kNotOurFile;
  format = LoadU32(value.mv_data, 0);
  if (format == 0 || format > kDefinitionFormatVersion) return status::kNotOurFile;
  key = MDB_val{sizeof kMetaDefinition - 1, const_cast<char*>(kMetaDefinition)};
  if (mdb_get(txn, meta, &key, &value) != 0) return status::kNotOurFile;
  if (!ParseDefinition(static_cast<const uint8_t*>(value.mv_data), value.mv_size, definition)) {
    return status::kNotOurFile;
  }
  generation = 0;
  key = MDB_val{sizeof kMetaGeneration - 1, const_cast<char*>(kMetaGeneration)};
  if (mdb_get(txn, meta, &key, &value) == 0 && value.mv_size == 8) {
    generation = LoadU64(value.mv_data, 0);
  }
  return 0;
}

// Opens the environment of an existing file; called with the registry locked.
int32_t OpenNew(const std::string& path, OpenMode mode, std::shared_ptr<Environment>& out) {
  if (!FileExists(path)) return status::kFileNotFound;
  if (!LooksLikeEnvironment(path)) return status::kNotOurFile;
  auto environment = std::make_shared<Environment>();
  environment->path = path;
  // The descriptor only carries the flock, so it is opened for reading: a
  // stray write by the application to a descriptor number it closed cannot
  // land in the file through it.
  const bool readOnly = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
  environment->lockDescriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (environment->lockDescriptor < 0) return errno == ENOENT ? status::kFileNotFound : status::kInputOutput;
  const bool exclusive = mode == OpenMode::kExclusive;
  if (::flock(environment->lockDescriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    return status::kFileInUse;  // open exclusively elsewhere, or open elsewhere for an exclusive open
  }
  environment->exclusive = exclusive;
  environment->readOnly = readOnly;
  int32_t result = ConfigureEnvironment(&environment->env);
  if (result != 0) return result;
  unsigned flags = MDB_NOSUBDIR | MDB_NOTLS | (readOnly ? MDB_RDONLY : 0);
  int rc = mdb_env_open(environment->env, path.c_str(), flags, 0644);
  if (rc != 0) return rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH ? status::kNotOurFile : StatusFromLmdb(rc);
  MDB_txn* txn = nullptr;
  rc = mdb_txn_begin(environment->env, nullptr, MDB_RDONLY, &txn);
  if (rc == MDB_MAP_RESIZED) {
    mdb_env_set_mapsize(environment->env, 0);
    rc = mdb_txn_begin(environment->env, nullptr, MDB_RDONLY, &txn);
  }
  if (rc != 0) return StatusFromLmdb(rc);
  auto definition = std::make_shared<FileDefinition>();
  if (mdb_dbi_open(txn, "meta", 0, &environment->meta) != 0 ||
      mdb_dbi_open(txn, "records", 0, &environment->records) != 0) {
    mdb_txn_abort(txn);
    return status::kNotOurFile;
  }
  result = ReadDefinition(txn, environment->meta, *definition, environment->generation, environment->format);
  if (result == 0) result = OpenIndexDatabases(txn, *definition, false);
  if (result != 0) {
    mdb_txn_abort(txn);
    return result;
  }
  rc = mdb_txn_commit(txn);  // keeps the database handles
  if (rc != 0) return StatusFromLmdb(rc);
  environment->definition = std::move(definition);
  out = std::move(environment);
  return 0;
}

// Removes a file that nobody holds: 0, 12 or 85. Registry locked.
int32_t RemoveUnheld(const std::string& path) {
  if (!FileExists(path)) return status::kFileNotFound;
  auto found = TheRegistry().environments.find(path);
  if (found != TheRegistry().environments.end() && !found->second.expired()) return status::kFileInUse;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return status::kInputOutput;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return status::kFileInUse;
  }
  const int rc = ::unlink(path.c_str());
  ::unlink(LockFilePath(path).c_str());
  ::unlink(LockManager::LockFilePath(path).c_str());  // the record locks' file
  ::close(fd);
  return rc == 0 ? 0 : status::kInputOutput;
}

void PutMeta(MDB_txn* txn, MDB_dbi meta, const char* name, const void* data, size_t size, int& rc) {
  if (rc != 0) return;
  MDB_val key{std::strlen(name), const_cast<char*>(name)};
  MDB_val value{size, const_cast<void*>(data)};
  rc = mdb_put(txn, meta, &key, &value, 0);
}

}  // namespace

Environment::~Environment() {
  if (env != nullptr) mdb_env_close(env);
  if (lockDescriptor >= 0) ::close(lockDescriptor);
}

std::shared_ptr<const FileDefinition> Environment::Definition() {
  std::lock_guard<std::mutex> lock(definitionMutex);
  return definition;
}

void Environment::Publish(std::shared_ptr<const FileDefinition> replacement, uint64_t replacementGeneration) {
  std::lock_guard<std::mutex> lock(definitionMutex);
  definition = std::move(replacement);
  generation = replacementGeneration;
  definitionVersion.fetch_add(1, std::memory_order_release);
}

std::string IndexDatabaseName(uint8_t number) { return "index:" + std::to_string(number); }

int32_t StatusFromLmdb(int rc) {
  switch (rc) {
    case 0: return 0;
    case MDB_MAP_FULL: return status::kDiskFull;
    case ENOSPC: return status::kDiskFull;
    case EACCES: return status::kAccessDenied;
    case ENOENT: return status::kFileNotFound;
    case MDB_INVALID: return status::kNotOurFile;
    default: return status::kInputOutput;
  }
}

int32_t OpenIndexDatabases(MDB_txn* txn, FileDefinition& definition, bool create) {
  for (IndexDefinition& index : definition.indexes) {
    unsigned flags = index.duplicates ? (MDB_DUPSORT | MDB_DUPFIXED) : 0;
    if (create) flags |= MDB_CREATE;
    const int rc = mdb_dbi_open(txn, IndexDatabaseName(index.number).c_str(), flags, &index.dbi);
    if (rc != 0) return create ? StatusFromLmdb(rc) : status::kNotOurFile;
  }
  return 0;
}

int32_t AcquireEnvironment(const std::string& path, OpenMode mode, std::shared_ptr<Environment>& out) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.environments.find(path);
  if (found != registry.environments.end()) {
    if (auto existing = found->second.lock()) {
      if (existing->exclusive) return status::kFileInUse;
      if (mode == OpenMode::kExclusive) return status::kIncompatibleMode;
      ++existing->handles;
      out = std::move(existing);
      return 0;
    }
  }
  std::shared_ptr<Environment> created;
  const int32_t result = OpenNew(path, mode, created);
  if (result != 0) return result;
  created->handles = 1;
  registry.environments[path] = created;
  out = std::move(created);
  return 0;
}

size_t OpenHandleCount(const Environment& environment) {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  return environment.handles;
}

void ReleaseHandleEnvironment(std::shared_ptr<Environment>& environment) {
  if (!environment) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  --environment->handles;
  const std::string path = environment->path;
  environment.reset();  // the last reference closes the environment here, under the lock
  auto found = registry.environments.find(path);
  if (found != registry.environments.end() && found->second.expired()) registry.environments.erase(found);
}

void ReleaseEnvironmentReference(std::shared_ptr<Environment>& environment) {
  if (!environment) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const std::string path = environment->path;
  environment.reset();
  auto found = registry.environments.find(path);
  if (found != registry.environments.end() && found->second.expired()) registry.environments.erase(found);
}

int32_t CreateDataFile(const std::string& path, const FileDefinition& definition, bool replace) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (FileExists(path)) {
    if (!replace) return status::kFileAlreadyExists;
    const int32_t removed = RemoveUnheld(path);
    if (removed != 0) return removed;
  }
  MDB_env* env = nullptr;
  int32_t result = ConfigureEnvironment(&env);
  if (result != 0) return result;
  int rc = mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOTLS, 0644);
  if (rc != 0) {
    mdb_env_close(env);
    ::unlink(path.c_str());
    ::unlink(LockFilePath(path).c_str());
    return rc == ENOENT ? status::kFileNameBad : status::kCreateInputOutput;
  }
  MDB_txn* txn = nullptr;
  rc = mdb_txn_begin(env, nullptr, 0, &txn);
  MDB_dbi meta = 0;
  MDB_dbi records = 0;
  if (rc == 0) rc = mdb_dbi_open(txn, "meta", MDB_CREATE, &meta);
  if (rc == 0) rc = mdb_dbi_open(txn, "records", MDB_CREATE, &records);
  FileDefinition stored = definition;
  if (rc == 0 && OpenIndexDatabases(txn, stored, true) != 0) rc = EIO;
  uint8_t format[4];
  StoreU32(format, 0, kDefinitionFormatVersion);
  uint8_t next[4];
  StoreU32(next, 0, 1);
  uint8_t generation[8];
  StoreU64(generation, 0, 1);
  const std::string serialized = SerializeDefinition(stored);
  PutMeta(txn, meta, kMetaFormat, format, sizeof format, rc);
  PutMeta(txn, meta, kMetaDefinition, serialized.data(), serialized.size(), rc);
  PutMeta(txn, meta, kMetaGeneration, generation, sizeof generation, rc);
  PutMeta(txn, meta, kMetaNextAddress, next, sizeof next, rc);
  if (rc == 0) {
    rc = mdb_txn_commit(txn);
  } else if (txn != nullptr) {
    mdb_txn_abort(txn);
  }
  mdb_env_close(env);
  if (rc != 0) {
    ::unlink(path.c_str());
    ::unlink(LockFilePath(path).c_str());
    return StatusFromLmdb(rc) == status::kDiskFull ? status::kDiskFull : status::kCreateInputOutput;
  }
  return 0;
}

int32_t DeleteDataFile(const std::string& path) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return RemoveUnheld(path);
}

int32_t RenameDataFile(const std::string& from, const std::string& to) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (!FileExists(from)) return status::kFileNotFound;
  if (FileExists(to)) return status::kFileAlreadyExists;
  auto found = registry.environments.find(from);
  if (found != registry.environments.end() && !found->second.expired()) return status::kFileInUse;
  const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return status::kInputOutput;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return status::kFileInUse;
  }
  const int rc = ::rename(from.c_str(), to.c_str());
  if (rc == 0) ::unlink(LockFilePath(from).c_str());  // LMDB makes a new lock file beside the new name
  if (rc == 0) ::unlink(LockManager::LockFilePath(from).c_str());
  ::close(fd);
  if (rc != 0) return errno == ENOENT ? status::kFileNameBad : status::kInputOutput;
  return 0;
}

int32_t AcquireWriter(Environment& environment, const void* owner, bool wait) {
  std::unique_lock<std::mutex> lock(environment.writerMutex);
  if (environment.writer == owner) return 0;
  if (environment.writer != nullptr) {
    if (!wait) return status::kFileInUse;
    if (!environment.writerReleased.wait_for(lock, kWriterWait,
                                             [&] { return environment.writer == nullptr; })) {
      return status::kFileInUse;
    }
  }
  environment.writer = owner;
  return 0;
}

void ReleaseWriter(Environment& environment, const void* owner) {
  {
    std::lock_guard<std::mutex> lock(environment.writerMutex);
    if (environment.writer != owner) return;
    environment.writer = nullptr;
  }
  environment.writerReleased.notify_all();
}

void GrowMap(Environment& environment, size_t newSize) {
  std::unique_lock<std::shared_mutex> gate(environment.gate);
  ReleaseKeptSnapshots(environment);  // no read transaction may be active across a resize
  mdb_env_set_mapsize(environment.env, newSize);
}

void EnsureHeadroom(Environment& environment) {
  MDB_envinfo info;
  MDB_stat stat;
  if (mdb_env_info(environment.env, &info) != 0 || mdb_env_stat(environment.env, &stat) != 0) return;
  const size_t used = (info.me_last_pgno + 1) * static_cast<size_t>(stat.ms_psize);
  if (used * 2 > info.me_mapsize) GrowMap(environment, info.me_mapsize * 2);
}

int32_t BeginWrite(Environment& environment, MDB_txn* parent, MDB_txn** txn) {
  if (environment.readOnly) return status::kAccessDenied;
  int rc = mdb_txn_begin(environment.env, parent, 0, txn);
  if (rc == MDB_MAP_RESIZED && parent == nullptr) {
    GrowMap(environment, 0);  // adopt the size another process set
    rc = mdb_txn_begin(environment.env, parent, 0, txn);
  }
  return StatusFromLmdb(rc);
}

int32_t RefreshDefinition(Environment& environment, MDB_txn*& txn) {
  MDB_val key{sizeof kMetaGeneration - 1, const_cast<char*>(kMetaGeneration)};
  MDB_val value;
  uint64_t generation = 0;
  if (mdb_get(txn, environment.meta, &key, &value) == 0 && value.mv_size == 8) {
    generation = LoadU64(value.mv_data, 0);
  }
  if (generation == environment.generation) return 0;
  auto definition = std::make_shared<FileDefinition>();
  uint64_t stored = 0;
  uint32_t format = 0;
  int32_t result = ReadDefinition(txn, environment.meta, *definition, stored, format);
  if (result == 0) result = OpenIndexDatabases(txn, *definition, false);
  if (result != 0) return result;
  const int rc = mdb_txn_commit(txn);  // makes the newly opened handles permanent
  txn = nullptr;
  if (rc != 0) return StatusFromLmdb(rc);
  environment.Publish(std::move(definition), generation);
  return BeginWrite(environment, nullptr, &txn);
}

}  // namespace corvane::engine
