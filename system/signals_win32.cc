#include "system/signals_win32.h"

#include <atomic>
#include <csignal>

namespace {

// Windows runs the handler on a thread of its own: atomics and events only.
std::atomic<int> g_ending{0};  // SIGINT, SIGBREAK or kHangUp
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_terminal{false};  // the terminal's handling, not the batch's
std::atomic<void (*)()> g_cleanup{nullptr};
std::atomic<void (*)()> g_restore{nullptr};
HANDLE g_wake = nullptr;     // set by the handler: the waits return
HANDLE g_cleaned = nullptr;  // set once cleaned up: a close request may go on

// Windows ends a process 5 s after a close request at the latest; the
// handler stops waiting a little before, to clean up itself.
constexpr DWORD kCloseWaitMs = 4500;

void CleanUp() {
  if (void (*cleanup)() = g_cleanup) cleanup();
}

// Ctrl+C and Ctrl+Break are a break to the terminal, also while a command
// holds the console (the command has its own); a close request waits for
// the program to give the console back.
BOOL OnTerminalControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_interrupted = true;
      SetEvent(g_wake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_ending = kHangUp;
      SetEvent(g_wake);
      // The process ends as soon as this returns: the main thread must
      // first remove the listing and give the console back. If it does not
      // come in time, the file goes all the same.
      if (WaitForSingleObject(g_cleaned, kCloseWaitMs) != WAIT_OBJECT_0) CleanUp();
      return TRUE;
    default:
      return FALSE;
  }
}

// Every event ends the batch: Ctrl+C and Ctrl+Break as SIGINT and SIGBREAK.
BOOL OnBatchControl(DWORD event) {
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
  if (!g_ending.compare_exchange_strong(expected, sig)) {
    CleanUp();
    ExitProcess(static_cast<UINT>(128 + sig));
  }
  // Windows ends the process once the handler of a closed console
  // returns: what would be left must go first.
  if (sig == kHangUp) CleanUp();
  return TRUE;
}

BOOL WINAPI OnControl(DWORD event) {
  return g_terminal ? OnTerminalControl(event) : OnBatchControl(event);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  CleanUp();
  if (void (*restore)() = g_restore) restore();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void SetSignalCleanup(void (*cleanup)()) { g_cleanup = cleanup; }

void SetTerminalRestore(void (*restore)()) { g_restore = restore; }

void CatchEndingSignals() {
  g_ending = 0;
  g_terminal = false;
  SetConsoleCtrlHandler(OnControl, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
}

bool OpenSignalWake() {
  if (g_wake == nullptr) g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_cleaned == nullptr) g_cleaned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return g_wake != nullptr && g_cleaned != nullptr;
}

void CatchTerminalSignals() {
  g_interrupted = false;
  g_ending = 0;
  g_terminal = true;
  ResetEvent(g_cleaned);
  SetConsoleCtrlHandler(OnControl, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
}

// The handler stays: a close request arriving after the end must still
// wait for NoteCleanedUp.
void ReleaseTerminalSignals() {}

int CaughtEndingSignal() { return g_ending; }

bool TakeInterrupt() { return g_interrupted.exchange(false); }

HANDLE SignalWakeEvent() { return g_wake; }

void NoteInterrupt() {
  g_interrupted = true;
  SetEvent(g_wake);
}


void NoteCleanedUp() {
  if (g_cleaned != nullptr) SetEvent(g_cleaned);
}

// No signal to die of: the caller's exit status, 128 and the number, says
// what ended the program.
void DieOfSignal(int) {}

std::string SignalName(int signal_number) {
  switch (signal_number) {
    // The console's own events, as a Windows user knows them.
    case SIGINT: return "Ctrl+C";
    case SIGBREAK: return "Ctrl+Break";
    case kHangUp: return "the console closing";
    case SIGTERM: return "SIGTERM";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGSEGV: return "SIGSEGV";
    default: return "SIG" + std::to_string(signal_number);
  }
}
