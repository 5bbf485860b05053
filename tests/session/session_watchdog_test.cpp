// The session's watchdog fails a main thread that is busy through most of its bound even when it
// answers between its long stretches (a timer whose every tick takes seconds), and one long
// stretch, on an idle machine or a loaded one; a main thread with light ticks passes, also where
// the machine keeps it waiting for a processor through most of them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/support/session_watchdog.h"
#include "vcl/runtime/win.h"

namespace {

struct TTickCase {
  const char* name;
  uint32_t boundMs;
  std::vector<uint32_t> tickMs;  // each tick's busy time, in turn
  int32_t ticks;                 // the ticks run before a case that expects no fault ends
  const char* expected;          // the fault's start, or nullptr for none
};

std::vector<uint32_t> g_tickMs;
size_t g_tick = 0;

void CALLBACK BusyTick(HWND, UINT, UINT_PTR, DWORD) {
  const uint32_t busy = g_tickMs[g_tick++ % g_tickMs.size()];
  const uint32_t from = GetTickCount();
  while (GetTickCount() - from < busy) {
  }
}

TEST(SessionWatchdog, AMainThreadBusyThroughMostOfItsBoundFailsAnsweredOrNot) {
  const TTickCase cases[] = {
      // The marching ants of a selection whose picture was replaced: the 210 ms timer's ticks took
      // 0.35 to 2.9 s, the posted questions answered between them.
      {"ticks of 0.35 to 2.9 s every 210 ms", 5000, {350, 2900, 900, 1700, 500, 2300}, 60, "busy:"},
      {"one stretch of nine tenths of the bound", 1000, {20, 20, 900, 20}, 60, "busy:"},
      {"ticks of 30 ms every 210 ms", 1000, {30}, 12, nullptr},
  };
  for (const TTickCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_tickMs = c.tickMs;
    g_tick = 0;
    std::atomic<bool> heard{false};
    std::string fault;
    {
      session::TWatchdog watchdog(1, c.boundMs, [&](const std::string& what) {
        fault = what;
        heard = true;
      });
      watchdog.Enter(1, "a busy timer");
      const UINT_PTR timer = SetTimer(nullptr, 0, 210, &BusyTick);
      ASSERT_NE(timer, 0u);
      MSG message;
      while (!heard && g_tick < size_t(c.ticks) && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      KillTimer(nullptr, timer);
    }
    if (c.expected) {
      ASSERT_TRUE(heard) << "no fault after " << g_tick << " ticks";
      EXPECT_EQ(fault.rfind(c.expected, 0), 0u) << fault;
      EXPECT_NE(fault.find("step 1 (a busy timer)"), std::string::npos) << fault;
    } else {
      EXPECT_FALSE(heard) << fault;
    }
  }
}

// The machine's share of a window is left out of the busy time: a light program on a loaded
// machine passes, a program busy for good fails on an idle or a loaded one.
TEST(SessionWatchdog, TheWaitForAProcessorIsTheMachinesNotTheProgramsBusyTime) {
  struct TWindow {
    const char* name;
    uint32_t openMs, queuedMs;
    bool busy;
  };
  const TWindow windows[] = {
      // Seen: ten programs on two processors stretched a form's resize over 4 s of the 5 s bound.
      {"a light program on a loaded machine", 4152, 2760, false},
      {"a light program on an idle machine", 1200, 30, false},
      {"busy for good on an idle machine", 4950, 20, true},
      {"busy for good on a loaded machine: ready to run all the window", 4990, 3990, true},
      {"busy through most of the bound on an idle machine", 4100, 0, true},
  };
  for (const TWindow& w : windows) {
    const double share = session::OwnBusyShare(w.openMs, w.queuedMs, 5000);
    EXPECT_EQ(share >= session::kBusyShareOfBound, w.busy) << w.name << ": " << share;
  }
  // A window spent nearly all waiting for a processor is not judged.
  EXPECT_LT(session::OwnBusyShare(4800, 4700, 5000), 0);
}

}  // namespace
