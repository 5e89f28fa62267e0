// Hexadecimal and base64 through libsodium.
#include "text_codec.h"

#include <sodium.h>

namespace corvane::tool {

// Turns bytes into hexadecimal or base64 text and back with libsodium. The encoders size a string
// for the terminating zero libsodium writes and then drop it; the decoders accept a text only if
// the whole of it was consumed, and return nothing otherwise.
std::string ToHex(const void* bytes, size_t length) {
  std::string text(length * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), static_cast<const unsigned char*>(bytes), length);
  text.pop_back();
  return text;
}

std::string ToBase64(const void* bytes, size_t length) {
  constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
  std::string text(sodium_base64_ENCODED_LEN(length, kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), static_cast<const unsigned char*>(bytes), length, kVariant);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

std::optional<std::string> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes(text.size() / 2, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character that is not a digit and still
  // reports success, so the end and the length have to be compared too.
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                     &length, &end) != 0 ||
      end != text.data() + text.size() || length != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> FromBase64(std::string_view text) {
  // Room for the largest result: 8 characters get 9 bytes for at most 6 decoded. The extra 3 cover
  // a length that is not a multiple of four, which the decoder itself judges.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace corvane::tool
