// The files that belong to a data file: their names, their modes, and how
// they are opened.
//
// A data file `<name>` has companion files beside it, each named by
// CompanionPath:
//   <name>-lock    LMDB's lock file (reader table, writer mutex)
//   <name>-locks   the record locks (open-file-description locks, no data)
//   <name>-new     a data file being written afresh (create, owner change),
//                  renamed over `<name>` once complete
// A companion name must fit the file system's limit on a name (NAME_MAX,
// 255 bytes on most). When `<leaf><suffix>` does not fit, the companion is
// named after a short alias of the leaf instead (AliasName: its first 64
// bytes, `~` and 16 hexadecimal digits of a hash of the whole leaf), so
// every companion kind of every name fits. LMDB derives its lock file's name
// from the path it is given by appending "-lock"; for a leaf too long for
// that, LMDB is given the alias itself, a symbolic link to the data file
// that the engine keeps beside it (LmdbPath).
//
// Companion files are opened with O_NOFOLLOW and only taken when they are a
// regular file with one link: a symbolic link or a hard link planted under a
// companion's name makes the data file's open or creation answer 11 instead
// of writing through it. They are created with the data file's permission
// bits; the record-lock file keeps only the bits of the classes that may
// write the data file, since a lock taken on it blocks writers.
#ifndef CORVANE_ENGINE_COMPANION_FILES_H
#define CORVANE_ENGINE_COMPANION_FILES_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::engine {

enum class CompanionKind {
  kLmdbLock,     // "-lock"
  kRecordLocks,  // "-locks"
  kNew,          // "-new"
};

// Every kind, for what must look at each (an added kind goes here too).
inline constexpr CompanionKind kCompanionKinds[] = {CompanionKind::kLmdbLock, CompanionKind::kRecordLocks,
                                                    CompanionKind::kNew};

// The suffix of a kind ("-lock", ...).
const char* CompanionSuffix(CompanionKind kind);

// The name of a data file's companion of `kind`: `dataPath` and the suffix
// when that fits the file system's name limit, else the alias's name and
// the suffix. Every part of the engine names companions through this.
std::string CompanionPath(const std::string& dataPath, CompanionKind kind);

// The path LMDB is given for the data file: the data file's own path, or
// the alias when LMDB's lock name for it would not fit.
std::string LmdbPath(const std::string& dataPath);

// Whether the data file's leaf name is too long for LMDB's lock name, so
// LMDB reaches the file through its alias.
bool NeedsAlias(const std::string& dataPath);

// The alias of a data file (`<dir>/<AliasName(leaf)>`).
std::string AliasPath(const std::string& dataPath);

// Makes sure the alias of a long-named data file is a symbolic link to the
// data file's leaf: 0; 11 when something else is under the alias's name;
// an errno-derived status (ErrnoStatus) when it cannot be made.
int32_t EnsureAlias(const std::string& dataPath);

// Every companion name of a data file (each kind, and the alias of a long
// name), for deletion and renaming with the data file.
std::vector<std::string> AllCompanionPaths(const std::string& dataPath);

// The permission bits a companion of `kind` is created with, from the data
// file's mode.
mode_t CompanionMode(mode_t dataMode, CompanionKind kind);

// Opens (creating when `create`) a companion file for reading and writing,
// never through a symbolic link: the descriptor, or -1 with `status` set
// (11 for a link, a file with other links, or not a regular file; else
// ErrnoStatus of the failure). `created` tells whether this call made it.
int OpenCompanion(const std::string& path, mode_t mode, bool create, int32_t& status, bool* created = nullptr);

// Checks LMDB's lock file before LMDB opens it by name, creating it when
// missing, and gives it all its blocks (a sparse lock file would fault when
// LMDB first writes a reader slot on a full file system): 0; 11 for a link
// or a file that is not an LMDB lock file; 18 when the file system is full;
// 94, 46 (read-only file system) or another errno status when it cannot be
// opened for writing.
int32_t PrepareLmdbLockFile(const std::string& dataPath, mode_t dataMode);

// The status for a failed file system call: 12 no such file, 94 no
// permission, 86 no descriptor left, 18 no space (or over the file size
// limit or quota), 11 a name too long or a loop of links, 46 a read-only
// file system, 101 no memory, otherwise 2.
int32_t ErrnoStatus(int error);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_COMPANION_FILES_H
