/*
 * Checks the text helpers against tables of inputs and expected results, mostly at the edges:
 * empty texts, missing separators, characters next to the letters, and numbers that stop early or
 * run too long. Each table is walked by one loop whose failure message prints the input, so a new
 * case needs only a new row. The tests share no fixture and can run in any order.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(Text, UpperTurnsAsciiAndCodePageLettersOnly) {
  // The braces follow z directly in ASCII, so they would show a range check that reaches too far.
  EXPECT_EQ("BOOK.BRC 1-Z{}", Upper("book.Brc 1-z{}"));
  // a-umlaut, o-umlaut, u-umlaut, e-acute, n-tilde, a-ring, c-cedilla.
  EXPECT_EQ("\x8E\x99\x9A\x90\xA5\x8F\x80", Upper("\x84\x94\x81\x82\xA4\x86\x87"));
  // Letters without a CP437 capital, and the capitals themselves, stay.
  EXPECT_EQ("\x85\xA0\x8E\xE1", Upper("\x85\xA0\x8E\xE1"));
  // File names: a..z only, the code page's letters as they are.
  EXPECT_EQ("BOOK.BRC 1-Z{}\x84", UpperAscii("book.Brc 1-z{}\x84"));
}

// The row of four spaces takes the path where no other character is found, and the tab rows show
// that a tab also shields what lies behind it.
TEST(Text, TrimRemovesSpacesOnly) {
  struct Case { const char* text; const char* left; const char* right; };
  const Case cases[] = {
      {"  ab  ", "ab  ", "  ab"},
      {"\tab\t", "\tab\t", "\tab\t"},
      {"    ", "", ""},
      {"", "", ""},
      {"a b", "a b", "a b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.left, TrimLeft(c.text)) << c.text;
    EXPECT_EQ(c.right, TrimRight(c.text)) << c.text;
  }
}

// An empty separator sets the two functions apart: Contains finds it in BOOK, while BeforeFirst
// does not cut there.
TEST(Text, BeforeFirstAndContains) {
  struct Case { const char* text; const char* separator; const char* before; bool contains; };
  const Case cases[] = {
      {"BOOK.ZIP", ".", "BOOK", true},
      {".ZIP", ".", "", true},
      {"BOOK", ".", "BOOK", false},
      {"PKZIP -A", " ", "PKZIP", true},
      {"A..B", "..", "A", true},
      {"", ".", "", false},
      {"BOOK", "", "BOOK", true},
      {"bre", "BRE", "bre", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.before, BeforeFirst(c.text, c.separator)) << c.text;
    EXPECT_EQ(c.contains, Contains(c.text, c.separator)) << c.text;
  }
}

// ASCII letters alone fold: the CP437 ones and everything else stand as they are.
TEST(Text, IgnoringCase) {
  // ends_in is not implied by same: .BRC against .brc is the same text but has nothing before the
  // ending. For the same reason an empty end fits x but not the empty text.
  struct Case { const char* a; const char* b; bool same; bool ends_in; bool contains; };
  const Case cases[] = {
      {"book.BRC", "BOOK.brc", true, false, true},
      {"BOOK.BRC", ".brc", false, true, true},
      {".BRC", ".brc", true, false, true},
      {"Chapter.bRe", "BRE", false, true, true},
      {"abreast", "BRE", false, false, true},
      {"BR", "BRE", false, false, false},
      {"B R E", "BRE", false, false, false},
      {"\x84", "\x8e", false, false, false},  // CP437's a-umlaut and its capital
      {"@[`{", "`{@[", false, false, false},    // the neighbours of the letters
      {"x", "", false, true, true},
      {"", "", true, false, true},
  };
  // In the row of neighbours each pair differs by 32, just as a letter's two cases do, so folding
  // by that bit without a range check would fail here.
  for (const Case& c : cases) {
    EXPECT_EQ(c.same, SameIgnoringCase(c.a, c.b)) << c.a << " " << c.b;
    EXPECT_EQ(c.ends_in, EndsInIgnoringCase(c.a, c.b)) << c.a << " " << c.b;
    EXPECT_EQ(c.contains, ContainsIgnoringCase(c.a, c.b)) << c.a << " " << c.b;
  }
}

TEST(Text, AfterLastSlash) {
  struct Case { const char* path; const char* name; };
  // The mixed rows a\b/c and a/b\c show that the later slash counts, whichever kind it is; a path
  // ending in one has an empty last part.
  const Case cases[] = {
      {"BOOK.BRC", "BOOK.BRC"}, {"arc/BREAD.BRC", "BREAD.BRC"}, {"C:\\OLD\\BOOK.BRC", "BOOK.BRC"},
      {"a\\b/c", "c"},         {"a/b\\c", "c"},                {"folder/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, AfterLastSlash(c.path)) << c.path;
}

TEST(Text, SwitchWordsSplitAtBlanksAndTabs) {
  struct Case { const char* text; std::vector<std::string> words; };
  // Runs of blanks, and blanks at either end, must give no empty words. A quoted blank still
  // splits, and the quotes stay in the words.
  const Case cases[] = {
      {"-v", {"-v"}},
      {"l -slt", {"l", "-slt"}},
      {"  l\t-slt  ", {"l", "-slt"}},
      {"l\t\t -slt\t", {"l", "-slt"}},
      {"", {}},
      {" \t ", {}},
      {"-x\"a b\"", {"-x\"a", "b\""}},  // quotes are no part of the rule
      {"-sf", {"-sf"}},
      {" -d  -q ", {"-d", "-q"}},
      {"-x'a\tb\"$(id)", {"-x'a", "b\"$(id)"}},  // nor anything else the shell knows
  };
  for (const Case& c : cases) EXPECT_EQ(c.words, SwitchWords(c.text)) << c.text;
}

TEST(Text, NumericValueReadsBasicNumbers) {
  struct Case { const char* text; double value; };
  // Reading stops at the first character that does not fit: 1.2.3 ends at its second point, 1E has
  // no exponent digits and stays 1, and &B102 stops at the 2, leaving binary 10.
  const Case cases[] = {
      {"1", 1}, {" 1", 1}, {"\t\n 1", 1}, {"+1", 1}, {"1.", 1}, {"1a", 1},
      {"1.5", 1.5}, {"0", 0}, {"3", 3}, {"-1", -1}, {"", 0}, {"E", 0},
      {"EX", 0}, {"2x", 2}, {"+2", 2}, {"10", 10}, {".5", 0.5}, {".", 0},
      {"-", 0}, {"1.2.3", 1.2}, {"1 2", 1}, {"1E2", 100}, {"1d-2", 0.01},
      {"2.5e+1x", 25}, {"1E", 1}, {"1e+", 1}, {"007", 7},
      {"&1", 1}, {"&2", 2}, {"&17", 15}, {"&8", 0}, {"&", 0},
      {"&H1F", 31}, {"&hff", 255}, {"&O17", 15}, {"&Q17", 15}, {"&B101", 5},
      {"&HFFFF", -1}, {"&H8000", -32768}, {"&H7FFF", 32767}, {"&H10000", 0},
      {"&HG", 0}, {"&B102", 2},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.value, NumericValue(c.text)) << c.text;
}

TEST(Text, NumericValueKeepsEighteenSignificantDigits) {
  // The 19th digit, 9, is dropped and counted as a power of ten, so a 0 stands in its place.
  EXPECT_DOUBLE_EQ(1234567890123456780.0, NumericValue("1234567890123456789"));
  // Here the extra 9s come after the point and are dropped with no change to the exponent.
  EXPECT_DOUBLE_EQ(0.123456789012345678, NumericValue("0.1234567890123456789999"));
  EXPECT_DOUBLE_EQ(1e20, NumericValue("100000000000000000000"));
  EXPECT_DOUBLE_EQ(1.5e-7, NumericValue("0.00000015"));
  // A huge exponent is infinite, not a failure; a tiny one is zero.
  EXPECT_TRUE(std::isinf(NumericValue("1E99999999999")));
  // The written exponent is held to six digits, here -999999, still far below the smallest double,
  // so strtod gives zero.
  EXPECT_DOUBLE_EQ(0.0, NumericValue("1E-99999999999"));
}
