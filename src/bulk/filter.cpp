// Filters: one condition of a bulk retrieval, kept as a filter record at the
// start of the object's buffer. The filter owns a copy of its comparison
// constant; bulk-retrieve attributes copy the record (and the constant) when
// the filter is added.
#include <cstring>

#include "bulk/buffer_object.h"
#include "bulk/filter_record.h"
#include "foundation/enumerations.h"

using namespace corvane;

namespace {

constexpr uint32_t kMaximumFieldOffset = kEngineBufferSize - 1;  // 61,439
constexpr uint32_t kMaximumFieldLength = kEngineBufferSize;      // 61,440
constexpr int32_t kHighestComparison = CORVANE_COMPARISON_NOT_LIKE;
constexpr int32_t kHighestConnector = CORVANE_CONNECTOR_OR;

// The three collation bits exclude one another: setting one clears the others.
constexpr uint8_t kCollationFlags =
    filter_record::kFlagNamedCollation | filter_record::kFlagDefaultCollation | filter_record::kFlagCaseInsensitive;

uint8_t* RecordOf(CorvaneFilter* filter) { return filter->buffer; }

void SetCollationFlag(uint8_t* record, uint8_t flag) {
  uint8_t comparison = LoadU8(record, filter_record::kComparison);
  StoreU8(record, filter_record::kComparison, static_cast<uint8_t>((comparison & ~kCollationFlags) | flag));
}

// Drops the constant the filter owns, if any, leaving it without one.
void ReleaseConstant(uint8_t* record) {
  ReleaseBlock(FilterConstant(record));
  StorePointer(record, filter_record::kConstant, nullptr);
  StoreU16(record, filter_record::kConstantLength, 0);
}

// Writes a named form of the collation block. The name is counted up to
// `nameCapacity + 1` characters only, so an unterminated name is never read
// further; a name of exactly `nameCapacity` characters is stored without a
// terminating zero.
CorvaneStatusCode SetCollationName(CorvaneFilter* filter, const char* name, uint8_t signature, size_t nameCapacity) {
  if (filter == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (name == nullptr) {
    filter->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  size_t length = strnlen(name, nameCapacity + 1);
  if (length > nameCapacity) return CORVANE_STATUS_DATA_LENGTH_ERROR;
  uint8_t* block = RecordOf(filter) + filter_record::kCollation;
  std::memset(block, 0, collation::kSize);
  block[collation::kSignature] = signature;
  std::memcpy(block + collation::kName, name, length);
  SetCollationFlag(RecordOf(filter), filter_record::kFlagNamedCollation);
  return CORVANE_STATUS_SUCCESS;
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneFilterAllocate(CorvaneFilter** filter) { return AllocateObject(filter); }

CorvaneStatusCode CorvaneFilterFree(CorvaneFilter* filter) {
  if (filter == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  ReleaseBlock(FilterConstant(RecordOf(filter)));
  ReleaseBlock(filter);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFilterSetField(CorvaneFilter* filter, uint32_t offset, uint32_t length,
                                        CorvaneDataType dataType) {
  if (filter == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (offset > kMaximumFieldOffset || length > kMaximumFieldLength ||
      static_cast<uint64_t>(offset) + length > kMaximumFieldLength) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  uint8_t* record = RecordOf(filter);
  StoreU16(record, filter_record::kFieldOffset, static_cast<uint16_t>(offset));
  StoreU16(record, filter_record::kFieldLength, static_cast<uint16_t>(length));
  // An unusable data type is refused after offset and length are written;
  // the type code then keeps its previous value.
  return DataTypeToEngineCode(record + filter_record::kTypeCode, dataType);
}

CorvaneStatusCode CorvaneFilterSetComparison(CorvaneFilter* filter, CorvaneComparison comparison) {
  if (filter == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  uint8_t* record = RecordOf(filter);
  // The like mode is cleared first, also when the comparison is refused.
  StoreU8(record, filter_record::kLikeMode, 0);
  if (comparison < 0 || comparison > kHighestComparison) return CORVANE_STATUS_INVALID_OPTION;
  uint8_t code = static_cast<uint8_t>(comparison);
  if (comparison >= CORVANE_COMPARISON_LIKE) {
    // Both like comparisons share code 7; the like mode (1 or 2) tells them apart.
    code = filter_record::kCodeLike;
    StoreU8(record, filter_record::kLikeMode, static_cast<uint8_t>(comparison - CORVANE_COMPARISON_LIKE + 1));
  }
  uint8_t byte = LoadU8(record, filter_record::kComparison);
  StoreU8(record, filter_record::kComparison, static_cast<uint8_t>((byte & ~filter_record::kCodeMask) | code));
  StoreU16(record, filter_record::kComparisonSet, 1);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFilterSetComparisonConstant(CorvaneFilter* filter, const void* constant, uint32_t length) {
  if (filter == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (length > kEngineBufferSize) return CORVANE_STATUS_INVALID_OPTION;
  if (constant == nullptr && length != 0) {
    filter->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  uint8_t* record = RecordOf(filter);
  // The new constant goes into a fresh block; the old one is released only
  // once the copy is made. When no block can be had the filter is left
  // without any constant, ready to be given one again.
  uint8_t* block = CopyConstant(constant, length);
  ReleaseConstant(record);
  if (block == nullptr) {
    StoreU16(record, filter_record::kConstantSet, 0);
    return CORVANE_STATUS_OUT_OF_MEMORY;
  }
  StorePointer(record, filter_record::kConstant, block);
  StoreU16(record, filter_record::kConstantLength, static_cast<uint16_t>(length));
  uint8_t byte = LoadU8(record, filter_record::kComparison);
  StoreU8(record, filter_record::kComparison, static_cast<uint8_t>(byte & ~filter_record::kFlagCompareField));
  StoreU16(record, filter_record::kConstantSet, 1);
  StoreU16(record, filter_record::kFieldSet, 0);
  StoreU16(record, filter_record::kComparedOffset, 0);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFilterSetComparisonField(CorvaneFilter* filter, uint32_t offset) {
  if (filter == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (offset > kMaximumFieldOffset) return CORVANE_STATUS_INVALID_OPTION;
  uint8_t* record = RecordOf(filter);
  uint8_t byte = LoadU8(record, filter_record::kComparison);
  StoreU8(record, filter_record::kComparison, static_cast<uint8_t>(byte | filter_record::kFlagCompareField));
  StoreU16(record, filter_record::kComparedOffset, static_cast<uint16_t>(offset));
  StoreU16(record, filter_record::kConstantSet, 0);
  StoreU16(record, filter_record::kFieldSet, 1);
  ReleaseConstant(record);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFilterSetConnector(CorvaneFilter* filter, CorvaneConnector connector) {
  if (filter == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (connector < 0 || connector > kHighestConnector) return CORVANE_STATUS_INVALID_OPTION;
  StoreU8(RecordOf(filter), filter_record::kConnector, static_cast<uint8_t>(connector));
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFilterSetACSMode(CorvaneFilter* filter, CorvaneACSMode mode) {
  if (filter == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  uint8_t flag = 0;
  switch (mode) {
    case CORVANE_ACS_MODE_NONE:
      flag = 0;
      break;
    case CORVANE_ACS_MODE_CASE_INSENSITIVE:
      flag = filter_record::kFlagCaseInsensitive;
      break;
    case CORVANE_ACS_MODE_DEFAULT:
      flag = filter_record::kFlagDefaultCollation;
      break;
    default:
      return CORVANE_STATUS_INVALID_OPTION;  // named forms have their own setters
  }
  uint8_t* record = RecordOf(filter);
  std::memset(record + filter_record::kCollation, 0, collation::kSize);
  SetCollationFlag(record, flag);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFilterSetACSName(CorvaneFilter* filter, const char* name) {
  return SetCollationName(filter, name, collation::kNamed, collation::kNamedNameLength);
}

// A filter carries the user-defined sequence's name alone; the table bytes
// stay zero.
CorvaneStatusCode CorvaneFilterSetACSUserDefined(CorvaneFilter* filter, const char* name) {
  return SetCollationName(filter, name, collation::kUserDefined, collation::kUserDefinedNameLength);
}

CorvaneStatusCode CorvaneFilterSetLikeCodePageName(CorvaneFilter* filter, const char* name) {
  return SetCollationName(filter, name, collation::kLikeCodePage, collation::kNamedNameLength);
}

}  // extern "C"
