// The engine's reader for maintenance tools: a data file opened read-only,
// outside the registry, with its records opened exactly as the engine's own
// requests open them.
//
// A tool that checks or rescues a file must see what the engine sees, also
// in a file the engine refuses to open: a definition that does not parse, an
// index sub-database that is gone, a record that fails to open. The reader
// opens the LMDB environment itself (MDB_RDONLY, so it never writes) and
// reports each of those on its own instead of one "not a data file". Record
// bytes go through PlainRecord, the function every retrieval uses, so
// whatever the engine checks on a read (record_envelope.h: the checksum of a
// plain record, the seal and the kept version of a sealed one; nothing for
// the bare records of formats 1 and 2) the reader checks too. Index keys are
// built with BuildRecordKey, the function inserts use.
//
// The reader resolves nothing: undo records of transactions of several
// files (commit.h) stay as they are, and the records are read as the
// snapshot holds them.
//
// Traps:
// - LMDB allows one environment per file per process: closing a second one
//   releases the first one's locks. A process that has the file open through
//   EngineEntry must not open a reader on it; the tools run the reader in a
//   child process.
// - A damaged tree page can make LMDB fault or abort inside any call made
//   through the reader: another reason to run it in a child process.
// - The reader takes a reader slot like any LMDB reader but neither the
//   engine's flock nor its record locks: it sees one consistent snapshot of
//   the file while other processes read and write it.
#ifndef CORVANE_ENGINE_FILE_READER_H
#define CORVANE_ENGINE_FILE_READER_H

#include <lmdb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/file_definition.h"

namespace corvane::engine {

struct Environment;
struct Handle;

// What the metadata of an opened file holds, each part checked on its own.
struct StoredMetadata {
  int32_t formatStatus = 0;  // 0, or 30: no format, or one this engine does not know
  uint32_t format = 0;
  int32_t definitionStatus = 0;   // 0, or 30: missing or does not parse
  FileDefinition definition;      // valid when definitionStatus is 0
  int32_t nextAddressStatus = 0;  // 0, or 2: missing or malformed
  uint32_t nextAddress = 0;       // the address the next insert gets
  // Format 3 on (record_envelope.h); 0 for an older format, which has neither.
  int32_t identifierStatus = 0;  // 0, or 2: the file identifier is missing or not 16 bytes
  int32_t versionsStatus = 0;    // 0, or 2: the versions sub-database is missing
  int32_t ranksStatus = 0;       // 0, or 2: a file of format 4 or later without its ranks
};

class FileReader {
 public:
  FileReader();
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The size of the file at `path` and the bytes its pages take by its meta
  // page, read without mapping the file: a file cut short faults or reads
  // zeros where its pages are missing, so this is learnt before anything
  // touches them. 0, or the status Open would give.
  static int32_t MeasurePages(const std::string& path, uint64_t& fileBytes, uint64_t& pageBytes);

  // Opens the file at `path` and begins the one read snapshot that every
  // call after it reads in. 0; 12 for no such file; 30 for a file that is not an LMDB
  // environment or has no `meta` or `records` sub-database; 2 (or the
  // status of the LMDB error) otherwise. Nothing else works before a
  // successful open.
  int32_t Open(const std::string& path);

  MDB_env* env() const;
  MDB_txn* txn() const { return txn_; }
  MDB_dbi records() const;
  // The versions sub-database (record_envelope.h); valid when the metadata's
  // versionsStatus is 0 and the format is 3 or later.
  MDB_dbi versions() const;
  // The counted trees of the orderings (ranks.h); valid when the metadata's
  // ranksStatus is 0 and the format is 4 or later.
  MDB_dbi ranks() const;
  const StoredMetadata& metadata() const { return metadata_; }

  // Opens the sub-database of an index of the definition: 0 with `dbi` and
  // its LMDB flags (MDB_DUPSORT tells a duplicate index), or 6 when the file
  // holds no such sub-database.
  int32_t OpenIndex(const IndexDefinition& index, MDB_dbi& dbi, unsigned& flags) const;

  // Admits the reader as an open with `ownerName` would be admitted: 0; 51
  // when the file's owner mode refuses to be read without its name and the
  // name is not the owner's; 2 for damaged owner metadata. Until a
  // successful admission no record can be opened.
  int32_t AdmitOwner(std::string_view ownerName);
  // The owner mode (0..4) found by the admission.
  uint8_t OwnerMode() const;

  // Replaces the stored bytes of the record at `address` (as read from
  // records()) by the bytes a retrieval would return: 0; 2 when they fail
  // to open (a plain envelope whose checksum does not match, a sealed one
  // that does not authenticate or carries another version than the one
  // kept, or a sealed record of a file without its identifier or versions);
  // 51 before an admission. The opened bytes stay valid until the next call.
  int32_t OpenRecord(uint32_t address, MDB_val& record);

  // Creates a new, empty data file at `path` with the definition read from
  // this one (the engine's own create): 0 or the create's status. 30 when
  // the definition did not parse. The owner is not carried over.
  int32_t CreateEmptyLike(const std::string& path) const;

 private:
  void ReadMetadata();
  void ReadIdentifier();

  std::shared_ptr<Environment> environment_;
  std::unique_ptr<Handle> handle_;
  MDB_txn* txn_ = nullptr;
  bool admitted_ = false;
  StoredMetadata metadata_;
};

// The 4-byte big-endian form of an address, as the records sub-database
// and the index entries keep it.
void StoreRecordAddress(uint8_t* out, uint32_t address);
uint32_t LoadRecordAddress(const void* in);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_FILE_READER_H
