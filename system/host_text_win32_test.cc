#include "system/host_text_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HostText, NamesComeBackAsTheyWent) {
  struct Case {
    std::wstring wide;
    std::string narrow;
  } cases[] = {
      {L"BOOK.BRC", "BOOK.BRC"},
      {L"C:\\my dir\\caf\u00E9 \u00C9T\u00C9.brc", "C:\\my dir\\caf\x82 \x90T\x90.brc"},
      {L"\u2500\u2502\u00A0", "\xC4\xB3\xFF"},  // CP437 has them
      // It has not: byte 1 and UTF-8.
      {L"\u65E5\u672C.BRC", "\x01\xE6\x97\xA5\x01\xE6\x9C\xAC.BRC"},
      {L"\u20AC", "\x01\xE2\x82\xAC"},
      {L"\U0001F600", "\x01\xF0\x9F\x98\x80"},  // beyond the BMP
      {L"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.narrow, Narrow(c.wide));
    EXPECT_EQ(c.wide, Widen(c.narrow));
  }
}

// Typed bytes are CP437 characters, whatever UTF-8 they look like.
TEST(HostText, TypedBytesAreCodePage437) {
  EXPECT_EQ(L"\u00E9", Widen("\x82"));
  EXPECT_EQ(L"\u0393\u00F6\u00C7", Widen("\xE2\x94\x80"));
  EXPECT_EQ(L"\u0133", Widen("\x01\xC4\xB3"));
  EXPECT_EQ(L"\x01\u2500", Widen("\x01\xC4"));  // no UTF-8 after byte 1
}

// What the program writes and what lists hold: UTF-8 both ways; what is
// no character of it becomes U+FFFD.
TEST(HostText, Utf8) {
  struct Case {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"BOOK.BRC", "BOOK.BRC"},
      {L"caf\u00E9 \u03A9mega \u65E5\u672C", "caf\xC3\xA9 \xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {L"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.utf8, ToUtf8(c.wide));
    EXPECT_EQ(c.wide, FromUtf8(c.utf8));
  }
  EXPECT_EQ("a\xEF\xBF\xBD", ToUtf8(std::wstring(L"a") + wchar_t(0xD800)));  // a lone surrogate
  EXPECT_EQ(L"a\uFFFD\uFFFDb", FromUtf8("a\xC3\xFF" "b"));  // a cut sequence, a stray byte
  EXPECT_EQ(L"\uFFFD\uFFFD\uFFFD", FromUtf8("\xED\xA0\x80"));  // an encoded surrogate
}

}  // namespace
