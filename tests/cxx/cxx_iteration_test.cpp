// The C++ interface's ranges and bulk retrieval on the embedded engine:
// their ends, their use with standard algorithms, and other calls made while
// they are in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <vector>

#include "corvane.hpp"
#include "cxx/cxx_fixture.h"

namespace {

using namespace corvane;
using namespace corvane::testing;

using IterationTest = CxxTest;

// Taking the range by forwarding reference lets a test pass a temporary such as file.range(0, 5,
// 9) directly: the temporary lives until the call has filled the vector.
template <class Range>
std::vector<Record> Collect(Range&& range) {
  return std::vector<Record>(range.begin(), range.end());
}

// Includes both ends, unlike file.range, whose upper key is left out: range(0, 5, 9) is therefore
// compared with Sequence(5, 8). If from is greater than to, the result is empty.
std::vector<int64_t> Sequence(int64_t from, int64_t to) {
  std::vector<int64_t> out;
  for (int64_t i = from; i <= to; ++i) out.push_back(i);
  return out;
}

TEST_F(IterationTest, RangesRunFromTheirFirstKeyUpToTheirEnd) {
  File file = People();
  EXPECT_TRUE(Collect(file.records(0)).empty());
  Fill(file, 20);
  EXPECT_EQ(Ids(Collect(file.records(0))), Sequence(1, 20));
  EXPECT_EQ(Ids(Collect(file.records())), Sequence(1, 20)) << "cursor position order";
  EXPECT_EQ(Ids(Collect(file.range(0, 5, 9))), Sequence(5, 8));
  // The bounds need not exist as keys: 0 lies before the first id and 100 in the next case lies
  // past the last one, so the range is cut to the records present.
  EXPECT_EQ(Ids(Collect(file.range(0, 0, 3))), Sequence(1, 2));
  EXPECT_EQ(Ids(Collect(file.range(0, 18, 100))), Sequence(18, 20));
  EXPECT_TRUE(Collect(file.range(0, 7, 7)).empty());
  EXPECT_TRUE(Collect(file.range(0, 30, 40)).empty());
  EXPECT_EQ(Ids(Collect(file.rangeFrom(0, 17))), Sequence(17, 20));
  // The keys are stored as p03 and p05, so a case-sensitive comparison would treat the two bounds
  // differently. The upper name is excluded, which leaves ids 3 and 4.
  EXPECT_EQ(Ids(Collect(file.range(1, "P03", "p05"))), Sequence(3, 4)) << "the name index ignores case";
  for (const Record& record : file.range(0, 2, 4)) EXPECT_EQ(record.integer(kAmount), 10 * record.integer(kId));
  // The bad index number must throw from range itself; nothing here starts an iteration.
  EXPECT_THROW(file.range(-1, 1, 2), Error) << "no key without an index";
}

TEST_F(IterationTest, RangesWorkWithStandardAlgorithms) {
  File file = People();
  Fill(file, 10);
  // The range is kept in a variable because begin and end must come from the same range object.
  auto all = file.records(0);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Record& r) { return r.integer(kId) % 2 == 0; }), 5);
  auto some = file.range(0, 3, 8);
  const auto found = std::find_if(some.begin(), some.end(), [](const Record& r) { return r.integer(kId) == 6; });
  // Must be an ASSERT: the next check dereferences found, which is not allowed at the end of the
  // range.
  ASSERT_NE(found, some.end());
  EXPECT_EQ(found->text(kName), "p06");
  auto sums = file.records(1);
  // The start value int64_t{0} makes the whole sum 64-bit, since accumulate takes its type from
  // it. Amounts are ten times the id, so the result is 10 + 20 + ... + 100 = 550.
  EXPECT_EQ(std::accumulate(sums.begin(), sums.end(), int64_t{0},
                            [](int64_t sum, const Record& r) { return sum + r.integer(kAmount); }),
            550);
  auto bulk = file.bulk(Query(0));
  std::vector<int64_t> ids;
  std::transform(bulk.begin(), bulk.end(), std::back_inserter(ids), [](const Record& r) { return r.integer(kId); });
  EXPECT_EQ(ids, Sequence(1, 10));
  auto again = file.records(0);
  auto it = again.begin();
  // Postfix increment has to hand back the record from before the step, so before holds id 1 while
  // the iterator already stands on id 2.
  const Record before = *it++;
  EXPECT_EQ(before.integer(kId), 1);
  EXPECT_EQ(it->integer(kId), 2);
}

TEST_F(IterationTest, OtherCallsDuringARangeDoNotMoveIt) {
  File file = People();
  Fill(file, 8);
  std::vector<int64_t> seen;
  for (const Record& record : file.range(0, 2, 7)) {
    seen.push_back(record.integer(kId));
    // Five records are expected. The limit turns a range that keeps starting over into a failure
    // instead of an endless loop.
    ASSERT_LT(seen.size(), 10u) << "the range lost its place";
    file.find(0, 8);  // moves the file elsewhere
    // The new ids run from 102 to 106, beyond the upper bound of 7, so none of them may turn up in
    // the range being walked.
    file.insert(Person(100 + static_cast<int32_t>(record.integer(kId)), "late"));
    Record changed = record;
    changed.set(kAmount, 1);
    file.update(changed);
  }
  EXPECT_EQ(seen, Sequence(2, 6));
  // Record 4 was visited by the loop, so its amount has gone from 40 to 1; this shows that the
  // updates made during the walk took effect.
  EXPECT_EQ(file.find(0, 4).integer(kAmount), 1);
  // Erasing the record a range stands on: the range goes on after it.
  seen.clear();
  // Ids 1, 3, 5 and 7 are erased while the range stands on them, yet all eight ids must be seen,
  // with none skipped or repeated.
  for (const Record& record : file.range(0, 1, 9)) {
    seen.push_back(record.integer(kId));
    if (record.integer(kId) % 2 == 1) file.erase(record);
  }
  EXPECT_EQ(seen, Sequence(1, 8));
  EXPECT_EQ(Ids(Collect(file.range(0, 1, 9))), (std::vector<int64_t>{2, 4, 6, 8}));
}

TEST_F(IterationTest, BulkPagesThroughTheNormalEnds) {
  File file = People();
  // With 7 records per page, 50 records make seven full pages and an eighth with a single record.
  Fill(file, 50);
  // Page ends by record count (0), a few records per request.
  EXPECT_EQ(Ids(Collect(file.bulk(Query(0).pageSize(7)))), Sequence(1, 50));
  // Ends by reject count (60): one rejected record per request ends it.
  const auto above = [](int32_t n) { return Filter(kId, Comparison::Greater, n); };
  // The first 20 records are all rejected, so many requests return nothing before id 21 appears.
  // An empty page must not be taken for the end.
  EXPECT_EQ(Ids(Collect(file.bulk(Query(0).where(above(20)).rejectsPerPage(1).pageSize(4)))), Sequence(21, 50));
  // The pattern p_1 allows one arbitrary character in the middle, so it matches p01, p11, p21, p31
  // and p41.
  std::vector<int64_t> likeOne;
  for (int64_t i = 1; i <= 50; ++i) {
    if (i % 10 == 1) likeOne.push_back(i);
  }
  EXPECT_EQ(Ids(Collect(file.bulk(Query(0).where(Filter::like(kName, "p_1")).rejectsPerPage(2)))), likeOne);
  // Pages that hold nothing but rejects go on too.
  EXPECT_EQ(Ids(Collect(file.bulk(Query(0).where(above(48)).rejectsPerPage(3)))), Sequence(49, 50));
  EXPECT_TRUE(Collect(file.bulk(Query(0).where(above(60)).rejectsPerPage(3))).empty());
  // The end of the file (9) with records found.
  EXPECT_EQ(Ids(Collect(file.bulk(Query(1).from("p45")))), Sequence(45, 50));
  // No name sorts at or after q, so the end comes without one record found.
  EXPECT_TRUE(Collect(file.bulk(Query(1).from("q"))).empty());
}

TEST_F(IterationTest, BulkFiltersFieldsAndDirections) {
  File file = People();
  Fill(file, 30);
  const auto between = [](int32_t low, int32_t high) {
    return Query(0)
        .where(Filter(kId, Comparison::GreaterOrEqual, low))
        .where(Filter(kId, Comparison::LessOrEqual, high));
  };
  EXPECT_EQ(Ids(Collect(file.bulk(between(4, 6)))), Sequence(4, 6));
  // The added condition is an alternative to the whole pair before it: (id >= 4 and id <= 5) or id
  // = 20.
  EXPECT_EQ(Ids(Collect(file.bulk(between(4, 5).orWhere(Filter(kId, Comparison::Equal, 20))))),
            (std::vector<int64_t>{4, 5, 20}));
  EXPECT_EQ(Ids(Collect(file.bulk(Query(0).backwards().from(3)))), (std::vector<int64_t>{3, 2, 1}));
  // Five records match with four to a page, so the backward walk must also carry over a page
  // boundary.
  EXPECT_EQ(Ids(Collect(file.bulk(Query(1).backwards().pageSize(4).where(Filter(kId, Comparison::Greater, 25))))),
            (std::vector<int64_t>{30, 29, 28, 27, 26}));
  EXPECT_EQ(Ids(Collect(file.bulk(Query().where(Filter(kName, Comparison::Equal, "P07").caseInsensitive())))),
            std::vector<int64_t>{7});
  EXPECT_TRUE(Collect(file.bulk(Query().where(Filter(kName, Comparison::Equal, "P07")))).empty());
  file.insert(Person(31, "same", 31));
  // Filled records have an amount of ten times their id, so only the record inserted above, with
  // 31 in both fields, can match.
  EXPECT_EQ(Ids(Collect(file.bulk(Query().where(Filter::compareFields(kId, Comparison::Equal, kAmount.offset))))),
            std::vector<int64_t>{31});

  // Only the name and the first byte of the id are returned, packed one after the other. The id
  // byte therefore lands at offset 16, and the usual field constants no longer fit every returned
  // record.
  auto names = file.bulk(Query(0).from(29).field(kName.offset, kName.length).field(kId.offset, 1));
  std::vector<std::vector<uint8_t>> returned;
  std::vector<int64_t> positions;
  for (const Record& record : names) {
    returned.push_back(record.bytes());
    positions.push_back(record.position());
  }
  ASSERT_EQ(returned.size(), 3u);
  EXPECT_EQ(returned[0].size(), kName.length + 1);
  EXPECT_EQ(Record(returned[0]).text({0, 16, DataType::ZString}), "p29");
  EXPECT_EQ(returned[0][16], 29);
  // The position still leads back to the complete record, although only part of it was returned.
  EXPECT_EQ(file.at(positions[2]).integer(kId), 31);
  EXPECT_THROW(Collect(file.bulk(Query(3))), Error);
}

TEST_F(IterationTest, OtherCallsBetweenBulkPagesDoNotMoveIt) {
  File file = People();
  Fill(file, 12);
  std::vector<int64_t> seen;
  // Id 5 is rejected and ends its page by itself. The calls in the body move the file to its last
  // record and then onto another index, so the next page must resume from its own place.
  for (const Record& record :
       file.bulk(Query(0).pageSize(2).where(Filter(kId, Comparison::NotEqual, 5)).rejectsPerPage(1))) {
    seen.push_back(record.integer(kId));
    file.last(0);
    file.find(1, "p01");
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
}

}  // namespace
