// What the terminal's own description says it can do.
#pragma once

struct TerminalTraits {
  bool places_cursor = true;  // cursor addressing (cup)
  bool bce = true;            // an erase fills with the background colour
  // The VT100 line-drawing set as G0 (smacs ESC ( 0, rmacs ESC ( B), its
  // box letters standing for themselves in acsc.
  bool line_drawing = false;
};

// The traits of terminal type term from the system's terminfo database;
// without an entry for it (or without a type), what an ANSI terminal can do.
TerminalTraits LookUpTerminal(const char* term);
