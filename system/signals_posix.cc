#include "system/signals_posix.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

// ---- State the handlers share with the program ----

volatile sig_atomic_t g_ending = 0;       // the first ending signal
volatile sig_atomic_t g_hung_up = 0;      // the terminal went away
volatile sig_atomic_t g_interrupted = 0;  // SIGINT as a break
volatile sig_atomic_t g_resized = 0;      // SIGWINCH
volatile sig_atomic_t g_stop = 0;         // SIGTSTP: suspend
volatile sig_atomic_t g_continued = 0;    // SIGCONT: the terminal may have changed
volatile sig_atomic_t g_terminal = 0;     // the terminal's handlers are in
void (*volatile g_restore)() = nullptr;
void (*volatile g_cleanup)() = nullptr;
int g_wake[2] = {-1, -1};  // self-pipe: handlers wake the terminal's wait through it

// What the terminal's handlers replaced, in the order they are installed.
struct sigaction g_saved[std::size(kEndingSignals) + std::size(kCrashSignals) + 4];

// What a command's run replaced.
struct sigaction g_command_interrupt;
sigset_t g_command_mask;

void Wake() {
  if (g_wake[1] < 0) return;
  int saved_errno = errno;
  ssize_t ignored = write(g_wake[1], "x", 1);
  (void)ignored;
  errno = saved_errno;
}

void OnCrash(int sig) {
  if (g_restore != nullptr) g_restore();
  if (g_cleanup != nullptr) g_cleanup();
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnEnding(int sig) {
  // Asked a second time: the program is not listening, so go now. With a
  // terminal not for SIGPIPE, which each write to a reader that has gone
  // raises again: the program is ending already and must still put the
  // terminal back.
  if (g_ending != 0) {
    if (g_terminal && sig == SIGPIPE) return;
    OnCrash(sig);
  }
  g_ending = sig;
  Wake();
}

void OnInterrupt(int) {
  g_interrupted = 1;
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

// Suspending restores the terminal and draws, so it waits for the program's
// own loop; the handler only asks for it.
void OnStop(int) {
  g_stop = 1;
  Wake();
}

void OnContinue(int) {
  g_continued = 1;
  Wake();
}

// Calls visit with each signal that ends batch mode: Ctrl+C too.
template <typename Visit>
void EachEnding(Visit visit) {
  visit(SIGINT);
  for (int sig : kEndingSignals) visit(sig);
}

void CatchCrashes(struct sigaction* saved) {
  for (int sig : kCrashSignals) {
    struct sigaction action = {};
    action.sa_handler = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &action, saved != nullptr ? saved++ : nullptr);
  }
}

bool Take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

void SetSignalCleanup(void (*cleanup)()) { g_cleanup = cleanup; }

void SetTerminalRestore(void (*restore)()) { g_restore = restore; }

void CatchEndingSignals() {
  g_ending = 0;
  EachEnding([](int sig) {
    struct sigaction old = {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = OnEnding;
    // Every ending signal is held while one is handled, so that the second
    // one sees the first's mark.
    sigemptyset(&action.sa_mask);
    EachEnding([&action](int other) { sigaddset(&action.sa_mask, other); });
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
  });
  CatchCrashes(nullptr);
}

bool OpenSignalWake() { return g_wake[0] >= 0 || pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) == 0; }

void CatchTerminalSignals() {
  g_ending = 0;
  g_hung_up = 0;
  g_interrupted = 0;
  g_resized = 0;
  g_stop = 0;
  g_continued = 0;
  g_terminal = 1;
  std::size_t slot = 0;
  auto install = [&slot](int sig, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, &g_saved[slot++]);
  };
  for (int sig : kEndingSignals) install(sig, OnEnding);
  CatchCrashes(&g_saved[slot]);
  slot += std::size(kCrashSignals);
  install(SIGINT, OnInterrupt);
  install(SIGWINCH, OnResize);
  install(SIGTSTP, OnStop);
  install(SIGCONT, OnContinue);
}

// The same order as CatchTerminalSignals.
void ReleaseTerminalSignals() {
  std::size_t slot = 0;
  for (int sig : kEndingSignals) sigaction(sig, &g_saved[slot++], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &g_saved[slot++], nullptr);
  sigaction(SIGINT, &g_saved[slot++], nullptr);
  sigaction(SIGWINCH, &g_saved[slot++], nullptr);
  sigaction(SIGTSTP, &g_saved[slot++], nullptr);
  sigaction(SIGCONT, &g_saved[slot++], nullptr);
}

int CaughtEndingSignal() {
  if (int sig = g_ending) return sig;
  return g_hung_up ? SIGHUP : 0;
}

void NoteHangUp() { g_hung_up = 1; }

void NoteInterrupt() {
  g_interrupted = 1;
  Wake();
}

bool TakeInterrupt() { return Take(g_interrupted); }

int SignalWakeFd() { return g_wake[0]; }

void DrainSignalWake() {
  char drain[64];
  while (read(g_wake[0], drain, sizeof drain) > 0) {
  }
}

bool ResizePending() { return g_resized != 0; }

bool TakeResize() { return Take(g_resized); }

bool TakeStop() { return Take(g_stop); }

bool TakeContinue() { return Take(g_continued); }

bool BackgroundOutputStops() {
  struct sigaction current;
  sigset_t blocked;
  sigaction(SIGTTOU, nullptr, &current);
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  return current.sa_handler == SIG_DFL && !sigismember(&blocked, SIGTTOU);
}

void StopProgram(bool whole_group) {
  struct sigaction standard = {};
  struct sigaction handler;
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, &handler);
  sigset_t stop;
  sigset_t mask;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, &mask);
  // Stops here, in an orphaned group not at all, until continued.
  if (whole_group) {
    kill(0, SIGTSTP);
  } else {
    raise(SIGTSTP);
  }
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGTSTP, &handler, nullptr);
}

void HoldSignalsForCommand(bool command_has_terminal) {
  // A command that has the terminal takes Ctrl+C itself; a detached one
  // leaves it to the program's own handlers, which hand it on.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // SIGQUIT is not held back: the terminal sends it to the command's group
  // alone, and one sent to the program ends it as SIGTERM does.
  sigaction(SIGINT, command_has_terminal ? &ignore : nullptr, &g_command_interrupt);

  // SIGCHLD stays pending for sigtimedwait instead of being lost.
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  // Handing the terminal over and back is done from a background group.
  sigaddset(&child, SIGTTOU);
  sigprocmask(SIG_BLOCK, &child, &g_command_mask);
}

void EndCommandSignals() {
  sigaction(SIGINT, &g_command_interrupt, nullptr);
  sigprocmask(SIG_SETMASK, &g_command_mask, nullptr);
}

void ResetSignalsInChild() {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void DieOfSignal(int signal_number) {
  if (signal_number == SIGQUIT) return;
  // Asked to end, not crashed: SIGXCPU, SIGSYS and the like would leave a
  // core dump that nobody wants.
  rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
}

std::string SignalName(int signal_number) {
  static constexpr struct {
    int number;
    const char* name;
  } kNames[] = {
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
      {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},     {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
      {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"},     {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
      {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"},     {SIGTERM, "SIGTERM"}, {SIGCHLD, "SIGCHLD"},
      {SIGCONT, "SIGCONT"}, {SIGSTOP, "SIGSTOP"},     {SIGTSTP, "SIGTSTP"}, {SIGTTIN, "SIGTTIN"},
      {SIGTTOU, "SIGTTOU"}, {SIGURG, "SIGURG"},       {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
      {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGWINCH, "SIGWINCH"}, {SIGSYS, "SIGSYS"},
#ifdef SIGPOLL
      {SIGPOLL, "SIGPOLL"},
#endif
#ifdef SIGPWR
      {SIGPWR, "SIGPWR"},
#endif
#ifdef SIGSTKFLT
      {SIGSTKFLT, "SIGSTKFLT"},
#endif
  };
  for (const auto& known : kNames) {
    if (known.number == signal_number) return known.name;
  }
#ifdef SIGRTMIN
  if (signal_number == SIGRTMIN) return "SIGRTMIN";
  if (signal_number > SIGRTMIN && signal_number <= SIGRTMAX)
    return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
#endif
  return "SIG" + std::to_string(signal_number);
}
