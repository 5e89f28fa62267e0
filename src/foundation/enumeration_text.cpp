// Display texts of the enumerations.
//
// Each enumeration's values run from 0 without gaps, so a value is its own
// index into a table of static texts; anything outside the table, negative
// values and the "no value" -7 included, gives "Unknown".
#include <cstddef>
#include <cstdint>

#include "corvaneC.h"
#include "protocol/engine_formats.h"

namespace {

// Static storage: the returned pointer stays valid for the whole run and must not be freed.
constexpr const char kUnknown[] = "Unknown";

// N is deduced from the array, so the bound follows the table when a row is appended. Inserting or
// reordering rows would shift texts to other values. With three rows, value 2 gives the last text
// and 3 gives "Unknown"; -7 becomes 4294967289 and fails the same test.
template <size_t N>
const char* TextOf(const char* const (&texts)[N], int32_t value) {
  // Unsigned, so that a negative value falls outside the table too.
  return static_cast<uint32_t>(value) < N ? texts[value] : kUnknown;
}

constexpr const char* kACSModeTexts[] = {"None", "Named", "Numbered", "Case Insensitive", "Default"};

// Two rows longer than the engine code table: the legacy types 22 and 23 have a text here although
// DataTypeToEngineCode refuses them.
constexpr const char* kDataTypeTexts[] = {
    "Char",                    // 0
    "ZString",                 // 1
    "Integer",                 // 2
    "Unsigned Binary",         // 3
    "Float",                   // 4
    "Autoincrement",           // 5
    "Date",                    // 6
    "NumericSTS",              // 7
    "Time",                    // 8
    "NumericSA",               // 9
    "Decimal",                 // 10
    "Currency",                // 11
    "Money",                   // 12
    "Timestamp",               // 13
    "Logical",                 // 14
    "WString",                 // 15
    "Numeric",                 // 16
    "WZString",                // 17
    "BFloat",                  // 18
    "GUID",                    // 19
    "LString",                 // 20
    "Null Indicator Segment",  // 21
    "Legacy String",           // 22
    "Legacy Binary",           // 23
};

constexpr const char* kDuplicateModeTexts[] = {"Not Allowed", "Allowed, Nonrepeating", "Allowed, Repeating"};

constexpr const char* kFileVersionTexts[] = {"6.0", "6.1", "7.0", "8.0", "9.0", "9.5", "Default"};

constexpr const char* kFreeSpaceThresholdTexts[] = {"10%", "20%", "30%", "Default"};

constexpr const char* kLockModeTexts[] = {"None", "Single, wait", "Single, no wait", "Multiple, wait",
                                          "Multiple, no wait"};

// "None" is value 2 here, not 0 as in the lock and owner mode tables.
constexpr const char* kNullKeyModeTexts[] = {"All Segments", "Any Segments", "None"};

constexpr const char* kOwnerModeTexts[] = {"None", "No encryption, no read allowed", "No encryption, read allowed",
                                           "Encryption, no read allowed", "Encryption, read allowed"};

constexpr const char* kPageLockTypeTexts[] = {"None", "Data page", "Index page", "Variable page"};

// Indexed by enumeration value, not by size in bytes: value 6 gives "4096", while passing 4096
// itself gives "Unknown".
constexpr const char* kPageSizeTexts[] = {"512",  "1024", "1536", "2048",  "3072",
                                          "3584", "4096", "8192", "16384", "Default"};

constexpr const char* kRecordCompressionModeTexts[] = {"None", "Blank truncation", "Run length encoding"};

// Value 0 is "Yes" and 1 is "No", the reverse of a boolean, so a bool cannot be passed straight
// through.
constexpr const char* kSystemDataModeTexts[] = {"Yes", "No", "Default"};

constexpr const char* kVariableLengthRecordsModeTexts[] = {"None", "Yes", "Yes, variable allocation tails"};

constexpr const char* kVersionTypeTexts[] = {
    "None", "Corvane Engine", "Workgroup Engine", "DOS Workstation", "Client Requester", "Windows Server Engine",
    "UNIX", "Client engine"};

// Index numbers 0 to 118 are shown counting from one: "1" to "119". The
// texts are built once, at compile time, into static storage.
constexpr int32_t kNumberedIndexes = static_cast<int32_t>(corvane::limits::kIndexes);

// Wraps the array because a function can return a struct by value but not a bare array.
struct IndexTexts {
  // Three digits and a terminating zero fit exactly, as in "119". A count of indexes above 999
  // would need wider rows.
  char text[kNumberedIndexes][4];
};

// Writes the digits by hand, since the usual number formatting calls cannot run at compile time
// here. The value-initialized struct starts as all zeros, so each text is already terminated after
// its last digit.
constexpr IndexTexts MakeIndexTexts() {
  IndexTexts texts{};
  for (int32_t index = 0; index < kNumberedIndexes; ++index) {
    int32_t number = index + 1;
    char* out = texts.text[index];
    if (number >= 100) *out++ = static_cast<char>('0' + number / 100);
    // The remainder drops the hundreds: for index 118 the number is 119, 119 / 10 is 11, and 11 %
    // 10 gives the middle 1. Index 8 skips this step and the one before, giving "9".
    if (number >= 10) *out++ = static_cast<char>('0' + number / 10 % 10);
    *out = static_cast<char>('0' + number % 10);
  }
  return texts;
}

// Being constexpr, the table is complete before any code runs, so there is no start-up order or
// locking to consider.
constexpr IndexTexts kIndexTexts = MakeIndexTexts();

}  // namespace

extern "C" {

const char* CorvaneACSModeToString(CorvaneACSMode value) { return TextOf(kACSModeTexts, value); }

const char* CorvaneDataTypeToString(CorvaneDataType value) { return TextOf(kDataTypeTexts, value); }

const char* CorvaneDuplicateModeToString(CorvaneDuplicateMode value) { return TextOf(kDuplicateModeTexts, value); }

const char* CorvaneFileVersionToString(CorvaneFileVersion value) { return TextOf(kFileVersionTexts, value); }

const char* CorvaneFreeSpaceThresholdToString(CorvaneFreeSpaceThreshold value) {
  return TextOf(kFreeSpaceThresholdTexts, value);
}

// The two named values are tested first because neither has an entry in the numbered table.
const char* CorvaneIndexToString(CorvaneIndex value) {
  if (value == CORVANE_INDEX_NONE) return "None";
  if (value == CORVANE_INDEX_SYSTEM) return "System";
  // The cast rules out negative values before the array is indexed. Index 0 gives "1" and 118
  // gives "119", while 119 to 124, which IndexIsInvalid also rejects, fall through to "Unknown".
  if (static_cast<uint32_t>(value) < kNumberedIndexes) return kIndexTexts.text[value];
  return kUnknown;
}

const char* CorvaneLockModeToString(CorvaneLockMode value) { return TextOf(kLockModeTexts, value); }

const char* CorvaneNullKeyModeToString(CorvaneNullKeyMode value) { return TextOf(kNullKeyModeTexts, value); }

const char* CorvaneOwnerModeToString(CorvaneOwnerMode value) { return TextOf(kOwnerModeTexts, value); }

const char* CorvanePageLockTypeToString(CorvanePageLockType value) { return TextOf(kPageLockTypeTexts, value); }

const char* CorvanePageSizeToString(CorvanePageSize value) { return TextOf(kPageSizeTexts, value); }

const char* CorvaneRecordCompressionModeToString(CorvaneRecordCompressionMode value) {
  return TextOf(kRecordCompressionModeTexts, value);
}

const char* CorvaneSystemDataModeToString(CorvaneSystemDataMode value) { return TextOf(kSystemDataModeTexts, value); }

const char* CorvaneVariableLengthRecordsModeToString(CorvaneVariableLengthRecordsMode value) {
  return TextOf(kVariableLengthRecordsModeTexts, value);
}

const char* CorvaneVersionTypeToString(CorvaneVersionType value) { return TextOf(kVersionTypeTexts, value); }

}  // extern "C"
