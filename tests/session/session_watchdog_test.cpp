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
  double queuedShare = 0;        // of each tick, the share the main thread waits for a processor
};

std::vector<uint32_t> g_tickMs;
size_t g_tick = 0;
double g_queuedShare = 0;
// The main thread's run-queue wait as the watchdog is told it: the ticks' share of a loaded
// machine, whatever this machine's load is.
std::atomic<uint64_t> g_queuedMs{0};

void CALLBACK BusyTick(HWND, UINT, UINT_PTR, DWORD) {
  const uint32_t busy = g_tickMs[g_tick++ % g_tickMs.size()];
  const uint32_t from = GetTickCount();
  const uint64_t queuedBefore = g_queuedMs;
  for (uint32_t spent = 0; spent < busy; spent = GetTickCount() - from)
    g_queuedMs = queuedBefore + uint64_t(spent * g_queuedShare);
}

TEST(SessionWatchdog, AMainThreadBusyThroughMostOfItsBoundFailsAnsweredOrNot) {
  const TTickCase cases[] = {
      // The marching ants of a selection whose picture was replaced: the 210 ms timer's ticks took
      // 0.35 to 2.9 s, the posted questions answered between them.
      {"ticks of 0.35 to 2.9 s every 210 ms", 5000, {350, 2900, 900, 1700, 500, 2300}, 60, "busy:"},
      {"one stretch of nine tenths of the bound", 1000, {20, 20, 900, 20}, 60, "busy:"},
      {"ticks of 30 ms every 210 ms", 1000, {30}, 12, nullptr},
      // Ten programs on two processors: light steps stretched over most of their period by the
      // wait for a processor; and a program busy for good on such a machine.
      {"ticks of 190 ms every 210 ms, three quarters of them waiting for a processor", 1000, {190}, 14, nullptr, 0.75},
      {"ticks of 0.35 to 2.9 s, four fifths of them waiting for a processor", 5000, {350, 2900, 900, 1700, 500, 2300},
       60, "busy:", 0.8},
  };
  for (const TTickCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_tickMs = c.tickMs;
    g_tick = 0;
    g_queuedShare = c.queuedShare;
    std::atomic<bool> heard{false};
    std::string fault;
    {
      session::TWatchdog watchdog(
          1, c.boundMs,
          [&](const std::string& what) {
            fault = what;
            heard = true;
          },
          [] { return g_queuedMs.load(); });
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

}  // namespace
