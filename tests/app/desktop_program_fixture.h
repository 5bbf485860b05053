// The program as its user starts it on a desktop with a window manager: the main form made as
// WinMain makes it, shown and active. A run without a window manager fails at once: what these
// tests show means nothing on a bare display.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

namespace app_test {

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
  }
  void TearDown() override {
    if (screen_test::OnScreen()) screen_test::MovePointerAway();
    MainFormTest::TearDown();
  }

  // Through the window manager: its minimise, then the activation of the program's entry (the
  // application's window while minimised), as its task list restores the program.
  // `entryWindow` is given the entry's X window.
  void MinimiseAndRestore(uint64_t* entryWindow = nullptr) {
    using namespace desktop_session;
    RunPumping("xdotool windowminimize " + XWindowText(XWindowOf(wnd)));
    ASSERT_TRUE(screen_test::PumpUntil(
        [&] { return IsIconic(vcl::Application->Handle()) || IsIconic(wnd) || !IsWindowVisible(wnd); }, 10000))
        << "not minimised";
    const uint64_t entry = XWindowOf(vcl::Application->Handle());
    if (entryWindow) *entryWindow = entry;
    ASSERT_TRUE(screen_test::PumpUntil(
        [&] {
          const std::vector<uint64_t> listed = ManagedWindows();
          return std::find(listed.begin(), listed.end(), entry) != listed.end();
        },
        10000))
        << "the minimised program has no entry";
    RunPumping("wmctrl -i -a " + XWindowText(entry));
    ASSERT_TRUE(screen_test::PumpUntil(
        [&] { return !IsIconic(vcl::Application->Handle()) && !IsIconic(wnd) && IsWindowVisible(wnd); }, 10000))
        << "not brought back by its activation";
  }

  HWND wnd = nullptr;
};

}  // namespace app_test
