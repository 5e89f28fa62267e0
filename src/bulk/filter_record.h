// Access to a filter record (layout in engine_formats.h) shared by filters,
// the bulk-retrieve attributes that hold copies of them, and the descriptor
// builder that serialises them.
#ifndef CORVANE_BULK_FILTER_RECORD_H
#define CORVANE_BULK_FILTER_RECORD_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/allocation.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"

namespace corvane {

// The comparison constant a record holds, or null when it holds none.
inline uint8_t* FilterConstant(const uint8_t* record) {
  return static_cast<uint8_t*>(LoadPointer(record, filter_record::kConstant));
}

inline uint16_t FilterConstantLength(const uint8_t* record) { return LoadU16(record, filter_record::kConstantLength); }

// A fresh zero-filled block holding a copy of `length` bytes, or null when
// memory is exhausted. The block has at least one byte, so a record that
// holds a constant (even an empty one) never has a null constant pointer:
// null always means "no constant".
inline uint8_t* CopyConstant(const void* bytes, size_t length) {
  auto* block = static_cast<uint8_t*>(AllocateZeroed(std::max<size_t>(length, 1)));
  if (block != nullptr && length != 0) std::memcpy(block, bytes, length);
  return block;
}

}  // namespace corvane

#endif  // CORVANE_BULK_FILTER_RECORD_H
