// Order-preserving key encoding.
//
// Every segment value is turned into a byte string of a width fixed by the
// segment alone, whose memcmp order is the order of the type:
//
//   text (Char, legacy string, ZString, LString)  the bytes, folded or mapped
//       through the collating sequence; ZString zero-filled after its first
//       zero byte; LString zero-filled after its text, then its length byte
//   wide text (WString, WZString)  each UTF-16LE code unit big-endian
//   signed (Integer, Autoincrement, Currency)  big-endian, sign bit flipped
//   unsigned (Unsigned Binary, Logical, Timestamp, legacy binary, and Date and
//       Time, whose little-endian fields run from least to most significant)
//       big-endian
//   Float, BFloat  a sign-magnitude to offset-binary transform
//   decimal digits (Decimal, Money, Numeric, NumericSTS, NumericSA)  a sign
//       nibble, then one nibble per digit, digits complemented when negative
//   GUID, unknown codes  the bytes as they stand
//   null indicator  0 for not null, 1 for null
//
// Descending segments complement every byte, which reverses the order of
// strings of one width exactly.
//
// Every encoder can produce any window of its encoding, so comparisons of
// long fields run through a small stack window and never allocate.
#include "keys/key_encoding.h"

#include <algorithm>
#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"

namespace corvane::engine {
namespace {

namespace flag = corvane::key_spec;
namespace type = corvane::key_type;

enum class Shape : uint8_t {
  kText,
  kZText,
  kLText,
  kWide,
  kWideZ,
  kSigned,
  kUnsigned,
  kFixed,  // Float and BFloat: the encoding is computed whole up front
  kPacked,
  kNumeric,
  kNumericSTS,
  kNumericSA,
  kBytes,
  kNullIndicator,
};

enum class Fold : uint8_t { kNone, kCase, kTable };

bool IsKnownTypeCode(uint8_t code) {
  switch (code) {
    case type::kChar:
    case type::kInteger:
    case type::kFloat:
    case type::kDate:
    case type::kTime:
    case type::kDecimal:
    case type::kMoney:
    case type::kLogical:
    case type::kNumeric:
    case type::kBFloat:
    case type::kLString:
    case type::kZString:
    case type::kUnsignedBinary:
    case type::kAutoincrement:
    case type::kNumericSTS:
    case type::kNumericSA:
    case type::kCurrency:
    case type::kTimestamp:
    case type::kWString:
    case type::kWZString:
    case type::kGUID:
    case type::kNullIndicator:
      return true;
    default:
      return false;
  }
}

bool LengthAllowed(int effectiveType, uint16_t length) {
  const bool integral = length == 1 || length == 2 || length == 4 || length == 8;
  switch (effectiveType) {
    case type::kInteger:
    case type::kUnsignedBinary:
      return integral;
    case type::kAutoincrement:
      return integral && length != 1;
    case type::kFloat:
    case type::kBFloat:
      return length == 4 || length == 8;
    case type::kDate:
    case type::kTime:
      return length == 4;
    case type::kCurrency:
    case type::kTimestamp:
      return length == 8;
    case type::kLogical:
      return length == 1 || length == 2;
    case type::kNumericSTS:
      return length >= 2;  // at least one digit before the sign
    case type::kWString:
    case type::kWZString:
      return length % 2 == 0;
    case type::kGUID:
      return length == 16;
    case type::kNullIndicator:
      return length == 1;
    default:  // text, packed and zoned decimals, legacy binary: any length
      return true;
  }
}

Shape ShapeOf(int effectiveType, uint16_t length) {
  switch (effectiveType) {
    case type::kChar:
      return Shape::kText;
    case type::kZString:
      return Shape::kZText;
    case type::kLString:
      return Shape::kLText;
    case type::kWString:
      return Shape::kWide;
    case type::kWZString:
      return Shape::kWideZ;
    case type::kInteger:
    case type::kAutoincrement:
    case type::kCurrency:
      return Shape::kSigned;
    case type::kUnsignedBinary:
    case type::kLogical:
    case type::kTimestamp:
    case type::kDate:
    case type::kTime:
    case kLegacyBinaryType:
      return Shape::kUnsigned;
    case type::kFloat:
    case type::kBFloat:
      // Only the two real widths have a numeric reading; any other length
      // (never validated, but a filter may carry one) orders as unsigned.
      return length == 4 || length == 8 ? Shape::kFixed : Shape::kUnsigned;
    case type::kDecimal:
    case type::kMoney:
      return Shape::kPacked;
    case type::kNumeric:
      return Shape::kNumeric;
    case type::kNumericSTS:
      return Shape::kNumericSTS;
    case type::kNumericSA:
      return Shape::kNumericSA;
    case type::kNullIndicator:
      return Shape::kNullIndicator;
    default:  // GUID and codes the engine does not know
      return Shape::kBytes;
  }
}

size_t WidthOf(Shape shape, size_t length) {
  if (length == 0) return 0;
  switch (shape) {
    case Shape::kNumeric:
    case Shape::kNumericSA:
      return (length + 2) / 2;  // sign nibble + one nibble per byte
    case Shape::kNumericSTS:
      return (length + 1) / 2;  // sign nibble + one nibble per digit byte
    default:
      return length;
  }
}

constexpr uint8_t FoldByte(uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - ('a' - 'A')) : b; }

constexpr uint16_t FoldUnit(uint16_t u) { return u >= 'a' && u <= 'z' ? static_cast<uint16_t>(u - ('a' - 'A')) : u; }

// A zoned digit: '0'..'9' give their value; any other byte (a leading blank,
// say) counts as a zero digit.
constexpr uint8_t ZonedDigit(uint8_t b) { return b >= '0' && b <= '9' ? static_cast<uint8_t>(b - '0') : 0; }

constexpr uint8_t kNegativeClass = 0x0;  // sign nibble of the encoding
constexpr uint8_t kPositiveClass = 0x1;

// Total-order bits of an IEEE 754 value: both zeros alike, every NaN one value
// above infinity, negatives complemented so larger magnitudes sort lower.
uint64_t OrderedIeee(uint64_t bits, unsigned width) {
  const unsigned total = width * 8;
  const uint64_t sign = uint64_t{1} << (total - 1);
  const unsigned mantissaBits = width == 4 ? 23 : 52;
  const uint64_t mantissaMask = (uint64_t{1} << mantissaBits) - 1;
  const uint64_t exponentMask = (sign - 1) & ~mantissaMask;
  const uint64_t all = sign | (sign - 1);
  if ((bits & (sign - 1)) == 0) bits = 0;
  if ((bits & exponentMask) == exponentMask && (bits & mantissaMask) != 0) {
    bits = exponentMask | (uint64_t{1} << (mantissaBits - 1));  // canonical quiet NaN
  }
  return (bits & sign) ? (~bits & all) : (bits | sign);
}

// BFloat is the old Microsoft binary format, little-endian. Its last byte is
// the exponent, biased by 128, and exponent 0 is the value zero whatever the
// other bits hold. The byte before it carries the sign in its top bit and the
// top 7 bits of the mantissa; the remaining bytes the rest of the mantissa
// (23 bits in the 4-byte form, 55 in the 8-byte form). The mantissa has a
// hidden leading one after the binary point:
//     value = (-1)^sign * (1 + mantissa / 2^bits) * 2^(exponent - 129).
// A larger exponent always means a larger magnitude, so the magnitude orders
// as the unsigned number exponent:mantissa, and sign-magnitude becomes offset
// binary. This is exact, where a detour through a double would merge 8-byte
// values that differ only in the mantissa's three lowest bits.
uint64_t OrderedBFloat(const uint8_t* v, unsigned width) {
  const unsigned last = width - 1;
  const unsigned total = width * 8;
  const uint64_t sign = uint64_t{1} << (total - 1);
  const uint64_t all = sign | (sign - 1);
  const uint8_t exponent = v[last];
  if (exponent == 0) return sign;  // zero, as positive zero
  uint64_t magnitude = static_cast<uint64_t>(exponent) << (total - 9);
  magnitude |= static_cast<uint64_t>(v[last - 1] & 0x7F) << (total - 16);
  for (unsigned i = 0; i + 1 < last; ++i) magnitude |= static_cast<uint64_t>(v[i]) << (8 * i);
  return (v[last - 1] & 0x80) ? (~(magnitude | sign) & all) : (magnitude | sign);
}

// One value made ready for encoding: what every window needs, worked out
// once (where the text ends, the sign of a number, the float's encoding).
struct Prepared {
  const uint8_t* value = nullptr;
  const uint8_t* table = nullptr;
  size_t length = 0;
  size_t width = 0;
  size_t textEnd = 0;  // ZString/WZString: bytes before the terminator; LString: text length
  Shape shape = Shape::kBytes;
  Fold fold = Fold::kNone;
  bool descending = false;
  bool negative = false;  // decimal shapes: a non-zero value with a negative sign
  uint8_t lastDigit = 0;  // Numeric and NumericSA: the digit of the overpunched byte
  size_t digitCount = 0;  // decimal shapes
  uint8_t fixed[8] = {};  // kFixed: the whole encoding
};

bool IsTextShape(Shape shape) {
  return shape == Shape::kText || shape == Shape::kZText || shape == Shape::kLText || shape == Shape::kWide ||
         shape == Shape::kWideZ;
}

Fold ChooseFold(uint16_t flags, const uint8_t* table, Shape shape) {
  if (!IsTextShape(shape)) return Fold::kNone;
  const bool wide = shape == Shape::kWide || shape == Shape::kWideZ;
  // The table maps bytes; wide text has code units, so it only folds case.
  if ((flags & flag::kFlagCollation) && table != nullptr && !wide) return Fold::kTable;
  if (flags & flag::kFlagCaseInsensitive) return Fold::kCase;
  return Fold::kNone;
}

// The digit at index j of a decimal shape, before sign handling.
uint8_t DigitAt(const Prepared& p, size_t j) {
  const uint8_t* v = p.value;
  switch (p.shape) {
    case Shape::kPacked:
      return (j % 2 == 0) ? static_cast<uint8_t>(v[j / 2] >> 4) : static_cast<uint8_t>(v[j / 2] & 0x0F);
    case Shape::kNumeric:
    case Shape::kNumericSA:
      return j + 1 == p.length ? p.lastDigit : ZonedDigit(v[j]);
    default:  // kNumericSTS
      return ZonedDigit(v[j]);
  }
}

// Overpunched last byte of a Numeric value: '{' and 'A'..'I' are +0..+9,
// '}' and 'J'..'R' are -0..-9, plain digits are positive; anything else +0.
void ReadNumericOverpunch(uint8_t b, uint8_t& digit, bool& negative) {
  negative = false;
  digit = 0;
  if (b >= '0' && b <= '9') {
    digit = static_cast<uint8_t>(b - '0');
  } else if (b == '{') {
  } else if (b >= 'A' && b <= 'I') {
    digit = static_cast<uint8_t>(b - 'A' + 1);
  } else if (b == '}') {
    negative = true;
  } else if (b >= 'J' && b <= 'R') {
    digit = static_cast<uint8_t>(b - 'J' + 1);
    negative = true;
  }
}

// NumericSA last byte: '0'..'9' are +0..+9, 'p'..'y' are -0..-9; anything else +0.
void ReadSignedAsciiOverpunch(uint8_t b, uint8_t& digit, bool& negative) {
  negative = false;
  digit = 0;
  if (b >= '0' && b <= '9') {
    digit = static_cast<uint8_t>(b - '0');
  } else if (b >= 'p' && b <= 'y') {
    digit = static_cast<uint8_t>(b - 'p');
    negative = true;
  }
}

void StoreBigEndian(uint8_t* out, uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) {
    out[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  }
}

Prepared Prepare(const SegmentSpec& segment, const uint8_t* value, const uint8_t* table) {
  Prepared p;
  const int effective = EffectiveTypeCode(segment);
  p.value = value;
  p.table = table;
  p.length = segment.length;
  p.shape = ShapeOf(effective, segment.length);
  p.width = WidthOf(p.shape, p.length);
  p.fold = ChooseFold(segment.flags, table, p.shape);
  p.descending = (segment.flags & flag::kFlagDescending) != 0;
  if (p.length == 0) return p;

  bool negativeSign = false;
  switch (p.shape) {
    case Shape::kZText: {
      const void* zero = std::memchr(value, 0, p.length);
      p.textEnd = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - value) : p.length;
      break;
    }
    case Shape::kLText:
      p.textEnd = std::min<size_t>(value[0], p.length - 1);
      break;
    case Shape::kWideZ: {
      p.textEnd = p.length;
      for (size_t i = 0; i + 1 < p.length; i += 2) {
        if (value[i] == 0 && value[i + 1] == 0) {
          p.textEnd = i;
          break;
        }
      }
      break;
    }
    case Shape::kFixed: {
      const unsigned width = static_cast<unsigned>(p.length);
      const uint64_t ordered = effective == type::kFloat
                                   ? OrderedIeee(width == 4 ? LoadU32(value, 0) : LoadU64(value, 0), width)
                                   : OrderedBFloat(value, width);
      StoreBigEndian(p.fixed, ordered, width);
      break;
    }
    case Shape::kPacked:
      p.digitCount = 2 * p.length - 1;
      negativeSign = (value[p.length - 1] & 0x0F) == 0x0D || (value[p.length - 1] & 0x0F) == 0x0B;
      break;
    case Shape::kNumeric:
      p.digitCount = p.length;
      ReadNumericOverpunch(value[p.length - 1], p.lastDigit, negativeSign);
      break;
    case Shape::kNumericSA:
      p.digitCount = p.length;
      ReadSignedAsciiOverpunch(value[p.length - 1], p.lastDigit, negativeSign);
      break;
    case Shape::kNumericSTS:
      p.digitCount = p.length - 1;
      negativeSign = value[p.length - 1] == '-';
      break;
    default:
      break;
  }
  if (negativeSign) {
    // A negative zero is zero: it must encode like a positive one.
    for (size_t j = 0; j < p.digitCount && !p.negative; ++j) p.negative = DigitAt(p, j) != 0;
  }
  return p;
}

inline uint8_t MapByte(const Prepared& p, uint8_t b) {
  switch (p.fold) {
    case Fold::kCase:
      return FoldByte(b);
    case Fold::kTable:
      return p.table[b];
    default:
      return b;
  }
}

void MapText(const Prepared& p, const uint8_t* in, size_t count, uint8_t* out) {
  switch (p.fold) {
    case Fold::kNone:
      std::memcpy(out, in, count);
      break;
    case Fold::kCase:
      for (size_t i = 0; i < count; ++i) out[i] = FoldByte(in[i]);
      break;
    case Fold::kTable:
      for (size_t i = 0; i < count; ++i) out[i] = p.table[in[i]];
      break;
  }
}

// Nibble k of a decimal shape's encoding: the sign class, then the digits
// (complemented for negatives), then a zero pad nibble when the count is even.
uint8_t EncodedNibble(const Prepared& p, size_t k) {
  if (k == 0) return p.negative ? kNegativeClass : kPositiveClass;
  if (k > p.digitCount) return 0;
  const uint8_t digit = DigitAt(p, k - 1);
  return p.negative ? static_cast<uint8_t>(0x0F - digit) : digit;
}

// Byte i of a wide shape: code unit i / 2, big-endian, folded as asked; zero
// after a WZString's terminator; an odd trailing byte as it stands.
uint8_t WideByte(const Prepared& p, size_t i) {
  if (p.shape == Shape::kWideZ && i >= p.textEnd) return 0;
  const size_t unitStart = i & ~size_t{1};
  if (unitStart + 1 >= p.length) return p.value[i];
  uint16_t unit = LoadU16(p.value, unitStart);
  if (p.fold == Fold::kCase) unit = FoldUnit(unit);
  return (i & 1) ? static_cast<uint8_t>(unit) : static_cast<uint8_t>(unit >> 8);
}

// Writes encoding bytes [from, from + count) of a prepared value.
void EncodeRange(const Prepared& p, size_t from, size_t count, uint8_t* out) {
  const uint8_t* v = p.value;
  const size_t n = p.length;
  switch (p.shape) {
    case Shape::kText:
      MapText(p, v + from, count, out);
      break;
    case Shape::kBytes:
      std::memcpy(out, v + from, count);
      break;
    case Shape::kZText:
      for (size_t i = 0; i < count; ++i) {
        const size_t at = from + i;
        out[i] = at < p.textEnd ? MapByte(p, v[at]) : 0;
      }
      break;
    case Shape::kLText:
      // The text fills bytes 0 .. n-2 (zero after it); byte n-1 is the
      // length, so a text that merely ends in zero bytes sorts after the
      // shorter text it extends.
      for (size_t i = 0; i < count; ++i) {
        const size_t at = from + i;
        if (at + 1 == n) {
          out[i] = static_cast<uint8_t>(p.textEnd);
        } else {
          out[i] = at < p.textEnd ? MapByte(p, v[1 + at]) : 0;
        }
      }
      break;
    case Shape::kWide:
    case Shape::kWideZ:
      for (size_t i = 0; i < count; ++i) out[i] = WideByte(p, from + i);
      break;
    case Shape::kSigned:
      for (size_t i = 0; i < count; ++i) {
        const size_t at = from + i;
        out[i] = v[n - 1 - at];
        if (at == 0) out[i] ^= 0x80;
      }
      break;
    case Shape::kUnsigned:
      for (size_t i = 0; i < count; ++i) out[i] = v[n - 1 - (from + i)];
      break;
    case Shape::kFixed:
      std::memcpy(out, p.fixed + from, count);
      break;
    case Shape::kPacked:
    case Shape::kNumeric:
    case Shape::kNumericSTS:
    case Shape::kNumericSA:
      for (size_t i = 0; i < count; ++i) {
        const size_t at = from + i;
        out[i] = static_cast<uint8_t>((EncodedNibble(p, 2 * at) << 4) | EncodedNibble(p, 2 * at + 1));
      }
      break;
    case Shape::kNullIndicator:
      for (size_t i = 0; i < count; ++i) out[i] = (from + i == 0 && v[0] != 0) ? 1 : 0;
      break;
  }
  if (p.descending) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  }
}

}  // namespace

SegmentSpec DecodeSegmentSpec(const uint8_t* specification16) {
  SegmentSpec segment;
  segment.position = LoadU16(specification16, key_spec::kPosition);
  segment.length = LoadU16(specification16, key_spec::kLength);
  segment.flags = LoadU16(specification16, key_spec::kFlags);
  segment.typeCode = LoadU8(specification16, key_spec::kTypeCode);
  segment.nullValue = LoadU8(specification16, key_spec::kNullValue);
  segment.acsNumber = LoadU8(specification16, key_spec::kACSNumber);
  return segment;
}

int EffectiveTypeCode(const SegmentSpec& segment) {
  if (segment.flags & flag::kFlagExtendedType) return segment.typeCode;
  if (segment.flags & flag::kFlagBinary) return kLegacyBinaryType;
  return type::kChar;
}

int32_t ValidateSegment(const SegmentSpec& segment, uint32_t recordLength) {
  if (segment.length == 0) return status::kKeyLength;
  const uint16_t flags = segment.flags;
  if ((flags & flag::kFlagExtendedType) && !IsKnownTypeCode(segment.typeCode)) {
    return status::kKeyType;
  }
  const int effective = EffectiveTypeCode(segment);
  if (segment.length > limits::kSegmentLength || !LengthAllowed(effective, segment.length)) {
    return status::kKeyLength;
  }
  if (segment.position == 0) return status::kKeyPosition;
  if (recordLength != 0 && static_cast<uint32_t>(segment.position) + segment.length - 1 > recordLength) {
    return status::kKeyPosition;
  }

  // Collating flags on a non-text segment are accepted and have no effect:
  // an index's collating sequence is written into every one of its segments.
  constexpr uint16_t kNamedForm = flag::kFlagNamedCollation | flag::kFlagCaseInsensitive | flag::kFlagCollation;
  constexpr uint16_t kUnknownFlags = 0xF000;
  const bool repeatingWithoutDuplicates = (flags & flag::kFlagRepeating) && !(flags & flag::kFlagDuplicates);
  const bool bothNullModes = (flags & flag::kMaskNullKey) == flag::kMaskNullKey;
  const bool namedWithoutSequence = (flags & flag::kFlagNamedCollation) && (flags & kNamedForm) != kNamedForm;
  const bool twoTypes = (flags & flag::kFlagExtendedType) && (flags & flag::kFlagBinary);
  if (repeatingWithoutDuplicates || bothNullModes || namedWithoutSequence || twoTypes || (flags & kUnknownFlags)) {
    return status::kInconsistentKeyFlags;
  }
  return 0;
}

size_t EncodedSegmentWidth(const SegmentSpec& segment) {
  return WidthOf(ShapeOf(EffectiveTypeCode(segment), segment.length), segment.length);
}

void EncodeSegmentValue(const SegmentSpec& segment, const uint8_t* value, const uint8_t* collationTable,
                        std::string& out) {
  const Prepared p = Prepare(segment, value, collationTable);
  if (p.width == 0) return;
  const size_t start = out.size();
  out.resize(start + p.width);
  EncodeRange(p, 0, p.width, reinterpret_cast<uint8_t*>(out.data() + start));
}

DirectForm DirectFormOf(const SegmentSpec& segment, const uint8_t* collationTable) {
  const size_t n = segment.length;
  const Shape shape = ShapeOf(EffectiveTypeCode(segment), segment.length);
  switch (shape) {
    case Shape::kSigned:
    case Shape::kUnsigned:
      if (n != 1 && n != 2 && n != 4 && n != 8) return DirectForm::kNone;
      return shape == Shape::kSigned ? DirectForm::kSigned : DirectForm::kUnsigned;
    case Shape::kText:
      return ChooseFold(segment.flags, collationTable, shape) == Fold::kNone ? DirectForm::kBytes : DirectForm::kNone;
    case Shape::kBytes:
      return DirectForm::kBytes;
    default:
      return DirectForm::kNone;
  }
}

void EncodeDirect(DirectForm form, const SegmentSpec& segment, const uint8_t* value, uint8_t* out) {
  const size_t n = segment.length;
  if (form == DirectForm::kBytes) {
    std::memcpy(out, value, n);
  } else {
    // Little-endian in, big-endian out, the sign bit flipped for signed.
    const bool flip = form == DirectForm::kSigned;
    switch (n) {
      case 1:
        out[0] = static_cast<uint8_t>(value[0] ^ (flip ? 0x80 : 0));
        break;
      case 2:
        StoreU16(out, 0, __builtin_bswap16(static_cast<uint16_t>(LoadU16(value, 0) ^ (flip ? 0x8000u : 0))));
        break;
      case 4:
        StoreU32(out, 0, __builtin_bswap32(LoadU32(value, 0) ^ (flip ? 0x80000000u : 0)));
        break;
      default:
        StoreU64(out, 0, __builtin_bswap64(LoadU64(value, 0) ^ (flip ? uint64_t{1} << 63 : 0)));
        break;
    }
  }
  if (segment.flags & flag::kFlagDescending) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  }
}

bool EncodeSegmentDirectly(const SegmentSpec& segment, const uint8_t* value, const uint8_t* collationTable,
                           uint8_t* out) {
  const DirectForm form = DirectFormOf(segment, collationTable);
  if (form == DirectForm::kNone) return false;
  EncodeDirect(form, segment, value, out);
  return true;
}

int CompareSegmentValues(const SegmentSpec& segment, const uint8_t* a, const uint8_t* b,
                         const uint8_t* collationTable) {
  const Prepared pa = Prepare(segment, a, collationTable);
  const Prepared pb = Prepare(segment, b, collationTable);
  constexpr size_t kWindow = 256;
  uint8_t wa[kWindow];
  uint8_t wb[kWindow];
  for (size_t from = 0; from < pa.width; from += kWindow) {
    const size_t count = std::min(kWindow, pa.width - from);
    EncodeRange(pa, from, count, wa);
    EncodeRange(pb, from, count, wb);
    const int order = std::memcmp(wa, wb, count);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}

bool SegmentValueIsNull(const SegmentSpec& segment, const uint8_t* value) {
  if (EffectiveTypeCode(segment) == type::kNullIndicator) {
    return segment.length != 0 && value[0] != 0;
  }
  for (size_t i = 0; i < segment.length; ++i) {
    if (value[i] != segment.nullValue) return false;
  }
  return true;
}

}  // namespace corvane::engine
