/*
 * Checks the wording of faults in two ways: from made-up numbers and places, with small functions
 * standing in for the environment, and from faults that LoadSettings and RemoveOldFiles really
 * throw. The real ones are worded with the process's own environment, so the last test changes the
 * temporary folder's variable and must put it back before it ends. Another test goes through
 * kEveryPlace to see that no place lacks an activity.
 */
#include "app/fault_words.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "environment.h"
#include "app/settings.h"
#include "console/console.h"
#include "fault/places.h"
#include "fake_console.h"
#include "fake_host.h"
#include "screen/screen.h"
#include "system/files.h"
#include "system/tempfile.h"
#include "temp_folder.h"
#include "update/update.h"

namespace {

// The temporary folder's variable (TMPDIR, TMP on Windows) and COMSPEC
// set, nothing else.
const char* BothSet(const char* name) {
  // What counts is that the values are not empty; they need not match the fault's detail. The row
  // with "/ro" gets the variable's name as well.
  if (std::strcmp(name, kTempFolderVariable) == 0) return "/nonexistent";
  if (std::strcmp(name, "COMSPEC") == 0) return "/no/COMMAND.COM";
  return nullptr;
}
const char* NoneSet(const char*) { return nullptr; }
// Set but empty, unlike NoneSet's nullptr: this reaches the check of the first character in Named,
// and the expected line is the same as for an unset variable.
const char* BothEmpty(const char*) { return ""; }

}  // namespace

TEST(FaultWords, EachPlaceSaysWhatTheProgramWasDoing) {
  // Plain fields rather than a Fault: GCC 12 at -O3 takes the strings of a
  // table of Faults for uninitialized.
  struct Where {
    int number;
    int place;
    // Empty in rows that name no file or folder, which sends words with "%s" to the general form.
    const char* detail = "";
  };
  struct Case {
    Where fault;
    Environment environment;
    std::string line;
  };
  // Built from the constant because the variable's name differs between platforms.
  const std::string tmp = std::string(" (") + kTempFolderVariable + ")";
  // Places are written as bare numbers, so renumbering them in fault/places.h can make rows fail
  // even where the words are unchanged.
  const Case cases[] = {
      // The settings file.
      {{62, 302}, BothSet, "vantry-update: error 62: VANTRY.DEF has fewer than five fields"},
      {{62, 306}, BothSet, "vantry-update: error 62: VANTRY.DEF has fewer than five fields"},
      {{15, 304}, BothSet,
       "vantry-update: error 15: VANTRY.DEF has a field longer than 32,750 characters"},
      {{75, 301, "vantry.def"}, BothSet,
       "vantry-update: error 75: path/file access error: vantry.def while opening the settings file"},
      {{57, 303}, BothSet, "vantry-update: error 57: device I/O error while reading VANTRY.DEF"},
      // The listing file's folder, named by the variable or not.
      {{76, 403, "/nonexistent"}, BothSet, "vantry-update: error 76: no such folder: /nonexistent" + tmp},
      {{76, 403, "/tmp"}, NoneSet, "vantry-update: error 76: no such folder: /tmp"},
      {{76, 403, "/tmp"}, BothEmpty, "vantry-update: error 76: no such folder: /tmp"},
      {{76, 403}, BothSet, "vantry-update: error 76: path not found while creating the listing file"},
      {{75, 403, "/ro"}, BothSet,
       "vantry-update: error 75: path/file access error: /ro" + tmp + " while creating the listing file"},
      // The interpreter, named by COMSPEC or not.
      {{53, 404, "/no/COMMAND.COM"}, BothSet,
       "vantry-update: error 53: no such command interpreter: /no/COMMAND.COM (COMSPEC)"},
      {{53, 408, "/bin/sh"}, NoneSet, "vantry-update: error 53: no such command interpreter: /bin/sh"},
      {{70, 407, "/bin/sh"}, NoneSet,
       "vantry-update: error 70: permission denied: /bin/sh while deleting the old members"},
      {{7, 404}, BothSet, "vantry-update: error 7: out of memory while listing the archive"},
      // The listing and the commands.
      {{53, 405, "/tmp/vantry-0123abcd.lst"}, BothSet,
       "vantry-update: error 53: file not found: /tmp/vantry-0123abcd.lst while opening the archive's listing"},
      {{15, 406}, BothSet,
       "vantry-update: error 15: the archive's listing has a field longer than 32,750 characters"},
      {{57, 406}, BothSet, "vantry-update: error 57: device I/O error while reading the archive's listing"},
      {{15, 401}, BothSet, "vantry-update: error 15: the archiver's command is longer than 32,750 characters"},
      {{15, 402}, BothSet, "vantry-update: error 15: the archiver's command is longer than 32,750 characters"},
      {{64, 401, "A\"B.BRC"}, BothSet,
       "vantry-update: error 64: the archive A\"B.BRC cannot be handed to the archiver as it is: its "
       "name holds a double quote or a character the ANSI code page lacks"},
      // The screen, and places without an activity.
      {{5, 207}, BothSet, "vantry-update: error 5: illegal function call while drawing the screen"},
      {{7, 1}, BothSet, "vantry-update: error 7: out of memory"},
      {{99, 999}, BothSet, "vantry-update: error 99: unknown error"},
  };
  for (const Case& c : cases) {
    const Fault fault{c.fault.number, c.fault.place, c.fault.detail};
    // The number and place identify the row in a failure, since several rows share a number.
    EXPECT_EQ(c.line, FaultInWords(fault, c.environment)) << fault.number << " at " << fault.place;
  }
}

TEST(FaultWords, EveryPlaceHasItsWords) {
  for (const Place place : kEveryPlace) {
    // kDeviceIoError has no saying of its own, so the line takes the general form, where " while "
    // appears only if an activity covers the place. A new place in kEveryPlace without a row in
    // kActivities fails here.
    const std::string line = FaultInWords({kDeviceIoError, place}, NoneSet);
    EXPECT_NE(std::string::npos, line.find(" while ")) << line << " at " << place;
  }
}

// The places the program really fails at, in the words above.
TEST(FaultWords, FourFieldSettingsFile) {
  TempFolder folder;
  // Four lines where five fields are wanted, so reading runs past the end of the file.
  folder.Write("VANTRY.DEF", "Brevanta\nzip -A\nC:\\BREVANTA\n80\n");
  try {
    LoadSettings();
    // Leaving the test at once is fine here, as there is nothing to restore by hand.
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    // These words hold no "%s", so the real environment cannot alter the line.
    EXPECT_EQ("vantry-update: error 62: VANTRY.DEF has fewer than five fields", FaultInWords(fault));
  }
}

TEST(FaultWords, MissingTemporaryFolder) {
  TempFolder folder;
  folder.Write("book.brc", "archive");
  FakeHost host;
  ResetConsole(host);
  ProgramName = "Vantry Update";
  ProgramVersion = "Ver 8.00a";
  // The folder is named but not created, which is what makes the listing file fail.
  const std::string missing = (folder.path / "missing").string();
  const char* was = std::getenv(kTempFolderVariable);
  // A copy, because setenv may invalidate the text getenv pointed to. From here on the pointer
  // itself tells only whether the variable was set.
  const std::string before = was != nullptr ? was : "";
  setenv(kTempFolderVariable, missing.c_str(), 1);
  // The input is queued before RemoveOldFiles is called: three answers, each ended by a carriage
  // return, then one more key.
  host.Type("book\r-d\r-v\r");
  host.Key("x");
  NoCommands runner;
  try {
    RemoveOldFiles("zip -A", runner);
    // Not FAIL, which would return from the test and leave the changed variable to the tests that
    // follow.
    ADD_FAILURE() << "no fault";
  } catch (const Fault& fault) {
    // Windows names the folder as GetTempPath gives it, with a backslash.
    const std::string shown = kFolderSeparator == '/' ? missing : missing + "\\";
    // Worded while the variable still names the missing folder; restoring it earlier could lose
    // the name in parentheses, as it is looked up during this call.
    EXPECT_EQ("vantry-update: error 76: no such folder: " + shown + " (" + kTempFolderVariable + ")",
              FaultInWords(fault));
  }
  // A variable that was unset is removed again rather than set to "", so that later tests find the
  // environment as it was.
  if (was != nullptr) {
    setenv(kTempFolderVariable, before.c_str(), 1);
  } else {
    unsetenv(kTempFolderVariable);
  }
}
