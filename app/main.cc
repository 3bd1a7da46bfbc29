// vantry-update: removes the previous generation's members from an archive.

#include <cstdio>
#include <cstring>
#include <new>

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
    "folder (PKZIP without one); commands run through $COMSPEC, else /bin/sh.\n"
    "See vantry-update(1).\n";

// The terminal handed to the archiver's commands and taken back.
class ConsoleHandover : public CommandConsole {
 public:
  void Release() override { ReleaseConsole(); }
  void Reclaim() override { ReclaimConsole(); }
  int EndingSignal() override { return ::EndingSignal(); }
};

// What a crash or a second ending signal leaves no time for: async-signal-
// safe.
void CleanUpFromSignal() {
  EndCommandFromSignal();
  RemoveListingFileFromSignal();
}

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
  SetExitCleanup(&CleanUpFromSignal);

  ConsoleHandover console;
  ShellRunner runner(console);
  int status = 0;
  int signal_number = 0;
  try {
    try {
      RunProgram(runner);
    } catch (const Fault& fault) {
      FatalError(fault.number, fault.place);
    } catch (const std::bad_alloc&) {
      FatalError(kOutOfMemory, 1);
    }
  } catch (const ProgramEnd& end) {
    status = end.status;
    signal_number = end.signal;
  }
  RemoveListingFile();
  EndTerminal(screen);
  // Die of the signal itself, so the caller sees what ended the program.
  if (signal_number != 0) EndBySignal(signal_number);
  return status;
}
