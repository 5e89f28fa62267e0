/*
 * Pairs calloc with free; do not mix with new or delete.
 */
#include "foundation/allocation.h"

#include <cstdlib>

namespace corvane {

void* AllocateZeroed(size_t size) { return std::calloc(1, size); }

void ReleaseBlock(void* block) { std::free(block); }

}  // namespace corvane
