// Readers follow index changes made by another process: a retrieval that
// renews its snapshot sees indexes created, dropped and re-created there,
// without this process writing first.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

constexpr uint16_t kDup = key_spec::kFlagDuplicates;
constexpr char kFileVariable[] = "CORVANE_ENGINE_CHILD_FILE";
constexpr char kStepVariable[] = "CORVANE_ENGINE_CHILD_STEP";

class FollowDefinition : public Engine {
 protected:
  // Index 1 over the record's text, duplicates allowed or not, as numbered.
  int32_t CreateTextIndex(File& file, bool duplicates) {
    Bytes index = KeySpecifications({{5, 12, static_cast<uint16_t>(duplicates ? kDup : 0), kChar}});
    uint32_t length = static_cast<uint32_t>(index.size());
    return Call(op::kCreateIndex, file.position, index.data(), &length, nullptr, op::kNumberedIndexBit | 1,
                file.client);
  }

  // Runs the child test below in a new process on the file; its exit status.
  int RunChild(const std::string& step) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv(kFileVariable, Path("f.dat").c_str(), 1);
      setenv(kStepVariable, step.c_str(), 1);
      execl("/proc/self/exe", "corvane-engine-child", "--gtest_filter=FollowDefinition.ChildChangesIndexes", nullptr);
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<int32_t> Walk(File& file, int32_t index) {
    std::vector<int32_t> seen;
    Reply r = Get(file, op::kGetFirst, index);
    for (; r.status == 0; r = Get(file, op::kGetNext, index)) seen.push_back(NumberOf(r.data));
    if (r.status != 9) seen.push_back(-r.status);  // a walk ends at the end of the file only
    return seen;
  }

  int32_t FindText(File& file, const std::string& text) {
    const Bytes key = TextKey(text);
    const Reply reply = Get(file, op::kGetEqual, 1, &key);
    return reply.status == 0 ? NumberOf(reply.data) : -reply.status;
  }
};

// The other process: one index change on the file, then it ends.
TEST_F(FollowDefinition, ChildChangesIndexes) {
  const char* path = std::getenv(kFileVariable);
  const char* step = std::getenv(kStepVariable);
  if (path == nullptr || step == nullptr) GTEST_SKIP() << "run by the other tests of this suite only";
  File file;
  file.client = MakeClient(9);
  ASSERT_EQ(Open(file, path), 0);
  const std::string what = step;
  if (what == "create-duplicate") {
    ASSERT_EQ(CreateTextIndex(file, true), 0);
  } else if (what == "create-unique") {
    ASSERT_EQ(CreateTextIndex(file, false), 0);
  } else if (what == "drop") {
    ASSERT_EQ(Call(op::kDropIndex, file.position, nullptr, nullptr, nullptr, 1, file.client), 0);
  } else {
    FAIL() << "unknown step " << what;
  }
  ASSERT_EQ(Close(file), 0);
}

TEST_F(FollowDefinition, ReadersSeeIndexesCreatedDroppedAndRecreatedElsewhere) {
  ASSERT_EQ(Create(Path("f.dat"), CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  File reader, other;
  other.client = MakeClient(2);
  ASSERT_EQ(Open(reader, Path("f.dat")), 0);
  ASSERT_EQ(Open(other, Path("f.dat")), 0);
  ASSERT_EQ(Insert(reader, Record(1, "b")), 0);
  ASSERT_EQ(Insert(reader, Record(2, "a")), 0);
  ASSERT_EQ(Insert(reader, Record(3, "c")), 0);
  // Both handles hold a snapshot (and cursors) from before each change.
  ASSERT_EQ(Walk(reader, 0), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(Walk(other, 0), (std::vector<int32_t>{1, 2, 3}));

  ASSERT_EQ(RunChild("create-duplicate"), 0);
  EXPECT_EQ(Walk(reader, 1), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(FindText(reader, "c"), 3);
  EXPECT_EQ(Walk(other, 1), (std::vector<int32_t>{2, 1, 3}));

  ASSERT_EQ(RunChild("drop"), 0);
  EXPECT_EQ(Get(reader, op::kGetFirst, 1).status, 6);
  EXPECT_EQ(Get(other, op::kGetNext, 1).status, 6);
  EXPECT_EQ(Walk(reader, 0), (std::vector<int32_t>{1, 2, 3}));

  // The same number again, now without duplicates: this process must not
  // read or write it through the database handle of the dropped index.
  ASSERT_EQ(Walk(other, 0), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(RunChild("create-unique"), 0);
  EXPECT_EQ(Walk(reader, 1), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(FindText(other, "b"), 1);
  EXPECT_EQ(Insert(reader, Record(4, "a")), 5);  // unique now
  ASSERT_EQ(Insert(reader, Record(5, "d")), 0);
  EXPECT_EQ(Walk(other, 1), (std::vector<int32_t>{2, 1, 3, 5}));
  EXPECT_EQ(FindText(other, "d"), 5);

  // Back to duplicates, and this time the first request after the change writes.
  ASSERT_EQ(RunChild("drop"), 0);
  ASSERT_EQ(RunChild("create-duplicate"), 0);
  ASSERT_EQ(Insert(reader, Record(6, "a")), 0);
  EXPECT_EQ(Walk(other, 1), (std::vector<int32_t>{2, 6, 1, 3, 5}));

  ASSERT_EQ(Close(reader), 0);
  ASSERT_EQ(Close(other), 0);
}

}  // namespace
}  // namespace engine_test
