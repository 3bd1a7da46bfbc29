#include "system/command.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "fault/fault.h"
#include "system/files.h"
#include "system/host_text_win32.h"

namespace {

// How long a child that had the same end request from the console gets to
// go on its own before the program cleans up.
constexpr DWORD kChildGraceMs = 1000;
// The wait looks at the end request this often.
constexpr DWORD kTickMs = 100;

int LastError() { return ErrorNumber(static_cast<int>(GetLastError())); }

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

int RunCommand(std::string_view text, CommandConsole& console, int place) {
  if (int sig = console.EndingSignal()) throw ProgramEnd{128 + sig, sig};
  // Windows always sets COMSPEC; without it there is no interpreter to
  // name, which is error 5.
  std::string interpreter = Interpreter();
  if (interpreter.empty()) Fail(kIllegalFunctionCall, place, "COMSPEC");
  std::wstring program = Widen(interpreter);
  // The interpreter's own name quoted for its own parsing; cmd looks for
  // /C after it.
  std::wstring line = L"\"" + program + L"\"";
  if (!text.empty() && text.front() == '"') {
    // cmd.exe takes away the first and the last quote of a command that
    // starts with one ("C:\my tools\zip.exe" "my book.brc" would lose
    // both), so such a command gets a pair of its own to lose.
    line += L" /C \"" + Widen(text) + L"\"";
  } else if (!text.empty()) {  // no text: an interactive interpreter
    line += L" /C " + Widen(text);
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  console.Release();
  // No handles inherited: the child reaches the console through the
  // console itself, and must not keep the listing file open.
  BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &child);
  int start_error = started ? 0 : LastError();
  DWORD status = 0;
  int sig = 0;
  if (started) {
    CloseHandle(child.hThread);
    for (;;) {
      DWORD woke = WaitForSingleObject(child.hProcess, kTickMs);
      if (woke != WAIT_TIMEOUT) break;  // ended, or no longer waitable
      sig = console.EndingSignal();
      if (sig != 0) {
        // A closed console has sent the child the same request.
        WaitForSingleObject(child.hProcess, kChildGraceMs);
        break;
      }
    }
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
  }
  console.Reclaim();
  if (!started) Fail(start_error, place, interpreter);
  if (sig == 0) sig = console.EndingSignal();
  if (sig != 0) throw ProgramEnd{128 + sig, sig};
  return static_cast<int>(status);
}
