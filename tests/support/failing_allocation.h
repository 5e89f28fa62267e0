// An allocator for the unit tests that can be told to fail, so that every
// allocation failure path (101, place set to null) can be reached.
#ifndef CORVANE_TESTS_FAILING_ALLOCATION_H
#define CORVANE_TESTS_FAILING_ALLOCATION_H

namespace corvane::testing {

// Makes the n-th allocation from now fail (1 = the next one). 0 disarms.
void FailAllocation(int n);

// Makes every allocation fail until disarmed with FailAllocation(0).
void FailAllAllocations();

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_FAILING_ALLOCATION_H
