// Small fixtures for the unit tests: a clean recording engine for every
// test, a client, and a file opened through the recording engine.
#ifndef CORVANE_TESTS_FIXTURES_H
#define CORVANE_TESTS_FIXTURES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "support/failing_allocation.h"
#include "support/recording_engine.h"

namespace corvane::testing {

// Every test starts with an empty script and no recorded calls.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine().Reset();
    FailAllocation(0);
  }
  void TearDown() override { FailAllocation(0); }
  RecordingEngine& engine() { return Engine(); }
};

// A test with one client (service agent 258, client 7).
class ClientTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(CorvaneClientAllocate(&client_, 258, 7), 0);
  }
  void TearDown() override {
    CorvaneClientFree(client_);
    EngineTest::TearDown();
  }
  CorvaneClient* client_ = nullptr;
};

// A test with a client and a file opened through it; the open call is
// cleared from the record.
class FileTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(CorvaneClientFileOpen(client_, &file_, "test.dat", nullptr, 0, 0), 0);
    Engine().Reset();
  }
  void TearDown() override {
    if (file_ != nullptr) {
      Engine().Reset();
      CorvaneClientFileClose(client_, file_);
    }
    ClientTest::TearDown();
  }
  CorvaneFile* file_ = nullptr;
};

// Little-endian byte builders for scripted replies and expected requests.
inline void PutU16(std::vector<uint8_t>& bytes, uint16_t v) {
  bytes.push_back(static_cast<uint8_t>(v));
  bytes.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& bytes, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutU64(std::vector<uint8_t>& bytes, uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint16_t GetU16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}
inline uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(at + i);
  return v;
}
inline uint64_t GetU64(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint64_t>(GetU32(bytes, at)) | (static_cast<uint64_t>(GetU32(bytes, at + 4)) << 32);
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_FIXTURES_H
