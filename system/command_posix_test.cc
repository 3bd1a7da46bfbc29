#include "system/command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fake_console.h"
#include "fault/fault.h"
#include "recorded_runs.h"
#include "system/signals.h"

namespace {

using Words = std::vector<std::string>;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value unsets the variable for the test, which is not the same as setting it to an empty
  // string.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string at once, because the setenv below may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // No value means the variable was unset before, so the destructor removes it instead of leaving
  // it empty.
  std::optional<std::string> old_;
};

class CommandTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* helpers = std::getenv("VANTRY_TEST_HELPERS");
    if (helpers != nullptr) {
      helpers_ = helpers;
    } else {  // run by hand: next to this file
      std::string here = __FILE__;
      // Built from system/command_posix_test.cc, this gives system/../tests/helpers. A relative
      // path like that is found only from the folder the compiler ran in.
      helpers_ = here.substr(0, here.rfind('/')) + "/../tests/helpers";
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    std::string pattern = base + "/vantry-command-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern must be writable and holds the real
    // folder name afterwards. A failure here also keeps the test body from running.
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    root_ = pattern;
    record_ = root_ + "/record";
    setenv("VANTRY_RECORD", record_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VANTRY_RECORD");
    // Only one test sets this, but clearing it here keeps it from leaking into later tests even
    // when that one fails.
    unsetenv("VANTRY_RECORD_PRINT");
    ASSERT_EQ(0, std::system(("rm -rf '" + root_ + "'").c_str()));
  }

  std::string Recorder() const { return helpers_ + "/record-args"; }

  // Every call the recorder saw: its arguments, in order.
  std::vector<Words> Calls() const { return ReadRecordedRuns(record_); }

  bool Exists(const std::string& name) const {
    struct stat st;
    // lstat does not follow links, so even a dangling link counts as existing.
    return lstat((root_ + "/" + name).c_str(), &st) == 0;
  }

  FakeConsole host_;
  std::string helpers_;
  std::string root_;
  std::string record_;
};

// Unset, empty and blank values all fall back to /bin/sh. Otherwise leading spaces and tabs go and
// the rest is taken as it stands, whether or not such a file exists.
TEST(Command, Interpreter) {
  struct Case {
    const char* comspec;  // nullptr: unset
    const char* interpreter;
  } cases[] = {
      {nullptr, "/bin/sh"},
      {"", "/bin/sh"},
      {" \t ", "/bin/sh"},
      {"/bin/bash", "/bin/bash"},
      {" \t/usr/bin/zsh", "/usr/bin/zsh"},
      {"C:\\COMMAND.COM", "C:\\COMMAND.COM"},
  };
  for (const Case& c : cases) {
    ScopedEnv env("COMSPEC", c.comspec);
    EXPECT_EQ(c.interpreter, Interpreter()) << (c.comspec ? c.comspec : "(unset)");
  }
}

TEST(Command, IsPosixShellFollowsLinks) {
  char pattern[] = "/tmp/vantry-shells-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string root = pattern;
  // An empty file is enough, since the answer comes from the name at the end of the links. The
  // next link differs from it only in case, so /tmp must be case-sensitive.
  std::ofstream(root + "/COMMAND.COM") << "";
  ASSERT_EQ(0, symlink("/bin/sh", (root + "/command.com").c_str()));
  // A relative target is resolved from the link's own folder, so this leads to the file made
  // above.
  ASSERT_EQ(0, symlink("COMMAND.COM", (root + "/sh").c_str()));
  ASSERT_EQ(0, symlink("/bin/sh", (root + "/my-shell").c_str()));
  struct Case {
    std::string path;
    bool posix;
  } cases[] = {
      {"/bin/sh", true},
      {root + "/command.com", true},  // a link to sh under a DOS name
      {root + "/my-shell", true},     // a name the program does not know
      {"/usr/bin/fish", true},
      {"/bin/busybox", true},
      {root + "/COMMAND.COM", false},
      {root + "/sh", false},          // a link to COMMAND.COM
      {"C:\\COMMAND.COM", false},     // no such file: the name as it stands
      {root + "/missing/CMD.EXE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.posix, IsPosixShell(c.path)) << c.path;
  ASSERT_EQ(0, std::system(("rm -rf '" + root + "'").c_str()));
}

TEST(Command, QuoteWordForTheDefaultShell) {
  ScopedEnv env("COMSPEC", nullptr);
  // Without a second argument the quoting follows the current interpreter; /bin/sh gets single
  // quotes where a DOS one would get double quotes.
  EXPECT_EQ("'a b'", QuoteWord("a b"));
}

// The words reach the program through the real shell exactly as they were,
// and nothing in them runs.
TEST_F(CommandTest, QuotedWordsArriveWhole) {
  ScopedEnv env("COMSPEC", nullptr);
  Words words = {
      "plain",
      "a b",
      "it's",
      "\"double\"",
      "$(touch " + root_ + "/x)",
      "`touch " + root_ + "/y`",
      "a;touch " + root_ + "/z",
      "*",
      "*.BRF",
      "~",
      "",
      "$HOME",
      "tab\there",
      "new\nline",
      "back\\slash",
      "!bang #hash {a,b} & | > <",
      "\x80\xe9\xff",
      "'",
  };
  std::string text = QuoteWord(Recorder());
  for (const std::string& w : words) text += " " + QuoteWord(w);
  RunCommand(text, host_, 4);
  // One call with all the words: a word split at a blank, an expanded * or a lost empty word would
  // change the list.
  EXPECT_EQ(std::vector<Words>{words}, Calls());
  // The touch commands inside the words would create these files if the shell ran them.
  EXPECT_FALSE(Exists("x"));
  EXPECT_FALSE(Exists("y"));
  EXPECT_FALSE(Exists("z"));
  EXPECT_EQ(1, host_.releases);
}

TEST_F(CommandTest, ShellRedirectsOutput) {
  ScopedEnv env("COMSPEC", "  /bin/sh");
  // The recorder prints this text on its standard output, which gives the redirection something to
  // catch.
  setenv("VANTRY_RECORD_PRINT", "listing line", 1);
  std::string listing = root_ + "/listing file.lst";
  // The > stays unquoted so that the shell acts on it, while the path has a space and needs
  // quoting.
  RunCommand(QuoteWord(Recorder()) + " -v BOOK.BRC > " + QuoteWord(listing), host_, 4);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<Words>{{"-v", "BOOK.BRC"}}), Calls());
  std::ifstream in(listing);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ("listing line", line);
}

TEST_F(CommandTest, DosInterpretersGetSlashCAndTheWholeText) {
  const std::string dos = root_ + "/COMMAND.COM";
  // A copy, not a link: links are followed to their target, and the target's name would make this
  // a POSIX shell.
  ASSERT_EQ(0, std::system(("cp '" + Recorder() + "' '" + dos + "' && chmod 755 '" + dos + "'").c_str()));
  ScopedEnv env("COMSPEC", dos.c_str());
  std::string text = "PKZIP -d BOOK.BRC *.BRF " + std::string(200, 'x');
  RunCommand(text, host_, 4);
  RunCommand("", host_, 4);  // no text: the interpreter on its own
  // The text arrives as a single argument with *.BRF unexpanded, and an empty text adds no
  // arguments at all.
  EXPECT_EQ((std::vector<Words>{{"/C", text}, {}}), Calls());
}

TEST_F(CommandTest, OtherInterpretersGetDashC) {
  // The recorder is a shell script of its own name; a link named like
  // COMMAND.COM still leads to it.
  const std::string link = root_ + "/command.com";
  ASSERT_EQ(0, symlink(Recorder().c_str(), link.c_str()));
  for (const std::string& comspec : {Recorder(), link}) {
    ScopedEnv env("COMSPEC", comspec.c_str());
    RunCommand("PKZIP -v BOOK.BRC", host_, 4);
  }
  EXPECT_EQ((std::vector<Words>{{"-c", "PKZIP -v BOOK.BRC"}, {"-c", "PKZIP -v BOOK.BRC"}}), Calls());
}

TEST_F(CommandTest, MissingInterpreterIsFault53) {
  // The temporary string may die after this line, because setenv copies the value.
  ScopedEnv env("COMSPEC", (root_ + "/no-such-shell").c_str());
  try {
    RunCommand("true", host_, 17);
    ADD_FAILURE() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(53, fault.number);
    EXPECT_EQ(17, fault.place);
    EXPECT_EQ(root_ + "/no-such-shell", fault.detail);
  }
  EXPECT_EQ(1, host_.releases);  // handed over and taken back all the same
}

TEST_F(CommandTest, ShellRunnerHandsOverAndReportsTheExitStatus) {
  ScopedEnv env("COMSPEC", "/bin/sh");
  ShellRunner runner(host_);
  EXPECT_EQ(9, runner.Run("exit 9", 3));
  EXPECT_EQ(0, runner.Run(QuoteWord(Recorder()) + " -v BOOK.BRC", 3));
  // The shell kills itself, and death by signal n is reported as 128 + n, here 137.
  EXPECT_EQ(128 + 9, runner.Run("kill -9 $$", 3));
  EXPECT_EQ((std::vector<Words>{{"-v", "BOOK.BRC"}}), Calls());
  EXPECT_EQ(3, host_.releases);
  EXPECT_EQ(3, host_.reclaims);
}

// Standard error and output of this process sent to files while it lives.
class CapturedOutput {
 public:
  CapturedOutput(const std::string& out, const std::string& err) {
    // Text still buffered from before must go to the real output, not into the file.
    std::fflush(stdout);
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    Redirect(out, STDOUT_FILENO);
    Redirect(err, STDERR_FILENO);
  }
  ~CapturedOutput() {
    // Flushed before the descriptors are put back, so that text printed meanwhile still lands in
    // the file.
    std::fflush(stdout);
    dup2(saved_out_, STDOUT_FILENO);
    dup2(saved_err_, STDERR_FILENO);
    close(saved_out_);
    close(saved_err_);
  }

 private:
  static void Redirect(const std::string& path, int fd) {
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Works on descriptors rather than C++ streams because child processes inherit descriptors.
    // After dup2 the extra one can be closed without closing fd.
    dup2(file, fd);
    close(file);
  }
  int saved_out_;
  int saved_err_;
};

std::string Contents(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CommandTest, DetachedCommandsWriteToStandardErrorAndReadNothing) {
  ScopedEnv env("COMSPEC", "/bin/sh");
  DetachedRunner runner(host_);
  const std::string out = root_ + "/out", err = root_ + "/err", listing = root_ + "/listing";
  int reads = -1, redirected = -1;
  {
    CapturedOutput captured(out, err);
    redirected = runner.Run("echo to-out; echo to-err >&2; echo listed > " + QuoteWord(listing), 3);
    reads = runner.Run("read line", 3);  // at the end of its input at once
  }
  // Checked only after the block has ended, since a failure message printed inside it would go to
  // the captured files.
  EXPECT_EQ(0, redirected);
  // The shell's read returns 1 at the end of input; with the test's own input it could wait for
  // typing.
  EXPECT_EQ(1, reads);
  EXPECT_EQ("", Contents(out));
  EXPECT_EQ("to-out\nto-err\n", Contents(err));
  EXPECT_EQ("listed\n", Contents(listing));  // the command's own redirection still wins
  EXPECT_EQ(2, host_.releases);
}

// The program is asked to end while the command runs: the command itself
// sends the SIGTERM. In a child of its own, so the handlers stay out of the
// other tests.
TEST_F(CommandTest, DetachedCommandsGroupIsToldOfTheEndingSignal) {
  ScopedEnv env("COMSPEC", "/bin/sh");
  FakeConsole console;
  const std::string told = root_ + "/told";
  EXPECT_EXIT(
      {
        CatchEndingSignals();
        // The shell and the one it waits for are both in the command's
        // group; the shell outlives the other, so that both have spoken
        // when it ends.
        const std::string text = "trap 'echo shell >>" + told + "; wait; exit 3' TERM; " +
                                 "(trap 'echo inner >>" + told + "; exit 4' TERM; kill -TERM " +
                                 std::to_string(getpid()) + "; sleep 30 & wait) & wait";
        try {
          RunDetachedCommand(text, console, 5);
        } catch (const ProgramEnd& end) {
          std::_Exit(end.signal == SIGTERM && end.status == 128 + SIGTERM ? 0 : 1);
        }
        std::_Exit(2);  // no ProgramEnd
      },
      testing::ExitedWithCode(0), "");
  std::string lines = Contents(told);
  EXPECT_NE(std::string::npos, lines.find("shell")) << lines;
  EXPECT_NE(std::string::npos, lines.find("inner")) << lines;
}

}  // namespace
