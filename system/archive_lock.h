// One run at a time on an archive: while a batch run works on it, it holds
// the archive's lock, so that a second run, or a second job of the same
// run, sees it busy and leaves it alone. Nothing of it outlives its holder,
// a killed one included. On POSIX it is an advisory lock (flock) on the
// archive's file itself, whatever path leads to it, shared with the
// archivers the holder starts; taken, it is the lock
// of the file the path names then, as an archiver that has finished puts a
// new file in the old one's place. On Windows it is a new file beside the
// archive (its full path and ".lock") open for nobody else and deleted on
// close; a file of that name that is there already is never touched: a run
// holds it (busy) or the lock fails.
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

  // Takes the lock of the archive at path, without waiting. On Windows up
  // to kMostArchivers locks may be held at once in one process.
  LockState Take(const std::string& archive_path, std::string& error);
  // Gives it up; nothing when none is held.
  void Release();

 private:
  int held_ = -1;  // the descriptor (POSIX) or the slot (Windows)
};

// POSIX: the descriptor of the lock the calling thread holds, or -1. The
// archivers and commands it starts inherit it, so that the lock lives as
// long as any of them: a program killed mid-deletion leaves its archive
// locked until the archiver it started has finished.
int ArchiveLockForChildren();

// Removes every lock file the program holds, for signal and crash handlers
// (async-signal-safe), when the program ends at once; nothing where the
// system drops the locks with the process.
void ReleaseArchiveLocksFromSignal();
