/*
 * Draws the text screen's title box and runs its one-line prompt on row 24. Both build their lines
 * through a helper that turns a negative count into a fault tagged with the caller's place, and
 * both finish by setting the text colour again.
 */
#include "screen/screen.h"

#include <cmath>

#include "console/console.h"
#include "fault/places.h"

std::string ProgramName;
std::string ProgramVersion;

namespace {

constexpr int kFrameColour = 3;
constexpr int kTextColour = 7;
constexpr int kPromptRow = 24;

std::string Repeat(int count, char ch, int place) {
  if (count < 0) Fail(kIllegalFunctionCall, place);
  return std::string(static_cast<std::size_t>(count), ch);
}

}  // namespace

void ShowTitleBox(std::string_view title) {
  const double ln = static_cast<double>(ProgramName.size());
  const double lv = static_cast<double>(ProgramVersion.size());
  const double lt = static_cast<double>(title.size());
  // Banker's rounding, as the gap was always computed.
  const int gap = static_cast<int>(std::nearbyint(40 - (lv + ln) / 2 - lt / 2));
  const std::string middle = ProgramName + Repeat(gap - 1, ' ', kTitleGap) + std::string(title);
  ClearScreen();
  // The second gap takes what is left of 80 columns: lengths 6, 4 and title 10 give gap 30, middle
  // 45, k 31, so 1+45+29+4+1 = 80.
  const int k = 80 - static_cast<int>(middle.size() + ProgramVersion.size());
  const std::string line = Repeat(78, '\xC4', kTitleRule);
  SetColour(kFrameColour, kTitleFrameColour);
  PrintText("\xDA" + line + "\xBF");
  PrintText("\xB3" + middle + Repeat(k - 2, ' ', kTitleVersionGap) + ProgramVersion + "\xB3");
  PrintText("\xC0" + line + "\xD9");
  SetColour(kTextColour, kTitleTextColour);
}

std::string PromptLine(std::string_view prompt, int limit) {
  const bool any_key = limit == kAnyKey;
  const std::string mask = any_key ? std::string() : Repeat(limit, '/', kPromptMask);
  MoveCursor(kPromptRow, 1, kPromptClear);
  PrintText(std::string(80, ' '));
  MoveCursor(kPromptRow, 1, kPromptFrameStart);
  SetColour(kFrameColour, kPromptFrameColour);
  PrintText(prompt);
  PrintText(mask);
  // Printing the prompt again leaves the cursor on the first mask character, where typing starts.
  MoveCursor(kPromptRow, 1, kPromptTextStart);
  PrintText(prompt);
  SetColour(kTextColour, kPromptTextColour);

  if (any_key) {
    std::string key = WaitKey();
    return key[0] == 27 ? key : std::string();
  }

  std::string buffer;
  // Stays one above the buffer's length, so at limit + 1 further characters are ignored while
  // Backspace and Enter still work.
  int counter = 1;
  int code = 0;
  while (code != 13) {
    code = static_cast<unsigned char>(WaitKey()[0]);
    if (code == 8 && counter > 1) {
      buffer.pop_back();
      --counter;
      MoveCursor(kPromptRow, CursorColumn() - 1, kBackspaceFrameStep);
      SetColour(kFrameColour, kBackspaceFrameColour);
      PrintText("/");
      // Printing the slash moved the cursor right, so it steps back again.
      MoveCursor(kPromptRow, CursorColumn() - 1, kBackspaceTextStep);
      SetColour(kTextColour, kBackspaceTextColour);
    }
    if (counter <= limit && code >= 32 && code <= 125) {
      PrintText(std::string(1, static_cast<char>(code)));
      buffer += static_cast<char>(code);
      ++counter;
    }
  }
  return buffer;
}
