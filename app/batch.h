// Many archives in one command: the front end for scripts. It needs no
// terminal, never draws a screen, and reports one line per archive on
// standard output; the archivers' own messages go to standard error.
#pragma once

#include <string>
#include <vector>

#include "app/archive_paths.h"
#include "app/command_line.h"
#include "app/report.h"
#include "system/archiver_runner.h"
#include "update/members.h"

// What a batch run does to every archive.
struct BatchJob {
  std::string archiver;
  std::string list_switch;
  std::string delete_switch;
  bool dry_run = false;
  bool yes = false;
  bool backup = false;
  std::string suffix = "~";
  // The layout the list switch gives, where it is one of zip's or
  // 7-Zip's; their listings are read as names whatever the switch.
  ListingLayout layout = ListingLayout::kFields;
  // For any other archiver: decide by the field rule and "*.BRF"
  // (--field-rule), else skip its archives.
  bool field_rule = false;
  // Info-ZIP zip with its own -sf and -d: an archive whose directory reads
  // whole and clean is decided and checked from it, with no listing run.
  bool directory_decides = false;
};

// The job for the options and the archiver (the options' own, else
// settings_archiver): the switches given, else the ones known for that
// archiver (zip; 7z, 7za, 7zz, 7zr; PKZIP). false with error set when an
// archiver without known switches is not given both.
bool MakeJob(const BatchOptions& options, const std::string& settings_archiver, BatchJob& job,
             std::string& error);

// Lists one archive and decides from its listing. For zip and 7-Zip the
// names decide, from the listing in one of the archiver's layouts (7-Zip
// in UTF-8), confirmed by the program's own 7-Zip table where the listing
// checks nothing itself (l -slt) and by a zip archive's directory where it
// can be read; exactly the old members are deleted, by name, once it is
// known that the deletion takes nothing else, and the archive is listed
// again to see that they, and only they, are gone; with directory_decides
// a clean zip directory stands for both listings. Any other archiver
// decides by the field rule only with field_rule, else is skipped. An archiver
// that fails or cannot be started, a deletion that did not do what it was
// asked, and a fault are a kFailed result; a signal that asks the program
// to end is kInterrupted, and nothing is run after it.
ArchiveResult UpdateArchive(const BatchJob& job, const std::string& path, ArchiverRunner& runner);

// The archives the options name: on the command line, in --files-from's
// list and in --from-report's report, in that order. false with error set
// (for a usage error) when a list or report cannot be read.
bool NamedArchives(const BatchOptions& options, ArchiveList& archives, std::string& error);

// Runs the batch for the options: checks them, VANTRY.DEF and the
// archiver first (a usage error is reported on standard error with status
// 2 before anything runs), then updates each archive in turn, reporting
// as it goes. Returns the exit status: 0 when no archive failed and the
// report was written, else 1. ending_signal is set when a signal stopped
// the run; the caller then ends by it.
int RunBatch(const BatchOptions& options, int& ending_signal);
