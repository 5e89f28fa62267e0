// The bytes a data file keeps for each record: the record envelope.
//
// From format 3 on every record value in the `records` sub-database is an
// envelope that lets a read tell damaged, moved or replaced bytes from the
// record itself.
//
// Plain envelope (a file without an encrypting owner):
//   offset  size  meaning
//   0       8     checksum: XXH3-64 of the record bytes, seeded with the
//                 record's address (little-endian)
//   8       n     the record bytes
//
// Sealed envelope (owner modes 3 and 4; owner_protection.h seals):
//   0       8     version: 1 for the insert, one more for every write
//   8       24    nonce
//   32      n     ciphertext of the record bytes
//   32+n    16    authentication tag
// The associated data binds the record's address, the file's identifier (16
// random bytes in the metadata under "identifier") and the version. The
// `versions` sub-database keeps each record's current version (4-byte
// big-endian address -> 8-byte little-endian version), so a sealed record
// put back from an older copy carries another version than the one kept.
//
// Files of formats 1 and 2 keep plain records bare and seal them with the
// address alone as associated data (nonce, ciphertext, tag); they are read
// and written in that form.
#ifndef CORVANE_ENGINE_RECORD_ENVELOPE_H
#define CORVANE_ENGINE_RECORD_ENVELOPE_H

#include <lmdb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::engine {

namespace envelope {
inline constexpr size_t kChecksum = 0;
inline constexpr size_t kChecksumBytes = 8;
inline constexpr size_t kPlainRecord = 8;  // where the record bytes of a plain envelope begin
inline constexpr size_t kVersion = 0;
inline constexpr size_t kVersionBytes = 8;
inline constexpr size_t kSealedRecord = 8;  // where the sealed form (nonce first) begins
}  // namespace envelope

inline constexpr size_t kFileIdentifierBytes = 16;
using FileIdentifier = std::array<uint8_t, kFileIdentifierBytes>;

// The checksum of a plain envelope.
uint64_t RecordChecksum(uint32_t address, const void* bytes, size_t length);

// Replaces `record` (a plain envelope as stored) by the record bytes it
// holds, in place: true, or false when it is too short or its checksum does
// not match (damaged bytes, or an envelope written for another address).
bool OpenPlainEnvelope(uint32_t address, MDB_val& record);

// The plain envelope of `length` record bytes at `address`, into `out`
// (reused). false when memory runs out.
bool WrapPlainRecord(uint32_t address, const void* bytes, size_t length, std::string& out);

// The version a sealed envelope carries (its first 8 bytes); false when it
// is too short to be one.
bool EnvelopeVersion(const MDB_val& record, uint64_t& version);

// The versions sub-database: the current version of the record at
// `address` (0: 0 with `found` false when it has none), the next one stored
// for a write (0, or an LMDB status), and its removal with the record.
int32_t LoadVersion(MDB_txn* txn, MDB_dbi versions, uint32_t address, uint64_t& version, bool& found);
int32_t StoreVersion(MDB_txn* txn, MDB_dbi versions, uint32_t address, uint64_t version);
int32_t ForgetVersion(MDB_txn* txn, MDB_dbi versions, uint32_t address);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_RECORD_ENVELOPE_H
