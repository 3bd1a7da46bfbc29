#include "system/tempfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "fault/fault.h"
#include "system/files.h"

namespace {

// The path lives in static storage so that a signal handler can unlink it
// without touching the heap.
char g_path[4096];
volatile sig_atomic_t g_created = 0;

// Eight random lower-case hex digits.
void RandomName(char* out) {
  unsigned char bytes[4] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No kernel randomness: a clock and the process id still differ between
    // runs, and O_EXCL keeps a guessed name from doing harm.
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

}  // namespace

std::string CreateListingFile(int place) {
  RemoveListingFile();
  std::string folder = "/tmp";
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
    folder = tmpdir;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();

  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[] = "vantry-XXXXXXXX.lst";
    RandomName(name + 7);
    std::string path = folder + "/" + name;
    if (path.size() >= sizeof g_path) Fail(ErrorNumber(ENAMETOOLONG, true), place, folder);
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      Fail(ErrorNumber(errno, true), place, folder);
    }
    close(fd);
    std::memcpy(g_path, path.c_str(), path.size() + 1);
    g_created = 1;
    return path;
  }
  Fail(kPathFileAccessError, place, folder);  // a hundred names taken: the folder is not usable
}

void RemoveListingFile() { RemoveListingFileFromSignal(); }

void RemoveListingFileFromSignal() {
  if (g_created) {
    unlink(g_path);
    g_created = 0;
  }
}
