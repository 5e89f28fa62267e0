// Requests the engine must survive: every operation code (and its lock and
// key-only forms) with valid requests mutated byte by byte, cut short,
// extended, with other data lengths and key numbers, and with random bytes,
// against an open file, a closed handle, a zeroed or garbage position block,
// and with null or garbage client blocks. Every buffer lies in a heap block
// of exactly its length followed by guard bytes (poisoned in the sanitizer
// build), so a write past the data length, past the 255-byte key buffer or
// past the 128-byte position block shows. The seeds are fixed: a failure
// names the operation, key number and iteration that reproduce it.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>

#include "engine_harness.h"
#include "entry/operation_table.h"
#include "protocol/statuses.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CORVANE_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define CORVANE_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define CORVANE_POISON(address, size) ((void)(address), (void)(size))
#define CORVANE_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace engine_test {
namespace {

using namespace corvane;

constexpr size_t kGuardSize = 32;
constexpr uint8_t kGuardByte = 0xA5;
constexpr int32_t kKeySize = 255;
constexpr size_t kPositionSize = 128;
constexpr size_t kClientSize = 16;
constexpr uint16_t kMod = key_spec::kFlagModifiable;
constexpr uint16_t kDup = key_spec::kFlagDuplicates;
const char kFileName[] = "fuzzfile";

// A heap block of exactly `size` usable bytes, then guard bytes the engine
// must never touch.
class GuardedBlock {
 public:
  GuardedBlock(const Bytes& content, size_t size) : size_(size), block_(new uint8_t[size + kGuardSize]) {
    std::memset(block_.get(), 0, size_);
    if (!content.empty()) std::memcpy(block_.get(), content.data(), std::min(content.size(), size_));
    std::memset(block_.get() + size_, kGuardByte, kGuardSize);
    CORVANE_POISON(block_.get() + size_, kGuardSize);
  }
  ~GuardedBlock() { CORVANE_UNPOISON(block_.get() + size_, kGuardSize); }
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;

  uint8_t* data() { return block_.get(); }
  bool GuardIntact() const {
    CORVANE_UNPOISON(block_.get() + size_, kGuardSize);
    bool intact = true;
    for (size_t i = 0; i < kGuardSize; ++i) intact = intact && block_[size_ + i] == kGuardByte;
    CORVANE_POISON(block_.get() + size_, kGuardSize);
    return intact;
  }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> block_;
};

// A valid request of one operation: the data bytes, the room given after
// them (the data length is their sum), the key buffer and the key number.
struct Seed {
  Bytes data;
  uint32_t room = 0;
  Bytes key;
  int32_t keyNumber = 0;
};

Bytes Text(const std::string& text) {  // with its terminating zero
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes U32Bytes(uint32_t value) {
  Bytes out(4);
  StoreU32(out.data(), 0, value);
  return out;
}

// Whole-record bulk-retrieve descriptor with one term "integer at 0 > 2".
Bytes BulkDescriptor(bool includeCurrent, uint16_t count) {
  Bytes out(extended_get::kTerms, 0);
  StoreU16(out.data(), extended_get::kSignature,
           includeCurrent ? bulk_attributes::kSignatureIncludeCurrent : bulk_attributes::kSignatureSkipCurrent);
  StoreU16(out.data(), extended_get::kRejectCount, 3);
  StoreU16(out.data(), extended_get::kTermCount, 1);
  Bytes term(extended_get::kTermHeaderSize + 4, 0);
  StoreU8(term.data(), extended_get::kTermTypeCode, kInteger);
  StoreU16(term.data(), extended_get::kTermFieldLength, 4);
  StoreU16(term.data(), extended_get::kTermFieldOffset, 0);
  StoreU8(term.data(), extended_get::kTermComparison, 2);
  StoreU32(term.data(), extended_get::kTermOperand, 2);
  out.insert(out.end(), term.begin(), term.end());
  const size_t at = out.size();
  out.resize(at + 8, 0);
  StoreU16(out.data(), at, count);
  StoreU16(out.data(), at + 2, 1);  // one field: 12 bytes at offset 4
  StoreU16(out.data(), at + 4, 12);
  StoreU16(out.data(), at + 6, 4);
  StoreU16(out.data(), extended_get::kTotalLength, static_cast<uint16_t>(out.size()));
  return out;
}

// Bulk-retrieve descriptor with the other term forms: a case-insensitive
// like on the text under a user-defined collation, or "or" a text field
// compared with another field.
Bytes BulkDescriptorOtherTerms(bool like, uint16_t count) {
  Bytes out(extended_get::kTerms, 0);
  StoreU16(out.data(), extended_get::kSignature, bulk_attributes::kSignatureIncludeCurrent);
  StoreU16(out.data(), extended_get::kTermCount, 2);
  auto term = [&](uint8_t type, uint16_t length, uint16_t offset, uint8_t comparison, uint8_t connector) {
    const size_t at = out.size();
    out.resize(at + extended_get::kTermHeaderSize, 0);
    StoreU8(out.data(), at + extended_get::kTermTypeCode, type);
    StoreU16(out.data(), at + extended_get::kTermFieldLength, length);
    StoreU16(out.data(), at + extended_get::kTermFieldOffset, offset);
    StoreU8(out.data(), at + extended_get::kTermComparison, comparison);
    StoreU8(out.data(), at + extended_get::kTermConnector, connector);
  };
  if (like) {
    term(kChar, 12, 4,
         filter_record::kCodeLike | filter_record::kFlagCaseInsensitive | filter_record::kFlagNamedCollation, 1);
    const std::string pattern = "TE%";
    out.push_back(1);  // like
    out.resize(out.size() + 2);
    StoreU16(out.data(), out.size() - 2, static_cast<uint16_t>(pattern.size()));
    out.insert(out.end(), pattern.begin(), pattern.end());
    out.push_back(collation::kUserDefined);
    const std::string name = "UPPER   ";
    out.insert(out.end(), name.begin(), name.end());
  } else {
    term(kChar, 4, 4, 1 | filter_record::kFlagCompareField, 2);
    out.resize(out.size() + 2);
    StoreU16(out.data(), out.size() - 2, 8);
  }
  term(kInteger, 4, 0, 5, 0);  // integer at 0 >= 0
  out.resize(out.size() + 4, 0);
  const size_t at = out.size();
  out.resize(at + 4, 0);
  StoreU16(out.data(), at, count);
  StoreU16(out.data(), extended_get::kTotalLength, static_cast<uint16_t>(out.size()));
  return out;
}

Bytes BulkInsertRequest(const std::vector<Bytes>& records) {
  Bytes out(extended_insert::kRecords, 0);
  StoreU16(out.data(), extended_insert::kCount, static_cast<uint16_t>(records.size()));
  for (const Bytes& record : records) {
    const size_t at = out.size();
    out.resize(at + 2);
    StoreU16(out.data(), at, static_cast<uint16_t>(record.size()));
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

Bytes ChunkRetrieval(uint32_t position, uint32_t subfunction,
                     const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  Bytes out(chunk::kRetrieveEntries + entries.size() * chunk::kEntrySize, 0);
  StoreU32(out.data(), chunk::kRetrievePosition, position);
  StoreU32(out.data(), chunk::kRetrieveSubfunction, subfunction);
  StoreU32(out.data(), chunk::kRetrieveCount, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* entry = out.data() + chunk::kRetrieveEntries + i * chunk::kEntrySize;
    StoreU32(entry, chunk::kEntryOffset, entries[i].first);
    StoreU32(entry, chunk::kEntryLength, entries[i].second);
  }
  return out;
}

Bytes ChunkUpdate(uint32_t subfunction, const std::vector<std::pair<uint32_t, Bytes>>& chunks) {
  Bytes out(chunk::kUpdateEntries + chunks.size() * chunk::kEntrySize, 0);
  StoreU32(out.data(), chunk::kUpdateSubfunction, subfunction);
  StoreU32(out.data(), chunk::kUpdateCount, static_cast<uint32_t>(chunks.size()));
  for (size_t i = 0; i < chunks.size(); ++i) {
    uint8_t* entry = out.data() + chunk::kUpdateEntries + i * chunk::kEntrySize;
    StoreU32(entry, chunk::kEntryOffset, chunks[i].first);
    StoreU32(entry, chunk::kEntryLength, static_cast<uint32_t>(chunks[i].second.size()));
  }
  for (const auto& c : chunks) out.insert(out.end(), c.second.begin(), c.second.end());
  return out;
}

Bytes ExtendedStatRequest(uint32_t subfunction) {
  Bytes out(
      subfunction == extended_stat::kSegmentFiles ? extended_stat::kSegmentRequestSize : extended_stat::kRequestSize,
      0);
  std::memcpy(out.data(), extended_stat::kSignatureText, 4);
  StoreU32(out.data(), extended_stat::kSubfunction, subfunction);
  if (subfunction == extended_stat::kSegmentFiles) {
    StoreU32(out.data(), extended_stat::kSegmentArgument1, extended_stat::kSegmentArgument1Value);
    StoreU32(out.data(), extended_stat::kSegmentArgument2, extended_stat::kSegmentArgument2Value);
  }
  return out;
}

Bytes FractionForm(uint32_t numerator, uint32_t denominator) {
  Bytes out(position_form::kFractionSize, 0);
  StoreU32(out.data(), position_form::kValue, numerator);
  std::memcpy(out.data() + position_form::kSignature, position_form::kFractionSignature, 4);
  StoreU32(out.data(), position_form::kDenominator, denominator);
  return out;
}

// Operations whose requests act on an open handle: with a position block the
// engine did not fill (or already closed) every one of them answers 3.
bool ActsOnHandle(int32_t base) {
  const engine::Operation* row = engine::FindOperation(base);
  return row != nullptr && row->actsOn == engine::ActsOn::kHandle;
}

// Operations that may take a name resolved against the client's directory.
bool TakesNames(int32_t base) { return base == op::kOpen || base == op::kCreate || base == op::kContinuousOperation; }

enum class Place { kOpenFile, kZeroed, kClosed, kGarbage, kNull };
enum class ClientForm { kValid, kNull, kGarbage };

class EngineRobustness : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    char* here = getcwd(nullptr, 0);
    ASSERT_NE(here, nullptr);
    previousDirectory_ = here;
    std::free(here);
    // Names a mutated request makes up stay in the test's directory.
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    file_.client = client_;
  }
  void TearDown() override {
    Call(op::kAbortTransaction, nullptr, nullptr, nullptr, nullptr, 0, client_);
    Engine::TearDown();
    EXPECT_EQ(chdir(previousDirectory_.c_str()), 0);
  }

  // A fresh variable-length file with a unique integer index 0 and a
  // duplicate text index 1, open on file_ and positioned on a record.
  void MakeFile() {
    Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, client_);
    ++generation_;
    fileName_ = std::string(kFileName) + std::to_string(generation_);
    Bytes request = CreateRequest(16, {{1, 4, kMod, kInteger}}, file_spec::kFlagVariableLength);
    StoreU8(request.data(), file_spec::kIndexCount, 2);
    const Bytes second = KeySpecifications({{5, 12, kMod | kDup, kChar}});
    request.insert(request.end(), second.begin(), second.end());
    ASSERT_EQ(Create(Path(fileName_), request), 0);
    Reopen();
    for (int32_t n = 1; n <= 8; ++n) ASSERT_EQ(Insert(file_, Record(n, "text" + std::to_string(n % 3))), 0);
    ASSERT_EQ(Get(file_, op::kGetFirst, 0).status, 0);
    uint32_t length = 4;
    uint8_t position[4];
    ASSERT_EQ(Call(op::kGetPosition, file_.position, position, &length, nullptr, 0, client_), 0);
    firstAddress_ = LoadU32(position, 0);
    // A position block of a handle that was opened and closed.
    File closed;
    closed.client = client_;
    ASSERT_EQ(Open(closed, Path(fileName_)), 0);
    ASSERT_EQ(Close(closed), 0);
    std::memcpy(closedBlock_, closed.position, sizeof closedBlock_);
  }

  void Reopen() {
    std::memset(file_.position, 0, sizeof file_.position);
    ASSERT_EQ(Open(file_, Path(fileName_)), 0);
  }

  // Puts the handle back in a usable state after a request that may have
  // closed it, begun a transaction or emptied the file.
  void Restore(int32_t base) {
    Call(op::kAbortTransaction, nullptr, nullptr, nullptr, nullptr, 0, client_);
    Call(op::kUnlock, file_.position, nullptr, nullptr, nullptr, op::kUnlockMultipleKeyNumber, client_);
    Bytes stat(stat_reply::kSize);
    uint32_t length = stat_reply::kSize;
    uint8_t key[kKeySize] = {};
    const int32_t s = Call(op::kStat, file_.position, stat.data(), &length, key, -1, client_);
    if (s == status::kFileNotOpen) Reopen();
    if (s == 0 && base == op::kDelete && LoadU32(stat.data(), file_spec::kRecordCount) < 4) {
      Insert(file_, Record(static_cast<int32_t>(100 + (counter_++)), "again"));
    }
    // On a record at either end or in the middle, so previous and next both
    // have somewhere to go.
    const Bytes middle = IntegerKey(4);
    const int32_t land = counter_++ % 3;
    Get(file_, land == 0 ? op::kGetFirst : land == 1 ? op::kGetLast : op::kGetEqual, 0, land == 2 ? &middle : nullptr);
  }

  std::vector<Seed> Seeds(int32_t base) const {
    const Bytes path = Text(fileName_);
    const Bytes intKey = IntegerKey(3);
    const Bytes textKey = TextKey("text1");
    switch (base) {
      case op::kOpen:
        return {{{}, 0, path, 0}, {{}, 0, path, -2}, {Text("owner"), 0, path, -4}};
      case op::kInsert:
        return {{Record(50, "inserted"), 0, {}, -1}, {Record(51, "longer record bytes"), 8, {}, 0}};
      case op::kUpdate:
        return {{Record(1, "updated"), 0, {}, -1}, {Record(1, "u"), 30, {}, 1}};
      case op::kDelete:
        return {{{}, 0, {}, 0}};
      case op::kGetEqual:
      case op::kGetNext:
      case op::kGetPrevious:
      case op::kGetGreater:
      case op::kGetGreaterOrEqual:
      case op::kGetLess:
      case op::kGetLessOrEqual:
      case op::kGetFirst:
      case op::kGetLast:
        return {{{}, 64, intKey, 0}, {{}, 8, textKey, 1}, {{}, 16, intKey, -1}};
      case op::kCreate: {
        Bytes request = CreateRequest(16, {{1, 4, kMod, kInteger}});
        return {{request, 0, Text("newfile"), -1},
                {request, 0, Text("newfile"), 0},
                {{}, 0, Text("newfile"), op::kDeleteKeyNumber},
                {Text("newfile"), 0, Text("newname"), op::kRenameKeyNumber}};
      }
      case op::kStat:
        return {{{}, stat_reply::kSize, Bytes(kKeySize, 0), -1}, {{}, 100, {}, -1}};
      case op::kSetDirectory:
        return {{{}, 0, Text(directory_), 0}, {{}, 0, Text("."), 0}};
      case op::kGetDirectory:
        return {{{}, 0, {}, 0}};
      case op::kGetPosition:
        return {{{}, 4, {}, 0}};
      case op::kGetDirect:
        return {{U32Bytes(firstAddress_), 60, {}, 0},
                {ChunkRetrieval(firstAddress_, chunk::kSubfunctionDataInBuffer, {{0, 4}, {chunk::kOffsetContinue, 8}}),
                 16,
                 {},
                 op::kChunkKeyNumber},
                {ChunkRetrieval(firstAddress_, chunk::kSubfunctionDataInBuffer | chunk::kNextInRecordBias, {{0, 6}}),
                 0,
                 {},
                 op::kChunkKeyNumber}};
      case op::kStepNext:
      case op::kStepFirst:
      case op::kStepLast:
      case op::kStepPrevious:
        return {{{}, 64, {}, 0}, {{}, 10, {}, 0}};
      case op::kVersion:
        return {{{}, version_reply::kSize, {}, 0}};
      case op::kUnlock:
        return {{U32Bytes(firstAddress_), 0, {}, op::kUnlockCursorPositionKeyNumber}, {{}, 0, {}, 0}};
      case op::kSetOwner:
        return {{Text("owner"), 0, {}, 0}, {Text("secret"), 0, {}, 3}};
      case op::kSetOwnerLongName:
        return {{Text("a rather long owner name"), 0, {}, 1}};
      case op::kCreateIndex:
        return {{KeySpecifications({{5, 12, kDup, kChar}}), 0, {}, 0},
                {KeySpecifications({{1, 2, kMod, kInteger}, {5, 4, kMod | kDup, kChar}}),
                 0,
                 {},
                 op::kNumberedIndexBit | 5}};
      case op::kDropIndex:
        return {{{}, 0, {}, 1}};
      case op::kBulkGetNext:
      case op::kBulkGetPrevious:
      case op::kBulkStepNext:
      case op::kBulkStepPrevious:
        return {{BulkDescriptor(true, 5), 400, {}, 0},
                {BulkDescriptor(false, 3), 30, {}, 1},
                {BulkDescriptorOtherTerms(true, 4), 200, {}, 1},
                {BulkDescriptorOtherTerms(false, 9), 100, {}, -1}};
      case op::kBulkInsert:
        return {{BulkInsertRequest({Record(60, "bulk"), Record(61, "bulk")}), 0, {}, 0},
                {BulkInsertRequest({Record(62, "bulk"), Record(1, "duplicate")}), 12, {}, -1}};
      case op::kContinuousOperation:
        return {{path, 0, {}, 0}, {path, 0, {}, 1}};
      case op::kGetByPercentage:
        return {{U32Bytes(5000), 60, {}, 0}, {FractionForm(1, 3), 40, {}, -1}};
      case op::kFindPercentage:
        return {{U32Bytes(firstAddress_), 0, {}, 0}, {FractionForm(firstAddress_, 7), 0, {}, -1}};
      case op::kChunkUpdate:
        return {{ChunkUpdate(chunk::kSubfunctionDataInBuffer, {{2, Bytes(6, 0x41)}}), 0, {}, 0},
                {ChunkUpdate(chunk::kSubfunctionDataInBuffer | chunk::kAppendBias, {{0, Bytes(20, 0x42)}}), 0, {}, 0},
                {Concat(U32Bytes(chunk::kSubfunctionTruncate), U32Bytes(16)), 0, {}, 0}};
      case op::kExtendedStat: {
        std::vector<Seed> seeds;
        for (uint32_t sub = 1; sub <= 8; ++sub) seeds.push_back({ExtendedStatRequest(sub), 300, {}, 0});
        return seeds;
      }
      case op::kLogin:
        return {{{}, 0, Text("corvane://" + directory_), op::kLoginKeyNumber},
                {{}, 0, Text("corvane://user:pw@localhost" + directory_), op::kLogoutKeyNumber}};
      default:
        return {{{}, 0, {}, 0}};
    }
  }

  // One request with guarded buffers; checks the guards, the data length
  // returned and, for a position block the engine did not fill, the status.
  void Send(int32_t operation, int32_t base, Bytes data, bool nullData, bool nullLength, Bytes key, bool nullKey,
            int32_t keyNumber, int32_t keyLength, Place place, ClientForm clientForm, const Bytes& garbage,
            const std::string& what) {
    // Chunk requests with addresses carry the caller's pointers: a mutated
    // one would name memory the test does not own.
    if (base == op::kChunkUpdate || (base == op::kGetDirect && keyNumber == op::kChunkKeyNumber)) {
      if (data.size() >= 8) {
        const size_t at = base == op::kChunkUpdate ? chunk::kUpdateSubfunction : chunk::kRetrieveSubfunction;
        data[at] = static_cast<uint8_t>(data[at] & ~chunk::kSubfunctionAddressBit);
      }
    }
    // Names stay plain names in the test's directory.
    if (TakesNames(base)) {
      for (uint8_t& b : key)
        if (b == '/' || b == '.') b = '_';
      for (uint8_t& b : data)
        if (b == '/' || b == '.') b = '_';
    }
    const uint32_t given = static_cast<uint32_t>(data.size());
    GuardedBlock dataBlock(data, data.size());
    GuardedBlock keyBlock(key, static_cast<size_t>(std::clamp<int32_t>(keyLength, 0, kKeySize)));
    GuardedBlock positionBlock({}, kPositionSize);
    GuardedBlock clientBlock({}, kClientSize);
    switch (place) {
      case Place::kOpenFile:
        std::memcpy(positionBlock.data(), file_.position, kPositionSize);
        break;
      case Place::kClosed:
        std::memcpy(positionBlock.data(), closedBlock_, kPositionSize);
        break;
      case Place::kGarbage:
        std::memcpy(positionBlock.data(), garbage.data(), std::min(garbage.size(), kPositionSize));
        break;
      default:
        break;
    }
    if (base == op::kOpen) std::memset(positionBlock.data(), 0, kPositionSize);  // a handle of its own
    if (clientForm == ClientForm::kValid) std::memcpy(clientBlock.data(), client_.data(), kClientSize);
    if (clientForm == ClientForm::kGarbage) std::memcpy(clientBlock.data(), garbage.data(), kClientSize);
    uint8_t* client = clientForm == ClientForm::kNull ? nullptr : clientBlock.data();
    if (TakesNames(base)) {  // the client's directory is the test's
      Bytes here = Text(directory_);
      EngineEntry(op::kSetDirectory, nullptr, nullptr, nullptr, here.data(), 255, 0, client);
    }
    uint32_t length = given;
    uint8_t* positionPointer = place == Place::kNull ? nullptr : positionBlock.data();
    const int32_t result = static_cast<int16_t>(
        EngineEntry(operation, positionPointer, nullData ? nullptr : dataBlock.data(), nullLength ? nullptr : &length,
                    nullKey ? nullptr : keyBlock.data(), keyLength, keyNumber, client));
    const std::string where = what + " op " + std::to_string(operation) + " key number " + std::to_string(keyNumber) +
                              " length " + std::to_string(given) + " key length " + std::to_string(keyLength) +
                              " status " + std::to_string(result);
    EXPECT_TRUE(dataBlock.GuardIntact()) << "data buffer overrun:" << where;
    EXPECT_TRUE(keyBlock.GuardIntact()) << "key buffer overrun:" << where;
    EXPECT_TRUE(positionBlock.GuardIntact()) << "position block overrun:" << where;
    EXPECT_TRUE(clientBlock.GuardIntact()) << "client block overrun:" << where;
    if (!nullLength && !nullData) {
      EXPECT_LE(length, given) << "data length grew:" << where;
    }
    EXPECT_GE(result, 0) << where;
    if (place != Place::kOpenFile && ActsOnHandle(base)) {
      // The unbiased form is always served; biased forms are 3 or 1 when
      // the bias does not apply.
      if (operation == base) {
        EXPECT_EQ(result, status::kFileNotOpen) << where;
      } else {
        EXPECT_TRUE(result == status::kFileNotOpen || result == status::kInvalidFunction) << where;
      }
    }
    if (base == op::kOpen && result == 0) {
      EngineEntry(op::kClose, positionBlock.data(), nullptr, nullptr, nullptr, 0, 0, client);
    }
    if (clientForm != ClientForm::kValid) {  // whatever that client began, it ends
      EngineEntry(op::kAbortTransaction, nullptr, nullptr, nullptr, nullptr, 0, 0, client);
      EngineEntry(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, 0, client);
    }
    ++sent_;
  }

  // Runs `iterations` requests of one operation code.
  void Exercise(int32_t operation, int32_t base, int iterations) {
    std::mt19937 random(static_cast<uint32_t>(operation) * 2654435761u + 17u);
    auto below = [&](uint32_t n) { return n == 0 ? 0u : static_cast<uint32_t>(random() % n); };
    auto bytes = [&](size_t n) {
      Bytes out(n);
      for (uint8_t& b : out) b = static_cast<uint8_t>(random());
      return out;
    };
    const std::vector<Seed> seeds = Seeds(base);
    for (int i = 0; i < iterations; ++i) {
      const std::string what = "iteration " + std::to_string(i) + ":";
      Seed seed = seeds[below(static_cast<uint32_t>(seeds.size()))];
      Bytes data = seed.data;
      data.resize(data.size() + seed.room, 0);
      Bytes key = seed.key;
      int32_t keyNumber = seed.keyNumber;
      const uint32_t form = below(10);
      if (form == 0) {  // random bytes throughout
        data = bytes(below(4) == 0 ? below(20) : below(600));
        key = bytes(kKeySize);
        keyNumber = below(2) ? static_cast<int32_t>(random()) : static_cast<int32_t>(below(300)) - 150;
      } else if (form > 2) {  // the valid request, mutated
        const uint32_t mutations = 1 + below(4);
        for (uint32_t m = 0; m < mutations; ++m) {
          switch (below(8)) {
            case 0:
            case 1:  // flip bits
              if (!data.empty())
                data[below(static_cast<uint32_t>(data.size()))] ^= static_cast<uint8_t>(1u << below(8));
              break;
            case 2:  // a byte set to an edge value
              if (!data.empty()) {
                static const uint8_t edges[] = {0, 0xFF, 0x7F, 0x80, 1};
                data[below(static_cast<uint32_t>(data.size()))] = edges[below(5)];
              }
              break;
            case 3:  // cut short
              data.resize(below(static_cast<uint32_t>(data.size()) + 1));
              break;
            case 4: {  // extended
              const Bytes more = bytes(below(64));
              data.insert(data.end(), more.begin(), more.end());
              break;
            }
            case 5:  // a key byte changed
              if (!key.empty()) key[below(static_cast<uint32_t>(key.size()))] = static_cast<uint8_t>(random());
              break;
            case 6: {  // another key number
              static const int32_t numbers[] = {-128, -127, -4, -2,  -1,  0,   1,   2,         3,
                                                4,    5,    26, 127, 128, 133, 255, 0x7FFFFFFF};
              keyNumber = below(2) ? numbers[below(17)]
                                   : static_cast<int32_t>(static_cast<uint32_t>(keyNumber) + below(5) - 2u);
              break;
            }
            default:  // a 16- or 32-bit field set to a large value
              if (data.size() >= 4) {
                const uint32_t at = below(static_cast<uint32_t>(data.size()) - 3);
                if (below(2))
                  StoreU16(data.data(), at, static_cast<uint16_t>(0xFFFF - below(3)));
                else
                  StoreU32(data.data(), at, 0xFFFFFFFFu - below(3));
              }
              break;
          }
        }
      }
      // form 1 and 2: the valid request as it stands.
      const uint32_t where = below(20);
      Place place = Place::kOpenFile;
      if (where == 0)
        place = Place::kZeroed;
      else if (where == 1)
        place = Place::kClosed;
      else if (where == 2)
        place = Place::kGarbage;
      else if (where == 3)
        place = Place::kNull;
      const uint32_t who = below(25);
      ClientForm client = who == 0 ? ClientForm::kNull : who == 1 ? ClientForm::kGarbage : ClientForm::kValid;
      const bool nullData = below(25) == 0;
      const bool nullLength = below(40) == 0;
      const bool nullKey = below(25) == 0;
      Bytes garbage = bytes(kPositionSize);
      if (place == Place::kGarbage && below(2)) std::memcpy(garbage.data(), file_.position, 4);  // the magic, then lies
      // The key buffer is 255 bytes, or now and then shorter (the key length
      // says so), or negative.
      const uint32_t keyForm = below(12);
      const int32_t keyLength = keyForm == 0 ? static_cast<int32_t>(below(kKeySize)) : keyForm == 1 ? -1 : kKeySize;
      Send(operation, base, std::move(data), nullData, nullLength, std::move(key), nullKey, keyNumber, keyLength, place,
           client, garbage, what);
      if (HasFatalFailure()) return;
      Restore(base);
      if (::testing::Test::HasFailure() && ++failures_ > 20) return;
    }
  }

  File file_;
  std::string fileName_;
  std::string previousDirectory_;
  uint8_t closedBlock_[kPositionSize] = {};
  uint32_t firstAddress_ = 0;
  int generation_ = 0;
  int counter_ = 0;
  int failures_ = 0;
  int sent_ = 0;
};

int32_t BaseOf(int32_t operation) {
  if (operation >= op::kBeginTransactionMode1 && operation < op::kBeginTransactionMode1 + 1000)
    return op::kBeginTransaction;
  if (operation > 1000) return operation;
  int32_t rest = operation % op::kLockBiasStep;
  const engine::Operation* keyOnly = engine::FindOperation(rest - op::kKeyOnlyBias);
  return keyOnly != nullptr && keyOnly->keyOnly ? rest - op::kKeyOnlyBias : rest;
}

// Owner changes and opens of owned files run the deliberately slow verifier:
// those codes get fewer requests.
int IterationsFor(int32_t operation) {
  const int32_t base = BaseOf(operation);
  if (base == op::kSetOwner || base == op::kSetOwnerLongName || base == op::kClearOwner) return 12;
  if (operation != base) return 40;
  if (operation >= 80 && operation < 1000) return 8;
  return 160;
}

TEST_F(EngineRobustness, EveryOperationCodeAnswersMutatedAndRandomRequestsWithinItsBuffers) {
  std::vector<int32_t> operations;
  for (int32_t code = 0; code < 500; ++code) operations.push_back(code);
  for (int32_t bias = 0; bias <= 400; bias += 100) {
    operations.push_back(op::kBeginTransactionMode1 + bias);
    operations.push_back(op::kBeginTransactionMode2 + bias);
  }
  for (int32_t code : {op::kSetOwnerLongName, -1, -128, 500, 1018, 1020, 1520, 2019, 17028, 17030, 0x7FFFFFFF,
                       static_cast<int32_t>(0x80000000u)}) {
    operations.push_back(code);
  }
  for (int32_t operation : operations) {
    const int32_t base = BaseOf(operation);
    // A fresh file for each served code, so one code's changes (an owner, a
    // dropped index) do not decide what the next one meets.
    if (operation == base && (ActsOnHandle(base) || TakesNames(base) || base == op::kReset || base == op::kStop)) {
      MakeFile();
      if (HasFatalFailure()) return;
    }
    Exercise(operation, base, IterationsFor(operation));
    if (HasFatalFailure() || failures_ > 20) return;
  }
  std::printf("%d requests sent\n", sent_);
}

// Requests at and past the lengths the engine names as limits: records,
// chunk lists, bulk requests and descriptors of 61,440 and 65,535 bytes and
// beyond, full of valid-looking entries or of the largest counts.
TEST_F(EngineRobustness, LargeRequestsAndLargestCountsStayWithinTheirBuffers) {
  MakeFile();
  ASSERT_FALSE(HasFatalFailure());
  std::mt19937 random(20240611u);
  for (uint32_t length : {61440u, 61441u, 65535u, 65536u, 131072u}) {
    // Bulk create of as many 16-byte records as fit, numbered apart.
    Bytes bulk(length, 0);
    const auto records = static_cast<uint32_t>((length - extended_insert::kRecords) / (2 + 16));
    StoreU16(bulk.data(), extended_insert::kCount, static_cast<uint16_t>(std::min<uint32_t>(records, 0xFFFF)));
    for (uint32_t i = 0; i < std::min<uint32_t>(records, 0xFFFF); ++i) {
      const size_t at = extended_insert::kRecords + i * 18;
      StoreU16(bulk.data(), at, 16);
      const Bytes record = Record(static_cast<int32_t>(1000 + i + length), "bulk");
      std::memcpy(bulk.data() + at + 2, record.data(), 16);
    }
    // Chunk lists: the most entries, each as long as allowed, in the data
    // buffer and continuing one another.
    Bytes chunks(length, 0);
    StoreU32(chunks.data(), chunk::kRetrievePosition, firstAddress_);
    StoreU32(chunks.data(), chunk::kRetrieveSubfunction, chunk::kSubfunctionDataInBuffer);
    const uint32_t entries = std::min<uint32_t>(
        static_cast<uint32_t>((length - chunk::kRetrieveEntries) / chunk::kEntrySize), chunk::kMaximumEntries);
    StoreU32(chunks.data(), chunk::kRetrieveCount, entries);
    for (uint32_t i = 0; i < entries; ++i) {
      uint8_t* entry = chunks.data() + chunk::kRetrieveEntries + i * chunk::kEntrySize;
      StoreU32(entry, chunk::kEntryOffset, i == 0 ? 0 : chunk::kOffsetContinue);
      StoreU32(entry, chunk::kEntryLength, chunk::kMaximumChunkLength);
    }
    Bytes updates(length, 0x43);
    StoreU32(updates.data(), chunk::kUpdateSubfunction, chunk::kSubfunctionDataInBuffer | chunk::kAppendBias);
    StoreU32(updates.data(), chunk::kUpdateCount, 2);
    for (uint32_t i = 0; i < 2; ++i) {
      uint8_t* entry = updates.data() + chunk::kUpdateEntries + i * chunk::kEntrySize;
      StoreU32(entry, chunk::kEntryOffset, 0);
      StoreU32(entry, chunk::kEntryLength, (length - 40) / 2);
      StoreU64(entry, chunk::kEntryAddress, 0);
    }
    Bytes descriptor = BulkDescriptor(true, 0xFFFF);
    StoreU16(descriptor.data(), extended_get::kRejectCount, 0);
    descriptor.resize(length, 0);
    Bytes record(length, 0x44);
    StoreU32(record.data(), 0, 7000 + length);
    Bytes noise(length);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    const struct {
      int32_t operation;
      Bytes data;
      int32_t keyNumber;
    } cases[] = {
        {op::kBulkInsert, bulk, 0},
        {op::kGetDirect, chunks, op::kChunkKeyNumber},
        {op::kChunkUpdate, updates, 0},
        {op::kBulkGetNext, descriptor, 0},
        {op::kBulkStepPrevious, descriptor, 0},
        {op::kInsert, record, 0},
        {op::kUpdate, record, 0},
        {op::kGetFirst, Bytes(length, 0), 0},
        {op::kStat, Bytes(length, 0), -1},
        {op::kCreateIndex, noise, 0},
        {op::kSetOwnerLongName, Bytes(length, 'n'), 0},
        {op::kContinuousOperation, Bytes(length, 'x'), 0},
        {op::kGetByPercentage, noise, 0},
        {op::kExtendedStat, noise, 0},
    };
    for (const auto& c : cases) {
      Send(c.operation, c.operation, c.data, false, false, Bytes(kKeySize, 0), false, c.keyNumber, kKeySize,
           Place::kOpenFile, ClientForm::kValid, {}, "large request:");
      Restore(c.operation);
      ASSERT_FALSE(HasFailure()) << "length " << length;
    }
  }
}

}  // namespace
}  // namespace engine_test
