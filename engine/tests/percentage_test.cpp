// Percentage and fraction forms, and the mapping between ranks and places.
#include "requests/percentage.h"

#include <gtest/gtest.h>

#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "request_bytes.h"

namespace corvane::engine::test {
namespace {

namespace st = status;

// Lays out 12 bytes: the numerator at 0, the four signature characters at 4 and the denominator at
// 8. The cut forms below rest on these offsets: 8 bytes keep the signature but no denominator, 11
// bytes lack its last byte.
ByteVector FractionForm(uint32_t numerator, uint32_t denominator) {
  ByteWriter w;
  w.U32(numerator).Text("ExPc").U32(denominator);
  return w.bytes();
}

TEST(ParsePositionForm, TellsTheFormsApartAndRefusesWhatIsCutShort) {
  struct Case {
    const char* what;
    ByteVector data;
    int32_t status;
    bool fraction;
    uint32_t value;
    uint32_t denominator;
  };
  // Long enough to hold a fraction, but bytes 4 to 7 are zero instead of the signature, so the
  // form has to be read as a percentage of 2500 whatever the buffer's length.
  ByteVector longPercentage(100, 0);
  StoreU32(longPercentage.data(), 0, 2500);
  ByteVector fractionTail = FractionForm(2, 3);
  fractionTail.resize(64, 0xEE);
  const Case cases[] = {
      {"empty", {}, st::kDataLength, false, 0, 0},
      {"three bytes", {1, 2, 3}, st::kDataLength, false, 0, 0},
      {"percentage", ByteWriter().U32(5000).bytes(), st::kSuccess, false, 5000, kPercentageScale},
      {"percentage in a whole record buffer", longPercentage, st::kSuccess, false, 2500, kPercentageScale},
      {"twelve bytes without the signature", ByteWriter().U32(7).U32(0).U32(9).bytes(), st::kSuccess, false, 7,
       kPercentageScale},
      {"fraction", FractionForm(1, 3), st::kSuccess, true, 1, 3},
      {"fraction in a longer buffer", fractionTail, st::kSuccess, true, 2, 3},
      {"fraction cut before its denominator", Prefix(FractionForm(1, 3), 8), st::kDataLength, false, 0, 0},
      {"fraction missing a denominator byte", Prefix(FractionForm(1, 3), 11), st::kDataLength, false, 0, 0},
      {"zero denominator", FractionForm(0, 0), st::kDataLength, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PositionForm form;
    // A marker that no case expects as its value, so a write on a refused form shows up below.
    form.value = 0xDEAD;
    ASSERT_EQ(ParsePositionForm(c.data.data(), static_cast<uint32_t>(c.data.size()), form), c.status);
    if (c.status != st::kSuccess) {
      EXPECT_EQ(form.value, 0xDEADu);  // a refused form leaves the output alone
      continue;
    }
    EXPECT_EQ(form.fraction, c.fraction);
    EXPECT_EQ(form.value, c.value);
    EXPECT_EQ(form.denominator, c.denominator);
  }
  PositionForm form;
  EXPECT_EQ(ParsePositionForm(nullptr, 12, form), st::kDataLength);
}

// The scale is 10000, which gives 10001 values counting 0. With 10001 records each rank can still
// have its own value; with 10002 two ranks would have to share one, and the way back could not be
// exact.
TEST(Percentage, EveryRankLeadsBackToItselfUpToOneRecordPerValue) {
  for (uint32_t count : {1u, 2u, 3u, 7u, 9999u, 10000u, 10001u}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(PercentageOfRank(0, count), 0u);
    // In a file of one record rank 0 is both first and last, and its value is 0, not the full
    // scale.
    EXPECT_EQ(PercentageOfRank(count - 1, count), count == 1 ? 0u : kPercentageScale);
    EXPECT_EQ(RankAtPercentage(0, count), 0u);
    EXPECT_EQ(RankAtPercentage(kPercentageScale, count), count - 1);
    uint32_t previous = 0;
    for (uint32_t rank = 0; rank < count; ++rank) {
      const uint32_t percentage = PercentageOfRank(rank, count);
      ASSERT_LE(percentage, kPercentageScale);
      ASSERT_EQ(RankAtPercentage(percentage, count), rank) << "percentage " << percentage;
      if (rank > 0) {
        ASSERT_GT(percentage, previous);
      }
      previous = percentage;
    }
  }
}

TEST(Percentage, LargeFilesShareValuesButStayInOrderAndInRange) {
  // Close to the top of 32 bits, so a product such as 4,000,000,000 * 10000 only fits in a wider
  // type.
  constexpr uint32_t kCount = 4'000'000'000u;
  EXPECT_EQ(RankAtPercentage(kPercentageScale, kCount), kCount - 1);
  EXPECT_EQ(PercentageOfRank(kCount - 1, kCount), kPercentageScale);
  // Half way between rank 0 and rank 3,999,999,999 is 1,999,999,999.5, and the expected answer is
  // the upper neighbour.
  EXPECT_EQ(RankAtPercentage(5000, kCount), 2'000'000'000u);
  uint32_t previous = 0;
  for (uint32_t percentage = 0; percentage <= kPercentageScale; ++percentage) {
    const uint32_t rank = RankAtPercentage(percentage, kCount);
    ASSERT_GE(rank, previous);
    ASSERT_LT(rank, kCount);
    // The record found lies at the asked percentage, to the nearest value.
    const uint32_t back = PercentageOfRank(rank, kCount);
    // Takes the smaller from the larger because both are unsigned: 4 - 5 would wrap to 4294967295
    // and fail although the values are one apart.
    ASSERT_LE(back > percentage ? back - percentage : percentage - back, 1u);
    previous = rank;
  }
  // The widest operands do not overflow.
  EXPECT_EQ(ScaledValueOfRank(0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(RankAtScaledValue(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFEu);
}

TEST(PositionForms, AnswerEmptyFilesOutOfScaleValuesAndRanksWithAStatus) {
  PositionForm percentage;
  percentage.value = 10000;
  PositionForm beyond;
  beyond.value = 10001;
  PositionForm thirds;
  thirds.fraction = true;
  thirds.value = 2;
  thirds.denominator = 3;

  uint32_t rank = 77;
  EXPECT_EQ(RankAtForm(percentage, 0, rank), st::kEndOfFile);
  EXPECT_EQ(RankAtForm(beyond, 10, rank), st::kDataLength);
  EXPECT_EQ(rank, 77u);
  EXPECT_EQ(RankAtForm(percentage, 1, rank), st::kSuccess);
  EXPECT_EQ(rank, 0u);
  EXPECT_EQ(RankAtForm(percentage, 10, rank), st::kSuccess);
  EXPECT_EQ(rank, 9u);
  EXPECT_EQ(RankAtForm(thirds, 4, rank), st::kSuccess);  // 0, 1/3, 2/3, 1
  EXPECT_EQ(rank, 2u);
  thirds.value = 4;
  EXPECT_EQ(RankAtForm(thirds, 4, rank), st::kDataLength);

  uint32_t value = 77;
  // A rank has to be below the count, so rank 0 of 0 and rank 10 of 10 are both refused and leave
  // the value alone.
  EXPECT_EQ(ValueOfRankInForm(percentage, 0, 0, value), st::kDataLength);
  EXPECT_EQ(ValueOfRankInForm(percentage, 10, 10, value), st::kDataLength);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(ValueOfRankInForm(percentage, 0, 1, value), st::kSuccess);
  EXPECT_EQ(value, 0u);
  // The form still holds the numerator 4 refused above; turning a rank into a value needs only the
  // denominator. Rank 1 of 4 gives 1 * 3 / (4 - 1) = 1.
  EXPECT_EQ(ValueOfRankInForm(thirds, 1, 4, value), st::kSuccess);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(ValueOfRankInForm(thirds, 3, 4, value), st::kSuccess);
  EXPECT_EQ(value, 3u);
}

TEST(PositionForms, TheReplyReplacesOnlyTheValue) {
  ByteVector request = FractionForm(123456, 1000);  // cursor position in
  // Overwrites the numerator in the caller's own buffer; comparing the whole form then shows that
  // the signature and the denominator 1000 survive.
  StorePositionValue(request.data(), 250);
  EXPECT_EQ(request, FractionForm(250, 1000));
}

}  // namespace
}  // namespace corvane::engine::test
