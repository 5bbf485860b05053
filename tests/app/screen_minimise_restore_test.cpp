// The program's maximised main form minimised by its title button and restored, as the task
// bar and the keys restore it: afterwards the display shows what a full repaint shows, the
// title buttons' glyphs in their normal look. It comes back maximised, and a form the program
// hid before the minimise stays hidden.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "skin/forms/skin_provider.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace app_test;

namespace {

class ScreenMainFormMinimise : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    MainFormTest::SetUp();
    // As the program makes it: the application's main form, whose minimise minimises the
    // application.
    DestroyForm();
    vcl::Application->CreateForm(form);
    form->Show();
    vcl::Application->ProcessMessages();
  }
  void TearDown() override {
    if (screen_test::OnScreen()) screen_test::MovePointerAway();
    MainFormTest::TearDown();
  }
};

TEST_F(ScreenMainFormMinimise, RestoredAfterAMinimiseShowsWhatARepaintShows) {
  struct Way {
    const char* name;
    std::function<void()> restore;
  } const ways[] = {
      {"main-form-restored-as-the-task-bar-does",
       [] { SendMessageA(vcl::Application->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0); }},
      {"main-form-restored-by-the-system-menu-keys",
       [] {
         SetForegroundWindow(vcl::Application->Handle());
         screen_test::RunStepsInTurn({[] { screen_test::TypeChord({VK_MENU, VK_SPACE}, 0); },
                                      [] { screen_test::TypeChord({'R'}, 0); }},
                                     300);
       }},
  };
  // Shown once, then hidden by the program: no restore shows it again.
  auto hidden = std::make_unique<vcl::TForm>(nullptr);
  hidden->SetBounds(40, 40, 200, 120);
  hidden->Show();
  hidden->Hide();
  ASSERT_EQ(GetWindow(hidden->Handle(), GW_OWNER), vcl::Application->Handle());
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    HWND wnd = form->Handle();
    form->SetWindowState(vcl::wsMaximized);
    SetForegroundWindow(wnd);
    screen_test::WaitUntilShownInFront(wnd);
    ASSERT_TRUE(IsZoomed(wnd));
    auto* provider = skin::TsSkinProvider::FromForm(form);
    ASSERT_NE(provider, nullptr);
    provider->LayoutTitleButtons();
    const RECT min = provider->ButtonMin.Rect;
    RECT window{};
    GetWindowRect(wnd, &window);
    screen_test::ClickAt({window.left + (min.left + min.right) / 2, window.top + (min.top + min.bottom) / 2}, 150, 0);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return IsIconic(vcl::Application->Handle()) != FALSE; }, 3000));
    screen_test::WaitUntilQueueHandled();
    way.restore();
    ASSERT_TRUE(screen_test::PumpUntil(
        [&] { return !IsIconic(vcl::Application->Handle()) && IsWindowVisible(wnd) && !IsIconic(wnd); }, 3000));
    EXPECT_TRUE(IsZoomed(wnd));
    EXPECT_EQ(form->WindowState(), vcl::wsMaximized);
    EXPECT_FALSE(IsWindowVisible(hidden->Handle()));
    screen_test::MovePointerAway();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, way.name), 0);
  }
}

}  // namespace
