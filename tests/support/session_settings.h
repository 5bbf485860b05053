// The settings of a seeded random session, from the environment (tools/session-run sets them):
//   MERGEON_SESSION_SEED      the seed (default 1)
//   MERGEON_SESSION_STEPS     the steps to run: a replay of a fault runs its seed to its step
//                             (default 300; with MINUTES, unbounded)
//   MERGEON_SESSION_MINUTES   run until this many minutes have passed
//   MERGEON_SESSION_DROP      steps left out of the run, "12,40,41" or "1-39900": a failing replay
//                             with a step dropped that still fails does not need that step
//   MERGEON_SESSION_SHORT     1: leave out what the test suite's fixed seeds leave out
//   MERGEON_SESSION_LEAVE_OUT actions left out, named as the run's record names them, separated
//                             by ";": a run past a known fault
//   MERGEON_SESSION_CHECK_EVERY   steps between screen checks (default 50)
//   MERGEON_SESSION_EMPTY_EVERY   steps between counts at the empty state (default 100)
//   MERGEON_SESSION_BOUND_MS      the watchdog's bound on an answer, and the window through most
//                                 of which the main thread may not be busy (default 5000)
//   MERGEON_SESSION_TRACE     1: each step's action and the process's resources after it
//   MERGEON_SESSION_MAPS      a folder (a Unix path): each count at the empty state writes the
//                             process's memory map there, as empty-STEP.maps
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace session {

struct TSessionSettings {
  uint64_t seed = 1;
  int64_t steps = 300;
  double minutes = 0;
  std::set<int64_t> dropped;
  bool shortRun = false;
  int64_t checkEvery = 50;
  int64_t emptyEvery = 100;
  uint32_t boundMs = 5000;
  bool trace = false;
  std::string mapsFolder;
  std::set<std::string> leftOut;
};

TSessionSettings SettingsFromEnvironment();

}  // namespace session
