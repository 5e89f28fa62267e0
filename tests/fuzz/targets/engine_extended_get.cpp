// The extended-get descriptor of bulk retrieve, with its filter and its
// reply, as the engine serves a request.
//
// Input: a 16-bit record length, that many record bytes, then the data
// buffer of the request (the descriptor and whatever follows it), which
// the target places in a buffer of exactly its length. A descriptor the
// parse accepts is then run: its collations bound, its filter applied to the
// record, and its reply written over the request in that same buffer, as
// the engine writes it, record after record until the buffer is full; the
// reply must then read back record by record as the library reads it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "requests/extended_get.h"
#include "support/fuzz_input.h"

namespace {

using namespace corvane;
using namespace corvane::fuzz;

constexpr size_t kMostReplyRecords = 64;

struct Lookup {
  const std::vector<uint8_t>* descriptorBytes;
  uint8_t table[256];
};

// Knows every collation whose name starts with an even byte. The name must
// lie within the descriptor's own copy of its bytes.
const uint8_t* FindCollation(void* context, uint8_t, const uint8_t* name, size_t nameLength) {
  auto* lookup = static_cast<Lookup*>(context);
  const uint8_t* begin = lookup->descriptorBytes->data();
  const uint8_t* end = begin + lookup->descriptorBytes->size();
  Check(name >= begin && nameLength <= static_cast<size_t>(end - name), "a collation name lies outside the descriptor");
  return nameLength != 0 && name[0] % 2 == 0 ? lookup->table : nullptr;
}

void CheckTermsWithinDescriptor(const engine::ExtendedGetDescriptor& descriptor) {
  const size_t size = descriptor.bytes.size();
  for (const engine::FilterTerm& term : descriptor.terms) {
    if (term.operand != engine::TermOperand::kField) {
      Check(term.operandAt <= size && term.operandLength <= size - term.operandAt,
            "a term's operand lies outside the descriptor");
    }
    if (term.collationNameLength != 0) {
      Check(term.collationNameAt <= size && term.collationNameLength <= size - term.collationNameAt,
            "a collation name lies outside the descriptor");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const std::vector<uint8_t> recordBytes = input.Run16();
  const std::vector<uint8_t> requestBytes = input.Rest();
  ExactBuffer request(requestBytes.data(), requestBytes.size());
  const ExactBuffer record(recordBytes.data(), recordBytes.size());

  engine::ExtendedGetDescriptor descriptor;
  if (engine::ParseExtendedGet(request.data(), static_cast<uint32_t>(request.size()), descriptor) != 0) {
    return 0;
  }
  Check(descriptor.bytes.size() <= request.size(), "a descriptor longer than its request was accepted");
  CheckTermsWithinDescriptor(descriptor);

  Lookup lookup{&descriptor.bytes, {}};
  for (size_t i = 0; i < 256; ++i) lookup.table[i] = static_cast<uint8_t>(255 - i);
  engine::CollationLookup collations;
  collations.defaultTable = lookup.table;
  collations.find = FindCollation;
  collations.context = &lookup;
  engine::BindCollations(descriptor, collations);

  const bool passes = engine::RecordPasses(descriptor, record.data(), record.size());
  // A term on a record of no bytes fails; without terms every record passes.
  Check(engine::RecordPasses(descriptor, nullptr, 0) == descriptor.terms.empty(), "a filter judged a missing record");

  // The reply takes the request's place; the descriptor keeps its own copy.
  engine::ExtendedGetReplyWriter reply(request.data(), request.size());
  for (uint32_t position = 0; position < kMostReplyRecords; ++position) {
    const bool fits = reply.Fits(descriptor, record.size());
    const bool added = reply.Add(descriptor, position, passes ? record.data() : nullptr, passes ? record.size() : 0);
    if (passes) Check(fits == added, "a reply record that fits was not added, or one that does not was");
    if (!added) break;
  }
  Check(reply.length() <= request.size(), "a reply grew past its buffer");
  if (reply.length() == 0) return 0;  // no room even for the count

  // The reply reads back as the library walks it: the count, then each
  // record's header and bytes, ending where the writer says it ends.
  Check(LoadU16(request.data(), extended_get::kReplyCount) == reply.count(), "a reply counts other records");
  size_t at = extended_get::kReplyRecords;
  for (uint16_t i = 0; i < reply.count(); ++i) {
    at += extended_get::kRecordHeaderSize + LoadU16(request.data(), at + extended_get::kRecordLength);
  }
  Check(at == reply.length(), "a reply's records do not end where the reply does");
  return 0;
}
