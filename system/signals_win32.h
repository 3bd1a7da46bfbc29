// The Windows side of the signals: console events stand in for them.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "system/signals.h"

// A closed console, a log-off and a shut-down end the program as a hang-up
// does elsewhere, and are reported as that signal's number.
inline constexpr int kHangUp = 1;

// Set by the handler: the terminal's waits return.
HANDLE SignalWakeEvent();

// A Ctrl+C or Ctrl+Break seen some other way than by the handler (a
// command that died of one): a break to the terminal, as the handler's.
void NoteInterrupt();

// The console is given back and what the program made is gone: a close
// request waiting for it may now let Windows end the process.
void NoteCleanedUp();
