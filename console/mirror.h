// Turns the difference between the screen and what the terminal shows into
// the escape sequences that remove it. Pure: no terminal is touched here.
#pragma once

#include <string>

#include "console/console.h"

// What the terminal shows, as far as the program knows.
struct TerminalView {
  int rows = kRows;        // the terminal's size; cells beyond it are clipped
  int columns = kColumns;
  bool utf8 = true;        // glyphs in UTF-8, else ASCII and VT100 line drawing
  Cell cells[kRows][kColumns];
  bool known[kRows][kColumns] = {};  // false: whatever is there, we did not put it
  int cursor_row = 0;      // 1-based; 0 when not known
  int cursor_column = 0;
  int attr = -1;           // the attribute the SGR state shows, -1 when not known
  int charset = 0;         // G0: 0 ASCII, 1 line drawing, -1 when not known
  bool repaint = false;    // erase the terminal and send every cell
};

// Appends to out what makes the terminal show screen: its clears and
// scrolls replayed first, then every cell that differs from a known one, or
// that was written where the terminal's cell is not known. Leaves the
// terminal's cursor at the print position with the screen's attribute set,
// so that the next typed character costs one byte. Updates view to match.
void RenderScreen(const Screen& screen, TerminalView& view, std::string& out);

// Appends the shortest move of the terminal's cursor to row, column.
void PlaceCursor(TerminalView& view, int row, int column, std::string& out);

// Someone else has written to the terminal: nothing on it, not its cursor,
// colours or character set, is known any more.
void ForgetView(TerminalView& view);
