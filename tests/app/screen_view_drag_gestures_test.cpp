// The program's view dragged by the hand as users really drag it, on the display (xdotool):
// released outside the window, with the other button pressed during the drag, with the wheel
// turned or Escape given while the button is held, or the wheel turned with the button held
// still (no click then at the release). After each gesture the picture point taken
// at the press lies under the pointer where the drag went (the view follows the hand at the zoom
// it shows), the zoom is what the hand asked, the view holds no capture, and the window shows
// what a full repaint shows. Under the X11 driver (skipped elsewhere).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/app/main_form_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace app_test;

namespace {

class ScreenViewDragGestures : public ScreenMainFormTest {
 protected:
  void TearDown() override {
    if (screen_test::OnScreen()) {
      display_input::ReleaseButton(1);
      display_input::ReleaseButton(3);
    }
    ScreenMainFormTest::TearDown();
  }

  // A screen point of the view, from the middle by (dx, dy).
  POINT ViewPoint(int dx, int dy) {
    RECT place{};
    GetWindowRect(form->ImageView1->Handle(), &place);
    return POINT{(place.left + place.right) / 2 + dx, (place.top + place.bottom) / 2 + dy};
  }
  // The picture's point under a screen point.
  POINT PicturePointAt(POINT screen) {
    ScreenToClient(form->ImageView1->Handle(), &screen);
    return POINT{form->ImageView1->ClientToBitmapX(screen.x), form->ImageView1->ClientToBitmapY(screen.y)};
  }
  // The pointer moves there in a few steps, each handled, as a hand drags.
  void DragTo(POINT from, POINT to) {
    for (int step = 1; step <= 4; ++step) {
      display_input::MovePointerTo(POINT{from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
      screen_test::WaitUntilQueueHandled();
    }
  }
};

}  // namespace

// Each gesture starts at full size from the same place, presses the left button in the view's
// middle and drags; what it does between the press and the release, and where it releases, is its
// own. The picture point under the press stays under the pointer as far as the view can scroll.
TEST_F(ScreenViewDragGestures, TheViewFollowsTheHandAndLetsGoWhateverTheGestureDoesOnTheWay) {
  const auto base = MakePicture(2400, 1800, [](int x, int y) {
    return 0xFF000000u | uint32_t(x * 7 % 256) << 16 | uint32_t(y * 5 % 256) << 8 | uint32_t((x ^ y) % 256);
  });
  LoadWithoutDialog(&app::TForm1::LoadBase, PictureFile("base.bmp", *base));
  struct Gesture {
    const char* name;
    bool wheel;  // the gesture turns the wheel, which zooms; any other keeps full size
    // Between the press at `press` and the release; returns where the pointer lies at the release.
    // A gesture that zooms takes anew the picture point under the pointer, which the drag then
    // carries (the wheel's zoom keeps it under the pointer only to its own rounding).
    std::function<POINT(POINT press, POINT& taken)> between;
  } const gestures[] = {
      {"released-inside", false, [&](POINT press, POINT&) {
         const POINT to{press.x - 120, press.y - 80};
         DragTo(press, to);
         return to;
       }},
      {"released-outside-the-window", false, [&](POINT press, POINT&) {
         RECT window{};
         GetWindowRect(form->Handle(), &window);
         // Left of and above the window, on the desktop: the view scrolls as far as it can.
         const POINT to{std::max(int(window.left) - 60, 5), std::max(int(window.top) - 60, 5)};
         DragTo(press, to);
         return to;
       }},
      {"right-button-pressed-and-released-during-the-drag", false, [&](POINT press, POINT&) {
         const POINT middle{press.x - 60, press.y - 40};
         DragTo(press, middle);
         display_input::PressButton(3);
         screen_test::WaitUntilQueueHandled();
         display_input::ReleaseButton(3);
         screen_test::WaitUntilQueueHandled();
         const POINT to{press.x - 140, press.y - 90};
         DragTo(middle, to);
         return to;
       }},
      {"escape-during-the-drag", false, [&](POINT press, POINT&) {
         const POINT middle{press.x - 60, press.y - 40};
         DragTo(press, middle);
         display_input::PressKey("Escape");
         screen_test::WaitUntilQueueHandled();
         const POINT to{press.x - 100, press.y - 70};
         DragTo(middle, to);
         return to;
       }},
      {"wheel-turned-during-the-drag", true, [&](POINT press, POINT& taken) {
         const POINT middle{press.x - 60, press.y - 40};
         DragTo(press, middle);
         const double before = form->ImageView1->Zoom();
         display_input::TurnWheel(2);
         screen_test::PumpUntil([&] { return form->ImageView1->Zoom() != before; }, 3000);
         screen_test::WaitUntilQueueHandled();
         taken = PicturePointAt(middle);
         const POINT to{press.x - 100, press.y - 70};
         DragTo(middle, to);
         return to;
       }},
      {"wheel-turned-with-the-button-held-still", true, [&](POINT press, POINT& taken) {
         // The press and the release at one place are no click once the wheel zoomed between
         // them: the release zooms no further.
         const double before = form->ImageView1->Zoom();
         display_input::TurnWheel(2);
         screen_test::PumpUntil([&] { return form->ImageView1->Zoom() != before; }, 3000);
         screen_test::WaitUntilQueueHandled();
         taken = PicturePointAt(press);
         return press;
       }},
  };
  screen_test::MovePointerAway();
  screen_test::WaitUntilDisplayStill(form->Handle());
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "drag-loaded"), 0);
  for (const Gesture& gesture : gestures) {
    SCOPED_TRACE(gesture.name);
    Click(form->Zoom100Btn);
    form->ImageView1->SetViewXY(600, 450);
    screen_test::WaitUntilQueueHandled();
    const POINT press = ViewPoint(0, 0);
    POINT taken = PicturePointAt(press);
    display_input::MovePointerTo(press);
    screen_test::WaitUntilQueueHandled();
    display_input::PressLeft();
    screen_test::WaitUntilQueueHandled();
    const POINT released = gesture.between(press, taken);
    const double zoomBeforeRelease = form->ImageView1->Zoom();
    const int viewXBeforeRelease = form->ImageView1->ViewX(), viewYBeforeRelease = form->ImageView1->ViewY();
    display_input::ReleaseLeft();
    screen_test::WaitUntilQueueHandled();
    // The release where the drag went keeps what the drag did: no jump, no zoom of its own.
    EXPECT_EQ(form->ImageView1->Zoom(), zoomBeforeRelease);
    EXPECT_EQ(form->ImageView1->Zoom() != 100.0, gesture.wheel);
    EXPECT_EQ(GetCapture(), HWND(nullptr)) << "the view kept the mouse";
    // Inside the view the picture point taken lies under the pointer; outside, the view went as
    // far as the drag's direction lets it.
    RECT viewPlace{};
    GetWindowRect(form->ImageView1->Handle(), &viewPlace);
    if (PtInRect(&viewPlace, released)) {
      const POINT under = PicturePointAt(released);
      EXPECT_LE(std::abs(under.x - taken.x), 2) << "taken at " << taken.x << ", under the pointer " << under.x;
      EXPECT_LE(std::abs(under.y - taken.y), 2) << "taken at " << taken.y << ", under the pointer " << under.y;
      EXPECT_EQ(form->ImageView1->ViewX(), viewXBeforeRelease);
      EXPECT_EQ(form->ImageView1->ViewY(), viewYBeforeRelease);
    } else {
      int maxX = 0, maxY = 0;
      form->ImageView1->GetMaxViewXY(maxX, maxY);
      EXPECT_EQ(form->ImageView1->ViewX(), std::min(maxX, 600 + (press.x - released.x)));
      EXPECT_EQ(form->ImageView1->ViewY(), std::min(maxY, 450 + (press.y - released.y)));
    }
    screen_test::MovePointerAway();
    screen_test::WaitUntilDisplayStill(form->Handle());
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("drag-") + gesture.name), 0);
  }
}
