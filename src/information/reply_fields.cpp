// The pattern lookup and the name copy shared by the file information
// accessors.
#include "information/reply_fields.h"

#include <cstring>

namespace corvane {

int32_t MatchPattern(CorvaneFileInformation* information, uint32_t engineValue,
                     std::span<const EnginePattern> patterns) {
  for (const EnginePattern& pattern : patterns) {
    if (pattern.engineValue == engineValue) return pattern.value;
  }
  StoreStatus(information, CORVANE_STATUS_INVALID_OPTION);
  return CORVANE_NO_VALUE;
}

CorvaneStatusCode CopyReplyName(CorvaneFileInformation* information, const uint8_t* name, size_t length, char* buffer,
                                int32_t size, int64_t terminator) {
  // The sign is tested before the cast, since a negative size would become a huge unsigned number
  // and pass the length test.
  if (size < 0 || static_cast<uint64_t>(size) < length || terminator < 0 || terminator >= size) {
    return StoreStatus(information, CORVANE_STATUS_INVALID_OPTION);
  }
  const void* end = std::memchr(name, 0, length);
  size_t copied = end == nullptr ? length : static_cast<size_t>(static_cast<const uint8_t*>(end) - name);
  std::memcpy(buffer, name, copied);
  std::memset(buffer + copied, 0, length - copied);
  // Written last, so it can replace a copied byte: four bytes "abcd" with terminator 3 leave
  // "abc". A terminator beyond the length leaves the bytes between them untouched.
  buffer[terminator] = '\0';
  return StoreStatus(information, CORVANE_STATUS_SUCCESS);
}

}  // namespace corvane
