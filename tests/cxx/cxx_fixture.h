// The shared start of the C++ interface tests: a fresh directory for every
// test, a client, and a file of people with two indexes.
#ifndef CORVANE_TESTS_CXX_FIXTURE_H
#define CORVANE_TESTS_CXX_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corvane.hpp"

namespace corvane::testing {

// A person: a 4-byte id (index 0, unique, not modifiable), a 16-byte name
// (index 1, repeating duplicates, case-insensitive) and a 4-byte amount.
inline constexpr Field kId{0, 4, DataType::Integer};
inline constexpr Field kName{4, 16, DataType::ZString};
inline constexpr Field kAmount{20, 4, DataType::Integer};
inline constexpr uint32_t kPersonLength = 24;

inline Record Person(int32_t id, const std::string& name, int32_t amount = 0) {
  Record record(kPersonLength);
  record.set(kId, id).set(kName, name).set(kAmount, amount);
  return record;
}

inline std::vector<int64_t> Ids(const std::vector<Record>& records) {
  std::vector<int64_t> ids;
  for (const Record& record : records) ids.push_back(record.integer(kId));
  return ids;
}

class CxxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-cxx-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string path(const std::string& name) const { return directory_ + "/" + name; }

  // Creates the people file and opens it.
  File People(const std::string& name = "people.dat") {
    client_.create(path(name), FileDefinition{}
                                   .recordLength(kPersonLength)
                                   .index(IndexDefinition{}.segment(kId).modifiable(false))
                                   .index(IndexDefinition{}.segment(kName).duplicates().caseInsensitive()));
    return client_.open(path(name));
  }

  // Fills it with ids 1..count, names "p01".., amounts 10 * id.
  static void Fill(File& file, int32_t count) {
    for (int32_t id = 1; id <= count; ++id) {
      char name[16];
      std::snprintf(name, sizeof name, "p%02d", id);
      file.insert(Person(id, name, 10 * id));
    }
  }

  std::string directory_;
  Client client_;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_CXX_FIXTURE_H
