#include "system/shelf.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "system/files.h"

namespace {

std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

bool Runnable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

int CopyFile(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ErrorNumber(errno);
  struct stat st;
  if (fstat(in, &st) != 0) {
    const int error = errno;
    close(in);
    return ErrorNumber(error);
  }
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    close(in);
    return ErrorNumber(error);
  }
  std::vector<char> buffer(64 * 1024);  // not static: copies may run side by side
  int error = 0;
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) error = errno;
      else done += put;
    }
    if (error != 0) break;
  }
  if (close(out) != 0 && error == 0) error = errno;
  close(in);
  if (error != 0) unlink(to.c_str());
  return error == 0 ? 0 : ErrorNumber(error);
}

}  // namespace

std::FILE* OpenHostFile(const std::string& path, bool write, int& error) {
  std::FILE* file = std::fopen(path.c_str(), write ? "wb" : "rb");
  error = file == nullptr ? ErrorNumber(errno) : 0;
  return file;
}

int FoldersIn(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  const std::string where = folder.empty() ? "." : std::string(folder);
  DIR* dir = opendir(where.c_str());
  if (dir == nullptr) return ErrorNumber(errno, true);
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name.starts_with('.')) continue;  // ".", ".." and hidden ones
    struct stat st;
    if (lstat(Join(where, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      names.emplace_back(name);
  }
  const int read_error = errno;
  closedir(dir);
  std::sort(names.begin(), names.end());
  return read_error != 0 ? ErrorNumber(read_error, true) : 0;
}

bool ProgramFound(const std::string& word) {
  if (word.empty()) return false;
  if (word.find('/') != std::string::npos) return Runnable(word);
  const char* path = std::getenv("PATH");
  // The shell's own default when PATH is unset.
  const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = folders.find(':', from);
    const std::string folder = folders.substr(from, colon == std::string::npos ? colon : colon - from);
    if (Runnable(Join(folder.empty() ? "." : folder, word))) return true;
    if (colon == std::string::npos) return false;
    from = colon + 1;
  }
}

int MakeBackup(const std::string& path, const std::string& backup, bool link) {
  if (unlink(backup.c_str()) != 0 && errno != ENOENT) return ErrorNumber(errno);
  if (link && ::link(path.c_str(), backup.c_str()) == 0) return 0;
  return CopyFile(path, backup);
}

bool SameHostFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool RemoveHostFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

void OpenMissingStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}
