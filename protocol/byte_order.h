// Little-endian load and store helpers.
//
// Every engine format is a little-endian byte layout. These helpers are the
// only way the library and the engine read or write multi-byte fields in a
// buffer: no packed struct is ever cast over engine bytes, so alignment and
// host byte order never matter.
#ifndef CORVANE_FOUNDATION_BYTE_ORDER_H
#define CORVANE_FOUNDATION_BYTE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvane {

inline uint8_t LoadU8(const void* base, size_t offset) { return static_cast<const uint8_t*>(base)[offset]; }

inline uint16_t LoadU16(const void* base, size_t offset) {
  const uint8_t* p = static_cast<const uint8_t*>(base) + offset;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadU32(const void* base, size_t offset) {
  const uint8_t* p = static_cast<const uint8_t*>(base) + offset;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t LoadU64(const void* base, size_t offset) {
  return static_cast<uint64_t>(LoadU32(base, offset)) | (static_cast<uint64_t>(LoadU32(base, offset + 4)) << 32);
}

inline int32_t LoadI32(const void* base, size_t offset) { return static_cast<int32_t>(LoadU32(base, offset)); }

inline void StoreU8(void* base, size_t offset, uint8_t value) { static_cast<uint8_t*>(base)[offset] = value; }

inline void StoreU16(void* base, size_t offset, uint16_t value) {
  uint8_t* p = static_cast<uint8_t*>(base) + offset;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreU32(void* base, size_t offset, uint32_t value) {
  uint8_t* p = static_cast<uint8_t*>(base) + offset;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

inline void StoreU64(void* base, size_t offset, uint64_t value) {
  StoreU32(base, offset, static_cast<uint32_t>(value));
  StoreU32(base, offset + 4, static_cast<uint32_t>(value >> 32));
}

inline void StoreI32(void* base, size_t offset, int32_t value) { StoreU32(base, offset, static_cast<uint32_t>(value)); }

// Pointers travel in engine formats as full 8-byte little-endian values.
inline void StorePointer(void* base, size_t offset, const void* pointer) {
  StoreU64(base, offset, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
}

inline void* LoadPointer(const void* base, size_t offset) {
  // The caller's pointer travels as a 64-bit number in the request bytes.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(LoadU64(base, offset)));  // NOLINT(performance-no-int-to-ptr)
}

// Sets and clears bits of a 16-bit little-endian flag word in place.
inline void UpdateFlags16(void* base, size_t offset, uint16_t set, uint16_t clear) {
  uint16_t flags = LoadU16(base, offset);
  flags = static_cast<uint16_t>((flags & ~clear) | set);
  StoreU16(base, offset, flags);
}

// Big-endian forms, for the wire formats of a database server (PostgreSQL's
// binary parameters and results are in network byte order).
inline uint32_t LoadU32BigEndian(const void* base, size_t offset) {
  const uint8_t* p = static_cast<const uint8_t*>(base) + offset;
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline uint64_t LoadU64BigEndian(const void* base, size_t offset) {
  return (static_cast<uint64_t>(LoadU32BigEndian(base, offset)) << 32) | LoadU32BigEndian(base, offset + 4);
}

inline void StoreU32BigEndian(void* base, size_t offset, uint32_t value) {
  uint8_t* p = static_cast<uint8_t*>(base) + offset;
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

inline void StoreU64BigEndian(void* base, size_t offset, uint64_t value) {
  StoreU32BigEndian(base, offset, static_cast<uint32_t>(value >> 32));
  StoreU32BigEndian(base, offset + 4, static_cast<uint32_t>(value));
}

}  // namespace corvane

#endif  // CORVANE_FOUNDATION_BYTE_ORDER_H
