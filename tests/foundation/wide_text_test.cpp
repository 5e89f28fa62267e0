/*
 * Checks the conversion between wide and multibyte text in both directions, under a UTF-8 locale
 * held by the fixture. ConvertWideText fills a buffer of fixed size and ConvertToWide one whose
 * capacity the caller passes; both answer 2002 when the text does not fit or convert. Of the
 * ConvertWideText failures tested, only a null text is also stored in the client.
 */
#include "foundation/wide_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/client.h"
#include "support/fixtures.h"
#include "support/scoped_locale.h"

namespace corvane::testing {
namespace {

class WideTextTest : public ClientTest {
 protected:
  // The locale member is constructed before SetUp runs, so its state is already known here.
  // Skipping in SetUp keeps the test body from running, since the expected bytes are UTF-8.
  void SetUp() override {
    ClientTest::SetUp();
    if (!locale_.active()) GTEST_SKIP() << "no UTF-8 locale";
  }
  ScopedUtf8Locale locale_;
};

// `ascii` one-byte characters followed by `tail`.
std::wstring Text(size_t ascii, const std::wstring& tail = L"") { return std::wstring(ascii, L'a') + tail; }

TEST_F(WideTextTest, AcceptsAMultibyteFormOfUpTo254Bytes) {
  struct Case {
    std::wstring text;
    std::string expected;
  };
  // The limit counts bytes, not characters: 252 + 2 and 251 + 3 both come to exactly 254.
  const Case cases[] = {
      {L"", ""},
      {Text(254), std::string(254, 'a')},
      {Text(252, L"\u00e9"), std::string(252, 'a') + "\xc3\xa9"},
      {Text(251, L"\u20ac"), std::string(251, 'a') + "\xe2\x82\xac"},
      {L"d\u00e9j\u00e0 \u20ac", "d\xc3\xa9j\xc3\xa0 \xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    char buffer[kWideTextBufferSize];
    // Filling the buffer first makes a missing terminator show up as extra characters in the
    // comparison.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(ConvertWideText(client_, c.text.c_str(), buffer), 0) << c.expected.size();
    EXPECT_EQ(std::string(buffer), c.expected);
  }
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

// A text that does not fit whole is refused, never cut: 254 one-byte
// characters followed by a two-byte one must not become the 254-byte name.
TEST_F(WideTextTest, RefusesTextsThatDoNotFitOrDoNotConvertWithoutStoring) {
  // The second text has only 254 characters but takes 253 + 2 = 255 bytes, so a check that counted
  // characters would let it through.
  const std::wstring cases[] = {
      Text(255),
      Text(253, L"\u00e9"),
      Text(254, L"\u00e9"),
      Text(252, L"\u20ac"),  // a three-byte character reaching byte 255
      Text(1000),
      std::wstring(L"a") + static_cast<wchar_t>(0xD800),  // a lone surrogate
      std::wstring(L"b") + static_cast<wchar_t>(0xDFFF) + L"c",
  };
  for (const std::wstring& text : cases) {
    char buffer[kWideTextBufferSize];
    EXPECT_EQ(ConvertWideText(client_, text.c_str(), buffer), 2002) << text.size();
  }
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

// Without a client the status can only be returned; with one it is stored as well.
TEST_F(WideTextTest, NullTextIsStoredInTheClientWhenThereIsOne) {
  char buffer[kWideTextBufferSize];
  EXPECT_EQ(ConvertWideText(nullptr, nullptr, buffer), 2007);
  EXPECT_EQ(ConvertWideText(client_, nullptr, buffer), 2007);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007);
}

// The capacity counts wide characters including the terminator: the four input bytes become three
// characters, which just fit in 4. An empty text needs room for 1.
TEST_F(WideTextTest, ConvertsToWideWhenTheTerminatorFits) {
  wchar_t buffer[4];
  EXPECT_EQ(ConvertToWide("ab\xc3\xa9", buffer, 4), 0);
  EXPECT_EQ(std::wstring(buffer), L"ab\u00e9");
  EXPECT_EQ(ConvertToWide("", buffer, 1), 0);
  EXPECT_EQ(buffer[0], L'\0');
}

// A refused text still fills the whole buffer and leaves no terminator, so the comparison passes
// the length 5 explicitly. Any place not written would still show '#'.
TEST_F(WideTextTest, OutputThatDoesNotFitGives2002WithItsFirstCharacters) {
  wchar_t buffer[5];
  std::wmemset(buffer, L'#', 5);
  EXPECT_EQ(ConvertToWide("abcdefghij", buffer, 5), 2002);
  EXPECT_EQ(std::wstring(buffer, 5), L"abcde");
  // Exactly the room without the terminator is one too many.
  EXPECT_EQ(ConvertToWide("abcd\xc3\xa9", buffer, 5), 2002);
}

// The byte 0xFF does not occur in UTF-8. The buffer has ample room, so the 2002 here comes from
// the conversion and not from the size.
TEST_F(WideTextTest, OutputThatDoesNotConvertGives2002) {
  wchar_t buffer[16];
  EXPECT_EQ(ConvertToWide("ab\xff", buffer, 16), 2002);
  EXPECT_EQ(ConvertToWide("\xc3", buffer, 16), 2002);  // cut-short sequence
}

}  // namespace
}  // namespace corvane::testing
