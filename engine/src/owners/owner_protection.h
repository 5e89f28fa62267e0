// File owners: the owner name's verifier and the encryption of record data.
//
// The owner name is a secret. A file keeps only what this module builds from
// it: an Argon2id verifier (crypto_pwhash_str: its own random salt and the
// cost parameters are inside the string) and, for the encryption modes, the
// salt of a second, independent Argon2id derivation that turns the name into
// the 32-byte record key. The key is never derived from the verifier, so
// holding the verifier gives no shortcut to the key.
//
// Both derivations use the interactive cost (crypto_pwhash_argon2id
// OPSLIMIT_INTERACTIVE and MEMLIMIT_INTERACTIVE: 2 passes over 64 MiB). An
// owner name is checked once per open, so a fraction of a second per check is
// acceptable, and an attacker guessing names offline against a stolen file
// pays the same cost per guess. The parameters belong to the metadata's
// format version: a later change of cost comes with a new version, and a
// parse accepts only the parameters of the version it reads, so a crafted file
// cannot make an open spend unbounded memory or time.
//
// What encryption covers: the record bytes, each sealed on its own with
// XChaCha20-Poly1305 (IETF) under a fresh random nonce. The associated data
// binds the record's address, the file's identifier and the record's
// version (SealBinding; files of format 1 and 2: the 4-byte address alone),
// so a sealed record moved to another address, altered, put back from an
// older copy, or taken from another file (another key salt, another key)
// fails to open. Index keys are NOT encrypted: the engine's indexes hold the
// key bytes in memcmp order, so every indexed field stays readable in the
// file. Record lengths and addresses stay visible too.
//
// Mode 4 ("Encryption, read allowed") lets opens without the name read the
// records, so the file itself must carry what decryption needs: that mode
// keeps the record key in the metadata. Its encryption hides record bytes from
// anything that reads the file's pages without this engine; it is no secret
// from whoever holds the file. Mode 3 keeps no key: without the name its
// records cannot be read at all.
#ifndef CORVANE_ENGINE_OWNER_PROTECTION_H
#define CORVANE_ENGINE_OWNER_PROTECTION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::engine {

// Owner modes as the set-owner request gives them (key number + 1).
namespace owner_mode {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kNoEncryptionNoRead = 1;
inline constexpr uint8_t kNoEncryptionRead = 2;
inline constexpr uint8_t kEncryptionNoRead = 3;
inline constexpr uint8_t kEncryptionRead = 4;
}  // namespace owner_mode

inline constexpr bool OwnerModeIsValid(uint8_t mode) {
  return mode >= owner_mode::kNoEncryptionNoRead && mode <= owner_mode::kEncryptionRead;
}
inline constexpr bool OwnerModeEncrypts(uint8_t mode) {
  return mode == owner_mode::kEncryptionNoRead || mode == owner_mode::kEncryptionRead;
}
// Whether an open without the owner name may read (read-only access).
inline constexpr bool OwnerModeAllowsRead(uint8_t mode) {
  return mode == owner_mode::kNoEncryptionRead || mode == owner_mode::kEncryptionRead;
}

inline constexpr size_t kRecordKeyBytes = 32;
inline constexpr size_t kKeySaltBytes = 16;
// A sealed record is the nonce, the ciphertext (as long as the record) and the
// authentication tag.
inline constexpr size_t kSealNonceBytes = 24;
inline constexpr size_t kSealTagBytes = 16;
inline constexpr size_t kSealOverhead = kSealNonceBytes + kSealTagBytes;

// A record key. It wipes itself when it goes away; it is never copied, and a
// move wipes the source, so no stray copy of a key stays in memory.
class RecordKey {
 public:
  RecordKey() = default;
  ~RecordKey();
  RecordKey(const RecordKey&) = delete;
  RecordKey& operator=(const RecordKey&) = delete;
  RecordKey(RecordKey&& other) noexcept;
  RecordKey& operator=(RecordKey&& other) noexcept;

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  static constexpr size_t size() { return kRecordKeyBytes; }

 private:
  std::array<uint8_t, kRecordKeyBytes> bytes_{};
};

// What the file's metadata keeps about its owner.
struct OwnerProtection {
  uint8_t mode = owner_mode::kNone;              // 0 none, 1..4
  std::string verifier;                          // crypto_pwhash_str output, without its zero byte
  std::array<uint8_t, kKeySaltBytes> keySalt{};  // encryption modes: salt of the key derivation
  // Mode 4 only: the record key, so that opens without the name can read.
  std::array<uint8_t, kRecordKeyBytes> storedKey{};
};

// Builds the protection for a new owner name under `mode` (1..4). The name is
// taken byte for byte, of any length: a long name (more than 8 bytes) counts in
// full, never cut short. The caller passes the name without the terminating
// zero byte that travels with the request. false for a mode outside 1..4 or
// when hashing fails (out of memory); `out` is then left as it was.
bool CreateOwnerProtection(std::string_view name, uint8_t mode, OwnerProtection& out);

// Whether `name` is the owner name. The check does the same work for every
// guess (crypto_pwhash_str_verify), so its time does not reveal how close a
// guess came. false for a protection without a well-formed verifier.
bool VerifyOwnerName(const OwnerProtection& protection, std::string_view name);

// The record key of an encryption mode, derived from the name and the key
// salt. The name should have passed VerifyOwnerName: a wrong name gives a
// wrong key, whose records then fail to open. false for a mode that does not
// encrypt or when hashing fails.
bool DeriveRecordKey(const OwnerProtection& protection, std::string_view name, RecordKey& key);

// Mode 4 only: the record key the metadata keeps for opens without the name
// (the same key DeriveRecordKey gives for the right name). false for every
// other mode.
bool StoredRecordKey(const OwnerProtection& protection, RecordKey& key);

// What a sealed record of a format 3 file is bound to, as associated data:
// its address, the file's identifier and the record's version.
struct SealBinding {
  uint32_t address = 0;
  std::array<uint8_t, 16> identifier{};
  uint64_t version = 0;
};

// Seals `length` bytes of record data at `address` into `sealed`: nonce (24),
// ciphertext (length), tag (16). false when memory runs out (`sealed` is then
// empty). `plain` must not lie inside `sealed`. The form of files of format
// 1 and 2, with the address alone as associated data.
bool SealRecord(const RecordKey& key, uint32_t address, const uint8_t* plain, size_t length, std::string& sealed);

// Opens a sealed record written at `address`. false, with `plain` empty, on
// any tampering, a wrong key, a wrong address, a form too short to be sealed,
// or when memory runs out. `sealed` must not lie inside `plain`.
bool OpenRecord(const RecordKey& key, uint32_t address, const uint8_t* sealed, size_t length, std::string& plain);

// The same for a record bound to `binding`: the sealed form goes after
// `reserve` bytes at the start of `sealed` (left for the caller), and a
// record opens only with the very binding it was sealed with.
bool SealRecord(const RecordKey& key, const SealBinding& binding, const uint8_t* plain, size_t length,
                std::string& sealed, size_t reserve);
bool OpenRecord(const RecordKey& key, const SealBinding& binding, const uint8_t* sealed, size_t length,
                std::string& plain);

// The metadata form of a protection: a format version byte first, then the
// mode, the verifier and, as the mode needs them, the key salt and the stored
// key. Empty for a mode outside 1..4 or a verifier that is empty, too long or
// holds a zero byte, and when memory runs out.
std::string SerializeOwnerProtection(const OwnerProtection& protection);

// Reads the metadata form. false, with `out` left as it was, for anything but
// exactly one well-formed protection of a known version: unknown version,
// mode outside 1..4, verifier that is not an Argon2id string of this
// version's parameters, truncation or trailing bytes.
bool ParseOwnerProtection(const uint8_t* bytes, size_t length, OwnerProtection& out);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_OWNER_PROTECTION_H
