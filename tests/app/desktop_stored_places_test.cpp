// The main window started from places stored on this desktop or on another: a monitor since
// removed, a screen of another size, a panel since put along an edge, a window the user made
// smaller than the form allows. The places are made from the desktop the test runs on (its
// monitors, their work areas, the form's smallest size at this text size): inside a work area,
// past each edge and corner of a monitor, smaller than the form's minimum at each of them, flush
// with an edge where a panel may lie, larger than the screen, across two monitors, beyond the
// desktop where a monitor was, and maximised. Whatever was stored, the window comes up whole
// inside one work area (or shown whole across two monitors side by side, as it was stored),
// equal to its X window, its close button answering where the user can reach it; closed and
// started again, it comes back where it was. Run on the desktops tests/CMakeLists.txt gives this
// suite, each checked first as the platform sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/desktop_program_fixture.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"

using namespace app_test;

using desktop_session::RectInside;
using desktop_session::RectText;

namespace {

struct TPlaceToStore {
  std::string name;
  RECT normal;
  bool maximised = false;
};

// A rectangle of `size` against a side or corner of the area (dx, dy: -1 the left or top side,
// 0 centred, 1 the right or bottom side), `out` pixels past that side.
RECT AgainstSide(const RECT& area, SIZE size, int dx, int dy, int out) {
  const auto place = [out](LONG low, LONG high, LONG length, int side) -> LONG {
    if (side < 0) return low - out;
    if (side > 0) return high - length + out;
    return low + (high - low - length) / 2;
  };
  const LONG left = place(area.left, area.right, size.cx, dx), top = place(area.top, area.bottom, size.cy, dy);
  return RECT{left, top, left + size.cx, top + size.cy};
}

std::string SideName(int dx, int dy) {
  const char* vertical = dy < 0 ? "top" : dy > 0 ? "bottom" : "";
  const char* horizontal = dx < 0 ? "left" : dx > 0 ? "right" : "";
  return *vertical && *horizontal ? std::string(vertical) + "-" + horizontal : std::string(vertical) + horizontal;
}

// How much of the rectangle the work areas hold (they never overlap): all of it when it is shown whole.
int64_t AreaInWorkAreas(const RECT& rect, const std::vector<MONITORINFO>& monitors) {
  int64_t shown = 0;
  for (const MONITORINFO& monitor : monitors) {
    RECT part{};
    if (IntersectRect(&part, &monitor.rcWork, &rect)) shown += int64_t(WidthOf(part)) * HeightOf(part);
  }
  return shown;
}

bool ShownWholeInWorkAreas(const RECT& rect, const std::vector<MONITORINFO>& monitors) {
  return AreaInWorkAreas(rect, monitors) == int64_t(WidthOf(rect)) * HeightOf(rect);
}

bool InsideOneWorkArea(const RECT& rect, const std::vector<MONITORINFO>& monitors) {
  return std::any_of(monitors.begin(), monitors.end(),
                     [&](const MONITORINFO& monitor) { return RectInside(rect, monitor.rcWork); });
}

// The places stored on each monitor: `minimum` is the form's smallest size at this text size.
void AddPlacesOnMonitor(std::vector<TPlaceToStore>& places, const MONITORINFO& monitor, int index, SIZE minimum) {
  const RECT& screen = monitor.rcMonitor;
  const RECT& work = monitor.rcWork;
  const std::string on = "monitor" + std::to_string(index) + "-";
  const SIZE fits{std::min<LONG>(minimum.cx, WidthOf(work)), std::min<LONG>(minimum.cy, HeightOf(work))};
  const SIZE small{fits.cx / 2, fits.cy / 2};
  places.push_back({on + "inside", AgainstSide(work, fits, 0, 0, 0)});
  places.push_back({on + "maximised", AgainstSide(work, fits, 0, 0, 0), true});
  RECT larger = screen;
  InflateRect(&larger, 100, 100);
  places.push_back({on + "larger-than-the-screen", larger});
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const std::string side = SideName(dx, dy);
      places.push_back({on + "past-" + side, AgainstSide(screen, fits, dx, dy, std::min(fits.cx, fits.cy) / 4)});
      // Left there by a user who made the window small on a desktop whose form allowed it.
      places.push_back({on + "smaller-than-the-minimum-at-" + side, AgainstSide(screen, small, dx, dy, 0)});
      // Flush with the monitor's edge: under the panel that runs there now, if one does.
      if (dx == 0 || dy == 0) places.push_back({on + "flush-with-" + side, AgainstSide(screen, fits, dx, dy, 0)});
    }
}

// The places that belong to the desktop as a whole: across the border of two monitors side by
// side or one above the other, and beyond each side of the desktop, where a monitor was.
void AddPlacesOfTheDesktop(std::vector<TPlaceToStore>& places, const std::vector<MONITORINFO>& monitors,
                           SIZE minimum) {
  RECT desktop{};
  for (const MONITORINFO& monitor : monitors) UnionRect(&desktop, &desktop, &monitor.rcMonitor);
  for (std::size_t a = 0; a < monitors.size(); ++a)
    for (std::size_t b = 0; b < monitors.size(); ++b) {
      const RECT &left = monitors[a].rcWork, &right = monitors[b].rcWork;
      const std::string pair = std::to_string(a) + "-" + std::to_string(b);
      // The work areas' common stretch along the border, the window centred on it there.
      if (monitors[a].rcMonitor.right == monitors[b].rcMonitor.left) {
        const LONG top = std::max(left.top, right.top), bottom = std::min(left.bottom, right.bottom);
        const LONG height = std::min<LONG>(minimum.cy, bottom - top);
        const LONG x = left.right - minimum.cx / 2, y = top + (bottom - top - height) / 2;
        if (height > 0) places.push_back({"across-monitors-" + pair, RECT{x, y, x + minimum.cx, y + height}});
      }
      if (monitors[a].rcMonitor.bottom == monitors[b].rcMonitor.top) {
        const LONG leftmost = std::max(left.left, right.left), rightmost = std::min(left.right, right.right);
        const LONG width = std::min<LONG>(minimum.cx, rightmost - leftmost);
        const LONG y = left.bottom - minimum.cy / 2, x = leftmost + (rightmost - leftmost - width) / 2;
        if (width > 0) places.push_back({"across-monitors-" + pair, RECT{x, y, x + width, y + minimum.cy}});
      }
    }
  // A smaller monitor's place, kept when it went: at its top, as a monitor beside lines up.
  const SIZE gone{minimum.cx * 4 / 5, minimum.cy * 4 / 5};
  const LONG beyond = 300;
  places.push_back({"where-a-monitor-was-right", RECT{desktop.right + beyond, desktop.top,
                                                      desktop.right + beyond + gone.cx, desktop.top + gone.cy}});
  places.push_back({"where-a-monitor-was-left", RECT{desktop.left - beyond - gone.cx, desktop.top,
                                                     desktop.left - beyond, desktop.top + gone.cy}});
  places.push_back({"where-a-monitor-was-below", RECT{desktop.left, desktop.bottom + beyond, desktop.left + gone.cx,
                                                      desktop.bottom + beyond + gone.cy}});
  places.push_back({"where-a-monitor-was-above", RECT{desktop.left, desktop.top - beyond - gone.cy,
                                                      desktop.left + gone.cx, desktop.top - beyond}});
}

// What the started window showed: compared with the next start's.
struct TShownPlace {
  RECT window;
  RECT normal;
  bool maximised;
};

class DesktopStoredPlaces : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ASSERT_EQ(desktop_session::WindowManagerMissing(), "");
    ASSERT_NO_FATAL_FAILURE(CheckTheDesktop());
    MainFormTest::SetUp();
    // The form's smallest size at this text size, as its form data gives it.
    minimum = SIZE{form->Constraints()->MinWidth(), form->Constraints()->MinHeight()};
    ASSERT_GT(minimum.cx, 0);
    DestroyForm();
  }

  // The desktop asked for, as the platform sees it: a test on another proves nothing.
  void CheckTheDesktop() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(dpi, DesktopSetting("MERGEON_X11_DPI", 96)) << "the display's text size is not the one asked for";
    monitors = ListMonitors();
    const std::string asked = DesktopSettingText("MERGEON_X11_MONITORS");
    const std::size_t monitorsAsked = asked.empty() ? 1 : std::count(asked.begin(), asked.end(), '+') / 2;
    ASSERT_EQ(monitors.size(), monitorsAsked) << "the desktop has not the monitors asked for: " << asked;
    // A panel's room is off the work area of the monitors along its edge of the screen.
    const std::string panel = DesktopSettingText("MERGEON_X11_PANEL");
    if (panel.empty()) return;
    const std::string edge = panel.substr(0, panel.find(':'));
    const int size = std::stoi(panel.substr(panel.find(':') + 1));
    RECT desktop{};
    for (const MONITORINFO& monitor : monitors) UnionRect(&desktop, &desktop, &monitor.rcMonitor);
    bool left = false;
    for (const MONITORINFO& monitor : monitors) {
      const RECT &m = monitor.rcMonitor, &w = monitor.rcWork;
      if ((edge == "top" && m.top == desktop.top && w.top == m.top + size) ||
          (edge == "bottom" && m.bottom == desktop.bottom && w.bottom == m.bottom - size) ||
          (edge == "left" && m.left == desktop.left && w.left == m.left + size) ||
          (edge == "right" && m.right == desktop.right && w.right == m.right - size))
        left = true;
    }
    ASSERT_TRUE(left) << "no monitor's work area leaves the " << panel << " panel's room";
  }

  void WriteSettings(const TPlaceToStore& place) {
    vcl::DeleteFile(SettingsFile());
    const std::string file = SettingsFile();
    const std::vector<std::pair<std::string, std::string>> keys{
        {"FormVersion", "0"},
        {"Flags", "0"},
        {"ShowCmd", std::to_string(place.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL)},
        {"PixelsPerInch", std::to_string(DesktopSetting("MERGEON_X11_DPI", 96))},
        {"MinMaxPos", "-1,-1,-1,-1"},
        {"NormPos", std::to_string(place.normal.left) + "," + std::to_string(place.normal.top) + "," +
                        std::to_string(place.normal.right) + "," + std::to_string(place.normal.bottom)}};
    for (const auto& [key, value] : keys)
      ASSERT_TRUE(WritePrivateProfileStringA("User", key.c_str(), value.c_str(), file.c_str()));
  }

  // The program started as a user starts it, once the window manager has placed its window and
  // the window stands still there.
  void Start() {
    RemakeAsWinMainDoes();
    const HWND wnd = form->Handle();
    RECT window{}, shown{};
    const auto asShown = [&] {
      GetWindowRect(wnd, &window);
      shown = desktop_session::XWindowRect(desktop_session::XWindowOf(wnd), false);
      return IsWindowVisible(wnd) && EqualRect(&window, &shown) != FALSE;
    };
    screen_test::PumpUntil(asShown, 10000);
    screen_test::WaitUntilDisplayStill(wnd);
    EXPECT_TRUE(asShown()) << "the form is " << RectText(window) << ", its X window " << RectText(shown);
  }

  // Where the user can reach the window's close button: a point of its title inside a work
  // area where the window answers the close button's hit test.
  bool CloseButtonAnswers(HWND wnd) {
    RECT window{};
    GetWindowRect(wnd, &window);
    for (LONG y = window.top; y < std::min(window.top + 80, window.bottom); ++y)
      for (LONG x = window.right - 1; x >= std::max(window.right - 200, window.left); --x) {
        const RECT point{x, y, x + 1, y + 1};
        if (InsideOneWorkArea(point, monitors) &&
            SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE)
          return true;
      }
    return false;
  }

  // The window whole where the user sees it, equal to its X window (Start), its close button
  // within reach; what it shows.
  TShownPlace ExpectReachable(const TPlaceToStore& place) {
    const HWND wnd = form->Handle();
    TShownPlace shown{};
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowRect(wnd, &shown.window);
    GetWindowPlacement(wnd, &placement);
    shown.normal = placement.rcNormalPosition;
    shown.maximised = IsZoomed(wnd) != FALSE;
    // A tiling window manager gives the window its tile, maximised or not.
    if (!Tiling()) {
      EXPECT_EQ(shown.maximised, place.maximised);
    }
    if (shown.maximised) {
      // Maximised, the window's frame may lie past its monitor; what it shows lies inside.
      RECT client{};
      GetClientRect(wnd, &client);
      MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
      EXPECT_TRUE(InsideOneWorkArea(client, monitors)) << "the client " << RectText(client);
    } else if (!InsideOneWorkArea(shown.window, monitors)) {
      // Only a place stored across monitors side by side, which their work areas show whole, may
      // stay across them as it was stored.
      EXPECT_TRUE(ShownWholeInWorkAreas(place.normal, monitors) && EqualRect(&shown.window, &place.normal))
          << "the window " << RectText(shown.window) << " is not wholly inside a work area";
    }
    EXPECT_TRUE(CloseButtonAnswers(wnd)) << "no point of the title within reach is the close button";
    return shown;
  }

  // A tiling window manager gives the window its tile, wherever it was stored.
  static bool Tiling() { return DesktopSettingText("MERGEON_X11_WINDOW_MANAGER") == "i3"; }

  std::vector<MONITORINFO> monitors;
  SIZE minimum{};
};

TEST_F(DesktopStoredPlaces, EveryStoredPlaceComesUpWholeAndComesBack) {
  std::vector<TPlaceToStore> places;
  for (std::size_t index = 0; index < monitors.size(); ++index)
    AddPlacesOnMonitor(places, monitors[index], int(index), minimum);
  AddPlacesOfTheDesktop(places, monitors, minimum);
  for (const TPlaceToStore& place : places) {
    SCOPED_TRACE(place.name + ": stored " + RectText(place.normal) + (place.maximised ? " maximised" : ""));
    // The program before wrote its place on closing: the next start finds only what is written here.
    DestroyForm();
    ASSERT_NO_FATAL_FAILURE(WriteSettings(place));
    Start();
    const TShownPlace first = ExpectReachable(place);
    // A place wholly inside a work area, at a size the form allows, is taken as it was stored.
    if (!Tiling() && InsideOneWorkArea(place.normal, monitors) && WidthOf(place.normal) >= minimum.cx &&
        HeightOf(place.normal) >= minimum.cy) {
      EXPECT_TRUE(EqualRect(&first.normal, &place.normal)) << "placed at " << RectText(first.normal);
    }
    if (!DesktopSettingText("MERGEON_SCREEN_SHOTS").empty()) {
      RECT desktop{};
      for (const MONITORINFO& monitor : monitors) UnionRect(&desktop, &desktop, &monitor.rcMonitor);
      screen_test::SaveCapture(screen_test::CaptureDisplay(desktop), "stored-place-" + place.name);
    }
    // Closed, it stores where it is; started again, it comes back there.
    Start();
    const TShownPlace second = ExpectReachable(place);
    EXPECT_TRUE(EqualRect(&second.window, &first.window))
        << "came back at " << RectText(second.window) << ", left at " << RectText(first.window);
    EXPECT_TRUE(EqualRect(&second.normal, &first.normal))
        << "its normal place came back as " << RectText(second.normal) << ", left as " << RectText(first.normal);
  }
}

}  // namespace
