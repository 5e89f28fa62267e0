// Bounded length checks for the texts the library sends.
#ifndef CORVANE_FOUNDATION_TEXT_LIMITS_H
#define CORVANE_FOUNDATION_TEXT_LIMITS_H

#include <cstdint>
#include <cstring>

#include "protocol/engine_formats.h"

namespace corvane {

// True when a text fits a key buffer: at most 254 characters. The count never
// reads beyond 255 bytes.
inline bool FitsKeyBuffer(const char* text) { return strnlen(text, kMaximumKeyText + 1) <= kMaximumKeyText; }

// The data length of a text sent in a data buffer (its length plus the zero
// byte), or 0 when it has 61,440 characters or more. The count never reads
// beyond 61,440 bytes.
inline uint32_t DataTextLength(const char* text) {
  size_t length = strnlen(text, kMaximumDataText + 1);
  return length > kMaximumDataText ? 0 : static_cast<uint32_t>(length + 1);
}

}  // namespace corvane

#endif  // CORVANE_FOUNDATION_TEXT_LIMITS_H
