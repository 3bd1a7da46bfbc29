#include "app/archive_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "fault/fault.h"
#include "system/files.h"
#include "system/shelf.h"

namespace {

std::string CannotRead(int number) {
  return std::string("cannot read the folder: ") + ErrorMeaning(number);
}

// Every archive in folder and below, and every folder below that cannot
// be read.
void Walk(const std::string& folder, std::vector<ArchiveEntry>& found) {
  std::vector<std::string> names;
  if (int number = FilesMatching(folder, "*.BRC", names); number != 0) {
    found.push_back({folder, CannotRead(number)});
    return;
  }
  for (const std::string& name : names) found.push_back({JoinPath(folder, name), ""});
  if (int number = FoldersIn(folder, names); number != 0) {
    found.push_back({folder, CannotRead(number)});
    return;
  }
  for (const std::string& name : names) Walk(JoinPath(folder, name), found);
}

void AddFolder(const std::string& folder, bool recursive, std::vector<ArchiveEntry>& entries) {
  std::vector<ArchiveEntry> found;
  if (recursive) {
    Walk(folder, found);
    std::sort(found.begin(), found.end(),
              [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.path < b.path; });
  } else {
    std::vector<std::string> names;
    if (int number = FilesMatching(folder, "*.BRC", names); number != 0) {
      entries.push_back({folder, CannotRead(number)});
      return;
    }
    for (const std::string& name : names) found.push_back({JoinPath(folder, name), ""});
  }
  if (found.empty()) {
    entries.push_back({folder, "no archives (*.BRC) in the folder"});
    return;
  }
  for (ArchiveEntry& entry : found) entries.push_back(std::move(entry));
}

}  // namespace

bool IsArchiveName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.size() > 4 && SameIgnoringCase(name.substr(name.size() - 4), ".BRC");
}

bool ReadPathList(std::FILE* file, bool null_separated, std::vector<std::string>& paths,
                  std::string& error) {
  const char end = null_separated ? '\0' : '\n';
  std::string path;
  auto finish = [&] {
    if (!null_separated && path.ends_with('\r')) path.pop_back();
    if (!path.empty()) paths.push_back(std::move(path));
    path.clear();
  };
  char buffer[16 * 1024];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] == end) {
        finish();
      } else {
        path += buffer[i];
      }
    }
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file)) {
    error = std::strerror(errno);
    return false;
  }
  finish();
  return true;
}

std::vector<ArchiveEntry> ExpandArchives(std::vector<std::string> paths, bool recursive) {
  std::vector<ArchiveEntry> entries;
  for (std::string& path : paths) {
    switch (KindOfPath(path)) {
      case PathKind::kFile:
        if (IsArchiveName(path)) {
          entries.push_back({std::move(path), ""});
        } else {
          // zip would add ".zip" to it and make another archive.
          entries.push_back({std::move(path), "not an archive (*.BRC): left alone"});
        }
        break;
      case PathKind::kFolder:
        AddFolder(path, recursive, entries);
        break;
      case PathKind::kMissing:
        entries.push_back({std::move(path), "no such file or folder"});
        break;
      case PathKind::kOther:
        entries.push_back({std::move(path), "neither a regular file nor a folder"});
        break;
    }
  }
  return entries;
}
