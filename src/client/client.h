// The client object: the 16-byte identifier block sent with every request,
// followed by the client's last status code. The block is the object's first
// member, so the client's address is the identifier block handed to the
// engine.
#ifndef CORVANE_CLIENT_CLIENT_H
#define CORVANE_CLIENT_CLIENT_H

#include <cstdint>

#include "corvaneC.h"
#include "protocol/engine_formats.h"

struct CorvaneClient {
  uint8_t identifierBlock[corvane::client_block::kSize];
  int32_t lastStatusCode;
};

#endif  // CORVANE_CLIENT_CLIENT_H
