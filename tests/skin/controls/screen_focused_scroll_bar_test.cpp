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

#include "skin/controls/register_controls.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_notices.h"
#include "skin/forms/skin_provider.h"
#include "tests/skin/controls/every_control_form.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/filer.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;
using namespace controls_test;

namespace {

class ScreenFocusedScrollBar : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    screen_test::MovePointerAway();
    RegisterSkinnedControls();
    OnSkinNotice = [](const std::string&) {};
    vcl::Application->OnException = [](vcl::TObject*, vcl::Exception* e) {
      ADD_FAILURE() << "unhandled exception: " << e->Message();
    };
    // The program's skin twice under two names, to switch between.
    for (const char* name : {"First", "Second"})
      std::filesystem::copy(MERGEON_INTERNAL_SKIN_FOLDER, temp.UnixFile(name));
    manager.reset(vcl::New<TsSkinManager>(nullptr));
    manager->SetSkinDirectory(temp.Path());
    manager->SetSkinName("First");
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    ListTheFormsStandardClasses(manager.get());
    form.reset(new vcl::TForm(nullptr));
    vcl::TStringStream stream(kEveryControlForm);
    vcl::ReadComponent(&stream, form.get());
    auto* provider = vcl::New<TsSkinProvider>(form.get());
    provider->SkinData()->SetSkinManager(manager.get());
    provider->AdaptControls();
    form->SetLeft(40);
    form->SetTop(40);
    form->Show();
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilDisplayStill(form->Handle());
  }

  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    form.reset();
    manager.reset();
    OnSkinNotice = nullptr;
    vcl::Application->OnException = nullptr;
    screen_test::MovePointerAway();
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

  TestTempFolder temp;
  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<vcl::TForm> form;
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
