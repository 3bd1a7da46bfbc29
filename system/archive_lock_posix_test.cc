#include "system/archive_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Another process holding it: busy; killed, it holds nothing any more.
TEST(ArchiveLock, HeldByAnotherProcessUntilItIsKilled) {
  TempFolder folder;
  folder.Write("BOOK.BRC", "archive");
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
}

// The archive under other names is the same archive; what an archiver
// renamed into its place is a file of its own; what is no file is refused.
TEST(ArchiveLock, TheFileThePathNames) {
  TempFolder folder;
  folder.Write("BOOK.BRC", "archive");
  fs::create_symlink("BOOK.BRC", folder.path / "LINKED.BRC");
  fs::create_hard_link(folder.path / "BOOK.BRC", folder.path / "SECOND.BRC");
  std::string error;
  ArchiveLock held;
  ASSERT_EQ(LockState::kTaken, held.Take("LINKED.BRC", error)) << error;
  for (const char* path : {"BOOK.BRC", "SECOND.BRC"}) {
    ArchiveLock other;
    EXPECT_EQ(LockState::kBusy, other.Take(path, error)) << path;
  }
  folder.Write("NEW.BRC", "archive without its old members");
  fs::rename(folder.path / "NEW.BRC", folder.path / "BOOK.BRC");
  ArchiveLock after;
  EXPECT_EQ(LockState::kTaken, after.Take("BOOK.BRC", error)) << error;

  ASSERT_EQ(0, mkfifo((folder.path / "FIFO.BRC").c_str(), 0600));
  fs::create_directory(folder.path / "FOLDER.BRC");
  for (const char* path : {"FIFO.BRC", "FOLDER.BRC"}) {
    ArchiveLock none;
    EXPECT_EQ(LockState::kFailed, none.Take(path, error)) << path;
  }
}

}  // namespace
