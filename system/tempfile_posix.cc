#include "system/tempfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>

#include "fault/fault.h"
#include "system/files.h"
#include "system/spawn.h"
#include "system/thread_slot.h"

namespace {

// The paths live in static storage so that a signal handler can remove
// them without touching the heap: one listing for each thread that makes
// one (the jobs of a batch run), in a slot the thread keeps.
struct ListingSlot {
  std::atomic<bool> taken{false};
  std::atomic<bool> made_folder{false};
  std::atomic<bool> made_file{false};
  char folder[4096];
  char path[4096];
};
ListingSlot g_slots[kMostArchivers];

void Remove(ListingSlot& slot) {
  if (slot.made_file.exchange(false)) unlink(slot.path);
  if (slot.made_folder.exchange(false)) rmdir(slot.folder);
}

// Each thread's slot, given back with its listing when the thread ends.
ThreadSlot<ListingSlot, kMostArchivers, Remove> g_own(g_slots);

constexpr char kListingName[] = "listing.lst";

// Eight random lower-case hex digits.
void RandomName(char* out) {
  unsigned char bytes[4] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No kernel randomness: a clock and the process id still differ between
    // runs, and mkdir's exclusiveness keeps a guessed name from doing harm.
    unsigned long mix = static_cast<unsigned long>(std::time(nullptr)) * 2654435761UL ^
                        static_cast<unsigned long>(getpid()) ^
                        static_cast<unsigned long>(clock());
    std::memcpy(bytes, &mix, sizeof bytes);
  }
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
}

// Whether nobody but the user and root can rename, remove or replace what
// stands in the folder or in any folder above it: each is owned by one of
// them and, where others may write, sticky. In any other folder a private
// folder could be renamed away and another put in its place before the
// shell opens the path. real_path has no symbolic links.
bool SafeParent(std::string real_path) {
  for (;;) {
    struct stat st;
    if (lstat(real_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != 0 && st.st_uid != geteuid()) return false;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) return false;
    std::size_t slash = real_path.rfind('/');
    if (slash == std::string::npos || real_path == "/") return true;
    real_path = slash == 0 ? "/" : real_path.substr(0, slash);
  }
}

// The folder named by path without symbolic links, or a fault: 76 when it
// is missing or no folder, else the mapped error.
std::string RealFolder(const std::string& path, int place) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) Fail(ErrorNumber(errno, true), place, path);
  std::string real = resolved;
  std::free(resolved);
  struct stat st;
  if (stat(real.c_str(), &st) != 0) Fail(ErrorNumber(errno, true), place, path);
  if (!S_ISDIR(st.st_mode)) Fail(ErrorNumber(ENOTDIR, true), place, path);
  return real;
}

// Holds back the signals that run the clean-up while a name is made and
// recorded, so that it never misses one of ours nor takes someone else's.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

}  // namespace

const char kTempFolderVariable[] = "TMPDIR";

std::string CreateListingFile(int place) {
  RemoveListingFile();
  ListingSlot& slot = g_own.Get(place);
  std::string given = "/tmp";
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
    given = tmpdir;
  }
  std::string parent = RealFolder(given, place);
  if (!SafeParent(parent)) {
    parent = RealFolder("/tmp", place);
    if (!SafeParent(parent)) Fail(kPathFileAccessError, place, parent);
  }
  if (parent == "/") parent.clear();

  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[] = "vantry-XXXXXXXX";
    RandomName(name + 7);
    const std::string folder = parent + "/" + name;
    const std::string path = folder + "/" + kListingName;
    if (path.size() >= sizeof slot.path) Fail(ErrorNumber(ENAMETOOLONG, true), place, parent);
    {
      SignalsHeld held;
      if (mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        Fail(ErrorNumber(errno, true), place, parent);
      }
      std::memcpy(slot.folder, folder.c_str(), folder.size() + 1);
      slot.made_folder = true;
    }
    int fd;
    {
      SignalsHeld held;
      fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.made_file = true;
      }
    }
    if (fd < 0) {
      int error = errno;
      RemoveListingFile();
      Fail(ErrorNumber(error, true), place, folder);
    }
    close(fd);
    return path;
  }
  Fail(kPathFileAccessError, place, parent);  // a hundred names taken: the folder is not usable
}

std::string ReuseListingFile(int place) {
  // Unless it went meanwhile (a clean-up of old files in /tmp).
  struct stat st;
  if (g_own.held() != nullptr && g_own.held()->made_file && lstat(g_own.held()->path, &st) == 0 &&
      S_ISREG(st.st_mode) && st.st_uid == geteuid())
    return g_own.held()->path;
  return CreateListingFile(place);
}

void RemoveListingFile() {
  if (g_own.held() != nullptr) Remove(*g_own.held());
}

void RemoveListingFileFromSignal() {
  for (ListingSlot& slot : g_slots) Remove(slot);
}
