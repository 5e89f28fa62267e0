// File owners: verifier, record keys, sealed records and the metadata form.
//
// Every Argon2id call costs 64 MiB and a noticeable fraction of a second, so
// the protections are built once for the whole suite and the tests that hash
// keep their guesses few.
#include "owners/owner_protection.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::engine::test {
namespace {

// The short name is exactly 8 bytes; the long name begins with it, so a
// check that looked at 8 bytes only would take one for the other.
const std::string kShortName = "Harbour7";
const std::string kLongName = kShortName + "-keeps-the-ledger-of-every-ship-that-left-before-dawn";

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// The view carries the key's own size, so zero bytes inside a key count in searches and
// comparisons. It borrows the key's memory and must not outlive it.
std::string_view View(const RecordKey& key) { return {reinterpret_cast<const char*>(key.data()), key.size()}; }

const uint8_t* Data(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// Gives the verdict only and drops the parsed result; tests that check what a refusal leaves
// behind call ParseOwnerProtection directly.
bool Parses(const std::string& bytes) {
  OwnerProtection parsed;
  return ParseOwnerProtection(Data(bytes), bytes.size(), parsed);
}

class OwnerProtectionTest : public ::testing::Test {
 protected:
  // The order matters in the last step: the key is derived from the salt that creating encrypted_
  // has just drawn, so it can't come earlier. An ASSERT that fails here leaves this function at
  // once, and the later members keep their default values.
  static void SetUpTestSuite() {
    ASSERT_TRUE(CreateOwnerProtection(kShortName, owner_mode::kNoEncryptionNoRead, plain_));
    ASSERT_TRUE(CreateOwnerProtection(kShortName, owner_mode::kEncryptionNoRead, encrypted_));
    ASSERT_TRUE(CreateOwnerProtection(kLongName, owner_mode::kEncryptionRead, readable_));
    ASSERT_TRUE(DeriveRecordKey(encrypted_, kShortName, encryptedKey_));
  }

  struct Named {
    const char* what;
    const OwnerProtection* protection;
    std::string name;
  };
  // The three cases have three different stored layouts: mode 1 has a verifier alone, mode 3 adds
  // the salt, mode 4 adds the salt and the record key. The pointers refer to the static members,
  // so the list stays valid after the return.
  static std::vector<Named> All() {
    return {{"mode 1", &plain_, kShortName}, {"mode 3", &encrypted_, kShortName}, {"mode 4", &readable_, kLongName}};
  }

  // Shared by every test of the suite. A test that needs a changed protection alters a copy, since
  // a write to one of these would carry over into the tests that run later.
  static OwnerProtection plain_;      // mode 1, short name
  static OwnerProtection encrypted_;  // mode 3, short name
  static OwnerProtection readable_;   // mode 4, long name
  static RecordKey encryptedKey_;     // the mode 3 key of the short name
};

OwnerProtection OwnerProtectionTest::plain_;
OwnerProtection OwnerProtectionTest::encrypted_;
OwnerProtection OwnerProtectionTest::readable_;
RecordKey OwnerProtectionTest::encryptedKey_;

TEST_F(OwnerProtectionTest, StoredFormHoldsNeitherTheNameNorTheNoReadKey) {
  for (const Named& each : All()) {
    SCOPED_TRACE(each.what);
    const std::string bytes = SerializeOwnerProtection(*each.protection);
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(Contains(bytes, each.name));
    // This adds something for mode 4 only: its long name starts with the short one, so a stored
    // leading part of the name would show here even though the full name is absent.
    EXPECT_FALSE(Contains(bytes, kShortName));
    // Searching backwards from position 0 can match at position 0 only, which makes this a "starts
    // with" check.
    EXPECT_EQ(each.protection->verifier.rfind(crypto_pwhash_argon2id_STRPREFIX, 0), 0u);
  }
  // Without the name, a no-read file must give nothing that opens its records.
  EXPECT_FALSE(Contains(SerializeOwnerProtection(encrypted_), View(encryptedKey_)));
  RecordKey none;
  EXPECT_FALSE(StoredRecordKey(encrypted_, none));
  EXPECT_FALSE(StoredRecordKey(plain_, none));
}

TEST_F(OwnerProtectionTest, VerifyAcceptsTheNameAndRejectsNearMisses) {
  EXPECT_TRUE(VerifyOwnerName(plain_, kShortName));
  EXPECT_TRUE(VerifyOwnerName(encrypted_, kShortName));
  EXPECT_TRUE(VerifyOwnerName(readable_, kLongName));

  // The guess built with length 9 keeps its zero byte. Compared as a C string it would end after
  // "Harbour7" and pass for the real name, so the check has to use the full length.
  const std::vector<std::string> nearMisses = {
      "Harbour8", "harbour7", "Harbour", "Harbour7 ", std::string("Harbour7\0", 9), ""};
  for (const std::string& guess : nearMisses) {
    SCOPED_TRACE(guess);
    EXPECT_FALSE(VerifyOwnerName(encrypted_, guess));
  }
  EXPECT_FALSE(VerifyOwnerName(readable_, kShortName));
  EXPECT_FALSE(VerifyOwnerName(readable_, kLongName.substr(0, kLongName.size() - 1)));
}

TEST_F(OwnerProtectionTest, VerifyRefusesMalformedVerifiers) {
  OwnerProtection broken = encrypted_;
  // The 200 characters are more than libsodium's fixed verifier size, crypto_pwhash_STRBYTES, can
  // hold. The verifier with a zero byte added reads as the genuine one to C string code, so only a
  // check of its length can refuse it. The 20-character cut ends inside the cost parameters.
  for (const std::string& verifier : {std::string(), std::string(200, '$'), encrypted_.verifier + std::string(1, '\0'),
                                      encrypted_.verifier.substr(0, 20)}) {
    broken.verifier = verifier;
    EXPECT_FALSE(VerifyOwnerName(broken, kShortName));
  }
}

TEST_F(OwnerProtectionTest, CreateRefusesModesOutsideOneToFour) {
  for (uint8_t mode : std::initializer_list<uint8_t>{0, 5, 255}) {
    // Starting from a filled protection makes a partial write visible: a refused call must leave
    // the caller's object as it was.
    OwnerProtection out = plain_;
    // Without the conversion to int, a uint8_t would be printed as a character.
    EXPECT_FALSE(CreateOwnerProtection(kShortName, mode, out)) << int{mode};
    EXPECT_EQ(out.mode, plain_.mode);
    EXPECT_EQ(out.verifier, plain_.verifier);
  }
}

TEST_F(OwnerProtectionTest, RecordKeysDependOnNameAndSalt) {
  RecordKey again;
  ASSERT_TRUE(DeriveRecordKey(encrypted_, kShortName, again));
  EXPECT_EQ(View(again), View(encryptedKey_));

  RecordKey otherName;
  ASSERT_TRUE(DeriveRecordKey(encrypted_, "Harbour8", otherName));
  EXPECT_NE(View(otherName), View(encryptedKey_));

  OwnerProtection otherSalt = encrypted_;
  // One flipped bit in the salt, with the name unchanged, must already lead to a different key.
  otherSalt.keySalt[0] ^= 1;
  RecordKey salted;
  ASSERT_TRUE(DeriveRecordKey(otherSalt, kShortName, salted));
  EXPECT_NE(View(salted), View(encryptedKey_));

  // Every protection draws its own salt, so two files never share a key.
  EXPECT_NE(encrypted_.keySalt, readable_.keySalt);

  // Mode 4 keeps the very key the name derives, so both kinds of open agree.
  RecordKey derived, stored;
  ASSERT_TRUE(DeriveRecordKey(readable_, kLongName, derived));
  ASSERT_TRUE(StoredRecordKey(readable_, stored));
  EXPECT_EQ(View(derived), View(stored));
  EXPECT_NE(View(stored), View(encryptedKey_));

  // Mode 1 has no record key, so deriving one fails even with the right name.
  RecordKey none;
  EXPECT_FALSE(DeriveRecordKey(plain_, kShortName, none));
}

TEST(RecordKey, MoveLeavesNoCopyBehind) {
  RecordKey source;
  std::memset(source.data(), 0xA5, source.size());
  // The bytes travel from source to target by the move constructor, then from target to assigned
  // by move assignment, so both paths are covered. The reads of the moved-from keys below are
  // deliberate: a move has to wipe its source.
  RecordKey target(std::move(source));
  RecordKey assigned;
  assigned = std::move(target);
  EXPECT_EQ(View(assigned), std::string(RecordKey::size(), '\xA5'));
  EXPECT_EQ(View(source), std::string(RecordKey::size(), '\0'));
  EXPECT_EQ(View(target), std::string(RecordKey::size(), '\0'));
}

// Sealing needs no hashing: a fixed key will do.
class SealedRecordTest : public ::testing::Test {
 protected:
  SealedRecordTest() {
    // Gives 1, 8, 15 and so on, up to 218 at byte 31, so the bytes differ from each other and a
    // shifted or repeated part would change the key.
    for (size_t i = 0; i < key_.size(); ++i) key_.data()[i] = static_cast<uint8_t>(i * 7 + 1);
  }

  static std::string Record(size_t length) {
    std::string record(length, '\0');
    for (size_t i = 0; i < length; ++i) record[i] = static_cast<char>('a' + i % 26);
    return record;
  }

  // Uses EXPECT because ASSERT can't be used in a function that returns a value; after a failed
  // seal the test goes on with whatever the output holds.
  std::string Seal(const std::string& record, uint32_t address) const {
    std::string sealed;
    EXPECT_TRUE(SealRecord(key_, address, Data(record), record.size(), sealed));
    return sealed;
  }

  // The four bytes all differ, so an address with bytes swapped or dropped is a different address.
  static constexpr uint32_t kAddress = 0x0A0B0C0D;
  RecordKey key_;
};

TEST_F(SealedRecordTest, SealedRecordsOpenWithTheirKeyAndAddress) {
  // Length 0 is a valid record: its sealed form is kSealOverhead bytes long and opens to an empty
  // record.
  for (size_t length : {size_t{0}, size_t{1}, size_t{40}, size_t{4096}, size_t{61440}}) {
    SCOPED_TRACE(length);
    const std::string record = Record(length);
    const std::string sealed = Seal(record, kAddress);
    EXPECT_EQ(sealed.size(), length + kSealOverhead);
    // The old content shows that opening replaces the output and doesn't append to it.
    std::string opened = "left over";
    ASSERT_TRUE(OpenRecord(key_, kAddress, Data(sealed), sealed.size(), opened));
    EXPECT_EQ(opened, record);
  }
}

TEST_F(SealedRecordTest, SealedFormHidesTheRecordAndNeverRepeats) {
  const std::string record = Record(64);
  const std::string first = Seal(record, kAddress);
  const std::string second = Seal(record, kAddress);
  EXPECT_FALSE(Contains(first, record.substr(0, 16)));
  // The sealed form begins with the nonce. A new one for each call is what makes two seals of the
  // same record at the same address differ.
  EXPECT_NE(first.substr(0, kSealNonceBytes), second.substr(0, kSealNonceBytes));
  EXPECT_NE(first.substr(kSealNonceBytes), second.substr(kSealNonceBytes));
}

TEST_F(SealedRecordTest, OpenFailsWithAnotherKeyOrAddress) {
  const std::string sealed = Seal(Record(32), kAddress);
  std::string opened;

  RecordKey other;
  std::memcpy(other.data(), key_.data(), key_.size());
  // The two keys now differ in a single bit.
  other.data()[31] ^= 0x80;
  EXPECT_FALSE(OpenRecord(other, kAddress, Data(sealed), sealed.size(), opened));

  // A change in any byte of the address: a record moved elsewhere in the file.
  for (int byte = 0; byte < 4; ++byte) {
    // Flips the lowest bit of one address byte per pass: byte 0 turns 0x0A0B0C0D into 0x0A0B0C0C,
    // byte 3 turns it into 0x0B0B0C0D.
    const uint32_t moved = kAddress ^ (1u << (8 * byte));
    opened = "left over";
    EXPECT_FALSE(OpenRecord(key_, moved, Data(sealed), sealed.size(), opened)) << byte;
    // A failed open has to clear the output, so a caller that misses the result can't take old
    // content for the record.
    EXPECT_TRUE(opened.empty());
  }
}

TEST_F(SealedRecordTest, OpenFailsOnAnyAlterationOrTruncation) {
  const std::string sealed = Seal(Record(20), kAddress);
  std::string opened;
  // Walks over the nonce and everything after it, so no byte of the sealed form may go unchecked.
  for (size_t at = 0; at < sealed.size(); ++at) {
    std::string altered = sealed;
    altered[at] = static_cast<char>(altered[at] ^ 0x01);
    opened = "left over";
    EXPECT_FALSE(OpenRecord(key_, kAddress, Data(altered), altered.size(), opened)) << at;
    EXPECT_TRUE(opened.empty());
  }
  // Lengths below kSealOverhead are the delicate ones: subtracting the overhead from them in
  // size_t would wrap round to a huge record length.
  for (size_t length = 0; length < sealed.size(); ++length) {
    EXPECT_FALSE(OpenRecord(key_, kAddress, Data(sealed), length, opened)) << length;
  }
  const std::string longer = sealed + 'x';
  EXPECT_FALSE(OpenRecord(key_, kAddress, Data(longer), longer.size(), opened));
  // A null pointer with a non-zero length must be refused before anything is read.
  EXPECT_FALSE(OpenRecord(key_, kAddress, nullptr, sealed.size(), opened));
}

TEST_F(OwnerProtectionTest, ParseGivesBackWhatWasStored) {
  for (const Named& each : All()) {
    SCOPED_TRACE(each.what);
    const std::string bytes = SerializeOwnerProtection(*each.protection);
    OwnerProtection parsed;
    ASSERT_TRUE(ParseOwnerProtection(Data(bytes), bytes.size(), parsed));
    EXPECT_EQ(parsed.mode, each.protection->mode);
    EXPECT_EQ(parsed.verifier, each.protection->verifier);
    EXPECT_EQ(parsed.keySalt, each.protection->keySalt);
    EXPECT_EQ(parsed.storedKey, each.protection->storedKey);
  }
  EXPECT_EQ(SerializeOwnerProtection(OwnerProtection{}), "");
}

TEST_F(OwnerProtectionTest, ParseRejectsTruncationAndTrailingBytes) {
  for (const Named& each : All()) {
    SCOPED_TRACE(each.what);
    const std::string bytes = SerializeOwnerProtection(*each.protection);
    // Mode and verifier length together fix the total size, so each shorter length has to fail,
    // and so does one byte too many.
    for (size_t length = 0; length < bytes.size(); ++length) {
      EXPECT_FALSE(Parses(bytes.substr(0, length))) << length;
    }
    EXPECT_FALSE(Parses(bytes + '\0'));
  }
}

TEST_F(OwnerProtectionTest, ParseRejectsAlteredHeaders) {
  const std::string bytes = SerializeOwnerProtection(encrypted_);
  // The offsets follow the stored header: byte 0 is the version, byte 1 the mode, bytes 2 and 3
  // the verifier length with the low byte first. The verifier starts at byte 4.
  struct Alteration {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const uint8_t verifierLength = static_cast<uint8_t>(encrypted_.verifier.size());
  // Each change breaks the match between header and size. Read as mode 1, the salt becomes
  // trailing data; read as mode 4, the stored key is missing. A length one less leaves one byte
  // over, and a high byte of 1 adds 256 to the length, far past the end.
  for (const Alteration& change :
       {Alteration{"version 0", 0, 0}, Alteration{"version 2", 0, 2}, Alteration{"mode 0", 1, 0},
        Alteration{"mode 5", 1, 5}, Alteration{"mode 1: no salt expected", 1, 1},
        Alteration{"mode 4: a stored key expected", 1, 4}, Alteration{"verifier length 0", 2, 0},
        Alteration{"verifier length one less", 2, static_cast<uint8_t>(verifierLength - 1)},
        Alteration{"verifier length high byte", 3, 1}}) {
    std::string altered = bytes;
    altered[change.at] = static_cast<char>(change.value);
    EXPECT_FALSE(Parses(altered)) << change.what;
  }
  // Holds a valid protection so that the checks at the end can show that neither refused parse
  // wrote to it.
  OwnerProtection untouched = plain_;
  EXPECT_FALSE(ParseOwnerProtection(nullptr, bytes.size(), untouched));
  std::string garbage = bytes;
  garbage[0] = 9;
  EXPECT_FALSE(ParseOwnerProtection(Data(garbage), garbage.size(), untouched));
  EXPECT_EQ(untouched.mode, plain_.mode);
  EXPECT_EQ(untouched.verifier, plain_.verifier);
}

TEST_F(OwnerProtectionTest, ParseRejectsVerifiersOfOtherKindsOrCosts) {
  char text[crypto_pwhash_STRBYTES];
  // Cheap hashes: the lowest costs the library allows.
  ASSERT_EQ(crypto_pwhash_argon2id_str(text, "x", 1, crypto_pwhash_argon2id_OPSLIMIT_MIN,
                                       crypto_pwhash_argon2id_MEMLIMIT_MIN),
            0);
  // Copied out now because the next hash is written into the same buffer.
  const std::string cheaperCost = text;
  ASSERT_EQ(
      crypto_pwhash_argon2i_str(text, "x", 1, crypto_pwhash_argon2i_OPSLIMIT_MIN, crypto_pwhash_argon2i_MEMLIMIT_MIN),
      0);
  const std::string otherKind = text;

  std::string badSalt = encrypted_.verifier;
  // The last '$' separates salt and hash, so three characters before it lies in the salt text, and
  // '*' is not a base64 character.
  badSalt[badSalt.rfind('$') - 3] = '*';
  std::string moreLanes = encrypted_.verifier;
  // Both strings are 5 characters long, so the verifier keeps its length and only the lane count
  // differs.
  moreLanes.replace(moreLanes.find(",p=1$"), 5, ",p=4$");

  for (const std::string& verifier : {cheaperCost, otherKind, badSalt, moreLanes, std::string("$argon2id$garbage")}) {
    SCOPED_TRACE(verifier);
    OwnerProtection forged = encrypted_;
    forged.verifier = verifier;
    const std::string bytes = SerializeOwnerProtection(forged);
    // The writer accepts these verifiers, so the refusal that follows comes from the parser.
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(Parses(bytes));
  }

  // A zero byte inside the verifier, hand-built since the form is refused on
  // the way out too.
  std::string bytes = SerializeOwnerProtection(encrypted_);
  // Skips the 4 header bytes, then goes to index 12 of the verifier. That is past the 10-character
  // "$argon2id$" prefix, so a check of the prefix alone wouldn't notice the zero.
  bytes[4 + 12] = '\0';
  EXPECT_FALSE(Parses(bytes));
}

TEST(ParseOwnerProtection, RejectsRandomBytes) {
  // A fixed seed gives the same bytes on every run, so a failing length can be reproduced. It must
  // not be zero, because these shifts and XORs would then yield zeros forever.
  uint32_t state = 0x2545F491;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<char>(state);
  };
  for (size_t length = 0; length < 160; ++length) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = next();
    EXPECT_FALSE(Parses(bytes)) << length;
    // The same with a plausible header: version 1, mode 1, a length that fits.
    if (length > 4 && length - 4 < 128) {
      bytes[0] = 1;
      bytes[1] = 1;
      // Total lengths from 5 to 131 give verifier lengths from 1 to 127, which fit in the low byte
      // with a high byte of 0. As mode 1 stores nothing after the verifier, the sizes add up
      // exactly, and the parser has to refuse the random verifier text itself.
      bytes[2] = static_cast<char>(length - 4);
      bytes[3] = 0;
      EXPECT_FALSE(Parses(bytes)) << length;
    }
  }
}

}  // namespace
}  // namespace corvane::engine::test
