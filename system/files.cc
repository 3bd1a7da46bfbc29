#include "system/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "console/console.h"

namespace {

unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// One part (name or extension) against its pattern. reach[j] tells whether
// the pattern read so far can consume exactly the first j characters, so the
// cost is pattern length times name length whatever the pattern holds.
bool MatchesPart(std::string_view pattern, std::string_view name) {
  std::size_t literals = 0;
  for (char c : pattern) literals += (c != '*' && c != '?');
  if (literals > name.size()) return false;

  const std::size_t n = name.size();
  std::vector<char> reach(n + 1, 0);
  std::vector<char> next(n + 1, 0);
  reach[0] = 1;
  char previous = 0;
  for (char p : pattern) {
    if (p == '*' && previous == '*') continue;  // "**" is "*"
    previous = p;
    bool alive = false;
    if (p == '*') {
      char any = 0;
      for (std::size_t j = 0; j <= n; ++j) {
        any = static_cast<char>(any | reach[j]);
        next[j] = any;
      }
      alive = any != 0;
    } else if (p == '?') {
      next[0] = 0;
      for (std::size_t j = 0; j < n; ++j) next[j + 1] = reach[j];
      // At the end of the name "?" matches nothing, as DOS pads names.
      next[n] = static_cast<char>(next[n] | reach[n]);
      for (char r : next) alive = alive || r;
    } else {
      next[0] = 0;
      unsigned char want = Lower(static_cast<unsigned char>(p));
      for (std::size_t j = 0; j < n; ++j) {
        next[j + 1] = static_cast<char>(
            reach[j] && Lower(static_cast<unsigned char>(name[j])) == want);
        alive = alive || next[j + 1];
      }
    }
    if (!alive) return false;
    reach.swap(next);
  }
  return reach[n] != 0;
}

// Splits a DOS-style name at its last ".".
void SplitExtension(std::string_view name, std::string_view& base, std::string_view& ext) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    base = name;
    ext = {};
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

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
  return any ? 0 : 76;
}

Resolved Resolve(std::string_view pattern) {
  Resolved r;
  std::string text(pattern);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    r.error = 68;  // drives mean nothing on this host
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
    r.error = stat(r.folder.c_str(), &st) == 0 ? 76 : ErrorNumber(errno, true);
  }
  return r;
}

bool Hidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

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
    if (!visit(name, [&] { return IsRegularFile(Join(folder, name)); })) break;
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

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_ext, name_base, name_ext;
  SplitExtension(pattern, pattern_base, pattern_ext);
  SplitExtension(name, name_base, name_ext);
  return MatchesPart(pattern_base, name_base) && MatchesPart(pattern_ext, name_ext);
}

int ErrorNumber(int errno_value, bool folder) {
  switch (errno_value) {
    case ENOENT:
      return folder ? 76 : 53;
    case EACCES:
    case EPERM:
      return 75;
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return 70;
    case EMFILE:
    case ENFILE:
      return 67;
    case ENOMEM:
      return 7;
    case ENOTDIR:
      return 76;
    case EIO:
      return 57;
    default:
      return 75;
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
  if (found.empty()) Fail(53, place);
  return Join(r.folder, found);
}

void DeleteFiles(std::string_view pattern, int place) {
  if (pattern.empty()) Fail(5, place);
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
  if (names.empty()) Fail(53, place);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = Join(r.folder, name);
    if (access(path.c_str(), W_OK) != 0) Fail(ErrorNumber(errno), place);
    if (unlink(path.c_str()) != 0) Fail(ErrorNumber(errno), place);
  }
}
