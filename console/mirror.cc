#include "console/mirror.h"

#include <algorithm>
#include <string_view>

#include "console/cp437.h"

namespace {

// DOS colour numbers in ANSI order: DOS 1 is blue, ANSI 1 red.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// CP437 glyphs the VT100 line-drawing set has, for terminals without UTF-8.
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

Glyph GlyphOf(unsigned char code, bool utf8) {
  Glyph g;
  char32_t u = Cp437ToUnicode(code);
  if (utf8) {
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
  for (const LineGlyph& line : kLineDrawing) {
    if (line.code == code) {
      g.bytes[g.size++] = line.letter;
      g.charset = 1;
      return g;
    }
  }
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
    if (!view.known[row - 1][column - 1] || cell.attr != view.attr) return {};
    Glyph g = GlyphOf(cell.ch, view.utf8);
    if (g.charset != view.charset) return {};
    s.append(g.bytes, static_cast<std::size_t>(g.size));
    if (s.size() >= limit) return {};
  }
  return s;
}

void SetAttr(TerminalView& view, int attr, std::string& out) {
  if (view.attr == attr) return;
  bool bold = attr & 0x08;
  bool blink = attr & 0x80;
  int fg = 30 + kAnsiColour[attr & 7];
  int bg = 40 + kAnsiColour[(attr >> 4) & 7];
  int old = view.attr;
  out += "\x1b[";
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
  view.attr = attr;
}

void SetCharset(TerminalView& view, int charset, std::string& out) {
  if (view.charset == charset) return;
  out += charset == 1 ? "\x1b(0" : "\x1b(B";
  view.charset = charset;
}

void EraseAll(TerminalView& view, unsigned char attr, std::string& out) {
  SetAttr(view, attr, out);
  out += "\x1b[H\x1b[J";
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      view.cells[r][c] = Cell{' ', attr};
      view.known[r][c] = true;
    }
  }
  view.cursor_row = 1;
  view.cursor_column = 1;
}

// Scrolls the terminal's rows 1..25 up count times; the rows below them,
// on a taller terminal, stay where they are.
void ScrollUp(TerminalView& view, unsigned char attr, int count, std::string& out) {
  int bottom = std::min(kRows, view.rows);
  count = std::min(count, bottom);
  SetAttr(view, attr, out);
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
        view.known[r][c] = view.known[r + 1][c];
      }
    }
    for (int c = 0; c < kColumns; ++c) {
      view.cells[bottom - 1][c] = Cell{' ', attr};
      view.known[bottom - 1][c] = true;
    }
  }
}

void ReplayEvents(const Screen& screen, TerminalView& view, std::string& out) {
  const std::vector<ScreenEvent>& events = screen.events;
  for (std::size_t i = 0; i < events.size();) {
    const ScreenEvent& e = events[i];
    if (e.kind == ScreenEvent::kClear) {
      EraseAll(view, e.attr, out);
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < events.size() && events[j].kind == ScreenEvent::kScroll &&
           events[j].attr == e.attr) {
      ++j;
    }
    ScrollUp(view, e.attr, static_cast<int>(j - i), out);
    i = j;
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

void RenderScreen(const Screen& screen, TerminalView& view, std::string& out) {
  if (view.repaint) {
    // The model is the truth; what happened on the way there does not matter.
    EraseAll(view, 7, out);
    view.repaint = false;
  } else {
    ReplayEvents(screen, view, out);
  }
  int rows = std::min(kRows, view.rows);
  int columns = std::min(kColumns, view.columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = screen.cells[r][c];
      bool send = view.known[r][c] ? view.cells[r][c] != cell : screen.written[r][c];
      if (!send) continue;
      PlaceCursor(view, r + 1, c + 1, out);
      SetAttr(view, cell.attr, out);
      Glyph g = GlyphOf(cell.ch, view.utf8);
      SetCharset(view, g.charset, out);
      out.append(g.bytes, static_cast<std::size_t>(g.size));
      view.cells[r][c] = cell;
      view.known[r][c] = true;
      // Autowrap is off: in the last column the cursor stays where it is.
      if (c + 1 < view.columns) view.cursor_column = c + 2;
    }
  }
  if (screen.row <= view.rows && screen.column <= view.columns) {
    PlaceCursor(view, screen.row, screen.column, out);
  }
  SetAttr(view, screen.attr, out);
}

void ForgetView(TerminalView& view) {
  for (auto& row : view.known) std::fill(std::begin(row), std::end(row), false);
  view.cursor_row = 0;
  view.cursor_column = 0;
  view.attr = -1;
  view.charset = -1;
}
