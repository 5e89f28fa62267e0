// Bulk-retrieve attributes: the settings, filter records and field list of
// one bulk retrieval, held in the layout of engine_formats.h. The object owns
// the constants of its filter copies, so the caller's filters may change or
// go away after they were added.
#include <cstring>

#include "bulk/buffer_object.h"
#include "bulk/filter_record.h"

using namespace corvane;

namespace {

constexpr uint32_t kMaximumFieldOffset = kEngineBufferSize - 1;  // 61,439
constexpr uint32_t kMaximumFieldLength = kEngineBufferSize;      // 61,440
constexpr int32_t kMaximumCount = 65535;

static_assert(bulk_attributes::kFields + bulk_attributes::kMaximumFields * bulk_attributes::kFieldSize <=
                  kEngineBufferSize,
              "filter and field slots fit the attributes' area");

uint8_t* FilterSlot(CorvaneBulkRetrieveAttributes* attributes, size_t slot) {
  return attributes->buffer + bulk_attributes::kFilters + slot * filter_record::kSize;
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneBulkRetrieveAttributesAllocate(CorvaneBulkRetrieveAttributes** attributes) {
  CorvaneStatusCode status = AllocateObject(attributes);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  StoreU16((*attributes)->buffer, bulk_attributes::kSignature, bulk_attributes::kSignatureIncludeCurrent);
  return CORVANE_STATUS_SUCCESS;
}

// A null object gives 2007, as the release of a filter does: both release
// constant copies they own, and a caller freeing a handle it never got
// learns of it.
CorvaneStatusCode CorvaneBulkRetrieveAttributesFree(CorvaneBulkRetrieveAttributes* attributes) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  uint16_t count = LoadU16(attributes->buffer, bulk_attributes::kFilterCount);
  for (size_t slot = 0; slot < count; ++slot) {
    ReleaseBlock(FilterConstant(FilterSlot(attributes, slot)));
  }
  ReleaseBlock(attributes);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneBulkRetrieveAttributesAddField(CorvaneBulkRetrieveAttributes* attributes, int32_t offset,
                                                        int32_t length) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  uint16_t count = LoadU16(attributes->buffer, bulk_attributes::kFieldCount);
  if (count + 1u > bulk_attributes::kMaximumFields) return CORVANE_STATUS_OUT_OF_MEMORY;
  // Both values are compared unsigned, so negative ones fail; the sum of two
  // values that passed cannot overflow.
  if (static_cast<uint32_t>(offset) > kMaximumFieldOffset || static_cast<uint32_t>(length) > kMaximumFieldLength ||
      offset + length > static_cast<int32_t>(kMaximumFieldLength)) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  size_t field = bulk_attributes::kFields + count * bulk_attributes::kFieldSize;
  StoreU16(attributes->buffer, field + bulk_attributes::kFieldLength, static_cast<uint16_t>(length));
  StoreU16(attributes->buffer, field + bulk_attributes::kFieldOffset, static_cast<uint16_t>(offset));
  StoreU16(attributes->buffer, bulk_attributes::kFieldCount, static_cast<uint16_t>(count + 1));
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneBulkRetrieveAttributesAddFilter(CorvaneBulkRetrieveAttributes* attributes,
                                                         const CorvaneFilter* filter) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (filter == nullptr) {
    attributes->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  uint16_t count = LoadU16(attributes->buffer, bulk_attributes::kFilterCount);
  if (count + 1u > bulk_attributes::kMaximumFilters) return CORVANE_STATUS_OUT_OF_MEMORY;
  // The slot is written only once the constant's copy exists, so a failed
  // copy leaves the object as it was and never shares the filter's block.
  const uint8_t* source = filter->buffer;
  uint8_t* copy = nullptr;
  if (FilterConstant(source) != nullptr) {
    copy = CopyConstant(FilterConstant(source), FilterConstantLength(source));
    if (copy == nullptr) return CORVANE_STATUS_OUT_OF_MEMORY;
  }
  uint8_t* slot = FilterSlot(attributes, count);
  std::memcpy(slot, source, filter_record::kSize);
  StorePointer(slot, filter_record::kConstant, copy);
  StoreU16(attributes->buffer, bulk_attributes::kFilterCount, static_cast<uint16_t>(count + 1));
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneBulkRetrieveAttributesSetMaximumRecordCount(CorvaneBulkRetrieveAttributes* attributes,
                                                                     int32_t count) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (count < 1 || count > kMaximumCount) return CORVANE_STATUS_INVALID_OPTION;
  StoreU16(attributes->buffer, bulk_attributes::kMaximumRecordCount, static_cast<uint16_t>(count));
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneBulkRetrieveAttributesSetMaximumRejectCount(CorvaneBulkRetrieveAttributes* attributes,
                                                                     int32_t count) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (static_cast<uint32_t>(count) > static_cast<uint32_t>(kMaximumCount)) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  StoreU16(attributes->buffer, bulk_attributes::kMaximumRejectCount, static_cast<uint16_t>(count));
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(CorvaneBulkRetrieveAttributes* attributes,
                                                                    int32_t skip) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  StoreU16(attributes->buffer, bulk_attributes::kSignature,
           skip != 0 ? bulk_attributes::kSignatureSkipCurrent : bulk_attributes::kSignatureIncludeCurrent);
  return CORVANE_STATUS_SUCCESS;
}

}  // extern "C"
