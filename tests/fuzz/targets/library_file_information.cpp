// The file information object as the library reads it: one
// CorvaneFileGetInformation (a stat request and eight extended-stat
// requests) answered with replies the input spells, then read through every
// public accessor of the object, the name and segment accessors with
// buffers of exactly the size they are given, and every key segment the
// stat reply yields read through the key segment getters.
//
// Input: nine replies, in the order the library asks (stat, then the
// extended stats), each a 16-bit status and its bytes (a 16-bit count, then
// the bytes); after the stat reply an 8-bit count and the bytes of its key
// buffer. Then a 16-bit buffer size for the names and a 16-bit segment file
// number. A reply with a status other than 0 ends the requests, as it ends
// them in the library.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvaneC.h"
#include "support/fuzz_input.h"
#include "support/reply_accessors.h"
#include "support/reply_engine.h"

namespace {

using namespace corvane;
using namespace corvane::fuzz;

constexpr int kRequests = 9;
// More key segments than any file has: the walk must end on its own.
constexpr int32_t kMostSegments = 512;

void ReadNames(CorvaneFileInformation* information, int16_t size, int16_t segmentFile) {
  const ReplyAccessors& accessors = AllReplyAccessors();
  // A negative size comes with a buffer of one byte.
  ExactBuffer buffer(size < 0 ? 1 : static_cast<size_t>(size));
  char* text = reinterpret_cast<char*>(buffer.data());
  for (auto name : accessors.informationNames) name(information, text, size);
  for (int32_t number : {int32_t{segmentFile}, 0, 1, 2, -1}) {
    CorvaneFileInformationGetSegmentFileName(information, number, text, size);
  }
}

void ReadKeySegments(CorvaneFileInformation* information) {
  const ReplyAccessors& accessors = AllReplyAccessors();
  CorvaneKeySegment* segment = nullptr;
  Check(CorvaneKeySegmentAllocate(&segment) == 0, "no key segment");
  CorvaneFileInformationGetKeySegment(information, segment, 0);
  const int32_t indexes = CorvaneFileInformationGetIndexCount(information);
  for (int32_t number = 1; number <= kMostSegments; ++number) {
    if (CorvaneFileInformationGetKeySegment(information, segment, number) != CORVANE_STATUS_SUCCESS) break;
    Check(indexes > 0, "a key segment was found in a file of no indexes");
    for (auto read : accessors.segmentReads) read(segment);
    for (auto lookup : accessors.segmentLookups) lookup(segment);
  }
  CorvaneKeySegmentFree(segment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LibrarySession session;
  CorvaneFileInformation* information = nullptr;
  Check(CorvaneFileInformationAllocate(&information) == 0, "no file information");
  FuzzInput input(data, size);
  for (int i = 0; i < kRequests; ++i) {
    FuzzReply reply;
    reply.status = input.U16();
    reply.data = input.Run16();
    if (i == 0) reply.key = input.Run8();
    PlayReply(std::move(reply));
  }
  const int16_t nameSize = input.I16();
  const int16_t segmentFile = input.I16();
  CorvaneFileGetInformation(session.file(), information);

  const ReplyAccessors& accessors = AllReplyAccessors();
  for (auto read : accessors.informationReads) {
    read(information);
    read(nullptr);
  }
  for (auto lookup : accessors.informationLookups) {
    if (lookup(information) == CORVANE_NO_VALUE) {
      Check(CorvaneFileInformationGetLastStatusCode(information) == CORVANE_STATUS_INVALID_OPTION,
            "a value without a name stored nothing");
    }
    lookup(nullptr);
  }
  ReadNames(information, nameSize, segmentFile);
  ReadKeySegments(information);
  CorvaneFileInformationFree(information);
  return 0;
}
