// The engine encodes a key on every lookup and compares field values for every
// record a filter reads: neither may allocate. The global allocation
// functions are replaced here to count what happens while a test watches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "foundation/engine_formats.h"
#include "key_encoding.h"
#include "key_values.h"
#include "value_compare.h"

namespace {
std::atomic<bool> gWatching{false};
std::atomic<int> gAllocations{0};

void* CountedAllocate(std::size_t size) {
  if (gWatching.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace corvane::engine::test {
namespace {

namespace t = corvane::key_type;

// Counts the allocations made while it is alive.
class AllocationWatch {
 public:
  AllocationWatch() {
    gAllocations = 0;
    gWatching = true;
  }
  ~AllocationWatch() { gWatching = false; }
  int count() const { return gAllocations.load(); }
};

TEST(AllocationFree, EncodingIntoAReservedKeyAllocatesNothing) {
  const SegmentSpec segments[] = {
      Segment(t::kChar, 200, key_spec::kFlagCaseInsensitive),
      Segment(t::kZString, 40),
      Segment(t::kDecimal, 8, key_spec::kFlagDescending),
      Segment(t::kFloat, 8),
      Segment(t::kNumeric, 9),
      Segment(t::kWZString, 30),
  };
  const Bytes value(200, '7');
  std::string key;
  key.reserve(512);
  int allocations = -1;
  {
    AllocationWatch watch;
    for (const SegmentSpec& segment : segments) {
      EncodeSegmentValue(segment, value.data(), nullptr, key);
    }
    allocations = watch.count();
  }
  EXPECT_EQ(allocations, 0);
  size_t width = 0;
  for (const SegmentSpec& segment : segments) width += EncodedSegmentWidth(segment);
  EXPECT_EQ(key.size(), width);
}

TEST(AllocationFree, ComparingLongFieldsAllocatesNothing) {
  const Bytes a(61440, 'a');
  Bytes b = a;
  b.back() = 'b';
  int allocations = -1;
  int less = 0;
  int equal = 1;
  bool like = false;
  {
    AllocationWatch watch;
    less = CompareFieldValues(t::kChar, a.data(), b.data(), 61440, true, nullptr);
    equal = CompareFieldValues(t::kZString, a.data(), a.data(), 61440, false, nullptr);
    like = LikeMatches(a.data(), 61440, reinterpret_cast<const uint8_t*>("a%a"), 3, false);
    allocations = watch.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_LT(less, 0);
  EXPECT_EQ(equal, 0);
  EXPECT_TRUE(like);
}

}  // namespace
}  // namespace corvane::engine::test
