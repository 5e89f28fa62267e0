/*
 * Exercises the client functions that send a single text through the key buffer (login, logout,
 * set directory) and the one that reads a drive's current directory back, in their narrow and wide
 * forms. A recording engine answers the calls: a test queues a status or reply, calls the library,
 * then inspects the recorded operation, key number, buffers and lengths. Many checks ask where a
 * status ends up, since some outcomes are only returned while others also replace the client's
 * last status. The wide conversions depend on a UTF-8 locale, and their tests skip when none is
 * active.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "client/client.h"
#include "corvaneC.h"
#include "support/fixtures.h"
#include "support/scoped_locale.h"

namespace corvane::testing {
namespace {

// One row pairs the two forms of a function with the operation and key number both must send.
// Login and logout share operation 78, so the key number alone (0 or 1) tells them apart in a
// recorded call.
struct KeyTextRequest {
  const char* name;
  CorvaneStatusCode (*narrow)(CorvaneClient*, const char*);
  CorvaneStatusCode (*wide)(CorvaneClient*, const wchar_t*);
  int32_t operation;
  int32_t keyNumber;
};

const KeyTextRequest kKeyTextRequests[] = {
    {"login", CorvaneClientLogin, CorvaneClientLoginW, 78, 0},
    {"logout", CorvaneClientLogout, CorvaneClientLogoutW, 78, 1},
    {"set directory", CorvaneClientSetCurrentDirectory, CorvaneClientSetCurrentDirectoryW, 17, 0},
};

using KeyTextTest = ClientTest;

TEST_F(KeyTextTest, SendsTheCallersTextAsKeyBufferAndReturnsTheStatusUnstored) {
  for (const KeyTextRequest& r : kKeyTextRequests) {
    engine().Reset();
    // A nonzero status is queued so that returning and storing can be told apart: 170 must come
    // back while the client's last status stays 0.
    engine().EnqueueStatus(170);
    const char* text = "corvane://server/db";
    EXPECT_EQ(r.narrow(client_, text), 170) << r.name;
    ASSERT_EQ(engine().CallCount(), 1u);
    const RecordedCall& call = engine().Last();
    EXPECT_EQ(call.operation, r.operation) << r.name;
    EXPECT_EQ(call.keyNumber, r.keyNumber) << r.name;
    EXPECT_EQ(call.keyBuffer, text) << r.name;  // handed over, not copied
    // The length is a fixed 255 and does not follow the text, which has only 19 characters here.
    EXPECT_EQ(call.keyLength, 255);
    EXPECT_EQ(call.positionBlock, nullptr);
    EXPECT_EQ(call.dataBuffer, nullptr);
    EXPECT_EQ(call.dataLength, 0u);
    EXPECT_EQ(call.clientBlock, client_);
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0) << r.name;
  }
}

TEST_F(KeyTextTest, TextLimitIs254CharactersAndLongerIsNotStored) {
  // 254 characters plus the zero byte fill the 255-byte key length exactly; one character more
  // would push the zero byte out.
  const std::string longest(254, 'd');
  const std::string tooLong(255, 'd');
  for (const KeyTextRequest& r : kKeyTextRequests) {
    engine().Reset();
    EXPECT_EQ(r.narrow(client_, longest.c_str()), 0) << r.name;
    EXPECT_EQ(engine().CallCount(), 1u) << r.name;
    EXPECT_EQ(engine().Last().keyText, longest);
    EXPECT_EQ(r.narrow(client_, tooLong.c_str()), 2002) << r.name;
    // The count still being 1 shows that the long text was refused before any request went out.
    EXPECT_EQ(engine().CallCount(), 1u) << r.name;
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0) << r.name;
  }
}

TEST_F(KeyTextTest, NullTextIsStoredInTheClientNullClientIsNot) {
  for (const KeyTextRequest& r : kKeyTextRequests) {
    // The client is shared by the rows and each pass ends with 2007 stored, so without this reset
    // the check for 0 below would fail from the second row on.
    client_->lastStatusCode = 0;
    EXPECT_EQ(r.narrow(nullptr, "db"), 2007) << r.name;
    EXPECT_EQ(r.narrow(nullptr, nullptr), 2007) << r.name;
    EXPECT_EQ(r.wide(nullptr, nullptr), 2007) << r.name;
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0) << r.name;
    EXPECT_EQ(r.narrow(client_, nullptr), 2007) << r.name;
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007) << r.name;
    // Cleared again so that the 2007 read below can only come from the wide function.
    client_->lastStatusCode = 0;
    EXPECT_EQ(r.wide(client_, nullptr), 2007) << r.name;
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007) << r.name;
  }
  // The engine is not reset in this test, so the zero covers every row.
  EXPECT_EQ(engine().CallCount(), 0u);
}

TEST_F(KeyTextTest, WideVariantsSendTheMultibyteFormAndRefuseWhatDoesNotFitWhole) {
  ScopedUtf8Locale locale;
  if (!locale.active()) GTEST_SKIP() << "no UTF-8 locale";
  const std::wstring fits = std::wstring(252, L'a') + L"\u00e9";        // 254 bytes
  const std::wstring cutShort = std::wstring(254, L'a') + L"\u00e9";    // 256 bytes
  const std::wstring oneTooMany = std::wstring(253, L'a') + L"\u00e9";  // 255 bytes
  for (const KeyTextRequest& r : kKeyTextRequests) {
    engine().Reset();
    EXPECT_EQ(r.wide(client_, fits.c_str()), 0) << r.name;
    ASSERT_EQ(engine().CallCount(), 1u) << r.name;
    EXPECT_EQ(engine().Last().operation, r.operation);
    EXPECT_EQ(engine().Last().keyNumber, r.keyNumber);
    // U+00E9 becomes the two bytes C3 A9, so 252 + 2 = 254 bytes are sent: the limit counts bytes
    // of the converted text, not wide characters.
    EXPECT_EQ(engine().Last().keyText, std::string(252, 'a') + "\xc3\xa9");
    // Never sent as the 254 one-byte characters that would fit.
    EXPECT_EQ(r.wide(client_, cutShort.c_str()), 2002) << r.name;
    EXPECT_EQ(r.wide(client_, oneTooMany.c_str()), 2002) << r.name;
    // With both a null client and a text that is too long the answer is 2002, not 2007, so the
    // converted length is judged before the client.
    EXPECT_EQ(r.wide(nullptr, cutShort.c_str()), 2002) << r.name;
    EXPECT_EQ(engine().CallCount(), 1u) << r.name;
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0) << r.name;
  }
}

using CurrentDirectoryTest = ClientTest;

// Builds an engine reply whose key holds the directory. The zero byte is appended by hand because
// the string's iterator range leaves it out.
Reply DirectoryReply(const std::string& directory, int32_t status = 0) {
  Reply reply;
  reply.status = status;
  reply.key = std::vector<uint8_t>(directory.begin(), directory.end());
  reply.key->push_back(0);
  return reply;
}

TEST_F(CurrentDirectoryTest, SendsTheDrivesKeyNumberAndReadsIntoTheCallersBuffer) {
  struct Case {
    CorvaneDiskDrive drive;
    int32_t keyNumber;
  };
  // Drives 0 to 25 are sent as drive + 1, so 2 becomes 3 and 25 becomes 26. Drive 26 is the
  // exception and is sent as key number 0.
  for (const Case& c : {Case{0, 1}, Case{2, 3}, Case{25, 26}, Case{26, 0}}) {
    engine().Reset();
    engine().Enqueue(DirectoryReply("\\data\\" + std::to_string(c.drive)));
    char buffer[255];
    EXPECT_EQ(CorvaneClientGetCurrentDirectory(client_, c.drive, buffer, 255), 0);
    ASSERT_EQ(engine().CallCount(), 1u);
    const RecordedCall& call = engine().Last();
    EXPECT_EQ(call.operation, 18);
    EXPECT_EQ(call.keyNumber, c.keyNumber) << c.drive;
    // Equal addresses mean the narrow function lets the engine write straight into the caller's
    // memory, which is why that buffer must hold at least 255 bytes.
    EXPECT_EQ(call.keyBuffer, buffer);
    EXPECT_EQ(call.keyLength, 255);
    EXPECT_EQ(call.dataBuffer, nullptr);
    EXPECT_EQ(call.dataLength, 0u);
    EXPECT_EQ(call.clientBlock, client_);
    EXPECT_EQ(std::string(buffer), "\\data\\" + std::to_string(c.drive));
  }
}

TEST_F(CurrentDirectoryTest, StoresEveryOutcomeSuccessIncluded) {
  char buffer[300];
  // Leaves 2007 behind, so that the following success is seen to overwrite it with 0.
  EXPECT_EQ(CorvaneClientGetCurrentDirectory(client_, 0, nullptr, 255), 2007);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007);
  EXPECT_EQ(CorvaneClientGetCurrentDirectory(client_, 0, buffer, 300), 0);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);  // replaces the 2007
  engine().EnqueueStatus(35);
  EXPECT_EQ(CorvaneClientGetCurrentDirectory(client_, 26, buffer, 300), 35);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 35);
  // Only the two calls with a buffer reached the engine; the null buffer was refused earlier.
  EXPECT_EQ(engine().CallCount(), 2u);
}

TEST_F(CurrentDirectoryTest, RefusesInCheckOrderAndStoresWithoutACall) {
  struct Case {
    bool buffer;
    int32_t size;
    CorvaneDiskDrive drive;
    CorvaneStatusCode status;
  };
  // The last row breaks all three rules at once and gives 2007, so the null buffer is checked
  // before size and drive. The others mark the limits: size 254 is one short, and drives -1 and 27
  // lie just outside 0 to 26.
  const Case cases[] = {
      {true, 254, 0, 2002},  {true, 0, 0, 2002},    {true, -1, 0, 2002},
      {true, 255, 27, 2002}, {true, 255, -1, 2002}, {false, 0, 27, 2007},
  };
  char buffer[255];
  for (const Case& c : cases) {
    // Without the reset, a 2002 left by the row before would satisfy the stored-status check.
    client_->lastStatusCode = 0;
    EXPECT_EQ(CorvaneClientGetCurrentDirectory(client_, c.drive, c.buffer ? buffer : nullptr, c.size), c.status)
        << c.size << " " << c.drive;
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), c.status);
  }
  EXPECT_EQ(CorvaneClientGetCurrentDirectory(nullptr, 0, buffer, 255), 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
}

// Keeps the locale as a member so that it is in place before SetUp and lasts for the whole test
// body. A skip raised in SetUp keeps the body from running.
class CurrentDirectoryWideTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    if (!locale_.active()) GTEST_SKIP() << "no UTF-8 locale";
  }
  ScopedUtf8Locale locale_;
};

TEST_F(CurrentDirectoryWideTest, ConvertsTheDirectoryIntoTheCallersBuffer) {
  // The literal is split after the escape because a hex escape takes every hex digit that follows,
  // and the "e" of "es" would be read as part of it.
  engine().Enqueue(
      DirectoryReply("\\donn\xc3\xa9"
                     "es"));
  // The directory has 8 wide characters, 9 with the zero. Ten elements are enough here, although
  // the narrow function demands 255 bytes.
  wchar_t buffer[10];
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(client_, 3, buffer, 10), 0);
  EXPECT_EQ(std::wstring(buffer), L"\\donn\u00e9es");
  ASSERT_EQ(engine().CallCount(), 1u);
  EXPECT_EQ(engine().Last().keyNumber, 4);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(CurrentDirectoryWideTest, DirectoryThatDoesNotFitGives2002AndKeepsTheStored0) {
  engine().Enqueue(DirectoryReply("0123456789"));
  // The engine call succeeds and its stored 0 replaces this 2007; the 2002 from the failed
  // conversion is returned only.
  client_->lastStatusCode = 2007;
  wchar_t buffer[5];
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(client_, 26, buffer, 5), 2002);
  // All five elements are filled and no zero follows, so the string must be built with an explicit
  // length.
  EXPECT_EQ(std::wstring(buffer, 5), L"01234");
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);

  engine().Enqueue(DirectoryReply("ab\xff"));  // not a multibyte text
  wchar_t wide[16];
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(client_, 26, wide, 16), 2002);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

// The engine may fill all 255 bytes of the key buffer without a zero byte;
// the conversion must still stop at the end of the directory.
TEST_F(CurrentDirectoryWideTest, FullKeyBufferWithoutTerminatorIsReadNoFurther) {
  Reply reply;
  reply.key = std::vector<uint8_t>(255, 'x');
  // The library's own buffer keeps a zero byte after the engine's 255.
  reply.action = [](const RecordedCall&, void*, uint32_t*, void* key) {
    // Index 255 lies just past the 255 bytes the engine may fill, so the read is valid only
    // because the wide function passes a larger buffer of its own.
    EXPECT_EQ(static_cast<const char*>(key)[255], '\0');
  };
  engine().Enqueue(reply);
  // The marker shows that the conversion writes its own zero: without it the string would run on
  // from the 255 x's into the '#' elements.
  std::vector<wchar_t> buffer(300, L'#');
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(client_, 26, buffer.data(), 300), 0);
  EXPECT_EQ(std::wstring(buffer.data()), std::wstring(255, L'x'));
}

TEST_F(CurrentDirectoryWideTest, RefusedArgumentsAndEngineStatuses) {
  wchar_t buffer[8];
  // Sizes are checked first and not stored.
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(client_, 0, buffer, 0), 2002);
  // A null buffer with a negative size still gives 2002, so here size comes before the pointer,
  // the reverse of the narrow function's order.
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(client_, 0, nullptr, -5), 2002);
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(nullptr, 0, buffer, 0), 2002);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
  // A null buffer is a null pointer argument, stored in the client.
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(client_, 0, nullptr, 8), 2007);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007);
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(nullptr, 0, nullptr, 8), 2007);
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(nullptr, 0, buffer, 8), 2007);
  // The narrow function's checks and stores apply.
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(client_, 27, buffer, 8), 2002);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2002);
  EXPECT_EQ(engine().CallCount(), 0u);

  engine().EnqueueStatus(35);
  // Filled beforehand so that an untouched buffer can be recognised after the engine's failure.
  std::wmemset(buffer, L'#', 8);
  EXPECT_EQ(CorvaneClientGetCurrentDirectoryW(client_, 0, buffer, 8), 35);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 35);
  EXPECT_EQ(buffer[0], L'#');  // nothing converted after a failure
}

}  // namespace
}  // namespace corvane::testing
