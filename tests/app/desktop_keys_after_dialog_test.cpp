// Keys reach the program's dialogs and come back to the program after them, under each window
// manager the desktop runs are given, with another program's window open beside it and alone:
// the Open dialog, the Save As dialog and the program's own "Confirm" question each take an
// Escape given on the display (the question's answers No: the file keeps its bytes), and once
// the dialog has gone, Tab given on the display moves the program's focus from the control
// that had it to the next. The skinned colour dialog, opened from the colour swatch of "New
// Image"'s panel, takes the Escape and gives the keys back to that panel's width edit alike.
// Window managers gave the display's keyboard focus to another window when the dialog's went
// (xlogo's, or their own), or never to the question, while the program counted itself active.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

enum class TClosedDialog { Open, SaveAs, Confirm, Colour };

struct TKeysCase {
  const char* name;
  TClosedDialog dialog;
  bool otherProgram;  // xlogo open beside the program
  bool minimisedFirst;  // minimised and restored by the window manager before the dialog
};

POINT ScreenCentreOf(vcl::TControl* control) {
  const vcl::TRect r = control->ClientRect();
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(static_cast<vcl::TWinControl*>(control)->Handle(), &p);
  return p;
}

// Handles the program's messages through its own loop (its keys go to the focused control that
// way) until done() holds or the milliseconds pass.
bool ProcessAppUntil(const std::function<bool()>& done, int milliseconds) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start >= DWORD(milliseconds)) return false;
    vcl::Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

class DesktopKeysAfterDialog : public DesktopProgramTest, public ::testing::WithParamInterface<TKeysCase> {
 protected:
  void TearDown() override {
    other.reset();
    DesktopProgramTest::TearDown();
  }

  // A picture to save: a new image made through its panel.
  void MakeNewImage() {
    Click(form->NewBaseBtn);
    Click(form->NewOKBtn);
    ASSERT_TRUE(form->SaveBtn->Enabled()) << "no image to save";
  }

  // Clicks the button on the display; the dialog it opens is closed as its user would: by an
  // Escape given on the display once the display's keys go to it. A dialog the key does not
  // close is closed through its window afterwards, so that the failing case ends.
  void OpenAndCloseDialog(TClosedDialog dialog) {
    vcl::TControl* button = dialog == TClosedDialog::Open     ? static_cast<vcl::TControl*>(form->BaseBtn)
                            : dialog == TClosedDialog::Colour ? static_cast<vcl::TControl*>(form->NewColourPanel)
                                                              : static_cast<vcl::TControl*>(form->SaveBtn);
    const std::string existing = folder.File("exists.jpg");
    const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
    if (dialog == TClosedDialog::Confirm) test_files::WriteFileBytes(folder.UnixFile("exists.jpg"), kept);
    const DWORD programThread = GetCurrentThreadId();
    std::atomic<HWND> escaped{nullptr};
    std::atomic<bool> hadKeys{false}, escapeIgnored{false};
    DialogAnswerer answerer([&](HWND shown) {
      if (dialog == TClosedDialog::Confirm && ClassNameOf(shown) == "#32770") {
        TypeFileNameAndAccept(shown, existing);
        return false;  // the question comes next
      }
      for (int wait = 0; wait < 200 && !(hadKeys = DialogGetsTheDisplaysKeys(shown, programThread)); ++wait) Sleep(50);
      display_input::PressKey("Escape");
      escapeIgnored = !WentOnEscape(shown);
      escaped = shown;
      return true;
    }, {"TsColorDialogForm"});
    ASSERT_TRUE(display_input::ClickAt(ScreenCentreOf(button)));
    const bool closed =
        ProcessAppUntil([&] { return escaped.load() && ThreadDialogs(GetCurrentThreadId()).empty(); }, 60000);
    if (!closed) {
      for (HWND left : ThreadDialogs(GetCurrentThreadId())) PostMessageA(left, WM_CLOSE, 0, 0);
      ProcessAppUntil([] { return ThreadDialogs(GetCurrentThreadId()).empty(); }, 10000);
    }
    ASSERT_TRUE(closed && !escapeIgnored) << "the dialog did not close on the display's Escape; "
                                          << (hadKeys ? "it had" : "it never had") << " the display's keyboard focus";
    if (dialog == TClosedDialog::Confirm) {
      EXPECT_EQ(test_files::ReadFileBytes(folder.UnixFile("exists.jpg")), kept) << "Escape did not answer No";
    }
  }

  std::unique_ptr<TOtherProgram> other;
};

TEST_P(DesktopKeysAfterDialog, TabMovesTheProgramsFocusOnceTheDialogHasGone) {
  const TKeysCase& c = GetParam();
  if (c.otherProgram) {
    other = std::make_unique<TOtherProgram>("300x300+900+750");
    ASSERT_NE(other->Window(), 0u) << "xlogo did not show";
    ASSERT_TRUE(WaitUntilListed(other->Window(), 10000)) << "the window manager does not list xlogo";
    ASSERT_TRUE(display_input::ClickAt({1000, 900}));
    ASSERT_TRUE(screen_test::PumpUntil([&] { return ActiveXWindow() == other->Window(); }, 10000))
        << "the window manager calls " << XWindowText(ActiveXWindow()) << " active after the click on xlogo "
        << XWindowText(other->Window());
  }
  if (c.minimisedFirst) {
    ASSERT_NO_FATAL_FAILURE(MinimiseAndRestore());
  }
  if (HasFatalFailure()) return;
  if (c.dialog == TClosedDialog::SaveAs || c.dialog == TClosedDialog::Confirm) MakeNewImage();
  // The view takes the focus from a click, as its user gives it.
  HWND focused = form->ImageView1->Handle();
  ASSERT_TRUE(display_input::ClickAt(ScreenCentreOf(form->ImageView1)));
  ASSERT_TRUE(ProcessAppUntil([&] { return GetFocus() == focused; }, 10000)) << "the view did not take the focus";
  // The skinned colour dialog opens from the colour swatch of the panel "New Image" shows over
  // the view, while the width's edit there has the focus from a click. The program's form data
  // hides the swatch, so the test shows it, as a program of the toolkit that offers it would.
  if (c.dialog == TClosedDialog::Colour) {
    Click(form->NewBaseBtn);
    form->NewColourPanel->SetVisible(true);
    focused = form->NewWidthSpin->Handle();
    ASSERT_TRUE(display_input::ClickAt(ScreenCentreOf(form->NewWidthSpin)));
    ASSERT_TRUE(ProcessAppUntil([&] { return GetFocus() == focused; }, 10000)) << "the width's edit did not take the focus";
  }

  OpenAndCloseDialog(c.dialog);
  ASSERT_TRUE(ProcessAppUntil([&] { return GetFocus() == focused; }, 10000)) << "the focus was not given back";
  // The window manager's answer to the dialog's going is in before the key is given.
  const uint64_t programWindow = XWindowOf(form->Handle());
  ProcessAppUntil([&] { return FocusXWindow() == programWindow; }, 3000);
  ASSERT_TRUE(display_input::PressKey("Tab"));
  EXPECT_TRUE(ProcessAppUntil([&] { return GetFocus() != focused && GetFocus() != nullptr; }, 5000))
      << "Tab did not reach the program: the display's keyboard focus is on "
      << XWindowText(FocusXWindow()) << ", the program's window is " << XWindowText(programWindow);
}

const TKeysCase kKeysCases[] = {
    {"OpenDialogBesideAnotherProgram", TClosedDialog::Open, true, false},
    {"OpenDialogAlone", TClosedDialog::Open, false, false},
    {"SaveAsDialogBesideAnotherProgram", TClosedDialog::SaveAs, true, false},
    {"SaveAsDialogAlone", TClosedDialog::SaveAs, false, false},
    {"ConfirmBesideAnotherProgram", TClosedDialog::Confirm, true, false},
    {"ConfirmAlone", TClosedDialog::Confirm, false, false},
    {"ColourDialogBesideAnotherProgram", TClosedDialog::Colour, true, false},
    // Once icewm had minimised and restored the program, clicks inside it no longer brought the
    // keys back; the desktop runs of the other window managers leave this row out.
    {"ConfirmAfterMinimiseAndRestore", TClosedDialog::Confirm, false, true},
};

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopKeysAfterDialog, ::testing::ValuesIn(kKeysCases),
                         [](const ::testing::TestParamInfo<TKeysCase>& info) { return std::string(info.param.name); });

}  // namespace
