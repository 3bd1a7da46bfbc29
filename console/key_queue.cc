/*
 * Keeps keys first in, first out beside one break flag; while the flag is up the deque stays
 * empty, since Push clears it and then refuses keys.
 */
#include "console/key_queue.h"

#include <utility>

#include "console/keys.h"

void KeyQueue::Push(std::string key) {
  if (key.empty()) return;
  if (key == kBreakKey) {
    break_pending_ = true;
    keys_.clear();
  } else if (!break_pending_) {
    keys_.push_back(std::move(key));
  }
}

std::string KeyQueue::Take(bool hidden) {
  if (hidden) keys_.clear();
  if (break_pending_ || keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// Reads and lowers the flag together, so two breaks pushed before this call yield one true.
bool KeyQueue::TakeBreak() { return std::exchange(break_pending_, false); }

bool KeyQueue::Ready(bool hidden) {
  if (hidden) keys_.clear();
  return !keys_.empty() || break_pending_;
}

void KeyQueue::DropKeys() { keys_.clear(); }

void KeyQueue::Clear() {
  keys_.clear();
  break_pending_ = false;
}
