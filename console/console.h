// The 25x80 text console the program is written against. The screen here is
// the truth; the terminal (or a test) only mirrors it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fault/fault.h"

constexpr int kRows = 25;
constexpr int kColumns = 80;

struct Cell {
  unsigned char ch = ' ';   // a CP437 code
  unsigned char attr = 7;   // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

struct Screen {
  Cell cells[kRows][kColumns];
  // Cells written since the last mirror, even when they kept their value.
  bool written[kRows][kColumns] = {};
  int row = 1;     // print position, 1-based
  int column = 1;
  unsigned char attr = 7;
  bool scroll_deferred = false;
  // The scrolls since the last mirror (and the last clear), each as the
  // attribute its blank row got, so a terminal can repeat them instead of
  // repainting every cell.
  std::vector<unsigned char> scrolls;
};

// The program's one screen.
Screen& TheScreen();

// What the console needs from the machine: the real terminal, or a test
// double with scripted keys.
class Host {
 public:
  virtual ~Host() = default;
  // Brings the display up to date with the screen and clears its record of
  // writes and scrolls.
  virtual void Present(Screen& screen) = 0;
  // The next key typed, as DOS codes ("" when none); never waits.
  virtual std::string TakeKey() = 0;
  // True once after each Ctrl+Break; the keys typed ahead are then dropped.
  virtual bool TakeBreak() = 0;
  // Waits until a key may be there. Throws ProgramEnd when a signal asks the
  // program to end.
  virtual void WaitForKey() = 0;
  // Drops every key typed so far and not taken yet; a Ctrl+Break among
  // them still counts.
  virtual void DiscardTypeAhead() = 0;
  // Sounds the tone and returns 0.44 s after it began.
  virtual void Beep() = 0;
  // Presents the screen and hands the terminal to a child process, as it
  // was at start, with the cursor shown at the print position; Reclaim
  // takes it back.
  virtual void Release(Screen& screen) = 0;
  virtual void Reclaim(Screen& screen) = 0;
  // The print position is about to be used before anything is drawn: a
  // host may set it to where the cursor stands.
  virtual void FindPrintPosition(Screen&) {}
};

void SetHost(Host* host);

void ClearScreen();
// Row 1..25, column 1..80, else error 5.
void MoveCursor(int row, int column, int place);
// Foreground 0..31 (16 and up blink), else error 5.
void SetColour(int foreground, int place);
void PrintText(std::string_view text);
void NewLine();
int CursorColumn();
void Beep();
// "" when no key waits, one code for an ordinary key, 0 and the scan code
// for an extended key. Ends the program after a Ctrl+Break.
std::string PollKey();
// Polls until a key comes, sleeping in between.
std::string WaitKey();
// Drops the keys typed ahead, so that the next question is answered by a key
// typed once it is asked. A Ctrl+Break typed meanwhile still ends the program.
void DiscardTypeAhead();
// Hands the terminal to a child process with the screen up to date and the
// cursor shown at the print position; ReclaimConsole takes it back. After a
// Ctrl+Break, ends the program instead, as PrintText does.
void ReleaseConsole();
void ReclaimConsole();
// Ends the program with the given exit status; the screen stays as it is.
[[noreturn]] void EndProgram(int status = 0);
// Prints the error report at the print position and ends with the error
// number as exit status.
[[noreturn]] void FatalError(int number, int place);
