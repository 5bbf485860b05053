// Timers: ticks arrive through the message loop, and a timer may be stopped or freed from
// inside its own handler.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/controls/timer.h"
#include "vcl/controls/utilwindow.h"

using namespace vcl;
using namespace controls_test;

namespace {

class TimerTest : public ControlsTest {};

BOOL CALLBACK CountTimerTestUtilWindow(HWND wnd, LPARAM counter) {
  if (IsUtilWindow(wnd)) ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

int UtilWindowsOfThisThread() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountTimerTestUtilWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

TEST_F(TimerTest, TicksUntilDisabled) {
  TTimer timer(nullptr);
  timer.SetInterval(10);
  int ticks = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    if (++ticks == 3) timer.SetEnabled(false);
  };
  ASSERT_TRUE(PumpUntil([&] { return ticks == 3; }));
  // Stopped from inside its handler: no fourth tick however long the loop runs.
  TTimer guard(nullptr);
  guard.SetInterval(60);
  bool guardTicked = false;
  guard.OnTimer = [&](TObject*) { guardTicked = true; };
  ASSERT_TRUE(PumpUntil([&] { return guardTicked; }));
  EXPECT_EQ(ticks, 3);
}

TEST_F(TimerTest, FreedInsideItsOwnHandler) {
  auto* timer = new TTimer(nullptr);
  timer->SetInterval(10);
  int ticks = 0;
  timer->OnTimer = [&](TObject*) {
    ++ticks;
    delete timer;
    timer = nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return timer == nullptr; }));
  TTimer guard(nullptr);
  guard.SetInterval(50);
  bool guardTicked = false;
  guard.OnTimer = [&](TObject*) { guardTicked = true; };
  ASSERT_TRUE(PumpUntil([&] { return guardTicked; }));
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TimerTest, OwnerFreesItsTimerAndZeroIntervalStops) {
  auto owner = std::make_unique<TForm>(nullptr);
  auto* timer = new TTimer(owner.get());
  timer->SetInterval(0);
  bool ticked = false;
  timer->OnTimer = [&](TObject*) { ticked = true; };
  TTimer guard(nullptr);
  guard.SetInterval(50);
  bool guardTicked = false;
  guard.OnTimer = [&](TObject*) { guardTicked = true; };
  ASSERT_TRUE(PumpUntil([&] { return guardTicked; }));
  EXPECT_FALSE(ticked);
  owner.reset();  // frees the timer with it
}

TEST_F(TimerTest, AnExceptionInOnTimerReachesTheApplication) {
  TTimer timer(nullptr);
  timer.SetInterval(10);
  timer.OnTimer = [&](TObject*) {
    timer.SetEnabled(false);
    throw EConvertError("bad tick");
  };
  ASSERT_TRUE(PumpUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors.front(), "bad tick");
}

TEST_F(TimerTest, TimersOfAThreadTickApartThroughOneWindow) {
  {
    TTimer first(nullptr);
    first.SetInterval(10);
  }
  const int windows = UtilWindowsOfThisThread();
  // Timers started and freed, as animations do on every click, make no window each.
  {
    std::vector<std::unique_ptr<TTimer>> brief;
    for (int i = 0; i < 5; ++i) {
      brief.push_back(std::make_unique<TTimer>(nullptr));
      brief.back()->SetInterval(10);
    }
    EXPECT_EQ(UtilWindowsOfThisThread(), windows);
  }
  TTimer fast(nullptr), slow(nullptr);
  fast.SetInterval(10);
  slow.SetInterval(40);
  int fastTicks = 0, slowTicks = 0;
  fast.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &fast);
    ++fastTicks;
  };
  slow.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &slow);
    ++slowTicks;
  };
  ASSERT_TRUE(PumpUntil([&] { return fastTicks >= 2 && slowTicks >= 1; }));
  // One stopped, the other goes on alone.
  fast.SetEnabled(false);
  const int fastStopped = fastTicks;
  const int slowBefore = slowTicks;
  ASSERT_TRUE(PumpUntil([&] { return slowTicks >= slowBefore + 2; }));
  EXPECT_EQ(fastTicks, fastStopped);
  EXPECT_EQ(UtilWindowsOfThisThread(), windows);
  EXPECT_TRUE(errors.empty());
}

// Each start or stop of a platform timer is a round trip to the window server: a timer that is
// not running is not stopped, and a running one changed is set anew without a stop first.
TEST_F(TimerTest, AsksThePlatformOnlyWhenItsTimerStartsChangesOrStops) {
  struct Case {
    const char* steps;
    std::function<void(TTimer&)> run;
    uint64_t requests;
  };
  const std::vector<Case> cases = {
      {"made (started), freed (stopped)", [](TTimer&) {}, 2},
      {"disabled, freed", [](TTimer& t) { t.SetEnabled(false); }, 2},
      {"disabled, interval changed, freed", [](TTimer& t) { t.SetEnabled(false); t.SetInterval(10); }, 2},
      {"interval changed twice, freed", [](TTimer& t) { t.SetInterval(10); t.SetInterval(20); }, 4},
      {"disabled twice, enabled, freed",
       [](TTimer& t) { t.SetEnabled(false); t.SetEnabled(false); t.SetEnabled(true); }, 4},
      {"interval 0, disabled, freed", [](TTimer& t) { t.SetInterval(0); t.SetEnabled(false); }, 2},
  };
  for (const Case& c : cases) {
    const uint64_t before = TimerRequestsMade();
    {
      TTimer timer(nullptr);
      c.run(timer);
    }
    EXPECT_EQ(TimerRequestsMade() - before, c.requests) << c.steps;
  }
  // Stopped from inside its own tick, then freed: one start, one stop.
  const uint64_t before = TimerRequestsMade();
  {
    TTimer timer(nullptr);
    timer.SetInterval(10);
    bool ticked = false;
    timer.OnTimer = [&](TObject*) {
      ticked = true;
      timer.SetEnabled(false);
    };
    ASSERT_TRUE(PumpUntil([&] { return ticked; }));
  }
  EXPECT_EQ(TimerRequestsMade() - before, 3u);  // made, interval, stopped
}

}  // namespace
