// The bulk-retrieve result as the library reads it: two bulk retrieves
// answered with replies the input spells, each walked through the public
// accessors. Whatever counts and lengths a reply holds, no accessor reads
// outside the result, a record is copied only into a buffer that holds it,
// and the accessors agree with one another.
//
// Input, for each of the two retrieves: a 16-bit status, four scripted
// looks (a 16-bit record number, a 16-bit buffer size), then the reply bytes
// (a 16-bit count, then the bytes) for the first retrieve and the rest of
// the input for the second. Two scripted looks come before a walk over
// every record, two after it, so the walk's memory of where it stopped is
// met from either side and across retrieves.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvaneC.h"
#include "support/fuzz_input.h"
#include "support/reply_engine.h"

namespace {

using namespace corvane;
using namespace corvane::fuzz;

struct Look {
  int16_t number;
  uint16_t size;
};

void LookAt(CorvaneBulkRetrieveResult* result, int32_t number, size_t size) {
  const int32_t length = CorvaneBulkRetrieveResultGetRecordLength(result, number);
  const int64_t position = CorvaneBulkRetrieveResultGetRecordCursorPosition(result, number);
  Check((length < 0) == (position < 0), "a record has a length but no position, or a position but no length");
  ExactBuffer buffer(size);
  const int32_t copied = CorvaneBulkRetrieveResultGetRecord(result, number, buffer.data(), static_cast<int32_t>(size));
  if (copied >= 0) Check(copied == length && static_cast<size_t>(copied) <= size, "a record copied is not the record");
  if (length >= 0 && static_cast<size_t>(length) <= size && copied < 0) {
    Check(CorvaneBulkRetrieveResultGetLastStatusCode(result) == CORVANE_STATUS_DATA_LENGTH_ERROR,
          "a record that fits its buffer was refused without reaching past the result");
  }
}

void Walk(CorvaneBulkRetrieveResult* result) {
  const int32_t count = CorvaneBulkRetrieveResultGetRecordCount(result);
  Check(count >= 0 && count <= 0xFFFF, "a record count outside a 16-bit count");
  for (int32_t number = 1; number <= count; ++number) {
    const int32_t length = CorvaneBulkRetrieveResultGetRecordLength(result, number);
    if (length < 0) {
      // Past the result: every later record is too.
      Check(CorvaneBulkRetrieveResultGetRecordLength(result, count) < 0, "a walk past the result came back in");
      return;
    }
    LookAt(result, number, static_cast<size_t>(length));
  }
  Check(CorvaneBulkRetrieveResultGetRecordLength(result, count + 1) < 0, "a record beyond the count was found");
}

void Retrieve(LibrarySession& session, FuzzInput& input, bool last, CorvaneBulkRetrieveAttributes* attributes,
              CorvaneBulkRetrieveResult* result) {
  FuzzReply reply;
  reply.status = input.U16();
  Look looks[4];
  for (Look& look : looks) look = Look{input.I16(), input.U16()};
  reply.data = last ? input.Rest() : input.Run16();
  PlayReply(std::move(reply));
  if (last) {
    CorvaneFileBulkRetrievePrevious(session.file(), attributes, result, CORVANE_LOCK_MODE_NONE);
  } else {
    CorvaneFileBulkRetrieveNext(session.file(), attributes, result, CORVANE_LOCK_MODE_NONE);
  }
  LookAt(result, looks[0].number, looks[0].size);
  LookAt(result, looks[1].number, looks[1].size);
  Walk(result);
  LookAt(result, looks[2].number, looks[2].size);
  LookAt(result, looks[3].number, looks[3].size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LibrarySession session;
  CorvaneBulkRetrieveAttributes* attributes = nullptr;
  CorvaneBulkRetrieveResult* result = nullptr;
  Check(CorvaneBulkRetrieveAttributesAllocate(&attributes) == 0 && CorvaneBulkRetrieveResultAllocate(&result) == 0,
        "no attributes or result");
  CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes, 100);
  FuzzInput input(data, size);
  Retrieve(session, input, false, attributes, result);
  Retrieve(session, input, true, attributes, result);
  CorvaneBulkRetrieveResultFree(result);
  CorvaneBulkRetrieveAttributesFree(attributes);
  return 0;
}
