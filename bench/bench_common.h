// What the benchmarks share: deterministic noise for their test images, and a console
// reporter that also remembers each benchmark's rate (the median of its repetitions) so that a
// closing table can set ours next to the peer's.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

// A xorshift step: the same pixels on every run.
inline uint32_t Noise(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

class RateReporter : public benchmark::ConsoleReporter {
 public:
  // The counter (per run) each benchmark's rate is read from.
  explicit RateReporter(std::string counter) : counter_(std::move(counter)) {}

  // A benchmark run several times (Repetitions) is known by its median, under the name its
  // single runs have.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find(counter_);
      if (it == run.counters.end()) continue;
      if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
        rates_[run.benchmark_name()] = it->second.value;
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        if (!run.run_name.time_type.empty()) name += "/" + run.run_name.time_type;
        rates_[name] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The rate of a benchmark that ran, or 0 (filtered out).
  double Rate(const std::string& name) const {
    const auto it = rates_.find(name);
    return it == rates_.end() ? 0.0 : it->second;
  }

 private:
  std::string counter_;
  std::map<std::string, double> rates_;
};

// A console reporter that remembers each row's median processor time (of its repetitions), so
// that a closing table can set ours beside the peer's.
class CPUMedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The median of "function/args", or 0 (filtered out).
  double Median(const std::string& name) const {
    const auto it = medians_.find(name);
    return it == medians_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace bench
