// The state the EngineEntry target sends each input's requests to, made
// through EngineEntry itself: a fresh file (support/engine_requests.h) in a
// directory of the target's, a handle open on it and positioned on its
// first record, and the block of a handle since closed. The seed writer
// makes the same state to take valid requests and real replies from it.
#ifndef CORVANE_TESTS_FUZZ_ENGINE_SESSION_H
#define CORVANE_TESTS_FUZZ_ENGINE_SESSION_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "enginelink.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "support/engine_requests.h"

namespace corvane::fuzz {

inline constexpr size_t kPositionSize = 128;
inline constexpr int32_t kKeySize = 255;

inline int32_t Send(int32_t operation, void* position, void* data, uint32_t* length, void* key, int32_t keyNumber,
                    void* client) {
  return static_cast<int16_t>(EngineEntry(operation, position, data, length, key, kKeySize, keyNumber, client));
}

inline std::vector<uint8_t> KeyText(const std::string& text) {
  std::vector<uint8_t> key(text.begin(), text.end());
  key.resize(kKeySize, 0);
  return key;
}

struct Client {
  uint8_t block[client_block::kSize] = {};
};

struct Session {
  std::string directory;
  std::string name;  // the file's, within the directory
  Client client;     // client 1: the file's
  Client other;      // client 2
  uint8_t position[kPositionSize] = {};
  uint8_t closed[kPositionSize] = {};
  uint32_t firstAddress = 0;
};

inline void SetDirectory(const Session& session, void* client) {
  std::vector<uint8_t> text = KeyText(session.directory);
  Send(op::kSetDirectory, nullptr, nullptr, nullptr, text.data(), 0, client);
}

inline bool OpenFile(Session& session, uint8_t* position) {
  std::vector<uint8_t> key = KeyText(session.name);
  uint32_t length = 0;
  return Send(op::kOpen, position, nullptr, &length, key.data(), 0, session.client.block) == 0;
}

// Makes the file `name` in `directory` and the handles on it; false when
// the engine refuses any step.
inline bool BeginSession(Session& session, const std::string& directory, const std::string& name) {
  session.directory = directory;
  session.name = name;
  StoreU16(session.client.block, client_block::kClientIdentifier, 1);
  StoreU16(session.other.block, client_block::kClientIdentifier, 2);
  SetDirectory(session, session.client.block);
  std::vector<uint8_t> create = FuzzFileCreateRequest();
  std::vector<uint8_t> key = KeyText(session.name);
  uint32_t length = static_cast<uint32_t>(create.size());
  if (Send(op::kCreate, nullptr, create.data(), &length, key.data(), -1, session.client.block) != 0) return false;
  if (!OpenFile(session, session.closed)) return false;
  Send(op::kClose, session.closed, nullptr, nullptr, nullptr, 0, session.client.block);
  if (!OpenFile(session, session.position)) return false;
  for (int32_t n = 1; n <= kFirstRecords; ++n) {
    std::vector<uint8_t> record = FuzzRecord(n, "text" + std::to_string(n % 3));
    length = static_cast<uint32_t>(record.size());
    if (Send(op::kInsert, session.position, record.data(), &length, key.data(), -1, session.client.block) != 0) {
      return false;
    }
  }
  std::vector<uint8_t> record(kRecordLength);
  length = kRecordLength;
  if (Send(op::kGetFirst, session.position, record.data(), &length, key.data(), 0, session.client.block) != 0) {
    return false;
  }
  uint8_t address[4] = {};
  length = sizeof address;
  if (Send(op::kGetPosition, session.position, address, &length, nullptr, 0, session.client.block) != 0) return false;
  session.firstAddress = LoadU32(address, 0);
  return true;
}

// Whatever the clients began they end, and every file of the directory goes.
inline void EndSession(Session& session) {
  for (void* client : {static_cast<void*>(session.client.block), static_cast<void*>(session.other.block),
                       static_cast<void*>(nullptr)}) {
    Send(op::kAbortTransaction, nullptr, nullptr, nullptr, nullptr, 0, client);
    Send(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, client);
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(session.directory, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace corvane::fuzz

#endif  // CORVANE_TESTS_FUZZ_ENGINE_SESSION_H
