// Index attributes: the key specifications of one index and the settings
// that hold for the index as a whole, applied to every specification only
// when a request is built.
#ifndef CORVANE_DEFINITIONS_INDEX_ATTRIBUTES_H
#define CORVANE_DEFINITIONS_INDEX_ATTRIBUTES_H

#include <cstdint>

#include "corvaneC.h"
#include "protocol/engine_formats.h"

struct CorvaneIndexAttributes {
  uint8_t keySpecifications[corvane::limits::kSegments * corvane::key_spec::kSize];
  int32_t segmentCount;
  uint16_t indexSet;
  int32_t indexNumber;
  int32_t duplicateMode;
  uint16_t modifiable;
  uint8_t collation[corvane::collation::kSize];
  int32_t acsMode;
  int32_t acsNumber;
  int32_t lastStatusCode;
};

namespace corvane {

// Applies the index-wide settings to every held key specification and writes
// those key specifications (and a non-empty collation block) at `output`. The data
// length grows by each part written and may not exceed `capacity` (22). The
// key number is the index number with 0x80 set when one was set, else 0.
CorvaneStatusCode BuildKeySpecifications(CorvaneIndexAttributes* attributes, uint8_t* output, int32_t capacity,
                                         int32_t* dataLength, int32_t* keyNumber);

}  // namespace corvane

#endif  // CORVANE_DEFINITIONS_INDEX_ATTRIBUTES_H
