#include "system/host_text_win32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "text/text.h"

namespace {

constexpr char kOutside = '\x01';  // a character CP437 lacks follows, in UTF-8

// The upper half of code page 437, as the system itself converts it.
struct HighHalf {
  wchar_t glyph[128];
  HighHalf() {
    char bytes[128];
    for (int i = 0; i < 128; ++i) bytes[i] = static_cast<char>(128 + i);
    // Should the conversion fail, the fallback still gives each byte its own character, so bytes
    // keep surviving the round trip.
    if (MultiByteToWideChar(437, 0, bytes, 128, glyph, 128) != 128) {
      for (int i = 0; i < 128; ++i) glyph[i] = static_cast<wchar_t>(128 + i);  // Latin-1
    }
  }
};

// Built on the first call and shared from then on.
const HighHalf& High() {
  static const HighHalf high;
  return high;
}

// Returns -1 when the code page lacks the character; U+00E9 is found at index 2 and gives 130,
// byte 0x82.
int Cp437Code(char32_t character) {
  if (character < 128) return static_cast<int>(character);
  const HighHalf& high = High();
  for (int i = 0; i < 128; ++i) {
    if (high.glyph[i] == character) return 128 + i;
  }
  return -1;
}

// The character of a UTF-8 (or WTF-8, for a lone surrogate) sequence of
// two bytes or more at text[at], and its length; 0 when there is none.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& character) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  // A lead above 0xF4 comes out as length 3 here, so the next line has to test it again.
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  // The mask keeps the lead's payload bits: for E6 97 A5 it leaves 6, and the loop makes that
  // 0x197, then 0x65E5.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF))) {
    return 0;  // overlong or beyond Unicode
  }
  character = value;
  return length;
}

// The character at wide[at], a surrogate pair joined (at then stands on
// its second half); a lone half comes back as it is.
char32_t TakeCodePoint(std::wstring_view wide, std::size_t& at) {
  const char32_t c = wide[at];
  if (c >= 0xD800 && c < 0xDC00 && at + 1 < wide.size() && wide[at + 1] >= 0xDC00 &&
      wide[at + 1] < 0xE000) {
    ++at;
    return 0x10000 + ((c - 0xD800) << 10) + (wide[at] - 0xDC00);
  }
  return c;
}

// A character as UTF-16: beyond the first 65,536 as a surrogate pair.
void AppendUtf16(char32_t c, std::wstring& out) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<wchar_t>(c);
  }
}

}  // namespace

std::wstring Widen(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    char32_t character = 0;
    std::size_t length = 0;
    if (text[at] == kOutside && at + 1 < text.size()) length = DecodeUtf8(text, at + 1, character);
    if (length > 0) {
      AppendUtf16(character, wide);
      at += 1 + length;
    } else {
      wide += byte < 128 ? static_cast<wchar_t>(byte) : High().glyph[byte - 128];
      ++at;
    }
  }
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  for (std::size_t at = 0; at < wide.size(); ++at) {
    const char32_t c = TakeCodePoint(wide, at);
    int code = Cp437Code(c);
    if (code >= 0) {
      text += static_cast<char>(code);
    } else {
      text += kOutside;
      AppendUtf8(c, text);
    }
  }
  return text;
}

std::string ToUtf8(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  for (std::size_t at = 0; at < wide.size(); ++at) {
    char32_t c = TakeCodePoint(wide, at);
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // half a pair
    AppendUtf8(c, text);
  }
  return text;
}

std::wstring FromUtf8(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t character = 0;
    std::size_t length = 0;
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      character = static_cast<unsigned char>(text[at]);
      length = 1;
    } else {
      length = DecodeUtf8(text, at, character);
      if (length == 0 || (character >= 0xD800 && character < 0xE000)) {
        character = 0xFFFD;
        length = 1;
      }
    }
    AppendUtf16(character, wide);
    at += length;
  }
  return wide;
}

std::wstring QuotedArgument(const std::wstring& text) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      quoted.append(backslashes + 1, L'\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    quoted += c;
  }
  quoted.append(backslashes, L'\\');
  return quoted + L"\"";
}
