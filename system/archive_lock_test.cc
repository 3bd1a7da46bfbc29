/*
 * Checks by LockState, error text and folder listings what ArchiveLock keeps to on POSIX and
 * Windows alike, several locks in one process acting as rival jobs.
 */
#include "system/archive_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <algorithm>
#include <vector>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Sorted, as directory_iterator gives no fixed order and the listings are compared whole.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ArchiveLock, OneHolderAtATimeWhateverThePath) {
  TempFolder folder;
  folder.Write("shelf/BOOK.BRC", "archive");
  folder.Write("shelf/OTHER.BRC", "archive");
  std::string error;
  ArchiveLock first;
  ASSERT_EQ(LockState::kTaken, first.Take("shelf/BOOK.BRC", error)) << error;
  // Every spelling leads to the file first holds, so a new lock is refused even within one
  // process.
  for (const char* path : {"shelf/BOOK.BRC", "./shelf/BOOK.BRC", "shelf/../shelf/BOOK.BRC"}) {
    ArchiveLock second;
    EXPECT_EQ(LockState::kBusy, second.Take(path, error)) << path;
  }
  // Another archive beside it is free.
  ArchiveLock other;
  EXPECT_EQ(LockState::kTaken, other.Take("shelf/OTHER.BRC", error)) << error;
  first.Release();
  ArchiveLock again;
  EXPECT_EQ(LockState::kTaken, again.Take("shelf/BOOK.BRC", error)) << error;
}

// Nothing is left beside the archives once the locks are given up, by
// their holders or by the signal handlers' clean-up.
TEST(ArchiveLock, NothingLeftBehind) {
  TempFolder folder;
  folder.Write("shelf/BOOK.BRC", "archive");
  folder.Write("shelf/OTHER.BRC", "archive");
  const std::vector<std::string> before = Names(folder.path / "shelf");
  std::string error;
  {
    ArchiveLock lock;
    ASSERT_EQ(LockState::kTaken, lock.Take("shelf/BOOK.BRC", error)) << error;
  }
  EXPECT_EQ(before, Names(folder.path / "shelf"));
  ArchiveLock lock;
  ASSERT_EQ(LockState::kTaken, lock.Take("shelf/OTHER.BRC", error)) << error;
  // The lock is still held here: on Windows this closes its handle, which deletes the file, and
  // the later Release only frees the slot.
  ReleaseArchiveLocksFromSignal();
  EXPECT_EQ(before, Names(folder.path / "shelf"));
}

TEST(ArchiveLock, AMissingArchiveHasNone) {
  TempFolder folder;
  std::string error;
  ArchiveLock lock;
  // The folder is missing too, as Windows could make a lock file beside an absent archive; POSIX
  // retries for about a second (99 pauses of 10 ms) first.
  EXPECT_EQ(LockState::kFailed, lock.Take("missing/BOOK.BRC", error));
  EXPECT_NE(std::string::npos, error.find("missing")) << error;
}

}  // namespace
