// The text of a locator (`corvane://...`), as the login requests and the
// server backend read it: the scheme, names compared without regard to case,
// and percent-decoding of its parts.
#ifndef CORVANE_ENGINE_LOCATOR_TEXT_H
#define CORVANE_ENGINE_LOCATOR_TEXT_H

#include <cctype>
#include <string>
#include <string_view>

namespace corvane::engine {

inline constexpr std::string_view kLocatorScheme = "corvane://";

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Whether `text` begins with the scheme, in any case.
inline bool HasLocatorScheme(std::string_view text) {
  return text.size() >= kLocatorScheme.size() &&
         EqualsIgnoringCase(text.substr(0, kLocatorScheme.size()), kLocatorScheme);
}

// Percent-decodes a part of a locator; false for a broken escape or an
// encoded zero byte (which would cut the name short where it is used).
inline bool PercentDecode(std::string_view encoded, std::string& out) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out.push_back(encoded[i]);
      continue;
    }
    if (i + 2 >= encoded.size()) return false;
    const int high = hex(encoded[i + 1]);
    const int low = hex(encoded[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_LOCATOR_TEXT_H
