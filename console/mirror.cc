#include "console/mirror.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"

namespace {

// DOS colour numbers in ANSI order: DOS 1 is blue, ANSI 1 red.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// CP437 glyphs the VT100 line-drawing set has: for terminals without UTF-8,
// and for runs of box pieces where the terminal's description offers it.
struct LineGlyph {
  unsigned char code;
  char letter;
};
constexpr LineGlyph kLineDrawing[] = {
    {179, 'x'}, {191, 'k'}, {192, 'm'}, {196, 'q'}, {217, 'j'}, {218, 'l'},
    {180, 'u'}, {193, 'v'}, {194, 'w'}, {195, 't'}, {197, 'n'}, {177, 'a'},
    {248, 'f'}, {241, 'g'}, {243, 'y'}, {242, 'z'}, {227, '{'}, {156, '}'},
    {250, '~'},
};

struct Glyph {
  char bytes[4];
  int size = 0;
  int charset = 0;  // the G0 set it needs
};

// The line-drawing letter of code, or 0 when the set has none for it.
char LineLetter(unsigned char code) {
  for (const LineGlyph& line : kLineDrawing) {
    if (line.code == code) return line.letter;
  }
  return 0;
}

// Whether letter stands for a piece of a box, which the terminal's set
// draws where it has one (its other glyphs are left to UTF-8).
bool IsBoxLetter(char letter) { return letter != 0 && std::string_view("jklmqxtuvwn").find(letter) != std::string_view::npos; }

// code as sent in the G0 set charset (0 ASCII, 1 line drawing); size 0 when
// that set cannot show it here.
Glyph GlyphIn(unsigned char code, const TerminalView& view, int charset) {
  Glyph g;
  g.charset = charset;
  const char letter = LineLetter(code);
  if (charset == 1) {
    if (letter != 0 && (!view.utf8 || (view.line_drawing && IsBoxLetter(letter))))
      g.bytes[g.size++] = letter;
    return g;
  }
  char32_t u = Cp437ToUnicode(code);
  if (view.utf8) {
    if (u < 0x80) {
      g.bytes[g.size++] = static_cast<char>(u);
    } else if (u < 0x800) {
      g.bytes[g.size++] = static_cast<char>(0xC0 | (u >> 6));
      g.bytes[g.size++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      g.bytes[g.size++] = static_cast<char>(0xE0 | (u >> 12));
      g.bytes[g.size++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      g.bytes[g.size++] = static_cast<char>(0x80 | (u & 0x3F));
    }
    return g;
  }
  if (letter != 0) return g;  // drawn from the line-drawing set only
  if (u < 0x80) {
    g.bytes[g.size++] = static_cast<char>(u);
  } else {
    g.bytes[g.size++] = u == 0xA0 ? ' ' : '?';
  }
  return g;
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int size = 0;
  do {
    digits[size++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (size > 0) out += digits[--size];
}

// ESC [ n final, with n left out when it is the default 1.
std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) AppendNumber(s, n);
  s += final;
  return s;
}

std::string AbsoluteMove(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1 || column != 1) AppendNumber(s, row);
  if (column != 1) {
    s += ';';
    AppendNumber(s, column);
  }
  s += 'H';
  return s;
}

// Moving right by writing again what the cells in between already show:
// cheaper than a sequence for a gap of a space or two. Empty when the
// cells cannot be written again as they are.
std::string Rewrite(const TerminalView& view, int row, int from, int to, std::size_t limit) {
  std::string s;
  if (view.attr < 0 || view.charset < 0 || to - 1 > view.columns) return s;
  for (int column = from; column < to; ++column) {
    const Cell& cell = view.cells[row - 1][column - 1];
    if (view.state[row - 1][column - 1] != kKnown || cell.attr != view.attr) return {};
    Glyph g = GlyphIn(cell.ch, view, view.charset);
    if (g.size == 0) return {};
    s.append(g.bytes, static_cast<std::size_t>(g.size));
    if (s.size() >= limit) return {};
  }
  return s;
}

// The SGR sequence that changes the terminal's attribute from old (-1: not
// known) to attr.
std::string SgrChange(int old, int attr) {
  std::string out;
  if (old == attr) return out;
  bool bold = attr & 0x08;
  bool blink = attr & 0x80;
  int fg = 30 + kAnsiColour[attr & 7];
  int bg = 40 + kAnsiColour[(attr >> 4) & 7];
  out += "\x1b[";
  if (old == kResetColours) {
    // Nothing is on: only what attr has is switched on.
    if (bold) out += "1;";
    if (blink) out += "5;";
    AppendNumber(out, fg);
    out += ';';
    AppendNumber(out, bg);
    out += 'm';
    return out;
  }
  // Bold and blink are switched off with a reset, which every terminal
  // knows; the rest changes only what differs.
  if (old < 0 || ((old & 0x08) && !bold) || ((old & 0x80) && !blink)) {
    out += '0';
    if (bold) out += ";1";
    if (blink) out += ";5";
    out += ';';
    AppendNumber(out, fg);
    out += ';';
    AppendNumber(out, bg);
  } else {
    bool first = true;
    auto add = [&](int n) {
      if (!first) out += ';';
      first = false;
      AppendNumber(out, n);
    };
    if (bold && !(old & 0x08)) add(1);
    if (blink && !(old & 0x80)) add(5);
    if ((old & 7) != (attr & 7)) add(fg);
    if (((old >> 4) & 7) != ((attr >> 4) & 7)) add(bg);
  }
  out += 'm';
  return out;
}

void SetAttr(TerminalView& view, int attr, std::string& out) {
  out += SgrChange(view.attr, attr);
  view.attr = attr;
}

void SetCharset(TerminalView& view, int charset, std::string& out) {
  if (view.charset == charset) return;
  out += charset == 1 ? "\x1b(0" : "\x1b(B";
  view.charset = charset;
}

int VisibleRows(const TerminalView& view) { return std::min(kRows, view.rows); }
int VisibleColumns(const TerminalView& view) { return std::min(kColumns, view.columns); }

void EraseAll(TerminalView& view, unsigned char attr, std::string& out) {
  SetAttr(view, attr, out);
  out += "\x1b[H\x1b[J";
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      view.cells[r][c] = Cell{' ', attr};
      view.state[r][c] = kKnown;
    }
  }
  view.cursor_row = 1;
  view.cursor_column = 1;
}

// Scrolls the terminal's rows 1..25 up count times; the rows below them,
// on a taller terminal, stay where they are.
void ScrollUp(TerminalView& view, unsigned char attr, int count, std::string& out) {
  int bottom = VisibleRows(view);
  count = std::min(count, bottom);
  if (view.bce) SetAttr(view, attr, out);
  bool region = bottom < view.rows;
  if (region) {
    out += "\x1b[1;";
    AppendNumber(out, bottom);
    out += 'r';
    view.cursor_row = 0;  // the region setting moved it
  }
  PlaceCursor(view, bottom, 1, out);
  out.append(static_cast<std::size_t>(count), '\n');
  if (region) {
    out += "\x1b[r";
    view.cursor_row = 0;
  }
  for (int n = 0; n < count; ++n) {
    for (int r = 0; r + 1 < bottom; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        view.cells[r][c] = view.cells[r + 1][c];
        view.state[r][c] = view.state[r + 1][c];
      }
    }
    for (int c = 0; c < kColumns; ++c) {
      // Without bce the new row has the terminal's own background.
      view.cells[bottom - 1][c] = Cell{' ', attr};
      view.state[bottom - 1][c] = view.bce ? kKnown : kOwnColours;
    }
  }
}

// The scrolls since the screen was last cleared, as the terminal's own.
bool ReplayScrolls(const Screen& screen, TerminalView& view, std::string& out) {
  const std::vector<unsigned char>& scrolls = screen.scrolls;
  bool any = false;
  for (std::size_t i = 0; i < scrolls.size();) {
    std::size_t j = i;
    while (j < scrolls.size() && scrolls[j] == scrolls[i]) ++j;
    ScrollUp(view, scrolls[i], static_cast<int>(j - i), out);
    any = true;
    i = j;
  }
  return any;
}

bool MustSend(const Screen& screen, const TerminalView& view, bool send_all, int r, int c) {
  switch (view.state[r][c]) {
    case kKnown: return view.cells[r][c] != screen.cells[r][c];
    case kOwnColours: return true;
    default: return send_all || screen.written[r][c];
  }
}

// Whether an erase may go over every cell: none is a cell the program has
// left alone on a terminal it does not know.
bool MayEraseAll(const Screen& screen, const TerminalView& view, bool send_all) {
  if (send_all) return true;
  for (int r = 0; r < VisibleRows(view); ++r)
    for (int c = 0; c < VisibleColumns(view); ++c)
      if (view.state[r][c] == kUnknown && !screen.written[r][c]) return false;
  return true;
}

// The attribute most blank cells of the screen have: the one to erase in.
unsigned char BlankAttr(const Screen& screen, const TerminalView& view) {
  int count[256] = {};
  for (int r = 0; r < VisibleRows(view); ++r)
    for (int c = 0; c < VisibleColumns(view); ++c)
      if (screen.cells[r][c].ch == ' ') ++count[screen.cells[r][c].attr];
  int best = 7;
  for (int a = 0; a < 256; ++a)
    if (count[a] > count[best]) best = a;
  return static_cast<unsigned char>(best);
}

// Erasing the rest of row r from column c (0-based) instead of writing its
// cells: true when it was cheaper and has been done.
bool EraseRestOfRow(const Screen& screen, TerminalView& view, bool send_all, int r, int c,
                    std::string& out) {
  // On a wider terminal the erase would reach beyond the screen.
  if (!view.bce || view.columns > kColumns) return false;
  const unsigned char attr = screen.cells[r][c].attr;
  int cells = 0;  // what writing them would cost: a byte each
  for (int k = c; k < VisibleColumns(view); ++k) {
    const Cell& cell = screen.cells[r][k];
    if (cell.ch != ' ' || cell.attr != attr) return false;
    if (view.state[r][k] == kUnknown && !send_all && !screen.written[r][k]) return false;
    if (MustSend(screen, view, send_all, r, k)) ++cells;
  }
  // Either way the cursor goes to the first cell and the colour is set;
  // the erase then costs three bytes, the cells one each.
  if (cells <= 3) return false;
  PlaceCursor(view, r + 1, c + 1, out);
  SetAttr(view, attr, out);
  out += "\x1b[K";
  for (int k = c; k < VisibleColumns(view); ++k) {
    view.cells[r][k] = Cell{' ', attr};
    view.state[r][k] = kKnown;
  }
  return true;
}

// The glyph to send for cell c of row r: in the set the terminal is in
// where it shows it there; else in the other. A run of box pieces is worth
// the switch to the line-drawing set and back (6 bytes) where its glyphs
// would otherwise take 3 bytes each in UTF-8.
Glyph ChooseGlyph(const Screen& screen, const TerminalView& view, bool send_all, int r, int c) {
  const int current = view.charset == 1 ? 1 : 0;
  const unsigned char code = screen.cells[r][c].ch;
  const Glyph here = GlyphIn(code, view, current);
  const Glyph other = GlyphIn(code, view, 1 - current);
  if (here.size == 0) return other;
  if (other.size == 0 || current == 1) return here;
  constexpr int kWorthSwitching = 4;
  int run = 0;
  for (int k = c; k < VisibleColumns(view) && run < kWorthSwitching; ++k, ++run) {
    if (!MustSend(screen, view, send_all, r, k) ||
        GlyphIn(screen.cells[r][k].ch, view, 1).size == 0)
      break;
  }
  return run >= kWorthSwitching ? other : here;
}

// Sends every cell that must be sent, then puts the cursor and (with
// set_attr) the attribute where the screen has them.
void DrawDifference(const Screen& screen, TerminalView& view, bool send_all, std::string& out,
                    bool set_attr = true) {
  const int rows = VisibleRows(view);
  const int columns = VisibleColumns(view);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (!MustSend(screen, view, send_all, r, c)) continue;
      const Cell& cell = screen.cells[r][c];
      if (cell.ch == ' ' && EraseRestOfRow(screen, view, send_all, r, c, out)) break;
      PlaceCursor(view, r + 1, c + 1, out);
      SetAttr(view, cell.attr, out);
      const Glyph g = ChooseGlyph(screen, view, send_all, r, c);
      SetCharset(view, g.charset, out);
      out.append(g.bytes, static_cast<std::size_t>(g.size));
      view.cells[r][c] = cell;
      view.state[r][c] = kKnown;
      // Autowrap is off: in the last column the cursor stays where it is.
      if (c + 1 < view.columns) view.cursor_column = c + 2;
    }
  }
  if (screen.row <= view.rows && screen.column <= view.columns) {
    PlaceCursor(view, screen.row, screen.column, out);
  }
  if (set_attr) SetAttr(view, screen.attr, out);
}

bool Larger(const TerminalView& view) { return view.rows > kRows || view.columns > kColumns; }

// Every cell of the screen is new: whatever the terminal holds around it
// goes too, left in the terminal's own colours, as on a terminal of the
// screen's size there is nothing around it.
bool Redrawn(const Screen& screen, bool send_all) {
  if (send_all) return true;
  for (const auto& row : screen.written)
    for (bool written : row)
      if (!written) return false;
  return true;
}

void EraseAround(TerminalView& view, std::string& out) {
  if (view.attr != kResetColours) {
    out += "\x1b[0m";
    view.attr = kResetColours;
  }
  if (view.columns > kColumns) {
    for (int row = 1; row <= VisibleRows(view); ++row) {
      PlaceCursor(view, row, kColumns + 1, out);
      out += "\x1b[K";
    }
  }
  if (view.rows > kRows) {
    PlaceCursor(view, kRows + 1, 1, out);
    out += "\x1b[J";
  }
}

}  // namespace

void PlaceCursor(TerminalView& view, int row, int column, std::string& out) {
  int r = view.cursor_row;
  int c = view.cursor_column;
  if (r == row && c == column) return;
  std::string best = AbsoluteMove(row, column);
  auto consider = [&best](std::string candidate) {
    if (!candidate.empty() && candidate.size() < best.size()) best = std::move(candidate);
  };
  if (r > 0 && c > 0) {
    if (row == r) {
      if (column == 1) consider("\r");
      if (column < c) consider(column == c - 1 ? "\b" : Csi(c - column, 'D'));
      if (column > c) {
        consider(Csi(column - c, 'C'));
        consider(Rewrite(view, row, c, column, best.size()));
      }
      consider(Csi(column, 'G'));
    } else {
      if (column == c) {
        consider(row == r + 1 ? "\n" : Csi(std::abs(row - r), row < r ? 'A' : 'B'));
        consider(Csi(row, 'd'));
      }
      if (column == 1 && row == r + 1) consider("\r\n");
    }
  }
  out += best;
  view.cursor_row = row;
  view.cursor_column = column;
}

void RenderScreen(const Screen& screen, TerminalView& view, std::string& out, bool set_attr) {
  const bool send_all = view.repaint;
  if (view.repaint) {
    // The model is the truth; what the terminal showed does not matter.
    ForgetView(view);
    view.repaint = false;
  }
  // Each way is tried on a copy; the shortest is kept. Scrolls are
  // replayed whatever the cost when cells the program did not put there
  // are to move with them.
  std::string around;
  if (Larger(view) && Redrawn(screen, send_all)) EraseAround(view, around);
  const bool may_skip_scrolls = MayEraseAll(screen, view, send_all);
  // An erase of it all would reach beyond the screen on a larger terminal.
  const bool may_erase = may_skip_scrolls && !Larger(view);
  TerminalView best = view;
  std::string best_out;
  bool tried_any = false;
  auto consider = [&](const TerminalView& tried, const std::string& tried_out) {
    if (!tried_any || tried_out.size() < best_out.size()) {
      best = tried;
      best_out = tried_out;
      tried_any = true;
    }
  };
  {
    TerminalView tried = view;
    std::string tried_out;
    const bool scrolled = ReplayScrolls(screen, tried, tried_out);
    if (scrolled) {
      DrawDifference(screen, tried, send_all, tried_out, set_attr);
      consider(tried, tried_out);
    }
    if (!scrolled || may_skip_scrolls) {
      tried = view;
      tried_out.clear();
      DrawDifference(screen, tried, send_all, tried_out, set_attr);
      consider(tried, tried_out);
    }
  }
  if (view.bce && may_erase) {
    TerminalView tried = view;
    std::string tried_out;
    EraseAll(tried, BlankAttr(screen, view), tried_out);
    DrawDifference(screen, tried, send_all, tried_out, set_attr);
    consider(tried, tried_out);
  }
  view = best;
  out += around;
  out += best_out;
}

bool RowIsBlank(const Screen& screen, int row) {
  for (const Cell& cell : screen.cells[row - 1])
    if (cell.ch != ' ') return false;
  return true;
}

bool ScrollInLastRow(const Screen& screen, TerminalView& view, std::string& out) {
  if (view.rows != kRows - 1 || view.columns < kColumns) return false;
  if (RowIsBlank(screen, kRows) && screen.row < kRows && !screen.scroll_deferred) return false;
  ScrollUp(view, screen.cells[kRows - 1][0].attr, 1, out);
  // The screen as the terminal now stands: every row a row higher.
  Screen lifted;
  for (int r = 0; r + 1 < kRows; ++r)
    std::copy(std::begin(screen.cells[r + 1]), std::end(screen.cells[r + 1]), lifted.cells[r]);
  std::fill(std::begin(lifted.written[kRows - 2]), std::end(lifted.written[kRows - 2]), true);
  lifted.row = std::max(1, screen.row - 1);
  lifted.column = screen.column;
  lifted.attr = screen.attr;
  DrawDifference(lifted, view, false, out);
  return true;
}

void ForgetView(TerminalView& view) {
  for (auto& row : view.state) std::fill(std::begin(row), std::end(row), kUnknown);
  view.cursor_row = 0;
  view.cursor_column = 0;
  view.attr = -1;
  view.charset = -1;
}

void SizeNotice(int rows, int columns, Screen& notice) {
  notice = Screen{};
  std::string words = "Vantry Update needs a terminal of " + std::to_string(kLeastColumns) + "x" +
                      std::to_string(kLeastRows) + "; this one is " +
                      std::to_string(columns) + "x" + std::to_string(rows) + ".";
  rows = std::clamp(rows, 1, kRows);
  columns = std::clamp(columns, 1, kColumns);
  // Broken between words into lines that fit; a word too long is cut.
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < words.size()) {
    std::size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    std::string word = words.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > static_cast<std::size_t>(columns)) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    if (line.size() > static_cast<std::size_t>(columns)) line.resize(static_cast<std::size_t>(columns));
  }
  lines.push_back(line);
  if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
  const int top = (rows - static_cast<int>(lines.size())) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int left = (columns - static_cast<int>(lines[i].size())) / 2;
    for (std::size_t k = 0; k < lines[i].size(); ++k)
      notice.cells[top + static_cast<int>(i)][left + static_cast<int>(k)].ch =
          static_cast<unsigned char>(lines[i][k]);
  }
  for (auto& row : notice.written) std::fill(std::begin(row), std::end(row), true);
  notice.row = std::min(rows, top + static_cast<int>(lines.size()) + 1);
  notice.column = 1;
}
