// The program on a desktop of two workspaces: the user switches to the other one and back
// (wmctrl -s, as a pager or a key of the window manager does), with the form alone, with the
// palettes or a panel open on it, and with a dialog up (the Open dialog, a question), which comes
// back over the form with the display's keys and closes on an Escape. Back on its workspace the
// form is where the user left it, shown and viewable, the display's keys on the program and Tab moving
// its focus, the display showing what a full repaint shows; afterwards the window manager's
// minimise and restore still work. Window managers that mark the windows of a workspace left as
// iconic (openbox, fluxbox, metacity) once made the program withdraw its form there for good;
// jwm, which keeps no frame of its own around the form, lost it when the form, deactivated on the
// way out, set its window region again and the platform sent its hints anew; it lost the Open
// dialog the same way when the dialog switched its redraw off and on around its deactivation.
// The program's minimise once showed its application window as a second entry, put on the
// workspace the user had switched to, and its activation later took the user back there
// (herbstluftwm).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/desktop_program_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/display_input.h"
#include "tests/support/file_helpers.h"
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

// The X window's ancestor among the root's children: the window manager's frame around it, or
// the window itself.
uint64_t FrameOf(uint64_t xWindow) {
  for (int depth = 0; depth < 8; ++depth) {
    std::string said;
    RunPumping("xwininfo -children -id " + XWindowText(xWindow), &said);
    const std::size_t parent = said.find("Parent window id: ");
    if (parent == std::string::npos || said.find("(the root window)", parent) < said.find('\n', parent)) break;
    xWindow = std::strtoull(said.c_str() + parent + 18, nullptr, 16);
  }
  return xWindow;
}

// Whether the display shows `upper` over `lower`: the server's stacking of the root's children,
// which xwininfo lists top first (the window managers' own lists of it differ in their order).
bool StackedAbove(uint64_t upper, uint64_t lower) {
  const std::string upperFrame = XWindowText(FrameOf(upper)) + " ", lowerFrame = XWindowText(FrameOf(lower)) + " ";
  std::string said;
  RunPumping("xwininfo -root -children", &said);
  const std::size_t upperAt = said.find(upperFrame), lowerAt = said.find(lowerFrame);
  return upperAt != std::string::npos && lowerAt != std::string::npos && upperAt < lowerAt;
}

// What the form shows as the user leaves its workspace: a panel of its own, or a dialog whose
// modal loop runs meanwhile.
enum class TShownOnForm { Nothing, Palettes, NewImagePanel, AboutPanel, OpenDialog, Question };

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

  bool SwitchTo(int workspace) {
    if (i3)
      RunPumping("i3-msg -q workspace number " + std::to_string(workspace + 1));
    else
      RunPumping("wmctrl -s " + std::to_string(workspace));
    return screen_test::PumpUntil([&] { return RootNumber("_NET_CURRENT_DESKTOP") == workspace; }, 10000);
  }

  // The user switches to the other workspace and back, with `top` (the form, or a dialog over
  // it) shown. What went wrong, or nothing: it runs on the dialog answerer's thread too.
  std::string SwitchAwayAndBack(HWND top) {
    const uint64_t xTop = XWindowOf(top);
    if (!SwitchTo(1)) return "the window manager did not switch to workspace 1";
    if (!screen_test::PumpUntil([&] { return !XWindowViewable(xTop); }, 10000))
      return "the program's window still shows on the other workspace";
    // A window manager that marks the window iconic there tells the program so: its answer is
    // in before the user comes back.
    if (XWindowIconic(xTop))
      screen_test::PumpUntil(
          [&] { return IsIconic(wnd) || !IsWindowVisible(wnd) || IsIconic(vcl::Application->Handle()); }, 5000);
    if (!SwitchTo(0)) return "the window manager did not switch back to workspace 0";
    return "";
  }

  void Show(TShownOnForm shown) {
    switch (shown) {
      case TShownOnForm::Palettes: OpenPalettes(); break;
      case TShownOnForm::NewImagePanel: Click(form->NewBaseBtn); break;
      case TShownOnForm::AboutPanel: Click(form->AboutBtn); break;
      default: break;
    }
  }

  // The dialog opened and, while it is up, the switch away and back; then the dialog, back
  // over the form with the display's keys, is closed by an Escape given on the display.
  void SwitchAwayAndBackWithADialogUp(TShownOnForm dialog) {
    const std::string existing = folder.File("exists.jpg");
    const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
    if (dialog == TShownOnForm::Question) {
      Click(form->NewBaseBtn);
      Click(form->NewOKBtn);
      ASSERT_TRUE(form->SaveBtn->Enabled()) << "no image to save";
      test_files::WriteFileBytes(folder.UnixFile("exists.jpg"), kept);
    }
    const DWORD programThread = GetCurrentThreadId();
    const uint64_t xForm = XWindowOf(wnd);
    std::string failure;  // written by the answerer before `answered`
    std::atomic<bool> answered{false};
    DialogAnswerer answerer([&](HWND shown) {
      if (dialog == TShownOnForm::Question && ClassNameOf(shown) == "#32770") {
        TypeFileNameAndAccept(shown, existing);
        return false;  // the question comes next
      }
      const uint64_t xDialog = XWindowOf(shown);
      if (!screen_test::PumpUntil([&] { return DialogGetsTheDisplaysKeys(shown, programThread); }, 10000))
        failure = "the dialog never had the display's keys";
      else if (failure = SwitchAwayAndBack(shown); failure.empty()) {
        if (!screen_test::PumpUntil(
                [&] { return IsWindowVisible(shown) && XWindowViewable(xDialog) && DialogGetsTheDisplaysKeys(shown, programThread); },
                10000))
          failure = std::string("back on its workspace, the dialog is ") +
                    (!IsWindowVisible(shown) ? "hidden" : !XWindowViewable(xDialog) ? "not viewable" : "without the keys") +
                    "; the display's keys are on " + XWindowText(FocusXWindow());
        else if (!XWindowViewable(xForm))
          failure = "back on its workspace, the form under the dialog is not viewable";
        else if (!StackedAbove(xDialog, xForm))
          failure = "back on its workspace, the dialog is under the form";
      }
      display_input::PressKey("Escape");
      if (!WentOnEscape(shown) && failure.empty()) failure = "the dialog did not close on the display's Escape";
      answered = true;
      return true;
    });
    Click(dialog == TShownOnForm::Question ? form->SaveBtn : form->BaseBtn);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return answered.load() && ThreadDialogs(programThread).empty(); }, 60000))
        << "the dialog did not go";
    ASSERT_EQ(failure, "");
    if (dialog == TShownOnForm::Question) {
      EXPECT_EQ(test_files::ReadFileBytes(folder.UnixFile("exists.jpg")), kept) << "Escape did not answer No";
    }
  }

  // Before the display is compared with a full repaint, the window manager's answer has reached
  // the form: it calls the form active (the caption the form paints follows that) and has placed it.
  void WaitUntilShownActive() {
    const uint64_t xWindow = XWindowOf(wnd);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return ActiveXWindow() == xWindow && GetActiveWindow() == wnd; }, 10000))
        << "the window manager calls " << XWindowText(ActiveXWindow()) << " active, not the form's "
        << XWindowText(xWindow);
    ASSERT_NO_FATAL_FAILURE(WaitUntilTheFormIsItsXWindow());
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

  if (c.shown == TShownOnForm::OpenDialog || c.shown == TShownOnForm::Question)
    ASSERT_NO_FATAL_FAILURE(SwitchAwayAndBackWithADialogUp(c.shown));
  else
    ASSERT_EQ(SwitchAwayAndBack(wnd), "");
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
  ASSERT_NO_FATAL_FAILURE(WaitUntilShownActive());
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, std::string("workspace-switched-back-") + c.name), 0);

  // The window manager's own minimise and restore still minimise and restore the program.
  if (i3) return;
  ASSERT_NO_FATAL_FAILURE(MinimiseAndRestore());
  ASSERT_NO_FATAL_FAILURE(WaitUntilShownActive());
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, std::string("workspace-minimised-restored-") + c.name), 0);
}

const TWorkspaceCase kWorkspaceCases[] = {
    {"FormAlone", TShownOnForm::Nothing},
    {"PalettesOpen", TShownOnForm::Palettes},
    {"NewImagePanelOpen", TShownOnForm::NewImagePanel},
    {"AboutPanelOpen", TShownOnForm::AboutPanel},
    {"OpenDialogUp", TShownOnForm::OpenDialog},
    {"QuestionUp", TShownOnForm::Question},
};

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopWorkspaceSwitch, ::testing::ValuesIn(kWorkspaceCases),
                         [](const ::testing::TestParamInfo<TWorkspaceCase>& info) { return std::string(info.param.name); });

}  // namespace
