// File attributes: the setters that write the file specification at the
// head of the create request in place.
#include "definitions/file_attributes.h"

#include <iterator>
#include <span>

#include "foundation/allocation.h"
#include "protocol/byte_order.h"

using namespace corvane;

namespace {

// The page count is stored in 16 bits; without this limit, 65536 would be narrowed to 0.
constexpr uint32_t kMaximumPreallocatedPages = 65535;
// The pointer count is stored in a single byte, so 256 would be narrowed to 0.
constexpr uint32_t kMaximumDuplicatePointers = 255;
// Used both for freshly allocated attributes and for the last entry of kPageSizes, so choosing
// "Default" restores the size that allocation wrote.
constexpr uint16_t kDefaultPageSize = 4096;

// Version byte of each file version, in value order; 0 leaves the version
// to the engine.
constexpr uint8_t kVersionBytes[] = {0x60, 0x61, 0x70, 0x80, 0x90, 0x95, 0x00};

// Page size in bytes of each page size value; "Default" is 4096.
constexpr uint16_t kPageSizes[] = {512, 1024, 1536, 2048, 3072, 3584, 4096, 8192, 16384, kDefaultPageSize};

// File flags of each enumeration value, in value order, within the mask of
// the enumeration.
constexpr uint16_t kFreeSpaceFlags[] = {0x0040, 0x0080, 0x00C0, 0x0000};
// The table index is the enumeration value, so reordering entries changes what callers get. Value
// 0 sets no bit, which turns off whatever an earlier call had set.
constexpr uint16_t kCompressionFlags[] = {0x0000, 0x0002, 0x0008};
// Value 1 sets two bits, 0x1000 together with the 0x0200 that value 0 sets alone. The empty
// pattern comes last here, at value 2.
constexpr uint16_t kSystemDataFlags[] = {0x0200, 0x1200, 0x0000};
// Value 2 keeps bit 0x0001 of value 1 and adds 0x0800.
constexpr uint16_t kVariableLengthFlags[] = {0x0000, 0x0001, 0x0801};

// The specification starts at byte 0 of the request buffer, so the file_spec offsets apply
// directly. CorvaneClientFileCreate sends this same buffer, so what the setters write reaches the
// engine without a copying step.
uint8_t* Specification(CorvaneFileAttributes* attributes) { return attributes->request; }

// UpdateFlags16 takes the bits to set and then the bits to clear. The flag is passed in exactly
// one of the two places and 0 in the other, so false actively removes a flag set earlier. Callers
// check for null attributes first.
void SetFlag(CorvaneFileAttributes* attributes, uint16_t flag, bool set) {
  UpdateFlags16(Specification(attributes), file_spec::kFlags, set ? flag : 0, set ? 0 : flag);
}

// Replaces the bits under `mask` by the pattern of `value`; 2002 for a value
// the table does not hold, negative ones included.
CorvaneStatusCode SetFlagPattern(CorvaneFileAttributes* attributes, int32_t value, std::span<const uint16_t> patterns,
                                 uint16_t mask) {
  // The setters that only forward to this function rely on this check and have none of their own.
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (value < 0 || static_cast<size_t>(value) >= patterns.size()) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  // Passing the whole mask as the bits to clear keeps patterns from piling up: going from
  // compression mode 1 to 2 must drop 0x0002 as well as set 0x0008.
  UpdateFlags16(Specification(attributes), file_spec::kFlags, patterns[value], mask);
  return CORVANE_STATUS_SUCCESS;
}

}  // namespace

extern "C" {

// The page size is written here so that attributes are usable for creation even if
// CorvaneFileAttributesSetPageSize is not called.
CorvaneStatusCode CorvaneFileAttributesAllocate(CorvaneFileAttributes** attributes) {
  CorvaneStatusCode status = AllocateObject(attributes);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  StoreU16(Specification(*attributes), file_spec::kPageSize, kDefaultPageSize);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFileAttributesFree(CorvaneFileAttributes* attributes) { return ReleaseObject(attributes); }

CorvaneStatusCode CorvaneFileAttributesSetBalancedIndexes(CorvaneFileAttributes* attributes, int32_t balanced) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  SetFlag(attributes, file_spec::kFlagBalancedIndexes, balanced != 0);
  return CORVANE_STATUS_SUCCESS;
}

// The enumeration value is an index, not the version itself: value 3 stores 0x80, and value 6
// stores 0x00.
CorvaneStatusCode CorvaneFileAttributesSetFileVersion(CorvaneFileAttributes* attributes, CorvaneFileVersion version) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (version < 0 || static_cast<size_t>(version) >= std::size(kVersionBytes)) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  StoreU8(Specification(attributes), file_spec::kVersion, kVersionBytes[version]);
  return CORVANE_STATUS_SUCCESS;
}

// The length is compared at its full 32 bits before the cast, so an oversized value is refused and
// not cut down to a smaller one.
CorvaneStatusCode CorvaneFileAttributesSetFixedRecordLength(CorvaneFileAttributes* attributes, uint32_t length) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (length > kEngineBufferSize) return CORVANE_STATUS_INVALID_OPTION;
  StoreU16(Specification(attributes), file_spec::kRecordLength, static_cast<uint16_t>(length));
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFileAttributesSetFreeSpaceThreshold(CorvaneFileAttributes* attributes,
                                                             CorvaneFreeSpaceThreshold threshold) {
  return SetFlagPattern(attributes, threshold, kFreeSpaceFlags, file_spec::kMaskFreeSpace);
}

CorvaneStatusCode CorvaneFileAttributesSetKeyOnly(CorvaneFileAttributes* attributes, int32_t keyOnly) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  SetFlag(attributes, file_spec::kFlagKeyOnly, keyOnly != 0);
  return CORVANE_STATUS_SUCCESS;
}

// Page size and compression are set together, so changing just the size with pageCompression 0
// also switches compression off. Compression is recorded twice, as a flag and as a byte of 1 or 0,
// and the two have to agree.
CorvaneStatusCode CorvaneFileAttributesSetPageSize(CorvaneFileAttributes* attributes, CorvanePageSize pageSize,
                                                   int32_t pageCompression) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (pageSize < 0 || static_cast<size_t>(pageSize) >= std::size(kPageSizes)) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  uint8_t* specification = Specification(attributes);
  StoreU16(specification, file_spec::kPageSize, kPageSizes[pageSize]);
  SetFlag(attributes, file_spec::kFlagPageCompression, pageCompression != 0);
  StoreU8(specification, file_spec::kPageCompression, pageCompression != 0 ? 1 : 0);
  return CORVANE_STATUS_SUCCESS;
}

// The flag follows the count: 100 stores 100 and sets the flag, and a later call with 0 stores 0
// and clears it. A refused count leaves both as they were.
CorvaneStatusCode CorvaneFileAttributesSetPreallocatedPageCount(CorvaneFileAttributes* attributes, uint32_t count) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (count > kMaximumPreallocatedPages) return CORVANE_STATUS_INVALID_OPTION;
  StoreU16(Specification(attributes), file_spec::kPages, static_cast<uint16_t>(count));
  SetFlag(attributes, file_spec::kFlagPreallocated, count != 0);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFileAttributesSetRecordCompressionMode(CorvaneFileAttributes* attributes,
                                                                CorvaneRecordCompressionMode mode) {
  return SetFlagPattern(attributes, mode, kCompressionFlags, file_spec::kMaskCompression);
}

// As with preallocated pages, the count and its flag change together, so a count of 0 withdraws an
// earlier reservation.
CorvaneStatusCode CorvaneFileAttributesSetReservedDuplicatePointerCount(CorvaneFileAttributes* attributes,
                                                                        uint32_t count) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (count > kMaximumDuplicatePointers) return CORVANE_STATUS_INVALID_OPTION;
  StoreU8(Specification(attributes), file_spec::kDuplicatePointers, static_cast<uint8_t>(count));
  SetFlag(attributes, file_spec::kFlagDuplicatePointers, count != 0);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneFileAttributesSetSystemDataMode(CorvaneFileAttributes* attributes,
                                                         CorvaneSystemDataMode mode) {
  return SetFlagPattern(attributes, mode, kSystemDataFlags, file_spec::kMaskSystemData);
}

// Mode 2 writes 0x0801; returning to mode 0 clears both of those bits through the mask.
CorvaneStatusCode CorvaneFileAttributesSetVariableLengthRecordsMode(CorvaneFileAttributes* attributes,
                                                                    CorvaneVariableLengthRecordsMode mode) {
  return SetFlagPattern(attributes, mode, kVariableLengthFlags, file_spec::kMaskVariableLength);
}

}  // extern "C"
