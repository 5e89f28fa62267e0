// The version object as the library reads it: a version request, for the
// client or through a file, answered with a reply the input spells, then
// read through every public getter of the object.
//
// Input: a form byte (bit 0: through the file), a 16-bit status, then the
// reply bytes (the rest of the input; the engine is offered the whole
// object).
#include <cstddef>
#include <cstdint>

#include "corvaneC.h"
#include "support/fuzz_input.h"
#include "support/reply_accessors.h"
#include "support/reply_engine.h"

using namespace corvane;
using namespace corvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LibrarySession session;
  CorvaneVersion* version = nullptr;
  Check(CorvaneVersionAllocate(&version) == 0, "no version object");
  FuzzInput input(data, size);
  const bool throughFile = (input.U8() & 1) != 0;
  FuzzReply reply;
  reply.status = input.U16();
  reply.data = input.Rest();
  PlayReply(std::move(reply));
  CorvaneClientGetVersion(session.client(), version, throughFile ? session.file() : nullptr);

  const ReplyAccessors& accessors = AllReplyAccessors();
  for (auto read : accessors.versionReads) {
    read(version);
    read(nullptr);
  }
  for (auto lookup : accessors.versionLookups) {
    if (lookup(version) == CORVANE_NO_VALUE) {
      Check(CorvaneVersionGetLastStatusCode(version) == CORVANE_STATUS_INVALID_OPTION,
            "a type code without a type stored nothing");
    }
    Check(lookup(nullptr) == CORVANE_NO_VALUE, "a type was read from no object");
  }
  CorvaneVersionFree(version);
  return 0;
}
