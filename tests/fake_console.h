// The console side of a command for tests: hand-overs counted, no signal.
#pragma once

#include "system/command.h"

struct FakeConsole : CommandConsole {
  int releases = 0;
  int reclaims = 0;
  void Release() override { ++releases; }
  void Reclaim() override { ++reclaims; }
  int EndingSignal() override { return 0; }
};
