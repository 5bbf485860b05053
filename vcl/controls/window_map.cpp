#include "vcl/controls/window_map.h"

namespace vcl {

// Out of line on purpose: window procedures call these, and nothing of the lock's code should
// be inlined into a procedure that the platform calls with its own calling convention.
[[gnu::noinline]] void TWindowMap::Set(HWND wnd, void* value) {
  std::lock_guard<std::mutex> hold(lock_);
  entries_[wnd] = value;
}

[[gnu::noinline]] void TWindowMap::Remove(HWND wnd) {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.erase(wnd);
}

[[gnu::noinline]] void TWindowMap::RemoveIf(HWND wnd, void* value) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = entries_.find(wnd);
  if (it != entries_.end() && it->second == value) entries_.erase(it);
}

[[gnu::noinline]] void* TWindowMap::Find(HWND wnd) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = entries_.find(wnd);
  return it != entries_.end() ? it->second : nullptr;
}

}  // namespace vcl
