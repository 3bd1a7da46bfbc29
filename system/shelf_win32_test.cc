// Backups and the archive's state on Windows: the backup made new whatever
// stands at its name, what a run knows of a file, the attributes put back
// on a new file only, and the write checks of the dry run.
#include "system/shelf.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After <windows.h>, which it needs.
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "system/files.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

std::string Read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DWORD AttributesOf(const std::string& name) {
  return GetFileAttributesW(fs::path(name).wstring().c_str());
}

void SetAttributes(const std::string& name, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(fs::path(name).wstring().c_str(), attributes)) << name;
}

// The names in the current folder but those given: what a call left.
std::string OtherNames(std::initializer_list<std::string> expected) {
  std::string others;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) others += name + " ";
  }
  return others;
}

class ShelfWin32Test : public testing::Test {
 protected:
  void TearDown() override {
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  TempFolder folder_;
};

// Whatever stands at the backup's name is replaced by a new file, never
// written: another name of a file of the user's (which keeps its bytes) or
// of the archive itself, no private name left; a read-only file and a
// folder are left as they are and the call says so.
TEST_F(ShelfWin32Test, MakeBackupReplacesANameAndWritesNothingOfAnyoneElse) {
  enum class There { kNothing, kOtherName, kArchiveItself, kReadOnly, kFolder };
  struct Case {
    There there;
    bool link;
    bool made;
  } cases[] = {
      {There::kNothing, false, true},       {There::kNothing, true, true},
      {There::kOtherName, false, true},     {There::kOtherName, true, true},
      {There::kArchiveItself, false, true}, {There::kArchiveItself, true, true},
      {There::kReadOnly, false, false},     {There::kFolder, false, false},
      {There::kFolder, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << static_cast<int>(c.there) << " link " << c.link);
    Write("BOOK.BRC", "the archive");
    switch (c.there) {
      case There::kNothing:
        break;
      case There::kOtherName:
        Write("NOTES.TXT", "my own notes");
        ASSERT_TRUE(CreateHardLinkW(L"BOOK.BRC~", L"NOTES.TXT", nullptr));
        break;
      case There::kArchiveItself:  // a second name of the archive already
        ASSERT_TRUE(CreateHardLinkW(L"BOOK.BRC~", L"BOOK.BRC", nullptr));
        break;
      case There::kReadOnly:
        Write("BOOK.BRC~", "my own notes");
        SetAttributes("BOOK.BRC~", FILE_ATTRIBUTE_READONLY);
        break;
      case There::kFolder:
        fs::create_directory("BOOK.BRC~");
        Write("BOOK.BRC~/NOTES.TXT", "my own notes");
        break;
    }
    const std::string failure = MakeBackup("BOOK.BRC", "BOOK.BRC~", c.link);
    if (c.made) {
      EXPECT_EQ("", failure);
      EXPECT_EQ("the archive", Read("BOOK.BRC~"));
      EXPECT_EQ(c.link, SameHostFile("BOOK.BRC", "BOOK.BRC~"));
    } else {
      EXPECT_EQ("cannot write BOOK.BRC~: path/file access error", failure);
    }
    EXPECT_EQ("the archive", Read("BOOK.BRC"));
    const char* notes = c.there == There::kOtherName  ? "NOTES.TXT"
                        : c.there == There::kReadOnly ? "BOOK.BRC~"
                        : c.there == There::kFolder   ? "BOOK.BRC~/NOTES.TXT"
                                                      : nullptr;
    if (notes != nullptr) {
      EXPECT_EQ("my own notes", Read(notes));
    }
    EXPECT_EQ("", OtherNames({"BOOK.BRC", "BOOK.BRC~", "NOTES.TXT"}));
    TearDown();
    fs::remove_all("BOOK.BRC~");
    fs::remove("NOTES.TXT");
  }
}

// A copy has the archive's attributes but read-only, which would refuse
// the next backup's move; one of an archive that cannot be read is none.
TEST_F(ShelfWin32Test, MakeBackupCopiesAttributesAndFailsOnAMissingArchive) {
  Write("BOOK.BRC", "the archive");
  SetAttributes("BOOK.BRC", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
  ASSERT_EQ("", MakeBackup("BOOK.BRC", "BOOK.BRC~", false));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM),
            AttributesOf("BOOK.BRC~") & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ("", MakeBackup("BOOK.BRC", "BOOK.BRC~", false)) << "the first backup replaced";
  EXPECT_EQ("cannot read NONE.BRC: file not found", MakeBackup("NONE.BRC", "NONE.BRC~", false));
  EXPECT_EQ("", OtherNames({"BOOK.BRC", "BOOK.BRC~"}));
}

// What a run knows of a file: a write or a new file in its place is a
// change, a look is not; its other names are counted.
TEST_F(ShelfWin32Test, StateOfAndChangedSince) {
  EXPECT_FALSE(StateOf("NONE.BRC").known);
  Write("BOOK.BRC", "the archive");
  const FileState before = StateOf("BOOK.BRC");
  ASSERT_TRUE(before.known);
  EXPECT_EQ(11u, before.size);
  EXPECT_EQ(1u, before.links);
  EXPECT_FALSE(ChangedSince("BOOK.BRC", before));
  EXPECT_EQ("the archive", Read("BOOK.BRC"));
  EXPECT_FALSE(ChangedSince("BOOK.BRC", before));

  ASSERT_TRUE(CreateHardLinkW(L"BOOK2.BRC", L"BOOK.BRC", nullptr));
  EXPECT_EQ(2u, StateOf("BOOK.BRC").links);

  Write("NEW.BRC", "the archive");  // the same size, another file
  ASSERT_TRUE(MoveFileExW(L"NEW.BRC", L"BOOK.BRC", MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(ChangedSince("BOOK.BRC", before));
  const FileState replaced = StateOf("BOOK.BRC");
  Write("BOOK.BRC", "the archive, longer");
  EXPECT_TRUE(ChangedSince("BOOK.BRC", replaced));
  EXPECT_TRUE(ChangedSince("NONE.BRC", replaced));
  EXPECT_TRUE(ChangedSince("BOOK.BRC", FileState()));
}

// The attributes go back on a new file in the archive's place, never on
// the same file, whose attributes the user may have changed meanwhile.
TEST_F(ShelfWin32Test, RestoreAttributesOnANewFileOnly) {
  Write("BOOK.BRC", "the archive");
  SetAttributes("BOOK.BRC", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
  const FileState before = StateOf("BOOK.BRC");
  Write("NEW.BRC", "the new archive");
  ASSERT_TRUE(MoveFileExW(L"NEW.BRC", L"BOOK.BRC", MOVEFILE_REPLACE_EXISTING));
  ASSERT_FALSE(AttributesOf("BOOK.BRC") & FILE_ATTRIBUTE_SYSTEM);
  RestoreAttributes("BOOK.BRC", before);
  const DWORD kept = FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  EXPECT_EQ(kept, AttributesOf("BOOK.BRC") & kept);
  EXPECT_EQ("the new archive", Read("BOOK.BRC"));

  Write("SAME.BRC", "the archive");
  SetAttributes("SAME.BRC", FILE_ATTRIBUTE_SYSTEM);
  const FileState same = StateOf("SAME.BRC");
  SetAttributes("SAME.BRC", FILE_ATTRIBUTE_NORMAL);
  RestoreAttributes("SAME.BRC", same);
  EXPECT_FALSE(AttributesOf("SAME.BRC") & FILE_ATTRIBUTE_SYSTEM);
  RestoreAttributes("NONE.BRC", same);
  EXPECT_FALSE(fs::exists("NONE.BRC"));
}

// What the real run needs, asked by the dry run: the archive not
// read-only, a backup's place not a folder nor a read-only file; a missing
// archive is the archiver's to report.
TEST_F(ShelfWin32Test, WriteProblem) {
  Write("BOOK.BRC", "the archive");
  Write("LOCKED.BRC", "the archive");
  SetAttributes("LOCKED.BRC", FILE_ATTRIBUTE_READONLY);
  fs::create_directory("FOLDER.BRC~");
  Write("KEPT.BRC~", "my own");
  SetAttributes("KEPT.BRC~", FILE_ATTRIBUTE_READONLY);
  struct Case {
    const char* path;
    const char* backup;
    const char* problem;
  } cases[] = {
      {"BOOK.BRC", "", ""},
      {"BOOK.BRC", "BOOK.BRC~", ""},
      {"NONE.BRC", "NONE.BRC~", ""},
      {"LOCKED.BRC", "", "cannot write the archive LOCKED.BRC: path/file access error"},
      {"BOOK.BRC", "FOLDER.BRC~", "cannot write the backup FOLDER.BRC~: path/file access error"},
      {"BOOK.BRC", "KEPT.BRC~", "cannot write the backup KEPT.BRC~: path/file access error"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.problem, WriteProblem(c.path, c.backup)) << c.path;
  EXPECT_EQ("", OtherNames({"BOOK.BRC", "LOCKED.BRC", "FOLDER.BRC~", "KEPT.BRC~"}))
      << "the folder's check leaves nothing";
}

// A folder whose access list lets the user read it only: the dry run says
// so without making a file there to find out.
TEST_F(ShelfWin32Test, WriteProblemOfAFolderTheUserMayOnlyRead) {
  fs::create_directory("Locked");
  Write("Locked/BOOK.BRC", "the archive");
  auto set_access = [](const wchar_t* text) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &sd, nullptr));
    const BOOL set = SetFileSecurityW(L"Locked", DACL_SECURITY_INFORMATION, sd);
    LocalFree(sd);
    ASSERT_TRUE(set);
  };
  set_access(L"D:P(A;;FR;;;WD)");
  const std::string problem = WriteProblem("Locked\\BOOK.BRC", "");
  set_access(L"D:P(A;OICI;FA;;;WD)");
  EXPECT_EQ("cannot write in the archive's folder Locked: path/file access error", problem);
  EXPECT_EQ("", OtherNames({"Locked"}));
  EXPECT_EQ("BOOK.BRC", fs::directory_iterator("Locked")->path().filename().string());
}

// A name that is no link is worked on as it is given, whatever its case.
TEST_F(ShelfWin32Test, FollowedPathOfAFileThatIsNoLink) {
  fs::create_directory("Shelf");
  Write("Shelf/BOOK.BRC", "the archive");
  for (const char* path : {"Shelf\\BOOK.BRC", "shelf\\book.brc", "Shelf/BOOK.BRC", "NONE.BRC"})
    EXPECT_EQ(path, FollowedPath(path));
}

}  // namespace
