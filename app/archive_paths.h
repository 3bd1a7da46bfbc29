// The archives a batch run works on, from the command line and from lists
// of paths, in the order named.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct ArchiveEntry {
  std::string path;     // as given, or found in a folder
  std::string problem;  // "": an archive to update; else why it fails
};

// Whether a path's last part is an archive's name: "*.BRC" in any case.
bool IsArchiveName(std::string_view path);

// Appends the paths of a list: one a line (a carriage return before the
// line feed dropped), or each ended by a NUL; empty ones skipped, every
// other byte kept. false with error set when the file cannot be read.
bool ReadPathList(std::FILE* file, bool null_separated, std::vector<std::string>& paths,
                  std::string& error);

// The entries for the paths named, in their order: a file as given when
// it is an archive (IsArchiveName); a folder as every *.BRC directly
// inside it (any case, regular visible files only) in name order, or with
// recursive every one in it and below in byte order of the paths. A path
// that is missing, neither file nor folder, no archive, or a folder that
// cannot be read or holds no archive is an entry with its problem.
std::vector<ArchiveEntry> ExpandArchives(std::vector<std::string> paths, bool recursive);
