// The record envelopes a data file keeps for its records (record_envelope.h),
// as the engine opens them on every read: the plain envelope (a checksum,
// then the record), the sealed record of files of format 1 and 2 (bound to
// its address) and the sealed envelope of format 3 (a version, then a record
// sealed with its address, the file's identity and that version).
//
// Input: a 32-bit address, then the stored bytes, in a buffer of exactly
// their length. Sealed forms are opened with one fixed key: the seeds are
// sealed with it, so mutations of real sealed records are tried.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "owners/owner_protection.h"
#include "storage/record_envelope.h"
#include "support/fuzz_input.h"
#include "support/fuzz_key.h"

using namespace corvane;
using namespace corvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint32_t address = input.U32();
  const std::vector<uint8_t> storedBytes = input.Rest();
  ExactBuffer stored(storedBytes.data(), storedBytes.size());

  MDB_val record{stored.size(), stored.data()};
  if (engine::OpenPlainEnvelope(address, record)) {
    Check(record.mv_size + engine::envelope::kPlainRecord == stored.size() &&
              record.mv_data == stored.data() + engine::envelope::kPlainRecord,
          "a plain envelope opened to other bytes than its own");
  }

  const engine::RecordKey key = FuzzRecordKey();
  std::string plain;
  if (engine::OpenRecord(key, address, stored.data(), stored.size(), plain)) {
    Check(plain.size() + engine::kSealOverhead == stored.size(), "a sealed record opened to another length");
  }

  const MDB_val envelope{stored.size(), stored.data()};
  uint64_t version = 0;
  if (!engine::EnvelopeVersion(envelope, version)) return 0;
  engine::SealBinding binding;
  binding.address = address;
  binding.identifier = FuzzFileIdentifier();
  binding.version = version;
  const uint8_t* sealed = stored.data() + engine::envelope::kSealedRecord;
  const size_t sealedLength = stored.size() - engine::envelope::kSealedRecord;
  if (engine::OpenRecord(key, binding, sealed, sealedLength, plain)) {
    Check(plain.size() + engine::kSealOverhead == sealedLength, "a sealed envelope opened to another length");
  }
  return 0;
}
