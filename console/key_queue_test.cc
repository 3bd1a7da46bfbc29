#include "console/key_queue.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"

namespace {

// Every key that comes out, until none.
std::string Drain(KeyQueue& queue) {
  std::string out;
  for (std::string key = queue.Take(false); !key.empty(); key = queue.Take(false)) out += key;
  return out;
}

TEST(KeyQueue, ABreakDropsWhatCameBeforeAndHoldsWhatComesAfter) {
  KeyQueue queue;
  queue.Push("a");
  queue.Push(kBreakKey);
  queue.Push("b");  // typed while the break waits to be taken: dropped too
  EXPECT_TRUE(queue.Ready(false));
  EXPECT_EQ("", queue.Take(false));
  EXPECT_TRUE(queue.TakeBreak());
  EXPECT_FALSE(queue.TakeBreak());
  queue.Push("c");
  EXPECT_EQ("c", Drain(queue));
}

TEST(KeyQueue, HeldKeysWaitAndDroppedKeysKeepTheBreak) {
  KeyQueue queue;
  queue.Push("x");
  queue.Push("");  // no key
  EXPECT_FALSE(queue.Ready(true));
  EXPECT_EQ("", queue.Take(true));
  EXPECT_EQ("x", Drain(queue));
  queue.Push("y");
  queue.Push(kBreakKey);
  queue.DropKeys();
  EXPECT_TRUE(queue.TakeBreak());
  queue.Push("z");
  queue.Clear();
  EXPECT_FALSE(queue.Ready(false));
}

}  // namespace
