// The key segment object: one 16-byte key specification followed by the
// object's last status code.
#ifndef CORVANE_DEFINITIONS_KEY_SEGMENT_H
#define CORVANE_DEFINITIONS_KEY_SEGMENT_H

#include <cstdint>

#include "corvaneC.h"
#include "foundation/engine_formats.h"

struct CorvaneKeySegment {
  uint8_t specification[corvane::key_spec::kSize];
  int32_t lastStatusCode;
};

namespace corvane {

// Writes a data type into a key specification: the legacy types live in the
// flags alone, every other type sets the extended-type flag and the engine
// key type code. 2002 for a value outside 0..23.
CorvaneStatusCode ApplyDataType(uint8_t* specification, CorvaneDataType dataType);

}  // namespace corvane

#endif  // CORVANE_DEFINITIONS_KEY_SEGMENT_H
