// Builders of field values in their stored form, for the key encoding and
// value comparison tests. Each builder is written from the type's storage
// format alone, independently of the code under test.
#ifndef CORVANE_ENGINE_TESTS_KEY_VALUES_H
#define CORVANE_ENGINE_TESTS_KEY_VALUES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "keys/key_encoding.h"
#include "protocol/engine_formats.h"

namespace corvane::engine::test {

using Bytes = std::vector<uint8_t>;

// A segment of the given engine key type at position 1.
inline SegmentSpec Segment(uint8_t typeCode, uint16_t length, uint16_t flags = 0) {
  SegmentSpec segment;
  segment.position = 1;
  segment.length = length;
  segment.typeCode = typeCode;
  segment.flags = static_cast<uint16_t>(flags | key_spec::kFlagExtendedType);
  return segment;
}

// A legacy segment (flag 0x0100 clear): string, or binary with 0x0004.
inline SegmentSpec LegacySegment(uint16_t length, uint16_t flags) {
  SegmentSpec segment;
  segment.position = 1;
  segment.length = length;
  segment.typeCode = key_type::kBFloat;  // ignored without 0x0100
  segment.flags = flags;
  return segment;
}

inline Bytes LittleEndian(uint64_t value, size_t width) {
  Bytes out(width);
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  return out;
}

inline Bytes Signed(int64_t value, size_t width) { return LittleEndian(static_cast<uint64_t>(value), width); }

inline Bytes FloatBytes(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return LittleEndian(bits, 4);
}

inline Bytes DoubleBytes(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return LittleEndian(bits, 8);
}

// The old Microsoft binary format: value = 0.1mmm (binary) * 2^(exponent - 128),
// the exponent in the last byte, the sign in the top bit of the byte before.
inline Bytes BFloat(double value, size_t width) {
  Bytes out(width, 0);
  if (value == 0) return out;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  const int mantissaBits = width == 4 ? 23 : 55;
  const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(2 * fraction - 1, mantissaBits));  // hidden bit dropped
  for (size_t i = 0; i + 1 < width; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  out[width - 2] = static_cast<uint8_t>(out[width - 2] & 0x7F);
  if (value < 0) out[width - 2] |= 0x80;
  out[width - 1] = static_cast<uint8_t>(exponent + 128);
  return out;
}

inline Bytes Date(int day, int month, int year) {
  return {static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint8_t>(year & 0xFF),
          static_cast<uint8_t>(year >> 8)};
}

inline Bytes Time(int hour, int minute, int second, int hundredths) {
  return {static_cast<uint8_t>(hundredths), static_cast<uint8_t>(second), static_cast<uint8_t>(minute),
          static_cast<uint8_t>(hour)};
}

inline std::string Digits(int64_t magnitude, size_t count) {
  std::string digits(count, '0');
  for (size_t i = count; i-- > 0; magnitude /= 10) digits[i] = static_cast<char>('0' + magnitude % 10);
  return digits;
}

// Packed decimal of `width` bytes: 2 * width - 1 digits, then the sign nibble.
inline Bytes Packed(int64_t value, size_t width, uint8_t negativeSign = 0xD, uint8_t positiveSign = 0xC) {
  const std::string digits =
      Digits(std::llabs(value), 2 * width - 1) + static_cast<char>(value < 0 ? negativeSign : positiveSign);
  Bytes out(width);
  for (size_t i = 0; i < width; ++i) {
    const uint8_t high = static_cast<uint8_t>(digits[2 * i] - '0');
    const uint8_t low =
        i + 1 == width ? static_cast<uint8_t>(digits[2 * i + 1]) : static_cast<uint8_t>(digits[2 * i + 1] - '0');
    out[i] = static_cast<uint8_t>((high << 4) | low);
  }
  return out;
}

inline Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Numeric: digits with the sign overpunched in the last one ('{', 'A'..'I'
// positive, '}', 'J'..'R' negative); plainLast keeps a positive last digit plain.
inline Bytes Numeric(int64_t value, size_t width, bool plainLast = false) {
  std::string text = Digits(std::llabs(value), width);
  const int last = text.back() - '0';
  if (value < 0) {
    text.back() = last == 0 ? '}' : static_cast<char>('J' + last - 1);
  } else if (!plainLast) {
    text.back() = last == 0 ? '{' : static_cast<char>('A' + last - 1);
  }
  return FromText(text);
}

// NumericSTS: digits, then '+' or '-'.
inline Bytes NumericSTS(int64_t value, size_t width) {
  return FromText(Digits(std::llabs(value), width - 1) + (value < 0 ? '-' : '+'));
}

// NumericSA: digits, the last one 'p'..'y' when negative.
inline Bytes NumericSA(int64_t value, size_t width) {
  std::string text = Digits(std::llabs(value), width);
  if (value < 0) text.back() = static_cast<char>('p' + (text.back() - '0'));
  return FromText(text);
}

// Text of exactly `width` bytes: the given bytes, then `pad`.
inline Bytes Text(const std::string& text, size_t width, uint8_t pad = ' ') {
  Bytes out(width, pad);
  std::memcpy(out.data(), text.data(), std::min(width, text.size()));
  return out;
}

// UTF-16LE code units, zero-filled to `width` bytes.
inline Bytes Wide(std::initializer_list<uint16_t> units, size_t width) {
  Bytes out(width, 0);
  size_t i = 0;
  for (uint16_t unit : units) {
    out[i++] = static_cast<uint8_t>(unit);
    out[i++] = static_cast<uint8_t>(unit >> 8);
  }
  return out;
}

inline std::string Encode(const SegmentSpec& segment, const Bytes& value, const uint8_t* table = nullptr) {
  std::string out;
  EncodeSegmentValue(segment, value.data(), table, out);
  return out;
}

// memcmp order of two encodings, as LMDB sees it.
inline int KeyOrder(const std::string& a, const std::string& b) {
  const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (order != 0) return order < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace corvane::engine::test

#endif  // CORVANE_ENGINE_TESTS_KEY_VALUES_H
