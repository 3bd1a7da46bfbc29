// vantry-update: removes the previous generation's members from an archive.

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/fault_words.h"
#include "app/menu.h"
#include "app/version.h"
#include "console/console.h"
#include "console/terminal.h"
#include "system/archive_lock.h"
#include "system/command.h"
#include "system/files.h"
#include "system/shelf.h"
#include "system/signals.h"
#include "system/spawn.h"
#include "system/tempfile.h"

namespace {

// What a crash or a second ending signal leaves no time for, in either
// front end: the running commands and archivers ended, the listings and
// the archives' locks removed. Async-signal-safe.
void CleanUpFromSignal() {
  EndCommandFromSignal();
  EndArchiversFromSignal();
  RemoveListingFileFromSignal();
  ReleaseArchiveLocksFromSignal();
}

// The terminal handed to the archiver's commands and taken back.
class ConsoleHandover : public CommandConsole {
 public:
  void Release() override { ReleaseConsole(); }
  void Reclaim() override { ReclaimConsole(); }
};

// Many archives from the command line, no terminal needed.
int Batch(const BatchOptions& options) {
  OpenMissingStandardFiles();
  int signal_number = 0;
  int status = 1;
  try {
    status = RunBatch(options, signal_number);
  } catch (const std::bad_alloc&) {
    RemoveListingFile();
    std::fputs("vantry-update: out of memory\n", stderr);
    return 1;
  }
  if (signal_number != 0) {
    DieOfSignal(signal_number);
    return 128 + signal_number;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SetSignalCleanup(&CleanUpFromSignal);
  const CommandLine line = ParseCommandLine(ProgramArguments(argc, argv));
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
  if (!StartTerminal(screen)) {
    const std::string refusal = TerminalRefusal();
    std::fprintf(stderr, "vantry-update: %s\n", refusal.c_str());
    // Without a terminal (or console) at all: the front end that needs none.
    if (refusal.starts_with("needs a "))
      std::fputs("Without one, name the archives: vantry-update --archiver zip ARCHIVE...\n"
                 "(batch mode; see vantry-update --help)\n",
                 stderr);
    return 1;
  }
  SetHost(&TerminalHost());

  ConsoleHandover console;
  ShellRunner runner(console);
  int status = 0;
  int signal_number = 0;
  std::optional<Fault> failed;
  try {
    try {
      RunProgram(runner);
    } catch (const Fault& fault) {
      try {
        failed = fault;
      } catch (const std::bad_alloc&) {
        failed = Fault{fault.number, fault.place};  // the report stays whole
      }
      FatalError(fault.number, fault.place);
    } catch (const std::bad_alloc&) {
      failed = Fault{kOutOfMemory, 1};
      FatalError(kOutOfMemory, 1);
    }
  } catch (const ProgramEnd& end) {
    status = end.status;
    signal_number = end.signal;
  }
  RemoveListingFile();
  EndTerminal(screen);
  // The screen keeps the report as it was; the words go below it, once the
  // terminal is itself again.
  if (failed) {
    try {
      WriteText(stderr, Utf8FromName(FaultInWords(*failed) + "\n"));
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "vantry-update: error %d: %s\n", failed->number, ErrorMeaning(failed->number));
    }
  }
  // Die of the signal itself, so the caller sees what ended the program.
  if (signal_number != 0) DieOfSignal(signal_number);
  return status;
}
