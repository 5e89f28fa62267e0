// Client-level requests through EngineEntry: the current directory and the
// relative names that resolve against it, login and logout, and continuous
// operation.
#include <filesystem>

#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

class ClientRequests : public Engine {
 protected:
  int32_t SetDirectory(const std::string& directory, const Client& client, int32_t keyNumber = 0) {
    char key[255] = {};
    std::strncpy(key, directory.c_str(), 254);
    return Call(op::kSetDirectory, nullptr, nullptr, nullptr, key, keyNumber, client);
  }
  Reply GetDirectory(const Client& client, int32_t keyNumber = 0, int32_t keyLength = 255) {
    Reply reply;
    reply.data.assign(300, 0xEE);
    reply.status = static_cast<int16_t>(EngineEntry(op::kGetDirectory, nullptr, nullptr, nullptr, reply.data.data(),
                                                    keyLength, keyNumber, const_cast<uint8_t*>(client.data())));
    return reply;
  }
  static std::string Text(const Reply& reply) { return reinterpret_cast<const char*>(reply.data.data()); }

  int32_t Login(const std::string& text, const Client& client, int32_t keyNumber = 0) {
    char key[255] = {};
    std::strncpy(key, text.c_str(), 254);
    return Call(op::kLogin, nullptr, nullptr, nullptr, key, keyNumber, client);
  }
  int32_t Continuous(const std::string& list, const Client& client, int32_t keyNumber) {
    std::string text = list;
    uint32_t length = static_cast<uint32_t>(text.size() + 1);
    return Call(op::kContinuousOperation, nullptr, text.data(), &length, nullptr, keyNumber, client);
  }
  // The continuous-operation bit of a handle's flags.
  bool InContinuousOperation(File& file) {
    uint8_t reply[20] = {'E', 'x', 'S', 't', 4};
    uint32_t length = sizeof reply;
    EXPECT_EQ(Call(op::kExtendedStat, file.position, reply, &length, nullptr, 0, file.client), 0);
    return (LoadU32(reply, handle_reply::kFlags) & handle_reply::kFlagContinuousOperation) != 0;
  }
  void MakeFile(const std::string& path) { ASSERT_EQ(Create(path, CreateRequest(16, {{1, 4, 0, kInteger}})), 0); }

  const Client other_ = MakeClient(2);
};

TEST_F(ClientRequests, DirectoryIsTheClientsOwnAndRelativeNamesResolveAgainstIt) {
  const std::string working = std::filesystem::current_path().string();
  EXPECT_EQ(Text(GetDirectory(client_)), working);  // none set: where relative names go now
  std::filesystem::create_directory(Path("sub"));
  ASSERT_EQ(SetDirectory(directory_, client_), 0);
  Reply got = GetDirectory(client_);
  ASSERT_EQ(got.status, 0);
  EXPECT_EQ(Text(got), directory_);
  EXPECT_EQ(got.data[directory_.size() + 1], 0xEE);  // the text and its terminator only
  EXPECT_EQ(Text(GetDirectory(other_)), working);

  // Create, open, rename and delete by relative names.
  ASSERT_EQ(Create("a.dat", CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("a.dat")));
  File file;
  file.client = client_;
  ASSERT_EQ(Open(file, "a.dat"), 0);
  ASSERT_EQ(Insert(file, Record(3, "three")), 0);
  ASSERT_EQ(Close(file), 0);
  File stranger;
  stranger.client = other_;
  EXPECT_EQ(Open(stranger, "a.dat"), 12);  // resolves against the other client's directory
  char present[255] = "a.dat";
  char renamed[255] = "sub/b.dat";
  uint32_t length = sizeof present;
  ASSERT_EQ(Call(op::kCreate, nullptr, present, &length, renamed, op::kRenameKeyNumber, client_), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("sub/b.dat")));
  ASSERT_EQ(SetDirectory("sub", client_), 0);  // relative to the present directory
  EXPECT_EQ(Text(GetDirectory(client_)), Path("sub"));
  ASSERT_EQ(Open(file, "b.dat"), 0);
  EXPECT_EQ(RecordCount(file), 1u);
  ASSERT_EQ(Close(file), 0);
  char doomed[255] = "b.dat";
  ASSERT_EQ(Call(op::kCreate, nullptr, nullptr, nullptr, doomed, op::kDeleteKeyNumber, client_), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("sub/b.dat")));
  ASSERT_EQ(SetDirectory("..//./", client_), 0);
  EXPECT_EQ(Text(GetDirectory(client_)), directory_);

  // Reset forgets it.
  ASSERT_EQ(Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, client_), 0);
  EXPECT_EQ(Text(GetDirectory(client_)), working);
}

TEST_F(ClientRequests, DirectoryStatuses) {
  ASSERT_EQ(SetDirectory(directory_, client_), 0);
  MakeFile(Path("plain.dat"));
  EXPECT_EQ(SetDirectory(Path("missing"), client_), 35);
  EXPECT_EQ(SetDirectory(Path("plain.dat"), client_), 35);  // not a directory
  EXPECT_EQ(SetDirectory("", client_), 35);
  EXPECT_EQ(SetDirectory(directory_, client_, 3), 35);  // drive C
  EXPECT_EQ(Text(GetDirectory(client_)), directory_);   // unchanged by the failures
  for (int32_t drive : {1, 26, 27, -1}) EXPECT_EQ(GetDirectory(client_, drive).status, 35) << drive;
  EXPECT_EQ(Call(op::kSetDirectory, nullptr, nullptr, nullptr, nullptr, 0, client_), 11);

  // A key buffer shorter than the directory: a status, nothing written.
  Reply shortKey = GetDirectory(client_, 0, static_cast<int32_t>(directory_.size()));
  EXPECT_EQ(shortKey.status, 21);
  EXPECT_EQ(shortKey.data, Bytes(300, 0xEE));
  // A directory longer than any key buffer can be set, and is refused on get.
  const std::string deep = Path(std::string(200, 'd')) + "/" + std::string(100, 'e');
  std::filesystem::create_directories(deep);
  ASSERT_EQ(SetDirectory(Path(std::string(200, 'd')), client_), 0);
  ASSERT_EQ(SetDirectory(std::string(100, 'e'), client_), 0);
  Reply tooLong = GetDirectory(client_);
  EXPECT_EQ(tooLong.status, 21);
  EXPECT_EQ(tooLong.data, Bytes(300, 0xEE));
  ASSERT_EQ(Create("deep.dat", CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  EXPECT_TRUE(std::filesystem::exists(deep + "/deep.dat"));
  File file;
  file.client = client_;
  EXPECT_EQ(Open(file, "deep.dat"), 0);  // relative names still resolve
}

TEST_F(ClientRequests, LoginAndLogoutStatuses) {
  std::filesystem::create_directory(Path("with space"));
  const std::string database = "corvane://" + directory_;  // corvane:///tmp/...
  struct Case {
    std::string text;
    int32_t status;
  };
  const Case malformed[] = {
      {"", 175},
      {"http:///tmp", 175},
      {"corvane:/tmp", 175},
      {"corvane://localhost", 175},
      {database + "?user=x", 175},
      {database + "#x", 175},
      {database + "/%2", 175},
      {database + "/%zz", 175},
      {database + "/a%00b", 175},
      {"corvane://@localhost" + directory_, 170},
      {"corvane://:secret@localhost" + directory_, 170},
      {"corvane://elsewhere" + directory_, 172},
      {database + "/missing", 172},
  };
  for (const Case& c : malformed) EXPECT_EQ(Login(c.text, client_), c.status) << c.text;
  EXPECT_EQ(Login(database, client_, 2), 41);

  EXPECT_EQ(Login(database, client_, 1), 174);  // logout without login
  ASSERT_EQ(Login(database, client_), 0);
  EXPECT_EQ(Login("CORVANE://user:secret@LocalHost" + directory_ + "/", client_), 173);  // the same database
  EXPECT_EQ(Login(database, other_), 0);                                                 // logins are per client
  ASSERT_EQ(Login(database + "/with%20space", client_), 0);
  EXPECT_EQ(Login(database + "/with%20space/", client_, 1), 0);
  EXPECT_EQ(Login(database + "/with%20space", client_, 1), 174);
  EXPECT_EQ(Login(database + "/x?", client_, 1), 175);
  ASSERT_EQ(Login(database, client_, 1), 0);
  EXPECT_EQ(Login(database, client_, 1), 174);
  EXPECT_EQ(Login(database, other_, 1), 0);

  ASSERT_EQ(Login(database, client_), 0);
  ASSERT_EQ(Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, client_), 0);
  EXPECT_EQ(Login(database, client_, 1), 174);  // reset logged the client out
  EXPECT_EQ(Call(op::kLogin, nullptr, nullptr, nullptr, nullptr, 0, client_), 175);
}

TEST_F(ClientRequests, ContinuousOperationMarksTheClientsOpenHandles) {
  MakeFile(Path("a.dat"));
  MakeFile(Path("b.dat"));
  MakeFile(Path("c.dat"));
  File a, b, a2, foreign;
  a.client = b.client = a2.client = client_;
  foreign.client = other_;
  ASSERT_EQ(Open(a, Path("a.dat")), 0);
  ASSERT_EQ(Open(a2, Path("a.dat")), 0);
  ASSERT_EQ(Open(b, Path("b.dat")), 0);
  ASSERT_EQ(Open(foreign, Path("a.dat")), 0);
  ASSERT_EQ(SetDirectory(directory_, client_), 0);

  ASSERT_EQ(Continuous("a.dat, " + Path("b.dat"), client_, 0), 0);
  EXPECT_TRUE(InContinuousOperation(a));
  EXPECT_TRUE(InContinuousOperation(a2));
  EXPECT_TRUE(InContinuousOperation(b));
  EXPECT_FALSE(InContinuousOperation(foreign));
  EXPECT_EQ(Continuous("b.dat", client_, 0), 41);  // already begun
  ASSERT_EQ(Continuous("b.dat", client_, 1), 0);
  EXPECT_FALSE(InContinuousOperation(b));
  EXPECT_TRUE(InContinuousOperation(a));

  // All or nothing: one bad name leaves every file as it was.
  struct Case {
    std::string list;
    int32_t keyNumber;
    int32_t status;
  };
  const Case refused[] = {
      {"b.dat,missing.dat", 0, 12},
      {"b.dat,c.dat", 0, 41},  // c is not open
      {"a.dat,b.dat", 1, 41},  // b is not in continuous operation
      {"", 0, 11},
      {"b.dat,", 0, 11},
      {" , a.dat", 1, 11},
      {"b.dat", 2, 41},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(Continuous(c.list, client_, c.keyNumber), c.status) << c.list;
    EXPECT_TRUE(InContinuousOperation(a)) << c.list;
    EXPECT_FALSE(InContinuousOperation(b)) << c.list;
  }
  EXPECT_EQ(Continuous(Path("a.dat"), other_, 1), 41);  // the other client has not begun it
  char unterminated[4] = {'a', '.', 'd', 't'};
  uint32_t length = sizeof unterminated;
  EXPECT_EQ(Call(op::kContinuousOperation, nullptr, unterminated, &length, nullptr, 0, client_), 22);

  // Closing ends it for that handle; a new open starts without it.
  ASSERT_EQ(Close(a), 0);
  ASSERT_EQ(Open(a, Path("a.dat")), 0);
  EXPECT_FALSE(InContinuousOperation(a));
  EXPECT_TRUE(InContinuousOperation(a2));
  ASSERT_EQ(Continuous(Path("a.dat"), client_, 1), 0);
  EXPECT_FALSE(InContinuousOperation(a2));
}

}  // namespace
}  // namespace engine_test
