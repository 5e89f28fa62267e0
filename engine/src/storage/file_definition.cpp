// Parsing, validation and the metadata form of a file's definition.
#include "storage/file_definition.h"

#include <algorithm>
#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"

namespace corvane::engine {

namespace {

// Turns the bytes of a create request into a FileDefinition, writes that definition to and reads
// it from its metadata form, and builds index keys from records and from callers' keys. Requests
// and stored definitions go through the same ParseIndexSpecifications, so keys read back from a
// file meet the same checks as new ones. Collation comes after the segments are parsed, and
// PrepareKeyForm has to run again once a table is attached, because the key builders rely on the
// direct form it leaves in the index. Record keys and search keys share their encoders, which is
// what makes them comparable.
constexpr size_t kLmdbMaximumKey = 511;  // LMDB's default key size limit

// Decides for ApplyCollation whether a segment cannot do without a table. Flags 0x0420 answer
// false, while 0x0020 and 0x0C20 answer true.
bool UsesTable(const SegmentSpec& segment) {
  // A numbered sequence (0x0420 without 0x0800) needs no table; the named
  // form and the default form (0x0020 alone) collate through the file's table.
  if ((segment.flags & key_spec::kFlagCollation) == 0) return false;
  const bool numbered =
      (segment.flags & key_spec::kFlagCaseInsensitive) != 0 && (segment.flags & key_spec::kFlagNamedCollation) == 0;
  return !numbered;
}

// Membership in the list counts, not divisibility: 2560 is a multiple of 512 and is still refused.
bool ValidPageSize(uint16_t size) {
  static constexpr uint16_t kSizes[] = {512, 1024, 1536, 2048, 3072, 3584, 4096, 8192, 16384};
  return std::find(std::begin(kSizes), std::end(kSizes), size) != std::end(kSizes);
}

}  // namespace

bool FileDefinition::VariableLength() const { return (flags & file_spec::kFlagVariableLength) != 0; }

// Searches by number because a stored definition carries its own numbers, which need not match
// positions in the vector. A negative number or one above 255 matches nothing and gives null. The
// pointer leads into `indexes`, so it lasts only until that vector changes.
const IndexDefinition* FileDefinition::FindIndex(int32_t number) const {
  for (const IndexDefinition& index : indexes) {
    if (index.number == number) return &index;
  }
  return nullptr;
}

// ParseDefinition passes this running total on, so that the segment limit holds for the whole file
// although it parses one index per call.
size_t FileDefinition::SegmentCount() const {
  size_t count = 0;
  for (const IndexDefinition& index : indexes) count += index.segments.size();
  return count;
}

// Nothing states how many specifications an index has: each one says by its continues flag whether
// the next belongs to the same index. With count 2 and flags continues, last, last, the first
// index gets two segments, the second one, and `consumed` is 48. On failure `consumed` is not set
// and `out` may already hold the indexes before the bad one.
int32_t ParseIndexSpecifications(const uint8_t* bytes, size_t length, size_t count, uint16_t recordLength,
                                 size_t existingSegments, std::vector<IndexDefinition>& out, size_t& consumed) {
  size_t offset = 0;
  size_t segmentsSeen = existingSegments;
  for (size_t i = 0; i < count; ++i) {
    IndexDefinition index;
    bool continues = true;
    while (continues) {
      // Tested before each read, so a final specification that still claims to continue ends here
      // instead of reading past the buffer.
      if (offset + key_spec::kSize > length) return status::kIndexCount;
      // Counts on from the segments the file already has, so the limit applies to the file and not
      // to one index.
      if (++segmentsSeen > limits::kSegments) return status::kIndexCount;
      std::array<uint8_t, 16> raw{};
      std::memcpy(raw.data(), bytes + offset, raw.size());
      offset += key_spec::kSize;
      // The reply-only fields carry nothing in a request.
      StoreU32(raw.data(), key_spec::kUniqueValueCount, 0);
      StoreU8(raw.data(), key_spec::kIndex, 0);
      SegmentSpec segment = DecodeSegmentSpec(raw.data());
      const int32_t valid = ValidateSegment(segment, recordLength);
      if (valid != 0) return valid;
      // The index takes its duplicates and modifiable settings from the first segment alone, so a
      // later segment that disagrees on either is refused.
      if (!index.segments.empty()) {
        const SegmentSpec& first = index.segments.front();
        const uint16_t agree = key_spec::kMaskDuplicates | key_spec::kFlagModifiable;
        if ((first.flags & agree) != (segment.flags & agree)) return status::kInconsistentKeyFlags;
      }
      continues = (segment.flags & key_spec::kFlagContinues) != 0;
      index.keyBytes += segment.length;
      index.segments.push_back(segment);
      // The raw form is kept beside the decoded one because SerializeDefinition writes these bytes
      // back, not the decoded segments.
      index.specifications.push_back(raw);
    }
    // The loop above runs at least once for each index, so there is a first segment to take.
    const SegmentSpec& first = index.segments.front();
    index.duplicates = (first.flags & key_spec::kFlagDuplicates) != 0;
    index.modifiable = (first.flags & key_spec::kFlagModifiable) != 0;
    size_t encoded = 0;
    for (const SegmentSpec& segment : index.segments) {
      // Unlike the duplicates setting, a null flag on one segment is enough to set it for the
      // whole index.
      index.nullAll = index.nullAll || (segment.flags & key_spec::kFlagNullAll) != 0;
      index.nullAny = index.nullAny || (segment.flags & key_spec::kFlagNullAny) != 0;
      encoded += EncodedSegmentWidth(segment);
    }
    // Two separate limits: the key as callers pass it, and its encoded form as LMDB stores it. An
    // encoded width of 511 passes, 512 does not.
    if (index.keyBytes > limits::kKeyBytes || encoded > kLmdbMaximumKey) return status::kKeyLength;
    // No table is known yet, so this form is provisional; ApplyCollation and ParseDefinition work
    // it out again with the table.
    PrepareKeyForm(index);
    out.push_back(std::move(index));
  }
  consumed = offset;
  return status::kSuccess;
}

int32_t ApplyCollation(const uint8_t* rest, size_t restLength, std::vector<IndexDefinition>& indexes) {
  CollationBlock block;
  // Without a block the signature stays 0 and `rest` is never read; that is an error only if some
  // segment needs a table.
  if (restLength != 0) {
    if (restLength != collation::kSize) return status::kDataLength;
    block.signature = rest[collation::kSignature];
    if (block.signature == collation::kUserDefined) {
      std::memcpy(block.name.data(), rest + collation::kName, collation::kUserDefinedNameLength);
      std::memcpy(block.table.data(), rest + collation::kTable, collation::kTableLength);
    } else if (block.signature != collation::kNamed) {
      return status::kInvalidCollation;
    }
  }
  // One block serves the whole request: each index with a table-using segment gets its own copy of
  // the table. A named block passes unnoticed when no segment uses a table.
  for (IndexDefinition& index : indexes) {
    for (const SegmentSpec& segment : index.segments) {
      if (!UsesTable(segment)) continue;
      if (block.signature == collation::kNamed) {
        // No named sequences are built in; the caller may retry numbered.
        return status::kCollationNotFound;
      }
      if (block.signature != collation::kUserDefined) return status::kInvalidCollation;
      index.hasTable = true;
      index.tableName = block.name;
      index.table = block.table;
    }
    // The table can change which direct form fits, so the one set during parsing is replaced.
    PrepareKeyForm(index);
  }
  return status::kSuccess;
}

int32_t ParseCreateRequest(const uint8_t* request, size_t length, FileDefinition& out) {
  // Also keeps the subtractions of the head size below from wrapping around.
  if (request == nullptr || length < file_spec::kSize) return status::kDataLength;
  out = FileDefinition{};
  out.recordLength = LoadU16(request, file_spec::kRecordLength);
  out.pageSize = LoadU16(request, file_spec::kPageSize);
  out.version = LoadU8(request, file_spec::kVersion);
  out.flags = LoadU16(request, file_spec::kFlags);
  out.duplicatePointers = LoadU8(request, file_spec::kDuplicatePointers);
  out.pageCompression = LoadU8(request, file_spec::kPageCompression);
  out.preallocatedPages = LoadU16(request, file_spec::kPages);
  const size_t indexCount = LoadU8(request, file_spec::kIndexCount);
  // Checked ahead of the specifications, since every segment is validated against this length.
  if (out.recordLength == 0 || out.recordLength > kEngineBufferSize) return status::kRecordLength;
  if (!ValidPageSize(out.pageSize)) return status::kPageSize;
  if (indexCount > limits::kIndexes) return status::kIndexCount;
  size_t consumed = 0;
  int32_t result = ParseIndexSpecifications(request + file_spec::kSize, length - file_spec::kSize, indexCount,
                                            out.recordLength, 0, out.indexes, consumed);
  if (result != 0) return result;
  // Whatever follows the last specification is taken as the collation block, so stray bytes are
  // reported there.
  result = ApplyCollation(request + file_spec::kSize + consumed, length - file_spec::kSize - consumed, out.indexes);
  if (result != 0) return result;
  // Indexes are numbered by their order in the request. The count came from one byte, so the cast
  // loses nothing.
  for (size_t i = 0; i < out.indexes.size(); ++i) out.indexes[i].number = static_cast<uint8_t>(i);
  return status::kSuccess;
}

// The stored definition (the `definition` entry of the metadata): a head of
// the file specification's fields, then per index a head of its own, its
// collating table when it has one, and its key specifications (16 bytes
// each, as a create request sends them). All numbers little-endian.
namespace {
namespace stored {
// These offsets are the on-disk layout: moving one would make definitions already stored read
// wrongly. Fields are packed without padding, hence a u16 at the odd offset 5.
constexpr size_t kRecordLength = 0;       // u16
constexpr size_t kPageSize = 2;           // u16
constexpr size_t kVersion = 4;            // u8
constexpr size_t kFlags = 5;              // u16
constexpr size_t kDuplicatePointers = 7;  // u8
constexpr size_t kPageCompression = 8;    // u8
constexpr size_t kPages = 9;              // u16: preallocated pages
constexpr size_t kIndexCount = 11;        // u16
constexpr size_t kHeadSize = 13;
// Within an index's head.
constexpr size_t kIndexNumber = 0;    // u8
constexpr size_t kIndexHasTable = 1;  // u8: 1 when a collating table follows
constexpr size_t kIndexSegments = 2;  // u16
constexpr size_t kIndexHeadSize = 4;
// The collating table after an index's head: its name, then its 256 bytes.
constexpr size_t kTableNameSize = 8;
constexpr size_t kTableSize = 256;
}  // namespace stored
}  // namespace

// The inverse of ParseDefinition. Only what cannot be derived is written; key lengths, null flags
// and direct forms are worked out again on reading. An index of one segment without a table makes
// 13 + 4 + 16 = 33 bytes, and its table would add 264.
std::string SerializeDefinition(const FileDefinition& d) {
  std::string out;
  auto put = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  // Not initialised, because the stores below cover all 13 bytes; a field added to the head needs
  // a store of its own.
  uint8_t head[stored::kHeadSize];
  StoreU16(head, stored::kRecordLength, d.recordLength);
  StoreU16(head, stored::kPageSize, d.pageSize);
  StoreU8(head, stored::kVersion, d.version);
  StoreU16(head, stored::kFlags, d.flags);
  StoreU8(head, stored::kDuplicatePointers, d.duplicatePointers);
  StoreU8(head, stored::kPageCompression, d.pageCompression);
  StoreU16(head, stored::kPages, d.preallocatedPages);
  StoreU16(head, stored::kIndexCount, static_cast<uint16_t>(d.indexes.size()));
  put(head, sizeof head);
  for (const IndexDefinition& index : d.indexes) {
    uint8_t indexHead[stored::kIndexHeadSize];
    StoreU8(indexHead, stored::kIndexNumber, index.number);
    StoreU8(indexHead, stored::kIndexHasTable, index.hasTable ? 1 : 0);
    StoreU16(indexHead, stored::kIndexSegments, static_cast<uint16_t>(index.specifications.size()));
    put(indexHead, sizeof indexHead);
    if (index.hasTable) {
      put(index.tableName.data(), index.tableName.size());
      put(index.table.data(), index.table.size());
    }
    for (const auto& specification : index.specifications) put(specification.data(), specification.size());
  }
  return out;
}

// Answers false on any mismatch, and `out` may then be partly filled, so it is usable only after
// true.
bool ParseDefinition(const uint8_t* bytes, size_t length, FileDefinition& out) {
  out = FileDefinition{};
  if (length < stored::kHeadSize) return false;
  out.recordLength = LoadU16(bytes, stored::kRecordLength);
  out.pageSize = LoadU16(bytes, stored::kPageSize);
  out.version = LoadU8(bytes, stored::kVersion);
  out.flags = LoadU16(bytes, stored::kFlags);
  out.duplicatePointers = LoadU8(bytes, stored::kDuplicatePointers);
  out.pageCompression = LoadU8(bytes, stored::kPageCompression);
  out.preallocatedPages = LoadU16(bytes, stored::kPages);
  const size_t count = LoadU16(bytes, stored::kIndexCount);
  // The file's bytes may be damaged or crafted: its keys are checked against
  // its record length, so that length must be one a create request gives.
  if (out.recordLength == 0 || out.recordLength > kEngineBufferSize) return false;
  size_t offset = stored::kHeadSize;
  for (size_t i = 0; i < count; ++i) {
    // Each part is measured against the remaining length before it is read, as the counts come
    // from the file itself.
    if (offset + stored::kIndexHeadSize > length) return false;
    const uint8_t number = LoadU8(bytes, offset + stored::kIndexNumber);
    const bool hasTable = LoadU8(bytes, offset + stored::kIndexHasTable) != 0;
    const size_t segments = LoadU16(bytes, offset + stored::kIndexSegments);
    offset += stored::kIndexHeadSize;
    std::array<uint8_t, stored::kTableNameSize> name{};
    std::array<uint8_t, stored::kTableSize> table{};
    if (hasTable) {
      if (offset + stored::kTableNameSize + stored::kTableSize > length) return false;
      std::memcpy(name.data(), bytes + offset, stored::kTableNameSize);
      std::memcpy(table.data(), bytes + offset + stored::kTableNameSize, stored::kTableSize);
      offset += stored::kTableNameSize + stored::kTableSize;
    }
    // At most 65535 segments of 16 bytes, so the product cannot overflow.
    if (segments == 0 || offset + segments * key_spec::kSize > length) return false;
    std::vector<IndexDefinition> parsed;
    size_t consumed = 0;
    // The parser sees just this index's bytes and must use them all. If the head claims 3 segments
    // but the second does not continue, 32 bytes are consumed instead of 48 and the definition is
    // refused.
    if (ParseIndexSpecifications(bytes + offset, segments * key_spec::kSize, 1, out.recordLength, out.SegmentCount(),
                                 parsed, consumed) != 0 ||
        consumed != segments * key_spec::kSize) {
      return false;
    }
    offset += consumed;
    // The parser leaves the number at 0, and the stored one replaces it.
    parsed[0].number = number;
    parsed[0].hasTable = hasTable;
    parsed[0].tableName = name;
    parsed[0].table = table;
    PrepareKeyForm(parsed[0]);
    out.indexes.push_back(std::move(parsed[0]));
  }
  // Bytes left over after the last index make the definition invalid too.
  return offset == length;
}

// Must be called after any change to the segments or the table. An index of several segments gets
// kNone and is encoded piece by piece.
void PrepareKeyForm(IndexDefinition& index) {
  index.directForm = index.segments.size() == 1
                         ? DirectFormOf(index.segments.front(), index.hasTable ? index.table.data() : nullptr)
                         : DirectForm::kNone;
}

// With one null among three segments, nullAny keeps the record out of the index while nullAll lets
// it in; nullAll needs all three to be null. On false `out` is empty.
bool BuildRecordKey(const IndexDefinition& index, const uint8_t* record, std::string& out) {
  out.clear();
  if (index.nullAll || index.nullAny) {
    size_t nulls = 0;
    for (const SegmentSpec& segment : index.segments) {
      // Positions count from 1, so position 1 is the record's first byte.
      if (SegmentValueIsNull(segment, record + segment.position - 1)) ++nulls;
    }
    if (index.nullAny && nulls > 0) return false;
    if (index.nullAll && nulls == index.segments.size()) return false;
  }
  EncodeRecordKey(index, record, out);
  return true;
}

namespace {

// A single segment of a direct form, written into `out` straight away:
// false (and `out` cleared) for any other index. The value is in a record
// (at the segment's position) or at `bytes`.
bool EncodeSingleSegment(const IndexDefinition& index, const uint8_t* bytes, bool inRecord, std::string& out) {
  // Cleared because the callers then go on to add segment after segment to `out`, where an old key
  // would stay in front.
  if (index.directForm == DirectForm::kNone) {
    out.clear();
    return false;
  }
  const SegmentSpec& segment = index.segments.front();
  if (out.size() != segment.length) out.resize(segment.length);  // a reused buffer has the size already
  // A caller's key holds only this one segment, so its value starts at `bytes`, whatever the
  // segment's position in a record.
  EncodeDirect(index.directForm, segment, inRecord ? bytes + segment.position - 1 : bytes,
               reinterpret_cast<uint8_t*>(out.data()));
  return true;
}

}  // namespace

void EncodeRecordKey(const IndexDefinition& index, const uint8_t* record, std::string& out) {
  if (EncodeSingleSegment(index, record, true, out)) return;
  for (const SegmentSpec& segment : index.segments) {
    EncodeSegmentValue(segment, record + segment.position - 1, index.hasTable ? index.table.data() : nullptr, out);
  }
}

// Reads values packed in segment order instead of at record positions. For segments at position 11
// (length 4) and position 1 (length 2), the key is read at offsets 0 and 4, where a record would
// be read at 10 and 0.
void BuildSearchKey(const IndexDefinition& index, const uint8_t* key, std::string& out) {
  if (EncodeSingleSegment(index, key, false, out)) return;
  size_t offset = 0;
  for (const SegmentSpec& segment : index.segments) {
    EncodeSegmentValue(segment, key + offset, index.hasTable ? index.table.data() : nullptr, out);
    offset += segment.length;
  }
}

// Copies the raw values with no encoding or collation, in the layout BuildSearchKey reads. `out`
// must have room for the index's keyBytes.
void CopyRecordKeyBytes(const IndexDefinition& index, const uint8_t* record, uint8_t* out) {
  size_t offset = 0;
  for (const SegmentSpec& segment : index.segments) {
    std::memcpy(out + offset, record + segment.position - 1, segment.length);
    offset += segment.length;
  }
}

}  // namespace corvane::engine
