#include "console/mirror.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "fake_terminal.h"

namespace {

// Renders the program's screen and clears its record, as Present does.
std::string Present(TerminalView& view) {
  std::string out;
  Screen& s = TheScreen();
  RenderScreen(s, view, out);
  for (auto& row : s.written)
    for (bool& w : row) w = false;
  s.scrolls.clear();
  return out;
}

class Mirror : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHost(nullptr);
    TheScreen() = Screen{};
    view = std::make_unique<TerminalView>();
  }
  std::unique_ptr<TerminalView> view;
};

TEST_F(Mirror, ClearedScreenWithText) {
  ClearScreen();
  MoveCursor(2, 3, 0);
  PrintText("Hi");
  EXPECT_EQ("\x1b[0;37;40m\x1b[H\x1b[J\x1b[2;3HHi", Present(*view));
  // Cells written again with the same value are not sent.
  MoveCursor(2, 3, 0);
  PrintText("Hi");
  EXPECT_EQ("", Present(*view));
}

TEST_F(Mirror, ClipsToASmallerTerminal) {
  view->rows = 10;
  view->columns = 40;
  FakeTerminal term(10, 40, true);
  ClearScreen();
  MoveCursor(1, 35, 0);
  PrintText("abcdefghij");
  MoveCursor(12, 1, 0);
  PrintText("below");
  MoveCursor(10, 40, 0);
  PrintText("!");  // the terminal's last cell: no wrap, no scroll
  std::string out = Present(*view);
  term.Run(out);
  ExpectMirrors(term, TheScreen());
  EXPECT_EQ(std::string::npos, out.find('g'));
  EXPECT_EQ(std::string::npos, out.find("below"));
  EXPECT_EQ(std::string::npos, out.find('\n'));
}

TEST_F(Mirror, UnknownCellsAreSentOnlyWhenWritten) {
  Screen& s = TheScreen();
  for (auto& row : s.cells)
    for (Cell& c : row) c = Cell{'x', 7};
  ForgetView(*view);
  MoveCursor(5, 10, 0);
  PrintText("y");
  // The charset and colours are not known either, so both are set.
  EXPECT_EQ("\x1b[5;10H\x1b[0;37;40m\x1b(By", Present(*view));
  // Written again with the value it had: still sent, the terminal's cell is
  // not known.
  PrintText("x");
  EXPECT_EQ("x", Present(*view));
  // Unknown cells in between are skipped, not written over.
  MoveCursor(5, 14, 0);
  PrintText("x");
  EXPECT_EQ("\x1b[2Cx", Present(*view));
}

TEST_F(Mirror, ReplaysScrollsInsteadOfRepainting) {
  struct Size {
    int rows, columns;
    const char* scroll;  // how the scroll is sent
  };
  const Size sizes[] = {{25, 80, "\n\n"}, {30, 100, "\x1b[1;25r"}, {20, 80, "\n\n"}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.rows);
    SetUp();
    view->rows = size.rows;
    view->columns = size.columns;
    FakeTerminal term(size.rows, size.columns, true);
    ClearScreen();
    for (int r = 1; r <= kRows; ++r) {
      MoveCursor(r, 1, 0);
      PrintText("row " + std::to_string(r) + std::string(static_cast<std::size_t>(r), '*'));
    }
    term.Run(Present(*view));
    ExpectMirrors(term, TheScreen());
    if (size.rows > kRows) term.At(26, 1).ch = '#';
    SetColour(3, 0);
    MoveCursor(25, 1, 0);
    NewLine();
    NewLine();
    std::string out = Present(*view);
    term.Run(out);
    ExpectMirrors(term, TheScreen());
    EXPECT_NE(std::string::npos, out.find(size.scroll));
    if (size.rows >= kRows) {
      EXPECT_EQ(std::string::npos, out.find("row")) << "rows sent again";
    }
    if (size.rows > kRows) {
      EXPECT_EQ('#', term.At(26, 1).ch) << "a row below the screen moved";
    }
  }
}

TEST_F(Mirror, BoxGlyphsThroughLineDrawingWithoutUtf8) {
  view->utf8 = false;
  ClearScreen();
  PrintText("\xDA\xC4\xBF" "a\x84");
  EXPECT_EQ("\x1b[0;37;40m\x1b[H\x1b[J\x1b(0lqk\x1b(Ba?", Present(*view));
}

// Where the terminal's description offers the set, a run of box pieces is
// drawn from it (a byte a glyph); a run too short to pay for the switch,
// and the rest, in UTF-8.
TEST_F(Mirror, BoxRunsThroughLineDrawingWhereTheTerminalOffersIt) {
  view->line_drawing = true;
  ClearScreen();
  PrintText("\xDA\xC4\xC4\xBF" "a\xB3" "b\xC4\xC4\xC4" "c");
  EXPECT_EQ("\x1b[0;37;40m\x1b[H\x1b[J\x1b(0lqqk\x1b(Ba\u2502" "b\u2500\u2500\u2500" "c", Present(*view));
}

TEST_F(Mirror, RepaintErasesAndSendsEveryCell) {
  FakeTerminal term(25, 80, true);
  ClearScreen();
  PrintText("kept");
  term.Run(Present(*view));
  term = FakeTerminal(25, 80, true);  // the terminal lost it all
  view->repaint = true;
  term.Run(Present(*view));
  ExpectMirrors(term, TheScreen());
}

// Random drawing on terminals of several sizes: after every present the
// terminal shows exactly what the model holds.
TEST_F(Mirror, RandomDrawingStaysMirrored) {
  struct Size {
    int rows, columns;
    bool utf8, bce;
    bool line_drawing = false;
  };
  const Size sizes[] = {{25, 80, true, true},   {24, 80, true, true}, {30, 100, false, true},
                        {10, 40, true, true},   {25, 80, true, false}, {30, 100, true, false},
                        {20, 80, false, false}, {25, 80, true, true, true},
                        {30, 100, true, false, true}};
  unsigned seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  const unsigned char kAttrs[] = {7, 3, 0x1E, 0x8C, 0x70, 0x0F, 0x47};
  const char* kTexts[] = {"a", "hello", " ", "\xC4\xC4\xC4", "\xB3 x \xB3", "\x84\xE1\x01",
                          "                                        ", "\xDA\xC4\xC4\xC4\xC4\xBF"};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.rows * 1000 + size.columns);
    SetUp();
    view->rows = size.rows;
    view->columns = size.columns;
    view->utf8 = size.utf8;
    view->bce = size.bce;
    view->line_drawing = size.line_drawing;
    FakeTerminal term(size.rows, size.columns, size.utf8);
    term.bce = size.bce;
    ClearScreen();
    for (int step = 0; step < 400; ++step) {
      Screen& s = TheScreen();
      switch (next(8)) {
        case 0: MoveCursor(1 + next(kRows), 1 + next(kColumns), 0); break;
        case 1: s.attr = kAttrs[next(7)]; break;
        case 2: NewLine(); break;
        case 3: if (next(10) == 0) ClearScreen(); break;
        default: PrintText(kTexts[next(8)]); break;
      }
      if (next(3) == 0) {
        term.Run(Present(*view));
        ASSERT_NO_FATAL_FAILURE(ExpectMirrors(term, TheScreen())) << "step " << step;
        // What the terminal shows is known now: nothing more to send.
        ASSERT_EQ("", Present(*view)) << "step " << step;
      }
    }
  }
}

// Draws a screen like the program's: a box over three rows, some text, a
// prompt on row 24.
void DrawScreen(const char* title, const char* text, const char* prompt) {
  ClearScreen();
  SetColour(3, 0);
  PrintText("\xDA" + std::string(78, '\xC4') + "\xBF");
  std::string middle = std::string("\xB3") + title;
  PrintText(middle + std::string(79 - middle.size(), ' ') + "\xB3");
  PrintText("\xC0" + std::string(78, '\xC4') + "\xD9");
  SetColour(7, 0);
  NewLine();
  PrintText(text);
  MoveCursor(24, 1, 0);
  PrintText(std::string(80, ' '));
  MoveCursor(24, 1, 0);
  SetColour(3, 0);
  PrintText(prompt);
  SetColour(7, 0);
}

// A screen cleared and drawn again costs what differs, not a repaint; the
// terminal mirrors it whether or not it erases in the background colour.
TEST_F(Mirror, ClearedAndRedrawnCostsTheDifference) {
  struct Case {
    const char* what;
    const char* title;
    const char* text;
    const char* prompt;
    const char* expected;  // with bce
  };
  const Case cases[] = {
      {"the same screen again", "Menu", "1. One", "Choose: //", ""},
      {"one word of the title", "Mood", "1. One", "Choose: //", "\x1b[2;3H\x1b[36mood\x1b[24;11H\x1b[37m"},
      {"the text gone: erased", "Menu", "", "Choose: //",
       "\x1b[5H\x1b[K\x1b[24;11H"},
      {"a shorter prompt", "Menu", "1. One", "Go: /", "\r\x1b[36mGo: /\x1b[37m\x1b[K"},
  };
  for (bool bce : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (bce ? " (bce)" : " (no bce)"));
      SetUp();
      view->bce = bce;
      FakeTerminal term(25, 80, true);
      term.bce = bce;
      DrawScreen("Menu", "1. One", "Choose: //");
      std::string first = Present(*view);
      term.Run(first);
      ExpectMirrors(term, TheScreen());
      EXPECT_EQ(bce, first.find("\x1b[J") != std::string::npos) << "erased only with bce";
      DrawScreen(c.title, c.text, c.prompt);
      std::string second = Present(*view);
      term.Run(second);
      ExpectMirrors(term, TheScreen());
      if (bce) {
        EXPECT_EQ(c.expected, second);
      } else {
        EXPECT_EQ(std::string::npos, second.find("\x1b[K"));
        EXPECT_LT(second.size(), 30u);
      }
    }
  }
}

// Without bce an erase would leave the terminal's own background, so the
// blank cells are written as spaces in their colour; the cost is still the
// difference.
TEST_F(Mirror, WithoutBceBlanksAreWrittenInTheirColour) {
  view->bce = false;
  FakeTerminal term(25, 80, true);
  term.bce = false;
  ClearScreen();
  PrintText("abc");
  std::string out = Present(*view);
  term.Run(out);
  ExpectMirrors(term, TheScreen());
  EXPECT_EQ(std::string::npos, out.find("\x1b[J"));
  EXPECT_EQ(std::string::npos, out.find("\x1b[K"));
  EXPECT_EQ(std::string(80 - 3, ' '), out.substr(out.find("abc") + 3, 77));
  // A scroll brings in a row of the terminal's own background: it is
  // written too, and only it.
  for (int r = 1; r <= kRows; ++r) {
    MoveCursor(r, 1, 0);
    PrintText("row " + std::to_string(r));
  }
  term.Run(Present(*view));
  MoveCursor(25, 1, 0);
  NewLine();
  out = Present(*view);
  term.Run(out);
  ExpectMirrors(term, TheScreen());
  EXPECT_EQ("\n" + std::string(80, ' ') + "\r", out.substr(out.find('\n')));
}

// Before the first screen the terminal shows what the shell left: a scroll
// moves it up, whatever writing the cells alone would cost.
TEST_F(Mirror, ScrollsMoveWhatTheProgramDidNotDraw) {
  for (bool bce : {true, false}) {
    SCOPED_TRACE(bce);
    SetUp();
    view->bce = bce;
    ForgetView(*view);
    FakeTerminal term(25, 80, true, 'z');
    term.bce = bce;
    term.At(25, 1).ch = 's';  // the shell's last line
    MoveCursor(25, 1, 0);
    NewLine();
    PrintText("Error 62 at pgm-ctr: 304");
    std::string out = Present(*view);
    term.Run(out);
    EXPECT_EQ('s', term.At(24, 1).ch);
    EXPECT_EQ('z', term.At(1, 1).ch);
    EXPECT_LT(out.find('\n'), out.find("Error"));
    for (int c = 1; c <= 80; ++c) {
      EXPECT_EQ(TheScreen().cells[24][c - 1], term.At(25, c)) << "column " << c;
    }
  }
}

// The first screen on a terminal that shows something else: one erase and
// the cells that are not blank, as before.
TEST_F(Mirror, FirstScreenErasesOnceWithBce) {
  FakeTerminal term(25, 80, true);
  ForgetView(*view);
  DrawScreen("Menu", "1. One", "Choose: //");
  std::string out = Present(*view);
  term.Run(out);
  ExpectMirrors(term, TheScreen());
  EXPECT_EQ(0u, out.find("\x1b[0;37;40m\x1b[H\x1b[J"));
  EXPECT_EQ(out.find("\x1b[J"), out.rfind("\x1b[J"));
}

TEST(SizeNotice, SaysBothSizesCentredInWhatThereIs) {
  struct Case {
    int rows, columns;
    std::vector<std::string> lines;  // the notice's rows, centred
  };
  const Case cases[] = {
      {20, 60, {"Vantry Update needs a terminal of 80x24; this one is 60x20."}},
      {24, 79, {"Vantry Update needs a terminal of 80x24; this one is 79x24."}},
      {10, 30, {"Vantry Update needs a terminal", "of 80x24; this one is 30x10."}},
      {2, 12, {"Vantry", "Update needs"}},
      {23, 120, {"Vantry Update needs a terminal of 80x24; this one is 120x23."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    Screen notice;
    SizeNotice(c.rows, c.columns, notice);
    const int rows = std::min(c.rows, kRows);
    const int columns = std::min(c.columns, kColumns);
    const int top = (rows - static_cast<int>(c.lines.size())) / 2;
    for (int r = 0; r < kRows; ++r) {
      std::string text;
      for (const Cell& cell : notice.cells[r]) text += static_cast<char>(cell.ch);
      std::string want(kColumns, ' ');
      int i = r - top;
      if (i >= 0 && i < static_cast<int>(c.lines.size())) {
        const std::string& line = c.lines[static_cast<std::size_t>(i)];
        want.replace(static_cast<std::size_t>((columns - static_cast<int>(line.size())) / 2),
                     line.size(), line);
      }
      EXPECT_EQ(want, text) << "row " << r + 1;
      for (int k = 0; k < kColumns; ++k) {
        EXPECT_EQ(7, notice.cells[r][k].attr);
        EXPECT_TRUE(notice.written[r][k]);
      }
    }
  }
}

// Terminals of every size the screen is shown on, full of old text: a
// cleared screen, and a repaint after a resize, leave none of it anywhere
// in the window, around the screen's cells too.
TEST_F(Mirror, ClearedScreenLeavesNothingAroundIt) {
  struct Size {
    int rows, columns;
  };
  const Size sizes[] = {{24, 80}, {25, 80}, {32, 100}, {25, 100}, {30, 80}};
  for (const Size& size : sizes) {
    for (bool bce : {true, false}) {
      SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                   (bce ? " bce" : ""));
      SetUp();
      view->rows = size.rows;
      view->columns = size.columns;
      view->bce = bce;
      ForgetView(*view);
      FakeTerminal term(size.rows, size.columns, true);
      term.bce = bce;
      ClearScreen();
      MoveCursor(24, 1, 0);
      PrintText("prompt");
      term.Run(Present(*view));
      ExpectMirrors(term, TheScreen());
      auto expect_blank_around = [&] {
        for (int r = 1; r <= size.rows; ++r) {
          for (int c = 1; c <= size.columns; ++c) {
            if (r <= kRows && c <= kColumns) continue;
            ASSERT_EQ(' ', term.At(r, c).ch) << r << "," << c;
          }
        }
      };
      expect_blank_around();
      // Old text again, then a repaint as after a resize.
      for (Cell& cell : term.grid) cell = Cell{'?', 0x4F};
      view->repaint = true;
      term.Run(Present(*view));
      ExpectMirrors(term, TheScreen());
      expect_blank_around();
    }
  }
}

// A terminal a row short shows rows 2 to 25 once row 25 is brought in,
// the cursor at the print position a row higher; nothing to do when row 25
// is empty and the print position above it.
TEST_F(Mirror, LastRowScrolledIntoViewOnAShortTerminal) {
  for (bool bce : {true, false}) {
    SCOPED_TRACE(bce ? "bce" : "no bce");
    SetUp();
    view->rows = kRows - 1;
    view->bce = bce;
    FakeTerminal term(kRows - 1, kColumns, true);
    term.bce = bce;
    ClearScreen();
    for (int r = 1; r <= kRows - 1; ++r) {
      MoveCursor(r, 1, 0);
      PrintText("row " + std::to_string(r));
    }
    term.Run(Present(*view));
    std::string out;
    EXPECT_FALSE(ScrollInLastRow(TheScreen(), *view, out));
    EXPECT_EQ("", out);
    MoveCursor(kRows - 1, 1, 0);
    NewLine();
    PrintText("Error 62 at pgm-ctr: 1");
    term.Run(Present(*view));
    ASSERT_TRUE(ScrollInLastRow(TheScreen(), *view, out));
    term.Run(out);
    const Screen& s = TheScreen();
    for (int r = 1; r <= kRows - 1; ++r)
      for (int c = 1; c <= kColumns; ++c)
        ASSERT_EQ(s.cells[r][c - 1].ch, term.At(r, c).ch) << r << "," << c;
    EXPECT_EQ(kRows - 1, term.row);
    EXPECT_EQ(s.column, term.column);
  }
}

}  // namespace
