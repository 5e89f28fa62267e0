// The extended stat through EngineEntry: the eight replies on real files,
// and requests that are short, malformed or get too little room.
#include <ctime>

#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

constexpr uint32_t kRoom = 61440;

class ExtendedStat : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    // A unique integer index 0 and a unique, modifiable text index 1.
    Bytes request = CreateRequest(16, {{1, 4, 0, kInteger}});
    StoreU8(request.data(), file_spec::kIndexCount, 2);
    Bytes second = KeySpecifications({{5, 12, key_spec::kFlagModifiable, kChar}});
    request.insert(request.end(), second.begin(), second.end());
    ASSERT_EQ(Create(Path("facts.dat"), request), 0);
  }

  // Sends the request of `subfunction` in a buffer of `room` bytes (of a
  // larger block filled with 0xEE, so writes past the room show).
  Reply Stat(File& file, uint32_t subfunction, uint32_t room = kRoom) {
    block_.assign(kRoom + 64, 0xEE);
    std::memcpy(block_.data(), extended_stat::kSignatureText, 4);
    StoreU32(block_.data(), extended_stat::kSubfunction, subfunction);
    if (subfunction == extended_stat::kSegmentFiles) {
      StoreU32(block_.data(), extended_stat::kSegmentArgument0, 0);
      StoreU32(block_.data(), extended_stat::kSegmentArgument1, 32);
      StoreU32(block_.data(), extended_stat::kSegmentArgument2, 1);
    }
    const Bytes sent = block_;
    uint32_t length = room;
    Reply reply;
    reply.status = Call(op::kExtendedStat, file.position, block_.data(), &length, nullptr, 0, file.client);
    for (size_t i = room; i < block_.size(); ++i) {
      if (block_[i] != sent[i]) ADD_FAILURE() << "byte " << i << " written past a room of " << room;
    }
    if (reply.status != 0 && block_ != sent) ADD_FAILURE() << "a refused request changed the buffer";
    if (reply.status == 0) reply.data.assign(block_.begin(), block_.begin() + length);
    return reply;
  }

  uint32_t HandleFlags(File& file) {
    Reply reply = Stat(file, extended_stat::kHandle);
    EXPECT_EQ(reply.status, 0);
    return reply.data.size() >= 20 ? LoadU32(reply.data.data(), handle_reply::kFlags) : 0xFFFFFFFF;
  }

  Bytes block_;
};

TEST_F(ExtendedStat, EveryReplyOnAFreshlyOpenedFile) {
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  File file;
  ASSERT_EQ(Open(file, Path("facts.dat")), 0);
  const uint32_t after = static_cast<uint32_t>(std::time(nullptr));

  Reply segments = Stat(file, extended_stat::kSegmentFiles);
  ASSERT_EQ(segments.status, 0);
  const std::string name = Path("facts.dat");
  ASSERT_EQ(segments.data.size(), 12 + name.size() + 1);
  EXPECT_EQ(LoadU32(segments.data.data(), segment_reply::kSegmentTotal), 1u);
  EXPECT_EQ(LoadU32(segments.data.data(), segment_reply::kEntryCount), 1u);
  EXPECT_EQ(LoadU32(segments.data.data(), segment_reply::kEntries), name.size() + 1);  // with its zero
  EXPECT_EQ(std::string(segments.data.begin() + 12, segments.data.end()), name + '\0');

  Reply system = Stat(file, extended_stat::kSystemIndex);
  ASSERT_EQ(system.status, 0);
  EXPECT_EQ(system.data, (Bytes{0, 0, 1, 0, 0, 0, 0, 0}));  // loggable only

  Reply conflict = Stat(file, extended_stat::kDuplicateConflict);
  ASSERT_EQ(conflict.status, 0);
  EXPECT_EQ(conflict.data, Bytes(8, 0));

  Reply handle = Stat(file, extended_stat::kHandle);
  ASSERT_EQ(handle.status, 0);
  ASSERT_EQ(handle.data.size(), 20u);
  EXPECT_NE(LoadU32(handle.data.data(), handle_reply::kIdentifier), 0u);
  EXPECT_EQ(LoadU32(handle.data.data(), handle_reply::kHandleCount), 1u);
  EXPECT_GE(LoadU32(handle.data.data(), handle_reply::kOpenTimestamp), before);
  EXPECT_LE(LoadU32(handle.data.data(), handle_reply::kOpenTimestamp), after);
  EXPECT_EQ(LoadU32(handle.data.data(), handle_reply::kUsageCount), 4u);  // the four stats so far
  EXPECT_EQ(LoadU32(handle.data.data(), handle_reply::kFlags), 0u);

  Reply gateway = Stat(file, extended_stat::kGateway);
  ASSERT_EQ(gateway.status, 0);
  ASSERT_EQ(gateway.data.size(), 72u);
  EXPECT_EQ(LoadU16(gateway.data.data(), gateway_reply::kMajorVersion), CORVANE_TEST_VERSION_MAJOR);
  EXPECT_EQ(LoadU16(gateway.data.data(), gateway_reply::kMinorVersion), CORVANE_TEST_VERSION_MINOR);
  EXPECT_EQ(LoadU16(gateway.data.data(), gateway_reply::kPatchLevel), CORVANE_TEST_VERSION_PATCH);
  EXPECT_EQ(LoadU16(gateway.data.data(), gateway_reply::kPlatform), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(gateway.data.data() + gateway_reply::kName), "Corvane embedded engine");
  EXPECT_EQ(gateway.data[gateway_reply::kName + 63], 0);

  for (auto [subfunction, size] :
       {std::pair{extended_stat::kLockOwner, 104u}, std::pair{extended_stat::kReferentialIntegrity, 263u}}) {
    Reply none = Stat(file, subfunction);
    ASSERT_EQ(none.status, 0) << subfunction;
    EXPECT_EQ(none.data, Bytes(size, 0)) << subfunction;
  }

  Reply security = Stat(file, extended_stat::kSecurity);
  ASSERT_EQ(security.status, 0);
  ASSERT_EQ(security.data.size(), 22u);
  EXPECT_EQ(LoadU32(security.data.data(), security_reply::kHandleFlags), 0u);
  EXPECT_EQ(LoadU32(security.data.data(), security_reply::kDatabaseFlags), 0u);
  EXPECT_EQ(LoadU32(security.data.data(), security_reply::kPermissions), 0x005Fu);
  EXPECT_EQ(Bytes(security.data.begin() + 12, security.data.end()), Bytes(10, 0));  // no names
}

TEST_F(ExtendedStat, HandleCountsFlagsAndPermissionsFollowTheOpens) {
  File first, second, reader;
  second.client = reader.client = MakeClient(2);
  ASSERT_EQ(Open(first, Path("facts.dat")), 0);
  ASSERT_EQ(Open(second, Path("facts.dat")), 0);
  ASSERT_EQ(Open(reader, Path("facts.dat"), -2), 0);  // read-only
  Reply handle = Stat(first, extended_stat::kHandle);
  ASSERT_EQ(handle.status, 0);
  EXPECT_EQ(LoadU32(handle.data.data(), handle_reply::kHandleCount), 3u);
  EXPECT_NE(LoadU32(handle.data.data(), handle_reply::kIdentifier),
            LoadU32(Stat(second, extended_stat::kHandle).data.data(), handle_reply::kIdentifier));

  EXPECT_EQ(HandleFlags(reader), handle_reply::kFlagReadOnly);
  Reply security = Stat(reader, extended_stat::kSecurity);
  ASSERT_EQ(security.status, 0);
  EXPECT_EQ(LoadU32(security.data.data(), security_reply::kPermissions), security_reply::kPermissionOpen);

  // The usage count counts every request on the handle, failed ones too.
  ASSERT_EQ(Insert(first, Record(1, "one")), 0);
  EXPECT_EQ(Insert(first, Record(1, "again")), 5);
  Get(first, op::kGetFirst, 0);
  Reply used = Stat(first, extended_stat::kHandle);
  EXPECT_EQ(LoadU32(used.data.data(), handle_reply::kUsageCount), 5u);

  // A client transaction shows on the handles of its client only.
  ASSERT_EQ(Call(op::kBeginTransaction, nullptr, nullptr, nullptr, nullptr, 0, second.client), 0);
  EXPECT_EQ(HandleFlags(second), handle_reply::kFlagClientTransactions);
  EXPECT_EQ(HandleFlags(first), 0u);
  ASSERT_EQ(Call(op::kEndTransaction, nullptr, nullptr, nullptr, nullptr, 0, second.client), 0);
  EXPECT_EQ(HandleFlags(second), 0u);

  ASSERT_EQ(Close(second), 0);
  ASSERT_EQ(Close(reader), 0);
  EXPECT_EQ(LoadU32(Stat(first, extended_stat::kHandle).data.data(), handle_reply::kHandleCount), 1u);
  EXPECT_EQ(Stat(second, extended_stat::kHandle).status, 3);
}

TEST_F(ExtendedStat, ConflictNamesTheRecordHoldingTheKeyAndItsIndex) {
  File file;
  ASSERT_EQ(Open(file, Path("facts.dat")), 0);
  ASSERT_EQ(Insert(file, Record(1, "alpha")), 0);
  ASSERT_EQ(Insert(file, Record(2, "beta")), 0);
  auto addressOf = [&](int32_t number) {
    const Bytes key = IntegerKey(number);
    EXPECT_EQ(Get(file, op::kGetEqual, 0, &key).status, 0);
    uint8_t position[4];
    uint32_t length = sizeof position;
    EXPECT_EQ(Call(op::kGetPosition, file.position, position, &length, nullptr, 0, file.client), 0);
    return LoadU32(position, 0);
  };
  const uint32_t alpha = addressOf(1), beta = addressOf(2);
  ASSERT_NE(alpha, beta);

  EXPECT_EQ(Insert(file, Record(2, "gamma")), 5);  // index 0 holds 2 in beta
  Reply conflict = Stat(file, extended_stat::kDuplicateConflict);
  ASSERT_EQ(conflict.status, 0);
  EXPECT_EQ(LoadU32(conflict.data.data(), conflict_reply::kCursorPosition), beta);
  EXPECT_EQ(LoadU16(conflict.data.data(), conflict_reply::kIndex), 0u);

  addressOf(2);
  EXPECT_EQ(Update(file, Record(2, "alpha")), 5);  // index 1 holds "alpha" in alpha
  conflict = Stat(file, extended_stat::kDuplicateConflict);
  EXPECT_EQ(LoadU32(conflict.data.data(), conflict_reply::kCursorPosition), alpha);
  EXPECT_EQ(LoadU16(conflict.data.data(), conflict_reply::kIndex), 1u);

  // Another handle saw no conflict.
  File other;
  ASSERT_EQ(Open(other, Path("facts.dat")), 0);
  EXPECT_EQ(Stat(other, extended_stat::kDuplicateConflict).data, Bytes(8, 0));
}

TEST_F(ExtendedStat, ShortMalformedAndUnknownRequestsGetStatusesAndNoBytes) {
  File file;
  ASSERT_EQ(Open(file, Path("facts.dat")), 0);
  const uint32_t nameEntry = static_cast<uint32_t>(12 + Path("facts.dat").size() + 1);
  struct Case {
    uint32_t subfunction;
    uint32_t room;
    int32_t status;
  };
  const Case cases[] = {
      {extended_stat::kHandle, 0, 22},
      {extended_stat::kHandle, 7, 22},
      {extended_stat::kHandle, 19, 22},
      {extended_stat::kHandle, 20, 0},
      {extended_stat::kGateway, 71, 22},
      {extended_stat::kLockOwner, 103, 22},
      {extended_stat::kReferentialIntegrity, 262, 22},
      {extended_stat::kSecurity, 21, 22},
      {extended_stat::kSystemIndex, 8, 0},
      {extended_stat::kDuplicateConflict, 8, 0},
      {extended_stat::kSegmentFiles, 19, 22},
      {extended_stat::kSegmentFiles, nameEntry - 1, 22},
      {extended_stat::kSegmentFiles, nameEntry, 0},
      {0, kRoom, 62},
      {9, kRoom, 62},
      {0xFFFFFFFF, kRoom, 62},
  };
  for (const Case& c : cases) {
    Reply reply = Stat(file, c.subfunction, c.room);
    EXPECT_EQ(reply.status, c.status) << c.subfunction << " in " << c.room;
  }

  // A wrong signature, and a segment request in another form.
  uint8_t request[32] = {'E', 'x', 'S', 'T', 4, 0, 0, 0};
  uint32_t length = sizeof request;
  EXPECT_EQ(Call(op::kExtendedStat, file.position, request, &length, nullptr, 0, file.client), 62);
  uint8_t segments[64] = {'E', 'x', 'S', 't', 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0};
  length = sizeof segments;
  EXPECT_EQ(Call(op::kExtendedStat, file.position, segments, &length, nullptr, 0, file.client), 62);
  length = 64;
  EXPECT_EQ(Call(op::kExtendedStat, file.position, nullptr, &length, nullptr, 0, file.client), 22);
  uint8_t garbage[128] = {};
  EXPECT_EQ(Call(op::kExtendedStat, garbage, request, &length, nullptr, 0, file.client), 3);
}

}  // namespace
}  // namespace engine_test
