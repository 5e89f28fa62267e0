// File attributes: the create request buffer itself (file specification,
// then the key specifications and collation block that creation appends),
// followed by a last status code that nothing reads.
#ifndef CORVANE_DEFINITIONS_FILE_ATTRIBUTES_H
#define CORVANE_DEFINITIONS_FILE_ATTRIBUTES_H

#include <cstdint>

#include "corvaneC.h"
#include "protocol/engine_formats.h"

struct CorvaneFileAttributes {
  uint8_t request[corvane::kEngineBufferSize];
  int32_t lastStatusCode;
};

#endif  // CORVANE_DEFINITIONS_FILE_ATTRIBUTES_H
