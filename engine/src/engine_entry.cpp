// Placeholder engine: answers every request with status 1 ("Invalid function")
// until the record manager is in place.
#include "enginelink.h"

extern "C" int32_t EngineEntry(int32_t, void*, void*, uint32_t*, void*, int32_t, int32_t, void*) {
  return 1;
}
