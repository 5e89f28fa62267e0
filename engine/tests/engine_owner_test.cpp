// Owners through EngineEntry: admission at open, set and remove, and the
// records of the encryption modes sealed at rest.
#include <lmdb.h>

#include <fstream>
#include <iterator>

#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

constexpr int32_t kInvalidOwner = 51;
constexpr int32_t kOwnerAlreadySet = 50;
constexpr int32_t kAccessDenied = 46;
constexpr int32_t kFileInUse = 85;

class Owners : public Engine {
 protected:
  // A file with a unique integer index 0 and three records whose text is
  // the marker; open on file_ with no owner.
  void MakeFile() {
    ASSERT_EQ(Create(Path("f.dat"), CreateRequest(16, {{1, 4, key_spec::kFlagModifiable, kInteger}})), 0);
    ASSERT_EQ(Open(file_, Path("f.dat")), 0);
    for (int n = 1; n <= 3; ++n) ASSERT_EQ(Insert(file_, Record(n, "MARKERTEXT" + std::to_string(n))), 0);
  }

  // An open that sends an owner name (null: none) in the data buffer.
  int32_t OpenNamed(File& file, const char* owner) {
    std::memset(file.key, 0, sizeof file.key);
    std::strncpy(reinterpret_cast<char*>(file.key), Path("f.dat").c_str(), 254);
    std::string name = owner != nullptr ? owner : "";
    uint32_t length = owner != nullptr ? static_cast<uint32_t>(name.size() + 1) : 0;
    return Call(op::kOpen, file.position, owner != nullptr ? name.data() : nullptr, &length, file.key, 0, file.client);
  }

  int32_t SetOwner(File& file, int32_t mode, const std::string& name, bool longName = true) {
    std::string data = name;
    uint32_t length = static_cast<uint32_t>(data.size() + 1);
    uint8_t second[255] = {};
    return Call(longName ? op::kSetOwnerLongName : op::kSetOwner, file.position, data.data(), &length, second, mode - 1,
                file.client);
  }

  int32_t ClearOwner(File& file) {
    return Call(op::kClearOwner, file.position, nullptr, nullptr, nullptr, 0, file.client);
  }

  std::vector<int32_t> Numbers(File& file) {
    std::vector<int32_t> seen;
    for (Reply r = Get(file, op::kGetFirst, 0); r.status == 0; r = Get(file, op::kGetNext, 0)) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data.data()) + 4, 11),
                "MARKERTEXT" + std::to_string(NumberOf(r.data)));
      seen.push_back(NumberOf(r.data));
    }
    return seen;
  }

  std::string RawFile() {
    std::ifstream in(Path("f.dat"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  File file_;
};

// Every mode: the right name reads and writes; without it a no-read mode
// does not open, a read mode opens read-only; the records read back whole.
TEST_F(Owners, OpensWithAndWithoutTheNameByMode) {
  struct Case {
    int32_t mode;
    bool readsWithout;
  };
  for (const Case c : {Case{1, false}, Case{2, true}, Case{3, false}, Case{4, true}}) {
    SCOPED_TRACE(c.mode);
    MakeFile();
    ASSERT_EQ(SetOwner(file_, c.mode, "a long owner name"), 0);
    EXPECT_EQ(Numbers(file_), (std::vector<int32_t>{1, 2, 3}));  // the setting handle reads on
    ASSERT_EQ(Insert(file_, Record(4, "MARKERTEXT4")), 0);
    ASSERT_EQ(Close(file_), 0);

    for (const char* wrong : {static_cast<const char*>(nullptr), "a long owner nam", "a long owner name!"}) {
      File other;
      const int32_t opened = OpenNamed(other, wrong);
      if (!c.readsWithout) {
        EXPECT_EQ(opened, kInvalidOwner);
        continue;
      }
      ASSERT_EQ(opened, 0);
      EXPECT_EQ(Numbers(other), (std::vector<int32_t>{1, 2, 3, 4}));
      EXPECT_EQ(Insert(other, Record(9, "x")), kAccessDenied);
      EXPECT_EQ(Update(other, Record(4, "MARKERTEXT4")), kAccessDenied);
      EXPECT_EQ(ClearOwner(other), kInvalidOwner);
      EXPECT_EQ(Close(other), 0);
    }

    File owner;
    ASSERT_EQ(OpenNamed(owner, "a long owner name"), 0);
    EXPECT_EQ(Numbers(owner), (std::vector<int32_t>{1, 2, 3, 4}));
    const Bytes second = IntegerKey(2);
    Reply r = Get(owner, op::kGetEqual, 0, &second);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(Update(owner, Record(2, "MARKERTEXT2")), 0);
    ASSERT_EQ(Delete(owner), 0);
    EXPECT_EQ(Numbers(owner), (std::vector<int32_t>{1, 3, 4}));
    ASSERT_EQ(Close(owner), 0);
    std::filesystem::remove(Path("f.dat"));
    std::filesystem::remove(Path("f.dat-lock"));
  }
}

TEST_F(Owners, SetOwnerStatuses) {
  MakeFile();
  EXPECT_EQ(SetOwner(file_, 1, "ninechars", false), 22);  // the short form takes at most 8 bytes
  EXPECT_EQ(SetOwner(file_, 1, "", true), kInvalidOwner);
  EXPECT_EQ(SetOwner(file_, 5, "name", true), 1);
  EXPECT_EQ(SetOwner(file_, 2, "eight ch", false), 0);
  EXPECT_EQ(SetOwner(file_, 2, "eight ch", false), kOwnerAlreadySet);
  EXPECT_EQ(SetOwner(file_, 3, "another", true), kOwnerAlreadySet);

  // Inside a client transaction an owner change is refused.
  ASSERT_EQ(Call(op::kBeginTransaction, nullptr, nullptr, nullptr, nullptr, 0, file_.client), 0);
  EXPECT_EQ(ClearOwner(file_), 41);
  EXPECT_EQ(SetOwner(file_, 1, "name"), 41);
  ASSERT_EQ(Call(op::kAbortTransaction, nullptr, nullptr, nullptr, nullptr, 0, file_.client), 0);

  // A read-only open cannot set an owner.
  ASSERT_EQ(ClearOwner(file_), 0);
  EXPECT_EQ(ClearOwner(file_), 0);  // no owner: nothing to remove
  File reader;
  std::strncpy(reinterpret_cast<char*>(reader.key), Path("f.dat").c_str(), 254);
  ASSERT_EQ(Open(reader, Path("f.dat"), -2), 0);
  EXPECT_EQ(SetOwner(reader, 1, "name"), kAccessDenied);
}

// The encryption modes keep no record text in the file; the plain modes
// and a removed owner do.
TEST_F(Owners, EncryptedRecordsAreNotInTheFile) {
  MakeFile();
  ASSERT_EQ(Close(file_), 0);
  EXPECT_NE(RawFile().find("MARKERTEXT2"), std::string::npos);
  std::filesystem::remove(Path("f.dat"));
  std::filesystem::remove(Path("f.dat-lock"));

  MakeFile();
  ASSERT_EQ(SetOwner(file_, 3, "owner"), 0);
  ASSERT_EQ(Insert(file_, Record(4, "MARKERTEXT4")), 0);
  // A new index is built from the opened records.
  Bytes index = KeySpecifications({{5, 12, key_spec::kFlagDuplicates, kChar}});
  uint32_t length = static_cast<uint32_t>(index.size());
  ASSERT_EQ(Call(op::kCreateIndex, file_.position, index.data(), &length, nullptr, 0, file_.client), 0);
  const Bytes key = TextKey("MARKERTEXT3");
  Reply found = Get(file_, op::kGetEqual, 1, &key);
  ASSERT_EQ(found.status, 0);
  EXPECT_EQ(NumberOf(found.data), 3);
  ASSERT_EQ(Close(file_), 0);
  const std::string raw = RawFile();
  for (int n = 1; n <= 4; ++n) {
    // Index 1 keeps the text as its key (index keys stay readable), so look
    // for the record's integer and text together as the record holds them.
    const Bytes record = Record(n, "MARKERTEXT" + std::to_string(n));
    EXPECT_EQ(raw.find(std::string(record.begin(), record.end())), std::string::npos) << n;
  }

  // Removing the owner opens the records again for everyone.
  File owner;
  ASSERT_EQ(OpenNamed(owner, "owner"), 0);
  ASSERT_EQ(ClearOwner(owner), 0);
  ASSERT_EQ(Close(owner), 0);
  File anyone;
  ASSERT_EQ(OpenNamed(anyone, nullptr), 0);
  EXPECT_EQ(Numbers(anyone), (std::vector<int32_t>{1, 2, 3, 4}));
  ASSERT_EQ(Insert(anyone, Record(5, "MARKERTEXT5")), 0);
  ASSERT_EQ(Close(anyone), 0);
  const Bytes fifth = Record(5, "MARKERTEXT5");
  EXPECT_NE(RawFile().find(std::string(fifth.begin(), fifth.end())), std::string::npos);
}

// A sealed record altered in the file fails to open: 2, never altered data.
TEST_F(Owners, AlteredSealedRecordGivesInputOutputError) {
  MakeFile();
  ASSERT_EQ(SetOwner(file_, 4, "owner"), 0);
  ASSERT_EQ(Close(file_), 0);
  Call(op::kStop, nullptr, nullptr, nullptr, nullptr, 0, client_);

  MDB_env* env = nullptr;
  ASSERT_EQ(mdb_env_create(&env), 0);
  mdb_env_set_maxdbs(env, 8);
  ASSERT_EQ(mdb_env_open(env, Path("f.dat").c_str(), MDB_NOSUBDIR, 0644), 0);
  MDB_txn* txn = nullptr;
  MDB_dbi records = 0;
  ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
  ASSERT_EQ(mdb_dbi_open(txn, "records", 0, &records), 0);
  uint8_t address[4] = {0, 0, 0, 2};
  MDB_val key{4, address}, value;
  ASSERT_EQ(mdb_get(txn, records, &key, &value), 0);
  std::string altered(static_cast<const char*>(value.mv_data), value.mv_size);
  altered[30] ^= 1;
  value = MDB_val{altered.size(), altered.data()};
  ASSERT_EQ(mdb_put(txn, records, &key, &value, 0), 0);
  ASSERT_EQ(mdb_txn_commit(txn), 0);
  mdb_env_close(env);

  File reader;
  ASSERT_EQ(OpenNamed(reader, nullptr), 0);  // mode 4 reads without the name
  EXPECT_EQ(Get(reader, op::kGetFirst, 0).status, 0);
  EXPECT_EQ(Get(reader, op::kGetNext, 0).status, 2);
  const Bytes third = IntegerKey(3);
  EXPECT_EQ(Get(reader, op::kGetEqual, 0, &third).status, 0);
}

// A handle that was open while another handle set the owner no longer
// reads or writes until it is opened again.
TEST_F(Owners, OtherHandlesGoStaleWhenTheOwnerChanges) {
  MakeFile();
  File other;
  other.client = MakeClient(2);
  ASSERT_EQ(OpenNamed(other, nullptr), 0);
  ASSERT_EQ(Get(other, op::kGetFirst, 0).status, 0);
  // An encrypting owner rewrites the file: not while another handle has it.
  EXPECT_EQ(SetOwner(file_, 3, "owner"), kFileInUse);
  ASSERT_EQ(SetOwner(file_, 1, "owner"), 0);
  EXPECT_EQ(Get(other, op::kGetFirst, 0).status, kInvalidOwner);
  EXPECT_EQ(Insert(other, Record(8, "x")), kInvalidOwner);
  EXPECT_EQ(SetOwner(other, 1, "mine"), kOwnerAlreadySet);
  ASSERT_EQ(Close(other), 0);
  ASSERT_EQ(OpenNamed(other, "owner"), 0);
  EXPECT_EQ(Numbers(other), (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
}  // namespace engine_test
