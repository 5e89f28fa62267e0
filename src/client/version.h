// The version object: the engine's 15-byte version reply followed by the
// last status code at offset 15, exactly as the engine sees it (the request
// offers the whole 19-byte object as its data buffer).
#ifndef CORVANE_CLIENT_VERSION_H
#define CORVANE_CLIENT_VERSION_H

#include <cstdint>

#include "corvaneC.h"
#include "protocol/engine_formats.h"

struct CorvaneVersion {
  uint8_t bytes[corvane::version_reply::kSize + 4];
};

namespace corvane {
inline constexpr size_t kVersionLastStatusOffset = version_reply::kSize;
inline constexpr uint32_t kVersionObjectSize = version_reply::kSize + 4;
}  // namespace corvane

#endif  // CORVANE_CLIENT_VERSION_H
