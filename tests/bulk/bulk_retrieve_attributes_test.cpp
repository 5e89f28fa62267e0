/*
 * Tests how the attributes of a bulk retrieve are built up in their engine buffer: the signature,
 * the two limits, the list of fields and the filters. Setters are called through the public
 * functions and the outcome is read straight from the buffer at the bulk_attributes offsets. An
 * added filter gets its own copy of the comparison constant, so several tests follow that pointer
 * through copying, refusal and failed allocation.
 */
#include <gtest/gtest.h>

#include <string>

#include "bulk/buffer_object.h"
#include "bulk/bulk_support.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

namespace ba = bulk_attributes;
namespace fr = filter_record;

using BulkRetrieveAttributesTest = EngineTest;

uint16_t Field16(const CorvaneBulkRetrieveAttributes* a, size_t at) { return LoadU16(a->buffer, at); }
// Filter records sit in slots of equal size, so a slot's address does not depend on how many
// filters have been added.
const uint8_t* Slot(const CorvaneBulkRetrieveAttributes* a, size_t slot) {
  return a->buffer + ba::kFilters + slot * fr::kSize;
}
std::vector<uint8_t> Area(const CorvaneBulkRetrieveAttributes* a) {
  return std::vector<uint8_t>(a->buffer, a->buffer + kEngineBufferSize);
}

// Everything after the two signature letters starts at zero, including the limits, the field and
// filter counts and the constant pointers in the slots.
TEST_F(BulkRetrieveAttributesTest, NewAttributesIncludeTheCurrentRecord) {
  AttributesPtr attributes = NewAttributes();
  EXPECT_EQ(attributes->buffer[0], 'U');
  EXPECT_EQ(attributes->buffer[1], 'C');
  std::vector<uint8_t> rest(attributes->buffer + 2, attributes->buffer + kEngineBufferSize);
  EXPECT_EQ(rest, std::vector<uint8_t>(kEngineBufferSize - 2, 0));
  EXPECT_EQ(attributes->lastStatusCode, 0);
}

TEST_F(BulkRetrieveAttributesTest, SkipCurrentRecordSwitchesTheSignature) {
  AttributesPtr attributes = NewAttributes();
  // Any non-zero value turns skipping on, not just 1, and 0 restores the initial signature.
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes.get(), 5), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(attributes->buffer), 2), "EG");
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes.get(), 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(attributes->buffer), 2), "UC");
}

TEST_F(BulkRetrieveAttributesTest, CountSettersCheckTheirRanges) {
  using Setter = CorvaneStatusCode (*)(CorvaneBulkRetrieveAttributes*, int32_t);
  struct Case {
    Setter setter;
    size_t field;
    int32_t count;
    CorvaneStatusCode status;
  };
  // Both limits are stored in two bytes, hence the upper bound of 65535. A reject count of 0 is
  // accepted, but a record count must be at least 1.
  const Case cases[] = {
      {CorvaneBulkRetrieveAttributesSetMaximumRecordCount, ba::kMaximumRecordCount, 1, 0},
      {CorvaneBulkRetrieveAttributesSetMaximumRecordCount, ba::kMaximumRecordCount, 65535, 0},
      {CorvaneBulkRetrieveAttributesSetMaximumRecordCount, ba::kMaximumRecordCount, 0, 2002},
      {CorvaneBulkRetrieveAttributesSetMaximumRecordCount, ba::kMaximumRecordCount, 65536, 2002},
      {CorvaneBulkRetrieveAttributesSetMaximumRecordCount, ba::kMaximumRecordCount, -1, 2002},
      {CorvaneBulkRetrieveAttributesSetMaximumRejectCount, ba::kMaximumRejectCount, 0, 0},
      {CorvaneBulkRetrieveAttributesSetMaximumRejectCount, ba::kMaximumRejectCount, 65535, 0},
      {CorvaneBulkRetrieveAttributesSetMaximumRejectCount, ba::kMaximumRejectCount, 65536, 2002},
      {CorvaneBulkRetrieveAttributesSetMaximumRejectCount, ba::kMaximumRejectCount, -1, 2002},
  };
  for (const Case& c : cases) {
    AttributesPtr attributes = NewAttributes();
    // Sets a known valid value first, so a refused count can be seen to leave the earlier one in
    // place.
    ASSERT_EQ(c.setter(attributes.get(), 77), 0);
    EXPECT_EQ(c.setter(attributes.get(), c.count), c.status) << c.count;
    EXPECT_EQ(Field16(attributes.get(), c.field), c.status == 0 ? c.count : 77) << c.count;
    EXPECT_EQ(c.setter(nullptr, 1), 2007);
  }
}

TEST_F(BulkRetrieveAttributesTest, AddFieldChecksOffsetAndLength) {
  struct Case {
    int32_t offset, length;
    CorvaneStatusCode status;
  };
  // The offset must be below 61440 and offset plus length may not exceed it: 30000 + 31440 = 61440
  // passes, 31441 is one too many. Offset 61440 with length 0 is refused although the sum fits,
  // because the offset itself is out of range.
  const Case cases[] = {{61439, 1, 0},        {0, 61440, 0},    {30000, 31440, 0}, {61440, 0, 2002},
                        {30000, 31441, 2002}, {0, 61441, 2002}, {-1, 1, 2002},     {0, -1, 2002}};
  for (const Case& c : cases) {
    AttributesPtr attributes = NewAttributes();
    EXPECT_EQ(CorvaneBulkRetrieveAttributesAddField(attributes.get(), c.offset, c.length), c.status)
        << c.offset << "/" << c.length;
    // A refused field leaves both the count and the first entry at zero; its status is returned
    // but not stored.
    EXPECT_EQ(Field16(attributes.get(), ba::kFieldCount), c.status == 0 ? 1 : 0);
    EXPECT_EQ(Field16(attributes.get(), ba::kFields + ba::kFieldLength), c.status == 0 ? c.length : 0);
    EXPECT_EQ(Field16(attributes.get(), ba::kFields + ba::kFieldOffset), c.status == 0 ? c.offset : 0);
    EXPECT_EQ(attributes->lastStatusCode, 0);
  }
  EXPECT_EQ(CorvaneBulkRetrieveAttributesAddField(nullptr, 0, 1), 2007);
}

TEST_F(BulkRetrieveAttributesTest, SeventeenthFieldOrFilterIsRefused) {
  AttributesPtr attributes = NewAttributes();
  FilterPtr filter = NewFilter();
  ASSERT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), "abcd", 4), 0);
  // Fields and filters are added in turn, so both lists reach their separate limits of 16 and
  // neither uses up the other's room.
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(CorvaneBulkRetrieveAttributesAddField(attributes.get(), i, 1), 0);
    ASSERT_EQ(CorvaneBulkRetrieveAttributesAddFilter(attributes.get(), filter.get()), 0);
  }
  // The snapshot includes the slots' constant pointers, so the refused filter may not replace or
  // clear one either.
  std::vector<uint8_t> before = Area(attributes.get());
  EXPECT_EQ(CorvaneBulkRetrieveAttributesAddField(attributes.get(), 20, 1), 101);
  EXPECT_EQ(CorvaneBulkRetrieveAttributesAddFilter(attributes.get(), filter.get()), 101);
  EXPECT_EQ(Area(attributes.get()), before);
  EXPECT_EQ(attributes->lastStatusCode, 0);
}

TEST_F(BulkRetrieveAttributesTest, AddedFilterIsAnIndependentCopy) {
  AttributesPtr attributes = NewAttributes();
  FilterPtr filter = NewFilter();
  ASSERT_EQ(CorvaneFilterSetField(filter.get(), 4, 4, CORVANE_DATA_TYPE_INTEGER), 0);
  ASSERT_EQ(CorvaneFilterSetComparison(filter.get(), 2), 0);
  ASSERT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), "abcd", 4), 0);
  ASSERT_EQ(CorvaneFilterSetACSName(filter.get(), "SEQ"), 0);
  // Taken before the filter is added and changed, so it holds the state that the slot has to
  // preserve.
  std::vector<uint8_t> snapshot = RecordBytes(filter.get());
  ASSERT_EQ(CorvaneBulkRetrieveAttributesAddFilter(attributes.get(), filter.get()), 0);

  ASSERT_EQ(CorvaneFilterSetComparisonConstant(filter.get(), "wxyz", 4), 0);
  ASSERT_EQ(CorvaneFilterSetField(filter.get(), 9, 4, CORVANE_DATA_TYPE_CHAR), 0);
  // Releasing the source filter as well shows that the slot does not borrow its constant: "abcd"
  // must still be readable below.
  filter.reset();

  const uint8_t* slot = Slot(attributes.get(), 0);
  EXPECT_EQ(Field16(attributes.get(), ba::kFilterCount), 1);
  // The slot holds the record as it was, with a pointer of its own.
  std::vector<uint8_t> copy(slot, slot + fr::kSize);
  // The two constant pointers must differ, so both are cleared before the records are compared
  // byte for byte. The slot's own pointer is checked separately afterwards.
  StorePointer(copy.data(), fr::kConstant, nullptr);
  StorePointer(snapshot.data(), fr::kConstant, nullptr);
  EXPECT_EQ(copy, snapshot);
  ASSERT_NE(ConstantOf(slot), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ConstantOf(slot)), 4), "abcd");
}

TEST_F(BulkRetrieveAttributesTest, FilterWithoutConstantIsCopiedWithoutOne) {
  AttributesPtr attributes = NewAttributes();
  FilterPtr filter = NewFilter();
  ASSERT_EQ(CorvaneFilterSetComparisonField(filter.get(), 8), 0);
  // With every allocation failing, success proves that a filter comparing against another field
  // needs no memory when copied.
  FailAllAllocations();  // nothing to allocate
  EXPECT_EQ(CorvaneBulkRetrieveAttributesAddFilter(attributes.get(), filter.get()), 0);
  FailAllocation(0);
  EXPECT_EQ(ConstantOf(Slot(attributes.get(), 0)), nullptr);
  // No pointer has to be masked here: it is null in both records.
  EXPECT_EQ(std::vector<uint8_t>(Slot(attributes.get(), 0), Slot(attributes.get(), 0) + fr::kSize),
            RecordBytes(filter.get()));
}

TEST_F(BulkRetrieveAttributesTest, NullFilterIsStoredAndNullObjectIsNot) {
  AttributesPtr attributes = NewAttributes();
  // The attributes exist, so they can record the error; with null attributes the status can only
  // be returned.
  EXPECT_EQ(CorvaneBulkRetrieveAttributesAddFilter(attributes.get(), nullptr), 2007);
  EXPECT_EQ(attributes->lastStatusCode, 2007);
  FilterPtr filter = NewFilter();
  EXPECT_EQ(CorvaneBulkRetrieveAttributesAddFilter(nullptr, filter.get()), 2007);
  EXPECT_EQ(CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(nullptr, 1), 2007);
  EXPECT_EQ(CorvaneBulkRetrieveAttributesFree(nullptr), 2007);
}

// Runs a whole build-up with the n-th allocation failing, for every n: each
// step either succeeds or gives 101 and changes nothing, and everything made
// is released (the sanitizer build reports any leak).
TEST_F(BulkRetrieveAttributesTest, EveryAllocationFailureIsCleanedUp) {
  bool failed = true;
  int n = 0;
  // Ends with the first pass in which nothing fails. With six allocations in the build-up that is
  // pass 7, so n - 1 gives their number.
  while (failed) {
    ++n;
    failed = false;
    FailAllocation(n);
    // Returns whether the step succeeded, letting && skip steps that depend on a failed one. It
    // accepts 101 once per pass, since a single allocation is made to fail; a second 101 or any
    // other code fails the test.
    auto check = [&failed](CorvaneStatusCode status) {
      EXPECT_TRUE(status == 0 || (status == 101 && !failed)) << status;
      if (status == 101) failed = true;
      return status == 0;
    };
    CorvaneFilter* withConstant = nullptr;
    CorvaneFilter* withField = nullptr;
    CorvaneBulkRetrieveAttributes* attributes = nullptr;
    // If only the constant fails, the filter exists but haveConstant is false: it is not added,
    // yet it must still be freed below.
    bool haveConstant = check(CorvaneFilterAllocate(&withConstant)) &&
                        check(CorvaneFilterSetComparisonConstant(withConstant, "abcd", 4));
    bool haveField = check(CorvaneFilterAllocate(&withField)) && check(CorvaneFilterSetComparisonField(withField, 3));
    if (check(CorvaneBulkRetrieveAttributesAllocate(&attributes))) {
      int added = 0;
      // The filter with a constant appears twice, so the second addition can fail while the first
      // copy is already owned by the attributes.
      const CorvaneFilter* filters[] = {haveConstant ? withConstant : nullptr, haveField ? withField : nullptr,
                                        haveConstant ? withConstant : nullptr};
      for (const CorvaneFilter* f : filters) {
        if (f != nullptr && check(CorvaneBulkRetrieveAttributesAddFilter(attributes, f))) ++added;
      }
      EXPECT_EQ(LoadU16(attributes->buffer, ba::kFilterCount), added);
      // A failed addition must not leave a constant pointer in the slot it was about to use.
      for (int slot = added; slot < 16; ++slot) {
        EXPECT_EQ(ConstantOf(Slot(attributes, slot)), nullptr) << n;
      }
    } else {
      EXPECT_EQ(attributes, nullptr);
    }
    // Switches the failure off before cleanup, since a pass that made fewer than n allocations
    // still has it pending.
    FailAllocation(0);
    if (withConstant != nullptr) CorvaneFilterFree(withConstant);
    if (withField != nullptr) CorvaneFilterFree(withField);
    if (attributes != nullptr) CorvaneBulkRetrieveAttributesFree(attributes);
    // Stops the loop if allocations keep failing, which would otherwise never end.
    ASSERT_LT(n, 20) << "the build-up makes only a few allocations";
  }
  // Two filters, one constant, the attributes and two constant copies.
  EXPECT_EQ(n - 1, 6);
}

}  // namespace
}  // namespace corvane::testing
