#include "system/thread_slot.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

namespace {

// Fibre-local storage: the system calls a key's callback with the thread's
// value as the thread ends, with none of the C++ runtime's thread storage
// involved. The callback's calling convention is the system's, so each
// key has one of these.
constexpr std::size_t kMostKeys = 4;
ThreadEnd g_ends[kMostKeys];
DWORD g_indexes[kMostKeys];
std::size_t g_keys = 0;

template <std::size_t K>
VOID NTAPI EndOf(PVOID value) {
  if (value != nullptr) g_ends[K](value);
}

constexpr PFLS_CALLBACK_FUNCTION kCallbacks[kMostKeys] = {EndOf<0>, EndOf<1>, EndOf<2>, EndOf<3>};

}  // namespace

// Made at static initialisation, before anything could be reported.
ThreadKey NewThreadKey(ThreadEnd end) {
  if (g_keys == kMostKeys) std::abort();
  const ThreadKey key = g_keys;
  g_ends[key] = end;
  g_indexes[key] = FlsAlloc(kCallbacks[key]);
  if (g_indexes[key] == FLS_OUT_OF_INDEXES) std::abort();
  ++g_keys;
  return key;
}

void* ThreadValue(ThreadKey key) { return FlsGetValue(g_indexes[key]); }

void SetThreadValue(ThreadKey key, void* value) {
  if (!FlsSetValue(g_indexes[key], value)) std::abort();
}
