// The program on a desktop of two workspaces: the user switches to the other one and back
// (wmctrl -s, as a pager or a key of the window manager does), with the form alone and with the
// palettes or a panel open on it. Back on its workspace the form is
// where the user left it, shown and viewable, the display's keys on the program and Tab moving
// its focus, the display showing what a full repaint shows; afterwards the window manager's
// minimise and restore still work. Window managers that mark the windows of a workspace left as
// iconic (openbox, fluxbox, metacity) once made the program withdraw its form there for good;
// jwm, which keeps no frame of its own around the form, lost it when the form, deactivated on the
// way out, set its window region again and the platform sent its hints anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/desktop_program_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace app_test;
using namespace desktop_session;

namespace {

// The window manager's name as it gives it (wmctrl -m).
std::string WindowManagerName() {
  std::string said;
  RunPumping("wmctrl -m", &said);
  const std::size_t name = said.find("Name: ");
  if (name == std::string::npos) return "";
  const std::size_t from = name + 6;
  return said.substr(from, said.find('\n', from) - from);
}

// What the form shows as the user leaves its workspace.
enum class TShownOnForm { Nothing, Palettes, NewImagePanel, AboutPanel };

struct TWorkspaceCase {
  const char* name;
  TShownOnForm shown;
};

class DesktopWorkspaceSwitch : public DesktopProgramTest, public ::testing::WithParamInterface<TWorkspaceCase> {
 protected:
  void SetUp() override {
    DesktopProgramTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // i3 makes a workspace as the user switches to it and drops it once left empty: it keeps no
    // number of workspaces and switches to none it does not have. It minimises nothing either.
    i3 = WindowManagerName() == "i3";
    if (i3) return;
    RunPumping("wmctrl -n 2");
    ASSERT_TRUE(screen_test::PumpUntil([] { return RootNumber("_NET_NUMBER_OF_DESKTOPS") >= 2; }, 10000))
        << "the window manager keeps one workspace";
  }

  void SwitchTo(int workspace) {
    if (i3)
      RunPumping("i3-msg -q workspace number " + std::to_string(workspace + 1));
    else
      RunPumping("wmctrl -s " + std::to_string(workspace));
    ASSERT_TRUE(screen_test::PumpUntil([&] { return RootNumber("_NET_CURRENT_DESKTOP") == workspace; }, 10000))
        << "the window manager did not switch to workspace " << workspace;
  }

  void Show(TShownOnForm shown) {
    switch (shown) {
      case TShownOnForm::Nothing: break;
      case TShownOnForm::Palettes: OpenPalettes(); break;
      case TShownOnForm::NewImagePanel: Click(form->NewBaseBtn); break;
      case TShownOnForm::AboutPanel: Click(form->AboutBtn); break;
    }
  }

  bool i3 = false;
};

TEST_P(DesktopWorkspaceSwitch, BackOnItsWorkspaceTheFormIsShownWithTheKeys) {
  const TWorkspaceCase& c = GetParam();
  const uint64_t xWindow = XWindowOf(wnd);
  Show(c.shown);
  RECT before{};
  GetWindowRect(wnd, &before);

  // The window manager's panels over the form, which stay.
  const std::vector<uint64_t> panels = PopupsOfOtherProgramsOver(before);

  ASSERT_NO_FATAL_FAILURE(SwitchTo(1));
  ASSERT_TRUE(screen_test::PumpUntil([&] { return !XWindowViewable(xWindow); }, 10000))
      << "the program's window still shows on the other workspace";
  // A window manager that marks the window iconic there tells the program so: its answer is in
  // before the user comes back.
  if (XWindowIconic(xWindow))
    screen_test::PumpUntil(
        [&] { return IsIconic(wnd) || !IsWindowVisible(wnd) || IsIconic(vcl::Application->Handle()); }, 5000);

  ASSERT_NO_FATAL_FAILURE(SwitchTo(0));
  EXPECT_TRUE(screen_test::PumpUntil(
      [&] { return IsWindowVisible(wnd) && !IsIconic(wnd) && XWindowViewable(xWindow); }, 10000))
      << "the form did not come back with its workspace: "
      << (IsWindowVisible(wnd) ? IsIconic(wnd) ? "minimised" : "not viewable" : "hidden");
  EXPECT_FALSE(IsIconic(vcl::Application->Handle())) << "the program stays minimised";
  RECT after{};
  GetWindowRect(wnd, &after);
  EXPECT_TRUE(EqualRect(&before, &after)) << RectText(after) << ", left at " << RectText(before);
  EXPECT_TRUE(screen_test::PumpUntil([&] { return FocusXWindow() == xWindow && GetActiveWindow() == wnd; }, 10000))
      << "the display's keys are on " << XWindowText(FocusXWindow()) << ", the program's window is "
      << XWindowText(xWindow);
  HWND focused = GetFocus();
  ASSERT_TRUE(display_input::PressKey("Tab"));
  // Handled by the program's own loop, which moves the focus on Tab.
  const DWORD start = GetTickCount();
  while ((GetFocus() == focused || GetFocus() == nullptr) && GetTickCount() - start < 5000) {
    vcl::Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  EXPECT_TRUE(GetFocus() != focused && GetFocus() != nullptr)
      << "Tab did not move the program's focus from " << ClassNameOf(focused);
  screen_test::MovePointerAway();
  // The window manager's notice of the switch (openbox names the workspace) has gone.
  EXPECT_TRUE(screen_test::PumpUntil(
      [&] {
        for (uint64_t popup : PopupsOfOtherProgramsOver(after))
          if (std::find(panels.begin(), panels.end(), popup) == panels.end()) return false;
        return true;
      },
      10000))
      << "the window manager's notice stays over the form";
  screen_test::Pump(300);
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, std::string("workspace-switched-back-") + c.name), 0);

  // The window manager's own minimise and restore still minimise and restore the program.
  if (i3) return;
  ASSERT_NO_FATAL_FAILURE(MinimiseAndRestore());
  screen_test::Pump(300);
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, std::string("workspace-minimised-restored-") + c.name), 0);
}

const TWorkspaceCase kWorkspaceCases[] = {
    {"FormAlone", TShownOnForm::Nothing},
    {"PalettesOpen", TShownOnForm::Palettes},
    {"NewImagePanelOpen", TShownOnForm::NewImagePanel},
    {"AboutPanelOpen", TShownOnForm::AboutPanel},
};

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopWorkspaceSwitch, ::testing::ValuesIn(kWorkspaceCases),
                         [](const ::testing::TestParamInfo<TWorkspaceCase>& info) { return std::string(info.param.name); });

}  // namespace
