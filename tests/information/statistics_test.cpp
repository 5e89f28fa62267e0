/*
 * Checks the accessors of the stat, segment and system index replies, and the two lookups that
 * have to walk variable data: key segments and segment file names. Simple fields are table rows
 * for the fixture's shared checks. For the walks, small helper classes build a reply in info_
 * first: key specifications of 16 bytes whose flags say where an index ends, or file names each
 * preceded by a 32-bit length. The tests then ask for entries by number, counted from 1, and cover
 * the last valid entry, the first one past it and data that runs beyond the reply. A status of
 * 2002 marks a bad number or size, 2007 a null pointer and 22 a reply that is too short for what
 * it claims.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "definitions/key_segment.h"
#include "information/information_fixture.h"

namespace corvane::testing {
namespace {

using StatisticsTest = InformationTest;

// Widths matter here because small fields lie close together: the index count is the single byte
// at +4, directly before the file version at +5. It must read 0xF1 = 241 and take in nothing of
// its neighbour.
TEST_F(StatisticsTest, NumberAccessorsReadTheirFieldWidenedWithZeros) {
  CheckNumbers({
      {"FixedRecordLength", Widened<CorvaneFileInformationGetFixedRecordLength>, kStatAt + 0, 2, kRead16, -1},
      {"IndexCount", Widened<CorvaneFileInformationGetIndexCount>, kStatAt + 4, 1, kRead8, -1},
      {"RecordCount", Widened<CorvaneFileInformationGetRecordCount>, kStatAt + 6, 4, kRead32Widened, -1},
      {"UnusedDuplicatePointerCount", Widened<CorvaneFileInformationGetUnusedDuplicatePointerCount>, kStatAt + 12, 1,
       kRead8, -1},
      {"UnusedPageCount", Widened<CorvaneFileInformationGetUnusedPageCount>, kStatAt + 14, 2, kRead16, -1},
      {"LogIndex", Widened<CorvaneFileInformationGetLogIndex>, kSystemIndexAt + 3, 1, kRead8, -7},
      {"SystemIndexSize", Widened<CorvaneFileInformationGetSystemIndexSize>, kSystemIndexAt + 4, 2, kRead16, -1},
      {"SystemIndexVersion", Widened<CorvaneFileInformationGetSystemIndexVersion>, kSystemIndexAt + 6, 2, kRead16, -1},
  });
}

// The first four rows are single bits of the 16-bit flag word at +10. The mask 0xFF on the others
// means that the whole byte is the flag: each of its eight bits alone must read as 1, not as the
// raw value, and only a zero byte reads as 0.
TEST_F(StatisticsTest, FlagAccessorsTestTheirBit) {
  CheckFlags({
      {"PagePreallocation", Widened<CorvaneFileInformationGetPagePreallocation>, kStatAt + 10, 2, 0x0004},
      {"KeyOnly", Widened<CorvaneFileInformationGetKeyOnly>, kStatAt + 10, 2, 0x0010},
      {"BalancedIndexes", Widened<CorvaneFileInformationGetBalancedIndexes>, kStatAt + 10, 2, 0x0020},
      {"PageCompression", Widened<CorvaneFileInformationGetPageCompression>, kStatAt + 10, 2, 0x2000},
      {"Segmented", Widened<CorvaneFileInformationGetSegmented>, kStatKeyAt, 1, 0xFF},
      {"SystemIndexPresent", Widened<CorvaneFileInformationGetSystemIndexPresent>, kSystemIndexAt + 0, 1, 0xFF},
      {"SystemIndexUsed", Widened<CorvaneFileInformationGetSystemIndexUsed>, kSystemIndexAt + 1, 1, 0xFF},
      {"Loggable", Widened<CorvaneFileInformationGetLoggable>, kSystemIndexAt + 2, 1, 0xFF},
  });
}

// -1 is the result for a null object, so a full 32-bit count has to come back in a wider type as a
// positive number.
TEST_F(StatisticsTest, RecordCountWithAllBitsSetIsNotMinusOne) {
  Put(kStatAt + 6, 4, 0xFFFFFFFFu);
  EXPECT_EQ(CorvaneFileInformationGetRecordCount(info_), 4294967295LL);
}

// A total of 0 gives 0 and not -1, which would look like the null result. The total is taken as
// signed: 0xFFFFFFFF is -1, and less one that is -2.
TEST_F(StatisticsTest, SegmentCountIsTheTotalLessOne) {
  const struct {
    uint32_t total;
    int32_t count;
  } cases[] = {{0, 0}, {1, 0}, {3, 2}, {0xFFFFFFFFu, -2}};
  for (const auto& c : cases) {
    Put(kSegmentsAt, 4, c.total);
    EXPECT_EQ(CorvaneFileInformationGetSegmentCount(info_), c.count) << c.total;
  }
  EXPECT_EQ(CorvaneFileInformationGetSegmentCount(nullptr), -1);
}

// Four of the enumerations below take their bits from this one word, each with its own mask.
constexpr size_t kFlagsAt = kStatAt + 10;

// Rows such as 0xFF3F, 0xFFF5, 0xEDFF and 0xF7FE set every bit except those the accessor looks at,
// so they show both the value for "none set" and that foreign bits are ignored. Some values need
// two bits: 0x0800 is valid only together with 0x0001, and 0x1000 only together with 0x0200. For
// compression it is the other way round, as 0x0002 and 0x0008 exclude each other.
TEST_F(StatisticsTest, EnumerationAccessorsMapEnginePatterns) {
  auto pageSize = CorvaneFileInformationGetPageSize;
  auto version = CorvaneFileInformationGetFileVersion;
  auto freeSpace = CorvaneFileInformationGetFreeSpaceThreshold;
  auto compression = CorvaneFileInformationGetRecordCompressionMode;
  auto systemData = CorvaneFileInformationGetSystemDataMode;
  auto variable = CorvaneFileInformationGetVariableLengthRecordsMode;
  CheckEnumerations({
      {"PageSize", pageSize, kStatAt + 2, 2, 512, 0},
      {"PageSize", pageSize, kStatAt + 2, 2, 1024, 1},
      {"PageSize", pageSize, kStatAt + 2, 2, 1536, 2},
      {"PageSize", pageSize, kStatAt + 2, 2, 2048, 3},
      {"PageSize", pageSize, kStatAt + 2, 2, 3072, 4},
      {"PageSize", pageSize, kStatAt + 2, 2, 3584, 5},
      {"PageSize", pageSize, kStatAt + 2, 2, 4096, 6},
      {"PageSize", pageSize, kStatAt + 2, 2, 8192, 7},
      {"PageSize", pageSize, kStatAt + 2, 2, 16384, 8},
      {"PageSize", pageSize, kStatAt + 2, 2, 600, -7},
      {"PageSize", pageSize, kStatAt + 2, 2, 0, -7},
      {"FileVersion", version, kStatAt + 5, 1, 0x60, 0},
      {"FileVersion", version, kStatAt + 5, 1, 0x61, 1},
      {"FileVersion", version, kStatAt + 5, 1, 0x70, 2},
      {"FileVersion", version, kStatAt + 5, 1, 0x80, 3},
      {"FileVersion", version, kStatAt + 5, 1, 0x90, 4},
      {"FileVersion", version, kStatAt + 5, 1, 0x95, 5},
      {"FileVersion", version, kStatAt + 5, 1, 0x00, 6},
      {"FileVersion", version, kStatAt + 5, 1, 0x62, -7},
      {"FreeSpaceThreshold", freeSpace, kFlagsAt, 2, 0x0040, 0},
      {"FreeSpaceThreshold", freeSpace, kFlagsAt, 2, 0x0080, 1},
      {"FreeSpaceThreshold", freeSpace, kFlagsAt, 2, 0x00C0, 2},
      {"FreeSpaceThreshold", freeSpace, kFlagsAt, 2, 0xFF3F, 3},
      {"RecordCompressionMode", compression, kFlagsAt, 2, 0xFFF5, 0},
      {"RecordCompressionMode", compression, kFlagsAt, 2, 0x0002, 1},
      {"RecordCompressionMode", compression, kFlagsAt, 2, 0x0008, 2},
      {"RecordCompressionMode", compression, kFlagsAt, 2, 0x000A, -7},
      {"SystemDataMode", systemData, kFlagsAt, 2, 0x0200, 0},
      {"SystemDataMode", systemData, kFlagsAt, 2, 0x1200, 1},
      {"SystemDataMode", systemData, kFlagsAt, 2, 0xEDFF, 2},
      {"SystemDataMode", systemData, kFlagsAt, 2, 0x1000, -7},
      {"VariableLengthRecordsMode", variable, kFlagsAt, 2, 0xF7FE, 0},
      {"VariableLengthRecordsMode", variable, kFlagsAt, 2, 0x0001, 1},
      {"VariableLengthRecordsMode", variable, kFlagsAt, 2, 0x0801, 2},
      {"VariableLengthRecordsMode", variable, kFlagsAt, 2, 0x0800, -7},
  });
}

// Zero is a valid pattern for the accessors called here except the page size, which has no entry
// for 0. That call comes last because it stores 2002, and the check that the status is still 0 has
// to run before it.
TEST_F(StatisticsTest, FreshObjectReadsAsZeroReplies) {
  EXPECT_EQ(CorvaneFileInformationGetLastStatusCode(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetRecordCount(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetIndexCount(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetSegmentCount(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetSegmented(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetFileVersion(info_), CORVANE_FILE_VERSION_DEFAULT);
  EXPECT_EQ(CorvaneFileInformationGetFreeSpaceThreshold(info_), CORVANE_FREE_SPACE_THRESHOLD_DEFAULT);
  EXPECT_EQ(CorvaneFileInformationGetRecordCompressionMode(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetSystemDataMode(info_), CORVANE_SYSTEM_DATA_MODE_DEFAULT);
  EXPECT_EQ(CorvaneFileInformationGetVariableLengthRecordsMode(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetOwnerMode(info_), CORVANE_OWNER_MODE_NONE);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerExplicitLockMode(info_), CORVANE_LOCK_MODE_NONE);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerPageLockType(info_), CORVANE_PAGE_LOCK_TYPE_NONE);
  EXPECT_EQ(CorvaneFileInformationGetSecurityPermissionNoRights(info_), 1);
  EXPECT_EQ(CorvaneFileInformationGetLastStatusCode(info_), 0);
  char name[64];
  EXPECT_EQ(CorvaneFileInformationGetGatewayName(info_, name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(CorvaneFileInformationGetPageSize(info_), CORVANE_NO_VALUE);
  EXPECT_EQ(CorvaneFileInformationGetLastStatusCode(info_), 2002);
}

// ---------------------------------------------------------------------------
// Key segments across the indexes of the stat reply.

class KeySegmentWalkTest : public InformationTest {
 protected:
  // Writes key specification `number` (from 1): every byte is `fill` (the
  // number by default), except the flags, which carry key-continues unless
  // that key specification ends its index.
  void PutSpecification(int number, bool endsIndex, int fill = 0) {
    const size_t at = SpecificationAt(number);
    std::memset(Bytes() + at, fill != 0 ? fill : number, 16);
    // Written after the fill, which covers the whole specification. The two values differ in
    // 0x0010, the bit that says the key continues in the next specification.
    Put(at + 4, 2, endsIndex ? 0x0001 : 0x0011);
  }
  // Specifications follow the 16-byte head of the stat reply: number 1 lies at +16, number 7 at
  // +112.
  static size_t SpecificationAt(int number) { return kStatAt + 16 + 16 * static_cast<size_t>(number - 1); }
  // Indexes of 2, 1 and 3 segments.
  void PutThreeIndexes() {
    Put(kStatAt + 4, 1, 3);
    // Numbers 1 and 2 form the first index, 3 the second, and 4 to 6 the third.
    const bool ends[] = {false, true, true, false, false, true};
    for (int n = 1; n <= 6; ++n) PutSpecification(n, ends[n - 1]);
  }
  // The key segment is read through its layout; its own functions live
  // with the definitions.
  CorvaneKeySegment segment_{};
  CorvaneKeySegment* segment() { return &segment_; }
};

TEST_F(KeySegmentWalkTest, NumbersSegmentsAcrossIndexes) {
  PutThreeIndexes();
  // It is well formed, so only the index count of 3 can stop the walk before it. The third index
  // closes at number 6.
  PutSpecification(7, true);  // past the last index: never counted
  for (int number = 1; number <= 6; ++number) {
    SCOPED_TRACE(number);
    // The marker shows that a read fills the 16 bytes of the specification and leaves the
    // segment's own status alone.
    segment_.lastStatusCode = 1234;
    ASSERT_EQ(CorvaneFileInformationGetKeySegment(info_, segment(), number), 0);
    EXPECT_EQ(segment_.specification[0], number);
    EXPECT_EQ(segment_.specification[15], number);
    EXPECT_EQ(std::memcmp(segment_.specification, Bytes() + SpecificationAt(number), 16), 0);
    EXPECT_EQ(segment_.lastStatusCode, 1234);
  }
  // A recognisable fill proves that a refused number leaves the caller's segment unwritten.
  std::memset(segment_.specification, 0x77, 16);
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment(), 7), 2002);
  EXPECT_EQ(segment_.specification[0], 0x77);
}

TEST_F(KeySegmentWalkTest, RejectsBadArgumentsStoringOnlyTheNullSegment) {
  PutThreeIndexes();
  // A bad number is reported by the return value only. The marker must survive those calls and the
  // one on a null object; a null segment is the case that replaces it, with 2007.
  info_->lastStatusCode = 1234;
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment(), 0), 2002);
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment(), -5), 2002);
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment(), 7), 2002);
  EXPECT_EQ(info_->lastStatusCode, 1234);
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(nullptr, segment(), 1), 2007);
  EXPECT_EQ(info_->lastStatusCode, 1234);
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, nullptr, 1), 2007);
  EXPECT_EQ(info_->lastStatusCode, 2007);
}

// The specification is there, but the index count is still 0, so the walk has no index to enter.
TEST_F(KeySegmentWalkTest, FileWithoutIndexesHasNoSegments) {
  PutSpecification(1, true);
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment(), 1), 2002);
}

TEST_F(KeySegmentWalkTest, IndexThatNeverClosesStopsAtTheEndOfTheReply) {
  // Every specification says the key continues, so the one index never
  // closes: the walk must stop at the last specification the reply holds.
  Put(kStatAt + 4, 1, 1);
  // The last whole specification ends at 16 + 3839 * 16 = 61440; one more would need 61456 bytes,
  // beyond 61444.
  constexpr int kLastInReply = (61444 - 16) / 16;  // 3839
  // The fill runs from 1 to 200, so it never hits the 0 that means default. For 3839 it is 39 + 1
  // = 40, which identifies the specification read below.
  for (int n = 1; n <= kLastInReply; ++n) PutSpecification(n, false, n % 200 + 1);
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment(), kLastInReply), 0);
  EXPECT_EQ(segment_.specification[0], kLastInReply % 200 + 1);
  // The result is 22 and not 2002 because the index is still open when the reply runs out. The
  // largest number ends the same way, so the reply bounds the walk, not the request.
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment(), kLastInReply + 1), 22);
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment(), 0x7FFFFFFF), 22);
}

// ---------------------------------------------------------------------------
// Segment file names.

class SegmentFileNameTest : public InformationTest {
 protected:
  // Writes the entry count and the entries back to back.
  void PutEntries(uint32_t count, const std::vector<std::string>& names) {
    // The count is separate from the list so that a test can claim more entries than it writes.
    // The segment total sits before it at +0 and is not touched.
    Put(kSegmentsAt + 4, 4, count);
    size_t at = kSegmentsAt + 8;
    for (const std::string& name : names) {
      Put(at, 4, static_cast<uint32_t>(name.size()));
      PutBytes(at + 4, name);
      // The next length follows the name without padding. For the names of the first test the
      // entries start at +8, +21 and +35, so an entry can be found only by adding up the lengths
      // before it.
      at += 4 + name.size();
    }
  }
  CorvaneStatusCode Get(int32_t number, int32_t size) {
    return CorvaneFileInformationGetSegmentFileName(info_, number, buffer_, size);
  }
  char buffer_[128];
};

TEST_F(SegmentFileNameTest, WalksToTheNumberedEntry) {
  PutEntries(3, {"first.^01", "second.^02", "third.^03"});
  // "first.^01" has 9 bytes: 8 characters are kept, the NUL goes to index 8 and index 9 is still
  // '#'. Here the terminator depends on the entry's length, not on the buffer size passed.
  for (int32_t number = 1; number <= 3; ++number) {
    std::memset(buffer_, '#', sizeof buffer_);
    ASSERT_EQ(Get(number, sizeof buffer_), 0);
    EXPECT_EQ(info_->lastStatusCode, 0);
    // The name's last byte gives way to the terminator; the buffer past the
    // name's length is left alone.
    const std::string expected[] = {"first.^0", "second.^0", "third.^0"};
    EXPECT_STREQ(buffer_, expected[number - 1].c_str());
    EXPECT_EQ(buffer_[expected[number - 1].size() + 1], '#');
  }
}

TEST_F(SegmentFileNameTest, SizeMustHoldTheEntryLength) {
  PutEntries(1, {"segment"});
  std::memset(buffer_, '#', sizeof buffer_);
  // The entry has 7 bytes, so 6 is refused without a write. A size of 7 is enough because the
  // terminator takes the last byte's place instead of needing one more.
  EXPECT_EQ(Get(1, 6), 2002);
  EXPECT_EQ(info_->lastStatusCode, 2002);
  EXPECT_EQ(buffer_[0], '#');
  EXPECT_EQ(Get(1, 7), 0);
  EXPECT_STREQ(buffer_, "segmen");
  EXPECT_EQ(buffer_[7], '#');
}

// Neither 'd' nor 0xFF gets through: all of the entry's 5 bytes from the NUL on become NUL, and
// the buffer behind them stays as it was.
TEST_F(SegmentFileNameTest, StopsAtAnEmbeddedNulAndPadsWithNul) {
  PutEntries(1, {std::string("ab\0d\xff", 5)});
  std::memset(buffer_, '#', sizeof buffer_);
  ASSERT_EQ(Get(1, sizeof buffer_), 0);
  EXPECT_EQ(std::string(buffer_, 6), std::string("ab\0\0\0#", 6));
}

TEST_F(SegmentFileNameTest, RejectsNumbersOutsideTheEntries) {
  PutEntries(2, {"a.^01", "b.^02"});
  for (int32_t number : {0, -1, 3}) {
    // Reset for each number, so that the 2002 found afterwards comes from this call. Unlike the
    // key segment lookup, this one does store it.
    info_->lastStatusCode = 0;
    EXPECT_EQ(Get(number, sizeof buffer_), 2002) << number;
    EXPECT_EQ(info_->lastStatusCode, 2002);
  }
  // A count with the top bit set is negative and holds no entry.
  Put(kSegmentsAt + 4, 4, 0x80000001u);
  EXPECT_EQ(Get(1, sizeof buffer_), 2002);
}

TEST_F(SegmentFileNameTest, NullArguments) {
  PutEntries(1, {"a"});
  EXPECT_EQ(CorvaneFileInformationGetSegmentFileName(nullptr, 1, buffer_, 8), 2007);
  EXPECT_EQ(info_->lastStatusCode, 0);
  EXPECT_EQ(CorvaneFileInformationGetSegmentFileName(info_, 1, nullptr, 8), 2007);
  EXPECT_EQ(info_->lastStatusCode, 2007);
}

// An empty entry still takes its 4 length bytes, so the second entry starts at +12 and must be
// found there.
TEST_F(SegmentFileNameTest, EmptyEntryReadsAsEmptyTextAndNeedsOneByte) {
  PutEntries(2, {"", "x.^02"});
  std::memset(buffer_, '#', sizeof buffer_);
  EXPECT_EQ(Get(1, 0), 2002);
  EXPECT_EQ(buffer_[0], '#');
  EXPECT_EQ(Get(1, 1), 0);
  EXPECT_EQ(buffer_[0], '\0');
  EXPECT_EQ(buffer_[1], '#');
  EXPECT_EQ(Get(2, sizeof buffer_), 0);
  EXPECT_STREQ(buffer_, "x.^0");
}

TEST_F(SegmentFileNameTest, EntriesReachingPastTheReplyAreRefused) {
  // One entry that fills the reply exactly is readable; there is no room
  // for a second one.
  const uint32_t fullLength = 61440 - 8 - 4;
  // The count of 5 makes number 2 a valid request, so its refusal below can come only from the end
  // of the reply.
  Put(kSegmentsAt + 4, 4, 5);
  Put(kSegmentsAt + 8, 4, fullLength);
  std::memset(Bytes() + kSegmentsAt + 12, 'n', fullLength);
  std::vector<char> large(fullLength, '#');
  // The name starts at +12 and its 61428 bytes end exactly at 61440. The buffer is the same size,
  // so the terminator falls on its last byte.
  EXPECT_EQ(CorvaneFileInformationGetSegmentFileName(info_, 1, large.data(), static_cast<int32_t>(large.size())), 0);
  EXPECT_EQ(large[fullLength - 2], 'n');
  EXPECT_EQ(large[fullLength - 1], '\0');
  EXPECT_EQ(Get(2, sizeof buffer_), 22);
  EXPECT_EQ(info_->lastStatusCode, 22);

  // A length one byte too long, and lengths that would wrap a 32-bit sum.
  Put(kSegmentsAt + 8, 4, fullLength + 1);
  // The 128-byte buffer is also too small, yet the result is 22: a length that does not fit the
  // reply is reported before the buffer size.
  EXPECT_EQ(Get(1, sizeof buffer_), 22);
  Put(kSegmentsAt + 8, 4, 0xFFFFFFFFu);
  EXPECT_EQ(Get(1, sizeof buffer_), 22);
  EXPECT_EQ(Get(2, sizeof buffer_), 22);
  // Added to the 4 length bytes this gives 0 in 32 bits, so a wrapped sum would place the second
  // entry back on the first at +8 instead of refusing it.
  Put(kSegmentsAt + 8, 4, 0xFFFFFFFCu);
  EXPECT_EQ(Get(2, sizeof buffer_), 22);
}

}  // namespace
}  // namespace corvane::testing
