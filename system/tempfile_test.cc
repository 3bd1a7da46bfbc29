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
    root_ = pattern;
    setenv("TMPDIR", root_.c_str(), 1);
  }
  void TearDown() override {
    RemoveListingFile();
    if (old_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    ASSERT_EQ(0, std::system(("chmod -R u+w '" + root_ + "'; rm -rf '" + root_ + "'").c_str()));
  }

  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }

  std::optional<std::string> old_tmpdir_;
  std::string root_;
};

TEST_F(TempFileTest, CreatesAPrivateEmptyFileInTmpdir) {
  std::string path = CreateListingFile(1);
  ASSERT_EQ(root_ + "/", path.substr(0, root_.size() + 1));
  std::string name = path.substr(root_.size() + 1);
  EXPECT_TRUE(std::regex_match(name, std::regex("vantry-[0-9a-f]{8}\\.lst"))) << name;
  EXPECT_EQ(name, QuoteWord(name, true));
  struct stat st;
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 07777u);
  EXPECT_EQ(0, st.st_size);

  RemoveListingFile();
  EXPECT_FALSE(Exists(path));
  // Removing twice must not take a file that took the name meanwhile.
  std::ofstream(path) << "someone else's";
  RemoveListingFile();
  EXPECT_TRUE(Exists(path));
}

TEST_F(TempFileTest, EachFileIsNewAndTheLastOneIsRemoved) {
  std::string first = CreateListingFile(1);
  std::string second = CreateListingFile(1);
  EXPECT_NE(first, second);
  EXPECT_FALSE(Exists(first));  // a new listing replaces the old one
  RemoveListingFileFromSignal();
  EXPECT_FALSE(Exists(second));
}

TEST_F(TempFileTest, EmptyTmpdirMeansTmp) {
  setenv("TMPDIR", "", 1);
  std::string path = CreateListingFile(1);
  EXPECT_EQ("/tmp/vantry-", path.substr(0, 12));
  RemoveListingFile();
  EXPECT_FALSE(Exists(path));
}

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
