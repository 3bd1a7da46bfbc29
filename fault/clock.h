// The one clock of the program's waits: milliseconds that only go forward.
#pragma once

#include <chrono>

inline long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
