/*
 * Reads a seeded session's settings from environment variables into a TSessionSettings, using each
 * field's default when a numeric variable is unset or empty. Numbers are parsed as base-10
 * integers, the left-out actions are split on ';' and the dropped steps on ','.
 */
#include "tests/support/session_settings.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace session {

namespace {

int64_t Number(const char* name, int64_t fallback) {
  const char* text = std::getenv(name);
  // An unset or empty variable gives the fallback, but text that strtoll cannot parse gives 0, not
  // the fallback.
  return text && *text ? std::strtoll(text, nullptr, 10) : fallback;
}

}  // namespace

TSessionSettings SettingsFromEnvironment() {
  TSessionSettings s;
  s.seed = uint64_t(Number("MERGEON_SESSION_SEED", 1));
  s.minutes = double(Number("MERGEON_SESSION_MINUTES", 0));
  // With minutes set, the default step count is unbounded so that time alone ends the run; minutes
  // are read as a whole number.
  s.steps = Number("MERGEON_SESSION_STEPS", s.minutes > 0 ? INT64_MAX : 300);
  s.shortRun = Number("MERGEON_SESSION_SHORT", 0) == 1;
  s.trace = Number("MERGEON_SESSION_TRACE", 0) == 1;
  if (const char* folder = std::getenv("MERGEON_SESSION_MAPS")) s.mapsFolder = folder;
  // Clamped to at least 1, so a 0 or negative value cannot give a zero interval.
  s.checkEvery = std::max<int64_t>(1, Number("MERGEON_SESSION_CHECK_EVERY", 50));
  s.emptyEvery = std::max<int64_t>(1, Number("MERGEON_SESSION_EMPTY_EVERY", 100));
  // At least 100 ms: a value of 20 becomes 100.
  s.boundMs = uint32_t(std::max<int64_t>(100, Number("MERGEON_SESSION_BOUND_MS", 5000)));
  if (const char* names = std::getenv("MERGEON_SESSION_LEAVE_OUT")) {
    std::stringstream list(names);
    std::string name;
    while (std::getline(list, name, ';'))
      if (!name.empty()) s.leftOut.insert(name);
  }
  if (const char* drop = std::getenv("MERGEON_SESSION_DROP")) {
    std::stringstream list(drop);
    std::string item;
    while (std::getline(list, item, ',')) {
      if (item.empty()) continue;
      // "A-B" drops the steps from A to B: a replay from an empty state far into a run.
      char* end = nullptr;
      const int64_t first = std::strtoll(item.c_str(), &end, 10);
      // For "5-7" `end` stops at '-', so steps 5, 6 and 7 are dropped; for "12" last equals first,
      // and a range whose last is below its first drops nothing.
      const int64_t last = *end == '-' ? std::strtoll(end + 1, nullptr, 10) : first;
      for (int64_t step = first; step <= last; ++step) s.dropped.insert(step);
    }
  }
  return s;
}

}  // namespace session
