// The frame of every screen: the title box at the top, the prompt on row 24.
#pragma once

#include <string>
#include <string_view>

// Set once at start; every title box shows them.
extern std::string ProgramName;
extern std::string ProgramVersion;

// The limit that turns PromptLine into "press any key".
constexpr int kAnyKey = 255;

// Clears the screen and draws the three-row box with the name, the title in
// the middle and the version; the print position ends at row 4, column 1.
void ShowTitleBox(std::string_view title);

// Shows the prompt and a mask of limit "/" on row 24 and reads a line of at
// most limit characters, ended by Enter. With kAnyKey it waits for one key
// and returns Escape as "\x1b", any other key as "".
std::string PromptLine(std::string_view prompt, int limit);
