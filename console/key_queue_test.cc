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

// A "y" typed at the size notice must not answer the question it hides
// once the screen fits again.
TEST(KeyQueue, KeysTypedWhileHiddenAnswerNothingAndDroppedKeysKeepTheBreak) {
  KeyQueue queue;
  queue.Push("x");
  queue.Push("");  // no key
  EXPECT_FALSE(queue.Ready(true));
  EXPECT_EQ("", Drain(queue));
  queue.Push("y");
  queue.Push(kBreakKey);
  EXPECT_EQ("", queue.Take(true));
  EXPECT_TRUE(queue.Ready(true));  // a break is still a break
  EXPECT_TRUE(queue.TakeBreak());
  queue.Push("w");
  EXPECT_EQ("", queue.Take(true));
  EXPECT_EQ("", Drain(queue));
  queue.Push("y");
  queue.Push(kBreakKey);
  queue.DropKeys();
  EXPECT_TRUE(queue.TakeBreak());
  queue.Push("z");
  queue.Clear();
  EXPECT_FALSE(queue.Ready(false));
}

}  // namespace
