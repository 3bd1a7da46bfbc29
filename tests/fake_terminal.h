// A terminal in memory for the mirror's output, and the check that it shows
// what the console model holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"

// The cells an erase or a scroll leaves on a terminal without bce: the
// terminal's own background, which no cell of the screen has.
constexpr unsigned char kOwnBackground = 0xFF;

// The VT100 line-drawing letters and the CP437 codes they stand for.
constexpr char kLineDrawingLetters[] = "xkmqjluvwtnafgyz{}~";
// Paired with the letters by position, so both must keep the same length and order: 'q' at index 3
// gives 196. Shown() searches this table too, to decide which codes an ASCII terminal can draw.
constexpr unsigned char kLineDrawingCodes[] = {179, 191, 192, 196, 217, 218, 180, 193, 194, 195,
                                               197, 177, 248, 241, 243, 242, 227, 156, 250};

// Just enough of a VT100/xterm to run what the mirror sends: autowrap off,
// a scroll region, SGR colours, the line-drawing set, erases with or
// without the background colour. Anything else it is sent fails the test.
struct FakeTerminal {
  int rows, columns;
  bool utf8;
  bool bce = true;
  std::vector<Cell> grid;
  // Cursor and margins count from 1, as in the escape sequences, and both margins belong to the
  // region; At() turns them into an index from 0.
  int row = 1, column = 1;
  int top = 1, bottom;
  // A DOS attribute: foreground in bits 0-2, bright 0x08, background 0x70, blink 0x80.
  int attr = 7;
  bool line_drawing = false;
  std::string pending;  // an incomplete UTF-8 character

  // The fill and 0x4F stand for leftovers on the screen, so a cell the mirror never wrote fails
  // the comparison unless the model happens to hold the same.
  FakeTerminal(int r, int c, bool u, unsigned char fill = '?')
      : rows(r), columns(c), utf8(u), grid(static_cast<std::size_t>(r * c), Cell{fill, 0x4F}),
        bottom(r) {}

  Cell& At(int r, int c) { return grid[static_cast<std::size_t>((r - 1) * columns + c - 1)]; }

  void Put(unsigned char ch) {
    At(row, column) = Cell{ch, static_cast<unsigned char>(attr)};
    // With autowrap off the cursor sticks at the last column, and the next character overwrites
    // that cell.
    if (column < columns) ++column;
  }

  Cell Blank() const { return Cell{' ', bce ? static_cast<unsigned char>(attr) : kOwnBackground}; }

  void ScrollRegion() {
    // Going downwards, each row is read before it is overwritten. The cursor does not move.
    for (int r = top; r < bottom; ++r)
      for (int c = 1; c <= columns; ++c) At(r, c) = At(r + 1, c);
    for (int c = 1; c <= columns; ++c) At(bottom, c) = Blank();
  }

  void Sgr(const std::vector<int>& params) {
    // ANSI and DOS swap the red and blue bits. From 0;1;31;44 the attribute goes 7, 15, 12 and
    // ends as 0x1C.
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
    // -1 marks a parameter left out: "5;" gives {5, -1} and an empty body {-1}, so params[0]
    // exists for every sequence.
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
    // Left out, missing and zero all take the fallback, so ESC [ 0 C still moves one column.
    auto arg = [&](std::size_t i, int fallback) {
      return i < params.size() && params[i] > 0 ? params[i] : fallback;
    };
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    switch (final) {
      case 'H': row = clamp(arg(0, 1), 1, rows); column = clamp(arg(1, 1), 1, columns); break;
      // A move up from inside the region stops at its top margin and a move down at its bottom
      // one, while H and d reach the whole screen.
      case 'A': row = clamp(row - arg(0, 1), top, rows); break;
      case 'B': row = clamp(row + arg(0, 1), 1, bottom); break;
      case 'C': column = clamp(column + arg(0, 1), 1, columns); break;
      case 'D': column = clamp(column - arg(0, 1), 1, columns); break;
      case 'G': column = clamp(arg(0, 1), 1, columns); break;
      case 'd': row = clamp(arg(0, 1), 1, rows); break;
      case 'J':
        // Just the form without a parameter, from the cursor to the end, is modelled; even an
        // explicit 0 fails here.
        EXPECT_EQ(-1, params[0]);
        for (int r = row; r <= rows; ++r)
          for (int c = r == row ? column : 1; c <= columns; ++c) At(r, c) = Blank();
        break;
      case 'K':
        EXPECT_EQ(-1, params[0]);
        for (int c = column; c <= columns; ++c) At(row, c) = Blank();
        break;
      case 'r':
        top = arg(0, 1);
        bottom = arg(1, rows);
        // Setting the region also homes the cursor, so the sender has to position it again before
        // it writes.
        row = column = 1;
        break;
      case 'm': {
        std::vector<int> sgr;
        // For colours a parameter left out means 0, so a bare ESC [ m is a reset.
        for (int p : params) sgr.push_back(p < 0 ? 0 : p);
        Sgr(sgr);
        break;
      }
      default: ADD_FAILURE() << "CSI final " << final;
    }
  }

  // Attribute, character set, cursor and an unfinished UTF-8 character carry over to the next
  // call, but an escape sequence must be whole within one call. A failed ASSERT leaves at once and
  // drops the rest of the bytes.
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
        // Takes the whole parameter range 0x30-0x3F; Csi() then fails on those that are neither
        // digits nor ';', such as the '?' of a private mode.
        std::string body;
        while (++i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) body += bytes[i];
        ASSERT_LT(i, bytes.size());
        Csi(body, bytes[i]);
      } else if (b == '\r') {
        column = 1;
      } else if (b == '\n') {
        // A line feed keeps the column. It scrolls on the bottom margin alone; on the last row
        // below the region it does nothing.
        if (row == bottom) ScrollRegion();
        else if (row < rows) ++row;
      } else if (b == '\b') {
        if (column > 1) --column;
      } else if (b < 0x20 || b == 0x7f) {
        ADD_FAILURE() << "control byte " << int(b);
      } else if (b < 0x80) {
        // While the set is on, each printable byte must be one of the table's letters, so even a
        // space needs ESC ( B first.
        if (line_drawing) {
          const char* at = std::strchr(kLineDrawingLetters, b);
          ASSERT_NE(nullptr, at) << "line drawing " << b;
          Put(kLineDrawingCodes[at - kLineDrawingLetters]);
        } else {
          Put(b);
        }
      } else {
        ASSERT_TRUE(utf8) << "8-bit byte on an ASCII terminal";
        pending += static_cast<char>(b);
        unsigned char lead = static_cast<unsigned char>(pending[0]);
        // The lead byte gives the length. E2 94 80 needs 3 bytes: 2, then 0x94, then 0x2500, which
        // the search below finds as code 196.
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
inline unsigned char Shown(unsigned char code, bool utf8) {
  if (code == 0) return ' ';
  if (utf8) return code;
  for (unsigned char d : kLineDrawingCodes)
    if (d == code) return code;
  // An ASCII terminal shows 'A' as itself, 255 as a space, and 130 or a control code as '?'.
  return code >= 32 && code < 127 ? code : code == 255 ? ' ' : '?';
}

// Every visible cell of the terminal shows the model's cell.
inline void ExpectMirrors(FakeTerminal& term, const Screen& screen) {
  // Only the area both have is compared: a small terminal shows the model's top left corner, and a
  // large one's surplus goes unchecked.
  for (int r = 1; r <= std::min(term.rows, kRows); ++r) {
    for (int c = 1; c <= std::min(term.columns, kColumns); ++c) {
      const Cell& want = screen.cells[r - 1][c - 1];
      const Cell& got = term.At(r, c);
      ASSERT_EQ(Shown(want.ch, term.utf8), got.ch) << "row " << r << " column " << c;
      // The whole attribute counts, even the foreground under a space, so an erase must be sent
      // with the model's exact colours set.
      ASSERT_EQ(want.attr, got.attr) << "row " << r << " column " << c;
    }
  }
}
