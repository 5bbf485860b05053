// The overlay's opacity dragged by the pointer on the skinned track bar of the main form, as the
// X display shows it under the X11 driver (skipped elsewhere): the thumb's press, moves and
// release are painted once the input is handled, so during the drag and after it the form shows
// exactly what a full repaint shows, the thumb where the pointer left it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "skin/controls/track_bar.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace app_test;

namespace {

class ScreenOpacityDrag : public MainFormTest {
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
};

}  // namespace

TEST_F(ScreenOpacityDrag, DuringAndAfterADragTheFormShowsWhatAFullRepaintShows) {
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
