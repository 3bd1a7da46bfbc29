// The Windows console's key events as the DOS codes PollKey returns. Used by
// console/terminal_win32.cc only; apart so that it can be tested without a
// console.
#pragma once

#include <string>

// One key record of ReadConsoleInputW, in plain types.
struct KeyEvent {
  bool down = true;
  unsigned short virtual_key = 0;
  unsigned short scan_code = 0;
  char16_t character = 0;       // the UTF-16 unit, 0 when none
  unsigned long modifiers = 0;  // dwControlKeyState
};

// The DOS codes of one key press: one byte for a character, 0 and the scan
// code for an extended key, kBreakKey for Ctrl+Break and Ctrl+C, "" for
// nothing (a release, a lone modifier, a character CP437 lacks).
std::string DecodeKeyEvent(const KeyEvent& key);
