// The host's terminal as the console's mirror, keyboard and tone.
#pragma once

#include "console/console.h"

// Takes the controlling terminal: raw mode, no echo, hidden cursor, signal
// handlers. Sets the screen's print position from the terminal's cursor.
// Returns false, touching nothing, when standard input or output is not a
// terminal.
bool StartTerminal(Screen& screen);

// Writes out the screen and puts the terminal back as it was at start, with
// the cursor shown at the print position. Safe to call twice.
void EndTerminal(Screen& screen);

// The real terminal as the console's host; valid after StartTerminal.
Host& TerminalHost();

// The SIGTERM, SIGHUP or SIGQUIT that has asked the program to end, or 0.
int TerminatingSignal();

// Called, from a signal handler too, when the program dies of a crash
// signal or a terminating signal: must be async-signal-safe.
void SetExitCleanup(void (*cleanup)());
