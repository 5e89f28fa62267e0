// The engine the library's reply targets talk to: the recording engine of
// the unit tests (tests/support/recording_engine.h), scripted with the
// replies an input spells. An engine writes within the buffers it is
// offered, so a played reply writes at most the data length offered (and
// reports what it wrote) and at most the key length into the key buffer;
// what it writes there is anything at all.
#ifndef CORVANE_TESTS_FUZZ_REPLY_ENGINE_H
#define CORVANE_TESTS_FUZZ_REPLY_ENGINE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "corvaneC.h"
#include "support/fuzz_input.h"
#include "support/recording_engine.h"

namespace corvane::fuzz {

struct FuzzReply {
  uint16_t status = 0;
  std::vector<uint8_t> data;
  std::vector<uint8_t> key;
};

// Queues the reply for the library's next engine call.
inline void PlayReply(FuzzReply reply) {
  testing::Reply scripted;
  scripted.status = reply.status;
  scripted.action = [reply = std::move(reply)](const testing::RecordedCall& call, void* data, uint32_t* length,
                                               void* key) {
    if (data != nullptr && length != nullptr) {
      const size_t written = std::min<size_t>(reply.data.size(), *length);
      if (written != 0) std::memcpy(data, reply.data.data(), written);
      *length = static_cast<uint32_t>(written);
    }
    if (key != nullptr) {
      const size_t room = static_cast<size_t>(std::clamp(call.keyLength, 0, 255));
      const size_t written = std::min(reply.key.size(), room);
      if (written != 0) std::memcpy(key, reply.key.data(), written);
    }
  };
  testing::Engine().Enqueue(std::move(scripted));
}

// A client and a file opened through the engine double, for one input.
class LibrarySession {
 public:
  LibrarySession() {
    testing::Engine().Reset();
    Check(CorvaneClientAllocate(&client_, 258, 7) == CORVANE_STATUS_SUCCESS, "no client");
    Check(CorvaneClientFileOpen(client_, &file_, "fuzz.dat", nullptr, 0, 0) == CORVANE_STATUS_SUCCESS, "no file");
    testing::Engine().Reset();
  }
  ~LibrarySession() {
    testing::Engine().Reset();
    CorvaneClientFileClose(client_, file_);
    CorvaneClientFree(client_);
  }
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  CorvaneClient* client() { return client_; }
  CorvaneFile* file() { return file_; }

 private:
  CorvaneClient* client_ = nullptr;
  CorvaneFile* file_ = nullptr;
};

}  // namespace corvane::fuzz

#endif  // CORVANE_TESTS_FUZZ_REPLY_ENGINE_H
