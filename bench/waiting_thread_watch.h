// What a waiting thread spends, watched from another thread: the waiting thread's processor time
// over a spell, and how it falls into bursts (a caret's blink wakes the thread for a moment twice a
// second; everything the thread does on one wake-up is one burst). The watcher reads the thread's
// processor clock every millisecond and asks nothing of the thread, so the watch adds no work to
// what it measures. A burst ends after kBurstGapMs without processor time: a wake-up's pieces
// (waits for the window server's answers between them) stay one burst.
#pragma once

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "bench/interleaved_runs.h"

namespace bench {

// What the spell showed: the thread's processor time in it, per second (each whole second of the
// spell) and per burst.
struct TWaitingSpell {
  double totalMs = 0, seconds = 0;
  std::vector<double> msPerSecond, burstMs;

  double PerTenSeconds() const { return seconds > 0 ? totalMs * 10 / seconds : 0; }
  double CheapestBurst() const { return burstMs.empty() ? 0 : *std::min_element(burstMs.begin(), burstMs.end()); }
  double MedianBurst() const { return Median(burstMs); }
};

constexpr double kBurstGapMs = 20;
// The program's waiting rows and the platform's bare dialog are watched alike, to be compared: a
// dialog is left kWaitingSettleMs after it shows (its folder's listing, first paints and fades),
// then watched for kWaitingSpellSeconds.
constexpr unsigned kWaitingSettleMs = 2000;
constexpr int kWaitingSpellSeconds = 10;

// Watches the thread whose processor clock is `clock` for `seconds` seconds, from the calling thread.
inline TWaitingSpell WatchWaitingThread(clockid_t clock, int seconds) {
  TWaitingSpell spell;
  const double start = ClockMs(CLOCK_MONOTONIC), startCpu = ClockMs(clock);
  double last = startCpu, secondStart = startCpu, burst = 0, lastBusy = start;
  int second = 1;
  bool cutAtStart = true;  // a burst under way when the spell began is no whole burst
  for (;;) {
    struct timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
    const double now = ClockMs(CLOCK_MONOTONIC), cpu = ClockMs(clock);
    if (cpu > last) {
      burst += cpu - last;
      lastBusy = now;
    } else if (now - lastBusy >= kBurstGapMs) {
      if (burst > 0 && !cutAtStart) spell.burstMs.push_back(burst);
      burst = 0;
      cutAtStart = false;
    }
    last = cpu;
    if (now - start >= second * 1000.0) {
      spell.msPerSecond.push_back(cpu - secondStart);
      secondStart = cpu;
      ++second;
    }
    if (now - start >= seconds * 1000.0) {
      spell.totalMs = cpu - startCpu;
      spell.seconds = (now - start) / 1000;
      break;
    }
  }
  // A burst cut by the spell's end is no whole burst.
  return spell;
}

}  // namespace bench
