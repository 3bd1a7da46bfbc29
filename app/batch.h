// Many archives in one command: the front end for scripts. It needs no
// terminal, never draws a screen, and reports one line per archive on
// standard output; the archivers' own messages go to standard error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "system/command.h"

// The options of a batch run as given on the command line.
struct BatchOptions {
  std::string archiver;                      // --archiver; "" for VANTRY.DEF's
  std::optional<std::string> list_switch;    // --list-switch
  std::optional<std::string> delete_switch;  // --delete-switch
  bool dry_run = false;                      // --dry-run: list and scan only
  bool yes = false;                          // --yes: delete without new members
  std::vector<std::string> archives;         // files and folders, as given
};

enum class Invocation { kInteractive, kBatch, kHelp, kVersion, kUsageError };

struct CommandLine {
  Invocation invocation = Invocation::kInteractive;
  BatchOptions options;  // for kBatch
  std::string error;     // for kUsageError: what is wrong, in a few words
};

// Reads the arguments that follow the program's name. None at all is the
// interactive program; --help and --version answer at once.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What a batch run does to every archive.
struct BatchJob {
  std::string archiver;
  std::string list_switch;
  std::string delete_switch;
  bool dry_run = false;
  bool yes = false;
};

// The job for the options and the archiver (the options' own, else
// settings_archiver): the switches given, else the ones known for that
// archiver (zip; 7z, 7za, 7zz, 7zr; PKZIP). false with error set when an
// archiver without known switches is not given both.
bool MakeJob(const BatchOptions& options, const std::string& settings_archiver, BatchJob& job,
             std::string& error);

// The archives the arguments name: a file as given, a folder as every
// *.BRC directly inside it (any case, regular files only) in name order.
// false with error set for a missing path, a folder without archives, or
// anything else that is neither.
bool ExpandArchives(const std::vector<std::string>& arguments, std::vector<std::string>& archives,
                    std::string& error);

enum class Outcome { kDeleted, kWouldDelete, kSkipped, kFailed, kInterrupted };

// The report word of an outcome: "deleted", "would-delete", ...
const char* OutcomeWord(Outcome outcome);

struct ArchiveResult {
  std::string path;    // as given or found in a folder
  Outcome outcome = Outcome::kFailed;
  std::string detail;  // "new members: deleted old members", "listing failed: exit 9"
  int signal = 0;      // for kInterrupted: the signal that asked the program to end
};

// Lists one archive, scans the listing and has the old members deleted as
// the job says. A failing command or a fault is a kFailed result; a signal
// that asks the program to end is kInterrupted.
ArchiveResult UpdateArchive(const BatchJob& job, const std::string& path, CommandRunner& runner);

// An archive's report line: path, outcome and detail separated by tabs,
// "\", tabs, line ends and other control bytes escaped in path and detail
// (a detail may name a file), and a line feed at the end.
std::string ReportLine(const ArchiveResult& result);

// The last line of the report: an empty first field, "summary", and the
// counts ("3 archives: 1 deleted, 0 would-delete, 1 skipped, 1 failed");
// archives named but never started are counted as not started.
std::string SummaryLine(const std::vector<ArchiveResult>& results, std::size_t archives_named);

// The progress line for the index-th (from 1) of total archives, at most
// 79 bytes: "[12/240] shelf/BOOK.BRC", a long path cut at the front.
std::string ProgressLine(std::size_t index, std::size_t total, const std::string& path);

// Runs the batch for the options: checks them and every archive first
// (a usage error is reported on standard error with status 2 before
// anything runs), then updates each archive in turn. Returns the exit
// status: 0 when no archive failed, 1 when any did. ending_signal is set
// when a signal stopped the run; the caller then ends by it.
int RunBatch(const BatchOptions& options, int& ending_signal);

// Reports a usage error on standard error, with a pointer to --help, and
// returns the exit status for it, 2.
int UsageError(const std::string& error);

// What a crash or a second ending signal leaves no time for: the running
// command ended, the listing removed. Async-signal-safe.
void CleanUpFromSignal();
