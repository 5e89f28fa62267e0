// Writes the seed inputs of every fuzz target into the corpus directory it
// is given (tests/fuzz/corpus), as seed-* files in each target's folder:
// valid requests built field by field in the layouts the library writes,
// and, for the library's reply targets, the replies the engine gives on a
// file it makes in a scratch directory. Run it by hand after a change of
// an input layout (tests/fuzz/README.md); the seeds it wrote are kept in
// the repository beside what the fuzzing runs found.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "enginelink.h"
#include "owners/owner_protection.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "request_bytes.h"
#include "storage/file_definition.h"
#include "storage/record_envelope.h"
#include "support/engine_requests.h"
#include "support/engine_session.h"
#include "support/fuzz_key.h"

namespace {

using namespace corvane;
using namespace corvane::fuzz;
using corvane::engine::test::ByteVector;
using corvane::engine::test::ByteWriter;

// Seed reads this folder, so main has to set it from its argument before it calls the functions
// that write seeds.
std::filesystem::path corpus;
// Counts Seed calls for the closing message, so a seed that replaces one of the same name is
// counted as well.
int written = 0;

// Makes the target's folder when it is missing and replaces a seed of the same name. Other files
// in the folder stay as they are, which lets seeds live beside inputs that fuzzing found.
void Seed(const std::string& target, const std::string& name, const ByteVector& bytes) {
  const std::filesystem::path folder = corpus / target;
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / ("seed-" + name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ++written;
}

// Joins the parts in the order given, with no counts or separators between them. Where a reader
// needs a length, the part must bring its own, through U16Run or U8Run.
ByteVector Concat(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const ByteVector& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The form that FuzzInput::Run16 reads back. The cast keeps the low 16 bits of the count, so a run
// must be at most 65535 bytes long: one of 65536 would be spelled with a count of 0.
ByteVector U16Run(const ByteVector& bytes) {
  ByteWriter out;
  out.U16(static_cast<uint16_t>(bytes.size())).Bytes(bytes.data(), bytes.size());
  return out.bytes();
}

// The counterpart of FuzzInput::Run8. The count is one byte, so the run may hold at most 255
// bytes.
ByteVector U8Run(const ByteVector& bytes) {
  ByteWriter out;
  out.U8(static_cast<uint8_t>(bytes.size())).Bytes(bytes.data(), bytes.size());
  return out.bytes();
}

// ---------------------------------------------------------------------------
// Definitions.

ByteVector Segment(uint16_t position, uint16_t length, uint16_t flags, uint8_t type, uint8_t acs = 0) {
  ByteVector out;
  AppendSegment(out, position, length, flags, type);
  // The offset is that of the first specification, which is right because `out` holds just the one
  // appended above. AppendSegment takes no collation number and leaves this field zero.
  StoreU8(out.data(), key_spec::kACSNumber, acs);
  return out;
}

// A user-defined collation that folds lower case to upper. LikeTerm spells the same signature and
// padded name, so the two have to change together.
ByteVector CollationBlock() {
  ByteVector block(collation::kSize, 0);
  block[collation::kSignature] = collation::kUserDefined;
  // The literal has eight characters, spaces included, and a closing zero, so the length copied
  // must not exceed nine.
  std::memcpy(block.data() + collation::kName, "UPPER   ", collation::kUserDefinedNameLength);
  for (size_t i = 0; i < collation::kTableLength; ++i) {
    // Entry 97 ('a') becomes 65 ('A') and entry 122 ('z') becomes 90 ('Z'); the entries outside
    // that range map to themselves.
    block[collation::kTable + i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
  }
  return block;
}

// Gives just the fixed head; the caller appends the key specifications. `indexes` counts indexes
// and not segments: a run of segments joined by kFlagContinues is one index, so the callers'
// counts must follow their flags.
ByteVector FileSpecification(uint16_t recordLength, uint8_t indexes, uint16_t flags) {
  ByteVector out(file_spec::kSize, 0);
  StoreU16(out.data(), file_spec::kRecordLength, recordLength);
  StoreU16(out.data(), file_spec::kPageSize, 4096);
  StoreU8(out.data(), file_spec::kIndexCount, indexes);
  StoreU16(out.data(), file_spec::kFlags, flags);
  return out;
}

// Uses each create request twice: as it is for the request parser's target, and parsed and
// serialized again for the stored definition's target. A change to a request therefore changes
// both seeds.
void DefinitionSeeds() {
  using namespace key_spec;
  // Three segments but two indexes: the first continues into the second, and the third stands
  // alone. The block at the end belongs to the segment with kFlagCollation.
  const ByteVector collated = Concat({
      FileSpecification(100, 2, 0),
      Segment(1, 4, kFlagModifiable | kFlagContinues, key_type::kInteger),
      Segment(5, 10, kFlagModifiable | kFlagCollation, key_type::kChar),
      Segment(20, 30, kFlagDuplicates | kFlagCaseInsensitive | kFlagDescending | kFlagNullAny, key_type::kZString),
      CollationBlock(),
  });
  // Here the segment names its collation by the number 3 in its own specification, so no collation
  // block follows it.
  const ByteVector numbered = Concat({
      FileSpecification(64, 1, file_spec::kFlagVariableLength),
      Segment(1, 8, kFlagCollation | kFlagCaseInsensitive | kFlagDuplicates, key_type::kChar, 3),
  });
  // Four segments make three indexes, since the first continues into the second. Positions count
  // from 1 and the fields adjoin: 1 + 8 = 9, 9 + 4 = 13, 13 + 6 = 19, and the last ends at byte 34
  // of 80.
  const ByteVector kinds = Concat({
      FileSpecification(80, 3, 0),
      Segment(1, 8, kFlagContinues, key_type::kFloat),
      Segment(9, 4, 0, key_type::kDate),
      Segment(13, 6, kFlagDuplicates, key_type::kDecimal),
      Segment(19, 16, kFlagModifiable | kFlagNullAll, key_type::kGUID),
  });
  const struct {
    const char* name;
    ByteVector request;
  } creates[] = {
      {"fuzz-file", FuzzFileCreateRequest()},
      {"collated", collated},
      {"numbered-collation", numbered},
      {"key-types", kinds},
  };
  for (const auto& create : creates) {
    Seed("engine_create_request", create.name, create.request);
    engine::FileDefinition definition;
    // The stored definition below is serialized from what this parse fills in, so a refused
    // request ends the run with an error instead of giving a seed made from an unfilled
    // definition.
    if (engine::ParseCreateRequest(create.request.data(), create.request.size(), definition) != 0) {
      std::fprintf(stderr, "the create request %s is refused\n", create.name);
      std::exit(1);
    }
    // The serialized form is binary, so it is copied by its iterators; reading it as a C string
    // would stop at the first zero byte.
    const std::string stored = engine::SerializeDefinition(definition);
    Seed("engine_stored_definition", create.name, ByteVector(stored.begin(), stored.end()));
  }
  // Index creation requests: key specifications, then perhaps a collation block.
  Seed("engine_create_request", "index", Segment(5, 12, kFlagDuplicates, key_type::kChar));
  // An index request starts directly with its key specification, without the file specification
  // that a create request has in front.
  Seed("engine_create_request", "index-collated",
       Concat({Segment(5, 12, kFlagCollation, key_type::kChar), CollationBlock()}));
}

// ---------------------------------------------------------------------------
// Bulk requests.

// A descriptor: its terms (already laid out), the record count and fields.
ByteVector Descriptor(uint16_t signature, uint16_t terms, const ByteVector& termBytes, uint16_t count,
                      const std::vector<std::pair<uint16_t, uint16_t>>& fields) {
  // `terms` is written as given and not counted from `termBytes`, so the caller must keep the two
  // in step. The field count, in contrast, comes from the list itself.
  ByteWriter out;
  out.U16(0).U16(signature).U16(0).U16(terms).Bytes(termBytes.data(), termBytes.size()).U16(count);
  out.U16(static_cast<uint16_t>(fields.size()));
  for (const auto& [length, offset] : fields) out.U16(length).U16(offset);
  // The total length is known only once everything is laid out, so it is stored over bytes already
  // written. For one integer term and one field it is 8 + 11 + 4 + 4 = 27; with no terms and no
  // fields it is 12.
  StoreU16(out.bytes().data(), extended_get::kTotalLength, static_cast<uint16_t>(out.size()));
  return out.bytes();
}

// Writes the seven bytes that each kind of term starts with. It returns the writer so that the
// caller can chain what the term is compared with, whose form depends on the flags in
// `comparison`.
ByteWriter& Term(ByteWriter& out, uint8_t type, uint16_t length, uint16_t offset, uint8_t comparison,
                 uint8_t connector) {
  return out.U8(type).U16(length).U16(offset).U8(comparison).U8(connector);
}

// Tests the four bytes at offset 0, where FuzzRecord keeps its number. A negative value goes out
// as its two's complement, -1 as 0xFFFFFFFF. The callers pass connector 0 and put this term last
// in its descriptor.
ByteVector IntegerAbove(int32_t value, uint8_t connector) {
  ByteWriter out;
  Term(out, key_type::kInteger, 4, 0, 2, connector).U32(static_cast<uint32_t>(value));
  return out.bytes();
}

// Tests the 12 bytes at offset 4, the text of a FuzzRecord. Its connector is 1, so another term
// has to follow, and both descriptors that use it add an IntegerAbove.
ByteVector LikeTerm() {
  ByteWriter out;
  const uint8_t comparison =
      filter_record::kCodeLike | filter_record::kFlagCaseInsensitive | filter_record::kFlagNamedCollation;
  // The explicit length of 4 keeps the zero inside the pattern; a std::string made from the bare
  // literal would stop before it. The 16-bit 4 written in front is that same count, so both change
  // with the pattern.
  Term(out, key_type::kChar, 12, 4, comparison, 1).U8(1).U16(4).Text(std::string("TE%\0", 4));
  out.U8(collation::kUserDefined).Text("UPPER   ");
  return out.bytes();
}

// With kFlagCompareField, a 16-bit 8 follows the head where a constant of four bytes would
// otherwise stand. Connector 2 means that another term must come after this one.
ByteVector FieldCompareTerm() {
  ByteWriter out;
  Term(out, key_type::kChar, 4, 4, 1 | filter_record::kFlagCompareField | filter_record::kFlagDefaultCollation, 2)
      .U16(8);
  return out.bytes();
}

// A record count, then each record behind its own 16-bit length. Two 16-byte records take 2 + 2 *
// 18 = 38 bytes, and an empty list is just the two count bytes.
ByteVector InsertRequest(const std::vector<ByteVector>& records) {
  ByteWriter out;
  out.U16(static_cast<uint16_t>(records.size()));
  for (const ByteVector& r : records) out.U16(static_cast<uint16_t>(r.size())).Bytes(r.data(), r.size());
  return out.bytes();
}

// Short names for the two descriptor signatures, which the bulk, entry and library seeds share.
const uint16_t kIncludeCurrent = bulk_attributes::kSignatureIncludeCurrent;
const uint16_t kSkipCurrent = bulk_attributes::kSignatureSkipCurrent;

void BulkSeeds() {
  const ByteVector record = FuzzRecord(5, "text2");
  // Zero bytes put after a request, so that the input goes on beyond the end of the structure its
  // own counts describe.
  const ByteVector room(200, 0);
  const struct {
    const char* name;
    ByteVector descriptor;
  } descriptors[] = {
      {"integer-term", Descriptor(kIncludeCurrent, 1, IntegerAbove(2, 0), 5, {{12, 4}})},
      {"like-term", Descriptor(kIncludeCurrent, 2, Concat({LikeTerm(), IntegerAbove(0, 0)}), 4, {})},
      {"field-term",
       Descriptor(kSkipCurrent, 2, Concat({FieldCompareTerm(), IntegerAbove(-1, 0)}), 9, {{4, 0}, {8, 8}})},
      {"no-terms", Descriptor(kIncludeCurrent, 0, {}, 3, {})},
  };
  for (const auto& d : descriptors) {
    // The record comes first as a counted run, because the descriptor and the room after it have
    // no count in front. Its number 5 and text "text2" give the terms above real fields to look
    // at.
    Seed("engine_extended_get", d.name, Concat({U16Run(record), d.descriptor, room}));
  }

  Seed("engine_extended_insert", "two-records", InsertRequest({FuzzRecord(60, "bulk"), FuzzRecord(61, "bulk")}));
  Seed("engine_extended_insert", "no-records", InsertRequest({}));
  // The records differ in length, 16 bytes and 3, so the second is found only by adding up the
  // lengths before it.
  Seed("engine_extended_insert", "trailing-room",
       Concat({InsertRequest({FuzzRecord(62, "a"), ByteVector(3, 7)}), room}));
}

// ---------------------------------------------------------------------------
// Chunks and percentages.

ByteVector ChunkRetrieval(uint32_t position, uint32_t subfunction,
                          const std::vector<std::pair<uint32_t, uint32_t>>& entries, uint64_t address = 0) {
  // Twelve bytes of head and sixteen for each entry: the two entries of the \"retrieve\" seed make
  // 12 + 32 = 44. The one `address` is repeated in each entry.
  ByteWriter out;
  out.U32(position).U32(subfunction).U32(static_cast<uint32_t>(entries.size()));
  for (const auto& [offset, length] : entries) out.U32(offset).U32(length).U64(address);
  return out.bytes();
}

// The entries come first and the chunks' bytes after them in the same order, not interleaved. When
// `carried` is false the entries still state the chunk sizes but have address 1 in place of 0, and
// no bytes follow.
ByteVector ChunkUpdate(uint32_t subfunction, const std::vector<std::pair<uint32_t, ByteVector>>& chunks,
                       bool carried = true) {
  ByteWriter out;
  out.U32(subfunction).U32(static_cast<uint32_t>(chunks.size()));
  for (const auto& chunk : chunks)
    out.U32(chunk.first).U32(static_cast<uint32_t>(chunk.second.size())).U64(carried ? 0 : 1);
  if (carried) {
    // One 6-byte chunk makes 8 + 16 + 6 = 30 bytes. The uncarried 5-byte chunk of
    // \"update-addresses\" makes 24, naming five bytes that the request does not hold.
    for (const auto& chunk : chunks) out.Bytes(chunk.second.data(), chunk.second.size());
  }
  return out.bytes();
}

// Unlike the other chunk requests it has no entry count or entries, just one offset: eight bytes
// in all.
ByteVector Truncation(uint32_t subfunction, uint32_t offset) {
  ByteWriter out;
  out.U32(subfunction).U32(offset);
  return out.bytes();
}

// The signature stands between the two numbers and marks the form as a fraction; a plain
// percentage is the bare 32-bit number from U32Bytes. EntrySeeds also uses the layout with a
// record address in the first place.
ByteVector FractionForm(uint32_t numerator, uint32_t denominator) {
  ByteWriter out;
  out.U32(numerator).Bytes(position_form::kFractionSignature, 4).U32(denominator);
  return out.bytes();
}

ByteVector U32Bytes(uint32_t value) {
  ByteWriter out;
  out.U32(value);
  return out.bytes();
}

void ChunkAndPercentageSeeds() {
  // The target's record position is 77 (engine_chunk_request.cpp).
  const uint32_t position = 77;
  const ByteVector record(40, 0x61);
  // Spells the target's parameters in front of the request: mode, end, the record as a counted
  // run, and room. In the calls below odd modes go with updates and truncations, and modes 2 and 3
  // with a nonzero end.
  auto chunkSeed = [&](const char* name, uint8_t mode, uint32_t end, uint16_t room, const ByteVector& request) {
    ByteWriter head;
    head.U8(mode).U32(end).U16(static_cast<uint16_t>(record.size())).Bytes(record.data(), record.size()).U16(room);
    Seed("engine_chunk_request", name, Concat({head.bytes(), request}));
  };
  // The second entry gives kOffsetContinue in place of an offset. Together the entries ask for 4 +
  // 8 = 12 bytes, well within the room of 64.
  chunkSeed("retrieve", 0, 0, 64,
            ChunkRetrieval(position, chunk::kSubfunctionDataInBuffer, {{0, 4}, {chunk::kOffsetContinue, 8}}));
  chunkSeed("retrieve-next", 2, 3, 16,
            ChunkRetrieval(position, chunk::kSubfunctionDataInBuffer | chunk::kNextInRecordBias, {{0, 6}}));
  chunkSeed("retrieve-addresses", 0, 0, 0, ChunkRetrieval(position, chunk::kSubfunctionWithAddresses, {{2, 4}}, 1));
  chunkSeed("update", 1, 0, 0, ChunkUpdate(chunk::kSubfunctionDataInBuffer, {{2, ByteVector(6, 0x41)}}));
  // The end of 40 is the length of the record above, so the 20 appended bytes start from a
  // position at the record's end.
  chunkSeed("append", 3, 40, 0,
            ChunkUpdate(chunk::kSubfunctionDataInBuffer | chunk::kAppendBias, {{0, ByteVector(20, 0x42)}}));
  chunkSeed("update-addresses", 1, 0, 0, ChunkUpdate(chunk::kSubfunctionWithAddresses, {{4, ByteVector(5, 0)}}, false));
  chunkSeed("truncate", 1, 0, 0, Truncation(chunk::kSubfunctionTruncate, 16));
  chunkSeed("truncate-next", 3, 12, 0, Truncation(chunk::kSubfunctionTruncate | chunk::kNextInRecordBias, 0));

  // The count and rank go in front of the form, which runs to the end of the input and so needs no
  // length.
  auto percentageSeed = [](const char* name, uint32_t count, uint32_t rank, const ByteVector& form) {
    ByteWriter head;
    head.U32(count).U32(rank);
    Seed("engine_percentage", name, Concat({head.bytes(), form}));
  };
  percentageSeed("percentage", 10, 3, U32Bytes(5000));
  percentageSeed("fraction", 7, 6, FractionForm(1, 3));
  // The four-byte form is followed by 60 zero bytes, so that it stands at the front of a 64-byte
  // buffer instead of filling it exactly.
  percentageSeed("record-buffer", 100001, 99999, Concat({U32Bytes(10000), ByteVector(60, 0)}));
}

// ---------------------------------------------------------------------------
// What a file keeps: owner protections, record envelopes, undo records.

void StoredSeeds() {
  // Walks the modes by number, both ends included, so the first and last constant here must remain
  // the lowest and highest, with no gaps between them.
  for (uint8_t mode = engine::owner_mode::kNoEncryptionNoRead; mode <= engine::owner_mode::kEncryptionRead; ++mode) {
    engine::OwnerProtection protection;
    if (!engine::CreateOwnerProtection("owner", mode, protection)) {
      std::fprintf(stderr, "no owner protection of mode %u\n", mode);
      std::exit(1);
    }
    const std::string stored = engine::SerializeOwnerProtection(protection);
    Seed("engine_owner_protection", "mode-" + std::to_string(mode), ByteVector(stored.begin(), stored.end()));
  }

  const uint32_t address = 5;
  const ByteVector record = FuzzRecord(5, "text2");
  // Each envelope seed begins with the address its record was wrapped or sealed with. The two must
  // agree, so both are taken from the same constant.
  const ByteVector head = U32Bytes(address);
  std::string stored;
  engine::WrapPlainRecord(address, record.data(), record.size(), stored);
  Seed("engine_record_envelope", "plain", Concat({head, ByteVector(stored.begin(), stored.end())}));
  // The sealed seeds depend on this key, and the last one on FuzzFileIdentifier too. After a
  // change to either, seeds sealed before it no longer match and have to be written again.
  const engine::RecordKey key = FuzzRecordKey();
  engine::SealRecord(key, address, record.data(), record.size(), stored);
  Seed("engine_record_envelope", "sealed-by-address", Concat({head, ByteVector(stored.begin(), stored.end())}));
  engine::SealBinding binding;
  binding.address = address;
  binding.identifier = FuzzFileIdentifier();
  binding.version = 3;
  engine::SealRecord(key, binding, record.data(), record.size(), stored, engine::envelope::kSealedRecord);
  // The version is bound into the seal through `binding` and also stored in the envelope's own
  // field. Both come from binding.version, so the number kept beside the record is the one it was
  // sealed with.
  StoreU64(stored.data(), engine::envelope::kVersion, binding.version);
  Seed("engine_record_envelope", "sealed-envelope", Concat({head, ByteVector(stored.begin(), stored.end())}));

  // An undo record (commit.cpp): two files, a record changed and one
  // inserted, an index entry added and one removed.
  ByteWriter undo;
  // The counts here and below are written by hand: two files, two records, two index entries.
  // Adding or removing an item means changing the count in front of its group.
  undo.U32(1).U16(2);
  // The 10 is the length of the name that follows: six characters of \"/data/\" and four of
  // \"a.cv\".
  undo.U64(0x801).U64(1234).U16(10).Text("/data/a.cv");
  undo.U64(0x801).U64(1240).U16(10).Text("/data/b.cv");
  undo.U32(2);
  // The changed record carries its 16 bytes behind their length. The inserted one, at address 9,
  // has length 0 and no bytes, as there is no earlier content to keep.
  undo.U32(5).U8(1).U32(static_cast<uint32_t>(record.size())).Bytes(record.data(), record.size()).U8(1).U64(3);
  undo.U32(9).U8(0).U32(0).U8(2).U64(0);
  undo.U32(2);
  // The added entry has a 4-byte key, 9 with its top bit set, and points at the record inserted at
  // address 9. The removed one has a 12-byte key, so its text is padded with spaces to 12, and
  // points at address 5.
  undo.U8(1).U8(0).U16(4).U32(0x80000009u).U32(9);
  undo.U8(0).U8(1).U16(12).Text("text2 old   ").U32(5);
  Seed("engine_undo_record", "two-files", undo.bytes());
  ByteWriter empty;
  // The same layout with its three counts at zero, which leaves 14 bytes.
  empty.U32(1).U16(0).U32(0).U32(0);
  Seed("engine_undo_record", "empty", empty.bytes());
}

// ---------------------------------------------------------------------------
// Requests through EngineEntry, and the engine's replies for the library.

FuzzRequest Request(uint16_t operation, int16_t keyNumber, const ByteVector& data, uint16_t room,
                    const ByteVector& key = {}, uint8_t form = 0) {
  // The default form of 0 means the open handle, client 1, no null pointers and a key buffer of
  // 255 bytes, so a caller gives a form only to leave the ordinary case.
  FuzzRequest request;
  request.operation = operation;
  request.keyNumber = keyNumber;
  request.data = data;
  request.room = room;
  request.key = key;
  request.form = form;
  return request;
}

// Not padded as KeyText does it: the request carries just these bytes, and unless kExactKey is set
// the key buffer is 255 bytes whatever their number.
ByteVector Text(const std::string& text) {  // with its terminating zero
  ByteVector out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

ByteVector ExtendedStatRequest(uint32_t subfunction) {
  ByteWriter out;
  out.Bytes(extended_stat::kSignatureText, 4).U32(subfunction);
  // The segment file subfunction takes three more arguments, which makes its request 20 bytes long
  // where the others have 8.
  if (subfunction == extended_stat::kSegmentFiles) {
    out.U32(extended_stat::kSegmentArgument0Value).U32(extended_stat::kSegmentArgument1Value);
    out.U32(extended_stat::kSegmentArgument2Value);
  }
  return out.bytes();
}

// Spells requests without sending them. The record address and file name from the session are
// useful in the target because it prepares its own file through the same BeginSession steps.
void EntrySeeds(const Session& session) {
  const uint32_t first = session.firstAddress;
  const ByteVector intKey = U32Bytes(3);
  const uint16_t stat = static_cast<uint16_t>(stat_reply::kSize);
  // The requests of one seed run in order against one session, and later ones build on earlier
  // ones: \"names\" creates a file, renames it, opens it under the new name and then deletes it.
  // Reordering them changes what the engine is asked to do.
  const struct {
    const char* name;
    std::vector<FuzzRequest> requests;
  } seeds[] = {
      {"records",
       {Request(op::kInsert, -1, FuzzRecord(50, "inserted"), 0), Request(op::kGetEqual, 0, {}, 64, intKey),
        Request(op::kGetNext, 0, {}, 64), Request(op::kGetPosition, 0, {}, 4),
        Request(op::kGetDirect, 0, U32Bytes(first), 60), Request(op::kUpdate, -1, FuzzRecord(3, "updated"), 0),
        Request(op::kDelete, 0, {}, 0), Request(op::kGetLessOrEqual, 1, {}, 16, Text("text1"))}},
      {"steps",
       {Request(op::kStepFirst, 0, {}, 64), Request(op::kStepNext, 0, {}, 10), Request(op::kStepLast, 0, {}, 64),
        Request(op::kStepPrevious, 0, {}, 64), Request(op::kGetLast + op::kKeyOnlyBias, 1, {}, 0),
        Request(op::kGetFirst + op::kLockBiasStep, 0, {}, 64), Request(op::kUnlock, -1, U32Bytes(first), 0),
        Request(op::kUnlock, op::kUnlockMultipleKeyNumber, {}, 0)}},
      {"bulk",
       {Request(op::kBulkGetNext, 0, Descriptor(kIncludeCurrent, 1, IntegerAbove(2, 0), 5, {{12, 4}}), 400),
        Request(op::kBulkStepPrevious, -1, Descriptor(kSkipCurrent, 0, {}, 3, {}), 100),
        Request(op::kBulkGetPrevious, 1,
                Descriptor(kIncludeCurrent, 2, Concat({LikeTerm(), IntegerAbove(0, 0)}), 4, {}), 200),
        Request(op::kBulkInsert, 0, InsertRequest({FuzzRecord(60, "bulk"), FuzzRecord(61, "bulk")}), 12)}},
      {"chunks",
       {Request(op::kGetDirect, op::kChunkKeyNumber,
                ChunkRetrieval(first, chunk::kSubfunctionDataInBuffer, {{0, 4}, {chunk::kOffsetContinue, 8}}), 16),
        Request(op::kChunkUpdate, 0, ChunkUpdate(chunk::kSubfunctionDataInBuffer, {{2, ByteVector(6, 0x41)}}), 0),
        Request(op::kChunkUpdate, 0,
                ChunkUpdate(chunk::kSubfunctionDataInBuffer | chunk::kAppendBias, {{0, ByteVector(20, 0x42)}}), 0),
        Request(op::kGetDirect, op::kChunkKeyNumber,
                ChunkRetrieval(first, chunk::kSubfunctionDataInBuffer | chunk::kNextInRecordBias, {{0, 6}}), 0),
        Request(op::kChunkUpdate, 0, Truncation(chunk::kSubfunctionTruncate, 16), 0)}},
      {"percentages",
       {Request(op::kGetByPercentage, 0, U32Bytes(5000), 60), Request(op::kGetByPercentage, -1, FractionForm(1, 3), 40),
        Request(op::kFindPercentage, 0, U32Bytes(first), 0),
        Request(op::kFindPercentage, -1, FractionForm(first, 7), 0)}},
      {"file-facts",
       {Request(op::kStat, -1, {}, stat), Request(op::kExtendedStat, 0, ExtendedStatRequest(1), 300),
        Request(op::kExtendedStat, 0, ExtendedStatRequest(2), 300),
        Request(op::kExtendedStat, 0, ExtendedStatRequest(3), 300),
        Request(op::kExtendedStat, 0, ExtendedStatRequest(4), 300),
        Request(op::kExtendedStat, 0, ExtendedStatRequest(6), 300),
        Request(op::kExtendedStat, 0, ExtendedStatRequest(7), 300),
        Request(op::kExtendedStat, 0, ExtendedStatRequest(8), 300)}},
      {"indexes",
       {Request(op::kCreateIndex, 0, Segment(5, 12, key_spec::kFlagDuplicates, key_type::kChar), 0),
        Request(op::kCreateIndex, op::kNumberedIndexBit | 5,
                Concat({Segment(1, 2, key_spec::kFlagModifiable | key_spec::kFlagContinues, key_type::kInteger),
                        Segment(5, 4, key_spec::kFlagModifiable, key_type::kChar)}),
                0),
        Request(op::kGetFirst, 5, {}, 64), Request(op::kDropIndex, 1, {}, 0), Request(op::kGetFirst, 1, {}, 64)}},
      {"transactions",
       {Request(op::kBeginTransaction, 0, {}, 0), Request(op::kUpdate, -1, FuzzRecord(1, "in transaction"), 0),
        Request(op::kInsert, -1, FuzzRecord(70, "new"), 0), Request(op::kEndTransaction, 0, {}, 0),
        Request(op::kBeginTransactionMode2 + op::kLockBiasStep, 0, {}, 0), Request(op::kDelete, 0, {}, 0),
        Request(op::kAbortTransaction, 0, {}, 0), Request(op::kClearOwner, 0, {}, 0)}},
      {"names",
       {Request(op::kCreate, -1, FuzzFileCreateRequest(), 0, Text("newfile")),
        Request(op::kCreate, op::kRenameKeyNumber, Text("renamed"), 0, Text("newfile")),
        Request(op::kOpen, 0, {}, 0, Text("renamed")),
        Request(op::kContinuousOperation, op::kContinuousBeginKeyNumber, Text(session.name), 0),
        Request(op::kContinuousOperation, op::kContinuousEndKeyNumber, Text(session.name), 0),
        Request(op::kCreate, op::kDeleteKeyNumber, {}, 0, Text("renamed")), Request(op::kClose, 0, {}, 0),
        Request(op::kOpen, -2, {}, 0, Text(session.name))}},
      {"client",
       {Request(op::kSetDirectory, 0, {}, 0, Text("/tmp")), Request(op::kGetDirectory, 0, {}, 0),
        Request(op::kVersion, 0, {}, version_reply::kSize),
        Request(op::kLogin, op::kLoginKeyNumber, {}, 0, Text("corvane:///tmp")),
        Request(op::kLogin, op::kLogoutKeyNumber, {}, 0, Text("corvane:///tmp")),
        Request(op::kStat, -1, {}, 100, {}, kPlaceClosedHandle), Request(op::kGetNext, 0, {}, 64, {}, kPlaceDamaged),
        Request(op::kReset, 0, {}, 0, {}, static_cast<uint8_t>(kClientOther << kClientShift))}},
  };
  for (const auto& seed : seeds) {
    ByteVector input;
    // Requests follow one another without separators, and ReadFuzzRequest finds the next by the
    // counts in each. The fixed parts take 10 bytes, so a request with no data or key is 10 bytes
    // long and an insert of a 16-byte record is 26.
    for (const FuzzRequest& request : seed.requests) AppendFuzzRequest(input, request);
    Seed("engine_entry", seed.name, input);
  }
}

// The engine's reply to a request of the open handle with room for it.
struct Answer {
  // Zero is success, so a default Answer stands for a call that succeeded and returned nothing;
  // LibrarySeeds relies on this for its empty replies.
  uint16_t status = 0;
  ByteVector data;  // the bytes the engine reported
  ByteVector key;   // the whole key buffer
};

// Sends the request through the session's open handle, so it acts on the position left by the call
// before and may move it. Request and reply share one buffer, which is why `data` is taken by
// value.
Answer Ask(Session& session, int32_t operation, ByteVector data, uint32_t room, int32_t keyNumber) {
  // The buffer must hold the larger of the two: a 12-byte descriptor is extended with zeros to the
  // room asked for, while a request longer than `room` keeps all its bytes.
  data.resize(std::max<size_t>(data.size(), room), 0);
  uint32_t length = static_cast<uint32_t>(data.size());
  Answer answer;
  // Send states a key length of kKeySize whatever it is given, so the buffer has to be that large.
  answer.key.assign(kKeySize, 0);
  answer.status = static_cast<uint16_t>(
      Send(operation, session.position, data.data(), &length, answer.key.data(), keyNumber, session.client.block));
  // The engine has put the reply's length into `length`; cutting the buffer to it drops the unused
  // room, so the seed holds just what was reported.
  data.resize(length);
  answer.data = data;
  return answer;
}

ByteVector Status(uint16_t status) {
  ByteWriter out;
  out.U16(status);
  return out.bytes();
}

// Status, 16-bit length, data. A default Answer therefore becomes four zero bytes.
ByteVector ReplySeed(const Answer& answer) { return Concat({Status(answer.status), U16Run(answer.data)}); }

// Takes real replies from the engine and lays them out as the library's reply targets read them.
// It needs the session as BeginSession leaves it, with the handle on the first record.
void LibrarySeeds(Session& session) {
  // Offers four bytes more than the reply's size; the resize after the call cuts the buffer back
  // to the length reported.
  ByteVector version(version_reply::kSize + 4, 0);
  uint32_t length = static_cast<uint32_t>(version.size());
  Send(op::kVersion, nullptr, version.data(), &length, nullptr, 0, session.client.block);
  version.resize(length);
  // Braces matter here: ByteVector{0, 0, 0} is three zero bytes of parameters. The two seeds share
  // one reply and differ in the first byte.
  Seed("library_version_reply", "client", Concat({ByteVector{0, 0, 0}, version}));
  Seed("library_version_reply", "file", Concat({ByteVector{1, 0, 0}, version}));

  // File information: the stat reply and its key buffer, then the extended
  // stats in the library's order.
  const Answer stat = Ask(session, op::kStat, {}, stat_reply::kSize, -1);
  // Of the 255-byte key buffer just the first eight bytes are kept, behind a one-byte count.
  const ByteVector information = Concat({ReplySeed(stat), U8Run(ByteVector(stat.key.begin(), stat.key.begin() + 8))});
  // The order is part of the input's layout. The \"segment-names\" seed counts on it too: it puts
  // six empty replies before the one for kSegmentFiles and one after, so moving an entry here
  // means moving it there.
  const std::pair<uint32_t, uint32_t> extended[] = {
      {extended_stat::kDuplicateConflict, extended_stat::kDuplicateConflictSize},
      {extended_stat::kHandle, extended_stat::kHandleSize},
      {extended_stat::kGateway, extended_stat::kGatewaySize},
      {extended_stat::kLockOwner, extended_stat::kLockOwnerSize},
      {extended_stat::kReferentialIntegrity, extended_stat::kReferentialIntegritySize},
      {extended_stat::kSecurity, extended_stat::kSecuritySize},
      {extended_stat::kSegmentFiles, extended_stat::kSegmentFilesSize},
      {extended_stat::kSystemIndex, extended_stat::kSystemIndexSize},
  };
  ByteVector replies;
  for (const auto& [subfunction, size] : extended) {
    // Each subfunction adds its reply whatever the status, so a refused one still takes its place
    // and those after it stay aligned.
    replies = Concat({replies, ReplySeed(Ask(session, op::kExtendedStat, ExtendedStatRequest(subfunction), size, 0))});
  }
  ByteWriter names;
  names.U16(64).U16(1);
  Seed("library_file_information", "engine-replies", Concat({information, replies, names.bytes()}));
  // A segmented file: two segment file names.
  ByteWriter segments;
  // The names are 8 characters long; the count of 9 takes in the literal's closing zero, which
  // Bytes copies along.
  segments.U32(3).U32(2).U32(9).Bytes("part1.cv", 9).U32(9).Bytes("part2.cv", 9);
  const ByteVector none = ReplySeed(Answer{});
  Seed("library_file_information", "segment-names",
       Concat({information, none, none, none, none, none, none, ReplySeed(Answer{0, segments.bytes(), {}}), none,
               names.bytes()}));

  // Bulk retrieve: two pages of the file's records, each looked at, and a
  // refused request whose buffer still holds the descriptor.
  ByteWriter looks;
  looks.U16(1).U16(16).U16(3).U16(16).U16(2).U16(4).U16(0).U16(0);
  const Answer firstPage =
      Ask(session, op::kBulkGetNext, Descriptor(kIncludeCurrent, 0, {}, 5, {}), kEngineBufferSize, 0);
  // Continues from where the first page left the handle, so the two calls must stay in this order,
  // and kSkipCurrent passes over the record already reached. With eight records in the file, a
  // first page of five leaves three for this one.
  const Answer secondPage =
      Ask(session, op::kBulkGetNext, Descriptor(kSkipCurrent, 0, {}, 5, {}), kEngineBufferSize, 0);
  // The first page's data is a counted run because more follows it; the last page's data has no
  // count and runs to the end of the input.
  Seed("library_bulk_retrieve_reply", "two-pages",
       Concat({Status(firstPage.status), looks.bytes(), U16Run(firstPage.data), Status(secondPage.status),
               looks.bytes(), secondPage.data}));
  // The refused call reports no data, and a good page follows it, so the input goes on past the
  // refusal.
  Seed("library_bulk_retrieve_reply", "refused",
       Concat({Status(62), looks.bytes(), U16Run({}), Status(firstPage.status), looks.bytes(), firstPage.data}));

  // Bulk create: the payload's two records and the engine's reply.
  const ByteVector one = FuzzRecord(80, "created");
  const ByteVector two = FuzzRecord(81, "created");
  // This inserts into the session's file, so it comes after the page reads, which see just the
  // first eight records. The numbers 80 and 81 are clear of 1 to 8, as index 0 takes no
  // duplicates.
  const Answer created = Ask(session, op::kBulkInsert, InsertRequest({one, two}), kEngineBufferSize, -1);
  ByteWriter numbers;
  numbers.U16(created.status).U16(1).U16(3);
  // ByteVector{2} is one byte with the value 2, the number of records that follow; with
  // parentheses it would be two zero bytes.
  Seed("library_bulk_create_reply", "two-records",
       Concat({ByteVector{2}, U8Run(one), U8Run(two), numbers.bytes(), created.data}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
    return 2;
  }
  // Set before the calls below, since Seed builds its paths from it.
  corpus = argv[1];
  DefinitionSeeds();
  BulkSeeds();
  ChunkAndPercentageSeeds();
  StoredSeeds();

  // A writable array, because mkdtemp replaces the X's in place. Afterwards it holds the
  // directory's name, which BeginSession and the final removal both use.
  char pattern[] = "/tmp/corvane-seeds-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  Session session;
  if (!BeginSession(session, pattern, kFuzzFileName)) {
    std::fprintf(stderr, "the engine did not make the file\n");
    return 1;
  }
  EntrySeeds(session);
  LibrarySeeds(session);
  // Ends what the clients have open and empties the directory; the directory itself is left for
  // the call after it.
  EndSession(session);
  std::filesystem::remove_all(pattern);
  std::printf("%d seeds written\n", written);
  return 0;
}
