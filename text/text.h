// String helpers shared by every screen. Strings hold code page 437 bytes.
#pragma once

#include <string>
#include <string_view>

// The longest string the program may build; longer is fatal error 15.
constexpr std::size_t kMaxString = 32750;

// A copy with a..z and the CP437 lower-case letters turned into capitals.
std::string Upper(std::string_view text);

// A copy with a..z alone turned into capitals, as file names are looked up.
std::string UpperAscii(std::string_view text);

// Appends the UTF-8 bytes of the Unicode character c.
void AppendUtf8(char32_t c, std::string& out);

// Without leading (trailing) spaces; tabs and other blanks stay.
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// The part before the first separator; the whole text when there is none or
// when either string is empty.
std::string BeforeFirst(std::string_view text, std::string_view separator);

// Whether part occurs in text, byte for byte.
bool Contains(std::string_view text, std::string_view part);

// The number written at the start of text, BASIC style ("12x" is 12, "&H1F"
// is 31, no digits is 0). Never fails.
double NumericValue(std::string_view text);
