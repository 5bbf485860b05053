/*
 * Sums the length of fixed waits per call site in one map shared by all threads, and appends the
 * sums to the file named by MERGEON_FIXED_WAIT_LOG when static objects are destroyed at the
 * program's end. NoteFixedWait tests the variable on every call, so nothing is gathered when it is
 * unset, and Log() builds the shared log only on first use.
 */
#include "tests/support/fixed_wait_log.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace screen_test {
namespace {

struct TSiteSum {
  unsigned long long milliseconds = 0;
  unsigned long calls = 0;
};

// Written at the program's end: a log per call would cost the waits it measures.
class TFixedWaitLog {
 public:
  void Add(const std::source_location& site, unsigned milliseconds) {
    std::string name = site.file_name();
    const size_t tests = name.rfind("tests/");
    if (tests != std::string::npos) name.erase(0, tests);
    name += ":" + std::to_string(site.line());
    std::lock_guard<std::mutex> lock(mutex_);
    TSiteSum& sum = sums_[name];
    sum.milliseconds += milliseconds;
    ++sum.calls;
  }
  ~TFixedWaitLog() {
    const char* path = std::getenv("MERGEON_FIXED_WAIT_LOG");
    // An empty value still gathers sums, since NoteFixedWait tests only that the variable exists,
    // but writes nothing; "a" lets several programs add their lines to one file.
    if (!path || !*path || sums_.empty()) return;
    if (FILE* out = std::fopen(path, "a")) {
      for (const auto& [site, sum] : sums_) std::fprintf(out, "%s %llu %lu\n", site.c_str(), sum.milliseconds, sum.calls);
      std::fclose(out);
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, TSiteSum> sums_;
};

TFixedWaitLog& Log() {
  static TFixedWaitLog log;
  return log;
}

}  // namespace

void NoteFixedWait(const std::source_location& site, unsigned milliseconds) {
  if (std::getenv("MERGEON_FIXED_WAIT_LOG")) Log().Add(site, milliseconds);
}

}  // namespace screen_test
