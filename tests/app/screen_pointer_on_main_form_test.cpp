// The main form's skinned controls driven by the pointer, as the X display shows them under the
// X11 driver (skipped elsewhere): a control's press, focus, check, hover and thumb changes are
// painted once the input is handled, so after each click on an overlay mode, slow or quick, and
// during and after a drag of the opacity thumb, the form shows exactly what a full repaint
// shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "skin/controls/track_bar.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace app_test;

namespace {

class ScreenPointerOnMainForm : public MainFormTest {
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

  // A radio button is clicked on its circle, at its left.
  POINT ModeButton(int index) {
    RECT r{};
    GetWindowRect(form->OverlayImageMode->Buttons(index)->Handle(), &r);
    return {r.left + 7, (r.top + r.bottom) / 2};
  }
};

}  // namespace

TEST_F(ScreenPointerOnMainForm, EachClickOnAnOverlayModeShowsWhatAFullRepaintShows) {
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

TEST_F(ScreenPointerOnMainForm, DuringAndAfterAnOpacityDragTheFormShowsWhatAFullRepaintShows) {
  const auto base = MakePicture(500, 400, [](int x, int y) { return uint32_t(x % 256) << 16 | uint32_t(y % 256); });
  const auto overlay = MakePicture(500, 400, [](int x, int y) { return uint32_t((x + y) % 256) << 8; });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  OpenPalettes();
  RunLoop(300);

  skin::TsTrackBar* bar = form->OpacityBar;
  const vcl::TRect thumb = bar->ThumbRect();
  POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  ClientToScreen(bar->Handle(), &grip);
  SetCursorPos(grip.x, grip.y);
  EXPECT_TRUE(RunLoop(5000, [&] { return vcl::Application->MouseControl() == bar; }));
  const int start = bar->Position();
  screen_test::SendMouseInput(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(RunLoop(5000, [&] { return GetCapture() == bar->Handle(); }));
  // Moves of a few pixels at a time, as a hand drags, then one long one.
  int before = start;
  for (int step = 1; step <= 4; ++step) {
    SetCursorPos(grip.x - 6 * step, grip.y);
    EXPECT_TRUE(RunLoop(5000, [&] { return bar->Position() < before; })) << "step " << step;
    before = bar->Position();
  }
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "opacity-while-dragged"), 0);
  SetCursorPos(grip.x - 60, grip.y);
  EXPECT_TRUE(RunLoop(5000, [&] { return bar->Position() < before; }));
  screen_test::SendMouseInput(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(RunLoop(5000, [&] { return GetCapture() == nullptr; }));
  const int dropped = bar->Position();
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "opacity-after-the-drag"), 0);
  // The pointer leaves the bar: its hover look goes, the thumb stays.
  screen_test::MovePointerAway();
  RunLoop(300);
  EXPECT_EQ(bar->Position(), dropped);
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "opacity-pointer-gone"), 0);
}
