// Waiting within the process for a value another thread changes: a wait on the value's address
// (the platform's address waits), not on an event, whose signal and wait are each a round trip
// to the window server. The thread that changes the value wakes the waiters on its address
// (WakeByAddressSingle or WakeByAddressAll) after the change.
#pragma once

#include <atomic>

#include "vcl/runtime/win.h"

namespace vcl {

// Waits until `value` no longer holds `old` and returns what it holds then. A wake that comes
// early or for nothing waits again.
inline LONG WaitWhileEquals(std::atomic<LONG>& value, LONG old) {
  static_assert(sizeof(std::atomic<LONG>) == sizeof(LONG), "waited on as a LONG");
  for (LONG now = value.load();; now = value.load()) {
    if (now != old) return now;
    WaitOnAddress(&value, &old, sizeof old, INFINITE);
  }
}

}  // namespace vcl
