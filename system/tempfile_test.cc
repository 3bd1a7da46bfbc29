/*
 * Checks the listing file on a real file system, with $TMPDIR pointed at a fresh folder for each
 * test. The tests call CreateListingFile, then inspect the returned path and its parents directly,
 * or catch the Fault it throws. The current listing is process-wide state, as is the environment,
 * so the fixture clears the one and restores the other after each test.
 */
#include "system/tempfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "fault/fault.h"
#include "system/command.h"

namespace {

class TempFileTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    std::string base = old_tmpdir_ && !old_tmpdir_->empty() ? *old_tmpdir_ : "/tmp";
    std::string pattern = base + "/vantry-tempfile-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    // CreateListingFile returns a path free of symbolic links, so root_ must be resolved too, or
    // the prefix comparisons would fail where the temporary folder is reached through a link.
    char* real = realpath(pattern.c_str(), nullptr);
    root_ = real;
    std::free(real);
    setenv("TMPDIR", root_.c_str(), 1);
  }
  void TearDown() override {
    // Goes first, while the listing's folder still stands. The chmod below gives back write
    // permission that a test took away, so that rm can empty such folders.
    RemoveListingFile();
    if (old_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    ASSERT_EQ(0, std::system(("chmod -R u+w '" + root_ + "'; rm -rf '" + root_ + "'").c_str()));
  }

  static bool Exists(const std::string& path) {
    // lstat, so that a link counts as present even when its target is gone.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }

  // Empty when TMPDIR was not set at all, which TearDown restores differently from a TMPDIR set to
  // "".
  std::optional<std::string> old_tmpdir_;
  std::string root_;
};

TEST_F(TempFileTest, CreatesAnEmptyFileInAPrivateFolderInTmpdir) {
  std::string path = CreateListingFile(1);
  ASSERT_EQ(root_ + "/", path.substr(0, root_.size() + 1));
  std::string rest = path.substr(root_.size() + 1);
  EXPECT_TRUE(std::regex_match(rest, std::regex("vantry-[0-9a-f]{8}/listing\\.lst"))) << rest;
  // QuoteWord handing the path back unchanged shows that it needs no quoting.
  EXPECT_EQ(path, QuoteWord(path, true));
  const std::string folder = path.substr(0, path.rfind('/'));
  struct stat st;
  ASSERT_EQ(0, lstat(folder.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask 07777 takes in the set-id and sticky bits as well, so the mode must be exactly 0700.
  EXPECT_EQ(0700u, st.st_mode & 07777u);
  EXPECT_EQ(geteuid(), st.st_uid);
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 07777u);
  EXPECT_EQ(0, st.st_size);

  RemoveListingFile();
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(folder));
  // Removing twice must not take what took the names meanwhile.
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  std::ofstream(path) << "someone else's";
  // The first removal cleared the flags that mark the names as ours, so this call touches nothing,
  // though the remembered paths match again.
  RemoveListingFile();
  EXPECT_TRUE(Exists(path));
}

TEST_F(TempFileTest, EachFileIsNewAndTheLastOneIsRemoved) {
  std::string first = CreateListingFile(1);
  std::string second = CreateListingFile(1);
  EXPECT_NE(first, second);
  EXPECT_FALSE(Exists(first));  // a new listing replaces the old one
  EXPECT_FALSE(Exists(first.substr(0, first.rfind('/'))));
  RemoveListingFileFromSignal();
  EXPECT_FALSE(Exists(second));
  EXPECT_FALSE(Exists(second.substr(0, second.rfind('/'))));
}

TEST_F(TempFileTest, EmptyTmpdirMeansTmp) {
  setenv("TMPDIR", "", 1);
  std::string path = CreateListingFile(1);
  EXPECT_EQ("/tmp/vantry-", path.substr(0, 12));
  RemoveListingFile();
  EXPECT_FALSE(Exists(path));
}

// Where someone else could rename the private folder away and put their
// own in its place, /tmp is taken instead; a link to a folder is followed
// before the path is handed on.
TEST_F(TempFileTest, FoldersOthersCouldChangeAreNotUsed) {
  // A parent of "" expects the fallback. Mode 0777 or 0770 lets others write without the sticky
  // bit and is refused; 01777 has the bit and passes. shared/own is 0700 itself, but the walk
  // upwards meets shared with 0777.
  struct Case {
    std::string folder;
    mode_t mode;
    std::string parent;  // of the private folder; "" for /tmp
  } cases[] = {
      {root_ + "/shared", 0777, ""},
      {root_ + "/group", 0770, ""},
      {root_ + "/sticky", 01777, root_ + "/sticky"},
      {root_ + "/own", 0700, root_ + "/own"},
      {root_ + "/shared/own", 0700, ""},  // the folder above is not safe
      {root_ + "/sticky/own", 0755, root_ + "/sticky/own"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, mkdir(c.folder.c_str(), 0700)) << c.folder;
  }
  // A second pass with chmod, because the umask would cut the mode given to mkdir. Parents come
  // before their children in the table, so the first pass can create them in order.
  for (const Case& c : cases) ASSERT_EQ(0, chmod(c.folder.c_str(), c.mode)) << c.folder;
  ASSERT_EQ(0, symlink((root_ + "/own").c_str(), (root_ + "/link").c_str()));
  char* tmp = realpath("/tmp", nullptr);
  const std::string real_tmp = tmp;
  std::free(tmp);
  // The cases that stay in $TMPDIR also need each folder above root_ to pass the same ownership
  // and sticky check.
  for (const Case& c : cases) {
    setenv("TMPDIR", c.folder.c_str(), 1);
    std::string path = CreateListingFile(1);
    // Two cuts, first the file name, then the private folder: own/vantry-0a1b2c3d/listing.lst
    // leaves own.
    std::string parent = path.substr(0, path.rfind('/'));
    parent = parent.substr(0, parent.rfind('/'));
    EXPECT_EQ(c.parent.empty() ? real_tmp : c.parent, parent) << c.folder;
    RemoveListingFile();
  }
  setenv("TMPDIR", (root_ + "/link").c_str(), 1);
  std::string path = CreateListingFile(1);
  EXPECT_EQ(root_ + "/own/", path.substr(0, root_.size() + 5));
}

// The faults arise at different steps: a missing folder fails to resolve, a plain file resolves
// but is no folder, and the 0500 folder passes the ownership check and fails only when mkdir tries
// to write in it.
TEST_F(TempFileTest, UnusableFolders) {
  std::string locked = root_ + "/locked";
  ASSERT_EQ(0, mkdir(locked.c_str(), 0500));
  std::ofstream(root_ + "/file") << "not a folder";
  struct Case {
    std::string folder;
    int number;
    bool as_user;  // root may write into any folder
  } cases[] = {
      {root_ + "/missing", 76, false},
      {root_ + "/missing/deeper", 76, false},
      {root_ + "/file", 76, false},
      {locked, 75, true},
  };
  for (const Case& c : cases) {
    if (c.as_user && geteuid() == 0) continue;
    setenv("TMPDIR", c.folder.c_str(), 1);
    try {
      CreateListingFile(6);
      ADD_FAILURE() << "no fault for " << c.folder;
    } catch (const Fault& fault) {
      EXPECT_EQ(c.number, fault.number) << c.folder;
      EXPECT_EQ(6, fault.place);
      EXPECT_EQ(c.folder, fault.detail);
    }
  }
}

}  // namespace
