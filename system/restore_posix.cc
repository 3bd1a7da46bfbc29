/*
 * Copies the archive's modification time into the backup's access time, and reads both back
 * through one conversion to nanoseconds, so that an exact comparison of marked with written can
 * tell whether the two still belong together.
 */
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
  // A failed call, such as one on a missing file or a dangling link followed, leaves found false
  // and the sizes and times at -1.
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return facts;
  facts.found = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.link = S_ISLNK(st.st_mode);
  facts.size = static_cast<long long>(st.st_size);
  facts.written = Nanoseconds(st.st_mtim);
  facts.marked = Nanoseconds(st.st_atim);
  return facts;
}

int MarkBackup(const std::string& backup, const std::string& archive) {
  struct stat st;
  if (stat(archive.c_str(), &st) != 0) return ErrorNumber(errno);
  // The first entry is the access time, the second the modification time, which UTIME_OMIT leaves
  // alone.
  const struct timespec times[2] = {st.st_mtim, {0, UTIME_OMIT}};
  return utimensat(AT_FDCWD, backup.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : ErrorNumber(errno);
}

int PutBack(const std::string& backup, const std::string& path) {
  return std::rename(backup.c_str(), path.c_str()) == 0 ? 0 : ErrorNumber(errno);
}
