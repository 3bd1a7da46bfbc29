// The file operations on Windows: attributes, drives, the error codes of
// GetLastError, 8.3 names, and names in and beyond code page 437.
#include "system/files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef FindFirstFile

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fault/fault.h"
#include "system/host_text_win32.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

class FilesWin32Test : public testing::Test {
 protected:
  void TearDown() override {
    // Read-only and hidden files must still go.
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
  void Make(const std::wstring& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    std::ofstream(folder_.path / name) << "x";
    ASSERT_TRUE(SetFileAttributesW((folder_.path / name).c_str(), attributes));
  }
  bool Exists(const std::wstring& name) const { return fs::exists(folder_.path / name); }

  TempFolder folder_;  // the current folder while the test runs
};

// Runs code that must fail and returns the error number, 0 when it did not.
template <typename Code>
int FaultOf(Code code) {
  try {
    code();
  } catch (const Fault& fault) {
    return fault.number;
  }
  return 0;
}

TEST(FilesWin32, ErrorNumberMapsWin32Errors) {
  struct Case {
    DWORD error;
    bool folder;
    int number;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, false, 53},      {ERROR_FILE_NOT_FOUND, true, 76},
      {ERROR_PATH_NOT_FOUND, false, 76},      {ERROR_ACCESS_DENIED, false, 75},
      {ERROR_WRITE_PROTECT, false, 70},       {ERROR_SHARING_VIOLATION, false, 70},
      {ERROR_LOCK_VIOLATION, false, 70},      {ERROR_NOT_READY, false, 71},
      {ERROR_INVALID_DRIVE, false, 68},       {ERROR_TOO_MANY_OPEN_FILES, false, 67},
      {ERROR_NOT_ENOUGH_MEMORY, false, 7},    {ERROR_OUTOFMEMORY, false, 7},
      {ERROR_CRC, false, 72},                 {ERROR_SEEK, false, 72},
      {ERROR_SECTOR_NOT_FOUND, false, 72},    {ERROR_READ_FAULT, false, 72},
      {ERROR_WRITE_FAULT, false, 72},         {ERROR_GEN_FAILURE, false, 57},
      {ERROR_INVALID_NAME, false, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.number, ErrorNumber(static_cast<int>(c.error), c.folder)) << "error " << c.error;
  }
}

// Joined as Windows writes paths, which DOS-era archivers read: "/" would
// be a switch to them.
TEST(FilesWin32, JoinPathWithABackslash) {
  struct Case {
    const char* folder;
    const char* joined;
  } cases[] = {
      {"shelf", "shelf\\A.BRC"}, {"shelf\\", "shelf\\A.BRC"}, {"shelf/", "shelf/A.BRC"},
      {"C:", "C:A.BRC"},         {".", ".\\A.BRC"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.joined, JoinPath(c.folder, "A.BRC")) << c.folder;
}

// A name an archiver reading its arguments in the ANSI code page would get
// changed: best-fit turns U+FF02 into a quote that ends the argument, and
// U+03A9 into "O", another archive's name.
TEST(FilesWin32, NameProblem) {
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are code page 1252's";
  struct Case {
    std::wstring name;
    const char* problem;
    const char* wide_problem = "";  // for 7-Zip, which reads UTF-16
  } cases[] = {
      {L"shelf\\BOOK.BRC", ""},
      {L"caf\u00E9 \u00C9T\u00C9.BRC", ""},  // 1252 has them
      {L"\u20AC.BRC", ""},                       // 1252 has it, CP437 not
      {L"A\"B.BRC", "the name holds a double quote", "the name holds a double quote"},
      {L"A\uFF02 -TT calc -T \uFF02.BRC", "the name holds U+FF02, which the ANSI code page (1252) lacks"},
      {L"\u03A9mega.BRC", "the name holds U+03A9, which the ANSI code page (1252) lacks"},
      {L"\u65E5\u672C.BRC", "the name holds U+65E5, which the ANSI code page (1252) lacks"},
      {L"x\U0001F600.BRC", "the name holds U+1F600, which the ANSI code page (1252) lacks"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.problem, NameProblem(Narrow(c.name))) << Narrow(c.name);
    EXPECT_EQ(c.wide_problem, NameProblem(Narrow(c.name), true)) << Narrow(c.name);
  }
}

// Names from a list (UTF-8) and in what the program writes (UTF-8), as the
// program's own bytes.
TEST(FilesWin32, NamesInUtf8) {
  const std::string name = Narrow(L"caf\u00E9 \u03A9mega.BRC");
  EXPECT_EQ("caf\xC3\xA9 \xCE\xA9mega.BRC", Utf8FromName(name));
  EXPECT_EQ(name, NameFromUtf8("caf\xC3\xA9 \xCE\xA9mega.BRC"));
}

TEST_F(FilesWin32Test, OnlyOrdinaryAndReadOnlyFilesMatch) {
  Make(L"HIDDEN.BRC", FILE_ATTRIBUTE_HIDDEN);
  Make(L"SYSTEM.BRC", FILE_ATTRIBUTE_SYSTEM);
  fs::create_directory(folder_.path / "FOLDER.BRC");
  EXPECT_EQ("", FindFirstFile("*.BRC"));
  EXPECT_EQ("", FindFirstFile("HIDDEN.BRC"));
  Make(L"BOOK.BRC", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ("BOOK.BRC", FindFirstFile("*.BRC"));
  EXPECT_EQ("BOOK.BRC", FindFirstFile("book.brc"));
  EXPECT_EQ("BOOK.BRC", FindFirstFile(".\\"));  // "\" at the end: *.*
}

TEST_F(FilesWin32Test, FindFirstPathAndLocateFile) {
  fs::create_directories(folder_.path / "Arc" / "Sub dir");
  Make(L"Arc\\Sub dir\\Book.brc");
  Make(L"book.brc");
  const std::string root = Narrow(folder_.path.wstring());
  struct Case {
    std::string pattern;
    std::string name;  // FindFirstFile
    std::string path;  // FindFirstPath
  } cases[] = {
      {"BOOK.BRC", "book.brc", "book.brc"},
      {"ARC\\SUB DIR\\BOOK.BRC", "Book.brc", "Arc\\Sub dir\\Book.brc"},  // as stored
      {"arc/sub dir/*.brc", "Book.brc", "Arc/Sub dir/Book.brc"},
      {".\\ARC\\..\\*.BRC", "book.brc", ".\\Arc\\..\\book.brc"},
      {root + "\\arc\\SUB DIR\\", "Book.brc", root + "\\Arc\\Sub dir\\Book.brc"},
      {"NOPE\\*.*", "", ""},
      {"Q:\\NOPE\\*.*", "", ""},
      {"*.XYZ", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, FindFirstFile(c.pattern)) << c.pattern;
    EXPECT_EQ(c.path, FindFirstPath(c.pattern)) << c.pattern;
  }
  EXPECT_EQ(68, FaultOf([] { LocateFile("Q:\\BOOK.BRC", 1); }));
  EXPECT_EQ(76, FaultOf([] { LocateFile("NOPE\\BOOK.BRC", 1); }));
  EXPECT_EQ(53, FaultOf([] { LocateFile("NONE.BRC", 1); }));
}

// The search's 8.3 names are not the file's name: "*.BRF" is no pattern
// for X.BRFOLD, whatever short name the file system gave it.
TEST_F(FilesWin32Test, ShortNamesDoNotWidenAPattern) {
  Make(L"X.BRFOLD");
  Make(L"LONGER NAME.BRFX");
  EXPECT_EQ("", FindFirstFile("*.BRF"));
  EXPECT_EQ(53, FaultOf([] { DeleteFiles("*.BRF", 1); }));
  EXPECT_TRUE(Exists(L"X.BRFOLD"));
  EXPECT_TRUE(Exists(L"LONGER NAME.BRFX"));
}

// Code page 437 names come back in it; a name it cannot hold comes back in
// a form that names the same file again.
TEST_F(FilesWin32Test, NamesInAndBeyondCodePage437) {
  Make(L"CAF\u00C9.BRC");
  EXPECT_EQ("CAF\x90.BRC", FindFirstFile("*.BRC"));
  EXPECT_EQ("CAF\x90.BRC", FindFirstFile("caf\x82.brc"));
  // A Japanese folder, a Russian name: found by wildcard, handed on whole.
  const std::wstring folder = L"\u65E5\u672C";
  const std::wstring name = L"\u0416\u0443\u0440\u043D\u0430\u043B.BRF";
  fs::create_directory(folder_.path / folder);
  Make(folder + L"\\" + name);
  std::string path = FindFirstPath(Narrow(folder) + "\\*.BRF");
  EXPECT_EQ(folder + L"\\" + name, Widen(path));
  DeleteFiles(path, 1);
  EXPECT_FALSE(Exists(folder + L"\\" + name));
}

TEST_F(FilesWin32Test, DeleteFiles) {
  Make(L"A.BRF");
  Make(L"B.BRF");
  Make(L"C.BRC");
  Make(L"H.BRF", FILE_ATTRIBUTE_HIDDEN);
  Make(L"S.BRF", FILE_ATTRIBUTE_SYSTEM);
  DeleteFiles("*.BRF", 1);
  EXPECT_FALSE(Exists(L"A.BRF"));
  EXPECT_FALSE(Exists(L"B.BRF"));
  EXPECT_TRUE(Exists(L"C.BRC"));
  EXPECT_TRUE(Exists(L"H.BRF"));
  EXPECT_TRUE(Exists(L"S.BRF"));
}

TEST_F(FilesWin32Test, DeleteFilesErrors) {
  Make(L"A.RO");
  Make(L"B.RO", FILE_ATTRIBUTE_READONLY);
  Make(L"C.RO");
  EXPECT_EQ(5, FaultOf([] { DeleteFiles("", 1); }));
  EXPECT_EQ(53, FaultOf([] { DeleteFiles("NONE.BRF", 1); }));
  EXPECT_EQ(76, FaultOf([] { DeleteFiles("NOPE\\*.BRF", 1); }));
  EXPECT_EQ(68, FaultOf([] { DeleteFiles("Q:\\*.BRF", 1); }));
  EXPECT_EQ(75, FaultOf([] { DeleteFiles("*.RO", 1); }));
  EXPECT_FALSE(Exists(L"A.RO"));  // deleted before the error: stays deleted
  EXPECT_TRUE(Exists(L"B.RO"));
  EXPECT_TRUE(Exists(L"C.RO"));
}

}  // namespace
