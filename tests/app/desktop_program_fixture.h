// The program as its user starts it on a desktop with a window manager: the main form made as
// WinMain makes it, shown and active. A run without a window manager fails at once: what these
// tests show means nothing on a bare display.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

namespace app_test {

// A number the desktop's set-up was given (tools/x11-test), or the fallback when none was; of
// "WxH", the part'th number.
inline int DesktopSetting(const char* name, int fallback, int part = 0) {
  char value[64] = {};
  const DWORD size = GetEnvironmentVariableA(name, value, sizeof value);
  if (size == 0 || size >= sizeof value) return fallback;
  std::string text(value, size);
  const std::size_t cross = text.find('x');
  if (cross != std::string::npos) text = part == 0 ? text.substr(0, cross) : text.substr(cross + 1);
  return std::stoi(text);
}

inline int WidthOf(const RECT& r) { return r.right - r.left; }
inline int HeightOf(const RECT& r) { return r.bottom - r.top; }

// A setting of the desktop's set-up as it was given; empty when none was.
inline std::string DesktopSettingText(const char* name) {
  char value[256] = {};
  const DWORD size = GetEnvironmentVariableA(name, value, sizeof value);
  return size == 0 || size >= sizeof value ? std::string() : std::string(value, size);
}

inline BOOL CALLBACK AddDesktopMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(monitor, &info)) reinterpret_cast<std::vector<MONITORINFO>*>(data)->push_back(info);
  return TRUE;
}

// The monitors as the platform sees them, with their work areas.
inline std::vector<MONITORINFO> ListMonitors() {
  std::vector<MONITORINFO> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddDesktopMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

// A number the X window (or the root, `xWindow` 0) holds in a property (_NET_WM_DESKTOP,
// _NET_CURRENT_DESKTOP), as xprop reads it; -1 when it holds none.
inline long XWindowNumber(uint64_t xWindow, const std::string& property) {
  using namespace desktop_session;
  std::string said;
  const std::string window = xWindow ? "-id " + XWindowText(xWindow) : "-root";
  if (RunPumping("xprop " + window + " " + property, &said) != 0) return -1;
  const std::size_t equals = said.find('=');
  return equals == std::string::npos ? -1 : std::atol(said.c_str() + equals + 1);
}
inline long RootNumber(const std::string& property) { return XWindowNumber(0, property); }

// What xwininfo and xprop say of the X window: viewable, and its ICCCM state ("Iconic", "Normal").
inline bool XWindowViewable(uint64_t xWindow) {
  using namespace desktop_session;
  std::string said;
  RunPumping("xwininfo -id " + XWindowText(xWindow), &said);
  return said.find("IsViewable") != std::string::npos;
}
inline bool XWindowIconic(uint64_t xWindow) {
  using namespace desktop_session;
  std::string said;
  RunPumping("xprop -id " + XWindowText(xWindow) + " WM_STATE", &said);
  return said.find("Iconic") != std::string::npos;
}

// Whether the user's workspace is the X window's: the same number, the window on every
// workspace (0xFFFFFFFF), or a window manager that numbers neither.
inline bool OnTheCurrentWorkspace(uint64_t xWindow) {
  const long workspace = XWindowNumber(xWindow, "_NET_WM_DESKTOP");
  const long current = RootNumber("_NET_CURRENT_DESKTOP");
  return workspace < 0 || current < 0 || workspace == current || workspace == 0xFFFFFFFFL;
}

// Whether the display's keys go to a top-level window: its X window, or the client window
// inside it, has the keyboard focus.
inline bool TakesTheDisplaysKeys(HWND topLevel) {
  using namespace desktop_session;
  const uint64_t focus = FocusXWindow();
  return focus != 0 &&
         (focus == XWindowOf(topLevel) || focus == uint64_t(uintptr_t(GetPropA(topLevel, "__wine_x11_client_window"))));
}

inline BOOL CALLBACK TakesKeysOfProgram(HWND wnd, LPARAM found) {
  if (!IsWindowVisible(wnd) || !TakesTheDisplaysKeys(wnd)) return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

// Whether a key given on the display now reaches the shown dialog: it is the active window,
// and the display's keyboard focus is on a window of the program (the platform hands a key
// that reaches any of them to the active one). openbox leaves the focus on the disabled form
// under a dialog; icewm and jwm were seen to keep it on a window that is not the program's.
inline bool DialogGetsTheDisplaysKeys(HWND dialog, DWORD programThread) {
  if (GetForegroundWindow() != dialog) return false;
  if (TakesTheDisplaysKeys(dialog)) return true;
  bool found = false;
  EnumThreadWindows(programThread, TakesKeysOfProgram, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The window manager's placement has reached the top-level window: its rectangle is its X
// window's, the place and size the window manager gave (put in xRect when asked).
inline void WaitUntilPlacedAsItsXWindow(HWND wnd, RECT* xRect = nullptr) {
  using namespace desktop_session;
  RECT windowRect{}, shown{};
  const bool same = screen_test::PumpUntil(
      [&] {
        GetWindowRect(wnd, &windowRect);
        shown = XWindowRect(XWindowOf(wnd), false);
        return EqualRect(&windowRect, &shown) != FALSE;
      },
      10000);
  ASSERT_TRUE(same) << "the window is " << RectText(windowRect) << ", its X window " << RectText(shown);
  if (xRect) *xRect = shown;
}

class DesktopProgramTest : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ASSERT_EQ(desktop_session::WindowManagerMissing(), "");
    MainFormTest::SetUp();
    RemakeAsWinMainDoes();
    wnd = form->Handle();
    ASSERT_TRUE(screen_test::PumpUntil(
        [&] { return desktop_session::XWindowOf(wnd) != 0 && GetActiveWindow() == wnd; }, 5000));
    // A window manager ignores a request (a state, an activation, a click's focus) for a window it
    // does not manage yet, and places it only then; on a busy machine it takes the form on later
    // than the platform shows it: every case starts there.
    ASSERT_TRUE(desktop_session::WaitUntilListed(desktop_session::XWindowOf(wnd), 10000))
        << "the window manager does not list the program's window "
        << desktop_session::XWindowText(desktop_session::XWindowOf(wnd));
  }
  void TearDown() override {
    if (screen_test::OnScreen()) screen_test::MovePointerAway();
    MainFormTest::TearDown();
  }

  void WaitUntilTheFormIsItsXWindow(RECT* xRect = nullptr) { WaitUntilPlacedAsItsXWindow(wnd, xRect); }

  // Through the window manager: its minimise, then the activation of the program's entry (the
  // main form, iconic), as its task list restores the program. The program has that one entry
  // while minimised: its application window is not listed beside it.
  void MinimiseAndRestore() {
    using namespace desktop_session;
    const uint64_t form = XWindowOf(wnd);
    ASSERT_TRUE(WaitUntilListed(form, 10000)) << "the window manager does not list the program's window";
    RunPumping("xdotool windowminimize " + XWindowText(form));
    ASSERT_TRUE(screen_test::PumpUntil(
        [&] { return IsIconic(vcl::Application->Handle()) || IsIconic(wnd) || !IsWindowVisible(wnd); }, 10000))
        << "not minimised";
    // The window manager's own state: it has iconified the form, and its list is read after that.
    ASSERT_TRUE(screen_test::PumpUntil([&] { return XWindowIconic(form); }, 10000))
        << "the window manager did not iconify the program's window";
    const uint64_t application = XWindowOf(vcl::Application->Handle());
    const std::vector<uint64_t> listed = ManagedWindows();
    ASSERT_TRUE(std::find(listed.begin(), listed.end(), form) != listed.end()) << "the minimised program has no entry";
    EXPECT_TRUE(!application || std::find(listed.begin(), listed.end(), application) == listed.end())
        << "the application window is listed beside the minimised main form";
    RunPumping("wmctrl -i -a " + XWindowText(form));
    ASSERT_TRUE(screen_test::PumpUntil(
        [&] { return !IsIconic(vcl::Application->Handle()) && !IsIconic(wnd) && IsWindowVisible(wnd); }, 10000))
        << "not brought back by its activation";
    // Shown where the user is: the activation took the user to the form's workspace.
    EXPECT_TRUE(screen_test::PumpUntil([&] { return XWindowViewable(form) && OnTheCurrentWorkspace(form); }, 10000))
        << "restored, the form is " << (XWindowViewable(form) ? "" : "not viewable ") << "on workspace "
        << XWindowNumber(form, "_NET_WM_DESKTOP") << " while the user is on workspace "
        << RootNumber("_NET_CURRENT_DESKTOP");
  }

  HWND wnd = nullptr;
};

}  // namespace app_test
