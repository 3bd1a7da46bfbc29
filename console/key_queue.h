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
  // The next key; "" when none waits or a break is pending. With hidden
  // (the screen does not fit, a notice stands in its place) the keys are
  // dropped: nobody saw the question they would answer.
  std::string Take(bool hidden);
  // True once after each break.
  bool TakeBreak();
  // Whether a wait for a key is over: a key that Take would give, or a
  // break. With hidden the keys are dropped, as by Take.
  bool Ready(bool hidden);
  // Drops the keys typed ahead; a break among them stays.
  void DropKeys();
  // No keys, no break.
  void Clear();

 private:
  std::deque<std::string> keys_;
  bool break_pending_ = false;
};
