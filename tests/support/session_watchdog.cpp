#include "tests/support/session_watchdog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "vcl/runtime/win.h"

namespace session {

namespace {

constexpr UINT kWatchMessage = WM_APP + 0x51;
// A question is asked this often while none is open: the time between an answer and the next
// question, which the busy time cannot see, stays small beside a busy timer's tick.
constexpr DWORD kAskEveryMs = 50;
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

// The thread's total wait on the kernel's run queue so far, in milliseconds (the second figure of
// its schedstat); 0 where the kernel does not keep it, which leaves the watch on open time alone.
uint64_t RunQueueWaitMs(const std::string& statPath) {
  std::ifstream stat(statPath);
  uint64_t runNs = 0, waitNs = 0;
  if (!(stat >> runNs >> waitNs)) return 0;
  return waitNs / 1000000;
}

// The milliseconds of [from, to] that lie within the last `bound` before `now`.
uint32_t Overlap(uint32_t now, uint32_t bound, uint32_t from, uint32_t to) {
  const uint32_t fromAge = std::min(now - from, bound), toAge = std::min(now - to, bound);
  return fromAge > toAge ? fromAge - toAge : 0;
}

}  // namespace

double OwnBusyShare(uint32_t openMs, uint32_t queuedMs, uint32_t boundMs) {
  queuedMs = std::min(queuedMs, openMs);
  if (boundMs - queuedMs < boundMs / 10) return -1;
  return double(openMs - queuedMs) / double(boundMs - queuedMs);
}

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
  const uint32_t now = GetTickCount();
  const uint32_t waited = now - postedAt_.load();
  {
    std::lock_guard<std::mutex> hold(slowestLock_);
    uint32_t& slowest = slowest_[action_.load()];
    if (waited > slowest) slowest = waited;
  }
  answeredAt_ = now;
  waiting_ = false;
}

TWatchdog::TWatchdog(uint64_t seed, uint32_t boundMilliseconds, std::function<void(const std::string&)> onFault)
    : seed_(seed), bound_(boundMilliseconds), onFault_(std::move(onFault)) {
  g_watchdog = this;
  // Made on the main thread, which it watches.
  mainThreadStat_ = "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/schedstat";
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

TWatchdog::TBusiest TWatchdog::Busiest() {
  std::lock_guard<std::mutex> hold(slowestLock_);
  return busiest_;
}

uint32_t TWatchdog::OpenWithinBound(uint32_t now) const {
  uint32_t open = 0;
  for (const TOpen& o : opened_) open += Overlap(now, bound_, o.from, o.to);
  if (waiting_ && !questionOpenInOwnWork_) open += Overlap(now, bound_, postedAt_.load(), now);
  return std::min(open, bound_);
}

uint32_t TWatchdog::QueuedWithinBound() const {
  uint32_t queued = 0;
  for (const TQueued& q : queued_) queued += q.ms;
  return std::min(queued, bound_);
}

void TWatchdog::Fail(const std::string& what) {
  const std::string where = what + ": seed " + std::to_string(seed_) + " step " + std::to_string(step_.load()) +
                            " (" + action_.load() + ")";
  if (onFault_) {
    onFault_(where);
    return;
  }
  std::fprintf(stderr, "session: %s\n", where.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 3);
}

void TWatchdog::Watch() {
  started_ = GetTickCount();
  bool asked = false;
  uint64_t queuedSoFar = RunQueueWaitMs(mainThreadStat_);
  while (WaitForSingleObject(stop_, kAskEveryMs) == WAIT_TIMEOUT) {
    const uint32_t now = GetTickCount();
    const uint64_t queuedNow = RunQueueWaitMs(mainThreadStat_);
    // The wait since the last turn counts where a question stood open through that turn.
    if (asked && waiting_ && !questionOpenInOwnWork_ && !ownWork_ && queuedNow > queuedSoFar)
      queued_.push_back({now, uint32_t(queuedNow - queuedSoFar)});
    queuedSoFar = queuedNow;
    if (asked && waiting_) {
      if (ownWork_) questionOpenInOwnWork_ = true;
      const uint32_t waited = now - postedAt_.load();
      if (waited > (ownWork_ ? std::max(bound_, kOwnWorkBound) : bound_)) {
        Fail("hang: the main thread did not answer for " + std::to_string(waited) + " ms");
        return;
      }
    } else {
      // The last question answered: its open time counts unless the session's own work held it.
      if (asked && !questionOpenInOwnWork_ && !ownWork_) opened_.push_back({postedAt_.load(), answeredAt_.load()});
      questionOpenInOwnWork_ = ownWork_;
      postedAt_ = now;
      waiting_ = true;
      asked = true;
      PostMessageW(static_cast<HWND>(wnd_), kWatchMessage, 0, 0);
    }
    while (!opened_.empty() && now - opened_.front().to >= bound_) opened_.pop_front();
    while (!queued_.empty() && now - queued_.front().to >= bound_) queued_.pop_front();
    if (now - started_ < bound_ || ownWork_) continue;
    const uint32_t open = OpenWithinBound(now);
    const uint32_t queued = std::min(QueuedWithinBound(), open);
    const double share = OwnBusyShare(open, queued, bound_);
    if (share < 0) continue;  // judged once the machine leaves the program some of the window
    {
      std::lock_guard<std::mutex> hold(slowestLock_);
      if (share > busiest_.share) busiest_ = {share, open, queued, step_.load(), action_.load()};
    }
    if (share >= kBusyShareOfBound) {
      Fail("busy: the main thread left the watchdog's questions open " + std::to_string(open) + " ms of the last " +
           std::to_string(bound_) + " ms, answered in time or not (" + std::to_string(queued) +
           " ms of them waiting for a processor)");
      return;
    }
  }
}

}  // namespace session
