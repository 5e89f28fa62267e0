/*
 * Checks what the bulk buffer objects have in common: how they are allocated and released, and how
 * the two result types report their record count and last status. A table of type-erased families
 * lets one loop put each object through the same sequence, while the getters are tested on results
 * whose fields are written directly.
 */
#include "bulk/buffer_object.h"

#include <gtest/gtest.h>

#include <functional>

#include "bulk/bulk_support.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using BufferObjectTest = EngineTest;

// Every bulk object: allocated zero-filled, 2007 for a null place, 101 with
// the place set to null when memory is exhausted, and its own rule for a
// null release.
struct Family {
  const char* name;
  std::function<CorvaneStatusCode(void**)> allocate;
  std::function<CorvaneStatusCode(void*)> release;
  // Kept per family because the answer differs: the create result accepts a null release with 0,
  // the other four give 2007.
  CorvaneStatusCode releaseNull;
};

// Hides the object type behind void pointers so that differently typed function pairs fit in one
// table. T is deduced from both functions, so a pair whose types do not match fails to compile.
template <typename T>
Family MakeFamily(const char* name, CorvaneStatusCode (*allocate)(T**), CorvaneStatusCode (*release)(T*),
                  CorvaneStatusCode releaseNull) {
  return {name, [allocate](void** place) { return allocate(reinterpret_cast<T**>(place)); },
          [release](void* object) { return release(static_cast<T*>(object)); }, releaseNull};
}

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      MakeFamily("filter", CorvaneFilterAllocate, CorvaneFilterFree, 2007),
      MakeFamily("attributes", CorvaneBulkRetrieveAttributesAllocate, CorvaneBulkRetrieveAttributesFree, 2007),
      MakeFamily("retrieve result", CorvaneBulkRetrieveResultAllocate, CorvaneBulkRetrieveResultFree, 2007),
      MakeFamily("payload", CorvaneBulkCreatePayloadAllocate, CorvaneBulkCreatePayloadFree, 2007),
      MakeFamily("create result", CorvaneBulkCreateResultAllocate, CorvaneBulkCreateResultFree, 0),
  };
  return families;
}

TEST_F(BufferObjectTest, AllocationAndReleaseFollowTheSharedRules) {
  for (const Family& f : Families()) {
    EXPECT_EQ(f.allocate(nullptr), 2007) << f.name;
    // Starts as a non-null value, so the null check below proves that the failed allocation wrote
    // to the place.
    void* object = reinterpret_cast<void*>(1);
    FailAllocation(1);
    EXPECT_EQ(f.allocate(&object), 101) << f.name;
    EXPECT_EQ(object, nullptr) << f.name;
    // Succeeds without resetting the hook: FailAllocation(1) spoils a single allocation only.
    ASSERT_EQ(f.allocate(&object), 0) << f.name;
    ASSERT_NE(object, nullptr) << f.name;
    EXPECT_EQ(static_cast<BufferObject*>(object)->lastStatusCode, 0) << f.name;
    EXPECT_EQ(f.release(object), 0) << f.name;
    EXPECT_EQ(f.release(nullptr), f.releaseNull) << f.name;
  }
}

TEST_F(BufferObjectTest, ResultGettersReadTheSharedFields) {
  RetrieveResultPtr retrieve = NewRetrieveResult();
  CreateResultPtr create = NewCreateResult();
  // Both counts lie above 32767, so a signed 16-bit read would show: 65535 would come back as -1,
  // the null answer, and 40000 as -25536.
  StoreU16(retrieve->buffer, 0, 65535);
  StoreU16(create->buffer, 0, 40000);
  retrieve->lastStatusCode = 22;
  create->lastStatusCode = 2002;
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCount(retrieve.get()), 65535);
  EXPECT_EQ(CorvaneBulkCreateResultGetRecordCount(create.get()), 40000);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetLastStatusCode(retrieve.get()), 22);
  EXPECT_EQ(CorvaneBulkCreateResultGetLastStatusCode(create.get()), 2002);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCount(nullptr), -1);
  EXPECT_EQ(CorvaneBulkCreateResultGetRecordCount(nullptr), -1);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetLastStatusCode(nullptr), 2007);
  EXPECT_EQ(CorvaneBulkCreateResultGetLastStatusCode(nullptr), 2007);
}

}  // namespace
}  // namespace corvane::testing
