#include "system/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "system/files.h"

namespace {

long long Nanoseconds(const struct timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

FileFacts FactsOf(const std::string& path, bool follow) {
  FileFacts facts;
  struct stat st;
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return facts;
  facts.found = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.link = S_ISLNK(st.st_mode);
  facts.size = static_cast<long long>(st.st_size);
  facts.written = Nanoseconds(st.st_mtim);
  facts.marked = Nanoseconds(st.st_ctim);
  return facts;
}

int MarkBackup(const std::string& backup) {
  const int fd = open(backup.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ErrorNumber(errno);
  struct stat st;
  int error = 0;
  // The same mode again: only the status-change time moves.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fchmod(fd, st.st_mode & 07777) != 0)
    error = ErrorNumber(errno == 0 ? EINVAL : errno);
  close(fd);
  return error;
}

int PutBack(const std::string& backup, const std::string& path) {
  return std::rename(backup.c_str(), path.c_str()) == 0 ? 0 : ErrorNumber(errno);
}
