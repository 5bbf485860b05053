// The program under a tiling window manager (i3, herbstluftwm), started beside another program:
// the window manager gives it a tile of half the screen, narrower than the form's smallest size,
// and keeps it there whatever size the form asks for. The form takes the tile: its rectangle is
// its X window's, the display shows what a full repaint shows, and once that size stands the
// program rests, no placement traded with the window manager. Alone again (the other program
// closed), it takes the whole screen the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/desktop_program_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/screen.h"

using namespace app_test;
using namespace desktop_session;

namespace {

// What the program's thread saw of the form while a case ran: the placements it was asked to
// take, and where the pointer was last seen moving over any of its windows.
struct TTiledFormWatch {
  HWND form = nullptr;
  int placements = 0;
  POINT lastPointer{-1, -1};
};
TTiledFormWatch tiledFormWatch;

LRESULT CALLBACK CountTiledFormPlacements(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->hwnd == tiledFormWatch.form && sent->message == WM_WINDOWPOSCHANGING)
    ++tiledFormWatch.placements;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK NoteTiledFormPointer(int code, WPARAM wParam, LPARAM lParam) {
  const auto* taken = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && (taken->message == WM_MOUSEMOVE || taken->message == WM_NCMOUSEMOVE))
    tiledFormWatch.lastPointer = taken->pt;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class DesktopTiledWindow : public DesktopProgramTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    // The other program first: the program's window then opens in the tile beside it.
    other = std::make_unique<TOtherProgram>("300x200+0+0");
    ASSERT_NE(other->Window(), 0u) << "xlogo did not show";
    DesktopProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    tiledFormWatch = TTiledFormWatch{wnd};
    placementHook = SetWindowsHookExA(WH_CALLWNDPROC, CountTiledFormPlacements, nullptr, GetCurrentThreadId());
    pointerHook = SetWindowsHookExA(WH_GETMESSAGE, NoteTiledFormPointer, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(placementHook && pointerHook);
  }
  void TearDown() override {
    if (placementHook) UnhookWindowsHookEx(placementHook);
    if (pointerHook) UnhookWindowsHookEx(pointerHook);
    tiledFormWatch = TTiledFormWatch{};
    DesktopProgramTest::TearDown();
    other.reset();
  }

  // The pointer moves to a point of the form and the program sees it arrive there: a round trip
  // through the display, after every event the window manager sent before it.
  void PointerRoundTrip(POINT p) {
    RunPumping("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
    ASSERT_TRUE(screen_test::PumpUntil(
        [&] { return tiledFormWatch.lastPointer.x == p.x && tiledFormWatch.lastPointer.y == p.y; }, 10000))
        << "the program did not see the pointer at " << p.x << "," << p.y;
  }

  // Once the form's size stands, round trips through the display bring it no other placement.
  void ExpectRestingAsShown(const std::string& name) {
    RECT shown{};
    ASSERT_NO_FATAL_FAILURE(WaitUntilTheFormIsItsXWindow(&shown));
    const POINT centre{(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2};
    ASSERT_NO_FATAL_FAILURE(PointerRoundTrip(centre));
    const int placements = tiledFormWatch.placements;
    for (int step = 1; step <= 5; ++step)
      ASSERT_NO_FATAL_FAILURE(PointerRoundTrip({centre.x + step * 7, centre.y + step * 5}));
    EXPECT_EQ(tiledFormWatch.placements, placements) << "the form still trades placements with the window manager";
    RECT now{};
    GetWindowRect(wnd, &now);
    EXPECT_TRUE(EqualRect(&now, &shown)) << RectText(now) << " is not the tile " << RectText(shown);
    screen_test::MovePointerAway();
    screen_test::WaitUntilQueueHandled();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, name), 0) << name;
  }

  std::unique_ptr<TOtherProgram> other;
  HHOOK placementHook = nullptr;
  HHOOK pointerHook = nullptr;
};

TEST_F(DesktopTiledWindow, TheFormTakesATileNarrowerThanItsSmallestSizeAndRests) {
  const RECT workArea = vcl::Screen->WorkAreaRect();
  RECT tile{};
  ASSERT_NO_FATAL_FAILURE(WaitUntilTheFormIsItsXWindow(&tile));
  // Beside the other program the tile is half the screen, below the form's smallest width.
  EXPECT_LE(tile.right - tile.left, (workArea.right - workArea.left) / 2) << RectText(tile);
  ExpectRestingAsShown("tiled-beside-another-program");

  // Alone, the program's tile is the whole screen, and the form takes that too.
  other.reset();
  ASSERT_TRUE(screen_test::PumpUntil(
      [&] {
        RECT now{};
        GetWindowRect(wnd, &now);
        return now.right - now.left > (workArea.right - workArea.left) / 2;
      },
      10000))
      << "the form did not widen with its tile";
  ExpectRestingAsShown("tiled-alone");
}

}  // namespace
