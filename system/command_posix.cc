#include "system/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "fault/clock.h"
#include "fault/fault.h"
#include "system/archive_lock.h"
#include "system/files.h"
#include "system/signals_posix.h"

namespace {

constexpr long long kGraceMs = 2000;  // for a told command to end

// The running command's process group, for the signal handlers; 0 when
// none. Told: it has been told to end already.
volatile sig_atomic_t g_command_group = 0;
volatile sig_atomic_t g_command_told = 0;

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void StartChild(char* const* argv, int report_fd, bool foreground, bool detached,
                             int lock) {
  // A group of its own, so that a signal meant for the command reaches the
  // archiver too and not just the interpreter; unless detached it also
  // takes the terminal, so that Ctrl+C and a hang-up reach it directly.
  setpgid(0, 0);
  if (foreground) tcsetpgrp(STDIN_FILENO, getpid());
  ResetSignalsInChild();
  // A hang-up reaches the command as SIGTERM from the program, which zip
  // and 7-Zip clean up after; on SIGHUP itself they leave their
  // temporary copy of the archive behind.
  signal(SIGHUP, SIG_IGN);
  // The archive's lock goes with the command: it outlives the program.
  if (lock >= 0) fcntl(lock, F_SETFD, 0);
  if (detached) {
    // Nobody is there to answer a question, and standard output is the
    // program's report.
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd > 0) {
      dup2(null_fd, STDIN_FILENO);
      close(null_fd);
    }
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  execv(argv[0], argv);
  int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Ctrl+C while a command holds the terminal goes to the command's group
// alone, yet it is a break to the program too. So a process of the
// program's joins that group and waits for it; it exits 0 when it came. It
// never outlives the program by more than a second.
pid_t StartBreakWatch(pid_t group) {
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved);  // nothing acts on it before it waits
  const pid_t parent = getpid();
  const pid_t watch = fork();
  if (watch == 0) {
    if (setpgid(0, group) != 0) _exit(2);
    sigset_t wake;
    sigemptyset(&wake);
    for (int sig : {SIGINT, SIGUSR1, SIGTERM, SIGHUP}) sigaddset(&wake, sig);
    const timespec second = {1, 0};
    int sig = -1;
    while (sig < 0 && getppid() == parent) sig = sigtimedwait(&wake, nullptr, &second);
    // The terminal hung up: it went to the command's group, which ignores
    // it, and so to this watch; the program hears it from here.
    if (sig == SIGHUP) kill(parent, SIGHUP);
    sigset_t pending;
    sigpending(&pending);
    _exit(sig == SIGINT || sigismember(&pending, SIGINT) ? 0 : 1);
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return watch;
}

// Ends the watch; true when a Ctrl+C reached the command's group.
bool EndBreakWatch(pid_t watch) {
  if (watch <= 0) return false;
  kill(watch, SIGUSR1);
  int status = 0;
  while (waitpid(watch, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The errno of a failed exec, sent by the child; 0 when the exec succeeded
// and closed the pipe.
int ExecError(int fd) {
  int error = 0;
  for (;;) {
    ssize_t got = read(fd, &error, sizeof error);
    if (got == static_cast<ssize_t>(sizeof error)) return error;
    if (got < 0 && errno == EINTR) continue;
    return 0;
  }
}

// Whether any process of the group is left.
bool GroupLeft(pid_t group) { return killpg(group, 0) == 0 || errno == EPERM; }

// The signal the command's group is told when the program is asked to end:
// Ctrl+C or SIGTERM as it came; for a hang-up, which the command ignores,
// and any other, SIGTERM, the
// request to end that archivers clean up after, where SIGUSR1 could mean
// something else to one and SIGQUIT, SIGXCPU or SIGSYS would have it dump
// core.
int SignalToTell(int sig) {
  return sig == SIGINT ? sig : SIGTERM;
}

// Waits for the child, handing on a signal that asks the program to end.
// Once told, the group has kGraceMs to end, child and grandchildren alike;
// then it is killed. Returns that signal, or 0. The break watch, if any,
// ends with the child, and a Ctrl+C it saw is noted as the program's own.
int WaitForChild(pid_t child, int& status, pid_t watch) {
  sigset_t child_set;
  sigemptyset(&child_set);
  sigaddset(&child_set, SIGCHLD);
  int forwarded = 0;
  bool reaped = false;
  long long kill_at = 0;
  for (;;) {
    if (!reaped) {
      pid_t done = waitpid(child, &status, WNOHANG | WUNTRACED);
      if (done == child && WIFSTOPPED(status)) {
        // Ctrl+Z reaches the command's group alone, as it holds the
        // terminal; no shell knows that group, so it is continued rather
        // than left stopped with the program waiting for it.
        killpg(child, SIGCONT);
        continue;
      }
      // Done, or nothing left to wait for.
      reaped = done == child || (done < 0 && errno != EINTR);
      // Before the group is waited on: the watch is of it.
      if (reaped && EndBreakWatch(watch)) NoteInterrupt();
    }
    if (reaped && (forwarded == 0 || !GroupLeft(child))) break;
    int sig = CaughtEndingSignal();
    if (sig != 0 && forwarded == 0) {
      int tell = SignalToTell(sig);
      if (killpg(child, tell) != 0) kill(child, tell);
      killpg(child, SIGCONT);  // a stopped one must see it
      forwarded = sig;
      g_command_told = 1;
      kill_at = NowMs() + kGraceMs;
    }
    if (forwarded != 0 && NowMs() >= kill_at) {
      // It does not listen (SIGTERM ignored, say): the whole group goes.
      killpg(child, SIGKILL);
      if (!reaped) {
        waitpid(child, &status, 0);
        EndBreakWatch(watch);
      }
      break;
    }
    // Wakes on SIGCHLD or on a handled signal; the timeout covers a signal
    // that lands between the check above and this call, and a group left
    // after the child.
    timespec tick = {0, (reaped ? 20 : 100) * 1000 * 1000};
    sigtimedwait(&child_set, nullptr, &tick);
  }
  return forwarded;
}

}  // namespace

bool IsPosixShell(std::string_view interpreter_path) {
  // A link named command.com that leads to dash is dash; a name the program
  // does not know (busybox's ash, a shell of one's own) is a POSIX shell too.
  std::string path(interpreter_path);
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    path = resolved;
    std::free(resolved);
  }
  return !IsDosInterpreter(path);
}

std::string Interpreter() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr) {
    while (*comspec == ' ' || *comspec == '\t') ++comspec;
    if (*comspec != '\0') return comspec;
  }
  return "/bin/sh";
}

namespace {

int Run(std::string_view text, CommandConsole& console, int place, bool detached) {
  if (int sig = CaughtEndingSignal()) throw ProgramEnd{128 + sig, sig};

  // Everything the child needs is built before the fork.
  std::string interpreter = Interpreter();
  std::string command_switch = IsPosixShell(interpreter) ? "-c" : "/C";
  std::string command(text);
  std::vector<char*> argv = {interpreter.data()};
  if (!command.empty()) {  // no text: an interactive interpreter
    argv.push_back(command_switch.data());
    argv.push_back(command.data());
  }
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) Fail(ErrorNumber(errno), place);

  console.Release();
  HoldSignalsForCommand(!detached);

  const bool foreground = !detached && tcgetpgrp(STDIN_FILENO) == getpgrp();
  const int lock = ArchiveLockForChildren();
  pid_t child = fork();
  if (child == 0) StartChild(argv.data(), report[1], foreground, detached, lock);
  int fork_error = child < 0 ? errno : 0;
  pid_t watch = 0;
  if (child > 0) {
    setpgid(child, child);  // also here, so that neither side races the other
    g_command_group = child;
    if (foreground) tcsetpgrp(STDIN_FILENO, child);
  }
  close(report[1]);
  // Started after the close, so that it holds no end of the report pipe.
  if (child > 0 && foreground) watch = StartBreakWatch(child);
  int exec_error = 0;
  int forwarded = 0;
  int status = 0;
  if (child > 0) {
    exec_error = ExecError(report[0]);
    forwarded = WaitForChild(child, status, watch);
    g_command_group = 0;
    g_command_told = 0;
  }
  close(report[0]);
  if (foreground) tcsetpgrp(STDIN_FILENO, getpgrp());

  EndCommandSignals();
  console.Reclaim();
  if (fork_error != 0) Fail(ErrorNumber(fork_error), place);
  if (exec_error != 0) Fail(ErrorNumber(exec_error), place, interpreter);
  int sig = forwarded != 0 ? forwarded : CaughtEndingSignal();
  if (sig != 0) throw ProgramEnd{128 + sig, sig};
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

}  // namespace

int RunCommand(std::string_view text, CommandConsole& console, int place) {
  return Run(text, console, place, false);
}

int RunDetachedCommand(std::string_view text, CommandConsole& console, int place) {
  return Run(text, console, place, true);
}

void EndCommandFromSignal() {
  pid_t group = g_command_group;
  if (group <= 0) return;
  if (g_command_told) {
    killpg(group, SIGKILL);  // told once and asked again: no more waiting
  } else {
    killpg(group, SIGTERM);
    killpg(group, SIGCONT);
  }
}
