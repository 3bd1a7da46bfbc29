#include "system/thread_slot.h"

#include <pthread.h>

#include <cstdlib>

// A process has room for hundreds of keys and this one makes a few, at
// static initialisation, before anything could be reported.
ThreadKey NewThreadKey(ThreadEnd end) {
  pthread_key_t key;
  if (pthread_key_create(&key, end) != 0) std::abort();
  return static_cast<ThreadKey>(key);
}

void* ThreadValue(ThreadKey key) { return pthread_getspecific(static_cast<pthread_key_t>(key)); }

void SetThreadValue(ThreadKey key, void* value) {
  // Fails only for a key never made.
  if (pthread_setspecific(static_cast<pthread_key_t>(key), value) != 0) std::abort();
}
