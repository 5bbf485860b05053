#include "vcl/controls/pointer_leave_watch.h"

namespace vcl {
namespace {

// The watched window and the thread that looks at the pointer for it; the thread sleeps while
// no window is watched.
struct PointerLeaveWatcher {
  CRITICAL_SECTION lock;
  HANDLE wake = nullptr;  // set when the watched window changes
  HANDLE thread = nullptr;
  HWND watched = nullptr;
  DWORD interval = 400;

  PointerLeaveWatcher() { InitializeCriticalSection(&lock); }
};

PointerLeaveWatcher& Watcher() {
  static PointerLeaveWatcher* watcher = new PointerLeaveWatcher;  // lives as long as its thread
  return *watcher;
}

HWND WatchedWindow(PointerLeaveWatcher& watcher) {
  EnterCriticalSection(&watcher.lock);
  HWND wnd = watcher.watched;
  LeaveCriticalSection(&watcher.lock);
  return wnd;
}

enum class PointerPlace { Inside, Outside, WindowGone };

// Asks nothing of the window's thread: the point is matched against the window tree, never
// hit-tested by the window.
PointerPlace PlaceOfPointer(HWND wnd) {
  if (!IsWindow(wnd)) return PointerPlace::WindowGone;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(wnd, nullptr), &info) && info.hwndCapture == wnd)
    return PointerPlace::Inside;
  POINT p{};
  if (!GetCursorPos(&p)) return PointerPlace::Inside;
  if (WindowFromPoint(p) != wnd) return PointerPlace::Outside;
  RECT client{};
  GetClientRect(wnd, &client);
  MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return PtInRect(&client, p) ? PointerPlace::Inside : PointerPlace::Outside;
}

// Ends the watch of wnd unless another window is watched by now; tells wnd when asked to.
void EndWatch(PointerLeaveWatcher& watcher, HWND wnd, bool tell) {
  EnterCriticalSection(&watcher.lock);
  if (watcher.watched == wnd) {
    watcher.watched = nullptr;
    if (tell) PostMessageW(wnd, WM_MOUSELEAVE, 0, 0);
  }
  LeaveCriticalSection(&watcher.lock);
}

DWORD WINAPI WatchThePointer(void*) {
  try {
    PointerLeaveWatcher& watcher = Watcher();
    for (;;) {
      HWND wnd = WatchedWindow(watcher);
      if (!wnd) {
        WaitForSingleObject(watcher.wake, INFINITE);
        continue;
      }
      if (WaitForSingleObject(watcher.wake, watcher.interval) == WAIT_OBJECT_0) continue;
      const PointerPlace place = PlaceOfPointer(wnd);
      if (place != PointerPlace::Inside) EndWatch(watcher, wnd, place == PointerPlace::Outside);
    }
  } catch (...) {
  }
  return 0;
}

bool StartWatcherThread(PointerLeaveWatcher& watcher) {
  if (watcher.thread) return true;
  UINT hoverTime = 0;
  if (SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hoverTime, 0) && hoverTime > 0) watcher.interval = hoverTime;
  watcher.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!watcher.wake) return false;
  watcher.thread = CreateThread(nullptr, 0, WatchThePointer, nullptr, 0, nullptr);
  if (watcher.thread) return true;
  CloseHandle(watcher.wake);
  watcher.wake = nullptr;
  return false;
}

}  // namespace

bool WatchPointerLeave(HWND wnd) {
  PointerLeaveWatcher& watcher = Watcher();
  EnterCriticalSection(&watcher.lock);
  const bool started = StartWatcherThread(watcher);
  if (started && watcher.watched != wnd) {
    if (watcher.watched) PostMessageW(watcher.watched, WM_MOUSELEAVE, 0, 0);
    watcher.watched = wnd;
    SetEvent(watcher.wake);
  }
  LeaveCriticalSection(&watcher.lock);
  return started;
}

void StopWatchingPointerLeave(HWND wnd) {
  PointerLeaveWatcher& watcher = Watcher();
  EndWatch(watcher, wnd, false);
}

}  // namespace vcl
