// LMDB environments: the registry, opening, creation, deletion, renaming,
// the writer lock and the growth of the map.
#include "storage/environment.h"

#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "entry/request.h"
#include "locks/lock_manager.h"
#include "protocol/byte_order.h"
#include "protocol/statuses.h"
#include "storage/companion_files.h"
#include "storage/ranks.h"

namespace corvane::engine {

namespace {

constexpr size_t kInitialMapSize = size_t{1} << 30;  // grows by doubling
constexpr unsigned kMaximumDatabases = 128;          // records, metadata, versions, indexes
constexpr unsigned kMaximumReaders = 1024;           // a reader slot per handle
constexpr auto kWriterWait = std::chrono::milliseconds(500);
constexpr auto kReaderCheckInterval = std::chrono::seconds(1);
constexpr mode_t kNewFileMode = 0644;  // less the umask
// An open that found the data file replaced between its own look at the
// file and LMDB's: the open starts over.
constexpr int32_t kReplacedWhileOpening = -101;

// LMDB's two meta pages, the first two pages of the file. From the start of
// each page:
//   offset  size  meaning
//   10      2     page flags (0x08: a meta page)
//   16      4     magic 0xBEEFC0DE
//   20      4     LMDB's data format version (1)
//   40      4     page size (kept in the free-list database's pad)
//   80      8     root page of the free list (all ones: empty)
//   128     8     root page of the main database (all ones: empty)
//   136     8     last page in use
//   144     8     transaction id
namespace meta_page {
constexpr size_t kFlags = 10;
constexpr uint16_t kFlagMeta = 0x08;
constexpr size_t kMagic = 16;
constexpr uint32_t kMagicValue = 0xBEEFC0DE;
constexpr size_t kVersion = 20;
constexpr uint32_t kVersionValue = 1;
constexpr size_t kPageSize = 40;
constexpr size_t kFreeRoot = 80;
constexpr size_t kMainRoot = 128;
constexpr size_t kLastPage = 136;
constexpr size_t kTransaction = 144;
constexpr size_t kSize = 152;
constexpr uint64_t kNoPage = ~uint64_t{0};
// Where a second meta page lies when the first one is unreadable.
constexpr off_t kUsualPageSizes[] = {4096, 8192, 16384, 32768, 65536};
}  // namespace meta_page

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

std::shared_ptr<Environment> OpenEnvironmentOn(const struct stat& facts) {
  auto found = TheRegistry().environments.find(FileKey{facts.st_dev, facts.st_ino});
  return found == TheRegistry().environments.end() ? nullptr : found->second.lock();
}

void ForgetIfClosed(const FileKey& key) {
  auto& environments = TheRegistry().environments;
  auto found = environments.find(key);
  if (found != environments.end() && found->second.expired()) environments.erase(found);
}

bool NameTaken(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool LooksLikeAlias(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (leaf.size() < 17 || leaf[leaf.size() - 17] != '~') return false;
  return leaf.find_first_not_of("0123456789abcdef", leaf.size() - 16) == std::string::npos;
}

// Whether `path` is a name the engine keeps for a companion file: an alias,
// or a companion suffix after the name of an existing file or an alias.
bool ReservedName(const std::string& path) {
  if (LooksLikeAlias(path)) return true;
  for (CompanionKind kind : kCompanionKinds) {
    const std::string suffix = CompanionSuffix(kind);
    if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string stem = path.substr(0, path.size() - suffix.size());
    if (NameTaken(stem) || LooksLikeAlias(stem)) return true;
  }
  return false;
}

// Opens the data file at `path` for its identity and flock: 0, or 12, 94,
// 86, 11, 30 (not a regular file: a FIFO is never opened, a device never
// touched).
int32_t OpenDataDescriptor(const std::string& path, int& descriptor, struct stat& facts) {
  descriptor = -1;
  if (::stat(path.c_str(), &facts) != 0) return ErrnoStatus(errno);
  if (!S_ISREG(facts.st_mode)) return status::kNotOurFile;
  // Without blocking: a FIFO put in place after the look above must not
  // hang the open either.
  descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return ErrnoStatus(errno);
  if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    ::close(descriptor);
    descriptor = -1;
    return status::kNotOurFile;
  }
  return 0;
}

bool IsMetaPage(const uint8_t* page) {
  return LoadU32(page, meta_page::kMagic) == meta_page::kMagicValue &&
         (LoadU16(page, meta_page::kFlags) & meta_page::kFlagMeta) != 0;
}

// Checks the two meta pages of a data file against each other and the
// file's size before LMDB maps the file (LMDB trusts them: a page past the
// end of the file faults on first touch). 0; 30 when the file does not start
// like an LMDB environment; 2 when it does but is cut short or its meta
// pages are damaged or name pages past its end.
int32_t CheckMetaPages(int descriptor, off_t size) {
  uint8_t first[meta_page::kSize] = {};
  const ssize_t got = ::pread(descriptor, first, sizeof first, 0);
  if (got < 0) return ErrnoStatus(errno);
  if (got < static_cast<ssize_t>(sizeof first) || !IsMetaPage(first)) {
    // A damaged first page: ours when a second meta page is where one would be.
    for (off_t at : meta_page::kUsualPageSizes) {
      uint8_t second[meta_page::kSize];
      if (::pread(descriptor, second, sizeof second, at) == static_cast<ssize_t>(sizeof second) && IsMetaPage(second)) {
        return status::kInputOutput;
      }
    }
    if (got >= static_cast<ssize_t>(meta_page::kMagic + 4) &&
        LoadU32(first, meta_page::kMagic) == meta_page::kMagicValue) {
      return status::kInputOutput;  // the start of one, cut short
    }
    return status::kNotOurFile;
  }
  if (LoadU32(first, meta_page::kVersion) != meta_page::kVersionValue) return status::kNotOurFile;
  const uint32_t pageSize = LoadU32(first, meta_page::kPageSize);
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return status::kInputOutput;
  if (size < 2 * static_cast<off_t>(pageSize)) return status::kInputOutput;
  uint8_t second[meta_page::kSize];
  if (::pread(descriptor, second, sizeof second, pageSize) != static_cast<ssize_t>(sizeof second) ||
      !IsMetaPage(second) || LoadU32(second, meta_page::kVersion) != meta_page::kVersionValue) {
    return status::kInputOutput;
  }
  // LMDB reads through the newer of the two.
  const uint8_t* newer =
      LoadU64(second, meta_page::kTransaction) > LoadU64(first, meta_page::kTransaction) ? second : first;
  const uint64_t lastPage = LoadU64(newer, meta_page::kLastPage);
  const uint64_t pages = static_cast<uint64_t>(size) / pageSize;
  if (lastPage < 1 || lastPage >= pages) return status::kInputOutput;
  for (size_t root : {meta_page::kFreeRoot, meta_page::kMainRoot}) {
    const uint64_t page = LoadU64(newer, root);
    if (page != meta_page::kNoPage && (page < 2 || page > lastPage)) return status::kInputOutput;
  }
  return 0;
}

int32_t ConfigureEnvironment(MDB_env** env) {
  int rc = mdb_env_create(env);
  if (rc != 0) return StatusFromLmdb(rc);
  mdb_env_set_maxdbs(*env, kMaximumDatabases);
  mdb_env_set_maxreaders(*env, kMaximumReaders);
  mdb_env_set_mapsize(*env, kInitialMapSize);
  return 0;
}

// The status of a failed mdb_env_open on a file whose meta pages passed
// CheckMetaPages: LMDB's own refusals mean damage.
int32_t OpenFailure(int rc) {
  if (rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH || rc == MDB_CORRUPTED) return status::kInputOutput;
  return ErrnoStatus(rc);
}

// Whether LMDB's descriptor on the data file is the file `identity` names.
bool SameFile(MDB_env* env, const struct stat& identity) {
  int descriptor = -1;
  struct stat facts;
  return mdb_env_get_fd(env, &descriptor) == 0 && ::fstat(descriptor, &facts) == 0 && facts.st_dev == identity.st_dev &&
         facts.st_ino == identity.st_ino;
}

MDB_val MetaKey(const char* name) { return MDB_val{std::strlen(name), const_cast<char*>(name)}; }

int32_t ReadDefinition(MDB_txn* txn, MDB_dbi meta, FileDefinition& definition, uint64_t& generation, uint32_t& format) {
  MDB_val key = MetaKey(kMetaFormat);
  MDB_val value;
  int rc = mdb_get(txn, meta, &key, &value);
  if (rc != 0 && rc != MDB_NOTFOUND) return StatusFromLmdb(rc);
  if (rc != 0 || value.mv_size != 4) return status::kNotOurFile;
  format = LoadU32(value.mv_data, 0);
  if (format == 0 || format > kDefinitionFormatVersion) return status::kNotOurFile;
  key = MetaKey(kMetaDefinition);
  rc = mdb_get(txn, meta, &key, &value);
  if (rc != 0 && rc != MDB_NOTFOUND) return StatusFromLmdb(rc);
  if (rc != 0) return status::kNotOurFile;
  if (!ParseDefinition(static_cast<const uint8_t*>(value.mv_data), value.mv_size, definition)) {
    return status::kNotOurFile;
  }
  generation = 0;
  key = MetaKey(kMetaGeneration);
  if (mdb_get(txn, meta, &key, &value) == 0 && value.mv_size == 8) {
    generation = LoadU64(value.mv_data, 0);
  }
  return 0;
}

// The file identifier and versions sub-database of a format 3 file, and the
// ranks of a format 4 file (a format 4 file without them reads and writes
// as one that keeps none).
int32_t ReadEnvelopeFacts(MDB_txn* txn, Environment& environment) {
  if (environment.format < kFormatWithRecordEnvelopes) return 0;
  MDB_val key = MetaKey(kMetaIdentifier);
  MDB_val value;
  if (mdb_get(txn, environment.meta, &key, &value) != 0 || value.mv_size != kFileIdentifierBytes) {
    return status::kInputOutput;
  }
  std::memcpy(environment.identifier.data(), value.mv_data, kFileIdentifierBytes);
  if (mdb_dbi_open(txn, "versions", 0, &environment.versions) != 0) return status::kInputOutput;
  if (environment.format >= kFormatWithRanks && mdb_dbi_open(txn, kRanksDatabase, 0, &environment.ranks) != 0) {
    environment.ranks = 0;
  }
  return 0;
}

// Builds the ranks of every ordering of a file whose records and indexes
// `txn` holds (`definition`: its indexes' database handles in `txn`).
int BuildAllRanks(MDB_txn* txn, MDB_dbi records, const FileDefinition& definition) {
  MDB_dbi ranks = 0;
  int rc = mdb_dbi_open(txn, kRanksDatabase, MDB_CREATE, &ranks);
  if (rc != 0) return rc;
  RankWriter writer(txn, ranks);
  int32_t result = writer.Build(AddressOrdering(records));
  for (const IndexDefinition& index : definition.indexes) {
    if (result == 0) result = writer.Build(IndexOrdering(index));
  }
  if (result == 0) return 0;
  return result == kMapFullRetry ? MDB_MAP_FULL : result == status::kDiskFull ? ENOSPC : EIO;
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
  int32_t result = CheckMetaPages(descriptor, identity.st_size);
  if (result != 0) return result;
  bool readOnly = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
  const bool exclusive = mode == OpenMode::kExclusive;
  if (::flock(environment->lockDescriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    return status::kFileInUse;  // open exclusively elsewhere, or open elsewhere for an exclusive open
  }
  // LMDB opens its lock file by name: it is checked (never a link) and
  // given all its blocks first. Where it cannot be written (a read-only
  // directory or medium) the file opens for reading without it.
  std::string lmdbPath = LmdbPath(path);
  result = NeedsAlias(path) ? EnsureAlias(path) : 0;
  if (result == 0) result = PrepareLmdbLockFile(path, identity.st_mode);
  bool lockless = false;
  if (result == status::kPermissionError || result == status::kAccessDenied) {
    lockless = true;
    readOnly = true;
    lmdbPath = path;
  } else if (result != 0) {
    return result;
  }
  environment->exclusive = exclusive;
  environment->readOnly = readOnly;
  environment->lockless = lockless;
  if (!readOnly) {
    // The page every process using the file shares (shared_state.h).
    environment->shared = SharedFileState::Open(LockManager::LockFilePath(path),
                                                CompanionMode(identity.st_mode, CompanionKind::kRecordLocks));
  }
  result = ConfigureEnvironment(&environment->env);
  if (result != 0) return result;
  const unsigned flags = MDB_NOSUBDIR | MDB_NOTLS | (readOnly ? MDB_RDONLY : 0) | (lockless ? MDB_NOLOCK : 0);
  int rc = mdb_env_open(environment->env, lmdbPath.c_str(), flags,
                        CompanionMode(identity.st_mode, CompanionKind::kLmdbLock));
  if (rc != 0) return OpenFailure(rc);
  if (!SameFile(environment->env, identity)) return kReplacedWhileOpening;
  if (!lockless) ReclaimDeadReaders(*environment);
  MDB_txn* txn = nullptr;
  rc = BeginReadTransaction(environment->env, &txn);
  if (rc == MDB_MAP_RESIZED) {
    mdb_env_set_mapsize(environment->env, 0);
    rc = BeginReadTransaction(environment->env, &txn);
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
  if (result == 0) result = ReadEnvelopeFacts(txn, *environment);
  if (result == 0) result = OpenIndexDatabases(txn, *definition, false);
  if (result != 0) {
    mdb_txn_abort(txn);
    return result;
  }
  rc = mdb_txn_commit(txn);  // keeps the database handles
  if (rc != 0) return StatusFromLmdb(rc);
  environment->fixedLength = definition->recordLength;
  environment->definition = std::move(definition);
  out = std::move(environment);
  return 0;
}

// What a look into a data file nobody holds found.
struct DataFileFacts {
  uint32_t format = 0;
  std::string owner;  // the owner metadata, empty when the file has none
};

// Reads the metadata of a data file that no process of the engine holds
// (its flock taken exclusively), without LMDB's lock file, so a file that is
// not ours is left as it was: 0, 30 (not ours), 2 (damaged).
int32_t ProbeDataFile(const std::string& path, int descriptor, const struct stat& identity, DataFileFacts& out) {
  int32_t result = CheckMetaPages(descriptor, identity.st_size);
  if (result != 0) return result;
  MDB_env* env = nullptr;
  result = ConfigureEnvironment(&env);
  if (result != 0) return result;
  int rc = mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOTLS | MDB_RDONLY | MDB_NOLOCK, 0);
  if (rc != 0) {
    mdb_env_close(env);
    return OpenFailure(rc);
  }
  MDB_txn* txn = nullptr;
  rc = SameFile(env, identity) ? mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn) : EBUSY;
  if (rc != 0) {
    mdb_env_close(env);
    return rc == EBUSY ? status::kFileInUse : StatusFromLmdb(rc);
  }
  MDB_dbi meta = 0;
  FileDefinition definition;
  uint64_t generation = 0;
  rc = mdb_dbi_open(txn, "meta", 0, &meta);
  if (rc == 0) {
    result = ReadDefinition(txn, meta, definition, generation, out.format);
    MDB_val key = MetaKey(kMetaOwner);
    MDB_val value;
    if (result == 0 && mdb_get(txn, meta, &key, &value) == 0) {
      out.owner.assign(static_cast<const char*>(value.mv_data), value.mv_size);
    }
  } else {
    result = rc == MDB_NOTFOUND ? status::kNotOurFile : StatusFromLmdb(rc);
  }
  mdb_txn_abort(txn);
  mdb_env_close(env);
  return result;
}

// A data file held for deletion, renaming or replacement: its descriptor
// carries an exclusive flock, so no engine anywhere has it open.
struct HeldFile {
  int descriptor = -1;
  struct stat identity {};
  DataFileFacts facts;
  ~HeldFile() {
    if (descriptor >= 0) ::close(descriptor);
  }
};

// Takes hold of the data file at `path` (canonical), registry locked: 0;
// 12, 94, 86, 11 as the file system answers; 30 when it is not a regular
// file that is one of our data files; 2 when it is one, damaged; 85 when it
// is open in any process.
int32_t HoldUnheldDataFile(const std::string& path, HeldFile& held) {
  int32_t result = OpenDataDescriptor(path, held.descriptor, held.identity);
  if (result != 0) return result;
  if (OpenEnvironmentOn(held.identity)) return status::kFileInUse;
  if (::flock(held.descriptor, LOCK_EX | LOCK_NB) != 0) return status::kFileInUse;
  return ProbeDataFile(path, held.descriptor, held.identity, held.facts);
}

// Takes hold of a data file to create over, delete or rename it: as
// HoldUnheldDataFile, and 51 for a file whose owner the caller has not proved.
int32_t HoldForChange(const std::string& path, HeldFile& held, const OwnerCheck& mayChange) {
  const int32_t result = HoldUnheldDataFile(path, held);
  if (result != 0) return result;
  return held.facts.owner.empty() || mayChange(held.facts.owner) ? 0 : status::kInvalidOwner;
}

// Removes the companions of a data file that is gone or moved. A `-new`
// file another creation still writes (its flock taken) stays.
void RemoveCompanions(const std::string& path) {
  for (const std::string& companion : AllCompanionPaths(path)) {
    if (companion == CompanionPath(path, CompanionKind::kNew)) {
      const int descriptor = ::open(companion.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (descriptor < 0) continue;
      const bool stale = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
      if (stale) ::unlink(companion.c_str());
      ::close(descriptor);
      continue;
    }
    ::unlink(companion.c_str());
  }
}

void PutMeta(MDB_txn* txn, MDB_dbi meta, const char* name, const void* data, size_t size, int& rc) {
  if (rc != 0) return;
  MDB_val key = MetaKey(name);
  MDB_val value{size, const_cast<void*>(data)};
  rc = mdb_put(txn, meta, &key, &value, 0);
}

// Writes a new data file with `definition` at `temporary` (the `-new`
// companion of the data file), complete and synced: 0 with its descriptor
// (flock held) in `descriptor`; 85 when another creation writes it; 18 for
// a full file system; 11 when its directory is missing; else a status.
int32_t CreateTemporary(const std::string& temporary, mode_t mode, bool keepMode, int& descriptor) {
  descriptor = -1;
  for (int attempt = 0; attempt < 2 && descriptor < 0; ++attempt) {
    descriptor = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor >= 0 || errno != EEXIST) break;
    // Left by a creation that died, unless one is writing it now.
    const int stale = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (stale < 0) continue;
    const bool abandoned = ::flock(stale, LOCK_EX | LOCK_NB) == 0;
    if (abandoned) ::unlink(temporary.c_str());
    ::close(stale);
    if (!abandoned) return status::kFileInUse;
  }
  if (descriptor < 0) return errno == ENOENT ? status::kFileNameBad : ErrnoStatus(errno);
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || (keepMode && ::fchmod(descriptor, mode) != 0)) {
    ::close(descriptor);
    descriptor = -1;
    ::unlink(temporary.c_str());
    return status::kFileInUse;
  }
  return 0;
}

// The status of a failed write of a new file: a full file system and no
// descriptor left are told apart.
int32_t WriteFailure(int rc) {
  const int32_t failure = StatusFromLmdb(rc);
  return failure == status::kDiskFull || failure == status::kFileTableFull ? failure : status::kCreateInputOutput;
}

// Writes a new data file with `definition` at `temporary` (the `-new`
// companion of the data file), complete and synced: 0 with its descriptor
// (flock held) in `descriptor`; 85 when another creation writes it; 18 for
// a full file system; 11 when its directory is missing; else a status.
int32_t WriteNewDataFile(const std::string& temporary, const FileDefinition& definition, mode_t mode, bool keepMode,
                         int& descriptor) {
  const int32_t made = CreateTemporary(temporary, mode, keepMode, descriptor);
  if (made != 0) return made;
  MDB_env* env = nullptr;
  int32_t result = ConfigureEnvironment(&env);
  if (result != 0) return result;
  // Nobody else knows the file yet: no lock file.
  int rc = mdb_env_open(env, temporary.c_str(), MDB_NOSUBDIR | MDB_NOTLS | MDB_NOLOCK, mode);
  MDB_txn* txn = nullptr;
  if (rc == 0) rc = mdb_txn_begin(env, nullptr, 0, &txn);
  MDB_dbi meta = 0, records = 0, versions = 0;
  if (rc == 0) rc = mdb_dbi_open(txn, "meta", MDB_CREATE, &meta);
  if (rc == 0) rc = mdb_dbi_open(txn, "records", MDB_CREATE, &records);
  if (rc == 0) rc = mdb_dbi_open(txn, "versions", MDB_CREATE, &versions);
  FileDefinition stored = definition;
  if (rc == 0 && OpenIndexDatabases(txn, stored, true) != 0) rc = EIO;
  if (rc == 0) rc = BuildAllRanks(txn, records, stored);
  uint8_t format[4];
  StoreU32(format, 0, kDefinitionFormatVersion);
  uint8_t next[4];
  StoreU32(next, 0, 1);
  uint8_t generation[8];
  StoreU64(generation, 0, 1);
  FileIdentifier identifier;
  randombytes_buf(identifier.data(), identifier.size());
  const std::string serialized = SerializeDefinition(stored);
  PutMeta(txn, meta, kMetaFormat, format, sizeof format, rc);
  PutMeta(txn, meta, kMetaDefinition, serialized.data(), serialized.size(), rc);
  PutMeta(txn, meta, kMetaGeneration, generation, sizeof generation, rc);
  PutMeta(txn, meta, kMetaNextAddress, next, sizeof next, rc);
  PutMeta(txn, meta, kMetaIdentifier, identifier.data(), identifier.size(), rc);
  if (rc == 0) {
    rc = mdb_txn_commit(txn);  // synced
  } else if (txn != nullptr) {
    mdb_txn_abort(txn);
  }
  mdb_env_close(env);
  if (rc == 0) return 0;
  ::unlink(temporary.c_str());
  ::close(descriptor);
  descriptor = -1;
  return WriteFailure(rc);
}

// Makes a rename or creation in `path`'s directory durable.
void SyncDirectory(const std::string& path) {
  const std::string directory = std::filesystem::path(path).parent_path().string();
  const int descriptor = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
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
    case 0:
      return 0;
    case MDB_MAP_FULL:
      return status::kDiskFull;
    case MDB_INVALID:
      return status::kNotOurFile;
    case EACCES:
      return status::kAccessDenied;
    default:
      return rc > 0 ? ErrnoStatus(rc) : status::kInputOutput;  // LMDB's own codes are negative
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
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The descriptor names the file by its identity from here on; it carries
    // only the flock, so it is opened for reading: a stray write by the
    // application to a descriptor number it closed cannot land in the file
    // through it.
    int descriptor = -1;
    struct stat identity;
    int32_t result = OpenDataDescriptor(path, descriptor, identity);
    if (result != 0) return result;
    const FileKey key{identity.st_dev, identity.st_ino};
    auto found = registry.environments.find(key);
    if (found != registry.environments.end()) {
      if (auto existing = found->second.lock()) {
        ::close(descriptor);
        if (existing->exclusive || existing->soleUse) return status::kFileInUse;
        if (mode == OpenMode::kExclusive) return status::kIncompatibleMode;
        ++existing->handles;
        out = std::move(existing);
        return 0;
      }
    }
    std::shared_ptr<Environment> created;
    result = OpenNew(path, descriptor, identity, mode, created);
    if (result == kReplacedWhileOpening) continue;  // the environment closed the descriptor
    if (result != 0) return result;
    created->handles = 1;
    registry.environments[key] = created;
    out = std::move(created);
    return 0;
  }
  return status::kFileInUse;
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

int32_t CreateDataFile(const std::string& name, const FileDefinition& definition, bool replace,
                       const OwnerCheck& mayChange) {
  const std::string path = CanonicalFileName(name);
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (ReservedName(path)) return status::kFileNameBad;
  HeldFile replaced;  // held until the new file is in its place
  const bool exists = NameTaken(path);
  if (exists) {
    if (!replace) return status::kFileAlreadyExists;
    const int32_t held = HoldForChange(path, replaced, mayChange);
    if (held != 0) return held == status::kFileNotFound ? status::kNotOurFile : held;  // a link to nothing
  }
  const std::string temporary = CompanionPath(path, CompanionKind::kNew);
  const mode_t mode = exists ? (replaced.identity.st_mode & 07777) : kNewFileMode;
  int descriptor = -1;
  const int32_t written = WriteNewDataFile(temporary, definition, mode, exists, descriptor);
  if (written != 0) return written;
  // In place at once: a replaced file stays whole until then, and a new
  // name never shows a file without its definition.
  const int rc = exists ? ::rename(temporary.c_str(), path.c_str())
                        : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  const int error = errno;
  if (rc != 0) ::unlink(temporary.c_str());
  ::close(descriptor);
  if (rc != 0) return error == EEXIST ? status::kFileAlreadyExists : ErrnoStatus(error);
  SyncDirectory(path);
  return 0;
}

int32_t DeleteDataFile(const std::string& name, const OwnerCheck& mayChange) {
  const std::string path = CanonicalFileName(name);
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  HeldFile held;
  const int32_t result = HoldForChange(path, held, mayChange);
  if (result != 0) return result;
  if (::unlink(path.c_str()) != 0) return ErrnoStatus(errno);
  RemoveCompanions(path);
  return 0;
}

int32_t RenameDataFile(const std::string& present, const std::string& next, const OwnerCheck& mayChange) {
  // A name that is a symbolic link names the file it leads to: the file
  // itself moves (and its companion files with it), not the link.
  const std::string from = CanonicalFileName(present);
  const std::string to = CanonicalFileName(next);
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  HeldFile held;
  const int32_t result = HoldForChange(from, held, mayChange);
  if (result != 0) return result;
  if (ReservedName(to)) return status::kFileNameBad;
  if (NameTaken(to)) return status::kFileAlreadyExists;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return status::kFileAlreadyExists;
    return errno == ENOENT ? status::kFileNameBad : ErrnoStatus(errno);
  }
  // LMDB makes a new lock file beside the new name; nobody holds the old ones.
  RemoveCompanions(from);
  SyncDirectory(to);
  return 0;
}
int32_t TakeSoleUse(Environment& environment) {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  if (environment.handles != 1 || environment.soleUse) return status::kFileInUse;
  // A process holding the file open holds its flock shared. A conversion
  // that fails may have given up the shared lock: it is taken again.
  if (::flock(environment.lockDescriptor, LOCK_EX | LOCK_NB) != 0) {
    if (!environment.exclusive) ::flock(environment.lockDescriptor, LOCK_SH | LOCK_NB);
    return status::kFileInUse;
  }
  environment.soleUse = true;
  return 0;
}

void GiveUpSoleUse(Environment& environment) {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  if (!environment.soleUse) return;
  if (!environment.exclusive) ::flock(environment.lockDescriptor, LOCK_SH | LOCK_NB);
  environment.soleUse = false;
}

namespace {

bool Named(const MDB_val& key, const char* name) {
  return key.mv_size == std::strlen(name) && std::memcmp(key.mv_data, name, key.mv_size) == 0;
}

// Copies every entry of a sub-database in order (duplicates included).
int CopyDatabase(MDB_txn* from, MDB_dbi source, MDB_txn* to, MDB_dbi target, bool duplicates) {
  MDB_cursor* cursor = nullptr;
  int rc = mdb_cursor_open(from, source, &cursor);
  if (rc != 0) return rc;
  MDB_val key, value;
  int step = mdb_cursor_get(cursor, &key, &value, MDB_FIRST);
  for (; step == 0 && rc == 0; step = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    rc = mdb_put(to, target, &key, &value, duplicates ? MDB_APPENDDUP : MDB_APPEND);
  }
  mdb_cursor_close(cursor);
  return rc != 0 ? rc : (step == MDB_NOTFOUND ? 0 : step);
}

// The metadata of the copy: every key as it is but those the rewrite sets.
int CopyMetadata(MDB_txn* from, MDB_dbi source, MDB_txn* to, MDB_dbi target, const std::string& owner,
                 FileIdentifier& identifier) {
  MDB_val key = MetaKey(kMetaIdentifier), value;
  if (mdb_get(from, source, &key, &value) == 0 && value.mv_size == kFileIdentifierBytes) {
    std::memcpy(identifier.data(), value.mv_data, kFileIdentifierBytes);
  } else {
    randombytes_buf(identifier.data(), identifier.size());
  }
  MDB_cursor* cursor = nullptr;
  int rc = mdb_cursor_open(from, source, &cursor);
  if (rc != 0) return rc;
  int step = mdb_cursor_get(cursor, &key, &value, MDB_FIRST);
  for (; step == 0 && rc == 0; step = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    if (Named(key, kMetaFormat) || Named(key, kMetaIdentifier) || Named(key, kMetaOwner)) continue;
    rc = mdb_put(to, target, &key, &value, 0);
  }
  mdb_cursor_close(cursor);
  if (rc != 0) return rc;
  if (step != MDB_NOTFOUND) return step;
  uint8_t format[4];
  StoreU32(format, 0, kDefinitionFormatVersion);
  PutMeta(to, target, kMetaFormat, format, sizeof format, rc);
  PutMeta(to, target, kMetaIdentifier, identifier.data(), identifier.size(), rc);
  if (!owner.empty()) PutMeta(to, target, kMetaOwner, owner.data(), owner.size(), rc);
  return rc;
}

// Writes the copy's contents in `to` from the snapshot `from`.
int32_t FillCopy(MDB_txn* from, MDB_txn* to, const std::string& owner, const RecordRewriter& rewrite) {
  MDB_dbi main = 0, targetMain = 0;
  int rc = mdb_dbi_open(from, nullptr, 0, &main);
  if (rc == 0) rc = mdb_dbi_open(to, nullptr, 0, &targetMain);
  MDB_dbi records = 0, targetRecords = 0, versions = 0;
  bool sawRecords = false, sawMeta = false;
  FileIdentifier identifier{};
  MDB_cursor* names = nullptr;
  if (rc == 0) rc = mdb_cursor_open(from, main, &names);
  if (rc != 0) return StatusFromLmdb(rc);
  MDB_val name, entry;
  int step = mdb_cursor_get(names, &name, &entry, MDB_FIRST);
  for (; step == 0 && rc == 0; step = mdb_cursor_get(names, &name, &entry, MDB_NEXT)) {
    const std::string text(static_cast<const char*>(name.mv_data), name.mv_size);
    MDB_dbi source = 0, target = 0;
    unsigned flags = 0;
    rc = mdb_dbi_open(from, text.c_str(), 0, &source);
    if (rc == MDB_INCOMPATIBLE) {  // a plain key of the main database, not a sub-database
      rc = mdb_put(to, targetMain, &name, &entry, 0);
      continue;
    }
    if (rc == 0) rc = mdb_dbi_flags(from, source, &flags);
    if (rc == 0) rc = mdb_dbi_open(to, text.c_str(), (flags & ~MDB_CREATE) | MDB_CREATE, &target);
    if (rc != 0) break;
    if (text == "records") {
      records = source;
      targetRecords = target;
      sawRecords = true;
    } else if (text == "versions") {
      versions = target;  // rebuilt with the records
    } else if (text == "meta") {
      rc = CopyMetadata(from, source, to, target, owner, identifier);
      sawMeta = true;
    } else {
      rc = CopyDatabase(from, source, to, target, (flags & MDB_DUPSORT) != 0);
    }
  }
  mdb_cursor_close(names);
  if (rc != 0) return rc == MDB_MAP_FULL ? status::kDiskFull : StatusFromLmdb(rc);
  if (step != MDB_NOTFOUND || !sawRecords || !sawMeta) return status::kInputOutput;
  if (versions == 0) {
    rc = mdb_dbi_open(to, "versions", MDB_CREATE, &versions);  // an older file has none
    if (rc != 0) return StatusFromLmdb(rc);
  }
  MDB_cursor* cursor = nullptr;
  rc = mdb_cursor_open(from, records, &cursor);
  if (rc != 0) return StatusFromLmdb(rc);
  MDB_val key, value;
  int32_t result = 0;
  step = mdb_cursor_get(cursor, &key, &value, MDB_FIRST);
  for (; step == 0 && result == 0; step = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    if (key.mv_size != 4) {
      result = status::kInputOutput;
      break;
    }
    const uint32_t address = LoadAddress(key.mv_data);
    result = rewrite(from, to, versions, identifier, address, value);
    if (result == 0) result = StatusFromLmdb(mdb_put(to, targetRecords, &key, &value, MDB_APPEND));
  }
  mdb_cursor_close(cursor);
  if (result != 0) return result;
  return step == MDB_NOTFOUND ? 0 : StatusFromLmdb(step);
}

}  // namespace

int32_t WriteRewrittenCopy(Environment& environment, const std::string& owner, const RecordRewriter& rewrite,
                           RewrittenCopy& copy) {
  copy.temporary = CompanionPath(environment.path, CompanionKind::kNew);
  struct stat facts;
  if (::fstat(environment.lockDescriptor, &facts) != 0) return ErrnoStatus(errno);
  const mode_t mode = facts.st_mode & 07777;
  int32_t result = CreateTemporary(copy.temporary, mode, true, copy.descriptor);
  if (result != 0) return result;
  MDB_envinfo info;
  mdb_env_info(environment.env, &info);
  MDB_env* env = nullptr;
  result = ConfigureEnvironment(&env);
  if (result != 0) {
    DiscardCopy(copy);
    return result;
  }
  mdb_env_set_mapsize(env, std::max(2 * info.me_mapsize, kInitialMapSize));  // sealing makes records longer
  // Nobody else knows the copy yet: no lock file.
  int rc = mdb_env_open(env, copy.temporary.c_str(), MDB_NOSUBDIR | MDB_NOTLS | MDB_NOLOCK, mode);
  MDB_txn* from = nullptr;
  MDB_txn* to = nullptr;
  if (rc == 0) rc = BeginReadTransaction(environment.env, &from);
  if (rc == 0) rc = mdb_txn_begin(env, nullptr, 0, &to);
  result = rc == 0 ? FillCopy(from, to, owner, rewrite) : WriteFailure(rc);
  if (result == 0 && environment.ranks == 0) {
    // The copy is written in the latest format: a file that kept no ranks
    // gets them.
    FileDefinition definition = *environment.Definition();
    MDB_dbi records = 0;
    rc = mdb_dbi_open(to, "records", 0, &records);
    if (rc == 0) rc = OpenIndexDatabases(to, definition, false) == 0 ? 0 : EIO;
    if (rc == 0) rc = BuildAllRanks(to, records, definition);
    if (rc != 0) result = WriteFailure(rc);
  }
  if (result == 0) {
    rc = mdb_txn_commit(to);  // synced
    result = rc == 0 ? 0 : WriteFailure(rc);
  } else if (to != nullptr) {
    mdb_txn_abort(to);
  }
  if (from != nullptr) mdb_txn_abort(from);
  mdb_env_close(env);
  if (result != 0) DiscardCopy(copy);
  return result;
}

void DiscardCopy(RewrittenCopy& copy) {
  if (copy.descriptor < 0) return;
  ::unlink(copy.temporary.c_str());
  ::close(copy.descriptor);
  copy.descriptor = -1;
}

int32_t PutCopyInPlace(std::shared_ptr<Environment>& environment, RewrittenCopy& copy) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const std::string path = environment->path;
  // Another reference (a client transaction that outlived its handle) would
  // keep the old environment open on the lock file the copy's must take.
  if (environment.use_count() != 1) {
    DiscardCopy(copy);
    return status::kFileInUse;
  }
  if (::rename(copy.temporary.c_str(), path.c_str()) != 0) {
    const int32_t failure = ErrnoStatus(errno);
    DiscardCopy(copy);
    return failure;
  }
  SyncDirectory(path);
  const OpenMode mode = environment->exclusive ? OpenMode::kExclusive : OpenMode::kNormal;
  registry.environments.erase(FileKey{environment->device, environment->inode});
  // The last reference: LMDB closes the old file, and with it this
  // process's locks on the lock file, before the copy's environment opens
  // it (one process must never hold two environments on one lock file).
  environment.reset();
  int descriptor = -1;
  struct stat identity;
  int32_t result = OpenDataDescriptor(path, descriptor, identity);
  ::close(copy.descriptor);  // its flock gives way to the environment's
  copy.descriptor = -1;
  if (result != 0) return result;
  std::shared_ptr<Environment> opened;
  result = OpenNew(path, descriptor, identity, mode, opened);
  if (result != 0) return result == kReplacedWhileOpening ? status::kFileInUse : result;
  opened->handles = 1;
  registry.environments[FileKey{identity.st_dev, identity.st_ino}] = opened;
  environment = std::move(opened);
  return 0;
}

int32_t AcquireWriter(Environment& environment, const void* owner, bool wait) {
  std::unique_lock<std::mutex> lock(environment.writerMutex);
  if (environment.writer == owner) return 0;
  if (environment.writer != nullptr) {
    if (!wait) return status::kFileInUse;
    if (!environment.writerReleased.wait_for(lock, kWriterWait, [&] { return environment.writer == nullptr; })) {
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
  std::unique_lock<Gate> gate(environment.gate);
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

int BeginReadTransaction(MDB_env* env, MDB_txn** txn) {
  int rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, txn);
  if (rc != MDB_READERS_FULL) return rc;
  int dead = 0;
  if (mdb_reader_check(env, &dead) != 0 || dead == 0) return rc;
  return mdb_txn_begin(env, nullptr, MDB_RDONLY, txn);
}

int ReclaimDeadReaders(Environment& environment) {
  if (environment.lockless) return 0;  // no reader table
  int dead = 0;
  if (mdb_reader_check(environment.env, &dead) != 0) return 0;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  environment.readersChecked.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(),
                                   std::memory_order_relaxed);
  return dead;
}

void ReclaimReadersFromTimeToTime(Environment& environment) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() -
                          environment.readersChecked.load(std::memory_order_relaxed);
  if (elapsed >= std::chrono::duration_cast<std::chrono::nanoseconds>(kReaderCheckInterval).count()) {
    ReclaimDeadReaders(environment);
  }
}

int32_t BeginWrite(Environment& environment, MDB_txn* parent, MDB_txn** txn) {
  if (environment.readOnly) return status::kAccessDenied;
  // A long-lived process sees no opens of its files: dead readers' slots
  // are reclaimed here, so their snapshots do not keep pages from reuse.
  if (parent == nullptr) ReclaimReadersFromTimeToTime(environment);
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

void NoteMetadataChange(Environment& environment, MDB_txn* txn) {
  if (environment.shared) environment.shared->PublishMetadataCommit(mdb_txn_id(txn));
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
  std::unique_lock<Gate> gate(environment.gate);
  ReleaseKeptSnapshots(environment);  // no snapshot may use a handle that is closed
  MDB_txn* txn = nullptr;
  int rc = BeginReadTransaction(environment.env, &txn);
  if (rc == MDB_MAP_RESIZED) {
    mdb_env_set_mapsize(environment.env, 0);  // adopt the size another process set
    rc = BeginReadTransaction(environment.env, &txn);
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
