#include "system/thread_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct TestSlot {
  std::atomic<bool> taken{false};
  int uses = 0;
};
TestSlot g_table[3];
std::atomic<int> g_released{0};

void Release(TestSlot& slot) {
  ++slot.uses;
  ++g_released;
}

ThreadSlot<TestSlot, 3, Release> g_own(g_table);

// Many more threads than slots, a few at a time: each takes one, keeps it
// while it lives, and gives it back, emptied, as it ends (a thread_local
// destructor crashed here under MinGW's winpthreads).
TEST(ThreadSlot, EachThreadsSlotComesBackWhenItEnds) {
  for (int round = 0; round < 40; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
      threads.emplace_back([] {
        EXPECT_EQ(nullptr, g_own.held());
        TestSlot* slot = g_own.TryGet();
        ASSERT_NE(nullptr, slot);
        EXPECT_EQ(slot, g_own.TryGet());
        EXPECT_EQ(slot, g_own.held());
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(120, g_released.load());
  int uses = 0;
  for (const TestSlot& slot : g_table) {
    EXPECT_FALSE(slot.taken);
    uses += slot.uses;
  }
  EXPECT_EQ(120, uses);
}

// Every slot in use: none for a further thread, one again once a holder
// has ended.
TEST(ThreadSlot, NoneWhileEverySlotIsHeld) {
  for (TestSlot& slot : g_table) slot.taken = true;
  std::thread([] { EXPECT_EQ(nullptr, g_own.TryGet()); }).join();
  g_table[1].taken = false;
  std::thread([] { EXPECT_EQ(&g_table[1], g_own.TryGet()); }).join();
  EXPECT_FALSE(g_table[1].taken);
  for (TestSlot& slot : g_table) slot.taken = false;
}

}  // namespace
