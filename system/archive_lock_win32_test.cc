#include "system/archive_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A NAME.BRC.lock that is there and held by no run is the user's: never
// taken, never deleted, by a holder's release or the signal handlers'.
TEST(ArchiveLockWin32, AFileOfTheUsersWhereTheLockGoesIsLeftAlone) {
  TempFolder folder;
  folder.Write("BOOK.BRC", "archive");
  folder.Write("BOOK.BRC.lock", "my own notes");
  std::string error;
  {
    ArchiveLock lock;
    EXPECT_EQ(LockState::kFailed, lock.Take("BOOK.BRC", error));
    EXPECT_NE(std::string::npos, error.find("BOOK.BRC.lock is there and is not a lock of a run at work"))
        << error;
    ReleaseArchiveLocksFromSignal();
  }
  EXPECT_EQ("my own notes", folder.Read("BOOK.BRC.lock"));
  // A folder of that name too.
  fs::remove(folder.path / "BOOK.BRC.lock");
  fs::create_directory(folder.path / "BOOK.BRC.lock");
  {
    ArchiveLock lock;
    EXPECT_EQ(LockState::kFailed, lock.Take("BOOK.BRC", error));
  }
  EXPECT_TRUE(fs::is_directory(folder.path / "BOOK.BRC.lock"));
}

// The lock the program made is a file of its own while held, gone after.
TEST(ArchiveLockWin32, TheLockIsANewFileBesideTheArchive) {
  TempFolder folder;
  folder.Write("BOOK.BRC", "archive");
  std::string error;
  ArchiveLock lock;
  ASSERT_EQ(LockState::kTaken, lock.Take("BOOK.BRC", error)) << error;
  EXPECT_TRUE(fs::exists(folder.path / "BOOK.BRC.lock"));
  lock.Release();
  EXPECT_FALSE(fs::exists(folder.path / "BOOK.BRC.lock"));
}

}  // namespace
