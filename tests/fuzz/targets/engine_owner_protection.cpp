// The owner protection a data file keeps in its metadata (the verifier of
// the owner name and, for the encryption modes, the key salt and the stored
// key), as the engine reads it back at every open: the whole input is the
// stored bytes, in a buffer of exactly their length. A protection the parse
// accepts is exactly one well-formed protection: it serializes back to the
// very bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "owners/owner_protection.h"
#include "support/fuzz_input.h"

using namespace corvane;
using namespace corvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ExactBuffer stored(data, size);
  engine::OwnerProtection protection;
  if (!engine::ParseOwnerProtection(stored.data(), stored.size(), protection)) return 0;
  Check(engine::OwnerModeIsValid(protection.mode), "a protection of no owner mode was accepted");
  const std::string again = engine::SerializeOwnerProtection(protection);
  Check(again.size() == size && std::memcmp(again.data(), data, size) == 0,
        "a stored protection does not serialize back to itself");
  engine::RecordKey key;
  Check(engine::StoredRecordKey(protection, key) == (protection.mode == engine::owner_mode::kEncryptionRead),
        "a stored record key is given for a mode that keeps none, or missing for the mode that keeps one");
  return 0;
}
