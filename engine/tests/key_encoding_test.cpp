// Key encoding: memcmp order of encodings equals the order of each type.
#include "keys/key_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "key_values.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"

namespace corvane::engine::test {
namespace {

namespace t = corvane::key_type;
constexpr uint16_t kDescending = key_spec::kFlagDescending;
constexpr uint16_t kCaseInsensitive = key_spec::kFlagCaseInsensitive;
// The collation flag alone asks for a table. When none is given, text keeps plain byte order, as
// the case without a table expects: "ABC", "_", "abc".
constexpr uint16_t kDefaultSequence = key_spec::kFlagCollation;
constexpr uint16_t kNumberedSequence = key_spec::kFlagCollation | key_spec::kFlagCaseInsensitive;
// A named sequence needs its own flag together with the collation and case bits. The validation
// cases below refuse the named flag alone, 0x0820 and 0x0C00.
constexpr uint16_t kNamedSequence = key_spec::kMaskACS;

// A collating sequence that reverses byte order, so its effect cannot be
// mistaken for plain byte order or case folding.
const uint8_t* ReversingTable() {
  // Built once and kept for the life of the program, because the order cases store the bare
  // pointer and use it long after the list is made.
  static const auto table = [] {
    std::vector<uint8_t> bytes(256);
    // 'a' (97) becomes 158 and 'b' (98) becomes 157, so "b" sorts before "a", and 'A' (65) becomes
    // 190 and sorts after both.
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(255 - i);
    return bytes;
  }();
  return table.data();
}

// A GUID of zeros with a single 1 at the given index. The order cases use it to show that byte 0
// weighs most and byte 15 least, with no regrouping of the fields.
Bytes GuidWithByte(size_t index) {
  Bytes guid(16, 0);
  guid[index] = 1;
  return guid;
}

// One segment with values that must sort exactly as listed. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits or underscores. The table is borrowed,
// and null means that none is given.
struct OrderCase {
  std::string name;
  SegmentSpec segment;
  std::vector<Bytes> ascending;  // strictly increasing values
  const uint8_t* table = nullptr;
};

// Each list must be strictly increasing, since the test expects a difference between any two of
// its values. Values that differ in bytes but are equal in order belong in EqualCases instead.
std::vector<OrderCase> OrderCases() {
  const double inf = std::numeric_limits<double>::infinity();
  const float finf = std::numeric_limits<float>::infinity();
  Bytes bfloatOneLow = BFloat(1.0, 8);
  bfloatOneLow[0] = 1;  // one unit in the last place of the 55-bit mantissa
  // The same low bit on -1.0 makes the magnitude larger, so this value sorts just before -1,
  // whereas its positive twin sorts just after 1.
  Bytes bfloatMinusOneLow = BFloat(-1.0, 8);
  bfloatMinusOneLow[0] = 1;

  // The values sit where raw bytes would sort wrongly. Little-endian 255 is FF 00 and 256 is 00
  // 01, so comparing them as stored would put 256 first. Packed and zoned decimals mix sign forms
  // within one list, because the form must not affect the order. NaN sorts after infinity. In the
  // case-folding lists "___" comes after "b": letters fold to upper case, and '_' (0x5F) lies
  // above 'B' (0x42) but below 'b' (0x62).
  std::vector<OrderCase> cases = {
      {"Integer1",
       Segment(t::kInteger, 1),
       {Signed(-128, 1), Signed(-1, 1), Signed(0, 1), Signed(1, 1), Signed(127, 1)}},
      {"Integer2",
       Segment(t::kInteger, 2),
       {Signed(-32768, 2), Signed(-256, 2), Signed(-255, 2), Signed(-1, 2), Signed(0, 2), Signed(1, 2), Signed(255, 2),
        Signed(256, 2), Signed(32767, 2)}},
      {"Integer4",
       Segment(t::kInteger, 4),
       {Signed(INT32_MIN, 4), Signed(-65536, 4), Signed(-1, 4), Signed(0, 4), Signed(1, 4), Signed(65536, 4),
        Signed(INT32_MAX, 4)}},
      {"Integer8",
       Segment(t::kInteger, 8),
       {Signed(INT64_MIN, 8), Signed(-(int64_t{1} << 32), 8), Signed(-1, 8), Signed(0, 8), Signed(1, 8),
        Signed(int64_t{1} << 32, 8), Signed(INT64_MAX, 8)}},
      {"Autoincrement4",
       Segment(t::kAutoincrement, 4),
       {Signed(-70000, 4), Signed(-1, 4), Signed(0, 4), Signed(1, 4), Signed(70000, 4)}},
      {"Currency",
       Segment(t::kCurrency, 8),
       {Signed(-1234567890123, 8), Signed(-10000, 8), Signed(-1, 8), Signed(0, 8), Signed(9999, 8), Signed(10000, 8)}},
      {"UnsignedBinary2",
       Segment(t::kUnsignedBinary, 2),
       {LittleEndian(0, 2), LittleEndian(1, 2), LittleEndian(255, 2), LittleEndian(256, 2), LittleEndian(65535, 2)}},
      {"UnsignedBinary8",
       Segment(t::kUnsignedBinary, 8),
       {LittleEndian(0, 8), LittleEndian(0xFF, 8), LittleEndian(uint64_t{1} << 32, 8),
        LittleEndian(uint64_t{1} << 63, 8), LittleEndian(UINT64_MAX, 8)}},
      {"Logical2",
       Segment(t::kLogical, 2),
       {LittleEndian(0, 2), LittleEndian(1, 2), LittleEndian(255, 2), LittleEndian(256, 2)}},
      {"Timestamp",
       Segment(t::kTimestamp, 8),
       {LittleEndian(0, 8), LittleEndian(1, 8), LittleEndian(256, 8), LittleEndian(uint64_t{1} << 40, 8),
        LittleEndian(UINT64_MAX, 8)}},
      {"Date",
       Segment(t::kDate, 4),
       {Date(31, 12, 1999), Date(1, 1, 2000), Date(2, 1, 2000), Date(1, 2, 2000), Date(28, 2, 2000), Date(1, 1, 2001),
        Date(1, 1, 2256)}},
      {"Time",
       Segment(t::kTime, 4),
       {Time(0, 0, 0, 0), Time(0, 0, 0, 99), Time(0, 0, 1, 0), Time(0, 1, 0, 0), Time(0, 59, 59, 99), Time(1, 0, 0, 0),
        Time(23, 59, 59, 99)}},
      {"Float4",
       Segment(t::kFloat, 4),
       {FloatBytes(-finf), FloatBytes(-FLT_MAX), FloatBytes(-1.5f), FloatBytes(-1.0f), FloatBytes(-FLT_MIN),
        FloatBytes(-1e-45f), FloatBytes(0.0f), FloatBytes(1e-45f), FloatBytes(FLT_MIN), FloatBytes(0.5f),
        FloatBytes(1.0f), FloatBytes(1.5f), FloatBytes(FLT_MAX), FloatBytes(finf), FloatBytes(std::nanf(""))}},
      {"Float8",
       Segment(t::kFloat, 8),
       {DoubleBytes(-inf), DoubleBytes(-DBL_MAX), DoubleBytes(-2.0), DoubleBytes(-1.0), DoubleBytes(-DBL_MIN),
        DoubleBytes(-5e-324), DoubleBytes(0.0), DoubleBytes(5e-324), DoubleBytes(DBL_MIN), DoubleBytes(1.0),
        DoubleBytes(std::nextafter(1.0, 2.0)), DoubleBytes(DBL_MAX), DoubleBytes(inf), DoubleBytes(std::nan(""))}},
      {"BFloat4",
       Segment(t::kBFloat, 4),
       {BFloat(-1e30, 4), BFloat(-3, 4), BFloat(-1, 4), BFloat(-0.75, 4), BFloat(-0.5, 4), BFloat(-1e-30, 4),
        BFloat(0, 4), BFloat(1e-30, 4), BFloat(0.25, 4), BFloat(0.5, 4), BFloat(0.75, 4), BFloat(1, 4), BFloat(1.25, 4),
        BFloat(2, 4), BFloat(1e30, 4)}},
      {"BFloat8",
       Segment(t::kBFloat, 8),
       {BFloat(-1e30, 8), BFloat(-2, 8), bfloatMinusOneLow, BFloat(-1, 8), BFloat(-1e-30, 8), BFloat(0, 8),
        BFloat(1e-30, 8), BFloat(0.5, 8), BFloat(1, 8), bfloatOneLow, BFloat(1.5, 8), BFloat(1e30, 8)}},
      {"Decimal",
       Segment(t::kDecimal, 3),
       {Packed(-99999, 3), Packed(-10000, 3, 0xB), Packed(-1234, 3), Packed(-10, 3), Packed(-9, 3, 0xB), Packed(-1, 3),
        Packed(0, 3), Packed(1, 3, 0xD, 0xF), Packed(9, 3), Packed(10, 3, 0xD, 0xA), Packed(1234, 3),
        Packed(99999, 3, 0xD, 0xE)}},
      {"Money",
       Segment(t::kMoney, 2),
       {Packed(-999, 2), Packed(-100, 2), Packed(-1, 2), Packed(0, 2), Packed(1, 2), Packed(100, 2), Packed(999, 2)}},
      {"Numeric",
       Segment(t::kNumeric, 4),
       {Numeric(-9999, 4), Numeric(-1000, 4), Numeric(-100, 4), Numeric(-11, 4), Numeric(-10, 4), Numeric(-9, 4),
        Numeric(-1, 4), Numeric(0, 4), Numeric(1, 4, true), Numeric(9, 4), Numeric(10, 4, true), Numeric(11, 4),
        Numeric(100, 4), Numeric(9999, 4, true)}},
      {"Numeric3",
       Segment(t::kNumeric, 3),  // odd digit count: a pad nibble
       {Numeric(-999, 3), Numeric(-1, 3), Numeric(0, 3), Numeric(5, 3), Numeric(999, 3)}},
      {"NumericSTS",
       Segment(t::kNumericSTS, 4),
       {NumericSTS(-999, 4), NumericSTS(-100, 4), NumericSTS(-99, 4), NumericSTS(-1, 4), NumericSTS(0, 4),
        NumericSTS(1, 4), NumericSTS(99, 4), NumericSTS(100, 4), NumericSTS(999, 4)}},
      {"NumericSA",
       Segment(t::kNumericSA, 3),
       {NumericSA(-999, 3), NumericSA(-100, 3), NumericSA(-19, 3), NumericSA(-10, 3), NumericSA(-1, 3), NumericSA(0, 3),
        NumericSA(1, 3), NumericSA(10, 3), NumericSA(19, 3), NumericSA(999, 3)}},
      {"Char",
       Segment(t::kChar, 4),
       {Bytes(4, 0), Text("AAAA", 4), Text("AAAB", 4), Text("AB", 4), Text("ABC", 4), Text("_", 4), Text("a", 4),
        Bytes(4, 0xFF)}},
      {"CharDefaultSequenceWithoutTable",
       Segment(t::kChar, 3, kDefaultSequence),
       {Text("ABC", 3), Text("_", 3), Text("abc", 3)}},
      {"LegacyString", LegacySegment(3, 0), {Text("", 3), Text("A", 3), Text("AB", 3), Text("B", 3), Text("b", 3)}},
      {"LegacyBinary",
       LegacySegment(3, key_spec::kFlagBinary),
       {LittleEndian(0, 3), LittleEndian(1, 3), LittleEndian(255, 3), LittleEndian(256, 3), LittleEndian(65536, 3),
        LittleEndian(0xFFFFFF, 3)}},
      {"ZString",
       Segment(t::kZString, 5),
       {FromText(std::string("\0ZZZZ", 5)), FromText(std::string("\x01\0\0\0\0", 5)),
        FromText(std::string("A\0\xFF\xFF\xFF", 5)), FromText(std::string("A\x01\0\0\0", 5)),
        FromText(std::string("AB\0\x01\x01", 5)), FromText("ABCDE"), FromText(std::string("B\0\0\0\0", 5))}},
      {"LString",
       Segment(t::kLString, 5),
       {FromText(std::string("\0ZZZZ", 5)),
        FromText(std::string("\x01"
                             "A\xFF\xFF\xFF",
                             5)),
        FromText(std::string("\x02"
                             "A\0\0\0",
                             5)),
        FromText(std::string("\x02"
                             "AB\0\0",
                             5)),
        FromText("\x04"
                 "ABCD"),
        FromText(std::string("\x01"
                             "B\0\0\0",
                             5))}},
      {"WString",
       Segment(t::kWString, 6),  // code unit order, not little-endian byte order
       {Wide({0x0041, 0x0041, 0x0041}, 6), Wide({0x0041, 0x00E9, 0x0000}, 6), Wide({0x0041, 0x0100, 0x0000}, 6),
        Wide({0x0042}, 6), Wide({0x4E00}, 6), Wide({0xFFFF}, 6)}},
      {"WZString",
       Segment(t::kWZString, 6),
       {Wide({0x0000, 0x0041, 0x0041}, 6), Wide({0x0041, 0x0000, 0x7777}, 6), Wide({0x0041, 0x0001}, 6),
        Wide({0x0041, 0x0100}, 6), Wide({0x0100}, 6)}},
      {"GUID",
       Segment(t::kGUID, 16),
       {Bytes(16, 0), GuidWithByte(15), GuidWithByte(1), GuidWithByte(0), Bytes(16, 0xFF)}},
      {"NullIndicator", Segment(t::kNullIndicator, 1), {Bytes{0}, Bytes{1}}},
      {"CharCaseInsensitive",
       Segment(t::kChar, 3, kCaseInsensitive),
       {Text("abc", 3), Text("ABD", 3), Text("b", 3), Text("___", 3)}},
      {"CharNumberedSequenceWithoutTableFoldsCase",
       Segment(t::kChar, 3, kNumberedSequence),
       {Text("abc", 3), Text("ABD", 3), Text("b", 3), Text("___", 3)}},
      {"CharNamedSequenceWithoutTableFoldsCase",
       Segment(t::kChar, 3, kNamedSequence),
       {Text("abc", 3), Text("ABD", 3), Text("b", 3)}},
      {"CharUserDefinedTable",
       Segment(t::kChar, 2, kDefaultSequence),
       {Text("zz", 2), Text("za", 2), Text("b", 2), Text("a", 2), Text("A", 2)},
       ReversingTable()},
      {"CharTableWinsOverCaseFolding",
       Segment(t::kChar, 2, kNamedSequence),
       {Text("b", 2), Text("a", 2), Text("B", 2), Text("A", 2)},
       ReversingTable()},
      {"ZStringUserDefinedTable",
       Segment(t::kZString, 3, kDefaultSequence),
       {FromText(std::string("\0\0\0", 3)), FromText(std::string("b\0\0", 3)), FromText(std::string("ba\0", 3)),
        FromText(std::string("a\0\0", 3))},
       ReversingTable()},
      {"WStringCaseInsensitive",
       Segment(t::kWString, 4, kCaseInsensitive),
       {Wide({'a', 'b'}, 4), Wide({'A', 'C'}, 4), Wide({'b'}, 4), Wide({'_'}, 4), Wide({0x00E0}, 4)}},
  };
  return cases;
}

// Cases print as their names, not as raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// Needs no state of its own; it only ties the parameter type to the test.
class KeyOrdering : public ::testing::TestWithParam<OrderCase> {};

// Each value is encoded ascending and descending, then every pair is compared in three ways: by
// the ascending keys, by the descending keys, and directly on the raw values. All three have to
// agree with the position in the list.
TEST_P(KeyOrdering, EncodingsSortInValueOrderAndReverseWhenDescending) {
  const OrderCase& c = GetParam();
  SegmentSpec descending = c.segment;
  descending.flags |= kDescending;
  // Taken from the ascending segment but checked against both encodings, because the descending
  // flag must not change the width. The assertion stops a segment without a width from passing on
  // empty keys.
  const size_t width = EncodedSegmentWidth(c.segment);
  ASSERT_GT(width, 0u);
  std::vector<std::string> up;
  std::vector<std::string> down;
  for (const Bytes& value : c.ascending) {
    // The raw comparisons below receive only pointers, so a value shorter than the segment would
    // be read past its end.
    ASSERT_EQ(value.size(), c.segment.length);
    up.push_back(Encode(c.segment, value, c.table));
    down.push_back(Encode(descending, value, c.table));
    EXPECT_EQ(up.back().size(), width);
    EXPECT_EQ(down.back().size(), width);
    // The direct form, where it applies, writes the same bytes.
    for (const auto& [segment, encoded] : {std::pair{c.segment, up.back()}, std::pair{descending, down.back()}}) {
      // Room for the longest segment, since the direct form writes to a plain buffer and not to a
      // growing string.
      uint8_t direct[limits::kSegmentLength];
      // A false result means that the segment needs the general encoder, so there is nothing to
      // compare. Which forms must take the direct way is checked in
      // DirectEncodingTakesThePlainFormsOnly.
      if (EncodeSegmentDirectly(segment, value.data(), c.table, direct)) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(direct), width), encoded);
      }
    }
  }
  for (size_t i = 0; i < up.size(); ++i) {
    // Compares all pairs and not just neighbours, so an order that holds step by step but breaks
    // over a distance is caught. Five values give 10 pairs.
    for (size_t j = i + 1; j < up.size(); ++j) {
      SCOPED_TRACE("values " + std::to_string(i) + " and " + std::to_string(j));
      // The results are compared with exactly -1 and 1, so KeyOrder has to return those values and
      // not just some negative or positive number.
      EXPECT_EQ(KeyOrder(up[i], up[j]), -1);
      EXPECT_EQ(KeyOrder(down[i], down[j]), 1);
      const uint8_t* a = c.ascending[i].data();
      const uint8_t* b = c.ascending[j].data();
      // Compares the values without building keys. It must give the same answer as the keys do,
      // change sign when the arguments are swapped, and change sign again for a descending
      // segment.
      EXPECT_EQ(CompareSegmentValues(c.segment, a, b, c.table), -1);
      EXPECT_EQ(CompareSegmentValues(c.segment, b, a, c.table), 1);
      EXPECT_EQ(CompareSegmentValues(descending, a, b, c.table), 1);
    }
  }
}

// The list is built when the tests are registered, before any of them runs. The last argument
// names each test after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(Types, KeyOrdering, ::testing::ValuesIn(OrderCases()),
                         [](const auto& test) { return test.param.name; });

// Two different byte forms of one value. There is no table here: the test encodes and compares
// without one.
struct EqualCase {
  std::string name;
  SegmentSpec segment;
  Bytes a;
  Bytes b;
};

// Pairs that a key must not tell apart. Leaving one out of the encoder's normalising would let two
// equal values take different places in an index.
std::vector<EqualCase> EqualCases() {
  // They fall into a few groups. Signs: zero has no sign, and the spellings of a plus or a minus
  // are equal, so "12A" is 121 and " 1B" is 012. Unused bytes: whatever follows a terminator or a
  // stated length is ignored. A length byte of 0xFF in a 5-byte field counts as 4, the most that
  // fits. A BFloat whose exponent byte is 0 is zero whatever its other bytes hold, and all NaNs
  // are one value.
  return {
      {"FloatZeros", Segment(t::kFloat, 4), FloatBytes(0.0f), FloatBytes(-0.0f)},
      {"FloatNaNs", Segment(t::kFloat, 4), LittleEndian(0x7FC00000, 4), LittleEndian(0xFFC00001, 4)},
      {"DoubleZeros", Segment(t::kFloat, 8), DoubleBytes(0.0), DoubleBytes(-0.0)},
      {"DoubleNaNs", Segment(t::kFloat, 8), DoubleBytes(std::nan("")), DoubleBytes(-std::nan("1"))},
      {"BFloatZeroIgnoresSignAndMantissa", Segment(t::kBFloat, 4), Bytes{0, 0, 0, 0}, Bytes{0x12, 0x34, 0xD6, 0x00}},
      {"DecimalNegativeZero", Segment(t::kDecimal, 2), Packed(0, 2), Packed(-0, 2, 0xD, 0xD)},
      {"DecimalPositiveSigns", Segment(t::kDecimal, 2), Packed(12, 2, 0xD, 0xC), Packed(12, 2, 0xD, 0xF)},
      {"MoneyNegativeSigns", Segment(t::kMoney, 2), Packed(-12, 2, 0xB), Packed(-12, 2, 0xD)},
      {"NumericNegativeZero", Segment(t::kNumeric, 3), FromText("00}"), FromText("000")},
      {"NumericPositiveOverpunch", Segment(t::kNumeric, 3), FromText("12A"), FromText("121")},
      {"NumericLeadingBlanks", Segment(t::kNumeric, 3), FromText(" 1B"), FromText("012")},
      {"NumericSTSNegativeZero", Segment(t::kNumericSTS, 3), FromText("00-"), FromText("00+")},
      {"NumericSTSUnsigned", Segment(t::kNumericSTS, 3), FromText("12 "), FromText("12+")},
      {"NumericSANegativeZero", Segment(t::kNumericSA, 3), FromText("00p"), FromText("000")},
      {"ZStringAfterTerminator", Segment(t::kZString, 4), FromText(std::string("ab\0x", 4)),
       FromText(std::string("ab\0y", 4))},
      {"LStringBeyondLength", Segment(t::kLString, 5),
       FromText("\x02"
                "ab??"),
       FromText("\x02"
                "abXX")},
      {"LStringLengthCapped", Segment(t::kLString, 5),
       FromText("\xFF"
                "abcd"),
       FromText("\x04"
                "abcd")},
      {"WZStringAfterTerminator", Segment(t::kWZString, 6), Wide({'a', 0, 'x'}, 6), Wide({'a', 0, 'y'}, 6)},
      {"NullIndicatorNonZero", Segment(t::kNullIndicator, 1), Bytes{1}, Bytes{0xFF}},
      {"CharCaseInsensitive", Segment(t::kChar, 3, kCaseInsensitive), FromText("abc"), FromText("ABC")},
      {"LStringCaseInsensitive", Segment(t::kLString, 4, kCaseInsensitive),
       FromText("\x02"
                "ab?"),
       FromText("\x02"
                "ABx")},
      {"WZStringCaseInsensitive", Segment(t::kWZString, 6, kCaseInsensitive), Wide({'q', 0, 'x'}, 6),
       Wide({'Q', 0, 'y'}, 6)},
  };
}

// GoogleTest finds this overload through the argument's namespace, so a failing case prints its
// name.
void PrintTo(const EqualCase& c, std::ostream* os) { *os << c.name; }

class KeyEquality : public ::testing::TestWithParam<EqualCase> {};

TEST_P(KeyEquality, EqualValuesEncodeEqual) {
  const EqualCase& c = GetParam();
  // The keys and the raw comparison are checked apart, because a value normalised in only one of
  // them would make the two disagree about duplicates.
  EXPECT_EQ(Encode(c.segment, c.a), Encode(c.segment, c.b));
  EXPECT_EQ(CompareSegmentValues(c.segment, c.a.data(), c.b.data(), nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, KeyEquality, ::testing::ValuesIn(EqualCases()),
                         [](const auto& test) { return test.param.name; });

// The direct form is for segments whose bytes need at most reordering or inverting. Anything that
// depends on the content, such as folding, a terminator or a sign, has to be turned down so that
// the caller uses the general encoder.
TEST(KeyEncoding, DirectEncodingTakesThePlainFormsOnly) {
  uint8_t out[limits::kSegmentLength];
  // As long as the longest segment tried below, so no call reads past it.
  const Bytes value(16, 'a');
  // Descending does not rule out the direct form, as the Autoincrement segment shows.
  for (const SegmentSpec& plain : {Segment(t::kInteger, 4), Segment(t::kUnsignedBinary, 8), Segment(t::kChar, 16),
                                   Segment(t::kAutoincrement, 2, kDescending), Segment(t::kGUID, 16)}) {
    EXPECT_TRUE(EncodeSegmentDirectly(plain, value.data(), nullptr, out)) << plain.typeCode;
  }
  // Char is in both lists: the case flag alone moves it from the direct form to the general one.
  for (const SegmentSpec& other : {Segment(t::kChar, 16, kCaseInsensitive), Segment(t::kFloat, 8),
                                   Segment(t::kZString, 16), Segment(t::kDecimal, 4)}) {
    EXPECT_FALSE(EncodeSegmentDirectly(other, value.data(), nullptr, out)) << other.typeCode;
  }
}

TEST(KeyEncoding, BFloatReadsTheExponentFromTheLastByte) {
  // 1.0 is 0.1b * 2^1: exponent 129, no mantissa bits, in either width.
  EXPECT_EQ(BFloat(1.0, 4), (Bytes{0x00, 0x00, 0x00, 0x81}));
  // The top bit of the mantissa is implied, and its place holds the sign. That is why -1.0 differs
  // from 1.0 only by 0x80 in the byte before the exponent.
  EXPECT_EQ(BFloat(-1.0, 8), (Bytes{0, 0, 0, 0, 0, 0, 0x80, 0x81}));
  // 3.0 is 0.11b * 2^2; 0.5 is 0.1b * 2^0.
  EXPECT_EQ(BFloat(3.0, 4), (Bytes{0x00, 0x00, 0x40, 0x82}));
  // The exponent has to outweigh the mantissa. Bytes 00 00 7F 80 are 255/256, just under 1.0, and
  // must still sort below 00 00 00 81 although their mantissa byte is larger.
  const SegmentSpec segment = Segment(t::kBFloat, 4);
  EXPECT_LT(KeyOrder(Encode(segment, Bytes{0, 0, 0, 0x80}), Encode(segment, Bytes{0, 0, 0, 0x81})), 0);
  EXPECT_LT(KeyOrder(Encode(segment, Bytes{0, 0, 0x7F, 0x80}), Encode(segment, Bytes{0, 0, 0, 0x81})), 0);
}

// Flags and a table are both present here, but neither may touch a type that is not text, or
// numbers would be scrambled by a text setting.
TEST(KeyEncoding, CollatingFlagsLeaveNonTextTypesAlone) {
  const Bytes value = Signed(-5, 2);
  // The reference is encoded with no flags and no table. For -5 it is 7F FB: high byte first, with
  // the sign bit inverted.
  const std::string plain = Encode(Segment(t::kInteger, 2), value);
  for (uint16_t flags : {kCaseInsensitive, kDefaultSequence, kNumberedSequence, kNamedSequence}) {
    EXPECT_EQ(Encode(Segment(t::kInteger, 2, flags), value, ReversingTable()), plain);
  }
  // The byte 'a' would show either mistake: folding would turn it into 'A', and the table would
  // turn it into 158.
  EXPECT_EQ(Encode(Segment(t::kGUID, 16, kNamedSequence), Bytes(16, 'a'), ReversingTable()), std::string(16, 'a'));
}

TEST(KeyEncoding, WideTextIgnoresByteTablesButFoldsCase) {
  const Bytes lower = Wide({'a'}, 2);
  const Bytes upper = Wide({'A'}, 2);
  // The collation flag alone does not fold wide text, so 'a' and 'A' remain two values.
  EXPECT_NE(Encode(Segment(t::kWString, 2, kDefaultSequence), lower, ReversingTable()),
            Encode(Segment(t::kWString, 2, kDefaultSequence), upper, ReversingTable()));
  // With the case bit added they are equal although a table is passed. For byte text the table
  // takes the place of folding, as CharTableWinsOverCaseFolding shows; if it did so here, the two
  // would differ.
  EXPECT_EQ(Encode(Segment(t::kWString, 2, kNumberedSequence), lower, ReversingTable()),
            Encode(Segment(t::kWString, 2, kNumberedSequence), upper, ReversingTable()));
}

TEST(KeyEncoding, DecimalWidthsStayFixedAndCloseToTheLength) {
  // One type and length with the number of key bytes expected for it.
  struct Width {
    uint8_t type;
    uint16_t length;
    size_t width;
  };
  // The zoned widths equal one nibble for each digit and one more, rounded up to whole bytes: 4
  // digits make 5 nibbles and so 3 bytes, and 5 digits make 6 nibbles and also 3. NumericSTS
  // spends its last character on the sign, so length 5 holds 4 digits. Packed and plain types keep
  // their length, and length 0 gives width 0.
  const Width widths[] = {
      {t::kNumeric, 1, 1},   {t::kNumeric, 4, 3},    {t::kNumeric, 5, 3},
      {t::kNumericSA, 6, 4}, {t::kNumericSTS, 2, 1}, {t::kNumericSTS, 5, 3},
      {t::kDecimal, 10, 10}, {t::kChar, 255, 255},   {t::kInteger, 0, 0},
  };
  for (const Width& w : widths) {
    SCOPED_TRACE(std::to_string(w.type) + "/" + std::to_string(w.length));
    EXPECT_EQ(EncodedSegmentWidth(Segment(w.type, w.length)), w.width);
  }
}

// Every segment has a fixed width, so byte n of any two keys belongs to the same segment. That is
// what lets one memcmp over the whole key compare the segments from left to right.
TEST(KeyEncoding, SegmentsConcatenateIntoKeysThatSortLeftToRight) {
  // Char(2) ascending, Integer(2) descending, ZString(3) ascending.
  const SegmentSpec first = Segment(t::kChar, 2);
  const SegmentSpec second = Segment(t::kInteger, 2, kDescending);
  const SegmentSpec third = Segment(t::kZString, 3);
  using Row = std::tuple<std::string, int, std::string>;
  // The rows tie on the first segment, and some on the second too, so each later segment gets to
  // decide. No two rows are equal, which leaves std::sort only one possible result.
  std::vector<Row> rows = {
      {"bb", 1, "a"}, {"aa", 5, "b"}, {"aa", -3, "a"}, {"ab", 0, ""},    {"aa", 5, "ab"},
      {"bb", 7, "z"}, {"aa", 5, ""},  {"ab", 0, "a"},  {"aa", 300, "x"}, {"b", 1, "a"},
  };
  // Each call appends to the same string, so the order of the calls is the order of the segments
  // in the key.
  auto key = [&](const Row& row) {
    std::string out;
    const Bytes a = Text(std::get<0>(row), 2);
    const Bytes b = Signed(std::get<1>(row), 2);
    // Filled with zeros and not blanks, because a ZString ends at its first zero byte. A blank
    // fill would become part of the value.
    const Bytes c = Text(std::get<2>(row), 3, 0);
    EncodeSegmentValue(first, a.data(), nullptr, out);
    EncodeSegmentValue(second, b.data(), nullptr, out);
    EncodeSegmentValue(third, c.data(), nullptr, out);
    return out;
  };
  std::vector<Row> expected = rows;
  // The expected order is worked out from the row values alone, without the encoder, so a fault in
  // the encoder cannot hide in both results.
  std::sort(expected.begin(), expected.end(), [](const Row& x, const Row& y) {
    std::string xa = std::get<0>(x), ya = std::get<0>(y);
    // The Char segment stores "b" as "b ", so the plain strings are padded in the same way before
    // they are compared.
    xa.resize(2, ' ');
    ya.resize(2, ' ');
    if (xa != ya) return xa < ya;
    // The comparison is turned round for the descending segment: among the "aa" rows 300 comes
    // first, then 5, then -3.
    if (std::get<1>(x) != std::get<1>(y)) return std::get<1>(x) > std::get<1>(y);
    return std::get<2>(x) < std::get<2>(y);
  });
  std::vector<Row> actual = rows;
  std::sort(actual.begin(), actual.end(), [&](const Row& x, const Row& y) { return KeyOrder(key(x), key(y)) < 0; });
  EXPECT_EQ(actual, expected);
  // 2 + 2 + 3 bytes: short text does not make the key shorter.
  EXPECT_EQ(key(rows[0]).size(), 7u);
}

// The encoder must append and not overwrite, since keys of several segments are built by repeated
// calls on one string.
TEST(KeyEncoding, AppendsAfterWhatTheKeyAlreadyHolds) {
  std::string out = "prefix";
  const Bytes value = Signed(1, 4);
  EncodeSegmentValue(Segment(t::kInteger, 4), value.data(), nullptr, out);
  // The value 1 becomes 80 00 00 01. The length of 10 is given because the literal contains zero
  // bytes, where a string built without it would stop.
  EXPECT_EQ(out, std::string("prefix\x80\0\0\x01", 10));
}

TEST(KeyEncoding, DecodeSegmentSpecReadsEveryField) {
  // The fields get different values, so a field read from another one's offset shows up as a wrong
  // number. The two 16-bit values 0x0102 and 0x0304 would also reveal swapped bytes.
  uint8_t specification[key_spec::kSize] = {};
  StoreU16(specification, key_spec::kPosition, 0x0102);
  StoreU16(specification, key_spec::kLength, 0x0304);
  StoreU16(specification, key_spec::kFlags, 0x0566);
  StoreU32(specification, key_spec::kUniqueValueCount, 0xFFFFFFFF);
  StoreU8(specification, key_spec::kTypeCode, 27);
  StoreU8(specification, key_spec::kNullValue, 0x20);
  StoreU8(specification, key_spec::kIndex, 9);
  StoreU8(specification, key_spec::kACSNumber, 7);
  const SegmentSpec segment = DecodeSegmentSpec(specification);
  EXPECT_EQ(segment.position, 0x0102);
  EXPECT_EQ(segment.length, 0x0304);
  EXPECT_EQ(segment.flags, 0x0566);
  EXPECT_EQ(segment.typeCode, 27);
  EXPECT_EQ(segment.nullValue, 0x20);
  EXPECT_EQ(segment.acsNumber, 7);
}

// With the extended-type flag the type byte counts. Without it only the binary flag decides,
// between Char and the legacy binary type.
TEST(KeyEncoding, EffectiveTypeComesFromTheFlagsForLegacySegments) {
  EXPECT_EQ(EffectiveTypeCode(Segment(t::kGUID, 16)), t::kGUID);
  EXPECT_EQ(EffectiveTypeCode(LegacySegment(4, 0)), t::kChar);
  EXPECT_EQ(EffectiveTypeCode(LegacySegment(4, key_spec::kFlagBinary)), kLegacyBinaryType);
}

// A record length of 0 stands for a record of variable length and turns off the check of where the
// segment ends. Status 0 means that the segment is accepted.
struct ValidationCase {
  const char* what;
  SegmentSpec segment;
  uint32_t recordLength;
  int32_t status;
};

// Works on its own copy, so the segment passed in keeps its position.
SegmentSpec At(SegmentSpec segment, uint16_t position) {
  segment.position = position;
  return segment;
}

// Several cases hold two faults to pin the order of the checks: length 0 is reported before an
// unknown type, the type and its allowed lengths before the position, and the position before the
// flags. Moving a check would change the status that a caller gets.
TEST(KeySegmentValidation, GivesTheStatusOfTheFirstFault) {
  // The statuses by number: the test checks the engine's names for them.
  constexpr int32_t kInvalidKeyPosition = 27, kInvalidKeyLength = 29, kInconsistentKeyFlags = 45, kKeyTypeError = 49;
  // Positions count from 1, and a segment ends at position + length - 1. Length 4 at position 7
  // ends on byte 10 of a 10-byte record and passes, while position 8 would need byte 11. Among the
  // flags, repeating needs the duplicates bit with it, the two null key modes exclude each other,
  // and the binary flag cannot go with an extended type.
  const ValidationCase cases[] = {
      {"char fills the record", Segment(t::kChar, 10), 10, 0},
      {"length 0", Segment(t::kChar, 0), 10, kInvalidKeyLength},
      {"length 0 before type", Segment(12, 0), 10, kInvalidKeyLength},
      {"longer than a key buffer", Segment(t::kChar, 256), 0, kInvalidKeyLength},
      {"unknown type 12", Segment(12, 4), 10, kKeyTypeError},
      {"unknown type 13", Segment(13, 4), 10, kKeyTypeError},
      {"unknown type 16", Segment(16, 4), 10, kKeyTypeError},
      {"unknown type 21", Segment(21, 4), 10, kKeyTypeError},
      {"unknown type 24", Segment(24, 4), 10, kKeyTypeError},
      {"unknown type 28", Segment(28, 4), 10, kKeyTypeError},
      {"unknown type 254", Segment(254, 4), 10, kKeyTypeError},
      {"unknown type before position", At(Segment(12, 4), 0), 10, kKeyTypeError},
      {"legacy string ignores the type byte", LegacySegment(4, 0), 10, 0},
      {"legacy binary of odd length", LegacySegment(3, key_spec::kFlagBinary), 10, 0},
      {"bad length before position", At(Segment(t::kInteger, 3), 0), 10, kInvalidKeyLength},
      {"position 0", At(Segment(t::kChar, 4), 0), 10, kInvalidKeyPosition},
      {"ends past the record", At(Segment(t::kChar, 4), 8), 10, kInvalidKeyPosition},
      {"ends on the last byte", At(Segment(t::kChar, 4), 7), 10, 0},
      {"variable record skips the end check", At(Segment(t::kChar, 4), 60000), 0, 0},
      {"position before flags", At(Segment(t::kChar, 4, key_spec::kFlagRepeating), 0), 10, kInvalidKeyPosition},
      {"repeating without duplicates", Segment(t::kChar, 4, key_spec::kFlagRepeating), 10, kInconsistentKeyFlags},
      {"repeating duplicates", Segment(t::kChar, 4, key_spec::kMaskDuplicates), 10, 0},
      {"both null key modes", Segment(t::kChar, 4, key_spec::kMaskNullKey), 10, kInconsistentKeyFlags},
      {"named flag alone", Segment(t::kChar, 4, key_spec::kFlagNamedCollation), 10, kInconsistentKeyFlags},
      {"named without case bit", Segment(t::kChar, 4, 0x0820), 10, kInconsistentKeyFlags},
      {"named without sequence bit", Segment(t::kChar, 4, 0x0C00), 10, kInconsistentKeyFlags},
      {"named sequence", Segment(t::kChar, 4, kNamedSequence), 10, 0},
      {"numbered sequence", Segment(t::kChar, 4, kNumberedSequence), 10, 0},
      {"binary and extended type", Segment(t::kChar, 4, key_spec::kFlagBinary), 10, kInconsistentKeyFlags},
      {"undefined flag bit", Segment(t::kChar, 4, 0x1000), 10, kInconsistentKeyFlags},
      {"case insensitive integer", Segment(t::kInteger, 4, kCaseInsensitive), 10, 0},
      {"every settable flag", Segment(t::kZString, 4, 0x0FFF & ~0x0004 & ~0x0200), 10, 0},
  };
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ValidateSegment(c.segment, c.recordLength), c.status);
  }
}

// Tries every length from 1 to 20 for each type, so a length wrongly accepted fails the test just
// as one wrongly refused does.
TEST(KeySegmentValidation, AcceptsOnlyTheLengthsEachTypeAllows) {
  struct Lengths {
    uint8_t type;
    std::vector<uint16_t> allowed;  // among 1..20
  };
  const std::vector<uint16_t> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // NumericSTS needs at least one digit and its separate sign character, so it starts at 2.
  const std::vector<uint16_t> fromTwo(all.begin() + 1, all.end());
  // Numbers and dates have a few fixed sizes, and Autoincrement has no 1-byte form although
  // Integer does. Wide strings need whole 2-byte units, so odd lengths are refused.
  const Lengths table[] = {
      {t::kChar, all},
      {t::kZString, all},
      {t::kLString, all},
      {t::kDecimal, all},
      {t::kMoney, all},
      {t::kNumeric, all},
      {t::kNumericSA, all},
      {t::kNumericSTS, fromTwo},
      {t::kInteger, {1, 2, 4, 8}},
      {t::kUnsignedBinary, {1, 2, 4, 8}},
      {t::kAutoincrement, {2, 4, 8}},
      {t::kFloat, {4, 8}},
      {t::kBFloat, {4, 8}},
      {t::kDate, {4}},
      {t::kTime, {4}},
      {t::kCurrency, {8}},
      {t::kTimestamp, {8}},
      {t::kLogical, {1, 2}},
      {t::kGUID, {16}},
      {t::kNullIndicator, {1}},
      {t::kWString, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
      {t::kWZString, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
  };
  for (const Lengths& entry : table) {
    for (uint16_t length : all) {
      SCOPED_TRACE("type " + std::to_string(entry.type) + " length " + std::to_string(length));
      const bool allowed = std::find(entry.allowed.begin(), entry.allowed.end(), length) != entry.allowed.end();
      // The record length of 0 switches off the end check, which leaves the length as the only
      // thing that can fail.
      EXPECT_EQ(ValidateSegment(Segment(entry.type, length), 0),
                allowed ? 0 : 29);  // invalid key length
    }
  }
  // The upper limit is 255 bytes, so the longest wide string is 254, the largest even length below
  // it. Length 256 is refused in the test above.
  EXPECT_EQ(ValidateSegment(Segment(t::kWString, 254), 0), 0);
  EXPECT_EQ(ValidateSegment(Segment(t::kChar, 255), 0), 0);
}

// For an ordinary segment null is a matter of content: one byte that differs from the null value
// makes it a real value.
TEST(KeySegmentNull, EveryByteMustHoldTheNullValue) {
  SegmentSpec segment = Segment(t::kChar, 4);
  segment.nullValue = ' ';
  // Text fills the rest of the four bytes with blanks, which is the null value set here.
  EXPECT_TRUE(SegmentValueIsNull(segment, Text("", 4).data()));
  EXPECT_FALSE(SegmentValueIsNull(segment, Text("   x", 4).data()));
  EXPECT_FALSE(SegmentValueIsNull(segment, Bytes(4, 0).data()));
  // The same four zero bytes change from a value to null once the null value is 0, so nothing but
  // the specification decides.
  segment.nullValue = 0;
  EXPECT_TRUE(SegmentValueIsNull(segment, Bytes(4, 0).data()));
  // Without 0x0100 the type byte means nothing, 255 included.
  SegmentSpec legacy = LegacySegment(1, 0);
  // Byte 7 would be null under either rule. Byte 1 settles it: the indicator's rule would call it
  // null, but it differs from the null value 7 and so must not be.
  legacy.typeCode = key_type::kNullIndicator;
  legacy.nullValue = 7;
  EXPECT_TRUE(SegmentValueIsNull(legacy, Bytes{7}.data()));
  EXPECT_FALSE(SegmentValueIsNull(legacy, Bytes{1}.data()));
}

// The indicator turns the usual rule round. With a null value of 0, an ordinary segment holding 0
// would be null, but here 0 means a value is present.
TEST(KeySegmentNull, NullIndicatorIsNullWhenItsByteIsNonZero) {
  SegmentSpec segment = Segment(t::kNullIndicator, 1);
  segment.nullValue = 0;  // not consulted for the indicator
  EXPECT_FALSE(SegmentValueIsNull(segment, Bytes{0}.data()));
  EXPECT_TRUE(SegmentValueIsNull(segment, Bytes{1}.data()));
  // Any non-zero byte counts, not only 1, in line with the equality case that gives 1 and 0xFF the
  // same key.
  EXPECT_TRUE(SegmentValueIsNull(segment, Bytes{0xFF}.data()));
}

}  // namespace
}  // namespace corvane::engine::test
