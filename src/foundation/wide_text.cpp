#include "foundation/wide_text.h"

#include <climits>
#include <cstring>

#include "client/client.h"

namespace corvane {

CorvaneStatusCode ConvertWideText(CorvaneClient* client, const wchar_t* text, char (&buffer)[kWideTextBufferSize]) {
  if (text == nullptr) {
    if (client != nullptr) client->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  // Character by character, so that the count is bounded by the room and a
  // text is accepted only when its whole multibyte form (shift sequences
  // included) fits.
  std::mbstate_t state{};
  size_t used = 0;
  for (size_t i = 0;; ++i) {
    char bytes[MB_LEN_MAX];
    size_t count = std::wcrtomb(bytes, text[i], &state);
    if (count == static_cast<size_t>(-1)) return CORVANE_STATUS_INVALID_OPTION;
    if (text[i] == L'\0') {
      // `count` includes the terminating zero byte.
      if (used + count > kWideTextBufferSize) return CORVANE_STATUS_INVALID_OPTION;
      std::memcpy(buffer + used, bytes, count);
      return CORVANE_STATUS_SUCCESS;
    }
    if (used + count > kMaximumKeyText) return CORVANE_STATUS_INVALID_OPTION;
    std::memcpy(buffer + used, bytes, count);
    used += count;
  }
}

CorvaneStatusCode ConvertToWide(const char* text, wchar_t* buffer, size_t size) {
  buffer[size - 1] = L'\0';
  std::mbstate_t state{};
  const char* source = text;
  size_t converted = std::mbsrtowcs(buffer, &source, size, &state);
  if (converted == static_cast<size_t>(-1)) return CORVANE_STATUS_INVALID_OPTION;
  return buffer[size - 1] != L'\0' ? CORVANE_STATUS_INVALID_OPTION : CORVANE_STATUS_SUCCESS;
}

}  // namespace corvane
