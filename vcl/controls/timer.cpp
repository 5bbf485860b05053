// TTimer: window timers on one utility window per thread.
#include "vcl/controls/timer.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "vcl/classes/typeinfo.h"
#include "vcl/controls/utilwindow.h"

namespace vcl {

namespace {

// One utility window per thread carries the ticks of all its timers: making and destroying a
// window for each timer costs the window server more than a hundred requests, and the skin's
// animations start and free timers on every click. The window lives as long as its thread.
thread_local HWND threadTimerWindow = nullptr;

// The thread-local record is reached only through these two, never inlined into code that the
// platform's window procedure calls.
[[gnu::noinline]] HWND ThreadTimerWindowIfAny() { return threadTimerWindow; }
[[gnu::noinline]] void SetThreadTimerWindow(HWND wnd) { threadTimerWindow = wnd; }

// Every timer by its identifier; a tick whose timer is gone finds nothing. Never destroyed:
// timers may outlive static data while the process ends.
std::mutex& TimersLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::unordered_map<UINT_PTR, TTimer*>& TimersById() {
  static auto* timers = new std::unordered_map<UINT_PTR, TTimer*>;
  return *timers;
}

UINT_PTR NewTimerId() {
  static std::atomic<UINT_PTR> counter{0};
  return ++counter;
}

std::atomic<uint64_t> timerRequests{0};

}  // namespace

uint64_t TimerRequestsMade() { return timerRequests.load(); }

TTimer::TTimer(TComponent* owner) : TTimer(owner, true) {}

TTimer::TTimer(TComponent* owner, bool enabled) : TComponent(owner), id_(NewTimerId()), enabled_(enabled) {
  {
    std::lock_guard<std::mutex> hold(TimersLock());
    TimersById()[id_] = this;
  }
  UpdateTimer();
}

TTimer::~TTimer() {
  enabled_ = false;
  StopPlatformTimer();
  std::lock_guard<std::mutex> hold(TimersLock());
  TimersById().erase(id_);
}

void TTimer::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  UpdateTimer();
}

void TTimer::SetInterval(uint32_t value) {
  if (interval_ == value) return;
  interval_ = value;
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  if (ComponentState().Contains(csLoading)) return;
  // The platform's timer runs whenever the timer is enabled, so that OnTimer may be set at
  // any time; a tick without a handler does nothing. A timer that is not set is not stopped,
  // and a set one is set anew in place (which restarts its interval) rather than stopped first.
  if (interval_ == 0 || !enabled_) {
    StopPlatformTimer();
    return;
  }
  // The thread's window comes with its first timer started, so that threads whose timers
  // never run make none.
  if (!window_) {
    HWND wnd = ThreadTimerWindowIfAny();
    if (!wnd || !IsWindow(wnd)) {
      wnd = AllocateHWnd(TimerWindowMessage);
      SetThreadTimerWindow(wnd);
    }
    window_ = wnd;
  }
  ++timerRequests;
  running_ = SetTimer(window_, id_, interval_, nullptr) != 0;
  if (!running_) throw EOutOfResources("Not enough timers available");
}

void TTimer::StopPlatformTimer() {
  if (!running_) return;
  ++timerRequests;
  KillTimer(window_, id_);
  running_ = false;
}

void TTimer::Loaded() {
  TComponent::Loaded();
  UpdateTimer();
}

void TTimer::TimerWindowMessage(TMessage& message) {
  if (message.Msg == WM_TIMER) {
    TTimer* timer = nullptr;
    {
      std::lock_guard<std::mutex> hold(TimersLock());
      auto it = TimersById().find(UINT_PTR(message.WParam));
      if (it != TimersById().end()) timer = it->second;
    }
    // The handler may disable or free this timer; nothing here touches it afterwards.
    if (timer) timer->Timer();
    return;
  }
  // Messages come to a window on its own thread: the thread's timer window.
  message.Result = DefWindowProcA(ThreadTimerWindowIfAny(), message.Msg, message.WParam, message.LParam);
}

void TTimer::Timer() {
  FireEvent(OnTimer, this);
}

VCL_PUBLISHED(TTimer, p) {
  p.Bool("Enabled", &TTimer::Enabled, &TTimer::SetEnabled, true)
      .Integer("Interval", &TTimer::Interval, &TTimer::SetInterval, 1000)
      .Event("OnTimer", &TTimer::OnTimer);
}

}  // namespace vcl
