// A handle's bulk state: the parsed descriptor of its last bulk retrieve and
// the addresses its last bulk create inserted, kept for reuse.
#ifndef CORVANE_ENGINE_BULK_STATE_H
#define CORVANE_ENGINE_BULK_STATE_H

#include <cstdint>
#include <vector>

#include "requests/extended_get.h"

namespace corvane::engine {

struct BulkState {
  ExtendedGetDescriptor descriptor;
  std::vector<uint32_t> insertedAddresses;
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_BULK_STATE_H
