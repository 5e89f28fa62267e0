/*
 * Exercises the client's transaction and continuous-operation functions by looking at what the
 * recording engine received. Begin folds mode and lock into one operation number, End and Abort
 * each send a fixed one, and the continuous-operation pair sends its text as data, with the key
 * number telling begin from end. Engine statuses are returned without being stored in the client,
 * while a null text is stored, so the tests read the client's last status after both kinds of
 * outcome.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/client.h"
#include "corvaneC.h"
#include "support/fixtures.h"
#include "support/scoped_locale.h"

namespace corvane::testing {
namespace {

using TransactionTest = ClientTest;

TEST_F(TransactionTest, BeginSendsTheOperationOfItsModePlusTheLockBias) {
  // Rows are modes, columns are locks. The modes start at 19, 1019 and 1519, and each lock step
  // adds 100: mode 1 with lock 2 is 1019 + 200 = 1219.
  const int32_t operations[3][5] = {
      {19, 119, 219, 319, 419}, {1019, 1119, 1219, 1319, 1419}, {1519, 1619, 1719, 1819, 1919}};
  for (int32_t mode = 0; mode < 3; ++mode) {
    for (int32_t lock = 0; lock < 5; ++lock) {
      engine().Reset();
      EXPECT_EQ(CorvaneClientTransactionBegin(client_, mode, lock), 0);
      ASSERT_EQ(engine().CallCount(), 1u);
      const RecordedCall& call = engine().Last();
      EXPECT_EQ(call.operation, operations[mode][lock]) << mode << " " << lock;
      EXPECT_EQ(call.keyNumber, 0);
      EXPECT_EQ(call.positionBlock, nullptr);
      EXPECT_EQ(call.dataBuffer, nullptr);
      EXPECT_EQ(call.dataLength, 0u);
      EXPECT_EQ(call.keyBuffer, nullptr);
      EXPECT_EQ(call.clientBlock, client_);
    }
  }
}

TEST_F(TransactionTest, BeginRefusesModesWithoutACall) {
  struct Case {
    CorvaneTransactionMode mode;
    CorvaneLockMode lock;
  };
  // The cases sit just outside the accepted ranges, modes 0 to 2 and locks 0 to 4, first one
  // argument at a time and then both together.
  for (const Case& c : {Case{3, 0}, Case{-1, 0}, Case{0, 5}, Case{2, -1}, Case{3, 5}}) {
    EXPECT_EQ(CorvaneClientTransactionBegin(client_, c.mode, c.lock), 2002) << c.mode << " " << c.lock;
  }
  // Mode and lock are invalid too, yet the result is 2007: the null client is noticed first.
  EXPECT_EQ(CorvaneClientTransactionBegin(nullptr, 3, 5), 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(TransactionTest, EndAndAbortSendTheirOperationAndReturnTheStatusUnstored) {
  // Each call gets a different status, so a mixed-up or stale result could not pass.
  engine().EnqueueStatus(39);
  EXPECT_EQ(CorvaneClientTransactionEnd(client_), 39);
  engine().EnqueueStatus(36);
  EXPECT_EQ(CorvaneClientTransactionAbort(client_), 36);
  engine().EnqueueStatus(37);
  EXPECT_EQ(CorvaneClientTransactionBegin(client_, 1, 2), 37);
  ASSERT_EQ(engine().CallCount(), 3u);
  EXPECT_EQ(engine().Call(0).operation, 20);
  EXPECT_EQ(engine().Call(1).operation, 21);
  // The loop takes in the Begin call as well, since all three are still recorded.
  for (const RecordedCall& call : engine().Calls()) {
    EXPECT_EQ(call.keyNumber, 0);
    EXPECT_EQ(call.clientBlock, client_);
  }
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);

  EXPECT_EQ(CorvaneClientTransactionEnd(nullptr), 2007);
  EXPECT_EQ(CorvaneClientTransactionAbort(nullptr), 2007);
  EXPECT_EQ(engine().CallCount(), 3u);
}

using ContinuousOperationTest = ClientTest;

TEST_F(ContinuousOperationTest, BeginAndEndSendTheTextWithItsZeroByte) {
  engine().EnqueueStatus(88);
  EXPECT_EQ(CorvaneClientContinuousOperationBegin(client_, "a.dat,b.dat"), 88);
  EXPECT_EQ(CorvaneClientContinuousOperationEnd(client_, "a.dat"), 0);
  ASSERT_EQ(engine().CallCount(), 2u);
  const RecordedCall& begin = engine().Call(0);
  EXPECT_EQ(begin.operation, 42);
  EXPECT_EQ(begin.keyNumber, 0);
  EXPECT_EQ(begin.dataLength, 12u);
  // The explicit length 12 makes the expected string include the literal's own zero byte: 11
  // characters plus 1.
  EXPECT_EQ(std::string(begin.data.begin(), begin.data.end()), std::string("a.dat,b.dat", 12));
  EXPECT_EQ(begin.positionBlock, nullptr);
  EXPECT_EQ(begin.keyBuffer, nullptr);
  EXPECT_EQ(begin.clientBlock, client_);
  const RecordedCall& end = engine().Call(1);
  EXPECT_EQ(end.operation, 42);
  // Begin and end share operation 42; key number 1 is what marks the end.
  EXPECT_EQ(end.keyNumber, 1);
  EXPECT_EQ(end.dataLength, 6u);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(ContinuousOperationTest, TextLimitIs61439Characters) {
  // With its zero byte this text makes 61440 bytes of data, the largest accepted request.
  const std::string longest(61439, 'p');
  EXPECT_EQ(CorvaneClientContinuousOperationBegin(client_, longest.c_str()), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  EXPECT_EQ(engine().Last().dataLength, 61440u);
  EXPECT_EQ(engine().Last().data.back(), 0);

  const std::string tooLong(61440, 'p');
  EXPECT_EQ(CorvaneClientContinuousOperationBegin(client_, tooLong.c_str()), 2002);
  EXPECT_EQ(CorvaneClientContinuousOperationEnd(client_, tooLong.c_str()), 2002);
  EXPECT_EQ(engine().CallCount(), 1u);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(ContinuousOperationTest, NullTextIsStoredInTheClientNullClientIsNot) {
  for (auto function : {CorvaneClientContinuousOperationBegin, CorvaneClientContinuousOperationEnd}) {
    // The first function leaves 2007 in the client, which would spoil the check for 0 in the
    // second pass.
    client_->lastStatusCode = 0;
    EXPECT_EQ(function(nullptr, "a.dat"), 2007);
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
    EXPECT_EQ(function(client_, nullptr), 2007);
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007);
  }
  EXPECT_EQ(engine().CallCount(), 0u);
}

TEST_F(ContinuousOperationTest, WideVariantsConvertAndLimitTo254Bytes) {
  ScopedUtf8Locale locale;
  if (!locale.active()) GTEST_SKIP() << "no UTF-8 locale";
  EXPECT_EQ(CorvaneClientContinuousOperationBeginW(client_, L"\u00e9.dat"), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  EXPECT_EQ(engine().Last().keyNumber, 0);
  // The accented letter takes two bytes, so the six bytes of text and the zero make seven.
  EXPECT_EQ(engine().Last().data, (std::vector<uint8_t>{0xC3, 0xA9, '.', 'd', 'a', 't', 0}));

  // 254 one-byte characters plus the zero give the 255 bytes expected below.
  const std::wstring fits(254, L'p');
  EXPECT_EQ(CorvaneClientContinuousOperationEndW(client_, fits.c_str()), 0);
  ASSERT_EQ(engine().CallCount(), 2u);
  EXPECT_EQ(engine().Last().keyNumber, 1);
  EXPECT_EQ(engine().Last().dataLength, 255u);

  // The narrow function would take 255 characters; the wide one does not.
  const std::wstring tooLong(255, L'p');
  EXPECT_EQ(CorvaneClientContinuousOperationEndW(client_, tooLong.c_str()), 2002);
  // The same null client gives 2002 with a long text and 2007 with a short one, so the length is
  // checked before the client.
  EXPECT_EQ(CorvaneClientContinuousOperationBeginW(nullptr, tooLong.c_str()), 2002);
  EXPECT_EQ(CorvaneClientContinuousOperationBeginW(nullptr, L"a.dat"), 2007);
  EXPECT_EQ(engine().CallCount(), 2u);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);

  // A null text, unlike one that is too long, does leave its status in the client.
  EXPECT_EQ(CorvaneClientContinuousOperationEndW(client_, nullptr), 2007);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007);
  EXPECT_EQ(engine().CallCount(), 2u);
}

}  // namespace
}  // namespace corvane::testing
