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

// Makes backup a new file, whatever stands at that name (a symbolic link
// is replaced, never written through): a private name in backup's folder,
// created exclusively without following links, filled, then renamed onto
// backup. With link it is a second name of the file at path (a hard link),
// else, or where the file system has none, a clone or a copy with the
// archive's mode, owner and group. Returns "" or what failed, naming the
// file, in the system's words.
std::string MakeBackup(const std::string& path, const std::string& backup, bool link);

// The file a path leads to once symbolic links are followed, for a path
// that is one; else the path as it is. "" when a link leads nowhere.
std::string FollowedPath(const std::string& path);

// What a run needs of an archive's file to know what an archiver did to it,
// and to put its mode, owner and group (on Windows its attributes and
// access list) back on the new file one leaves.
struct FileState {
  bool known = false;
  unsigned long long device = 0, inode = 0, size = 0, links = 0;
  long long modified_ns = 0;
  unsigned mode = 0, owner = 0, group = 0;  // on Windows mode holds the attributes
  std::string security;  // on Windows the security descriptor, where it may be read
};
FileState StateOf(const std::string& path);

// Whether the file at path is no longer the one of before, or no longer
// as it was: another file in its place, or other size or time.
bool ChangedSince(const std::string& path, const FileState& before);

// After an archiver put a new file in the old one's place: the old one's
// mode and, where the program may, its owner and group, on the new one.
void RestoreAttributes(const std::string& path, const FileState& before);

// Why the real run could not change the archive at path, or "": the
// archive or its folder not writable, or (with backup non-empty) no file
// to be made at the backup's name. "" for an archive that is not there,
// of which the archiver says what it finds.
std::string WriteProblem(const std::string& path, const std::string& backup);

// Whether two host paths name the same file (not just equal bytes).
bool SameHostFile(const std::string& a, const std::string& b);

// Removes a host file; true when it is gone.
bool RemoveHostFile(const std::string& path);

// Opens standard input, output and error on the null device where they
// are closed, so that no file or pipe the program opens lands on them;
// output read-only, so that a report written there fails as it should.
void OpenMissingStandardFiles();
