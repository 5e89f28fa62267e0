// Definitions on the embedded engine: every file attribute, key segment and
// index attribute setting, seen again through the file's statistics and
// through the order in which an index hands back its records.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvaneC.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test builds a small data file in a temporary directory, closes it again and checks what the
// engine reports. The fixture owns the client, attribute, segment and statistics handles. A test
// fills the segment, adds it to the index attributes, creates and opens the file, inserts records,
// and then either gathers statistics or walks an index. Order is judged by a tag in the last byte
// of each record, so an expected order is a short list of small numbers. The free functions above
// the fixture produce the stored bytes of key values, independent of the host's byte order.
constexpr int32_t kRecordLength = 32;

// Lowest byte first, cut to the width: 256 in two bytes gives 00 01. The width may be at most 8,
// since a shift by 64 bits or more is undefined.
Bytes LittleEndian(uint64_t value, size_t width) {
  Bytes out(width);
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  return out;
}
// The conversion to unsigned wraps modulo 2^64, so the low bytes are the two's complement form at
// any width that holds the value: -1 in four bytes is FF FF FF FF.
Bytes Signed(int64_t value, size_t width) { return LittleEndian(static_cast<uint64_t>(value), width); }
// Short text is filled up with the pad byte and long text is cut: "ab" at width 3 becomes a, b,
// blank.
Bytes Text(const std::string& text, size_t width, uint8_t pad = ' ') {
  Bytes out(width, pad);
  std::memcpy(out.data(), text.data(), std::min(width, text.size()));
  return out;
}
// The bit pattern is copied with memcpy because reading a float through an integer pointer is
// undefined behaviour. Going through LittleEndian then fixes the byte order whatever the host
// uses.
Bytes FloatBytes(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return LittleEndian(bits, 4);
}
// Same route as FloatBytes, with eight bytes.
Bytes DoubleBytes(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return LittleEndian(bits, 8);
}
// Day, month, year (16 bits): the date's stored form.
Bytes Date(int day, int month, int year) {
  // The low byte of the year comes first: 1999 is 0x07CF, so 31 December 1999 is stored as 31, 12,
  // 0xCF, 0x07. The most significant part is last, so comparing the bytes from the front would not
  // give date order.
  return {static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint8_t>(year & 0xFF),
          static_cast<uint8_t>(year >> 8)};
}
// Hundredths, seconds, minutes, hours.
Bytes Time(int hour, int minute, int second, int hundredths) {
  // The smallest unit comes first, so 1:59:59.99 is stored as 99, 59, 59, 1.
  return {static_cast<uint8_t>(hundredths), static_cast<uint8_t>(second), static_cast<uint8_t>(minute),
          static_cast<uint8_t>(hour)};
}
// Packed decimal digits with the sign in the last nibble (0xC plus, 0xD minus).
Bytes Packed(const std::string& digitsAndSign) {
  // Two characters make one byte, so the string needs an even length; an odd last character would
  // be dropped. "123D" becomes 0x12 0x3D, which is -123.
  Bytes out(digitsAndSign.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    // Only the digits and the capital letters C and D are understood; any other character would
    // give a meaningless nibble.
    auto nibble = [&](char c) { return static_cast<uint8_t>(c == 'C' ? 0xC : c == 'D' ? 0xD : c - '0'); };
    out[i] = static_cast<uint8_t>(nibble(digitsAndSign[2 * i]) << 4 | nibble(digitsAndSign[2 * i + 1]));
  }
  return out;
}
// Writes 16-bit units low byte first and leaves the rest zero. The units must fit, two bytes each,
// because the loop does not check the width. The units 'a' and 0x0100 give 61 00 00 01.
Bytes Wide(std::initializer_list<uint16_t> units, size_t width) {
  Bytes out(width, 0);
  size_t i = 0;
  for (uint16_t unit : units) {
    out[i++] = static_cast<uint8_t>(unit);
    out[i++] = static_cast<uint8_t>(unit >> 8);
  }
  return out;
}
// The first byte holds the length, the text follows and zeros fill the rest: "ab" at width 5 is 02
// 61 62 00 00. The text may have at most width - 1 characters, and no more than 255 for the length
// byte to hold.
Bytes LString(const std::string& text, size_t width) {
  Bytes out(width, 0);
  out[0] = static_cast<uint8_t>(text.size());
  std::memcpy(out.data() + 1, text.data(), text.size());
  return out;
}

// Holds one set of handles per test, as GoogleTest constructs a new fixture object for each one.
// The helpers work on these members instead of taking handles as arguments, so a test that loops
// over cases has to renew whatever must not carry over from the case before.
class Definitions : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/corvane-definitions-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    path_ = directory_ + "/definitions.dat";
    ASSERT_EQ(CorvaneClientAllocate(&client_, 0, 1), 0);
    ASSERT_EQ(CorvaneFileAttributesAllocate(&fileAttributes_), 0);
    // The tag of a record is its last byte, so the default record length has to match the buffers
    // used by Insert and Tags.
    ASSERT_EQ(CorvaneFileAttributesSetFixedRecordLength(fileAttributes_, kRecordLength), 0);
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index_), 0);
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment_), 0);
    ASSERT_EQ(CorvaneFileInformationAllocate(&info_), 0);
  }
  void TearDown() override {
    // A test that stops early at a failed assertion leaves its file open. Closing needs the
    // client, so it comes before the client is reset and freed.
    if (file_ != nullptr) CorvaneClientFileClose(client_, file_);
    CorvaneClientReset(client_);
    CorvaneClientFree(client_);
    CorvaneFileAttributesFree(fileAttributes_);
    CorvaneIndexAttributesFree(index_);
    CorvaneKeySegmentFree(segment_);
    CorvaneFileInformationFree(info_);
    // Comes last, when the data file is closed and nothing works in the directory any more.
    std::filesystem::remove_all(directory_);
  }

  // Creates the file from the attributes (index attributes or none), opens it.
  int32_t CreateAndOpen(bool withIndex = true) {
    // Clears away the file of the previous case, as tests call this repeatedly with the same path.
    // A missing file is no error here; remove just returns false.
    std::filesystem::remove(path_);
    // A null index argument makes a file without indexes, whatever index_ holds at that moment.
    const int32_t created = CorvaneClientFileCreate(client_, fileAttributes_, withIndex ? index_ : nullptr,
                                                    path_.c_str(), CORVANE_CREATE_MODE_OVERWRITE, 0);
    // The caller gets the first status that is not zero, so a refused creation is not hidden by
    // the open that would follow.
    if (created != 0) return created;
    return CorvaneClientFileOpen(client_, &file_, path_.c_str(), nullptr, 0, 0);
  }
  // Clearing the handle tells TearDown that nothing is left to close. Tests that create several
  // files call this at the end of each round, before CreateAndOpen overwrites the handle.
  void CloseFile() {
    ASSERT_EQ(CorvaneClientFileClose(client_, file_), 0);
    file_ = nullptr;
  }
  // Added segments pile up in the index attributes, so defining another index starts with a new
  // object. The segment object is left alone and keeps its settings, which some tests build on and
  // others must reset themselves.
  void FreshIndex() {
    CorvaneIndexAttributesFree(index_);
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index_), 0);
  }
  // Starts from a new segment, so a sort order or null key setting made earlier does not slip into
  // this one. A failed assertion here leaves only the helper, not the test that called it.
  void AddSegment(uint32_t offset, uint32_t length, CorvaneDataType type) {
    CorvaneKeySegmentFree(segment_);
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment_), 0);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment_, offset, length, type), 0);
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
  }
  // The statistics in info_ are those of the last call, so tests gather again after changing
  // indexes or opening another file.
  void Gather() { ASSERT_EQ(CorvaneFileGetInformation(file_, info_), 0); }
  // Puts the key into a zeroed record and the tag into byte 31. The key has to end before that
  // byte, or the tag would overwrite its last part. The status is returned rather than asserted,
  // because some tests expect an insert to be refused.
  int32_t Insert(const Bytes& key, uint32_t offset = 0, uint8_t tag = 0) {
    Bytes record(kRecordLength, 0);
    std::copy(key.begin(), key.end(), record.begin() + offset);
    record[kRecordLength - 1] = tag;
    return CorvaneFileRecordCreate(file_, record.data(), kRecordLength);
  }
  // The tags (last byte) of the records along an index, first to last.
  std::vector<int> Tags(CorvaneIndex index) {
    std::vector<int> tags;
    uint8_t record[kRecordLength];
    // The retrieve calls return the record's length, or a negative number when there is none.
    // CORVANE_INDEX_NONE walks the physical order, which shows records that an index leaves out.
    for (int32_t n = CorvaneFileRecordRetrieveFirst(file_, index, record, sizeof record, 0); n >= 0;
         n = CorvaneFileRecordRetrieveNext(file_, record, sizeof record, 0)) {
      tags.push_back(record[kRecordLength - 1]);
    }
    // A negative return ends the loop after an error as well as after the last record. Only the
    // status tells them apart, so without this check a broken walk would look like a short list.
    EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), CORVANE_STATUS_END_OF_FILE);
    return tags;
  }

  std::string directory_, path_;
  CorvaneClient* client_ = nullptr;
  CorvaneFileAttributes* fileAttributes_ = nullptr;
  CorvaneIndexAttributes* index_ = nullptr;
  CorvaneKeySegment* segment_ = nullptr;
  CorvaneFileInformation* info_ = nullptr;
  // Null whenever no file is open; CloseFile and TearDown rely on it.
  CorvaneFile* file_ = nullptr;
};

// Each file attribute setting comes back in the statistics of the file made
// with it, and its value reads as the right text.
TEST_F(Definitions, FileAttributesShowInTheStatistics) {
  using Attributes = CorvaneFileAttributes*;
  using Info = CorvaneFileInformation*;
  // One row makes one setting, reads one statistic and names the value it should have, which need
  // not be the value that was set. The text function may be left empty for settings that have no
  // text form.
  struct Case {
    const char* name;
    std::function<int32_t(Attributes)> set;
    std::function<int32_t(Info)> read;
    int32_t expected;
    std::function<const char*(int32_t)> text;
    const char* expectedText;
  };
  // Two kinds of row read back something other than what was set. The default page size comes back
  // as the actual 4096, and the preallocated page count comes back only as a flag, so 40 reads as
  // 1 and 0 as 0.
  const std::vector<Case> cases = {
      {"page size 512", [](Attributes a) { return CorvaneFileAttributesSetPageSize(a, CORVANE_PAGE_SIZE_512, 0); },
       CorvaneFileInformationGetPageSize, CORVANE_PAGE_SIZE_512, CorvanePageSizeToString, "512"},
      {"page size 16384", [](Attributes a) { return CorvaneFileAttributesSetPageSize(a, CORVANE_PAGE_SIZE_16384, 0); },
       CorvaneFileInformationGetPageSize, CORVANE_PAGE_SIZE_16384, CorvanePageSizeToString, "16384"},
      {"default page size reads as 4096",
       [](Attributes a) { return CorvaneFileAttributesSetPageSize(a, CORVANE_PAGE_SIZE_DEFAULT, 0); },
       CorvaneFileInformationGetPageSize, CORVANE_PAGE_SIZE_4096, CorvanePageSizeToString, "4096"},
      {"page compression", [](Attributes a) { return CorvaneFileAttributesSetPageSize(a, CORVANE_PAGE_SIZE_8192, 1); },
       CorvaneFileInformationGetPageCompression, 1, nullptr, nullptr},
      {"no page compression",
       [](Attributes a) { return CorvaneFileAttributesSetPageSize(a, CORVANE_PAGE_SIZE_8192, 0); },
       CorvaneFileInformationGetPageCompression, 0, nullptr, nullptr},
      {"file version 6.0",
       [](Attributes a) { return CorvaneFileAttributesSetFileVersion(a, CORVANE_FILE_VERSION_6_0); },
       CorvaneFileInformationGetFileVersion, CORVANE_FILE_VERSION_6_0, CorvaneFileVersionToString, "6.0"},
      {"file version 9.5",
       [](Attributes a) { return CorvaneFileAttributesSetFileVersion(a, CORVANE_FILE_VERSION_9_5); },
       CorvaneFileInformationGetFileVersion, CORVANE_FILE_VERSION_9_5, CorvaneFileVersionToString, "9.5"},
      {"default file version",
       [](Attributes a) { return CorvaneFileAttributesSetFileVersion(a, CORVANE_FILE_VERSION_DEFAULT); },
       CorvaneFileInformationGetFileVersion, CORVANE_FILE_VERSION_DEFAULT, CorvaneFileVersionToString, "Default"},
      {"balanced indexes", [](Attributes a) { return CorvaneFileAttributesSetBalancedIndexes(a, 1); },
       CorvaneFileInformationGetBalancedIndexes, 1, nullptr, nullptr},
      {"key only", [](Attributes a) { return CorvaneFileAttributesSetKeyOnly(a, 1); }, CorvaneFileInformationGetKeyOnly,
       1, nullptr, nullptr},
      {"free space 10%",
       [](Attributes a) {
         return CorvaneFileAttributesSetFreeSpaceThreshold(a, CORVANE_FREE_SPACE_THRESHOLD_10_PERCENT);
       },
       CorvaneFileInformationGetFreeSpaceThreshold, CORVANE_FREE_SPACE_THRESHOLD_10_PERCENT,
       CorvaneFreeSpaceThresholdToString, "10%"},
      {"free space 30%",
       [](Attributes a) {
         return CorvaneFileAttributesSetFreeSpaceThreshold(a, CORVANE_FREE_SPACE_THRESHOLD_30_PERCENT);
       },
       CorvaneFileInformationGetFreeSpaceThreshold, CORVANE_FREE_SPACE_THRESHOLD_30_PERCENT,
       CorvaneFreeSpaceThresholdToString, "30%"},
      {"variable length",
       [](Attributes a) {
         return CorvaneFileAttributesSetVariableLengthRecordsMode(a, CORVANE_VARIABLE_LENGTH_RECORDS_MODE_YES);
       },
       CorvaneFileInformationGetVariableLengthRecordsMode, CORVANE_VARIABLE_LENGTH_RECORDS_MODE_YES,
       CorvaneVariableLengthRecordsModeToString, "Yes"},
      {"variable allocation tails",
       [](Attributes a) {
         // Has to come back as its own mode and not as the plain "Yes" of the row before.
         return CorvaneFileAttributesSetVariableLengthRecordsMode(
             a, CORVANE_VARIABLE_LENGTH_RECORDS_MODE_VARIABLE_ALLOCATION_TAILS);
       },
       CorvaneFileInformationGetVariableLengthRecordsMode,
       CORVANE_VARIABLE_LENGTH_RECORDS_MODE_VARIABLE_ALLOCATION_TAILS, CorvaneVariableLengthRecordsModeToString,
       "Yes, variable allocation tails"},
      {"blank truncation",
       [](Attributes a) {
         return CorvaneFileAttributesSetRecordCompressionMode(a, CORVANE_RECORD_COMPRESSION_MODE_BLANK_TRUNCATION);
       },
       CorvaneFileInformationGetRecordCompressionMode, CORVANE_RECORD_COMPRESSION_MODE_BLANK_TRUNCATION,
       CorvaneRecordCompressionModeToString, "Blank truncation"},
      {"run length encoding",
       [](Attributes a) {
         return CorvaneFileAttributesSetRecordCompressionMode(a, CORVANE_RECORD_COMPRESSION_MODE_RUN_LENGTH_ENCODING);
       },
       CorvaneFileInformationGetRecordCompressionMode, CORVANE_RECORD_COMPRESSION_MODE_RUN_LENGTH_ENCODING,
       CorvaneRecordCompressionModeToString, "Run length encoding"},
      {"system data",
       [](Attributes a) { return CorvaneFileAttributesSetSystemDataMode(a, CORVANE_SYSTEM_DATA_MODE_YES); },
       CorvaneFileInformationGetSystemDataMode, CORVANE_SYSTEM_DATA_MODE_YES, CorvaneSystemDataModeToString, "Yes"},
      {"no system data",
       [](Attributes a) { return CorvaneFileAttributesSetSystemDataMode(a, CORVANE_SYSTEM_DATA_MODE_NO); },
       CorvaneFileInformationGetSystemDataMode, CORVANE_SYSTEM_DATA_MODE_NO, CorvaneSystemDataModeToString, "No"},
      {"preallocated pages", [](Attributes a) { return CorvaneFileAttributesSetPreallocatedPageCount(a, 40); },
       CorvaneFileInformationGetPagePreallocation, 1, nullptr, nullptr},
      {"no preallocated pages", [](Attributes a) { return CorvaneFileAttributesSetPreallocatedPageCount(a, 0); },
       CorvaneFileInformationGetPagePreallocation, 0, nullptr, nullptr},
      {"fixed record length", [](Attributes a) { return CorvaneFileAttributesSetFixedRecordLength(a, 200); },
       CorvaneFileInformationGetFixedRecordLength, 200, nullptr, nullptr},
  };
  // Added once, before the loop: only the file attributes are renewed per case, so all the files
  // share this one index definition.
  AddSegment(0, 4, CORVANE_DATA_TYPE_INTEGER);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New attributes for each row keep the settings of earlier rows out of this file.
    CorvaneFileAttributesFree(fileAttributes_);
    ASSERT_EQ(CorvaneFileAttributesAllocate(&fileAttributes_), 0);
    // Set before the row's own setting, so that the last row can replace 32 with 200.
    ASSERT_EQ(CorvaneFileAttributesSetFixedRecordLength(fileAttributes_, kRecordLength), 0);
    ASSERT_EQ(c.set(fileAttributes_), 0);
    ASSERT_EQ(CreateAndOpen(), 0);
    Gather();
    const int32_t value = c.read(info_);
    EXPECT_EQ(value, c.expected);
    // The getter returns the value itself, so a failure has to be asked for separately; otherwise
    // an expected 0 could not be told from a failed read.
    EXPECT_EQ(CorvaneFileInformationGetLastStatusCode(info_), 0);
    // A std::function made from a null pointer is empty and tests as false, which skips the flags
    // and counts.
    if (c.text) {
      EXPECT_STREQ(c.text(value), c.expectedText);
    }
    CloseFile();
  }
}

// A fresh file attributes object makes a file whose statistics read as the
// defaults; the counts the engine does not keep read as zero.
TEST_F(Definitions, DefaultFileWithoutIndexes) {
  // Asks for five reserved pointers on purpose, so that the zero expected for the unused count
  // below is not simply the result of asking for none.
  ASSERT_EQ(CorvaneFileAttributesSetReservedDuplicatePointerCount(fileAttributes_, 5), 0);
  ASSERT_EQ(CreateAndOpen(false), 0);
  Gather();
  EXPECT_EQ(CorvaneFileInformationGetIndexCount(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetPageSize(info_), CORVANE_PAGE_SIZE_4096);
  EXPECT_EQ(CorvaneFileInformationGetFileVersion(info_), CORVANE_FILE_VERSION_DEFAULT);
  EXPECT_EQ(CorvaneFileInformationGetFreeSpaceThreshold(info_), CORVANE_FREE_SPACE_THRESHOLD_DEFAULT);
  EXPECT_EQ(CorvaneFileInformationGetSystemDataMode(info_), CORVANE_SYSTEM_DATA_MODE_DEFAULT);
  EXPECT_EQ(CorvaneFileInformationGetVariableLengthRecordsMode(info_), CORVANE_VARIABLE_LENGTH_RECORDS_MODE_NONE);
  EXPECT_EQ(CorvaneFileInformationGetRecordCompressionMode(info_), CORVANE_RECORD_COMPRESSION_MODE_NONE);
  EXPECT_EQ(CorvaneFileInformationGetKeyOnly(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetBalancedIndexes(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetUnusedDuplicatePointerCount(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetUnusedPageCount(info_), 0);
  // Shows that the segment starts out with a clean status, before the refused read on the next
  // line.
  EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(segment_), 0);
  // Segment numbers start at 1, so in a file without indexes even the first one is out of range.
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment_, 1), CORVANE_STATUS_INVALID_OPTION);
  // Records go in and out along the physical order.
  ASSERT_EQ(Insert(Signed(1, 4), 0, 1), 0);
  // The same key value as the record before. It is accepted because there is no index to demand
  // unique keys; the tags still tell the two apart.
  ASSERT_EQ(Insert(Signed(1, 4), 0, 2), 0);
  EXPECT_EQ(Tags(CORVANE_INDEX_NONE), (std::vector<int>{1, 2}));
}

// A variable-length file keeps a record longer than the fixed part whole; a
// fixed-length file refuses it.
TEST_F(Definitions, VariableLengthRecordsKeepTheirTail) {
  AddSegment(0, 4, CORVANE_DATA_TYPE_INTEGER);
  // 132 bytes against a fixed part of 32. The filler is not zero, so a lost or zeroed tail would
  // show in the comparison.
  Bytes longRecord(kRecordLength + 100, 0x5A);
  // The first four bytes are the integer key, which becomes 0.
  std::memset(longRecord.data(), 0, 4);
  uint8_t back[256];
  for (int32_t mode : {CORVANE_VARIABLE_LENGTH_RECORDS_MODE_NONE, CORVANE_VARIABLE_LENGTH_RECORDS_MODE_YES}) {
    SCOPED_TRACE(mode);
    // The attributes object is used for both rounds, so the mode is set anew each time.
    ASSERT_EQ(CorvaneFileAttributesSetVariableLengthRecordsMode(fileAttributes_, mode), 0);
    ASSERT_EQ(CreateAndOpen(), 0);
    const int32_t status = CorvaneFileRecordCreate(file_, longRecord.data(), static_cast<uint32_t>(longRecord.size()));
    if (mode == CORVANE_VARIABLE_LENGTH_RECORDS_MODE_NONE) {
      // Any refusal will do; the exact status is left open.
      EXPECT_NE(status, 0);
    } else {
      ASSERT_EQ(status, 0);
      // The return value is the full length of 132, not the fixed 32, and the 256-byte buffer has
      // room for it.
      ASSERT_EQ(CorvaneFileRecordRetrieveFirst(file_, 0, back, sizeof back, 0),
                static_cast<int32_t>(longRecord.size()));
      EXPECT_EQ(0, std::memcmp(back, longRecord.data(), longRecord.size()));
    }
    CloseFile();
  }
}

// Every per-segment and per-index setting reads back from the statistics.
TEST_F(Definitions, KeySegmentSettingsReadBackFromTheStatistics) {
  // Index 0: an integer, descending, null when all segments hold 0xFF, then
  // a case-insensitive text; repeating duplicates, not modifiable.
  ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0, 4, CORVANE_DATA_TYPE_INTEGER), 0);
  ASSERT_EQ(CorvaneKeySegmentSetDescendingSortOrder(segment_, 1), 0);
  ASSERT_EQ(CorvaneKeySegmentSetNullKeyMode(segment_, CORVANE_NULL_KEY_MODE_ALL_SEGMENTS), 0);
  ASSERT_EQ(CorvaneKeySegmentSetNullValue(segment_, 0xFF), 0);
  ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
  // The same segment object is changed and added a second time; the first segment keeps what it
  // had when it was added. The null key mode and null value are not touched here, so the second
  // segment carries them too, as the expected rows show.
  ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 4, 8, CORVANE_DATA_TYPE_CHAR), 0);
  ASSERT_EQ(CorvaneKeySegmentSetDescendingSortOrder(segment_, 0), 0);
  ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
  // Duplicate mode, modifiability and collating sequence belong to the index, so both of its
  // segments are expected to report them, the integer one included.
  ASSERT_EQ(CorvaneIndexAttributesSetDuplicateMode(index_, CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING), 0);
  ASSERT_EQ(CorvaneIndexAttributesSetModifiable(index_, 0), 0);
  ASSERT_EQ(CorvaneIndexAttributesSetACSMode(index_, CORVANE_ACS_MODE_CASE_INSENSITIVE), 0);
  ASSERT_EQ(CreateAndOpen(), 0);
  // Index 5: a numbered collating sequence over a text, unique, null when any
  // segment holds a blank.
  FreshIndex();
  // Only the index attributes were renewed. The segment still has ascending order from above,
  // while its field, null key mode and null value are set again.
  ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 12, 6, CORVANE_DATA_TYPE_ZSTRING), 0);
  ASSERT_EQ(CorvaneKeySegmentSetNullKeyMode(segment_, CORVANE_NULL_KEY_MODE_ANY_SEGMENTS), 0);
  ASSERT_EQ(CorvaneKeySegmentSetNullValue(segment_, ' '), 0);
  ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
  ASSERT_EQ(CorvaneIndexAttributesSetACSNumber(index_, 3), 0);
  // Duplicate mode and modifiability are not set for this index, so its expected row shows the
  // defaults: no duplicates, modifiable.
  ASSERT_EQ(CorvaneIndexAttributesSetIndex(index_, 5), 0);
  ASSERT_EQ(CorvaneFileIndexCreate(file_, index_), 0);
  struct Row {
    int32_t number;
    const char* text;
    const char* name;
  };
  // With case ignored, (1, "b") and (1, "B") are one key in index 0, which leaves 2 distinct
  // values for 3 records. In index 5 the names x, y and z give 3.
  for (const Row& row : std::vector<Row>{{1, "b", "x"}, {1, "B", "y"}, {2, "a", "z"}}) {
    Bytes record(kRecordLength, 0);
    std::memcpy(record.data(), &row.number, 4);
    std::memcpy(record.data() + 4, row.text, 1);
    std::memcpy(record.data() + 12, row.name, 1);
    ASSERT_EQ(CorvaneFileRecordCreate(file_, record.data(), kRecordLength), 0) << row.text;
  }
  Gather();
  EXPECT_EQ(CorvaneFileInformationGetIndexCount(info_), 2);
  EXPECT_EQ(CorvaneFileInformationGetRecordCount(info_), 3);

  // One row for each key segment. The unique count is that of the whole index, so segments of one
  // index share it, and "continues" is 1 when another segment of the same index follows.
  struct Expected {
    int32_t offset, length;
    CorvaneDataType type;
    int32_t descending, continues, modifiable;
    CorvaneNullKeyMode nullMode;
    int32_t nullValue;
    CorvaneDuplicateMode duplicates;
    CorvaneACSMode acs;
    int32_t acsNumber;
    CorvaneIndex index;
    int64_t unique;
    const char* typeText;
  };
  const std::vector<Expected> expected = {
      {0, 4, CORVANE_DATA_TYPE_INTEGER, 1, 1, 0, CORVANE_NULL_KEY_MODE_ALL_SEGMENTS, 0xFF,
       CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING, CORVANE_ACS_MODE_CASE_INSENSITIVE, 0, 0, 2, "Integer"},
      {4, 8, CORVANE_DATA_TYPE_CHAR, 0, 0, 0, CORVANE_NULL_KEY_MODE_ALL_SEGMENTS, 0xFF,
       CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING, CORVANE_ACS_MODE_CASE_INSENSITIVE, 0, 0, 2, "Char"},
      {12, 6, CORVANE_DATA_TYPE_ZSTRING, 0, 0, 1, CORVANE_NULL_KEY_MODE_ANY_SEGMENTS, ' ',
       CORVANE_DUPLICATE_MODE_NOT_ALLOWED, CORVANE_ACS_MODE_NUMBERED, 3, 5, 3, "ZString"},
  };
  // A separate object for reading, so that a value left over in segment_ cannot pass for one read
  // from the file.
  CorvaneKeySegment* read = nullptr;
  ASSERT_EQ(CorvaneKeySegmentAllocate(&read), 0);
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(i + 1);
    // The numbers run through all indexes in turn: 1 and 2 are the segments of index 0, and 3 is
    // the single segment of index 5.
    ASSERT_EQ(CorvaneFileInformationGetKeySegment(info_, read, static_cast<int32_t>(i + 1)), 0);
    EXPECT_EQ(CorvaneKeySegmentGetOffset(read), e.offset);
    EXPECT_EQ(CorvaneKeySegmentGetLength(read), e.length);
    EXPECT_EQ(CorvaneKeySegmentGetDataType(read), e.type);
    EXPECT_STREQ(CorvaneDataTypeToString(CorvaneKeySegmentGetDataType(read)), e.typeText);
    EXPECT_EQ(CorvaneKeySegmentGetDescendingSortOrder(read), e.descending);
    EXPECT_EQ(CorvaneKeySegmentGetKeyContinues(read), e.continues);
    EXPECT_EQ(CorvaneKeySegmentGetModifiable(read), e.modifiable);
    EXPECT_EQ(CorvaneKeySegmentGetNullKeyMode(read), e.nullMode);
    EXPECT_EQ(CorvaneKeySegmentGetNullValue(read), e.nullValue);
    EXPECT_EQ(CorvaneKeySegmentGetDuplicateMode(read), e.duplicates);
    EXPECT_EQ(CorvaneKeySegmentGetACSMode(read), e.acs);
    EXPECT_EQ(CorvaneKeySegmentGetACSNumber(read), e.acsNumber);
    EXPECT_EQ(CorvaneKeySegmentGetIndex(read), e.index);
    EXPECT_EQ(CorvaneKeySegmentGetUniqueValueCount(read), e.unique);
    EXPECT_EQ(CorvaneKeySegmentGetLastStatusCode(read), 0);
  }
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, read, 4), CORVANE_STATUS_INVALID_OPTION);
  EXPECT_STREQ(CorvaneDuplicateModeToString(CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING), "Allowed, Repeating");
  EXPECT_STREQ(CorvaneNullKeyModeToString(CORVANE_NULL_KEY_MODE_ANY_SEGMENTS), "Any Segments");
  EXPECT_STREQ(CorvaneACSModeToString(CORVANE_ACS_MODE_NUMBERED), "Numbered");
  // The refused read of segment 4 left the object as it was, so it still describes index 5. The
  // text counts from one, hence "6".
  EXPECT_STREQ(CorvaneIndexToString(CorvaneKeySegmentGetIndex(read)), "6");
  // A segment read from a file goes into a new index unchanged.
  FreshIndex();
  // Read once more in full, so the new index starts from the stored definition of segment 3.
  ASSERT_EQ(CorvaneFileInformationGetKeySegment(info_, read, 3), 0);
  ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, read), 0);
  // Number 5 is already in use by the index the segment came from, so the copy needs a number of
  // its own.
  ASSERT_EQ(CorvaneIndexAttributesSetIndex(index_, 7), 0);
  ASSERT_EQ(CorvaneIndexAttributesSetDuplicateMode(index_, CORVANE_DUPLICATE_MODE_ALLOWED_NONREPEATING), 0);
  ASSERT_EQ(CorvaneFileIndexCreate(file_, index_), 0);
  CorvaneKeySegmentFree(read);
}

// Orders along one index: descending, case-insensitive, numbered and
// user-defined collating sequences; null keys keep records out of an index.
TEST_F(Definitions, SegmentSettingsDecideTheOrderOfAnIndex) {
  // The define function fills index_ and segment_, which the loop renews just before calling it.
  // The order lists the tags expected along the index, and a record missing from it is one the
  // index leaves out.
  struct Case {
    const char* name;
    std::function<void()> define;
    std::vector<std::string> keys;  // inserted with tags 1, 2, ...
    std::vector<int> order;
  };
  uint8_t reversed[256];
  // Turns the byte order around: 'a' (97) weighs 158, 'b' 157 and 'c' 156, so c comes first and a
  // last. The keys a, c, b with tags 1, 2, 3 therefore come back as 2, 3, 1.
  for (int i = 0; i < 256; ++i) reversed[i] = static_cast<uint8_t>(255 - i);
  auto text = [this](bool descending) {
    ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0, 4, CORVANE_DATA_TYPE_CHAR), 0);
    ASSERT_EQ(CorvaneKeySegmentSetDescendingSortOrder(segment_, descending), 0);
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
    // The sequences that ignore case make "b" and "B" equal, and with unique keys the second one
    // would be refused.
    ASSERT_EQ(CorvaneIndexAttributesSetDuplicateMode(index_, CORVANE_DUPLICATE_MODE_ALLOWED_NONREPEATING), 0);
  };
  // In plain byte order the capitals come first: A is 65, B 66, a 97 and b 98. The keys b, B, a, A
  // with tags 1 to 4 come back as 4, 2, 3, 1, and descending is exactly the reverse.
  const std::vector<Case> cases = {
      {"plain bytes", [&] { text(false); }, {"b", "B", "a", "A"}, {4, 2, 3, 1}},
      {"descending", [&] { text(true); }, {"b", "B", "a", "A"}, {1, 3, 2, 4}},
      {"case insensitive",
       [&] {
         // With case ignored, a (tag 2) equals A (tag 4), and b (tag 1) equals B (tag 3). Equal
         // keys come back in the order they were inserted, which gives 2, 4, 1, 3.
         text(false);
         ASSERT_EQ(CorvaneIndexAttributesSetACSMode(index_, CORVANE_ACS_MODE_CASE_INSENSITIVE), 0);
       },
       {"b", "a", "B", "A"},
       {2, 4, 1, 3}},
      {"numbered sequence",
       [&] {
         text(false);
         ASSERT_EQ(CorvaneIndexAttributesSetACSNumber(index_, 1), 0);
       },
       {"b", "a", "B", "A"},
       {2, 4, 1, 3}},
      {"user-defined sequence",
       [&] {
         text(false);
         ASSERT_EQ(CorvaneIndexAttributesSetACSUserDefined(index_, "REVERSE", reversed, 256), 0);
       },
       {"a", "c", "b"},
       {2, 3, 1}},
      {"null when all segments are blank",
       [&] {
         // Set before the first add, so both two-byte segments get it. Only the record with both
         // halves blank (tag 2) is left out. The one with a blank first half stays and sorts
         // first, which gives 3, 4, 1.
         ASSERT_EQ(CorvaneKeySegmentSetNullKeyMode(segment_, CORVANE_NULL_KEY_MODE_ALL_SEGMENTS), 0);
         ASSERT_EQ(CorvaneKeySegmentSetNullValue(segment_, ' '), 0);
         ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0, 2, CORVANE_DATA_TYPE_CHAR), 0);
         ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
         ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 2, 2, CORVANE_DATA_TYPE_CHAR), 0);
         ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
       },
       {"b   ", "    ", "  a ", "a   "},
       {3, 4, 1}},
      {"null when any segment is blank",
       [&] {
         // Here one blank half is enough to leave a record out. Tag 3 has a blank first half and
         // tag 2 two blank halves, so only "a a " (tag 4) and "b b " (tag 1) remain.
         ASSERT_EQ(CorvaneKeySegmentSetNullKeyMode(segment_, CORVANE_NULL_KEY_MODE_ANY_SEGMENTS), 0);
         ASSERT_EQ(CorvaneKeySegmentSetNullValue(segment_, ' '), 0);
         ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 0, 2, CORVANE_DATA_TYPE_CHAR), 0);
         ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
         ASSERT_EQ(CorvaneKeySegmentSetField(segment_, 2, 2, CORVANE_DATA_TYPE_CHAR), 0);
         ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index_, segment_), 0);
       },
       {"b b ", "    ", "  a ", "a a "},
       {4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshIndex();
    // FreshIndex keeps the segment, so it is replaced here; the descending order or null key mode
    // of one case would otherwise reach the next.
    CorvaneKeySegmentFree(segment_);
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment_), 0);
    c.define();
    ASSERT_EQ(CreateAndOpen(), 0);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      ASSERT_EQ(Insert(Text(c.keys[i], 4), 0, static_cast<uint8_t>(i + 1)), 0);
    }
    EXPECT_EQ(Tags(0), c.order);
    // The physical order holds all the inserted records, so one that is missing from the index was
    // left out of the index and not lost.
    EXPECT_EQ(Tags(CORVANE_INDEX_NONE).size(), c.keys.size());
    CloseFile();
  }
}

// Every data type works as a key: values inserted out of order come back in
// the type's own order.
TEST_F(Definitions, EveryDataTypeAsAKey) {
  // The key values are listed from lowest to highest in the type's own order, and that listing is
  // the expectation.
  struct Case {
    CorvaneDataType type;
    uint32_t length;
    std::vector<Bytes> ascending;
  };
  // Many rows would come out differently if compared byte by byte from the front. As integers, -1
  // (FF FF FF FF) is below 3 (03 00 00 00); as a binary number, 256 (00 01) is above 1 (01 00);
  // and 2 January 2020 is before 1 February 2020, although its first byte is larger.
  const std::vector<Case> cases = {
      {CORVANE_DATA_TYPE_CHAR, 3, {Text("ab", 3), Text("abc", 3), Text("b", 3)}},
      {CORVANE_DATA_TYPE_ZSTRING, 4, {{'a', 0, 'z', 'z'}, {'a', 'b', 0, 0}, {'b', 0, 0, 0}}},
      {CORVANE_DATA_TYPE_INTEGER, 4, {Signed(-70000, 4), Signed(-1, 4), Signed(3, 4), Signed(70000, 4)}},
      {CORVANE_DATA_TYPE_INTEGER, 8, {Signed(-(int64_t{1} << 40), 8), Signed(0, 8), Signed(int64_t{1} << 40, 8)}},
      {CORVANE_DATA_TYPE_UNSIGNED_BINARY, 2, {LittleEndian(1, 2), LittleEndian(256, 2), LittleEndian(0xFFFF, 2)}},
      {CORVANE_DATA_TYPE_FLOAT, 4, {FloatBytes(-2.5f), FloatBytes(-0.125f), FloatBytes(0.0f), FloatBytes(3.75f)}},
      {CORVANE_DATA_TYPE_FLOAT, 8, {DoubleBytes(-1e300), DoubleBytes(-1.0), DoubleBytes(2.0), DoubleBytes(1e300)}},
      {CORVANE_DATA_TYPE_AUTOINCREMENT, 4, {Signed(2, 4), Signed(9, 4), Signed(300, 4)}},
      {CORVANE_DATA_TYPE_DATE, 4, {Date(31, 12, 1999), Date(2, 1, 2020), Date(1, 2, 2020)}},
      {CORVANE_DATA_TYPE_NUMERIC_STS, 3, {{'1', '2', '-'}, {'0', '3', '-'}, {'0', '1', '+'}, {'1', '0', '+'}}},
      {CORVANE_DATA_TYPE_TIME, 4, {Time(1, 59, 59, 99), Time(2, 0, 0, 0), Time(2, 0, 1, 0)}},
      {CORVANE_DATA_TYPE_NUMERIC_SA, 2, {{'1', 'r'}, {'0', 'q'}, {'0', '5'}, {'1', '2'}}},
      {CORVANE_DATA_TYPE_DECIMAL, 2, {Packed("123D"), Packed("001D"), Packed("000C"), Packed("045C")}},
      {CORVANE_DATA_TYPE_CURRENCY, 8, {Signed(-5000, 8), Signed(1, 8), Signed(250000, 8)}},
      {CORVANE_DATA_TYPE_MONEY, 2, {Packed("099D"), Packed("010C"), Packed("100C")}},
      {CORVANE_DATA_TYPE_TIMESTAMP,
       8,
       {LittleEndian(5, 8), LittleEndian(uint64_t{1} << 40, 8), LittleEndian(~uint64_t{0}, 8)}},
      {CORVANE_DATA_TYPE_LOGICAL, 1, {{0}, {1}}},
      {CORVANE_DATA_TYPE_WSTRING, 4, {Wide({'a', 'b'}, 4), Wide({'a', 0x0100}, 4), Wide({0x4E00, 'a'}, 4)}},
      {CORVANE_DATA_TYPE_NUMERIC, 3, {{'0', '1', 'L'}, {'0', '0', 'J'}, {'0', '0', '{'}, {'0', '2', 'A'}}},
      {CORVANE_DATA_TYPE_WZSTRING, 6, {Wide({'a'}, 6), Wide({'a', 'a'}, 6), Wide({'b'}, 6)}},
      {CORVANE_DATA_TYPE_BFLOAT, 4, {{0, 0, 0xA0, 0x82}, {0, 0, 0, 0}, {0, 0, 0x00, 0x81}, {0, 0, 0x40, 0x82}}},
      {CORVANE_DATA_TYPE_GUID, 16, {Bytes(16, 0x01), Bytes(16, 0x7F), Bytes(16, 0xF0)}},
      {CORVANE_DATA_TYPE_LSTRING, 5, {LString("", 5), LString("a", 5), LString("ab", 5), LString("b", 5)}},
      {CORVANE_DATA_TYPE_NULL_INDICATOR_SEGMENT, 1, {{0}, {1}}},
      {CORVANE_DATA_TYPE_LEGACY_STRING, 3, {Text("A", 3), Text("a", 3), Text("b", 3)}},
      // Legacy binary is an unsigned number in the record's byte order.
      {CORVANE_DATA_TYPE_LEGACY_BINARY, 2, {LittleEndian(0xFF, 2), LittleEndian(0x100, 2), LittleEndian(0xFF00, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CorvaneDataTypeToString(c.type)) + " of " + std::to_string(c.length));
    FreshIndex();
    AddSegment(0, c.length, c.type);
    ASSERT_EQ(CreateAndOpen(), 0);
    // Inserted last to first, then every other: never already in order.
    std::vector<int> expected;
    // The decrement sits in the condition because the index is unsigned and could never fall below
    // zero. With three values the body runs for 2, 1 and 0.
    for (size_t i = c.ascending.size(); i-- > 0;) {
      ASSERT_EQ(Insert(c.ascending[i], 0, static_cast<uint8_t>(i + 1)), 0) << i;
      // Adding at the front turns the falling tags into a rising list: 3, then 2 3, then 1 2 3.
      // The records lie in the file the other way round, so a walk in physical order would fail
      // the comparison.
      expected.insert(expected.begin(), static_cast<int>(i + 1));
    }
    EXPECT_EQ(Tags(0), expected);
    Gather();
    // Overwrites segment_ with the definition read from the file. That does no harm to the next
    // round, as AddSegment makes a new one.
    ASSERT_EQ(CorvaneFileInformationGetKeySegment(info_, segment_, 1), 0);
    EXPECT_EQ(CorvaneKeySegmentGetDataType(segment_), c.type);
    EXPECT_EQ(CorvaneKeySegmentGetLength(segment_), static_cast<int32_t>(c.length));
    CloseFile();
  }
}

// Index numbers chosen by the caller, the lowest free one otherwise, and
// drops that free a number again.
TEST_F(Definitions, IndexNumbersAndDrops) {
  // No index number is asked for, so this index becomes number 0.
  AddSegment(0, 4, CORVANE_DATA_TYPE_INTEGER);
  ASSERT_EQ(CreateAndOpen(), 0);
  // The larger key goes in first, so index 0 would give the tags as 2, 1. The 1, 2 expected from
  // the other indexes cannot come from it by mistake.
  ASSERT_EQ(Insert(Signed(2, 4), 0, 1), 0);
  ASSERT_EQ(Insert(Signed(1, 4), 0, 2), 0);
  auto textIndex = [this](CorvaneIndex number) {
    FreshIndex();
    AddSegment(4, 4, CORVANE_DATA_TYPE_CHAR);
    // Insert fills bytes 4 to 7 with zeros in both records, so their text keys are equal. A unique
    // index could not hold them both, and the equal keys come back in insertion order.
    ASSERT_EQ(CorvaneIndexAttributesSetDuplicateMode(index_, CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING), 0);
    // Without a number in the attributes the engine picks one itself.
    if (number != CORVANE_INDEX_NONE) {
      ASSERT_EQ(CorvaneIndexAttributesSetIndex(index_, number), 0);
    }
  };
  textIndex(118);
  ASSERT_EQ(CorvaneFileIndexCreate(file_, index_), 0);
  EXPECT_EQ(CorvaneFileIndexCreate(file_, index_), CORVANE_STATUS_INVALID_INDEX_NUMBER);  // taken
  textIndex(CORVANE_INDEX_NONE);
  ASSERT_EQ(CorvaneFileIndexCreate(file_, index_), 0);  // the lowest free number, 1
  EXPECT_EQ(Tags(118), (std::vector<int>{1, 2}));       // built from the records already there
  EXPECT_EQ(Tags(1), (std::vector<int>{1, 2}));
  Gather();
  EXPECT_EQ(CorvaneFileInformationGetIndexCount(info_), 3);
  std::vector<int32_t> numbers;
  // Stops at the first segment number past the end. Each index here has a single segment, so one
  // number is collected per index.
  for (int32_t n = 1; CorvaneFileInformationGetKeySegment(info_, segment_, n) == 0; ++n) {
    numbers.push_back(CorvaneKeySegmentGetIndex(segment_));
  }
  // The segments are listed by index number, not by creation: 118 was made before 1.
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 118}));

  ASSERT_EQ(CorvaneFileIndexDrop(file_, 1), 0);
  uint8_t record[kRecordLength];
  // The walk is refused outright with -1, and the reason is in the file's status. Tags is not used
  // here because it expects a walk to stop at the end of the file.
  EXPECT_EQ(CorvaneFileRecordRetrieveFirst(file_, 1, record, sizeof record, 0), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), CORVANE_STATUS_INVALID_INDEX_NUMBER);
  EXPECT_EQ(CorvaneFileIndexDrop(file_, 1), CORVANE_STATUS_INVALID_INDEX_NUMBER);
  // A number out of range gets a different status from a number in range that no index uses, as on
  // the line before.
  EXPECT_EQ(CorvaneFileIndexDrop(file_, 119), CORVANE_STATUS_INVALID_OPTION);
  ASSERT_EQ(CorvaneFileIndexDrop(file_, 0), 0);
  EXPECT_EQ(Tags(118), (std::vector<int>{1, 2}));  // the others stay
  Gather();
  EXPECT_EQ(CorvaneFileInformationGetIndexCount(info_), 1);
  ASSERT_EQ(CorvaneFileInformationGetKeySegment(info_, segment_, 1), 0);
  // Dropping index 0 does not renumber the rest; 118 keeps its number and is now described by
  // segment 1.
  EXPECT_EQ(CorvaneKeySegmentGetIndex(segment_), 118);
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment_, 2), CORVANE_STATUS_INVALID_OPTION);
  // Both 0 and 1 are free at this point, and the lowest is taken.
  textIndex(CORVANE_INDEX_NONE);
  ASSERT_EQ(CorvaneFileIndexCreate(file_, index_), 0);  // 0 is free again
  EXPECT_EQ(Tags(0), (std::vector<int>{1, 2}));
  // Records survive every index change.
  EXPECT_EQ(Tags(CORVANE_INDEX_NONE), (std::vector<int>{1, 2}));
}

// The engine knows no named collating sequence: file creation answers 136,
// index creation retries it numbered and succeeds, leaving the attributes
// named again.
TEST_F(Definitions, NamedCollationRetriedAsNumbered) {
  AddSegment(0, 4, CORVANE_DATA_TYPE_CHAR);
  // The index attributes now refer to the sequence by name only; no table of weights is given.
  ASSERT_EQ(CorvaneIndexAttributesSetACSName(index_, "nordic"), 0);
  EXPECT_EQ(CorvaneClientFileCreate(client_, fileAttributes_, index_, path_.c_str(), 0, 0), 136);
  EXPECT_STREQ(CorvaneStatusCodeToString(136), "Alternate collating sequence not found");
  // Creating the file with this index was just refused, so it is made without one and the index is
  // added to the open file.
  ASSERT_EQ(CreateAndOpen(false), 0);
  ASSERT_EQ(CorvaneFileIndexCreate(file_, index_), 0);
  ASSERT_EQ(Insert(Text("b", 4), 0, 1), 0);
  ASSERT_EQ(Insert(Text("A", 4), 0, 2), 0);
  EXPECT_EQ(Insert(Text("B", 4), 0, 3), CORVANE_STATUS_DUPLICATE_KEY_VALUE);  // folded like "b"
  // "A" sorts before "b" in plain byte order too, so it is the refusal of "B" above that shows
  // case being ignored. The refused record has left no trace in the index.
  EXPECT_EQ(Tags(0), (std::vector<int>{2, 1}));
  Gather();
  ASSERT_EQ(CorvaneFileInformationGetKeySegment(info_, segment_, 1), 0);
  // The file records the sequence that was really used, not the name that was asked for.
  EXPECT_EQ(CorvaneKeySegmentGetACSMode(segment_), CORVANE_ACS_MODE_NUMBERED);
  // The attributes are named again: a file made from them is refused as before.
  EXPECT_EQ(CorvaneClientFileCreate(client_, fileAttributes_, index_, (directory_ + "/other.dat").c_str(), 0, 0), 136);
}

}  // namespace
