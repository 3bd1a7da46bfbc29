#include "console/terminal.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "console/cp437.h"
#include "console/key_events_win32.h"
#include "console/beep_wait.h"
#include "console/key_queue.h"
#include "console/keys.h"
#include "console/mirror.h"
#include "system/signals_win32.h"

namespace {

// No console cell ever holds it: a cell read back as this is not known.
constexpr WORD kUnknown = 0xFFFF;

struct Console {
  bool started = false;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD original_in_mode = 0;
  DWORD original_out_mode = 0;
  DWORD in_mode = 0;
  CONSOLE_CURSOR_INFO original_cursor = {};
  WORD original_attributes = 7;      // the console's own colours, around the screen
  COORD origin = {0, 0};             // the window's top-left cell in the buffer
  CHAR_INFO front[kRows][kColumns];  // what the console shows
  bool known[kRows][kColumns] = {};  // front holds what the program put there
  bool resized = false;
  int rows = kRows;        // the window's size
  int columns = kColumns;
  Screen notice;           // shown instead of a screen that does not fit
  std::string refusal;  // why StartTerminal returned false
  KeyQueue keys;
};

Console g_con;

// The console's cursor and modes as they were at start.
void RestoreConsole() {
  SetConsoleCursorInfo(g_con.out, &g_con.original_cursor);
  SetConsoleMode(g_con.in, g_con.original_in_mode);
  SetConsoleMode(g_con.out, g_con.original_out_mode);
}

// From the crash filter, after the clean-up.
void RestoreConsoleFromCrash() {
  if (g_con.started) RestoreConsole();
}

void ThrowIfEnding() {
  if (int sig = CaughtEndingSignal()) throw ProgramEnd{128 + sig, sig};
}

// ---- Output ----

CHAR_INFO ToCharInfo(const Cell& cell) {
  CHAR_INFO info;
  info.Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cell.ch));
  info.Attributes = cell.attr;  // the DOS attribute byte is the console's
  return info;
}

bool Same(const CHAR_INFO& a, const CHAR_INFO& b) {
  return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

SMALL_RECT Region(int top, int left, int bottom, int right) {
  COORD o = g_con.origin;
  return {static_cast<SHORT>(o.X + left), static_cast<SHORT>(o.Y + top),
          static_cast<SHORT>(o.X + right), static_cast<SHORT>(o.Y + bottom)};
}

// Where the window stands in the console's buffer, and its size.
void LearnWindow(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  Console& c = g_con;
  c.origin = {info.srWindow.Left, info.srWindow.Top};
  c.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  c.columns = info.srWindow.Right - info.srWindow.Left + 1;
}

// Every cell of the screen is new, or the window changed: what the window holds around it goes
// too, left in the console's own colours, as on a window of the screen's
// size there is nothing around it.
void EraseAround(const Screen& screen, bool relearned) {
  Console& c = g_con;
  if (c.rows <= kRows && c.columns <= kColumns) return;
  if (!relearned) {
    for (const auto& row : screen.written)
      for (bool written : row)
        if (!written) return;
  }
  auto blank = [&c](int row, int column, int count) {
    COORD at = {static_cast<SHORT>(c.origin.X + column), static_cast<SHORT>(c.origin.Y + row)};
    DWORD done = 0;
    FillConsoleOutputCharacterW(c.out, L' ', static_cast<DWORD>(count), at, &done);
    FillConsoleOutputAttribute(c.out, c.original_attributes, static_cast<DWORD>(count), at, &done);
  };
  if (c.columns > kColumns) {
    for (int row = 0; row < std::min(c.rows, kRows); ++row) blank(row, kColumns, c.columns - kColumns);
  }
  for (int row = kRows; row < c.rows; ++row) blank(row, 0, c.columns);
}

// A window the screen does not fit, as on any other host.
bool TooSmall() { return g_con.rows < kLeastRows || g_con.columns < kLeastColumns; }

// How often the size is read again while the size notice is up.
constexpr DWORD kNoticeLookMs = 200;

// Whether the window's size or place differs from what was learnt last.
bool WindowChanged() {
  const Console& c = g_con;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(c.out, &info)) return false;
  return info.srWindow.Bottom - info.srWindow.Top + 1 != c.rows ||
         info.srWindow.Right - info.srWindow.Left + 1 != c.columns ||
         info.srWindow.Left != c.origin.X || info.srWindow.Top != c.origin.Y;
}

// Nothing the console shows is known.
void ForgetFront() {
  for (auto& row : g_con.front) {
    for (CHAR_INFO& cell : row) {
      cell.Char.UnicodeChar = kUnknown;
      cell.Attributes = kUnknown;
    }
  }
}

// What the console shows now, so that a present sends only what differs.
// None of it is the program's: cells it does not write again stay as they
// are. Cells that cannot be read count as different.
void LearnFront() {
  Console& c = g_con;
  for (auto& row : c.known) std::fill(std::begin(row), std::end(row), false);
  ForgetFront();
  SMALL_RECT region = Region(0, 0, kRows - 1, kColumns - 1);
  ReadConsoleOutputW(c.out, &c.front[0][0], {kColumns, kRows}, {0, 0}, &region);
}

// The window moved or changed size: every cell goes out again where the
// window now is.
void Relearn() {
  Console& c = g_con;
  c.resized = false;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(c.out, &info)) LearnWindow(info);
  ForgetFront();
  for (auto& row : c.known) std::fill(std::begin(row), std::end(row), true);
}

// A scroll of the screen, done by the console too, so that what a command
// left there moves with it.
void Scroll(unsigned char attr) {
  Console& c = g_con;
  SMALL_RECT source = Region(1, 0, kRows - 1, kColumns - 1);
  SMALL_RECT clip = Region(0, 0, kRows - 1, kColumns - 1);
  CHAR_INFO fill;
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = attr;
  ScrollConsoleScreenBufferW(c.out, &source, &clip, {c.origin.X, c.origin.Y}, &fill);
  for (int r = 0; r + 1 < kRows; ++r) {
    std::copy(std::begin(c.front[r + 1]), std::end(c.front[r + 1]), c.front[r]);
    std::copy(std::begin(c.known[r + 1]), std::end(c.known[r + 1]), c.known[r]);
  }
  std::fill(std::begin(c.front[kRows - 1]), std::end(c.front[kRows - 1]), fill);
  std::fill(std::begin(c.known[kRows - 1]), std::end(c.known[kRows - 1]), true);
}

void PlaceCursor(const Screen& screen) {
  Console& c = g_con;
  SetConsoleCursorPosition(c.out, {static_cast<SHORT>(c.origin.X + screen.column - 1),
                                   static_cast<SHORT>(c.origin.Y + screen.row - 1)});
}

void HideCursor() {
  CONSOLE_CURSOR_INFO hidden = g_con.original_cursor;
  hidden.bVisible = FALSE;
  SetConsoleCursorInfo(g_con.out, &hidden);
}

// Sends what differs between screen and the console.
void Draw(Screen& screen) {
  Console& c = g_con;
  // A cell goes out when it differs from the console and is the program's:
  // written since the console was someone else's, or sent before.
  CHAR_INFO back[kRows][kColumns];
  int first_changed[kRows];
  int last_changed[kRows];
  for (int r = 0; r < kRows; ++r) {
    first_changed[r] = -1;
    last_changed[r] = -1;
    for (int col = 0; col < kColumns; ++col) {
      back[r][col] = ToCharInfo(screen.cells[r][col]);
      bool ours = screen.written[r][col] || c.known[r][col];
      if (ours && !Same(back[r][col], c.front[r][col])) {
        if (first_changed[r] < 0) first_changed[r] = col;
        last_changed[r] = col;
      }
      if (screen.written[r][col]) c.known[r][col] = true;
      screen.written[r][col] = false;
    }
  }
  // One rectangle per run of changed rows, as wide as their changes. Cells
  // inside it that are not the program's go out as the console shows them.
  for (int r = 0; r < kRows;) {
    if (first_changed[r] < 0) {
      ++r;
      continue;
    }
    int top = r;
    int left = first_changed[r];
    int right = last_changed[r];
    for (++r; r < kRows && first_changed[r] >= 0; ++r) {
      left = std::min(left, first_changed[r]);
      right = std::max(right, last_changed[r]);
    }
    for (int row = top; row < r; ++row) {
      for (int col = left; col <= right; ++col) {
        if (!c.known[row][col] && c.front[row][col].Attributes != kUnknown) {
          back[row][col] = c.front[row][col];
        }
      }
    }
    // The console clips what lies beyond a smaller buffer.
    SMALL_RECT region = Region(top, left, r - 1, right);
    WriteConsoleOutputW(c.out, &back[0][0], {kColumns, kRows},
                        {static_cast<SHORT>(left), static_cast<SHORT>(top)}, &region);
    for (int row = top; row < r; ++row) {
      std::copy(back[row] + left, back[row] + right + 1, c.front[row] + left);
    }
  }
}

void PresentScreen(Screen& screen) {
  Console& c = g_con;
  const bool relearned = c.resized;
  if (c.resized) Relearn();
  if (TooSmall()) {
    // What the window lacks, instead of a cut screen; all of the screen
    // goes out again once it fits.
    SizeNotice(c.rows, c.columns, c.notice);
    Draw(c.notice);
    for (auto& row : screen.written) std::fill(std::begin(row), std::end(row), false);
    screen.scrolls.clear();
    return;
  }
  for (unsigned char attr : screen.scrolls) Scroll(attr);
  screen.scrolls.clear();
  EraseAround(screen, relearned);
  Draw(screen);
}

// ---- Input ----

// Reads every input record that is waiting; never blocks, since
// ReadConsoleInputW is asked only for records already there.
void ReadAvailable() {
  Console& c = g_con;
  if (TakeInterrupt()) c.keys.Push(kBreakKey);
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(c.in, &waiting) || waiting == 0) return;
    INPUT_RECORD records[64];
    DWORD got = 0;
    DWORD want = std::min<DWORD>(waiting, static_cast<DWORD>(std::size(records)));
    if (!ReadConsoleInputW(c.in, records, want, &got) || got == 0) return;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        // Typed at the size notice: they answer nothing once it goes.
        if (TooSmall()) c.keys.DropKeys();
        c.resized = true;
      }
      if (records[i].EventType != KEY_EVENT) continue;  // mouse, focus, menu
      const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      KeyEvent key;
      key.down = k.bKeyDown != FALSE;
      key.virtual_key = k.wVirtualKeyCode;
      key.scan_code = k.wVirtualScanCode;
      key.character = static_cast<char16_t>(k.uChar.UnicodeChar);
      key.modifiers = k.dwControlKeyState;
      std::string codes = DecodeKeyEvent(key);
      for (WORD n = 0; n < std::max<WORD>(k.wRepeatCount, 1); ++n) c.keys.Push(codes);
    }
  }
}

// Waits for the handler's event or the handle (if any), for ms or INFINITE.
DWORD WaitWithWake(HANDLE handle, DWORD ms) {
  HANDLE handles[2] = {SignalWakeEvent(), handle};
  return WaitForMultipleObjects(handle != nullptr ? 2 : 1, handles, FALSE, ms);
}

class ConsoleHost : public Host {
 public:
  void Present(Screen& screen) override {
    screen_ = &screen;
    PresentScreen(screen);
  }

  std::string TakeKey() override {
    Console& c = g_con;
    ReadAvailable();
    // Keys typed at the size notice answer nothing.
    return c.keys.Take(TooSmall());
  }

  bool TakeBreak() override {
    ReadAvailable();
    return g_con.keys.TakeBreak();
  }

  void WaitForKey() override {
    Console& c = g_con;
    for (;;) {
      ReadAvailable();
      ThrowIfEnding();
      if (c.resized && screen_ != nullptr) PresentScreen(*screen_);
      if (c.keys.Ready(TooSmall())) return;
      // The input handle is signalled while any record waits, releases
      // and focus changes included; ReadAvailable takes those away, so
      // this does not spin. While the notice is up the size is read again
      // every so often: a console may grow without a buffer-size event
      // (Wine sends none, conhost none for a change of height alone).
      const DWORD waited = WaitWithWake(c.in, TooSmall() ? kNoticeLookMs : INFINITE);
      if (waited == WAIT_FAILED) {
        throw ProgramEnd{128 + kHangUp, kHangUp};  // no console left
      }
      if (waited == WAIT_TIMEOUT && WindowChanged()) {
        // Typed at the size notice: they answer nothing once it goes.
        c.keys.DropKeys();
        c.resized = true;
      }
    }
  }

  void DiscardTypeAhead() override {
    // What the console holds is typed ahead too; a break among it stays.
    ReadAvailable();
    g_con.keys.DropKeys();
  }

  void Beep() override {
    const long long start = NowMs();
    // Blocks for the tone's length on Windows (under Wine it returns at once).
    ::Beep(800, 250);
    WaitOutBeep(start, [] { ThrowIfEnding(); },
                [](long long left) { WaitWithWake(nullptr, static_cast<DWORD>(left)); });
  }

  void Release(Screen& screen) override {
    PresentScreen(screen);
    PlaceCursor(screen);
    RestoreConsole();
  }

  void Reclaim(Screen&) override {
    Console& c = g_con;
    SetConsoleMode(c.in, c.in_mode);
    HideCursor();
    // What the command printed stays; the next present starts from it,
    // unless the window changed meanwhile: then all of it goes out again.
    const int rows = c.rows;
    const int columns = c.columns;
    const COORD origin = c.origin;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(c.out, &info)) LearnWindow(info);
    if (c.rows != rows || c.columns != columns || c.origin.X != origin.X ||
        c.origin.Y != origin.Y) {
      c.resized = true;
    } else {
      LearnFront();
    }
  }

 private:
  Screen* screen_ = nullptr;  // the last screen presented, for repaints
};

// A window a row short of the screen shows rows 2 to 25: moved down a row
// where the buffer goes on below it (row 25 is drawn there), else the
// buffer's rows scrolled up a row, as the console scrolls, and row 25
// drawn on the last.
void BringInLastRow(const Screen& screen) {
  Console& c = g_con;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(c.out, &info)) return;
  if (info.dwSize.Y > c.origin.Y + kRows - 1) {
    SMALL_RECT down = {0, 1, 0, 1};
    SetConsoleWindowInfo(c.out, FALSE, &down);
    return;
  }
  Scroll(screen.cells[kRows - 1][0].attr);
  CHAR_INFO row[kColumns];
  for (int col = 0; col < kColumns; ++col) row[col] = ToCharInfo(screen.cells[kRows - 1][col]);
  SMALL_RECT region = Region(kRows - 2, 0, kRows - 2, kColumns - 1);
  WriteConsoleOutputW(c.out, row, {kColumns, 1}, {0, 0}, &region);
  // Every screen row now stands a row higher in the buffer.
  --c.origin.Y;
}

}  // namespace

bool StartTerminal(Screen& screen) {
  Console& c = g_con;
  if (c.started) return true;
  c.in = GetStdHandle(STD_INPUT_HANDLE);
  c.out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleMode(c.in, &c.original_in_mode) ||
      !GetConsoleMode(c.out, &c.original_out_mode) ||
      !GetConsoleScreenBufferInfo(c.out, &info) ||
      !GetConsoleCursorInfo(c.out, &c.original_cursor)) {
    c.refusal = "needs a console on standard input and output";
    return false;
  }
  if (!OpenSignalWake()) {
    c.refusal = "cannot wait for the console";
    return false;
  }
  c.started = true;
  SetTerminalRestore(&RestoreConsoleFromCrash);
  CatchTerminalSignals();

  // Single keys, no echo; Ctrl+C stays a control event (processed input)
  // so that it reaches the handler even while nothing reads. Size changes
  // come as events; quick-edit selection would freeze the program while
  // the user selects.
  c.in_mode = (c.original_in_mode | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT |
               ENABLE_EXTENDED_FLAGS) &
              ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                  ENABLE_QUICK_EDIT_MODE | ENABLE_VIRTUAL_TERMINAL_INPUT);
  SetConsoleMode(c.in, c.in_mode);
  HideCursor();

  LearnWindow(info);
  c.original_attributes = info.wAttributes;
  screen.row = std::clamp(info.dwCursorPosition.Y - info.srWindow.Top + 1, 1, kRows);
  screen.column = std::clamp(info.dwCursorPosition.X - info.srWindow.Left + 1, 1, kColumns);
  LearnFront();
  c.resized = false;
  c.keys.Clear();
  return true;
}

void EndTerminal(Screen& screen) {
  Console& c = g_con;
  if (c.started) {
    PresentScreen(screen);
    c.started = false;
    if (!TooSmall() && c.rows == kRows - 1 &&
        (!RowIsBlank(screen, kRows) || screen.row == kRows || screen.scroll_deferred)) {
      BringInLastRow(screen);
    }
    PlaceCursor(screen);
    RestoreConsole();
    // The interpreter's prompt, and any words on standard error, start on
    // a line of their own, never over the program's text.
    if (screen.column != 1 || screen.scroll_deferred || !RowIsBlank(screen, screen.row)) {
      DWORD written = 0;
      WriteConsoleW(c.out, L"\r\n", 2, &written, nullptr);
    }
    ReleaseTerminalSignals();
  }
  // Last: once a close request is let go, Windows ends the process.
  NoteCleanedUp();
}

std::string TerminalRefusal() { return g_con.refusal; }

Host& TerminalHost() {
  static ConsoleHost host;
  return host;
}
