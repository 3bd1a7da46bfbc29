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
  path_sizes_.push_back(path.size());
  bytes_.append(path);
  bytes_.append(problem);
  bytes_ += '\0';
}

ArchiveEntry ArchiveList::At(std::size_t index) const {
  const std::size_t start = starts_[index];
  const std::size_t path_end = start + path_sizes_[index];
  const std::size_t problem_end = bytes_.find('\0', path_end);
  return {bytes_.substr(start, path_end - start), bytes_.substr(path_end, problem_end - path_end)};
}

bool IsArchiveName(std::string_view path) {
  return EndsInIgnoringCase(AfterLastSlash(path), ".BRC");
}

namespace {

// A list's text as UTF-8 (or the host's bytes): UTF-16 with its byte order
// mark, as PowerShell and Notepad write it, decoded (a lone surrogate or an
// odd last byte as U+FFFD, which names no file); UTF-8's mark dropped;
// anything else as it is.
std::string ListText(std::string bytes) {
  const bool little = bytes.starts_with("\xFF\xFE");
  if (little || bytes.starts_with("\xFE\xFF")) {
    std::string text;
    text.reserve(bytes.size());
    auto unit = [&](std::size_t at) {
      const auto first = static_cast<unsigned char>(bytes[at]);
      const auto second = static_cast<unsigned char>(bytes[at + 1]);
      return static_cast<char32_t>(little ? first | second << 8 : first << 8 | second);
    };
    std::size_t at = 2;
    for (; at + 1 < bytes.size(); at += 2) {
      char32_t c = unit(at);
      if (c >= 0xD800 && c < 0xDC00 && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 &&
          unit(at + 2) < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
        at += 2;
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
      AppendUtf8(c, text);
    }
    if (at < bytes.size()) AppendUtf8(0xFFFD, text);
    return text;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  return bytes;
}

}  // namespace

bool ReadPathList(std::FILE* file, bool null_separated,
                  const std::function<void(std::string& path, std::string_view problem)>& each,
                  std::string& error) {
  std::string bytes;
  char buffer[16 * 1024];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file)) {
    error = std::strerror(errno);
    return false;
  }
  const std::string text = ListText(std::move(bytes));
  const char end = null_separated ? '\0' : '\n';
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find(end, from);
    if (to == std::string::npos) to = text.size();
    std::string path = text.substr(from, to - from);
    from = to + 1;
    if (!null_separated && path.ends_with('\r')) path.pop_back();
    if (path.empty()) continue;
    // Cut at the NUL, the path would name another file.
    if (!null_separated && path.find('\0') != std::string::npos) {
      each(path, "the line holds a NUL byte, which no path holds: left alone");
    } else {
      each(path, {});
    }
  }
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
