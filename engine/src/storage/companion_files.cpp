// Companion files: naming, modes, and opening without following links.
#include "storage/companion_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/statuses.h"

namespace corvane::engine {

namespace {

constexpr size_t kAliasPrefixBytes = 64;
constexpr long kDefaultNameMax = 255;
constexpr uint32_t kLmdbMagic = 0xBEEFC0DE;  // at offset 0 of an LMDB lock file
// LMDB's lock file for kMaximumReaders (environment.cpp) slots: a 128-byte
// header and 64 bytes per reader slot (LMDB 0.9, 64-bit Linux). Should LMDB
// need more it extends the file itself; a test checks that it does not.
constexpr off_t kLmdbLockFileBytes = 128 + 1024 * 64;

struct SplitName {
  std::string directory;  // with its trailing '/', or empty for the working directory
  std::string leaf;
};

SplitName Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return SplitName{std::string(), path};
  return SplitName{path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The longest name the directory's file system takes.
size_t NameMax(const std::string& directory) {
  const long limit = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  return static_cast<size_t>(limit > 0 ? limit : kDefaultNameMax);
}

std::string AliasName(const std::string& leaf) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(leaf.data(), leaf.size())));
  return leaf.substr(0, kAliasPrefixBytes) + "~" + digits;
}

bool Fits(const SplitName& name, const char* suffix) {
  return name.leaf.size() + std::strlen(suffix) <= NameMax(name.directory);
}

}  // namespace

const char* CompanionSuffix(CompanionKind kind) {
  switch (kind) {
    case CompanionKind::kLmdbLock:
      return "-lock";
    case CompanionKind::kRecordLocks:
      return "-locks";
    case CompanionKind::kNew:
      return "-new";
  }
  return "-unknown";
}

std::string AliasPath(const std::string& dataPath) {
  const SplitName name = Split(dataPath);
  return name.directory + AliasName(name.leaf);
}

bool NeedsAlias(const std::string& dataPath) {
  return !Fits(Split(dataPath), CompanionSuffix(CompanionKind::kLmdbLock));
}

std::string CompanionPath(const std::string& dataPath, CompanionKind kind) {
  const char* suffix = CompanionSuffix(kind);
  // LMDB names its lock file after the path it opens: for a name too long
  // for that, the path it opens is the alias.
  if (kind == CompanionKind::kLmdbLock) return LmdbPath(dataPath) + suffix;
  if (Fits(Split(dataPath), suffix)) return dataPath + suffix;
  return AliasPath(dataPath) + suffix;
}

std::string LmdbPath(const std::string& dataPath) { return NeedsAlias(dataPath) ? AliasPath(dataPath) : dataPath; }

std::vector<std::string> AllCompanionPaths(const std::string& dataPath) {
  std::vector<std::string> paths;
  for (CompanionKind kind : kCompanionKinds) paths.push_back(CompanionPath(dataPath, kind));
  if (NeedsAlias(dataPath)) paths.push_back(AliasPath(dataPath));
  return paths;
}

int32_t EnsureAlias(const std::string& dataPath) {
  const std::string alias = AliasPath(dataPath);
  const std::string leaf = Split(dataPath).leaf;
  for (int attempt = 0; attempt < 2; ++attempt) {
    char target[4096];
    const ssize_t length = ::readlink(alias.c_str(), target, sizeof target);
    if (length >= 0) {
      // Ours: a link to the leaf, relative, so it moves with the directory.
      return static_cast<size_t>(length) == leaf.size() && std::memcmp(target, leaf.data(), leaf.size()) == 0
                 ? 0
                 : status::kFileNameBad;
    }
    if (errno == EINVAL) return status::kFileNameBad;  // something that is not a link
    if (errno != ENOENT) return ErrnoStatus(errno);
    if (::symlink(leaf.c_str(), alias.c_str()) == 0) return 0;
    if (errno != EEXIST) return ErrnoStatus(errno);  // made by another process meanwhile: look again
  }
  return status::kFileNameBad;
}

mode_t CompanionMode(mode_t dataMode, CompanionKind kind) {
  const mode_t bits = dataMode & 0666;
  if (kind != CompanionKind::kRecordLocks) return bits;
  // A class that may not write the data file gets no access to its record
  // locks: a lock it could take would block the writers.
  mode_t kept = 0;
  for (const mode_t write : {mode_t{S_IWUSR}, mode_t{S_IWGRP}, mode_t{S_IWOTH}}) {
    if ((bits & write) != 0) kept |= write | (write << 1);  // the class's read bit is one above its write bit
  }
  return kept;
}

int OpenCompanion(const std::string& path, mode_t mode, bool create, int32_t& status, bool* created) {
  status = 0;
  if (created != nullptr) *created = false;
  const int common = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int descriptor = -1;
  for (int attempt = 0; attempt < 2 && descriptor < 0; ++attempt) {
    descriptor = ::open(path.c_str(), common);
    if (descriptor >= 0 || errno != ENOENT || !create) break;
    descriptor = ::open(path.c_str(), common | O_CREAT | O_EXCL, mode);
    if (descriptor >= 0) {
      // The umask has no say: the companion's mode follows the data file's.
      (void)::fchmod(descriptor, mode);
      if (created != nullptr) *created = true;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (descriptor < 0) {
    status = errno == ELOOP ? status::kFileNameBad : ErrnoStatus(errno);
    return -1;
  }
  struct stat facts;
  if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_nlink != 1) {
    ::close(descriptor);
    status = status::kFileNameBad;
    return -1;
  }
  // Opened without blocking (a FIFO must not hang the open); reads and
  // writes of a regular file never block anyway.
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

int32_t PrepareLmdbLockFile(const std::string& dataPath, mode_t dataMode) {
  const std::string path = CompanionPath(dataPath, CompanionKind::kLmdbLock);
  int32_t status = 0;
  bool created = false;
  const int descriptor = OpenCompanion(path, CompanionMode(dataMode, CompanionKind::kLmdbLock), true, status, &created);
  if (descriptor < 0) return status;
  struct stat facts;
  uint8_t head[4];
  if (::fstat(descriptor, &facts) != 0) {
    status = ErrnoStatus(errno);
  } else if (facts.st_size > 0 && (::pread(descriptor, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
                                   (LoadU32(head, 0) != kLmdbMagic && LoadU32(head, 0) != 0))) {
    // Something else lives under the lock file's name. Zeros are LMDB's: the
    // first process to open the file sets its lock file up afresh (sized,
    // zero-filled, then its header written) while another may look.
    status = status::kFileNameBad;
  } else {
    const int rc = ::posix_fallocate(descriptor, 0, std::max<off_t>(facts.st_size, kLmdbLockFileBytes));
    if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) status = ErrnoStatus(rc);
  }
  // Closing drops this process's POSIX locks on the file: no environment
  // of this process may have it open (the caller opens the first).
  ::close(descriptor);
  if (status != 0 && created) ::unlink(path.c_str());
  return status;
}

int32_t ErrnoStatus(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
    case ENOTDIR:
      return status::kFileNotFound;
    case EACCES:
    case EPERM:
      return status::kPermissionError;
    case EMFILE:
    case ENFILE:
      return status::kFileTableFull;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return status::kDiskFull;
    case ENAMETOOLONG:
    case ELOOP:
      return status::kFileNameBad;
    case EROFS:
      return status::kAccessDenied;
    case ENOMEM:
      return status::kOutOfMemory;
    default:
      return status::kInputOutput;
  }
}

}  // namespace corvane::engine
