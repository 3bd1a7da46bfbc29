// The host's terminal as the console's mirror, keyboard and tone.
#pragma once

#include <string>

#include "console/console.h"

// Takes the controlling terminal: raw mode, no echo, hidden cursor, signal
// handlers, and asks where its cursor stands without waiting for the
// answer. Started in the background, it first waits to be in the
// foreground. Returns false, touching nothing, when standard input or output
// is not a terminal or the terminal cannot place its cursor. From then on
// the suspend key and SIGTSTP give the terminal back and stop the program;
// continued, it takes the terminal again and repaints the screen.
bool StartTerminal(Screen& screen);

// Why StartTerminal returned false, for one line on standard error.
std::string TerminalRefusal();

// Writes out the screen and puts the terminal back as it was at start, with
// the cursor shown at the print position. Safe to call twice.
void EndTerminal(Screen& screen);

// The real terminal as the console's host; valid after StartTerminal.
Host& TerminalHost();
