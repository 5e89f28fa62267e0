/*
 * Routes each EngineEntry call to one process-wide recorder. Handle first copies the request into
 * the call list, then takes the next queued reply, or the default once the queue is empty, and
 * writes its parts into the caller's buffers. The record and the script outlive a single test, so
 * Reset has to run before the next one.
 */
#include "support/recording_engine.h"

#include <algorithm>
#include <cstring>

#include "enginelink.h"

namespace corvane::testing {

RecordingEngine& RecordingEngine::Instance() {
  static RecordingEngine engine;
  return engine;
}

void RecordingEngine::Reset() {
  calls_.clear();
  replies_.clear();
  defaultReply_ = Reply{};
  captureFullKeyBuffer = false;
}

int32_t RecordingEngine::Handle(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength,
                                void* keyBuffer, int32_t keyLength, int32_t keyNumber, void* clientBlock) {
  RecordedCall call;
  call.operation = operation;
  call.positionBlock = positionBlock;
  call.dataBuffer = dataBuffer;
  // A null length pointer is recorded as 0xDEADBEEF, which keeps it distinct from a passed length
  // of 0.
  call.dataLength = dataLength != nullptr ? *dataLength : 0xDEADBEEFu;
  if (dataBuffer != nullptr && dataLength != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(dataBuffer);
    call.data.assign(bytes, bytes + *dataLength);
  }
  call.keyBuffer = keyBuffer;
  if (keyBuffer != nullptr) {
    const char* text = static_cast<const char*>(keyBuffer);
    call.keyText.assign(text, strnlen(text, 255));
    if (captureFullKeyBuffer) {
      const auto* bytes = static_cast<const uint8_t*>(keyBuffer);
      // Reads 255 bytes whatever keyLength says, so with the flag set the caller's key buffer must
      // be at least that large.
      call.keyBytes.assign(bytes, bytes + 255);
    }
  }
  call.keyLength = keyLength;
  call.keyNumber = keyNumber;
  call.clientBlock = clientBlock;
  if (clientBlock != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(clientBlock);
    call.clientBytes.assign(bytes, bytes + 16);
  }
  calls_.push_back(call);

  Reply reply = defaultReply_;
  if (!replies_.empty()) {
    reply = std::move(replies_.front());
    replies_.pop_front();
  }
  // As the engine does, never past the data length it was given.
  if (!reply.data.empty() && dataBuffer != nullptr) {
    const size_t room = dataLength != nullptr ? *dataLength : reply.data.size();
    std::memcpy(dataBuffer, reply.data.data(), std::min(reply.data.size(), room));
  }
  // Written only after the copy, which needs the incoming length as its limit: a 10-byte reply
  // with room for 4 copies 4 bytes, yet the scripted length may still report 10.
  if (reply.length && dataLength != nullptr) *dataLength = *reply.length;
  if (reply.key && keyBuffer != nullptr) {
    std::memcpy(keyBuffer, reply.key->data(), std::min<size_t>(reply.key->size(), 255));
  }
  if (reply.action) reply.action(calls_.back(), dataBuffer, dataLength, keyBuffer);
  return reply.status;
}

}  // namespace corvane::testing

extern "C" int32_t EngineEntry(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength,
                               void* keyBuffer, int32_t keyLength, int32_t keyNumber, void* clientIdentifierBlock) {
  return corvane::testing::Engine().Handle(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength,
                                           keyNumber, clientIdentifierBlock);
}
