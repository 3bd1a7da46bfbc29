// A thread's own slot in a fixed table that signal handlers can walk
// without locks: taken on first use, emptied by release and given back when
// the thread ends.
#pragma once

#include <atomic>
#include <cstddef>

#include "fault/fault.h"

// Slot has an std::atomic<bool> taken.
template <typename Slot, std::size_t N, void (*release)(Slot&)>
struct ThreadSlot {
  Slot (&table)[N];
  Slot* slot = nullptr;

  explicit ThreadSlot(Slot (&t)[N]) : table(t) {}
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;
  ~ThreadSlot() {
    if (slot == nullptr) return;
    release(*slot);
    slot->taken = false;
  }

  // The slot, taken now when the thread has none; every slot in use is
  // error 67 at place.
  Slot& Get(int place) {
    for (Slot& free_slot : table) {
      if (slot != nullptr) break;
      bool taken = false;
      if (free_slot.taken.compare_exchange_strong(taken, true)) slot = &free_slot;
    }
    if (slot == nullptr) Fail(kTooManyFiles, place);
    return *slot;
  }
};
