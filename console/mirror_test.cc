#include "console/mirror.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/menu.h"
#include "console/console.h"
#include "console/keys.h"
#include "screen/screen.h"

namespace {

// Just enough of a VT100/xterm to run what the mirror sends: autowrap off,
// a scroll region, SGR colours, the line-drawing set. Anything else it is
// sent fails the test.
struct FakeTerminal {
  int rows, columns;
  bool utf8;
  std::vector<Cell> grid;
  int row = 1, column = 1;
  int top = 1, bottom;
  int attr = 7;
  bool line_drawing = false;
  std::string pending;  // an incomplete UTF-8 character

  FakeTerminal(int r, int c, bool u, unsigned char fill = '?')
      : rows(r), columns(c), utf8(u), grid(static_cast<std::size_t>(r * c), Cell{fill, 0x4F}),
        bottom(r) {}

  Cell& At(int r, int c) { return grid[static_cast<std::size_t>((r - 1) * columns + c - 1)]; }

  void Put(unsigned char ch) {
    At(row, column) = Cell{ch, static_cast<unsigned char>(attr)};
    if (column < columns) ++column;
  }

  void ScrollRegion() {
    for (int r = top; r < bottom; ++r)
      for (int c = 1; c <= columns; ++c) At(r, c) = At(r + 1, c);
    for (int c = 1; c <= columns; ++c) At(bottom, c) = Cell{' ', static_cast<unsigned char>(attr)};
  }

  void Sgr(const std::vector<int>& params) {
    static const int kDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int p : params) {
      if (p == 0) attr = 7;  // the test's default colours are DOS 7 on 0
      else if (p == 1) attr |= 0x08;
      else if (p == 5) attr |= 0x80;
      else if (p == 22) attr &= ~0x08;
      else if (p == 25) attr &= ~0x80;
      else if (p >= 30 && p <= 37) attr = (attr & ~0x07) | kDos[p - 30];
      else if (p >= 40 && p <= 47) attr = (attr & ~0x70) | (kDos[p - 40] << 4);
      else ADD_FAILURE() << "SGR " << p;
    }
  }

  void Csi(const std::string& body, char final) {
    std::vector<int> params;
    int n = -1;
    for (char ch : body) {
      if (ch == ';') {
        params.push_back(n);
        n = -1;
      } else if (ch >= '0' && ch <= '9') {
        n = (n < 0 ? 0 : n * 10) + (ch - '0');
      } else {
        ADD_FAILURE() << "parameter " << ch;
      }
    }
    params.push_back(n);
    auto arg = [&](std::size_t i, int fallback) {
      return i < params.size() && params[i] > 0 ? params[i] : fallback;
    };
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    switch (final) {
      case 'H': row = clamp(arg(0, 1), 1, rows); column = clamp(arg(1, 1), 1, columns); break;
      case 'A': row = clamp(row - arg(0, 1), top, rows); break;
      case 'B': row = clamp(row + arg(0, 1), 1, bottom); break;
      case 'C': column = clamp(column + arg(0, 1), 1, columns); break;
      case 'D': column = clamp(column - arg(0, 1), 1, columns); break;
      case 'G': column = clamp(arg(0, 1), 1, columns); break;
      case 'd': row = clamp(arg(0, 1), 1, rows); break;
      case 'J':
        EXPECT_EQ(-1, params[0]);
        for (int r = row; r <= rows; ++r)
          for (int c = r == row ? column : 1; c <= columns; ++c)
            At(r, c) = Cell{' ', static_cast<unsigned char>(attr)};
        break;
      case 'r':
        top = arg(0, 1);
        bottom = arg(1, rows);
        row = column = 1;
        break;
      case 'm': {
        std::vector<int> sgr;
        for (int p : params) sgr.push_back(p < 0 ? 0 : p);
        Sgr(sgr);
        break;
      }
      default: ADD_FAILURE() << "CSI final " << final;
    }
  }

  void Run(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        char kind = bytes[++i];
        if (kind == '(') {
          char set = bytes[++i];
          line_drawing = set == '0';
          EXPECT_TRUE(set == '0' || set == 'B');
          continue;
        }
        ASSERT_EQ('[', kind);
        std::string body;
        while (++i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) body += bytes[i];
        ASSERT_LT(i, bytes.size());
        Csi(body, bytes[i]);
      } else if (b == '\r') {
        column = 1;
      } else if (b == '\n') {
        if (row == bottom) ScrollRegion();
        else if (row < rows) ++row;
      } else if (b == '\b') {
        if (column > 1) --column;
      } else if (b < 0x20 || b == 0x7f) {
        ADD_FAILURE() << "control byte " << int(b);
      } else if (b < 0x80) {
        if (line_drawing) {
          const char* letters = "xkmqjluvwtnafgyz{}~";
          const unsigned char codes[] = {179, 191, 192, 196, 217, 218, 180, 193, 194, 195,
                                         197, 177, 248, 241, 243, 242, 227, 156, 250};
          const char* at = std::strchr(letters, b);
          ASSERT_NE(nullptr, at) << "line drawing " << b;
          Put(codes[at - letters]);
        } else {
          Put(b);
        }
      } else {
        ASSERT_TRUE(utf8) << "8-bit byte on an ASCII terminal";
        pending += static_cast<char>(b);
        unsigned char lead = static_cast<unsigned char>(pending[0]);
        std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (pending.size() < need) continue;
        char32_t u = lead & (need == 2 ? 0x1F : 0x0F);
        for (std::size_t k = 1; k < need; ++k) u = (u << 6) | (pending[k] & 0x3F);
        pending.clear();
        int code = -1;
        for (int c = 0; c < 256; ++c)
          if (Cp437ToUnicode(static_cast<unsigned char>(c)) == u) code = c;
        ASSERT_GE(code, 0) << "character " << static_cast<long>(u);
        Put(static_cast<unsigned char>(code));
      }
    }
  }
};

// The terminal's rendering of a model cell it cannot show as it is.
unsigned char Shown(unsigned char code, bool utf8) {
  if (code == 0) return ' ';
  if (utf8) return code;
  static const unsigned char kDrawn[] = {179, 191, 192, 196, 217, 218, 180, 193, 194, 195,
                                         197, 177, 248, 241, 243, 242, 227, 156, 250};
  for (unsigned char d : kDrawn)
    if (d == code) return code;
  return code >= 32 && code < 127 ? code : code == 255 ? ' ' : '?';
}

// Every visible cell of the terminal shows the model's cell.
void ExpectMirrors(FakeTerminal& term, const Screen& screen) {
  for (int r = 1; r <= std::min(term.rows, kRows); ++r) {
    for (int c = 1; c <= std::min(term.columns, kColumns); ++c) {
      const Cell& want = screen.cells[r - 1][c - 1];
      const Cell& got = term.At(r, c);
      ASSERT_EQ(Shown(want.ch, term.utf8), got.ch) << "row " << r << " column " << c;
      ASSERT_EQ(want.attr, got.attr) << "row " << r << " column " << c;
    }
  }
}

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

void DrawMenu() {
  ProgramName = "Vantry Update";
  ProgramVersion = "Ver 8.00a";
  ShowMenu();
  // The prompt line as PromptLine draws it.
  MoveCursor(24, 1, 0);
  PrintText(std::string(80, ' '));
  MoveCursor(24, 1, 0);
  SetColour(3, 0);
  PrintText("Enter your selection: ");
  PrintText("//");
  MoveCursor(24, 1, 0);
  PrintText("Enter your selection: ");
  SetColour(7, 0);
}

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

TEST_F(Mirror, MenuIsSmallAndEchoIsOneByte) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8);
    SetUp();
    view->utf8 = utf8;
    FakeTerminal term(25, 80, utf8);
    DrawMenu();
    std::string menu = Present(*view);
    term.Run(menu);
    ExpectMirrors(term, TheScreen());
    EXPECT_LT(menu.size(), 1000u);
    std::string echo;
    for (char typed : std::string("1x")) {
      PrintText(std::string(1, typed));
      echo = Present(*view);
      EXPECT_EQ(std::string(1, typed), echo);
      term.Run(echo);
    }
    // Backspace puts the mask back and stands on it again.
    MoveCursor(24, CursorColumn() - 1, 0);
    SetColour(3, 0);
    PrintText("/");
    MoveCursor(24, CursorColumn() - 1, 0);
    SetColour(7, 0);
    std::string back = Present(*view);
    EXPECT_EQ("\b\x1b[36m/\b\x1b[37m", back);
    term.Run(back);
    ExpectMirrors(term, TheScreen());
  }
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
