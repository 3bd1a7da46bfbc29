/*
 * Runs the title box and the prompt against a fake host, then compares whole rows of the console's
 * cells, text and colours alike. Keys are queued on the host before PromptLine is called, since it
 * does not return until it has read Enter, or a single key in any-key mode. Each test starts from
 * a reset console and the same name and version, whose lengths, 13 and 9, the expected columns
 * depend on.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "fake_host.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsole(host);
    ProgramName = "Vantry Update";
    ProgramVersion = "Ver 8.00a";
  }
  // The attributes of one row as a string of digits, one per cell.
  static std::string RowColours(int row) {
    // Rows count from 1 but cells from 0; one digit per cell works only while attributes stay
    // below 10.
    std::string colours;
    for (const Cell& c : TheScreen().cells[row - 1]) colours += static_cast<char>('0' + c.attr);
    return colours;
  }
  FakeHost host;
};

const std::string kTop = "\xDA" + std::string(78, '\xC4') + "\xBF";
const std::string kBottom = "\xC0" + std::string(78, '\xC4') + "\xD9";

}  // namespace

TEST_F(ScreenTest, TitleBoxesPlaceTitleAndVersion) {
  struct Case { const char* title; int title_column; };
  // Columns count from 1: "Update" gives gap 40 - 11 - 3 = 26, so border, name and 25 spaces put
  // it at 40. The 0 is unused, as an empty title is not placed.
  const Case cases[] = {{"Update", 40}, {"Updating", 39}, {"", 0}};
  for (const Case& c : cases) {
    TheScreen().row = 17;  // wherever the program stood before
    ShowTitleBox(c.title);
    std::string middle = "\xB3" "Vantry Update" + std::string(78 - 13 - 9, ' ') + "Ver 8.00a" "\xB3";
    const std::string title = c.title;
    if (!title.empty()) middle.replace(c.title_column - 1, title.size(), title);
    EXPECT_EQ(kTop, RowText(1)) << c.title;
    EXPECT_EQ(middle, RowText(2)) << c.title;
    EXPECT_EQ(kBottom, RowText(3)) << c.title;
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(std::string(80, '3'), RowColours(row));
    for (int row = 4; row <= 25; ++row) EXPECT_EQ(std::string(80, ' '), RowText(row));
    EXPECT_EQ(4, TheScreen().row);
    EXPECT_EQ(1, TheScreen().column);
    EXPECT_EQ(7, TheScreen().attr);
  }
}

TEST_F(ScreenTest, TitleTooLongForTheBoxIsErrorFive) {
  try {
    // The gap comes to 40 - 11 - 30 = -1, which asks Repeat for -2 spaces.
    ShowTitleBox(std::string(60, 't'));
    FAIL();
  } catch (const Fault& fault) {
    EXPECT_EQ(5, fault.number);
  }
}

TEST_F(ScreenTest, PromptLineTypesEditsAndIgnores) {
  struct Case {
    std::vector<std::string> keys;
    int limit;
    std::string result;
  };
  // The explicit length keeps the leading NUL, at which a plain C string would end.
  const std::string up = std::string("\0H", 2);
  const std::string f1 = std::string("\0;", 2);
  const std::vector<Case> cases = {
      {{"a", "b", "\b", "c", "\r"}, 10, "ac"},
      {{"\r"}, 10, ""},
      {{"\b", "\b", "x", "\r"}, 5, "x"},                       // Backspace on nothing
      {{"1", "2", "3", "\r"}, 2, "12"},                        // the limit holds
      {{"1", "2", "3", "\b", "9", "\r"}, 2, "19"},
      {{"\x1b", "\t", "~", "\x7f", "\x84", up, f1, "q", "\r"}, 10, "q"},
      {{" ", "}", "!", "\r"}, 10, " }!"},
  };
  for (const Case& c : cases) {
    for (const std::string& key : c.keys) host.Key(key);
    EXPECT_EQ(c.result, PromptLine("Enter: ", c.limit));
    // Enter is the last key of each case, so a leftover key would mean the line ended early.
    EXPECT_TRUE(host.keys.empty());
  }
}

TEST_F(ScreenTest, PromptLineShowsTypedTextOverTheMask) {
  host.Type("ab\bc\r");
  ClearScreen();
  PromptLine("Enter the archive to update: ", 40);
  const std::string prompt = "Enter the archive to update: ";
  // Two of the 40 mask cells are typed over, leaving 38; the prompt takes 29 columns and 11 stay
  // blank.
  EXPECT_EQ(prompt + "ac" + std::string(38, '/') + std::string(80 - 29 - 40, ' '), RowText(24));
  std::string colours;
  for (const Cell& c : TheScreen().cells[23]) colours += static_cast<char>('0' + c.attr);
  // The blanks are 7 because the row is cleared before the frame colour is set; "c" turns the cell
  // that Backspace had remasked in 3 back to 7.
  EXPECT_EQ(std::string(29, '3') + "77" + std::string(38, '3') + std::string(11, '7'), colours);
  EXPECT_EQ(24, TheScreen().row);
  EXPECT_EQ(32, TheScreen().column);  // Enter does not move
  EXPECT_EQ(7, TheScreen().attr);
}

TEST_F(ScreenTest, PromptLineBlanksRowTwentyFourFirst) {
  ClearScreen();
  MoveCursor(24, 1, 1);
  // Old text across the full width would show up wherever the prompt and its one-cell mask do not
  // cover it.
  PrintText(std::string(80, '#'));
  host.Type("\r");
  PromptLine("Go: ", 1);
  EXPECT_EQ("Go: /" + std::string(75, ' '), RowText(24));
}

TEST_F(ScreenTest, AnyKeyModeReturnsOnlyEscape) {
  struct Case { std::string key; std::string result; };
  const Case cases[] = {
      {"\x1b", "\x1b"}, {"\r", ""}, {"y", ""}, {std::string("\0;", 2), ""}};
  // Enter counts as any other key here, and so does a two-byte key, since only a first byte of 27
  // is returned.
  for (const Case& c : cases) {
    host.Key(c.key);
    EXPECT_EQ(c.result, PromptLine("Last chance: ", kAnyKey));
  }
  // Any-key mode shows no mask.
  EXPECT_EQ("Last chance: " + std::string(67, ' '), RowText(24));
}
