/*
 * Checks MatchesDosPattern on plain strings, without creating a file. A table pairs patterns and
 * names with the expected answer, and a second test feeds it patterns of about 32000 characters.
 */
#include "system/files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Name part and extension are matched separately, so "*.*" accepts "noextension", whose extension
// is empty, while "X.*" refuses "x.tar.gz", whose name part is "x.tar".
TEST(Files, MatchesDosPattern) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  } cases[] = {
      {"*.*", "anything.at.all", true},
      {"*.*", "noextension", true},
      {"*.*", "a.", true},
      {"*", "readme", true},
      {"*", "readme.txt", false},  // "*" alone is a name without extension
      {"*.BRF", "old.brf", true},
      {"*.BRF", "old.brf.bak", false},
      {"*.BRF", "old.brfx", false},
      {"BOOK.BRC", "Book.Brc", true},
      {"BOOK.BRC", "book.brc2", false},
      {"BOOK", "book", true},
      {"BOOK", "book.", true},
      {"BOOK", "book.brc", false},
      {"AB?", "ab", true},      // "?" may match nothing at the end
      {"AB?", "abc", true},
      {"AB?", "abcd", false},
      {"A?C", "ac", false},     // but not in the middle
      {"A?C", "abc", true},
      {"??", "", true},
      {"?.?", "a.b", true},
      {"?.?", "a", true},
      {"*.?", "a.bc", false},
      {"*X*", "aXb", true},
      {"*X*", "ab", true},      // a "*" takes the rest of its part; "X*" is ignored
      {"B*K", "bxyz", true},
      {"B*K.BRC", "BXYZ.BRC", true},
      {"B*K", "axyk", false},
      {"B*", "b", true},
      {"B?*", "b", true},
      {"B?*", "", false},
      {"*.B*X", "a.bcd", true},  // in the extension too
      {"*.B*X", "a.cd", false},
      {"A*.TXT", "abc.doc", false},  // the extension still counts
      {"X.TAR.GZ", "x.tar.gz", true},  // split at the last dot on both sides
      {"X.*", "x.tar.gz", false},
      {"X.TAR.*", "x.tar.gz", true},
      {"VERYLONG.EXT", "verylongname.extension", false},  // never truncated
      {"*.EXTENSION", "verylongname.extension", true},
      {"*BRE*", "NEWBRE", true},
      {"a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(200, 'a'), true},
      {"b*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", std::string(200, 'a'), false},
      {"*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*", std::string(200, 'a'), true},
      {"", "", true},
      {"", "a", false},
  };
  // EXPECT_EQ goes on after a failure, so one run reports every wrong row; the message names the
  // row, since all share one source line.
  for (const Case& c : cases) {
    EXPECT_EQ(c.matches, MatchesDosPattern(c.pattern, c.name))
        << "pattern '" << c.pattern << "' name '" << c.name << "'";
  }
}

// No time limit is checked: a matcher that backtracks shows up only as a run that takes far too
// long.
TEST(Files, MatchesDosPatternStaysFastOnHugePatterns) {
  std::string pattern;
  for (int i = 0; i < 16000; ++i) pattern += "*?";
  // The first "*" takes all 255 letters and the rest of the pattern is ignored, so even the added
  // "b" does no harm.
  EXPECT_TRUE(MatchesDosPattern(pattern + "b", std::string(255, 'a')));
  EXPECT_TRUE(MatchesDosPattern(pattern, std::string(255, 'a')));
  const std::string questions(32000, '?');
  // Here 255 question marks take the letters and the other 31745 may match nothing, but "b" still
  // needs a character.
  EXPECT_FALSE(MatchesDosPattern(questions + "b", std::string(255, 'a')));
  EXPECT_TRUE(MatchesDosPattern(questions, std::string(255, 'a')));
}

}  // namespace
