#include "system/spawn.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kept_words.h"
#include "system/signals.h"
#include "temp_folder.h"

namespace {

std::string Helpers() {
  if (const char* helpers = std::getenv("VANTRY_TEST_HELPERS")) return helpers;
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../tests/helpers";
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The descriptors the test itself was given open across exec (a make's job
// server, say): the archivers get them too, as from any shell.
std::vector<std::string> Inherited() {
  std::vector<std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const std::string name = entry.path().filename().string();
    const int fd = std::atoi(name.c_str());
    const int flags = fcntl(fd, F_GETFD);
    if (fd > 2 && flags >= 0 && (flags & FD_CLOEXEC) == 0) fds.push_back(name);
  }
  return fds;
}

// The lines of `ls /proc/self/fd` but the inherited ones; ls's own
// descriptor of the folder stays, as the last one.
Words OwnDescriptors(Words lines) {
  const std::vector<std::string> inherited = Inherited();
  std::erase_if(lines, [&inherited](const std::string& line) {
    return std::find(inherited.begin(), inherited.end(), line) != inherited.end();
  });
  return lines;
}

ArchiverDone RunShell(const std::string& script, KeptWords& words, std::string output = "") {
  SpawnRunner runner(words);
  return runner.Run({{"sh", "-c", script}, std::move(output), ""});
}

// Names no shell may read: each must reach the archiver as one argument,
// byte for byte.
TEST(Spawn, EveryArgumentArrivesExactly) {
  TempFolder folder;
  const std::string record = (folder.path / "record").string();
  setenv("VANTRY_RECORD", record.c_str(), 1);
  const Words hostile = {"-sf",  "it's $(touch x); a&b.brc", "*.BRF", "`id`", "a\nb", "",
                         "  two  spaces ", "\"quoted\"", "back\\slash", "%PATH%", "!x!", "|"};
  Words argv = {Helpers() + "/record-args"};
  argv.insert(argv.end(), hostile.begin(), hostile.end());
  KeptWords words;
  SpawnRunner runner(words);
  const ArchiverDone done = runner.Run({argv, "", ""});
  unsetenv("VANTRY_RECORD");
  EXPECT_EQ(0, done.status) << done.error;
  std::string expected = std::to_string(hostile.size()) + "\n";
  for (const std::string& word : hostile) expected += word + '\0';
  EXPECT_EQ(expected, Read(record));
  EXPECT_FALSE(std::filesystem::exists(folder.path / "x"));
}

TEST(Spawn, OutputGoesToTheFileAndErrorsToTheWords) {
  TempFolder folder;
  const std::string listing = (folder.path / "listing").string();
  std::ofstream(listing) << "old text, longer than what follows\n";
  KeptWords words;
  const ArchiverDone done =
      RunShell("echo CH1.BRE; echo 'zip warning: one' >&2; echo >&2; echo '  last  ' >&2; exit 3",
               words, listing);
  EXPECT_EQ(3, done.status);
  EXPECT_EQ("CH1.BRE\n", Read(listing));
  EXPECT_EQ((Words{"zip warning: one", "", "  last  "}), words.lines);
  EXPECT_EQ("last", done.last_words);
}

// A list of names for zip -@ arrives on standard input.
TEST(Spawn, InputFromTheGivenFile) {
  TempFolder folder;
  const std::string names = (folder.path / "names").string();
  std::ofstream(names) << "CH1.BRF\nch 2.brf\n";
  KeptWords words;
  SpawnRunner runner(words);
  ArchiverCall call{{"sh", "-c", "while read -r name; do echo \"<$name>\" >&2; done"}, "", ""};
  call.input_path = names;
  EXPECT_EQ(0, runner.Run(call).status);
  EXPECT_EQ((Words{"<CH1.BRF>", "<ch 2.brf>"}), words.lines);
  call.input_path = (folder.path / "missing").string();
  EXPECT_EQ(-1, runner.Run(call).status);
}

// zip's errors in its listing: the last line there, when it said nothing
// on its standard error and failed.
TEST(Spawn, AFailedListingsLastLine) {
  TempFolder folder;
  const std::string listing = (folder.path / "listing").string();
  std::ofstream(listing) << "";
  KeptWords words;
  const ArchiverDone failed = RunShell(
      "printf '\\tzip warning: missing end signature\\n\\nzip error: invalid (B.BRC)\\n'; exit 3",
      words, listing);
  EXPECT_EQ(3, failed.status);
  EXPECT_EQ("zip error: invalid (B.BRC)", failed.last_words);
  const ArchiverDone both = RunShell("echo listed; echo 'said on stderr' >&2; exit 3", words, listing);
  EXPECT_EQ("said on stderr", both.last_words);
  const ArchiverDone fine = RunShell("echo CH1.BRE", words, listing);
  EXPECT_EQ("", fine.last_words);
}

TEST(Spawn, WithoutAFileBothOutputsAreWords) {
  KeptWords words;
  const ArchiverDone done = RunShell("echo deleting: CH1.BRF; printf 'no end' >&2", words);
  EXPECT_EQ(0, done.status);
  EXPECT_EQ((Words{"deleting: CH1.BRF", "no end"}), words.lines);
  EXPECT_EQ("no end", done.last_words);
}

TEST(Spawn, StatusOfAnArchiverKilledByASignal) {
  KeptWords words;
  EXPECT_EQ(128 + SIGKILL, RunShell("kill -KILL $$", words).status);
}

TEST(Spawn, AnArchiverNotFoundIsNotStarted) {
  KeptWords words;
  SpawnRunner runner(words);
  ArchiverDone done = runner.Run({{"vantry-no-such-archiver", "-sf", "A.BRC"}, "", ""});
  EXPECT_EQ(-1, done.status);
  EXPECT_NE(std::string::npos, done.error.find("'vantry-no-such-archiver'")) << done.error;
  done = runner.Run({{"/nonexistent/zip", "-sf", "A.BRC"}, "", ""});
  EXPECT_EQ(-1, done.status);
  EXPECT_NE(std::string::npos, done.error.find("/nonexistent/zip")) << done.error;
}

// Detached: a session of its own with no terminal, nothing to read, and no
// descriptor of the program's but its three.
TEST(Spawn, TheArchiverRunsDetached) {
  KeptWords words;
  const ArchiverDone done = RunShell(
      "set -- $(cat /proc/$$/stat); [ \"$1\" = \"$6\" ] && echo own-session;"
      "readlink /proc/$$/fd/0; true 2>/dev/null </dev/tty || echo no-tty; exec ls /proc/self/fd",
      words);
  EXPECT_EQ(0, done.status);
  const Words own = OwnDescriptors(words.lines);
  ASSERT_EQ(7u, own.size()) << testing::PrintToString(words.lines);
  EXPECT_EQ((Words{"own-session", "/dev/null", "no-tty", "0", "1", "2"}),
            Words(own.begin(), own.end() - 1));
}

TEST(Spawn, FindProgramLooksAlongPath) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path / "bin" / "zip");  // a folder is no program
  std::filesystem::create_directories(folder.path / "other");
  folder.Write("other/zip", "#!/bin/sh\n");
  std::filesystem::permissions(folder.path / "other/zip", std::filesystem::perms::owner_all);
  folder.Write("other/plain", "not executable\n");
  const std::string old_path = std::getenv("PATH");
  const std::string bin = (folder.path / "bin").string();
  const std::string other = (folder.path / "other").string();
  setenv("PATH", (bin + ":" + other).c_str(), 1);
  EXPECT_EQ(other + "/zip", FindProgram("zip"));
  EXPECT_EQ("", FindProgram("plain"));
  EXPECT_EQ("", FindProgram("nothing"));
  EXPECT_EQ(other + "/zip", FindProgram(other + "/zip"));
  EXPECT_EQ("", FindProgram(bin + "/zip"));
  EXPECT_EQ("", FindProgram(""));
  setenv("PATH", ("other:" + bin).c_str(), 1);  // relative, from the current folder
  EXPECT_EQ("other/zip", FindProgram("zip"));
  setenv("PATH", old_path.c_str(), 1);
}

// What the archiver's children keep open is not waited for.
TEST(Spawn, ReturnsWhenTheArchiverEndsThoughItsChildKeepsThePipe) {
  TempFolder folder;
  const std::string pid_file = (folder.path / "pid").string();
  KeptWords words;
  const ArchiverDone done =
      RunShell("sleep 30 & echo $! >'" + pid_file + "'; echo started >&2", words);
  EXPECT_EQ(0, done.status);
  EXPECT_EQ("started", done.last_words);
  const int child = std::atoi(Read(pid_file).c_str());
  ASSERT_GT(child, 0);
  kill(child, SIGKILL);
}

// Several runners in several threads: each archiver's words are its own,
// and no archiver holds another's pipe.
TEST(Spawn, RunnersInThreadsKeepTheirWordsApart) {
  constexpr int kThreads = 8;
  std::vector<KeptWords> words(kThreads);
  std::vector<ArchiverDone> done(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &words, &done] {
      for (int round = 0; round < 5; ++round) {
        done[i] = RunShell("echo thread-" + std::to_string(i) + " >&2; exec ls /proc/self/fd", words[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(0, done[i].status);
    const Words own = OwnDescriptors(words[i].lines);
    ASSERT_EQ(5u * 5, own.size()) << testing::PrintToString(words[i].lines);
    for (std::size_t round = 0; round < 5; ++round) {
      EXPECT_EQ((Words{"thread-" + std::to_string(i), "0", "1", "2"}),
                Words(own.begin() + 5 * round, own.begin() + 5 * round + 4))
          << "the words and descriptors of thread " << i << "'s archivers";
    }
  }
}

// An ending signal that comes while an archiver runs is passed on as
// SIGTERM; one that ignores it is killed; none is started afterwards.
TEST(SpawnDeathTest, AnEndingSignalIsPassedOnAsSigterm) {
  struct Case {
    const char* script;
    int status;
  };
  const Case cases[] = {
      {"kill -HUP $PPID; exec sleep 30", 128 + SIGTERM},
      {"trap 'echo cleaned up >&2; exit 9' TERM; kill -INT $PPID; while :; do :; done", 9},
      {"trap '' TERM; kill -TERM $PPID; exec sleep 60", 128 + SIGKILL},  // long past the kill
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          // Not ignored, as a background job's would be.
          for (int sig : {SIGINT, SIGHUP, SIGTERM}) signal(sig, SIG_DFL);
          CatchEndingSignals();
          KeptWords words;
          SpawnRunner runner(words);
          const ArchiverDone done = runner.Run({{"sh", "-c", c.script}, "", ""});
          if (done.status != c.status) std::_Exit(10 + done.status % 100);
          if (done.signal == 0 || done.signal != CaughtEndingSignal()) std::_Exit(2);
          const ArchiverDone later = runner.Run({{"sh", "-c", "echo ran"}, "", ""});
          if (!words.lines.empty() && words.lines.back() == "ran") std::_Exit(3);
          std::_Exit(later.signal == CaughtEndingSignal() ? 0 : 4);
        },
        testing::ExitedWithCode(0), "")
        << c.script;
  }
}

// A standard error whose reader has gone costs the words only: no SIGPIPE
// reaches the ending flag (it would end the archivers mid-deletion), and
// one sent from outside still does.
TEST(SpawnDeathTest, AClosedStandardErrorEndsNothing) {
  EXPECT_EXIT(
      {
        signal(SIGPIPE, SIG_DFL);
        CatchEndingSignals();
        int fds[2];
        if (pipe(fds) != 0 || dup2(fds[1], STDERR_FILENO) < 0) std::_Exit(5);
        close(fds[0]);
        std::thread writer([] {
          if (WriteStandardError("zip warning: lost\n")) std::_Exit(2);
        });
        writer.join();
        if (WriteStandardError("again\n")) std::_Exit(2);
        if (CaughtEndingSignal() != 0) std::_Exit(3);
        kill(getpid(), SIGPIPE);
        std::_Exit(CaughtEndingSignal() == SIGPIPE ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
