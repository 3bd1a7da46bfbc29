// Every signal handler of the program, the flags they set and the wake-up
// they give: one owner, so that the terminal, the command runners and the
// batch read the same flags. A library of its own beneath the terminal and
// system/. The platform's own pieces are in signals_posix.h and
// signals_win32.h.
#pragma once

#include <string>

// What a crash or a second ending signal leaves no time for (the running
// command ended, the listing removed), registered once by main. Called
// from a signal handler: must be async-signal-safe.
void SetSignalCleanup(void (*cleanup)());

// The same for the terminal, which gives itself back: registered by it.
void SetTerminalRestore(void (*restore)());

// For a program without a screen: Ctrl+C and every signal that would end
// the program by default but a crash (SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
// SIGUSR1, SIGALRM, SIGXCPU ...) are caught into the ending flag, so that
// the work in hand can stop in order. A signal that was ignored at start
// stays ignored (nohup, a background job). A second ending signal, and a
// crash, run the clean-up and end the program at once.
void CatchEndingSignals();

// Makes the wake-up the terminal waits on beside its input (a pipe, an
// event). False when the system gives none.
bool OpenSignalWake();

// For the terminal: the ending signals as above, but Ctrl+C is a break
// (TakeInterrupt), and resizes and job control are caught too. The flags
// start cleared. The terminal's restore runs before the clean-up.
void CatchTerminalSignals();

// Puts back what CatchTerminalSignals found (where the platform can).
void ReleaseTerminalSignals();

// The first ending signal caught, or 0. On POSIX a terminal that went
// away (NoteHangUp) counts as SIGHUP.
int CaughtEndingSignal();

// True once after each Ctrl+C (or Ctrl+Break) caught as a break.
bool TakeInterrupt();

// Ends the program by the signal itself, so that its caller sees what
// ended it; returns only for a signal whose default action would not end
// it quietly (SIGQUIT leaves a core dump), after which the caller exits.
// Never leaves a core dump.
void DieOfSignal(int signal_number);

// "SIGINT", "SIGTERM", "SIGUSR1", ...: every signal by its name.
std::string SignalName(int signal_number);
