/*
 * Drives the console through a FakeHost and reads the results back from the shared screen:
 * wrapping, scrolling, colours, error numbers, key polling and the ways the program ends. The
 * screen is global, so the fixture resets and clears it before each test, which then starts at row
 * 1, column 1. Errors arrive as Fault and program ends as ProgramEnd, so the tests catch
 * exceptions to see them.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "fake_host.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsole(host);
    ClearScreen();
  }
  FakeHost host;
};

// Takes a plain function pointer, to which a lambda without captures converts; 0 means no Fault
// was thrown.
int ErrorOf(void (*call)()) {
  try {
    call();
  } catch (const Fault& fault) {
    return fault.number;
  }
  return 0;
}

}  // namespace

TEST_F(ConsoleTest, EightyCharactersWrapToTheNextRow) {
  MoveCursor(3, 1, 1);
  PrintText(std::string(80, 'x'));
  EXPECT_EQ(4, TheScreen().row);
  EXPECT_EQ(1, CursorColumn());
  // The wrap has already reached a fresh row, yet NewLine still moves on and leaves row 4 blank.
  NewLine();
  EXPECT_EQ(5, TheScreen().row);
  EXPECT_EQ(std::string(80, ' '), RowText(4));
}

TEST_F(ConsoleTest, LastCellOfTheScreenDefersTheScroll) {
  MoveCursor(1, 1, 1);
  PrintText("top");
  MoveCursor(25, 1, 1);
  PrintText(std::string(80, 'z'));
  EXPECT_EQ("top", RowText(1).substr(0, 3));  // no scroll yet
  EXPECT_TRUE(TheScreen().scroll_deferred);
  EXPECT_EQ(1, CursorColumn());
  NewLine();  // the deferred scroll and its own
  // Two scrolls carry the z row from 25 to 23.
  EXPECT_EQ(std::string(80, 'z'), RowText(23));
  EXPECT_EQ(std::string(80, ' '), RowText(24));
  EXPECT_EQ(25, TheScreen().row);
}

TEST_F(ConsoleTest, DeferredScrollIsPaidByTheNextTextAndDroppedByMoves) {
  MoveCursor(25, 1, 1);
  PrintText(std::string(80, 'a'));
  PrintText("b");
  EXPECT_EQ(std::string(80, 'a'), RowText(24));
  EXPECT_EQ("b", RowText(25).substr(0, 1));

  MoveCursor(25, 1, 1);
  PrintText(std::string(80, 'c'));
  MoveCursor(1, 1, 1);
  EXPECT_FALSE(TheScreen().scroll_deferred);
  EXPECT_EQ(std::string(80, 'c'), RowText(25));
}

TEST_F(ConsoleTest, TextThatDoesNotFitStartsOnTheNextRow) {
  MoveCursor(5, 75, 1);
  PrintText("0123456789");
  EXPECT_EQ("0123456789", RowText(6).substr(0, 10));
  EXPECT_EQ(std::string(80, ' '), RowText(5));
  // Longer than a row: started where it stands and wrapped.
  MoveCursor(10, 75, 1);
  PrintText(std::string(81, 'w'));
  // Columns 75 to 80 take 6 of the 81 characters, the other 75 fill row 11 up to column 75, and
  // the cursor stops at 76.
  EXPECT_EQ("wwwwww", RowText(10).substr(74));
  EXPECT_EQ(std::string(75, 'w'), RowText(11).substr(0, 75));
  EXPECT_EQ(11, TheScreen().row);
  EXPECT_EQ(76, TheScreen().column);
}

TEST_F(ConsoleTest, ScrollingBlanksTheNewRowInTheCurrentAttribute) {
  MoveCursor(25, 1, 1);
  SetColour(3, 1);
  NewLine();
  EXPECT_EQ(3, TheScreen().cells[24][0].attr);
  // This is the old row 25, moved up with the attribute it had before the colour change.
  EXPECT_EQ(7, TheScreen().cells[23][0].attr);
}

TEST_F(ConsoleTest, ColourKeepsBackgroundAndSetsBlink) {
  SetColour(3, 1);
  EXPECT_EQ(3, TheScreen().attr);
  SetColour(7, 1);
  EXPECT_EQ(7, TheScreen().attr);
  TheScreen().attr = 0x17;  // grey on blue
  SetColour(20, 1);
  EXPECT_EQ(0x94, TheScreen().attr);
  PrintText("q");
  EXPECT_EQ(0x94, TheScreen().cells[0][0].attr);
}

TEST_F(ConsoleTest, OutOfRangeValuesAreErrorFive) {
  EXPECT_EQ(5, ErrorOf([] { MoveCursor(24, 0, 1); }));
  EXPECT_EQ(5, ErrorOf([] { MoveCursor(26, 1, 1); }));
  EXPECT_EQ(5, ErrorOf([] { MoveCursor(0, 80, 1); }));
  EXPECT_EQ(5, ErrorOf([] { MoveCursor(1, 81, 1); }));
  EXPECT_EQ(5, ErrorOf([] { SetColour(32, 1); }));
  EXPECT_EQ(5, ErrorOf([] { SetColour(-1, 1); }));
  EXPECT_EQ(0, ErrorOf([] { MoveCursor(25, 80, 1); }));
}

TEST_F(ConsoleTest, FatalErrorReportsOnTheNextRowAndEndsWithTheNumber) {
  MoveCursor(10, 30, 1);
  SetColour(3, 1);
  try {
    FatalError(53, 412);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(53, end.status);
  }
  EXPECT_EQ("Error 53 at pgm-ctr: 412", RowText(11).substr(0, 24));
  EXPECT_EQ(7, TheScreen().cells[10][0].attr);
  // The report is 24 characters long, so printing from column 1 stops at 25.
  EXPECT_EQ(25, TheScreen().column);  // no line break after it
}

TEST_F(ConsoleTest, PollKeyNeverWaitsAndBreakEndsAtOnce) {
  EXPECT_EQ("", PollKey());
  // The length 2 is needed because the code starts with a NUL, which would end a plain C string.
  host.Key(std::string("\0;", 2));  // F1
  EXPECT_EQ(std::string("\0;", 2), PollKey());

  host.Type("ab");
  host.Key(FakeHost::kBreak);
  host.Type("cd");
  EXPECT_EQ("a", PollKey());
  EXPECT_EQ("b", PollKey());
  try {
    PollKey();
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(0, end.status);
  }
  EXPECT_TRUE(host.keys.empty());  // typed-ahead keys are dropped
}

TEST_F(ConsoleTest, BreakIsSeenByTheNextPrintedText) {
  host.break_pending = true;
  EXPECT_THROW(PrintText("x"), ProgramEnd);
  // The break is tested before anything is written, so the cell stays blank.
  EXPECT_EQ(' ', TheScreen().cells[0][0].ch);
}
