// The file the EngineEntry target sends its requests to, and how its input
// spells a request: one place for the target that reads inputs and for the
// seed writer that makes them.
#ifndef CORVANE_TESTS_FUZZ_ENGINE_REQUESTS_H
#define CORVANE_TESTS_FUZZ_ENGINE_REQUESTS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "support/fuzz_input.h"

namespace corvane::fuzz {

// The file: 16-byte records of variable length, a unique integer (bytes
// 0 to 3) as index 0 and a text with duplicates (bytes 4 to 15) as index 1.
inline constexpr char kFuzzFileName[] = "fuzzfile";
inline constexpr uint16_t kRecordLength = 16;
inline constexpr int32_t kFirstRecords = 8;

inline std::vector<uint8_t> FuzzRecord(int32_t number, const std::string& text) {
  std::vector<uint8_t> record(kRecordLength, 0);
  StoreU32(record.data(), 0, static_cast<uint32_t>(number));
  std::memcpy(record.data() + 4, text.data(), std::min<size_t>(text.size(), kRecordLength - 4));
  return record;
}

// One key specification of a single-segment index.
inline void AppendSegment(std::vector<uint8_t>& out, uint16_t position, uint16_t length, uint16_t flags, uint8_t type) {
  const size_t at = out.size();
  out.resize(at + key_spec::kSize, 0);
  StoreU16(out.data(), at + key_spec::kPosition, position);
  StoreU16(out.data(), at + key_spec::kLength, length);
  StoreU16(out.data(), at + key_spec::kFlags, static_cast<uint16_t>(flags | key_spec::kFlagExtendedType));
  StoreU8(out.data(), at + key_spec::kTypeCode, type);
}

inline std::vector<uint8_t> FuzzFileCreateRequest() {
  std::vector<uint8_t> request(file_spec::kSize, 0);
  StoreU16(request.data(), file_spec::kRecordLength, kRecordLength);
  StoreU16(request.data(), file_spec::kPageSize, 4096);
  StoreU8(request.data(), file_spec::kIndexCount, 2);
  StoreU16(request.data(), file_spec::kFlags, file_spec::kFlagVariableLength);
  AppendSegment(request, 1, 4, key_spec::kFlagModifiable, key_type::kInteger);
  AppendSegment(request, 5, 12, key_spec::kFlagModifiable | key_spec::kFlagDuplicates, key_type::kChar);
  return request;
}

// One request of an input:
//   u16  operation code
//   u8   form: bits 0-1 the position block (kPlace...), bit 2 a null data
//        buffer, bit 3 a null data length, bit 4 a null key buffer, bits 5-6
//        the client block (kClient...), bit 7 a key buffer of exactly the key
//        bytes given (else 255 bytes)
//   i16  key number
//   u16  room: zero bytes offered after the data bytes
//   u16  data byte count, the data bytes
//   u8   key byte count, the key bytes
// An input is a run of requests; a request cut short by the input's end is
// read with zeros and empty runs.
struct FuzzRequest {
  uint16_t operation = 0;
  uint8_t form = 0;
  int16_t keyNumber = 0;
  uint16_t room = 0;
  std::vector<uint8_t> data;
  std::vector<uint8_t> key;
};

inline constexpr uint8_t kPlaceMask = 0x03;
inline constexpr uint8_t kPlaceOpenHandle = 0;
inline constexpr uint8_t kPlaceZeroed = 1;
inline constexpr uint8_t kPlaceClosedHandle = 2;
inline constexpr uint8_t kPlaceDamaged = 3;  // the open handle's, all but its first 4 bytes inverted
inline constexpr uint8_t kNullData = 0x04;
inline constexpr uint8_t kNullLength = 0x08;
inline constexpr uint8_t kNullKey = 0x10;
inline constexpr uint8_t kClientShift = 5;
inline constexpr uint8_t kClientMask = 0x03;
inline constexpr uint8_t kClientNull = 1;
inline constexpr uint8_t kClientOther = 2;
inline constexpr uint8_t kExactKey = 0x80;

inline FuzzRequest ReadFuzzRequest(FuzzInput& input) {
  FuzzRequest request;
  request.operation = input.U16();
  request.form = input.U8();
  request.keyNumber = input.I16();
  request.room = input.U16();
  request.data = input.Run16();
  request.key = input.Run8();
  return request;
}

inline void AppendFuzzRequest(std::vector<uint8_t>& out, const FuzzRequest& request) {
  auto put16 = [&out](uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
  };
  put16(request.operation);
  out.push_back(request.form);
  put16(static_cast<uint16_t>(request.keyNumber));
  put16(request.room);
  put16(static_cast<uint16_t>(request.data.size()));
  out.insert(out.end(), request.data.begin(), request.data.end());
  out.push_back(static_cast<uint8_t>(request.key.size()));
  out.insert(out.end(), request.key.begin(), request.key.end());
}

}  // namespace corvane::fuzz

#endif  // CORVANE_TESTS_FUZZ_ENGINE_REQUESTS_H
