// Bulk retrieval: serialises bulk-retrieve attributes and their filter
// records into the extended-get descriptor, built in the result's buffer,
// and sends it along the file's current index. The engine writes its reply
// over the descriptor.
#include <cstring>

#include "bulk/buffer_object.h"
#include "bulk/filter_record.h"
#include "file/file.h"
#include "foundation/engine_call.h"

using namespace corvane;

namespace corvane {
namespace {

// Appends fields to the descriptor. Every field first adds its width to the
// running length; a field that would carry the descriptor past the engine
// buffer is refused before any of its bytes is written, so the writer never
// leaves the buffer.
class DescriptorWriter {
 public:
  DescriptorWriter(uint8_t* buffer, size_t length) : buffer_(buffer), length_(length) {}

  bool Put8(uint8_t value) {
    size_t at = 0;
    if (!Reserve(1, &at)) return false;
    StoreU8(buffer_, at, value);
    return true;
  }

  bool Put16(uint16_t value) {
    size_t at = 0;
    if (!Reserve(2, &at)) return false;
    StoreU16(buffer_, at, value);
    return true;
  }

  bool PutBytes(const uint8_t* bytes, size_t count) {
    size_t at = 0;
    if (!Reserve(count, &at)) return false;
    if (count != 0) std::memcpy(buffer_ + at, bytes, count);
    return true;
  }

  size_t length() const { return length_; }

 private:
  bool Reserve(size_t width, size_t* at) {
    if (length_ + width > kEngineBufferSize) return false;
    *at = length_;
    length_ += width;
    return true;
  }

  uint8_t* buffer_;
  size_t length_;
};

constexpr CorvaneStatusCode kTooLong = CORVANE_STATUS_DATA_LENGTH_ERROR;
constexpr CorvaneStatusCode kUnusable = CORVANE_STATUS_INVALID_OPTION;

// The operand of a term, in the first form that applies: a like pattern, the
// constant, or the offset of the field compared with.
CorvaneStatusCode WriteOperand(DescriptorWriter& out, const uint8_t* record) {
  const uint8_t* constant = FilterConstant(record);
  uint16_t constantLength = FilterConstantLength(record);
  if ((LoadU8(record, filter_record::kComparison) & filter_record::kCodeMask) == filter_record::kCodeLike) {
    uint8_t likeMode = LoadU8(record, filter_record::kLikeMode);
    if (!out.Put8(likeMode)) return kTooLong;
    if (likeMode != 1 && likeMode != 2) return kUnusable;
    // The pattern runs up to and including its first zero byte, searched only
    // within the constant's stored length: a like filter without a constant,
    // or whose constant holds no zero byte, is refused rather than read past
    // its end.
    const void* end = constant == nullptr ? nullptr : std::memchr(constant, 0, constantLength);
    if (end == nullptr) return kUnusable;
    auto patternLength = static_cast<uint16_t>(static_cast<const uint8_t*>(end) - constant + 1);
    if (!out.Put16(patternLength) || !out.PutBytes(constant, patternLength)) return kTooLong;
    return CORVANE_STATUS_SUCCESS;
  }
  if (LoadU16(record, filter_record::kConstantSet) == 1) {
    uint16_t fieldLength = LoadU16(record, filter_record::kFieldLength);
    if (constant == nullptr || constantLength != fieldLength) return kUnusable;
    return out.PutBytes(constant, fieldLength) ? CORVANE_STATUS_SUCCESS : kTooLong;
  }
  if (LoadU16(record, filter_record::kFieldSet) == 1) {
    return out.Put16(LoadU16(record, filter_record::kComparedOffset)) ? CORVANE_STATUS_SUCCESS : kTooLong;
  }
  return kUnusable;  // neither a constant nor a field to compare with
}

// The collation part: nothing for an empty block, else its signature and
// the name bytes of its form.
CorvaneStatusCode WriteCollationPart(DescriptorWriter& out, const uint8_t* record) {
  const uint8_t* block = record + filter_record::kCollation;
  size_t nameLength = 0;
  switch (block[collation::kSignature]) {
    case collation::kEmpty:
      return CORVANE_STATUS_SUCCESS;
    case collation::kUserDefined:
      nameLength = collation::kUserDefinedNameLength;
      break;
    case collation::kNamed:
    case collation::kLikeCodePage:
      nameLength = collation::kNamedNameLength;
      break;
    default:
      return CORVANE_STATUS_INTERNAL_ERROR;
  }
  if (!out.Put8(block[collation::kSignature]) || !out.PutBytes(block + collation::kName, nameLength)) {
    return kTooLong;
  }
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode WriteFilterTerm(DescriptorWriter& out, const uint8_t* record) {
  if (!out.Put8(LoadU8(record, filter_record::kTypeCode)) || !out.Put16(LoadU16(record, filter_record::kFieldLength)) ||
      !out.Put16(LoadU16(record, filter_record::kFieldOffset)) ||
      !out.Put8(LoadU8(record, filter_record::kComparison)) || !out.Put8(LoadU8(record, filter_record::kConnector))) {
    return kTooLong;
  }
  if (LoadU16(record, filter_record::kComparisonSet) != 1) return kUnusable;
  CorvaneStatusCode status = WriteOperand(out, record);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  return WriteCollationPart(out, record);
}

// The engine writes its reply over the descriptor and reports the reply's
// length. A request it refuses leaves the descriptor where it was, and the
// descriptor's total length at offset 0 would then read as a record count of
// 12 or more. So the result holds records only when the scan ended normally
// (0, 60 or 9: each comes with the records found) or when the engine reported
// a reply of its own: a length that holds the count and is not the room
// offered, left as it was. Otherwise the count is made 0.
bool EngineWroteReply(CorvaneStatusCode status, uint32_t dataLength) {
  if (status == CORVANE_STATUS_SUCCESS || status == CORVANE_STATUS_REJECT_COUNT_REACHED ||
      status == CORVANE_STATUS_END_OF_FILE) {
    return true;
  }
  return dataLength >= extended_get::kReplyRecords && dataLength < kEngineBufferSize;
}

// Builds the descriptor in the result and sends it. Build failures are
// returned before the engine is called and are stored nowhere; the record
// count at offset 0 is written last, so after a failed build it still holds
// the previous reply's count.
CorvaneStatusCode BuildExtendedGet(int32_t operation, CorvaneFile* file,
                                   const CorvaneBulkRetrieveAttributes* attributes, CorvaneBulkRetrieveResult* result,
                                   CorvaneLockMode lockMode) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (file->client == nullptr || result == nullptr || attributes == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  CorvaneStatusCode status = ApplyLockMode(&operation, lockMode);
  if (status != CORVANE_STATUS_SUCCESS) return status;

  // From here on the buffer is rewritten: what a walk remembered is void.
  ForgetWalk(result->walk);
  const uint8_t* settings = attributes->buffer;
  uint8_t* buffer = result->buffer;
  uint16_t filterCount = LoadU16(settings, bulk_attributes::kFilterCount);
  uint16_t fieldCount = LoadU16(settings, bulk_attributes::kFieldCount);
  StoreU16(buffer, extended_get::kSignature, LoadU16(settings, bulk_attributes::kSignature));
  StoreU16(buffer, extended_get::kRejectCount, LoadU16(settings, bulk_attributes::kMaximumRejectCount));
  StoreU16(buffer, extended_get::kTermCount, filterCount);

  DescriptorWriter out(buffer, extended_get::kTerms);
  for (size_t slot = 0; slot < filterCount; ++slot) {
    status = WriteFilterTerm(out, settings + bulk_attributes::kFilters + slot * filter_record::kSize);
    if (status != CORVANE_STATUS_SUCCESS) return status;
  }
  if (!out.Put16(LoadU16(settings, bulk_attributes::kMaximumRecordCount)) || !out.Put16(fieldCount)) {
    return kTooLong;
  }
  for (size_t field = 0; field < fieldCount; ++field) {
    size_t at = bulk_attributes::kFields + field * bulk_attributes::kFieldSize;
    if (!out.Put16(LoadU16(settings, at + bulk_attributes::kFieldLength)) ||
        !out.Put16(LoadU16(settings, at + bulk_attributes::kFieldOffset))) {
      return kTooLong;
    }
  }
  StoreU16(buffer, extended_get::kTotalLength, static_cast<uint16_t>(out.length()));

  // The key buffer goes unchanged.
  uint32_t dataLength = kEngineBufferSize;
  status = InvokeFileEngine(file, operation, buffer, &dataLength, nullptr, 0, file->currentIndex);
  if (!EngineWroteReply(status, dataLength)) StoreU16(buffer, extended_get::kReplyCount, 0);
  return status;
}

// Along the current index, or without one while the current index is -1.
CorvaneStatusCode BulkRetrieve(CorvaneFile* file, const CorvaneBulkRetrieveAttributes* attributes,
                               CorvaneBulkRetrieveResult* result, CorvaneLockMode lockMode, int32_t alongIndex,
                               int32_t withoutIndex) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  int32_t operation = file->currentIndex == -1 ? withoutIndex : alongIndex;
  return BuildExtendedGet(operation, file, attributes, result, lockMode);
}

}  // namespace
}  // namespace corvane

extern "C" {

CorvaneStatusCode CorvaneFileBulkRetrieveNext(CorvaneFile* file, const CorvaneBulkRetrieveAttributes* attributes,
                                              CorvaneBulkRetrieveResult* result, CorvaneLockMode lockMode) {
  return BulkRetrieve(file, attributes, result, lockMode, op::kBulkGetNext, op::kBulkStepNext);
}

CorvaneStatusCode CorvaneFileBulkRetrievePrevious(CorvaneFile* file, const CorvaneBulkRetrieveAttributes* attributes,
                                                  CorvaneBulkRetrieveResult* result, CorvaneLockMode lockMode) {
  return BulkRetrieve(file, attributes, result, lockMode, op::kBulkGetPrevious, op::kBulkStepPrevious);
}

}  // extern "C"
