// Rows of a benchmark timed in turns: every round runs each row once, so that a busy spell of
// the machine falls on all rows alike rather than on whichever ran then, and each row is known
// by the median of its rounds. Beside the wall clock each run's processor time is taken, of
// the calling thread (what a user-interface thread spends) and of the whole process (workers
// included): on a shared machine the wall clock alone favours whichever side waited less. The
// process's minor page faults show fresh memory taken (each fault costs tens of microseconds
// on some machines).
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct TRunTimes {
  double wallMs = 0, threadCpuMs = 0, processCpuMs = 0, pageFaults = 0;
};

inline double ClockMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

inline double MinorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_minflt);
}

// The times of one call of `work`.
inline TRunTimes TimeOnce(const std::function<void()>& work) {
  const double faults = MinorPageFaults();
  const double wall = ClockMs(CLOCK_MONOTONIC), thread = ClockMs(CLOCK_THREAD_CPUTIME_ID),
               process = ClockMs(CLOCK_PROCESS_CPUTIME_ID);
  work();
  return {ClockMs(CLOCK_MONOTONIC) - wall, ClockMs(CLOCK_THREAD_CPUTIME_ID) - thread,
          ClockMs(CLOCK_PROCESS_CPUTIME_ID) - process, MinorPageFaults() - faults};
}

// The machine's load average over 1, 5 and 15 minutes, to judge a figure by.
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class TInterleavedRuns {
 public:
  // A row: `run` does the row's work once (rows compared with each other do equal work). A
  // filter given on the command line (a part of the name) leaves the other rows out.
  void Add(const std::string& name, std::function<void()> run) {
    if (!Wanted(name)) return;
    rows_.push_back({name, [run = std::move(run)] { return TimeOnce(run); }, true, {}});
  }
  // A row that measures itself (a run in a new process, whose times that process reports),
  // with no untimed run first.
  void AddMeasured(const std::string& name, std::function<TRunTimes()> measure) {
    if (!Wanted(name)) return;
    rows_.push_back({name, std::move(measure), false, {}});
  }
  void SetFilter(const std::string& filter) { filter_ = filter; }
  // Whether a row of this name would run (for rows whose set-up costs).
  bool Wanted(const std::string& name) const { return filter_.empty() || name.find(filter_) != std::string::npos; }

  // One untimed run of every row that does its own work (memory brought in, caches made), then
  // `rounds` rounds.
  void Run(int rounds) {
    for (TRow& row : rows_)
      if (row.warmUp) row.measure();
    for (int round = 0; round < rounds; ++round)
      for (TRow& row : rows_) row.times.push_back(row.measure());
    rounds_ = rounds;
  }

  // The medians of a row's rounds; zeros for a row left out.
  TRunTimes Medians(const std::string& name) const {
    for (const TRow& row : rows_)
      if (row.name == name) {
        std::vector<double> wall, thread, process, faults;
        for (const TRunTimes& t : row.times) {
          wall.push_back(t.wallMs);
          thread.push_back(t.threadCpuMs);
          process.push_back(t.processCpuMs);
          faults.push_back(t.pageFaults);
        }
        return {Median(wall), Median(thread), Median(process), Median(faults)};
      }
    return {};
  }

  void Print() const {
    std::printf("Medians of %d interleaved rounds: wall clock, processor time of the calling thread and of the "
                "process (ms), the process's minor page faults\n",
                rounds_);
    std::printf("%-40s %9s %9s %9s %8s\n", "row", "wall", "thread", "process", "faults");
    for (const TRow& row : rows_) {
      const TRunTimes m = Medians(row.name);
      std::printf("%-40s %9.2f %9.2f %9.2f %8.0f\n", row.name.c_str(), m.wallMs, m.threadCpuMs, m.processCpuMs,
                  m.pageFaults);
    }
    std::fflush(stdout);
  }

 private:
  struct TRow {
    std::string name;
    std::function<TRunTimes()> measure;
    bool warmUp;
    std::vector<TRunTimes> times;
  };
  std::vector<TRow> rows_;
  std::string filter_;
  int rounds_ = 0;
};

}  // namespace bench
