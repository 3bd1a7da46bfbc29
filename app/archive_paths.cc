#include "app/archive_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "fault/fault.h"
#include "system/files.h"
#include "system/shelf.h"
#include "text/text.h"

namespace {

std::string CannotRead(int number) {
  return std::string("cannot read the folder: ") + ErrorMeaning(number);
}

// Every archive in folder and below, and every folder below that cannot
// be read, in byte order of the whole paths without holding more than one
// folder's names at each depth: below a common folder, a file's path
// continues with its name, a folder's with its name and the separator.
void Walk(const std::string& folder, ArchiveList& list) {
  std::vector<std::string> files, folders;
  if (int number = FilesMatching(folder, "*.BRC", files); number != 0) {
    list.Add(folder, CannotRead(number));
    return;
  }
  const int folders_error = FoldersIn(folder, folders);
  struct Item {
    std::string key;
    bool is_folder;
  };
  std::vector<Item> items;
  items.reserve(files.size() + folders.size());
  for (std::string& name : files) items.push_back({std::move(name), false});
  for (std::string& name : folders) items.push_back({std::move(name) + kFolderSeparator, true});
  files.clear();
  folders.clear();
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  for (Item& item : items) {
    if (item.is_folder) item.key.pop_back();
    const std::string path = JoinPath(folder, item.key);
    if (item.is_folder) {
      Walk(path, list);
    } else {
      list.Add(path);
    }
  }
  if (folders_error != 0) list.Add(folder, CannotRead(folders_error));
}

void AddFolder(const std::string& folder, bool recursive, ArchiveList& list) {
  const std::size_t before = list.size();
  if (recursive) {
    Walk(folder, list);
  } else {
    std::vector<std::string> names;
    if (int number = FilesMatching(folder, "*.BRC", names); number != 0) {
      list.Add(folder, CannotRead(number));
      return;
    }
    for (const std::string& name : names) list.Add(JoinPath(folder, name));
  }
  if (list.size() == before) list.Add(folder, "no archives (*.BRC) in the folder");
}

}  // namespace

void ArchiveList::Add(std::string_view path, std::string_view problem) {
  starts_.push_back(bytes_.size());
  bytes_.append(path);
  bytes_ += '\0';
  bytes_.append(problem);
  bytes_ += '\0';
}

ArchiveEntry ArchiveList::At(std::size_t index) const {
  const std::size_t start = starts_[index];
  const std::size_t path_end = bytes_.find('\0', start);
  const std::size_t problem_end = bytes_.find('\0', path_end + 1);
  return {bytes_.substr(start, path_end - start),
          bytes_.substr(path_end + 1, problem_end - path_end - 1)};
}

bool IsArchiveName(std::string_view path) {
  return EndsInIgnoringCase(AfterLastSlash(path), ".BRC");
}

bool ReadPathList(std::FILE* file, bool null_separated,
                  const std::function<void(std::string& path)>& each, std::string& error) {
  const char end = null_separated ? '\0' : '\n';
  std::string path;
  auto finish = [&] {
    if (!null_separated && path.ends_with('\r')) path.pop_back();
    if (!path.empty()) each(path);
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

void AddArchives(const std::string& path, bool recursive, ArchiveList& list) {
  switch (KindOfPath(path)) {
    case PathKind::kFile:
      // zip would add ".zip" to another name and make another archive.
      list.Add(path, IsArchiveName(path) ? "" : "not an archive (*.BRC): left alone");
      return;
    case PathKind::kFolder:
      AddFolder(path, recursive, list);
      return;
    case PathKind::kMissing:
      list.Add(path, "no such file or folder");
      return;
    case PathKind::kOther:
      list.Add(path, "neither a regular file nor a folder");
      return;
  }
}
