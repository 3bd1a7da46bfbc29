// A thread's own slot in a fixed table that signal handlers can walk
// without locks: taken on first use, emptied by release and given back when
// the thread ends.
#pragma once

#include <atomic>
#include <cstddef>

#include "fault/fault.h"

// A value of each thread's own, handed to end when a thread that set it
// ends. No thread_local object with a destructor: under MinGW's
// winpthreads the thread's storage is freed before such a destructor runs.
using ThreadEnd = void (*)(void* value);
using ThreadKey = std::size_t;
// Made once, at static initialisation; kept for the process's life. At
// most four keys in a process.
ThreadKey NewThreadKey(ThreadEnd end);
void* ThreadValue(ThreadKey key);
void SetThreadValue(ThreadKey key, void* value);

// A free slot of a table of slots with an std::atomic<bool> taken, taken
// now; nullptr when every slot is in use.
template <typename Slot, std::size_t N>
Slot* TakeSlot(Slot (&table)[N]) {
  for (Slot& slot : table) {
    bool taken = false;
    if (slot.taken.compare_exchange_strong(taken, true)) return &slot;
  }
  return nullptr;
}

// One object for all threads; each thread's slot is found by the key.
template <typename Slot, std::size_t N, void (*release)(Slot&)>
class ThreadSlot {
 public:
  explicit ThreadSlot(Slot (&table)[N]) : table_(table), key_(NewThreadKey(&End)) {}
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  // The calling thread's slot, nullptr when it has none yet.
  Slot* held() const { return static_cast<Slot*>(ThreadValue(key_)); }

  // The slot, taken now when the thread has none; nullptr when every slot
  // is in use.
  Slot* TryGet() {
    Slot* slot = held();
    if (slot != nullptr) return slot;
    slot = TakeSlot(table_);
    if (slot != nullptr) SetThreadValue(key_, slot);
    return slot;
  }
  // The same, every slot in use being error 67 at place.
  Slot& Get(int place) {
    Slot* slot = TryGet();
    if (slot == nullptr) Fail(kTooManyFiles, place);
    return *slot;
  }

 private:
  static void End(void* value) {
    Slot& slot = *static_cast<Slot*>(value);
    release(slot);
    slot.taken = false;
  }

  Slot (&table_)[N];
  ThreadKey key_;
};
