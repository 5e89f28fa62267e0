// The work the engine's reader (engine/src/file_reader.h) does for the
// tool. Each function runs in a child process (child_process.h) and reports
// through frames on `fd`; its result is the child's exit status (0 when it
// got to the end). A child never prints and never throws.
#ifndef CORVANE_TOOL_READER_WORK_H
#define CORVANE_TOOL_READER_WORK_H

#include <cstdint>
#include <set>
#include <string>

namespace corvane::tool {

// Frame kinds of the reader's children.
enum ReaderFrame : uint8_t {
  kFrameFailure = 1,   // u32 status, then a text: the work could not be done
  kFrameFinding = 2,   // a text: one disagreement found in the file
  kFrameProgress = 3,  // u64: units done so far
  kFrameRecord = 4,    // u32 address, then the record's bytes as a retrieval returns them
  kFrameTable = 5,     // u8 index number, 8 bytes of name, 256 bytes of table
  kFrameSummary = 6,   // a JSON document
  kFrameDone = 7,      // empty: the work reached its end
  kFrameStopped = 8,   // JSON: the store refused to go on (a damaged page): {"error": text},
                       // and for the records check {"address": a, "index": n} of the look-up
};

// The user-defined collating sequences of the file's indexes, one table
// frame each. A file whose definition does not parse sends none.
int SendCollationTables(int fd, const std::string& path);

// Writes a consistent copy of the file (LMDB's own copy, compacted or
// page for page) to `out`, with progress frames of the bytes written.
int CopyFile(int fd, const std::string& path, int out, bool compact);

// The checks of verify, each a walk of its own:
// - the header: format, definition, next address, owner, a format 3
//   file's identifier and versions sub-database, the index sub-databases,
//   and a file shorter than the pages its meta pages claim; a summary frame
//   {"records": N, "versions": V, "ranks": R, "indexes": [{"number": n,
//   "entries": e}, ...]} names the walks that can follow;
// - the records from address `start` on, except in the indexes `leftOut`:
//   each opens, has a length the file allows and is in every index its key
//   belongs in (a unique index holding another record with the same key is
//   reported as such); a look-up an index refuses ends the walk with a
//   stopped frame naming the record and the index;
// - one index: its entries in order, each pointing at a record whose key
//   it holds;
// - the versions of a format 3 file: each entry an address and a version,
//   of a record that is there, in a file whose records are sealed;
// - the ranks (below).
// All admit the reader with `ownerName` first (a failure frame with 51 when
// the name is needed).
int CheckHeader(int fd, const std::string& path, const std::string& ownerName);
int CheckRecords(int fd, const std::string& path, const std::string& ownerName, uint32_t start,
                 const std::set<int32_t>& leftOut);
int CheckIndex(int fd, const std::string& path, const std::string& ownerName, int32_t number);
int CheckVersions(int fd, const std::string& path, const std::string& ownerName);
// - the counted trees of a format 4 file: every page read, and each
//   ordering's tree counting its entries and leading to its first and last.
int CheckRanks(int fd, const std::string& path, const std::string& ownerName);

// For salvage: creates the empty file `scratch` with the definition of
// `path` and sends a summary {"records": N, "owner_mode": m}.
int PrepareSalvage(int fd, const std::string& path, const std::string& ownerName, const std::string& scratch);
// Sends every record from address `start` on (a record frame each, a
// finding for each one that fails to open), then a done frame, or a stopped
// frame when the store refuses to read on.
int SendRecords(int fd, const std::string& path, const std::string& ownerName, uint32_t start);

}  // namespace corvane::tool

#endif  // CORVANE_TOOL_READER_WORK_H
