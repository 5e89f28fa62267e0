// Little-endian byte builders for the request tests: requests are assembled
// field by field, in the layouts the library writes, and handed to the parsers
// in buffers of exactly their length, so the sanitizer build catches any read
// past the end.
#ifndef CORVANE_ENGINE_TESTS_REQUEST_BYTES_H
#define CORVANE_ENGINE_TESTS_REQUEST_BYTES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/byte_order.h"

namespace corvane::engine::test {

using ByteVector = std::vector<uint8_t>;

class ByteWriter {
 public:
  ByteWriter& U8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  ByteWriter& U16(uint16_t value) {
    bytes_.resize(bytes_.size() + 2);
    StoreU16(bytes_.data(), bytes_.size() - 2, value);
    return *this;
  }
  ByteWriter& U32(uint32_t value) {
    bytes_.resize(bytes_.size() + 4);
    StoreU32(bytes_.data(), bytes_.size() - 4, value);
    return *this;
  }
  ByteWriter& U64(uint64_t value) {
    bytes_.resize(bytes_.size() + 8);
    StoreU64(bytes_.data(), bytes_.size() - 8, value);
    return *this;
  }
  ByteWriter& Bytes(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
    return *this;
  }
  ByteWriter& Text(const std::string& text) { return Bytes(text.data(), text.size()); }
  ByteWriter& Zeros(size_t count) {
    bytes_.resize(bytes_.size() + count);
    return *this;
  }

  size_t size() const { return bytes_.size(); }
  ByteVector& bytes() { return bytes_; }
  const ByteVector& bytes() const { return bytes_; }

 private:
  ByteVector bytes_;
};

inline uint64_t AddressOf(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

// The first `length` bytes of `bytes`, in a buffer of exactly that size.
inline ByteVector Prefix(const ByteVector& bytes, size_t length) {
  return ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace corvane::engine::test

#endif  // CORVANE_ENGINE_TESTS_REQUEST_BYTES_H
