/* corvane.hpp — the C++ interface of corvaneC.
 *
 * A header-only layer (C++17) over corvaneC.h and nothing else. Every C object
 * is owned by one C++ object that releases it in its destructor; operations
 * that fail throw corvane::Error, and the calls that fail in normal use (a key
 * that is not there, the end of a file, a duplicate key) also have overloads
 * that report through a std::error_code instead of throwing.
 *
 *   corvane::Client client;
 *   client.create("people.dat",
 *                 corvane::FileDefinition{}.recordLength(20).index(
 *                     corvane::IndexDefinition{}.segment(0, 4, corvane::DataType::Integer)));
 *   corvane::File file = client.open("people.dat");
 *   corvane::Record ada(20);
 *   ada.set({0, 4, corvane::DataType::Integer}, 7).set({4, 16, corvane::DataType::ZString}, "Ada");
 *   file.insert(ada);
 *   for (const corvane::Record& record : file.records(0)) { ... }
 *
 * Keys are built whole from the index's definition, read from the file: the
 * caller gives one value per key segment (or the key's bytes), each value is
 * written in its segment's type and width, and a value that does not fit is
 * refused. The C interface's key buffer keeps the bytes of earlier keys past
 * the length given; because every key sent here has the index's full length,
 * no key is ever completed from an earlier one.
 *
 * Ownership and threads: a File keeps its Client's C object alive, so files
 * and transactions may outlive the Client object they came from. Objects are
 * not thread-safe: one File, Client or range must not be used by two threads
 * at once (the rule of the C interface). */
#ifndef CORVANE_HPP
#define CORVANE_HPP

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "corvaneC.h"

namespace corvane {

/* ------------------------------------------------------------------------
 * Status codes and errors */

/* The status codes a caller is likely to test. Any other code of the C
 * interface can be carried too; CorvaneStatusCodeToString gives its text. */
enum class Status : int32_t {
  Success = CORVANE_STATUS_SUCCESS,
  InvalidFunction = CORVANE_STATUS_INVALID_FUNCTION,
  FileNotOpen = CORVANE_STATUS_FILE_NOT_OPEN,
  KeyValueNotFound = CORVANE_STATUS_KEY_VALUE_NOT_FOUND,
  DuplicateKeyValue = CORVANE_STATUS_DUPLICATE_KEY_VALUE,
  InvalidIndexNumber = CORVANE_STATUS_INVALID_INDEX_NUMBER,
  PositionNotSet = CORVANE_STATUS_POSITION_NOT_SET,
  EndOfFile = CORVANE_STATUS_END_OF_FILE,
  ModifiableKeyValue = 10,
  FileNotFound = CORVANE_STATUS_FILE_NOT_FOUND,
  DataLengthError = CORVANE_STATUS_DATA_LENGTH_ERROR,
  FileAlreadyExists = CORVANE_STATUS_FILE_ALREADY_EXISTS,
  RejectCountReached = 60,
  RecordInUse = CORVANE_STATUS_RECORD_IN_USE,
  FileInUse = CORVANE_STATUS_FILE_IN_USE,
  OutOfMemory = CORVANE_STATUS_OUT_OF_MEMORY,
  InternalError = CORVANE_STATUS_INTERNAL_ERROR,
  InvalidOption = CORVANE_STATUS_INVALID_OPTION,
  InvalidPointer = CORVANE_STATUS_INVALID_POINTER
};

/* The error category of corvaneC status codes: name "corvane", messages from
 * CorvaneStatusCodeToString. */
class ErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "corvane"; }
  std::string message(int code) const override { return CorvaneStatusCodeToString(code); }
};

/* The one instance of the category; error codes compare equal across calls. */
inline const std::error_category& category() noexcept {
  static const ErrorCategory instance;
  return instance;
}

inline std::error_code make_error_code(Status status) noexcept { return {static_cast<int>(status), category()}; }

/* A failed operation: the status code and its text, with what was being done.
 * what() reads "<context> (status <n>): <text>". */
class Error : public std::system_error {
 public:
  Error(int32_t status, const std::string& context)
      : std::system_error(status, category(), context + " (status " + std::to_string(status) + ")"),
        context_(context) {}

  /* The status code, as the C interface gave it. */
  int32_t status() const noexcept { return code().value(); }
  /* The status text, a static string. */
  const char* text() const noexcept { return CorvaneStatusCodeToString(status()); }
  /* What was being done. */
  const std::string& context() const noexcept { return context_; }

 private:
  std::string context_;
};

}  // namespace corvane

template <>
struct std::is_error_code_enum<corvane::Status> : std::true_type {};

namespace corvane {

/* ------------------------------------------------------------------------
 * Enumerations of the C interface, as scoped enumerations */

enum class DataType : int32_t {
  Char = CORVANE_DATA_TYPE_CHAR,
  ZString = CORVANE_DATA_TYPE_ZSTRING,
  Integer = CORVANE_DATA_TYPE_INTEGER,
  UnsignedBinary = CORVANE_DATA_TYPE_UNSIGNED_BINARY,
  Float = CORVANE_DATA_TYPE_FLOAT,
  Autoincrement = CORVANE_DATA_TYPE_AUTOINCREMENT,
  Date = CORVANE_DATA_TYPE_DATE,
  NumericSTS = CORVANE_DATA_TYPE_NUMERIC_STS,
  Time = CORVANE_DATA_TYPE_TIME,
  NumericSA = CORVANE_DATA_TYPE_NUMERIC_SA,
  Decimal = CORVANE_DATA_TYPE_DECIMAL,
  Currency = CORVANE_DATA_TYPE_CURRENCY,
  Money = CORVANE_DATA_TYPE_MONEY,
  Timestamp = CORVANE_DATA_TYPE_TIMESTAMP,
  Logical = CORVANE_DATA_TYPE_LOGICAL,
  WString = CORVANE_DATA_TYPE_WSTRING,
  Numeric = CORVANE_DATA_TYPE_NUMERIC,
  WZString = CORVANE_DATA_TYPE_WZSTRING,
  BFloat = CORVANE_DATA_TYPE_BFLOAT,
  GUID = CORVANE_DATA_TYPE_GUID,
  LString = CORVANE_DATA_TYPE_LSTRING,
  NullIndicatorSegment = CORVANE_DATA_TYPE_NULL_INDICATOR_SEGMENT,
  LegacyString = CORVANE_DATA_TYPE_LEGACY_STRING,
  LegacyBinary = CORVANE_DATA_TYPE_LEGACY_BINARY
};

enum class Comparison : int32_t {
  Equal = CORVANE_COMPARISON_EQUAL,
  Greater = CORVANE_COMPARISON_GREATER,
  Less = CORVANE_COMPARISON_LESS,
  NotEqual = CORVANE_COMPARISON_NOT_EQUAL,
  GreaterOrEqual = CORVANE_COMPARISON_GREATER_OR_EQUAL,
  LessOrEqual = CORVANE_COMPARISON_LESS_OR_EQUAL,
  Like = CORVANE_COMPARISON_LIKE,
  NotLike = CORVANE_COMPARISON_NOT_LIKE
};

enum class LockMode : int32_t {
  None = CORVANE_LOCK_MODE_NONE,
  SingleWait = CORVANE_LOCK_MODE_SINGLE_WAIT,
  SingleNoWait = CORVANE_LOCK_MODE_SINGLE_NO_WAIT,
  MultipleWait = CORVANE_LOCK_MODE_MULTIPLE_WAIT,
  MultipleNoWait = CORVANE_LOCK_MODE_MULTIPLE_NO_WAIT
};

enum class OpenMode : int32_t {
  Normal = CORVANE_OPEN_MODE_NORMAL,
  Accelerated = CORVANE_OPEN_MODE_ACCELERATED,
  ReadOnly = CORVANE_OPEN_MODE_READ_ONLY,
  Exclusive = CORVANE_OPEN_MODE_EXCLUSIVE
};

enum class CreateMode : int32_t {
  Overwrite = CORVANE_CREATE_MODE_OVERWRITE,
  NoOverwrite = CORVANE_CREATE_MODE_NO_OVERWRITE
};

enum class TransactionMode : int32_t {
  Exclusive = CORVANE_TRANSACTION_MODE_EXCLUSIVE,
  ConcurrentWriteWait = CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT,
  ConcurrentNoWriteWait = CORVANE_TRANSACTION_MODE_CONCURRENT_NO_WRITE_WAIT
};

enum class DuplicateMode : int32_t {
  NotAllowed = CORVANE_DUPLICATE_MODE_NOT_ALLOWED,
  AllowedNonrepeating = CORVANE_DUPLICATE_MODE_ALLOWED_NONREPEATING,
  AllowedRepeating = CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING
};

enum class NullKeyMode : int32_t {
  AllSegments = CORVANE_NULL_KEY_MODE_ALL_SEGMENTS,
  AnySegments = CORVANE_NULL_KEY_MODE_ANY_SEGMENTS,
  None = CORVANE_NULL_KEY_MODE_NONE
};

enum class ACSMode : int32_t {
  None = CORVANE_ACS_MODE_NONE,
  Named = CORVANE_ACS_MODE_NAMED,
  Numbered = CORVANE_ACS_MODE_NUMBERED,
  CaseInsensitive = CORVANE_ACS_MODE_CASE_INSENSITIVE,
  Default = CORVANE_ACS_MODE_DEFAULT
};

enum class PageSize : int32_t {
  Bytes512 = CORVANE_PAGE_SIZE_512,
  Bytes1024 = CORVANE_PAGE_SIZE_1024,
  Bytes1536 = CORVANE_PAGE_SIZE_1536,
  Bytes2048 = CORVANE_PAGE_SIZE_2048,
  Bytes3072 = CORVANE_PAGE_SIZE_3072,
  Bytes3584 = CORVANE_PAGE_SIZE_3584,
  Bytes4096 = CORVANE_PAGE_SIZE_4096,
  Bytes8192 = CORVANE_PAGE_SIZE_8192,
  Bytes16384 = CORVANE_PAGE_SIZE_16384,
  Default = CORVANE_PAGE_SIZE_DEFAULT
};

enum class VariableLengthRecords : int32_t {
  None = CORVANE_VARIABLE_LENGTH_RECORDS_MODE_NONE,
  Yes = CORVANE_VARIABLE_LENGTH_RECORDS_MODE_YES,
  VariableAllocationTails = CORVANE_VARIABLE_LENGTH_RECORDS_MODE_VARIABLE_ALLOCATION_TAILS
};

enum class RecordCompression : int32_t {
  None = CORVANE_RECORD_COMPRESSION_MODE_NONE,
  BlankTruncation = CORVANE_RECORD_COMPRESSION_MODE_BLANK_TRUNCATION,
  RunLengthEncoding = CORVANE_RECORD_COMPRESSION_MODE_RUN_LENGTH_ENCODING
};

enum class FreeSpaceThreshold : int32_t {
  Percent10 = CORVANE_FREE_SPACE_THRESHOLD_10_PERCENT,
  Percent20 = CORVANE_FREE_SPACE_THRESHOLD_20_PERCENT,
  Percent30 = CORVANE_FREE_SPACE_THRESHOLD_30_PERCENT,
  Default = CORVANE_FREE_SPACE_THRESHOLD_DEFAULT
};

enum class SystemData : int32_t {
  Yes = CORVANE_SYSTEM_DATA_MODE_YES,
  No = CORVANE_SYSTEM_DATA_MODE_NO,
  Default = CORVANE_SYSTEM_DATA_MODE_DEFAULT
};

enum class FileVersion : int32_t {
  V6_0 = CORVANE_FILE_VERSION_6_0,
  V6_1 = CORVANE_FILE_VERSION_6_1,
  V7_0 = CORVANE_FILE_VERSION_7_0,
  V8_0 = CORVANE_FILE_VERSION_8_0,
  V9_0 = CORVANE_FILE_VERSION_9_0,
  V9_5 = CORVANE_FILE_VERSION_9_5,
  Default = CORVANE_FILE_VERSION_DEFAULT
};

/* Index number of "no index": record order by cursor position. */
inline constexpr int32_t kNoIndex = CORVANE_INDEX_NONE;

/* The largest data buffer of one request, and so the largest record that a
 * plain retrieval returns whole; longer records are read on in chunks. */
inline constexpr uint32_t kDataBufferSize = 61440;

namespace detail {

/* Throws Error for a status other than 0. */
inline void Check(int32_t status, const char* context) {
  if (status != 0) throw Error(status, context);
}

inline void Report(std::error_code& ec, int32_t status) noexcept { ec.assign(status, category()); }

template <class T>
inline int32_t As32(T value) {
  return static_cast<int32_t>(value);
}

inline void StoreLittle(uint8_t* out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

/* memset and memcpy that accept an empty span at a null address. */
inline void Fill(uint8_t* out, uint8_t byte, size_t length) {
  if (length != 0) std::memset(out, byte, length);
}
inline void Copy(uint8_t* out, const void* in, size_t length) {
  if (length != 0) std::memcpy(out, in, length);
}

inline uint64_t LoadLittle(const uint8_t* in, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t{in[i]} << (8 * i);
  return value;
}

struct ClientRelease {
  /* Reset ends whatever the engine still keeps for the client (a
   * transaction, locks, its directory) before the block is released; every
   * file of the client is closed by then, since each keeps the client. */
  void operator()(CorvaneClient* client) const noexcept {
    CorvaneClientReset(client);
    CorvaneClientFree(client);
  }
};
struct KeySegmentRelease {
  void operator()(CorvaneKeySegment* p) const noexcept { CorvaneKeySegmentFree(p); }
};
struct IndexAttributesRelease {
  void operator()(CorvaneIndexAttributes* p) const noexcept { CorvaneIndexAttributesFree(p); }
};
struct FileAttributesRelease {
  void operator()(CorvaneFileAttributes* p) const noexcept { CorvaneFileAttributesFree(p); }
};
struct FilterRelease {
  void operator()(CorvaneFilter* p) const noexcept { CorvaneFilterFree(p); }
};
struct BulkAttributesRelease {
  void operator()(CorvaneBulkRetrieveAttributes* p) const noexcept { CorvaneBulkRetrieveAttributesFree(p); }
};
struct BulkResultRelease {
  void operator()(CorvaneBulkRetrieveResult* p) const noexcept { CorvaneBulkRetrieveResultFree(p); }
};
struct PayloadRelease {
  void operator()(CorvaneBulkCreatePayload* p) const noexcept { CorvaneBulkCreatePayloadFree(p); }
};
struct CreateResultRelease {
  void operator()(CorvaneBulkCreateResult* p) const noexcept { CorvaneBulkCreateResultFree(p); }
};
struct InformationRelease {
  void operator()(CorvaneFileInformation* p) const noexcept { CorvaneFileInformationFree(p); }
};

/* Allocates a C object with its ...Allocate function into a unique_ptr with
 * the matching release; a failed allocation throws its status. */
template <class Owner, class Allocate>
inline Owner Allocated(Allocate allocate, const char* context) {
  typename Owner::pointer raw = nullptr;
  Check(allocate(&raw), context);
  return Owner(raw);
}

/* Client identifiers given to Clients made without explicit ones: 1 to
 * 65,535 in turn under the service agent identifier kServiceAgent, so that
 * every Client of the process is a client of its own to the engine (clients
 * with equal identifiers are one client). After 65,535 Clients the numbers
 * come round again. */
inline constexpr int32_t kServiceAgent = 0x4358;
inline int32_t NextClientIdentifier() noexcept {
  static std::atomic<uint32_t> next{0};
  return static_cast<int32_t>(next.fetch_add(1, std::memory_order_relaxed) % 65535u + 1u);
}

}  // namespace detail

/* ------------------------------------------------------------------------
 * Fields and values */

/* A stretch of a record: its offset, its length and the type of its value.
 * Key segments, filters and Record's typed access are all described by one. */
struct Field {
  uint32_t offset = 0;
  uint32_t length = 0;
  DataType type = DataType::Char;
};

/* One value of a field: an integer, a real number, a text, a wide text or
 * bytes. Built implicitly from C++ values, so a Key or a Filter reads
 * `{"Ada", 7}` or `10`.
 *
 * How a value is written into a field of `length` bytes (Value::write):
 * - Integer, Autoincrement and Currency: signed little-endian of the field's
 *   width (1, 2, 4 or 8); UnsignedBinary, Logical, Timestamp, Date, Time,
 *   Null Indicator and Legacy Binary: unsigned little-endian. A value outside
 *   the width's range is refused (2002), so is a negative value for an
 *   unsigned type.
 * - Float: IEEE 754 single (4 bytes) or double (8 bytes); integers are
 *   converted.
 * - Char and Legacy String: the text, padded with spaces; ZString: padded
 *   with zero bytes; LString: a length byte, the text, zero bytes. WString
 *   (spaces) and WZString (zeros) take UTF-16 texts, two bytes per unit. A
 *   text longer than the field (for LString, than the field less its length
 *   byte) is refused with 22.
 * - Bytes, for any type: copied and padded with zero bytes; longer than the
 *   field: 22.
 * - Any other pairing (a text for an Integer field, a number for a Decimal)
 *   is refused with 2002. */
class Value {
 public:
  struct Bytes {
    std::vector<uint8_t> data;
  };
  using Storage = std::variant<int64_t, uint64_t, double, std::string, std::u16string, Bytes>;

  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  Value(T value) : storage_(static_cast<int64_t>(value)) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
  Value(T value) : storage_(static_cast<uint64_t>(value)) {}
  template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
  Value(T value) : storage_(static_cast<double>(value)) {}
  Value(const char* text) : storage_(std::string(text)) {}
  Value(std::string text) : storage_(std::move(text)) {}
  Value(std::string_view text) : storage_(std::string(text)) {}
  Value(const char16_t* text) : storage_(std::u16string(text)) {}
  Value(std::u16string text) : storage_(std::move(text)) {}
  Value(std::u16string_view text) : storage_(std::u16string(text)) {}

  /* A value given as bytes, copied. */
  static Value bytes(const void* data, size_t length) {
    const auto* begin = static_cast<const uint8_t*>(data);
    return Value(Storage(Bytes{std::vector<uint8_t>(begin, begin + length)}));
  }

  const Storage& storage() const noexcept { return storage_; }

  /* Writes the value into `out`, exactly field.length bytes, by the rules
   * above. Throws Error (22 or 2002, with `what` and the field in its text)
   * and writes nothing when the value does not fit. */
  void write(const Field& field, uint8_t* out, const char* what = "value") const;

 private:
  explicit Value(Storage storage) : storage_(std::move(storage)) {}
  Storage storage_;
};

namespace detail {

enum class TypeClass { Signed, Unsigned, Real, Text, WideText, BytesOnly };

inline TypeClass ClassOf(DataType type) {
  switch (type) {
    case DataType::Integer:
    case DataType::Autoincrement:
    case DataType::Currency:
      return TypeClass::Signed;
    case DataType::UnsignedBinary:
    case DataType::Logical:
    case DataType::Timestamp:
    case DataType::Date:
    case DataType::Time:
    case DataType::NullIndicatorSegment:
    case DataType::LegacyBinary:
      return TypeClass::Unsigned;
    case DataType::Float:
      return TypeClass::Real;
    case DataType::Char:
    case DataType::ZString:
    case DataType::LString:
    case DataType::LegacyString:
      return TypeClass::Text;
    case DataType::WString:
    case DataType::WZString:
      return TypeClass::WideText;
    default:
      return TypeClass::BytesOnly;
  }
}

inline std::string Describe(const Field& field) {
  return std::string("field at ") + std::to_string(field.offset) + " of " + std::to_string(field.length) + " bytes (" +
         CorvaneDataTypeToString(static_cast<int32_t>(field.type)) + ")";
}

[[noreturn]] inline void Refuse(int32_t status, const char* what, const Field& field, const std::string& why) {
  throw Error(status, std::string(what) + ": " + why + " for the " + Describe(field));
}

inline bool IntegralWidth(uint32_t length) { return length == 1 || length == 2 || length == 4 || length == 8; }

inline void WriteSigned(const Field& field, int64_t value, uint8_t* out, const char* what) {
  if (!IntegralWidth(field.length)) Refuse(CORVANE_STATUS_INVALID_OPTION, what, field, "no integer width");
  if (field.length < 8) {
    const int64_t limit = int64_t{1} << (8 * field.length - 1);
    if (value < -limit || value >= limit) {
      Refuse(CORVANE_STATUS_INVALID_OPTION, what, field, std::to_string(value) + " out of range");
    }
  }
  StoreLittle(out, static_cast<uint64_t>(value), field.length);
}

inline void WriteUnsigned(const Field& field, uint64_t value, uint8_t* out, const char* what) {
  if (!IntegralWidth(field.length)) Refuse(CORVANE_STATUS_INVALID_OPTION, what, field, "no integer width");
  if (field.length < 8 && value >> (8 * field.length) != 0) {
    Refuse(CORVANE_STATUS_INVALID_OPTION, what, field, std::to_string(value) + " out of range");
  }
  StoreLittle(out, value, field.length);
}

inline void WriteReal(const Field& field, double value, uint8_t* out, const char* what) {
  if (field.length == 4) {
    const float single = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &single, 4);
    StoreLittle(out, bits, 4);
  } else if (field.length == 8) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    StoreLittle(out, bits, 8);
  } else {
    Refuse(CORVANE_STATUS_INVALID_OPTION, what, field, "no real width");
  }
}

inline void WriteText(const Field& field, const std::string& text, uint8_t* out, const char* what) {
  const size_t room = field.type == DataType::LString
                          ? (field.length == 0 ? 0 : std::min<size_t>(field.length - 1, 255))
                          : field.length;
  if (text.size() > room) {
    Refuse(CORVANE_STATUS_DATA_LENGTH_ERROR, what, field,
           "a text of " + std::to_string(text.size()) + " bytes is too long");
  }
  const bool spaces = field.type == DataType::Char || field.type == DataType::LegacyString;
  Fill(out, spaces ? ' ' : 0, field.length);
  if (field.type == DataType::LString) {
    if (field.length == 0) return;
    out[0] = static_cast<uint8_t>(text.size());
    Copy(out + 1, text.data(), text.size());
  } else {
    Copy(out, text.data(), text.size());
  }
}

inline void WriteWide(const Field& field, const std::u16string& text, uint8_t* out, const char* what) {
  if (field.length % 2 != 0) Refuse(CORVANE_STATUS_INVALID_OPTION, what, field, "an odd length");
  if (text.size() * 2 > field.length) {
    Refuse(CORVANE_STATUS_DATA_LENGTH_ERROR, what, field,
           "a text of " + std::to_string(text.size()) + " units is too long");
  }
  const uint16_t pad = field.type == DataType::WString ? u' ' : 0;
  for (size_t i = 0; i < field.length / 2; ++i) {
    StoreLittle(out + 2 * i, i < text.size() ? uint16_t{text[i]} : pad, 2);
  }
}

}  // namespace detail

inline void Value::write(const Field& field, uint8_t* out, const char* what) const {
  using detail::TypeClass;
  const TypeClass kind = detail::ClassOf(field.type);
  if (const auto* bytes = std::get_if<Bytes>(&storage_)) {
    if (bytes->data.size() > field.length) {
      detail::Refuse(CORVANE_STATUS_DATA_LENGTH_ERROR, what, field,
                     std::to_string(bytes->data.size()) + " bytes are too many");
    }
    detail::Fill(out, 0, field.length);
    detail::Copy(out, bytes->data.data(), bytes->data.size());
    return;
  }
  if (const auto* s = std::get_if<int64_t>(&storage_)) {
    if (kind == TypeClass::Signed) return detail::WriteSigned(field, *s, out, what);
    if (kind == TypeClass::Unsigned && *s >= 0) {
      return detail::WriteUnsigned(field, static_cast<uint64_t>(*s), out, what);
    }
    if (kind == TypeClass::Real) return detail::WriteReal(field, static_cast<double>(*s), out, what);
  } else if (const auto* u = std::get_if<uint64_t>(&storage_)) {
    if (kind == TypeClass::Unsigned) return detail::WriteUnsigned(field, *u, out, what);
    if (kind == TypeClass::Signed) {
      if (*u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        detail::Refuse(CORVANE_STATUS_INVALID_OPTION, what, field, std::to_string(*u) + " out of range");
      }
      return detail::WriteSigned(field, static_cast<int64_t>(*u), out, what);
    }
    if (kind == TypeClass::Real) return detail::WriteReal(field, static_cast<double>(*u), out, what);
  } else if (const auto* d = std::get_if<double>(&storage_)) {
    if (kind == TypeClass::Real) return detail::WriteReal(field, *d, out, what);
  } else if (const auto* text = std::get_if<std::string>(&storage_)) {
    if (kind == TypeClass::Text) return detail::WriteText(field, *text, out, what);
  } else if (const auto* wide = std::get_if<std::u16string>(&storage_)) {
    if (kind == TypeClass::WideText) return detail::WriteWide(field, *wide, out, what);
  }
  detail::Refuse(CORVANE_STATUS_INVALID_OPTION, what, field, "a value of another kind");
}

/* ------------------------------------------------------------------------
 * Records */

/* A record's bytes and, for a record read from or written to a file, its
 * cursor position (-1 for none). Typed access reads and writes fields by the
 * rules of Value::write. */
class Record {
 public:
  Record() = default;
  /* A record of `length` zero bytes. */
  explicit Record(size_t length) : bytes_(length, 0) {}
  Record(std::vector<uint8_t> bytes, int64_t position = -1) : bytes_(std::move(bytes)), position_(position) {}
  Record(const void* data, size_t length, int64_t position = -1)
      : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length), position_(position) {}

  const uint8_t* data() const noexcept { return bytes_.data(); }
  uint8_t* data() noexcept { return bytes_.data(); }
  size_t size() const noexcept { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const noexcept { return bytes_; }
  std::vector<uint8_t>& bytes() noexcept { return bytes_; }
  /* The record's cursor position in its file, or -1. */
  int64_t position() const noexcept { return position_; }

  /* Writes `value` into `field` (Value::write); throws Error (22) for a
   * field that lies beyond the record. Returns the record, for chaining. */
  Record& set(const Field& field, const Value& value) {
    value.write(field, span(field), "record");
    return *this;
  }

  /* The integer in a field of a signed type (Integer, Autoincrement,
   * Currency) or, for other types, its unsigned little-endian value. */
  int64_t integer(const Field& field) const {
    const uint8_t* at = span(field);
    if (!detail::IntegralWidth(field.length)) {
      detail::Refuse(CORVANE_STATUS_INVALID_OPTION, "record", field, "no integer width");
    }
    const uint64_t raw = detail::LoadLittle(at, field.length);
    if (detail::ClassOf(field.type) != detail::TypeClass::Signed || field.length == 8) {
      return static_cast<int64_t>(raw);
    }
    const uint64_t sign = uint64_t{1} << (8 * field.length - 1);
    return static_cast<int64_t>(raw ^ sign) - static_cast<int64_t>(sign);
  }

  /* The IEEE value of a 4- or 8-byte field. */
  double real(const Field& field) const {
    const uint8_t* at = span(field);
    if (field.length == 4) {
      const auto bits = static_cast<uint32_t>(detail::LoadLittle(at, 4));
      float single;
      std::memcpy(&single, &bits, 4);
      return single;
    }
    if (field.length != 8) detail::Refuse(CORVANE_STATUS_INVALID_OPTION, "record", field, "no real width");
    const uint64_t bits = detail::LoadLittle(at, 8);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
  }

  /* The text of a field without its padding: a ZString (and any other type)
   * up to its first zero byte, Char and Legacy String without trailing
   * spaces, an LString by its length byte. */
  std::string text(const Field& field) const {
    const auto* at = reinterpret_cast<const char*>(span(field));
    if (field.type == DataType::LString) {
      if (field.length == 0) return {};
      return std::string(at + 1, std::min<size_t>(static_cast<uint8_t>(at[0]), field.length - 1));
    }
    size_t n = 0;
    while (n < field.length && at[n] != 0) ++n;
    if (field.type == DataType::Char || field.type == DataType::LegacyString) {
      while (n > 0 && at[n - 1] == ' ') --n;
    }
    return std::string(at, n);
  }

 private:
  friend class File;
  friend class BulkRange;

  const uint8_t* span(const Field& field) const {
    if (uint64_t{field.offset} + field.length > bytes_.size()) {
      detail::Refuse(CORVANE_STATUS_DATA_LENGTH_ERROR, "record", field,
                     "a record of " + std::to_string(bytes_.size()) + " bytes is too short");
    }
    return bytes_.data() + field.offset;
  }
  uint8_t* span(const Field& field) { return const_cast<uint8_t*>(std::as_const(*this).span(field)); }

  std::vector<uint8_t> bytes_;
  int64_t position_ = -1;
};

/* ------------------------------------------------------------------------
 * Keys */

/* An index's description as the file reports it. */
struct SegmentInfo {
  Field field;
  bool descending = false;
  ACSMode acs = ACSMode::None;
  NullKeyMode nullKey = NullKeyMode::None;
  uint8_t nullValue = 0;
};

struct IndexInfo {
  int32_t number = 0;
  std::vector<SegmentInfo> segments;
  DuplicateMode duplicates = DuplicateMode::NotAllowed;
  bool modifiable = false;
  /* The key's length: the sum of its segments' lengths. */
  uint32_t keyLength() const noexcept {
    uint32_t sum = 0;
    for (const SegmentInfo& segment : segments) sum += segment.field.length;
    return sum;
  }
};

/* A key for an index: one Value per key segment, in the index's order, or the
 * key's bytes. File::key turns it into the bytes the engine compares. */
class Key {
 public:
  template <class T,
            std::enable_if_t<std::is_constructible_v<Value, T&&> && !std::is_same_v<std::decay_t<T>, Key>, int> = 0>
  Key(T&& value) : values_{Value(std::forward<T>(value))} {}
  Key(std::initializer_list<Value> values) : values_(values) {}
  explicit Key(std::vector<Value> values) : values_(std::move(values)) {}

  /* A key given as bytes: padded with zero bytes to the index's key length,
   * refused (22) when longer. */
  static Key bytes(const void* data, size_t length) {
    Key key(std::vector<Value>{});
    key.raw_ = true;
    key.values_.push_back(Value::bytes(data, length));
    return key;
  }

  /* The key's bytes for `index`: every segment written in its type and
   * width. Throws Error 2002 when the number of values differs from the
   * number of segments, and the errors of Value::write. */
  std::vector<uint8_t> build(const IndexInfo& index) const {
    const auto what = [&](size_t segment) {
      return "key for index " + std::to_string(index.number) +
             (segment == 0 ? std::string() : ", segment " + std::to_string(segment));
    };
    std::vector<uint8_t> out(index.keyLength(), 0);
    if (!raw_ && values_.size() != index.segments.size()) {
      throw Error(CORVANE_STATUS_INVALID_OPTION, what(0) + ": " + std::to_string(values_.size()) + " values for " +
                                                     std::to_string(index.segments.size()) + " segments");
    }
    size_t segment = 0;
    try {
      if (raw_) {
        values_.front().write(Field{0, index.keyLength(), DataType::LegacyBinary}, out.data(), "key bytes");
        return out;
      }
      size_t at = 0;
      for (; segment < values_.size(); ++segment) {
        const Field& field = index.segments[segment].field;
        values_[segment].write(field, out.data() + at, "value");
        at += field.length;
      }
    } catch (const Error& error) {
      // The context is only made for a key that is refused.
      throw Error(error.status(), what(raw_ ? 0 : segment + 1) + ": " + error.context());
    }
    return out;
  }

 private:
  std::vector<Value> values_;
  bool raw_ = false;
};

/* ------------------------------------------------------------------------
 * Definitions: key segments, indexes and files */

/* A key segment (owns a CorvaneKeySegment): a field of the record, and
 * optionally descending order and a null value. */
class Segment {
 public:
  Segment(uint32_t offset, uint32_t length, DataType type)
      : handle_(detail::Allocated<Handle>(CorvaneKeySegmentAllocate, "key segment")) {
    detail::Check(CorvaneKeySegmentSetField(handle_.get(), offset, length, static_cast<int32_t>(type)),
                  "key segment field");
  }
  Segment(const Field& field) : Segment(field.offset, field.length, field.type) {}

  /* Sorts the segment in descending order. */
  Segment& descending(bool on = true) & {
    detail::Check(CorvaneKeySegmentSetDescendingSortOrder(handle_.get(), on ? 1 : 0), "descending order");
    return *this;
  }
  Segment&& descending(bool on = true) && { return std::move(descending(on)); }

  /* Leaves a record out of the index when its segments hold `value` (all of
   * them or any of them, by `mode`). */
  Segment& nullKey(NullKeyMode mode, uint8_t value = 0) & {
    detail::Check(CorvaneKeySegmentSetNullKeyMode(handle_.get(), static_cast<int32_t>(mode)), "null key mode");
    detail::Check(CorvaneKeySegmentSetNullValue(handle_.get(), value), "null value");
    return *this;
  }
  Segment&& nullKey(NullKeyMode mode, uint8_t value = 0) && { return std::move(nullKey(mode, value)); }

  const CorvaneKeySegment* native() const noexcept { return handle_.get(); }

 private:
  using Handle = std::unique_ptr<CorvaneKeySegment, detail::KeySegmentRelease>;
  Handle handle_;
};

/* An index to create (owns a CorvaneIndexAttributes): its segments in key
 * order and its settings. Unique and modifiable unless told otherwise. */
class IndexDefinition {
 public:
  IndexDefinition() : handle_(detail::Allocated<Handle>(CorvaneIndexAttributesAllocate, "index attributes")) {}

  /* Appends a segment: the key is the segments' values in the order added. */
  IndexDefinition& segment(const Segment& segment) & {
    detail::Check(CorvaneIndexAttributesAddKeySegment(handle_.get(), segment.native()), "index segment");
    return *this;
  }
  IndexDefinition&& segment(const Segment& s) && { return std::move(segment(s)); }
  IndexDefinition& segment(uint32_t offset, uint32_t length, DataType type) & {
    return segment(Segment(offset, length, type));
  }
  IndexDefinition&& segment(uint32_t offset, uint32_t length, DataType type) && {
    return std::move(segment(offset, length, type));
  }

  /* No two records may have the same key (the default). */
  IndexDefinition& unique() & { return duplicates(DuplicateMode::NotAllowed); }
  IndexDefinition&& unique() && { return std::move(unique()); }
  /* Records may share a key; they follow each other in insertion order. */
  IndexDefinition& duplicates(DuplicateMode mode = DuplicateMode::AllowedRepeating) & {
    detail::Check(CorvaneIndexAttributesSetDuplicateMode(handle_.get(), static_cast<int32_t>(mode)), "duplicate mode");
    return *this;
  }
  IndexDefinition&& duplicates(DuplicateMode mode = DuplicateMode::AllowedRepeating) && {
    return std::move(duplicates(mode));
  }
  /* Whether an update may change the key (modifiable by default). */
  IndexDefinition& modifiable(bool on) & {
    detail::Check(CorvaneIndexAttributesSetModifiable(handle_.get(), on ? 1 : 0), "modifiable");
    return *this;
  }
  IndexDefinition&& modifiable(bool on) && { return std::move(modifiable(on)); }
  /* Text segments compare without regard to the case of the letters a-z. */
  IndexDefinition& caseInsensitive() & {
    detail::Check(CorvaneIndexAttributesSetACSMode(handle_.get(), CORVANE_ACS_MODE_CASE_INSENSITIVE),
                  "case insensitive");
    return *this;
  }
  IndexDefinition&& caseInsensitive() && { return std::move(caseInsensitive()); }
  /* Text segments compare through a user-defined collating sequence: a name
   * of at most 8 characters and a table of 256 bytes, stored in the file. */
  IndexDefinition& collation(const std::string& name, const uint8_t (&table)[256]) & {
    detail::Check(CorvaneIndexAttributesSetACSUserDefined(handle_.get(), name.c_str(), table, 256),
                  "collating sequence");
    return *this;
  }
  IndexDefinition&& collation(const std::string& name, const uint8_t (&table)[256]) && {
    return std::move(collation(name, table));
  }
  /* The index's number; without one the engine gives the next free one. */
  IndexDefinition& number(int32_t index) & {
    detail::Check(CorvaneIndexAttributesSetIndex(handle_.get(), index), "index number");
    return *this;
  }
  IndexDefinition&& number(int32_t index) && { return std::move(number(index)); }

  /* The C object; the C calls that build requests write into it. */
  CorvaneIndexAttributes* native() const noexcept { return handle_.get(); }

 private:
  using Handle = std::unique_ptr<CorvaneIndexAttributes, detail::IndexAttributesRelease>;
  Handle handle_;
};

/* A file to create (owns a CorvaneFileAttributes): its record length, its
 * settings and its indexes. The first index is created with the file, the
 * others on the new file right after (Client::create). */
class FileDefinition {
 public:
  FileDefinition() : handle_(detail::Allocated<Handle>(CorvaneFileAttributesAllocate, "file attributes")) {}

  /* The length of a record (of its fixed part, with variable-length records). */
  FileDefinition& recordLength(uint32_t length) & {
    detail::Check(CorvaneFileAttributesSetFixedRecordLength(handle_.get(), length), "record length");
    return *this;
  }
  FileDefinition&& recordLength(uint32_t length) && { return std::move(recordLength(length)); }
  /* Records may be longer than the record length (up to 4 GiB - 2 bytes on
   * the embedded engine; File reads them whole). */
  FileDefinition& variableLength(VariableLengthRecords mode = VariableLengthRecords::Yes) & {
    detail::Check(CorvaneFileAttributesSetVariableLengthRecordsMode(handle_.get(), static_cast<int32_t>(mode)),
                  "variable-length records");
    return *this;
  }
  FileDefinition&& variableLength(VariableLengthRecords mode = VariableLengthRecords::Yes) && {
    return std::move(variableLength(mode));
  }
  FileDefinition& pageSize(PageSize size, bool compression = false) & {
    detail::Check(CorvaneFileAttributesSetPageSize(handle_.get(), static_cast<int32_t>(size), compression ? 1 : 0),
                  "page size");
    return *this;
  }
  FileDefinition&& pageSize(PageSize size, bool compression = false) && {
    return std::move(pageSize(size, compression));
  }
  FileDefinition& recordCompression(RecordCompression mode) & {
    detail::Check(CorvaneFileAttributesSetRecordCompressionMode(handle_.get(), static_cast<int32_t>(mode)),
                  "record compression");
    return *this;
  }
  FileDefinition&& recordCompression(RecordCompression mode) && { return std::move(recordCompression(mode)); }
  FileDefinition& freeSpaceThreshold(FreeSpaceThreshold threshold) & {
    detail::Check(CorvaneFileAttributesSetFreeSpaceThreshold(handle_.get(), static_cast<int32_t>(threshold)),
                  "free space threshold");
    return *this;
  }
  FileDefinition&& freeSpaceThreshold(FreeSpaceThreshold threshold) && {
    return std::move(freeSpaceThreshold(threshold));
  }
  FileDefinition& systemData(SystemData mode) & {
    detail::Check(CorvaneFileAttributesSetSystemDataMode(handle_.get(), static_cast<int32_t>(mode)), "system data");
    return *this;
  }
  FileDefinition&& systemData(SystemData mode) && { return std::move(systemData(mode)); }
  FileDefinition& version(FileVersion version) & {
    detail::Check(CorvaneFileAttributesSetFileVersion(handle_.get(), static_cast<int32_t>(version)), "file version");
    return *this;
  }
  FileDefinition&& version(FileVersion v) && { return std::move(version(v)); }
  FileDefinition& keyOnly(bool on = true) & {
    detail::Check(CorvaneFileAttributesSetKeyOnly(handle_.get(), on ? 1 : 0), "key-only");
    return *this;
  }
  FileDefinition&& keyOnly(bool on = true) && { return std::move(keyOnly(on)); }
  FileDefinition& balancedIndexes(bool on = true) & {
    detail::Check(CorvaneFileAttributesSetBalancedIndexes(handle_.get(), on ? 1 : 0), "balanced indexes");
    return *this;
  }
  FileDefinition&& balancedIndexes(bool on = true) && { return std::move(balancedIndexes(on)); }
  FileDefinition& preallocatedPages(uint32_t count) & {
    detail::Check(CorvaneFileAttributesSetPreallocatedPageCount(handle_.get(), count), "preallocated pages");
    return *this;
  }
  FileDefinition&& preallocatedPages(uint32_t count) && { return std::move(preallocatedPages(count)); }
  FileDefinition& reservedDuplicatePointers(uint32_t count) & {
    detail::Check(CorvaneFileAttributesSetReservedDuplicatePointerCount(handle_.get(), count),
                  "reserved duplicate pointers");
    return *this;
  }
  FileDefinition&& reservedDuplicatePointers(uint32_t count) && { return std::move(reservedDuplicatePointers(count)); }

  /* Adds an index; the file's indexes are created in the order added. */
  FileDefinition& index(IndexDefinition index) & {
    indexes_.push_back(std::move(index));
    return *this;
  }
  FileDefinition&& index(IndexDefinition i) && { return std::move(index(std::move(i))); }

  CorvaneFileAttributes* native() const noexcept { return handle_.get(); }
  const std::vector<IndexDefinition>& indexes() const noexcept { return indexes_; }

 private:
  using Handle = std::unique_ptr<CorvaneFileAttributes, detail::FileAttributesRelease>;
  Handle handle_;
  std::vector<IndexDefinition> indexes_;
};

/* ------------------------------------------------------------------------
 * File information */

/* What the engine reports about an open file (owns a CorvaneFileInformation,
 * filled by File::information with the nine requests of
 * CorvaneFileGetInformation). The accessors below read the common facts;
 * native() reaches every accessor of the C interface. */
class FileInformation {
 public:
  int64_t recordCount() const noexcept { return CorvaneFileInformationGetRecordCount(handle_.get()); }
  int32_t recordLength() const noexcept { return CorvaneFileInformationGetFixedRecordLength(handle_.get()); }
  int32_t indexCount() const noexcept { return CorvaneFileInformationGetIndexCount(handle_.get()); }
  PageSize pageSize() const noexcept { return static_cast<PageSize>(CorvaneFileInformationGetPageSize(handle_.get())); }
  VariableLengthRecords variableLengthRecords() const noexcept {
    return static_cast<VariableLengthRecords>(CorvaneFileInformationGetVariableLengthRecordsMode(handle_.get()));
  }
  /* The file's indexes, in the order the engine lists them. */
  std::vector<IndexInfo> indexes() const {
    std::vector<IndexInfo> out;
    using Owned = std::unique_ptr<CorvaneKeySegment, detail::KeySegmentRelease>;
    const Owned segment = detail::Allocated<Owned>(CorvaneKeySegmentAllocate, "key segment");
    bool continues = false;
    for (int32_t n = 1; CorvaneFileInformationGetKeySegment(handle_.get(), segment.get(), n) == 0; ++n) {
      CorvaneKeySegment* s = segment.get();
      if (!continues) {
        IndexInfo index;
        index.number = CorvaneKeySegmentGetIndex(s);
        index.duplicates = static_cast<DuplicateMode>(CorvaneKeySegmentGetDuplicateMode(s));
        index.modifiable = CorvaneKeySegmentGetModifiable(s) == 1;
        out.push_back(std::move(index));
      }
      SegmentInfo info;
      info.field = Field{static_cast<uint32_t>(CorvaneKeySegmentGetOffset(s)),
                         static_cast<uint32_t>(CorvaneKeySegmentGetLength(s)),
                         static_cast<DataType>(CorvaneKeySegmentGetDataType(s))};
      info.descending = CorvaneKeySegmentGetDescendingSortOrder(s) == 1;
      info.acs = static_cast<ACSMode>(CorvaneKeySegmentGetACSMode(s));
      info.nullKey = static_cast<NullKeyMode>(CorvaneKeySegmentGetNullKeyMode(s));
      info.nullValue = static_cast<uint8_t>(CorvaneKeySegmentGetNullValue(s));
      out.back().segments.push_back(info);
      continues = CorvaneKeySegmentGetKeyContinues(s) == 1;
    }
    return out;
  }

  CorvaneFileInformation* native() const noexcept { return handle_.get(); }

 private:
  friend class File;
  using Handle = std::unique_ptr<CorvaneFileInformation, detail::InformationRelease>;
  FileInformation() : handle_(detail::Allocated<Handle>(CorvaneFileInformationAllocate, "file information")) {}
  Handle handle_;
};

/* The part of a file's definition that the layer needs: the record length,
 * whether records may be longer, and the indexes (for keys). */
struct Definition {
  uint32_t recordLength = 0;
  bool variableLength = false;
  std::vector<IndexInfo> indexes;

  /* The index numbered `number`; Error 6 when the file has none. */
  const IndexInfo& index(int32_t number) const {
    for (const IndexInfo& index : indexes) {
      if (index.number == number) return index;
    }
    throw Error(CORVANE_STATUS_INVALID_INDEX_NUMBER, "index " + std::to_string(number));
  }
  /* The first autoincrement segment of any index, if there is one. */
  std::optional<Field> autoincrement() const {
    for (const IndexInfo& index : indexes) {
      for (const SegmentInfo& segment : index.segments) {
        if (segment.field.type == DataType::Autoincrement) return segment.field;
      }
    }
    return std::nullopt;
  }
};

/* ------------------------------------------------------------------------
 * Bulk retrieval: filters and queries */

/* One condition of a bulk retrieval (owns a CorvaneFilter): a field of the
 * record compared with a constant (written by the rules of Value::write, so
 * exactly the field's length), with another field of the same record, or
 * with a like pattern ('%' any run, '_' any one character). */
class Filter {
 public:
  Filter(const Field& field, Comparison comparison, const Value& constant) : Filter(field, comparison) {
    std::vector<uint8_t> bytes(field.length);
    constant.write(field, bytes.data(), "filter constant");
    detail::Check(CorvaneFilterSetComparisonConstant(handle_.get(), bytes.data(), field.length), "filter constant");
  }

  /* The field compared with the field of the same type and length at
   * `otherOffset` of the same record. */
  static Filter compareFields(const Field& field, Comparison comparison, uint32_t otherOffset) {
    Filter filter(field, comparison);
    detail::Check(CorvaneFilterSetComparisonField(filter.handle_.get(), otherOffset), "filter field");
    return filter;
  }
  /* The field matches (or, with matching false, does not match) a pattern. */
  static Filter like(const Field& field, const std::string& pattern, bool matching = true) {
    Filter filter(field, matching ? Comparison::Like : Comparison::NotLike);
    detail::Check(CorvaneFilterSetComparisonConstant(filter.handle_.get(), pattern.c_str(),
                                                     static_cast<uint32_t>(pattern.size() + 1)),
                  "like pattern");
    return filter;
  }

  /* Texts compare without regard to the case of the letters a-z. */
  Filter& caseInsensitive() & {
    detail::Check(CorvaneFilterSetACSMode(handle_.get(), CORVANE_ACS_MODE_CASE_INSENSITIVE), "case insensitive");
    return *this;
  }
  Filter&& caseInsensitive() && { return std::move(caseInsensitive()); }

  CorvaneFilter* native() const noexcept { return handle_.get(); }

 private:
  Filter(const Field& field, Comparison comparison)
      : handle_(detail::Allocated<Handle>(CorvaneFilterAllocate, "filter")) {
    detail::Check(CorvaneFilterSetField(handle_.get(), field.offset, field.length, static_cast<int32_t>(field.type)),
                  "filter field");
    detail::Check(CorvaneFilterSetComparison(handle_.get(), static_cast<int32_t>(comparison)), "filter comparison");
  }
  using Handle = std::unique_ptr<CorvaneFilter, detail::FilterRelease>;
  Handle handle_;
};

/* A bulk retrieval (owns its CorvaneBulkRetrieveAttributes): along an index
 * (or in cursor position order, kNoIndex) from its first key or from a key,
 * forwards or backwards, keeping the records that pass the filters. Filters
 * joined by where() must all hold; orWhere() starts another group, and a
 * record passes when any group holds. Without fields the whole record is
 * returned, else the fields' bytes one after another. */
class Query {
 public:
  explicit Query(int32_t index = kNoIndex) : index_(index) {}

  /* Starts at the first key not below `key` (backwards: not above it). */
  Query& from(Key key) & {
    from_ = std::move(key);
    return *this;
  }
  Query&& from(Key key) && { return std::move(from(std::move(key))); }
  /* Reads from the last key towards the first. */
  Query& backwards() & {
    backwards_ = true;
    return *this;
  }
  Query&& backwards() && { return std::move(backwards()); }
  /* Adds a filter to the present group: every filter of a group must hold. */
  Query& where(Filter filter) & { return add(std::move(filter), false); }
  Query&& where(Filter filter) && { return std::move(where(std::move(filter))); }
  /* Starts a new group with `filter`. */
  Query& orWhere(Filter filter) & { return add(std::move(filter), true); }
  Query&& orWhere(Filter filter) && { return std::move(orWhere(std::move(filter))); }
  /* Returns only these bytes of each record (up to 16 fields). */
  Query& field(uint32_t offset, uint32_t length) & {
    fields_.emplace_back(offset, length);
    attributes_.reset();
    return *this;
  }
  Query&& field(uint32_t offset, uint32_t length) && { return std::move(field(offset, length)); }
  /* Records per request (1 to 65,535; by default as many as a reply holds). */
  Query& pageSize(int32_t records) & {
    pageSize_ = records;
    attributes_.reset();
    return *this;
  }
  Query&& pageSize(int32_t records) && { return std::move(pageSize(records)); }
  /* Records the filters may reject in one request before it ends with 60
   * (0 to 65,535); the iteration then goes on with the next request. */
  Query& rejectsPerPage(int32_t records) & {
    rejects_ = records;
    attributes_.reset();
    return *this;
  }
  Query&& rejectsPerPage(int32_t records) && { return std::move(rejectsPerPage(records)); }

  int32_t index() const noexcept { return index_; }

 private:
  friend class BulkRange;

  Query& add(Filter filter, bool startsGroup) {
    if (startsGroup && !filters_.empty()) groupStarts_.push_back(filters_.size());
    filters_.push_back(std::move(filter));
    attributes_.reset();
    return *this;
  }

  /* The attributes, built on first use: each filter's connector joins it to
   * the next (and within a group, or between groups, the last none). */
  CorvaneBulkRetrieveAttributes* attributes() {
    if (attributes_) return attributes_.get();
    auto attributes = detail::Allocated<Attributes>(CorvaneBulkRetrieveAttributesAllocate, "bulk attributes");
    detail::Check(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes.get(), pageSize_), "page size");
    detail::Check(CorvaneBulkRetrieveAttributesSetMaximumRejectCount(attributes.get(), rejects_), "reject count");
    for (const auto& [offset, length] : fields_) {
      detail::Check(CorvaneBulkRetrieveAttributesAddField(attributes.get(), detail::As32(offset), detail::As32(length)),
                    "bulk field");
    }
    for (size_t i = 0; i < filters_.size(); ++i) {
      int32_t connector = CORVANE_CONNECTOR_LAST;
      if (i + 1 < filters_.size()) {
        const bool groupEnds = std::find(groupStarts_.begin(), groupStarts_.end(), i + 1) != groupStarts_.end();
        connector = groupEnds ? CORVANE_CONNECTOR_OR : CORVANE_CONNECTOR_AND;
      }
      detail::Check(CorvaneFilterSetConnector(filters_[i].native(), connector), "filter connector");
      detail::Check(CorvaneBulkRetrieveAttributesAddFilter(attributes.get(), filters_[i].native()), "bulk filter");
    }
    attributes_ = std::move(attributes);
    return attributes_.get();
  }

  using Attributes = std::unique_ptr<CorvaneBulkRetrieveAttributes, detail::BulkAttributesRelease>;
  int32_t index_;
  std::optional<Key> from_;
  bool backwards_ = false;
  std::vector<Filter> filters_;
  std::vector<size_t> groupStarts_;
  std::vector<std::pair<uint32_t, uint32_t>> fields_;
  int32_t pageSize_ = 65535;
  int32_t rejects_ = 65535;
  Attributes attributes_;
};

class File;

/* ------------------------------------------------------------------------
 * Iteration */

namespace detail {

/* What an input iterator's post-increment hands back: the value before the
 * step. */
struct RecordProxy {
  Record value;
  const Record& operator*() const noexcept { return value; }
  const Record* operator->() const noexcept { return &value; }
};

/* The input iterator of RecordRange and BulkRange: a pointer to its range,
 * null at the end. Ranges are single-pass: begin() starts the iteration. */
template <class Range>
class RecordIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Record;
  using difference_type = std::ptrdiff_t;
  using pointer = const Record*;
  using reference = const Record&;

  RecordIterator() = default;
  explicit RecordIterator(Range* range) : range_(range != nullptr && range->done() ? nullptr : range) {}

  reference operator*() const { return range_->current(); }
  pointer operator->() const { return &range_->current(); }
  RecordIterator& operator++() {
    range_->advance();
    if (range_->done()) range_ = nullptr;
    return *this;
  }
  RecordProxy operator++(int) {
    RecordProxy before{range_->current()};
    ++*this;
    return before;
  }
  friend bool operator==(const RecordIterator& a, const RecordIterator& b) noexcept { return a.range_ == b.range_; }
  friend bool operator!=(const RecordIterator& a, const RecordIterator& b) noexcept { return a.range_ != b.range_; }

 private:
  Range* range_ = nullptr;
};

}  // namespace detail

/* The records of an index from one key up to (not including) another, read
 * one request at a time (File::records, File::range). The end is the first
 * record whose key is not below `to`, found before the first record is read;
 * a range whose `from` sorts after `to` therefore runs on to the end of the
 * index, and so does one whose end record is deleted meanwhile by anyone.
 * Other calls on the same file between steps are allowed: the next step
 * first goes back to the record it stood on (Error when someone deleted that
 * record meanwhile; erasing it through this File is fine, the range then goes
 * on after it). A range can be neither copied nor moved; its iterators point
 * into it. */
class RecordRange {
 public:
  using iterator = detail::RecordIterator<RecordRange>;

  RecordRange(const RecordRange&) = delete;
  RecordRange& operator=(const RecordRange&) = delete;

  /* Starts the iteration (again, when called twice). */
  iterator begin();
  iterator end() noexcept { return iterator(); }

 private:
  friend class File;
  friend iterator;

  RecordRange(File& file, int32_t index, std::optional<std::vector<uint8_t>> from,
              std::optional<std::vector<uint8_t>> to)
      : file_(&file), index_(index), from_(std::move(from)), to_(std::move(to)) {}

  bool done() const noexcept { return done_; }
  const Record& current() const noexcept { return current_; }
  void advance();
  void arrive(int32_t status);

  File* file_;
  int32_t index_;
  std::optional<std::vector<uint8_t>> from_, to_;
  int64_t stop_ = -1;  // cursor position of the first record past the range, -1 for the end
  Record current_;
  uint64_t moves_ = 0;  // the file's move count after this range's last step
  bool done_ = true;
};

/* The records of a Query, fetched in pages of many records per request
 * (File::bulk). Each request ends at the page's record count or a full reply
 * (0), at the reject count (60) or at the end of the file (9); the range goes
 * on with the next request after 0 and 60 and stops after 9. Records longer
 * than one reply holds end the iteration with 22. Other calls on the same
 * file between pages are allowed: the next page starts after the last record
 * the previous one examined. Neither copied nor moved; single-pass. */
class BulkRange {
 public:
  using iterator = detail::RecordIterator<BulkRange>;

  BulkRange(const BulkRange&) = delete;
  BulkRange& operator=(const BulkRange&) = delete;

  /* Starts the iteration (again, when called twice). */
  iterator begin();
  iterator end() noexcept { return iterator(); }

 private:
  friend class File;
  friend iterator;

  BulkRange(File& file, Query query);

  bool done() const noexcept { return done_; }
  const Record& current() const noexcept { return page_[at_]; }
  void advance();
  void fetch();

  using Result = std::unique_ptr<CorvaneBulkRetrieveResult, detail::BulkResultRelease>;
  File* file_;
  Query query_;
  Result result_;
  std::vector<Record> page_;
  size_t at_ = 0;
  int64_t resume_ = -1;  // the last record examined: the next page starts after it
  int32_t lastStatus_ = 0;
  uint64_t moves_ = 0;
  bool done_ = true;
};

/* ------------------------------------------------------------------------
 * Files */

/* What an insert gives back: the new record's cursor position and, when the
 * file has an autoincrement segment, the value the record holds in it (the
 * one given, or the one the engine chose for a zero). */
struct Inserted {
  int64_t position = -1;
  std::optional<int64_t> autoincrement;
};

/* An open file (owns the CorvaneFile; closed by its destructor). Movable, not
 * copyable. Reads return Records carrying their cursor positions; update and
 * erase take a record (or position) and first go to it when the file stands
 * elsewhere. The file's definition (record length, indexes) is read from the
 * engine once, at the first call that needs it (nine requests), and again
 * after createIndex and dropIndex or when a key names an index it lacks.
 *
 * The calls that fail in normal use have two forms: one throws Error, the
 * other reports every failure through a std::error_code (and returns nullopt
 * or nothing) without throwing for any status. */
class File {
 public:
  File(File&& other) noexcept { *this = std::move(other); }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      closeQuietly();
      client_ = std::move(other.client_);
      file_ = std::exchange(other.file_, nullptr);
      definition_ = std::move(other.definition_);
      standsOn_ = other.standsOn_;
      moves_ = other.moves_;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { closeQuietly(); }

  /* Closes the file; later calls give Error 3. A failed close keeps the file
   * open (and the destructor tries again). */
  void close() {
    if (file_ == nullptr) return;
    detail::Check(CorvaneClientFileClose(client_.get(), file_), "close");
    file_ = nullptr;
  }
  bool isOpen() const noexcept { return file_ != nullptr; }

  /* The definition the layer works with (read at first use). */
  const Definition& definition() {
    if (!definition_) {
      FileInformation info = information();
      Definition d;
      d.recordLength = static_cast<uint32_t>(std::max(info.recordLength(), 0));
      d.variableLength = info.variableLengthRecords() != VariableLengthRecords::None;
      d.indexes = info.indexes();
      definition_ = std::move(d);
    }
    return *definition_;
  }

  /* The key bytes of `key` for index `index` (Key::build on the file's
   * definition). Error 6 for an index the file does not have. */
  std::vector<uint8_t> key(int32_t index, const Key& key) {
    const auto known = [&] {
      const auto& indexes = definition().indexes;
      return std::any_of(indexes.begin(), indexes.end(), [&](const IndexInfo& i) { return i.number == index; });
    };
    if (!known()) definition_.reset();  // another process may have created it
    return key.build(definition().index(index));
  }

  /* The record whose key compares with `key` as asked (Equal, Greater,
   * Less, GreaterOrEqual, LessOrEqual) along `index`. Throws Error: 4 when
   * there is none, 9 past the last key, 2002 for another comparison. */
  Record find(int32_t index, const Key& key, Comparison comparison = Comparison::Equal,
              LockMode lock = LockMode::None) {
    const std::vector<uint8_t> bytes = this->key(index, key);
    return read("find", [&](Record& out) { return retrieve(Step::Key, index, &bytes, comparison, -1, lock, out); });
  }
  std::optional<Record> find(int32_t index, const Key& key, std::error_code& ec,
                             Comparison comparison = Comparison::Equal, LockMode lock = LockMode::None) {
    return Quietly(ec, [&](Record& out) {
      const std::vector<uint8_t> bytes = this->key(index, key);
      return retrieve(Step::Key, index, &bytes, comparison, -1, lock, out);
    });
  }

  /* The first (last) record along `index`, or in cursor position order for
   * kNoIndex. Error 9 for an empty file. */
  Record first(int32_t index = kNoIndex, LockMode lock = LockMode::None) {
    return read("first", [&](Record& out) { return retrieve(Step::First, index, nullptr, {}, -1, lock, out); });
  }
  std::optional<Record> first(int32_t index, std::error_code& ec, LockMode lock = LockMode::None) {
    return Quietly(ec, [&](Record& out) { return retrieve(Step::First, index, nullptr, {}, -1, lock, out); });
  }
  Record last(int32_t index = kNoIndex, LockMode lock = LockMode::None) {
    return read("last", [&](Record& out) { return retrieve(Step::Last, index, nullptr, {}, -1, lock, out); });
  }
  std::optional<Record> last(int32_t index, std::error_code& ec, LockMode lock = LockMode::None) {
    return Quietly(ec, [&](Record& out) { return retrieve(Step::Last, index, nullptr, {}, -1, lock, out); });
  }

  /* The record at a cursor position (the file then stands on it along
   * `index`). */
  Record at(int64_t position, int32_t index = kNoIndex, LockMode lock = LockMode::None) {
    return read("record at position",
                [&](Record& out) { return retrieve(Step::Position, index, nullptr, {}, position, lock, out); });
  }

  /* Inserts a record (at most 61,440 bytes). Error 5 for a key that a unique
   * index already holds. An autoincrement file's record is read back for the
   * value its field holds (one more request). */
  Inserted insert(const void* data, size_t length) {
    Inserted inserted;
    detail::Check(insertCore(data, length, inserted), "insert");
    return inserted;
  }
  Inserted insert(const Record& record) { return insert(record.data(), record.size()); }
  std::optional<Inserted> insert(const void* data, size_t length, std::error_code& ec) {
    Inserted inserted;
    if (!Guard(ec, [&] { return insertCore(data, length, inserted); })) return std::nullopt;
    return inserted;
  }
  std::optional<Inserted> insert(const Record& record, std::error_code& ec) {
    return insert(record.data(), record.size(), ec);
  }

  /* Inserts records with as few requests as their sizes allow (each request
   * is one write: its records go in up to the first refused one, and the
   * requests before it stay). Returns the positions in order; throws the
   * first refusal. */
  std::vector<int64_t> insertMany(const std::vector<Record>& records) {
    std::vector<int64_t> positions;
    auto payload = detail::Allocated<Payload>(CorvaneBulkCreatePayloadAllocate, "bulk payload");
    auto result = detail::Allocated<CreateResult>(CorvaneBulkCreateResultAllocate, "bulk result");
    int32_t pending = 0;
    auto send = [&] {
      ++moves_;
      standsOn_ = -1;
      const int32_t status = CorvaneFileBulkCreate(handle(), payload.get(), result.get());
      const int32_t count = CorvaneBulkCreateResultGetRecordCount(result.get());
      for (int32_t k = 1; k <= count; ++k) {
        positions.push_back(CorvaneBulkCreateResultGetRecordCursorPosition(result.get(), k));
      }
      detail::Check(status, "bulk insert");
      if (!positions.empty()) standsOn_ = positions.back();
      payload = detail::Allocated<Payload>(CorvaneBulkCreatePayloadAllocate, "bulk payload");
      pending = 0;
    };
    for (const Record& record : records) {
      if (record.size() > kDataBufferSize) throw Error(CORVANE_STATUS_INVALID_OPTION, "bulk insert record length");
      const int32_t length = detail::As32(record.size());
      int32_t status = CorvaneBulkCreatePayloadAddRecord(payload.get(), record.data(), length);
      if (status == CORVANE_STATUS_DATA_LENGTH_ERROR && pending > 0) {  // the payload is full
        send();
        status = CorvaneBulkCreatePayloadAddRecord(payload.get(), record.data(), length);
      }
      detail::Check(status, "bulk insert record");
      if (++pending == 65535) send();
    }
    if (pending > 0) send();
    return positions;
  }

  /* Replaces the record at `position` (going to it first when the file
   * stands elsewhere). Error 5 for a duplicate key, 10 when a key that may
   * not change would change. */
  void update(int64_t position, const void* data, size_t length) {
    detail::Check(updateCore(position, data, length), "update");
  }
  void update(const Record& record) { update(record.position(), record.data(), record.size()); }
  void update(int64_t position, const void* data, size_t length, std::error_code& ec) {
    Guard(ec, [&] { return updateCore(position, data, length); });
  }
  void update(const Record& record, std::error_code& ec) {
    update(record.position(), record.data(), record.size(), ec);
  }

  /* Deletes the record at `position`. A range standing on it goes on with
   * the record after it. */
  void erase(int64_t position) {
    detail::Check(goTo(position), "erase");
    detail::Check(CorvaneFileRecordDelete(handle()), "erase");
    standsOn_ = -1;
  }
  void erase(const Record& record) { erase(record.position()); }

  /* All records along `index` in key order (kNoIndex: by cursor position). */
  RecordRange records(int32_t index = kNoIndex) { return RecordRange(*this, index, std::nullopt, std::nullopt); }
  /* The records along `index` whose keys are not below `from` and below `to`. */
  RecordRange range(int32_t index, const Key& from, const Key& to) {
    return RecordRange(*this, index, key(index, from), key(index, to));
  }
  /* The records along `index` whose keys are not below `from`. */
  RecordRange rangeFrom(int32_t index, const Key& from) {
    return RecordRange(*this, index, key(index, from), std::nullopt);
  }
  /* The records of a bulk retrieval. */
  BulkRange bulk(Query query) { return BulkRange(*this, std::move(query)); }

  /* The number of records (from the file information: nine requests). */
  int64_t size() { return information().recordCount(); }

  /* What the engine reports about the file. */
  FileInformation information() {
    FileInformation info;
    detail::Check(CorvaneFileGetInformation(handle(), info.native()), "file information");
    return info;
  }

  /* Adds an index (filled from the records already there). */
  void createIndex(const IndexDefinition& index) {
    detail::Check(CorvaneFileIndexCreate(handle(), index.native()), "create index");
    definition_.reset();
  }
  /* Removes an index. */
  void dropIndex(int32_t index) {
    detail::Check(CorvaneFileIndexDrop(handle(), index), "drop index");
    definition_.reset();
  }

  /* The C object, for the calls this layer does not wrap. A range goes back
   * to its record only after calls made through File, so call touch() after
   * C calls that move the file's position while a range is in use. */
  CorvaneFile* native() noexcept { return file_; }
  void touch() noexcept {
    ++moves_;
    standsOn_ = -1;
  }

 private:
  friend class Client;
  friend class RecordRange;
  friend class BulkRange;

  using Payload = std::unique_ptr<CorvaneBulkCreatePayload, detail::PayloadRelease>;
  using CreateResult = std::unique_ptr<CorvaneBulkCreateResult, detail::CreateResultRelease>;
  enum class Step { First, Last, Next, Key, Position };

  File(std::shared_ptr<CorvaneClient> client, CorvaneFile* file) : client_(std::move(client)), file_(file) {}

  void closeQuietly() noexcept {
    if (file_ != nullptr) CorvaneClientFileClose(client_.get(), file_);
    file_ = nullptr;
  }

  CorvaneFile* handle() const {
    if (file_ == nullptr) throw Error(CORVANE_STATUS_FILE_NOT_OPEN, "file closed");
    return file_;
  }

  /* The cursor position of the record the file stands on, or -1 with the
   * status in `status`. */
  int64_t currentPosition(int32_t& status) {
    const int64_t position = CorvaneFileGetCursorPosition(handle());
    status = position < 0 ? CorvaneFileGetLastStatusCode(file_) : 0;
    return position;
  }

  /* Runs a status-returning call, turning an Error thrown on the way (a key
   * that cannot be built, a closed file) into a status too; reports the
   * status through `ec`. Returns whether it was 0. */
  template <class Call>
  static bool Guard(std::error_code& ec, Call call) {
    int32_t status;
    try {
      status = call();
    } catch (const Error& error) {
      status = error.status();
    }
    detail::Report(ec, status);
    return status == 0;
  }

  template <class Call>
  static std::optional<Record> Quietly(std::error_code& ec, Call call) {
    Record record;
    if (!Guard(ec, [&] { return call(record); })) return std::nullopt;
    return record;
  }

  template <class Call>
  static Record read(const char* context, Call call) {
    Record record;
    detail::Check(call(record), context);
    return record;
  }

  int32_t insertCore(const void* data, size_t length, Inserted& inserted) {
    if (length > kDataBufferSize) return CORVANE_STATUS_INVALID_OPTION;
    const std::optional<Field> counter = definition().autoincrement();
    ++moves_;
    standsOn_ = -1;
    int32_t status = CorvaneFileRecordCreate(handle(), data, static_cast<uint32_t>(length));
    if (status != 0) return status;
    inserted.position = currentPosition(status);
    if (status != 0) return status;
    standsOn_ = inserted.position;
    if (counter) {
      Record stored;
      status = retrieve(Step::Position, kNoIndex, nullptr, {}, inserted.position, LockMode::None, stored);
      if (status != 0) return status;
      inserted.autoincrement = stored.integer(*counter);
    }
    return 0;
  }

  int32_t updateCore(int64_t position, const void* data, size_t length) {
    if (length > kDataBufferSize) return CORVANE_STATUS_INVALID_OPTION;
    const int32_t status = goTo(position);
    if (status != 0) return status;
    return CorvaneFileRecordUpdate(handle(), data, static_cast<uint32_t>(length));
  }

  /* Goes to the record at `position` unless the file stands on it already. */
  int32_t goTo(int64_t position) {
    if (position < 0) return CORVANE_STATUS_POSITION_NOT_SET;
    if (position == standsOn_) return 0;
    return retrieve(Step::Position, kNoIndex, nullptr, {}, position, LockMode::None, scratch_);
  }

  /* One retrieval into `out`: the record whole (read on in chunks past one
   * data buffer) and its cursor position. Returns the status. */
  int32_t retrieve(Step step, int32_t index, const std::vector<uint8_t>* key, Comparison comparison, int64_t position,
                   LockMode lock, Record& out) {
    CorvaneFile* file = handle();
    const Definition& d = definition();
    const auto capacity = detail::As32(d.variableLength ? kDataBufferSize : std::max<uint32_t>(d.recordLength, 1));
    std::vector<uint8_t>& bytes = out.bytes_;
    bytes.resize(static_cast<size_t>(capacity));
    const auto mode = static_cast<int32_t>(lock);
    ++moves_;
    standsOn_ = -1;
    int32_t n = -1;
    switch (step) {
      case Step::First:
        n = CorvaneFileRecordRetrieveFirst(file, index, bytes.data(), capacity, mode);
        break;
      case Step::Last:
        n = CorvaneFileRecordRetrieveLast(file, index, bytes.data(), capacity, mode);
        break;
      case Step::Next:
        n = CorvaneFileRecordRetrieveNext(file, bytes.data(), capacity, mode);
        break;
      case Step::Key:
        n = CorvaneFileRecordRetrieve(file, static_cast<int32_t>(comparison), index, key->data(),
                                      detail::As32(key->size()), bytes.data(), capacity, mode);
        break;
      case Step::Position:
        n = CorvaneFileRecordRetrieveByCursorPosition(file, index, position, bytes.data(), capacity, mode);
        break;
    }
    int32_t status = CorvaneFileGetLastStatusCode(file);
    if (n < 0) return status != 0 ? status : CORVANE_STATUS_INTERNAL_ERROR;
    bytes.resize(static_cast<size_t>(n));
    if (status == CORVANE_STATUS_DATA_LENGTH_ERROR && d.variableLength && n == capacity) status = readOn(bytes);
    if (status != 0) return status;
    out.position_ = currentPosition(status);
    if (status != 0) return status;
    standsOn_ = out.position_;
    return 0;
  }

  /* Appends the rest of a record longer than one data buffer, a data
   * buffer's worth at a time, until a piece comes back short or the engine
   * answers that the offset lies past the record's end (103). */
  int32_t readOn(std::vector<uint8_t>& bytes) {
    constexpr int32_t kPiece = static_cast<int32_t>(kDataBufferSize);
    for (;;) {
      const size_t at = bytes.size();
      if (at > static_cast<size_t>(std::numeric_limits<int32_t>::max() - kPiece)) {
        return CORVANE_STATUS_DATA_LENGTH_ERROR;
      }
      bytes.resize(at + kDataBufferSize);
      const int32_t n = CorvaneFileRecordRetrieveChunk(file_, detail::As32(at), kPiece, bytes.data() + at, kPiece, 0);
      const int32_t status = CorvaneFileGetLastStatusCode(file_);
      bytes.resize(at + static_cast<size_t>(std::max(n, 0)));
      if (status == kOffsetPastEnd) return 0;
      if (status != 0) return status;
      if (n < kPiece) return 0;
    }
  }
  static constexpr int32_t kOffsetPastEnd = 103;

  std::shared_ptr<CorvaneClient> client_;
  CorvaneFile* file_ = nullptr;
  std::optional<Definition> definition_;
  int64_t standsOn_ = -1;  // the record the file's position is on, when this layer knows it
  uint64_t moves_ = 0;     // counts the calls that may have moved the file's position
  Record scratch_;
};

/* ------------------------------------------------------------------------
 * Transactions and clients */

/* A client transaction: begun by Client::transaction, ended by commit(),
 * aborted by abort() or by the destructor when neither was called (an
 * exception that leaves the scope rolls the work back). Movable. */
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept
      : client_(std::move(other.client_)), active_(std::exchange(other.active_, false)) {}
  Transaction& operator=(Transaction&& other) noexcept {
    if (this != &other) {
      abortQuietly();
      client_ = std::move(other.client_);
      active_ = std::exchange(other.active_, false);
    }
    return *this;
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() { abortQuietly(); }

  /* Ends the transaction, making its work visible and durable. A failed end
   * leaves it active, so the destructor aborts it. */
  void commit() {
    if (!active_) throw Error(36, "commit without a transaction");
    detail::Check(CorvaneClientTransactionEnd(client_.get()), "commit");
    active_ = false;
  }
  /* Undoes the transaction's work. */
  void abort() {
    if (!active_) throw Error(36, "abort without a transaction");
    active_ = false;
    detail::Check(CorvaneClientTransactionAbort(client_.get()), "abort");
  }
  bool active() const noexcept { return active_; }

 private:
  friend class Client;
  explicit Transaction(std::shared_ptr<CorvaneClient> client) : client_(std::move(client)), active_(true) {}
  void abortQuietly() noexcept {
    if (active_) CorvaneClientTransactionAbort(client_.get());
    active_ = false;
  }
  std::shared_ptr<CorvaneClient> client_;
  bool active_ = false;
};

/* A client of the engine (owns the CorvaneClient, which lives on while any of
 * its files or transactions does). Movable, not copyable. */
class Client {
 public:
  /* A client with identifiers of its own (see detail::NextClientIdentifier). */
  Client() : Client(detail::kServiceAgent, detail::NextClientIdentifier()) {}
  /* A client with the given identifiers (0 to 65,535 each); two Clients with
   * equal identifiers are one client to the engine. */
  Client(int32_t serviceAgentIdentifier, int32_t clientIdentifier) {
    CorvaneClient* raw = nullptr;
    detail::Check(CorvaneClientAllocate(&raw, serviceAgentIdentifier, clientIdentifier), "client");
    handle_.reset(raw, detail::ClientRelease());
  }

  /* Opens a file. Error 12 when there is none. */
  File open(const std::string& path, OpenMode mode = OpenMode::Normal, const char* owner = nullptr) {
    std::error_code ec;
    std::optional<File> file = open(path, ec, mode, owner);
    if (!file) throw Error(ec.value(), "open " + path);
    return std::move(*file);
  }
  std::optional<File> open(const std::string& path, std::error_code& ec, OpenMode mode = OpenMode::Normal,
                           const char* owner = nullptr) {
    CorvaneFile* raw = nullptr;
    const int32_t status = CorvaneClientFileOpen(handle_.get(), &raw, path.c_str(), owner, static_cast<int32_t>(mode),
                                                 CORVANE_LOCATION_MODE_DEFAULT);
    detail::Report(ec, status);
    if (status != 0) return std::nullopt;
    return File(handle_, raw);
  }

  /* Creates a file with its indexes. NoOverwrite (the default) refuses an
   * existing file with 59. A file whose later indexes cannot be created is
   * deleted again and the failure thrown. */
  void create(const std::string& path, const FileDefinition& definition, CreateMode mode = CreateMode::NoOverwrite) {
    const auto& indexes = definition.indexes();
    detail::Check(CorvaneClientFileCreate(handle_.get(), definition.native(),
                                          indexes.empty() ? nullptr : indexes.front().native(), path.c_str(),
                                          static_cast<int32_t>(mode), CORVANE_LOCATION_MODE_DEFAULT),
                  ("create " + path).c_str());
    if (indexes.size() < 2) return;
    try {
      File file = open(path);
      for (size_t i = 1; i < indexes.size(); ++i) file.createIndex(indexes[i]);
    } catch (const Error&) {
      CorvaneClientFileDelete(handle_.get(), path.c_str());
      throw;
    }
  }

  /* Deletes a file (which must not be open). */
  void remove(const std::string& path) {
    detail::Check(CorvaneClientFileDelete(handle_.get(), path.c_str()), ("delete " + path).c_str());
  }
  /* Renames a file. */
  void rename(const std::string& from, const std::string& to) {
    detail::Check(CorvaneClientFileRename(handle_.get(), from.c_str(), to.c_str()), ("rename " + from).c_str());
  }

  /* Begins a transaction of this client; see Transaction. */
  Transaction transaction(TransactionMode mode = TransactionMode::Exclusive, LockMode lock = LockMode::None) {
    detail::Check(CorvaneClientTransactionBegin(handle_.get(), static_cast<int32_t>(mode), static_cast<int32_t>(lock)),
                  "begin transaction");
    return Transaction(handle_);
  }

  /* Relative file names resolve against this directory. */
  void setDirectory(const std::string& directory) {
    detail::Check(CorvaneClientSetCurrentDirectory(handle_.get(), directory.c_str()), "set directory");
  }

  CorvaneClient* native() const noexcept { return handle_.get(); }

 private:
  std::shared_ptr<CorvaneClient> handle_;
};

/* ------------------------------------------------------------------------
 * Range and bulk iteration */

inline RecordRange::iterator RecordRange::begin() {
  done_ = false;
  stop_ = -1;
  if (to_) {
    // The end: the first record whose key is not below `to`, found key-only.
    File& f = *file_;
    ++f.moves_;
    f.standsOn_ = -1;
    const int32_t status = CorvaneFileKeyRetrieve(f.handle(), CORVANE_COMPARISON_GREATER_OR_EQUAL, index_, to_->data(),
                                                  detail::As32(to_->size()));
    if (status == 0) {
      int32_t positioned;
      stop_ = f.currentPosition(positioned);
      detail::Check(positioned, "range end");
    } else if (status != CORVANE_STATUS_END_OF_FILE && status != CORVANE_STATUS_KEY_VALUE_NOT_FOUND) {
      throw Error(status, "range end");
    }
  }
  const int32_t status =
      from_
          ? file_->retrieve(File::Step::Key, index_, &*from_, Comparison::GreaterOrEqual, -1, LockMode::None, current_)
          : file_->retrieve(File::Step::First, index_, nullptr, Comparison::Equal, -1, LockMode::None, current_);
  arrive(status);
  return iterator(this);
}

inline void RecordRange::advance() {
  File& f = *file_;
  if (f.moves_ != moves_) {
    // Another call moved the file: stand on this range's record again.
    detail::Check(f.retrieve(File::Step::Position, index_, nullptr, Comparison::Equal, current_.position(),
                             LockMode::None, current_),
                  "range position");
  }
  arrive(f.retrieve(File::Step::Next, index_, nullptr, Comparison::Equal, -1, LockMode::None, current_));
}

inline void RecordRange::arrive(int32_t status) {
  if (status == CORVANE_STATUS_END_OF_FILE || status == CORVANE_STATUS_KEY_VALUE_NOT_FOUND) {
    done_ = true;
    return;
  }
  if (status != 0) {
    done_ = true;
    throw Error(status, "range");
  }
  moves_ = file_->moves_;
  done_ = current_.position() == stop_;
}

inline BulkRange::BulkRange(File& file, Query query)
    : file_(&file),
      query_(std::move(query)),
      result_(detail::Allocated<Result>(CorvaneBulkRetrieveResultAllocate, "bulk result")) {}

inline BulkRange::iterator BulkRange::begin() {
  File& f = *file_;
  CorvaneFile* handle = f.handle();
  page_.clear();
  at_ = 0;
  done_ = false;
  resume_ = -1;
  lastStatus_ = 0;
  // Stand on the first record of the query key-only; the first page then
  // includes it.
  ++f.moves_;
  f.standsOn_ = -1;
  int32_t n;
  if (query_.from_) {
    const std::vector<uint8_t> key = f.key(query_.index_, *query_.from_);
    n = CorvaneFileRecordRetrieve(
        handle, query_.backwards_ ? CORVANE_COMPARISON_LESS_OR_EQUAL : CORVANE_COMPARISON_GREATER_OR_EQUAL,
        query_.index_, key.data(), detail::As32(key.size()), nullptr, 0, 0);
  } else if (query_.backwards_) {
    n = CorvaneFileRecordRetrieveLast(handle, query_.index_, nullptr, 0, 0);
  } else {
    n = CorvaneFileRecordRetrieveFirst(handle, query_.index_, nullptr, 0, 0);
  }
  const int32_t status = CorvaneFileGetLastStatusCode(handle);
  if (n < 0 && (status == CORVANE_STATUS_END_OF_FILE || status == CORVANE_STATUS_KEY_VALUE_NOT_FOUND)) {
    done_ = true;
    return end();
  }
  if (n < 0) {
    done_ = true;
    throw Error(status, "bulk start");
  }
  detail::Check(CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(query_.attributes(), 0), "bulk start");
  moves_ = f.moves_;
  fetch();
  return iterator(this);
}

inline void BulkRange::advance() {
  if (++at_ < page_.size()) return;
  if (lastStatus_ == CORVANE_STATUS_END_OF_FILE) {
    done_ = true;
    return;
  }
  fetch();
}

/* Fetches pages until one holds a record or the file ends. */
inline void BulkRange::fetch() {
  File& f = *file_;
  CorvaneFile* handle = f.handle();
  CorvaneBulkRetrieveAttributes* attributes = query_.attributes();
  for (;;) {
    page_.clear();
    at_ = 0;
    if (resume_ >= 0) {
      detail::Check(CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes, 1), "bulk page");
      if (f.moves_ != moves_) {
        // Another call moved the file: stand on the last record examined.
        uint8_t byte;
        const int32_t n = CorvaneFileRecordRetrieveByCursorPosition(handle, query_.index_, resume_, &byte, 1, 0);
        if (n < 0) {
          done_ = true;
          throw Error(CorvaneFileGetLastStatusCode(handle), "bulk position");
        }
      }
    }
    ++f.moves_;
    f.standsOn_ = -1;
    lastStatus_ = query_.backwards_ ? CorvaneFileBulkRetrievePrevious(handle, attributes, result_.get(), 0)
                                    : CorvaneFileBulkRetrieveNext(handle, attributes, result_.get(), 0);
    const bool more = lastStatus_ == 0 || lastStatus_ == 60;
    if (!more && lastStatus_ != CORVANE_STATUS_END_OF_FILE) {
      done_ = true;
      throw Error(lastStatus_, "bulk retrieve");
    }
    const int32_t count = CorvaneBulkRetrieveResultGetRecordCount(result_.get());
    page_.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t k = 1; k <= count; ++k) {
      const int32_t length = CorvaneBulkRetrieveResultGetRecordLength(result_.get(), k);
      if (length < 0) {
        done_ = true;
        throw Error(CorvaneBulkRetrieveResultGetLastStatusCode(result_.get()), "bulk record");
      }
      Record record(static_cast<size_t>(length));
      record.position_ = CorvaneBulkRetrieveResultGetRecordCursorPosition(result_.get(), k);
      if (length > 0) CorvaneBulkRetrieveResultGetRecord(result_.get(), k, record.data(), length);
      page_.push_back(std::move(record));
    }
    if (more) {
      const int64_t position = CorvaneFileGetCursorPosition(handle);
      if (position < 0) {
        done_ = true;
        throw Error(CorvaneFileGetLastStatusCode(handle), "bulk position");
      }
      resume_ = position;
    }
    moves_ = f.moves_;
    if (!page_.empty()) return;
    if (!more || (count == 0 && lastStatus_ == 0)) {
      // The end of the file, or a page that examined nothing.
      done_ = true;
      return;
    }
  }
}

}  // namespace corvane

#endif  // CORVANE_HPP
