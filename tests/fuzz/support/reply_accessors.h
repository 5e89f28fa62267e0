// Every public accessor that reads an engine reply (the file information,
// key segment and version getters), gathered by calling form from the list
// that tests/fuzz/list_accessors.cmake writes out of the public header.
// Numbers and enumerations come back widened to 64 bits, so one table holds
// the getters of each object whatever type each returns.
#ifndef CORVANE_TESTS_FUZZ_REPLY_ACCESSORS_H
#define CORVANE_TESTS_FUZZ_REPLY_ACCESSORS_H

#include <cstdint>
#include <vector>

#include "corvaneC.h"

namespace corvane::fuzz {

template <auto Accessor, typename Object>
int64_t Widened(Object* object) {
  return static_cast<int64_t>(Accessor(object));
}

struct ReplyAccessors {
  // Getters that only read, and getters that store 2002 for a value
  // without a name.
  std::vector<int64_t (*)(const CorvaneFileInformation*)> informationReads;
  std::vector<int64_t (*)(CorvaneFileInformation*)> informationLookups;
  std::vector<CorvaneStatusCode (*)(CorvaneFileInformation*, char*, int32_t)> informationNames;
  std::vector<int64_t (*)(const CorvaneKeySegment*)> segmentReads;
  std::vector<int64_t (*)(CorvaneKeySegment*)> segmentLookups;
  std::vector<int64_t (*)(const CorvaneVersion*)> versionReads;
  std::vector<int64_t (*)(CorvaneVersion*)> versionLookups;
};

inline const ReplyAccessors& AllReplyAccessors() {
  static const ReplyAccessors accessors = [] {
    ReplyAccessors all;
#define CORVANE_FUZZ_INFORMATION_READ(name) \
  all.informationReads.push_back(&Widened<name, const CorvaneFileInformation>);
#define CORVANE_FUZZ_INFORMATION_LOOKUP(name) all.informationLookups.push_back(&Widened<name, CorvaneFileInformation>);
#define CORVANE_FUZZ_INFORMATION_NAME(name) all.informationNames.push_back(&name);
#define CORVANE_FUZZ_SEGMENT_READ(name) all.segmentReads.push_back(&Widened<name, const CorvaneKeySegment>);
#define CORVANE_FUZZ_SEGMENT_LOOKUP(name) all.segmentLookups.push_back(&Widened<name, CorvaneKeySegment>);
#define CORVANE_FUZZ_VERSION_READ(name) all.versionReads.push_back(&Widened<name, const CorvaneVersion>);
#define CORVANE_FUZZ_VERSION_LOOKUP(name) all.versionLookups.push_back(&Widened<name, CorvaneVersion>);
#include "reply_accessors.inc"
#undef CORVANE_FUZZ_INFORMATION_READ
#undef CORVANE_FUZZ_INFORMATION_LOOKUP
#undef CORVANE_FUZZ_INFORMATION_NAME
#undef CORVANE_FUZZ_SEGMENT_READ
#undef CORVANE_FUZZ_SEGMENT_LOOKUP
#undef CORVANE_FUZZ_VERSION_READ
#undef CORVANE_FUZZ_VERSION_LOOKUP
    return all;
  }();
  return accessors;
}

}  // namespace corvane::fuzz

#endif  // CORVANE_TESTS_FUZZ_REPLY_ACCESSORS_H
