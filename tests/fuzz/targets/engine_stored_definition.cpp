// The definition a data file keeps in its metadata, as the engine reads it
// back at every open: the whole input is the stored bytes, in a buffer of
// exactly their length. A file's bytes may be damaged or crafted, so what
// the parse accepts must be a definition the engine can use: it stores back
// to itself and every key it defines builds within a record of its length.
#include <cstddef>
#include <cstdint>

#include "storage/file_definition.h"
#include "support/definition_checks.h"
#include "support/fuzz_input.h"

using namespace corvane;
using namespace corvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ExactBuffer stored(data, size);
  engine::FileDefinition definition;
  if (!engine::ParseDefinition(stored.data(), stored.size(), definition)) return 0;
  CheckStoredFormRoundTrips(definition);
  CheckDefinitionKeys(definition, stored);
  return 0;
}
