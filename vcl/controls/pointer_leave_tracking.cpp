#include "vcl/controls/pointer_leave_tracking.h"

namespace vcl {
namespace {

// The one window tracked, as the platform tracks one at a time. The window's thread changes it;
// the watcher thread reads it and ends a rest it watched, both under the lock.
struct PointerLeaveState {
  CRITICAL_SECTION lock;
  HWND wnd = nullptr;
  bool nonClient = false;
  bool resting = false;  // the platform's tracking is cancelled and the watcher looks instead
  uint64_t generation = 0;  // grows with each change, so the watcher acts on no stale rest
  POINT lastPos{};          // where the rest check last saw the pointer
  UINT_PTR restTimer = 0;
  DWORD restTimerThread = 0;
  HANDLE wake = nullptr;  // set when a rest begins or ends
  HANDLE watcher = nullptr;
  DWORD hoverMs = 400;

  PointerLeaveState() {
    InitializeCriticalSection(&lock);
    UINT hover = 0;
    if (SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0) && hover > 0) hoverMs = hover;
  }
};

PointerLeaveState& State() {
  static PointerLeaveState* state = new PointerLeaveState;  // lives as long as the watcher thread
  return *state;
}

class StateLock {
 public:
  explicit StateLock(PointerLeaveState& state) : state_(state) { EnterCriticalSection(&state_.lock); }
  ~StateLock() { LeaveCriticalSection(&state_.lock); }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  PointerLeaveState& state_;
};

DWORD LeaveFlags(bool nonClient) { return TME_LEAVE | (nonClient ? TME_NONCLIENT : 0); }

void PostLeave(HWND wnd, bool nonClient) { PostMessageW(wnd, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0); }

// Whether the platform still tracks the pointer for this window (it has not told it yet).
bool PlatformTracks(HWND wnd, bool nonClient) {
  TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
  return TrackMouseEvent(&query) && query.hwndTrack == wnd && (query.dwFlags & TME_LEAVE) &&
         ((query.dwFlags & TME_NONCLIENT) != 0) == nonClient;
}

void EndTracking(PointerLeaveState& state) {
  state.wnd = nullptr;
  state.resting = false;
  ++state.generation;
}

enum class PointerPlace { Inside, Outside, WindowGone };

// Asks nothing of the window's thread: the point is matched against the window tree and the
// window's rectangles. `under` is the window found under the pointer when the rest began.
PointerPlace PlaceOfPointer(HWND wnd, bool nonClient, HWND under) {
  if (!IsWindow(wnd)) return PointerPlace::WindowGone;
  if (!IsWindowVisible(wnd) || IsIconic(wnd)) return PointerPlace::Outside;
  POINT p{};
  if (!GetCursorPos(&p)) return PointerPlace::Inside;
  if (WindowFromPoint(p) != under) return PointerPlace::Outside;
  RECT window{}, client{};
  GetWindowRect(wnd, &window);
  GetClientRect(wnd, &client);
  MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  if (!PtInRect(&window, p)) return PointerPlace::Outside;
  return (PtInRect(&client, p) != FALSE) != nonClient ? PointerPlace::Inside : PointerPlace::Outside;
}

// Looks at the pointer every hover time while a rest lasts, as the platform's poll did, but on
// a thread of its own.
DWORD WINAPI WatchRestingPointer(void*) {
  try {
    PointerLeaveState& state = State();
    for (;;) {
      HWND wnd;
      bool nonClient, resting;
      uint64_t generation;
      {
        StateLock lock(state);
        wnd = state.wnd;
        nonClient = state.nonClient;
        resting = state.resting && wnd;
        generation = state.generation;
      }
      if (!resting) {
        WaitForSingleObject(state.wake, INFINITE);
        continue;
      }
      POINT restPos{};
      GetCursorPos(&restPos);
      const HWND under = WindowFromPoint(restPos);
      for (;;) {
        if (WaitForSingleObject(state.wake, state.hoverMs) == WAIT_OBJECT_0) break;
        const PointerPlace place = PlaceOfPointer(wnd, nonClient, under);
        if (place == PointerPlace::Inside) continue;
        StateLock lock(state);
        if (state.generation == generation) {
          if (place == PointerPlace::Outside) PostLeave(wnd, nonClient);
          EndTracking(state);
        }
        break;
      }
    }
  } catch (...) {
  }
  return 0;
}

bool StartWatcher(PointerLeaveState& state) {
  if (state.watcher) return true;
  if (!state.wake) state.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!state.wake) return false;
  state.watcher = CreateThread(nullptr, 0, WatchRestingPointer, nullptr, 0, nullptr);
  return state.watcher != nullptr;
}

void StopRestCheck(PointerLeaveState& state, UINT_PTR timer) {
  KillTimer(nullptr, timer);
  if (state.restTimer == timer) state.restTimer = 0;
}

// Every hover time on the tracked window's thread while the platform tracks: a pointer found
// where it was the time before rests, and the watcher takes over.
void CALLBACK CheckPointerRest(HWND, UINT, UINT_PTR timer, DWORD) {
  try {
    PointerLeaveState& state = State();
    StateLock lock(state);
    if (timer != state.restTimer || state.restTimerThread != GetCurrentThreadId()) {
      KillTimer(nullptr, timer);
      return;
    }
    if (!state.wnd || state.resting) {
      StopRestCheck(state, timer);
      return;
    }
    if (!IsWindow(state.wnd) || !PlatformTracks(state.wnd, state.nonClient)) {
      // The platform told the window (or another window asked since): nothing left to watch.
      EndTracking(state);
      StopRestCheck(state, timer);
      return;
    }
    POINT p{};
    GetCursorPos(&p);
    if (p.x != state.lastPos.x || p.y != state.lastPos.y) {
      state.lastPos = p;
      return;
    }
    if (!StartWatcher(state)) return;  // the platform's poll goes on
    TRACKMOUSEEVENT cancel{sizeof cancel, TME_CANCEL | LeaveFlags(state.nonClient), state.wnd, 0};
    TrackMouseEvent(&cancel);
    state.resting = true;
    ++state.generation;
    SetEvent(state.wake);
    StopRestCheck(state, timer);
  } catch (...) {
  }
}

}  // namespace

void TrackPointerLeave(HWND wnd, bool nonClient) {
  if (!wnd) return;
  PointerLeaveState& state = State();
  {
    StateLock lock(state);
    if (state.wnd == wnd && state.nonClient == nonClient && !state.resting && PlatformTracks(wnd, nonClient)) return;
    // A window left resting in the watcher's care hears that it was left, as the platform tells
    // the window it tracked when another asks.
    if (state.wnd && state.resting && (state.wnd != wnd || state.nonClient != nonClient))
      PostLeave(state.wnd, state.nonClient);
    const bool wasResting = state.resting;
    state.wnd = wnd;
    state.nonClient = nonClient;
    state.resting = false;
    ++state.generation;
    if (wasResting) SetEvent(state.wake);
    GetCursorPos(&state.lastPos);
    if (!state.restTimer || state.restTimerThread != GetCurrentThreadId()) {
      state.restTimer = SetTimer(nullptr, 0, state.hoverMs, CheckPointerRest);
      state.restTimerThread = GetCurrentThreadId();
    }
  }
  TRACKMOUSEEVENT track{sizeof track, LeaveFlags(nonClient), wnd, 0};
  TrackMouseEvent(&track);
}

void ForgetPointerLeave(HWND wnd) {
  PointerLeaveState& state = State();
  StateLock lock(state);
  if (state.wnd != wnd) return;
  const bool wasResting = state.resting;
  EndTracking(state);
  if (wasResting) SetEvent(state.wake);
}

}  // namespace vcl
