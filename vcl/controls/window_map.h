// Leads from a window of this process to an object of ours without asking the platform. A
// window property would do the same, but reading one is a round trip to the window server,
// and window procedures look their object up on every message. Each entry is set where the
// object takes the window and removed where it lets go (at the latest in WM_NCDESTROY, which
// every window receives through its procedure chain), so the map never outlives a window.
#pragma once

#include <mutex>
#include <unordered_map>

#include "vcl/runtime/win.h"

namespace vcl {

class TWindowMap {
 public:
  void Set(HWND wnd, void* value);
  void Remove(HWND wnd);
  // Removes the entry only while it still holds `value`.
  void RemoveIf(HWND wnd, void* value);
  // nullptr when the window has no entry.
  void* Find(HWND wnd) const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<HWND, void*> entries_;
};

}  // namespace vcl
