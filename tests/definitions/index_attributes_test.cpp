/*
 * Runs the index attributes object through its C setters and through BuildKeySpecifications, which
 * turns it into the bytes and key number of a create request. Tests add key segments and
 * index-wide settings, build into a buffer and read the result at fixed offsets: 16 bytes per
 * segment, then a 265-byte collation block when the sequence is named or user defined. The fixture
 * holds one attributes object and one segment that is refilled before each addition. Refusals are
 * checked by the returned status and often also by the state that must stay as it was.
 */
#include "definitions/index_attributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "definitions/key_segment.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

// One signature byte plus 264 bytes of content. A user-defined sequence fills it exactly: 1 + 8
// name bytes + 256 table bytes = 265.
constexpr size_t kBlockSize = 265;

class IndexAttributesTest : public EngineTest {
 protected:
  // The base fixture is set up first and torn down last, so both handles live entirely within its
  // lifetime.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&attributes_), 0);
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment_), 0);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp. Both free functions accept
    // null, so a handle that was never allocated does no harm here.
    CorvaneKeySegmentFree(segment_);
    CorvaneIndexAttributesFree(attributes_);
    EngineTest::TearDown();
  }
  // Adds a segment at `offset` of 4 bytes with the given raw flags.
  void AddSegment(uint32_t offset, uint16_t flags = 0) {
    // SetField has to come first because it writes the flags word itself; the two assignments
    // below then replace that word completely.
    ASSERT_EQ(CorvaneKeySegmentSetField(segment_, offset, 4, CORVANE_DATA_TYPE_INTEGER), 0);
    // Stored low byte first. 0x0100 marks an extended data type and must stay set for Integer, so
    // flags 0x0C40 become 0x0D40: 0x40 in byte 4 and 0x0D in byte 5.
    segment_->specification[4] = static_cast<uint8_t>(flags | 0x0100);
    segment_->specification[5] = static_cast<uint8_t>((flags | 0x0100) >> 8);
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(attributes_, segment_), 0);
  }
  // Outcome of one build, with the output cut to the length the builder reported so that whole
  // vectors can be compared.
  struct Built {
    CorvaneStatusCode status;
    int32_t length;
    int32_t keyNumber;
    std::vector<uint8_t> bytes;
  };
  // The buffer keeps its full 61440 bytes whatever capacity is passed. A small capacity therefore
  // tests the builder's own limit check and not the size of the vector.
  Built Build(int32_t capacity = 61440) {
    // The 0xCC filler makes a byte that the builder counts but never writes stand out in a
    // comparison with expected zeros.
    std::vector<uint8_t> output(61440, 0xCC);
    // No test expects key number -99, so it shows up if the builder fails to store one. The length
    // starts at 0, which gives an empty vector when a failed build leaves it alone.
    Built built{0, 0, -99, {}};
    built.status = BuildKeySpecifications(attributes_, output.data(), capacity, &built.length, &built.keyNumber);
    output.resize(static_cast<size_t>(built.length));
    built.bytes = output;
    return built;
  }
  // Returns a copy, so a snapshot taken before a refused call stays fixed while the attributes may
  // change.
  std::vector<uint8_t> Block() const { return {attributes_->collation, attributes_->collation + kBlockSize}; }
  CorvaneIndexAttributes* attributes_ = nullptr;
  CorvaneKeySegment* segment_ = nullptr;
};

// An untouched object builds successfully to zero bytes. Its key number is 0, which differs from
// the -1 obtained after explicitly setting index -1.
TEST_F(IndexAttributesTest, NewAttributesBuildNothingWithKeyNumberZero) {
  EXPECT_EQ(attributes_->modifiable, 1);
  EXPECT_EQ(attributes_->segmentCount, 0);
  EXPECT_EQ(attributes_->acsMode, CORVANE_ACS_MODE_NONE);
  Built built = Build();
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.length, 0);
  EXPECT_EQ(built.keyNumber, 0);
}

TEST_F(IndexAttributesTest, AllocationRefusesANullPlaceAndReportsExhaustedMemory) {
  EXPECT_EQ(CorvaneIndexAttributesAllocate(nullptr), CORVANE_STATUS_INVALID_POINTER);
  // Starts as a non-null alias, so the null check below proves that a failed allocation clears the
  // caller's pointer. The fixture's own member still holds the object and frees it.
  CorvaneIndexAttributes* attributes = attributes_;
  FailAllocation(1);
  EXPECT_EQ(CorvaneIndexAttributesAllocate(&attributes), CORVANE_STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(attributes, nullptr);
  EXPECT_EQ(CorvaneIndexAttributesFree(nullptr), 0);
}

TEST_F(IndexAttributesTest, EverySegmentButTheLastContinuesTheKey) {
  AddSegment(0);
  AddSegment(10);
  AddSegment(20);
  Built built = Build();
  ASSERT_EQ(built.length, 48);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Positions are stored counting from 1, so offsets 0, 10 and 20 appear as 1, 11 and 21 at the
    // start of each 16-byte specification.
    EXPECT_EQ(GetU16(built.bytes, 16 * i), 10 * i + 1);
    // 0x0010 is the continuation flag. It ties a segment to the next one, so segments 0 and 1
    // carry it and segment 2 does not.
    EXPECT_EQ((GetU16(built.bytes, 16 * i + 4) & 0x0010) != 0, i < 2);
  }
  // The caller's segment is copied, not changed.
  EXPECT_EQ(CorvaneKeySegmentGetKeyContinues(segment_), 0);
}

// The builder sets the continuation flag on earlier segments but does not clear it on the last
// one. A flag that the caller put there survives, even when the segment is alone.
TEST_F(IndexAttributesTest, AddedSegmentKeepsItsOwnContinuationFlag) {
  AddSegment(0, 0x0010);
  Built built = Build();
  ASSERT_EQ(built.length, 16);
  EXPECT_NE(GetU16(built.bytes, 4) & 0x0010, 0);
}

TEST_F(IndexAttributesTest, The421stSegmentIsRefusedAndChangesNothing) {
  for (int i = 0; i < 420; ++i) AddSegment(static_cast<uint32_t>(i));
  // Snapshot of all 420 * 16 = 6720 specification bytes, taken before the refused call so that a
  // partial write anywhere in them would be noticed.
  std::vector<uint8_t> before(attributes_->keySpecifications, attributes_->keySpecifications + 420 * 16);
  // Reaching the fixed limit is reported with the out-of-memory status although no allocation was
  // made to fail. The status is only returned; lastStatusCode stays 0.
  EXPECT_EQ(CorvaneIndexAttributesAddKeySegment(attributes_, segment_), CORVANE_STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(attributes_->segmentCount, 420);
  EXPECT_EQ(std::vector<uint8_t>(attributes_->keySpecifications, attributes_->keySpecifications + 420 * 16), before);
  EXPECT_EQ(attributes_->lastStatusCode, 0);
  // 420 specifications and a block fit a create request easily.
  ASSERT_EQ(CorvaneIndexAttributesSetACSName(attributes_, "NAME"), 0);
  // 6720 bytes of specifications plus the 265-byte block make 6985, far below the capacity of
  // 61424.
  Built built = Build(61424);
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.length, 420 * 16 + 265);
}

TEST_F(IndexAttributesTest, IndexWideSettingsAreAppliedToEverySegment) {
  AddSegment(0, 0x0C00 | 0x0040);  // stray collation bits; descending is its own
  AddSegment(8);
  // These three calls come after the segments were added, so the settings must reach segments that
  // are already stored.
  ASSERT_EQ(CorvaneIndexAttributesSetDuplicateMode(attributes_, 2), 0);
  ASSERT_EQ(CorvaneIndexAttributesSetModifiable(attributes_, 0), 0);
  ASSERT_EQ(CorvaneIndexAttributesSetACSNumber(attributes_, 7), 0);
  Built first = Build();
  ASSERT_EQ(first.length, 32);
  for (int i = 0; i < 2; ++i) {
    uint16_t flags = GetU16(first.bytes, 16 * i + 4);
    // Duplicate mode 2 is the pair 0x0001 and 0x0080; mode 1 would set 0x0001 alone.
    EXPECT_EQ(flags & 0x0081, 0x0081);
    // 0x0C20 masks the collation bits. A numbered sequence is 0x0420, so the stray 0x0800 of the
    // first segment has to be cleared and not merely combined with the new pattern.
    EXPECT_EQ(flags & 0x0C20, 0x0420);
    // 0x0002 is the modifiable flag, which is on by default and was switched off above.
    EXPECT_EQ(flags & 0x0002, 0);
    // The last byte of each specification holds the collating sequence number.
    EXPECT_EQ(first.bytes[16 * i + 15], 7);
  }
  // Sort order belongs to the single segment: byte 4 starts the flags of the first specification,
  // byte 20 (16 + 4) those of the second, and only the first was added as descending.
  EXPECT_NE(GetU16(first.bytes, 4) & 0x0040, 0);
  EXPECT_EQ(GetU16(first.bytes, 20) & 0x0040, 0);
  // The settings stay applied; a second build gives the same bytes.
  Built second = Build();
  EXPECT_EQ(second.bytes, first.bytes);
}

// One way to choose a collating sequence and what it must leave in each segment: the bits under
// mask 0x0C20 and the number in byte 15. A signature of 0 means that no block follows the
// specifications.
struct ACSCase {
  const char* name;
  std::function<CorvaneStatusCode(CorvaneIndexAttributes*)> set;
  uint16_t flags;
  uint8_t number;
  uint8_t signature;
};

TEST_F(IndexAttributesTest, EachCollatingSequenceGivesItsFlagsAndBlock) {
  // Static storage lets the lambdas below use the table without capturing it. Entries after the
  // third are zero.
  static const uint8_t table[256] = {1, 2, 3};
  const ACSCase cases[] = {
      {"none", [](auto* a) { return CorvaneIndexAttributesSetACSMode(a, 0); }, 0x0000, 0, 0},
      {"named", [](auto* a) { return CorvaneIndexAttributesSetACSName(a, "UPPER"); }, 0x0C20, 0, 0xAE},
      {"user defined", [](auto* a) { return CorvaneIndexAttributesSetACSUserDefined(a, "MINE", table, 256); }, 0x0C20,
       0, 0xAC},
      {"numbered", [](auto* a) { return CorvaneIndexAttributesSetACSNumber(a, 255); }, 0x0420, 255, 0},
      {"case insensitive", [](auto* a) { return CorvaneIndexAttributesSetACSMode(a, 3); }, 0x0400, 0, 0},
      {"default", [](auto* a) { return CorvaneIndexAttributesSetACSMode(a, 4); }, 0x0020, 0, 0},
  };
  AddSegment(0);
  AddSegment(4);
  for (const ACSCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Start from a named sequence built into the segments: each setter must
    // replace all of it.
    ASSERT_EQ(CorvaneIndexAttributesSetACSName(attributes_, "FIRST"), 0);
    ASSERT_EQ(Build().status, 0);
    ASSERT_EQ(c.set(attributes_), 0);
    Built built = Build();
    ASSERT_EQ(built.status, 0);
    // Two specifications take 32 bytes, and a named or user-defined sequence adds its block for
    // 297. The other modes must also drop the block left by the "FIRST" sequence.
    EXPECT_EQ(built.length, c.signature != 0 ? 32 + 265 : 32);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(GetU16(built.bytes, 16 * i + 4) & 0x0C20, c.flags);
      EXPECT_EQ(built.bytes[16 * i + 15], c.number);
    }
    if (c.signature != 0) {
      // The block starts right behind the last specification, here at byte 32, and is a
      // byte-for-byte copy of the one kept in the attributes.
      EXPECT_EQ(std::vector<uint8_t>(built.bytes.begin() + 32, built.bytes.end()), Block());
      EXPECT_EQ(built.bytes[32], c.signature);
    }
  }
}

TEST_F(IndexAttributesTest, NamedSequenceTakesSixteenCharactersWithoutTerminator) {
  ASSERT_EQ(CorvaneIndexAttributesSetACSName(attributes_, "ABCDEFGHIJKLMNOP"), 0);
  std::vector<uint8_t> expected(kBlockSize, 0);
  expected[0] = 0xAE;
  // The name fills bytes 1 to 16 with no terminator after it; from byte 17 on the block stays
  // zero.
  std::memcpy(&expected[1], "ABCDEFGHIJKLMNOP", 16);
  EXPECT_EQ(Block(), expected);
  EXPECT_EQ(attributes_->acsMode, CORVANE_ACS_MODE_NAMED);
  EXPECT_EQ(attributes_->acsNumber, 0);

  // Seventeen characters are one too many. The call must fail before it touches the block, so the
  // previous name is still complete.
  EXPECT_EQ(CorvaneIndexAttributesSetACSName(attributes_, "ABCDEFGHIJKLMNOPQ"), CORVANE_STATUS_DATA_LENGTH_ERROR);
  EXPECT_EQ(Block(), expected);
  // A shorter name leaves nothing of the longer one behind.
  ASSERT_EQ(CorvaneIndexAttributesSetACSName(attributes_, "XY"), 0);
  expected.assign(kBlockSize, 0);
  expected[0] = 0xAE;
  expected[1] = 'X';
  expected[2] = 'Y';
  EXPECT_EQ(Block(), expected);
  // Length errors are only returned. Null pointer errors, in contrast, are also stored in
  // lastStatusCode.
  EXPECT_EQ(attributes_->lastStatusCode, 0);
}

TEST_F(IndexAttributesTest, UserDefinedSequenceCarriesNameAndTable) {
  uint8_t table[256];
  // A descending table gives each position its own value, so a shifted or truncated copy cannot
  // compare equal.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  ASSERT_EQ(CorvaneIndexAttributesSetACSUserDefined(attributes_, "ABCDEFGH", table, 256), 0);
  std::vector<uint8_t> expected(kBlockSize, 0);
  expected[0] = 0xAC;
  std::memcpy(&expected[1], "ABCDEFGH", 8);
  // The table starts at 9, after the signature and the 8-byte name field, and ends exactly at the
  // end of the block: 9 + 256 = 265.
  std::memcpy(&expected[9], table, 256);
  EXPECT_EQ(Block(), expected);
  // User-defined sequences report the same mode as named ones. Only the signature byte, 0xAC
  // against 0xAE, tells them apart.
  EXPECT_EQ(attributes_->acsMode, CORVANE_ACS_MODE_NAMED);

  // The length must be exactly 256; the values cover one less, one more, zero and a negative
  // number.
  for (int32_t length : {255, 257, 0, -256}) {
    EXPECT_EQ(CorvaneIndexAttributesSetACSUserDefined(attributes_, "A", table, length),
              CORVANE_STATUS_DATA_LENGTH_ERROR);
  }
  // Nine characters do not fit the 8-byte name field, although a named sequence would accept them.
  EXPECT_EQ(CorvaneIndexAttributesSetACSUserDefined(attributes_, "ABCDEFGHI", table, 256),
            CORVANE_STATUS_DATA_LENGTH_ERROR);
  EXPECT_EQ(Block(), expected);
  EXPECT_EQ(attributes_->lastStatusCode, 0);
}

TEST_F(IndexAttributesTest, ACSModeSetterTakesOnlyModesWithoutNameOrNumber) {
  ASSERT_EQ(CorvaneIndexAttributesSetACSName(attributes_, "KEEP"), 0);
  std::vector<uint8_t> before = Block();
  // Modes 1 and 2 exist, but they need a name or a number and so must go through their own
  // setters. The other values are no modes at all. The int32_t cast gives the list a single
  // element type.
  for (CorvaneACSMode mode : {1, 2, 5, -1, int32_t{CORVANE_NO_VALUE}}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(CorvaneIndexAttributesSetACSMode(attributes_, mode), CORVANE_STATUS_INVALID_OPTION);
  }
  EXPECT_EQ(Block(), before);
  EXPECT_EQ(attributes_->acsMode, CORVANE_ACS_MODE_NAMED);
  // A number is set first so that the switch to mode 3 has something to clear.
  ASSERT_EQ(CorvaneIndexAttributesSetACSNumber(attributes_, 9), 0);
  ASSERT_EQ(CorvaneIndexAttributesSetACSMode(attributes_, 3), 0);
  EXPECT_EQ(attributes_->acsNumber, 0);
}

TEST_F(IndexAttributesTest, NumberAfterNameEmptiesTheBlock) {
  ASSERT_EQ(CorvaneIndexAttributesSetACSName(attributes_, "UPPER"), 0);
  ASSERT_EQ(CorvaneIndexAttributesSetACSNumber(attributes_, 5), 0);
  EXPECT_EQ(Block(), std::vector<uint8_t>(kBlockSize, 0));
  EXPECT_EQ(attributes_->acsMode, CORVANE_ACS_MODE_NUMBERED);
  EXPECT_EQ(attributes_->acsNumber, 5);
  // The number has one byte in a specification, so 255 is the largest accepted value and 256 must
  // leave the stored 5 alone.
  EXPECT_EQ(CorvaneIndexAttributesSetACSNumber(attributes_, 256), CORVANE_STATUS_INVALID_OPTION);
  EXPECT_EQ(attributes_->acsNumber, 5);
}

TEST_F(IndexAttributesTest, IndexNumberSetsBit0x80InTheKeyNumber) {
  // Accepted numbers get 0x80 added, as in 3 + 128 = 131, while -1 passes through unchanged. The
  // rows share one attributes object and depend on their order: those after -1 are refused and
  // therefore still build with -1.
  const struct {
    CorvaneIndex index;
    CorvaneStatusCode status;
    int32_t keyNumber;
  } cases[] = {{3, 0, 131},
               {0, 0, 128},
               {118, 0, 246},
               {125, 0, 253},
               {-1, 0, -1},
               {119, CORVANE_STATUS_INVALID_OPTION, -1},
               {124, CORVANE_STATUS_INVALID_OPTION, -1},
               {126, CORVANE_STATUS_INVALID_OPTION, -1},
               {-2, CORVANE_STATUS_INVALID_OPTION, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(CorvaneIndexAttributesSetIndex(attributes_, c.index), c.status);
    // A refused number keeps the one set before.
    EXPECT_EQ(Build().keyNumber, c.keyNumber);
  }
}

TEST_F(IndexAttributesTest, DuplicateModeOutsideItsRangeIsRefused) {
  ASSERT_EQ(CorvaneIndexAttributesSetDuplicateMode(attributes_, 1), 0);
  for (CorvaneDuplicateMode mode : {3, -1, int32_t{CORVANE_NO_VALUE}}) {
    EXPECT_EQ(CorvaneIndexAttributesSetDuplicateMode(attributes_, mode), CORVANE_STATUS_INVALID_OPTION);
  }
  EXPECT_EQ(attributes_->duplicateMode, 1);
  // The segment arrives with 0x0080 alone, so the build must both set 0x0001 and clear 0x0080 to
  // express duplicate mode 1.
  AddSegment(0, 0x0080);
  Built built = Build();
  EXPECT_EQ(GetU16(built.bytes, 4) & 0x0081, 0x0001);
}

TEST_F(IndexAttributesTest, BuildStopsAtTheCapacity) {
  AddSegment(0);
  AddSegment(4);
  // Two specifications need 32 bytes: 31 fails and 32 is just enough.
  EXPECT_EQ(Build(31).status, CORVANE_STATUS_DATA_LENGTH_ERROR);
  EXPECT_EQ(Build(32).status, 0);
  ASSERT_EQ(CorvaneIndexAttributesSetACSName(attributes_, "UPPER"), 0);
  // The block counts against the capacity too, so 296 is one byte short of the required 297.
  EXPECT_EQ(Build(32 + 264).status, CORVANE_STATUS_DATA_LENGTH_ERROR);
  EXPECT_EQ(Build(32 + 265).status, 0);
}

TEST_F(IndexAttributesTest, CorruptSettingsEndTheBuild) {
  AddSegment(0);
  // The fields are written directly because the setters refuse such values. Each one is put back
  // before the next is spoiled, so a failure can only come from the field under test.
  attributes_->duplicateMode = 3;
  EXPECT_EQ(Build().status, CORVANE_STATUS_INVALID_OPTION);
  attributes_->duplicateMode = 0;
  attributes_->acsMode = 5;
  EXPECT_EQ(Build().status, CORVANE_STATUS_INVALID_OPTION);
  attributes_->acsMode = 0;
  attributes_->acsNumber = 256;
  EXPECT_EQ(Build().status, CORVANE_STATUS_INVALID_OPTION);
}

TEST_F(IndexAttributesTest, NullPointersAreRefusedAndStoredOnlyInTheAttributes) {
  EXPECT_EQ(CorvaneIndexAttributesAddKeySegment(attributes_, nullptr), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(attributes_->lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
  // Cleared after each check; otherwise the next assertion would pass on the status stored by the
  // previous call.
  attributes_->lastStatusCode = 0;
  EXPECT_EQ(CorvaneIndexAttributesSetACSName(attributes_, nullptr), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(attributes_->lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
  attributes_->lastStatusCode = 0;
  uint8_t table[256] = {};
  EXPECT_EQ(CorvaneIndexAttributesSetACSUserDefined(attributes_, "A", nullptr, 256), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(attributes_->lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
  attributes_->lastStatusCode = 0;
  EXPECT_EQ(CorvaneIndexAttributesSetACSUserDefined(attributes_, nullptr, table, 256), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(attributes_->lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
  // None of the refused calls may have added a segment or begun to fill the block.
  EXPECT_EQ(attributes_->segmentCount, 0);
  EXPECT_EQ(Block(), std::vector<uint8_t>(kBlockSize, 0));

  // Without an attributes object there is nowhere to store a status, so the return value is the
  // only report.
  EXPECT_EQ(CorvaneIndexAttributesAddKeySegment(nullptr, segment_), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneIndexAttributesSetACSMode(nullptr, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneIndexAttributesSetACSName(nullptr, "A"), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneIndexAttributesSetACSNumber(nullptr, 1), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneIndexAttributesSetACSUserDefined(nullptr, "A", table, 256), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneIndexAttributesSetDuplicateMode(nullptr, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneIndexAttributesSetIndex(nullptr, 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneIndexAttributesSetModifiable(nullptr, 0), CORVANE_STATUS_INVALID_POINTER);
}

}  // namespace
}  // namespace corvane::testing
