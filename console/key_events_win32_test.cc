/*
 * Runs one table of key records through DecodeKeyEvent and compares the bytes it returns with
 * those listed, covering plain characters, extended keys, Alt combinations, breaks and input that
 * gives nothing. The records are built by hand, so no console is read, but windows.h is still
 * needed for the virtual-key and modifier constants. The decoder keeps no state between calls, so
 * rows can be added or reordered freely.
 */
#include "console/key_events_win32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"

namespace {

// The brace list keeps both bytes, a leading 0 and the scan code; a string built from a C literal
// would end at that 0 and come out empty.
std::string Ext(unsigned char scan) { return std::string{'\0', static_cast<char>(scan)}; }

// A record's scan code never decides the result: F11 arrives with 87 yet must give 133, found
// through its virtual key. AltGr+Q carries both Alt and Ctrl, so it skips the Alt branch and
// returns its character, '@'.
TEST(KeyEvents, GiveDosCodes) {
  struct Case {
    const char* what;
    // Filled in field order: down, virtual key, scan code, character, modifiers.
    KeyEvent key;
    std::string codes;
  } cases[] = {
      {"letter", {true, 'A', 30, u'a', 0}, "a"},
      {"shifted letter", {true, 'A', 30, u'A', SHIFT_PRESSED}, "A"},
      {"digit on the keypad", {true, VK_NUMPAD1, 79, u'1', NUMLOCK_ON}, "1"},
      {"key release", {false, 'A', 30, u'a', 0}, ""},
      {"lone shift", {true, VK_SHIFT, 42, 0, SHIFT_PRESSED}, ""},
      {"Escape as Wine sends it", {true, VK_ESCAPE, 1, 0, 0}, "\x1b"},
      {"Escape as Windows sends it", {true, VK_ESCAPE, 1, 0x1b, 0}, "\x1b"},
      {"Enter", {true, VK_RETURN, 28, u'\r', 0}, "\r"},
      {"Enter without a character", {true, VK_RETURN, 28, 0, 0}, "\r"},
      {"Backspace", {true, VK_BACK, 14, u'\b', 0}, "\b"},
      {"Tab", {true, VK_TAB, 15, u'\t', 0}, "\t"},
      {"Shift+Tab", {true, VK_TAB, 15, u'\t', SHIFT_PRESSED}, Ext(15)},
      {"Ctrl+A", {true, 'A', 30, 1, LEFT_CTRL_PRESSED}, "\x01"},
      {"F1", {true, VK_F1, 59, 0, 0}, Ext(59)},
      {"Shift+F1 folds to F1", {true, VK_F1, 59, 0, SHIFT_PRESSED}, Ext(59)},
      {"F10", {true, VK_F10, 68, 0, 0}, Ext(68)},
      {"F11", {true, VK_F11, 87, 0, 0}, Ext(133)},
      {"F12", {true, VK_F12, 88, 0, 0}, Ext(134)},
      {"grey Up", {true, VK_UP, 72, 0, ENHANCED_KEY}, Ext(72)},
      {"keypad Up without NumLock", {true, VK_UP, 72, 0, 0}, Ext(72)},
      {"Down", {true, VK_DOWN, 80, 0, ENHANCED_KEY}, Ext(80)},
      {"Left", {true, VK_LEFT, 75, 0, ENHANCED_KEY}, Ext(75)},
      {"Right", {true, VK_RIGHT, 77, 0, ENHANCED_KEY}, Ext(77)},
      {"Home", {true, VK_HOME, 71, 0, ENHANCED_KEY}, Ext(71)},
      {"End", {true, VK_END, 79, 0, ENHANCED_KEY}, Ext(79)},
      {"PgUp", {true, VK_PRIOR, 73, 0, ENHANCED_KEY}, Ext(73)},
      {"PgDn", {true, VK_NEXT, 81, 0, ENHANCED_KEY}, Ext(81)},
      {"Insert", {true, VK_INSERT, 82, 0, ENHANCED_KEY}, Ext(82)},
      {"Delete", {true, VK_DELETE, 83, 0, ENHANCED_KEY}, Ext(83)},
      {"Alt+X", {true, 'X', 45, u'x', LEFT_ALT_PRESSED}, Ext(45)},
      {"Alt+X without a character", {true, 'X', 45, 0, LEFT_ALT_PRESSED}, Ext(45)},
      {"Alt+1", {true, '1', 2, u'1', LEFT_ALT_PRESSED}, Ext(120)},
      {"Alt+0 without a character", {true, '0', 11, 0, LEFT_ALT_PRESSED}, Ext(129)},
      {"Alt+minus", {true, VK_OEM_MINUS, 12, u'-', LEFT_ALT_PRESSED}, Ext(130)},
      {"Alt+Shift+equals", {true, VK_OEM_PLUS, 13, u'+', LEFT_ALT_PRESSED | SHIFT_PRESSED}, Ext(131)},
      {"Alt+slash", {true, VK_OEM_2, 53, u'/', RIGHT_ALT_PRESSED}, Ext(53)},
      {"Alt+Space", {true, VK_SPACE, 57, u' ', LEFT_ALT_PRESSED}, Ext(57)},
      {"Alt held on the keypad composes", {true, VK_NUMPAD6, 77, 0, LEFT_ALT_PRESSED}, ""},
      {"the character Alt composed", {true, VK_MENU, 56, u'A', LEFT_ALT_PRESSED}, "A"},
      {"AltGr+Q types @", {true, 'Q', 16, u'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED}, "@"},
      {"Ctrl+Break", {true, VK_CANCEL, 70, 0, LEFT_CTRL_PRESSED}, kBreakKey},
      {"Ctrl+C as a key", {true, 'C', 46, 3, LEFT_CTRL_PRESSED}, kBreakKey},
      {"e acute", {true, 'E', 18, u'\u00E9', 0}, "\x82"},
      {"pound sign", {true, '3', 4, u'\u00A3', SHIFT_PRESSED}, "\x9C"},
      {"euro, not in CP437", {true, 'E', 18, u'\u20AC', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED}, ""},
      {"half of a surrogate pair", {true, 0, 0, u'\xD83D', 0}, ""},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the label tells which row failed; both
  // sides are std::string, so bytes after a leading 0 are compared too.
  for (const Case& c : cases) EXPECT_EQ(c.codes, DecodeKeyEvent(c.key)) << c.what;
}

}  // namespace
