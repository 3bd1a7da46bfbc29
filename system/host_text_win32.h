// Host names on Windows: UTF-16 for the system, bytes for the program.
// Used by the system layer's Windows files only.
#pragma once

#include <string>
#include <string_view>

// The program's bytes as UTF-16: code page 437, but for byte 1 and the
// UTF-8 sequence after it, which stand for a character CP437 lacks, so
// that a name Narrow gave comes back the same.
std::wstring Widen(std::string_view text);

// A name from the system as the program's bytes: CP437 where it has the
// character, else byte 1 (which no Windows name holds) and the character's
// UTF-8, so that no name is lost on its way from a directory search to the
// archiver.
std::string Narrow(std::wstring_view wide);

// UTF-16 as UTF-8; a lone surrogate as U+FFFD.
std::string ToUtf8(std::wstring_view wide);

// UTF-8 as UTF-16; a byte that starts no character as U+FFFD.
std::wstring FromUtf8(std::string_view text);

// One argument of a command line, quoted so that the C runtime and
// CommandLineToArgvW read it back as it was.
std::wstring QuotedArgument(const std::wstring& text);
