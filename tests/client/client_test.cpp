/*
 * Checks how a client block is created and what the reset and stop requests send. Creation is
 * tested by looking at the block's bytes and by arming allocation failures, which also reveals
 * whether a call got as far as allocating. The request tests queue a status in the test engine,
 * make the call and compare what the engine recorded. A status from the engine is handed to the
 * caller and not kept in the client.
 */
#include <gtest/gtest.h>

#include <climits>

#include "corvaneC.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using ClientAllocationTest = EngineTest;

TEST_F(ClientAllocationTest, WritesIdentifiersLittleEndianIntoTheBlock) {
  CorvaneClient* client = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 258, 7), 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(client);
  // 258 is 0x0102, so the low byte 0x02 comes first, at byte 12, and 0x01 follows. The second
  // identifier takes bytes 14 and 15.
  EXPECT_EQ(bytes[12], 0x02);
  EXPECT_EQ(bytes[13], 0x01);
  EXPECT_EQ(bytes[14], 0x07);
  EXPECT_EQ(bytes[15], 0x00);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(CorvaneClientGetServiceAgentIdentifier(client), 258);
  EXPECT_EQ(CorvaneClientGetClientIdentifier(client), 7);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client), 0);
  EXPECT_EQ(CorvaneClientFree(client), 0);
}

TEST_F(ClientAllocationTest, AcceptsIdentifiersFrom0To65535) {
  for (auto [agent, id] : {std::pair{0, 0}, {65535, 0}, {0, 65535}, {65535, 65535}}) {
    CorvaneClient* client = nullptr;
    ASSERT_EQ(CorvaneClientAllocate(&client, agent, id), 0);
    EXPECT_EQ(CorvaneClientGetServiceAgentIdentifier(client), agent);
    EXPECT_EQ(CorvaneClientGetClientIdentifier(client), id);
    CorvaneClientFree(client);
  }
}

// A distinct non-null place content, never dereferenced.
CorvaneClient* Sentinel() {
  // Static storage gives the same address on each call, so a later call can be compared with the
  // value stored earlier.
  static unsigned char storage[32];
  return reinterpret_cast<CorvaneClient*>(storage);
}

TEST_F(ClientAllocationTest, RefusesIdentifiersOutOfRangeWithoutAllocating) {
  // 65536 would become 0 if it were cut to 16 bits, so the range has to be checked on the full
  // int.
  for (auto [agent, id] : {std::pair{65536, 0}, {0, 65536}, {-1, 0}, {0, -1}, {INT_MIN, 0}, {0, INT_MAX}}) {
    CorvaneClient* client = Sentinel();
    // Armed to fail the next allocation: 2002 rather than 101 shows that
    // none was made.
    FailAllocation(1);
    EXPECT_EQ(CorvaneClientAllocate(&client, agent, id), 2002) << agent << " " << id;
    EXPECT_EQ(client, Sentinel());
    // The refused call did not use up the armed failure, so it is switched off before it can hit
    // some later allocation.
    FailAllocation(0);
  }
  EXPECT_EQ(CorvaneClientAllocate(nullptr, 1, 1), 2007);
}

TEST_F(ClientAllocationTest, FailedAllocationGives101AndNullPlace) {
  CorvaneClient* client = Sentinel();
  FailAllocation(1);
  EXPECT_EQ(CorvaneClientAllocate(&client, 1, 2), 101);
  // Unlike a refused identifier, which leaves the place alone, a failed allocation overwrites it
  // with null.
  EXPECT_EQ(client, nullptr);
}

TEST_F(ClientAllocationTest, NullClientGettersGive2007AndFreeGives0) {
  EXPECT_EQ(CorvaneClientGetServiceAgentIdentifier(nullptr), 2007);
  EXPECT_EQ(CorvaneClientGetClientIdentifier(nullptr), 2007);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(nullptr), 2007);
  EXPECT_EQ(CorvaneClientFree(nullptr), 0);
  EXPECT_EQ(engine().CallCount(), 0u);
}

using ClientRequestTest = ClientTest;

TEST_F(ClientRequestTest, ResetAndStopSendTheirOperationAndReturnTheStatusUnstored) {
  struct Case {
    CorvaneStatusCode (*function)(CorvaneClient*);
    int32_t operation;
  };
  for (const Case& c : {Case{CorvaneClientReset, 28}, Case{CorvaneClientStop, 25}}) {
    // Clears the calls of the previous case, since the count is expected to be exactly 1.
    engine().Reset();
    engine().EnqueueStatus(20);
    EXPECT_EQ(c.function(client_), 20);
    ASSERT_EQ(engine().CallCount(), 1u);
    const RecordedCall& call = engine().Last();
    EXPECT_EQ(call.operation, c.operation);
    EXPECT_EQ(call.positionBlock, nullptr);
    EXPECT_EQ(call.dataBuffer, nullptr);
    EXPECT_EQ(call.dataLength, 0u);
    EXPECT_EQ(call.keyBuffer, nullptr);
    EXPECT_EQ(call.keyNumber, 0);
    EXPECT_EQ(call.clientBlock, client_);
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);

    EXPECT_EQ(c.function(nullptr), 2007);
    // The count is unchanged, so the null client was refused before the engine was reached.
    EXPECT_EQ(engine().CallCount(), 1u);
  }
}

}  // namespace
}  // namespace corvane::testing
