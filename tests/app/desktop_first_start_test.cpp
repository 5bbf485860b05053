// The main window at the program's first start (no settings file) lies wholly inside the primary
// monitor's work area, title buttons included, at every text size: the form data is laid out for
// 96 dots per inch, and at 120 or 144 its scaled place and size ran past the screen's right and
// bottom edges. Run on the desktops tests/CMakeLists.txt lists (text size, screen size, a panel
// along the top), each checked first as the platform sees it; and what the window holds fits it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/app/desktop_program_fixture.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"

using namespace app_test;

using desktop_session::RectText;

namespace {

class DesktopFirstStart : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    // The desktop asked for, as the platform sees it: a test on another proves nothing.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(dpi, DesktopSetting("MERGEON_X11_DPI", 96)) << "the display's text size is not the one asked for";
    MONITORINFO primary{};
    primary.cbSize = sizeof primary;
    const POINT origin{0, 0};
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &primary));
    const RECT expectedMonitor{0, 0, DesktopSetting("MERGEON_X11_SCREEN_SIZE", 1280, 0),
                               DesktopSetting("MERGEON_X11_SCREEN_SIZE", 800, 1)};
    ASSERT_TRUE(EqualRect(&primary.rcMonitor, &expectedMonitor)) << RectText(primary.rcMonitor);
    ASSERT_EQ(primary.rcWork.top, DesktopSetting("MERGEON_X11_TOP_PANEL", 0))
        << "the work area " << RectText(primary.rcWork) << " does not leave the panel's room";
    work = primary.rcWork;
    // A first start: the fixture removes the settings file before it makes the form.
    MainFormTest::SetUp();
    vcl::Application->ProcessMessages();
  }

  RECT work{};
};

TEST_F(DesktopFirstStart, TheWholeWindowLiesInsideThePrimaryWorkArea) {
  RECT window{};
  ASSERT_TRUE(GetWindowRect(form->Handle(), &window));
  EXPECT_TRUE(window.left >= work.left && window.top >= work.top && window.right <= work.right &&
              window.bottom <= work.bottom)
      << "the window " << RectText(window) << " runs past the work area " << RectText(work);
  // Moved rather than made smaller: the designed size, scaled to the text size, is kept wherever
  // the work area holds it.
  const int dpi = DesktopSetting("MERGEON_X11_DPI", 96);
  const int designedWidth = MulDiv(850, dpi, 96), designedHeight = MulDiv(585, dpi, 96);
  EXPECT_NEAR(window.right - window.left, std::min<int>(designedWidth, work.right - work.left), 2);
  EXPECT_NEAR(window.bottom - window.top, std::min<int>(designedHeight, work.bottom - work.top), 2);
  screen_test::SaveCapture(screen_test::CaptureDisplay(work), "first-start");
}

// The window made smaller than designed to fit the work area still shows every slot and every
// command button whole, and the empty view it made smaller does not scroll.
TEST_F(DesktopFirstStart, WhatTheWindowHoldsFitsIt) {
  ExpectLayerPaletteWhole();
  ExpectCommandBarWhole();
  ExpectNoScrollBarOverTheEmptyView();
}

}  // namespace
