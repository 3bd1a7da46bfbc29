#include "system/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "fault/fault.h"

namespace {

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsFolder(const std::string& path) { return KindOfPath(path) == PathKind::kFolder; }

// A pattern taken apart: the host folder it names (already resolved to the
// host's spelling) and the pattern for the name in it.
struct Resolved {
  int error = 0;        // 0, or the error number of the lookup
  std::string folder;   // "" for the current folder
  std::string name;     // the last part, wildcards and all
};

// The host's spelling of one folder part inside folder: the exact name when
// it is a folder, else the first case variant in byte order.
int ResolveFolderPart(const std::string& folder, std::string_view part, std::string& found) {
  std::string exact = Join(folder, part);
  if (IsFolder(exact)) {
    found = std::string(part);
    return 0;
  }
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return ErrorNumber(errno, true);
  found.clear();
  bool any = false;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (!SameIgnoringCase(name, part)) continue;
    if (any && name >= found) continue;
    if (!IsFolder(Join(folder, name))) continue;
    found = std::string(name);
    any = true;
  }
  int read_error = errno;
  closedir(dir);
  if (read_error != 0) return ErrorNumber(read_error, true);
  return any ? 0 : kPathNotFound;
}

Resolved Resolve(std::string_view pattern) {
  Resolved r;
  std::string text(pattern);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    r.error = kDeviceUnavailable;  // drives mean nothing on this host
    return r;
  }
  if (!text.empty() && (text.back() == ':' || text.back() == '/')) text += "*.*";

  std::size_t last = text.rfind('/');
  if (last == std::string::npos) {
    r.name = text;
    return r;
  }
  r.name = text.substr(last + 1);
  std::string_view folders = std::string_view(text).substr(0, last);
  if (text[0] == '/') r.folder = "/";
  while (!folders.empty()) {
    std::size_t slash = folders.find('/');
    std::string_view part = folders.substr(0, slash);
    folders = slash == std::string_view::npos ? std::string_view() : folders.substr(slash + 1);
    if (part.empty()) continue;
    std::string found;
    if (part == "." || part == "..") {
      found = std::string(part);
    } else {
      r.error = ResolveFolderPart(r.folder, part, found);
      if (r.error != 0) return r;
    }
    r.folder = Join(r.folder, found);
  }
  if (!r.folder.empty() && !IsFolder(r.folder)) {
    // "." or ".." on the way under a name that is not a folder.
    struct stat st;
    r.error = stat(r.folder.c_str(), &st) == 0 ? kPathNotFound : ErrorNumber(errno, true);
  }
  return r;
}

bool Hidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

// No DOS name holds a wildcard. The search passes such a file over as it
// passes hidden ones: an archiver handed "?.BRC" would take it for a
// pattern and work on other archives.
bool HoldsWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Visits the regular, visible files in folder whose names match pattern.
// Returns 0 or the error number of the search.
template <typename Visit>
int ScanFolder(const std::string& folder, std::string_view pattern, Visit visit) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return ErrorNumber(errno, true);
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (Hidden(name) || !MatchesDosPattern(pattern, name)) continue;
    // Looked at inside the folder open here, so that a name whose whole
    // path is longer than the system takes is still found.
    if (!visit(name, [&] {
          struct stat st;
          return fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }))
      break;
  }
  int read_error = errno;
  closedir(dir);
  return read_error != 0 ? ErrorNumber(read_error, true) : 0;
}

// The first matching name in byte order, the exact spelling first; "" when
// none. Scans once, keeping the least name, so big folders are not sorted.
int FindFirst(const Resolved& r, std::string& found) {
  found.clear();
  bool any = false;
  const bool wild = r.name.find_first_of("*?") != std::string::npos;
  return ScanFolder(r.folder, r.name, [&](std::string_view name, auto regular) {
    if (HoldsWildcard(name)) return true;
    if (!wild && name == r.name) {
      if (!regular()) return true;
      found = std::string(name);
      any = true;
      return false;
    }
    if (any && name >= found) return true;
    if (!regular()) return true;
    found = std::string(name);
    any = true;
    return true;
  });
}

}  // namespace

int ErrorNumber(int errno_value, bool folder) {
  switch (errno_value) {
    case ENOENT:
      return folder ? kPathNotFound : kFileNotFound;
    case EACCES:
    case EPERM:
      return kPathFileAccessError;
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return kPermissionDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kOutOfMemory;
    case ENOTDIR:
      return kPathNotFound;
    case EIO:
      return kDeviceIoError;
    default:
      return kPathFileAccessError;
  }
}

std::string FindFirstFile(std::string_view pattern) {
  std::string path = FindFirstPath(pattern);
  return path.substr(path.rfind('/') + 1);
}

std::string FindFirstPath(std::string_view pattern) {
  Resolved r = Resolve(pattern);
  if (r.error != 0) return "";
  std::string found;
  if (FindFirst(r, found) != 0 || found.empty()) return "";
  return Join(r.folder, found);
}

std::string LocateFile(std::string_view pattern, int place) {
  Resolved r = Resolve(pattern);
  if (r.error != 0) Fail(r.error, place);
  std::string found;
  int error = FindFirst(r, found);
  if (error != 0) Fail(error, place);
  if (found.empty()) Fail(kFileNotFound, place);
  return Join(r.folder, found);
}

void DeleteFiles(std::string_view pattern, int place) {
  if (pattern.empty()) Fail(kIllegalFunctionCall, place);
  Resolved r = Resolve(pattern);
  if (r.error != 0) Fail(r.error, place);
  std::vector<std::string> names;
  if (r.name.find_first_of("*?") == std::string::npos) {
    // A plain name deletes the one file it finds, not all its case variants.
    std::string found;
    int error = FindFirst(r, found);
    if (error != 0) Fail(error, place);
    if (!found.empty()) names.push_back(found);
  } else {
    int error = ScanFolder(r.folder, r.name, [&](std::string_view name, auto regular) {
      if (regular()) names.emplace_back(name);
      return true;
    });
    if (error != 0) Fail(error, place);
  }
  if (names.empty()) Fail(kFileNotFound, place);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = Join(r.folder, name);
    if (access(path.c_str(), W_OK) != 0) Fail(ErrorNumber(errno), place);
    if (unlink(path.c_str()) != 0) Fail(ErrorNumber(errno), place);
  }
}

PathKind KindOfPath(std::string_view path) {
  struct stat st;
  if (stat(std::string(path).c_str(), &st) != 0) return PathKind::kMissing;
  if (S_ISREG(st.st_mode)) return PathKind::kFile;
  if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

int FilesMatching(std::string_view folder, std::string_view pattern,
                  std::vector<std::string>& names) {
  names.clear();
  const std::string where = folder.empty() ? "." : std::string(folder);
  int error = ScanFolder(where, pattern, [&](std::string_view name, auto regular) {
    if (regular()) names.emplace_back(name);
    return true;
  });
  std::sort(names.begin(), names.end());
  return error;
}

const char kFolderSeparator = '/';

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string NameFromUtf8(std::string_view text) { return std::string(text); }

std::string Utf8FromName(std::string_view name) { return std::string(name); }

std::string NameProblem(std::string_view, bool) { return ""; }

bool WriteText(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}
