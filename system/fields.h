// Reading a text file field by field, as file 1: the settings and the
// archive listing. Buffered, so a file of any size reads in linear time and
// fixed memory.
#pragma once

#include <string>
#include <string_view>

// Opens an existing file, its DOS-style name upper-cased and looked up. A
// file found but not opened is a fault naming its path.
void OpenInput(std::string_view name, int place);

// Opens a host path exactly as given, with no lookup; a fault names it.
// A large file (the listing) may be mapped a window at a time rather than
// read; it must then not be cut short while it is open.
void OpenInputPath(const std::string& path, int place);

// The next field: separated by commas or line ends, leading spaces skipped,
// optionally in double quotes. Error 62 when nothing but spaces is left,
// 15 when the field is longer than 32,750 characters.
std::string ReadField(int place);

// True when no byte is left or the next is ^Z. Consumes nothing.
bool AtEndOfFile();

// Skips spaces and reports whether the end (or ^Z) follows them.
bool OnlySpacesLeft();

// Closes file 1; nothing happens when it is not open.
void CloseFile();

// Why file 1 may not name a command to run as this user: "" when the user
// or root owns it and nobody else may write it (through a group only the
// owner belongs to at most), else the words why. Another user who could
// change it could have the program run anything. Where the host cannot
// tell who owns a file, "".
std::string OpenFileDistrust();
