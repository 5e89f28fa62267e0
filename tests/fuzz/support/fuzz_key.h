// The record key and file identity with which the record envelope target
// opens sealed records and with which its seeds were sealed.
#ifndef CORVANE_TESTS_FUZZ_FUZZ_KEY_H
#define CORVANE_TESTS_FUZZ_FUZZ_KEY_H

#include <cstddef>
#include <cstdint>

#include "owners/owner_protection.h"
#include "storage/record_envelope.h"

namespace corvane::fuzz {

inline engine::RecordKey FuzzRecordKey() {
  engine::RecordKey key;
  for (size_t i = 0; i < key.size(); ++i) key.data()[i] = static_cast<uint8_t>(0x5A ^ i);
  return key;
}

inline engine::FileIdentifier FuzzFileIdentifier() {
  engine::FileIdentifier identifier{};
  for (size_t i = 0; i < identifier.size(); ++i) identifier[i] = static_cast<uint8_t>(0xC0 + i);
  return identifier;
}

}  // namespace corvane::fuzz

#endif  // CORVANE_TESTS_FUZZ_FUZZ_KEY_H
