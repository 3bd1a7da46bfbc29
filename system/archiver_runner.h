// How batch mode has its archiver run: an argument vector, never a command
// line, so that nothing in a name or a switch is read by a shell.
#pragma once

#include <string>
#include <vector>

struct ArchiverCall {
  // argv[0] is the archiver, looked up on PATH as a shell would.
  std::vector<std::string> argv;
  // "": the archiver's standard output is its words, as its standard error
  // is; else its standard output goes to this file (the listing).
  std::string output_path;
  // "": the archiver's standard input is the null device; else this file
  // (the names for zip -@).
  std::string input_path;
};

struct ArchiverDone {
  // The exit status; 128 + the signal that killed it; -1 when it could not
  // be started (error says why).
  int status = 0;
  // The signal (SIGINT, SIGTERM, SIGHUP ...) that asked the program to end
  // while the archiver ran, or 0; the archiver was told to end too.
  int signal = 0;
  // The archiver's last non-empty line of words, for a failure's detail.
  std::string last_words;
  std::string error;
};

class ArchiverRunner {
 public:
  virtual ~ArchiverRunner() = default;
  virtual ArchiverDone Run(const ArchiverCall& call) = 0;
};
