// The shared start of the integration tests: a fresh directory for every
// test and two clients, released (and the directory removed) afterwards.
#ifndef CORVANE_TESTS_INTEGRATION_FIXTURE_H
#define CORVANE_TESTS_INTEGRATION_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "corvaneC.h"

namespace corvane::testing {

class TwoClientTest : public ::testing::Test {
 protected:
  // The data file is `fileName` inside the test's directory; the clients have
  // client identifiers 1 and 2 and the service agent identifiers given.
  explicit TwoClientTest(std::string fileName, int32_t firstAgent = 0, int32_t secondAgent = 0)
      : fileName_(std::move(fileName)), firstAgent_(firstAgent), secondAgent_(secondAgent) {}

  void SetUp() override {
    char pattern[] = "/tmp/corvane-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    path_ = directory_ + "/" + fileName_;
    ASSERT_EQ(CorvaneClientAllocate(&client_, firstAgent_, 1), 0);
    ASSERT_EQ(CorvaneClientAllocate(&other_, secondAgent_, 2), 0);
  }
  // Reset ends what the clients left open in the engine.
  void TearDown() override {
    CorvaneClientReset(client_);
    CorvaneClientReset(other_);
    CorvaneClientFree(client_);
    CorvaneClientFree(other_);
    std::filesystem::remove_all(directory_);
  }

  std::string directory_, path_;
  CorvaneClient* client_ = nullptr;
  CorvaneClient* other_ = nullptr;

 private:
  std::string fileName_;
  int32_t firstAgent_, secondAgent_;
};

// The 4-byte integer at the start of a record.
inline int32_t NumberOf(const uint8_t* record) {
  int32_t n;
  std::memcpy(&n, record, 4);
  return n;
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_INTEGRATION_FIXTURE_H
