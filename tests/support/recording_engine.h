// A recording stand-in for the engine: every call of EngineEntry is recorded
// (operation, the data bytes sent, lengths, key buffer, key number, client
// block) and answered from a script of replies, so a test can check each byte
// the library sends and each reply it reads.
#ifndef CORVANE_TESTS_RECORDING_ENGINE_H
#define CORVANE_TESTS_RECORDING_ENGINE_H

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

struct RecordedCall {
  int32_t operation = 0;
  void* positionBlock = nullptr;
  void* dataBuffer = nullptr;
  uint32_t dataLength = 0;    // the length passed in
  std::vector<uint8_t> data;  // dataLength bytes of the data buffer, as sent
  void* keyBuffer = nullptr;
  std::string keyText;            // the key buffer read as a text (bounded by 255)
  std::vector<uint8_t> keyBytes;  // all 255 bytes, when captureFullKeyBuffer is set
  int32_t keyLength = 0;
  int32_t keyNumber = 0;
  void* clientBlock = nullptr;
  std::vector<uint8_t> clientBytes;  // the 16 bytes of the identifier block
};

// What the engine does for one call. Unset parts leave the buffers alone.
struct Reply {
  int32_t status = 0;
  std::vector<uint8_t> data;                // written at the start of the data buffer
  std::optional<uint32_t> length;           // written through the data-length pointer
  std::optional<std::vector<uint8_t>> key;  // written into the key buffer
  // Runs after the parts above, with the call's buffers, for replies that
  // depend on the request.
  std::function<void(const RecordedCall&, void* data, uint32_t* length, void* key)> action;
};

class RecordingEngine {
 public:
  static RecordingEngine& Instance();

  void Reset();
  void Enqueue(Reply reply) { replies_.push_back(std::move(reply)); }
  // Built in place: moving a Reply with an empty key makes GCC 12 with the
  // sanitizers warn of a maybe-uninitialized vector.
  void EnqueueStatus(int32_t status) { replies_.emplace_back().status = status; }
  // The reply used when the script is empty: status 0, buffers untouched.
  void SetDefaultReply(Reply reply) { defaultReply_ = std::move(reply); }

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  size_t CallCount() const { return calls_.size(); }
  const RecordedCall& Last() const { return calls_.back(); }
  const RecordedCall& Call(size_t i) const { return calls_.at(i); }

  bool captureFullKeyBuffer = false;

  int32_t Handle(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength, void* keyBuffer,
                 int32_t keyLength, int32_t keyNumber, void* clientBlock);

 private:
  std::vector<RecordedCall> calls_;
  std::deque<Reply> replies_;
  Reply defaultReply_;
};

inline RecordingEngine& Engine() { return RecordingEngine::Instance(); }

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_RECORDING_ENGINE_H
