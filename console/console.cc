#include "console/console.h"

#include <cstdio>

namespace {

Screen g_screen;
Host* g_host = nullptr;

void Write(Screen& s, int row, int column, unsigned char ch) {
  s.cells[row - 1][column - 1] = Cell{ch, s.attr};
  s.written[row - 1][column - 1] = true;
}

// The written flags move up with their cells, so they still mark the right ones once a host has
// repeated the recorded scrolls.
void ScrollUp(Screen& s) {
  for (int r = 0; r < kRows - 1; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      s.cells[r][c] = s.cells[r + 1][c];
      s.written[r][c] = s.written[r + 1][c];
    }
  }
  for (int c = 0; c < kColumns; ++c) {
    s.cells[kRows - 1][c] = Cell{' ', s.attr};
    s.written[kRows - 1][c] = true;
  }
  s.scrolls.push_back(s.attr);
}

// The deferred scroll is owed by the last character of row 25; any later
// output pays it first.
void PayDeferredScroll(Screen& s) {
  if (s.scroll_deferred) {
    s.scroll_deferred = false;
    ScrollUp(s);
  }
}

void CheckBreak() {
  if (g_host != nullptr && g_host->TakeBreak()) EndProgram(0);
}

// Prints without looking at the break flag: the error report must appear
// even when the user is pressing Ctrl+C.
void PrintUnchecked(std::string_view text) {
  Screen& s = g_screen;
  if (text.empty()) return;
  PayDeferredScroll(s);
  // The last column needed is column + size - 1: ten characters from column 75 would end at 84,
  // past 80, so they start on the next row. Text longer than a row wraps from where it stands.
  if (s.column + static_cast<int>(text.size()) - 1 > kColumns &&
      text.size() <= static_cast<std::size_t>(kColumns)) {
    NewLine();
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    Write(s, s.row, s.column, static_cast<unsigned char>(text[i]));
    if (s.column < kColumns) {
      ++s.column;
      continue;
    }
    s.column = 1;
    if (s.row < kRows) {
      ++s.row;
    } else if (i + 1 == text.size()) {
      // The text ends exactly in the last cell. Scrolling now would lose the top row, so it waits
      // for more output, and MoveCursor or ClearScreen can still cancel it.
      s.scroll_deferred = true;
    } else {
      ScrollUp(s);
    }
  }
}

}  // namespace

Screen& TheScreen() { return g_screen; }

void SetHost(Host* host) { g_host = host; }

void ClearScreen() {
  Screen& s = g_screen;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      s.cells[r][c] = Cell{' ', s.attr};
      s.written[r][c] = true;
    }
  }
  s.scrolls.clear();  // earlier scrolls no longer matter
  s.row = 1;
  s.column = 1;
  s.scroll_deferred = false;
}

void MoveCursor(int row, int column, int place) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) Fail(kIllegalFunctionCall, place);
  g_screen.row = row;
  g_screen.column = column;
  g_screen.scroll_deferred = false;
}

void SetColour(int foreground, int place) {
  if (foreground < 0 || foreground > 31) Fail(kIllegalFunctionCall, place);
  // The background bits stay: 0x17 with colour 20 gives 0x10 | 0x04, and blink makes it 0x94.
  int attr = (g_screen.attr & 0x70) | (foreground & 0x0F);
  if (foreground >= 16) attr |= 0x80;
  g_screen.attr = static_cast<unsigned char>(attr);
}

void PrintText(std::string_view text) {
  CheckBreak();
  PrintUnchecked(text);
}

void NewLine() {
  Screen& s = g_screen;
  PayDeferredScroll(s);
  s.column = 1;
  if (s.row < kRows) {
    ++s.row;
  } else {
    ScrollUp(s);
  }
}

int CursorColumn() { return g_screen.scroll_deferred ? 1 : g_screen.column; }

void Beep() {
  g_host->Present(g_screen);
  g_host->Beep();
}

std::string PollKey() {
  std::string key = g_host->TakeKey();
  // Tested after taking the key, so a break that turns up meanwhile ends the program and the key
  // is not returned.
  if (g_host->TakeBreak()) EndProgram(0);
  return key;
}

std::string WaitKey() {
  for (;;) {
    std::string key = PollKey();
    if (!key.empty()) return key;
    g_host->Present(g_screen);
    g_host->WaitForKey();
  }
}

void DiscardTypeAhead() { g_host->DiscardTypeAhead(); }

// A break that came before a command, while the last one ran among them,
// ends the program as at the next PrintText: nothing runs once the user has
// asked to stop, no deletion after a listing cut short.
void ReleaseConsole() {
  CheckBreak();
  g_host->Release(g_screen);
}

void ReclaimConsole() { g_host->Reclaim(g_screen); }

void EndProgram(int status) { throw ProgramEnd{status}; }

void FatalError(int number, int place) {
  if (g_host != nullptr) g_host->FindPrintPosition(g_screen);
  // Set before NewLine, so that a row blanked by its scroll and the report itself both get
  // attribute 7.
  g_screen.attr = 7;
  NewLine();
  char report[64];
  std::snprintf(report, sizeof report, "Error %d at pgm-ctr: %d", number, place);
  PrintUnchecked(report);
  EndProgram(number);
}
