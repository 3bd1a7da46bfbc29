#include "system/archive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "fault/fault.h"
#include "system/files.h"

namespace {

// The lock the thread holds, for the children it starts.
thread_local int t_held = -1;

std::string Why(const std::string& what, int code) {
  return "cannot lock the archive: " + what + ": " + std::strerror(code);
}

}  // namespace

LockState ArchiveLock::Take(const std::string& archive_path, std::string& error) {
  Release();
  // The holder's archiver may put a new file in the old one's place while
  // this waits for the old one's lock: then it is tried again on the new.
  constexpr int kMostAttempts = 100;
  for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
    // Without blocking, so that a FIFO put in its place cannot hang the run.
    const int fd = open(archive_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      // 7-Zip removes the old file before it renames the new one into its
      // place: for that moment the archive has no name.
      if (errno == ENOENT && attempt + 1 < kMostAttempts) {
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        continue;
      }
      error = Why(archive_path, errno);
      return LockState::kFailed;
    }
    struct stat held = {};
    const bool known = fstat(fd, &held) == 0;
    if (!known || !S_ISREG(held.st_mode)) {
      const int code = known ? EINVAL : errno;
      close(fd);
      error = Why(archive_path, code);
      return LockState::kFailed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      close(fd);
      if (code == EWOULDBLOCK) return LockState::kBusy;
      error = Why(archive_path, code);
      return LockState::kFailed;
    }
    struct stat named;
    if (stat(archive_path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      held_ = fd;
      t_held = fd;
      return LockState::kTaken;
    }
    close(fd);
  }
  error = Why(archive_path, EBUSY);
  return LockState::kFailed;
}

void ArchiveLock::Release() {
  if (held_ < 0) return;
  if (t_held == held_) t_held = -1;
  close(held_);
  held_ = -1;
}

int ArchiveLockForChildren() { return t_held; }

void ReleaseArchiveLocksFromSignal() {}
