// Two of the program's windows activated in a row, faster than the display reports the first
// (a dialog opened as its owner is brought forward, a window activated and another at once): the
// second stays active. The desktop runs name this suite beside their own, so it runs on the bare
// display (unmanaged and managed windows) and under each window manager. On a display without a
// window manager the platform, told to follow the display's focus events, turned the stale event
// of the first window into its activation, whose event then activated the second again, without
// end.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/support/screen_capture.h"

namespace {

// More activations than any settling takes: the windows went back and forth.
constexpr int kActivationsThatNeverSettle = 40;

int activations = 0;

LRESULT CALLBACK CountingWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Ended where it would run on: the window that goes takes the back and forth with it, and the
  // test reports it instead of hanging (the platform handles the display's events one after
  // another inside a single message wait, so a message posted to end it would never be read).
  if (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE && ++activations == kActivationsThatNeverSettle) {
    DestroyWindow(wnd);
    return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

HWND MakeWindow(const char* caption, int left) {
  static const ATOM windowClass = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = "MergeonActivationInARow";
    return RegisterClassA(&wc);
  }();
  if (!windowClass) return nullptr;
  HWND wnd = CreateWindowExA(0, "MergeonActivationInARow", caption, WS_OVERLAPPEDWINDOW, left, 100, 300, 200, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
  ShowWindow(wnd, SW_SHOW);
  return wnd;
}

TEST(ScreenActivationInARow, TheSecondOfTwoWindowsActivatedInARowStaysActive) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  HWND first = MakeWindow("First", 100);
  HWND second = MakeWindow("Second", 500);
  ASSERT_TRUE(first && second);
  // A span of time: the showing's focus and activation events come from the display (and the
  // window manager, where there is one) on their own time, and one arriving in the middle of a
  // round would take the activation; without a window manager no keyboard focus tells that the
  // last has come.
  screen_test::Pump(500);
  // Three rounds: the second window's own activation, then the two in a row, each way round.
  for (HWND last : {first, second, first}) {
    HWND other = last == first ? second : first;
    activations = 0;
    SetForegroundWindow(other);
    SetForegroundWindow(last);
    screen_test::PumpUntil([] { return activations >= kActivationsThatNeverSettle; }, 1000);
    EXPECT_LT(activations, kActivationsThatNeverSettle) << "the two windows went on activating each other";
    EXPECT_TRUE(IsWindow(last) && GetForegroundWindow() == last) << "the window activated last lost the activation";
    if (HasFailure()) break;
  }
  if (IsWindow(first)) DestroyWindow(first);
  if (IsWindow(second)) DestroyWindow(second);
  screen_test::Pump(0);
}

}  // namespace
