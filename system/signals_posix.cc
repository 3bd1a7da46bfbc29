#include "system/signals.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "fault/signals_posix.h"

namespace {

volatile sig_atomic_t g_caught = 0;
void (*g_cleanup)() = nullptr;

// Calls visit with each signal that ends batch mode: Ctrl+C too.
template <typename Visit>
void EachEnding(Visit visit) {
  visit(SIGINT);
  for (int sig : kEndingSignals) visit(sig);
}

void OnCrash(int sig) {
  if (g_cleanup != nullptr) g_cleanup();
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnEnding(int sig) {
  // A second one means "now": the first is still being waited on.
  if (g_caught != 0) OnCrash(sig);
  g_caught = sig;
}

}  // namespace

void CatchEndingSignals(void (*cleanup)()) {
  g_cleanup = cleanup;
  g_caught = 0;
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
  for (int sig : kCrashSignals) {
    struct sigaction action = {};
    action.sa_handler = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &action, nullptr);
  }
}

int CaughtEndingSignal() { return g_caught; }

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
