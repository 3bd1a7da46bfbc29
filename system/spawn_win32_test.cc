// Archivers started with CreateProcessW (under Wine in the tests), with a
// recording archiver that keeps every byte of its arguments.
#include "system/spawn.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kept_words.h"
#include "recorder_win32.h"
#include "system/host_text_win32.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF and NUL bytes as they stand in the file. A file that can't be opened
// reads as an empty string, so a recorder that never ran shows up in Calls() as no calls.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), {}};
}

class SpawnWin32Test : public testing::Test {
 protected:
  void SetUp() override {
    record_ = folder_.path / "record";
    SetEnvironmentVariableW(L"VANTRY_RECORD", record_.c_str());
    // Gives "%VANTRY_SECRET%" a value to expand to: if an interpreter read the arguments, EXPANDED
    // would turn up in the record and the comparison would fail.
    SetEnvironmentVariableW(L"VANTRY_SECRET", L"EXPANDED");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"VANTRY_RECORD", nullptr);
    // Only some tests set this one. It belongs to the whole process, so left set it would reach
    // the tests that run later.
    SetEnvironmentVariableW(L"VANTRY_RECORD_PRINT", nullptr);
  }

  // Every call the recorder saw, in order, its arguments in CP437.
  std::vector<Words> Calls() const {
    const std::string data = Read(record_);
    std::vector<Words> calls;
    std::size_t at = 0;
    // Each call is a decimal count, a newline, then that many UTF-8 arguments, each ended by a
    // NUL: "2\n-v\0A.BRC\0" gives {"-v", "A.BRC"}. Because the arguments are counted and not split
    // at line ends, empty ones are kept too.
    while (at < data.size()) {
      std::size_t line = data.find('\n', at);
      int count = std::stoi(data.substr(at, line - at));
      at = line + 1;
      Words words;
      for (int i = 0; i < count; ++i) {
        std::size_t end = data.find('\0', at);
        std::string utf8 = data.substr(at, end - at);
        // The first call only measures, the second fills. The length is passed explicitly, so no
        // terminator is counted; for an empty argument the size is 0 and the word stays "".
        int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                       nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            size);
        words.push_back(Narrow(wide));
        at = end + 1;
      }
      calls.push_back(words);
    }
    return calls;
  }

  TempFolder folder_;  // the current folder while the test runs
  fs::path record_;
};

// No interpreter reads them: quotes, backslashes before quotes, cmd.exe's
// own characters, variables that are defined, all arrive as they were.
TEST_F(SpawnWin32Test, EveryArgumentArrivesExactly) {
  // Each word breaks under a different mistake: the last backslash of "C:\\my dir\\" could swallow
  // a closing quote, "" vanishes if left unquoted, "*.BRF" could be expanded as a wildcard, and
  // the bytes \x82 and \x90 must survive the way to wide characters and back.
  const Words hostile = {
      "-sf",         "BOOK.BRC",        "*.BRF",           "my book.brc",    "a&b.brc",
      "a^b.brc",     "%PATH%.brc",      "%VANTRY_SECRET%", "100%",           "!VANTRY_SECRET!",
      "(x).brc",     "a;b,c=d.brc",     "a|b<c>d",         "say \"hi\"",     "\"",
      "C:\\my dir\\", "C:\\dir\\\\",    "a\\\"b",          "tab\there",      "",
      "x & mkdir INJ", "caf\x82 \x90T\x90",
  };
  Words argv = {Narrow(Recorder().wstring())};
  argv.insert(argv.end(), hostile.begin(), hostile.end());
  KeptWords words;
  SpawnRunner runner(words);
  const ArchiverDone done = runner.Run({argv, "", ""});
  EXPECT_EQ(0, done.status) << done.error;
  // One list inside the vector: the archiver must also have been started exactly once.
  EXPECT_EQ(std::vector<Words>{hostile}, Calls());
  EXPECT_FALSE(fs::exists(folder_.path / "INJ"));
}

// Its output to the listing file, or else to the words; the last line kept.
TEST_F(SpawnWin32Test, OutputToTheFileOrToTheWords) {
  const std::string recorder = Narrow(Recorder().wstring());
  SetEnvironmentVariableW(L"VANTRY_RECORD_PRINT", L"  CH1.BRE");
  // The old text is longer than the 11 bytes written next, so a file opened without being emptied
  // would still show its tail.
  std::ofstream(folder_.path / "listing") << "longer text that must not stay behind\n";
  KeptWords words;
  SpawnRunner runner(words);
  ArchiverDone done = runner.Run({{recorder, "-v"}, Narrow((folder_.path / "listing").wstring()), ""});
  EXPECT_EQ(0, done.status) << done.error;
  EXPECT_EQ("  CH1.BRE\r\n", Read(folder_.path / "listing"));
  EXPECT_EQ(Words{}, words.lines);
  done = runner.Run({{recorder, "-d"}, "", ""});
  EXPECT_EQ(Words{"  CH1.BRE"}, words.lines);
  // The leading spaces are dropped here, while the line handed to the words keeps them.
  EXPECT_EQ("CH1.BRE", done.last_words);
}

// A batch file runs through cmd.exe, its arguments quoted for it.
TEST_F(SpawnWin32Test, ABatchFileThroughCmd) {
  // The space in the folder's name makes the batch file's own path need quotes, besides its
  // arguments.
  fs::create_directory(folder_.path / "my tools");
  fs::copy_file(Recorder(), folder_.path / "my tools" / "rec.exe");
  // %* hands the arguments on for cmd.exe to parse once more, so they must survive two readings.
  // The exit code 4 shows that the status is the batch file's and not the recorder's, which is 0.
  std::ofstream(folder_.path / "my tools" / "arc.bat") << "@\"%~dp0rec.exe\" %*\r\n@exit /b 4\r\n";
  const Words args = {"-d", "my book.brc", "a&b.brc", "(x) ^y", "x & mkdir INJ", "*.BRF"};
  Words argv = {Narrow((folder_.path / "my tools" / "arc.bat").wstring())};
  argv.insert(argv.end(), args.begin(), args.end());
  KeptWords words;
  SpawnRunner runner(words);
  const ArchiverDone done = runner.Run({argv, "", ""});
  EXPECT_EQ(4, done.status) << done.error;
  EXPECT_EQ(std::vector<Words>{args}, Calls());
  EXPECT_FALSE(fs::exists(folder_.path / "INJ"));
}

// The system's names are the same in any case: PATHEXT's extensions may be
// in either.
std::string Folded(std::string name) {
  // Only A to Z change; other bytes, such as accented letters in the temporary folder's path, stay
  // as they are.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

TEST_F(SpawnWin32Test, FindProgramAsCmdLooks) {
  fs::create_directory(folder_.path / "bin");
  fs::copy_file(Recorder(), folder_.path / "bin" / "ZIP.EXE");
  fs::copy_file(Recorder(), folder_.path / "REC.EXE");
  std::ofstream(folder_.path / "bin" / "arc.cmd") << "@exit /b 0\r\n";
  const std::wstring old_path = [] {
    wchar_t value[32767];
    DWORD length = GetEnvironmentVariableW(L"PATH", value, 32767);
    return std::wstring(value, length);
  }();
  const std::string bin = Narrow((folder_.path / "bin").wstring());
  // The folder is quoted and stands after one that doesn't exist: the search has to go on past the
  // first and leave the quotes out of the path it returns.
  SetEnvironmentVariableW(L"PATH", (L"C:\\nowhere;\"" + Widen(bin) + L"\"").c_str());
  EXPECT_EQ(Folded(bin + "\\ZIP.EXE"), Folded(FindProgram("zip")));
  EXPECT_EQ(Folded(bin + "\\ZIP.EXE"), Folded(FindProgram("zip.exe")));
  EXPECT_EQ(Folded(bin + "\\arc.cmd"), Folded(FindProgram("arc")));
  EXPECT_EQ(Folded("REC.EXE"), Folded(FindProgram("rec")));  // the current folder first
  EXPECT_EQ("", FindProgram("nothing"));
  EXPECT_EQ("", FindProgram("bin"));  // a folder is no program
  EXPECT_EQ(Folded(bin + "\\ZIP.EXE"), Folded(FindProgram(bin + "\\zip")));
  // With this variable set, Windows leaves the current folder out of the search. REC.EXE lies only
  // there, so the name found above is now not found.
  SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"1");
  EXPECT_EQ("", FindProgram("rec"));
  SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", nullptr);
  SetEnvironmentVariableW(L"PATH", old_path.c_str());
}

TEST_F(SpawnWin32Test, AnArchiverNotFoundIsNotStarted) {
  KeptWords words;
  SpawnRunner runner(words);
  const ArchiverDone done = runner.Run({{"vantry-no-such-archiver", "-v", "A.BRC"}, "", ""});
  EXPECT_EQ(-1, done.status);
  EXPECT_NE(std::string::npos, done.error.find("'vantry-no-such-archiver'")) << done.error;
}

// Several runners in several threads: no archiver keeps another's pipe, so
// each run ends when its own archiver does, with its own words.
TEST_F(SpawnWin32Test, RunnersInThreadsKeepTheirWordsApart) {
  // Only the printed words count here; with a record, all twelve runs would share one file.
  SetEnvironmentVariableW(L"VANTRY_RECORD", nullptr);
  const std::string recorder = Narrow(Recorder().wstring());
  constexpr int kThreads = 4;
  // Both vectors get their full size before a thread starts and each thread touches only its own
  // index, so no lock is needed.
  std::vector<KeptWords> words(kThreads);
  std::vector<ArchiverDone> done(kThreads);
  std::vector<std::thread> threads;
  SetEnvironmentVariableW(L"VANTRY_RECORD_PRINT", L"words");
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &recorder, &words, &done] {
      SpawnRunner runner(words[i]);
      // done[i] keeps just the last round, while words[i] gathers all three, hence the three lines
      // expected below.
      for (int round = 0; round < 3; ++round) done[i] = runner.Run({{recorder, "-d"}, "", ""});
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(0, done[i].status) << done[i].error;
    EXPECT_EQ((Words{"words", "words", "words"}), words[i].lines);
  }
}

}  // namespace
