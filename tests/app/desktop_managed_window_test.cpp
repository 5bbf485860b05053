// The program under a window manager (openbox, fluxbox), in a prefix made as ./run makes its own:
// its main window is one the window manager manages (listed, not override-redirect), another
// program's window activated over it covers it, and the window manager's maximise, restore,
// minimise (then activation) and move each leave the display showing what a full repaint shows;
// its close ends the program with the settings file written. The main window is the program's
// task bar entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/desktop_program_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/sysutils.h"

using namespace app_test;
using namespace desktop_session;

namespace {

RECT WindowRectOf(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return r;
}

class DesktopManagedWindow : public DesktopProgramTest {
 protected:
  void SetUp() override {
    DesktopProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    xWindow = XWindowText(XWindowOf(wnd));
    // Made again, the form wrote its settings when the first one went: the program's start has none.
    vcl::DeleteFile(SettingsFile());
    screen_test::MovePointerAway();
  }

  // Once the window manager's action has reached the form, the display shows what a repaint shows.
  void ExpectShownAsARepaintShows(const std::string& name) {
    screen_test::Pump(300);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, name), 0) << name;
  }

  std::string xWindow;
};

TEST_F(DesktopManagedWindow, IsListedAndCoveredByAnotherProgramActivatedOverIt) {
  EXPECT_FALSE(OverrideRedirect(XWindowOf(wnd))) << "the window is out of the window manager's reach";
  const std::vector<uint64_t> listed = ManagedWindows();
  EXPECT_NE(std::find(listed.begin(), listed.end(), XWindowOf(wnd)), listed.end())
      << "the window manager does not list the program's window " << xWindow;
  // It is the program's entry in the task bar and the window switcher, not a helper window.
  std::string state;
  RunPumping("xprop -id " + xWindow + " _NET_WM_STATE", &state);
  EXPECT_EQ(state.find("SKIP_TASKBAR"), std::string::npos) << "the task bar leaves the program out: " << state;

  const RECT window = WindowRectOf(wnd);
  const screen_test::Capture before = screen_test::CaptureDisplay(window);
  TOtherProgram other("1280x1024+0+0");
  ASSERT_NE(other.Window(), 0u) << "xlogo did not show";
  RunPumping("xdotool windowactivate " + XWindowText(other.Window()));
  ASSERT_TRUE(screen_test::PumpUntil([&] { return ActiveXWindow() == other.Window(); }, 10000))
      << "the window manager did not activate xlogo";
  screen_test::Pump(300);
  const screen_test::Capture covered = screen_test::CaptureDisplay(window);
  screen_test::SaveCapture(covered, "managed-covered");
  // The program's window shows no more: nearly every pixel of its rectangle changed.
  const int pixels = (window.right - window.left) * (window.bottom - window.top);
  EXPECT_GT(screen_test::DifferingPixels(before, covered), pixels * 9 / 10)
      << "the program's window still shows over the active xlogo";
}

TEST_F(DesktopManagedWindow, TheWindowManagersMaximiseRestoreMinimiseAndMoveShowAsARepaint) {
  const RECT normal = WindowRectOf(wnd);
  RunPumping("wmctrl -i -r " + xWindow + " -b add,maximized_vert,maximized_horz");
  ASSERT_TRUE(screen_test::PumpUntil([&] { return IsZoomed(wnd) != FALSE; }, 10000)) << "not maximised";
  ExpectShownAsARepaintShows("managed-maximised");

  RunPumping("wmctrl -i -r " + xWindow + " -b remove,maximized_vert,maximized_horz");
  ASSERT_TRUE(screen_test::PumpUntil([&] { return !IsZoomed(wnd); }, 10000)) << "not restored";
  EXPECT_TRUE(screen_test::PumpUntil([&] {
    const RECT now = WindowRectOf(wnd);
    return EqualRect(&normal, &now) != FALSE;
  }, 5000))
      << RectText(WindowRectOf(wnd)) << " restored, not " << RectText(normal);
  ExpectShownAsARepaintShows("managed-restored");

  // The program, minimised, is its application window's entry; activating that restores it.
  uint64_t entry = 0;
  ASSERT_NO_FATAL_FAILURE(MinimiseAndRestore(&entry));
  ExpectShownAsARepaintShows("managed-activated");
  // Restored, the program has one entry again: its main form's.
  EXPECT_TRUE(screen_test::PumpUntil(
      [&] {
        const std::vector<uint64_t> listed = ManagedWindows();
        return std::find(listed.begin(), listed.end(), entry) == listed.end();
      },
      5000))
      << "the application window is still listed beside the main form";

  RunPumping("xdotool windowmove " + xWindow + " 200 150");
  ASSERT_TRUE(screen_test::PumpUntil([&] { return WindowRectOf(wnd).left == 200 && WindowRectOf(wnd).top == 150; }, 10000))
      << "not moved: " << RectText(WindowRectOf(wnd));
  ExpectShownAsARepaintShows("managed-moved");
}

TEST_F(DesktopManagedWindow, TheWindowManagersCloseEndsTheProgramWithItsSettingsSaved) {
  ASSERT_FALSE(vcl::FileExists(SettingsFile()));
  // The window manager closes only a window it manages: the request waits until it lists the form.
  ASSERT_TRUE(screen_test::PumpUntil(
      [&] {
        const std::vector<uint64_t> listed = ManagedWindows();
        return std::find(listed.begin(), listed.end(), XWindowOf(wnd)) != listed.end();
      },
      10000))
      << "the window manager does not list the program's window " << xWindow;
  // Sent with the program's own loop running: the quit message the main form's close posts ends it.
  std::string said;
  RunPumping("wmctrl -i -c " + xWindow + " &", &said);
  const DWORD start = GetTickCount();
  while (!vcl::Application->Terminated() && GetTickCount() - start < 10000) {
    vcl::Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  EXPECT_TRUE(vcl::Application->Terminated()) << "the program goes on";
  EXPECT_TRUE(vcl::FileExists(SettingsFile())) << "the settings were not written";
  // The next test's loop starts afresh: a loop with no main form returns at once, not ended.
  DestroyForm();
  vcl::Application->Run();
}

}  // namespace
