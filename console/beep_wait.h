// The wait after the tone, as both terminals keep it.
#pragma once

#include "fault/clock.h"

inline constexpr long long kBeepMs = 440;  // 8 ticks of the 18.2 Hz clock

// Returns kBeepMs after start (a NowMs), calling check (which may throw to
// end the program) on every wake and wait(ms) to sleep at most ms, or
// until a signal or the terminal wakes it.
template <typename Check, typename Wait>
void WaitOutBeep(long long start, Check check, Wait wait) {
  for (;;) {
    check();
    const long long left = start + kBeepMs - NowMs();
    if (left <= 0) return;
    wait(left);
  }
}
