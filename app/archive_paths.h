// The archives a batch run works on, from the command line and from lists
// of paths, in the order named.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ArchiveEntry {
  std::string path;     // as given, or found in a folder
  std::string problem;  // "": an archive to update; else why it fails
};

// The entries of a run in order, kept as one block of bytes, so that a
// shelf of many thousands costs little more than its paths.
class ArchiveList {
 public:
  void Add(std::string_view path, std::string_view problem = {});
  std::size_t size() const { return starts_.size(); }
  // The index-th entry (from 0); several threads may read at once.
  ArchiveEntry At(std::size_t index) const;

 private:
  std::string bytes_;  // each entry: its path, its problem, NUL (a path may hold one)
  std::vector<std::size_t> starts_;      // where each begins
  std::vector<std::size_t> path_sizes_;  // and how long its path is
};

// Whether a path's last part is an archive's name: "*.BRC" in any case.
bool IsArchiveName(std::string_view path);

// Hands each path of a list to each: one a line (a carriage return before
// the line feed dropped), or each ended by a NUL; empty ones skipped,
// every other byte kept. A list in UTF-16 with its byte order mark comes
// as UTF-8; UTF-8's mark is dropped. A line that holds a NUL comes whole,
// with its problem; problem is empty for every other path. false with
// error set when the file cannot be read.
bool ReadPathList(std::FILE* file, bool null_separated,
                  const std::function<void(std::string& path, std::string_view problem)>& each,
                  std::string& error);

// Adds the entries for one path named: a file as given when it is an
// archive (IsArchiveName); a folder as every *.BRC directly inside it (any
// case, regular visible files only) in name order, or with recursive every
// one in it and below, in byte order of the whole paths. A path that is
// missing, neither file nor folder, no archive, or a folder that cannot be
// read or holds no archive is an entry with its problem.
void AddArchives(const std::string& path, bool recursive, ArchiveList& list);
