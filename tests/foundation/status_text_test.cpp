/*
 * Checks CorvaneStatusCodeToString from three sides. A table of chosen codes fixes the exact
 * wording, a list of gaps and outside numbers must give "Unknown", and a count per range catches a
 * text that is lost or added at a code the table does not name. A last test checks that the
 * returned pointers are stable. Adding a status code means changing the count of its range, and
 * the gap list if it fills a gap.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "corvaneC.h"

namespace {

// One status code and the exact text it must give, compared character by character, so spelling
// and punctuation have to match the library's text as it stands.
struct StatusText {
  CorvaneStatusCode code;
  const char* text;
};

// Every range edge, the neighbours of every gap, the library's own codes
// and texts with punctuation that is easy to mistype.
const StatusText kKnownTexts[] = {
    {0, "No error"},
    {1, "Invalid function"},
    {2, "Input/Output error"},
    {9, "End of file"},
    {22, "Data length error"},
    {30, "Not a %Corvane file"},
    {33, "%Corvane cannot unload"},
    {57, "Expaned memory error"},
    {69, "Referential integrity cascade error"},
    {71, "Referential integrity violation"},
    {74, "End changed to abort"},
    {76, "Referential integrity conflict"},
    {77, "Can't loop in server"},
    {88, "Incompatible mode error"},
    {90, "Device table full"},
    {101, "No operating system memory available"},
    {107, "Chunk incompatible file"},
    {109, "Transaction too complex"},
    {116, "Locator file indicator"},
    {130, "No system locks available"},
    {132, "File full"},
    {134, "International sorting rule not found"},
    {151, "Nesting depth error"},
    {160, "Invalid parameter to Nucleon"},
    {162, "Client table full"},
    {163, "Last segment error"},
    {170, "Login failed bad user name"},
    {178, "Login directory not in database"},
    {1001, "Lock parameter out of range"},
    {1012, "Invalid 'Maximum Number Of Files In A Transaction' option"},
    {1017, "%Corvane Requester can't find resource DLL"},
    {1022, "Nucleon shutting down"},
    {2000, "Internal error"},
    {2002, "Invalid option"},
    {2007, "Invalid pointer parameter"},
    {2008, "Can't connect to 615"},
    {2012, "Operating system error"},
    {3000, "Nucleon router memory error"},
    {3017, "Nucleon local Nucleon data buffer too small"},
    {3028, "Nucleon QDS login failure"},
    {3101, "Network layer failure"},
    {3128, "Network layer QDS receive failure"},
};

TEST(StatusTextTest, GivesTheTextOfEachKnownCode) {
  for (const StatusText& entry : kKnownTexts) {
    EXPECT_STREQ(CorvaneStatusCodeToString(entry.code), entry.text) << entry.code;
  }
}

TEST(StatusTextTest, GapsAndNumbersOutsideTheRangesAreUnknown) {
  // The numbers sit directly beside the ranges: 179 follows 178, 1000 and 1023 enclose 1001 to
  // 1022, and 3029 and 3100 lie between the last two ranges.
  const CorvaneStatusCode outside[] = {179,  180,  999,  1000, 1023, 1999,   2013,    2999,   3029,
                                       3100, 3129, 4000, -1,   -7,   -32768, INT_MIN, INT_MAX};
  for (CorvaneStatusCode code : outside) {
    EXPECT_STREQ(CorvaneStatusCodeToString(code), "Unknown") << code;
  }
  // Each pair is the first and last code of a gap, both included, so a gap of a single code
  // repeats its number. Together they hold 34 codes.
  const CorvaneStatusCode gaps[][2] = {{70, 70},   {75, 75},   {89, 89},   {108, 108}, {117, 129},
                                       {131, 131}, {133, 133}, {152, 159}, {161, 161}, {164, 169}};
  for (const auto& gap : gaps) {
    for (CorvaneStatusCode code = gap[0]; code <= gap[1]; ++code) {
      EXPECT_STREQ(CorvaneStatusCodeToString(code), "Unknown") << code;
    }
  }
}

// The counts per range pin down the gaps: a code moved into or out of a gap
// changes a count.
TEST(StatusTextTest, EachRangeHoldsItsNumberOfTexts) {
  struct Range {
    CorvaneStatusCode first, last;
    int known;
    const char* prefix;
  };
  // The first range has 179 codes, of which 34 lie in gaps, leaving 145 texts. The other ranges
  // have no gaps, so their counts equal their widths, such as 1022 - 1001 + 1 = 22.
  const Range ranges[] = {{0, 178, 145, ""},
                          {1001, 1022, 22, ""},
                          {2000, 2012, 13, ""},
                          {3000, 3028, 29, "Nucleon "},
                          {3101, 3128, 28, "Network layer "}};
  int total = 0;
  for (const Range& range : ranges) {
    int known = 0;
    for (CorvaneStatusCode code = range.first; code <= range.last; ++code) {
      std::string text = CorvaneStatusCodeToString(code);
      // Gap codes are left out before the prefix check, which "Unknown" would fail in a range with
      // a prefix.
      if (text == "Unknown") continue;
      ++known;
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // the text begins with the prefix. An empty prefix matches every text.
      EXPECT_EQ(text.rfind(range.prefix, 0), 0u) << code << " " << text;
    }
    EXPECT_EQ(known, range.known) << range.first;
    total += known;
  }
  // Counts again over -100 to 4999 without regard to the ranges. The result equals the total of
  // 237 only if no code between or around the ranges has a text.
  int everywhere = 0;
  for (CorvaneStatusCode code = -100; code < 5000; ++code) {
    if (std::strcmp(CorvaneStatusCodeToString(code), "Unknown") != 0) ++everywhere;
  }
  EXPECT_EQ(everywhere, total);
}

// Compares addresses, not characters. The codes 70 and -1 have no text of their own, so the
// pointer to "Unknown" is covered as well.
TEST(StatusTextTest, ReturnsTheSameStaticTextEachTime) {
  for (CorvaneStatusCode code : {0, 70, 178, 2007, 3128, -1}) {
    const char* first = CorvaneStatusCodeToString(code);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CorvaneStatusCodeToString(code), first) << code;
  }
}

}  // namespace
