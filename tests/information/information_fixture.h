// A file information object to write hand-built replies into, and the table
// rows that the accessor tests of every family share.
#ifndef CORVANE_TESTS_INFORMATION_FIXTURE_H
#define CORVANE_TESTS_INFORMATION_FIXTURE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "corvaneC.h"
#include "information/file_information.h"
#include "support/fixtures.h"

namespace corvane::testing {

// Where each reply starts inside the object.
inline constexpr size_t kStatAt = offsetof(CorvaneFileInformation, statReply);
inline constexpr size_t kConflictAt = offsetof(CorvaneFileInformation, conflictReply);
inline constexpr size_t kHandleAt = offsetof(CorvaneFileInformation, handleReply);
inline constexpr size_t kGatewayAt = offsetof(CorvaneFileInformation, gatewayReply);
inline constexpr size_t kLockOwnerAt = offsetof(CorvaneFileInformation, lockOwnerReply);
inline constexpr size_t kIntegrityAt = offsetof(CorvaneFileInformation, integrityReply);
inline constexpr size_t kSecurityAt = offsetof(CorvaneFileInformation, securityReply);
inline constexpr size_t kSegmentsAt = offsetof(CorvaneFileInformation, segmentReply);
inline constexpr size_t kSystemIndexAt = offsetof(CorvaneFileInformation, systemIndexReply);
inline constexpr size_t kStatKeyAt = offsetof(CorvaneFileInformation, statKeyBuffer);
// The replies end where the key buffer of the stat request begins.
inline constexpr size_t kRepliesSize = kStatKeyAt + sizeof(CorvaneFileInformation::statKeyBuffer);

// Any accessor that reads a number or a flag, widened for comparison.
using NumberReader = int64_t (*)(const CorvaneFileInformation*);
using EnumerationReader = int32_t (*)(CorvaneFileInformation*);
using NameReader = CorvaneStatusCode (*)(CorvaneFileInformation*, char*, int32_t);

template <auto Accessor>
int64_t Widened(const CorvaneFileInformation* information) {
  return Accessor(information);
}

// A number accessor: the field's place and width, and the result of a null
// object. The test writes 0xF1 0xE2 0xD3 0xC4 (as far as the width goes)
// over a background of 0xA5 and expects `expected`.
struct NumberRow {
  const char* name;
  NumberReader read;
  size_t at;  // offset in the object
  int width;
  int64_t expected;
  int64_t nullResult;
};

// A flag accessor: the field's place and width and the bits that make it 1.
struct FlagRow {
  const char* name;
  NumberReader read;
  size_t at;
  int width;
  uint32_t mask;
};

// An enumeration accessor reading `raw` from its field.
struct EnumerationRow {
  const char* name;
  EnumerationReader read;
  size_t at;
  int width;
  uint32_t raw;
  int32_t expected;  // -7 means 2002 is stored
};

inline constexpr int64_t kRead8 = 0xF1;
inline constexpr int64_t kRead16 = 0xE2F1;
inline constexpr int64_t kRead32 = static_cast<int32_t>(0xC4D3E2F1u);
inline constexpr int64_t kRead32Widened = 0xC4D3E2F1;

class InformationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(CorvaneFileInformationAllocate(&info_), 0);
  }
  void TearDown() override {
    CorvaneFileInformationFree(info_);
    EngineTest::TearDown();
  }

  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(info_); }
  void Fill(uint8_t value) { std::memset(Bytes(), value, kRepliesSize); }
  void Put(size_t at, int width, uint32_t value) {
    for (int i = 0; i < width; ++i) Bytes()[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void PutBytes(size_t at, const std::string& bytes) { std::memcpy(Bytes() + at, bytes.data(), bytes.size()); }

  // Each accessor of the table reads exactly its field: the right place,
  // the right width, widened with zeros; and its null result.
  void CheckNumbers(const std::vector<NumberRow>& rows) {
    for (const NumberRow& row : rows) {
      SCOPED_TRACE(row.name);
      Fill(0xA5);
      Put(row.at, row.width, 0xC4D3E2F1u);
      EXPECT_EQ(row.read(info_), row.expected);
      EXPECT_EQ(row.read(nullptr), row.nullResult);
    }
    EXPECT_EQ(CorvaneFileInformationGetLastStatusCode(info_), 0);
  }

  // Each flag reads 1 for every bit of its mask alone, 0 with every other
  // bit of the object set, and -1 for a null object.
  void CheckFlags(const std::vector<FlagRow>& rows) {
    for (const FlagRow& row : rows) {
      SCOPED_TRACE(row.name);
      for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((row.mask & bit) == 0) continue;
        Fill(0);
        Put(row.at, row.width, bit);
        EXPECT_EQ(row.read(info_), 1) << "bit " << bit;
      }
      Fill(0xFF);
      Put(row.at, row.width, ~row.mask);
      EXPECT_EQ(row.read(info_), 0);
      EXPECT_EQ(row.read(nullptr), -1);
    }
    EXPECT_EQ(CorvaneFileInformationGetLastStatusCode(info_), 0);
  }

  // Each row gives its value and stores nothing, or gives -7 and stores
  // 2002. A null object gives -7.
  void CheckEnumerations(const std::vector<EnumerationRow>& rows) {
    for (const EnumerationRow& row : rows) {
      SCOPED_TRACE(std::string(row.name) + " raw " + std::to_string(row.raw));
      Fill(0);
      info_->lastStatusCode = 1234;
      Put(row.at, row.width, row.raw);
      EXPECT_EQ(row.read(info_), row.expected);
      EXPECT_EQ(info_->lastStatusCode, row.expected == CORVANE_NO_VALUE ? 2002 : 1234);
      EXPECT_EQ(row.read(nullptr), CORVANE_NO_VALUE);
    }
  }

  CorvaneFileInformation* info_ = nullptr;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_INFORMATION_FIXTURE_H
