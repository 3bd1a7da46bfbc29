// An in-memory console host for tests: scripted keys, counted beeps.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"

// Thrown when a test's script has no more keys: the code under test wanted
// more input than the test gave it.
struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("the scripted keys ran out") {}
};

struct FakeHost : Host {
  std::deque<std::string> keys;  // kBreak entries stand for Ctrl+Break
  // Keys typed before the program asked (while a command ran, during a
  // beep): taken before keys, dropped by DiscardTypeAhead.
  std::deque<std::string> typed_ahead;
  std::deque<std::string> typed_during_beep;  // joins typed_ahead at each beep
  bool break_pending = false;
  int beeps = 0;
  int releases = 0;
  int presents = 0;

  static inline const std::string kBreak = std::string("\0\x46", 2);

  // Queues each character of text as one key.
  void Type(const std::string& text) {
    for (char c : text) keys.push_back(std::string(1, c));
  }
  void Key(const std::string& key) { keys.push_back(key); }

  void Present(Screen& screen) override {
    ++presents;
    screen.scrolls.clear();
    for (auto& row : screen.written)
      for (bool& w : row) w = false;
  }
  std::string TakeKey() override {
    std::deque<std::string>& from = typed_ahead.empty() ? keys : typed_ahead;
    if (from.empty()) return "";
    std::string key = from.front();
    from.pop_front();
    if (key == kBreak) {
      break_pending = true;
      keys.clear();
      typed_ahead.clear();
      return "";
    }
    return key;
  }
  bool TakeBreak() override {
    bool b = break_pending;
    break_pending = false;
    return b;
  }
  void WaitForKey() override {
    if (keys.empty() && typed_ahead.empty()) throw OutOfKeys();
  }
  void DiscardTypeAhead() override {
    // A Ctrl+Break is not lost with the keys.
    for (const std::string& key : typed_ahead) break_pending = break_pending || key == kBreak;
    typed_ahead.clear();
  }
  void Beep() override {
    ++beeps;
    typed_ahead.insert(typed_ahead.end(), typed_during_beep.begin(), typed_during_beep.end());
  }
  void Release(Screen&) override { ++releases; }
  void Reclaim(Screen&) override {}
};

// The text of one screen row (1-based), CP437 bytes as they stand.
inline std::string RowText(int row) {
  std::string text;
  for (const Cell& c : TheScreen().cells[row - 1]) text += static_cast<char>(c.ch);
  return text;
}

// A fresh screen and a fresh fake host for each test.
inline void ResetConsole(FakeHost& host) {
  TheScreen() = Screen{};
  SetHost(&host);
}
