/*
 * Tests the 16-byte specification inside a key segment from both sides: setters are checked
 * against raw bytes, and raw bytes written by the test are read back through the getters.
 * Multi-byte fields are little-endian, and several settings share the flags word at bytes 4 and 5.
 * Setters return a refusal without storing it. Getters that translate a pattern into an
 * enumeration instead return CORVANE_NO_VALUE when nothing matches and record the error in
 * lastStatusCode, which tests clear before they check it again.
 */
#include "definitions/key_segment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "corvaneC.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

class KeySegmentTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment_), 0);
  }
  void TearDown() override {
    CorvaneKeySegmentFree(segment_);
    EngineTest::TearDown();
  }
  // Copies the whole specification, so a snapshot is not affected by later calls.
  std::vector<uint8_t> Bytes() const { return {segment_->specification, segment_->specification + 16}; }
  uint16_t Flags() const { return GetU16(Bytes(), 4); }
  // Writes the flags word past the setters, low byte first, to create bit patterns that the
  // setters would not produce.
  void SetFlags(uint16_t flags) {
    segment_->specification[4] = static_cast<uint8_t>(flags);
    segment_->specification[5] = static_cast<uint8_t>(flags >> 8);
  }
  CorvaneKeySegment* segment_ = nullptr;
};

TEST_F(KeySegmentTest, NewSegmentReadsAsAnUnsetLegacyStringSegment) {
  EXPECT_EQ(Bytes(), std::vector<uint8_t>(16, 0));
  // The offset is the stored position minus 1, so the zero position of a new segment reads as -1.
  EXPECT_EQ(CorvaneKeySegmentGetOffset(segment_), -1);
  EXPECT_EQ(CorvaneKeySegmentGetLength(segment_), 0);
  // With neither 0x0100 (extended type) nor 0x0004 (binary) set, the flags mean a legacy string.
  EXPECT_EQ(CorvaneKeySegmentGetDataType(segment_), CORVANE_DATA_TYPE_LEGACY_STRING);
  EXPECT_EQ(CorvaneKeySegmentGetNullKeyMode(segment_), CORVANE_NULL_KEY_MODE_NONE);
  EXPECT_EQ(CorvaneKeySegmentGetDuplicateMode(segment_), CORVANE_DUPLICATE_MODE_NOT_ALLOWED);
  EXPECT_EQ(CorvaneKeySegmentGetACSMode(segment_), CORVANE_ACS_MODE_NONE);
  EXPECT_EQ(CorvaneKeySegmentGetIndex(segment_), 0);
  EXPECT_EQ(CorvaneKeySegmentGetUniqueValueCount(segment_), 0);
  EXPECT_EQ(CorvaneKeySegmentGetNullValue(segment_), 0);
  EXPECT_EQ(CorvaneKeySegmentGetACSNumber(segment_), 0);
  EXPECT_EQ(CorvaneKeySegmentGetDescendingSortOrder(segment_), 0);
  EXPECT_EQ(CorvaneKeySegmentGetKeyContinues(segment_), 0);
  EXPECT_EQ(CorvaneKeySegmentGetModifiable(segment_), 0);
  EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(segment_), 0);
}

TEST_F(KeySegmentTest, AllocationRefusesANullPlaceAndReportsExhaustedMemory) {
  EXPECT_EQ(CorvaneKeySegmentAllocate(nullptr), CORVANE_STATUS_INVALID_POINTER);
  // Begins as a non-null alias so that the null check proves the failed allocation cleared it; the
  // fixture's member still owns the segment.
  CorvaneKeySegment* segment = segment_;
  FailAllocation(1);
  EXPECT_EQ(CorvaneKeySegmentAllocate(&segment), CORVANE_STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(segment, nullptr);
  EXPECT_EQ(CorvaneKeySegmentFree(nullptr), 0);
}

TEST_F(KeySegmentTest, SetFieldWritesPositionLengthFlagsAndTypeCodeLittleEndian) {
  // The position becomes 0x1234, whose two bytes differ and are both nonzero, so a swapped byte
  // order would be visible.
  ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0x1233, 0x20, CORVANE_DATA_TYPE_INTEGER), 0);
  std::vector<uint8_t> expected(16, 0);
  expected[0] = 0x34;  // position = offset + 1
  expected[1] = 0x12;
  expected[2] = 0x20;
  expected[5] = 0x01;  // extended data type
  expected[10] = 1;    // engine code of Integer
  EXPECT_EQ(Bytes(), expected);
  EXPECT_EQ(CorvaneKeySegmentGetOffset(segment_), 0x1233);
  EXPECT_EQ(CorvaneKeySegmentGetLength(segment_), 0x20);
}

// One SetField call and its status. A status other than 0 also means that the specification must
// stay as it was.
struct FieldCase {
  uint32_t offset;
  uint32_t length;
  CorvaneDataType type;
  CorvaneStatusCode status;
};

TEST_F(KeySegmentTest, SetFieldKeepsTheSegmentInsideOneDataBuffer) {
  // Offset plus length may reach 61440 at most: 61185 + 255 is exactly that, 61186 + 255 is one
  // too many. A length over 255 is refused at any offset. The rows with 0xFFFFFFFF must fail even
  // though their 32-bit sum wraps around to 1.
  const FieldCase cases[] = {
      {61440, 0, 0, 0},
      {61441, 0, 0, CORVANE_STATUS_INVALID_OPTION},
      {61000, 255, 0, 0},
      {61200, 255, 0, CORVANE_STATUS_INVALID_OPTION},
      {61185, 255, 0, 0},
      {61186, 255, 0, CORVANE_STATUS_INVALID_OPTION},
      {0, 256, 0, CORVANE_STATUS_INVALID_OPTION},
      {0xFFFFFFFFu, 2, 0, CORVANE_STATUS_INVALID_OPTION},
      {2, 0xFFFFFFFFu, 0, CORVANE_STATUS_INVALID_OPTION},
      {10, 4, 24, CORVANE_STATUS_INVALID_OPTION},
      {10, 4, -1, CORVANE_STATUS_INVALID_OPTION},
      {10, 4, CORVANE_NO_VALUE, CORVANE_STATUS_INVALID_OPTION},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.offset << "/" << c.length << "/" << c.type);
    // Gives each row the same known, nonzero starting point. Float is already an extended type, so
    // the flag change made by a refused data type leaves no visible trace here; the next test
    // starts from a legacy type to show it.
    ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 5, 7, CORVANE_DATA_TYPE_FLOAT), 0);
    std::vector<uint8_t> before = Bytes();
    EXPECT_EQ(CorvaneKeySegmentSetField(segment_, c.offset, c.length, c.type), c.status);
    if (c.status == 0) {
      EXPECT_EQ(GetU16(Bytes(), 0), c.offset + 1);
      EXPECT_EQ(GetU16(Bytes(), 2), c.length);
    } else {
      EXPECT_EQ(Bytes(), before);
    }
  }
  EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(segment_), 0);
}

// A data type without an engine code is refused only once the flags name an
// extended type: position, length and the type code byte keep their values,
// the binary flag is cleared and the extended-type flag set.
TEST_F(KeySegmentTest, DataTypeWithoutCodeIsRefusedAfterTheFlagsAreWritten) {
  for (CorvaneDataType type : {CorvaneDataType{24}, CorvaneDataType{-1}, CorvaneDataType{CORVANE_NO_VALUE}}) {
    SCOPED_TRACE(type);
    // The order matters: Timestamp leaves code 20 in byte 10, then the legacy type switches the
    // flags to binary without touching that byte.
    ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0, 4, CORVANE_DATA_TYPE_TIMESTAMP), 0);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 5, 7, CORVANE_DATA_TYPE_LEGACY_BINARY), 0);
    EXPECT_EQ(CorvaneKeySegmentSetField(segment_, 10, 4, type), CORVANE_STATUS_INVALID_OPTION);
    EXPECT_EQ(CorvaneKeySegmentGetOffset(segment_), 5);
    EXPECT_EQ(CorvaneKeySegmentGetLength(segment_), 7);
    EXPECT_EQ(Flags() & 0x0104, 0x0100);
    EXPECT_EQ(Bytes()[10], 20);
    // The refused call turned the extended flag back on, so the leftover code 20 counts again and
    // the segment reads as Timestamp instead of legacy binary.
    EXPECT_EQ(CorvaneKeySegmentGetDataType(segment_), CORVANE_DATA_TYPE_TIMESTAMP);
  }
  EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(segment_), 0);
}

TEST_F(KeySegmentTest, EveryDataTypeReadsBackAsSet) {
  // Indexed by the value of the data type, so the order must follow the enumeration: entry 2 is 1,
  // the engine code of Integer.
  const uint8_t codes[] = {0, 11, 1, 14, 2, 15, 3, 17, 4, 18, 5, 19, 6, 20, 7, 25, 8, 26, 9, 27, 10, 255};
  for (CorvaneDataType type = 0; type <= CORVANE_DATA_TYPE_LEGACY_BINARY; ++type) {
    SCOPED_TRACE(type);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0, 4, type), 0);
    EXPECT_EQ(CorvaneKeySegmentGetDataType(segment_), type);
    // Only extended types have a code. The legacy types after them are checked by reading back
    // alone and must not index the table.
    if (type <= CORVANE_DATA_TYPE_NULL_INDICATOR_SEGMENT) {
      EXPECT_EQ(Flags() & 0x0104, 0x0100);
      EXPECT_EQ(Bytes()[10], codes[type]);
    }
  }
  EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(segment_), 0);
}

TEST_F(KeySegmentTest, LegacyTypesLiveInTheFlagsAndLeaveTheTypeCodeAlone) {
  ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0, 4, CORVANE_DATA_TYPE_TIMESTAMP), 0);
  ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0, 4, CORVANE_DATA_TYPE_LEGACY_BINARY), 0);
  EXPECT_EQ(Flags() & 0x0104, 0x0004);
  // The old code 20 stays behind, which is harmless as long as the extended flag is off.
  EXPECT_EQ(Bytes()[10], 20);
  EXPECT_EQ(CorvaneKeySegmentGetDataType(segment_), CORVANE_DATA_TYPE_LEGACY_BINARY);
  ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0, 4, CORVANE_DATA_TYPE_LEGACY_STRING), 0);
  EXPECT_EQ(Flags() & 0x0104, 0x0000);
  EXPECT_EQ(Bytes()[10], 20);
  EXPECT_EQ(CorvaneKeySegmentGetDataType(segment_), CORVANE_DATA_TYPE_LEGACY_STRING);
  // The code of Char is 0, so this call proves that an extended type really overwrites the
  // leftover 20.
  ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0, 4, CORVANE_DATA_TYPE_CHAR), 0);
  EXPECT_EQ(Flags() & 0x0104, 0x0100);
  EXPECT_EQ(Bytes()[10], 0);
}

TEST_F(KeySegmentTest, SettersChangeOnlyTheirOwnBits) {
  // The starting value has the descending bit 0x0040 set and both null key bits, 0x0008 and
  // 0x0200, clear.
  SetFlags(0xF0F7);  // unrelated bits that must survive
  ASSERT_EQ(CorvaneKeySegmentSetNullKeyMode(segment_, CORVANE_NULL_KEY_MODE_ALL_SEGMENTS), 0);
  EXPECT_EQ(Flags(), 0xF0FF);
  ASSERT_EQ(CorvaneKeySegmentSetNullKeyMode(segment_, CORVANE_NULL_KEY_MODE_ANY_SEGMENTS), 0);
  // Switching the mode must clear 0x0008 as well as set 0x0200: 0xF0FF becomes 0xF2F7.
  EXPECT_EQ(Flags(), 0xF2F7);
  ASSERT_EQ(CorvaneKeySegmentSetNullKeyMode(segment_, CORVANE_NULL_KEY_MODE_NONE), 0);
  EXPECT_EQ(Flags(), 0xF0F7);
  ASSERT_EQ(CorvaneKeySegmentSetDescendingSortOrder(segment_, 0), 0);
  // Only 0x0040 goes away: 0xF0F7 becomes 0xF0B7.
  EXPECT_EQ(Flags(), 0xF0B7);
  // A nonzero value, even a negative one, means descending; it is reduced to the single bit and
  // reads back as 1.
  ASSERT_EQ(CorvaneKeySegmentSetDescendingSortOrder(segment_, -5), 0);
  EXPECT_EQ(Flags(), 0xF0F7);
  EXPECT_EQ(CorvaneKeySegmentGetDescendingSortOrder(segment_), 1);
}

TEST_F(KeySegmentTest, OutOfRangeValuesChangeNothing) {
  ASSERT_EQ(CorvaneKeySegmentSetNullKeyMode(segment_, CORVANE_NULL_KEY_MODE_ANY_SEGMENTS), 0);
  // 255 is the largest value that fits byte 11, where the null value is kept.
  ASSERT_EQ(CorvaneKeySegmentSetNullValue(segment_, 255), 0);
  std::vector<uint8_t> before = Bytes();
  EXPECT_EQ(Bytes()[11], 255);
  for (CorvaneNullKeyMode mode : {3, -1, int32_t{CORVANE_NO_VALUE}}) {
    EXPECT_EQ(CorvaneKeySegmentSetNullKeyMode(segment_, mode), CORVANE_STATUS_INVALID_OPTION);
  }
  EXPECT_EQ(CorvaneKeySegmentSetNullValue(segment_, 256), CORVANE_STATUS_INVALID_OPTION);
  // Cut down to a byte this would be 255, the value already stored, so only the returned status
  // can reveal a missing range check.
  EXPECT_EQ(CorvaneKeySegmentSetNullValue(segment_, 0xFFFFFFFFu), CORVANE_STATUS_INVALID_OPTION);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(CorvaneKeySegmentGetNullValue(segment_), 255);
  EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(segment_), 0);
}

// A flags word and what each of the three enumeration getters must make of it.
struct PatternCase {
  uint16_t flags;
  CorvaneACSMode acs;
  CorvaneDuplicateMode duplicates;
  CorvaneNullKeyMode nullKey;
};

// Flags as an engine reply may hold them; -7 marks a pattern that matches
// no value of the enumeration.
TEST_F(KeySegmentTest, EnumerationGettersReadTheFlagPatterns) {
  // The settings use separate bits: 0x0C20 for the collating sequence, 0x0081 for duplicates and
  // 0x0208 for null keys. The last row, 0x0A88, spoils all of them at once: 0x0800 without 0x0400,
  // 0x0080 without 0x0001, and both null key bits together.
  const PatternCase cases[] = {
      {0x0000, 0, 0, 2},  {0x0C20, 1, 0, 2},  {0x0420, 2, 0, 2},  {0x0400, 3, 0, 2},  {0x0020, 4, 0, 2},
      {0x0800, -7, 0, 2}, {0x0820, -7, 0, 2}, {0x0C00, -7, 0, 2}, {0x0001, 0, 1, 2},  {0x0081, 0, 2, 2},
      {0x0080, 0, -7, 2}, {0x0008, 0, 0, 0},  {0x0200, 0, 0, 1},  {0x0208, 0, 0, -7}, {0x0A88, -7, -7, -7},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.flags);
    SetFlags(c.flags);
    segment_->lastStatusCode = 0;
    EXPECT_EQ(CorvaneKeySegmentGetACSMode(segment_), c.acs);
    EXPECT_EQ(CorvaneKeySegmentGetDuplicateMode(segment_), c.duplicates);
    EXPECT_EQ(CorvaneKeySegmentGetNullKeyMode(segment_), c.nullKey);
    bool unmappable = c.acs == -7 || c.duplicates == -7 || c.nullKey == -7;
    // Checked after all three getters. In the row 0x0800 the first getter fails and the other two
    // succeed, so this also proves that a successful getter does not clear a stored error.
    EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(segment_), unmappable ? CORVANE_STATUS_INVALID_OPTION : 0);
  }
}

TEST_F(KeySegmentTest, UnmappableDuplicatePatternLeavesTheOtherGettersWorking) {
  ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 9, 3, CORVANE_DATA_TYPE_DATE), 0);
  // Adds 0x0080 without 0x0001, a pair that matches no duplicate mode, and keeps the flags that
  // SetField wrote for Date.
  SetFlags(Flags() | 0x0080);
  EXPECT_EQ(CorvaneKeySegmentGetDuplicateMode(segment_), CORVANE_NO_VALUE);
  EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(segment_), CORVANE_STATUS_INVALID_OPTION);
  EXPECT_EQ(CorvaneKeySegmentGetOffset(segment_), 9);
  EXPECT_EQ(CorvaneKeySegmentGetDataType(segment_), CORVANE_DATA_TYPE_DATE);
  EXPECT_EQ(CorvaneKeySegmentGetACSMode(segment_), CORVANE_ACS_MODE_NONE);
}

TEST_F(KeySegmentTest, ExtendedTypeCodeWithoutADataTypeIsUnmappable) {
  // Values that fall into the gaps between the engine codes accepted by SetField.
  for (uint8_t code : std::initializer_list<uint8_t>{12, 13, 16, 21, 24, 28, 254}) {
    SCOPED_TRACE(code);
    segment_->lastStatusCode = 0;
    // The extended flag must be set, or the getter would not consult the code byte.
    SetFlags(0x0100);
    segment_->specification[10] = code;
    EXPECT_EQ(CorvaneKeySegmentGetDataType(segment_), CORVANE_NO_VALUE);
    EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(segment_), CORVANE_STATUS_INVALID_OPTION);
  }
  // Without the extended flag the code byte is not looked at.
  SetFlags(0x0004);
  EXPECT_EQ(CorvaneKeySegmentGetDataType(segment_), CORVANE_DATA_TYPE_LEGACY_BINARY);
}

TEST_F(KeySegmentTest, ReplyFieldsReadUnsignedFromTheirBytes) {
  // The flags 0x0052 combine descending 0x0040, continuation 0x0010 and modifiable 0x0002. Bytes 6
  // to 9 hold the unique value count, byte 11 the null value, byte 14 the index and byte 15 the
  // sequence number.
  const uint8_t reply[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0x52, 0x00, 0xFF, 0xFF,
                             0xFF, 0xFF, 0x00, 0xEE, 0x00, 0x00, 0xC8, 0xF0};
  std::memcpy(segment_->specification, reply, 16);
  // Position 0xFFFF is 65535, minus 1 for the offset. A signed 16-bit read would give a negative
  // number instead.
  EXPECT_EQ(CorvaneKeySegmentGetOffset(segment_), 65534);
  EXPECT_EQ(CorvaneKeySegmentGetLength(segment_), 65535);
  // Four 0xFF bytes exceed the range of a signed 32-bit integer, hence the 64-bit result.
  EXPECT_EQ(CorvaneKeySegmentGetUniqueValueCount(segment_), 4294967295LL);
  EXPECT_EQ(CorvaneKeySegmentGetNullValue(segment_), 0xEE);
  EXPECT_EQ(CorvaneKeySegmentGetIndex(segment_), 200);
  EXPECT_EQ(CorvaneKeySegmentGetACSNumber(segment_), 0xF0);
  EXPECT_EQ(CorvaneKeySegmentGetKeyContinues(segment_), 1);
  EXPECT_EQ(CorvaneKeySegmentGetModifiable(segment_), 1);
  EXPECT_EQ(CorvaneKeySegmentGetDescendingSortOrder(segment_), 1);
}

TEST_F(KeySegmentTest, NullSegmentIsRefusedByEveryFunction) {
  EXPECT_EQ(CorvaneKeySegmentSetField(nullptr, 0, 1, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneKeySegmentSetNullKeyMode(nullptr, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneKeySegmentSetNullValue(nullptr, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneKeySegmentSetDescendingSortOrder(nullptr, 1), CORVANE_STATUS_INVALID_POINTER);
  // Numeric getters answer null with -1. For the offset this is also what a new segment returns,
  // so -1 alone does not tell the two apart.
  EXPECT_EQ(CorvaneKeySegmentGetOffset(nullptr), -1);
  EXPECT_EQ(CorvaneKeySegmentGetLength(nullptr), -1);
  EXPECT_EQ(CorvaneKeySegmentGetNullValue(nullptr), -1);
  EXPECT_EQ(CorvaneKeySegmentGetACSNumber(nullptr), -1);
  EXPECT_EQ(CorvaneKeySegmentGetDescendingSortOrder(nullptr), -1);
  EXPECT_EQ(CorvaneKeySegmentGetKeyContinues(nullptr), -1);
  EXPECT_EQ(CorvaneKeySegmentGetModifiable(nullptr), -1);
  EXPECT_EQ(CorvaneKeySegmentGetUniqueValueCount(nullptr), int64_t{-1});
  // The index getter answers with CORVANE_NO_VALUE, as the enumeration getters do, and not with
  // -1, which the index attributes accept as an index number.
  EXPECT_EQ(CorvaneKeySegmentGetIndex(nullptr), CORVANE_NO_VALUE);
  // With no segment to read from, the status getter returns the error itself.
  EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(nullptr), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneKeySegmentGetACSMode(nullptr), CORVANE_NO_VALUE);
  EXPECT_EQ(CorvaneKeySegmentGetDuplicateMode(nullptr), CORVANE_NO_VALUE);
  EXPECT_EQ(CorvaneKeySegmentGetNullKeyMode(nullptr), CORVANE_NO_VALUE);
  EXPECT_EQ(CorvaneKeySegmentGetDataType(nullptr), CORVANE_NO_VALUE);
}

}  // namespace
}  // namespace corvane::testing
