// Turns the difference between the screen and what the terminal shows into
// the escape sequences that remove it. Pure: no terminal is touched here.
#pragma once

#include <string>

#include "console/console.h"

// How much the program knows of one of the terminal's cells.
enum CellState : unsigned char {
  kUnknown,     // whatever is there, we did not put it
  kKnown,       // it shows what cells[][] holds
  kOwnColours,  // a blank in the terminal's own colours, as no screen cell is
};

// TerminalView::attr after "ESC [ 0 m": the terminal's own colours.
constexpr int kResetColours = -2;

// What the terminal shows, as far as the program knows.
struct TerminalView {
  int rows = kRows;        // the terminal's size; cells beyond it are clipped
  int columns = kColumns;
  bool utf8 = true;        // glyphs in UTF-8, else ASCII and VT100 line drawing
  bool line_drawing = false;  // with UTF-8: runs of box pieces in VT100 line drawing too
  bool bce = true;         // an erase fills with the current background colour
  Cell cells[kRows][kColumns];
  CellState state[kRows][kColumns] = {};
  int cursor_row = 0;      // 1-based; 0 when not known
  int cursor_column = 0;
  int attr = -1;           // the attribute the SGR state shows, -1 when not known,
                           // kResetColours after an SGR reset
  int charset = 0;         // G0: 0 ASCII, 1 line drawing, -1 when not known
  bool repaint = false;    // send every cell, whatever the terminal shows
};

// Appends to out what makes the terminal show screen: every cell that
// differs from a known one, or that was written where the terminal's cell
// is not known. Of the ways there (the cells alone, the screen's scrolls
// replayed first, an erase of it all first) it takes the shortest, and
// erases the rest of a row where that is shorter; the scrolls are replayed
// whatever the cost when cells it did not draw are to move with them.
// Erases only where they fill with the background colour (bce). Leaves the
// terminal's cursor at the print position with the screen's attribute set,
// so that the next typed character costs one byte (not with set_attr false:
// the terminal is about to be handed over). Updates view to match.
void RenderScreen(const Screen& screen, TerminalView& view, std::string& out, bool set_attr = true);

// On a terminal a row short of the screen, when the screen's row 25 holds
// text or the print position: scrolls the terminal up one row, as it
// scrolls on its own, and draws row 25 on its last row, so that rows 2 to
// 25 are in view, the cursor at the print position a row higher. Call once
// the terminal shows the screen; false when nothing was to be done.
bool ScrollInLastRow(const Screen& screen, TerminalView& view, std::string& out);

// Whether row (1-based) of the screen shows nothing but blanks.
bool RowIsBlank(const Screen& screen, int row);

// Appends the shortest move of the terminal's cursor to row, column.
void PlaceCursor(TerminalView& view, int row, int column, std::string& out);

// Someone else has written to the terminal: nothing on it, not its cursor,
// colours or character set, is known any more.
void ForgetView(TerminalView& view);

// What a terminal of rows x columns, too small for the screen, shows
// instead: the size needed and the size it has, centred in what there is.
// Every cell is marked written, so it replaces whatever was there.
void SizeNotice(int rows, int columns, Screen& notice);

// The smallest terminal the screen is shown on; row 25 may be cut off.
constexpr int kLeastRows = kRows - 1;
constexpr int kLeastColumns = kColumns;
