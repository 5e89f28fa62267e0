/*
 * Checks the layer through which library functions reach the engine. The InvokeEngine tests run
 * against a recording engine: a test may queue a reply, makes the call, then compares the recorded
 * arguments, the returned status or the length written back. ApplyLockMode and IndexIsInvalid need
 * no engine and are checked against tables of edge values.
 */
#include "foundation/engine_call.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using InvokeEngineTest = EngineTest;

TEST_F(InvokeEngineTest, PassesEveryArgumentWithKeyLength255) {
  uint8_t position[128] = {};
  uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  char key[255] = "key";
  uint8_t client[16] = {};
  // The length is shorter than the eight-byte array, so the recorded data must stop after 1, 2, 3.
  uint32_t length = 3;
  EXPECT_EQ(InvokeEngine(23, position, data, &length, key, -2, client), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 23);
  EXPECT_EQ(call.positionBlock, position);
  EXPECT_EQ(call.dataBuffer, data);
  EXPECT_EQ(call.dataLength, 3u);
  EXPECT_EQ(call.data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(call.keyBuffer, key);
  EXPECT_EQ(call.keyLength, 255);
  EXPECT_EQ(call.keyNumber, -2);
  EXPECT_EQ(call.clientBlock, client);
}

// The reply's length of 40 has nowhere to go here: a null length pointer is neither read nor
// written, and the engine sees 0.
TEST_F(InvokeEngineTest, NullLengthSendsZeroAndDropsTheReplyLength) {
  Reply reply;
  reply.length = 40;
  engine().Enqueue(reply);
  uint8_t client[16] = {};
  EXPECT_EQ(InvokeEngine(28, nullptr, nullptr, nullptr, nullptr, 0, client), 0);
  EXPECT_EQ(engine().Last().dataLength, 0u);
}

// The length is both input and output: it goes in as the buffer's 100 bytes and comes back as the
// engine's 77.
TEST_F(InvokeEngineTest, CopiesTheEnginesLengthBack) {
  Reply reply;
  reply.length = 77;
  engine().Enqueue(reply);
  uint8_t data[100] = {};
  uint8_t client[16] = {};
  uint32_t length = 100;
  InvokeEngine(26, nullptr, data, &length, nullptr, 0, client);
  EXPECT_EQ(length, 77u);
}

TEST_F(InvokeEngineTest, WidensTheLow16BitsWithTheirSign) {
  struct Case {
    int32_t engineResult;
    CorvaneStatusCode status;
  };
  // Only the low 16 bits count, read as a signed number: 0x12345 keeps 0x2345, 0xFFFF becomes -1,
  // and -65527, which is 0xFFFF0009, becomes 9.
  const Case cases[] = {{0xFFFF, -1}, {0x8000, -32768}, {0x7FFF, 32767}, {0x12345, 0x2345},
                        {0x10000, 0}, {22, 22},         {-1, -1},        {-65527, 9}};
  uint8_t client[16] = {};
  for (const Case& c : cases) {
    engine().EnqueueStatus(c.engineResult);
    EXPECT_EQ(InvokeEngine(0, nullptr, nullptr, nullptr, nullptr, 0, client), c.status) << std::hex << c.engineResult;
  }
}

// The bias is 100 times the mode, so operation 12 with mode 3 becomes 312. A refused mode must
// leave the 12 as it was.
TEST(ApplyLockModeTest, AddsTheBiasOfEachModeAndRejectsOthersUnchanged) {
  struct Case {
    CorvaneLockMode mode;
    CorvaneStatusCode status;
    int32_t operation;
  };
  const Case cases[] = {{0, 0, 12},    {1, 0, 112},    {2, 0, 212},           {3, 0, 312},          {4, 0, 412},
                        {5, 2002, 12}, {-1, 2002, 12}, {INT32_MIN, 2002, 12}, {INT32_MAX, 2002, 12}};
  for (const Case& c : cases) {
    int32_t operation = 12;
    EXPECT_EQ(ApplyLockMode(&operation, c.mode), c.status) << c.mode;
    EXPECT_EQ(operation, c.operation) << c.mode;
  }
  EXPECT_EQ(ApplyLockMode(nullptr, 1), 2007);
}

// The table probes both sides of each edge: -2 and -1, 118 and 119, then 124, 125 and 126.
TEST(IndexIsInvalidTest, AcceptsNoneZeroTo118AndSystemOnly) {
  struct Case {
    CorvaneIndex index;
    bool invalid;
  };
  const Case cases[] = {{INT32_MIN, true}, {-7, true},   {-2, true},  {-1, false},      {0, false},
                        {1, false},        {118, false}, {119, true}, {122, true},      {124, true},
                        {125, false},      {126, true},  {255, true}, {INT32_MAX, true}};
  for (const Case& c : cases) EXPECT_EQ(IndexIsInvalid(c.index), c.invalid) << c.index;
}

}  // namespace
}  // namespace corvane::testing
