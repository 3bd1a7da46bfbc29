// What batch mode needs of the host beyond the DOS-style files: lists of
// paths, folders below folders, the archiver looked up on PATH, backups,
// and the standard files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Opens a host file to read or to write (truncated) its bytes; nullptr
// with error set to the error number when it cannot.
std::FILE* OpenHostFile(const std::string& path, bool write, int& error);

// The names of the visible folders directly inside a host folder, in byte
// order; symbolic links to folders are not followed, so no walk loops.
// Returns 0 or the error number of the search.
int FoldersIn(std::string_view folder, std::vector<std::string>& names);

// Whether a program is found as the host's shell would find it: a word
// holding a folder separator as that path, else in the folders of PATH
// (on Windows also the current folder, with its usual extensions); it
// must be a file the user may run.
bool ProgramFound(const std::string& word);

// Makes backup a second name of the file at path (a hard link), or, when
// link is false or the file system has none, a copy of it; a backup
// already there is replaced. Returns 0 or the error number.
int MakeBackup(const std::string& path, const std::string& backup, bool link);

// Whether two host paths name the same file (not just equal bytes).
bool SameHostFile(const std::string& a, const std::string& b);

// Removes a host file; true when it is gone.
bool RemoveHostFile(const std::string& path);

// Opens standard input, output and error on the null device where they
// are closed, so that no file or pipe the program opens lands on them;
// output read-only, so that a report written there fails as it should.
void OpenMissingStandardFiles();
