// The overlay's mode chosen by the pointer on the skinned radio buttons of the main form, as the
// X display shows it under the X11 driver (skipped elsewhere): a button's focus, check and hover
// changes are painted once the input is handled, so after each click, slow or quick, the form
// shows exactly what a full repaint shows, the clicked button checked.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/app/main_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace app_test;

namespace {

class ScreenOverlayMode : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    screen_test::MovePointerAway();
    MainFormTest::SetUp();
  }
  void TearDown() override {
    screen_test::MovePointerAway();
    MainFormTest::TearDown();
  }

  // A radio button is clicked on its circle, at its left.
  POINT ModeButton(int index) {
    RECT r{};
    GetWindowRect(form->OverlayImageMode->Buttons(index)->Handle(), &r);
    return {r.left + 7, (r.top + r.bottom) / 2};
  }

  // The program's loop, with the idle step that tells controls the mouse came or went, until
  // `done` holds (bounded) or, without one, for the milliseconds given.
  bool RunLoop(int milliseconds, const std::function<bool()>& done = {}) {
    return screen_test::PumpUntil(
        [&] {
          vcl::Application->DoMouseIdle();
          return done && done();
        },
        milliseconds);
  }
};

}  // namespace

TEST_F(ScreenOverlayMode, EachClickOnAModeShowsWhatAFullRepaintShows) {
  const auto base = MakePicture(600, 450, [](int x, int y) { return uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8; });
  const auto overlay = MakePicture(150, 100, [](int x, int y) { return uint32_t((x * y) % 256) << 8 | uint32_t(x % 256); });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  OpenPalettes();
  RunLoop(300);

  // Slow clicks rest the pointer on the button first; quick ones press at once where the pointer
  // lands, and the next comes before the program was idle; the same button twice changes nothing.
  struct Step {
    const char* name;
    int mode;
    int hoverMs;
  } const steps[] = {
      {"overlay-mode-tile-slow", 1, 300},   {"overlay-mode-stretch-slow", 0, 300},
      {"overlay-mode-tile-quick", 1, 0},    {"overlay-mode-stretch-quick", 0, 0},
      {"overlay-mode-stretch-again", 0, 0}, {"overlay-mode-tile-after-quick", 1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const POINT at = ModeButton(step.mode);
    SetCursorPos(at.x, at.y);
    if (step.hoverMs) RunLoop(step.hoverMs);
    screen_test::PressAndReleaseLeft();
    if (step.hoverMs == 0) {
      // The next click comes before the program was idle.
      RunLoop(20);
      continue;
    }
    EXPECT_TRUE(RunLoop(5000, [&] { return form->OverlayImageMode->ItemIndex() == step.mode; }));
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), step.name), 0);
  }
  // After the quick run the pointer rests on the last button clicked, then leaves.
  EXPECT_TRUE(RunLoop(5000, [&] { return form->OverlayImageMode->ItemIndex() == 1; }));
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "overlay-mode-after-quick-clicks"), 0);
  screen_test::MovePointerAway();
  RunLoop(300);
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "overlay-mode-pointer-gone"), 0);
}
