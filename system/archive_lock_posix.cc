#include "system/archive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fault/fault.h"
#include "system/files.h"
#include "system/spawn.h"

namespace {

// The locks held, in static storage so that a signal handler can remove
// their files without the heap. state: kFree, kClaimed (being taken or
// given up: the file is not the handler's), kHeld.
enum : int { kFree, kClaimed, kHeld };
struct HeldLock {
  std::atomic<int> state{kFree};
  int fd = -1;
  char path[4096];
};
HeldLock g_locks[kMostArchivers];

std::string Why(const std::string& what, int code) {
  return "cannot lock the archive: " + what + ": " + ErrorMeaning(ErrorNumber(code));
}

}  // namespace

LockState ArchiveLock::Take(const std::string& archive_path, std::string& error) {
  Release();
  char* real = realpath(archive_path.c_str(), nullptr);
  if (real == nullptr) {
    error = Why(archive_path, errno);
    return LockState::kFailed;
  }
  // Beside the file itself: every path that leads to it finds the same lock.
  const std::string path = std::string(real) + ".lock";
  std::free(real);
  int slot = -1;
  for (int i = 0; i < static_cast<int>(kMostArchivers) && slot < 0; ++i) {
    int free = kFree;
    if (g_locks[i].state.compare_exchange_strong(free, kClaimed)) slot = i;
  }
  if (slot < 0 || path.size() >= sizeof g_locks[slot].path) {
    if (slot >= 0) g_locks[slot].state = kFree;
    error = Why(path, slot < 0 ? EMFILE : ENAMETOOLONG);
    return LockState::kFailed;
  }
  HeldLock& lock = g_locks[slot];
  // A holder removes the file before it lets go: one that was locked after
  // its removal, or replaced meanwhile, is not the lock and is tried again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Read-only is enough for flock, so that another user's run, whose
    // umask left the file readable only, can lock it too.
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      lock.state = kFree;
      error = Why(path, errno);
      return LockState::kFailed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      close(fd);
      lock.state = kFree;
      if (code == EWOULDBLOCK) return LockState::kBusy;
      error = Why(path, code);
      return LockState::kFailed;
    }
    struct stat held;
    struct stat named;
    if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      lock.fd = fd;
      std::memcpy(lock.path, path.c_str(), path.size() + 1);
      lock.state = kHeld;
      slot_ = slot;
      return LockState::kTaken;
    }
    close(fd);
  }
  lock.state = kFree;
  error = Why(path, EBUSY);
  return LockState::kFailed;
}

void ArchiveLock::Release() {
  if (slot_ < 0) return;
  HeldLock& lock = g_locks[slot_];
  slot_ = -1;
  int held = kHeld;
  // The handler may have removed the file already; then it is not removed
  // again, as it may be another run's by now.
  if (lock.state.compare_exchange_strong(held, kClaimed)) unlink(lock.path);
  close(lock.fd);
  lock.fd = -1;
  lock.state = kFree;
}

void ReleaseArchiveLocksFromSignal() {
  for (HeldLock& lock : g_locks) {
    int held = kHeld;
    if (lock.state.compare_exchange_strong(held, kClaimed)) unlink(lock.path);
  }
}
