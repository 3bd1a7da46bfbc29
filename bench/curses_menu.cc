// The program's menu as a small ncurses program draws it: the yardstick of
// bench/run's start-to-first-frame figure. Waits for a key, then ends.
#include <curses.h>
#include <locale.h>

int main() {
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  start_color();
  init_pair(1, COLOR_CYAN, COLOR_BLACK);
  init_pair(2, COLOR_WHITE, COLOR_BLACK);
  bkgd(COLOR_PAIR(2));
  attrset(COLOR_PAIR(1));
  mvaddch(0, 0, ACS_ULCORNER);
  mvhline(0, 1, ACS_HLINE, 78);
  mvaddch(0, 79, ACS_URCORNER);
  mvaddch(1, 0, ACS_VLINE);
  mvaddstr(1, 1, "Vantry Update                         Update                         Ver 8.00a");
  mvaddch(1, 79, ACS_VLINE);
  mvaddch(2, 0, ACS_LLCORNER);
  mvhline(2, 1, ACS_HLINE, 78);
  mvaddch(2, 79, ACS_LRCORNER);
  attrset(COLOR_PAIR(2));
  mvaddstr(5, 3, "1.  Remove Brevanta v7.xx files from archive");
  mvaddstr(6, 3, "2.  Exit");
  attrset(COLOR_PAIR(1));
  mvaddstr(23, 0, "Enter your selection: //");
  move(23, 22);
  refresh();
  getch();
  endwin();
  return 0;
}
