#include "system/shelf.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "fault/fault.h"
#include "system/files.h"
#include "system/host_text_win32.h"
#include "system/spawn.h"

std::FILE* OpenHostFile(const std::string& path, bool write, int& error) {
  std::FILE* file = _wfopen(Widen(path).c_str(), write ? L"wb" : L"rb");
  error = file == nullptr ? ErrorNumber(static_cast<int>(GetLastError())) : 0;
  return file;
}

int FoldersIn(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  std::wstring pattern = Widen(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND ? 0 : ErrorNumber(static_cast<int>(code), true);
  }
  std::vector<std::wstring> found;
  do {
    // Junctions and links are not followed, so that no walk loops.
    constexpr DWORD kNot = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.dwFileAttributes & kNot))
      continue;
    if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) continue;
    found.emplace_back(entry.cFileName);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  std::sort(found.begin(), found.end());
  for (const std::wstring& name : found) names.push_back(Narrow(name));
  return 0;
}

// The runner's own search, so that the check and the run agree.
bool ProgramFound(const std::string& word) { return !FindProgram(word).empty(); }

std::string MakeBackup(const std::string& path, const std::string& backup, bool link) {
  const std::wstring from = Widen(path), to = Widen(backup);
  auto failed = [&backup] {
    return "cannot write " + backup + ": " + ErrorMeaning(ErrorNumber(static_cast<int>(GetLastError())));
  };
  if (!DeleteFileW(to.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return failed();
  if (link && CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return "";
  if (CopyFileW(from.c_str(), to.c_str(), FALSE)) return "";
  return failed();
}

// The archive as it was and what became of it are POSIX's alone so far:
// here a run goes on as before.
std::string FollowedPath(const std::string& path) { return path; }
FileState StateOf(const std::string&) { return {}; }
bool ChangedSince(const std::string&, const FileState&) { return true; }
void RestoreAttributes(const std::string&, const FileState&) {}
std::string WriteProblem(const std::string&, const std::string&) { return ""; }

bool SameHostFile(const std::string& a, const std::string& b) {
  auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE handle = CreateFileW(Widen(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool got = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return got;
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool RemoveHostFile(const std::string& path) {
  return DeleteFileW(Widen(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Handles are not numbered: nothing the program opens can take a closed
// standard handle's place, and a report to a missing one fails by itself.
void OpenMissingStandardFiles() {}
