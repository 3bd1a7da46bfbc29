#include "system/archive_lock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>

#include "fault/fault.h"
#include "system/files.h"
#include "system/host_text_win32.h"
#include "system/spawn.h"
#include "system/thread_slot.h"

namespace {

// The lock files held: made by the program, open for nobody else and
// deleted when closed, so that the system itself removes them on every way
// out, a killed process's too. A free slot's handle is
// INVALID_HANDLE_VALUE.
struct LockSlot {
  std::atomic<bool> taken{false};
  std::atomic<HANDLE> handle{INVALID_HANDLE_VALUE};
};
LockSlot g_locks[kMostArchivers];

std::string Why(const std::string& what, DWORD code) {
  return "cannot lock the archive: " + what + ": " +
         ErrorMeaning(ErrorNumber(static_cast<int>(code)));
}

// What a name that is there already is: a lock another run holds open, or
// being deleted by its last holder (busy); else a file of someone else's,
// which is left alone.
LockState Existing(const std::wstring& path, std::string& error) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) return LockState::kBusy;
    // Gone meanwhile: its holder has just let it go.
    if (code == ERROR_FILE_NOT_FOUND) return LockState::kBusy;
    error = Why(Narrow(path), code);
    return LockState::kFailed;
  }
  CloseHandle(handle);
  error = "cannot lock the archive: " + Narrow(path) +
          " is there and is not a lock of a run at work: it is left as it is";
  return LockState::kFailed;
}

}  // namespace

LockState ArchiveLock::Take(const std::string& archive_path, std::string& error) {
  Release();
  const std::wstring given = Widen(archive_path);
  wchar_t full[32768];
  const DWORD length = GetFullPathNameW(given.c_str(), 32768, full, nullptr);
  if (length == 0 || length >= 32768) {
    error = Why(archive_path, GetLastError());
    return LockState::kFailed;
  }
  const std::wstring path = std::wstring(full, length) + L".lock";
  LockSlot* slot = TakeSlot(g_locks);
  if (slot == nullptr) {
    error = Why(Narrow(path), ERROR_TOO_MANY_OPEN_FILES);
    return LockState::kFailed;
  }
  // A new file or none: what is there already, a link included, is never
  // opened for deletion.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE |
                                  FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    slot->taken = false;
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return Existing(path, error);
    // Being deleted by its last holder.
    if (code == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      return LockState::kBusy;
    error = Why(Narrow(path), code);
    return LockState::kFailed;
  }
  slot->handle = handle;
  held_ = static_cast<int>(slot - g_locks);
  return LockState::kTaken;
}

void ArchiveLock::Release() {
  if (held_ < 0) return;
  LockSlot& slot = g_locks[held_];
  held_ = -1;
  HANDLE handle = slot.handle.exchange(INVALID_HANDLE_VALUE);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  slot.taken = false;
}

void ReleaseArchiveLocksFromSignal() {
  for (LockSlot& slot : g_locks) {
    HANDLE handle = slot.handle.exchange(INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
}
