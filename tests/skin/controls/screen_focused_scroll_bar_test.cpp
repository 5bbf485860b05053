// A scroll bar control on a skinned form of every control, clicked by the user so that it takes
// the focus, as the X server's screen memory shows it under the X11 driver (skipped elsewhere),
// read with the caret as it is (never hidden for the reading): over three of the platform's
// caret blinks the bar shows one picture, again after a switch of the skin and a full repaint of
// the form, and that picture is what a full repaint shows. The platform's focus caret over the
// thumb blinks as a black-and-white checker; the captures that differ are kept with
// MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/skin/controls/screen_every_control_form.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;
using namespace controls_test;

namespace {

class ScreenFocusedScrollBar : public ScreenEveryControlForm {
 protected:
  void SetUp() override {
    ScreenEveryControlForm::SetUp();
    if (IsSkipped()) return;
    // The program's skin twice under two names, to switch between.
    for (const char* name : {"First", "Second"})
      std::filesystem::copy(MERGEON_INTERNAL_SKIN_FOLDER, temp.UnixFile(name));
    ShowFormUnderSkin("First");
  }

  // The most pixels of the window's place on the display that differ from a first reading, over
  // three blinks of the platform's caret; the first differing reading ends the watch.
  static int ChangesOverCaretBlinks(HWND wnd, const std::string& name) {
    screen_test::WaitUntilDrawnOnDisplay();
    const screen_test::Capture first = screen_test::CaptureDisplayWindow(wnd);
    screen_test::Capture differing;
    int changed = 0;
    screen_test::PumpUntil(
        [&] {
          GdiFlush();
          screen_test::Capture now = screen_test::CaptureDisplayWindow(wnd);
          changed = screen_test::DifferingPixels(first, now);
          if (changed) differing = std::move(now);
          return changed != 0;
        },
        3 * int(GetCaretBlinkTime()));
    if (changed) {
      screen_test::SaveCapture(first, name + "-first");
      screen_test::SaveCapture(differing, name + "-later");
    }
    return changed;
  }

};

TEST_F(ScreenFocusedScrollBar, ShowsOnePictureOverTheCaretsBlinksBeforeAndAfterASkinSwitch) {
  for (const char* name : {"HorzBar", "VertBar"}) {
    SCOPED_TRACE(name);
    auto* bar = dynamic_cast<vcl::TScrollBar*>(form->FindComponent(name));
    ASSERT_NE(bar, nullptr);
    HWND wnd = bar->Handle();
    RECT place{};
    GetWindowRect(wnd, &place);
    screen_test::ClickAt(POINT{(place.left + place.right) / 2, (place.top + place.bottom) / 2}, 100, 100);
    screen_test::MovePointerAway();
    ASSERT_EQ(GetFocus(), wnd) << "the click gave the bar no focus";
    EXPECT_EQ(ChangesOverCaretBlinks(wnd, std::string("focused-") + name), 0);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("focused-") + name), 0);

    manager->SetSkinName(manager->SkinName() == "First" ? "Second" : "First");
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    ASSERT_EQ(GetFocus(), wnd);
    EXPECT_EQ(ChangesOverCaretBlinks(wnd, std::string("switched-") + name), 0);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("switched-") + name), 0);
  }
}

}  // namespace
