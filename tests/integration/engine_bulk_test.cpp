// Long records in chunks, bulk retrieve, bulk create and percentages through
// the exported functions on the embedded engine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "corvaneC.h"

namespace {

constexpr int32_t kRecordLength = 16;

// A number (index 0, unique, modifiable) and a zero-terminated group name
// "grpNN" (index 1, repeating).
std::vector<uint8_t> Record(int32_t number) {
  std::vector<uint8_t> out(kRecordLength, 0);
  std::memcpy(out.data(), &number, 4);
  std::snprintf(reinterpret_cast<char*>(out.data() + 4), 12, "grp%02d", number % 20);
  return out;
}

int32_t NumberOf(const uint8_t* bytes) {
  int32_t n;
  std::memcpy(&n, bytes, 4);
  return n;
}

class Bulk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-bulk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    ASSERT_EQ(CorvaneClientAllocate(&client_, 0, 1), 0);
  }
  void TearDown() override {
    if (file_ != nullptr) CorvaneClientFileClose(client_, file_);
    CorvaneClientReset(client_);
    CorvaneClientFree(client_);
    std::filesystem::remove_all(directory_);
  }

  void MakeFile(bool variable) {
    const std::string path = directory_ + "/f.dat";
    CorvaneFileAttributes* file = nullptr;
    CorvaneIndexAttributes* index = nullptr;
    CorvaneKeySegment* segment = nullptr;
    ASSERT_EQ(CorvaneFileAttributesAllocate(&file), 0);
    ASSERT_EQ(CorvaneFileAttributesSetFixedRecordLength(file, kRecordLength), 0);
    if (variable) {
      ASSERT_EQ(CorvaneFileAttributesSetVariableLengthRecordsMode(file, 1), 0);
    }
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index), 0);
    ASSERT_EQ(CorvaneIndexAttributesSetModifiable(index, 1), 0);
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment), 0);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment, 0, 4, CORVANE_DATA_TYPE_INTEGER), 0);
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index, segment), 0);
    ASSERT_EQ(CorvaneClientFileCreate(client_, file, index, path.c_str(), 1, 0), 0);
    CorvaneIndexAttributesFree(index);
    ASSERT_EQ(CorvaneClientFileOpen(client_, &file_, path.c_str(), nullptr, 0, 0), 0);
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index), 0);
    ASSERT_EQ(CorvaneIndexAttributesSetDuplicateMode(index, 2), 0);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment, 4, 12, CORVANE_DATA_TYPE_CHAR), 0);
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index, segment), 0);
    ASSERT_EQ(CorvaneFileIndexCreate(file_, index), 0);
    CorvaneIndexAttributesFree(index);
    CorvaneKeySegmentFree(segment);
    CorvaneFileAttributesFree(file);
  }

  void Insert(int32_t number) {
    auto bytes = Record(number);
    ASSERT_EQ(CorvaneFileRecordCreate(file_, bytes.data(), kRecordLength), 0) << number;
  }

  int32_t First(CorvaneIndex index) {
    uint8_t buffer[64];
    EXPECT_EQ(CorvaneFileRecordRetrieveFirst(file_, index, buffer, sizeof buffer, 0), kRecordLength);
    return NumberOf(buffer);
  }

  std::string directory_;
  CorvaneClient* client_ = nullptr;
  CorvaneFile* file_ = nullptr;
};

std::vector<uint8_t> Pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> out(length);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return out;
}

TEST_F(Bulk, LongRecordIsWrittenAndReadInChunks) {
  MakeFile(true);
  Insert(1);
  Insert(2);
  ASSERT_EQ(First(0), 1);
  constexpr size_t kLong = 200000;
  std::vector<uint8_t> expected = Record(1);
  const std::vector<uint8_t> tail = Pattern(kLong - kRecordLength, 3);
  expected.insert(expected.end(), tail.begin(), tail.end());
  ASSERT_EQ(CorvaneFileRecordAppendChunk(file_, tail.data(), static_cast<int32_t>(tail.size())), 0);
  const std::vector<uint8_t> patch = Pattern(70000, 91);
  ASSERT_EQ(CorvaneFileRecordUpdateChunk(file_, 100000, patch.data(), static_cast<int32_t>(patch.size())), 0);
  std::memcpy(expected.data() + 100000, patch.data(), patch.size());

  // Read back in two calls, the second continuing where the first ended.
  std::vector<uint8_t> back(kLong + 100, 0);
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 0, 123456, back.data(), 123456, 0), 123456);
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, -1, 100000, back.data() + 123456, 100000, 0),
            static_cast<int32_t>(kLong - 123456));
  back.resize(kLong);
  EXPECT_EQ(back, expected);

  // A plain retrieval gives the first bytes and 22.
  std::vector<uint8_t> plain(61440);
  EXPECT_EQ(CorvaneFileRecordRetrieveFirst(file_, 0, plain.data(), 61440, 0), 61440);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 22);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), expected.begin()));

  // Truncation, then offsets past the new end.
  ASSERT_EQ(CorvaneFileRecordTruncate(file_, 150000), 0);
  uint8_t piece[100];
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 149990, 100, piece, 100, 0), 10);
  EXPECT_EQ(0, std::memcmp(piece, expected.data() + 149990, 10));
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 150001, 10, piece, 100, 0), 0);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 103);
  EXPECT_EQ(CorvaneFileRecordUpdateChunk(file_, 150001, piece, 10), 103);
  EXPECT_EQ(CorvaneFileRecordTruncate(file_, 150001), 103);
  // The fixed part cannot be cut away.
  EXPECT_EQ(CorvaneFileRecordTruncate(file_, 8), 107);
}

TEST_F(Bulk, ChunkWritesKeepIndexesAndFixedRecordsTheirLength) {
  MakeFile(false);
  Insert(1);
  Insert(2);
  uint8_t buffer[64];
  ASSERT_EQ(CorvaneFileRecordRetrieveLast(file_, 0, buffer, sizeof buffer, 0), kRecordLength);
  const int32_t one = 1, seven = 7;
  EXPECT_EQ(CorvaneFileRecordUpdateChunk(file_, 0, &one, 4), 5);  // the key 1 is taken
  EXPECT_EQ(CorvaneFileRecordUpdateChunk(file_, 0, &seven, 4), 0);
  EXPECT_EQ(CorvaneFileRecordRetrieveLast(file_, 0, buffer, sizeof buffer, 0), kRecordLength);
  EXPECT_EQ(NumberOf(buffer), 7);
  EXPECT_EQ(CorvaneFileRecordRetrievePrevious(file_, buffer, sizeof buffer, 0), kRecordLength);
  EXPECT_EQ(NumberOf(buffer), 1);
  // A fixed-length record neither grows nor shrinks.
  EXPECT_EQ(CorvaneFileRecordAppendChunk(file_, &seven, 4), 107);
  EXPECT_EQ(CorvaneFileRecordUpdateChunk(file_, 14, &seven, 4), 107);
  EXPECT_EQ(CorvaneFileRecordTruncate(file_, 12), 107);
}

class BulkRetrieval : public Bulk {
 protected:
  static constexpr int32_t kCount = 3000;

  void SetUp() override {
    Bulk::SetUp();
    MakeFile(false);
    // Inserted in one bulk create, in a scattered order, so key order is not
    // address order.
    CorvaneBulkCreatePayload* payload = nullptr;
    CorvaneBulkCreateResult* created = nullptr;
    ASSERT_EQ(CorvaneBulkCreatePayloadAllocate(&payload), 0);
    ASSERT_EQ(CorvaneBulkCreateResultAllocate(&created), 0);
    for (int32_t i = 0; i < kCount; ++i) {
      auto bytes = Record((i * 1237) % kCount);
      ASSERT_EQ(CorvaneBulkCreatePayloadAddRecord(payload, bytes.data(), kRecordLength), 0);
    }
    ASSERT_EQ(CorvaneFileBulkCreate(file_, payload, created), 0);
    ASSERT_EQ(CorvaneBulkCreateResultGetRecordCount(created), kCount);
    CorvaneBulkCreatePayloadFree(payload);
    CorvaneBulkCreateResultFree(created);
    ASSERT_EQ(CorvaneBulkRetrieveAttributesAllocate(&attributes_), 0);
    ASSERT_EQ(CorvaneBulkRetrieveResultAllocate(&result_), 0);
  }
  void TearDown() override {
    CorvaneBulkRetrieveAttributesFree(attributes_);
    CorvaneBulkRetrieveResultFree(result_);
    Bulk::TearDown();
  }

  void AddFilter(uint32_t offset, uint32_t length, CorvaneDataType type, CorvaneComparison comparison,
                 const void* constant, uint32_t constantLength, CorvaneConnector connector) {
    CorvaneFilter* filter = nullptr;
    ASSERT_EQ(CorvaneFilterAllocate(&filter), 0);
    ASSERT_EQ(CorvaneFilterSetField(filter, offset, length, type), 0);
    ASSERT_EQ(CorvaneFilterSetComparison(filter, comparison), 0);
    ASSERT_EQ(CorvaneFilterSetComparisonConstant(filter, constant, constantLength), 0);
    ASSERT_EQ(CorvaneFilterSetConnector(filter, connector), 0);
    ASSERT_EQ(CorvaneBulkRetrieveAttributesAddFilter(attributes_, filter), 0);
    CorvaneFilterFree(filter);
  }

  // One bulk call: its status, and the numbers it returned, each checked
  // against the record its cursor position leads to (which moves the file).
  int32_t Call(bool forward, std::vector<int32_t>& numbers) {
    const int32_t status = forward ? CorvaneFileBulkRetrieveNext(file_, attributes_, result_, 0)
                                   : CorvaneFileBulkRetrievePrevious(file_, attributes_, result_, 0);
    const int32_t count = CorvaneBulkRetrieveResultGetRecordCount(result_);
    for (int32_t k = 1; k <= count; ++k) {
      uint8_t bytes[kRecordLength];
      EXPECT_GE(CorvaneBulkRetrieveResultGetRecord(result_, k, bytes, sizeof bytes), 4);
      numbers.push_back(NumberOf(bytes));
      uint8_t direct[64];
      EXPECT_EQ(CorvaneFileRecordRetrieveByCursorPosition(file_, CORVANE_INDEX_NONE,
                                                          CorvaneBulkRetrieveResultGetRecordCursorPosition(result_, k),
                                                          direct, sizeof direct, 0),
                kRecordLength);
      EXPECT_EQ(NumberOf(direct), NumberOf(bytes));
    }
    return status;
  }

  // Calls until the end of the file: the numbers, and the statuses seen.
  std::vector<int32_t> Drain(bool forward, std::vector<int32_t>* statuses = nullptr) {
    std::vector<int32_t> numbers;
    for (int calls = 0; calls < 1000; ++calls) {
      std::vector<int32_t> got;
      const int32_t status = CallKeepingPosition(forward, got);
      numbers.insert(numbers.end(), got.begin(), got.end());
      if (statuses != nullptr) statuses->push_back(status);
      if (status != 0 && status != 60) break;
    }
    return numbers;
  }

  // One bulk call that leaves the file where the engine left it.
  int32_t CallKeepingPosition(bool forward, std::vector<int32_t>& numbers) {
    const int32_t status = forward ? CorvaneFileBulkRetrieveNext(file_, attributes_, result_, 0)
                                   : CorvaneFileBulkRetrievePrevious(file_, attributes_, result_, 0);
    const int32_t count = CorvaneBulkRetrieveResultGetRecordCount(result_);
    for (int32_t k = 1; k <= count; ++k) {
      uint8_t bytes[kRecordLength];
      EXPECT_GE(CorvaneBulkRetrieveResultGetRecord(result_, k, bytes, sizeof bytes), 4);
      numbers.push_back(NumberOf(bytes));
    }
    return status;
  }

  CorvaneBulkRetrieveAttributes* attributes_ = nullptr;
  CorvaneBulkRetrieveResult* result_ = nullptr;
};

TEST_F(BulkRetrieval, ScanAlongIndexContinuesAcrossCallsToEndOfFile) {
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_, 700), 0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes_, 1), 0);
  std::vector<int32_t> numbers{First(0)};
  std::vector<int32_t> statuses;
  std::vector<int32_t> rest = Drain(true, &statuses);
  numbers.insert(numbers.end(), rest.begin(), rest.end());
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kCount));
  for (int32_t i = 0; i < kCount; ++i) ASSERT_EQ(numbers[i], i);
  EXPECT_EQ(statuses, (std::vector<int32_t>{0, 0, 0, 0, 9}));

  // Backwards from the last record, skipping it; positions lead to the records.
  std::vector<int32_t> backwards;
  uint8_t buffer[64];
  ASSERT_EQ(CorvaneFileRecordRetrieveLast(file_, 0, buffer, sizeof buffer, 0), kRecordLength);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_, 5), 0);
  EXPECT_EQ(Call(false, backwards), 0);
  EXPECT_EQ(backwards, (std::vector<int32_t>{2998, 2997, 2996, 2995, 2994}));
}

TEST_F(BulkRetrieval, StartWithCurrentAndAddressOrder) {
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_, 3), 0);
  uint8_t buffer[64];
  // In address order: the records as they were inserted.
  ASSERT_EQ(CorvaneFileRecordRetrieveByPercentage(file_, CORVANE_INDEX_NONE, 0, buffer, sizeof buffer, 0),
            kRecordLength);
  std::vector<int32_t> numbers;
  EXPECT_EQ(Call(true, numbers), 0);
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1237, 2474}));
}

TEST_F(BulkRetrieval, FiltersOnIntegersStringsAndLike) {
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_, 400), 0);
  const int32_t low = 1000, high = 1010;
  AddFilter(0, 4, CORVANE_DATA_TYPE_INTEGER, CORVANE_COMPARISON_GREATER_OR_EQUAL, &low, 4, CORVANE_CONNECTOR_AND);
  AddFilter(0, 4, CORVANE_DATA_TYPE_INTEGER, CORVANE_COMPARISON_LESS, &high, 4, CORVANE_CONNECTOR_LAST);
  First(0);
  std::vector<int32_t> statuses;
  std::vector<int32_t> numbers = Drain(true, &statuses);
  EXPECT_EQ(numbers, (std::vector<int32_t>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}));
  EXPECT_EQ(statuses, (std::vector<int32_t>{9}));  // no reject limit: the scan reaches the end

  // A string field equal to a constant, and a like pattern on the text.
  CorvaneBulkRetrieveAttributesFree(attributes_);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesAllocate(&attributes_), 0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_, 400), 0);
  char group[12] = "grp07";
  AddFilter(4, 12, CORVANE_DATA_TYPE_CHAR, CORVANE_COMPARISON_EQUAL, group, 12, CORVANE_CONNECTOR_LAST);
  First(0);
  numbers = Drain(true);
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kCount / 20));
  for (int32_t n : numbers) EXPECT_EQ(n % 20, 7);

  CorvaneBulkRetrieveAttributesFree(attributes_);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesAllocate(&attributes_), 0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_, 500), 0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes_, 1), 0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesAddField(attributes_, 0, 4), 0);
  const char pattern[] = "grp1%";
  AddFilter(4, 12, CORVANE_DATA_TYPE_ZSTRING, CORVANE_COMPARISON_LIKE, pattern, sizeof pattern, CORVANE_CONNECTOR_LAST);
  First(0);
  numbers = Drain(true);
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kCount / 2));
  for (int32_t n : numbers) EXPECT_GE(n % 20, 10);
}

TEST_F(BulkRetrieval, RejectCountStopsTheScanWhereItEnded) {
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_, 10), 0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRejectCount(attributes_, 50), 0);
  const int32_t limit = 45;
  AddFilter(0, 4, CORVANE_DATA_TYPE_INTEGER, CORVANE_COMPARISON_LESS, &limit, 4, CORVANE_CONNECTOR_OR);
  const int32_t above = 2990;
  AddFilter(0, 4, CORVANE_DATA_TYPE_INTEGER, CORVANE_COMPARISON_GREATER, &above, 4, CORVANE_CONNECTOR_LAST);
  First(0);
  std::vector<int32_t> numbers;
  EXPECT_EQ(Call(true, numbers), 0);  // the record count reached first
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  numbers.clear();
  First(0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_, 100), 0);
  EXPECT_EQ(CallKeepingPosition(true, numbers), 60);  // 45 found, then 50 rejected
  EXPECT_EQ(numbers.size(), 45u);
  // The position is on the last record rejected.
  uint8_t buffer[64];
  ASSERT_EQ(CorvaneFileRecordRetrieveNext(file_, buffer, sizeof buffer, 0), kRecordLength);
  EXPECT_EQ(NumberOf(buffer), 95);
}

// A request the engine refuses leaves a result that holds no records, not
// the descriptor's own bytes read as a reply: after a good page, a filter
// whose connector ends the expression before its last term (62).
TEST_F(BulkRetrieval, RefusedRequestLeavesNoRecords) {
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_, 5), 0);
  First(0);
  std::vector<int32_t> numbers;
  ASSERT_EQ(Call(true, numbers), 0);
  ASSERT_EQ(CorvaneBulkRetrieveResultGetRecordCount(result_), 5);
  const int32_t ten = 10;
  AddFilter(0, 4, CORVANE_DATA_TYPE_INTEGER, CORVANE_COMPARISON_GREATER, &ten, 4, CORVANE_CONNECTOR_LAST);
  AddFilter(0, 4, CORVANE_DATA_TYPE_INTEGER, CORVANE_COMPARISON_LESS, &ten, 4, CORVANE_CONNECTOR_LAST);
  EXPECT_EQ(CorvaneFileBulkRetrieveNext(file_, attributes_, result_, 0), 62);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCount(result_), 0);
  uint8_t bytes[kRecordLength];
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecord(result_, 1, bytes, sizeof bytes), -1);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetLastStatusCode(result_), 2002);
}

// Attributes whose record count was never set ask for as many records as fit:
// 2,792 records of 22 reply bytes fill the 61,440 bytes (a normal end, 0),
// and the next page takes the rest to the end of the file (9).
TEST_F(BulkRetrieval, UnsetRecordCountTakesAsManyAsFit) {
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes_, 1), 0);
  std::vector<int32_t> numbers{First(0)};
  std::vector<int32_t> statuses;
  std::vector<int32_t> rest = Drain(true, &statuses);
  numbers.insert(numbers.end(), rest.begin(), rest.end());
  EXPECT_EQ(statuses, (std::vector<int32_t>{0, 9}));
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kCount));
  for (int32_t i = 0; i < kCount; ++i) ASSERT_EQ(numbers[i], i);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCount(result_), kCount - 1 - 2792);
}

TEST_F(Bulk, BulkCreateStopsAtTheFirstRefusedRecord) {
  MakeFile(false);
  Insert(-1);
  CorvaneBulkCreatePayload* payload = nullptr;
  CorvaneBulkCreateResult* result = nullptr;
  ASSERT_EQ(CorvaneBulkCreatePayloadAllocate(&payload), 0);
  ASSERT_EQ(CorvaneBulkCreateResultAllocate(&result), 0);
  for (int32_t i = 0; i < 300; ++i) {
    auto bytes = Record(i == 200 ? 17 : i);  // the 201st repeats the key 17
    ASSERT_EQ(CorvaneBulkCreatePayloadAddRecord(payload, bytes.data(), kRecordLength), 0);
  }
  EXPECT_EQ(CorvaneFileBulkCreate(file_, payload, result), 5);
  ASSERT_EQ(CorvaneBulkCreateResultGetRecordCount(result), 200);
  for (int32_t k : {1, 100, 200}) {
    uint8_t buffer[64];
    const int64_t position = CorvaneBulkCreateResultGetRecordCursorPosition(result, k);
    ASSERT_EQ(CorvaneFileRecordRetrieveByCursorPosition(file_, 0, position, buffer, sizeof buffer, 0), kRecordLength);
    EXPECT_EQ(NumberOf(buffer), k - 1);
  }
  // Every index holds exactly the records inserted: the refused one left nothing.
  for (CorvaneIndex index : {0, 1}) {
    uint8_t buffer[64];
    int32_t count = 0;
    for (int32_t n = CorvaneFileRecordRetrieveFirst(file_, index, buffer, sizeof buffer, 0); n > 0;
         n = CorvaneFileRecordRetrieveNext(file_, buffer, sizeof buffer, 0)) {
      ++count;
    }
    EXPECT_EQ(count, 201) << index;
  }
  CorvaneBulkCreatePayloadFree(payload);
  CorvaneBulkCreateResultFree(result);
}

TEST_F(Bulk, PercentagesAndFractionsAlongAnIndexAndInAddressOrder) {
  MakeFile(false);
  for (int32_t n = 100; n >= 0; --n) Insert(n);  // address order is descending numbers
  uint8_t buffer[64];
  struct Case {
    CorvaneIndex index;
    int32_t percentage;
    int32_t number;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0},
                                         {0, 5000, 50},
                                         {0, 10000, 100},
                                         {0, 2549, 25},
                                         {CORVANE_INDEX_NONE, 0, 100},
                                         {CORVANE_INDEX_NONE, 10000, 0},
                                         {CORVANE_INDEX_NONE, 5000, 50}}) {
    ASSERT_EQ(CorvaneFileRecordRetrieveByPercentage(file_, c.index, c.percentage, buffer, sizeof buffer, 0),
              kRecordLength);
    EXPECT_EQ(NumberOf(buffer), c.number) << c.index << " " << c.percentage;
  }
  // The record found is the current one: next goes on from it.
  ASSERT_EQ(CorvaneFileRecordRetrieveByPercentage(file_, 0, 5000, buffer, sizeof buffer, 0), kRecordLength);
  ASSERT_EQ(CorvaneFileRecordRetrieveNext(file_, buffer, sizeof buffer, 0), kRecordLength);
  EXPECT_EQ(NumberOf(buffer), 51);
  EXPECT_EQ(CorvaneFileRecordRetrieveByPercentage(file_, 0, 10001, buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 22);

  // Fractions, and the round trip of a record's own percentage.
  ASSERT_EQ(CorvaneFileRecordRetrieveByFraction(file_, 0, 3, 4, buffer, sizeof buffer, 0), kRecordLength);
  EXPECT_EQ(NumberOf(buffer), 75);
  const int64_t position = CorvaneFileGetCursorPosition(file_);
  EXPECT_EQ(CorvaneFileGetPercentage(file_, 0, nullptr, 0, position), 7500);
  EXPECT_EQ(CorvaneFileGetNumerator(file_, 0, nullptr, 0, position, 4), 3);
  EXPECT_EQ(CorvaneFileGetPercentage(file_, CORVANE_INDEX_NONE, nullptr, 0, position), 2500);
  for (int32_t n : {0, 1, 37, 99, 100}) {
    ASSERT_EQ(CorvaneFileRecordRetrieveByPercentage(file_, 0, n * 100, buffer, sizeof buffer, 0), kRecordLength);
    EXPECT_EQ(CorvaneFileGetPercentage(file_, 0, nullptr, 0, CorvaneFileGetCursorPosition(file_)), n * 100);
  }
  EXPECT_EQ(CorvaneFileGetNumerator(file_, 0, nullptr, 0, position, 0), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 22);
}

}  // namespace
