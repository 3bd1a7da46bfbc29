#include "system/tempfile.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "fault/fault.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/host_text_win32.h"

namespace {

// The paths live in static storage so that the console's control handler,
// on a thread of its own, can remove them without touching the heap.
wchar_t g_folder[MAX_PATH + 1];
wchar_t g_file[MAX_PATH + 1];
std::atomic<bool> g_created{false};

constexpr wchar_t kFileName[] = L"listing.lst";

// Eight random lower-case hex digits.
void RandomName(wchar_t* out) {
  unsigned char bytes[4] = {};
  if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    // CREATE_NEW and a new folder keep a guessed name from doing harm.
    unsigned long mix = static_cast<unsigned long>(std::time(nullptr)) * 2654435761UL ^
                        GetCurrentProcessId() ^ GetTickCount();
    std::memcpy(bytes, &mix, sizeof bytes);
  }
  static const wchar_t kHex[] = L"0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
}

// A security descriptor that gives the folder, and what is made in it, to
// the user alone, whatever the temporary folder lets others do.
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    union {
      TOKEN_USER user;
      unsigned char room[256];
    } info;
    DWORD size = 0;
    wchar_t* sid = nullptr;
    if (GetTokenInformation(token, TokenUser, &info, sizeof info, &size) &&
        ConvertSidToStringSidW(info.user.User.Sid, &sid)) {
      std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")";
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                           &descriptor_, nullptr);
      LocalFree(sid);
    }
    CloseHandle(token);
  }
  ~OwnerOnly() { LocalFree(descriptor_); }
  // nullptr when the user could not be learnt: the folder then inherits
  // from the temporary folder, which is the user's own on Windows.
  SECURITY_ATTRIBUTES* attributes() {
    if (descriptor_ == nullptr) return nullptr;
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return &attributes_;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_ = {};
};

}  // namespace

const char kTempFolderVariable[] = "TMP";

std::string CreateListingFile(int place) {
  RemoveListingFile();
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) Fail(kPathNotFound, place);
  std::wstring base(temp, length);
  if (base.back() != L'\\') base += L'\\';
  const std::string shown = Narrow(base);

  OwnerOnly owner;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[] = L"vantry-XXXXXXXX";
    RandomName(name + 7);
    std::wstring folder = base + name;
    std::wstring file = folder + L"\\" + kFileName;
    if (file.size() > MAX_PATH) Fail(kPathNotFound, place, shown);
    // A new folder of the program's own: no name anyone else made first is
    // ever taken over, and nobody else may look inside.
    if (!CreateDirectoryW(folder.c_str(), owner.attributes())) {
      DWORD error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS) continue;
      Fail(ErrorNumber(static_cast<int>(error), true), place, shown);
    }
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      RemoveDirectoryW(folder.c_str());
      Fail(ErrorNumber(static_cast<int>(error), true), place, shown);
    }
    CloseHandle(handle);  // the interpreter's redirection writes it
    folder.copy(g_folder, folder.size());
    g_folder[folder.size()] = L'\0';
    file.copy(g_file, file.size());
    g_file[file.size()] = L'\0';
    g_created = true;
    return Narrow(file);
  }
  Fail(kPathFileAccessError, place, shown);  // a hundred names taken: the folder is not usable
}

void RemoveListingFile() {
  // Windows keeps a file that is open, and so its folder, until it is
  // closed: after a failed scan the listing is still file 1.
  if (g_created) CloseFile();
  RemoveListingFileFromSignal();
}

void RemoveListingFileFromSignal() {
  if (g_created.exchange(false)) {
    DeleteFileW(g_file);
    RemoveDirectoryW(g_folder);
  }
}
