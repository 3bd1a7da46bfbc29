#include "system/command.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "fault/fault.h"
#include "system/files.h"
#include "system/host_text_win32.h"
#include "system/signals.h"
#include "system/signals_win32.h"

namespace {

// How long a command that was asked to end gets before it is killed.
constexpr DWORD kGraceMs = 2000;
// The wait looks at the end request this often.
constexpr DWORD kTickMs = 100;
// How long a command's end waits for a Ctrl+C that may have ended it: the
// console hands the event to the command and to the program at once, the
// program's on a thread of its own that may run after the command is gone.
constexpr DWORD kLateBreakMs = 150;
// The exit status of a process that Ctrl+C or Ctrl+Break ended.
constexpr DWORD kEndedByBreak = 0xC000013A;

// The running command's job (the interpreter and all it starts), for the
// console's control handler; nullptr when none.
std::atomic<HANDLE> g_job{nullptr};

int LastError() { return ErrorNumber(static_cast<int>(GetLastError())); }

// Whether the interpreter is cmd.exe itself, which reads settings of its
// own from the registry.
bool IsCmd(std::string_view interpreter) {
  const std::size_t slash = interpreter.find_last_of("/\\");
  const std::string_view name =
      slash == std::string_view::npos ? interpreter : interpreter.substr(slash + 1);
  return SameIgnoringCase(name, "cmd.exe") || SameIgnoringCase(name, "cmd");
}

// The interpreter's command line: "/C text" for cmd.exe and its kind, else
// "-c" and the text as one argument. cmd.exe gets /D and /V:OFF before it:
// an AutoRun command or delayed expansion (!NAME!) from the registry would
// otherwise run or expand inside every command line.
std::wstring CommandLine(const std::string& interpreter, std::string_view text) {
  std::wstring line = L"\"" + Widen(interpreter) + L"\"";
  if (text.empty()) return line;  // no text: an interactive interpreter
  if (IsPosixShell(interpreter)) return line + L" -c " + QuotedArgument(Widen(text));
  line += IsCmd(interpreter) ? L" /D /V:OFF /C " : L" /C ";
  if (text.front() == '"') {
    // cmd.exe takes away the first and the last quote of a command that
    // starts with one ("C:\my tools\zip.exe" "my book.brc" would lose
    // both), so such a command gets a pair of its own to lose.
    return line + L"\"" + Widen(text) + L"\"";
  }
  return line + Widen(text);
}

// The standard handles of a detached command: no input, its output and
// errors to the program's standard error.
struct DetachedHandles {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DetachedHandles() {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                        OPEN_EXISTING, 0, nullptr);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), err, GetCurrentProcess(), &output, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
      output = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
    }
  }
  DetachedHandles(const DetachedHandles&) = delete;
  DetachedHandles& operator=(const DetachedHandles&) = delete;
  ~DetachedHandles() {
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  }
};

int Run(std::string_view text, CommandConsole& console, int place, bool detached) {
  if (int sig = CaughtEndingSignal()) throw ProgramEnd{128 + sig, sig};
  // Windows always sets COMSPEC; without it there is no interpreter to
  // name, which is error 5.
  const std::string interpreter = Interpreter();
  if (interpreter.empty()) Fail(kIllegalFunctionCall, place, "COMSPEC");
  const std::wstring program = Widen(interpreter);
  std::wstring line = CommandLine(interpreter, text);

  // The interpreter and everything it starts in a job of their own, so
  // that the archiver goes too when the command must be ended.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  DWORD flags = CREATE_SUSPENDED;
  std::optional<DetachedHandles> handles;
  if (detached) {
    // A console of its own without a window: Ctrl+C in the program's
    // console is the program's alone.
    handles.emplace();
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles->input;
    startup.hStdOutput = handles->output;
    startup.hStdError = handles->output;
    flags |= CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
  } else {
    console.Release();
  }
  PROCESS_INFORMATION child = {};
  // Only the detached command's own handles are inherited: the interactive
  // one reaches the console through the console itself, and neither may
  // keep the listing file open.
  BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, detached, flags,
                                nullptr, nullptr, &startup, &child);
  int start_error = started ? 0 : LastError();
  handles.reset();  // the child has its copies
  DWORD status = 0;
  int sig = 0;
  if (started) {
    if (job != nullptr && AssignProcessToJobObject(job, child.hProcess)) g_job = job;
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);
    for (;;) {
      if (WaitForSingleObject(child.hProcess, kTickMs) != WAIT_TIMEOUT) break;
      sig = CaughtEndingSignal();
      if (sig == 0) continue;
      // An interactive command had the same request from the console and
      // gets its time to end; a detached one cannot be told in its own
      // console, so it is ended at once.
      if (!detached && WaitForSingleObject(child.hProcess, kGraceMs) != WAIT_TIMEOUT) break;
      if (g_job != nullptr) {
        TerminateJobObject(job, static_cast<UINT>(128 + sig));
      } else {
        TerminateProcess(child.hProcess, static_cast<UINT>(128 + sig));
      }
      WaitForSingleObject(child.hProcess, kGraceMs);
      break;
    }
    g_job = nullptr;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
  }
  if (job != nullptr) CloseHandle(job);
  if (!detached && started && sig == 0) {
    // No command may run after the user asked to stop: a break that ended
    // this one is the program's too, also when its handler comes late.
    if (status == kEndedByBreak) NoteInterrupt();
    // The wake is the terminal's too: it is given back once seen here.
    if (WaitForSingleObject(SignalWakeEvent(), kLateBreakMs) == WAIT_OBJECT_0)
      SetEvent(SignalWakeEvent());
  }
  if (!detached) console.Reclaim();
  if (!started) Fail(start_error, place, interpreter);
  if (sig == 0) sig = CaughtEndingSignal();
  if (sig != 0) throw ProgramEnd{128 + sig, sig};
  return static_cast<int>(status);
}

}  // namespace

std::string Interpreter() {
  // GetEnvironmentVariableW, not getenv: the C runtime's copy of the
  // environment is in the ANSI code page.
  std::wstring value(32767, L'\0');
  DWORD length =
      GetEnvironmentVariableW(L"COMSPEC", value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) return "";
  value.resize(length);
  std::size_t start = value.find_first_not_of(L" \t");
  if (start == std::wstring::npos) return "";
  return Narrow(std::wstring_view(value).substr(start));
}

bool IsPosixShell(std::string_view interpreter_path) { return !IsDosInterpreter(interpreter_path); }

int RunCommand(std::string_view text, CommandConsole& console, int place) {
  return Run(text, console, place, false);
}

int RunDetachedCommand(std::string_view text, CommandConsole& console, int place) {
  return Run(text, console, place, true);
}

void EndCommandFromSignal() {
  // Windows has no gentler word for a process in another console.
  if (HANDLE job = g_job) TerminateJobObject(job, 128 + 15);
}
