// One file opened under several spellings of its name: every spelling
// shares the one environment, and the file counts as open under all of them.
#include <sys/stat.h>
#include <unistd.h>

#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

class FileIdentity : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(Path("x.dat").c_str(), Path("link.dat").c_str()), 0);
    ASSERT_EQ(Create(Path("x.dat"), CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  }

  int32_t Delete(const std::string& name) {
    char key[255] = {};
    std::strncpy(key, name.c_str(), 254);
    uint32_t length = 0;
    return Call(op::kCreate, nullptr, nullptr, &length, key, op::kDeleteKeyNumber, client_);
  }

  int32_t Rename(const std::string& from, const std::string& to) {
    char present[255] = {};
    char next[255] = {};
    std::strncpy(present, from.c_str(), 254);
    std::strncpy(next, to.c_str(), 254);
    uint32_t length = sizeof present;
    return Call(op::kCreate, nullptr, present, &length, next, op::kRenameKeyNumber, client_);
  }

  // Number of the record found by key `n` along index 0, or the status.
  int32_t Find(File& file, int32_t n) {
    const Bytes key = IntegerKey(n);
    const Reply reply = Get(file, op::kGetEqual, 0, &key);
    return reply.status == 0 ? NumberOf(reply.data) : -reply.status;
  }
};

TEST_F(FileIdentity, EverySpellingSharesTheFileAndSeesItOpen) {
  const std::string canonical = Path("x.dat");
  char working[4096];
  ASSERT_NE(::getcwd(working, sizeof working), nullptr);
  ASSERT_EQ(::chdir(directory_.c_str()), 0);  // for the relative spellings
  const std::vector<std::string> spellings = {
      "x.dat",          "./x.dat",  directory_ + "/./x.dat", Path("sub/../x.dat"),
      Path("link.dat"), "link.dat", directory_ + "//x.dat"};
  int32_t number = 0;
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    File first, second;
    ASSERT_EQ(Open(first, canonical), 0);
    ASSERT_EQ(Open(second, spelling), 0);
    // Written through one, read through the other, both ways.
    ASSERT_EQ(Insert(first, Record(++number, "first")), 0);
    EXPECT_EQ(Find(second, number), number);
    ASSERT_EQ(Insert(second, Record(++number, "second")), 0);
    EXPECT_EQ(Find(first, number), number);
    EXPECT_EQ(RecordCount(second), static_cast<uint32_t>(number));
    // Open under one spelling is open under every other.
    EXPECT_EQ(Delete(canonical), 85);
    EXPECT_EQ(Delete(spelling), 85);
    EXPECT_EQ(Rename(spelling, Path("moved.dat")), 85);
    EXPECT_EQ(Rename(canonical, Path("moved.dat")), 85);
    File exclusive;
    EXPECT_NE(Open(exclusive, spelling, -4), 0);
    ASSERT_EQ(Close(first), 0);
    EXPECT_EQ(Delete(canonical), 85);  // still open under the other spelling
    ASSERT_EQ(Close(second), 0);
  }
  ASSERT_EQ(::chdir(working), 0);
  // Closed under every spelling: the file is free again, and a name through
  // the link reaches the file itself.
  EXPECT_EQ(Rename(Path("link.dat"), Path("moved.dat")), 0);
  File moved;
  ASSERT_EQ(Open(moved, Path("moved.dat")), 0);
  EXPECT_EQ(RecordCount(moved), static_cast<uint32_t>(number));
  ASSERT_EQ(Close(moved), 0);
  EXPECT_EQ(Delete(Path("moved.dat")), 0);
  struct stat info;
  EXPECT_NE(::stat(Path("moved.dat-lock").c_str(), &info), 0);
}

TEST_F(FileIdentity, ReplacingCreateRefusesAFileOpenUnderAnotherSpelling) {
  File open;
  ASSERT_EQ(Open(open, Path("link.dat")), 0);
  EXPECT_EQ(Create(Path("sub/../x.dat"), CreateRequest(16, {{1, 4, 0, kInteger}}), 0), 85);
  ASSERT_EQ(Insert(open, Record(7, "kept")), 0);
  ASSERT_EQ(Close(open), 0);
  EXPECT_EQ(Create(Path("sub/../x.dat"), CreateRequest(16, {{1, 4, 0, kInteger}}), 0), 0);
  ASSERT_EQ(Open(open, Path("x.dat")), 0);
  EXPECT_EQ(RecordCount(open), 0u);
  ASSERT_EQ(Close(open), 0);
}

}  // namespace
}  // namespace engine_test
