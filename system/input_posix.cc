#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "fault/fault.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/input.h"
#include "text/text.h"

InputRead g_input_read = read;

namespace {

// The owner of the link file 1 was opened through, for OpenFileDistrust;
// -1 when it was opened directly.
uid_t g_link_owner = static_cast<uid_t>(-1);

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
  return KindOfPath(slash == 0 ? "/" : std::string_view(path).substr(0, slash)) == PathKind::kFolder;
}

// Whether the group gid has no member but the user uid: as the primary
// group of nobody else, and with no other listed member. A group of nobody
// at all is no private group either.
bool PrivateGroupOf(gid_t gid, uid_t uid) {
  const group* gr = getgrgid(gid);
  const passwd* pw = getpwuid(uid);
  if (gr == nullptr || pw == nullptr) return false;
  const std::string owner = pw->pw_name;
  bool member = pw->pw_gid == gid;
  for (char** name = gr->gr_mem; *name != nullptr; ++name) {
    if (owner != *name) return false;
    member = true;
  }
  bool alone = true;
  setpwent();
  while (const passwd* other = getpwent()) {
    if (other->pw_gid == gid && other->pw_uid != uid) alone = false;
  }
  endpwent();
  return member && alone;
}

}  // namespace

std::string OpenFileDistrust() {
  struct stat st;
  if (g_input.handle < 0 || fstat(static_cast<int>(g_input.handle), &st) != 0) return "";
  const uid_t user = geteuid();
  auto user_name = [](uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw != nullptr ? std::string(pw->pw_name) : "uid " + std::to_string(uid);
  };
  // A link another user put there chooses which of the user's files is read.
  if (g_link_owner != static_cast<uid_t>(-1) && g_link_owner != user && g_link_owner != 0)
    return "it is a link that another user (" + user_name(g_link_owner) + ") made";
  if (st.st_uid != user && st.st_uid != 0)
    return "it is owned by another user (" + user_name(st.st_uid) + ")";
  if (st.st_mode & S_IWOTH) return "every user may write it";
  if ((st.st_mode & S_IWGRP) && !PrivateGroupOf(st.st_gid, st.st_uid)) {
    const group* gr = getgrgid(st.st_gid);
    return "the users of group " +
           (gr != nullptr ? std::string(gr->gr_name) : std::to_string(st.st_gid)) +
           " may write it";
  }
  return "";
}

bool RefillFromHost(int place) {
  InputFile& f = g_input;
  if (f.handle < 0 || f.at_end) return false;
  for (;;) {
    ssize_t got = g_input_read(static_cast<int>(f.handle), f.buffer, kInputBufferSize);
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
  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) g_link_owner = link.st_uid;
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

void CloseHostFile() {
  g_link_owner = static_cast<uid_t>(-1);
  if (g_input.handle >= 0) close(static_cast<int>(g_input.handle));
  g_input.handle = -1;
  g_input.pos = 0;
  g_input.len = 0;
  g_input.at_end = false;
}

