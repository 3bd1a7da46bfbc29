// Host names on Windows: UTF-16 for the system, bytes for the program.
// Used by the system layer's Windows files only.
#pragma once

#include <string>
#include <string_view>

// The program's bytes as UTF-16: ASCII as it is, the upper half as code
// page 437, and a UTF-8 sequence of a character CP437 lacks as that
// character, so that a name Narrow gave comes back the same.
std::wstring Widen(std::string_view text);

// A name from the system as the program's bytes: CP437 where it has the
// character, UTF-8 for the rest, so that no name is lost on its way from a
// directory search to the archiver.
std::string Narrow(std::wstring_view wide);
