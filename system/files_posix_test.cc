// The file operations on a POSIX host: links, FIFOs, hidden dot files,
// names that differ only in case, permissions and errno.
#include "system/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fault/fault.h"
#include "temp_folder.h"

namespace {

class FilesTest : public testing::Test {
 protected:
  // The content is the path itself, so no file is empty. The temporary stream closes at the end of
  // the statement, so the file is complete before any lookup.
  static void File(const std::string& path) { std::ofstream(path) << path; }
  // A failed ASSERT leaves only this helper, not the test that called it: the test goes on without
  // the folder.
  static void Folder(const std::string& path) { ASSERT_EQ(0, mkdir(path.c_str(), 0755)); }
  // lstat looks at a link itself, so the dangling dead.txt counts as existing and a deleted link
  // is told apart from its target.
  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }

  // The fixture every lookup case runs against.
  void Populate() {
    File("book.brc");
    Folder("arc");
    File("arc/book.brc");
    // Both match "*.BRF", and old.brf comes first because "." sorts before "e".
    File("arc/old.brf");
    File("arc/older.BRF");
    File("arc/new.bre");
    Folder("aaa.brc");  // a folder named like a match
    File(".hidden.brc");
    File("readme");
    // Split at the last ".", this is "x.tar" and "gz": "*.GZ" finds it and "*.TAR" does not.
    File("x.tar.gz");
    File("verylongname.extension");
    File("ab.c");
    File("abc.c");
    Folder("case");
    // Three separate files, which takes a file system that tells case apart. In byte order they
    // are MIXED.TXT, Mixed.Txt, mixed.txt.
    File("case/MIXED.TXT");
    File("case/Mixed.Txt");
    File("case/mixed.txt");
    Folder("dup");
    File("dup/a.txt");
    // A second folder beside "dup": "dup" must resolve to its exact spelling, while "DUP" has none
    // and takes "Dup", the first variant in byte order.
    Folder("Dup");
    File("Dup/b.txt");
    ASSERT_EQ(0, symlink("readme", "link.txt"));
    ASSERT_EQ(0, symlink("nowhere", "dead.txt"));
    ASSERT_EQ(0, mkfifo("pipe.brc", 0644));
  }

  TempFolder folder_;  // the current folder while the test runs
  // Must stay below folder_: members are initialized in the order they are declared.
  std::string root_ = folder_.path.string();
};

// The folder flag changes the result for ENOENT alone. EINVAL has no case of its own and stands
// for the default branch.
TEST(Files, ErrorNumber) {
  struct Case {
    int error;
    bool folder;
    int number;
  } cases[] = {
      {ENOENT, false, 53}, {ENOENT, true, 76}, {EACCES, false, 75}, {EPERM, false, 75},
      {EROFS, false, 70},  {EBUSY, false, 70}, {ETXTBSY, false, 70}, {EMFILE, false, 67},
      {ENFILE, false, 67}, {ENOMEM, false, 7}, {ENOTDIR, false, 76}, {EIO, false, 57},
      {EINVAL, false, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.number, ErrorNumber(c.error, c.folder)) << "errno " << c.error;
  }
}

TEST(Files, JoinPath) {
  EXPECT_EQ("shelf/A.BRC", JoinPath("shelf", "A.BRC"));
  EXPECT_EQ("shelf/A.BRC", JoinPath("shelf/", "A.BRC"));
  EXPECT_EQ("/A.BRC", JoinPath("/", "A.BRC"));
}

TEST_F(FilesTest, FindFirstFileAndPath) {
  Populate();
  File("?.brc");  // no DOS name: an archiver would take it for a pattern
  File("*.c");
  // Some rows turn on how patterns are read. "ARC\" gets "*.*" added. "AB?.C" finds ab.c because a
  // "?" may match nothing once the name is used up, but "?.C" finds nothing, as "ab" has a
  // character too many. "README." has an empty extension, just like "README". "VERYLONG.EXT" fails
  // because names are not cut to DOS lengths.
  struct Case {
    const char* pattern;
    const char* name;  // FindFirstFile
    const char* path;  // FindFirstPath
  } cases[] = {
      {"BOOK.BRC", "book.brc", "book.brc"},
      {"book.brc", "book.brc", "book.brc"},
      {"*.BRC", "book.brc", "book.brc"},  // not .hidden.brc, ?.brc, aaa.brc or pipe.brc
      {"?.BRC", "", ""},
      {"*.C", "ab.c", "ab.c"},  // not *.c
      {"ARC\\BOOK.BRC", "book.brc", "arc/book.brc"},
      {"arc/book.brc", "book.brc", "arc/book.brc"},
      {"ARC\\*.BRF", "old.brf", "arc/old.brf"},
      {"ARC\\", "book.brc", "arc/book.brc"},
      {"ARC/", "book.brc", "arc/book.brc"},
      {"ARC\\\\BOOK.BRC", "book.brc", "arc/book.brc"},
      {".\\ARC\\NEW.BRE", "new.bre", "./arc/new.bre"},
      {"ARC\\..\\BOOK.BRC", "book.brc", "arc/../book.brc"},
      {"*.*", "ab.c", "ab.c"},  // not *.c
      {"AB?.C", "ab.c", "ab.c"},
      {"A?C.C", "abc.c", "abc.c"},
      {"?.C", "", ""},
      {"README", "readme", "readme"},
      {"README.", "readme", "readme"},
      {"*", "readme", "readme"},
      {"X.TAR.GZ", "x.tar.gz", "x.tar.gz"},
      {"*.GZ", "x.tar.gz", "x.tar.gz"},
      {"*.TAR", "", ""},
      {"VERYLONGNAME.EXTENSION", "verylongname.extension", "verylongname.extension"},
      {"VERYLONG.EXT", "", ""},
      {".HIDDEN.BRC", "", ""},
      {"*HIDDEN.BRC", "book.brc", "book.brc"},  // "*.BRC": still not .hidden.brc
      {"B*K.BRC", "book.brc", "book.brc"},
      {"BOO*X.BRC", "book.brc", "book.brc"},
      {"AAA.BRC", "", ""},
      {"PIPE.BRC", "", ""},
      {"LINK.TXT", "link.txt", "link.txt"},
      {"DEAD.TXT", "", ""},
      {"*.TXT", "link.txt", "link.txt"},  // dead.txt sorts first but dangles
      {"CASE\\mixed.txt", "mixed.txt", "case/mixed.txt"},  // the exact spelling
      {"CASE\\Mixed.Txt", "Mixed.Txt", "case/Mixed.Txt"},
      {"CASE\\MiXeD.TxT", "MIXED.TXT", "case/MIXED.TXT"},  // else byte order
      {"dup\\*.TXT", "a.txt", "dup/a.txt"},
      {"DUP\\*.TXT", "b.txt", "Dup/b.txt"},
      {"NOPE\\*.*", "", ""},
      {"README\\*.*", "", ""},
      {"C:\\BOOK.BRC", "", ""},
      {"Q:\\NOPE\\*.*", "", ""},
      {"c:", "", ""},
      {"*.XYZ", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, FindFirstFile(c.pattern)) << "pattern '" << c.pattern << "'";
    EXPECT_EQ(c.path, FindFirstPath(c.pattern)) << "pattern '" << c.pattern << "'";
  }
}

TEST_F(FilesTest, AbsolutePatternsKeepTheirRoot) {
  Populate();
  std::string upper = root_;
  // The cast keeps a byte above 127 from reaching toupper as a negative value, which is undefined.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Every folder from the root down is found by its case variant, and the result must carry the
  // host's spelling. Doubled slashes are dropped on the way, so root_ must not contain them.
  EXPECT_EQ(root_ + "/arc/new.bre", FindFirstPath(upper + "\\ARC\\*.BRE"));
  EXPECT_EQ("new.bre", FindFirstFile(upper + "/ARC/NEW.BRE"));
}

TEST_F(FilesTest, DeleteFilesErrors) {
  Populate();
  struct Case {
    const char* pattern;
    int number;
  } cases[] = {
      {"", 5},           {"C:\\BOOK.BRC", 68}, {"NOPE\\*.*", 76},    {"README\\X", 76},
      {"NONE.XYZ", 53},  {"AAA.BRC", 53},      {"DEAD.TXT", 53},     {".HIDDEN.BRC", 53},
      {"PIPE.BRC", 53},  {"ARC\\*.XYZ", 53},
  };
  for (const Case& c : cases) {
    try {
      DeleteFiles(c.pattern, 41);
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "no fault for '" << c.pattern << "'";
    } catch (const Fault& fault) {
      EXPECT_EQ(c.number, fault.number) << "pattern '" << c.pattern << "'";
      EXPECT_EQ(41, fault.place);
    }
  }
  // The refused names must survive, and so must readme, which "README\X" used as if it were a
  // folder.
  for (const char* kept : {"aaa.brc", ".hidden.brc", "pipe.brc", "dead.txt", "readme"}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }
}

TEST_F(FilesTest, DeleteFilesRemovesEveryMatchAndNothingElse) {
  Populate();
  // This file and the folder below match "*.BRF" by name, so only the checks for hidden and
  // regular files keep them.
  File("arc/.hidden.brf");
  Folder("arc/dir.brf");
  DeleteFiles("ARC\\*.BRF", 1);
  EXPECT_FALSE(Exists("arc/old.brf"));
  EXPECT_FALSE(Exists("arc/older.BRF"));
  for (const char* kept : {"arc/book.brc", "arc/new.bre", "arc/.hidden.brf", "arc/dir.brf"}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }

  DeleteFiles("LINK.TXT", 1);  // the link goes, not what it points to
  EXPECT_FALSE(Exists("link.txt"));
  EXPECT_TRUE(Exists("readme"));

  // No file has exactly this spelling, so the first variant in byte order goes.
  DeleteFiles("CASE\\MiXeD.TxT", 1);  // a plain name: one file only
  EXPECT_FALSE(Exists("case/MIXED.TXT"));
  EXPECT_TRUE(Exists("case/Mixed.Txt"));
  EXPECT_TRUE(Exists("case/mixed.txt"));
}

TEST_F(FilesTest, DeleteFilesRefusesReadOnlyFiles) {
  // Root may write any file, so the refusal can only be seen as a user.
  if (geteuid() == 0) GTEST_SKIP() << "running as root";
  File("a.ro");
  File("b.ro");
  // Removing a file needs write permission on its folder, not on the file, so without the access
  // check before unlink b.ro would be deleted too.
  ASSERT_EQ(0, chmod("b.ro", 0444));
  File("c.ro");
  try {
    // Names are sorted and each is checked just before it is deleted: a.ro goes, b.ro raises the
    // fault and c.ro is never reached.
    DeleteFiles("*.RO", 9);
    ADD_FAILURE() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(75, fault.number);
    EXPECT_EQ(9, fault.place);
  }
  EXPECT_FALSE(Exists("a.ro"));  // deleted before the error: stays deleted
  EXPECT_TRUE(Exists("b.ro"));
  EXPECT_TRUE(Exists("c.ro"));
}

TEST_F(FilesTest, KindOfPathTakesThePathAsItIs) {
  Populate();
  // A backslash is an ordinary character in a path taken as it is, so "ARC\book.brc" is one name
  // that does not exist.
  struct Case {
    const char* path;
    PathKind kind;
  } cases[] = {
      {"book.brc", PathKind::kFile},
      {"BOOK.BRC", PathKind::kMissing},  // no lookup without regard to case
      {"arc", PathKind::kFolder},
      {"arc/", PathKind::kFolder},
      {"ARC\\book.brc", PathKind::kMissing},
      {"link.txt", PathKind::kFile},
      {"dead.txt", PathKind::kMissing},
      {"pipe.brc", PathKind::kOther},
      {"", PathKind::kMissing},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, KindOfPath(c.path)) << c.path;
}

TEST_F(FilesTest, FilesMatchingListsVisibleRegularFilesInByteOrder) {
  Populate();
  File("arc/Z.brc");
  File("arc/a.BRC");
  // The stale entry shows that the list is cleared before it is filled.
  std::vector<std::string> names = {"left over"};
  EXPECT_EQ(0, FilesMatching("arc", "*.BRC", names));
  // Upper case sorts before lower case in byte order, so Z.brc leads a.BRC.
  EXPECT_EQ((std::vector<std::string>{"Z.brc", "a.BRC", "book.brc"}), names);
  // The current folder: no folder, FIFO or hidden file.
  EXPECT_EQ(0, FilesMatching("", "*.BRC", names));
  EXPECT_EQ((std::vector<std::string>{"book.brc"}), names);
  EXPECT_EQ(0, FilesMatching(root_ + "/case/", "*.TXT", names));
  EXPECT_EQ((std::vector<std::string>{"MIXED.TXT", "Mixed.Txt", "mixed.txt"}), names);
  EXPECT_EQ(0, FilesMatching("dup", "*.BRC", names));
  // Finding no match is an empty list with result 0 here, where DeleteFiles raises 53.
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(kPathNotFound, FilesMatching("nowhere", "*.BRC", names));
  // Opening a regular file as a folder fails with ENOTDIR rather than ENOENT, and both become the
  // same error number.
  EXPECT_EQ(kPathNotFound, FilesMatching("readme", "*.BRC", names));
}

}  // namespace
