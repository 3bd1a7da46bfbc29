// Screens played by ncurses: the yardstick of bench/frames.py's screen
// bytes. Reads screens from a file, draws the first, and each following one
// after a key, as a small ncurses program drawing the same cells would: the
// box's pieces as ACS characters, the rest as wide characters, the colours
// as pairs; a screen marked as after a command is drawn as ncurses resumes
// after endwin(), the command and refresh(): repainted whole. Ends after a
// last key.
//
//   curses_player FILE
//
// FILE: per screen a line "screen RESUMED ROW COLUMN" (0-based cursor),
// then 25 lines of 80 cells, each 6 hex digits: 4 of the UCS code point and
// 2 of the DOS attribute (foreground, bold 0x08, background << 4, blink
// 0x80).
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Screen {
  bool resumed = false;
  int row = 0, column = 0;
  std::vector<std::string> cells;  // rows of 6 hex digits a cell
};

// The ACS character for a box piece, or 0.
chtype Acs(unsigned code) {
  switch (code) {
    case 0x2500: return ACS_HLINE;
    case 0x2502: return ACS_VLINE;
    case 0x250C: return ACS_ULCORNER;
    case 0x2510: return ACS_URCORNER;
    case 0x2514: return ACS_LLCORNER;
    case 0x2518: return ACS_LRCORNER;
    case 0x251C: return ACS_LTEE;
    case 0x2524: return ACS_RTEE;
    case 0x252C: return ACS_TTEE;
    case 0x2534: return ACS_BTEE;
    case 0x253C: return ACS_PLUS;
    default: return 0;
  }
}

// The colour pair of a DOS attribute's colours, made when first needed.
short PairOf(int attr) {
  static short pairs[64] = {};
  static short next = 1;
  const int colours = attr & 0x77;
  const int index = (colours & 7) | ((colours >> 4) & 7) << 3;
  if (pairs[index] == 0) {
    init_pair(next, static_cast<short>(kAnsiOfDos[colours & 7]),
              static_cast<short>(kAnsiOfDos[(colours >> 4) & 7]));
    pairs[index] = next++;
  }
  return pairs[index];
}

void Draw(const Screen& s) {
  if (s.resumed) {  // what endwin() and the refresh after a command do
    endwin();
    refresh();
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const std::string cell = s.cells[r].substr(6 * c, 6);
      const unsigned code = static_cast<unsigned>(std::stoul(cell.substr(0, 4), nullptr, 16));
      const int attr = static_cast<int>(std::stoul(cell.substr(4, 2), nullptr, 16));
      attr_t look = 0;
      if (attr & 0x08) look |= A_BOLD;
      if (attr & 0x80) look |= A_BLINK;
      const short pair = PairOf(attr);
      if (const chtype acs = Acs(code)) {
        mvaddch(r, c, acs | look | COLOR_PAIR(pair));
        continue;
      }
      wchar_t text[2] = {static_cast<wchar_t>(code), 0};
      cchar_t glyph;
      setcchar(&glyph, text, look, pair, nullptr);
      mvadd_wch(r, c, &glyph);
    }
  }
  move(s.row, s.column);
  refresh();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: curses_player FILE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<Screen> screens;
  std::string word;
  while (in >> word && word == "screen") {
    Screen s;
    int resumed = 0;
    in >> resumed >> s.row >> s.column;
    s.resumed = resumed != 0;
    s.cells.resize(kRows);
    for (std::string& row : s.cells) in >> row;
    screens.push_back(std::move(s));
  }
  if (screens.empty()) return 2;
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  start_color();
  for (const Screen& s : screens) {
    Draw(s);
    getch();
  }
  endwin();
  return 0;
}
