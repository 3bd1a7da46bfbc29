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
#include "system/spawn.h"
#include "system/thread_slot.h"

namespace {

// The paths live in static storage so that the console's control handler,
// on a thread of its own, can remove them without touching the heap: one
// listing for each thread that makes one (the jobs of a batch run), in a
// slot the thread keeps.
struct ListingSlot {
  std::atomic<bool> taken{false};
  std::atomic<bool> created{false};
  wchar_t folder[MAX_PATH + 1];
  wchar_t file[MAX_PATH + 1];
};
ListingSlot g_slots[kMostArchivers];

void Remove(ListingSlot& slot) {
  if (slot.created.exchange(false)) {
    DeleteFileW(slot.file);
    RemoveDirectoryW(slot.folder);
  }
}

// Each thread's slot, given back with its listing when the thread ends.
ThreadSlot<ListingSlot, kMostArchivers, Remove> g_own(g_slots);

constexpr wchar_t kFileName[] = L"listing.lst";

// How long the listing may stay open elsewhere before it is left behind.
constexpr int kRemovalAttempts = 50;
constexpr DWORD kRemovalPauseMs = 100;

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
  ListingSlot& slot = g_own.Get(place);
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
    folder.copy(slot.folder, folder.size());
    slot.folder[folder.size()] = L'\0';
    file.copy(slot.file, file.size());
    slot.file[file.size()] = L'\0';
    slot.created = true;
    return Narrow(file);
  }
  Fail(kPathFileAccessError, place, shown);  // a hundred names taken: the folder is not usable
}

std::string ReuseListingFile(int place) {
  // Unless it went meanwhile (a clean-up of old files in the temporary folder).
  if (g_own.held() != nullptr && g_own.held()->created) {
    const DWORD attributes = GetFileAttributesW(g_own.held()->file);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return Narrow(g_own.held()->file);
  }
  return CreateListingFile(place);
}

void RemoveListingFile() {
  if (g_own.held() == nullptr || !g_own.held()->created) return;
  // Windows keeps a file that is open, and so its folder, until it is
  // closed: after a failed scan the listing is still the thread's file 1,
  // and a process the archiver started may hold it a moment after the
  // archiver has ended. So the removal is tried for a while.
  CloseFile();
  ListingSlot& slot = *g_own.held();
  for (int attempt = 0; attempt < kRemovalAttempts && slot.created; ++attempt) {
    DeleteFileW(slot.file);
    if (RemoveDirectoryW(slot.folder)) {
      slot.created = false;
    } else {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) slot.created = false;
      if (slot.created) Sleep(kRemovalPauseMs);
    }
  }
  Remove(slot);
}

void RemoveListingFileFromSignal() {
  for (ListingSlot& slot : g_slots) Remove(slot);
}
