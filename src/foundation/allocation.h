// Zero-filled heap blocks: the one way the library obtains and releases
// memory for its objects and working buffers.
#ifndef CORVANE_FOUNDATION_ALLOCATION_H
#define CORVANE_FOUNDATION_ALLOCATION_H

#include <cstddef>

#include "corvaneC.h"

namespace corvane {

// A zero-filled block of `size` bytes, or null when memory is exhausted.
void* AllocateZeroed(size_t size);

// Releases a block from AllocateZeroed; null is accepted.
void ReleaseBlock(void* block);

// Allocates a zero-filled object into *place: 2007 for a null place, 101
// (place set to null) when memory is exhausted, else 0. Objects are plain
// byte layouts, so zero-filled storage is a valid object.
template <typename T>
CorvaneStatusCode AllocateObject(T** place) {
  if (place == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  *place = static_cast<T*>(AllocateZeroed(sizeof(T)));
  return *place == nullptr ? CORVANE_STATUS_OUT_OF_MEMORY : CORVANE_STATUS_SUCCESS;
}

// The plain release routine: releases the block and answers 0, also for null.
inline CorvaneStatusCode ReleaseObject(void* object) {
  ReleaseBlock(object);
  return CORVANE_STATUS_SUCCESS;
}

}  // namespace corvane

#endif  // CORVANE_FOUNDATION_ALLOCATION_H
