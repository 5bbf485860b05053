// A skinned scroll box whose content is larger than itself, on the X display (skipped without the
// X11 driver): its scroll bars and the corner between them are the skin's from the first paint,
// after the pointer passed over a bar and left, and after a scroll, and the display shows what a
// full repaint shows. A full repaint of a box that paints no bars shows the same black as the
// screen, so the bars are also held against the skin's own look: the track's colour, never
// black, and a corner of the form's colour. Without a skin the platform's bars come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "skin/controls/scroll_box.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace skin;
using namespace controls_test;

namespace {

const char* const kBoxWithFarContent =
    "  object Box: TsScrollBox\n    Left = 20\n    Top = 20\n    Width = 200\n    Height = 150\n"
    "    object Far: TsPanel\n      Left = 300\n      Top = 250\n      Width = 40\n      Height = 40\n"
    "    end\n  end\n";

// How the display shows a screen rectangle against the skin: the share of its pixels in a
// colour, whether any is (nearly) black, and the share of those.
struct AreaLook {
  double share = 0;
  bool black = true;
  double blackShare = 1;
};

AreaLook LookOf(const RECT& area, uint32_t rgb) {
  const screen_test::Capture shot = screen_test::CaptureDisplay(area);
  AreaLook look;
  if (shot.Empty()) return look;
  look.share = shot.ShareOf(rgb, area);
  const auto blackPixels = std::count_if(shot.pixels.begin(), shot.pixels.end(), screen_test::NearlyBlack);
  look.black = blackPixels > 0;
  look.blackShare = double(blackPixels) / double(shot.pixels.size());
  return look;
}

// A section's colour as the display shows it.
uint32_t SectionColour(TsSkinManager* manager, const char* name) {
  const int index = manager->FindSectionIndex(name);
  return manager->IsSectionIndexValid(index) ? screen_test::Rgb(COLORREF(manager->Sections[size_t(index)].Color))
                                             : 0xFFFFFFFFu;
}

// The rooms of the bars and of the corner between them (screen coordinates): what the window's
// frame holds beside and below its client area, inside its border.
struct BarRooms {
  RECT vert{}, horz{}, corner{};
};

BarRooms RoomsOf(HWND wnd) {
  RECT window{}, client{};
  GetWindowRect(wnd, &window);
  GetClientRect(wnd, &client);
  MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  const int edge = client.left - window.left;
  BarRooms rooms;
  rooms.vert = RECT{client.right, client.top, window.right - edge, client.bottom};
  rooms.horz = RECT{client.left, client.bottom, client.right, window.bottom - edge};
  rooms.corner = RECT{client.right, client.bottom, window.right - edge, window.bottom - edge};
  return rooms;
}

class ScreenScrollBox : public SkinnedFormOnScreen {
 protected:
  TsScrollBox* ShowBox() {
    form = std::make_unique<FormFromText>(kBoxWithFarContent, true);
    auto* box = form->Find<TsScrollBox>("Box");
    SetForegroundWindow(form->form->Handle());
    screen_test::WaitUntilShownInFront(form->form->Handle());
    return box;
  }

  // The bars and the corner on the display, in the skin's look and as a full repaint shows them.
  // Their places are read from the window's frame: the room beside and below the client area.
  void ExpectSkinnedBars(TsScrollBox* box, const std::string& step) {
    SCOPED_TRACE(step);
    const BarRooms rooms = RoomsOf(box->Handle());
    const RECT &vert = rooms.vert, &horz = rooms.horz, &corner = rooms.corner;
    ASSERT_GT(vert.right - vert.left, 0);
    ASSERT_GT(horz.bottom - horz.top, 0);
    const uint32_t track = SectionColour(manager.get(), "SCROLLBAR1V");
    for (const RECT& bar : {vert, horz}) {
      const AreaLook look = LookOf(bar, track);
      EXPECT_FALSE(look.black) << "a bar shows black";
      // The track, between the arrows and the thumb's border, is the bar section's colour.
      EXPECT_GT(look.share, 0.25) << "a bar is not the skin's";
    }
    // The corner shows the form behind the box: its colour, as beside the box.
    RECT window{};
    GetWindowRect(box->Handle(), &window);
    const RECT beside{window.right + 5, corner.top, window.right + 6, corner.top + 1};
    const uint32_t formColour = screen_test::CaptureDisplay(beside).At(beside.left, beside.top);
    const AreaLook cornerLook = LookOf(corner, formColour);
    EXPECT_FALSE(cornerLook.black) << "the corner shows black";
    EXPECT_EQ(cornerLook.share, 1.0) << "the corner is not the form's colour";
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(box->Handle(), "scroll-box-" + step), 0);
  }
};

}  // namespace

TEST_F(ScreenScrollBox, ShowsTheSkinsBarsAndCornerFromItsFirstPaint) {
  TsScrollBox* box = ShowBox();
  ASSERT_TRUE(box);
  ExpectSkinnedBars(box, "first-show");
  const RECT vert = RoomsOf(box->Handle()).vert;
  // The pointer rests on the vertical bar's track, then leaves.
  // Each rest a span of time, as a user's: a skinned bar's hot face comes and goes by its timer.
  SetCursorPos((vert.left + vert.right) / 2, (vert.top + vert.bottom) / 2 + 20);
  screen_test::Pump(400);
  screen_test::MovePointerAway();
  screen_test::Pump(400);
  ExpectSkinnedBars(box, "hovered-and-left");
  // A click on the down arrow scrolls the box by a line.
  const int before = box->VertScrollBar()->Position();
  screen_test::ClickAt({(vert.left + vert.right) / 2, vert.bottom - 5}, 100, 300);
  screen_test::MovePointerAway();
  screen_test::WaitUntilQueueHandled();
  EXPECT_GT(box->VertScrollBar()->Position(), before);
  ExpectSkinnedBars(box, "scrolled");
}

TEST_F(ScreenScrollBox, WithoutTheSkinThePlatformsBarsComeBack) {
  TsScrollBox* box = ShowBox();
  ASSERT_TRUE(box);
  ASSERT_NE(box->ScrollAdapter(), nullptr);
  manager->SetActive(false);
  screen_test::WaitUntilQueueHandled();
  EXPECT_EQ(box->ScrollAdapter(), nullptr);
  // The platform lays out and draws its own bars, in its own look.
  const BarRooms rooms = RoomsOf(box->Handle());
  ASSERT_GE(rooms.vert.right - rooms.vert.left, GetSystemMetrics(SM_CXVSCROLL));
  const AreaLook look = LookOf(rooms.vert, SectionColour(manager.get(), "SCROLLBAR1V"));
  // The platform's arrows are black, and at a raised dpi their edges are too: only a room left
  // unpainted is black through and through.
  EXPECT_LT(look.blackShare, 0.1) << "the bar's room shows black";
  EXPECT_LT(look.share, 0.05) << "the skin's bar outlived the skin";
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(box->Handle(), "scroll-box-unskinned"), 0);
}
