// The keys typed and not taken yet, as every terminal keeps them. A break
// (Ctrl+C, Ctrl+Break) drops the keys typed before it, and those typed
// after it wait until the break has been taken.
#pragma once

#include <deque>
#include <string>

class KeyQueue {
 public:
  // One decoded key, kBreakKey for a break; "" is no key.
  void Push(std::string key);
  // The next key; "" when none waits, a break is pending, or hold (the
  // screen does not fit: keys wait until it does).
  std::string Take(bool hold);
  // True once after each break.
  bool TakeBreak();
  // Whether a wait for a key is over: a key that Take would give, or a
  // break.
  bool Ready(bool hold) const;
  // Drops the keys typed ahead; a break among them stays.
  void DropKeys();
  // No keys, no break.
  void Clear();

 private:
  std::deque<std::string> keys_;
  bool break_pending_ = false;
};
