// A drag whose cursor lies past the image scrolls the view by the overshoot once per move and
// again on the drag timer's ticks while the cursor stays there, the main thread answering
// between them; the release ends the scrolling. At a high zoom a tall picture is tens of
// thousands of pixels high: scrolling on to its edge within one move painted the view once for
// every overshoot's height of it.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/imaging/view/mouse_fixture.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using view_fixture::MouseView;
using view_fixture::Pump;

namespace {

class DragAutoScroll : public MouseView {
 protected:
  // A 40 x 900 picture at 3200 % (1280 x 28800 zoomed) in the 200 x 150 client, shown far from
  // its edges.
  void ShowTallPictureZoomed(int32_t mode) {
    MakeMouseView(40, 900);
    view->SetZoom(3200);
    view->SetViewXY(500, 14000);
    Settle();
    view->SetMouseInteract(mode);
  }

  // The cursor put on a client point, the platform's own move message for it dropped: the
  // message the test sends stands for it.
  void PutCursor(POINT client) {
    ClientToScreen(view->Handle(), &client);
    SetCursorPos(client.x, client.y);
    MSG pending;
    while (PeekMessageW(&pending, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
  }

  // Runs the message loop for about `ms` milliseconds, as a user's idle wait would.
  static void PumpFor(uint32_t ms) {
    const uint32_t until = GetTickCount() + ms;
    while (int32_t(GetTickCount() - until) < 0) {
      Pump();
      Sleep(5);
    }
  }
};

}  // namespace

TEST_F(DragAutoScroll, AMovePastTheImageScrollsByTheOvershootAndTheTimerGoesOnUntilTheRelease) {
  struct Case {
    const char* name;
    int32_t mode;
    POINT outside;      // the cursor's client point past the image
    int32_t dx, dy;     // the scroll one move makes
  };
  const Case cases[] = {
      {"rectangle, above", miSelect, {100, -20}, 0, -20},
      {"rectangle, left", miSelect, {-30, 75}, -30, 0},
      {"ellipse, below and right", miSelectCircle, {215, 160}, 16, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowTallPictureZoomed(c.mode);
    const int32_t x0 = view->ViewX(), y0 = view->ViewY();
    Send(WM_LBUTTONDOWN, 100, 75, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 110, 80, MK_LBUTTON);
    ASSERT_EQ(x0, view->ViewX());
    ASSERT_EQ(y0, view->ViewY());
    // One move past the image: one scroll, not a run to the picture's edge.
    PutCursor(c.outside);
    SendMessageW(view->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.outside.x, c.outside.y));
    EXPECT_EQ(x0 + c.dx, view->ViewX());
    EXPECT_EQ(y0 + c.dy, view->ViewY());
    // The cursor held there: the drag timer goes on scrolling the same way.
    PumpFor(300);
    const int32_t xHeld = view->ViewX(), yHeld = view->ViewY();
    if (c.dx != 0) {
      EXPECT_EQ(c.dx < 0, xHeld < x0 + c.dx) << xHeld;
    }
    if (c.dy != 0) {
      EXPECT_EQ(c.dy < 0, yHeld < y0 + c.dy) << yHeld;
    }
    EXPECT_TRUE(view->Selected());
    // The release ends it.
    SendMessageW(view->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(c.outside.x, c.outside.y));
    const int32_t xReleased = view->ViewX(), yReleased = view->ViewY();
    PumpFor(200);
    EXPECT_EQ(xReleased, view->ViewX());
    EXPECT_EQ(yReleased, view->ViewY());
  }
}

// At the view's limit the timer stops on its own: the cursor past the top with the view at the
// top scrolls nothing and sends no moves.
TEST_F(DragAutoScroll, AtTheLimitNothingScrolls) {
  ShowTallPictureZoomed(miSelect);
  view->SetViewXY(500, 0);
  Settle();
  Send(WM_LBUTTONDOWN, 100, 75, MK_LBUTTON);
  PutCursor({100, -20});
  int32_t moves = 0;
  view->OnMouseMove = [&moves](vcl::TObject*, vcl::TShiftState, int, int) { ++moves; };
  SendMessageW(view->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, -20));
  EXPECT_EQ(0, view->ViewY());
  PumpFor(200);
  EXPECT_EQ(0, view->ViewY());
  EXPECT_EQ(1, moves);
  SendMessageW(view->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(100, -20));
}
