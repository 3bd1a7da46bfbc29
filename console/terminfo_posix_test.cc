#include "console/terminfo.h"

#include <gtest/gtest.h>

namespace {

// Entries of ncurses-base, which every Debian system has.
TEST(Terminfo, TraitsFromTheEntryOrAnsiWithout) {
  struct Case {
    const char* term;
    bool places_cursor, bce;
  };
  const Case cases[] = {
      {"xterm", true, true},
      {"linux", true, true},
      {"screen", true, false},
      {"screen-256color", true, false},
      {"screen-bce", true, true},
      {"dumb", false, false},
      // No entry: what an ANSI terminal does, as without a type at all.
      {"no-such-terminal-type", true, true},
      {"", true, true},
      {nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term == nullptr ? "(none)" : c.term);
    TerminalTraits traits = LookUpTerminal(c.term);
    EXPECT_EQ(c.places_cursor, traits.places_cursor);
    if (c.places_cursor) {
      EXPECT_EQ(c.bce, traits.bce);
    }
  }
}

}  // namespace
