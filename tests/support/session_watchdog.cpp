#include "tests/support/session_watchdog.h"

#include <algorithm>
#include <cstdio>

#include "vcl/runtime/win.h"

namespace session {

namespace {

constexpr UINT kWatchMessage = WM_APP + 0x51;
// The session's own work (another program decoding a large saved picture) may take seconds on a
// busy machine; past this it is a hang all the same.
constexpr uint32_t kOwnWorkBound = 30000;
const char16_t kWatchClass[] = u"MergeonSessionWatch";

TWatchdog* g_watchdog = nullptr;

LRESULT CALLBACK AnswerWatch(HWND wnd, UINT message, WPARAM w, LPARAM l) {
  if (message == kWatchMessage && g_watchdog) {
    g_watchdog->Answered();
    return 0;
  }
  return DefWindowProcW(wnd, message, w, l);
}

}  // namespace

struct TWatchdog::Thread {
  static DWORD WINAPI Run(void* watchdog) {
    try {
      static_cast<TWatchdog*>(watchdog)->Watch();
    } catch (...) {
      std::fprintf(stderr, "session: the watchdog failed\n");
    }
    return 0;
  }
};

void TWatchdog::Enter(int64_t step, const char* action) {
  step_ = step;
  action_ = action;
  // A question asked during the session's own work is timed from the program's next turn.
  if (ownWork_.exchange(false) && waiting_) postedAt_ = GetTickCount();
}

void TWatchdog::Answered() {
  const uint32_t waited = GetTickCount() - postedAt_.load();
  {
    std::lock_guard<std::mutex> hold(slowestLock_);
    uint32_t& slowest = slowest_[action_.load()];
    if (waited > slowest) slowest = waited;
  }
  waiting_ = false;
}

TWatchdog::TWatchdog(uint64_t seed, uint32_t boundMilliseconds) : seed_(seed), bound_(boundMilliseconds) {
  g_watchdog = this;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = AnswerWatch;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = reinterpret_cast<LPCWSTR>(kWatchClass);
  RegisterClassW(&windowClass);
  wnd_ = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(kWatchClass), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         windowClass.hInstance, nullptr);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, &Thread::Run, this, 0, nullptr);
}

TWatchdog::~TWatchdog() {
  SetEvent(stop_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  CloseHandle(stop_);
  DestroyWindow(static_cast<HWND>(wnd_));
  UnregisterClassW(reinterpret_cast<LPCWSTR>(kWatchClass), GetModuleHandleW(nullptr));
  g_watchdog = nullptr;
}

std::map<std::string, uint32_t> TWatchdog::SlowestAnswers() {
  std::lock_guard<std::mutex> hold(slowestLock_);
  return slowest_;
}

void TWatchdog::Watch() {
  while (WaitForSingleObject(stop_, 100) == WAIT_TIMEOUT) {
    const uint32_t now = GetTickCount();
    if (waiting_) {
      const uint32_t waited = now - postedAt_.load();
      if (waited > (ownWork_ ? std::max(bound_, kOwnWorkBound) : bound_)) {
        std::fprintf(stderr, "session: hang: the main thread did not answer for %u ms: seed %llu step %lld (%s)\n",
                     waited, static_cast<unsigned long long>(seed_), static_cast<long long>(step_.load()),
                     action_.load());
        std::fflush(stderr);
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
      }
      continue;
    }
    // Every half second (the loop's waits of 100 ms), a new question.
    if (now - lastPost_ < 500) continue;
    lastPost_ = now;
    postedAt_ = now;
    waiting_ = true;
    PostMessageW(static_cast<HWND>(wnd_), kWatchMessage, 0, 0);
  }
}

}  // namespace session
