// The key segment object: one 16-byte key specification followed by the
// object's last status code.
#ifndef CORVANE_DEFINITIONS_KEY_SEGMENT_H
#define CORVANE_DEFINITIONS_KEY_SEGMENT_H

#include <cstdint>

#include "corvaneC.h"
#include "protocol/engine_formats.h"

struct CorvaneKeySegment {
  uint8_t specification[corvane::key_spec::kSize];
  int32_t lastStatusCode;
};

namespace corvane {

// The key flags that stand for each value of an enumeration, in value order;
// each pattern lies within the enumeration's mask (key_spec::kMask...).
inline constexpr uint16_t kACSModeFlags[] = {0x0000, 0x0C20, 0x0420, 0x0400, 0x0020};
inline constexpr uint16_t kDuplicateModeFlags[] = {0x0000, 0x0001, 0x0081};
inline constexpr uint16_t kNullKeyModeFlags[] = {0x0008, 0x0200, 0x0000};

// Writes a data type into a key specification: the legacy types live in the
// flags alone, every other type sets the extended-type flag and the engine
// key type code. 2002 for a value outside 0..23, after the flags were set
// for an extended type (the type code byte then stays unchanged).
CorvaneStatusCode ApplyDataType(uint8_t* specification, CorvaneDataType dataType);

}  // namespace corvane

#endif  // CORVANE_DEFINITIONS_KEY_SEGMENT_H
