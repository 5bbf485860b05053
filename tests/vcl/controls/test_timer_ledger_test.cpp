// The screen tests' wait for what the program does a little later by itself ends on its timers'
// ticks: a timer of the program due within the span is waited for until it ticks; one due later,
// one killed, or one whose window is gone does not hold the wait to its bound (a timer that never
// ticks would otherwise cost seconds before every reading).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/support/program_timers.h"
#include "vcl/runtime/win.h"

namespace {

// How often the case's timer (1) and the sentinel (2, identifier 2 on the case's window) ticked.
int ledgerCaseTicks[3] = {};

void CALLBACK LedgerCaseTick(HWND wnd, UINT, UINT_PTR id, DWORD) {
  ++ledgerCaseTicks[wnd && id == 2 ? 2 : 1];
  KillTimer(wnd, id);
}

struct TLedgerCase {
  const char* name;
  // Sets the case's timer on the window (null: a window-less one).
  std::function<void(HWND)> set;
  bool waitedFor;
};

void PrintTo(const TLedgerCase& c, std::ostream* out) { *out << c.name; }

class TestTimerLedger : public ::testing::TestWithParam<TLedgerCase> {
 protected:
  void SetUp() override {
    program_timers::StartLedger();
    ledgerCaseTicks[1] = ledgerCaseTicks[2] = 0;
    wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
  }
  void TearDown() override {
    if (wnd && IsWindow(wnd)) DestroyWindow(wnd);
  }
  HWND wnd = nullptr;
};

TEST_P(TestTimerLedger, WaitsForTheTimersDueWithinTheSpanOnly) {
  // A sentinel due after the span, before the wait's bound: had the wait lasted to its bound,
  // it would have ticked.
  ASSERT_NE(SetTimer(wnd, 2, 4000, LedgerCaseTick), UINT_PTR(0));
  GetParam().set(wnd);
  program_timers::WaitUntilTimersDueWithinHaveTicked(300);
  EXPECT_EQ(ledgerCaseTicks[1], GetParam().waitedFor ? 1 : 0);
  EXPECT_EQ(ledgerCaseTicks[2], 0) << "the wait lasted to its bound";
  if (IsWindow(wnd)) KillTimer(wnd, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Timers, TestTimerLedger,
    ::testing::Values(
        TLedgerCase{"AWindowsTimerDueSoon", [](HWND wnd) { SetTimer(wnd, 1, 100, LedgerCaseTick); }, true},
        TLedgerCase{"AWindowlessTimerDueSoon", [](HWND) { SetTimer(nullptr, 0, 100, LedgerCaseTick); }, true},
        TLedgerCase{"ATimerDueAfterTheSpan", [](HWND wnd) { SetTimer(wnd, 1, 60000, LedgerCaseTick); }, false},
        TLedgerCase{"ATimerKilled",
                    [](HWND wnd) {
                      SetTimer(wnd, 1, 100, LedgerCaseTick);
                      KillTimer(wnd, 1);
                    },
                    false},
        TLedgerCase{"ATimerOfAWindowGone",
                    [](HWND wnd) {
                      HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
                      SetTimer(other, 1, 100, LedgerCaseTick);
                      DestroyWindow(other);
                    },
                    false}),
    [](const ::testing::TestParamInfo<TLedgerCase>& info) { return std::string(info.param.name); });

}  // namespace
