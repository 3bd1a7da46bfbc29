// String helpers shared by every screen. Strings hold code page 437 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Whether two texts are the same but for ASCII case.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// Whether text is longer than end and ends in it but for ASCII case: a
// name with that extension and something before it.
bool EndsInIgnoringCase(std::string_view text, std::string_view end);

// Whether part occurs in text but for ASCII case.
bool ContainsIgnoringCase(std::string_view text, std::string_view part);

// A path's last part: what follows its last "/" or "\" (an archiver on
// Windows may write either), the whole path when it has neither.
std::string_view AfterLastSlash(std::string_view path);

// The words of a switch as the command interpreter splits it: at blanks
// and tabs, however many; none for a text of blanks only.
std::vector<std::string> SwitchWords(std::string_view text);

// The number written at the start of text, BASIC style ("12x" is 12, "&H1F"
// is 31, no digits is 0). Never fails.
double NumericValue(std::string_view text);
