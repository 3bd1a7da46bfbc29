#include "system/archive_lock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>

#include "fault/fault.h"
#include "system/files.h"
#include "system/host_text_win32.h"
#include "system/spawn.h"

namespace {

// The lock files held: open for nobody else and deleted when closed, so
// that the system itself removes them on every way out, a killed process's
// too. A slot's handle is INVALID_HANDLE_VALUE when free.
std::atomic<HANDLE> g_locks[kMostArchivers];
std::atomic<bool> g_ready{false};

void Ready() {
  bool expected = false;
  if (g_ready.compare_exchange_strong(expected, true)) {
    for (auto& lock : g_locks) lock = INVALID_HANDLE_VALUE;
  }
}

std::string Why(const std::string& what, DWORD code) {
  return "cannot lock the archive: " + what + ": " +
         ErrorMeaning(ErrorNumber(static_cast<int>(code)));
}

}  // namespace

LockState ArchiveLock::Take(const std::string& archive_path, std::string& error) {
  Release();
  Ready();
  const std::wstring given = Widen(archive_path);
  wchar_t full[32768];
  const DWORD length = GetFullPathNameW(given.c_str(), 32768, full, nullptr);
  if (length == 0 || length >= 32768) {
    error = Why(archive_path, GetLastError());
    return LockState::kFailed;
  }
  const std::wstring path = std::wstring(full, length) + L".lock";
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Open elsewhere, or being deleted by its last holder.
    if (code == ERROR_SHARING_VIOLATION ||
        (code == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES))
      return LockState::kBusy;
    error = Why(Narrow(path), code);
    return LockState::kFailed;
  }
  for (int i = 0; i < static_cast<int>(kMostArchivers); ++i) {
    HANDLE free = INVALID_HANDLE_VALUE;
    if (g_locks[i].compare_exchange_strong(free, handle)) {
      held_ = i;
      return LockState::kTaken;
    }
  }
  CloseHandle(handle);
  error = Why(Narrow(path), ERROR_TOO_MANY_OPEN_FILES);
  return LockState::kFailed;
}

void ArchiveLock::Release() {
  if (held_ < 0) return;
  HANDLE handle = g_locks[held_].exchange(INVALID_HANDLE_VALUE);
  held_ = -1;
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

void ReleaseArchiveLocksFromSignal() {
  if (!g_ready) return;
  for (auto& lock : g_locks) {
    HANDLE handle = lock.exchange(INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
}
