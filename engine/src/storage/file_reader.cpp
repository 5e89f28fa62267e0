// The engine's reader for maintenance tools (see file_reader.h).
#include "storage/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "entry/operations.h"
#include "entry/request.h"
#include "handles/handles.h"
#include "protocol/byte_order.h"
#include "protocol/statuses.h"
#include "storage/environment.h"
#include "storage/ranks.h"

namespace corvane::engine {

namespace {

constexpr unsigned kMaximumDatabases = 128;  // as the engine opens files
constexpr unsigned kMaximumReaders = 1024;
constexpr uint32_t kLmdbMagic = 0xBEEFC0DE;  // at offset 16 of a meta page
constexpr int32_t kInvalidOwner = 51;

// Whether the file is a regular file that starts like an LMDB environment:
// LMDB is never handed anything else (a read-only open would not change it,
// but the lock file it makes beside it would be left behind for nothing).
// O_NONBLOCK: a FIFO under the name must not hold the open up.
int32_t CheckLooksLikeEnvironment(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? status::kFileNotFound : status::kNotOurFile;
  struct stat info;
  uint8_t head[32];
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const bool looks = regular && ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                     LoadU32(head, 16) == kLmdbMagic;
  ::close(fd);
  return looks ? 0 : status::kNotOurFile;
}

bool GetMeta(MDB_txn* txn, MDB_dbi meta, const char* name, MDB_val& value) {
  MDB_val key{std::strlen(name), const_cast<char*>(name)};
  return mdb_get(txn, meta, &key, &value) == 0;
}

}  // namespace

void StoreRecordAddress(uint8_t* out, uint32_t address) { StoreAddress(out, address); }
uint32_t LoadRecordAddress(const void* in) { return LoadAddress(in); }

FileReader::FileReader() = default;

FileReader::~FileReader() {
  if (handle_) {
    handle_->read.txn = nullptr;   // the reader's snapshot, aborted below
    handle_->environment.reset();  // never registered: nothing to release
    handle_.reset();
  }
  if (txn_ != nullptr) mdb_txn_abort(txn_);
  environment_.reset();  // closes the environment
}

MDB_env* FileReader::env() const { return environment_ ? environment_->env : nullptr; }
MDB_dbi FileReader::records() const { return environment_->records; }
MDB_dbi FileReader::versions() const { return environment_->versions; }
MDB_dbi FileReader::ranks() const { return environment_->ranks; }

int32_t FileReader::MeasurePages(const std::string& path, uint64_t& fileBytes, uint64_t& pageBytes) {
  const int32_t result = CheckLooksLikeEnvironment(path);
  if (result != 0) return result;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return status::kFileNotFound;
  fileBytes = static_cast<uint64_t>(info.st_size);
  // MDB_NOLOCK: no lock file is touched; the open reads the meta pages with
  // pread, and nothing here reads through the map.
  MDB_env* env = nullptr;
  int rc = mdb_env_create(&env);
  if (rc == 0) rc = mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_RDONLY | MDB_NOLOCK, 0644);
  MDB_envinfo environment;
  MDB_stat stat;
  if (rc == 0) rc = mdb_env_info(env, &environment);
  if (rc == 0) rc = mdb_env_stat(env, &stat);
  if (env != nullptr) mdb_env_close(env);
  if (rc != 0) return rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH ? status::kNotOurFile : StatusFromLmdb(rc);
  pageBytes = (uint64_t{environment.me_last_pgno} + 1) * stat.ms_psize;
  return 0;
}

int32_t FileReader::Open(const std::string& path) {
  int32_t result = CheckLooksLikeEnvironment(path);
  if (result != 0) return result;
  auto environment = std::make_shared<Environment>();
  environment->path = path;
  environment->readOnly = true;
  int rc = mdb_env_create(&environment->env);
  if (rc != 0) return StatusFromLmdb(rc);
  mdb_env_set_maxdbs(environment->env, kMaximumDatabases);
  mdb_env_set_maxreaders(environment->env, kMaximumReaders);
  rc = mdb_env_open(environment->env, path.c_str(), MDB_NOSUBDIR | MDB_NOTLS | MDB_RDONLY, 0644);
  if (rc != 0) return rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH ? status::kNotOurFile : StatusFromLmdb(rc);
  // The database handles are opened in a transaction of their own and
  // committed: a handle opened in a transaction is private to it until it
  // commits, and the owner's admission reads the metadata in another one.
  MDB_txn* opening = nullptr;
  rc = mdb_txn_begin(environment->env, nullptr, MDB_RDONLY, &opening);
  if (rc == MDB_MAP_RESIZED) {
    mdb_env_set_mapsize(environment->env, 0);  // adopt the size a writer set
    rc = mdb_txn_begin(environment->env, nullptr, MDB_RDONLY, &opening);
  }
  if (rc != 0) return StatusFromLmdb(rc);
  if (mdb_dbi_open(opening, "meta", 0, &environment->meta) != 0 ||
      mdb_dbi_open(opening, "records", 0, &environment->records) != 0) {
    mdb_txn_abort(opening);
    return status::kNotOurFile;
  }
  // Whether the file needs it is known once its format is read.
  const bool hasVersions = mdb_dbi_open(opening, "versions", 0, &environment->versions) == 0;
  if (!hasVersions) environment->versions = 0;
  const bool hasRanks = mdb_dbi_open(opening, kRanksDatabase, 0, &environment->ranks) == 0;
  if (!hasRanks) environment->ranks = 0;
  rc = mdb_txn_commit(opening);
  if (rc == 0) rc = mdb_txn_begin(environment->env, nullptr, MDB_RDONLY, &txn_);
  if (rc != 0) {
    txn_ = nullptr;
    return StatusFromLmdb(rc);
  }
  environment_ = std::move(environment);
  ReadMetadata();
  environment_->format = metadata_.format;
  if (metadata_.formatStatus == 0 && metadata_.format >= kFormatWithRecordEnvelopes) {
    ReadIdentifier();
    if (!hasVersions) metadata_.versionsStatus = status::kInputOutput;
  }
  if (metadata_.formatStatus == 0 && metadata_.format >= kFormatWithRanks && !hasRanks) {
    metadata_.ranksStatus = status::kInputOutput;
  }
  environment_->definition = std::make_shared<const FileDefinition>(metadata_.definition);
  handle_ = std::make_unique<Handle>();
  handle_->environment = environment_;
  handle_->readOnly = true;
  handle_->read.txn = txn_;  // so the owner check of a record runs once per snapshot
  handle_->name = path;
  return 0;
}

void FileReader::ReadMetadata() {
  metadata_ = StoredMetadata{};
  MDB_val value;
  if (!GetMeta(txn_, environment_->meta, kMetaFormat, value) || value.mv_size != 4) {
    metadata_.formatStatus = status::kNotOurFile;
  } else {
    metadata_.format = LoadU32(value.mv_data, 0);
    if (metadata_.format == 0 || metadata_.format > kDefinitionFormatVersion) {
      metadata_.formatStatus = status::kNotOurFile;
    }
  }
  if (!GetMeta(txn_, environment_->meta, kMetaDefinition, value) ||
      !ParseDefinition(static_cast<const uint8_t*>(value.mv_data), value.mv_size, metadata_.definition)) {
    metadata_.definitionStatus = status::kNotOurFile;
    metadata_.definition = FileDefinition{};
  }
  if (!GetMeta(txn_, environment_->meta, kMetaNextAddress, value) || value.mv_size != 4) {
    metadata_.nextAddressStatus = status::kInputOutput;
  } else {
    metadata_.nextAddress = LoadU32(value.mv_data, 0);
  }
}

// The identifier a format 3 file seals its records with, into the
// environment as the engine's own open puts it there.
void FileReader::ReadIdentifier() {
  MDB_val value;
  if (!GetMeta(txn_, environment_->meta, kMetaIdentifier, value) || value.mv_size != kFileIdentifierBytes) {
    metadata_.identifierStatus = status::kInputOutput;
    return;
  }
  std::memcpy(environment_->identifier.data(), value.mv_data, kFileIdentifierBytes);
}

int32_t FileReader::OpenIndex(const IndexDefinition& index, MDB_dbi& dbi, unsigned& flags) const {
  // Opened without flags: an existing sub-database keeps the flags it was
  // made with, and they are what tells whether it holds duplicates.
  if (mdb_dbi_open(txn_, IndexDatabaseName(index.number).c_str(), 0, &dbi) != 0) {
    return status::kInvalidIndex;
  }
  if (mdb_dbi_flags(txn_, dbi, &flags) != 0) return status::kInputOutput;
  return 0;
}

int32_t FileReader::AdmitOwner(std::string_view ownerName) {
  if (!handle_) return status::kFileNotOpen;
  // The name travels as it does in an open request: the data buffer up to
  // its first zero byte.
  std::string name(ownerName);
  uint32_t length = static_cast<uint32_t>(name.size());
  Request request;
  request.data = name.empty() ? nullptr : reinterpret_cast<uint8_t*>(name.data());
  request.dataLength = &length;
  const int32_t result = engine::AdmitOwner(*environment_, request, handle_->owner);
  admitted_ = result == 0;
  return result;
}

uint8_t FileReader::OwnerMode() const { return handle_ ? handle_->owner.mode : 0; }

int32_t FileReader::OpenRecord(uint32_t address, MDB_val& record) {
  if (!admitted_) return kInvalidOwner;
  // Without its versions sub-database a sealed record has no version to be
  // checked against; database handle 0 would be LMDB's main database.
  if (handle_->owner.hasKey && environment_->format >= kFormatWithRecordEnvelopes && metadata_.versionsStatus != 0) {
    return status::kInputOutput;
  }
  return PlainRecord(*handle_, txn_, address, record);
}

int32_t FileReader::CreateEmptyLike(const std::string& path) const {
  if (metadata_.definitionStatus != 0) return metadata_.definitionStatus;
  // A new name: nothing is replaced, so no owner is ever asked about.
  return CreateDataFile(path, metadata_.definition, false, [](const std::string&) { return false; });
}

}  // namespace corvane::engine
