#include "vcl/controls/platform_calls.h"

#include <mutex>
#include <unordered_map>

namespace vcl {

namespace {

struct TPlatformWindow {
  int depth = 0;                 // platform calls for the window under way
  WNDPROC handedOver = nullptr;  // set once the window's control let go of it
  bool destroying = false;       // the handed-over window is being destroyed now
};

// Never destroyed: windows may still receive messages while the process ends.
struct TPlatformWindows {
  std::mutex lock;
  std::unordered_map<HWND, TPlatformWindow> entries;
};

TPlatformWindows& Windows() {
  static auto* windows = new TPlatformWindows;
  return *windows;
}

// Out of line on purpose, as the window map's calls are: nothing of the lock's code should be
// inlined into a procedure that the platform calls with its own calling convention.
[[gnu::noinline]] void EnterCall(HWND wnd) {
  std::lock_guard<std::mutex> hold(Windows().lock);
  ++Windows().entries[wnd].depth;
}

// Whether the window is to be destroyed now: the outermost call for a handed-over window ended.
[[gnu::noinline]] bool LeaveCall(HWND wnd, UINT msg) {
  std::lock_guard<std::mutex> hold(Windows().lock);
  auto& entries = Windows().entries;
  auto it = entries.find(wnd);
  if (it == entries.end() || --it->second.depth > 0) return false;
  TPlatformWindow& entry = it->second;
  if (!entry.handedOver || msg == WM_NCDESTROY) {
    entries.erase(it);
    return false;
  }
  if (entry.destroying) return false;
  entry.destroying = true;
  return true;
}

}  // namespace

LRESULT CallPlatformProcedure(WNDPROC procedure, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EnterCall(wnd);
  const LRESULT result = CallWindowProcA(procedure, wnd, msg, wParam, lParam);
  if (LeaveCall(wnd, msg) && IsWindow(wnd)) DestroyWindow(wnd);
  return result;
}

std::vector<HWND> WindowsThePlatformRunsIn(HWND wnd) {
  std::vector<HWND> running;
  {
    std::lock_guard<std::mutex> hold(Windows().lock);
    for (const auto& [window, entry] : Windows().entries)
      if (entry.depth > 0 && !entry.handedOver) running.push_back(window);
  }
  std::erase_if(running, [wnd](HWND window) { return window != wnd && !IsChild(wnd, window); });
  return running;
}

void DestroyWhenThePlatformReturns(HWND wnd, WNDPROC procedure) {
  {
    std::lock_guard<std::mutex> hold(Windows().lock);
    Windows().entries[wnd].handedOver = procedure;
  }
  // Out of sight, and out of a parent that may be destroyed before the call returns.
  SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetParent(wnd, HWND_MESSAGE);
}

[[gnu::noinline]] WNDPROC HandedOverWindowProcedure(HWND wnd) {
  std::lock_guard<std::mutex> hold(Windows().lock);
  auto it = Windows().entries.find(wnd);
  return it != Windows().entries.end() ? it->second.handedOver : nullptr;
}

}  // namespace vcl
