// The main window on a desktop of two monitors whose primary (800x600, a 40-pixel panel along its
// top) is narrower and shorter than the window's designed and minimum sizes, above a larger one
// (1280x1024), as a laptop's screen above a desk monitor, or a desktop whose primary was
// switched since the settings were written. Whether it
// starts afresh or from a stored place, the window lies wholly inside one monitor's work area,
// title buttons included; a place on a monitor that still exists comes back as it was, and a
// window stored maximised there is maximised on it (under openbox, and under icewm, which
// maximises a window mapped maximised on the primary whatever place it asks for). Run on the
// desktops tests/CMakeLists.txt gives this suite, checked first as the platform sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/desktop_program_fixture.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace app_test;

using desktop_session::RectInside;
using desktop_session::RectText;

namespace {

// The stored place as the program writes it on closing, on a desktop at this text size.
struct TStoredPlace {
  const char* name;
  const char* normalPosition;  // empty: a first start, no settings at all
  int showCommand;
};

class DesktopMonitors : public MainFormTest, public ::testing::WithParamInterface<TStoredPlace> {
 protected:
  // Win32 coordinates: the primary at the origin, the larger monitor below it.
  static constexpr RECT kPrimary{0, 0, 800, 600};
  static constexpr RECT kLower{0, 600, 1280, 1624};

  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    // The desktop asked for: a test on another proves nothing.
    const std::vector<MONITORINFO> monitors = ListMonitors();
    ASSERT_EQ(monitors.size(), 2u) << "the desktop has not the two monitors asked for";
    const POINT origin{0, 0}, below{10, 700};
    primary.cbSize = lower.cbSize = sizeof(MONITORINFO);
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(origin, MONITOR_DEFAULTTONULL), &primary));
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(below, MONITOR_DEFAULTTONULL), &lower));
    ASSERT_TRUE(EqualRect(&primary.rcMonitor, &kPrimary)) << RectText(primary.rcMonitor);
    ASSERT_TRUE(EqualRect(&lower.rcMonitor, &kLower)) << RectText(lower.rcMonitor);
    MainFormTest::SetUp();
    // The settings the program finds when it starts, then the program's start.
    // The fixture's own form, destroyed, saved its place: the program finds only what is written here.
    DestroyForm();
    vcl::DeleteFile(SettingsFile());
    const TStoredPlace& place = GetParam();
    if (*place.normalPosition) WriteSettings(place);
    RemakeAsWinMainDoes();
    vcl::Application->ProcessMessages();
    // The window manager's answer to the new form, on a busy machine later than the platform
    // shows it: it lists the form and has placed it (the form's rectangle is its X window's).
    const HWND wnd = form->Handle();
    ASSERT_TRUE(screen_test::PumpUntil([&] { return desktop_session::XWindowOf(wnd) != 0; }, 10000))
        << "the form has no X window";
    ASSERT_TRUE(desktop_session::WaitUntilListed(desktop_session::XWindowOf(wnd), 10000))
        << "the window manager does not list the program's window";
    ASSERT_NO_FATAL_FAILURE(WaitUntilPlacedAsItsXWindow(wnd));
  }

  static void WriteSettings(const TStoredPlace& place) {
    const std::string file = SettingsFile();
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    const std::vector<std::pair<std::string, std::string>> keys{
        {"FormVersion", "0"},
        {"Flags", "0"},
        {"ShowCmd", std::to_string(place.showCommand)},
        {"PixelsPerInch", std::to_string(dpi)},
        {"MinMaxPos", "-1,-1,-1,-1"},
        {"NormPos", place.normalPosition}};
    for (const auto& [key, value] : keys)
      ASSERT_TRUE(WritePrivateProfileStringA("User", key.c_str(), value.c_str(), file.c_str()));
  }

  // The window wholly inside one monitor's work area: the one it names.
  void ExpectInsideOneWorkArea(const char* name) {
    RECT window{};
    ASSERT_TRUE(GetWindowRect(form->Handle(), &window));
    const bool inPrimary = RectInside(window, primary.rcWork), inLower = RectInside(window, lower.rcWork);
    EXPECT_TRUE(inPrimary || inLower) << "the window " << RectText(window) << " is not wholly inside the work area "
                                      << RectText(primary.rcWork) << " or " << RectText(lower.rcWork);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("monitors-") + name), 0);
    // What the primary monitor shows, title buttons and all (kept with MERGEON_SCREEN_SHOTS).
    screen_test::SaveCapture(screen_test::CaptureDisplay(primary.rcMonitor), std::string("monitors-") + name + "-primary");
  }

  MONITORINFO primary{}, lower{};
};

TEST_P(DesktopMonitors, TheWindowLiesWhollyInsideOneMonitorsWorkArea) {
  ASSERT_FALSE(IsZoomed(form->Handle()));
  ExpectInsideOneWorkArea(GetParam().name);
}

// Stored places and what the window shows at the program's start on this desktop.
INSTANTIATE_TEST_SUITE_P(
    Places, DesktopMonitors,
    ::testing::Values(
        // No settings: the designed 850 pixels are wider than the primary.
        TStoredPlace{"FirstStart", "", 0},
        // Written where the primary was the larger monitor and a smaller one lay above it: the
        // place's left part lies left of every monitor now.
        TStoredPlace{"AboveTheFormerPrimary", "-150,-592,700,-7", SW_SHOWNORMAL},
        // On a monitor left of the primary, which is gone.
        TStoredPlace{"OnAMonitorThatIsGone", "-900,100,-50,685", SW_SHOWNORMAL},
        // Reaching past the primary's right edge, where no monitor shows it.
        TStoredPlace{"PastThePrimarysEdge", "200,10,1050,595", SW_SHOWNORMAL}),
    [](const ::testing::TestParamInfo<TStoredPlace>& info) { return std::string(info.param.name); });

// A place on a monitor that still exists comes back as it was; stored maximised there, the window
// is maximised on that monitor.
class DesktopMonitorsKept : public DesktopMonitors {};

TEST_P(DesktopMonitorsKept, ThePlaceOnTheLowerMonitorComesBack) {
  const HWND wnd = form->Handle();
  EXPECT_EQ(MonitorFromWindow(wnd, MONITOR_DEFAULTTONULL), MonitorFromPoint(POINT{10, 700}, MONITOR_DEFAULTTONULL));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ASSERT_TRUE(GetWindowPlacement(wnd, &placement));
  const RECT stored{100, 700, 950, 1285};
  if (RectInside(stored, lower.rcWork)) {
    EXPECT_TRUE(EqualRect(&placement.rcNormalPosition, &stored)) << RectText(placement.rcNormalPosition);
  } else {
    // icewm announces one work area for the whole desktop, cut above its task bar's height from
    // the bottom: the platform's work area of the lower monitor ends above the place, and is
    // lower than the form's minimum; the place is fitted into it.
    EXPECT_TRUE(RectInside(placement.rcNormalPosition, lower.rcWork))
        << RectText(placement.rcNormalPosition) << " runs past " << RectText(lower.rcWork);
  }
  if (GetParam().showCommand == SW_SHOWMAXIMIZED) {
    EXPECT_TRUE(IsZoomed(wnd));
    RECT client{};
    ASSERT_TRUE(GetClientRect(wnd, &client));
    MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // Inside the monitor: the work area a window manager announces is one rectangle for the
    // whole desktop, and what the platform makes of it for a monitor other than the primary
    // need not be that monitor's (under icewm it is cut to the primary's height).
    EXPECT_TRUE(RectInside(client, lower.rcMonitor)) << RectText(client);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, "monitors-maximised-on-the-lower-monitor"), 0);
  } else {
    EXPECT_FALSE(IsZoomed(wnd));
    ExpectInsideOneWorkArea(GetParam().name);
  }
}

// Moved from the lower monitor onto the primary, narrower than the window, and maximised there:
// the window fills the primary's work area, its title buttons inside it.
TEST_P(DesktopMonitorsKept, MaximisedOnTheNarrowerPrimaryTheWindowFillsItsWorkArea) {
  const HWND wnd = form->Handle();
  if (IsZoomed(wnd)) {
    ShowWindow(wnd, SW_RESTORE);
    ASSERT_NO_FATAL_FAILURE(WaitUntilPlacedAsItsXWindow(wnd));
  }
  // The window manager moves it as a drag by its title does: mostly onto the primary.
  const std::string window = desktop_session::XWindowText(desktop_session::XWindowOf(wnd));
  ASSERT_EQ(desktop_session::RunPumping("xdotool windowmove " + window + " 0 20"), 0);
  ASSERT_TRUE(screen_test::PumpUntil(
      [&] { return MonitorFromWindow(wnd, MONITOR_DEFAULTTONULL) == MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL); },
      5000));
  // The title's maximise button.
  SendMessageA(wnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(IsZoomed(wnd));
  ASSERT_NO_FATAL_FAILURE(WaitUntilPlacedAsItsXWindow(wnd));
  RECT window_{}, client{};
  ASSERT_TRUE(GetWindowRect(wnd, &window_));
  ASSERT_TRUE(GetClientRect(wnd, &client));
  MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  EXPECT_TRUE(RectInside(client, primary.rcWork)) << "the client " << RectText(client) << " of the window "
                                              << RectText(window_) << " runs past " << RectText(primary.rcWork);
  screen_test::MovePointerAway();
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, std::string("monitors-maximised-on-the-primary-") +
                                                            GetParam().name),
            0);
  screen_test::SaveCapture(screen_test::CaptureDisplay(primary.rcMonitor),
                           std::string("monitors-maximised-on-the-primary-") + GetParam().name + "-primary");
}

// Dragged by its title from the lower monitor up across the border, the window lies on both and
// shows there what a full repaint shows.
TEST_P(DesktopMonitorsKept, DraggedByItsTitleAcrossTheBorderItShowsWhatARepaintShows) {
  const HWND wnd = form->Handle();
  if (IsZoomed(wnd)) {
    ShowWindow(wnd, SW_RESTORE);
    ASSERT_NO_FATAL_FAILURE(WaitUntilPlacedAsItsXWindow(wnd));
  }
  RECT before{};
  ASSERT_TRUE(GetWindowRect(wnd, &before));
  // On the caption, clear of the icon and the title buttons. One run of xdotool, handled
  // meanwhile: the press starts the platform's move, whose loop takes the messages until the
  // release.
  const int x = before.left + 200, y = before.top + 8;
  std::string drag = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 mousedown 1";
  for (int step = 1; step <= 6; ++step)
    drag += " sleep 0.1 mousemove " + std::to_string(x + 10 * step) + " " + std::to_string(y - 50 * step);
  drag += " sleep 0.3 mouseup 1";
  ASSERT_EQ(desktop_session::RunPumping(drag), 0);
  ASSERT_TRUE(screen_test::PumpUntil(
      [&] {
        RECT now{};
        return GetWindowRect(wnd, &now) && now.top == before.top - 300;
      },
      5000))
      << "the window did not follow its title";
  RECT after{};
  GetWindowRect(wnd, &after);
  ASSERT_TRUE(after.top < kLower.top && after.bottom > kLower.top) << RectText(after) << " does not cross the border";
  screen_test::MovePointerAway();
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, std::string("monitors-across-the-border-") + GetParam().name),
            0);
}

INSTANTIATE_TEST_SUITE_P(Places, DesktopMonitorsKept,
                         ::testing::Values(TStoredPlace{"Normal", "100,700,950,1285", SW_SHOWNORMAL},
                                           TStoredPlace{"Maximised", "100,700,950,1285", SW_SHOWMAXIMIZED}),
                         [](const ::testing::TestParamInfo<TStoredPlace>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
