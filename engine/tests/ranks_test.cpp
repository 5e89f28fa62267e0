// Percentages and fractions answer exactly what a counted walk of each
// ordering answers, while inserts and deletes split, merge, grow and shrink
// the counted trees the file keeps, inside a transaction (where the answer
// ranks among the records as the transaction sees them) and after a commit
// that another file's failure took out again.
#include <algorithm>
#include <random>

#include "engine_harness.h"
#include "requests/percentage.h"
#include "transactions/commit.h"

namespace engine_test {
namespace {

using namespace corvane;
using engine::RankAtScaledValue;
using engine::ScaledValueOfRank;

constexpr uint16_t kDup = key_spec::kFlagDuplicates;
constexpr uint16_t kMod = key_spec::kFlagModifiable;
// Above every count: each rank has a value of its own, so an answer one
// rank off is seen.
constexpr uint32_t kDenominator = 1000000;
// Records: a unique number at 1, a text at 5 that 97 records share, and a
// long unique text at 17 (long keys make small tree nodes, so a few
// thousand records already need a tree three levels high).
constexpr uint16_t kLength = 220;
constexpr int32_t kOrderings[] = {0, 1, 2, -1};  // the three indexes, address order

Bytes Row(int32_t number, int32_t variant = 0) {
  Bytes out(kLength, 0);
  StoreU32(out.data(), 0, static_cast<uint32_t>(number));
  std::string shared = "t";
  shared += std::to_string((number + variant) % 97);
  std::memcpy(out.data() + 4, shared.data(), shared.size());
  std::string longText(variant != 0 ? "u" : "k");
  longText += std::to_string(number * 7919 % 1000003);
  longText.append(180, '.');
  std::memcpy(out.data() + 16, longText.data(), std::min<size_t>(longText.size(), 200));
  return out;
}

class Ranks : public Engine {
 protected:
  File MakeFile(const char* name) {
    File file;
    EXPECT_EQ(Create(Path(name), CreateRequest(kLength, {{1, 4, kMod, kInteger}})), 0);
    EXPECT_EQ(Open(file, Path(name)), 0);
    Bytes shared = KeySpecifications({{5, 12, kDup | kMod, kChar}});
    uint32_t length = static_cast<uint32_t>(shared.size());
    EXPECT_EQ(Call(op::kCreateIndex, file.position, shared.data(), &length, nullptr, 0, file.client), 0);
    return file;
  }
  // The long-key index, created over the records already there.
  static void AddLongIndex(File& file) {
    Bytes longKey = KeySpecifications({{17, 200, kMod, kChar}});
    uint32_t length = static_cast<uint32_t>(longKey.size());
    EXPECT_EQ(Call(op::kCreateIndex, file.position, longKey.data(), &length, nullptr, 0, file.client), 0);
  }
  static int32_t Begin(const File& file) {
    return Call(op::kBeginTransaction, nullptr, nullptr, nullptr, nullptr, 0, file.client);
  }
  static int32_t End(const File& file) {
    return Call(op::kEndTransaction, nullptr, nullptr, nullptr, nullptr, 0, file.client);
  }
  // Inserts or deletes `numbers`, in transactions of up to 2,000.
  void InsertAll(File& file, const std::vector<int32_t>& numbers) {
    for (size_t at = 0; at < numbers.size(); ++at) {
      if (at % 2000 == 0) {
        ASSERT_EQ(Begin(file), 0);
      }
      ASSERT_EQ(Insert(file, Row(numbers[at])), 0);
      if (at % 2000 == 1999 || at + 1 == numbers.size()) {
        ASSERT_EQ(End(file), 0);
      }
    }
  }
  void DeleteAll(File& file, const std::vector<int32_t>& numbers) {
    for (size_t at = 0; at < numbers.size(); ++at) {
      if (at % 2000 == 0) {
        ASSERT_EQ(Begin(file), 0);
      }
      ASSERT_EQ(Land(file, numbers[at]), 0);
      ASSERT_EQ(Delete(file), 0);
      if (at % 2000 == 1999 || at + 1 == numbers.size()) {
        ASSERT_EQ(End(file), 0);
      }
    }
  }
  int32_t Land(File& file, int32_t number) {
    const Bytes key = IntegerKey(number);
    return Get(file, op::kGetEqual, 0, &key).status;
  }
  // The records' numbers in an ordering, as a walk finds them.
  std::vector<int32_t> Walk(File& file, int32_t ordering) {
    const bool byAddress = ordering < 0;
    std::vector<int32_t> seen;
    for (Reply r = Get(file, byAddress ? op::kStepFirst : op::kGetFirst, ordering); r.status == 0;
         r = Get(file, byAddress ? op::kStepNext : op::kGetNext, ordering)) {
      seen.push_back(NumberOf(r.data));
    }
    return seen;
  }
  // The number of the record a fraction retrieval lands on for `rank`.
  int32_t AtRank(File& file, int32_t ordering, uint32_t rank, uint32_t count) {
    Bytes data(kLength, 0);
    StoreU32(data.data(), position_form::kValue, ScaledValueOfRank(rank, count, kDenominator));
    std::memcpy(data.data() + position_form::kSignature, position_form::kFractionSignature, 4);
    StoreU32(data.data(), position_form::kDenominator, kDenominator);
    uint32_t length = kLength;
    const int32_t status =
        Call(op::kGetByPercentage, file.position, data.data(), &length, file.key, ordering, file.client);
    return status == 0 ? NumberOf(data) : -status;
  }
  // The rank the fraction of record `number` names.
  int64_t RankOf(File& file, int32_t ordering, int32_t number, uint32_t count) {
    if (Land(file, number) != 0) return -1;
    Bytes data(12, 0);
    uint32_t length = 4;
    if (Call(op::kGetPosition, file.position, data.data(), &length, file.key, 0, file.client) != 0) return -2;
    std::memcpy(data.data() + position_form::kSignature, position_form::kFractionSignature, 4);
    StoreU32(data.data(), position_form::kDenominator, kDenominator);
    length = 12;
    const int32_t status =
        Call(op::kFindPercentage, file.position, data.data(), &length, file.key, ordering, file.client);
    if (status != 0) return -status;
    return RankAtScaledValue(LoadU32(data.data(), position_form::kValue), count, kDenominator);
  }
  // Every ordering answers as its walk: about 150 ranks of each, both ways.
  void ExpectExact(File& file) {
    for (int32_t ordering : kOrderings) {
      SCOPED_TRACE("ordering " + std::to_string(ordering));
      const std::vector<int32_t> walk = Walk(file, ordering);
      const uint32_t count = static_cast<uint32_t>(walk.size());
      ASSERT_GT(count, 0u);
      std::vector<uint32_t> ranks;
      for (uint32_t rank = 0; rank < count; rank += std::max<uint32_t>(1, count / 150)) ranks.push_back(rank);
      if (ranks.back() != count - 1) ranks.push_back(count - 1);
      for (uint32_t rank : ranks) {
        ASSERT_EQ(AtRank(file, ordering, rank, count), walk[rank]) << "rank " << rank << " of " << count;
        ASSERT_EQ(RankOf(file, ordering, walk[rank], count), rank) << "record " << walk[rank];
      }
    }
  }
};

TEST_F(Ranks, PercentagesStayExactAsRecordsComeAndGo) {
  File file = MakeFile("f.dat");
  std::vector<int32_t> numbers(12000);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int32_t>(i * 3);
  std::mt19937 random(14);
  std::shuffle(numbers.begin(), numbers.end(), random);
  // The long index is built from the first records, then kept in step.
  InsertAll(file, std::vector<int32_t>(numbers.begin(), numbers.begin() + 1500));
  AddLongIndex(file);
  InsertAll(file, std::vector<int32_t>(numbers.begin() + 1500, numbers.end()));
  ExpectExact(file);

  // Most go again: buckets and nodes merge, the trees shrink.
  std::shuffle(numbers.begin(), numbers.end(), random);
  DeleteAll(file, std::vector<int32_t>(numbers.begin(), numbers.begin() + 11000));
  numbers.erase(numbers.begin(), numbers.begin() + 11000);
  ExpectExact(file);

  // A transaction ranks among the records as it sees them: its own
  // inserts, deletes and updates (keys moved) counted, the file's not yet.
  ASSERT_EQ(Begin(file), 0);
  for (int32_t n = 1; n <= 120; ++n) ASSERT_EQ(Insert(file, Row(n * 3 + 1)), 0);
  for (size_t i = 0; i < 60; ++i) {
    ASSERT_EQ(Land(file, numbers[i]), 0);
    ASSERT_EQ(Delete(file), 0);
  }
  for (size_t i = 60; i < 120; ++i) {
    ASSERT_EQ(Land(file, numbers[i]), 0);
    ASSERT_EQ(Update(file, Row(numbers[i], 5)), 0);
  }
  ExpectExact(file);
  ASSERT_EQ(End(file), 0);
  ExpectExact(file);
}

// A transaction over two files whose second commit fails is taken out of
// the first file again, its ranks with it.
TEST_F(Ranks, AnUndoneCommitLeavesTheRanksExact) {
  File a = MakeFile("a.dat"), b = MakeFile("b.dat");  // one client
  std::vector<int32_t> numbers(3000);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int32_t>(i * 2);
  for (File* file : {&a, &b}) {
    AddLongIndex(*file);
    InsertAll(*file, numbers);
  }
  for (int failing = 1; failing <= 2; ++failing) {
    SCOPED_TRACE(failing);
    engine::FailCommitOfFileForTesting(failing, 2);
    ASSERT_EQ(Begin(a), 0);
    for (File* file : {&a, &b}) {
      for (int32_t n = 0; n < 200; ++n) ASSERT_EQ(Insert(*file, Row(n * 2 + 1)), 0);
      for (int32_t n = 0; n < 300; n += 3) {
        ASSERT_EQ(Land(*file, n * 2), 0);
        ASSERT_EQ(Delete(*file), 0);
      }
    }
    EXPECT_EQ(End(a), 2);
    engine::FailCommitOfFileForTesting(0, 0);
    for (File* file : {&a, &b}) {
      EXPECT_EQ(Walk(*file, 0).size(), numbers.size());
      ExpectExact(*file);
    }
  }
}

}  // namespace
}  // namespace engine_test
