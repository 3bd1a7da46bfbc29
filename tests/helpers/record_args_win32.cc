// Stands in for an archiver on Windows, as record-args does elsewhere:
// appends one record of the arguments it got, as the C runtime split them,
// to the file named by %VANTRY_RECORD% (the count on a line, then each
// argument in UTF-8 ended by a NUL byte), and prints %VANTRY_RECORD_PRINT%
// when that is set; where its standard output went (the file's path, or
// "console") goes on a line of %VANTRY_RECORD%.stdout. When its first
// argument is %VANTRY_RECORD_WAIT%, it then says so on standard error and
// waits a minute, to be interrupted. With %VANTRY_RECORD_LINGER% set to
// milliseconds, a process it starts keeps its standard output, when that is
// a file, open that long after it has ended. A program rather
// than a batch file: cmd.exe would
// expand a batch file's arguments again.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const wchar_t* wide) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.resize(text.size() - 1);
  return text;
}

bool Variable(const wchar_t* name, std::wstring& value) {
  value.assign(32767, L'\0');
  DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  value.resize(length);
  return true;
}

}  // namespace

// Starts a copy of the recorder that keeps the standard handles, and so
// the listing file, open for the given milliseconds after this one ends,
// as a process an archiver leaves behind would.
void Linger(const std::wstring& ms) {
  wchar_t self[MAX_PATH + 1];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return;
  std::wstring line = L"\"" + std::wstring(self) + L"\" --linger " + ms;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child = {};
  if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &child)) {
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--linger") {
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    return 0;
  }
  std::wstring path;
  if (Variable(L"VANTRY_RECORD", path) && !path.empty()) {
    FILE* out = _wfopen(path.c_str(), L"ab");
    if (out == nullptr) return 3;
    std::fprintf(out, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i) {
      std::string arg = Utf8(argv[i]);
      std::fwrite(arg.data(), 1, arg.size(), out);
      std::fputc('\0', out);
    }
    std::fclose(out);
    FILE* where = _wfopen((path + L".stdout").c_str(), L"ab");
    if (where == nullptr) return 3;
    wchar_t target[MAX_PATH + 1];
    HANDLE stdout_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD length = GetFinalPathNameByHandleW(stdout_handle, target, MAX_PATH + 1, 0);
    if (GetFileType(stdout_handle) == FILE_TYPE_DISK && length > 0 && length <= MAX_PATH) {
      std::fprintf(where, "%s\n", Utf8(target).c_str());
    } else {
      std::fprintf(where, "console\n");
    }
    std::fclose(where);
  }
  std::wstring print;
  if (Variable(L"VANTRY_RECORD_PRINT", print)) std::printf("%s\n", Utf8(print.c_str()).c_str());
  std::wstring wait;
  if (argc > 1 && Variable(L"VANTRY_RECORD_WAIT", wait) && wait == argv[1]) {
    std::fflush(stdout);
    std::fputs("\nlisted; waiting\n", stderr);
    Sleep(60000);
  }
  std::fflush(stdout);
  std::wstring linger;
  if (Variable(L"VANTRY_RECORD_LINGER", linger) && !linger.empty() &&
      GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_DISK)
    Linger(linger);
  return 0;
}
