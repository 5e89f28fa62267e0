// Helpers for tests that drive the engine through EngineEntry with
// hand-built requests.
#ifndef CORVANE_ENGINE_TESTS_ENGINE_HARNESS_H
#define CORVANE_ENGINE_TESTS_ENGINE_HARNESS_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "enginelink.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"

namespace engine_test {

using Bytes = std::vector<uint8_t>;
using Client = std::array<uint8_t, 16>;

// Everything but the identifier stays zero, so two blocks with different ids stand for two
// clients, as the lock tests need.
inline Client MakeClient(uint16_t id) {
  Client c{};
  corvane::StoreU16(c.data(), corvane::client_block::kClientIdentifier, id);
  return c;
}

// One part of a key. Several in a list form a single key, since KeySpecifications chains them.
struct Segment {
  uint16_t position;  // 1-based
  uint16_t length;
  uint16_t flags;
  uint8_t type;  // engine key type code (flag 0x0100 is added)
  uint8_t nullValue = 0;
};

// Packs 16 bytes per segment, in list order. Every segment but the last gets the continues flag:
// two segments give 32 bytes, with the flag on the first only. An empty list gives no bytes.
inline Bytes KeySpecifications(const std::vector<Segment>& segments) {
  Bytes out(segments.size() * 16, 0);
  for (size_t i = 0; i < segments.size(); ++i) {
    uint8_t* s = out.data() + i * 16;
    uint16_t flags = segments[i].flags | corvane::key_spec::kFlagExtendedType;
    if (i + 1 < segments.size()) flags |= corvane::key_spec::kFlagContinues;
    corvane::StoreU16(s, corvane::key_spec::kPosition, segments[i].position);
    corvane::StoreU16(s, corvane::key_spec::kLength, segments[i].length);
    corvane::StoreU16(s, corvane::key_spec::kFlags, flags);
    corvane::StoreU8(s, corvane::key_spec::kTypeCode, segments[i].type);
    corvane::StoreU8(s, corvane::key_spec::kNullValue, segments[i].nullValue);
  }
  return out;
}

// The index count is at most 1 because all segments belong to one key. With {{1, 4, 0, kInteger}}
// the request is 32 bytes: 16 for the file, 16 for the segment. Without segments it is the first
// 16 alone, with a count of 0.
inline Bytes CreateRequest(uint16_t recordLength, const std::vector<Segment>& segments, uint16_t fileFlags = 0) {
  Bytes out(16, 0);
  corvane::StoreU16(out.data(), corvane::file_spec::kRecordLength, recordLength);
  corvane::StoreU16(out.data(), corvane::file_spec::kPageSize, 4096);
  corvane::StoreU8(out.data(), corvane::file_spec::kIndexCount, segments.empty() ? 0 : 1);
  corvane::StoreU16(out.data(), corvane::file_spec::kFlags, fileFlags);
  Bytes specifications = KeySpecifications(segments);
  out.insert(out.end(), specifications.begin(), specifications.end());
  return out;
}

// Engine key type codes used in tests.
inline constexpr uint8_t kChar = 0;
inline constexpr uint8_t kInteger = 1;
inline constexpr uint8_t kAutoincrement = 15;

// Get leaves data empty unless status is 0 or 22.
struct Reply {
  int32_t status;
  Bytes data;
};

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-engine-XXXXXX";
    // mkdtemp writes the final name into pattern, so directory_ can be set only after it.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    // The engine is stopped before its files are removed from under it.
    Call(corvane::op::kStop, nullptr, nullptr, nullptr, nullptr, 0, client_);
    std::filesystem::remove_all(directory_);
  }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // The key length passed is fixed at 255, so a non-null key must point to a buffer of that size.
  static int32_t Call(int32_t operation, void* position, void* data, uint32_t* length, void* key, int32_t keyNumber,
                      const Client& client) {
    // Only the low 16 bits count as the status, sign-extended.
    return static_cast<int16_t>(
        EngineEntry(operation, position, data, length, key, 255, keyNumber, const_cast<uint8_t*>(client.data())));
  }

  // The code travels as the key number; tests pass 0 to create over an existing file.
  int32_t Create(const std::string& path, Bytes request, int32_t code = -1) {
    char key[255] = {};
    std::strncpy(key, path.c_str(), 254);
    uint32_t length = static_cast<uint32_t>(request.size());
    return Call(corvane::op::kCreate, nullptr, request.data(), &length, key, code, client_);
  }

  // What one open handle carries from call to call. The client is all zero unless a test sets it,
  // and so differs from client_.
  struct File {
    uint8_t position[128] = {};
    uint8_t key[255] = {};
    Client client{};
  };

  int32_t Open(File& file, const std::string& path, int32_t mode = 0) {
    // strncpy fills only the first 254 bytes; this also clears the last one, which a former key
    // may have left set.
    std::memset(file.key, 0, sizeof file.key);
    std::strncpy(reinterpret_cast<char*>(file.key), path.c_str(), 254);
    uint32_t length = 0;
    return Call(corvane::op::kOpen, file.position, nullptr, &length, file.key, mode, file.client);
  }

  int32_t Close(File& file) {
    return Call(corvane::op::kClose, file.position, nullptr, nullptr, nullptr, 0, file.client);
  }

  int32_t Insert(File& file, Bytes record) {
    uint32_t length = static_cast<uint32_t>(record.size());
    return Call(corvane::op::kInsert, file.position, record.data(), &length, file.key, -1, file.client);
  }
  // Works on the record the handle stands on, so tests retrieve it first.
  int32_t Update(File& file, Bytes record) {
    uint32_t length = static_cast<uint32_t>(record.size());
    return Call(corvane::op::kUpdate, file.position, record.data(), &length, file.key, -1, file.client);
  }
  int32_t Delete(File& file) {
    return Call(corvane::op::kDelete, file.position, nullptr, nullptr, nullptr, 0, file.client);
  }

  // A retrieval with a record buffer of `room` bytes; `key` (if given) is
  // copied into the file's key buffer first.
  Reply Get(File& file, int32_t operation, int32_t index, const Bytes* key = nullptr, uint32_t room = 4096) {
    // Without a key the buffer keeps what the previous call left there, which lets a get-next
    // carry on from it.
    if (key != nullptr) std::memcpy(file.key, key->data(), key->size());
    Reply reply;
    reply.data.assign(room, 0);
    uint32_t length = room;
    reply.status = Call(operation, file.position, reply.data.data(), &length, file.key, index, file.client);
    // length went in as the room and comes back as the size: a 16-byte record read with room 4096
    // leaves 16 bytes.
    reply.data.resize(reply.status == 0 || reply.status == 22 ? length : 0);
    return reply;
  }

  uint32_t RecordCount(File& file) {
    Bytes reply(61444, 0);
    uint32_t length = static_cast<uint32_t>(reply.size());
    // A separate buffer keeps the handle's own key, and so its place along an index, untouched.
    uint8_t key[255] = {};
    EXPECT_EQ(Call(corvane::op::kStat, file.position, reply.data(), &length, key, -1, file.client), 0);
    return corvane::LoadU32(reply.data(), corvane::file_spec::kRecordCount);
  }

  std::string directory_;
  Client client_ = MakeClient(1);
};

// A 16-byte record: a 4-byte integer, then 12 bytes of text.
inline Bytes Record(int32_t number, const std::string& text) {
  // Text beyond 12 bytes is cut and shorter text is zero-padded.
  Bytes out(16, 0);
  corvane::StoreU32(out.data(), 0, static_cast<uint32_t>(number));
  std::memcpy(out.data() + 4, text.data(), std::min<size_t>(text.size(), 12));
  return out;
}

// The record must hold at least 4 bytes.
inline int32_t NumberOf(const Bytes& record) { return static_cast<int32_t>(corvane::LoadU32(record.data(), 0)); }

// Stored the same way as the number in Record, so it matches a key segment at position 1 of length
// 4.
inline Bytes IntegerKey(int32_t value) {
  Bytes out(4);
  corvane::StoreU32(out.data(), 0, static_cast<uint32_t>(value));
  return out;
}

// Cuts or zero-pads to length; the default fits the text part of Record, so "kept" becomes 4
// letters and 8 zeros.
inline Bytes TextKey(const std::string& text, size_t length = 12) {
  Bytes out(length, 0);
  std::memcpy(out.data(), text.data(), std::min(text.size(), length));
  return out;
}

}  // namespace engine_test

#endif  // CORVANE_ENGINE_TESTS_ENGINE_HARNESS_H
