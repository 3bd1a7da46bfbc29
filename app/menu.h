// The main menu: the program's only loop.
#pragma once

#include <string_view>

#include "system/command.h"

enum class MenuAction { kUpdate, kLeave, kAgain };

// What a selection typed at the menu asks for.
MenuAction MenuChoice(std::string_view selection);

// Clears the screen and draws the title box and the two entries.
void ShowMenu();

// Sets the name and version, loads the settings and shows the menu until
// the user leaves; then the empty title box stays on the screen. The
// archiver's commands go to runner.
void RunProgram(CommandRunner& runner);
