// vantry-update: removes the previous generation's members from an archive.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "app/fault_words.h"
#include "app/menu.h"
#include "app/version.h"
#include "console/console.h"
#include "console/terminal.h"
#include "system/command.h"
#include "system/tempfile.h"

namespace {

const char kUsage[] =
    "Usage: vantry-update\n"
    "Removes the previous generation's members (*.BRF) from an archive (*.BRC)\n"
    "with your archiver, after checking its listing for new members (names\n"
    "containing BRE). Interactive: it runs in a terminal and takes no arguments.\n"
    "The archiver comes from the second field of VANTRY.DEF in the current\n"
#ifdef _WIN32
    "folder (PKZIP without one); commands run through %COMSPEC%.\n"
    "See vantry-update.txt.\n";
#else
    "folder (PKZIP without one); commands run through $COMSPEC, else /bin/sh.\n"
    "See vantry-update(1).\n";
#endif

// The terminal handed to the archiver's commands and taken back.
class ConsoleHandover : public CommandConsole {
 public:
  void Release() override { ReleaseConsole(); }
  void Reclaim() override { ReclaimConsole(); }
  int EndingSignal() override { return ::EndingSignal(); }
};

}  // namespace

int main(int argc, char** argv) {
  // The program takes no arguments; these two are what every command answers.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("vantry-update (Vantry Update) Ver %s\n", kVersion);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }

  Screen& screen = TheScreen();
  if (!StartTerminal(screen)) {
    std::fputs("vantry-update: needs a terminal on standard input and output\n", stderr);
    return 1;
  }
  SetHost(&TerminalHost());
  SetExitCleanup(&RemoveListingFileFromSignal);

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
      std::fprintf(stderr, "%s\n", FaultInWords(*failed).c_str());
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "vantry-update: error %d: %s\n", failed->number, ErrorMeaning(failed->number));
    }
  }
#ifdef SIGHUP  // Windows has no such signals: its console's ends are exit statuses
  if (signal_number == SIGTERM || signal_number == SIGHUP) {
    // Die of the signal itself, so the caller sees what ended the program.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
#else
  (void)signal_number;
#endif
  return status;
}
