// vantry-update: removes the previous generation's members from an archive.

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/fault_words.h"
#include "app/menu.h"
#include "app/version.h"
#include "console/console.h"
#include "console/terminal.h"
#include "system/command.h"
#include "system/signals.h"
#include "system/tempfile.h"

namespace {

// One literal, written with fputs and not as a printf format, so the percent signs around COMSPEC
// print as they stand. Doubled backslashes print as one.
const char kUsage[] =
    "Usage: vantry-update\n"
    "       vantry-update [OPTION]... ARCHIVE...\n"
    "Removes the previous generation's members (*.BRF) from archives (*.BRC)\n"
    "with your archiver, after checking each listing for new members (names\n"
    "containing BRE). Without arguments it is the interactive program: it runs\n"
    "in a terminal and asks for one archive at a time.\n"
    "\n"
    "With ARCHIVEs it needs no terminal. An ARCHIVE is a file, or a folder\n"
    "meaning every *.BRC directly inside it (any case), in name order. An\n"
    "archive with new members loses its *.BRF members; one without is skipped.\n"
    "  --archiver WORD        the archiver (else the first word of the second\n"
    "                         field of VANTRY.DEF in the current folder, PKZIP\n"
    "                         without one)\n"
    "  --list-switch S        its switch that lists an archive\n"
    "  --delete-switch S      its switch that deletes members; without these\n"
    "                         two: zip -sf, -d; 7z, 7za, 7zz, 7zr l, d; PKZIP -v, -d\n"
    "  --dry-run              list and scan only; never delete\n"
    "  --yes                  delete also where no new member is seen\n"
    "  --help, --version      print this text or the version, and exit\n"
    "\n"
    "Report on standard output, one line per archive, fields separated by tabs:\n"
    "  PATH  OUTCOME  DETAIL\n"
    "OUTCOME is deleted, would-delete (--dry-run), skipped, failed (the\n"
    "archiver's exit status was not 0, or it could not be run) or interrupted;\n"
    "in PATH and DETAIL, backslashes, tabs, line ends and other control\n"
    "characters are escaped (\\\\ \\t \\n \\r \\xHH). Then one summary line with\n"
    "an empty PATH:\n"
    "  <TAB>summary<TAB>3 archives: 1 deleted, 0 would-delete, 1 skipped, 1 failed\n"
    "The archivers' own messages go to standard error, and so does a progress\n"
    "line when it is a terminal. Exit status: 0 when no archive failed, 1 when\n"
    "any did, 2 for a usage error (nothing is run then). Ctrl+C, SIGTERM or\n"
    "SIGHUP stop the archiver at work, start no further archive, and end the\n"
    "program by that signal after the summary.\n"
    "\n"
#ifdef _WIN32
    "Commands run through %COMSPEC%. See vantry-update.txt.\n";
#else
    "Commands run through $COMSPEC, else /bin/sh. See vantry-update(1).\n";
#endif

// The terminal handed to the archiver's commands and taken back.
class ConsoleHandover : public CommandConsole {
 public:
  void Release() override { ReleaseConsole(); }
  void Reclaim() override { ReclaimConsole(); }
  // The leading :: picks the free function; without it the name would find this method and call
  // itself without end.
  int EndingSignal() override { return ::EndingSignal(); }
};

// Many archives from the command line, no terminal needed.
int Batch(const BatchOptions& options) {
  // RunBatch reports a signal through this reference; 0 means that none ended the run.
  int signal_number = 0;
  int status = 1;
  try {
    status = RunBatch(options, signal_number);
  } catch (const std::bad_alloc&) {
    // The exception may have left RunBatch halfway through an archive, so its listing file is
    // removed here. The message is a fixed string, which needs no further memory for a
    // std::string.
    RemoveListingFile();
    std::fputs("vantry-update: out of memory\n", stderr);
    return 1;
  }
  if (signal_number != 0) {
    DieOfSignal(signal_number);
    // Reached only if DieOfSignal returns. The status then follows the shell's convention: signal
    // 15 gives 143.
    return 128 + signal_number;
  }
  return status;
}

}  // namespace

// Every invocation but the interactive one returns from inside the switch, before the terminal is
// touched. The interactive one runs on to the setup below, and its outcome is gathered in status,
// signal_number and failed, to be acted on once the terminal has been given back.
int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.invocation) {
    case Invocation::kVersion:
      std::printf("vantry-update (Vantry Update) Ver %s\n", kVersion);
      return 0;
    case Invocation::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case Invocation::kUsageError:
      return UsageError(line.error);
    case Invocation::kBatch:
      return Batch(line.options);
    case Invocation::kInteractive:
      break;
  }

  Screen& screen = TheScreen();
  // On refusal there is no terminal to end and no listing file yet, so returning at once skips the
  // cleanup at the bottom.
  if (!StartTerminal(screen)) {
    std::fprintf(stderr, "vantry-update: %s\n", TerminalRefusal().c_str());
    return 1;
  }
  SetHost(&TerminalHost());
  SetExitCleanup(&CleanUpFromSignal);

  // Declared before the runner that is given it, so that it is destroyed after it.
  ConsoleHandover console;
  ShellRunner runner(console);
  int status = 0;
  int signal_number = 0;
  // Kept outside the try blocks because the caught exception is gone by the time the words are
  // printed.
  std::optional<Fault> failed;
  // Two levels are needed: a ProgramEnd thrown inside one of the inner handlers is not seen by its
  // sibling handlers, only by the outer try. One thrown by RunProgram itself passes through to the
  // same place.
  try {
    try {
      RunProgram(runner);
    } catch (const Fault& fault) {
      try {
        // Copying the fault copies its detail string, which can itself run out of memory. The
        // substitute below drops the detail, so error 76 at 403 then reads "path not found while
        // creating the listing file".
        failed = fault;
      } catch (const std::bad_alloc&) {
        failed = Fault{fault.number, fault.place};  // the report stays whole
      }
      FatalError(fault.number, fault.place);
    } catch (const std::bad_alloc&) {
      // Place 1 belongs to no activity, so the line gives the meaning alone and does not claim
      // what was being done.
      failed = Fault{kOutOfMemory, 1};
      FatalError(kOutOfMemory, 1);
    }
  } catch (const ProgramEnd& end) {
    status = end.status;
    signal_number = end.signal;
  }
  // Done before any signal is raised again, since nothing after DieOfSignal can be counted on to
  // run.
  RemoveListingFile();
  EndTerminal(screen);
  // The screen keeps the report as it was; the words go below it, once the
  // terminal is itself again.
  if (failed) {
    try {
      std::fprintf(stderr, "%s\n", FaultInWords(*failed).c_str());
    } catch (const std::bad_alloc&) {
      // Building the full words needs memory; this fallback formats straight to the stream and
      // gives up the file name and the activity.
      std::fprintf(stderr, "vantry-update: error %d: %s\n", failed->number, ErrorMeaning(failed->number));
    }
  }
  // Die of the signal itself, so the caller sees what ended the program.
  if (signal_number != 0) DieOfSignal(signal_number);
  return status;
}
