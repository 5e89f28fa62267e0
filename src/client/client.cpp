// The client object, its getters, reset and stop.
#include "client/client.h"

#include "foundation/allocation.h"
#include "foundation/engine_call.h"
#include "protocol/byte_order.h"

using namespace corvane;

namespace {

// Both identifiers are kept in 16-bit fields of the identifier block, so 65535 is the largest
// value that survives the narrowing casts in CorvaneClientAllocate.
constexpr uint32_t kMaximumIdentifier = 65535;

// Reset and stop differ only in the operation number: the request carries the identifier block and
// no position block, data or key. The resulting status is returned without being written to
// lastStatusCode here.
CorvaneStatusCode SendClientRequest(CorvaneClient* client, int32_t operation) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  return InvokeEngine(operation, nullptr, nullptr, nullptr, nullptr, 0, client->identifierBlock);
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneClientAllocate(CorvaneClient** client, int32_t serviceAgentIdentifier,
                                        int32_t clientIdentifier) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  // The unsigned casts let one comparison refuse both ends of the range: -1 becomes 4294967295 and
  // fails just as 65536 does, while 0 and 65535 pass. Checking before the allocation means a
  // refusal has no object to release.
  if (static_cast<uint32_t>(serviceAgentIdentifier) > kMaximumIdentifier ||
      static_cast<uint32_t>(clientIdentifier) > kMaximumIdentifier) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  CorvaneStatusCode status = AllocateObject(client);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  StoreU16((*client)->identifierBlock, client_block::kServiceAgentIdentifier,
           static_cast<uint16_t>(serviceAgentIdentifier));
  StoreU16((*client)->identifierBlock, client_block::kClientIdentifier, static_cast<uint16_t>(clientIdentifier));
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode CorvaneClientFree(CorvaneClient* client) { return ReleaseObject(client); }

int32_t CorvaneClientGetServiceAgentIdentifier(const CorvaneClient* client) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  return LoadU16(client->identifierBlock, client_block::kServiceAgentIdentifier);
}

int32_t CorvaneClientGetClientIdentifier(const CorvaneClient* client) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  return LoadU16(client->identifierBlock, client_block::kClientIdentifier);
}

// This can be older than the result of the latest call, because many client requests return their
// status without storing it.
CorvaneStatusCode CorvaneClientGetLastStatusCode(const CorvaneClient* client) {
  return client == nullptr ? CORVANE_STATUS_INVALID_POINTER : client->lastStatusCode;
}

CorvaneStatusCode CorvaneClientReset(CorvaneClient* client) { return SendClientRequest(client, op::kReset); }

CorvaneStatusCode CorvaneClientStop(CorvaneClient* client) { return SendClientRequest(client, op::kStop); }

}  // extern "C"
