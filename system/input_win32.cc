#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "fault/fault.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/host_text_win32.h"
#include "system/input.h"
#include "text/text.h"

namespace {

int LastError(bool folder = false) { return ErrorNumber(static_cast<int>(GetLastError()), folder); }

// Opens path for reading as file 1. Others may go on reading and writing
// it meanwhile, as the archiver's redirection may still hold it.
void Open(const std::string& path, DWORD flags, int place) {
  CloseFile();
  std::wstring wide = Widen(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A folder cannot be opened so; it is no file, as on any other host.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      Fail(kFileNotFound, place, path);
    }
    Fail(ErrorNumber(static_cast<int>(error), error == ERROR_PATH_NOT_FOUND), place, path);
  }
  // Only a file on a disk: not a device such as CON or NUL, not a folder,
  // not a link that something put in the file's place.
  BY_HANDLE_FILE_INFORMATION info;
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & kNotAFile)) {
    CloseHandle(file);
    Fail(kFileNotFound, place, path);
  }
  g_input.handle = reinterpret_cast<std::intptr_t>(file);
  g_input.data = g_input.buffer;
  g_input.place = place;
  g_input.pos = 0;
  g_input.len = 0;
  g_input.at_end = false;
}

// The user the program runs as; false when it cannot be read.
bool ProcessUser(std::string& sid_buffer) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  sid_buffer.assign(size, '\0');
  const bool got = size != 0 && GetTokenInformation(token, TokenUser, sid_buffer.data(), size, &size);
  CloseHandle(token);
  return got;
}

// Administrators and the system account stand where root does.
bool IsSystemSid(PSID sid) {
  return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
         IsWellKnownSid(sid, WinLocalSystemSid);
}

// The account's name ("Everyone", "DOMAIN\\bob"), else its SID.
std::string SidText(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD name_size = 256;
  DWORD domain_size = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
    std::wstring account = domain_size > 0 ? std::wstring(domain) + L"\\" + name : name;
    return Narrow(account);
  }
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "an unknown account";
  std::string words = text;
  LocalFree(text);
  return words;
}

}  // namespace

std::string OpenFileDistrust() {
  if (g_input.handle == -1) return "";
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // A file system without owners (FAT) gives none: nothing to judge by.
  if (GetSecurityInfo(reinterpret_cast<HANDLE>(g_input.handle), SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  std::string user_buffer;
  std::string why;
  if (owner != nullptr && ProcessUser(user_buffer)) {
    const PSID user = reinterpret_cast<TOKEN_USER*>(user_buffer.data())->User.Sid;
    auto trusted = [user](PSID sid) { return EqualSid(sid, user) || IsSystemSid(sid); };
    constexpr DWORD kWrites = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER |
                              DELETE | GENERIC_WRITE | GENERIC_ALL;
    if (!trusted(owner)) {
      why = "it is owned by another user (" + SidText(owner) + ")";
    } else if (dacl == nullptr) {
      why = "every user may write it";  // no list at all grants everything
    } else {
      for (DWORD i = 0; i < dacl->AceCount && why.empty(); ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
          continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        const PSID sid = reinterpret_cast<PSID>(&ace->SidStart);
        if ((ace->Mask & kWrites) && !trusted(sid)) why = SidText(sid) + " may write it";
      }
    }
  }
  LocalFree(descriptor);
  // How to make it the user's own, as a folder's inherited rights (one
  // directly under C:\ lets Authenticated Users modify) are the usual
  // cause; the system account and Administrators may keep theirs.
  constexpr char kYoursAlone[] = "icacls VANTRY.DEF /inheritance:r /grant:r \"%USERNAME%:F\"";
  if (why.starts_with("it is owned")) {
    why += "; to make it yours alone: takeown /f VANTRY.DEF, then " + std::string(kYoursAlone);
  } else if (!why.empty()) {
    why += "; to make it yours alone: " + std::string(kYoursAlone);
  }
  return why;
}

bool RefillFromHost(int place) {
  InputFile& f = g_input;
  if (f.handle == -1 || f.at_end) return false;
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(f.handle), f.buffer, kInputBufferSize, &got, nullptr)) {
    Fail(LastError(), place);
  }
  if (got == 0) {
    f.at_end = true;
    return false;
  }
  // Always read into the buffer: the listing is not mapped here.
  f.data = f.buffer;
  f.pos = 0;
  f.len = got;
  return true;
}

void OpenInput(std::string_view name, int place) {
  CloseFile();
  Open(LocateFile(UpperAscii(name), place), 0, place);
}

void OpenInputPath(const std::string& path, int place) {
  // The listing's own path: a link put there is not followed.
  Open(path, FILE_FLAG_OPEN_REPARSE_POINT, place);
}

void CloseHostFile() {
  if (g_input.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(g_input.handle));
  g_input.handle = -1;
  g_input.data = g_input.buffer;
  g_input.pos = 0;
  g_input.len = 0;
  g_input.at_end = false;
}
