// The engine encodes a key on every lookup and compares field values for every
// record a filter reads: neither may allocate. The global allocation
// functions are replaced here to count what happens while a test watches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "engine_harness.h"
#include "key_values.h"
#include "keys/key_encoding.h"
#include "keys/value_compare.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "requests/chunk_request.h"
#include "requests/extended_get.h"
#include "requests/extended_insert.h"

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

// Bulk retrieve tests every record it reads and writes each one it keeps;
// chunk and insert requests are served in place. Once a request has been
// parsed (into objects that already have room), none of that allocates.
TEST(AllocationFree, ServingBulkAndChunkRequestsAllocatesNothing) {
  // One term (a 4-byte integer at offset 0 greater than 10), one field.
  Bytes descriptor = {27, 0, 'U', 'C', 0, 0, 1, 0, 1, 4, 0, 0, 0, 2, 0, 10, 0, 0, 0, 100, 0, 1, 0, 4, 0, 0, 0};
  ExtendedGetDescriptor get;
  ASSERT_EQ(ParseExtendedGet(descriptor.data(), 27, get), 0);
  Bytes reply(kEngineBufferSize);
  Bytes record(64, 0);

  Bytes retrieval(12 + 16, 0);
  StoreU32(retrieval.data(), chunk::kRetrieveSubfunction, chunk::kSubfunctionDataInBuffer);
  StoreU32(retrieval.data(), chunk::kRetrieveCount, 1);
  StoreU32(retrieval.data(), 12 + chunk::kEntryLength, 32);
  ChunkRetrieval chunks;
  ASSERT_EQ(ParseChunkRetrieval(retrieval.data(), 28, chunks), 0);
  const std::string longRecord(1000, 'x');

  Bytes insert = {2, 0, 1, 0, 'a', 2, 0, 'b', 'c'};
  Bytes insertReply(64);

  int allocations = -1;
  int passed = 0;
  int kept = 0;
  uint32_t delivered = 0;
  int inserted = 0;
  {
    AllocationWatch watch;
    ASSERT_EQ(ParseExtendedGet(descriptor.data(), 27, get), 0);  // reused: no new room
    ExtendedGetReplyWriter writer(reply.data(), reply.size());
    for (uint32_t i = 0; i < 1000; ++i) {
      StoreU32(record.data(), 0, i % 20);
      if (RecordPasses(get, record.data(), record.size())) {
        ++passed;
        writer.Add(get, i, record.data(), record.size());
      }
    }
    kept = writer.count();
    ChunkPlace place;
    ASSERT_EQ(ParseChunkRetrieval(retrieval.data(), 28, chunks), 0);
    ReadChunks(longRecord, chunks, place, reply.data(), reply.size(), delivered);

    ExtendedInsertRequest request;
    ASSERT_EQ(ParseExtendedInsert(insert.data(), static_cast<uint32_t>(insert.size()), request), 0);
    InsertRecordReader reader(request);
    InsertReplyWriter positions(insertReply.data(), insertReply.size());
    RequestRecord one;
    while (reader.Next(one)) inserted += positions.Add(one.length) ? 1 : 0;
    allocations = watch.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(passed, 450);
  EXPECT_EQ(kept, 450);
  EXPECT_EQ(reply[0], 'x');  // the chunk's bytes over the bulk reply
  EXPECT_EQ(delivered, 32u);
  EXPECT_EQ(inserted, 2);
}

}  // namespace
}  // namespace corvane::engine::test

namespace engine_test {
namespace {

using corvane::engine::test::AllocationWatch;

// Once a handle has retrieved along an index, further retrievals through
// EngineEntry reuse its read transaction, cursors and buffers: none
// allocates, whether the snapshot is kept or renewed after a commit.
TEST_F(Engine, RetrievalsThroughEngineEntryAllocateNothing) {
  namespace op = corvane::op;
  ASSERT_EQ(Create(Path("r.dat"), CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  File file;
  ASSERT_EQ(Open(file, Path("r.dat")), 0);
  for (int32_t n = 1; n <= 200; ++n) ASSERT_EQ(Insert(file, Record(n, "r")), 0);
  uint8_t record[64];
  uint8_t key[255] = {};
  auto get = [&](int32_t operation) {
    uint32_t length = sizeof record;
    return Call(operation, file.position, record, &length, key, 0, file.client);
  };
  ASSERT_EQ(get(op::kGetFirst), 0);  // opens the read transaction and cursor
  int allocations = -1;
  int found = 0;
  {
    AllocationWatch watch;
    for (int round = 0; round < 2; ++round) {
      for (int32_t status = get(op::kGetFirst); status == 0; status = get(op::kGetNext)) ++found;
      for (int32_t n = 1; n <= 200; n += 7) {
        corvane::StoreU32(key, 0, static_cast<uint32_t>(n));
        found += get(op::kGetEqual) == 0;
      }
      if (round == 0) {  // a commit, not watched: the next round renews the snapshot
        const int before = watch.count();
        gWatching = false;
        Bytes extra = Record(1000, "x");
        uint32_t length = static_cast<uint32_t>(extra.size());
        ASSERT_EQ(Call(op::kInsert, file.position, extra.data(), &length, key, -1, file.client), 0);
        gAllocations = before;
        gWatching = true;
      }
    }
    allocations = watch.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(found, 200 + 29 + 201 + 29);
}

}  // namespace
}  // namespace engine_test
