#include "system/shelf.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <vector>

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

namespace {

// "cannot write NAME: path/file access error", in the words the program
// gives every failure of the system's.
std::string Said(const char* doing, const std::string& name, DWORD code) {
  return std::string(doing) + " " + name + ": " + ErrorMeaning(ErrorNumber(static_cast<int>(code)));
}

// Who a file is, from a handle: its volume and index.
struct Identity {
  bool known = false;
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const Identity& other) const {
    return known && other.known && volume == other.volume && high == other.high && low == other.low;
  }
};

Identity IdentityOf(HANDLE handle) {
  Identity id;
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return id;
  id.known = true;
  id.volume = info.dwVolumeSerialNumber;
  id.high = info.nFileIndexHigh;
  id.low = info.nFileIndexLow;
  return id;
}

// The name itself, a link or folder included, never what a link leads to.
HANDLE OpenName(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A private name beside the file at name: ".NAME.XXXXXX" in its folder.
// The exclusive creation is what makes it safe; the letters only keep
// runs side by side apart.
std::wstring PrivateName(const std::wstring& name) {
  static std::atomic<unsigned> count{0};
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  unsigned long long mix = static_cast<unsigned long long>(now.QuadPart) * 6364136223846793005ULL ^
                           (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                           (static_cast<unsigned long long>(GetCurrentThreadId()) << 16) ^ count++;
  static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring suffix = L".";
  for (int i = 0; i < 6; ++i) {
    mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
    suffix += kLetters[(mix >> 33) % 36];
  }
  const std::size_t slash = name.find_last_of(L"\\/:");
  const std::size_t at = slash == std::wstring::npos ? 0 : slash + 1;
  return name.substr(0, at) + L"." + name.substr(at) + suffix;
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/:");
  if (slash == std::wstring::npos) return L".";
  if (path[slash] == L':') return path.substr(0, slash + 1);
  return slash == 0 || (slash == 2 && path[1] == L':') ? path.substr(0, slash + 1)
                                                       : path.substr(0, slash);
}

// The attributes a file's owner sets; read-only is left off a backup, whose
// next replacement it would refuse. Not the archive bit: a changed archive
// keeps the new file's, so that backup programs see the change.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool SetAttributes(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO info = {};  // times of 0 stay as they are
  info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != 0;
}

// The access list, its protection and owner and group of a self-relative
// descriptor; false when it holds none of them.
struct Security {
  BOOL present = FALSE;
  PACL dacl = nullptr;
  bool protected_list = false;
  PSID owner = nullptr, group = nullptr;
};
bool Parse(const std::string& descriptor, Security& parts) {
  if (descriptor.empty()) return false;
  auto* sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<char*>(descriptor.data()));
  BOOL defaulted = FALSE;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorDacl(sd, &parts.present, &parts.dacl, &defaulted) ||
      !GetSecurityDescriptorControl(sd, &control, &revision) ||
      !GetSecurityDescriptorOwner(sd, &parts.owner, &defaulted) ||
      !GetSecurityDescriptorGroup(sd, &parts.group, &defaulted))
    return false;
  parts.protected_list = (control & SE_DACL_PROTECTED) != 0;
  return true;
}

bool SameList(const Security& a, const Security& b) {
  if (a.present != b.present || a.protected_list != b.protected_list) return false;
  if (a.dacl == nullptr || b.dacl == nullptr) return a.dacl == b.dacl;
  return a.dacl->AclSize == b.dacl->AclSize && std::memcmp(a.dacl, b.dacl, a.dacl->AclSize) == 0;
}

bool SameSid(PSID a, PSID b) { return a != nullptr && b != nullptr && EqualSid(a, b); }

std::string SecurityOf(HANDLE handle);

// Whether an access list put on a file is kept as it is. Wine keeps access
// as the Unix mode and makes a list up from it; one put back widens the
// mode (a 0600 file's list comes back as 0775, its folder's entries and
// SYSTEM's, as the group's, added): there the mode is left to Wine.
bool AccessListsKept() {
  static const bool kept =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
  return kept;
}

// Puts a security descriptor's access list on the file open at handle
// (opened with READ_CONTROL and WRITE_DAC), inherited entries left to the
// file's folder as on the original; its owner and group too where asked
// and the program may. Only what differs is put: a system that keeps
// access as a mode (Wine) would widen it on a round trip. Returns 0 or
// the error code.
DWORD PutSecurity(HANDLE handle, const std::string& descriptor, bool owner) {
  Security wanted, now;
  if (!AccessListsKept() || !Parse(descriptor, wanted)) return 0;
  const std::string current = SecurityOf(handle);
  const bool known = Parse(current, now);
  DWORD result = 0;
  if (wanted.present && !(known && SameList(wanted, now))) {
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION | (wanted.protected_list ? PROTECTED_DACL_SECURITY_INFORMATION
                                                           : UNPROTECTED_DACL_SECURITY_INFORMATION);
    result = SetSecurityInfo(handle, SE_FILE_OBJECT, which, nullptr, nullptr, wanted.dacl, nullptr);
  }
  if (owner && wanted.owner != nullptr && wanted.group != nullptr &&
      !(known && SameSid(wanted.owner, now.owner) && SameSid(wanted.group, now.group)))
    (void)SetSecurityInfo(handle, SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, wanted.owner,
                          wanted.group, nullptr, nullptr);
  return result;
}

// The file's security descriptor, self-relative, or "" when it cannot be read.
std::string SecurityOf(HANDLE handle) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(
          handle, SE_FILE_OBJECT,
          OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS ||
      sd == nullptr)
    return "";
  std::string bytes(static_cast<const char*>(sd), GetSecurityDescriptorLength(sd));
  LocalFree(sd);
  return bytes;
}

// Copies the bytes of in to out. Returns 0 or the error code.
DWORD Fill(HANDLE in, HANDLE out) {
  std::vector<char> buffer(64 * 1024);  // not static: copies may run side by side
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return GetLastError();
    if (got == 0) return 0;
    for (DWORD done = 0; done < got;) {
      DWORD put = 0;
      if (!WriteFile(out, buffer.data() + done, got - done, &put, nullptr)) return GetLastError();
      done += put;
    }
  }
}

// Makes the private file at name, new, and fills it with the archive's
// bytes, access list and attributes. Returns 0, ERROR_FILE_EXISTS for a
// name taken, or the error code (the file then removed).
DWORD MakeCopy(HANDLE in, const std::wstring& name, const std::string& security, DWORD attributes) {
  // CREATE_NEW never opens what is there; no reparse point is followed.
  HANDLE out =
      CreateFileW(name.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE, 0, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : code;
  }
  // The archive's access list before its bytes: the copy is never readable
  // by more than the archive is.
  DWORD code = PutSecurity(out, security, false);
  if (code == 0) code = Fill(in, out);
  if (code == 0 && !FlushFileBuffers(out)) code = GetLastError();
  const DWORD kept =
      (attributes & kKeptAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_ARCHIVE;
  if (code == 0 && !SetAttributes(out, kept)) code = GetLastError();
  if (code != 0) {
    FILE_DISPOSITION_INFO gone = {TRUE};
    if (!SetFileInformationByHandle(out, FileDispositionInfo, &gone, sizeof gone)) {
      CloseHandle(out);
      DeleteFileW(name.c_str());
      return code;
    }
  }
  CloseHandle(out);
  return code;
}

}  // namespace

std::string MakeBackup(const std::string& path, const std::string& backup, bool link) {
  const std::wstring from = Widen(path), to = Widen(backup);
  // Open, so that the copy and the check of a second name are of one file.
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return Said("cannot read", path, GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(in) != FILE_TYPE_DISK || !GetFileInformationByHandle(in, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(in);
    return Said("cannot read", path, ERROR_ACCESS_DENIED);
  }
  const Identity source = IdentityOf(in);
  const std::string security = SecurityOf(in);
  std::string failure;
  std::wstring made;
  for (int attempt = 0; attempt < 100 && made.empty() && failure.empty(); ++attempt) {
    const std::wstring name = PrivateName(to);
    // A second name needs no bytes; it is made under the private name,
    // which must be new, and kept only as a name of the file opened above.
    if (link && CreateHardLinkW(name.c_str(), from.c_str(), nullptr)) {
      HANDLE linked = OpenName(name, 0);
      const bool same = IdentityOf(linked) == source;
      if (linked != INVALID_HANDLE_VALUE) CloseHandle(linked);
      if (same) {
        made = name;
        break;
      }
      DeleteFileW(name.c_str());  // another file came in the archive's place meanwhile
      link = false;
    } else if (link &&
               (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS)) {
      continue;
    }
    const DWORD code = MakeCopy(in, name, security, info.dwFileAttributes);
    if (code == ERROR_FILE_EXISTS) continue;
    if (code != 0) {
      failure = Said("cannot write", backup, code);
      break;
    }
    made = name;
  }
  CloseHandle(in);
  if (failure.empty() && made.empty()) failure = Said("cannot write", backup, ERROR_FILE_EXISTS);
  // A read-only file at the backup's name is one the user keeps: Windows
  // refuses to move onto it, Wine would not.
  const DWORD there = GetFileAttributesW(to.c_str());
  if (failure.empty() && there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_READONLY) &&
      !(there & FILE_ATTRIBUTE_REPARSE_POINT)) {
    DeleteFileW(made.c_str());
    failure = Said("cannot write", backup, ERROR_ACCESS_DENIED);
  }
  if (!failure.empty()) return failure;
  // Replaces whatever is at the backup's name, a link itself and never
  // what it leads to; a folder there stays, and the run says so.
  if (!MoveFileExW(made.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    DeleteFileW(made.c_str());
    return Said("cannot write", backup, code);
  }
  // Where the backup's name was a name of the same file already, a move
  // may leave both: the private name goes, only while it is that file.
  if (GetFileAttributesW(made.c_str()) != INVALID_FILE_ATTRIBUTES) {
    HANDLE left = OpenName(made, 0), placed = OpenName(to, 0);
    const bool same = IdentityOf(left) == IdentityOf(placed);
    if (left != INVALID_HANDLE_VALUE) CloseHandle(left);
    if (placed != INVALID_HANDLE_VALUE) CloseHandle(placed);
    if (same) DeleteFileW(made.c_str());
  }
  return "";
}

namespace {

// "\\?\C:\x" as "C:\x" and "\\?\UNC\host\x" as "\\host\x", as archivers
// and reports read them.
std::wstring WithoutPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 5 && path[5] == L':') return path.substr(4);
  return path;
}

std::wstring LastPart(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool SameFolder(const std::wstring& a, const std::wstring& b) {
  auto identity = [](const std::wstring& folder) {
    HANDLE handle =
        CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const Identity id = IdentityOf(handle);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return id;
  };
  return identity(a) == identity(b);
}

}  // namespace

std::string FollowedPath(const std::string& path) {
  const std::wstring wide = Widen(path);
  HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A name that is there but leads nowhere is a link; of a missing
    // archive the archiver says what it finds.
    HANDLE name = OpenName(wide, 0);
    if (name == INVALID_HANDLE_VALUE) return path;
    CloseHandle(name);
    return "";
  }
  std::wstring followed(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, followed.data(), static_cast<DWORD>(followed.size()),
                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(handle);
  if (length == 0 || length >= followed.size()) return path;
  followed = WithoutPrefix(followed.substr(0, length));
  // A link (a reparse point, or under Wine a Unix one, which shows as no
  // reparse point) leads to another name or folder; a spelling of the same
  // name (case, a drive's UNC form) does not. A short name comes back long.
  wchar_t full[32768];
  const DWORD full_length = GetFullPathNameW(wide.c_str(), 32768, full, nullptr);
  if (full_length == 0 || full_length >= 32768) return path;
  const std::wstring given(full, full_length);
  const std::wstring name = LastPart(given), found = LastPart(followed);
  const bool same_name =
      CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), found.c_str(),
                           static_cast<int>(found.size()), TRUE) == CSTR_EQUAL;
  if (same_name && SameFolder(FolderOf(given), FolderOf(followed))) return path;
  return Narrow(followed);
}

FileState StateOf(const std::string& path) {
  FileState state;
  HANDLE handle = CreateFileW(Widen(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    handle = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return state;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    state.known = true;
    state.device = info.dwVolumeSerialNumber;
    state.inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    state.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    state.links = info.nNumberOfLinks;
    // 100 ns steps since 1601, as nanoseconds since 1970.
    const long long ticks = static_cast<long long>(
        (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    state.modified_ns = (ticks - 116444736000000000LL) * 100;
    state.mode = info.dwFileAttributes;
    state.security = SecurityOf(handle);
  }
  CloseHandle(handle);
  return state;
}

void RestoreAttributes(const std::string& path, const FileState& before) {
  if (!before.known) return;
  const std::wstring wide = Widen(path);
  // The owner too where the program may; else the access list alone.
  bool owner = true;
  HANDLE handle = OpenName(
      wide, READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | WRITE_DAC | WRITE_OWNER);
  if (handle == INVALID_HANDLE_VALUE) {
    owner = false;
    handle =
        OpenName(wide, READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | WRITE_DAC);
  }
  if (handle == INVALID_HANDLE_VALUE)
    handle = OpenName(wide, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (GetFileInformationByHandle(handle, &info) && !(info.dwFileAttributes & kNotAFile)) {
    const unsigned long long index =
        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (info.dwVolumeSerialNumber != before.device || index != before.inode) {
      (void)PutSecurity(handle, before.security, owner);
      // Read-only last, so that nothing before it is refused.
      (void)SetAttributes(handle, (info.dwFileAttributes & ~kKeptAttributes) |
                                      (static_cast<DWORD>(before.mode) & kKeptAttributes));
    }
  }
  CloseHandle(handle);
}

namespace {

// Whether the user may make a file in folder (7-Zip makes its new archive
// there), by the folder's access list and volume, asked as the dry run asks,
// without making one. Returns 0 or the error code; 0 where the system
// cannot tell, and the real run then says what it finds.
DWORD FolderTakesFiles(const std::wstring& folder) {
  HANDLE handle = CreateFileW(folder.c_str(), READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD flags = 0;
  if (GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      (flags & FILE_READ_ONLY_VOLUME)) {
    CloseHandle(handle);
    return ERROR_WRITE_PROTECT;
  }
  const std::string security = SecurityOf(handle);
  CloseHandle(handle);
  if (security.empty()) return 0;
  HANDLE process = nullptr, token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process)) return 0;
  const BOOL duplicated = DuplicateToken(process, SecurityImpersonation, &token);
  CloseHandle(process);
  if (!duplicated) return 0;
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  DWORD wanted = FILE_ADD_FILE;
  MapGenericMask(&wanted, &mapping);
  PRIVILEGE_SET privileges;
  DWORD size = sizeof privileges, granted = 0;
  BOOL allowed = TRUE;
  auto* sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<char*>(security.data()));
  const BOOL checked =
      AccessCheck(sd, token, wanted, &mapping, &privileges, &size, &granted, &allowed);
  CloseHandle(token);
  return checked && !allowed ? ERROR_ACCESS_DENIED : 0;
}

}  // namespace

std::string WriteProblem(const std::string& path, const std::string& backup) {
  // Of a file that is there: of a missing one the archiver says what it finds.
  const std::wstring wide = Widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return "";
    return Said("cannot write the archive", path, code);
  }
  if (attributes & FILE_ATTRIBUTE_READONLY)
    return Said("cannot write the archive", path, ERROR_ACCESS_DENIED);
  // Opened for writing, never written: what its access list allows.
  HANDLE handle = CreateFileW(wide.c_str(), FILE_WRITE_DATA | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Said("cannot write the archive", path, GetLastError());
  CloseHandle(handle);
  const std::wstring folder = FolderOf(wide);
  if (const DWORD code = FolderTakesFiles(folder); code != 0)
    return Said("cannot write in the archive's folder", Narrow(folder), code);
  if (!backup.empty()) {
    const std::wstring at = Widen(backup);
    const DWORD there = GetFileAttributesW(at.c_str());
    if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) &&
        !(there & FILE_ATTRIBUTE_REPARSE_POINT))
      return Said("cannot write the backup", backup, ERROR_ACCESS_DENIED);
    // A read-only file is not replaced by a move.
    if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_READONLY) &&
        !(there & FILE_ATTRIBUTE_REPARSE_POINT))
      return Said("cannot write the backup", backup, ERROR_ACCESS_DENIED);
    const std::wstring backup_folder = FolderOf(at);
    if (backup_folder != folder) {
      if (const DWORD code = FolderTakesFiles(backup_folder); code != 0)
        return Said("cannot write the backup in", Narrow(backup_folder), code);
    }
  }
  return "";
}

bool SameHostFile(const std::string& a, const std::string& b) {
  auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE handle =
        CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
