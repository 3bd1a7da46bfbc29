#include "system/archive_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(ArchiveLock, OneHolderAtATimeWhateverThePath) {
  TempFolder folder;
  folder.Write("shelf/BOOK.BRC", "archive");
  std::string error;
  ArchiveLock first;
  ASSERT_EQ(LockState::kTaken, first.Take("shelf/BOOK.BRC", error)) << error;
  EXPECT_TRUE(fs::exists(folder.path / "shelf/BOOK.BRC.lock"));
  for (const char* path : {"shelf/BOOK.BRC", "./shelf/BOOK.BRC", "shelf/../shelf/BOOK.BRC"}) {
    ArchiveLock second;
    EXPECT_EQ(LockState::kBusy, second.Take(path, error)) << path;
  }
  first.Release();
  EXPECT_FALSE(fs::exists(folder.path / "shelf/BOOK.BRC.lock"));
  ArchiveLock again;
  EXPECT_EQ(LockState::kTaken, again.Take("shelf/BOOK.BRC", error)) << error;
  // Another archive beside it is free.
  folder.Write("shelf/OTHER.BRC", "archive");
  ArchiveLock other;
  EXPECT_EQ(LockState::kTaken, other.Take("shelf/OTHER.BRC", error)) << error;
}

TEST(ArchiveLock, GoesWithItsHolder) {
  TempFolder folder;
  folder.Write("BOOK.BRC", "archive");
  std::string error;
  {
    ArchiveLock lock;
    ASSERT_EQ(LockState::kTaken, lock.Take("BOOK.BRC", error)) << error;
  }
  EXPECT_FALSE(fs::exists(folder.path / "BOOK.BRC.lock"));
  ArchiveLock lock;
  ASSERT_EQ(LockState::kTaken, lock.Take("BOOK.BRC", error)) << error;
  ReleaseArchiveLocksFromSignal();
  EXPECT_FALSE(fs::exists(folder.path / "BOOK.BRC.lock"));
}

TEST(ArchiveLock, AMissingArchiveHasNone) {
  TempFolder folder;
  std::string error;
  ArchiveLock lock;
  EXPECT_EQ(LockState::kFailed, lock.Take("missing/BOOK.BRC", error));
  EXPECT_NE(std::string::npos, error.find("missing")) << error;
}

}  // namespace
