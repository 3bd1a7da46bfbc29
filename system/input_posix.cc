#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fault/fault.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/input.h"

namespace {

// Takes over a freshly opened descriptor of path as file 1.
void Adopt(int fd, const std::string& path, int place) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    Fail(ErrorNumber(error), place, path);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    Fail(kFileNotFound, place, path);
  }
  // Opened without blocking so that a FIFO swapped in cannot hang the open;
  // regular files read the same either way.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  g_input.handle = fd;
  g_input.place = place;
  g_input.pos = 0;
  g_input.len = 0;
  g_input.at_end = false;
}

// Whether the folder part of path exists, telling a missing file from a
// missing folder on the way.
bool FolderOfExists(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return upper;
}

}  // namespace

bool RefillInput(int place) {
  InputFile& f = g_input;
  if (f.handle < 0 || f.at_end) return false;
  for (;;) {
    ssize_t got = read(static_cast<int>(f.handle), f.buffer, kInputBufferSize);
    if (got > 0) {
      f.pos = 0;
      f.len = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      f.at_end = true;
      return false;
    }
    if (errno != EINTR) Fail(ErrorNumber(errno), place);
  }
}

void OpenInput(std::string_view name, int place) {
  CloseFile();
  std::string path = LocateFile(UpperAscii(name), place);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) Fail(ErrorNumber(errno), place, path);
  Adopt(fd, path, place);
}

void OpenInputPath(const std::string& path, int place) {
  CloseFile();
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int error = errno;
    Fail(ErrorNumber(error, error == ENOENT && !FolderOfExists(path)), place, path);
  }
  Adopt(fd, path, place);
}

void CloseFile() {
  if (g_input.handle >= 0) close(static_cast<int>(g_input.handle));
  g_input.handle = -1;
  g_input.pos = 0;
  g_input.len = 0;
  g_input.at_end = false;
}

