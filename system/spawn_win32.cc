#include "system/spawn.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "fault/fault.h"
#include "system/command.h"
#include "system/files.h"
#include "system/host_text_win32.h"
#include "system/signals.h"
#include "system/thread_slot.h"
#include "system/word_lines.h"

namespace {

// How long a killed archiver gets to be gone.
constexpr DWORD kGraceMs = 2000;
// The wait reads the pipe and looks at the ending flag this often.
constexpr DWORD kTickMs = 20;

// The jobs of the archivers running now (each archiver and what it starts),
// for the console's control handler: one slot for each thread that runs
// archivers, which runs one at a time.
struct JobSlot {
  std::atomic<bool> taken{false};
  std::atomic<HANDLE> job{nullptr};
};
JobSlot g_jobs[kMostArchivers];

void NoJob(JobSlot& slot) { slot.job = nullptr; }

ThreadSlot<JobSlot, kMostArchivers, NoJob> g_own_job(g_jobs);

// Whether the program has a console, which its archivers may share.
bool HasConsole() {
  DWORD process = 0;
  return GetConsoleProcessList(&process, 1) > 0;
}

// A child inherits every inheritable handle of the process: the pipes of
// one job's archiver are made inheritable only while that one is started,
// so that no other archiver holds them open.
std::mutex g_starting;

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring Variable(const wchar_t* name) {
  std::wstring value(32767, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  value.resize(length < value.size() ? length : 0);
  return value;
}

// The file a name stands for in one folder: as given when it has an
// extension, else with the first of PATHEXT's extensions that exists.
std::wstring InFolder(const std::wstring& folder, const std::wstring& name) {
  std::wstring base = folder;
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
  base += name;
  const std::size_t last = name.find_last_of(L"\\/:");
  const bool has_extension =
      name.find(L'.', last == std::wstring::npos ? 0 : last + 1) != std::wstring::npos;
  if (has_extension && IsFile(base)) return base;
  std::wstring extensions = Variable(L"PATHEXT");
  if (extensions.empty()) extensions = L".COM;.EXE;.BAT;.CMD";
  std::size_t from = 0;
  while (from <= extensions.size()) {
    std::size_t end = extensions.find(L';', from);
    if (end == std::wstring::npos) end = extensions.size();
    const std::wstring extension = extensions.substr(from, end - from);
    if (!extension.empty() && IsFile(base + extension)) return base + extension;
    from = end + 1;
  }
  return L"";
}

// The standard handles of an archiver: no input, its output to the
// listing or the pipe, its errors to the pipe. Closed on every way out.
struct Handles {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE words_read = INVALID_HANDLE_VALUE;
  HANDLE words_write = INVALID_HANDLE_VALUE;
  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() {
    CloseChild();
    Close(words_read);
  }
  void CloseChild() {
    Close(input);
    Close(output);
    Close(words_write);
  }
  static void Close(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
};

void Inherit(HANDLE handle, bool inherit) {
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, inherit ? HANDLE_FLAG_INHERIT : 0);
}

std::string StartError(const std::string& program, DWORD code) {
  return "cannot start the archiver '" + program +
         "': " + ErrorMeaning(ErrorNumber(static_cast<int>(code)));
}

// Reads what the pipe holds now, without waiting; false once nobody can
// write to it any more.
bool ReadWaiting(HANDLE pipe, WordLines& lines) {
  for (;;) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
    if (waiting == 0) return true;
    char buffer[16 * 1024];
    DWORD got = 0;
    const DWORD asked = waiting < sizeof buffer ? waiting : static_cast<DWORD>(sizeof buffer);
    if (!ReadFile(pipe, buffer, asked, &got, nullptr) || got == 0) return false;
    lines.Add(std::string_view(buffer, got));
  }
}

}  // namespace

std::string FindProgram(std::string_view word) {
  if (word.empty()) return "";
  const std::wstring name = Widen(word);
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return Narrow(InFolder(L"", name));
  // As CreateProcessW looks for a command line's program: the program's
  // own folder, the current one unless the system is told not to, the
  // system's folders, then PATH's in order.
  std::vector<std::wstring> folders;
  wchar_t own[32768];
  const DWORD own_length = GetModuleFileNameW(nullptr, own, 32768);
  if (own_length > 0 && own_length < 32768) {
    std::wstring self(own, own_length);
    const std::size_t slash = self.find_last_of(L"\\/");
    if (slash != std::wstring::npos) folders.push_back(self.substr(0, slash));
  }
  if (Variable(L"NoDefaultCurrentDirectoryInExePath").empty()) folders.push_back(L".");
  wchar_t system[MAX_PATH + 1];
  UINT system_length = GetSystemDirectoryW(system, MAX_PATH + 1);
  if (system_length > 0 && system_length <= MAX_PATH) folders.emplace_back(system, system_length);
  system_length = GetWindowsDirectoryW(system, MAX_PATH + 1);
  if (system_length > 0 && system_length <= MAX_PATH) {
    folders.push_back(std::wstring(system, system_length) + L"\\System");
    folders.emplace_back(system, system_length);
  }
  const std::wstring path = Variable(L"PATH");
  std::size_t from = 0;
  while (from < path.size()) {
    std::size_t end = path.find(L';', from);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(from, end - from);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
      folder = folder.substr(1, folder.size() - 2);
    if (!folder.empty()) folders.push_back(folder);
    from = end + 1;
  }
  for (const std::wstring& folder : folders) {
    std::wstring found = InFolder(folder, name);
    if (found.empty()) continue;
    if (found.compare(0, 2, L".\\") == 0) found = found.substr(2);
    return Narrow(found);
  }
  return "";
}

ArchiverDone SpawnRunner::Run(const ArchiverCall& call) {
  ArchiverDone done;
  if (Refused(call, done)) return done;

  // The archiver itself with the standard quoting; a batch file through
  // cmd.exe, which reads the line again: every word quoted for it, no
  // AutoRun commands (/D), no delayed expansion (/V:OFF).
  const std::wstring program = Widen(program_);
  std::wstring application;
  std::wstring line;
  if (EndsInIgnoringCase(program_, ".bat") || EndsInIgnoringCase(program_, ".cmd")) {
    wchar_t system[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) {
      done.status = -1;
      done.error = StartError(program_, GetLastError());
      return done;
    }
    application = std::wstring(system, length) + L"\\cmd.exe";
    std::string text = QuoteWord(program_, false);
    for (std::size_t i = 1; i < call.argv.size(); ++i) text += " " + QuoteWord(call.argv[i], false);
    // cmd.exe takes away the first and the last quote of a command that
    // starts with one, so such a command gets a pair of its own to lose.
    const std::wstring command = Widen(text);
    line = QuotedArgument(application) + L" /D /V:OFF /C " +
           (text.front() == '"' ? L"\"" + command + L"\"" : command);
  } else {
    application = program;
    line = QuotedArgument(program);
    for (std::size_t i = 1; i < call.argv.size(); ++i) line += L" " + QuotedArgument(Widen(call.argv[i]));
  }

  Handles handles;
  SECURITY_ATTRIBUTES plain = {sizeof plain, nullptr, FALSE};
  if (!CreatePipe(&handles.words_read, &handles.words_write, &plain, 64 * 1024)) {
    done.status = -1;
    done.error = StartError(program_, GetLastError());
    return done;
  }
  handles.input = CreateFileW(call.input_path.empty() ? L"NUL" : Widen(call.input_path).c_str(),
                              GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &plain,
                              OPEN_EXISTING, 0, nullptr);
  if (handles.input == INVALID_HANDLE_VALUE) {
    done.status = -1;
    done.error = "cannot read the list of names: " +
                 std::string(ErrorMeaning(ErrorNumber(static_cast<int>(GetLastError()))));
    return done;
  }
  if (!call.output_path.empty()) {
    handles.output = CreateFileW(Widen(call.output_path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &plain, TRUNCATE_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handles.output == INVALID_HANDLE_VALUE) {
      done.status = -1;
      done.error = "cannot write the listing file: " +
                   std::string(ErrorMeaning(ErrorNumber(static_cast<int>(GetLastError()))));
      return done;
    }
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles.input;
  startup.hStdOutput = handles.output != INVALID_HANDLE_VALUE ? handles.output : handles.words_write;
  startup.hStdError = handles.words_write;
  // The program's console and process group: the user's Ctrl+C reaches
  // the archiver as it reaches the program, as in the interactive program,
  // and 7-Zip answers it by stopping and removing its temporary archive;
  // the program gives it the grace period to. (Ctrl+Break sent to a group
  // of its own would do for an ending the program decides alone, but Wine's
  // console refuses it.) A program without a console gives the archiver
  // one without a window and a group of its own, and ends it at once when
  // it must.
  const bool shared_console = HasConsole();
  const DWORD flags =
      CREATE_SUSPENDED | (shared_console ? 0 : CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP);
  PROCESS_INFORMATION child = {};
  BOOL started = FALSE;
  DWORD start_error = 0;
  {
    std::lock_guard<std::mutex> only_these(g_starting);
    for (HANDLE handle : {handles.input, handles.output, handles.words_write}) {
      if (handle != INVALID_HANDLE_VALUE) Inherit(handle, true);
    }
    started = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                             nullptr, nullptr, &startup, &child);
    start_error = started ? 0 : GetLastError();
    for (HANDLE handle : {handles.input, handles.output, handles.words_write}) {
      if (handle != INVALID_HANDLE_VALUE) Inherit(handle, false);
    }
  }
  handles.CloseChild();  // the child has its copies
  if (!started) {
    done.status = -1;
    done.error = StartError(program_, start_error);
    return done;
  }

  // The archiver and all it starts in a job that ends with the program.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JobSlot* slot = nullptr;
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    if (AssignProcessToJobObject(job, child.hProcess)) {
      slot = g_own_job.TryGet();
      if (slot != nullptr) slot->job = job;
    }
  }
  ResumeThread(child.hThread);
  CloseHandle(child.hThread);

  WordLines lines(words_);
  bool reading = true;
  int sig = 0;
  for (;;) {
    const DWORD waited = WaitForSingleObject(child.hProcess, kTickMs);
    if (reading) reading = ReadWaiting(handles.words_read, lines);
    if (waited != WAIT_TIMEOUT) break;
    if (sig != 0) continue;
    sig = CaughtEndingSignal();
    if (sig == 0) continue;
    if (shared_console) {
      // It had the same Ctrl+C. Its words meanwhile are read, so that it never waits on a full pipe.
      bool gone = false;
      for (DWORD waited_ms = 0; !gone && waited_ms < kGraceMs; waited_ms += kTickMs) {
        gone = WaitForSingleObject(child.hProcess, kTickMs) != WAIT_TIMEOUT;
        if (reading) reading = ReadWaiting(handles.words_read, lines);
      }
      if (gone) break;
    }
    if (slot != nullptr) {
      TerminateJobObject(job, static_cast<UINT>(128 + sig));
    } else {
      TerminateProcess(child.hProcess, static_cast<UINT>(128 + sig));
    }
    WaitForSingleObject(child.hProcess, kGraceMs);
    if (reading) ReadWaiting(handles.words_read, lines);
    break;
  }
  // What is in the pipe now is read; what the archiver's children may
  // still write is not waited for.
  if (reading) ReadWaiting(handles.words_read, lines);
  lines.Finish();
  if (slot != nullptr) slot->job = nullptr;
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  if (job != nullptr) CloseHandle(job);
  done.status = static_cast<int>(status);
  done.last_words = lines.Said(call.argv);
  if (done.status != 0 && done.last_words.empty() && !call.output_path.empty()) {
    // zip writes its errors to the listing, beside the members.
    HANDLE file = CreateFileW(Widen(call.output_path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size = {};
    if (file != INVALID_HANDLE_VALUE && GetFileSizeEx(file, &size)) {
      char tail[WordLines::kLongestLine];
      LARGE_INTEGER from = {};
      from.QuadPart = size.QuadPart > static_cast<LONGLONG>(sizeof tail)
                          ? size.QuadPart - static_cast<LONGLONG>(sizeof tail)
                          : 0;
      DWORD got = 0;
      if (SetFilePointerEx(file, from, nullptr, FILE_BEGIN) &&
          ReadFile(file, tail, sizeof tail, &got, nullptr) && got > 0)
        done.last_words = WordLines::LastOf(std::string_view(tail, got));
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  done.signal = sig != 0 ? sig : CaughtEndingSignal();
  return done;
}

bool WriteStandardError(std::string_view text) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
  while (!text.empty()) {
    DWORD wrote = 0;
    const DWORD asked = text.size() < 65536 ? static_cast<DWORD>(text.size()) : 65536;
    if (!WriteFile(error, text.data(), asked, &wrote, nullptr) || wrote == 0) return false;
    text.remove_prefix(wrote);
  }
  return true;
}

void EndArchiversFromSignal() {
  // Windows has no gentler word for a process in another console.
  for (JobSlot& slot : g_jobs) {
    if (HANDLE job = slot.job) TerminateJobObject(job, 128 + 15);
  }
}
