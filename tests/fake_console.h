// The console side of a command for tests, and a runner for code that must
// run no command.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "system/command.h"

// Hand-overs counted, no signal.

struct FakeConsole : CommandConsole {
  int releases = 0;
  int reclaims = 0;
  void Release() override { ++releases; }
  void Reclaim() override { ++reclaims; }
};

// Any command is a failure of the test.
struct NoCommands : CommandRunner {
  int Run(std::string_view text, int) override {
    ADD_FAILURE() << "ran " << text;
    return 0;
  }
};
