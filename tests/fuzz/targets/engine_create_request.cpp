// The engine's create request (file specification, key specifications,
// collation block) and the request of index creation (key specifications of
// one index, then a collation block), each fed the whole input in a buffer
// of exactly its length.
//
// What is accepted must hold together: its stored form parses back to
// itself, and every key it defines builds within a record of the file's
// length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/engine_formats.h"
#include "storage/file_definition.h"
#include "support/definition_checks.h"
#include "support/fuzz_input.h"

namespace {

using namespace corvane;
using namespace corvane::fuzz;

// The record length of the file an index is added to.
constexpr uint16_t kIndexedRecordLength = 512;

void ParseAsCreateRequest(const ExactBuffer& request) {
  engine::FileDefinition definition;
  if (engine::ParseCreateRequest(request.data(), request.size(), definition) != 0) return;
  Check(definition.recordLength != 0, "a file of records of no bytes was accepted");
  CheckStoredFormRoundTrips(definition);
  CheckDefinitionKeys(definition, request);
}

// As index creation parses its request: one index, whose segments count
// with those the file already has.
void ParseAsIndexRequest(const ExactBuffer& request, size_t existingSegments) {
  std::vector<engine::IndexDefinition> parsed;
  size_t consumed = 0;
  if (engine::ParseIndexSpecifications(request.data(), request.size(), 1, kIndexedRecordLength, existingSegments,
                                       parsed, consumed) != 0) {
    return;
  }
  Check(parsed.size() == 1 && consumed <= request.size(), "an index request took more than it holds");
  Check(existingSegments + parsed[0].segments.size() <= corvane::limits::kSegments,
        "an index took the file past its segment limit");
  if (engine::ApplyCollation(request.data() + consumed, request.size() - consumed, parsed) != 0) return;
  engine::FileDefinition definition;
  definition.recordLength = kIndexedRecordLength;
  definition.pageSize = 4096;
  definition.indexes = std::move(parsed);
  CheckStoredFormRoundTrips(definition);
  CheckDefinitionKeys(definition, request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ExactBuffer request(data, size);
  ParseAsCreateRequest(request);
  ParseAsIndexRequest(request, 0);
  ParseAsIndexRequest(request, corvane::limits::kSegments - 2);
  return 0;
}
