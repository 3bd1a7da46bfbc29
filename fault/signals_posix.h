// The signals both front ends end on, in one list. POSIX only.
#pragma once

#include <signal.h>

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
