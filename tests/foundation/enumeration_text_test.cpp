/*
 * Checks the functions that turn enumeration values into text, and the conversion between data
 * types and the engine's key type codes. Enumerations() feeds the tests of listed values, unlisted
 * values and stable addresses, while kEngineCodes feeds the data type tests in both directions. A
 * value added to the library has to be added to its table here as well, because the first value
 * past the end of a list is expected to be "Unknown".
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "foundation/enumerations.h"

namespace corvane::testing {
namespace {

using TextFunction = const char* (*)(int32_t);

// The position in the list is the enumeration value, so the order of the texts matters, and the
// size of the list is the first value that must have no text.
struct Enumeration {
  const char* name;
  TextFunction text;
  std::vector<const char*> texts;  // the texts of values 0, 1, 2, ...
};

// Built on first use and kept until the program ends, so the returned reference stays valid for
// each test. As an example of the numbering, "8192" is the eighth page size and therefore the text
// of value 7.
const std::vector<Enumeration>& Enumerations() {
  static const std::vector<Enumeration> enumerations = {
      {"ACSMode", CorvaneACSModeToString, {"None", "Named", "Numbered", "Case Insensitive", "Default"}},
      {"DataType", CorvaneDataTypeToString, {"Char",          "ZString",
                                             "Integer",       "Unsigned Binary",
                                             "Float",         "Autoincrement",
                                             "Date",          "NumericSTS",
                                             "Time",          "NumericSA",
                                             "Decimal",       "Currency",
                                             "Money",         "Timestamp",
                                             "Logical",       "WString",
                                             "Numeric",       "WZString",
                                             "BFloat",        "GUID",
                                             "LString",       "Null Indicator Segment",
                                             "Legacy String", "Legacy Binary"}},
      {"DuplicateMode", CorvaneDuplicateModeToString, {"Not Allowed", "Allowed, Nonrepeating", "Allowed, Repeating"}},
      {"FileVersion", CorvaneFileVersionToString, {"6.0", "6.1", "7.0", "8.0", "9.0", "9.5", "Default"}},
      {"FreeSpaceThreshold", CorvaneFreeSpaceThresholdToString, {"10%", "20%", "30%", "Default"}},
      {"LockMode",
       CorvaneLockModeToString,
       {"None", "Single, wait", "Single, no wait", "Multiple, wait", "Multiple, no wait"}},
      {"NullKeyMode", CorvaneNullKeyModeToString, {"All Segments", "Any Segments", "None"}},
      {"OwnerMode",
       CorvaneOwnerModeToString,
       {"None", "No encryption, no read allowed", "No encryption, read allowed", "Encryption, no read allowed",
        "Encryption, read allowed"}},
      {"PageLockType", CorvanePageLockTypeToString, {"None", "Data page", "Index page", "Variable page"}},
      {"PageSize",
       CorvanePageSizeToString,
       {"512", "1024", "1536", "2048", "3072", "3584", "4096", "8192", "16384", "Default"}},
      {"RecordCompressionMode",
       CorvaneRecordCompressionModeToString,
       {"None", "Blank truncation", "Run length encoding"}},
      {"SystemDataMode", CorvaneSystemDataModeToString, {"Yes", "No", "Default"}},
      {"VariableLengthRecordsMode",
       CorvaneVariableLengthRecordsModeToString,
       {"None", "Yes", "Yes, variable allocation tails"}},
      {"VersionType",
       CorvaneVersionTypeToString,
       {"None", "Corvane Engine", "Workgroup Engine", "DOS Workstation", "Client Requester", "Windows Server Engine",
        "UNIX", "Client engine"}},
  };
  return enumerations;
}

// The function name and value are added to each failure message, since one loop covers all the
// enumerations.
TEST(EnumerationTextTest, GivesTheTextOfEveryValue) {
  for (const Enumeration& e : Enumerations()) {
    for (size_t value = 0; value < e.texts.size(); ++value) {
      EXPECT_STREQ(e.text(static_cast<int32_t>(value)), e.texts[value]) << e.name << " " << value;
    }
  }
}

TEST(EnumerationTextTest, UnlistedValuesAreUnknown) {
  for (const Enumeration& e : Enumerations()) {
    const int32_t count = static_cast<int32_t>(e.texts.size());
    // The two values just past the end catch a bound that is off by one: for DuplicateMode, with
    // three texts, these are 3 and 4. The negative values catch a check that tests only the upper
    // bound.
    for (int32_t value : {count, count + 1, -1, -7, INT_MIN, INT_MAX}) {
      EXPECT_STREQ(e.text(value), "Unknown") << e.name << " " << value;
    }
  }
}

// EXPECT_EQ on two char pointers compares addresses, not characters, so a text allocated anew on
// each call would fail. The value -7 covers the address of "Unknown" too.
TEST(EnumerationTextTest, ReturnsTheSameStaticTextEachTime) {
  for (const Enumeration& e : Enumerations()) {
    EXPECT_EQ(e.text(1), e.text(1)) << e.name;
    EXPECT_EQ(e.text(-7), e.text(-7)) << e.name;
  }
  EXPECT_EQ(CorvaneIndexToString(57), CorvaneIndexToString(57));
}

// The text is one higher than the index: 0 gives "1" and 118 gives "119". Only -1 and 125 have
// names of their own, and the numbers between 118 and 125 are unknown.
TEST(IndexTextTest, CountsIndexesFromOneAndNamesNoneAndSystem) {
  struct Case {
    CorvaneIndex index;
    const char* text;
  };
  const Case cases[] = {{-1, "None"},        {0, "1"},         {8, "9"},        {9, "10"},        {98, "99"},
                        {99, "100"},         {117, "118"},     {118, "119"},    {119, "Unknown"}, {124, "Unknown"},
                        {125, "System"},     {126, "Unknown"}, {-2, "Unknown"}, {-7, "Unknown"},  {INT_MIN, "Unknown"},
                        {INT_MAX, "Unknown"}};
  for (const Case& c : cases) EXPECT_STREQ(CorvaneIndexToString(c.index), c.text) << c.index;
  // Covers each number that the table above skips. With a std::string on one side, EXPECT_EQ
  // compares the characters here and not the addresses.
  for (int32_t index = 0; index <= 118; ++index) {
    EXPECT_EQ(CorvaneIndexToString(index), std::to_string(index + 1));
  }
}

// Data type and engine key type code, both ways.
const std::pair<CorvaneDataType, uint8_t> kEngineCodes[] = {
    {0, 0},   {1, 11}, {2, 1},   {3, 14}, {4, 2},   {5, 15}, {6, 3},   {7, 17}, {8, 4},   {9, 18},  {10, 5},
    {11, 19}, {12, 6}, {13, 20}, {14, 7}, {15, 25}, {16, 8}, {17, 26}, {18, 9}, {19, 27}, {20, 10}, {21, 255}};

TEST(DataTypeCodeTest, WritesTheEngineCodeOfTypes0To21) {
  for (const auto& [type, code] : kEngineCodes) {
    // 0xAA is not a code in the table, so a function that returns 0 without writing the byte is
    // caught for each type.
    uint8_t byte = 0xAA;
    EXPECT_EQ(DataTypeToEngineCode(&byte, type), 0) << type;
    EXPECT_EQ(byte, code) << type;
  }
}

// Types 22 and 23 have texts, "Legacy String" and "Legacy Binary", but no engine code, so they are
// refused just like the out-of-range numbers. The byte must keep its 0xAA, and a null target gives
// 2007 instead of 2002.
TEST(DataTypeCodeTest, RefusesLegacyAndOutOfRangeTypesLeavingTheByte) {
  for (CorvaneDataType type : {22, 23, 24, -1, -7, INT_MIN, INT_MAX}) {
    uint8_t byte = 0xAA;
    EXPECT_EQ(DataTypeToEngineCode(&byte, type), 2002) << type;
    EXPECT_EQ(byte, 0xAA) << type;
  }
  EXPECT_EQ(DataTypeToEngineCode(nullptr, 0), 2007);
}

TEST(DataTypeCodeTest, MapsEachCodeBackAndEveryOtherCodeToNoValue) {
  for (int code = 0; code < 256; ++code) {
    // No value is the default, replaced only when the table lists the code: 14 is listed and
    // expects type 3, while 12 is not and keeps the default. No code occurs twice in the table, so
    // the expected type is never ambiguous.
    CorvaneDataType expected = CORVANE_NO_VALUE;
    for (const auto& [type, engineCode] : kEngineCodes) {
      if (engineCode == code) expected = type;
    }
    EXPECT_EQ(EngineCodeToDataType(static_cast<uint8_t>(code)), expected) << code;
  }
  // These gaps are written out because the loop above takes its expectations from the table: a
  // wrong entry for code 12 there, matched by the function, would pass the loop but fail here.
  for (uint8_t code : std::initializer_list<uint8_t>{12, 13, 16, 21, 24, 28, 254}) {
    EXPECT_EQ(EngineCodeToDataType(code), CORVANE_NO_VALUE) << int{code};
  }
}

}  // namespace
}  // namespace corvane::testing
