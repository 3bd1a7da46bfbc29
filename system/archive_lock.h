// One run at a time on an archive: while a batch run works on it, a lock
// file beside it (the archive's real path and ".lock") is held, so that a
// second run, or a second job of the same run, sees it busy and leaves it
// alone. The file goes on every way out: on POSIX it is locked (flock) and
// removed by its holder, so one left by a killed run is stale and taken
// over; on Windows it is open for nobody else and deleted on close.
#pragma once

#include <string>

enum class LockState {
  kTaken,
  kBusy,    // another run or job holds it
  kFailed,  // no lock could be made: error says why
};

class ArchiveLock {
 public:
  ArchiveLock() = default;
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;
  ~ArchiveLock() { Release(); }

  // Takes the lock of the archive at path, without waiting. Up to
  // kMostArchivers locks may be held at once in one process.
  LockState Take(const std::string& archive_path, std::string& error);
  // Gives it up and removes the file; nothing when none is held.
  void Release();

 private:
  int slot_ = -1;
};

// Removes every lock file the program holds, for signal and crash handlers
// (async-signal-safe), when the program ends at once.
void ReleaseArchiveLocksFromSignal();
