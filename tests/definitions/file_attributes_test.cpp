/*
 * Checks how the file attribute setters encode their values in the 16-byte head of a creation
 * request. Each test starts with a newly allocated object, applies setters and reads the result
 * back as raw bytes or as the 16-bit flag word at offset 10. Many tests apply several settings to
 * one object, so a setter must replace its own earlier value and leave the other fields alone.
 * Errors are only returned: the status kept in the object stays 0 even after refused values.
 */
#include "definitions/file_attributes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "corvaneC.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

// The attributes are allocated after the base fixture is set up and freed before it is torn down,
// so their whole life lies inside that of the base.
class FileAttributesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(CorvaneFileAttributesAllocate(&attributes_), 0);
  }
  void TearDown() override {
    CorvaneFileAttributesFree(attributes_);
    EngineTest::TearDown();
  }
  // Returns a copy, so a head saved before a setter call can be compared with the head after it.
  std::vector<uint8_t> Head() const { return {attributes_->request, attributes_->request + 16}; }
  uint16_t Flags() const { return GetU16(Head(), 10); }
  // Starts as null because GoogleTest runs TearDown even when SetUp fails, and freeing null is
  // accepted.
  CorvaneFileAttributes* attributes_ = nullptr;
};

TEST_F(FileAttributesTest, NewAttributesHoldOnlyThePageSize4096) {
  std::vector<uint8_t> expected(16, 0);
  // 4096 is 0x1000, stored low byte first: 0x00 at offset 2 and 0x10 at offset 3.
  expected[2] = 0x00;
  expected[3] = 0x10;
  EXPECT_EQ(Head(), expected);
  EXPECT_EQ(attributes_->lastStatusCode, 0);
}

TEST_F(FileAttributesTest, AllocationRefusesANullPlaceAndReportsExhaustedMemory) {
  EXPECT_EQ(CorvaneFileAttributesAllocate(nullptr), CORVANE_STATUS_INVALID_POINTER);
  // A copy of a valid pointer, so the test can see the failed allocation overwrite it with null.
  // The member keeps the real object for TearDown.
  CorvaneFileAttributes* attributes = attributes_;
  FailAllocation(1);
  EXPECT_EQ(CorvaneFileAttributesAllocate(&attributes), CORVANE_STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(attributes, nullptr);
  EXPECT_EQ(CorvaneFileAttributesFree(nullptr), 0);
}

using Setter = std::function<CorvaneStatusCode(CorvaneFileAttributes*, int64_t)>;

// One row of the range table. The setter takes int64_t so that signed and unsigned parameters
// share one table. The accepted list must not be empty, because its first value is also used for
// the call with a null object.
struct RangeCase {
  const char* name;
  Setter set;
  std::vector<int64_t> accepted;
  std::vector<int64_t> refused;
};

// Every setter: accepted values at the edges of the range, refused values
// just past them and negative ones; a refused value changes nothing and no
// setter stores a status.
TEST_F(FileAttributesTest, SettersRefuseValuesOutsideTheirRange) {
  // These narrow the table values to the parameter types. 0xFFFFFFFF fits in int64_t and stays the
  // largest uint32_t, while -1 stays negative for the signed setters.
  auto u32 = [](int64_t v) { return static_cast<uint32_t>(v); };
  auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
  const RangeCase cases[] = {
      {"version",
       [&](auto* a, int64_t v) { return CorvaneFileAttributesSetFileVersion(a, i32(v)); },
       {0, 6},
       {-1, 7, CORVANE_NO_VALUE}},
      {"record length",
       [&](auto* a, int64_t v) { return CorvaneFileAttributesSetFixedRecordLength(a, u32(v)); },
       {0, 61440},
       {61441, 0xFFFFFFFF}},
      {"free space",
       [&](auto* a, int64_t v) { return CorvaneFileAttributesSetFreeSpaceThreshold(a, i32(v)); },
       {0, 3},
       {-1, 4}},
      {"page size",
       [&](auto* a, int64_t v) { return CorvaneFileAttributesSetPageSize(a, i32(v), 1); },
       {0, 9},
       {-1, 10}},
      {"preallocated pages",
       [&](auto* a, int64_t v) { return CorvaneFileAttributesSetPreallocatedPageCount(a, u32(v)); },
       {0, 65535},
       {65536, 0xFFFFFFFF}},
      {"compression",
       [&](auto* a, int64_t v) { return CorvaneFileAttributesSetRecordCompressionMode(a, i32(v)); },
       {0, 2},
       {-1, 3}},
      {"duplicate pointers",
       [&](auto* a, int64_t v) { return CorvaneFileAttributesSetReservedDuplicatePointerCount(a, u32(v)); },
       {0, 255},
       {256, 0xFFFFFFFF}},
      {"system data",
       [&](auto* a, int64_t v) { return CorvaneFileAttributesSetSystemDataMode(a, i32(v)); },
       {0, 2},
       {-1, 3}},
      {"variable length",
       [&](auto* a, int64_t v) { return CorvaneFileAttributesSetVariableLengthRecordsMode(a, i32(v)); },
       {0, 2},
       {-1, 3}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The value is a valid one, so the null object is the only possible reason for the refusal.
    EXPECT_EQ(c.set(nullptr, c.accepted[0]), CORVANE_STATUS_INVALID_POINTER);
    for (int64_t value : c.accepted) EXPECT_EQ(c.set(attributes_, value), 0) << value;
    // Taken after the accepted values, so the head holds the last of them, and a refused value
    // that was partly written would show as a difference.
    std::vector<uint8_t> before = Head();
    for (int64_t value : c.refused) {
      EXPECT_EQ(c.set(attributes_, value), CORVANE_STATUS_INVALID_OPTION) << value;
    }
    EXPECT_EQ(Head(), before);
  }
  EXPECT_EQ(attributes_->lastStatusCode, 0);
}

TEST_F(FileAttributesTest, FileVersionWritesItsVersionByte) {
  // Indexed by the version value. Version 6 writes 0x00 right after version 5 wrote 0x95, so the
  // byte must really be written back to zero.
  const uint8_t bytes[] = {0x60, 0x61, 0x70, 0x80, 0x90, 0x95, 0x00};
  for (CorvaneFileVersion version = 0; version <= 6; ++version) {
    ASSERT_EQ(CorvaneFileAttributesSetFileVersion(attributes_, version), 0);
    EXPECT_EQ(Head()[5], bytes[version]) << version;
  }
}

TEST_F(FileAttributesTest, PageSizeWritesBytesAndPageCompression) {
  // Indexed by the page size option. Options 6 and 9 both write 4096, so the head does not tell
  // them apart.
  const uint16_t sizes[] = {512, 1024, 1536, 2048, 3072, 3584, 4096, 8192, 16384, 4096};
  for (CorvanePageSize size = 0; size <= 9; ++size) {
    SCOPED_TRACE(size);
    // Odd options turn page compression on and even ones turn it off, so each step has to undo the
    // flag and the byte at offset 13 left by the one before.
    ASSERT_EQ(CorvaneFileAttributesSetPageSize(attributes_, size, size % 2), 0);
    EXPECT_EQ(GetU16(Head(), 2), sizes[size]);
    EXPECT_EQ(Flags(), size % 2 != 0 ? 0x2000 : 0x0000);
    EXPECT_EQ(Head()[13], size % 2);
  }
  // Any nonzero value means on: -3 is stored as 1, not as its own low byte.
  ASSERT_EQ(CorvaneFileAttributesSetPageSize(attributes_, 7, -3), 0);
  EXPECT_EQ(GetU16(Head(), 2), 8192);
  EXPECT_EQ(Flags(), 0x2000);
  EXPECT_EQ(Head()[13], 1);
}

TEST_F(FileAttributesTest, CountsWriteTheirFieldAndFlag) {
  ASSERT_EQ(CorvaneFileAttributesSetFixedRecordLength(attributes_, 0x1234), 0);
  ASSERT_EQ(CorvaneFileAttributesSetPreallocatedPageCount(attributes_, 0xABCD), 0);
  ASSERT_EQ(CorvaneFileAttributesSetReservedDuplicatePointerCount(attributes_, 200), 0);
  EXPECT_EQ(GetU16(Head(), 0), 0x1234);
  EXPECT_EQ(GetU16(Head(), 14), 0xABCD);
  EXPECT_EQ(Head()[12], 200);
  // Two flags are combined: 0x0004 for the preallocated pages and 0x0100 for the duplicate
  // pointers. The record length adds none. Setting each count back to 0 below removes just its own
  // flag.
  EXPECT_EQ(Flags(), 0x0104);
  ASSERT_EQ(CorvaneFileAttributesSetPreallocatedPageCount(attributes_, 0), 0);
  EXPECT_EQ(Flags(), 0x0100);
  ASSERT_EQ(CorvaneFileAttributesSetReservedDuplicatePointerCount(attributes_, 0), 0);
  EXPECT_EQ(Flags(), 0x0000);
  EXPECT_EQ(Head()[12], 0);
}

// Comparing the whole flag word, not just the bits of one setter, also catches bits that a setter
// changes by mistake.
struct FlagStep {
  std::function<CorvaneStatusCode(CorvaneFileAttributes*)> set;
  uint16_t flags;  // the whole flag word afterwards
};

// A sequence of settings on one object, so each step must clear what the
// step before it set.
TEST_F(FileAttributesTest, FlagSettersSetAndClearTheirPatterns) {
  // Each group ends at 0x0000, so the next starts from a clear word. A value of 0 does not always
  // mean no bits: free space 0 gives 0x0040, and it is 3 that clears both bits. The last group
  // overlaps two settings: 0x0010 becomes 0x0030, and clearing the first leaves 0x0020.
  const FlagStep steps[] = {
      {[](auto* a) { return CorvaneFileAttributesSetSystemDataMode(a, 1); }, 0x1200},
      {[](auto* a) { return CorvaneFileAttributesSetSystemDataMode(a, 0); }, 0x0200},
      {[](auto* a) { return CorvaneFileAttributesSetSystemDataMode(a, 2); }, 0x0000},
      {[](auto* a) { return CorvaneFileAttributesSetVariableLengthRecordsMode(a, 2); }, 0x0801},
      {[](auto* a) { return CorvaneFileAttributesSetVariableLengthRecordsMode(a, 1); }, 0x0001},
      {[](auto* a) { return CorvaneFileAttributesSetVariableLengthRecordsMode(a, 0); }, 0x0000},
      {[](auto* a) { return CorvaneFileAttributesSetFreeSpaceThreshold(a, 2); }, 0x00C0},
      {[](auto* a) { return CorvaneFileAttributesSetFreeSpaceThreshold(a, 0); }, 0x0040},
      {[](auto* a) { return CorvaneFileAttributesSetFreeSpaceThreshold(a, 1); }, 0x0080},
      {[](auto* a) { return CorvaneFileAttributesSetFreeSpaceThreshold(a, 3); }, 0x0000},
      {[](auto* a) { return CorvaneFileAttributesSetRecordCompressionMode(a, 1); }, 0x0002},
      {[](auto* a) { return CorvaneFileAttributesSetRecordCompressionMode(a, 2); }, 0x0008},
      {[](auto* a) { return CorvaneFileAttributesSetRecordCompressionMode(a, 0); }, 0x0000},
      {[](auto* a) { return CorvaneFileAttributesSetKeyOnly(a, 7); }, 0x0010},
      {[](auto* a) { return CorvaneFileAttributesSetBalancedIndexes(a, -1); }, 0x0030},
      {[](auto* a) { return CorvaneFileAttributesSetKeyOnly(a, 0); }, 0x0020},
      {[](auto* a) { return CorvaneFileAttributesSetBalancedIndexes(a, 0); }, 0x0000},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    ASSERT_EQ(steps[i].set(attributes_), 0) << i;
    EXPECT_EQ(Flags(), steps[i].flags) << i;
  }
  EXPECT_EQ(CorvaneFileAttributesSetKeyOnly(nullptr, 1), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneFileAttributesSetBalancedIndexes(nullptr, 1), CORVANE_STATUS_INVALID_POINTER);
}

}  // namespace
}  // namespace corvane::testing
