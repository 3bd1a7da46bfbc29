#include "system/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "system/files.h"

namespace {

CommandRunner g_runner = nullptr;

bool BareInPosixShell(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '.': case '_': case '-': case '/': case '+': case ',': case ':': case '@':
    case '%': case '=':
      return true;
    default:
      return false;
  }
}

bool SpecialInDosShell(unsigned char c) {
  switch (c) {
    case ' ': case '\t': case '&': case '|': case '<': case '>': case '^': case '(':
    case ')': case ';': case '=': case ',':
      return true;
    default:
      return false;
  }
}

// The signals the program handles itself during the wait, put back as they
// were afterwards.
struct SavedSignals {
  struct sigaction interrupt;
  struct sigaction quit;
  sigset_t mask;
};

void HoldSignals(SavedSignals& saved) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &saved.interrupt);
  sigaction(SIGQUIT, &ignore, &saved.quit);
  // SIGCHLD stays pending for sigtimedwait instead of being lost.
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  // Handing the terminal over and back is done from a background group.
  sigaddset(&child, SIGTTOU);
  sigprocmask(SIG_BLOCK, &child, &saved.mask);
}

void RestoreSignals(const SavedSignals& saved) {
  sigaction(SIGINT, &saved.interrupt, nullptr);
  sigaction(SIGQUIT, &saved.quit, nullptr);
  sigprocmask(SIG_SETMASK, &saved.mask, nullptr);
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void StartChild(char* const* argv, int report_fd, bool foreground) {
  // A group of its own, so that a signal meant for the command reaches the
  // archiver too and not just the interpreter; it also takes the terminal,
  // so that Ctrl+C and a hang-up reach it directly.
  setpgid(0, 0);
  if (foreground) tcsetpgrp(STDIN_FILENO, getpid());
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(argv[0], argv);
  int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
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

// Waits for the child, handing on a signal that asks the program to end.
// Returns that signal, or 0.
int WaitForChild(pid_t child) {
  sigset_t child_set;
  sigemptyset(&child_set);
  sigaddset(&child_set, SIGCHLD);
  int forwarded = 0;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (done == child && WIFSTOPPED(status)) {
      // The program does no job control; Ctrl+Z must not leave it waiting
      // for a stopped archiver.
      killpg(child, SIGCONT);
      continue;
    }
    if (done == child) break;
    if (done < 0 && errno != EINTR) break;  // nothing left to wait for
    int sig = TerminatingSignal();
    if (sig != 0 && forwarded == 0) {
      if (killpg(child, sig) != 0) kill(child, sig);
      if (sig != SIGCONT) killpg(child, SIGCONT);  // a stopped one must see it
      forwarded = sig;
    }
    // Wakes on SIGCHLD or on a handled signal; the timeout covers a signal
    // that lands between the check above and this call.
    timespec tick = {0, 100 * 1000 * 1000};
    sigtimedwait(&child_set, nullptr, &tick);
  }
  return forwarded;
}

}  // namespace

std::string Interpreter() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr) {
    while (*comspec == ' ' || *comspec == '\t') ++comspec;
    if (*comspec != '\0') return comspec;
  }
  return "/bin/sh";
}

bool IsPosixShell(std::string_view interpreter_path) {
  std::size_t slash = interpreter_path.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? interpreter_path : interpreter_path.substr(slash + 1);
  for (std::string_view shell : {"sh", "bash", "dash", "ash", "ksh", "mksh", "zsh", "busybox"}) {
    if (name == shell) return true;
  }
  return false;
}

std::string QuoteWord(std::string_view word, bool posix_shell) {
  if (posix_shell) {
    // zsh turns a leading "=" into a command's path.
    bool bare = !word.empty() && word[0] != '=';
    for (char c : word) bare = bare && BareInPosixShell(static_cast<unsigned char>(c));
    if (bare) return std::string(word);
    std::string quoted = "'";
    for (char c : word) {
      if (c == '\'') {
        quoted += "'\\''";
      } else {
        quoted += c;
      }
    }
    quoted += '\'';
    return quoted;
  }
  bool special = word.empty();
  for (char c : word) special = special || SpecialInDosShell(static_cast<unsigned char>(c));
  if (!special) return std::string(word);
  return "\"" + std::string(word) + "\"";
}

std::string QuoteWord(std::string_view word) {
  return QuoteWord(word, IsPosixShell(Interpreter()));
}

void SetCommandRunner(CommandRunner runner) { g_runner = runner; }

void RunCommand(std::string_view text, int place) {
  if (g_runner != nullptr) {
    g_runner(text, place);
    return;
  }
  if (int sig = TerminatingSignal()) throw ProgramEnd{128 + sig, sig};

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

  Screen& screen = TheScreen();
  CurrentHost().Present(screen);
  CurrentHost().Release(screen);
  SavedSignals saved;
  HoldSignals(saved);

  const bool foreground = tcgetpgrp(STDIN_FILENO) == getpgrp();
  pid_t child = fork();
  if (child == 0) StartChild(argv.data(), report[1], foreground);
  int fork_error = child < 0 ? errno : 0;
  if (child > 0) {
    setpgid(child, child);  // also here, so that neither side races the other
    if (foreground) tcsetpgrp(STDIN_FILENO, child);
  }
  close(report[1]);
  int exec_error = 0;
  int forwarded = 0;
  if (child > 0) {
    exec_error = ExecError(report[0]);
    forwarded = WaitForChild(child);
  }
  close(report[0]);
  if (foreground) tcsetpgrp(STDIN_FILENO, getpgrp());

  RestoreSignals(saved);
  CurrentHost().Reclaim(screen);
  if (fork_error != 0) Fail(ErrorNumber(fork_error), place);
  if (exec_error != 0) Fail(ErrorNumber(exec_error), place);
  int sig = forwarded != 0 ? forwarded : TerminatingSignal();
  if (sig != 0) throw ProgramEnd{128 + sig, sig};
}
