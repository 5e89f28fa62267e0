// Filter value comparison, comparison codes and like patterns.
#include "keys/value_compare.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "key_values.h"
#include "protocol/engine_formats.h"

namespace corvane::engine::test {
namespace {

namespace t = corvane::key_type;

// Reduces a three-way result to -1, 0 or 1, so that the tests depend on its sign and not on its
// size.
int Sign(int value) { return (value > 0) - (value < 0); }

// A collation table that turns the byte order round: 'a' (97) becomes 158 and 'b' (98) becomes
// 157, so "a" sorts after "b". The table is built on the first call and lives until the program
// ends, which keeps the returned pointer valid in the case rows.
const uint8_t* ReversingTable() {
  static const auto table = [] {
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(255 - i);
    return bytes;
  }();
  return table.data();
}

// Both fields must have the same size, since the comparison takes one length for the two. The
// defaults let a row leave out case folding and the table.
struct CompareCase {
  const char* what;
  uint8_t type;
  Bytes a;
  Bytes b;
  int expected;
  bool caseInsensitive = false;
  const uint8_t* table = nullptr;
};

TEST(CompareFieldValues, OrdersFieldsAsTheirTypeDoes) {
  std::string longA(3000, 'x');
  std::string longB = longA;
  longB[2999] = 'y';  // differs only in the last of many windows
  std::string longZ = longA;
  longZ[10] = '\0';  // ends early: everything after the zero is ignored
  std::string longZ2 = longZ;
  // Position 2000 lies past the zero at 10, so the two zstrings still have to compare equal.
  longZ2[2000] = 'q';
  // Several rows fail under a plain byte comparison. 256 and 255 are stored as 00 01 and FF 00, so
  // the first byte alone would order them wrongly, and -0.0 and 0.0 differ in the sign bit yet are
  // equal. In the lstring row the leading byte counts the text, so "b" is compared with "ba" and
  // the 'z' is ignored. With both folding and a table the table decides: 'a' becomes 158 and 'A'
  // becomes 190, hence -1 where folding would give 0.
  const CompareCase cases[] = {
      {"integer sign", t::kInteger, Signed(-1, 4), Signed(1, 4), -1},
      {"integer high byte", t::kInteger, Signed(256, 2), Signed(255, 2), 1},
      {"integer equal", t::kInteger, Signed(-7, 8), Signed(-7, 8), 0},
      {"unsigned high bit", t::kUnsignedBinary, LittleEndian(0x8000, 2), LittleEndian(0x7FFF, 2), 1},
      {"float", t::kFloat, FloatBytes(-2.5f), FloatBytes(-2.0f), -1},
      {"float zeros", t::kFloat, DoubleBytes(-0.0), DoubleBytes(0.0), 0},
      {"bfloat", t::kBFloat, BFloat(-0.5, 4), BFloat(0.25, 4), -1},
      {"date year first", t::kDate, Date(31, 12, 1999), Date(1, 1, 2000), -1},
      {"time hour first", t::kTime, Time(1, 0, 0, 0), Time(0, 59, 59, 99), 1},
      {"decimal sign", t::kDecimal, Packed(-5, 2), Packed(3, 2), -1},
      {"decimal magnitude below zero", t::kMoney, Packed(-50, 2), Packed(-5, 2), -1},
      {"numeric overpunch", t::kNumeric, Numeric(-1, 3), Numeric(0, 3), -1},
      {"numeric sts", t::kNumericSTS, NumericSTS(12, 4), NumericSTS(-12, 4), 1},
      {"numeric sa", t::kNumericSA, NumericSA(-3, 2), NumericSA(-4, 2), 1},
      {"char bytes", t::kChar, Text("abc", 3), Text("ABC", 3), 1},
      {"char case insensitive", t::kChar, Text("abc", 3), Text("ABC", 3), 0, true},
      {"char table", t::kChar, Text("a", 1), Text("b", 1), 1, false, ReversingTable()},
      {"table over case folding", t::kChar, Text("a", 1), Text("A", 1), -1, true, ReversingTable()},
      {"zstring after zero", t::kZString, FromText(std::string("ab\0x", 4)), FromText(std::string("ab\0y", 4)), 0},
      {"zstring prefix", t::kZString, FromText(std::string("ab\0\0", 4)), FromText(std::string("abc\0", 4)), -1},
      {"lstring length", t::kLString,
       FromText("\x01"
                "bz"),
       FromText("\x02"
                "ba"),
       -1},
      {"wstring code units", t::kWString, Wide({0x0100}, 2), Wide({0x00FF}, 2), 1},
      {"guid bytes", t::kGUID, Bytes(16, 1), Bytes(16, 2), -1},
      {"unknown type compares bytes", 200, Bytes{1, 2}, Bytes{2, 1}, -1},
      {"long char", t::kChar, FromText(longA), FromText(longB), -1},
      {"long zstring", t::kZString, FromText(longZ), FromText(longZ2), 0},
      {"long zstring against longer text", t::kZString, FromText(longZ), FromText(longA), -1},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.a.size(), c.b.size());
    const uint16_t length = static_cast<uint16_t>(c.a.size());
    EXPECT_EQ(Sign(CompareFieldValues(c.type, c.a.data(), c.b.data(), length, c.caseInsensitive, c.table)), c.expected);
    // Swapping the operands must flip the sign, and a result of 0 must stay 0.
    EXPECT_EQ(Sign(CompareFieldValues(c.type, c.b.data(), c.a.data(), length, c.caseInsensitive, c.table)),
              -c.expected);
  }
}

TEST(CompareFieldValues, AgreesWithTheIndexKeyOrder) {
  // A filter and an index over the same field must agree on every pair.
  const std::vector<Bytes> values = {Numeric(-120, 3), Numeric(-5, 3), Numeric(0, 3), Numeric(7, 3, true),
                                     Numeric(300, 3)};
  const SegmentSpec segment = Segment(t::kNumeric, 3);
  for (const Bytes& a : values) {
    // Runs over all 25 ordered pairs, so each value also meets itself and each unequal pair is
    // tried both ways round.
    for (const Bytes& b : values) {
      // One side compares the raw field bytes, the other the encoded index keys. If they
      // disagreed, a filter could reject records that an index range over the same field includes.
      EXPECT_EQ(Sign(CompareFieldValues(t::kNumeric, a.data(), b.data(), 3, false, nullptr)),
                KeyOrder(Encode(segment, a), Encode(segment, b)));
    }
  }
}

TEST(ComparisonHolds, AppliesEachCodeToTheThreeWayResult) {
  struct Row {
    uint8_t code;
    bool less;
    bool equal;
    bool greater;
  };
  // Codes 1 to 6 stand for equal, greater, less, not equal, greater or equal, and less or equal.
  // Code 0 and codes above 6, here 7 and 255, hold for no result at all.
  const Row rows[] = {
      {0, false, false, false}, {1, false, true, false},  {2, false, false, true},
      {3, true, false, false},  {4, true, false, true},   {5, false, true, true},
      {6, true, true, false},   {7, false, false, false}, {255, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.code));
    // The results -42 and 9 are used instead of -1 and 1 because only the sign may count.
    EXPECT_EQ(ComparisonHolds(row.code, -42), row.less);
    EXPECT_EQ(ComparisonHolds(row.code, 0), row.equal);
    EXPECT_EQ(ComparisonHolds(row.code, 9), row.greater);
  }
}

struct LikeCase {
  std::string field;  // may hold zero bytes
  std::string pattern;
  bool caseInsensitive;
  bool matches;
};

TEST(LikeMatches, MatchesPercentRunsAndUnderscoreBytes) {
  // A percent sign takes a run of bytes, also an empty one, while an underscore takes exactly one.
  // Some rows need a second try: for "%abd" in "abcabd" the match begun at byte 0 fails on 'c',
  // and the run must grow to 3 bytes before "abd" fits. Texts with an inner zero are built with an
  // explicit count, as the string would otherwise end at that zero.
  const LikeCase cases[] = {
      {"Smith", "Smith", false, true},
      {"Smith", "smith", false, false},
      {"Smith", "smith", true, true},
      {"Smith", "Smit", false, false},
      {"Smit", "Smith", false, false},
      {"Smith", "S%", false, true},
      {"Smith", "%h", false, true},
      {"Smith", "%mit%", false, true},
      {"Smith", "%", false, true},
      {"", "%", false, true},
      {"", "", false, true},
      {"", "_", false, false},
      {"Smith", "", false, false},
      {"Smith", "S_i_h", false, true},
      {"Smith", "S___", false, false},
      {"Smith", "_____", false, true},
      {"Smith", "S%%h", false, true},
      {"Smith", "%S%m%i%t%h%", false, true},
      {"mississippi", "%iss%ppi", false, true},
      {"mississippi", "%iss%ppx", false, false},
      {"aaaaaaaaab", "%a%a%a%b", false, true},
      {"abcabd", "%abd", false, true},
      {"abcab", "%abd", false, false},
      {"SMITH", "%mi_h", true, true},
      {std::string("Smith\0tail", 10), "Smith", false, true},  // field ends at its zero
      {std::string("Smith\0tail", 10), "Smith%l", false, false},
      {"Smith", std::string("Sm\0ignored", 10), false, false},  // pattern ends at its zero
      {"Smith", std::string("Sm%\0x", 5), false, true},
  };
  for (const LikeCase& c : cases) {
    SCOPED_TRACE(c.field + " / " + c.pattern);
    EXPECT_EQ(LikeMatches(reinterpret_cast<const uint8_t*>(c.field.data()), static_cast<uint16_t>(c.field.size()),
                          reinterpret_cast<const uint8_t*>(c.pattern.data()), static_cast<uint16_t>(c.pattern.size()),
                          c.caseInsensitive),
              c.matches);
  }
}

TEST(LikeMatches, StopsAtTheGivenLengthsWithoutATerminator) {
  // Neither buffer has a zero byte: the lengths alone bound the reads.
  const uint8_t field[] = {'a', 'b', 'c'};
  // The calls below shorten these buffers through the lengths: with length 1 the pattern is "a"
  // without its percent sign, so it matches the one-byte field but not "ab".
  const uint8_t pattern[] = {'a', '%'};
  EXPECT_TRUE(LikeMatches(field, 3, pattern, 2, false));
  EXPECT_FALSE(LikeMatches(field, 2, pattern, 1, false));
  EXPECT_TRUE(LikeMatches(field, 1, pattern, 1, false));
  // A null pointer goes with length 0, so nothing may be read from it. The empty field matches a
  // lone percent sign, while an empty pattern does not match the three-byte field.
  EXPECT_TRUE(LikeMatches(nullptr, 0, pattern + 1, 1, false));  // "%"
  EXPECT_FALSE(LikeMatches(field, 3, nullptr, 0, false));
}

}  // namespace
}  // namespace corvane::engine::test
