// A thread that asks the main thread a question (a posted message) every 50 ms while none is
// open, and times the answer. It ends the run, naming the seed, step and action the main thread
// was in, in two cases:
//   - a hang: one question unanswered past the bound;
//   - a busy main thread: the questions stood open through most of the last bound
//     (kBusyShareOfBound), answered in time or not. A timer whose every tick takes seconds
//     answers between its ticks, and so passes the first check while the program is busy for
//     good.
//     The time the main thread stood ready to run while the machine gave its processor to other
//     programs (the kernel's run-queue wait) is the machine's, not the program's: it is taken out
//     of both the open time and the window, so that a loaded machine does not pass for a busy
//     program, while a busy timer, which is ready to run all the time, still fills its window.
// The slowest answer of each action, and the busiest window of the run, are kept for the record.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace session {

// The share of the bound through which the main thread may have left the questions open before
// it counts as busy: more than the longest steps of a sound run spend away from their message
// loop, less than a timer that is busy nearly all the time leaves them open.
constexpr double kBusyShareOfBound = 0.8;

// The share of a window of `boundMs` through which the program itself kept the questions open:
// of `openMs`, `queuedMs` the main thread spent waiting for a processor, which is the machine's
// and is left out of both. Below 0 where the window was nearly all that wait and says nothing of
// the program.
double OwnBusyShare(uint32_t openMs, uint32_t queuedMs, uint32_t boundMs);

class TWatchdog {
 public:
  // `onFault` hears the fault's description; by default it is written out and the process ends
  // (the main thread cannot be stopped from here). Once a fault is heard the watchdog watches no
  // more.
  TWatchdog(uint64_t seed, uint32_t boundMilliseconds, std::function<void(const std::string&)> onFault = {});
  ~TWatchdog();
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

  // What the main thread runs now; `action` is a name of static storage.
  void Enter(int64_t step, const char* action);
  // The same for the session's own work on the main thread (reading a saved file back through
  // another program): no answer of the program's, so held only to the bound of a hang and left
  // out of the busy time.
  void EnterOwnWork(int64_t step, const char* action) {
    Enter(step, action);
    ownWork_ = true;
  }
  // The slowest answer per action, in milliseconds.
  std::map<std::string, uint32_t> SlowestAnswers();
  // The largest share of a bound's window that the questions stood open, and where it was seen.
  struct TBusiest {
    double share = 0;
    uint32_t openMs = 0;      // the questions' open time in that window
    uint32_t queuedMs = 0;    // of which the main thread waited for a processor
    int64_t step = 0;
    std::string action;
  };
  TBusiest Busiest();
  // The main thread's answer (its watch window's): the time since the question was posted.
  void Answered();

 private:
  struct Thread;
  // A question's open time on the watching thread's clock.
  struct TOpen {
    uint32_t from = 0;
    uint32_t to = 0;
  };
  // The main thread's run-queue wait between two of the watching thread's turns, while a question
  // stood open.
  struct TQueued {
    uint32_t to = 0;
    uint32_t ms = 0;
  };
  void Watch();
  // The milliseconds of [now - bound, now] through which a question stood open.
  uint32_t OpenWithinBound(uint32_t now) const;
  // The milliseconds of that window the main thread spent waiting for a processor, open questions'.
  uint32_t QueuedWithinBound() const;
  void Fail(const std::string& what);

  uint64_t seed_;
  uint32_t bound_;
  std::function<void(const std::string&)> onFault_;
  void* wnd_ = nullptr;
  void* thread_ = nullptr;
  void* stop_ = nullptr;  // an event
  std::atomic<int64_t> step_{0};
  std::atomic<const char*> action_{"start"};
  std::atomic<uint32_t> postedAt_{0};
  std::atomic<uint32_t> answeredAt_{0};
  std::atomic<bool> waiting_{false};
  std::atomic<bool> ownWork_{false};
  // The watching thread's own.
  uint32_t started_ = 0;
  bool questionOpenInOwnWork_ = false;
  std::deque<TOpen> opened_;
  std::deque<TQueued> queued_;
  std::string mainThreadStat_;  // the kernel's scheduling figures of the main thread
  std::mutex slowestLock_;  // slowest_ and busiest_
  std::map<std::string, uint32_t> slowest_;
  TBusiest busiest_;
};

}  // namespace session
