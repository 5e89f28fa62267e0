#include <gtest/gtest.h>

#include "corvaneC.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using ClientAllocationTest = EngineTest;

TEST_F(ClientAllocationTest, WritesIdentifiersLittleEndianIntoTheBlock) {
  CorvaneClient* client = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 258, 7), 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(client);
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

}  // namespace
}  // namespace corvane::testing
