// The program's command line: none at all is the interactive program,
// anything else batch mode, --help or --version.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The options of a batch run as given on the command line.
struct BatchOptions {
  std::string archiver;                      // --archiver; "" for VANTRY.DEF's
                                             // ("zip,7z": one per format)
  std::optional<std::string> list_switch;    // --list-switch
  std::optional<std::string> delete_switch;  // --delete-switch
  bool dry_run = false;                      // --dry-run: list and scan only
  bool yes = false;                          // --yes: delete without new members
  bool field_rule = false;                   // --field-rule: "BRE" in a field, for others
  int jobs = 1;                              // --jobs: archives at once
  std::optional<std::string> files_from;     // --files-from: "-" standard input
  bool null_separated = false;               // --null: its paths end in NUL
  bool recursive = false;                    // --recursive: folders and below
  bool quiet = false;                        // --quiet: no archivers' words
  bool backup = false;                       // --backup: NAME.BRC + suffix
  std::string suffix = "~";                  // --suffix
  bool json = false;                         // --json: the report as JSON lines
  std::optional<std::string> from_report;    // --from-report: a report's paths
  bool only_failed = false;                  // --only-failed: its failed lines only
  bool restore = false;                      // --restore: backups put back
  std::vector<std::string> archives;         // files and folders, as given
};

enum class Invocation { kInteractive, kBatch, kHelp, kVersion, kUsageError };

struct CommandLine {
  Invocation invocation = Invocation::kInteractive;
  BatchOptions options;  // for kBatch
  std::string error;     // for kUsageError: what is wrong, in a few words
};

// Reads the arguments that follow the program's name. None at all is the
// interactive program; --help and --version answer at once. Long options
// take a value as the next argument or after "="; short ones may share an
// argument ("-ny"), a value then following the letter ("-j4"). "--" ends
// the options; "-" alone is an archive's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What --help prints.
extern const char kUsage[];

// Reports a usage error on standard error, control characters escaped as
// in the report, with a pointer to --help, and returns the exit status for
// it, 2.
int UsageError(const std::string& error);
