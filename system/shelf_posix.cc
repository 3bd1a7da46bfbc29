/*
 * Does batch mode's host work with POSIX calls: it lists folders, looks up programs, makes backups
 * and carries attributes over to a new file. A backup is completed under a private name, as a hard
 * link, clone or copy, and only then renamed into place, so a failure before that leaves the old
 * backup standing. StateOf takes the snapshot that RestoreAttributes later holds against the file
 * at the path. Failures come back as numbers through ErrorNumber or as text from Said.
 */
#include "system/shelf.h"

#include <dirent.h>
#include <fcntl.h>
#ifdef __linux__
#include <linux/fs.h>
#endif
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "system/files.h"

namespace {

// "arc" and "x" give "arc/x", "/" and "x" give "/x"; an empty folder leaves the bare name.
std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

// The test for a regular file is needed because folders carry execute permission too, there
// meaning search.
bool Runnable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// "cannot write NAME: No space left on device".
std::string Said(const char* doing, const std::string& name, int code) {
  return std::string(doing) + " " + name + ": " + std::strerror(code);
}

// Fills out with the bytes of in: a clone where the file system offers
// one (no bytes copied, none taken), else a copy. Returns 0 or errno.
int Fill(int in, int out) {
#ifdef FICLONE
  // When the clone is refused, for instance across file systems, the copy below does the work.
  if (ioctl(out, FICLONE, in) == 0) return 0;
#endif
  std::vector<char> buffer(64 * 1024);  // not static: copies may run side by side
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    // write may take fewer bytes than asked, so the rest is offered again from where it stopped.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
    }
  }
}

// A private name beside the file at name: ".NAME.XXXXXX" in its folder.
std::string PrivateName(const std::string& name) {
  // Where getrandom fails, process number and clock fill the bytes. Such a name may repeat, which
  // MakeBackup bears by trying another when the name is taken.
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const unsigned long mix = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                              static_cast<unsigned long>(clock());
    std::memcpy(bytes, &mix, sizeof bytes < sizeof mix ? sizeof bytes : sizeof mix);
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix = ".";
  for (unsigned char byte : bytes) suffix += kLetters[byte % 36];
  // The name stays in the same folder because rename cannot cross file systems: "arc/B.BAK"
  // becomes "arc/.B.BAK." and six letters or digits.
  const std::size_t slash = name.rfind('/');
  const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(0, at) + "." + name.substr(at) + suffix;
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name.starts_with('.')) continue;  // ".", ".." and hidden ones
    struct stat st;
    // An entry that cannot be examined, perhaps removed meanwhile, is left out without failing the
    // list.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      names.emplace_back(name);
  }
  // Kept before closedir, which may change errno.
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
    // An empty entry stands for the current folder: "/a::/b" is searched as "/a", "." and "/b".
    const std::size_t colon = folders.find(':', from);
    const std::string folder = folders.substr(from, colon == std::string::npos ? colon : colon - from);
    if (Runnable(Join(folder.empty() ? "." : folder, word))) return true;
    if (colon == std::string::npos) return false;
    from = colon + 1;
  }
}

std::string MakeBackup(const std::string& path, const std::string& backup, bool link) {
  // O_NONBLOCK keeps a FIFO at this path from holding the program until a writer comes; the check
  // for a regular file then refuses it.
  const int in = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return Said("cannot read", path, errno);
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int code = S_ISREG(st.st_mode) ? errno : EINVAL;
    close(in);
    return Said("cannot read", path, code);
  }
  std::string failure;
  std::string made;
  // Each turn tries a fresh private name; one already taken costs a turn, other failures end the
  // loop.
  for (int attempt = 0; attempt < 100 && made.empty() && failure.empty(); ++attempt) {
    const std::string name = PrivateName(backup);
    // A second name needs no bytes; it is made under the private name too,
    // which link() never follows, and only of the file opened above.
    if (link && linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), 0) == 0) {
      struct stat linked;
      if (lstat(name.c_str(), &linked) == 0 && linked.st_dev == st.st_dev &&
          linked.st_ino == st.st_ino) {
        made = name;
        break;
      }
      unlink(name.c_str());  // another file came in the archive's place meanwhile
      // From here on the bytes come from the descriptor, which still holds the file first opened,
      // whatever path names now.
      link = false;
    } else if (link && errno == EEXIST) {
      continue;
    }
    // O_EXCL turns an existing name into EEXIST. Mode 0600 keeps others from reading the copy
    // until fchmod below gives it the archive's mode.
    const int out =
        open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (out < 0) {
      if (errno == EEXIST) continue;
      failure = Said("cannot write", backup, errno);
      break;
    }
    int code = Fill(in, out);
    // The owner first: a change of owner clears the set-id bits.
    if (code == 0 && fchown(out, st.st_uid, st.st_gid) != 0 && errno != EPERM) code = errno;
    if (code == 0 && fchmod(out, st.st_mode & 07777) != 0) code = errno;
    // close may be the first to report a failed write, so its result counts too, but an earlier
    // error is kept.
    if (close(out) != 0 && code == 0) code = errno;
    if (code != 0) {
      unlink(name.c_str());
      failure = Said("cannot write", backup, code);
      break;
    }
    made = name;
  }
  close(in);
  // Both are empty only when all 100 names were taken.
  if (failure.empty() && made.empty()) failure = Said("cannot write", backup, EEXIST);
  if (!failure.empty()) return failure;
  if (rename(made.c_str(), backup.c_str()) != 0) {
    // Saved first, since unlink may change errno.
    const int code = errno;
    unlink(made.c_str());
    return Said("cannot write", backup, code);
  }
  // Where backup was a name of the same file already, rename leaves both.
  struct stat left;
  if (lstat(made.c_str(), &left) == 0) unlink(made.c_str());
  return "";
}

std::string FollowedPath(const std::string& path) {
  struct stat st;
  // Only a link in the last part of the path counts; a plain file below a linked folder, or a
  // missing file, keeps its path as given.
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string followed = resolved;
  std::free(resolved);
  return followed;
}

FileState StateOf(const std::string& path) {
  FileState state;
  struct stat st;
  // Follows links, so the state is that of the file pointed to.
  if (stat(path.c_str(), &st) != 0) return state;
  state.known = true;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = static_cast<unsigned long long>(st.st_size);
  state.links = st.st_nlink;
  state.modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  state.mode = st.st_mode & 07777;
  state.owner = st.st_uid;
  state.group = st.st_gid;
  return state;
}

void RestoreAttributes(const std::string& path, const FileState& before) {
  if (!before.known) return;
  // Check and changes go through one descriptor, so they meet the same file even if the path is
  // renamed over meanwhile. Owner comes before mode, as a change of owner may clear the set-id
  // bits. The same device and inode as before mean no new file, and nothing is changed.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_dev != before.device || st.st_ino != before.inode)) {
    // Where the program may (root, or a group of the user's): else the
    // new file stays the user's own.
    if ((st.st_uid != before.owner || st.st_gid != before.group) &&
        fchown(fd, before.owner, before.group) != 0) {
      (void)!fchown(fd, static_cast<uid_t>(-1), before.group);
    }
    (void)!fchmod(fd, before.mode);
  }
  close(fd);
}

std::string WriteProblem(const std::string& path, const std::string& backup) {
  // Of a file that is there: of a missing one the archiver says what it finds.
  struct stat archive;
  // Only a missing file ends the checks here; other errors go on to the access tests.
  if (stat(path.c_str(), &archive) != 0 && errno == ENOENT) return "";
  // AT_EACCESS asks for the effective user, by whom opens and renames are judged, where plain
  // access would take the real one.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return Said("cannot write the archive", path, errno);
  // A new file is made and renamed in the folder, which needs both write and search permission
  // there.
  const std::string folder = FolderOf(path);
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return Said("cannot write in the archive's folder", folder, errno);
  if (!backup.empty()) {
    struct stat st;
    // A file cannot be renamed over a folder. A link to a folder passes, as the link itself would
    // be replaced.
    if (lstat(backup.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return Said("cannot write the backup", backup, EISDIR);
    const std::string backup_folder = FolderOf(backup);
    if (faccessat(AT_FDCWD, backup_folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
      return Said("cannot write the backup in", backup_folder, errno);
  }
  return "";
}

bool SameHostFile(const std::string& a, const std::string& b) {
  // Device and inode together identify a file, so hard links and symbolic links to it match. If
  // either path cannot be examined, the answer is false.
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A file already missing counts as gone.
bool RemoveHostFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

void OpenMissingStandardFiles() {
  // Going upwards matters: open takes the lowest free number, so once the lower ones are open it
  // lands on fd itself. Otherwise dup2 moves it there.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}
