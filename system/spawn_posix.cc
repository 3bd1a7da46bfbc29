#include "system/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "fault/clock.h"
#include "fault/fault.h"
#include "system/archive_lock.h"
#include "system/files.h"
#include "system/signals_posix.h"
#include "system/word_lines.h"

extern char** environ;

namespace {

constexpr long long kGraceMs = 2000;  // for a told archiver to end
// How often the wait looks at the ending flag: the handlers only set it.
constexpr int kTickMs = 50;

// The archivers running now, for the signal and crash handlers: each one's
// process (and group: it leads a session of its own), and whether it has
// been told to end. A slot is given up before its process is reaped, so
// that a handler never signals a number the system has handed on.
struct Running {
  std::atomic<pid_t> pid{0};
  std::atomic<int> told{0};
};
Running g_running[kMostArchivers];

Running* Register(pid_t pid) {
  for (Running& slot : g_running) {
    pid_t free = 0;
    if (slot.pid.compare_exchange_strong(free, pid)) return &slot;
  }
  return nullptr;
}

bool Executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A file descriptor closed on every way out.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int value) : fd(value) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// Starts program as the archiver: vfork and exec, as posix_spawn does, but
// without the stack that maps and unmaps for every child, which costs the
// program more than the rest of an archiver's run. The child gets a
// session of its own (no controlling terminal, so that reading or writing
// /dev/tty fails instead of stopping the run), input from the file (the
// null device), every signal as the system sets it and none held back.
// Returns its process, or -1 with error set.
pid_t Start(const char* program, char* const* argv, const char* input, int output, int words,
            int lock, int& error) {
  // No handler may run in the child while it shares the program's memory.
  sigset_t all;
  sigfillset(&all);
  sigset_t saved;
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  volatile int child_error = 0;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own bookkeeping cannot share the program's memory: a
  // forked child's error comes back on a pipe that its exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = errno;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return -1;
  }
  const pid_t pid = fork();
  auto tell = [&] {
    const int e = child_error;
    (void)!write(report[1], &e, sizeof e);
  };
#else
  const pid_t pid = vfork();
  auto tell = [] {};
#endif
  if (pid == 0) {
    // Every descriptor of the program is close-on-exec; these three are
    // the child's.
    const int in = setsid() < 0 ? -1 : open(input, O_RDONLY | O_NOCTTY);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
        dup2(words, STDERR_FILENO) < 0) {
      child_error = errno;
      tell();
      _exit(127);
    }
    if (in > STDERR_FILENO) close(in);
    // The archive's lock goes with the archiver: it outlives the program.
    if (lock >= 0) fcntl(lock, F_SETFD, 0);
    // Still held until here: every signal to its default, then let in.
    ResetSignalsInChild();
    execve(program, argv, environ);
    child_error = errno;
    tell();
    _exit(127);
  }
  const int start_error = errno;
#if defined(__SANITIZE_ADDRESS__)
  close(report[1]);
  int reported = 0;  // every signal held: the read is not cut short
  if (pid > 0 && read(report[0], &reported, sizeof reported) == sizeof reported) child_error = reported;
  close(report[0]);
#endif
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) {
    error = start_error;
    return -1;
  }
  if (child_error != 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    error = child_error;
    return -1;
  }
  return pid;
}

// A descriptor that becomes readable when the process ends, or -1 where
// the system has none; the wait then looks every tick.
int ProcessFd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

// Whether the process has ended; it is left to be reaped.
bool Ended(pid_t pid) {
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

std::string StartError(const std::string& program, int code) {
  return "cannot start the archiver '" + program + "': " + ErrorMeaning(ErrorNumber(code));
}

}  // namespace

std::string FindProgram(std::string_view word) {
  if (word.empty()) return "";
  if (word.find('/') != std::string_view::npos) {
    std::string path(word);
    return Executable(path) ? path : "";
  }
  // As execvp: an empty PATH entry is the current folder; no PATH at all is
  // the system's default.
  const char* value = std::getenv("PATH");
  std::string_view path = value != nullptr ? value : "/bin:/usr/bin";
  for (;;) {
    const std::size_t colon = path.find(':');
    std::string folder(path.substr(0, colon));
    std::string candidate = folder.empty() ? std::string(word) : folder + "/" + std::string(word);
    if (Executable(candidate)) return folder.empty() ? "./" + candidate : candidate;
    if (colon == std::string_view::npos) return "";
    path.remove_prefix(colon + 1);
  }
}

ArchiverDone SpawnRunner::Run(const ArchiverCall& call) {
  ArchiverDone done;
  if (Refused(call, done)) return done;

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    done.status = -1;
    done.error = StartError(program_, errno);
    return done;
  }
  Fd words(pipe_fds[0]);
  Fd words_end(pipe_fds[1]);
  Fd output;
  if (!call.output_path.empty()) {
    // Not emptied now but cut after what the archiver wrote: a file cut to
    // nothing gives its blocks back (a discard on some disks), and the
    // next listing would take them again.
    output.fd = open(call.output_path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (output.fd < 0) {
      done.status = -1;
      done.error = "cannot write the listing file: " + std::string(ErrorMeaning(ErrorNumber(errno)));
      return done;
    }
  }

  std::vector<char*> argv;
  for (const std::string& word : call.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int error = 0;
  const pid_t pid = Start(program_.c_str(), argv.data(),
                          call.input_path.empty() ? "/dev/null" : call.input_path.c_str(),
                          output.fd >= 0 ? output.fd : words_end.fd, words_end.fd,
                          ArchiveLockForChildren(), error);
  words_end.Close();
  if (pid < 0) {
    done.status = -1;
    done.error = StartError(program_, error);
    return done;
  }
  Running* slot = Register(pid);
  Fd ended(ProcessFd(pid));
  fcntl(words.fd, F_SETFL, O_NONBLOCK);

  WordLines lines(words_);
  char buffer[16 * 1024];
  bool exited = false;
  int told = 0;
  long long kill_at = 0;
  for (;;) {
    if (!exited) exited = Ended(pid);
    // Once it has ended, what its own children still write is not waited
    // for; what is in the pipe already is read.
    if (exited && words.fd < 0) break;
    if (told == 0) told = CaughtEndingSignal();
    if (told != 0 && kill_at == 0) {
      killpg(pid, SIGTERM);
      killpg(pid, SIGCONT);  // a stopped one must see it
      if (slot != nullptr) slot->told = 1;
      kill_at = NowMs() + kGraceMs;
    }
    if (kill_at != 0 && NowMs() >= kill_at) {
      // It does not listen (SIGTERM ignored, say): the whole group goes.
      killpg(pid, SIGKILL);
      kill_at = NowMs() + 3600 * 1000;
    }
    pollfd fds[2];
    nfds_t count = 0;
    if (words.fd >= 0) fds[count++] = {words.fd, POLLIN, 0};
    if (!exited && ended.fd >= 0) fds[count++] = {ended.fd, POLLIN, 0};
    int timeout = exited ? 0 : kTickMs;
    if (!exited && ended.fd < 0 && words.fd < 0) timeout = 1;  // only the tick tells
    const int ready = poll(fds, count, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (words.fd >= 0 && ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = read(words.fd, buffer, sizeof buffer);
      if (got > 0) {
        lines.Add(std::string_view(buffer, static_cast<std::size_t>(got)));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        words.Close();
      }
    } else if (exited && words.fd >= 0 && ready == 0) {
      words.Close();  // drained: the rest belongs to its children
    }
  }
  lines.Finish();
  // Given up before the process is reaped, so that its number is not
  // handed on meanwhile.
  if (slot != nullptr) {
    slot->told = 0;
    slot->pid = 0;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int cut_error = 0;
  bool full = false;
  if (output.fd >= 0) {
    // The archiver's output shares the descriptor's offset: it ends there.
    const off_t end = lseek(output.fd, 0, SEEK_CUR);
    struct stat st;
    const bool cut = end >= 0 && fstat(output.fd, &st) == 0 && st.st_size == end;
    if (!cut && (end < 0 || ftruncate(output.fd, end) != 0)) cut_error = errno;
    // A listing cut short by a full disk reads as a shorter one, or as
    // none of its layout: not a word of it is taken.
    struct statvfs fs;
    // (A file system without a size, as ramfs, says 0 of 0 blocks free.)
    if (cut_error == 0 && fstatvfs(output.fd, &fs) == 0 && fs.f_blocks > 0 && fs.f_bavail == 0)
      full = true;
    output.Close();
  }
  if (WIFEXITED(status)) done.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) done.status = 128 + WTERMSIG(status);
  if (done.status != 0 && lines.last().empty() && !call.output_path.empty()) {
    // zip writes its errors to the listing, beside the members.
    Fd file(open(call.output_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (file.fd >= 0 && fstat(file.fd, &st) == 0) {
      char tail[WordLines::kLongestLine];
      const off_t from = st.st_size > static_cast<off_t>(sizeof tail) ? st.st_size - static_cast<off_t>(sizeof tail) : 0;
      const ssize_t got = pread(file.fd, tail, sizeof tail, from);
      if (got > 0) done.last_words = WordLines::LastOf(std::string_view(tail, static_cast<std::size_t>(got)));
    }
  }
  if (full) {
    const char* tmpdir = std::getenv("TMPDIR");
    done.status = -1;
    done.error = tmpdir != nullptr && *tmpdir != '\0' ? "no space left on device (TMPDIR)"
                                                      : "no space left on device (/tmp)";
  }
  if (cut_error != 0) {
    done.status = -1;
    done.error = "cannot write the listing file: " + std::string(ErrorMeaning(ErrorNumber(cut_error)));
  }
  if (done.last_words.empty()) done.last_words = lines.Said(call.argv);
  done.signal = told != 0 ? told : CaughtEndingSignal();
  return done;
}

bool WriteStandardError(std::string_view text) {
  // The SIGPIPE of a write goes to the thread that wrote: held here, and
  // taken back unless one from elsewhere was waiting already.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &saved);
  sigset_t waiting;
  sigpending(&waiting);
  const bool was_waiting = sigismember(&waiting, SIGPIPE) == 1;
  bool written = true;
  while (!text.empty()) {
    const ssize_t wrote = write(STDERR_FILENO, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      written = false;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (!written && errno == EPIPE && !was_waiting) {
    const timespec now = {0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return written;
}

void EndArchiversFromSignal() {
  for (Running& slot : g_running) {
    const pid_t pid = slot.pid;
    if (pid <= 0) continue;
    if (slot.told) {
      killpg(pid, SIGKILL);  // told once and asked again: no more waiting
    } else {
      killpg(pid, SIGTERM);
      killpg(pid, SIGCONT);
      slot.told = 1;
    }
  }
}
