#include "console/key_events_win32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "console/cp437.h"
#include "console/keys.h"

namespace {

struct VirtualKeyScan {
  WORD virtual_key;
  unsigned char scan;
};

// Modifiers are folded away, as on the other hosts: Shift+F1 is F1.
constexpr VirtualKeyScan kExtendedKeys[] = {
    {VK_F1, kF1},       {VK_F2, kF2},       {VK_F3, kF3},       {VK_F4, kF4},
    {VK_F5, kF5},       {VK_F6, kF6},       {VK_F7, kF7},       {VK_F8, kF8},
    {VK_F9, kF9},       {VK_F10, kF10},     {VK_F11, kF11},     {VK_F12, kF12},
    {VK_HOME, kHome},   {VK_UP, kUp},       {VK_PRIOR, kPgUp},  {VK_LEFT, kLeft},
    {VK_RIGHT, kRight}, {VK_END, kEnd},     {VK_DOWN, kDown},   {VK_NEXT, kPgDn},
    {VK_INSERT, kInsert}, {VK_DELETE, kDelete},
};

}  // namespace

std::string DecodeKeyEvent(const KeyEvent& key) {
  if (!key.down) return "";
  const bool alt = key.modifiers & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  const bool ctrl = key.modifiers & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  const bool shift = key.modifiers & SHIFT_PRESSED;
  // Ctrl+Break comes as VK_CANCEL; Ctrl+C as the character 3 when the
  // console does not turn it into a control event itself.
  if (key.virtual_key == VK_CANCEL) return kBreakKey;
  if (key.character == 3 && ctrl) return kBreakKey;
  // Alt with a printable key is one extended key; AltGr (Ctrl and Alt
  // together) types characters instead. Alt with the keypad's digits
  // composes a character, which comes with Alt's own key.
  if (alt && !ctrl) {
    const WORD vk = key.virtual_key;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
      return ExtendedKey(AltScan(static_cast<unsigned char>(vk)));
    }
    const bool keypad = vk >= VK_NUMPAD0 && vk <= VK_DIVIDE;
    if (!keypad && vk != VK_MENU && key.character > ' ' && key.character < 127) {
      return ExtendedKey(AltScan(static_cast<unsigned char>(key.character)));
    }
    if (vk == VK_SPACE) return ExtendedKey(AltScan(' '));
  }
  for (const VirtualKeyScan& extended : kExtendedKeys) {
    if (key.virtual_key == extended.virtual_key) return ExtendedKey(extended.scan);
  }
  if (key.virtual_key == VK_TAB && shift) return ExtendedKey(kShiftTab);
  if (key.character != 0) {
    if (key.character < 128) return std::string(1, static_cast<char>(key.character));
    int code = UnicodeToCp437(key.character);  // a half surrogate is never there
    return code < 0 ? std::string() : std::string(1, static_cast<char>(code));
  }
  // Wine sends Escape with no character, and some layouts Enter, Backspace
  // and Tab too.
  switch (key.virtual_key) {
    case VK_ESCAPE: return "\x1b";
    case VK_RETURN: return "\r";
    case VK_BACK: return "\b";
    case VK_TAB: return "\t";
    default: return "";  // a lone modifier, or a key DOS had no code for
  }
}
