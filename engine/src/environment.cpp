// LMDB environments: the registry, opening, creation, deletion, renaming,
// the writer lock and the growth of the map.
#include "environment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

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

// A file's identity. An open environment keeps a descriptor on its data
// file, so its inode cannot be given to another file while it is open.
using FileKey = std::pair<dev_t, ino_t>;

struct Registry {
  std::mutex mutex;
  std::map<FileKey, std::weak_ptr<Environment>> environments;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: threads may outlive exit
  return *registry;
}

// The live environment open on the file at `path` (canonical), or null.
std::shared_ptr<Environment> OpenEnvironmentOn(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return nullptr;
  auto found = TheRegistry().environments.find(FileKey{info.st_dev, info.st_ino});
  return found == TheRegistry().environments.end() ? nullptr : found->second.lock();
}

void ForgetIfClosed(const FileKey& key) {
  auto& environments = TheRegistry().environments;
  auto found = environments.find(key);
  if (found != environments.end() && found->second.expired()) environments.erase(found);
}


std::string LockFilePath(const std::string& path) { return path + "-lock"; }

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Whether the file starts like an LMDB environment (an empty or foreign file
// must never be handed to LMDB, which would initialise it).
bool LooksLikeEnvironment(int fd) {
  uint8_t head[32];
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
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

// Opens the environment of an existing file (canonical name) whose data file
// `descriptor` is open on (taken over); called with the registry locked.
int32_t OpenNew(const std::string& path, int descriptor, const struct stat& identity, OpenMode mode,
                std::shared_ptr<Environment>& out) {
  auto environment = std::make_shared<Environment>();
  environment->lockDescriptor = descriptor;
  environment->path = path;
  environment->device = identity.st_dev;
  environment->inode = identity.st_ino;
  if (!LooksLikeEnvironment(descriptor)) return status::kNotOurFile;
  const bool readOnly = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
  const bool exclusive = mode == OpenMode::kExclusive;
  if (::flock(environment->lockDescriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    return status::kFileInUse;  // open exclusively elsewhere, or open elsewhere for an exclusive open
  }
  environment->exclusive = exclusive;
  environment->readOnly = readOnly;
  if (!readOnly) {
    // Created with the data file's own permissions.
    environment->shared = SharedFileState::Open(LockManager::LockFilePath(path), identity.st_mode & 0777);
  }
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
  uint64_t generation = 0;
  result = ReadDefinition(txn, environment->meta, *definition, generation, environment->format);
  environment->generation.store(generation, std::memory_order_relaxed);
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

// Removes a file that nobody holds (canonical name): 0, 12 or 85. Registry locked.
int32_t RemoveUnheld(const std::string& path) {
  if (!FileExists(path)) return status::kFileNotFound;
  if (OpenEnvironmentOn(path)) return status::kFileInUse;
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

std::string CanonicalFileName(const std::string& name) {
  if (char* resolved = ::realpath(name.c_str(), nullptr)) {
    std::string canonical(resolved);
    std::free(resolved);
    return canonical;
  }
  const std::filesystem::path given(name);
  const std::filesystem::path leaf = given.filename();
  if (leaf.empty() || leaf == "." || leaf == "..") return name;
  const std::string directory = given.has_parent_path() ? given.parent_path().string() : ".";
  char* resolved = ::realpath(directory.c_str(), nullptr);
  if (resolved == nullptr) return name;  // no such directory: creating it fails later
  std::string canonical(resolved);
  std::free(resolved);
  if (canonical.back() != '/') canonical += '/';
  return canonical + leaf.string();
}

int32_t AcquireEnvironment(const std::string& name, OpenMode mode, std::shared_ptr<Environment>& out) {
  const std::string path = CanonicalFileName(name);
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // The descriptor names the file by its identity from here on; it carries
  // only the flock, so it is opened for reading: a stray write by the
  // application to a descriptor number it closed cannot land in the file
  // through it.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return FileExists(path) ? status::kNotOurFile : status::kFileNotFound;
  struct stat identity;
  if (::fstat(descriptor, &identity) != 0) {
    ::close(descriptor);
    return status::kInputOutput;
  }
  const FileKey key{identity.st_dev, identity.st_ino};
  auto found = registry.environments.find(key);
  if (found != registry.environments.end()) {
    if (auto existing = found->second.lock()) {
      ::close(descriptor);
      if (existing->exclusive) return status::kFileInUse;
      if (mode == OpenMode::kExclusive) return status::kIncompatibleMode;
      ++existing->handles;
      out = std::move(existing);
      return 0;
    }
  }
  std::shared_ptr<Environment> created;
  const int32_t result = OpenNew(path, descriptor, identity, mode, created);
  if (result != 0) return result;
  created->handles = 1;
  registry.environments[key] = created;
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
  const FileKey key{environment->device, environment->inode};
  environment.reset();  // the last reference closes the environment here, under the lock
  ForgetIfClosed(key);
}

void ReleaseEnvironmentReference(std::shared_ptr<Environment>& environment) {
  if (!environment) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const FileKey key{environment->device, environment->inode};
  environment.reset();
  ForgetIfClosed(key);
}

int32_t CreateDataFile(const std::string& name, const FileDefinition& definition, bool replace) {
  const std::string path = CanonicalFileName(name);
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

int32_t DeleteDataFile(const std::string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return RemoveUnheld(CanonicalFileName(name));
}

int32_t RenameDataFile(const std::string& present, const std::string& next) {
  // A name that is a symbolic link names the file it leads to: the file
  // itself moves (and its companion files with it), not the link.
  const std::string from = CanonicalFileName(present);
  const std::string to = CanonicalFileName(next);
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (!FileExists(from)) return status::kFileNotFound;
  if (FileExists(to)) return status::kFileAlreadyExists;
  if (OpenEnvironmentOn(from)) return status::kFileInUse;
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

// Space written ahead of need at the end of the data file. A commit that
// extends the file makes its synchronous flush commit the file system's
// journal too (the new size and blocks), several times the cost of flushing
// pages alone; pages written into space that is already there and written
// once do not. So the file is kept ahead of its last page by zeros, which
// LMDB never reads (it reads no page beyond its last one). At most an
// eighth of the file, and at least a megabyte, is ever unused this way.
void EnsurePreallocated(Environment& environment, size_t used) {
  constexpr size_t kMinimumAhead = size_t{1} << 20;
  int descriptor = -1;
  if (mdb_env_get_fd(environment.env, &descriptor) != 0 || descriptor < 0) return;
  struct stat facts;
  if (::fstat(descriptor, &facts) != 0 || facts.st_size < 0) return;
  const size_t size = static_cast<size_t>(facts.st_size);
  const size_t wanted = std::max(used / 8, kMinimumAhead);
  if (size >= used + wanted / 2) return;
  static const std::vector<char> zeros(size_t{1} << 16, '\0');
  for (size_t at = size; at < used + wanted;) {
    const ssize_t written = ::pwrite(descriptor, zeros.data(), zeros.size(), static_cast<off_t>(at));
    if (written <= 0) return;  // a full disk: the commit itself will say so
    at += static_cast<size_t>(written);
  }
}

void EnsureHeadroom(Environment& environment) {
  MDB_envinfo info;
  MDB_stat stat;
  if (mdb_env_info(environment.env, &info) != 0 || mdb_env_stat(environment.env, &stat) != 0) return;
  const size_t used = (info.me_last_pgno + 1) * static_cast<size_t>(stat.ms_psize);
  if (used * 2 > info.me_mapsize) GrowMap(environment, info.me_mapsize * 2);
  EnsurePreallocated(environment, used);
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

uint64_t StoredGeneration(MDB_txn* txn, const Environment& environment) {
  MDB_val key{sizeof kMetaGeneration - 1, const_cast<char*>(kMetaGeneration)};
  MDB_val value;
  if (mdb_get(txn, environment.meta, &key, &value) != 0 || value.mv_size != 8) return 0;
  return LoadU64(value.mv_data, 0);
}

int32_t RefreshDefinition(Environment& environment, MDB_txn*& txn) {
  // Another process may change the definition again between the reload and
  // the next write transaction: a few rounds, then the file counts as busy.
  for (int round = 0; round < 4; ++round) {
    if (StoredGeneration(txn, environment) == environment.generation.load(std::memory_order_acquire)) return 0;
    // Database handles are opened and closed outside any write transaction.
    mdb_txn_abort(txn);
    txn = nullptr;
    int32_t result = ReloadDefinition(environment);
    if (result == 0) result = BeginWrite(environment, nullptr, &txn);
    if (result != 0) return result;
  }
  return status::kFileInUse;
}

int32_t ReloadDefinition(Environment& environment) {
  std::unique_lock<std::shared_mutex> gate(environment.gate);
  ReleaseKeptSnapshots(environment);  // no snapshot may use a handle that is closed
  MDB_txn* txn = nullptr;
  int rc = mdb_txn_begin(environment.env, nullptr, MDB_RDONLY, &txn);
  if (rc == MDB_MAP_RESIZED) {
    mdb_env_set_mapsize(environment.env, 0);  // adopt the size another process set
    rc = mdb_txn_begin(environment.env, nullptr, MDB_RDONLY, &txn);
  }
  if (rc != 0) return StatusFromLmdb(rc);
  auto definition = std::make_shared<FileDefinition>();
  uint64_t generation = 0;
  uint32_t format = 0;
  int32_t result = ReadDefinition(txn, environment.meta, *definition, generation, format);
  if (result != 0 || generation == environment.generation.load(std::memory_order_relaxed)) {
    mdb_txn_abort(txn);  // unreadable, or another request reloaded it meanwhile
    return result;
  }
  // LMDB hands back an open handle by its name, with the flags it was
  // opened with: close those of indexes that are gone or changed.
  const std::shared_ptr<const FileDefinition> current = environment.Definition();
  for (const IndexDefinition& index : current->indexes) {
    const IndexDefinition* kept = definition->FindIndex(index.number);
    if (kept == nullptr || kept->duplicates != index.duplicates) mdb_dbi_close(environment.env, index.dbi);
  }
  result = OpenIndexDatabases(txn, *definition, false);
  if (result != 0) {
    mdb_txn_abort(txn);
    return result;
  }
  rc = mdb_txn_commit(txn);  // keeps the handles opened in it
  if (rc != 0) return StatusFromLmdb(rc);
  environment.Publish(std::move(definition), generation);
  return 0;
}

}  // namespace corvane::engine
