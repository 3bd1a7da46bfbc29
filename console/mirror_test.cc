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
  s.events.clear();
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
    bool utf8;
  };
  const Size sizes[] = {{25, 80, true}, {24, 80, true}, {30, 100, false}, {10, 40, true}};
  unsigned seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  const unsigned char kAttrs[] = {7, 3, 0x1E, 0x8C, 0x70, 0x0F, 0x47};
  const char* kTexts[] = {"a", "hello", " ", "\xC4\xC4\xC4", "\xB3 x \xB3", "\x84\xE1\x01",
                          "                                        "};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.rows * 1000 + size.columns);
    SetUp();
    view->rows = size.rows;
    view->columns = size.columns;
    view->utf8 = size.utf8;
    FakeTerminal term(size.rows, size.columns, size.utf8);
    ClearScreen();
    for (int step = 0; step < 400; ++step) {
      Screen& s = TheScreen();
      switch (next(8)) {
        case 0: MoveCursor(1 + next(kRows), 1 + next(kColumns), 0); break;
        case 1: s.attr = kAttrs[next(7)]; break;
        case 2: NewLine(); break;
        case 3: if (next(10) == 0) ClearScreen(); break;
        default: PrintText(kTexts[next(7)]); break;
      }
      if (next(3) == 0) {
        term.Run(Present(*view));
        ASSERT_NO_FATAL_FAILURE(ExpectMirrors(term, TheScreen())) << "step " << step;
      }
    }
  }
}

}  // namespace
