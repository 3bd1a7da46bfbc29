// The archives named, on a POSIX host: FIFOs, links and hidden folders
// among them.
#include "app/archive_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

using Words = std::vector<std::string>;

// The entries for the paths, each "path" or "path: problem".
Words Expanded(const Words& paths, bool recursive) {
  // A path and its problem are joined into one string, so that a single comparison covers both
  // along with the order. No problem leaves the bare path.
  ArchiveList list;
  for (const std::string& path : paths) AddArchives(path, recursive, list);
  Words entries;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ArchiveEntry entry = list.At(i);
    entries.push_back(entry.path + (entry.problem.empty() ? "" : ": " + entry.problem));
  }
  return entries;
}

// Lays out one shelf with names that should and should not be taken, then compares whole lists of
// entries. The relative names work only while the working directory is the temporary folder.
TEST(ArchivePaths, ExpandArchivesTakesArchivesAsGivenAndFoldersInNameOrder) {
  TempFolder folder;
  for (const char* name : {"shelf/b.brc", "shelf/BOOK.BRC", "shelf/Mixed.Brc", "shelf/a b;$(x).brc",
                           "shelf/notes.txt", "shelf/.hidden.brc", "shelf/inner/deep.brc",
                           "shelf/inner/z/deeper.BRC", "shelf/a/x.brc", "shelf/.git/hid.brc",
                           "shelf/brc", "notes.txt", "NOEXT", "empty/readme", "other/c.brc"})
    folder.Write(name, "archive");
  // A folder with an archive's name is no archive. The recursive walk enters it, finds nothing and
  // adds no entry, since only the folder named by the caller is reported as empty.
  std::filesystem::create_directory("shelf/folder.brc");
  ASSERT_EQ(0, mkfifo("shelf/pipe.brc", 0644));
  ASSERT_EQ(0, mkfifo("pipe", 0644));
  // A link to a regular file counts as an archive. The dead one below is passed over in a folder,
  // but is a problem when named itself.
  ASSERT_EQ(0, symlink("BOOK.BRC", "shelf/link.brc"));
  ASSERT_EQ(0, symlink("nowhere", "shelf/dead.brc"));
  ASSERT_EQ(0, symlink("../other", "shelf/inner/other"));  // not walked into
  ASSERT_EQ(0, symlink("..", "shelf/inner/up"));           // nor round in a loop

  // Byte order puts capitals first: B is 0x42, M 0x4D, a 0x61.
  const Words shelf = {"shelf/BOOK.BRC", "shelf/Mixed.Brc", "shelf/a b;$(x).brc", "shelf/b.brc",
                       "shelf/link.brc"};
  // substr(6) cuts off "shelf/", so this list equals shelf: the slash ending the argument must not
  // be doubled in the paths.
  Words slash_shelf;
  for (const std::string& path : shelf) slash_shelf.push_back("shelf/" + path.substr(6));
  // Byte order of the paths: "a b" before "a/", "a.brc" after them.
  const Words below = {"shelf/BOOK.BRC",          "shelf/Mixed.Brc",
                       "shelf/a b;$(x).brc",      "shelf/a/x.brc",
                       "shelf/b.brc",             "shelf/inner/deep.brc",
                       "shelf/inner/z/deeper.BRC", "shelf/link.brc"};
  struct Case {
    Words arguments;
    bool recursive;
    Words entries;  // "path", or "path: problem"
  };
  const std::string not_archive = ": not an archive (*.BRC): left alone";
  // Entries follow the arguments, a problem keeps its place among good paths, and a path named
  // twice comes twice. The shelf/book.brc case needs a file system that tells case apart, as
  // BOOK.BRC exists.
  const Case cases[] = {
      {{"shelf"}, false, shelf},
      {{"shelf/"}, false, slash_shelf},
      {{"shelf"}, true, below},
      {{"shelf/inner/z"}, true, {"shelf/inner/z/deeper.BRC"}},
      {{"notes.txt", "shelf/inner"}, false, {"notes.txt" + not_archive, "shelf/inner/deep.brc"}},
      {{"NOEXT", "shelf/brc", "shelf/b.brc"}, false,
       {"NOEXT" + not_archive, "shelf/brc" + not_archive, "shelf/b.brc"}},
      {{"shelf/inner/../inner"}, false, {"shelf/inner/../inner/deep.brc"}},
      {{"shelf/book.brc", "shelf/b.brc"}, false,
       {"shelf/book.brc: no such file or folder", "shelf/b.brc"}},
      {{"empty", "shelf/b.brc"}, false,
       {"empty: no archives (*.BRC) in the folder", "shelf/b.brc"}},
      {{"empty"}, true, {"empty: no archives (*.BRC) in the folder"}},
      {{"pipe", "shelf/pipe.brc"}, false,
       {"pipe: neither a regular file nor a folder",
        "shelf/pipe.brc: neither a regular file nor a folder"}},
      {{"shelf/dead.brc"}, false, {"shelf/dead.brc: no such file or folder"}},
      {{"shelf/b.brc", "shelf/b.brc"}, false, {"shelf/b.brc", "shelf/b.brc"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.entries, Expanded(c.arguments, c.recursive))
        << c.arguments[0] << (c.recursive ? " -r" : "");
  }
}

TEST(ArchivePaths, AFolderThatCannotBeReadIsAProblemOfItsOwn) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempFolder folder;
  folder.Write("shelf/a.brc", "archive");
  folder.Write("shelf/locked/b.brc", "archive");
  ASSERT_EQ(0, chmod("shelf/locked", 0));
  const Words entries = Expanded({"shelf"}, true);
  // The mode is put back before the assertions, which leave the test when they fail: a folder at
  // mode 0 could not be emptied afterwards.
  chmod("shelf/locked", 0755);
  // Ends the test on a wrong count, as the lines below index both entries.
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ("shelf/a.brc", entries[0]);
  // Only the start is compared, because the rest is the system's wording of the error.
  EXPECT_TRUE(entries[1].starts_with("shelf/locked: cannot read the folder: ")) << entries[1];
}

}  // namespace
