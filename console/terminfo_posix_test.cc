#include "console/terminfo.h"

#include <gtest/gtest.h>

namespace {

// Entries of ncurses-base, which every Debian system has.
TEST(Terminfo, TraitsFromTheEntryOrAnsiWithout) {
  struct Case {
    const char* term;
    bool places_cursor, bce;
    bool line_drawing;  // switched with ESC ( 0 and ESC ( B, as the mirror sends
  };
  const Case cases[] = {
      {"xterm", true, true, true},
      {"xterm-256color", true, true, true},
      {"linux", true, true, false},  // shifted out and in
      {"screen", true, false, false},
      {"screen-256color", true, false, false},
      {"screen-bce", true, true, false},
      {"dumb", false, false, false},
      // No entry: what an ANSI terminal does, as without a type at all.
      {"no-such-terminal-type", true, true, false},
      {"", true, true, false},
      {nullptr, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term == nullptr ? "(none)" : c.term);
    TerminalTraits traits = LookUpTerminal(c.term);
    EXPECT_EQ(c.places_cursor, traits.places_cursor);
    EXPECT_EQ(c.line_drawing, traits.line_drawing);
    if (c.places_cursor) {
      EXPECT_EQ(c.bce, traits.bce);
    }
  }
}

}  // namespace
