// A data file's definition: its file specification and its indexes, as the
// create request describes them and as the metadata sub-database keeps them.
#ifndef CORVANE_ENGINE_FILE_DEFINITION_H
#define CORVANE_ENGINE_FILE_DEFINITION_H

#include <lmdb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "keys/key_encoding.h"

namespace corvane::engine {

// The file format: 1, the definition, generation and next address in the
// metadata; 2 adds the autoincrement state; 3 keeps every record in an
// envelope (a checksum, or a seal bound to address, file identity and
// version: record_envelope.h), the file's identity and the `versions`
// sub-database; 4 adds the `ranks` sub-database, a counted tree over each
// ordering (ranks.h). Every format up to this one opens, and a file is
// written in the format it has (a file written afresh by an owner change
// takes this one).
inline constexpr uint32_t kDefinitionFormatVersion = 4;
inline constexpr uint32_t kFormatWithAutoincrementState = 2;
inline constexpr uint32_t kFormatWithRecordEnvelopes = 3;
inline constexpr uint32_t kFormatWithRanks = 4;

struct IndexDefinition {
  uint8_t number = 0;
  std::vector<SegmentSpec> segments;
  std::vector<std::array<uint8_t, 16>> specifications;  // as defined; reply fields zero
  bool duplicates = false;
  bool modifiable = false;
  bool nullAll = false;
  bool nullAny = false;
  bool hasTable = false;
  std::array<uint8_t, 8> tableName{};
  std::array<uint8_t, 256> table{};
  size_t keyBytes = 0;  // sum of the segment lengths: the key as callers see it
  // A single segment's direct form (key_encoding.h), worked out by
  // PrepareKeyForm once segments and collation are known; kNone: the key is
  // encoded segment by segment.
  DirectForm directForm = DirectForm::kNone;
  MDB_dbi dbi = 0;  // set when the environment opens the index
};

struct FileDefinition {
  uint16_t recordLength = 0;
  uint16_t pageSize = 0;
  uint8_t version = 0;
  uint16_t flags = 0;
  uint8_t duplicatePointers = 0;
  uint8_t pageCompression = 0;
  uint16_t preallocatedPages = 0;
  std::vector<IndexDefinition> indexes;  // ordered by number

  bool VariableLength() const;
  const IndexDefinition* FindIndex(int32_t number) const;
  size_t SegmentCount() const;
};

// The collation block that may follow key specifications in a request.
struct CollationBlock {
  uint8_t signature = 0;
  std::array<uint8_t, 8> name{};
  std::array<uint8_t, 256> table{};
};

// Reads `count` indexes (or exactly one when count is 1) from key
// specifications at `bytes`; on success `consumed` is the bytes they took.
// Status 0, or 26/27/29/45/49 for a malformed definition.
int32_t ParseIndexSpecifications(const uint8_t* bytes, size_t length, size_t count, uint16_t recordLength,
                                 size_t existingSegments, std::vector<IndexDefinition>& out, size_t& consumed);

// Applies the collation block (or its absence) to freshly parsed indexes:
// 0, 136 for a named sequence the engine does not know, 48 for a collating
// segment without a table, 22 for trailing bytes that are not a block.
int32_t ApplyCollation(const uint8_t* rest, size_t restLength, std::vector<IndexDefinition>& indexes);

// Parses a whole create request (file specification, key specifications,
// collation block).
int32_t ParseCreateRequest(const uint8_t* request, size_t length, FileDefinition& out);

// Metadata form of the definition, format version kDefinitionFormatVersion.
std::string SerializeDefinition(const FileDefinition& definition);
bool ParseDefinition(const uint8_t* bytes, size_t length, FileDefinition& out);

// Works out the index's direct form (IndexDefinition::directForm) from its
// segments and collating sequence; the parsers call it.
void PrepareKeyForm(IndexDefinition& index);

// The index key of a record: false when the record's null values keep it out
// of the index. `record` holds at least the fixed record length.
bool BuildRecordKey(const IndexDefinition& index, const uint8_t* record, std::string& out);

// The index key of a record whatever its null values (to position on it).
void EncodeRecordKey(const IndexDefinition& index, const uint8_t* record, std::string& out);

// The index key of a caller's key (segment values laid end to end).
void BuildSearchKey(const IndexDefinition& index, const uint8_t* key, std::string& out);

// The key as callers see it: the record's segment bytes laid end to end.
void CopyRecordKeyBytes(const IndexDefinition& index, const uint8_t* record, uint8_t* out);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_FILE_DEFINITION_H
