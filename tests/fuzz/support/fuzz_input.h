// What every fuzz target shares: exact-size buffers with guard bytes, and a
// reader that carves a fuzzer's input into parameters and byte runs.
//
// A parser must never read or write past the length it is given, so every
// buffer a target hands to the code under test is a heap block of exactly
// that length. Under AddressSanitizer the first byte past the end is already
// a reported fault; the guard bytes behind the block are also poisoned there,
// and checked when the block goes away, so a write past the end shows in a
// build without the sanitizer too (the corpus replay of the normal build).
#ifndef CORVANE_TESTS_FUZZ_FUZZ_INPUT_H
#define CORVANE_TESTS_FUZZ_FUZZ_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_FUZZ_ASAN 1
#endif

#if defined(CORVANE_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace corvane::fuzz {

// Stops the run with a message: the fuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// A heap block of exactly `size` usable bytes (never a null pointer, even
// for 0 bytes), then guard bytes that nothing may touch.
class ExactBuffer {
 public:
  static constexpr size_t kGuardSize = 32;
  static constexpr uint8_t kGuardByte = 0xA5;

  explicit ExactBuffer(size_t size, uint8_t fill = 0) : size_(size), block_(new uint8_t[size + kGuardSize]) {
    std::memset(block_.get(), fill, size_);
    std::memset(block_.get() + size_, kGuardByte, kGuardSize);
    Poison();
  }
  ExactBuffer(const uint8_t* bytes, size_t size) : ExactBuffer(size) {
    if (size != 0) std::memcpy(block_.get(), bytes, size);
  }
  ~ExactBuffer() { Check(GuardIntact(), "a write past the end of a buffer"); }
  ExactBuffer(const ExactBuffer&) = delete;
  ExactBuffer& operator=(const ExactBuffer&) = delete;

  uint8_t* data() { return block_.get(); }
  const uint8_t* data() const { return block_.get(); }
  size_t size() const { return size_; }

  bool GuardIntact() const {
    Unpoison();
    bool intact = true;
    for (size_t i = 0; i < kGuardSize; ++i) intact = intact && block_[size_ + i] == kGuardByte;
    Poison();
    return intact;
  }

 private:
  void Poison() const {
#if defined(CORVANE_FUZZ_ASAN)
    ASAN_POISON_MEMORY_REGION(block_.get() + size_, kGuardSize);
#endif
  }
  void Unpoison() const {
#if defined(CORVANE_FUZZ_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(block_.get() + size_, kGuardSize);
#endif
  }

  size_t size_;
  std::unique_ptr<uint8_t[]> block_;
};

// Reads a fuzzer's input front to back. Past its end every number reads as
// 0 and every run as empty, so any input, however short, is a usable one.
// Numbers are little-endian, like every engine format.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t U8() { return static_cast<uint8_t>(Number(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Number(4)); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }

  // The next `count` bytes (fewer at the end of the input).
  std::vector<uint8_t> Bytes(size_t count) {
    const size_t taken = std::min(count, Left());
    std::vector<uint8_t> out(data_ + at_, data_ + at_ + taken);
    at_ += taken;
    return out;
  }
  // A run of bytes preceded by its 16-bit length.
  std::vector<uint8_t> Run16() { return Bytes(U16()); }
  std::vector<uint8_t> Run8() { return Bytes(U8()); }
  std::vector<uint8_t> Rest() { return Bytes(Left()); }

  size_t Left() const { return size_ - at_; }
  bool AtEnd() const { return at_ == size_; }

 private:
  uint64_t Number(size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width && at_ < size_; ++i) value |= uint64_t{data_[at_++]} << (8 * i);
    return value;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace corvane::fuzz

#endif  // CORVANE_TESTS_FUZZ_FUZZ_INPUT_H
