/*
 * Raises real signals in death-test children and reads how each child ended, by exit code or by
 * the signal that killed it. Where the clean-up matters, a marker file made beforehand by the
 * parent shows whether it ran. Names are checked directly, without a child.
 */
#include "system/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A global, because the clean-up takes no arguments and has to find the path by itself.
char g_marker[64];

// Stands in for the removal of the listing file.
void RemoveMarker() { unlink(g_marker); }

std::string MakeMarker() {
  std::snprintf(g_marker, sizeof g_marker, "/tmp/vantry-signals-%d", static_cast<int>(getpid()));
  std::FILE* file = std::fopen(g_marker, "w");
  if (file != nullptr) std::fclose(file);
  return g_marker;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Each in a child of its own, so the handlers stay out of the other tests.
TEST(SignalsDeathTest, EachEndingSignalSetsTheFlag) {
  // Exit code 1 means the flag was set before the raise, 2 that it did not hold this signal.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                  SIGPROF, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP, SIGPWR, SIGSTKFLT}) {
    EXPECT_EXIT(
        {
          SetSignalCleanup(&RemoveMarker);
          CatchEndingSignals();
          if (CaughtEndingSignal() != 0) std::_Exit(1);
          raise(sig);
          std::_Exit(CaughtEndingSignal() == sig ? 0 : 2);
        },
        testing::ExitedWithCode(0), "")
        << SignalName(sig);
  }
}

// CatchEndingSignals passes over a signal whose action is SIG_IGN, so the flag stays 0.
TEST(SignalsDeathTest, ASignalIgnoredAtStartStaysIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        SetSignalCleanup(&RemoveMarker);
        CatchEndingSignals();
        raise(SIGHUP);
        std::_Exit(CaughtEndingSignal() == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// SIGTERM only sets the flag. SIGINT finds it set, cleans up and raises itself again under the
// default action, so the child dies of the second signal.
TEST(SignalsDeathTest, ASecondEndingSignalCleansUpAndEndsAtOnce) {
  const std::string marker = MakeMarker();
  EXPECT_EXIT(
      {
        SetSignalCleanup(&RemoveMarker);
        CatchEndingSignals();
        raise(SIGTERM);
        raise(SIGINT);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGINT), "");
  EXPECT_FALSE(Exists(marker));
  // A failed EXPECT_FALSE does not stop the test, so a marker left behind still goes.
  unlink(marker.c_str());
}

TEST(SignalsDeathTest, ACrashCleansUp) {
  const std::string marker = MakeMarker();
  EXPECT_EXIT(
      {
        SetSignalCleanup(&RemoveMarker);
        CatchEndingSignals();
        raise(SIGSEGV);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGSEGV), "");
  EXPECT_FALSE(Exists(marker));
  unlink(marker.c_str());
}

// SIGXCPU and SIGSYS dump core by default; DieOfSignal first sets the core limit to 0.
TEST(SignalsDeathTest, DieOfSignalEndsByTheSignalCaught) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGXCPU, SIGSYS}) {
    EXPECT_EXIT(
        {
          SetSignalCleanup(&RemoveMarker);
          CatchEndingSignals();
          raise(sig);
          DieOfSignal(CaughtEndingSignal());
          std::_Exit(0);
        },
        testing::KilledBySignal(sig), "")
        << SignalName(sig);
  }
  // No core dump for Ctrl+\: the caller exits instead.
  EXPECT_EXIT(
      {
        DieOfSignal(SIGQUIT);
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "");
}

TEST(Signals, SignalName) {
  EXPECT_EQ("SIGINT", SignalName(SIGINT));
  EXPECT_EQ("SIGTERM", SignalName(SIGTERM));
  EXPECT_EQ("SIGHUP", SignalName(SIGHUP));
  EXPECT_EQ("SIGQUIT", SignalName(SIGQUIT));
  EXPECT_EQ("SIGUSR1", SignalName(SIGUSR1));
  EXPECT_EQ("SIGPIPE", SignalName(SIGPIPE));
  EXPECT_EQ("SIGXCPU", SignalName(SIGXCPU));
  EXPECT_EQ("SIGALRM", SignalName(SIGALRM));
  // Real-time signals are not in the name table; the name is built from the distance to SIGRTMIN.
  EXPECT_EQ("SIGRTMIN+1", SignalName(SIGRTMIN + 1));
}

}  // namespace
