// Bad requests, version reply, and files written by earlier formats.
#include <lmdb.h>

#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

TEST_F(Engine, UnservedAndUnknownOperationsAnswerInvalidFunction) {
  for (int32_t operation : {-1, 16, 41, 43, 102, 155, 499, 500, 999, 70000}) {
    uint8_t position[128] = {};
    uint8_t data[64] = {};
    uint32_t length = sizeof data;
    EXPECT_EQ(Call(operation, position, data, &length, nullptr, 0, client_), 1) << operation;
  }
}

TEST_F(Engine, PositionBlocksTheEngineDidNotFillAreNotOpen) {
  uint8_t garbage[128];
  for (int fill : {0x00, 0x43, 0xFF}) {
    std::memset(garbage, fill, sizeof garbage);
    uint8_t data[16];
    uint32_t length = sizeof data;
    EXPECT_EQ(Call(op::kGetFirst, garbage, data, &length, nullptr, 0, client_), 3);
    EXPECT_EQ(Call(op::kInsert, garbage, data, &length, nullptr, -1, client_), 3);
  }
  EXPECT_EQ(Call(op::kGetFirst, nullptr, nullptr, nullptr, nullptr, 0, client_), 3);
  EXPECT_EQ(EngineEntry(op::kClose, nullptr, nullptr, nullptr, nullptr, 255, 0, nullptr), 3);
}

TEST_F(Engine, AHandleClosedByResetCanStillBeClosedOnce) {
  ASSERT_EQ(Create(Path("r.dat"), CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  File reset, kept;
  ASSERT_EQ(Open(reset, Path("r.dat")), 0);
  kept.client = reset.client;
  kept.client[15] = 9;  // another client
  ASSERT_EQ(Open(kept, Path("r.dat")), 0);
  ASSERT_EQ(Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, reset.client), 0);
  uint8_t data[16];
  uint32_t length = sizeof data;
  EXPECT_EQ(Call(op::kGetFirst, reset.position, data, &length, nullptr, 0, reset.client), 3);
  EXPECT_EQ(Close(reset), 0);  // the caller may release what it holds
  EXPECT_EQ(Close(reset), 3);  // but only once
  EXPECT_EQ(Close(kept), 0);   // the other client's handle was not touched
  EXPECT_EQ(Close(kept), 3);
}

TEST_F(Engine, NullAndShortBuffersGetStatuses) {
  ASSERT_EQ(Create(Path("n.dat"), CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  File file;
  ASSERT_EQ(Open(file, Path("n.dat")), 0);
  uint32_t length = 16;
  EXPECT_EQ(Call(op::kInsert, file.position, nullptr, &length, nullptr, -1, file.client), 22);
  EXPECT_EQ(Call(op::kGetEqual, file.position, nullptr, &length, nullptr, 0, file.client), 21);
  uint8_t small[2];
  length = sizeof small;
  EXPECT_EQ(Call(op::kGetPosition, file.position, small, &length, nullptr, 0, file.client), 8);
  EXPECT_EQ(Call(op::kGetDirect, file.position, small, &length, nullptr, 0, file.client), 22);
  EXPECT_EQ(Call(op::kCreate, nullptr, nullptr, nullptr, nullptr, 0, client_), 11);
  EXPECT_EQ(Call(op::kOpen, file.position, nullptr, nullptr, nullptr, 0, client_), 11);
  // A name without a terminator inside the key length is refused, not read past.
  uint8_t unterminated[255];
  std::memset(unterminated, 'a', sizeof unterminated);
  EXPECT_EQ(Call(op::kOpen, file.position, nullptr, nullptr, unterminated, 0, client_), 11);
  EXPECT_EQ(Call(op::kOpen, file.position, nullptr, nullptr, file.key, 5, client_), 41);
  // The record goes no further than the room offered.
  ASSERT_EQ(Insert(file, Record(1, "abc")), 0);
  uint8_t room[20];
  std::memset(room, 0xEE, sizeof room);
  length = 3;
  EXPECT_EQ(Call(op::kGetFirst, file.position, room, &length, file.key, 0, file.client), 22);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(room[3], 0xEE);
  EXPECT_EQ(Call(op::kGetFirst, file.position, room, &length, file.key, 7, file.client), 6);
}

TEST_F(Engine, VersionReplyCarriesTheProjectVersion) {
  uint8_t reply[19];
  std::memset(reply, 0xEE, sizeof reply);
  uint32_t length = sizeof reply;
  ASSERT_EQ(Call(op::kVersion, nullptr, reply, &length, nullptr, 0, client_), 0);
  EXPECT_EQ(length, 15u);
  EXPECT_EQ(LoadU16(reply, version_reply::kLocal), CORVANE_TEST_VERSION_MAJOR);
  EXPECT_EQ(LoadU16(reply, version_reply::kLocal + version_reply::kRevisionNumber), CORVANE_TEST_VERSION_MINOR);
  EXPECT_EQ(reply[version_reply::kLocal + version_reply::kTypeCode], 'K');
  EXPECT_EQ(reply[15], 0xEE);
  length = 14;
  EXPECT_EQ(Call(op::kVersion, nullptr, reply, &length, nullptr, 0, client_), 22);
}

// Lays a file down the way format version 1 writes it, byte for byte,
// without the engine: one index on a 4-byte field of the type given at
// position 1, and one record numbered 42.
void LayDownFormatVersion1File(const std::string& path, uint8_t type) {
  MDB_env* env = nullptr;
  ASSERT_EQ(mdb_env_create(&env), 0);
  mdb_env_set_maxdbs(env, 8);
  ASSERT_EQ(mdb_env_open(env, path.c_str(), MDB_NOSUBDIR, 0644), 0);
  MDB_txn* txn = nullptr;
  ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
  MDB_dbi meta, records, index;
  ASSERT_EQ(mdb_dbi_open(txn, "meta", MDB_CREATE, &meta), 0);
  ASSERT_EQ(mdb_dbi_open(txn, "records", MDB_CREATE, &records), 0);
  ASSERT_EQ(mdb_dbi_open(txn, "index:0", MDB_CREATE, &index), 0);
  auto put = [&](MDB_dbi dbi, Bytes key, Bytes value) {
    MDB_val k{key.size(), key.data()}, v{value.size(), value.data()};
    ASSERT_EQ(mdb_put(txn, dbi, &k, &v, 0), 0);
  };
  auto text = [](const char* s) { return Bytes(s, s + std::strlen(s)); };
  // record length 16, page 4096, version 0, flags 0, 0, 0, pages 0, one index:
  // number 0, no table, one segment: a 4-byte integer at position 1.
  Bytes definition = {16, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  Bytes specification = KeySpecifications({{1, 4, 0, type}});
  definition.insert(definition.end(), specification.begin(), specification.end());
  put(meta, text("format"), {1, 0, 0, 0});
  put(meta, text("definition"), definition);
  put(meta, text("generation"), {1, 0, 0, 0, 0, 0, 0, 0});
  put(meta, text("next-address"), {2, 0, 0, 0});
  put(records, {0, 0, 0, 1}, Record(42, "old"));
  // Integer keys: sign bit flipped, big-endian.
  put(index, {0x80, 0, 0, 42}, {0, 0, 0, 1});
  ASSERT_EQ(mdb_txn_commit(txn), 0);
  mdb_env_close(env);
}

// Later engines must keep opening and writing what format version 1 wrote.
TEST_F(Engine, OpensAFileWrittenInFormatVersion1) {
  const std::string path = Path("v1.dat");
  LayDownFormatVersion1File(path, kInteger);
  File file;
  ASSERT_EQ(Open(file, path), 0);
  const Bytes key = IntegerKey(42);
  Reply found = Get(file, op::kGetEqual, 0, &key);
  ASSERT_EQ(found.status, 0);
  EXPECT_EQ(NumberOf(found.data), 42);
  ASSERT_EQ(Insert(file, Record(7, "new")), 0);
  EXPECT_EQ(NumberOf(Get(file, op::kGetFirst, 0).data), 7);
  EXPECT_EQ(RecordCount(file), 2u);
}

// A format 1 file keeps no autoincrement state: the next value follows the
// highest in the file, and from then on a value is not given out again.
TEST_F(Engine, AutoincrementInAFormatVersion1File) {
  const std::string path = Path("v1-auto.dat");
  LayDownFormatVersion1File(path, kAutoincrement);
  File file;
  ASSERT_EQ(Open(file, path), 0);
  ASSERT_EQ(Insert(file, Record(0, "next")), 0);
  Reply last = Get(file, op::kGetLast, 0);
  ASSERT_EQ(last.status, 0);
  EXPECT_EQ(NumberOf(last.data), 43);
  ASSERT_EQ(Delete(file), 0);
  ASSERT_EQ(Insert(file, Record(0, "after")), 0);
  EXPECT_EQ(NumberOf(Get(file, op::kGetLast, 0).data), 44);
}
// The records of older formats are kept bare: a format 1 file stays one
// and its records stay readable by the engines that wrote it.
TEST_F(Engine, RecordsOfAnOlderFormatStayBare) {
  const std::string path = Path("v1.dat");
  LayDownFormatVersion1File(path, kInteger);
  File file;
  ASSERT_EQ(Open(file, path), 0);
  ASSERT_EQ(Insert(file, Record(7, "new")), 0);
  ASSERT_EQ(Close(file), 0);
  MDB_env* env = nullptr;
  ASSERT_EQ(mdb_env_create(&env), 0);
  mdb_env_set_maxdbs(env, 8);
  ASSERT_EQ(mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_RDONLY, 0), 0);
  MDB_txn* txn = nullptr;
  ASSERT_EQ(mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn), 0);
  MDB_dbi records;
  ASSERT_EQ(mdb_dbi_open(txn, "records", 0, &records), 0);
  uint8_t address[4] = {0, 0, 0, 2};
  MDB_val key{4, address}, value;
  ASSERT_EQ(mdb_get(txn, records, &key, &value), 0);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(value.mv_data), static_cast<uint8_t*>(value.mv_data) + value.mv_size),
            Record(7, "new"));
  mdb_txn_abort(txn);
  mdb_env_close(env);
}

}  // namespace
}  // namespace engine_test
