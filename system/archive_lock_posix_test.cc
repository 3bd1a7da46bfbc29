#include "system/archive_lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// One a killed run left is no lock: it is taken over, and then removed.
TEST(ArchiveLock, AFileLeftByAKilledRunIsTakenOver) {
  TempFolder folder;
  folder.Write("BOOK.BRC", "archive");
  folder.Write("BOOK.BRC.lock", "");
  std::string error;
  {
    ArchiveLock lock;
    EXPECT_EQ(LockState::kTaken, lock.Take("BOOK.BRC", error)) << error;
  }
  EXPECT_FALSE(fs::exists(folder.path / "BOOK.BRC.lock"));
}

// Another process holding it: busy; a link planted in its place is not
// followed.
TEST(ArchiveLock, HeldByAnotherProcessOrPlantedAsALink) {
  TempFolder folder;
  folder.Write("BOOK.BRC", "archive");
  folder.Write("A.BRC", "archive");
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  if (child == 0) {
    std::string error;
    ArchiveLock lock;
    char answer = lock.Take("BOOK.BRC", error) == LockState::kTaken ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(1, read(ready[0], &answer, 1));
  ASSERT_EQ('y', answer);
  std::string error;
  ArchiveLock lock;
  EXPECT_EQ(LockState::kBusy, lock.Take("BOOK.BRC", error));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(LockState::kTaken, lock.Take("BOOK.BRC", error)) << error;

  fs::create_symlink(folder.path / "elsewhere", folder.path / "A.BRC.lock");
  ArchiveLock planted;
  EXPECT_EQ(LockState::kFailed, planted.Take("A.BRC", error));
  EXPECT_FALSE(fs::exists(folder.path / "elsewhere"));
}

}  // namespace
