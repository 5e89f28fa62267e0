/*
 * Drives the filter setters through the C interface and reads the outcome straight from the
 * filter's byte record. A typical test builds a filter, gives it known values, makes a call and
 * compares single fields or a whole RecordBytes snapshot, so that bytes which must stay put are
 * checked with those that change. The setters share state in that record: one byte holds the
 * comparison code and its flags, the collation block holds one named form at a time, and a
 * constant and a compared field displace each other. The order of the setup calls therefore
 * matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bulk/buffer_object.h"
#include "bulk/bulk_support.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

namespace fr = filter_record;

using FilterTest = EngineTest;

// The comparison code sits in the low three bits of this byte and the flags in higher ones, so a
// test that expects a code must also account for the flags set so far.
uint8_t ComparisonByte(const CorvaneFilter* f) { return f->buffer[fr::kComparison]; }
uint16_t Field16(const CorvaneFilter* f, size_t at) { return LoadU16(f->buffer, at); }
// The first byte of the block is a signature telling which kind of name is stored, and the name
// follows from byte 1.
const uint8_t* Block(const CorvaneFilter* f) { return f->buffer + fr::kCollation; }

TEST_F(FilterTest, NewFilterHoldsAnEmptyRecord) {
  FilterPtr filter = NewFilter();
  EXPECT_EQ(RecordBytes(filter.get()), std::vector<uint8_t>(fr::kSize, 0));
  EXPECT_EQ(filter->lastStatusCode, 0);
}

TEST_F(FilterTest, NullFilterIsRefusedByEveryFunction) {
  // The other arguments are values the setters accept elsewhere in these tests, so 2007 can only
  // come from the null pointer.
  const std::vector<std::function<CorvaneStatusCode()>> calls = {
      [] { return CorvaneFilterAllocate(nullptr); },
      [] { return CorvaneFilterFree(nullptr); },
      [] { return CorvaneFilterSetField(nullptr, 0, 1, 0); },
      [] { return CorvaneFilterSetComparison(nullptr, 1); },
      [] { return CorvaneFilterSetComparisonConstant(nullptr, "a", 1); },
      [] { return CorvaneFilterSetComparisonField(nullptr, 0); },
      [] { return CorvaneFilterSetConnector(nullptr, 0); },
      [] { return CorvaneFilterSetACSMode(nullptr, 0); },
      [] { return CorvaneFilterSetACSName(nullptr, "n"); },
      [] { return CorvaneFilterSetACSUserDefined(nullptr, "n"); },
      [] { return CorvaneFilterSetLikeCodePageName(nullptr, "n"); },
  };
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), 2007) << i;
}

TEST_F(FilterTest, SetFieldChecksRangesAndWritesTypeCodeLast) {
  // An offset may be at most 61439, and offset plus length at most 61440: 30000 + 31440 is
  // accepted and 30000 + 31441 refused. The pair 1 and 0xFFFFFFFF would wrap to 0 in a 32-bit sum,
  // so the check must not rely on such a sum. An unknown type is refused only after offset and
  // length have been written, which is why those two rows have status 2002 and written true.
  struct Case {
    uint32_t offset, length;
    CorvaneDataType type;
    CorvaneStatusCode status;
    bool written;      // offset and length written
    uint8_t typeCode;  // expected afterwards (2 is the float code set first)
  };
  const Case cases[] = {
      {61439, 1, CORVANE_DATA_TYPE_CHAR, 0, true, 0},
      {0, 61440, CORVANE_DATA_TYPE_INTEGER, 0, true, 1},
      {30000, 31440, CORVANE_DATA_TYPE_NULL_INDICATOR_SEGMENT, 0, true, 255},
      {61440, 0, CORVANE_DATA_TYPE_CHAR, 2002, false, 2},
      {0, 61441, CORVANE_DATA_TYPE_CHAR, 2002, false, 2},
      {30000, 31441, CORVANE_DATA_TYPE_CHAR, 2002, false, 2},
      {1, 0xFFFFFFFFu, CORVANE_DATA_TYPE_CHAR, 2002, false, 2},
      {10, 4, CORVANE_DATA_TYPE_LEGACY_STRING, 2002, true, 2},
      {10, 4, -1, 2002, true, 2},
  };
  for (const Case& c : cases) {
    FilterPtr filter = NewFilter();
    // Offset 7, length 3 and the float code differ from what the cases pass, so a field left alone
    // can be told from one written.
    ASSERT_EQ(CorvaneFilterSetField(filter.get(), 7, 3, CORVANE_DATA_TYPE_FLOAT), 0);
    EXPECT_EQ(CorvaneFilterSetField(filter.get(), c.offset, c.length, c.type), c.status)
        << c.offset << "/" << c.length << "/" << c.type;
    EXPECT_EQ(Field16(filter.get(), fr::kFieldOffset), c.written ? c.offset : 7u) << c.offset;
    EXPECT_EQ(Field16(filter.get(), fr::kFieldLength), c.written ? c.length : 3u) << c.offset;
    EXPECT_EQ(filter->buffer[fr::kTypeCode], c.typeCode) << c.offset;
    // The range and type refusals are only returned; the status kept in the filter stays 0.
    EXPECT_EQ(filter->lastStatusCode, 0);
  }
}

TEST_F(FilterTest, SetComparisonWritesCodeAndLikeModeAndKeepsFlags) {
  // Values 7 and 8 both store code 7 and differ only in the like mode, 1 or 2. The other accepted
  // values put the like mode back to 0, and a refused value leaves both bytes as they were.
  struct Case {
    CorvaneComparison value;
    CorvaneStatusCode status;
    uint8_t code, likeMode;
  };
  // Each filter starts with code 5, like mode 2, case insensitive and field
  // comparison flags set.
  const Case cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0},    {6, 0, 6, 0},    {7, 0, 7, 1},
                        {8, 0, 7, 2}, {9, 2002, 5, 0}, {-1, 2002, 5, 0}};
  for (const Case& c : cases) {
    FilterPtr filter = NewFilter();
    ASSERT_EQ(CorvaneFilterSetComparison(filter.get(), CORVANE_COMPARISON_NOT_LIKE), 0);
    ASSERT_EQ(CorvaneFilterSetComparison(filter.get(), 5), 0);
    // Written straight into the record, after the setter, so that the cases start from a like mode
    // which is not zero and a clearing can be seen.
    filter->buffer[fr::kLikeMode] = 2;
    ASSERT_EQ(CorvaneFilterSetACSMode(filter.get(), CORVANE_ACS_MODE_CASE_INSENSITIVE), 0);
    ASSERT_EQ(CorvaneFilterSetComparisonField(filter.get(), 3), 0);
    EXPECT_EQ(CorvaneFilterSetComparison(filter.get(), c.value), c.status) << c.value;
    // 0xC0 is the case insensitive flag 0x80 plus the field comparison flag 0x40. Value 8 must
    // thus give 0xC0 | 7 = 0xC7, and the refused 9 leaves 0xC0 | 5 = 0xC5.
    EXPECT_EQ(ComparisonByte(filter.get()), 0xC0 | c.code) << c.value;
    EXPECT_EQ(filter->buffer[fr::kLikeMode], c.likeMode) << c.value;
    // The setup calls have already raised this mark, so the refused values also show that it is
    // not taken back.
    EXPECT_EQ(Field16(filter.get(), fr::kComparisonSet), 1) << c.value;
  }
}

TEST_F(FilterTest, CollationSettersHoldOneFormAndOneFlag) {
  using Step = std::function<CorvaneStatusCode(CorvaneFilter*)>;
  // Each helper wraps one setter and its argument as a Step, so that a case can list a sequence of
  // calls as data. The argument is captured by value because the Step outlives the helper's
  // parameter; the names are string literals and so stay valid.
  auto mode = [](CorvaneACSMode m) { return Step([m](CorvaneFilter* f) { return CorvaneFilterSetACSMode(f, m); }); };
  auto named = [](const char* n) { return Step([n](CorvaneFilter* f) { return CorvaneFilterSetACSName(f, n); }); };
  auto user = [](const char* n) {
    return Step([n](CorvaneFilter* f) { return CorvaneFilterSetACSUserDefined(f, n); });
  };
  auto page = [](const char* n) {
    return Step([n](CorvaneFilter* f) { return CorvaneFilterSetLikeCodePageName(f, n); });
  };
  // The flags replace one another: a mode sets 0x80, 0x20 or none, a stored name sets 0x08. A mode
  // that is accepted also empties the block, while a refused one leaves both the flag and the
  // block of the step before it.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    CorvaneStatusCode lastStatus;
    uint8_t flags;  // bits 0x08, 0x20, 0x80 of the comparison byte
    uint8_t signature;
    std::string blockName;
  };
  const std::vector<Case> cases = {
      {"case insensitive", {mode(3)}, 0, 0x80, 0, ""},
      {"default", {mode(4)}, 0, 0x20, 0, ""},
      {"none clears", {mode(3), mode(0)}, 0, 0x00, 0, ""},
      {"name after case insensitive", {mode(3), named("ORDER")}, 0, 0x08, 0xAE, "ORDER"},
      {"mode empties a named block", {named("ORDER"), mode(4)}, 0, 0x20, 0, ""},
      {"mode 0 empties a named block", {named("ORDER"), mode(0)}, 0, 0x00, 0, ""},
      {"user-defined name only", {mode(4), user("UPPER")}, 0, 0x08, 0xAC, "UPPER"},
      {"code page replaces a sequence", {user("UPPERCAS"), page("cp1252")}, 0, 0x08, 0xAB, "cp1252"},
      {"shorter form leaves nothing behind", {page("0123456789abcdef"), user("u")}, 0, 0x08, 0xAC, "u"},
      {"named mode refused", {named("ORDER"), mode(1)}, 2002, 0x08, 0xAE, "ORDER"},
      {"numbered mode refused", {mode(3), mode(2)}, 2002, 0x80, 0, ""},
      {"unknown mode refused", {mode(5)}, 2002, 0x00, 0, ""},
  };
  for (const Case& c : cases) {
    FilterPtr filter = NewFilter();
    // Code 6 occupies the low bits, so a setter that overwrote the whole byte would be noticed.
    // With the flag 0x08 the expected byte is 0x0E.
    ASSERT_EQ(CorvaneFilterSetComparison(filter.get(), 6), 0);
    CorvaneStatusCode status = 0;
    // Only the last status is kept. A failure in an earlier step would show up in the flags or the
    // block instead.
    for (const Step& step : c.steps) status = step(filter.get());
    EXPECT_EQ(status, c.lastStatus) << c.name;
    EXPECT_EQ(ComparisonByte(filter.get()), c.flags | 6) << c.name;
    // The whole block is compared, not just the name. When "u" follows the 16-character code page
    // name, byte 1 holds the letter and bytes 2 to 16 must be zero again.
    std::vector<uint8_t> block(collation::kSize, 0);
    block[0] = c.signature;
    std::memcpy(block.data() + 1, c.blockName.data(), c.blockName.size());
    EXPECT_EQ(std::vector<uint8_t>(Block(filter.get()), Block(filter.get()) + collation::kSize), block) << c.name;
  }
}

TEST_F(FilterTest, CollationNamesAreLimitedAndNullNamesStored) {
  using Setter = CorvaneStatusCode (*)(CorvaneFilter*, const char*);
  // The user-defined name has room for 8 bytes and the other two for 16; the signature written
  // differs for each setter.
  struct Case {
    Setter setter;
    size_t capacity;
    uint8_t signature;
  };
  const Case cases[] = {{CorvaneFilterSetACSName, 16, 0xAE},
                        {CorvaneFilterSetACSUserDefined, 8, 0xAC},
                        {CorvaneFilterSetLikeCodePageName, 16, 0xAB}};
  for (const Case& c : cases) {
    FilterPtr filter = NewFilter();
    std::string full(c.capacity, 'N');
    ASSERT_EQ(c.setter(filter.get(), full.c_str()), 0) << c.capacity;
    EXPECT_EQ(Block(filter.get())[0], c.signature);
    // The full-length name fills the bytes without a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Block(filter.get()) + 1), c.capacity), full);
    // The first byte after a full name, index 9 or 17, is still zero, which shows that neither the
    // name nor a terminator ran past its room.
    EXPECT_EQ(Block(filter.get())[1 + c.capacity], 0);

    // Taken while a valid name is stored, so the two refusals below must keep that name as well as
    // the rest of the record.
    std::vector<uint8_t> before = RecordBytes(filter.get());
    std::string tooLong(c.capacity + 1, 'x');
    // A name that is too long gives 22 and is only returned, whereas a null name gives 2007 and is
    // also stored in the filter. This call has to come first, because the stored status is
    // expected to be still 0 after it.
    EXPECT_EQ(c.setter(filter.get(), tooLong.c_str()), 22);
    EXPECT_EQ(RecordBytes(filter.get()), before);
    EXPECT_EQ(filter->lastStatusCode, 0);

    EXPECT_EQ(c.setter(filter.get(), nullptr), 2007);
    EXPECT_EQ(filter->lastStatusCode, 2007);
    EXPECT_EQ(RecordBytes(filter.get()), before);
  }
}

TEST_F(FilterTest, ConstantIsAnOwnedCopyReplacedWhole) {
  FilterPtr filter = NewFilter();
  // Starting from a field comparison makes the constant setter clear something: the field mark,
  // the compared offset and the flag are checked below.
  ASSERT_EQ(CorvaneFilterSetComparisonField(filter.get(), 12), 0);
  char source[] = "abcdef";
  ASSERT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), source, 6), 0);
  // Changing the caller's buffer after the call shows that the filter holds its own copy of the
  // bytes.
  source[0] = 'Z';
  // This points into the filter's own buffer and stays usable across the setters. The constant's
  // address does not, so ConstantOf is called afresh for each check.
  const uint8_t* record = filter->buffer;
  ASSERT_NE(ConstantOf(record), nullptr);
  EXPECT_NE(ConstantOf(record), reinterpret_cast<const uint8_t*>(source));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ConstantOf(record)), 6), "abcdef");
  EXPECT_EQ(LoadU16(record, fr::kConstantLength), 6);
  EXPECT_EQ(LoadU16(record, fr::kConstantSet), 1);
  EXPECT_EQ(LoadU16(record, fr::kFieldSet), 0);
  EXPECT_EQ(LoadU16(record, fr::kComparedOffset), 0);
  EXPECT_EQ(ComparisonByte(filter.get()) & fr::kFlagCompareField, 0);

  // A longer constant takes a new block; the old one is released (the
  // sanitizer build reports it otherwise).
  std::vector<uint8_t> longer(300, 0x5A);
  // 300 does not fit in one byte, so this also exercises both bytes of the 16-bit length.
  ASSERT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), longer.data(), 300), 0);
  EXPECT_EQ(LoadU16(record, fr::kConstantLength), 300);
  EXPECT_EQ(std::vector<uint8_t>(ConstantOf(record), ConstantOf(record) + 300), longer);

  // An empty constant is still a constant.
  ASSERT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), nullptr, 0), 0);
  // A null source is accepted when the length is 0, yet the stored pointer is not null. Pointer
  // and mark thus agree that a constant is present, and only the length says that it has no bytes.
  EXPECT_NE(ConstantOf(record), nullptr);
  EXPECT_EQ(LoadU16(record, fr::kConstantLength), 0);
  EXPECT_EQ(LoadU16(record, fr::kConstantSet), 1);
}

TEST_F(FilterTest, ConstantLengthAndPointerAreChecked) {
  FilterPtr filter = NewFilter();
  // One byte more than the largest accepted length, so the pointer really covers the length that
  // is refused.
  std::vector<uint8_t> bytes(61441, 1);
  EXPECT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), bytes.data(), 61441), 2002);
  EXPECT_EQ(RecordBytes(filter.get()), std::vector<uint8_t>(fr::kSize, 0));
  // A null pointer is an error only with a length above 0. This status is stored in the filter,
  // and the record itself stays untouched.
  EXPECT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), nullptr, 5), 2007);
  EXPECT_EQ(filter->lastStatusCode, 2007);
  EXPECT_EQ(RecordBytes(filter.get()), std::vector<uint8_t>(fr::kSize, 0));
  EXPECT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), bytes.data(), 61440), 0);
  EXPECT_EQ(LoadU16(filter->buffer, fr::kConstantLength), 61440);
}

TEST_F(FilterTest, ComparisonFieldReleasesTheConstant) {
  FilterPtr filter = NewFilter();
  ASSERT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), "wxyz", 4), 0);
  // The offset is checked before the constant is given up, so a refusal leaves the constant in
  // place. 61439 is the last offset accepted.
  EXPECT_EQ(CorvaneFilterSetComparisonField(filter.get(), 61440), 2002);
  EXPECT_NE(ConstantOf(filter->buffer), nullptr);
  ASSERT_EQ(CorvaneFilterSetComparisonField(filter.get(), 10), 0);
  const uint8_t* record = filter->buffer;
  EXPECT_EQ(ConstantOf(record), nullptr);
  EXPECT_EQ(LoadU16(record, fr::kConstantLength), 0);
  EXPECT_EQ(LoadU16(record, fr::kConstantSet), 0);
  EXPECT_EQ(LoadU16(record, fr::kFieldSet), 1);
  EXPECT_EQ(LoadU16(record, fr::kComparedOffset), 10);
  // No comparison code was set in this filter, so the flag is the only thing in the byte.
  EXPECT_EQ(ComparisonByte(filter.get()), fr::kFlagCompareField);
  ASSERT_EQ(CorvaneFilterSetComparisonField(filter.get(), 61439), 0);
  EXPECT_EQ(LoadU16(record, fr::kComparedOffset), 61439);

  // Going back to a constant undoes the field comparison in full: flag, offset and mark return to
  // 0.
  ASSERT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), "ab", 2), 0);
  EXPECT_EQ(ComparisonByte(filter.get()), 0);
  EXPECT_EQ(LoadU16(record, fr::kComparedOffset), 0);
  EXPECT_EQ(LoadU16(record, fr::kFieldSet), 0);
}

TEST_F(FilterTest, ConstantWithoutMemoryLeavesNoConstant) {
  // From a filter holding a constant and from one comparing with a field.
  const std::vector<std::function<void(CorvaneFilter*)>> starts = {
      [](CorvaneFilter* f) { ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "old!", 4), 0); },
      [](CorvaneFilter* f) { ASSERT_EQ(CorvaneFilterSetComparisonField(f, 33), 0); },
  };
  for (size_t i = 0; i < starts.size(); ++i) {
    FilterPtr filter = NewFilter();
    // These values fill the parts of the record that the constant setter has no business with, so
    // the comparison below can show that they survive its failure.
    ASSERT_EQ(CorvaneFilterSetField(filter.get(), 2, 4, CORVANE_DATA_TYPE_CHAR), 0);
    ASSERT_EQ(CorvaneFilterSetComparison(filter.get(), 1), 0);
    ASSERT_EQ(CorvaneFilterSetACSName(filter.get(), "SEQ"), 0);
    starts[i](filter.get());
    std::vector<uint8_t> before = RecordBytes(filter.get());

    // Armed right before the setter, so that the allocation that fails is the one for the new
    // constant.
    FailAllocation(1);
    EXPECT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), "new!", 4), 101) << i;
    // The old constant is lost even though the new one could not be stored. In the second start
    // the three fields are 0 already, so expected equals before: the comparison with the field at
    // offset 33 stays in force when the allocation fails.
    std::vector<uint8_t> expected = before;
    StorePointer(expected.data(), fr::kConstant, nullptr);
    StoreU16(expected.data(), fr::kConstantLength, 0);
    StoreU16(expected.data(), fr::kConstantSet, 0);
    EXPECT_EQ(RecordBytes(filter.get()), expected) << i;

    // The failure leaves the filter usable, and the same call succeeds once memory is available.
    ASSERT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), "new!", 4), 0) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ConstantOf(filter->buffer)), 4), "new!");
  }
}

TEST_F(FilterTest, ConnectorTakesZeroToTwo) {
  const std::pair<CorvaneConnector, CorvaneStatusCode> cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 2002}, {-1, 2002}};
  for (auto [connector, status] : cases) {
    FilterPtr filter = NewFilter();
    // Connector 1 is stored first so that a refused value can be seen to leave it there, rather
    // than a 0 which a new record would hold anyway.
    ASSERT_EQ(CorvaneFilterSetConnector(filter.get(), 1), 0);
    EXPECT_EQ(CorvaneFilterSetConnector(filter.get(), connector), status) << connector;
    EXPECT_EQ(filter->buffer[fr::kConnector], status == 0 ? connector : 1) << connector;
  }
}

}  // namespace
}  // namespace corvane::testing
