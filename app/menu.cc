/*
 * Draws a two-entry menu, turns the typed selection into an action and runs the update until the
 * user leaves. Name, version and settings are in place before the first screen, and the loop is
 * left only by a break or an exception.
 */
#include "app/menu.h"

#include "app/settings.h"
#include "app/version.h"
#include "console/console.h"
#include "screen/screen.h"
#include "text/text.h"
#include "update/update.h"

MenuAction MenuChoice(std::string_view selection) {
  if (Upper(selection) == "EX") return MenuAction::kLeave;
  // Text after the number is ignored: "2x" leaves and "1a" updates, while "1.5" and "10" equal
  // neither and show the menu again.
  const double value = NumericValue(selection);
  if (value == 1) return MenuAction::kUpdate;
  if (value == 2) return MenuAction::kLeave;
  return MenuAction::kAgain;
}

void ShowMenu() {
  ShowTitleBox("Update");
  NewLine();
  NewLine();
  PrintText("   1.  Remove Brevanta v7.xx files from archive");
  NewLine();
  PrintText("   2.  Exit");
  NewLine();
}

void RunProgram(CommandRunner& runner) {
  ProgramName = "Vantry Update";
  ProgramVersion = std::string("Ver ") + kVersion;
  LoadSettings();
  for (;;) {
    ShowMenu();
    const std::string selection = PromptLine("Enter your selection: ", 2);
    const MenuAction action = MenuChoice(selection);
    if (action == MenuAction::kLeave) break;
    if (action == MenuAction::kUpdate) RemoveOldFiles(ArchiveCommand, runner);
  }
  ShowTitleBox("");
  // Ends by throwing ProgramEnd, which the caller must catch to get the exit status.
  EndProgram(0);
}
