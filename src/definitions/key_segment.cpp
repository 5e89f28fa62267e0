// Key segments: one key specification, written by the setters and read back
// by the getters. Only the enumeration getters write the last status code.
#include "definitions/key_segment.h"

#include <span>

#include "foundation/allocation.h"
#include "foundation/enumerations.h"
#include "protocol/byte_order.h"

using namespace corvane;

namespace {

// Edits and reads one key specification directly in its engine byte layout, with no decoded copy
// beside it, so a getter sees at once what a setter wrote. Setters check their arguments before
// writing and replace only the bits or bytes of their own setting. Several getters, such as those
// for the index, the unique value count and the duplicate mode, read parts that no setter here
// fills. Enumerations are translated through the pattern tables in both directions, which keeps
// setting and reading in step.
constexpr uint32_t kMaximumNullValue = 255;

uint16_t Flags(const CorvaneKeySegment* segment) { return LoadU16(segment->specification, key_spec::kFlags); }

// Gives exactly 1 or 0 whichever bit is tested, so callers can keep -1 for a null segment.
int32_t FlagIsSet(const CorvaneKeySegment* segment, uint16_t flag) { return (Flags(segment) & flag) != 0 ? 1 : 0; }

// The enumeration value whose flag pattern equals the masked flags, or -7
// with 2002 stored when no value has that pattern.
int32_t ValueOfPattern(CorvaneKeySegment* segment, uint16_t mask, std::span<const uint16_t> patterns) {
  uint16_t masked = Flags(segment) & mask;
  for (size_t value = 0; value < patterns.size(); ++value) {
    // The whole pattern must match, not just one bit: 0x0420 and 0x0400 share 0x0400 but are
    // different ACS modes. For duplicates, masked flags of 0x0081 give 2, while 0x0080 alone
    // matches nothing.
    if (patterns[value] == masked) return static_cast<int32_t>(value);
  }
  // A match leaves the stored status alone, so an older failure can still stand there; the
  // returned value tells how this call went.
  segment->lastStatusCode = CORVANE_STATUS_INVALID_OPTION;
  return CORVANE_NO_VALUE;
}

}  // namespace

namespace corvane {

// Every branch settles both the extended-type and the binary flag, so no trace of the previous
// type remains in the flags.
CorvaneStatusCode ApplyDataType(uint8_t* specification, CorvaneDataType dataType) {
  using namespace key_spec;
  switch (dataType) {
    case CORVANE_DATA_TYPE_LEGACY_STRING:
      // The type code byte may keep an old code; CorvaneKeySegmentGetDataType ignores it once the
      // extended-type flag is clear.
      UpdateFlags16(specification, kFlags, 0, kFlagExtendedType | kFlagBinary);
      return CORVANE_STATUS_SUCCESS;
    case CORVANE_DATA_TYPE_LEGACY_BINARY:
      UpdateFlags16(specification, kFlags, kFlagBinary, kFlagExtendedType);
      return CORVANE_STATUS_SUCCESS;
    default:
      // The flags name an extended type first; the engine code follows, and
      // a value without one (2002) leaves the type code byte as it was.
      UpdateFlags16(specification, kFlags, kFlagExtendedType, kFlagBinary);
      return DataTypeToEngineCode(specification + kTypeCode, dataType);
  }
}

}  // namespace corvane

extern "C" {

CorvaneStatusCode CorvaneKeySegmentAllocate(CorvaneKeySegment** segment) { return AllocateObject(segment); }

CorvaneStatusCode CorvaneKeySegmentFree(CorvaneKeySegment* segment) { return ReleaseObject(segment); }

CorvaneStatusCode CorvaneKeySegmentSetField(CorvaneKeySegment* segment, uint32_t offset, uint32_t length,
                                            CorvaneDataType dataType) {
  if (segment == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  // The segment must lie within one engine data buffer. The first two
  // comparisons keep the sum from overflowing.
  if (offset > kEngineBufferSize || length > limits::kSegmentLength || offset + length > kEngineBufferSize) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  // The type comes first because it can still be refused. Position and length then keep their old
  // values, though the flags already name an extended type.
  CorvaneStatusCode status = ApplyDataType(segment->specification, dataType);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  // Positions in the specification count from 1, so offset 0 is stored as 1;
  // CorvaneKeySegmentGetOffset takes the 1 off again.
  StoreU16(segment->specification, key_spec::kPosition, static_cast<uint16_t>(offset + 1));
  StoreU16(segment->specification, key_spec::kLength, static_cast<uint16_t>(length));
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneKeySegmentSetNullKeyMode(CorvaneKeySegment* segment, CorvaneNullKeyMode mode) {
  if (segment == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (mode < 0 || mode > CORVANE_NULL_KEY_MODE_NONE) return CORVANE_STATUS_INVALID_OPTION;
  // Clearing the full mask makes the modes exclusive: changing from 0x0008 to 0x0200 drops the
  // first bit, and the pattern 0x0000 drops both.
  UpdateFlags16(segment->specification, key_spec::kFlags, kNullKeyModeFlags[mode], key_spec::kMaskNullKey);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneKeySegmentSetNullValue(CorvaneKeySegment* segment, uint32_t nullValue) {
  if (segment == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  // Checked before the cast, which would otherwise turn 256 into 0.
  if (nullValue > kMaximumNullValue) return CORVANE_STATUS_INVALID_OPTION;
  StoreU8(segment->specification, key_spec::kNullValue, static_cast<uint8_t>(nullValue));
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneKeySegmentSetDescendingSortOrder(CorvaneKeySegment* segment, int32_t descending) {
  if (segment == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  // Any nonzero value means descending; zero clears the flag, so the order can be switched back.
  if (descending != 0) {
    UpdateFlags16(segment->specification, key_spec::kFlags, key_spec::kFlagDescending, 0);
  } else {
    UpdateFlags16(segment->specification, key_spec::kFlags, 0, key_spec::kFlagDescending);
  }
  return CORVANE_STATUS_SUCCESS;
}

int32_t CorvaneKeySegmentGetOffset(const CorvaneKeySegment* segment) {
  if (segment == nullptr) return -1;
  // A stored position of 0 also gives -1, the same result as a null segment.
  return static_cast<int32_t>(LoadU16(segment->specification, key_spec::kPosition)) - 1;
}

int32_t CorvaneKeySegmentGetLength(const CorvaneKeySegment* segment) {
  if (segment == nullptr) return -1;
  // The stored length is an unsigned 16-bit value, so -1 can only mean a null segment.
  return LoadU16(segment->specification, key_spec::kLength);
}

int32_t CorvaneKeySegmentGetNullValue(const CorvaneKeySegment* segment) {
  if (segment == nullptr) return -1;
  return LoadU8(segment->specification, key_spec::kNullValue);
}

int32_t CorvaneKeySegmentGetACSNumber(const CorvaneKeySegment* segment) {
  if (segment == nullptr) return -1;
  return LoadU8(segment->specification, key_spec::kACSNumber);
}

int32_t CorvaneKeySegmentGetDescendingSortOrder(const CorvaneKeySegment* segment) {
  if (segment == nullptr) return -1;
  return FlagIsSet(segment, key_spec::kFlagDescending);
}

int32_t CorvaneKeySegmentGetKeyContinues(const CorvaneKeySegment* segment) {
  if (segment == nullptr) return -1;
  return FlagIsSet(segment, key_spec::kFlagContinues);
}

int32_t CorvaneKeySegmentGetModifiable(const CorvaneKeySegment* segment) {
  if (segment == nullptr) return -1;
  return FlagIsSet(segment, key_spec::kFlagModifiable);
}

int64_t CorvaneKeySegmentGetUniqueValueCount(const CorvaneKeySegment* segment) {
  if (segment == nullptr) return -1;
  // The 64-bit result holds the full unsigned 32-bit count, up to 4294967295, and still leaves -1
  // free for a null segment.
  return LoadU32(segment->specification, key_spec::kUniqueValueCount);
}

CorvaneIndex CorvaneKeySegmentGetIndex(const CorvaneKeySegment* segment) {
  // A null segment gives -7 here, not the -1 of the plain number getters; the index byte itself
  // reads as 0..255.
  if (segment == nullptr) return CORVANE_NO_VALUE;
  return LoadU8(segment->specification, key_spec::kIndex);
}

CorvaneStatusCode CorvaneKeySegmentGetLastStatusCode(const CorvaneKeySegment* segment) {
  // Reading does not reset the code. A null segment yields the invalid pointer status itself, as
  // there is no object to read from.
  return segment == nullptr ? CORVANE_STATUS_INVALID_POINTER : segment->lastStatusCode;
}

// Takes a non-const segment, like the other enumeration getters, because unknown flags store a
// status in it.
CorvaneACSMode CorvaneKeySegmentGetACSMode(CorvaneKeySegment* segment) {
  if (segment == nullptr) return CORVANE_NO_VALUE;
  return ValueOfPattern(segment, key_spec::kMaskACS, kACSModeFlags);
}

CorvaneDuplicateMode CorvaneKeySegmentGetDuplicateMode(CorvaneKeySegment* segment) {
  if (segment == nullptr) return CORVANE_NO_VALUE;
  return ValueOfPattern(segment, key_spec::kMaskDuplicates, kDuplicateModeFlags);
}

CorvaneNullKeyMode CorvaneKeySegmentGetNullKeyMode(CorvaneKeySegment* segment) {
  if (segment == nullptr) return CORVANE_NO_VALUE;
  // With neither null key bit set the masked flags are 0x0000, which is the third pattern and
  // gives 2, a valid mode and not a failure.
  return ValueOfPattern(segment, key_spec::kMaskNullKey, kNullKeyModeFlags);
}

CorvaneDataType CorvaneKeySegmentGetDataType(CorvaneKeySegment* segment) {
  if (segment == nullptr) return CORVANE_NO_VALUE;
  // Without the extended-type flag the type lives in the binary flag alone,
  // whatever the type code byte holds.
  if (FlagIsSet(segment, key_spec::kFlagExtendedType) == 0) {
    return FlagIsSet(segment, key_spec::kFlagBinary) != 0 ? CORVANE_DATA_TYPE_LEGACY_BINARY
                                                          : CORVANE_DATA_TYPE_LEGACY_STRING;
  }
  // The type code counts only now that the extended-type flag is known to be set.
  CorvaneDataType type = EngineCodeToDataType(LoadU8(segment->specification, key_spec::kTypeCode));
  // Stores the failure here because the conversion is given only the code, not the segment.
  if (type == CORVANE_NO_VALUE) segment->lastStatusCode = CORVANE_STATUS_INVALID_OPTION;
  return type;
}

}  // extern "C"
