// Helpers for the file-access tests: a file that no open has completed, and
// short builders for scripted engine replies.
#ifndef CORVANE_TESTS_FILE_FILE_TEST_SUPPORT_H
#define CORVANE_TESTS_FILE_FILE_TEST_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "file/file.h"
#include "support/recording_engine.h"

namespace corvane::testing {

// A zero-filled file object with a null client, as if an open never
// completed.
class UnopenedFile {
 public:
  UnopenedFile() : file_(static_cast<CorvaneFile*>(std::calloc(1, sizeof(CorvaneFile)))) {}
  ~UnopenedFile() { std::free(file_); }
  UnopenedFile(const UnopenedFile&) = delete;
  UnopenedFile& operator=(const UnopenedFile&) = delete;
  CorvaneFile* get() const { return file_; }

 private:
  CorvaneFile* file_;
};

// A reply that places `data` in the data buffer and reports `length` bytes.
inline Reply DataReply(int32_t status, std::vector<uint8_t> data, uint32_t length) {
  Reply reply;
  reply.status = status;
  reply.data = std::move(data);
  reply.length = length;
  return reply;
}

inline Reply DataReply(int32_t status, std::vector<uint8_t> data) {
  const auto length = static_cast<uint32_t>(data.size());
  return DataReply(status, std::move(data), length);
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_FILE_FILE_TEST_SUPPORT_H
