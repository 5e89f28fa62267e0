// Checks shared by the targets that parse a file's definition (the create
// request, a created index, the stored definition): whatever a parse
// accepted must serialize to a form that parses back to itself, and every
// key it defines must build within a record of the file's record length.
#ifndef CORVANE_TESTS_FUZZ_DEFINITION_CHECKS_H
#define CORVANE_TESTS_FUZZ_DEFINITION_CHECKS_H

#include <cstdint>
#include <string>

#include "keys/key_encoding.h"
#include "storage/file_definition.h"
#include "support/fuzz_input.h"

namespace corvane::fuzz {

// The stored form of an accepted definition is a fixed point: it parses,
// and serializes again to the very same bytes.
inline void CheckStoredFormRoundTrips(const engine::FileDefinition& definition) {
  const std::string stored = engine::SerializeDefinition(definition);
  ExactBuffer bytes(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
  engine::FileDefinition again;
  Check(engine::ParseDefinition(bytes.data(), bytes.size(), again),
        "a definition the engine accepted does not parse back from its stored form");
  Check(engine::SerializeDefinition(again) == stored, "the stored form of a definition changes on a round trip");
}

// A record of exactly `recordLength` bytes, filled from `source` (the
// input) from `offset` on, round and round, so that the input decides the
// values the keys are built from.
inline void FillRecord(ExactBuffer& record, const ExactBuffer& source, size_t offset) {
  for (size_t i = 0; i < record.size(); ++i) {
    record.data()[i] =
        source.size() == 0 ? static_cast<uint8_t>(offset + i * 37) : source.data()[(offset + i) % source.size()];
  }
}

inline int Sign(int value) { return (value > 0) - (value < 0); }

// Builds every key of the index from records of exactly `recordLength`
// bytes and from a caller's key of exactly the key's length: the encodings
// are as wide as the segments promise, a record's key bytes encode to the
// record's key, and comparing two values of a segment orders them as their
// encodings do.
inline void CheckIndexKeys(const engine::IndexDefinition& index, uint16_t recordLength, const ExactBuffer& source) {
  ExactBuffer record(recordLength);
  ExactBuffer other(recordLength);
  FillRecord(record, source, 0);
  FillRecord(other, source, 7);
  size_t width = 0;
  for (const engine::SegmentSpec& segment : index.segments) width += engine::EncodedSegmentWidth(segment);

  std::string encoded;
  engine::EncodeRecordKey(index, record.data(), encoded);
  Check(encoded.size() == width, "a record key is not as wide as its segments");
  if (engine::BuildRecordKey(index, record.data(), encoded)) {
    Check(encoded.size() == width, "a built record key is not as wide as its segments");
  }

  ExactBuffer key(index.keyBytes);
  engine::CopyRecordKeyBytes(index, record.data(), key.data());
  engine::BuildSearchKey(index, key.data(), encoded);
  Check(encoded.size() == width, "a search key is not as wide as its segments");
  std::string fromRecord;
  engine::EncodeRecordKey(index, record.data(), fromRecord);
  Check(encoded == fromRecord, "a record's key bytes do not encode to the record's key");

  const uint8_t* table = index.hasTable ? index.table.data() : nullptr;
  for (const engine::SegmentSpec& segment : index.segments) {
    const uint8_t* a = record.data() + segment.position - 1;
    const uint8_t* b = other.data() + segment.position - 1;
    std::string left;
    std::string right;
    engine::EncodeSegmentValue(segment, a, table, left);
    engine::EncodeSegmentValue(segment, b, table, right);
    Check(Sign(engine::CompareSegmentValues(segment, a, b, table)) == Sign(left.compare(right)),
          "two values of a segment compare otherwise than their encodings");
  }
}

inline void CheckDefinitionKeys(const engine::FileDefinition& definition, const ExactBuffer& source) {
  for (const engine::IndexDefinition& index : definition.indexes) {
    CheckIndexKeys(index, definition.recordLength, source);
  }
}

}  // namespace corvane::fuzz

#endif  // CORVANE_TESTS_FUZZ_DEFINITION_CHECKS_H
