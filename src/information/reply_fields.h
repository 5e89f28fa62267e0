// Reading the engine replies that a file information object holds.
//
// Every accessor reads one field of one reply. A field is named by the reply
// member and its offset, and each read is checked against that reply's size
// when the library is compiled, so no fixed-place accessor can read outside
// its reply whatever the engine wrote there. Fields whose place depends on
// lengths found in a reply (segment file names, security names, key
// specifications) are located by walks that check every step at run time.
#ifndef CORVANE_INFORMATION_REPLY_FIELDS_H
#define CORVANE_INFORMATION_REPLY_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "corvaneC.h"
#include "information/file_information.h"
#include "protocol/byte_order.h"

namespace corvane {

// The size in bytes of the reply that a member pointer names.
template <typename Array>
constexpr size_t ReplySize(Array CorvaneFileInformation::*) {
  return sizeof(Array);
}

// The little-endian field of type T (uint8_t, uint16_t, uint32_t or int32_t)
// at Offset of a reply.
template <auto Reply, size_t Offset, typename T>
T LoadReplyField(const CorvaneFileInformation& information) {
  static_assert(Offset + sizeof(T) <= ReplySize(Reply), "field lies outside its reply");
  const uint8_t* reply = information.*Reply;
  if constexpr (sizeof(T) == 1) {
    return LoadU8(reply, Offset);
  } else if constexpr (sizeof(T) == 2) {
    return LoadU16(reply, Offset);
  } else {
    static_assert(sizeof(T) == 4, "fields are 1, 2 or 4 bytes wide");
    return static_cast<T>(LoadU32(reply, Offset));
  }
}

// A number accessor: the field converted to Result, so unsigned fields are
// widened with zeros and 32-bit fields are returned as they are; NullResult
// for a null object.
template <auto Reply, size_t Offset, typename T, typename Result = int32_t, Result NullResult = -1>
Result ReadNumber(const CorvaneFileInformation* information) {
  if (information == nullptr) return NullResult;
  return static_cast<Result>(LoadReplyField<Reply, Offset, T>(*information));
}

// An index number read unchecked from a reply; -7 for a null object.
template <auto Reply, size_t Offset, typename T>
CorvaneIndex ReadIndex(const CorvaneFileInformation* information) {
  return ReadNumber<Reply, Offset, T, CorvaneIndex, CORVANE_NO_VALUE>(information);
}

// A 32-bit cursor position widened with zeros; a 64-bit -1 for a null object.
template <auto Reply, size_t Offset>
int64_t ReadCursorPosition(const CorvaneFileInformation* information) {
  return ReadNumber<Reply, Offset, uint32_t, int64_t, -1>(information);
}

// A flag accessor: 1 when any bit of Mask is set in the field, else 0; -1 for
// a null object.
template <auto Reply, size_t Offset, typename T, T Mask>
int32_t ReadFlag(const CorvaneFileInformation* information) {
  if (information == nullptr) return -1;
  return (LoadReplyField<Reply, Offset, T>(*information) & Mask) != 0 ? 1 : 0;
}

// One engine pattern of an enumeration value.
struct EnginePattern {
  uint32_t engineValue;
  int32_t value;
};

inline CorvaneStatusCode StoreStatus(CorvaneFileInformation* information, CorvaneStatusCode status) {
  information->lastStatusCode = status;
  return status;
}

// The enumeration value whose pattern is `engineValue`. A pattern that no
// value has stores 2002 in the object and gives -7; a match stores nothing.
int32_t MatchPattern(CorvaneFileInformation* information, uint32_t engineValue,
                     std::span<const EnginePattern> patterns);

// An enumeration accessor: the field masked with Mask, looked up in
// `patterns`; -7 for a null object.
template <auto Reply, size_t Offset, typename T, T Mask = static_cast<T>(~T{})>
int32_t ReadEnumeration(CorvaneFileInformation* information, std::span<const EnginePattern> patterns) {
  if (information == nullptr) return CORVANE_NO_VALUE;
  return MatchPattern(information, LoadReplyField<Reply, Offset, T>(*information) & Mask, patterns);
}

// Copies a name of `length` bytes out of a reply into the caller's buffer of
// `size` bytes, the way the engine's fixed text fields are read: the bytes up
// to the name's first NUL, the rest of the `length` bytes filled with NUL,
// then a NUL at position `terminator`. Other bytes of the buffer are left as
// they were. A size below the length, or a terminator outside the buffer,
// gives 2002 with the buffer untouched, so nothing is ever written past
// `size`. The outcome is stored in the object. The caller has checked that
// the name lies inside its reply and that the buffer is not null.
CorvaneStatusCode CopyReplyName(CorvaneFileInformation* information, const uint8_t* name, size_t length, char* buffer,
                                int32_t size, int64_t terminator);

}  // namespace corvane

#endif  // CORVANE_INFORMATION_REPLY_FIELDS_H
