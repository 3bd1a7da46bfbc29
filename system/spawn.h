// Batch mode's archivers, started by the program itself from an argument
// vector: no shell ever reads a name, a switch or VANTRY.DEF. Each one runs
// detached from the terminal (a session of its own on POSIX, a hidden
// console on Windows), its input the null device, its words read from a
// pipe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "system/archiver_runner.h"

// The file a program's word names, as the archiver is started: a word with
// a folder in it is that file; else the first executable file of that name
// in the folders of PATH (on Windows, the word as given or with .com, .exe,
// .bat or .cmd, in the program's own folder, the current one and the
// system's folders before PATH's, as CreateProcessW looks). "" when there
// is none. Batch mode's check before anything runs is this same search.
std::string FindProgram(std::string_view word);

// Where an archiver's words go, a line at a time without its line end, as
// they come and from the thread that runs the archiver.
class WordsOut {
 public:
  virtual ~WordsOut() = default;
  virtual void Line(std::string_view line) = 0;
};

// How many archivers may run at once, in one process.
constexpr std::size_t kMostArchivers = 64;

// Runs one archiver at a time for the thread that owns it; several runners
// may run in several threads at once (up to kMostArchivers). Its standard
// output goes to the call's file or, like its standard error, to words;
// every line also counts for ArchiverDone::last_words. An ending signal
// caught meanwhile (CaughtEndingSignal) is passed on as SIGTERM (on Windows
// as a Ctrl+Break to the archiver's own process group; without a console
// of the program's to share, the archiver is ended at once); what is left
// of it 2 s later is killed. Nothing is started once one was caught.
class SpawnRunner : public ArchiverRunner {
 public:
  explicit SpawnRunner(WordsOut& words) : words_(words) {}
  ArchiverDone Run(const ArchiverCall& call) override;

 private:
  // Whether the call is not to be run (a signal caught meanwhile, no
  // archiver, one not found), done saying why; else program_ is its path.
  bool Refused(const ArchiverCall& call, ArchiverDone& done);

  WordsOut& words_;
  // The last word looked up, and what it named.
  std::string word_;
  std::string program_;
};

// Writes text to standard error, from any thread. A reader that has gone
// (2>&1 | head -1) only loses the words: no SIGPIPE, which would end the
// run with an archiver mid-deletion. false when not all was written.
bool WriteStandardError(std::string_view text);

// Tells every archiver still running to end (SIGTERM), or kills the ones
// told already; for signal and crash handlers (async-signal-safe), when the
// program cannot wait.
void EndArchiversFromSignal();
