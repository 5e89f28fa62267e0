// Record bytes as text: hexadecimal and base64 (standard alphabet, with
// padding), by libsodium's constant-time codecs.
#ifndef CORVANE_TOOL_TEXT_CODEC_H
#define CORVANE_TOOL_TEXT_CODEC_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::tool {

std::string ToHex(const void* bytes, size_t length);
std::string ToBase64(const void* bytes, size_t length);
// The bytes of a text in that form, or nothing when it is not one (an odd
// number of digits, a character outside the alphabet, bad padding).
std::optional<std::string> FromHex(std::string_view text);
std::optional<std::string> FromBase64(std::string_view text);

}  // namespace corvane::tool

#endif  // CORVANE_TOOL_TEXT_CODEC_H
