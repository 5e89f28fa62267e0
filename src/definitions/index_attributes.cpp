// Index attributes: the key segments of one index, the settings that hold
// for the index as a whole, and BuildKeySpecifications, which writes both
// into a create request.
#include "definitions/index_attributes.h"

#include <cstring>

#include "definitions/key_segment.h"
#include "foundation/allocation.h"
#include "foundation/engine_call.h"
#include "protocol/byte_order.h"

using namespace corvane;

namespace {

// Collects the description of one index in a CorvaneIndexAttributes object and turns it into the
// bytes of a create request. Segments are copied in one after another, while the duplicate,
// modifiable and collating settings wait in their own fields and reach the key specifications only
// in BuildKeySpecifications. Setters and segments may therefore come in any order before a build.
// The build rewrites the held specifications in place and then copies them out, so the object can
// be changed and built again.
constexpr uint32_t kMaximumACSNumber = 255;

// Stores and returns the status in one step. It serves null arguments beside a valid object;
// refused options and lengths are only returned.
CorvaneStatusCode StoreInAttributes(CorvaneIndexAttributes* attributes, CorvaneStatusCode status) {
  attributes->lastStatusCode = status;
  return status;
}

uint8_t* KeySpecification(CorvaneIndexAttributes* attributes, int32_t number) {
  return attributes->keySpecifications + static_cast<size_t>(number) * key_spec::kSize;
}

// The ACS mode, the ACS number and the collation block describe one
// collating sequence together; every ACS setter goes through here so that
// no part of an earlier sequence survives.
void SetCollatingSequence(CorvaneIndexAttributes* attributes, CorvaneACSMode mode, int32_t number) {
  // Clearing the whole block first lets the setters copy a name without its terminator: the bytes
  // behind a shorter name are already zero.
  std::memset(attributes->collation, 0, collation::kSize);
  attributes->acsMode = mode;
  attributes->acsNumber = number;
}

// The apply steps: each sets and clears every bit it governs, so building
// twice gives the same bytes.
CorvaneStatusCode ApplyDuplicateMode(uint8_t* specification, CorvaneDuplicateMode mode) {
  using namespace key_spec;
  // The unsigned comparison also refuses negative modes, since -1 becomes 4294967295, and so
  // guards the table index below.
  if (static_cast<uint32_t>(mode) > CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  // The whole mask is cleared along with setting the pattern: going from 0x0081 to 0x0001 has to
  // drop 0x0080.
  UpdateFlags16(specification, kFlags, kDuplicateModeFlags[mode], kMaskDuplicates);
  return CORVANE_STATUS_SUCCESS;
}

void ApplyModifiable(uint8_t* specification, uint16_t modifiable) {
  if (modifiable != 0) {
    UpdateFlags16(specification, key_spec::kFlags, key_spec::kFlagModifiable, 0);
  } else {
    UpdateFlags16(specification, key_spec::kFlags, 0, key_spec::kFlagModifiable);
  }
}

// The range check keeps the mode inside the pattern table. A change from pattern 0x0C20 to 0x0400
// must lose the bits 0x0820, which is why the full mask is passed for clearing.
CorvaneStatusCode ApplyACSMode(uint8_t* specification, CorvaneACSMode mode) {
  if (mode < 0 || mode > CORVANE_ACS_MODE_DEFAULT) return CORVANE_STATUS_INVALID_OPTION;
  UpdateFlags16(specification, key_spec::kFlags, kACSModeFlags[mode], key_spec::kMaskACS);
  return CORVANE_STATUS_SUCCESS;
}

// The number takes one byte of the specification, so a value outside 0..255 is refused rather than
// cut down by the cast.
CorvaneStatusCode ApplyACSNumber(uint8_t* specification, int32_t number) {
  if (number < 0 || static_cast<uint32_t>(number) > kMaximumACSNumber) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  StoreU8(specification, key_spec::kACSNumber, static_cast<uint8_t>(number));
  return CORVANE_STATUS_SUCCESS;
}

// Overwrites whatever a segment brought along for these settings, so all segments of the index
// agree. The first refused setting ends the work, leaving the earlier ones already written to this
// specification.
CorvaneStatusCode ApplySettings(const CorvaneIndexAttributes* attributes, uint8_t* specification) {
  CorvaneStatusCode status = ApplyDuplicateMode(specification, attributes->duplicateMode);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  ApplyModifiable(specification, attributes->modifiable);
  status = ApplyACSMode(specification, attributes->acsMode);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  return ApplyACSNumber(specification, attributes->acsNumber);
}

}  // namespace

namespace corvane {

// Expects the caller to have initialised the data length, because it only adds to it. Two segments
// without a collation block add 2 * 16 = 32 bytes. The key number is written only on success.
CorvaneStatusCode BuildKeySpecifications(CorvaneIndexAttributes* attributes, uint8_t* output, int32_t capacity,
                                         int32_t* dataLength, int32_t* keyNumber) {
  for (int32_t number = 0; number < attributes->segmentCount; ++number) {
    uint8_t* specification = KeySpecification(attributes, number);
    CorvaneStatusCode status = ApplySettings(attributes, specification);
    if (status != CORVANE_STATUS_SUCCESS) return status;
    *dataLength += static_cast<int32_t>(key_spec::kSize);
    // The length grows before the copy, so this check covers the part about to be written. On
    // failure the output keeps the parts already copied and the length includes the one that did
    // not fit.
    if (*dataLength > capacity) return CORVANE_STATUS_DATA_LENGTH_ERROR;
    std::memcpy(output, specification, key_spec::kSize);
    output += key_spec::kSize;
  }
  // The signature byte alone decides whether the block is sent. A numbered sequence leaves it
  // cleared and travels only in the specifications.
  if (attributes->collation[collation::kSignature] != collation::kEmpty) {
    *dataLength += static_cast<int32_t>(collation::kSize);
    if (*dataLength > capacity) return CORVANE_STATUS_DATA_LENGTH_ERROR;
    std::memcpy(output, attributes->collation, collation::kSize);
  }
  // Or, not add: index -1 already has the bit and stays -1.
  *keyNumber = attributes->indexSet != 0 ? (attributes->indexNumber | op::kNumberedIndexBit) : 0;
  return CORVANE_STATUS_SUCCESS;
}

}  // namespace corvane

extern "C" {

CorvaneStatusCode CorvaneIndexAttributesAllocate(CorvaneIndexAttributes** attributes) {
  CorvaneStatusCode status = AllocateObject(attributes);
  // The pointer is followed only after a successful allocation.
  if (status != CORVANE_STATUS_SUCCESS) return status;
  // An index is modifiable unless the caller says otherwise.
  (*attributes)->modifiable = 1;
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneIndexAttributesFree(CorvaneIndexAttributes* attributes) { return ReleaseObject(attributes); }

CorvaneStatusCode CorvaneIndexAttributesAddKeySegment(CorvaneIndexAttributes* attributes,
                                                      const CorvaneKeySegment* segment) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (segment == nullptr) return StoreInAttributes(attributes, CORVANE_STATUS_INVALID_POINTER);
  // The limit is tested before the previous segment is touched; otherwise a refused segment would
  // leave the last held one marked as continuing into nothing.
  if (static_cast<size_t>(attributes->segmentCount) >= limits::kSegments) {
    return CORVANE_STATUS_OUT_OF_MEMORY;
  }
  // The segment before the new one now continues into it. The copy keeps
  // the segment's own flags, a continuation flag included.
  if (attributes->segmentCount > 0) {
    UpdateFlags16(KeySpecification(attributes, attributes->segmentCount - 1), key_spec::kFlags,
                  key_spec::kFlagContinues, 0);
  }
  // The bytes are copied, so later changes to the caller's segment, or freeing it, do not affect
  // the index.
  std::memcpy(KeySpecification(attributes, attributes->segmentCount), segment->specification, key_spec::kSize);
  ++attributes->segmentCount;
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneIndexAttributesSetACSMode(CorvaneIndexAttributes* attributes, CorvaneACSMode mode) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  // Named and numbered sequences need a name or a number: their own setters.
  if (mode != CORVANE_ACS_MODE_NONE && mode != CORVANE_ACS_MODE_CASE_INSENSITIVE && mode != CORVANE_ACS_MODE_DEFAULT) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  // Number 0 and an empty block go with these modes, so a name or number set earlier is no longer
  // sent.
  SetCollatingSequence(attributes, mode, 0);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneIndexAttributesSetACSName(CorvaneIndexAttributes* attributes, const char* name) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (name == nullptr) return StoreInAttributes(attributes, CORVANE_STATUS_INVALID_POINTER);
  // Looks at no more than one byte past the longest allowed name, which is enough to tell a name
  // that fits from one that is too long.
  size_t length = strnlen(name, collation::kNamedNameLength + 1);
  // Refused before anything is changed, so the earlier collating sequence stays in force.
  if (length > collation::kNamedNameLength) return CORVANE_STATUS_DATA_LENGTH_ERROR;
  // The number 0 set here is also what goes out when CorvaneFileIndexCreate retries a named
  // sequence as numbered.
  SetCollatingSequence(attributes, CORVANE_ACS_MODE_NAMED, 0);
  attributes->collation[collation::kSignature] = collation::kNamed;
  std::memcpy(attributes->collation + collation::kName, name, length);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneIndexAttributesSetACSNumber(CorvaneIndexAttributes* attributes, uint32_t number) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (number > kMaximumACSNumber) return CORVANE_STATUS_INVALID_OPTION;
  // The range check above makes the cast to a signed number lossless.
  SetCollatingSequence(attributes, CORVANE_ACS_MODE_NUMBERED, static_cast<int32_t>(number));
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneIndexAttributesSetACSUserDefined(CorvaneIndexAttributes* attributes, const char* name,
                                                          const void* table, int32_t tableLength) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (name == nullptr || table == nullptr) {
    return StoreInAttributes(attributes, CORVANE_STATUS_INVALID_POINTER);
  }
  size_t length = strnlen(name, collation::kUserDefinedNameLength + 1);
  // The table must have exactly the expected length, since the copy below takes that many bytes
  // whatever the caller passed.
  if (length > collation::kUserDefinedNameLength || tableLength != static_cast<int32_t>(collation::kTableLength)) {
    return CORVANE_STATUS_DATA_LENGTH_ERROR;
  }
  // Shares the named mode with CorvaneIndexAttributesSetACSName; the signature byte tells the two
  // kinds of block apart. The retry in CorvaneFileIndexCreate therefore applies to both.
  SetCollatingSequence(attributes, CORVANE_ACS_MODE_NAMED, 0);
  attributes->collation[collation::kSignature] = collation::kUserDefined;
  std::memcpy(attributes->collation + collation::kName, name, length);
  std::memcpy(attributes->collation + collation::kTable, table, collation::kTableLength);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneIndexAttributesSetDuplicateMode(CorvaneIndexAttributes* attributes,
                                                         CorvaneDuplicateMode mode) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (static_cast<uint32_t>(mode) > CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  // Only recorded here; the flags of segments already added change at the next build.
  attributes->duplicateMode = mode;
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneIndexAttributesSetIndex(CorvaneIndexAttributes* attributes, CorvaneIndex index) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (IndexIsInvalid(index)) return CORVANE_STATUS_INVALID_OPTION;
  attributes->indexNumber = index;
  // The flag, not the number, marks an index as chosen: a stored 0 gives key number 0x80, an unset
  // index gives 0.
  attributes->indexSet = 1;
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneIndexAttributesSetModifiable(CorvaneIndexAttributes* attributes, int32_t modifiable) {
  if (attributes == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  // Reduced to 0 or 1 because the field has 16 bits: 65536 stored directly would become 0 and turn
  // the setting around.
  attributes->modifiable = modifiable != 0 ? 1 : 0;
  return CORVANE_STATUS_SUCCESS;
}

}  // extern "C"
