// Record envelopes: checksums of plain records and the versions of sealed ones.
#include "storage/record_envelope.h"

#include <xxhash.h>

#include <cstring>
#include <new>

#include "entry/request.h"
#include "protocol/byte_order.h"
#include "protocol/statuses.h"

namespace corvane::engine {

// The address as seed makes equal bytes hash differently at different addresses, so an envelope
// copied to another record's place fails its check.
uint64_t RecordChecksum(uint32_t address, const void* bytes, size_t length) {
  return XXH3_64bits_withSeed(bytes, length, address);
}

bool OpenPlainEnvelope(uint32_t address, MDB_val& record) {
  // This must come before the subtraction below, which is unsigned and would wrap for a shorter
  // value. Exactly 8 bytes pass and give an empty record.
  if (record.mv_size < envelope::kPlainRecord) return false;
  const auto* stored = static_cast<const uint8_t*>(record.mv_data);
  const size_t length = record.mv_size - envelope::kPlainRecord;
  if (LoadU64(stored, envelope::kChecksum) != RecordChecksum(address, stored + envelope::kPlainRecord, length)) {
    return false;
  }
  // Nothing is copied: `record` now points 8 bytes into the same memory and lives only as long as
  // that does. On false it is left as it was.
  record = MDB_val{length, const_cast<uint8_t*>(stored + envelope::kPlainRecord)};
  return true;
}

bool WrapPlainRecord(uint32_t address, const void* bytes, size_t length, std::string& out) {
  try {
    // 20 record bytes make 28 here. `bytes` must not point into `out`, since the resize may move
    // its buffer.
    out.resize(envelope::kPlainRecord + length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  auto* stored = reinterpret_cast<uint8_t*>(out.data());
  // An empty record may come with a null `bytes`, which memcpy must not be given even for zero
  // bytes.
  if (length != 0) std::memcpy(stored + envelope::kPlainRecord, bytes, length);
  StoreU64(stored, envelope::kChecksum, RecordChecksum(address, stored + envelope::kPlainRecord, length));
  return true;
}

bool EnvelopeVersion(const MDB_val& record, uint64_t& version) {
  if (record.mv_size < envelope::kSealedRecord) return false;
  version = LoadU64(record.mv_data, envelope::kVersion);
  return true;
}

int32_t LoadVersion(MDB_txn* txn, MDB_dbi versions, uint32_t address, uint64_t& version, bool& found) {
  uint8_t bytes[4];
  StoreAddress(bytes, address);  // keyed as `records` is
  MDB_val key{sizeof bytes, bytes};
  MDB_val value;
  const int rc = mdb_get(txn, versions, &key, &value);
  // Set before the returns below, so a missing version gives status 0 with `found` false, while a
  // failed read gives kInputOutput.
  found = rc == 0;
  version = 0;
  if (rc == MDB_NOTFOUND) return 0;
  if (rc != 0) return status::kInputOutput;
  // Checked before the load, which would otherwise read past a shorter value.
  if (value.mv_size != envelope::kVersionBytes) return status::kInputOutput;
  version = LoadU64(value.mv_data, 0);
  return 0;
}

int32_t StoreVersion(MDB_txn* txn, MDB_dbi versions, uint32_t address, uint64_t version) {
  uint8_t bytes[4];
  StoreAddress(bytes, address);  // keyed as `records` is
  uint8_t stored[envelope::kVersionBytes];
  StoreU64(stored, 0, version);
  MDB_val key{sizeof bytes, bytes};
  MDB_val value{sizeof stored, stored};
  return mdb_put(txn, versions, &key, &value, 0);
}

int32_t ForgetVersion(MDB_txn* txn, MDB_dbi versions, uint32_t address) {
  uint8_t bytes[4];
  StoreAddress(bytes, address);  // keyed as `records` is
  MDB_val key{sizeof bytes, bytes};
  const int rc = mdb_del(txn, versions, &key, nullptr);
  // A record without a stored version counts as already forgotten.
  return rc == MDB_NOTFOUND ? 0 : rc;
}

}  // namespace corvane::engine
