#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "fault/clock.h"
#include "system/signals.h"

namespace {

// The last n bytes of what the program wrote (all of it when shorter).
std::string Tail(const std::string& output, std::size_t n) {
  return output.substr(output.size() - std::min(n, output.size()));
}

// One turn of the conversation with the program: wait until its output
// holds expect, then answer.
struct Turn {
  std::string expect;
  std::string reply;   // bytes typed on the terminal
  int signal = 0;      // or a signal sent to the program
  bool hang_up = false;  // or the terminal closed
};

struct Outcome {
  std::string output;  // everything the program wrote to the terminal
  std::string report;  // what the program side wrote to its report pipe
  int status = -1;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Runs program in a child whose controlling terminal is a fresh 25x80
// pseudo-terminal, and plays the terminal's side from script. The program
// writes its findings to the report fd; its return value is the exit status.
Outcome Converse(const std::function<int(int report)>& program, const std::vector<Turn>& script) {
  Outcome outcome;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  std::string slave = ptsname(master);
  winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(master, TIOCSWINSZ, &size);
  int report[2];
  EXPECT_EQ(0, pipe(report));

  pid_t child = fork();
  if (child == 0) {
    close(master);
    close(report[0]);
    setsid();
    int tty = open(slave.c_str(), O_RDWR);
    dup2(tty, 0);
    dup2(tty, 1);
    if (tty > 1) close(tty);
    TheScreen() = Screen{};  // earlier tests leave theirs behind
    SetHost(nullptr);
    int status = 99;
    try {
      status = program(report[1]);
    } catch (const ProgramEnd& end) {
      std::string text = " end " + std::to_string(end.status) + " " + std::to_string(end.signal);
      ssize_t ignored = write(report[1], text.data(), text.size());
      (void)ignored;
      status = 0;
    } catch (...) {
    }
    _exit(status);
  }
  close(report[1]);

  std::size_t turn = 0;
  std::size_t seen = 0;  // output already matched by earlier turns
  bool closed = false;
  long long give_up = NowMs() + 10000;  // only against a hang
  for (;;) {
    while (!closed && turn < script.size() &&
           outcome.output.find(script[turn].expect, seen) != std::string::npos) {
      const Turn& t = script[turn++];
      seen = outcome.output.find(t.expect, seen) + t.expect.size();
      if (!t.reply.empty()) {
        ssize_t ignored = write(master, t.reply.data(), t.reply.size());
        (void)ignored;
      }
      if (t.signal != 0) kill(child, t.signal);
      if (t.hang_up) {
        close(master);
        closed = true;
      }
    }
    if (closed) break;
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the program's side is closed: it has ended
      outcome.output.append(buffer, static_cast<std::size_t>(n));
    } else if (NowMs() > give_up) {
      ADD_FAILURE() << "the program hung; turn " << turn;
      kill(child, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  char buffer[256];
  ssize_t n;
  while ((n = read(report[0], buffer, sizeof buffer)) > 0) {
    outcome.report.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  if (!closed) close(master);
  EXPECT_EQ(script.size(), turn) << "not every turn came";
  return outcome;
}

void Report(int fd, const std::string& text) {
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
}

// A key, with extended keys written as "0:scan".
std::string Name(const std::string& key) {
  if (key.size() == 2 && key[0] == '\0') return "0:" + std::to_string(key[1] & 0xFF);
  if (key == "\x1b") return "esc";
  return key;
}

// Waits for the next key, or a break, and reports which.
void ReportNextKey(Host& host, int report) {
  for (;;) {
    host.WaitForKey();
    if (host.TakeBreak()) {
      Report(report, " break");
      return;
    }
    std::string key = host.TakeKey();
    if (!key.empty()) {
      Report(report, " " + Name(key));
      return;
    }
  }
}

TEST(Terminal, StartsWhereTheCursorIsAndEndsAsItWas) {
  Outcome o = Converse(
      [](int report) {
        termios before;
        tcgetattr(0, &before);
        Screen& screen = TheScreen();
        if (!StartTerminal(screen)) return 1;
        termios raw;
        tcgetattr(0, &raw);
        Host& host = TerminalHost();
        Report(report, (raw.c_lflag & (ECHO | ICANON | ISIG)) == 0 ? "raw" : "cooked");
        for (int got = 0; got < 3;) {
          host.WaitForKey();
          std::string key = host.TakeKey();
          if (!key.empty()) {
            Report(report, " " + Name(key));
            ++got;
          }
        }
        // Where the cursor stood is learnt when it is needed.
        host.FindPrintPosition(screen);
        Report(report, " " + std::to_string(screen.row) + "," + std::to_string(screen.column));
        SetHost(&host);
        PrintText("x");
        EndTerminal(screen);
        EndTerminal(screen);  // a second time changes nothing
        termios after;
        tcgetattr(0, &after);
        Report(report, SameModes(before, after) ? " restored" : " changed");
        return 0;
      },
      {{"\x1b[6n", "a\x1b[5;10Rb"}, {"", "\x1b[A"}});
  EXPECT_EQ(0, o.status);
  // The keys typed around the report are kept, the report itself is not one.
  EXPECT_EQ("raw a b 0:72 5,10 restored", o.report);
  EXPECT_EQ(0u, o.output.find("\x1b[?25l\x1b[?7l\x1b[6n"));
  // "x" at the print position, the modes back, and a fresh line for the
  // shell because the print position is not in column 1.
  std::string end = "x\x1b[0m\x1b(B\x1b[?7h\x1b[?25h\r\n";
  EXPECT_EQ(end, Tail(o.output, end.size()));
}

TEST(Terminal, FallsBackToAFreshLineWithoutAReport) {
  Outcome o = Converse(
      [](int report) {
        Screen& screen = TheScreen();
        if (!StartTerminal(screen)) return 1;
        TerminalHost().FindPrintPosition(screen);
        Report(report, std::to_string(screen.row) + "," + std::to_string(screen.column));
        EndTerminal(screen);
        return 0;
      },
      {{"\x1b[6n", ""}});
  EXPECT_EQ("25,1", o.report);
}

// An error report before the first screen: on the line below the cursor
// where the terminal answers, on a fresh bottom line where it does not. The
// report comes before it is needed or only then; drawing never waits.
TEST(Terminal, ErrorReportBeforeTheFirstScreen) {
  struct Case {
    const char* what;
    std::vector<Turn> script;
    const char* report_at;  // what the report follows
  };
  const Case cases[] = {
      {"answered at once", {{"\x1b[6n", "\x1b[5;10R"}}, "\r\n\x1b[0;37;40mError 62 at pgm-ctr: 304"},
      {"answered late", {{"\x1b[6n", ""}, {"settings", "\x1b[5;10R"}},
       "\r\n\x1b[0;37;40mError 62 at pgm-ctr: 304"},
      {"not answered", {{"\x1b[6n", ""}}, "\x1b[0;37;40m\x1b[25H\nError 62 at pgm-ctr: 304"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = Converse(
        [](int) {
          Screen& screen = TheScreen();
          if (!StartTerminal(screen)) return 1;
          SetHost(&TerminalHost());
          // The settings are read meanwhile; tell the terminal side.
          Report(1, "settings");
          try {
            FatalError(62, 304);
          } catch (const ProgramEnd&) {
          }
          EndTerminal(screen);
          return 0;
        },
        c.script);
    EXPECT_NE(std::string::npos, o.output.find(c.report_at)) << o.output;
  }
}

TEST(Terminal, BreakAndEscape) {
  struct Case {
    const char* what;
    std::vector<Turn> script;
    const char* report;
  };
  const Case cases[] = {
      {"ctrl-c drops the keys typed ahead", {{"\x1b[6n", "\x1b[1;1Rq\x03z"}}, " break"},
      {"SIGINT is a break too", {{"\x1b[6n", "\x1b[1;1R"}, {"wait", "", SIGINT}}, " break"},
      {"lone escape after the delay", {{"\x1b[6n", "\x1b[1;1R"}, {"wait", "\x1b"}}, " esc"},
      {"escape sequence split", {{"\x1b[6n", "\x1b[1;1R"}, {"wait", "\x1b[1;"}, {"", "5D"}},
       " 0:75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = Converse(
        [](int report) {
          setenv("ESCDELAY", "5", 1);
          Screen& screen = TheScreen();
          if (!StartTerminal(screen)) return 1;
          Host& host = TerminalHost();
          Report(report, "");
          // Tells the terminal side it may go on; the program does not
          // look at its own output.
          Report(1, "wait");
          ReportNextKey(host, report);
          EndTerminal(screen);
          return 0;
        },
        c.script);
    EXPECT_EQ(c.report, o.report);
  }
}

TEST(Terminal, SignalsAndHangUpEndTheWait) {
  struct Case {
    const char* what;
    Turn ending;
    bool beeping;  // waiting in Beep instead of for a key
    const char* report;
  };
  const Case cases[] = {
      {"SIGTERM", {"wait", "", SIGTERM}, false, " end 143 15"},
      {"SIGHUP", {"wait", "", SIGHUP}, false, " end 129 1"},
      {"SIGQUIT", {"wait", "", SIGQUIT}, false, " end 131 3"},
      {"terminal closed", {"wait", "", 0, true}, false, " end 129 1"},
      {"SIGTERM while beeping", {"wait", "", SIGTERM}, true, " end 143 15"},
      {"SIGUSR1 while beeping", {"wait", "", SIGUSR1}, true, " end 138 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool beeping = c.beeping;
    Outcome o = Converse(
        [beeping](int report) {
          Screen& screen = TheScreen();
          if (!StartTerminal(screen)) return 1;
          Report(1, "wait");
          try {
            for (;;) {
              if (beeping) {
                TerminalHost().Beep();
              } else {
                TerminalHost().WaitForKey();
              }
            }
          } catch (const ProgramEnd& end) {
            Report(report, " end " + std::to_string(end.status) + " " +
                               std::to_string(end.signal));
            Report(report, CaughtEndingSignal() == end.signal ? "" : " other signal");
          }
          EndTerminal(screen);
          return 0;
        },
        {{"\x1b[6n", "\x1b[3;3R"}, c.ending});
    EXPECT_EQ(0, o.status);
    EXPECT_EQ(c.report, o.report);
  }
}

// Every other signal that ends a program by default, but a crash, ends the
// wait as SIGTERM does, with its own number.
TEST(Terminal, EveryEndingSignalEndsTheWait) {
  for (int sig : {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                  SIGSYS, SIGTRAP, SIGPWR, SIGSTKFLT}) {
    SCOPED_TRACE(sig);
    Outcome o = Converse(
        [](int report) {
          Screen& screen = TheScreen();
          if (!StartTerminal(screen)) return 1;
          Report(1, "wait");
          try {
            for (;;) TerminalHost().WaitForKey();
          } catch (const ProgramEnd& end) {
            Report(report, " end " + std::to_string(end.status) + " " + std::to_string(end.signal));
          }
          EndTerminal(screen);
          return 0;
        },
        {{"\x1b[6n", "\x1b[3;3R"}, {"wait", "", sig}});
    EXPECT_EQ(0, o.status);
    EXPECT_EQ(" end " + std::to_string(128 + sig) + " " + std::to_string(sig), o.report);
  }
}

// Keys typed before the discard are gone, a Ctrl+C among them is not; keys
// typed after it come through.
TEST(Terminal, DiscardTypeAheadKeepsABreak) {
  struct Case {
    const char* typed_ahead;
    const char* report;
  } cases[] = {
      {"y\r", " x"},
      {"\x1b", " x"},  // an Escape waiting for the rest of a sequence too
      {"y\x03", " break"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed_ahead);
    Outcome o = Converse(
        [](int report) {
          setenv("ESCDELAY", "500", 1);
          Screen& screen = TheScreen();
          if (!StartTerminal(screen)) return 1;
          Host& host = TerminalHost();
          Report(1, "wait");
          pollfd p = {0, POLLIN, 0};
          poll(&p, 1, 5000);
          poll(nullptr, 0, 50);  // the rest of the keys
          host.DiscardTypeAhead();
          Report(1, "asked");
          ReportNextKey(host, report);
          EndTerminal(screen);
          return 0;
        },
        {{"\x1b[6n", "\x1b[1;1R"}, {"wait", c.typed_ahead}, {"asked", "x"}});
    EXPECT_EQ(c.report, o.report);
  }
}

// The suspend key (Ctrl+Z, the terminal's own) and SIGTSTP give the
// terminal back and stop; SIGCONT takes it again and repaints the whole
// screen. The test's program leads an orphaned group, which the system
// never stops, so it goes on at once: the two hand-overs show in a row.
TEST(Terminal, SuspendGivesTheTerminalBackAndContinueRepaints) {
  struct Case {
    const char* what;
    Turn suspend;
    bool gives_back;
  } cases[] = {
      {"the suspend key", {"wait", "\x1a"}, true},
      {"SIGTSTP", {"wait", "", SIGTSTP}, true},
      {"SIGCONT alone", {"wait", "", SIGCONT}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = Converse(
        [](int report) {
          Screen& screen = TheScreen();
          if (!StartTerminal(screen)) return 1;
          Host& host = TerminalHost();
          SetHost(&host);
          ClearScreen();
          PrintText("typed so far");
          host.Present(screen);
          Report(1, "wait");
          ReportNextKey(host, report);
          termios modes;
          tcgetattr(0, &modes);
          Report(report, (modes.c_lflag & (ECHO | ICANON | ISIG)) == 0 ? " raw" : " cooked");
          EndTerminal(screen);
          return 0;
        },
        {{"\x1b[6n", "\x1b[3;3R"}, c.suspend, {"typed so far", "q"}});
    EXPECT_EQ(" q raw", o.report);  // the suspend key is no key
    std::size_t at = o.output.find("wait");
    ASSERT_NE(std::string::npos, at);
    std::string after = o.output.substr(at);
    const std::string give_back = "\x1b[0m\x1b(B\x1b[?7h\x1b[?25h";
    const std::string take = "\x1b[?25l\x1b[?7l";
    std::size_t taken = after.find(take);
    ASSERT_NE(std::string::npos, taken) << after;
    // Given back before it is taken again (not counting the end's).
    EXPECT_EQ(c.gives_back, after.find(give_back) < taken) << after;
    // Erased, and every cell sent again from the model.
    EXPECT_NE(std::string::npos, after.find("\x1b[H\x1b[J", taken)) << after;
    EXPECT_NE(std::string::npos, after.find("typed so far", taken)) << after;
  }
}

int g_cleanup_report = -1;
void CleanUp() { Report(g_cleanup_report, " cleanup"); }

TEST(Terminal, CrashRestoresTheTerminalAndDies) {
  for (int sig : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(sig);
    Outcome o = Converse(
        [sig](int report) {
          rlimit no_core = {0, 0};
          setrlimit(RLIMIT_CORE, &no_core);
          Screen& screen = TheScreen();
          if (!StartTerminal(screen)) return 1;
          g_cleanup_report = report;
          SetSignalCleanup(&CleanUp);
          raise(sig);
          return 0;
        },
        {{"\x1b[6n", ""}});
    EXPECT_EQ(128 + sig, o.status);
    EXPECT_EQ(" cleanup", o.report);
    std::string restore = "\x1b[0m\x1b(B\x1b[?7h\x1b[?25h";
    EXPECT_EQ(restore, Tail(o.output, restore.size()));
  }
}

TEST(Terminal, ReleaseHandsOverAndReclaimTakesBack) {
  Outcome o = Converse(
      [](int report) {
        termios before;
        tcgetattr(0, &before);
        Screen& screen = TheScreen();
        if (!StartTerminal(screen)) return 1;
        Host& host = TerminalHost();
        SetHost(&host);
        ClearScreen();
        PrintText("before");
        host.Release(screen);
        termios released;
        tcgetattr(0, &released);
        Report(report, SameModes(before, released) ? "released" : "still raw");
        Report(1, "CHILD");
        host.Reclaim(screen);
        termios reclaimed;
        tcgetattr(0, &reclaimed);
        Report(report, (reclaimed.c_lflag & (ECHO | ICANON | ISIG)) == 0 ? " raw" : " cooked");
        MoveCursor(3, 1, 0);
        PrintText("after");
        host.Present(screen);
        EndTerminal(screen);
        return 0;
      },
      {{"\x1b[6n", "\x1b[3;3R"}, {"CHILD\x1b[?25l\x1b[?7l\x1b[6n", "\x1b[1;12R"}});
  EXPECT_EQ("released raw", o.report);
  // Handed over with the cursor shown after "before" (the character set is
  // ASCII already); taken back with it
  // hidden and the cursor asked for, which the child has moved; afterwards
  // only the new text is sent, with the colours set again as the child
  // may have changed them.
  EXPECT_NE(std::string::npos,
            o.output.find("before\x1b[0m\x1b[?7h\x1b[?25hCHILD\x1b[?25l\x1b[?7l\x1b[6n"
                          "\x1b[3H\x1b[0;37;40m\x1b(Bafter"));
}

// After a command the terminal is asked where its cursor is: where the
// command got it, the screen is taken to be as it was and only what
// differs is sent; elsewhere, the command printed, and all is sent again.
TEST(Terminal, AfterACommandTheCursorTellsWhetherItPrinted) {
  struct Case {
    const char* what;
    const char* child;   // what the command prints
    const char* answer;  // where the terminal then says the cursor is
    bool repainted;
  };
  const Case cases[] = {
      {"printed nothing", "", "\x1b[1;7R", false},
      {"printed", "CHILD", "\x1b[1;12R", true},
      {"no answer", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string child = c.child;
    Outcome o = Converse(
        [child](int) {
          Screen& screen = TheScreen();
          if (!StartTerminal(screen)) return 1;
          Host& host = TerminalHost();
          SetHost(&host);
          host.FindPrintPosition(screen);
          ClearScreen();
          PrintText("before");
          host.Release(screen);
          Report(1, child);
          host.Reclaim(screen);
          ClearScreen();
          PrintText("before");
          MoveCursor(3, 1, 0);
          PrintText("after");
          host.Present(screen);
          EndTerminal(screen);
          return 0;
        },
        {{"\x1b[6n", "\x1b[1;1R"}, {"\x1b[?7l\x1b[6n", c.answer}});
    std::string last = o.output.substr(o.output.rfind("\x1b[6n") + 4);
    EXPECT_EQ(c.repainted, last.find("before") != std::string::npos) << last;
    EXPECT_NE(std::string::npos, last.find("after"));
  }
}

// Handing the terminal over resets the colours: no colour of the screen is
// set first only to be reset, and none is reset that already is.
TEST(Terminal, HandingOverSetsNoColourOnlyToResetIt) {
  Outcome o = Converse(
      [](int) {
        Screen& screen = TheScreen();
        if (!StartTerminal(screen)) return 1;
        Host& host = TerminalHost();
        SetHost(&host);
        host.FindPrintPosition(screen);
        ClearScreen();
        SetColour(3, 0);
        PrintText("cyan");
        SetColour(7, 0);
        host.Release(screen);
        host.Reclaim(screen);
        host.Release(screen);  // straight on to the next command
        host.Reclaim(screen);
        EndTerminal(screen);
        return 0;
      },
      {{"\x1b[6n", "\x1b[1;1R"}, {"\x1b[?7l\x1b[6n", "\x1b[1;5R"}, {"\x1b[?7l\x1b[6n", "\x1b[1;5R"}});
  const std::string hand_over = "\x1b[?7h\x1b[?25h";
  const std::size_t first = o.output.find(hand_over);
  ASSERT_NE(std::string::npos, first) << o.output;
  EXPECT_EQ("cyan\x1b[0m", o.output.substr(first - 8, 8)) << o.output;
  const std::size_t second = o.output.find(hand_over, first + hand_over.size());
  ASSERT_NE(std::string::npos, second) << o.output;
  EXPECT_EQ("\x1b[?7l\x1b[6n", o.output.substr(second - 9, 9)) << o.output;
}

// A command that printed lines on and down from where it got the cursor
// changed those rows only: the rows above and below them are not sent
// again. Anywhere a scroll or a move up may have taken it, everything is.
TEST(Terminal, AfterACommandOnlyTheRowsItPrintedOnAreDrawnAgain) {
  struct Case {
    const char* what;
    const char* child;   // what the command prints, from row 3 column 1
    const char* answer;  // where the terminal then says the cursor is
    bool top_again;      // "top" on row 1 sent again
    bool low_again;      // "low" on row 8 sent again
    bool erased;         // a row the command printed on is erased
  };
  const Case cases[] = {
      {"two lines", "one\r\ntwo\r\n", "\x1b[5;1R", false, false, true},
      {"a line without its end", "one", "\x1b[3;4R", false, false, true},
      {"lines over the text below", "1\r\n2\r\n3\r\n4\r\n5\r\n6", "\x1b[8;2R", false, true, true},
      {"on the last row, perhaps scrolled", "", "\x1b[25;1R", true, true, true},
      {"above where it started", "", "\x1b[2;1R", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string child = c.child;
    Outcome o = Converse(
        [child](int) {
          Screen& screen = TheScreen();
          if (!StartTerminal(screen)) return 1;
          Host& host = TerminalHost();
          SetHost(&host);
          host.FindPrintPosition(screen);
          auto draw = [] {
            ClearScreen();
            // Long enough that erasing it all and drawing it again costs more.
            PrintText("top of the screen, which the command leaves alone");
            MoveCursor(8, 1, 0);
            PrintText("low");
            MoveCursor(3, 1, 0);
          };
          draw();
          host.Release(screen);
          Report(1, child);
          host.Reclaim(screen);
          draw();
          PrintText("mid");
          host.Present(screen);
          EndTerminal(screen);
          return 0;
        },
        {{"\x1b[6n", "\x1b[1;1R"}, {"\x1b[?7l\x1b[6n", c.answer}});
    std::string last = o.output.substr(o.output.rfind("\x1b[6n") + 4);
    EXPECT_EQ(c.top_again, last.find("top") != std::string::npos) << last;
    EXPECT_EQ(c.low_again, last.find("low") != std::string::npos) << last;
    EXPECT_NE(std::string::npos, last.find("mid")) << last;
    EXPECT_EQ(c.erased, last.find("\x1b[K") != std::string::npos || last.find("\x1b[J") != std::string::npos)
        << last;
  }
}

// A terminal whose description has no cursor addressing is refused before
// anything is sent to it; an unknown type is taken for ANSI.
TEST(Terminal, RefusesATerminalThatCannotPlaceTheCursor) {
  struct Case {
    const char* term;
    const char* report;
  };
  const Case cases[] = {
      {"dumb", "refused: the terminal (TERM=dumb) cannot place the cursor"},
      {"no-such-terminal-type", "started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    std::string term = c.term;
    Outcome o = Converse(
        [term](int report) {
          setenv("TERM", term.c_str(), 1);
          Screen& screen = TheScreen();
          if (!StartTerminal(screen)) {
            Report(report, "refused: " + TerminalRefusal());
            return 0;
          }
          Report(report, "started");
          EndTerminal(screen);
          return 0;
        },
        {});
    EXPECT_EQ(c.report, o.report);
    if (std::string(c.report) != "started") {
      EXPECT_EQ("", o.output);
    }
  }
}

TEST(Terminal, RefusesWithoutATerminal) {
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    _exit(StartTerminal(TheScreen()) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
