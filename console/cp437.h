// Code page 437, the character set of the screen, and Unicode.
#pragma once

// The Unicode character a CP437 code shows (code 0 shows as a space).
char32_t Cp437ToUnicode(unsigned char code);
// The CP437 code of a Unicode character of the upper half (128..255), or -1.
int UnicodeToCp437(char32_t character);
