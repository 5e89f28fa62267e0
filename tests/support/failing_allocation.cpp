/*
 * Implements zeroed allocation over calloc, with shared state that decides which calls return
 * null.
 */
#include "support/failing_allocation.h"

#include <cstdlib>

#include "foundation/allocation.h"

namespace corvane::testing {
namespace {
int countdown = 0;
bool failAll = false;
}  // namespace

void FailAllocation(int n) {
  countdown = n;
  failAll = false;
}

void FailAllAllocations() { failAll = true; }

}  // namespace corvane::testing

namespace corvane {

void* AllocateZeroed(size_t size) {
  using namespace corvane::testing;
  if (failAll) return nullptr;
  // From 2, the first call leaves 1 and succeeds, the second reaches 0 and fails; later calls
  // succeed.
  if (countdown > 0 && --countdown == 0) return nullptr;
  return std::calloc(1, size);
}

void ReleaseBlock(void* block) { std::free(block); }

}  // namespace corvane
