// File owners: Argon2id verifier and key derivation, record sealing, and the
// metadata form of a protection.
//
// No function here copies the owner name: it goes straight from the caller's
// bytes into libsodium. Derived keys live only in RecordKey, which wipes
// itself.
#include "owners/owner_protection.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "protocol/byte_order.h"

namespace corvane::engine {
namespace {

// Cost of both Argon2id derivations (see the header for the choice).
constexpr unsigned long long kOpsLimit = crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
// Argon2 version 1.3 (crypto_pwhash_argon2id_ALG_ARGON2ID13), as the
// verifier string writes it.
constexpr int kArgon2Version = 19;

static_assert(kKeySaltBytes == crypto_pwhash_argon2id_SALTBYTES);
static_assert(kSealNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kSealTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(kRecordKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

// The metadata form, version 1 (the interactive cost above):
//   0  format version (1)
//   1  owner mode (1..4)
//   2  verifier length L (16-bit), 1 .. crypto_pwhash_argon2id_STRBYTES - 1
//   4  verifier, L bytes, no zero byte
//   then, in modes 3 and 4, the key salt (16 bytes)
//   then, in mode 4, the stored record key (32 bytes)
// Nothing follows.
namespace metadata {
constexpr uint8_t kVersion1 = 1;
constexpr size_t kVersion = 0;
constexpr size_t kMode = 1;
constexpr size_t kVerifierLength = 2;
constexpr size_t kVerifier = 4;
}  // namespace metadata

// The associated data of a sealed record of format 1 and 2: its address,
// little-endian. Of format 3: the address (4), the file's identity (16) and
// the record's version (8, little-endian).
constexpr size_t kAddressBytes = 4;
constexpr size_t kBoundAddress = 4;
constexpr size_t kBoundIdentity = 16;
constexpr size_t kBoundVersion = 8;

// sodium_init is thread-safe and idempotent; the static only spares later
// calls its lock.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// libsodium takes a name of length 0 with any pointer, but a null pointer
// from an empty view is best not handed on.
const char* NameBytes(std::string_view name) { return name.data() != nullptr ? name.data() : ""; }

// The verifier with its zero byte, as libsodium reads it; false for a
// verifier that is empty, too long or holds a zero byte.
bool TerminatedVerifier(const std::string& verifier, char (&text)[crypto_pwhash_argon2id_STRBYTES]) {
  if (verifier.empty() || verifier.size() >= sizeof text) return false;
  if (verifier.find('\0') != std::string::npos) return false;
  std::memcpy(text, verifier.data(), verifier.size());
  text[verifier.size()] = '\0';
  return true;
}

// A verifier of version 1: Argon2id, exactly this version's cost and one
// lane, with a salt and hash that decode.
bool IsVersion1Verifier(const char* text) {
  char prefix[64];
  const int prefixLength = std::snprintf(prefix, sizeof prefix, "%sv=%d$m=%zu,t=%llu,p=1$",
                                         crypto_pwhash_argon2id_STRPREFIX, kArgon2Version, kMemLimit / 1024, kOpsLimit);
  if (prefixLength <= 0 || static_cast<size_t>(prefixLength) >= sizeof prefix) return false;
  if (std::strncmp(text, prefix, static_cast<size_t>(prefixLength)) != 0) return false;
  return crypto_pwhash_argon2id_str_needs_rehash(text, kOpsLimit, kMemLimit) == 0;
}

size_t TrailerLength(uint8_t mode) {
  size_t length = 0;
  if (OwnerModeEncrypts(mode)) length += kKeySaltBytes;
  if (mode == owner_mode::kEncryptionRead) length += kRecordKeyBytes;
  return length;
}

}  // namespace

RecordKey::~RecordKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

RecordKey::RecordKey(RecordKey&& other) noexcept : bytes_(other.bytes_) {
  sodium_memzero(other.bytes_.data(), other.bytes_.size());
}

RecordKey& RecordKey::operator=(RecordKey&& other) noexcept {
  if (this != &other) {
    bytes_ = other.bytes_;
    sodium_memzero(other.bytes_.data(), other.bytes_.size());
  }
  return *this;
}

bool CreateOwnerProtection(std::string_view name, uint8_t mode, OwnerProtection& out) {
  if (!OwnerModeIsValid(mode) || !SodiumReady()) return false;
  try {
    OwnerProtection made;
    made.mode = mode;
    char text[crypto_pwhash_argon2id_STRBYTES];
    if (crypto_pwhash_argon2id_str(text, NameBytes(name), name.size(), kOpsLimit, kMemLimit) != 0) {
      return false;
    }
    made.verifier = text;
    if (OwnerModeEncrypts(mode)) {
      randombytes_buf(made.keySalt.data(), made.keySalt.size());
      if (mode == owner_mode::kEncryptionRead) {
        RecordKey key;
        if (!DeriveRecordKey(made, name, key)) return false;
        std::memcpy(made.storedKey.data(), key.data(), key.size());
      }
    }
    out = std::move(made);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool VerifyOwnerName(const OwnerProtection& protection, std::string_view name) {
  char text[crypto_pwhash_argon2id_STRBYTES];
  if (!SodiumReady() || !TerminatedVerifier(protection.verifier, text)) return false;
  return crypto_pwhash_argon2id_str_verify(text, NameBytes(name), name.size()) == 0;
}

bool DeriveRecordKey(const OwnerProtection& protection, std::string_view name, RecordKey& key) {
  if (!OwnerModeEncrypts(protection.mode) || !SodiumReady()) return false;
  RecordKey derived;
  if (crypto_pwhash_argon2id(derived.data(), derived.size(), NameBytes(name), name.size(), protection.keySalt.data(),
                             kOpsLimit, kMemLimit, crypto_pwhash_argon2id_ALG_ARGON2ID13) != 0) {
    return false;
  }
  key = std::move(derived);
  return true;
}

bool StoredRecordKey(const OwnerProtection& protection, RecordKey& key) {
  if (protection.mode != owner_mode::kEncryptionRead) return false;
  std::memcpy(key.data(), protection.storedKey.data(), key.size());
  return true;
}

namespace {

// Seals into `sealed` after `reserve` bytes, with `associated` as the
// associated data.
bool Seal(const RecordKey& key, const uint8_t* associated, size_t associatedLength, const uint8_t* plain, size_t length,
          std::string& sealed, size_t reserve) {
  sealed.clear();
  if (!SodiumReady() || (plain == nullptr && length != 0)) return false;
  if (length > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX ||
      length > sealed.max_size() - kSealOverhead - reserve) {
    return false;
  }
  try {
    sealed.resize(reserve + length + kSealOverhead);
  } catch (const std::bad_alloc&) {
    return false;
  }
  auto* out = reinterpret_cast<unsigned char*>(sealed.data()) + reserve;
  static const uint8_t kNothing = 0;
  randombytes_buf(out, kSealNonceBytes);
  crypto_aead_xchacha20poly1305_ietf_encrypt(out + kSealNonceBytes, nullptr, plain != nullptr ? plain : &kNothing,
                                             length, associated, associatedLength, nullptr, out, key.data());
  return true;
}

bool Open(const RecordKey& key, const uint8_t* associated, size_t associatedLength, const uint8_t* sealed,
          size_t length, std::string& plain) {
  plain.clear();
  if (!SodiumReady() || sealed == nullptr || length < kSealOverhead) return false;
  try {
    plain.resize(length - kSealOverhead);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), nullptr, nullptr,
                                                 sealed + kSealNonceBytes, length - kSealNonceBytes, associated,
                                                 associatedLength, sealed, key.data()) != 0) {
    plain.clear();
    return false;
  }
  return true;
}

// The associated data of a bound record: address, identity, version.
struct BoundData {
  uint8_t bytes[kBoundAddress + kBoundIdentity + kBoundVersion];
  explicit BoundData(const SealBinding& binding) {
    StoreU32(bytes, 0, binding.address);
    std::memcpy(bytes + kBoundAddress, binding.identifier.data(), kBoundIdentity);
    StoreU64(bytes, kBoundAddress + kBoundIdentity, binding.version);
  }
};

}  // namespace

bool SealRecord(const RecordKey& key, uint32_t address, const uint8_t* plain, size_t length, std::string& sealed) {
  uint8_t associated[kAddressBytes];
  StoreU32(associated, 0, address);
  return Seal(key, associated, sizeof associated, plain, length, sealed, 0);
}

bool OpenRecord(const RecordKey& key, uint32_t address, const uint8_t* sealed, size_t length, std::string& plain) {
  uint8_t associated[kAddressBytes];
  StoreU32(associated, 0, address);
  return Open(key, associated, sizeof associated, sealed, length, plain);
}

bool SealRecord(const RecordKey& key, const SealBinding& binding, const uint8_t* plain, size_t length,
                std::string& sealed, size_t reserve) {
  const BoundData associated(binding);
  return Seal(key, associated.bytes, sizeof associated.bytes, plain, length, sealed, reserve);
}

bool OpenRecord(const RecordKey& key, const SealBinding& binding, const uint8_t* sealed, size_t length,
                std::string& plain) {
  const BoundData associated(binding);
  return Open(key, associated.bytes, sizeof associated.bytes, sealed, length, plain);
}

std::string SerializeOwnerProtection(const OwnerProtection& protection) {
  char text[crypto_pwhash_argon2id_STRBYTES];
  if (!OwnerModeIsValid(protection.mode) || !TerminatedVerifier(protection.verifier, text)) {
    return {};
  }
  const size_t verifierLength = protection.verifier.size();
  std::string bytes;
  try {
    bytes.resize(metadata::kVerifier + verifierLength + TrailerLength(protection.mode));
  } catch (const std::bad_alloc&) {
    return {};
  }
  uint8_t* out = reinterpret_cast<uint8_t*>(bytes.data());
  StoreU8(out, metadata::kVersion, metadata::kVersion1);
  StoreU8(out, metadata::kMode, protection.mode);
  StoreU16(out, metadata::kVerifierLength, static_cast<uint16_t>(verifierLength));
  // Bytes, not a string: no terminator belongs after them.
  std::memcpy(out + metadata::kVerifier, protection.verifier.data(),  // NOLINT(bugprone-not-null-terminated-result)
              verifierLength);
  size_t at = metadata::kVerifier + verifierLength;
  if (OwnerModeEncrypts(protection.mode)) {
    std::memcpy(out + at, protection.keySalt.data(), kKeySaltBytes);
    at += kKeySaltBytes;
  }
  if (protection.mode == owner_mode::kEncryptionRead) {
    std::memcpy(out + at, protection.storedKey.data(), kRecordKeyBytes);
  }
  return bytes;
}

bool ParseOwnerProtection(const uint8_t* bytes, size_t length, OwnerProtection& out) {
  if (bytes == nullptr || length < metadata::kVerifier || !SodiumReady()) return false;
  if (LoadU8(bytes, metadata::kVersion) != metadata::kVersion1) return false;
  const uint8_t mode = LoadU8(bytes, metadata::kMode);
  if (!OwnerModeIsValid(mode)) return false;
  const size_t verifierLength = LoadU16(bytes, metadata::kVerifierLength);
  if (verifierLength == 0 || verifierLength >= crypto_pwhash_argon2id_STRBYTES) return false;
  if (length != metadata::kVerifier + verifierLength + TrailerLength(mode)) return false;

  const char* verifier = reinterpret_cast<const char*>(bytes + metadata::kVerifier);
  if (std::memchr(verifier, '\0', verifierLength) != nullptr) return false;
  char text[crypto_pwhash_argon2id_STRBYTES];
  std::memcpy(text, verifier, verifierLength);
  text[verifierLength] = '\0';
  if (!IsVersion1Verifier(text)) return false;

  try {
    OwnerProtection parsed;
    parsed.mode = mode;
    parsed.verifier.assign(verifier, verifierLength);
    size_t at = metadata::kVerifier + verifierLength;
    if (OwnerModeEncrypts(mode)) {
      std::memcpy(parsed.keySalt.data(), bytes + at, kKeySaltBytes);
      at += kKeySaltBytes;
    }
    if (mode == owner_mode::kEncryptionRead) {
      std::memcpy(parsed.storedKey.data(), bytes + at, kRecordKeyBytes);
    }
    out = std::move(parsed);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace corvane::engine
