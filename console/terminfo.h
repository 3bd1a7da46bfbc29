// What the terminal's own description says it can do.
#pragma once

struct TerminalTraits {
  bool places_cursor = true;  // cursor addressing (cup)
  bool bce = true;            // an erase fills with the background colour
};

// The traits of terminal type term from the system's terminfo database;
// without an entry for it (or without a type), what an ANSI terminal can do.
TerminalTraits LookUpTerminal(const char* term);
