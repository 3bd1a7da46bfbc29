// The POSIX side of the signals: the lists, the wake-up pipe, and what the
// terminal and the command runner need from the handlers.
#pragma once

#include <signal.h>

#include "system/signals.h"

// Every signal that would end the program by default, but for Ctrl+C's
// SIGINT (a key to the terminal, an ending to batch mode) and the crashes:
// each ends the program in order, as SIGTERM does, and it then dies of it.
inline constexpr int kEndingSignals[] = {
    SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
    SIGXCPU, SIGXFSZ, SIGSYS,  SIGTRAP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The signals of a crash: the terminal and the listing are put right and
// the program dies of it at once.
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// The terminal went away: the program ends as on SIGHUP.
void NoteHangUp();

// A Ctrl+C that reached the command holding the terminal: a break, as one
// the program caught itself.
void NoteInterrupt();

// The read end of the wake-up pipe: readable once a handler has run.
int SignalWakeFd();

// Empties the wake-up pipe.
void DrainSignalWake();

// Whether a SIGWINCH came since the last TakeResize; TakeResize clears it.
bool ResizePending();
bool TakeResize();

// True once after each SIGTSTP sent to the program.
bool TakeStop();

// True once after each SIGCONT.
bool TakeContinue();

// Whether SIGTTOU would stop the program: neither handled, ignored nor
// blocked.
bool BackgroundOutputStops();

// Stops the program as SIGTSTP does (its whole group with whole_group,
// else the program alone), whatever the handlers; returns once continued.
void StopProgram(bool whole_group);

// While a command runs: Ctrl+C is ignored when the command holds the
// terminal (it is the command's), and SIGCHLD and SIGTTOU are held back,
// SIGCHLD for sigtimedwait. EndCommandSignals puts both back.
void HoldSignalsForCommand(bool command_has_terminal);
void EndCommandSignals();

// In a child between fork and exec: every signal to its default action,
// none blocked. Async-signal-safe.
void ResetSignalsInChild();
