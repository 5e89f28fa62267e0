// File and index statistics: the stat reply, the stat key buffer, the
// segment file reply and the system index reply, read one field at a time.
#include <cstring>

#include "definitions/key_segment.h"
#include "information/file_information.h"
#include "information/reply_fields.h"

using namespace corvane;

namespace {

constexpr auto kStat = &CorvaneFileInformation::statReply;
constexpr auto kStatKey = &CorvaneFileInformation::statKeyBuffer;
constexpr auto kSegments = &CorvaneFileInformation::segmentReply;
constexpr auto kSystemIndex = &CorvaneFileInformation::systemIndexReply;

// Page sizes in bytes. 4096 reads as 6: "Default" (9) is never read back.
constexpr EnginePattern kPageSizes[] = {
    {512, CORVANE_PAGE_SIZE_512},   {1024, CORVANE_PAGE_SIZE_1024}, {1536, CORVANE_PAGE_SIZE_1536},
    {2048, CORVANE_PAGE_SIZE_2048}, {3072, CORVANE_PAGE_SIZE_3072}, {3584, CORVANE_PAGE_SIZE_3584},
    {4096, CORVANE_PAGE_SIZE_4096}, {8192, CORVANE_PAGE_SIZE_8192}, {16384, CORVANE_PAGE_SIZE_16384},
};

constexpr EnginePattern kFileVersions[] = {
    {0x60, CORVANE_FILE_VERSION_6_0},     {0x61, CORVANE_FILE_VERSION_6_1}, {0x70, CORVANE_FILE_VERSION_7_0},
    {0x80, CORVANE_FILE_VERSION_8_0},     {0x90, CORVANE_FILE_VERSION_9_0}, {0x95, CORVANE_FILE_VERSION_9_5},
    {0x00, CORVANE_FILE_VERSION_DEFAULT},
};

constexpr EnginePattern kFreeSpaceThresholds[] = {
    {file_spec::kFlagFreeSpace10, CORVANE_FREE_SPACE_THRESHOLD_10_PERCENT},
    {file_spec::kFlagFreeSpace20, CORVANE_FREE_SPACE_THRESHOLD_20_PERCENT},
    {file_spec::kFlagFreeSpace10 | file_spec::kFlagFreeSpace20, CORVANE_FREE_SPACE_THRESHOLD_30_PERCENT},
    {0, CORVANE_FREE_SPACE_THRESHOLD_DEFAULT},
};

constexpr EnginePattern kRecordCompressionModes[] = {
    {0, CORVANE_RECORD_COMPRESSION_MODE_NONE},
    {file_spec::kFlagBlankTruncation, CORVANE_RECORD_COMPRESSION_MODE_BLANK_TRUNCATION},
    {file_spec::kFlagCompression, CORVANE_RECORD_COMPRESSION_MODE_RUN_LENGTH_ENCODING},
};

constexpr EnginePattern kSystemDataModes[] = {
    {file_spec::kFlagSystemDataSetting, CORVANE_SYSTEM_DATA_MODE_YES},
    {file_spec::kFlagSystemDataSetting | file_spec::kFlagNoSystemData, CORVANE_SYSTEM_DATA_MODE_NO},
    {0, CORVANE_SYSTEM_DATA_MODE_DEFAULT},
};

constexpr EnginePattern kVariableLengthRecordsModes[] = {
    {0, CORVANE_VARIABLE_LENGTH_RECORDS_MODE_NONE},
    {file_spec::kFlagVariableLength, CORVANE_VARIABLE_LENGTH_RECORDS_MODE_YES},
    {file_spec::kFlagVariableLength | file_spec::kFlagVariableTails,
     CORVANE_VARIABLE_LENGTH_RECORDS_MODE_VARIABLE_ALLOCATION_TAILS},
};

template <uint16_t Mask>
int32_t ReadFileFlagsMode(CorvaneFileInformation* information, std::span<const EnginePattern> patterns) {
  return ReadEnumeration<kStat, file_spec::kFlags, uint16_t, Mask>(information, patterns);
}

template <uint16_t Bit>
int32_t ReadFileFlag(const CorvaneFileInformation* information) {
  return ReadFlag<kStat, file_spec::kFlags, uint16_t, Bit>(information);
}

// Finds key specification `number` (counted from 1 across all indexes) in
// the stat reply. The specifications run index after index; one whose
// key-continues flag is clear closes its index, and the file specification's
// index count says how many indexes there are. A reply whose specifications
// would run past the stat reply before that many indexes are closed does not
// fit its buffer: the walk stops there with 22 rather than read beyond it.
CorvaneStatusCode FindKeySpecification(const uint8_t* stat, int32_t number, const uint8_t** specification) {
  const uint32_t indexCount = LoadU8(stat, file_spec::kIndexCount);
  uint32_t closedIndexes = 0;
  int32_t segment = 0;
  for (size_t offset = stat_reply::kKeySpecifications; closedIndexes < indexCount; offset += key_spec::kSize) {
    if (offset + key_spec::kSize > stat_reply::kSize) return CORVANE_STATUS_DATA_LENGTH_ERROR;
    if (++segment == number) {
      *specification = stat + offset;
      return CORVANE_STATUS_SUCCESS;
    }
    if ((LoadU16(stat, offset + key_spec::kFlags) & key_spec::kFlagContinues) == 0) {
      ++closedIndexes;
    }
  }
  return CORVANE_STATUS_INVALID_OPTION;
}

// Finds name entry `number` (from 1) of the segment file reply: entries run
// back to back from offset 8, each a 4-byte length and that many bytes. An
// entry that would reach past the reply's 61,440 bytes, the one asked for or
// one skipped on the way, does not fit the reply: 22 rather than a read
// beyond it.
CorvaneStatusCode FindSegmentName(const uint8_t* reply, int32_t number, const uint8_t** name, size_t* length) {
  uint64_t offset = segment_reply::kEntries;
  for (int32_t entry = 1;; ++entry) {
    if (offset + segment_reply::kEntryLengthSize > extended_stat::kSegmentFilesSize) {
      return CORVANE_STATUS_DATA_LENGTH_ERROR;
    }
    const uint32_t entryLength = LoadU32(reply, offset);
    offset += segment_reply::kEntryLengthSize;
    if (offset + entryLength > extended_stat::kSegmentFilesSize) {
      return CORVANE_STATUS_DATA_LENGTH_ERROR;
    }
    if (entry == number) {
      *name = reply + offset;
      *length = entryLength;
      return CORVANE_STATUS_SUCCESS;
    }
    offset += entryLength;
  }
}

CorvaneStatusCode CopySegmentFileName(CorvaneFileInformation* information, int32_t number, char* buffer, int32_t size) {
  const uint8_t* reply = information->segmentReply;
  const int32_t entryCount = LoadI32(reply, segment_reply::kEntryCount);
  if (number < 1 || number > entryCount) {
    return StoreStatus(information, CORVANE_STATUS_INVALID_OPTION);
  }
  const uint8_t* name = nullptr;
  size_t length = 0;
  CorvaneStatusCode status = FindSegmentName(reply, number, &name, &length);
  if (status != CORVANE_STATUS_SUCCESS) return StoreStatus(information, status);
  // The last byte of the name gives way to the terminator. An empty entry
  // has no last byte: it reads as the empty text, which needs one byte, so a
  // size of 0 is refused with 2002.
  const int64_t terminator = length == 0 ? 0 : static_cast<int64_t>(length) - 1;
  return CopyReplyName(information, name, length, buffer, size, terminator);
}

}  // namespace

extern "C" {

int32_t CorvaneFileInformationGetFixedRecordLength(const CorvaneFileInformation* information) {
  return ReadNumber<kStat, file_spec::kRecordLength, uint16_t>(information);
}

int32_t CorvaneFileInformationGetIndexCount(const CorvaneFileInformation* information) {
  return ReadNumber<kStat, file_spec::kIndexCount, uint8_t>(information);
}

int64_t CorvaneFileInformationGetRecordCount(const CorvaneFileInformation* information) {
  return ReadNumber<kStat, file_spec::kRecordCount, uint32_t, int64_t, -1>(information);
}

int32_t CorvaneFileInformationGetPagePreallocation(const CorvaneFileInformation* information) {
  return ReadFileFlag<file_spec::kFlagPreallocated>(information);
}

int32_t CorvaneFileInformationGetKeyOnly(const CorvaneFileInformation* information) {
  return ReadFileFlag<file_spec::kFlagKeyOnly>(information);
}

int32_t CorvaneFileInformationGetBalancedIndexes(const CorvaneFileInformation* information) {
  return ReadFileFlag<file_spec::kFlagBalancedIndexes>(information);
}

int32_t CorvaneFileInformationGetPageCompression(const CorvaneFileInformation* information) {
  return ReadFileFlag<file_spec::kFlagPageCompression>(information);
}

int32_t CorvaneFileInformationGetUnusedDuplicatePointerCount(const CorvaneFileInformation* information) {
  return ReadNumber<kStat, file_spec::kDuplicatePointers, uint8_t>(information);
}

int32_t CorvaneFileInformationGetUnusedPageCount(const CorvaneFileInformation* information) {
  return ReadNumber<kStat, file_spec::kPages, uint16_t>(information);
}

int32_t CorvaneFileInformationGetSegmented(const CorvaneFileInformation* information) {
  return ReadFlag<kStatKey, stat_key_buffer::kSegmented, uint8_t, 0xFF>(information);
}

int32_t CorvaneFileInformationGetSegmentCount(const CorvaneFileInformation* information) {
  if (information == nullptr) return -1;
  // One less than the total, but never below 0: a reply never received
  // reads as 0.
  const uint32_t total = LoadReplyField<kSegments, segment_reply::kSegmentTotal, uint32_t>(*information);
  return total == 0 ? 0 : static_cast<int32_t>(total - 1);
}

int32_t CorvaneFileInformationGetSystemIndexPresent(const CorvaneFileInformation* information) {
  return ReadFlag<kSystemIndex, system_index_reply::kPresent, uint8_t, 0xFF>(information);
}

int32_t CorvaneFileInformationGetSystemIndexUsed(const CorvaneFileInformation* information) {
  return ReadFlag<kSystemIndex, system_index_reply::kUsed, uint8_t, 0xFF>(information);
}

int32_t CorvaneFileInformationGetLoggable(const CorvaneFileInformation* information) {
  return ReadFlag<kSystemIndex, system_index_reply::kLoggable, uint8_t, 0xFF>(information);
}

CorvaneIndex CorvaneFileInformationGetLogIndex(const CorvaneFileInformation* information) {
  return ReadIndex<kSystemIndex, system_index_reply::kLogIndex, uint8_t>(information);
}

int32_t CorvaneFileInformationGetSystemIndexSize(const CorvaneFileInformation* information) {
  return ReadNumber<kSystemIndex, system_index_reply::kSize, uint16_t>(information);
}

int32_t CorvaneFileInformationGetSystemIndexVersion(const CorvaneFileInformation* information) {
  return ReadNumber<kSystemIndex, system_index_reply::kVersion, uint16_t>(information);
}

CorvanePageSize CorvaneFileInformationGetPageSize(CorvaneFileInformation* information) {
  return ReadEnumeration<kStat, file_spec::kPageSize, uint16_t>(information, kPageSizes);
}

CorvaneFileVersion CorvaneFileInformationGetFileVersion(CorvaneFileInformation* information) {
  return ReadEnumeration<kStat, file_spec::kVersion, uint8_t>(information, kFileVersions);
}

CorvaneFreeSpaceThreshold CorvaneFileInformationGetFreeSpaceThreshold(CorvaneFileInformation* information) {
  return ReadFileFlagsMode<file_spec::kMaskFreeSpace>(information, kFreeSpaceThresholds);
}

CorvaneRecordCompressionMode CorvaneFileInformationGetRecordCompressionMode(CorvaneFileInformation* information) {
  return ReadFileFlagsMode<file_spec::kMaskCompression>(information, kRecordCompressionModes);
}

CorvaneSystemDataMode CorvaneFileInformationGetSystemDataMode(CorvaneFileInformation* information) {
  return ReadFileFlagsMode<file_spec::kMaskSystemData>(information, kSystemDataModes);
}

CorvaneVariableLengthRecordsMode CorvaneFileInformationGetVariableLengthRecordsMode(
    CorvaneFileInformation* information) {
  return ReadFileFlagsMode<file_spec::kMaskVariableLength>(information, kVariableLengthRecordsModes);
}

CorvaneStatusCode CorvaneFileInformationGetSegmentFileName(CorvaneFileInformation* information, int32_t number,
                                                           char* buffer, int32_t size) {
  if (information == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (buffer == nullptr) return StoreStatus(information, CORVANE_STATUS_INVALID_POINTER);
  return CopySegmentFileName(information, number, buffer, size);
}

CorvaneStatusCode CorvaneFileInformationGetKeySegment(CorvaneFileInformation* information, CorvaneKeySegment* segment,
                                                      int32_t number) {
  if (information == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (segment == nullptr) return StoreStatus(information, CORVANE_STATUS_INVALID_POINTER);
  if (number < 1) return CORVANE_STATUS_INVALID_OPTION;
  const uint8_t* specification = nullptr;
  CorvaneStatusCode status = FindKeySpecification(information->statReply, number, &specification);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  std::memcpy(segment->specification, specification, key_spec::kSize);
  return CORVANE_STATUS_SUCCESS;
}

}  // extern "C"
