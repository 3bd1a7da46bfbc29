#include "system/signals.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <csignal>

namespace {

// Windows has console events, not signals: Ctrl+C and Ctrl+Break are
// SIGINT and SIGBREAK, a closed console, a log-off and a shut-down count
// as SIGHUP does elsewhere.
constexpr int kHangUp = 1;

std::atomic<int> g_caught{0};
std::atomic<void (*)()> g_cleanup{nullptr};

void CleanUp() {
  if (void (*cleanup)() = g_cleanup) cleanup();
}

BOOL WINAPI OnControl(DWORD event) {
  int sig = 0;
  switch (event) {
    case CTRL_C_EVENT: sig = SIGINT; break;
    case CTRL_BREAK_EVENT: sig = SIGBREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: sig = kHangUp; break;
    default: return FALSE;
  }
  int expected = 0;
  // A second one means "now": the first is still being waited on.
  if (!g_caught.compare_exchange_strong(expected, sig)) {
    CleanUp();
    ExitProcess(static_cast<UINT>(128 + sig));
  }
  // Windows ends the process once the handler of a closed console
  // returns: what would be left must go first.
  if (sig == kHangUp) CleanUp();
  return TRUE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  CleanUp();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void CatchEndingSignals(void (*cleanup)()) {
  g_cleanup = cleanup;
  g_caught = 0;
  SetConsoleCtrlHandler(OnControl, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
}

int CaughtEndingSignal() { return g_caught; }

// No signal to die of: the caller's exit status, 128 and the number, says
// what ended the program.
void DieOfSignal(int) {}

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGBREAK: return "SIGBREAK";
    case kHangUp: return "SIGHUP";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGSEGV: return "SIGSEGV";
    default: return "SIG" + std::to_string(signal_number);
  }
}
