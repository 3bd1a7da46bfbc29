// The signals that ask a program without a screen to end (Ctrl+C, SIGTERM,
// SIGHUP, SIGQUIT, and every other that ends a program by default but a
// crash: SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU ...): caught into a flag, so
// that the work in hand can stop in order. The interactive program has its
// own in the terminal layer.
#pragma once

#include <string>

// Installs the handlers. A signal that was ignored at start stays ignored
// (nohup, a background job). A second ending signal, and a crash, run
// cleanup (which must be async-signal-safe) and end the program at once.
void CatchEndingSignals(void (*cleanup)());

// The first ending signal caught since CatchEndingSignals, or 0.
int CaughtEndingSignal();

// Ends the program by the signal itself, so that its caller sees what
// ended it; returns only for a signal whose default action would not end
// it quietly (SIGQUIT leaves a core dump), after which the caller exits.
// Never leaves a core dump.
void DieOfSignal(int signal_number);

// "SIGINT", "SIGTERM", "SIGUSR1", ...: every signal by its name.
std::string SignalName(int signal_number);
