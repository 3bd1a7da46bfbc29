// Commands through the real cmd.exe (Wine's, in the tests), with a
// recording archiver that keeps every byte of its arguments.
#include "system/command.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_console.h"
#include "fault/fault.h"
#include "recorded_runs.h"
#include "recorder_win32.h"
#include "system/host_text_win32.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Words = std::vector<std::string>;

std::wstring Variable(const wchar_t* name) {
  wchar_t value[MAX_PATH + 1];
  DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH + 1);
  // On success the length leaves out the terminator; when the buffer is too small it is the size
  // needed, which is above MAX_PATH. Unset and overlong values therefore both give an empty
  // string.
  return std::wstring(value, length <= MAX_PATH ? length : 0);
}

class CommandWin32Test : public testing::Test {
 protected:
  void SetUp() override {
    record_ = folder_.path / "record";
    // Child processes inherit this environment, which is how the path gets to the recorder through
    // cmd.exe.
    SetEnvironmentVariableW(L"VANTRY_RECORD", record_.c_str());
    // Defined, so that an expansion would show.
    SetEnvironmentVariableW(L"VANTRY_SECRET", L"EXPANDED");
    comspec_ = Variable(L"COMSPEC");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"VANTRY_RECORD", nullptr);
    // Tests change or remove COMSPEC, and this runs even after a failed one, so the next test
    // starts with the real interpreter.
    SetEnvironmentVariableW(L"COMSPEC", comspec_.c_str());
  }

  // Every call the recorder saw, in order, its arguments in CP437.
  std::vector<Words> Calls() const {
    std::vector<Words> calls = ReadRecordedRuns(record_);
    for (Words& words : calls) {
      for (std::string& word : words) {
        int size = MultiByteToWideChar(CP_UTF8, 0, word.data(), static_cast<int>(word.size()),
                                       nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, word.data(), static_cast<int>(word.size()), wide.data(),
                            size);
        word = Narrow(wide);
      }
    }
    return calls;
  }

  TempFolder folder_;  // the current folder while the test runs
  fs::path record_;
  std::wstring comspec_;
  FakeConsole console_;
};

TEST_F(CommandWin32Test, QuotedWordsReachTheProgramExactly) {
  const Words words = {
      "BOOK.BRC",        "*.BRF",          "my book.brc",       "a&b.brc",
      "a^b.brc",         "%PATH%.brc",     "%VANTRY_SECRET%",   "100%",
      "%%",              "50% of %VANTRY_SECRET",               "(x).brc",
      "x).brc",          "wow!.brc",       "!VANTRY_SECRET!",   "a;b,c=d.brc",
      "a|b<c>d",         "C:\\my dir\\",   "C:\\dir\\\\",       "a\\b\\",
      "tab\there",       "",               "^&^|",              "%=C:%",
      "a\\%PATH%\\b",    "x & mkdir INJ",  "caf\x82 \x90T\x90",
  };
  std::string text = QuoteWord(Narrow(Recorder().wstring()));
  for (const std::string& w : words) text += " " + QuoteWord(w);
  EXPECT_EQ(static_cast<int>(0), RunCommand(text, console_, 4));
  // Any expansion of a variable or loss of a backslash or caret would show here, as would a word
  // split in two.
  EXPECT_EQ(std::vector<Words>{words}, Calls());
  // The mkdir in one of the words names no path, so if it ran, the folder would appear in the
  // current one, which is folder_.
  EXPECT_FALSE(fs::exists(folder_.path / "INJ"));
  EXPECT_EQ(1, console_.releases);
  // The console is handed over once and taken back once for each interactive command.
  EXPECT_EQ(1, console_.reclaims);
}

// No spelling of a quote gets through every cmd.exe unobeyed: it is
// dropped, and nothing after it runs.
TEST_F(CommandWin32Test, DoubleQuotesAreDroppedNotObeyed) {
  RunCommand(QuoteWord(Narrow(Recorder().wstring())) + " " +
                 QuoteWord("say \"hi\" & mkdir INJ\\\"") + " end",
             console_, 4);
  // Without its quotes the first word ends in a backslash. That one is doubled before the closing
  // quote, or it would escape the quote and pull "end" into the same argument.
  EXPECT_EQ((std::vector<Words>{{"say hi & mkdir INJ\\", "end"}}), Calls());
  EXPECT_FALSE(fs::exists(folder_.path / "INJ"));
}

// An archiver in a folder with a space: the command starts with a quote,
// which cmd.exe would take away with the last one.
TEST_F(CommandWin32Test, AQuotedProgramFirst) {
  fs::create_directory(folder_.path / "my tools");
  fs::path copy = folder_.path / "my tools" / "rec ord.exe";
  fs::copy_file(Recorder(), copy);
  const std::string program = QuoteWord(Narrow(copy.wstring()));
  // The test proves something only if the command really starts with a quote.
  ASSERT_EQ('"', program.front());
  // Here the first and last quote enclose the program alone; the interpreter's command line adds
  // an outer pair, which cmd.exe removes instead.
  RunCommand(program, console_, 4);
  RunCommand(program + " " + QuoteWord("my book.brc") + " " + QuoteWord("*.BRF"), console_, 4);
  EXPECT_EQ((std::vector<Words>{{}, {"my book.brc", "*.BRF"}}), Calls());
}

TEST_F(CommandWin32Test, RedirectionToAQuotedPath) {
  // Each folder name holds characters that cmd.exe treats specially when they are not quoted.
  for (const std::string folder : {"a b", "a&b", "(x)", "p%PATH%q", "wow!", "semi;colon"}) {
    fs::create_directory(folder_.path / folder);
    const std::string target = Narrow(folder_.path.wstring()) + "\\" + folder + "\\list ing.txt";
    RunCommand("echo listed> " + QuoteWord(target), console_, 4);
    // Had %PATH% been expanded or the path cut at a special character, the file would be missing
    // from this exact place.
    EXPECT_TRUE(fs::exists(folder_.path / folder / "list ing.txt")) << target;
  }
}

// The exit status comes back; the whole text reaches the interpreter,
// however long.
TEST_F(CommandWin32Test, ExitStatusAndTheWholeText) {
  EXPECT_EQ(7, RunCommand("exit 7", console_, 4));
  const std::string long_word(200, 'x');
  // The word is all plain letters, so it goes in unquoted and a shortened command line would show
  // as a shorter word.
  EXPECT_EQ(0, RunCommand(QuoteWord(Narrow(Recorder().wstring())) + " " + long_word, console_, 4));
  EXPECT_EQ((std::vector<Words>{{long_word}}), Calls());
}

TEST_F(CommandWin32Test, Interpreter) {
  SetEnvironmentVariableW(L"COMSPEC", L" \tC:\\windows\\system32\\cmd.exe");
  EXPECT_EQ("C:\\windows\\system32\\cmd.exe", Interpreter());
  SetEnvironmentVariableW(L"COMSPEC", nullptr);
  // There is no fallback to a default shell here, unlike on POSIX systems; RunCommand turns the
  // empty name into a fault.
  EXPECT_EQ("", Interpreter());
  EXPECT_FALSE(IsPosixShell("C:\\windows\\system32\\cmd.exe"));
}

// cmd.exe reads AutoRun and DelayedExpansion from the registry unless told
// not to (Wine's ignores them, so only the command line can show it); the
// other DOS-style interpreters take /C alone.
TEST_F(CommandWin32Test, CmdIsStartedWithoutRegistrySettings) {
  struct Case {
    const char* name;
    Words words;
  } cases[] = {
      {"cmd.exe", {"/D", "/V:OFF", "/C", "BOOK.BRC"}},
      {"CMD.EXE", {"/D", "/V:OFF", "/C", "BOOK.BRC"}},
      {"4nt.exe", {"/C", "BOOK.BRC"}},
  };
  for (const Case& c : cases) {
    fs::remove(record_);
    const fs::path interpreter = folder_.path / c.name;
    fs::copy_file(Recorder(), interpreter, fs::copy_options::overwrite_existing);
    SetEnvironmentVariableW(L"COMSPEC", interpreter.c_str());
    RunCommand("BOOK.BRC", console_, 4);
    EXPECT_EQ(std::vector<Words>{c.words}, Calls()) << c.name;
  }
}

TEST_F(CommandWin32Test, InterpreterErrors) {
  struct Case {
    const wchar_t* comspec;  // nullptr: unset
    // Error 5 is raised before any process is started. The other two come from the failed start:
    // 53 when only the file is missing, 76 when its folder is missing too.
    int number;
  } cases[] = {
      {nullptr, 5},
      {L"C:\\windows\\NOCMD.EXE", 53},
      {L"C:\\NOPE\\NOCMD.EXE", 76},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableW(L"COMSPEC", c.comspec);
    try {
      RunCommand("exit 1", console_, 17);
      // Reached only if RunCommand returns, so a missing interpreter cannot pass for a command
      // that ended with status 1.
      ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
      EXPECT_EQ(c.number, fault.number);
      // The place handed to RunCommand must come back unchanged in each of the faults.
      EXPECT_EQ(17, fault.place);
    }
  }
}

}  // namespace
