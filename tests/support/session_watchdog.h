// A thread that posts a message to the main thread every half second and times the answer. An
// answer later than the bound ends the run as a hang, naming the seed, step and action the main
// thread was in; the slowest answer of each action is kept for the record.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace session {

class TWatchdog {
 public:
  TWatchdog(uint64_t seed, uint32_t boundMilliseconds);
  ~TWatchdog();
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

  // What the main thread runs now; `action` is a name of static storage.
  void Enter(int64_t step, const char* action);
  // The same for the session's own work on the main thread (reading a saved file back through
  // another program): no answer of the program's, so held only to the bound of a hang.
  void EnterOwnWork(int64_t step, const char* action) {
    Enter(step, action);
    ownWork_ = true;
  }
  // The slowest answer per action, in milliseconds.
  std::map<std::string, uint32_t> SlowestAnswers();
  // The main thread's answer (its watch window's): the time since the question was posted.
  void Answered();

 private:
  struct Thread;
  void Watch();

  uint64_t seed_;
  uint32_t bound_;
  void* wnd_ = nullptr;
  void* thread_ = nullptr;
  void* stop_ = nullptr;  // an event
  std::atomic<int64_t> step_{0};
  std::atomic<const char*> action_{"start"};
  std::atomic<uint32_t> postedAt_{0};
  std::atomic<bool> waiting_{false};
  std::atomic<bool> ownWork_{false};
  uint32_t lastPost_ = 0;  // the watching thread's own
  std::mutex slowestLock_;
  std::map<std::string, uint32_t> slowest_;
};

}  // namespace session
