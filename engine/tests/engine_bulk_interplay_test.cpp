// Chunk, bulk and percentage requests together with the rest of the engine:
// encrypted files, record locks, duplicate conflicts, the autoincrement state
// and the kept snapshot's stepping cursor.
#include <fstream>
#include <iterator>

#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

constexpr int32_t kSingleNoWait = 200;
constexpr int32_t kMultipleNoWait = 400;
constexpr int32_t kRecordInUse = 84;
constexpr uint8_t kComparisonGreater = 2;
constexpr uint16_t kMod = key_spec::kFlagModifiable;

class BulkInterplay : public Engine {
 protected:
  void TearDown() override {
    Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, a_.client);
    Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, b_.client);
    Engine::TearDown();
  }

  // A variable-length file with a unique integer index 0 (and, when asked,
  // a unique text index 1), open on a_ (client 1) and b_ (client 2), holding
  // Record(n, "text" + n) for every n given.
  void MakeFile(const std::vector<int32_t>& numbers, uint8_t type = kInteger, bool textIndex = false) {
    Bytes request = CreateRequest(16, {{1, 4, kMod, type}}, file_spec::kFlagVariableLength);
    if (textIndex) {
      StoreU8(request.data(), file_spec::kIndexCount, 2);
      const Bytes second = KeySpecifications({{5, 12, kMod, kChar}});
      request.insert(request.end(), second.begin(), second.end());
    }
    ASSERT_EQ(Create(Path("f.dat"), request), 0);
    a_.client = MakeClient(1);
    b_.client = MakeClient(2);
    ASSERT_EQ(Open(a_, Path("f.dat")), 0);
    ASSERT_EQ(Open(b_, Path("f.dat")), 0);
    for (int32_t n : numbers) ASSERT_EQ(Insert(a_, Record(n, "text" + std::to_string(n))), 0);
  }

  static std::vector<int32_t> Tens(int32_t count) {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= count; ++i) out.push_back(i * 10);
    return out;
  }

  // A bulk-retrieve descriptor for whole records: "UC" or "EG", the record
  // count, and optionally one term "integer at offset 0 > above".
  static Bytes Descriptor(bool includeCurrent, uint16_t count, const int32_t* above = nullptr) {
    Bytes out(extended_get::kTerms, 0);
    StoreU16(out.data(), extended_get::kSignature,
             includeCurrent ? bulk_attributes::kSignatureIncludeCurrent : bulk_attributes::kSignatureSkipCurrent);
    if (above != nullptr) {
      StoreU16(out.data(), extended_get::kTermCount, 1);
      Bytes term(extended_get::kTermHeaderSize + 4, 0);
      StoreU8(term.data(), extended_get::kTermTypeCode, kInteger);
      StoreU16(term.data(), extended_get::kTermFieldLength, 4);
      StoreU16(term.data(), extended_get::kTermFieldOffset, 0);
      StoreU8(term.data(), extended_get::kTermComparison, kComparisonGreater);
      StoreU32(term.data(), extended_get::kTermOperand, static_cast<uint32_t>(*above));
      out.insert(out.end(), term.begin(), term.end());
    }
    const size_t at = out.size();
    out.resize(at + 4, 0);
    StoreU16(out.data(), at, count);  // then a field count of 0: whole records
    StoreU16(out.data(), extended_get::kTotalLength, static_cast<uint16_t>(out.size()));
    return out;
  }

  // Sends a bulk retrieve in a buffer of `room` bytes; the records of the
  // reply go to `records`.
  int32_t BulkGet(File& file, int32_t operation, int32_t keyNumber, const Bytes& descriptor, uint32_t room,
                  std::vector<Bytes>& records) {
    Bytes buffer(std::max<size_t>(room, descriptor.size()), 0);
    std::copy(descriptor.begin(), descriptor.end(), buffer.begin());
    uint32_t length = room;
    const int32_t status = Call(operation, file.position, buffer.data(), &length, file.key, keyNumber, file.client);
    records.clear();
    if (length < extended_get::kReplyRecords) return status;
    size_t at = extended_get::kReplyRecords;
    for (uint16_t i = 0; i < LoadU16(buffer.data(), extended_get::kReplyCount); ++i) {
      const uint16_t bytes = LoadU16(buffer.data(), at + extended_get::kRecordLength);
      const uint8_t* record = buffer.data() + at + extended_get::kRecordBytes;
      records.emplace_back(record, record + bytes);
      at += extended_get::kRecordHeaderSize + bytes;
    }
    EXPECT_EQ(at, length);
    return status;
  }
  static std::vector<int32_t> Numbers(const std::vector<Bytes>& records) {
    std::vector<int32_t> out;
    for (const Bytes& record : records) out.push_back(NumberOf(record));
    return out;
  }
  // The room a reply of `count` 16-byte records needs.
  static uint32_t RoomFor(uint32_t count) {
    return static_cast<uint32_t>(extended_get::kReplyRecords + count * (extended_get::kRecordHeaderSize + 16));
  }

  // Bulk create; the count inserted is answered through `inserted`.
  int32_t BulkInsert(File& file, const std::vector<Bytes>& records, uint16_t* inserted = nullptr) {
    Bytes buffer(extended_insert::kRecords, 0);
    StoreU16(buffer.data(), extended_insert::kCount, static_cast<uint16_t>(records.size()));
    for (const Bytes& record : records) {
      const size_t at = buffer.size();
      buffer.resize(at + extended_insert::kRecordHeaderSize);
      StoreU16(buffer.data(), at, static_cast<uint16_t>(record.size()));
      buffer.insert(buffer.end(), record.begin(), record.end());
    }
    uint32_t length = static_cast<uint32_t>(buffer.size());
    const int32_t status = Call(op::kBulkInsert, file.position, buffer.data(), &length, file.key, -1, file.client);
    if (inserted != nullptr) *inserted = LoadU16(buffer.data(), extended_insert::kReplyCount);
    return status;
  }

  // A chunk of the record at `address`, delivered into the data buffer.
  int32_t ReadChunk(File& file, uint32_t address, uint32_t offset, uint32_t length, Bytes& out) {
    Bytes buffer(chunk::kRetrieveEntries + chunk::kEntrySize + length, 0);
    StoreU32(buffer.data(), chunk::kRetrievePosition, address);
    StoreU32(buffer.data(), chunk::kRetrieveSubfunction, chunk::kSubfunctionDataInBuffer);
    StoreU32(buffer.data(), chunk::kRetrieveCount, 1);
    StoreU32(buffer.data(), chunk::kRetrieveEntries + chunk::kEntryOffset, offset);
    StoreU32(buffer.data(), chunk::kRetrieveEntries + chunk::kEntryLength, length);
    uint32_t room = static_cast<uint32_t>(buffer.size());
    const int32_t status =
        Call(op::kGetDirect, file.position, buffer.data(), &room, nullptr, op::kChunkKeyNumber, file.client);
    out.assign(buffer.begin(), buffer.begin() + (status == 0 ? room : 0));
    return status;
  }

  // Overwrites bytes of the current record at `offset`.
  int32_t WriteChunk(File& file, uint32_t offset, const Bytes& bytes) {
    Bytes buffer(chunk::kUpdateEntries + chunk::kEntrySize, 0);
    StoreU32(buffer.data(), chunk::kUpdateSubfunction, chunk::kSubfunctionDataInBuffer);
    StoreU32(buffer.data(), chunk::kUpdateCount, 1);
    StoreU32(buffer.data(), chunk::kUpdateEntries + chunk::kEntryOffset, offset);
    StoreU32(buffer.data(), chunk::kUpdateEntries + chunk::kEntryLength, static_cast<uint32_t>(bytes.size()));
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    uint32_t length = static_cast<uint32_t>(buffer.size());
    return Call(op::kChunkUpdate, file.position, buffer.data(), &length, file.key, 0, file.client);
  }

  uint32_t Address(File& file) {
    uint8_t data[4];
    uint32_t length = 4;
    EXPECT_EQ(Call(op::kGetPosition, file.position, data, &length, nullptr, 0, file.client), 0);
    return LoadU32(data, 0);
  }
  Reply GetNumber(File& file, int32_t number) {
    const Bytes key = IntegerKey(number);
    return Get(file, op::kGetEqual, 0, &key);
  }
  uint32_t AddressOf(File& file, int32_t number) {
    const Bytes key = IntegerKey(number);
    EXPECT_EQ(Get(file, op::kGetEqual, 0, &key).status, 0) << number;
    return Address(file);
  }

  // Percentage (44) or the percentage of a record (45), in the 4-byte form.
  int32_t ByPercentage(File& file, int32_t keyNumber, uint32_t percentage, Bytes& record) {
    record.assign(64, 0);
    StoreU32(record.data(), position_form::kValue, percentage);
    uint32_t length = static_cast<uint32_t>(record.size());
    const int32_t status =
        Call(op::kGetByPercentage, file.position, record.data(), &length, file.key, keyNumber, file.client);
    record.resize(status == 0 ? length : 0);
    return status;
  }
  int32_t PercentageOf(File& file, int32_t keyNumber, uint32_t address, uint32_t& value) {
    uint8_t data[4];
    StoreU32(data, position_form::kValue, address);
    uint32_t length = 4;
    const int32_t status = Call(op::kFindPercentage, file.position, data, &length, file.key, keyNumber, file.client);
    value = LoadU32(data, position_form::kValue);
    return status;
  }

  int32_t LockNumber(File& file, int32_t number, int32_t bias) {
    const Bytes key = IntegerKey(number);
    return Get(file, op::kGetEqual + bias, 0, &key).status;
  }
  int32_t Unlock(File& file, int32_t keyNumber) {
    uint32_t length = 0;
    return Call(op::kUnlock, file.position, nullptr, &length, nullptr, keyNumber, file.client);
  }

  // The extended stat's duplicate conflict: (address, index).
  std::pair<uint32_t, uint16_t> Conflict(File& file) {
    Bytes block(64, 0);
    std::memcpy(block.data(), extended_stat::kSignatureText, 4);
    StoreU32(block.data(), extended_stat::kSubfunction, extended_stat::kDuplicateConflict);
    uint32_t length = static_cast<uint32_t>(block.size());
    EXPECT_EQ(Call(op::kExtendedStat, file.position, block.data(), &length, nullptr, 0, file.client), 0);
    return {LoadU32(block.data(), conflict_reply::kCursorPosition), LoadU16(block.data(), conflict_reply::kIndex)};
  }

  std::string RawFile() {
    std::ifstream in(Path("f.dat"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  File a_, b_;
};

// Owner mode 3 seals every record at rest: chunks, bulk retrieve and create
// and percentages must open what they read and seal what they write.
TEST_F(BulkInterplay, EncryptedFileServesChunksBulkAndPercentagesInPlainBytes) {
  MakeFile({});
  ASSERT_EQ(Close(b_), 0);  // an encrypting owner is set with the file to itself
  std::string name = "the owner";
  uint32_t length = static_cast<uint32_t>(name.size() + 1);
  uint8_t second[255] = {};
  ASSERT_EQ(Call(op::kSetOwnerLongName, a_.position, name.data(), &length, second, 2, a_.client), 0);
  std::vector<Bytes> records;
  for (int32_t n = 1; n <= 5; ++n) records.push_back(Record(n * 10, "SECRET" + std::to_string(n * 10)));
  uint16_t inserted = 0;
  ASSERT_EQ(BulkInsert(a_, records, &inserted), 0);
  EXPECT_EQ(inserted, 5);
  EXPECT_EQ(GetNumber(a_, 30).data, Record(30, "SECRET30"));

  // The filter sees plain values; the reply carries plain records.
  std::vector<Bytes> got;
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  const int32_t above = 20;
  EXPECT_EQ(BulkGet(a_, op::kBulkGetNext, 0, Descriptor(true, 10, &above), 4096, got), 9);
  EXPECT_EQ(got, (std::vector<Bytes>{records[2], records[3], records[4]}));
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  EXPECT_EQ(BulkGet(a_, op::kBulkStepNext, 0, Descriptor(true, 10), 4096, got), 9);
  EXPECT_EQ(got, records);
  // A reply full after two records: the position is on the second, its key
  // taken from that record although the third was opened after it.
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  EXPECT_EQ(BulkGet(a_, op::kBulkGetNext, 0, Descriptor(true, 10), RoomFor(2), got), 0);
  EXPECT_EQ(Numbers(got), (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(NumberOf(Get(a_, op::kGetNext, 0).data), 30);

  // Chunks read and change the plain bytes, and the change is sealed.
  Bytes chunk;
  ASSERT_EQ(ReadChunk(a_, AddressOf(a_, 40), 4, 8, chunk), 0);
  EXPECT_EQ(std::string(chunk.begin(), chunk.end()), "SECRET40");
  ASSERT_EQ(WriteChunk(a_, 4, Bytes{'C', 'H', 'A', 'N', 'G', 'E', 'D', '!'}), 0);
  EXPECT_EQ(GetNumber(a_, 40).data, Record(40, "CHANGED!"));

  // Percentages find plain records and their keys.
  Bytes found;
  ASSERT_EQ(ByPercentage(a_, 0, 10000, found), 0);
  EXPECT_EQ(found, records[4]);
  uint32_t value = 0;
  ASSERT_EQ(PercentageOf(a_, 0, AddressOf(a_, 30), value), 0);
  EXPECT_EQ(value, 5000u);

  const std::string raw = RawFile();
  EXPECT_EQ(raw.find("SECRET"), std::string::npos);
  EXPECT_EQ(raw.find("CHANGED"), std::string::npos);
}

TEST_F(BulkInterplay, BulkRetrieveLocksTheRecordsItReturns) {
  MakeFile(Tens(5));
  std::vector<Bytes> got;
  // Multiple locks stay on every record returned.
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  ASSERT_EQ(BulkGet(a_, op::kBulkGetNext + kMultipleNoWait, 0, Descriptor(true, 3), 4096, got), 0);
  EXPECT_EQ(Numbers(got), (std::vector<int32_t>{10, 20, 30}));
  for (int32_t n : {10, 20, 30}) EXPECT_EQ(LockNumber(b_, n, kSingleNoWait), kRecordInUse) << n;
  EXPECT_EQ(LockNumber(b_, 40, kSingleNoWait), 0);
  ASSERT_EQ(Unlock(b_, 0), 0);
  ASSERT_EQ(Unlock(a_, op::kUnlockMultipleKeyNumber), 0);

  // A single lock ends on the last record returned, in address order too.
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  ASSERT_EQ(BulkGet(a_, op::kBulkStepNext + kSingleNoWait, 0, Descriptor(true, 3), 4096, got), 0);
  EXPECT_EQ(Numbers(got), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(LockNumber(b_, 30, kSingleNoWait), kRecordInUse);
  for (int32_t n : {10, 20}) EXPECT_EQ(LockNumber(b_, n, kSingleNoWait), 0) << n;
  ASSERT_EQ(Unlock(b_, 0), 0);
  ASSERT_EQ(Unlock(a_, 0), 0);

  // A record another client holds stops the scan with 84 and what was found
  // before it, which stays locked; the position is on the record before it.
  ASSERT_EQ(LockNumber(b_, 40, kSingleNoWait), 0);
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  EXPECT_EQ(BulkGet(a_, op::kBulkGetNext + kMultipleNoWait, 0, Descriptor(true, 5), 4096, got), kRecordInUse);
  EXPECT_EQ(Numbers(got), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(LockNumber(b_, 20, kSingleNoWait), kRecordInUse);
  EXPECT_EQ(NumberOf(Get(a_, op::kGetNext, 0).data), 40);  // a plain read goes through
  // Held at the very first record: nothing comes back, the position stays.
  ASSERT_EQ(Unlock(a_, op::kUnlockMultipleKeyNumber), 0);
  ASSERT_EQ(GetNumber(a_, 30).status, 0);
  EXPECT_EQ(BulkGet(a_, op::kBulkGetNext + kSingleNoWait, 0, Descriptor(false, 5), 4096, got), kRecordInUse);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(NumberOf(Get(a_, op::kGetNext, 0).data), 40);
  // Rejected records are not locked, the one held by b included.
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  const int32_t above = 40;
  EXPECT_EQ(BulkGet(a_, op::kBulkGetNext + kMultipleNoWait, 0, Descriptor(true, 5, &above), 4096, got), 9);
  EXPECT_EQ(Numbers(got), (std::vector<int32_t>{50}));
  ASSERT_EQ(Unlock(b_, 0), 0);
  for (int32_t n : {10, 20, 30, 40}) EXPECT_EQ(LockNumber(b_, n, kSingleNoWait), 0) << n;
  EXPECT_EQ(LockNumber(b_, 50, kSingleNoWait), kRecordInUse);
}

TEST_F(BulkInterplay, BulkCreateAndChunkChangesKeepTheDuplicateConflict) {
  MakeFile(Tens(5));
  const uint32_t thirty = AddressOf(a_, 30);
  uint16_t inserted = 0;
  EXPECT_EQ(BulkInsert(a_, {Record(60, "sixty"), Record(30, "again"), Record(70, "seventy")}, &inserted), 5);
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(Conflict(a_), (std::pair<uint32_t, uint16_t>{thirty, 0}));
  EXPECT_EQ(RecordCount(a_), 6u);

  const uint32_t twenty = AddressOf(a_, 20);
  ASSERT_EQ(Get(a_, op::kGetLast, 0).status, 0);  // 60
  EXPECT_EQ(WriteChunk(a_, 0, IntegerKey(20)), 5);
  EXPECT_EQ(Conflict(a_), (std::pair<uint32_t, uint16_t>{twenty, 0}));
  EXPECT_EQ(NumberOf(Get(a_, op::kGetLast, 0).data), 60);
}

TEST_F(BulkInterplay, BulkCreateAndChunkChangesUseTheAutoincrementState) {
  MakeFile({}, kAutoincrement, /*textIndex=*/true);
  uint16_t inserted = 0;
  ASSERT_EQ(BulkInsert(a_, {Record(0, "a"), Record(0, "b"), Record(0, "c")}, &inserted), 0);
  EXPECT_EQ(inserted, 3);
  // A record refused for its text gives its value back: only records
  // inserted raise the state.
  EXPECT_EQ(BulkInsert(a_, {Record(0, "d"), Record(0, "a")}, &inserted), 5);
  EXPECT_EQ(inserted, 1);
  ASSERT_EQ(Insert(a_, Record(0, "e")), 0);
  EXPECT_EQ(NumberOf(Get(a_, op::kGetLast, 0).data), 5);

  // A value written by a chunk raises the state like an update.
  ASSERT_EQ(WriteChunk(a_, 0, IntegerKey(100)), 0);
  ASSERT_EQ(Get(a_, op::kGetLast, 0).status, 0);
  ASSERT_EQ(Delete(a_), 0);
  ASSERT_EQ(BulkInsert(a_, {Record(0, "f")}), 0);
  EXPECT_EQ(NumberOf(Get(a_, op::kGetLast, 0).data), 101);
}

// After a request that moves the position or the handle's cursor, "next" on
// the kept snapshot must go on from the new position, not step a cursor the
// earlier retrieval left elsewhere.
TEST_F(BulkInterplay, NextGoesOnFromThePositionEachRequestLeaves) {
  MakeFile(Tens(20));
  const uint32_t hundred = AddressOf(a_, 100);
  std::vector<Bytes> got;
  // Bulk retrieve whose reply fills after two records: its cursor is on the third.
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  ASSERT_EQ(BulkGet(a_, op::kBulkGetNext, 0, Descriptor(false, 5), RoomFor(2), got), 0);
  ASSERT_EQ(Numbers(got), (std::vector<int32_t>{20, 30}));
  EXPECT_EQ(NumberOf(Get(a_, op::kGetNext, 0).data), 40);
  // Bulk retrieve backwards from the last: the cursor went down.
  ASSERT_EQ(Get(a_, op::kGetLast, 0).status, 0);
  ASSERT_EQ(BulkGet(a_, op::kBulkGetPrevious, 0, Descriptor(false, 3), 4096, got), 0);
  ASSERT_EQ(Numbers(got), (std::vector<int32_t>{190, 180, 170}));
  EXPECT_EQ(NumberOf(Get(a_, op::kGetNext, 0).data), 180);
  // A chunk read of another record moves the position there.
  Bytes chunk;
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  ASSERT_EQ(ReadChunk(a_, hundred, 0, 4, chunk), 0);
  EXPECT_EQ(NumberOf(Get(a_, op::kGetNext, 0).data), 110);
  // The percentage of a record walks the cursor, the position stays.
  uint32_t value = 0;
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  ASSERT_EQ(PercentageOf(a_, 0, hundred, value), 0);
  EXPECT_EQ(NumberOf(Get(a_, op::kGetNext, 0).data), 20);
  // The record at a percentage, along the index and in address order.
  for (int32_t keyNumber : {0, -1}) {
    Bytes found;
    ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
    ASSERT_EQ(ByPercentage(a_, keyNumber, 5000, found), 0);
    EXPECT_EQ(NumberOf(Get(a_, op::kGetNext, 0).data), NumberOf(found) + 10) << keyNumber;
  }
  // Bulk create positions on the last record it inserted.
  ASSERT_EQ(Get(a_, op::kGetFirst, 0).status, 0);
  ASSERT_EQ(BulkInsert(a_, {Record(55, "x"), Record(56, "y")}), 0);
  EXPECT_EQ(NumberOf(Get(a_, op::kGetNext, 0).data), 60);
  EXPECT_EQ(NumberOf(Get(a_, op::kGetPrevious, 0).data), 56);
}

}  // namespace
}  // namespace engine_test
