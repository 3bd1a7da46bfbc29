// DOS-style file names on the host's file system: "\" or "/" between
// folders, every part looked up without regard to case, DOS wildcards.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// SameIgnoringCase and EndsInIgnoringCase, which callers of these take too.
#include "text/text.h"

// The name, as the host stores it, of the first regular file matching the
// pattern (in byte order of host names), or "" when none does or the search
// fails in any way.
std::string FindFirstFile(std::string_view pattern);

// The same file as a host path: the pattern's folder part resolved to the
// host's folder names, joined with the found name ("arc/book.brc"); just
// the name when the pattern has no folder part; "" when none matches.
std::string FindFirstPath(std::string_view pattern);

// The host path (as FindFirstPath) of the file an exact name or a pattern
// names. Errors: 68 a drive, 76 a missing folder, 53 no match.
std::string LocateFile(std::string_view pattern, int place);

// Deletes every regular file matching the pattern (for a name without
// wildcards, the one FindFirstFile finds). Errors: 5 empty pattern, 68 a
// drive, 76 a missing folder, 53 no match, 75 a read-only file.
void DeleteFiles(std::string_view pattern, int place);

// What a host path, taken as it is (no DOS lookup), names; symbolic links
// are followed.
enum class PathKind { kMissing, kFile, kFolder, kOther };
PathKind KindOfPath(std::string_view path);

// The names of the regular, visible files directly inside a host folder
// that match a DOS pattern, in byte order. Returns 0 or the error number
// of the search (76 a missing folder, 75 one that cannot be read).
int FilesMatching(std::string_view folder, std::string_view pattern,
                  std::vector<std::string>& names);

// The separator the host writes between a folder and a name: "/", or "\"
// on Windows, where DOS-era programs read "/" as a switch.
extern const char kFolderSeparator;

// A name inside a folder, joined with kFolderSeparator unless the folder
// ends in a separator already (or, on Windows, in a drive's ":").
std::string JoinPath(std::string_view folder, std::string_view name);

// Whether the program's standard error is a terminal.
bool StandardErrorIsTerminal();

// The program's arguments (without its own name) as its bytes. Windows
// reads them again from the UTF-16 command line: argv has been through the
// ANSI code page, which loses or changes what it lacks ("Omega" for
// "\u03A9mega", another archive).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A name from a list, which holds UTF-8, as the program's bytes; and the
// program's bytes as UTF-8, for what the program writes. The same bytes on
// POSIX, where names are bytes.
std::string NameFromUtf8(std::string_view text);
std::string Utf8FromName(std::string_view name);

// Why a path cannot be handed to an archiver as it is, or "" when it can.
// On Windows: a double quote, which no command line keeps, or a character
// the ANSI code page has only as a look-alike ("\uFF02" as a quote) or not
// at all, which an archiver reading its arguments in that code page would
// get instead; only the quote for an archiver that reads its command line
// as UTF-16 (wide_reader: 7-Zip), which gets the name exactly. Never on
// POSIX.
std::string NameProblem(std::string_view path, bool wide_reader = false);

// Writes UTF-8 text to stdout or stderr: on a Windows console as its own
// characters, elsewhere as it is. false when it could not be written.
bool WriteText(std::FILE* stream, std::string_view text);

// Whether a host name matches a DOS pattern part (no folders), ignoring
// ASCII case. A "*" takes the rest of the name or the extension; what
// follows it there is ignored.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

// The error number for a failed system call's error code (errno on POSIX);
// folder is true when the call was looking for a folder on the way.
int ErrorNumber(int code, bool folder = false);
