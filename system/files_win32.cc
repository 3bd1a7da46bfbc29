#include "system/files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <io.h>

// <windows.h> turns these names into their W functions; the program's own
// routines of the same names must keep theirs.
#undef FindFirstFile
#undef DeleteFile

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "fault/fault.h"
#include "system/host_text_win32.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

// A pattern taken apart: its drive and folder part as typed, separator
// included (what a found name is joined to), and the pattern for the name.
struct Parts {
  std::wstring folder;
  std::wstring name;
};

// The folder part with each folder's name as the file system stores it
// ("ARC\" for "arc\"), so that the archiver is handed the names it would
// list. The drive, the root, "." and "..", wildcards and folders that are
// not there stay as typed.
std::wstring StoredSpelling(const std::wstring& folder) {
  std::wstring resolved;
  std::size_t at = 0;
  if (folder.size() >= 2 && folder[1] == L':') at = 2;
  while (at < folder.size() && (folder[at] == L'\\' || folder[at] == L'/')) ++at;
  resolved = folder.substr(0, at);
  while (at < folder.size()) {
    std::size_t end = folder.find_first_of(L"\\/", at);
    std::wstring part = folder.substr(at, end - at);
    std::wstring stored = part;
    if (part != L"." && part != L".." && part.find_first_of(L"*?") == std::wstring::npos) {
      WIN32_FIND_DATAW found;
      HANDLE search = FindFirstFileExW((resolved + part).c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
      if (search != INVALID_HANDLE_VALUE) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) stored = found.cFileName;
        FindClose(search);
      }
    }
    resolved += stored;
    if (end == std::wstring::npos) break;
    resolved += folder[end];
    at = end + 1;
  }
  return resolved;
}

Parts Split(std::string_view pattern) {
  std::wstring wide = Widen(pattern);
  if (!wide.empty() && IsSeparator(wide.back())) wide += L"*.*";
  std::size_t last = wide.find_last_of(L"\\/:");
  if (last == std::wstring::npos) return {L"", wide};
  return {StoredSpelling(wide.substr(0, last + 1)), wide.substr(last + 1)};
}

// A drive letter that names no drive: the error DOS gave for it.
bool NoSuchDrive(const std::wstring& folder) {
  if (folder.size() < 2 || folder[1] != L':') return false;
  wchar_t root[] = {folder[0], L':', L'\\', L'\0'};
  return GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

std::wstring Upper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The system's search also matches the 8.3 names it keeps beside long
// ones, so "*.BRF" would find "X.BRFOLD" through "X~1.BRF". Only the name
// itself counts, as on any other host; an exact 8.3 name still finds its
// file. Case is folded as the file system folds it.
// want is the pattern as MatchesDosPattern takes it (narrowed, upper case).
bool NameMatches(const std::string& want, bool wild, const WIN32_FIND_DATAW& found) {
  if (MatchesDosPattern(want, Narrow(Upper(found.cFileName)))) return true;
  return found.cAlternateFileName[0] != L'\0' && !wild &&
         want == Narrow(Upper(found.cAlternateFileName));
}

// Hidden and system files and folders never match, as under DOS.
bool IsOrdinary(const WIN32_FIND_DATAW& found) {
  constexpr DWORD kNot = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (found.dwFileAttributes & kNot) return false;
  return std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0;
}

// Visits the ordinary files matching the pattern's name part until visit
// returns false. Returns 0 when the search ran to its end or was stopped,
// else the error number: 68 for a drive that does not exist, 76 for a
// missing folder.
template <typename Visit>
int Search(const Parts& parts, Visit visit) {
  if (NoSuchDrive(parts.folder)) return kDeviceUnavailable;
  WIN32_FIND_DATAW found;
  // FindExInfoStandard: the 8.3 name comes too, for the check above.
  HANDLE search = FindFirstFileExW((parts.folder + parts.name).c_str(), FindExInfoStandard, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES
               ? 0
               : ErrorNumber(static_cast<int>(error), true);
  }
  // The pattern's side of the match, once for the whole folder.
  const std::string want = Narrow(Upper(parts.name));
  const bool wild = want.find_first_of("*?") != std::string::npos;
  int result = 0;
  for (;;) {
    if (IsOrdinary(found) && NameMatches(want, wild, found) && !visit(found)) break;
    if (!FindNextFileW(search, &found)) {
      DWORD error = GetLastError();
      if (error != ERROR_NO_MORE_FILES) result = ErrorNumber(static_cast<int>(error), true);
      break;
    }
  }
  FindClose(search);
  return result;
}

// The first match in the order of the names, the exact spelling first, so
// that the answer does not depend on the order the directory keeps.
int FindFirst(const Parts& parts, std::wstring& first) {
  first.clear();
  bool exact = false;
  return Search(parts, [&](const WIN32_FIND_DATAW& found) {
    std::wstring name = found.cFileName;
    if (name == parts.name) {
      first = name;
      exact = true;
      return false;
    }
    if (!exact && (first.empty() || name < first)) first = name;
    return true;
  });
}

}  // namespace

int ErrorNumber(int code, bool folder) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
      return folder ? kPathNotFound : kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return kPathNotFound;
    case ERROR_ACCESS_DENIED:
      return kPathFileAccessError;
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kPermissionDenied;
    case ERROR_NOT_READY:
      return kDiskNotReady;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return kDeviceUnavailable;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
      return kDiskMediaError;
    case ERROR_GEN_FAILURE:
      return kDeviceIoError;
    default:
      return kPathFileAccessError;
  }
}

std::string FindFirstFile(std::string_view pattern) {
  if (pattern.empty()) return "";
  std::wstring first;
  if (FindFirst(Split(pattern), first) != 0) return "";
  return Narrow(first);
}

std::string FindFirstPath(std::string_view pattern) {
  if (pattern.empty()) return "";
  Parts parts = Split(pattern);
  std::wstring first;
  if (FindFirst(parts, first) != 0 || first.empty()) return "";
  return Narrow(parts.folder + first);
}

std::string LocateFile(std::string_view pattern, int place) {
  Parts parts = Split(pattern);
  std::wstring first;
  if (int error = FindFirst(parts, first); error != 0) Fail(error, place, Narrow(parts.folder));
  if (first.empty()) Fail(kFileNotFound, place);
  return Narrow(parts.folder + first);
}

void DeleteFiles(std::string_view pattern, int place) {
  if (pattern.empty()) Fail(kIllegalFunctionCall, place);
  Parts parts = Split(pattern);
  std::vector<std::wstring> names;
  int error = 0;
  if (parts.name.find_first_of(L"*?") == std::wstring::npos) {
    // A plain name deletes the one file it names.
    std::wstring first;
    error = FindFirst(parts, first);
    if (!first.empty()) names.push_back(first);
  } else {
    // All names first: deleting while searching may show a name twice.
    error = Search(parts, [&](const WIN32_FIND_DATAW& found) {
      names.emplace_back(found.cFileName);
      return true;
    });
  }
  if (error != 0) Fail(error, place);
  if (names.empty()) Fail(kFileNotFound, place);
  std::sort(names.begin(), names.end());
  for (const std::wstring& name : names) {
    std::wstring path = parts.folder + name;
    // A read-only file is refused (75) as DOS refused it; DeleteFileW
    // says so itself.
    if (!DeleteFileW(path.c_str())) {
      Fail(ErrorNumber(static_cast<int>(GetLastError())), place, Narrow(path));
    }
  }
}

PathKind KindOfPath(std::string_view path) {
  if (path.empty()) return PathKind::kMissing;
  std::wstring wide = Widen(path);
  // Opened, so that a link is followed to what it names.
  HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return PathKind::kMissing;
  BY_HANDLE_FILE_INFORMATION info;
  PathKind kind = PathKind::kOther;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
  }
  CloseHandle(handle);
  return kind;
}

int FilesMatching(std::string_view folder, std::string_view pattern,
                  std::vector<std::string>& names) {
  names.clear();
  std::wstring wide = Widen(folder);
  if (!wide.empty() && !IsSeparator(wide.back())) wide += L'\\';
  DWORD attributes = GetFileAttributesW(wide.empty() ? L"." : wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return kPathNotFound;
  }
  // The folder as it is given: no lookup of its parts.
  Parts parts{wide, Widen(pattern)};
  std::vector<std::wstring> found;
  int error = Search(parts, [&](const WIN32_FIND_DATAW& entry) {
    found.emplace_back(entry.cFileName);
    return true;
  });
  if (error != 0) return error;
  std::sort(found.begin(), found.end());
  for (const std::wstring& name : found) names.push_back(Narrow(name));
  return 0;
}

const char kFolderSeparator = '\\';

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !IsSeparator(static_cast<wchar_t>(path.back()))) path += kFolderSeparator;
  return path + std::string(name);
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string NameFromUtf8(std::string_view text) { return Narrow(FromUtf8(text)); }

std::string Utf8FromName(std::string_view name) { return ToUtf8(Widen(name)); }

std::string NameProblem(std::string_view path, bool wide_reader) {
  if (path.find('"') != std::string_view::npos) return "the name holds a double quote";
  const UINT code_page = GetACP();
  if (code_page == CP_UTF8 || wide_reader) return "";
  const std::wstring wide = Widen(path);
  for (std::size_t at = 0; at < wide.size(); ++at) {
    const bool pair = wide[at] >= 0xD800 && wide[at] < 0xDC00 && at + 1 < wide.size();
    const int length = pair ? 2 : 1;
    // Each character alone, so that the report can name the one at fault.
    char bytes[8];
    BOOL defaulted = FALSE;
    const int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data() + at, length,
                                         bytes, sizeof bytes, nullptr, &defaulted);
    wchar_t back[4];
    const int back_size =
        size > 0 ? MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes, size, back, 4) : 0;
    if (size <= 0 || defaulted || back_size != length ||
        std::wmemcmp(back, wide.data() + at, static_cast<std::size_t>(length)) != 0) {
      char code[16];
      const char32_t c = pair ? 0x10000 + ((static_cast<char32_t>(wide[at]) - 0xD800) << 10) +
                                    (static_cast<char32_t>(wide[at + 1]) - 0xDC00)
                              : wide[at];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return std::string("the name holds ") + code + ", which the ANSI code page (" +
             std::to_string(code_page) + ") lacks";
    }
    at += static_cast<std::size_t>(length - 1);
  }
  return "";
}

bool WriteText(std::FILE* stream, std::string_view text) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // The console's own characters: bytes would be read in its code page.
  std::fflush(stream);
  const std::wstring wide = FromUtf8(text);
  DWORD written = 0;
  return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
         written == wide.size();
}
