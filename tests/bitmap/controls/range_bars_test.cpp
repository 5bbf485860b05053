// The arrow and range bars on real windows: geometry of buttons, track, handle and zones, the
// position model, the repeat timer (ticked by the test, and once by the real timer), paging,
// dragging, the wheel, hover tracking, drawing and form data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bitmap/controls/range_bars.h"
#include "tests/bitmap/controls/controls_fixture.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/controls/timer.h"

// After the platform's headers, which it needs.
#include <vsstyle.h>

using namespace bitmap;
using namespace controls_fixture;

namespace {

// A range bar whose timer the test ticks itself.
class TProbeBar : public TCustomRangeBar {
 public:
  using TCustomRangeBar::TCustomRangeBar;
  using TCustomRangeBar::CanScroll;
  using TCustomRangeBar::GetHandleRect;
  using TArrowBar::RepeatTimer;
  void Tick() { TimerTick(); }
  // The zones as a press and the pointer would leave them, without moving anything.
  void ShowZones(TBarZone pressed, TBarZone hover) {
    // Sets only the two zone fields, so the next paint shows these states while position and timer
    // stay as they were. A caller that sets them resets them to zoneNone afterwards, as
    // DrawsTheThemePartsOfItsState does.
    pressedZone_ = pressed;
    hoverZone_ = hover;
  }
};

// Builds bars on the fixture's shown form and drives them with synchronous window messages, so
// each handler, with its first step and its events, has finished when a helper returns.
class RangeBarTest : public ControlsTest {
 protected:
  // Kind and border are set before the bounds, so the client area and button size are worked out
  // from both. Pump lets the new window handle its pending messages before the bar is used.
  TProbeBar* NewBar(int w, int h, vcl::TBorderStyle border = vcl::bsNone, TScrollBarKind kind = vcl::sbHorizontal) {
    if (!form) ShownForm();
    // Owned and parented by the form; nothing here frees the bar, so it lives as long as the form
    // unless a test deletes it.
    auto* bar = new TProbeBar(form.get());
    bar->SetParent(form.get());
    bar->SetKind(kind);
    bar->SetBorderStyle(border);
    bar->SetBounds(10, 10, w, h);
    Pump();
    return bar;
  }
  // A bar 100 x 16 without border: buttons 16 long, a 68-pixel track from 16 to 84.
  TProbeBar* StandardBar(int range, int window, float position = 0) {
    // Range and window come before the position because the position is clamped to range − window:
    // with range 1000 and window 100, a position of 2000 becomes 900.
    TProbeBar* bar = NewBar(100, 16);
    bar->SetParams(range, window);
    bar->SetPosition(position);
    return bar;
  }
  // MK_LBUTTON marks the left button as held while the press is handled.
  static void Press(TArrowBar* bar, int x, int y) {
    SendMessageA(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  }
  static void Release(TArrowBar* bar, int x, int y) { SendMessageA(bar->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  static void Move(TArrowBar* bar, int x, int y, WPARAM keys = 0) {
    SendMessageA(bar->Handle(), WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
  }
  // Puts the pointer on a client point of the bar (paging reads where the pointer is).
  static void PointAt(TArrowBar* bar, int x, int y) {
    // Paging reads the pointer's actual screen position rather than the message's coordinates, so
    // the system cursor itself is moved, after turning client coordinates into screen ones.
    POINT p{x, y};
    ClientToScreen(bar->Handle(), &p);
    SetCursorPos(p.x, p.y);
  }
};

// One row of the geometry table: size, border, kind and three look settings go in; expected client
// size, effective button size and track rectangle come out. A buttonSizeProperty of 0 leaves the
// size to the bar, which the rows show as the bar's thickness, at most 32 and at most half the
// length.
struct GeometryCase {
  const char* name;
  int w, h;
  vcl::TBorderStyle border;
  TScrollBarKind kind;
  int buttonSizeProperty;
  bool showArrows;
  TRBStyle style;
  int clientW, clientH, buttonSize;
  RECT track;
};

class BarGeometry : public RangeBarTest, public ::testing::WithParamInterface<GeometryCase> {};

// Button size, arrows and style are applied after the bar exists, so the layout must follow
// changes made after creation.
TEST_P(BarGeometry, ButtonsAndTrack) {
  const GeometryCase& c = GetParam();
  TProbeBar* bar = NewBar(c.w, c.h, c.border, c.kind);
  bar->SetButtonSize(c.buttonSizeProperty);
  bar->SetShowArrows(c.showArrows);
  bar->SetStyle(c.style);
  EXPECT_EQ(bar->ClientWidth(), c.clientW);
  EXPECT_EQ(bar->ClientHeight(), c.clientH);
  EXPECT_EQ(bar->GetButtonSize(), c.buttonSize);
  // The track runs between the buttons: in NoBorder from 16 to 100 − 16 = 84. It is empty, with
  // left equal to right, when two 10-pixel buttons take all 20 pixels.
  const RECT track = bar->GetTrackRect();
  EXPECT_EQ(track.left, c.track.left);
  EXPECT_EQ(track.top, c.track.top);
  EXPECT_EQ(track.right, c.track.right);
  EXPECT_EQ(track.bottom, c.track.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BarGeometry,
    ::testing::Values(
        GeometryCase{"NoBorder", 100, 16, vcl::bsNone, vcl::sbHorizontal, 0, true, rbsDefault, 100, 16, 16, {16, 0, 84, 16}},
        GeometryCase{"SingleBorder", 100, 16, vcl::bsSingle, vcl::sbHorizontal, 0, true, rbsDefault, 98, 14, 14, {14, 0, 84, 14}},
        GeometryCase{"ShortBarHalvesTheLength", 20, 16, vcl::bsNone, vcl::sbHorizontal, 0, true, rbsDefault, 20, 16, 10, {10, 0, 10, 16}},
        GeometryCase{"ThickBarButtonsAtMost32", 200, 40, vcl::bsNone, vcl::sbHorizontal, 0, true, rbsDefault, 200, 40, 32, {32, 0, 168, 40}},
        GeometryCase{"OwnButtonSize", 100, 16, vcl::bsNone, vcl::sbHorizontal, 40, true, rbsDefault, 100, 16, 40, {40, 0, 60, 16}},
        GeometryCase{"OwnButtonSizeTooLong", 100, 16, vcl::bsNone, vcl::sbHorizontal, 60, true, rbsDefault, 100, 16, 50, {50, 0, 50, 16}},
        GeometryCase{"FlatLookOnePixelShorter", 100, 16, vcl::bsNone, vcl::sbHorizontal, 0, true, rbsMac, 100, 16, 15, {15, 0, 85, 16}},
        GeometryCase{"NoArrows", 100, 16, vcl::bsNone, vcl::sbHorizontal, 0, false, rbsDefault, 100, 16, 0, {0, 0, 100, 16}},
        GeometryCase{"TinyButtonsBecomeNone", 3, 16, vcl::bsNone, vcl::sbHorizontal, 0, true, rbsDefault, 3, 16, 0, {0, 0, 3, 16}},
        GeometryCase{"Vertical", 16, 100, vcl::bsNone, vcl::sbVertical, 0, true, rbsDefault, 16, 100, 16, {0, 16, 16, 84}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RangeBarTest, HandleIsNeverShorterThan17Pixels) {
  struct Case {
    int window;
    float position;
    RECT handle;
  };
  // Range 1000 on a 68-pixel track: window 100 gives Round(6.8) = 7, so 17 pixels moving over
  // 51; window 500 gives 34 pixels placed by the plain ratio.
  for (Case c : {Case{100, 0, {16, 0, 33, 16}}, Case{100, 900, {67, 0, 84, 16}}, Case{100, 450, {42, 0, 59, 16}},
                 Case{500, 0, {16, 0, 50, 16}}, Case{500, 250, {33, 0, 67, 16}}, Case{1000, 0, {16, 0, 84, 16}}}) {
    // Window 100 keeps the handle at 17 pixels moving over 68 − 17 = 51 for positions 0..900.
    // Position 450 gives 51 · 450 / 900 = 25.5, rounded to 26, so left is 16 + 26 = 42 and right
    // is 59.
    TProbeBar* bar = StandardBar(1000, c.window, c.position);
    const RECT h = bar->GetHandleRect();
    EXPECT_EQ(h.left, c.handle.left) << c.window << " " << c.position;
    EXPECT_EQ(h.right, c.handle.right) << c.window << " " << c.position;
    EXPECT_EQ(h.top, 0);
    EXPECT_EQ(h.bottom, 16);
  }
  // No room for a handle at all.
  TProbeBar* shortBar = NewBar(20, 16);
  // A 20-pixel bar leaves an empty track between its 10-pixel buttons, so even the minimum handle
  // has no place and the rectangle is empty.
  shortBar->SetParams(1000, 10);
  const RECT none = shortBar->GetHandleRect();
  EXPECT_TRUE(IsRectEmpty(&none));
}

TEST_F(RangeBarTest, ZonesAlongTheBar) {
  // Window 500 of 1000 gives a 34-pixel handle; position 250 puts its left edge at 16 + 68 · 250 /
  // 1000 = 33.
  TProbeBar* bar = StandardBar(1000, 500, 250);  // handle 33 .. 67
  struct Case {
    int x, y;
    TBarZone zone;
  };
  // Each zone includes its left edge and excludes its right: x = 33 is already the handle and x =
  // 67 the track after it. y = 16 is one below the last row of a 16-pixel bar.
  for (Case c : {Case{0, 8, zoneFirstButton}, Case{15, 8, zoneFirstButton}, Case{16, 8, zoneTrackBefore},
                 Case{32, 8, zoneTrackBefore}, Case{33, 8, zoneHandle}, Case{66, 8, zoneHandle},
                 Case{67, 8, zoneTrackAfter}, Case{83, 8, zoneTrackAfter}, Case{84, 8, zoneLastButton},
                 Case{99, 15, zoneLastButton}, Case{50, 16, zoneNone}, Case{-1, 8, zoneNone}})
    EXPECT_EQ(bar->GetZone(c.x, c.y), c.zone) << c.x << "," << c.y;
  // Without arrows the outermost pixel lines belong to no zone.
  bar->SetShowArrows(false);
  EXPECT_EQ(bar->GetZone(0, 8), zoneNone);
  EXPECT_EQ(bar->GetZone(99, 8), zoneNone);
  // x = 1 is the first pixel that still counts; it belongs to the track before the handle.
  EXPECT_EQ(bar->GetZone(1, 8), zoneTrackBefore);
  // The zone rectangles split the track at the handle.
  bar->SetShowArrows(true);
  // The two track rectangles end and start exactly at the handle's edges, 33 and 67, with the
  // buttons' edges 16 and 84 on the outside.
  const RECT before = bar->GetZoneRect(zoneTrackBefore), after = bar->GetZoneRect(zoneTrackAfter);
  EXPECT_EQ(before.left, 16);
  EXPECT_EQ(before.right, 33);
  EXPECT_EQ(after.left, 67);
  EXPECT_EQ(after.right, 84);
}

TEST_F(RangeBarTest, PositionStaysInsideTheRange) {
  TProbeBar* bar = StandardBar(1000, 100);
  std::vector<float> changes;
  // Records the position seen at each OnChange, showing both which calls raise the event and the
  // value it sees.
  bar->OnChange = [&](vcl::TObject*) { changes.push_back(bar->Position()); };
  // The position is already 0, so clamping −5 to 0 is no change and raises no event; the first
  // recorded value is the 900 from the next call.
  bar->SetPosition(-5);
  EXPECT_EQ(bar->Position(), 0);
  bar->SetPosition(2000);
  EXPECT_EQ(bar->Position(), 900);
  // Positions are floats and keep their fractions.
  bar->SetPosition(450.5f);
  EXPECT_EQ(bar->Position(), 450.5f);
  // The same value again raises no event, which the list of exactly two entries checks.
  bar->SetPosition(450.5f);
  EXPECT_EQ(changes, (std::vector<float>{900, 450.5f}));
  bar->SetPosition(std::nanf(""));  // not a number: the start
  EXPECT_EQ(bar->Position(), 0);
  // A window at least as large as the range pins the position at 0.
  bar->SetParams(100, 300);
  EXPECT_EQ(bar->Position(), 0);
  // A negative range and a negative window are both stored as 0.
  bar->SetParams(-10, -10);
  EXPECT_EQ(bar->Range(), 0);
  EXPECT_EQ(bar->Window(), 0);
}

TEST_F(RangeBarTest, NothingToScrollMeansNoPressAndNoHandle) {
  // Range 50 is smaller than window 100, so there is nothing to scroll.
  TProbeBar* bar = StandardBar(50, 100);
  EXPECT_FALSE(bar->CanScroll());
  int changes = 0;
  bar->OnChange = [&](vcl::TObject*) { ++changes; };
  // x = 90 lies on the last button. The press is ignored entirely: no pressed zone, no repeat
  // timer, and no event after the release.
  Press(bar, 90, 8);
  EXPECT_EQ(bar->PressedZone(), zoneNone);
  EXPECT_FALSE(bar->RepeatTimer()->Enabled());
  Release(bar, 90, 8);
  EXPECT_EQ(changes, 0);
  // Drawn with disabled arrows and no handle: the track is one pattern end to end.
  auto shown = CaptureClient(bar);
  EXPECT_EQ(shown->GetPixelSafe(30, 8), shown->GetPixelSafe(32, 8));
  EXPECT_EQ(shown->GetPixelSafe(50, 8), shown->GetPixelSafe(70, 8));
}

TEST_F(RangeBarTest, HeldButtonStepsAtOnceThenAfterTheDelayThenEveryInterval) {
  // With the step of 8 that the wheel also shows in ChangesByCodeAreNotTheUsers, position 20 goes
  // to 12, 4, then 0, the last step cut short by the lower bound.
  TProbeBar* bar = StandardBar(1000, 100, 20);
  std::vector<std::string> reports;
  bar->OnChange = [&](vcl::TObject*) { reports.push_back("change " + std::to_string(int(bar->Position()))); };
  // Each step raises OnChange and then OnUserChange, in that order, as the report list shows.
  bar->OnUserChange = [&](vcl::TObject*) { reports.push_back("user"); };
  Press(bar, 5, 8);
  vcl::TTimer* timer = bar->RepeatTimer();
  EXPECT_EQ(bar->PressedZone(), zoneFirstButton);
  EXPECT_EQ(bar->Position(), 12);  // one step at once
  // The press arms the timer at 600 ms to wait before repeating.
  EXPECT_EQ(bar->TimerMode(), tmWaitForRepeat);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 600u);
  bar->Tick();  // 600 ms later: repeating starts, at 100 ms
  EXPECT_EQ(bar->TimerMode(), tmRepeating);
  EXPECT_EQ(timer->Interval(), 100u);
  EXPECT_EQ(bar->Position(), 4);
  bar->Tick();
  EXPECT_EQ(bar->Position(), 0);
  bar->Tick();  // nothing left to move: the repeat stops and hovering begins
  EXPECT_EQ(bar->TimerMode(), tmHovering);
  // The timer stays enabled with a 150 ms interval, now tracking the hover instead of repeating.
  EXPECT_EQ(timer->Interval(), 150u);
  Release(bar, 5, 8);
  EXPECT_EQ(bar->PressedZone(), zoneNone);
  // There are three steps, each a change followed by a user event. The tick that found nothing to
  // move added neither.
  EXPECT_EQ(reports, (std::vector<std::string>{"change 12", "user", "change 4", "user", "change 0", "user"}));
}

TEST_F(RangeBarTest, PressAtTheEndDoesNotStartRepeating) {
  // At position 0 there is nothing to step towards the first button, so the press skips the repeat
  // wait and goes straight to hovering.
  TProbeBar* bar = StandardBar(1000, 100, 0);
  Press(bar, 5, 8);
  EXPECT_EQ(bar->Position(), 0);
  EXPECT_EQ(bar->TimerMode(), tmHovering);
  EXPECT_EQ(bar->RepeatTimer()->Interval(), 150u);
  Release(bar, 5, 8);
}

TEST_F(RangeBarTest, RealTimerRepeatsUntilTheEnd) {
  // From 876, steps of 8 give 884, 892 and 900. 900 is the largest position, 1000 − 100, so
  // repeating stops there.
  TProbeBar* bar = StandardBar(1000, 100, 876);
  std::vector<int> positions;
  bar->OnUserChange = [&](vcl::TObject*) { positions.push_back(int(bar->Position())); };
  Press(bar, 95, 8);
  // Pumps messages while the real timer fires, first after its delay and then at its repeat
  // interval, until the repeat has ended. Both hovering and none count as ended; the second
  // argument bounds the wait.
  ASSERT_TRUE(PumpUntil([&] { return bar->TimerMode() == tmHovering || bar->TimerMode() == tmNone; }, 10000));
  Release(bar, 95, 8);
  EXPECT_EQ(positions, (std::vector<int>{884, 892, 900}));
}

TEST_F(RangeBarTest, PagingStopsWhereThePointerIs) {
  TProbeBar* bar = StandardBar(1000, 100, 0);  // handle 16 .. 33
  PointAt(bar, 60, 8);
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(bar->Handle(), &p);
  // If SetCursorPos cannot put the pointer on the requested point, paging would stop at the wrong
  // place, so the case is skipped.
  if (p.x != 60) GTEST_SKIP() << "the pointer cannot be placed on this display";
  Press(bar, 60, 8);
  // x = 60 lies after the handle at 16..33, so the press pages forward by one window of 100.
  EXPECT_EQ(bar->PressedZone(), zoneTrackAfter);
  EXPECT_EQ(bar->Position(), 100);  // a page at once: handle now at 16 + Round(51 * 100 / 900) = 22
  // The first tick ends the wait and pages to 200; the next three page to 300, 400 and 500.
  bar->Tick();
  bar->Tick();
  bar->Tick();
  bar->Tick();
  // 400 puts the handle at 39 .. 56, 500 at 44 .. 61, over the pointer: paging has stopped.
  EXPECT_EQ(bar->Position(), 500);
  // With the handle now under the pointer, further ticks leave the position at 500.
  bar->Tick();
  EXPECT_EQ(bar->Position(), 500);
  Release(bar, 60, 8);
}

TEST_F(RangeBarTest, DraggingTheHandle) {
  struct Case {
    int window;
    float start;
    int dx;
    float expected;
  };
  // A handle kept at 17 pixels maps the 51 free pixels onto the 900 free positions (rounded);
  // a larger one maps the track onto the range.
  for (Case c : {Case{100, 0, 10, 176}, Case{100, 0, -10, 0}, Case{500, 0, 10, 1000.0f * 10 / 68},
                 Case{500, 250, -10, 250 - 1000.0f * 10 / 68}}) {
    // Window 100: 10 pixels are 10 · 900 / 51 = 176.47 positions, rounded to 176, and −10 from 0
    // clamps to 0, no change. Window 500: 10 · 1000 / 68 ≈ 147.06, unrounded, so 250 − 147.06 =
    // 102.94.
    TProbeBar* bar = StandardBar(1000, c.window, c.start);
    int userChanges = 0;
    bar->OnUserChange = [&](vcl::TObject*) { ++userChanges; };
    const RECT handle = bar->GetHandleRect();
    // Five pixels into the handle, so the press lands on the handle and not on the track.
    const int x = handle.left + 5;
    Press(bar, x, 8);
    ASSERT_EQ(bar->PressedZone(), zoneHandle);
    EXPECT_EQ(bar->Position(), c.start);  // pressing the handle does not step
    // MK_LBUTTON in the keys makes this move a drag rather than a hover.
    Move(bar, x + c.dx, 8, MK_LBUTTON);
    EXPECT_FLOAT_EQ(bar->Position(), c.expected) << c.window << " " << c.dx;
    // A drag that leaves the position where it was, like the clamped −10 from 0, raises no
    // OnUserChange.
    EXPECT_EQ(userChanges, c.expected != c.start ? 1 : 0);
    Release(bar, x + c.dx, 8);
  }
}

// A bar freed by its change handlers in the middle of a press, a repeat or a drag: the step
// ends there, and the form goes on taking the mouse.
TEST_F(RangeBarTest, ABarFreedByItsChangeHandlersEndsTheStep) {
  // The three moments at which a change handler can run during mouse input.
  enum class Way { Press, Repeat, Drag };
  const struct {
    const char* name;
    Way way;
    bool userChange;
  } rows[] = {
      {"OnChange at the press of a button", Way::Press, false},
      {"OnUserChange at the press of a button", Way::Press, true},
      {"OnChange at a repeat", Way::Repeat, false},
      {"OnUserChange while the handle is dragged", Way::Drag, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TProbeBar* bar = StandardBar(1000, 100, 500);
    const int formControls = form->ControlCount();
    // The handle is kept because bar dangles once a handler deletes it; the later checks use only
    // the handle and the form.
    const HWND wnd = bar->Handle();
    int calls = 0;
    // The repeat row must not free the bar at the press's own step, so it is armed only just
    // before its Tick.
    bool armed = row.way != Way::Repeat;
    // Counts the armed calls and deletes the bar on the first; a handler called again after the
    // deletion would show up as calls above 1.
    auto freeBar = [&] {
      if (!armed || calls++ > 0) return;
      delete bar;
    };
    (row.userChange ? bar->OnUserChange : bar->OnChange) = [&](vcl::TObject*) { freeBar(); };
    if (row.way == Way::Drag) {
      const RECT handle = bar->GetHandleRect();
      const int x = handle.left + 5;
      Press(bar, x, 8);
      // Sent to the saved handle. The 10-pixel move drags the handle and raises the user change
      // that frees the bar.
      SendMessageA(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 10, 8));
    } else {
      // x = 5 lies on the first button; from position 500 the press steps at once and raises the
      // events.
      Press(bar, 5, 8);
      if (row.way == Way::Repeat) {
        armed = true;
        bar->Tick();
      }
    }
    // Lets messages posted during the step and the deletion be handled before the checks.
    Pump();
    EXPECT_EQ(calls, 1);
    // The deleted bar's window is gone, the form has one control fewer, and no window keeps the
    // mouse captured.
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(form->ControlCount(), formControls - 1);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(RangeBarTest, ChangesByCodeAreNotTheUsers) {
  TProbeBar* bar = StandardBar(1000, 100, 100);
  std::vector<std::string> reports;
  bar->OnChange = [&](vcl::TObject*) { reports.push_back("change"); };
  bar->OnUserChange = [&](vcl::TObject*) { reports.push_back("user"); };
  // Setting the position from code raises OnChange but not OnUserChange.
  bar->SetPosition(200);
  bar->SetParams(2000, 100);  // no event at all
  // The wheel: 120 per notch times Increment / 120.
  bar->Perform(vcl::CM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
  EXPECT_EQ(bar->Position(), 216);
  EXPECT_EQ(reports, (std::vector<std::string>{"change", "change"}));
}

TEST_F(RangeBarTest, CenteredBarKeepsItsCentre) {
  // Range 200, window 100, position 50 puts the window's centre at 50 + 100 / 2 = 100, half the
  // range.
  TProbeBar* bar = StandardBar(200, 100, 50);
  bar->SetCentered(true);
  // At range 400 the centre moves to 200, so the position becomes 200 − 100 / 2 = 150.
  bar->SetRange(400);
  EXPECT_EQ(bar->Position(), 150);  // the centre stays at half the range
  // A resize keeps it too: the window follows the bar's length.
  bar->SetParams(400, 0);
  const float centre = bar->Position() + bar->EffectiveWindow() / 2.0f;
  bar->SetBounds(10, 10, 200, 16);
  EXPECT_EQ(bar->EffectiveWindow(), 200);
  // The position moves by half the change in the window, so position + window / 2 stays the same.
  EXPECT_FLOAT_EQ(bar->Position() + 100, centre);
}

TEST_F(RangeBarTest, UncenteredBarFollowsItsLengthToo) {
  TProbeBar* bar = NewBar(100, 16);
  // Window 0 makes the effective window follow the bar's length: 100 pixels against range 150
  // leave 50 to scroll.
  bar->SetParams(150, 0);
  EXPECT_TRUE(bar->CanScroll());
  // At 200 pixels the effective window exceeds range 150, so nothing is left to scroll and the
  // position is pinned at 0.
  bar->SetBounds(10, 10, 200, 16);
  EXPECT_EQ(bar->EffectiveWindow(), 200);
  EXPECT_FALSE(bar->CanScroll());
  EXPECT_EQ(bar->Position(), 0);
}

TEST_F(RangeBarTest, HoverFollowsThePointerUntilItLeaves) {
  TProbeBar* bar = StandardBar(1000, 500, 250);
  // A move with no button held is tracked as hover: x = 40 lies on the handle at 33..67, and the
  // timer runs in hovering mode.
  Move(bar, 40, 8);
  EXPECT_EQ(bar->HoverZone(), zoneHandle);
  EXPECT_EQ(bar->TimerMode(), tmHovering);
  EXPECT_EQ(bar->RepeatTimer()->Interval(), 150u);
  Move(bar, 90, 8);
  EXPECT_EQ(bar->HoverZone(), zoneLastButton);
  // Leaving the bar clears the hover zone and turns the timer off.
  bar->Perform(vcl::CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(bar->HoverZone(), zoneNone);
  EXPECT_EQ(bar->TimerMode(), tmNone);
  EXPECT_FALSE(bar->RepeatTimer()->Enabled());
}

TEST_F(RangeBarTest, EveryLookCoversTheWholeBar) {
  struct Case {
    TRBStyle style;
    TRBBackgnd backgnd;
    int window;
    bool enabled;
  };
  // Window 2000 of range 1000 is the nothing-to-scroll case; the disabled row paints the flat look
  // after SetEnabled(false).
  for (Case c : {Case{rbsDefault, bgPattern, 100, true}, Case{rbsDefault, bgPattern, 2000, true},
                 Case{rbsMac, bgPattern, 100, true}, Case{rbsMac, bgSolid, 100, true}, Case{rbsMac, bgPattern, 100, false},
                 Case{rbsMac, bgSolid, 2000, true}}) {
    TProbeBar* bar = StandardBar(1000, c.window, 300);
    bar->SetStyle(c.style);
    bar->SetBackgnd(c.backgnd);
    bar->SetEnabled(c.enabled);
    TBitmap32 surface;
    surface.SetSize(100, 16);
    // A marker colour: any pixel that still holds it after painting was not covered.
    surface.FillColor(0xFF123456);
    // WM_PRINTCLIENT makes the bar paint its client area into the given device context instead of
    // onto the screen.
    SendMessageA(bar->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface.DC()), PRF_CLIENT);
    // Completes GDI's batched drawing before the pixels are read.
    GdiFlush();
    int untouched = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 100; ++x)
        if ((surface.GetPixelSafe(x, y) & 0xFFFFFF) == 0x123456) ++untouched;
    EXPECT_EQ(untouched, 0) << c.style << " " << c.backgnd << " " << c.window << " " << c.enabled;
  }
}

// Under the platform's visual style (the test prefix has one) the default look draws each
// element as a part of the "SCROLLBAR" theme class, in the state the element is in, and the bar
// shows exactly what the platform draws for those parts. The parts are listed in drawing order:
// the two arrows, the track before and after the handle, then the handle and its gripper.
struct ThemedBarCase {
  const char* name;
  TScrollBarKind kind;
  int window;  // of a range of 1000; 1000 leaves nothing to scroll
  // Forced through ShowZones before painting, giving pressed and hot states without real mouse
  // input.
  TBarZone pressed, hover;
  // Whether the handle's gripper is drawn; rows with false list no gripper part.
  bool grip;
  std::vector<std::pair<int, int>> parts;  // part and state
};

class ThemedBar : public RangeBarTest, public ::testing::WithParamInterface<ThemedBarCase> {};

TEST_P(ThemedBar, DrawsTheThemePartsOfItsState) {
  const ThemedBarCase& c = GetParam();
  // Fails rather than skips when themes are off, since every expected part comes from the theme.
  ASSERT_TRUE(UseThemes()) << "the test prefix has a visual style";
  const bool horizontal = c.kind == vcl::sbHorizontal;
  TProbeBar* bar = horizontal ? NewBar(100, 16) : NewBar(16, 100, vcl::bsNone, c.kind);
  bar->SetParams(1000, c.window);
  bar->SetPosition(250);
  bar->SetShowHandleGrip(c.grip);
  bar->ShowZones(c.pressed, c.hover);
  ThemeSpy spy;
  auto shown = PaintClientOver(bar, 0xFF123456);

  std::vector<ThemePart> expected;
  // The zone of each listed part, in drawing order. The handle appears twice because the gripper
  // is drawn in the handle's rectangle. Rows list 4, 5 or 6 parts, so a row without gripper or
  // handle stops early.
  const TBarZone order[] = {zoneFirstButton, zoneLastButton, zoneTrackBefore, zoneTrackAfter, zoneHandle, zoneHandle};
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const RECT r = bar->GetZoneRect(order[i]);
    expected.push_back(ThemePart{c.parts[i].first, c.parts[i].second, TRect{r.left, r.top, r.right, r.bottom}});
  }
  EXPECT_EQ(spy.parts, expected);
  // Draws only the expected parts over the same marker, giving the picture the bar must match
  // pixel for pixel in its colour channels.
  auto drawn = spy.Draw(expected, shown->Width(), shown->Height(), 0xFF123456);
  int differences = 0;
  for (int y = 0; y < shown->Height(); ++y)
    for (int x = 0; x < shown->Width(); ++x)
      if ((shown->GetPixelSafe(x, y) & 0xFFFFFF) != (drawn->GetPixelSafe(x, y) & 0xFFFFFF)) ++differences;
  EXPECT_EQ(differences, 0);
  // Clears the forced zones again after the comparison.
  bar->ShowZones(zoneNone, zoneNone);
}

// Each row differs from the at-rest row of its kind only in the zone named: first arrow 9 to 10,
// last arrow 5 to 7, handle 1 to 2 when hot and 1 to 3 when pressed, a pressed track 1 to 3. The
// nothing-to-scroll rows change both arrows and drop the handle.
INSTANTIATE_TEST_SUITE_P(
    RangeBars, ThemedBar,
    ::testing::Values(
        ThemedBarCase{"HorizontalAtRest", vcl::sbHorizontal, 500, zoneNone, zoneNone, true,
                      {{SBP_ARROWBTN, 9}, {SBP_ARROWBTN, 13}, {SBP_LOWERTRACKHORZ, 1}, {SBP_UPPERTRACKHORZ, 1},
                       {SBP_THUMBBTNHORZ, 1}, {SBP_GRIPPERHORZ, 0}}},
        ThemedBarCase{"VerticalAtRest", vcl::sbVertical, 500, zoneNone, zoneNone, true,
                      {{SBP_ARROWBTN, 1}, {SBP_ARROWBTN, 5}, {SBP_LOWERTRACKVERT, 1}, {SBP_UPPERTRACKVERT, 1},
                       {SBP_THUMBBTNVERT, 1}, {SBP_GRIPPERVERT, 0}}},
        ThemedBarCase{"HotFirstArrow", vcl::sbHorizontal, 500, zoneNone, zoneFirstButton, false,
                      {{SBP_ARROWBTN, 10}, {SBP_ARROWBTN, 13}, {SBP_LOWERTRACKHORZ, 1}, {SBP_UPPERTRACKHORZ, 1},
                       {SBP_THUMBBTNHORZ, 1}}},
        ThemedBarCase{"PressedLastArrow", vcl::sbVertical, 500, zoneLastButton, zoneNone, false,
                      {{SBP_ARROWBTN, 1}, {SBP_ARROWBTN, 7}, {SBP_LOWERTRACKVERT, 1}, {SBP_UPPERTRACKVERT, 1},
                       {SBP_THUMBBTNVERT, 1}}},
        ThemedBarCase{"HotHandle", vcl::sbHorizontal, 500, zoneNone, zoneHandle, true,
                      {{SBP_ARROWBTN, 9}, {SBP_ARROWBTN, 13}, {SBP_LOWERTRACKHORZ, 1}, {SBP_UPPERTRACKHORZ, 1},
                       {SBP_THUMBBTNHORZ, 2}, {SBP_GRIPPERHORZ, 0}}},
        ThemedBarCase{"PressedHandle", vcl::sbVertical, 500, zoneHandle, zoneHandle, true,
                      {{SBP_ARROWBTN, 1}, {SBP_ARROWBTN, 5}, {SBP_LOWERTRACKVERT, 1}, {SBP_UPPERTRACKVERT, 1},
                       {SBP_THUMBBTNVERT, 3}, {SBP_GRIPPERVERT, 0}}},
        // A track is pressed or normal; hovering over it changes nothing.
        ThemedBarCase{"PressedTrackBefore", vcl::sbHorizontal, 500, zoneTrackBefore, zoneTrackAfter, false,
                      {{SBP_ARROWBTN, 9}, {SBP_ARROWBTN, 13}, {SBP_LOWERTRACKHORZ, 3}, {SBP_UPPERTRACKHORZ, 1},
                       {SBP_THUMBBTNHORZ, 1}}},
        ThemedBarCase{"PressedTrackAfter", vcl::sbVertical, 500, zoneTrackAfter, zoneTrackBefore, false,
                      {{SBP_ARROWBTN, 1}, {SBP_ARROWBTN, 5}, {SBP_LOWERTRACKVERT, 1}, {SBP_UPPERTRACKVERT, 3},
                       {SBP_THUMBBTNVERT, 1}}},
        // Nothing to scroll: disabled arrows, the whole track, no handle.
        ThemedBarCase{"NothingToScroll", vcl::sbHorizontal, 1000, zoneNone, zoneNone, true,
                      {{SBP_ARROWBTN, 12}, {SBP_ARROWBTN, 16}, {SBP_LOWERTRACKHORZ, 1}, {SBP_UPPERTRACKHORZ, 1}}},
        ThemedBarCase{"NothingToScrollVertically", vcl::sbVertical, 1000, zoneNone, zoneNone, true,
                      {{SBP_ARROWBTN, 4}, {SBP_ARROWBTN, 8}, {SBP_LOWERTRACKVERT, 1}, {SBP_UPPERTRACKVERT, 1}}}),
    [](const ::testing::TestParamInfo<ThemedBarCase>& info) { return std::string(info.param.name); });

TEST_F(RangeBarTest, FlatHandleInItsColour) {
  // The flat look's track runs from 15 to 85, 70 pixels, and window 500 of 1000 makes the handle
  // half of that, 35 pixels.
  TProbeBar* bar = StandardBar(1000, 500, 0);
  bar->SetStyle(rbsMac);  // buttons 15 long: the handle is 15 .. 50
  bar->SetHandleColor(vcl::clRed);
  bar->SetShowHandleGrip(false);
  auto shown = CaptureClient(bar);
  // x = 30 is inside the handle, filled with the red handle colour; x = 15, its first column, is
  // in the window-frame colour.
  EXPECT_EQ(shown->GetPixelSafe(30, 8) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown->GetPixelSafe(15, 8) & 0xFFFFFF, ColorToColor32(vcl::clWindowFrame) & 0xFFFFFF);
}

TEST_F(RangeBarTest, SingleBorderIsDrawnOutsideTheClientArea) {
  TProbeBar* bar = NewBar(100, 16, vcl::bsSingle);
  RECT window{};
  GetWindowRect(bar->Handle(), &window);
  // The window keeps its full 100 pixels; the single border takes one pixel on each side, leaving
  // 98 for the client.
  EXPECT_EQ(window.right - window.left, 100);
  EXPECT_EQ(bar->ClientWidth(), 98);
  // Removing the border gives the client area its width back at once.
  bar->SetBorderStyle(vcl::bsNone);
  EXPECT_EQ(bar->ClientWidth(), 100);
}

TEST(RangeBarColours, AdjustAndMix) {
  // AdjustColor adds the amount to each channel and clamps to 0..255: 250 + 24 stops at 255, and
  // 10 − 24 stops at 0.
  EXPECT_EQ(AdjustColor(RGB(250, 10, 100), 24), vcl::TColor(RGB(255, 34, 124)));
  EXPECT_EQ(AdjustColor(RGB(250, 10, 100), -24), vcl::TColor(RGB(226, 0, 76)));
  // The expected values fit (first · w + second · (255 − w)) / 256 per channel, rounded down: 255
  // · 128 / 256 = 127, red 255 · 255 / 256 = 254, and white at w = 0 also gives 254.
  EXPECT_EQ(MixColors(RGB(255, 255, 255), RGB(0, 0, 0), 128), vcl::TColor(RGB(127, 127, 127)));
  EXPECT_EQ(MixColors(RGB(255, 0, 0), RGB(0, 0, 255), 255), vcl::TColor(RGB(254, 0, 0)));
  EXPECT_EQ(MixColors(vcl::clBlack, vcl::clWhite, 0), vcl::TColor(RGB(254, 254, 254)));
  // A weight of 256 lies outside 0..255 and raises an assertion failure.
  EXPECT_THROW(MixColors(vcl::clRed, vcl::clBlue, 256), vcl::EAssertionFailed);
}

TEST(RangeBarAccess, SetsMasterAndSlave) {
  // Bars with no owner or parent; only their properties are used.
  TRangeBar master(nullptr), slave(nullptr);
  // Setters on the access object go to master and slave alike.
  TArrowBarAccess both(&master, &slave);
  both.SetStyle(rbsMac);
  both.SetButtonSize(12);
  both.SetColor(vcl::clRed);
  both.SetShowArrows(false);
  for (TRangeBar* bar : {&master, &slave}) {
    EXPECT_EQ(bar->Style(), rbsMac);
    EXPECT_EQ(bar->ButtonSize(), 12);
    EXPECT_EQ(bar->Color(), vcl::clRed);
    EXPECT_FALSE(bar->ShowArrows());
  }
  master.SetHandleColor(vcl::clBlue);
  // Reads come from the master: a colour set on the master alone reads back through the pair.
  EXPECT_EQ(both.HandleColor(), vcl::clBlue);
  // With no slave, setters change only the master, and the slave keeps its default bgPattern.
  TArrowBarAccess alone(&master, nullptr);
  alone.SetBackgnd(bgSolid);
  EXPECT_EQ(master.Backgnd(), bgSolid);
  EXPECT_EQ(slave.Backgnd(), bgPattern);
}

TEST_F(RangeBarTest, ReadFromFormData) {
  // Reads the text into the shown form; the bar named Bar is then found among the form's
  // components.
  ShownForm();
  ReadFormText("object TestForm: TForm\n"
               "  object Bar: TRangeBar\n"
               "    Left = 5\n    Top = 7\n    Width = 16\n    Height = 120\n"
               "    Kind = sbVertical\n"
               "    Style = rbsMac\n"
               "    BorderStyle = bsNone\n"
               "    Range = 500\n"
               "    Window = 50\n"
               "    Position = 120\n"
               "    Increment = 3\n"
               "    Centered = True\n"
               "  end\n"
               "end\n",
               form.get());
  auto* bar = dynamic_cast<TRangeBar*>(form->FindComponent("Bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Kind(), vcl::sbVertical);
  EXPECT_EQ(bar->Style(), rbsMac);
  EXPECT_EQ(bar->BorderStyle(), vcl::bsNone);
  EXPECT_EQ(bar->Range(), 500);
  EXPECT_EQ(bar->Window(), 50);
  EXPECT_EQ(bar->Position(), 120);
  EXPECT_EQ(bar->Increment(), 3);
  EXPECT_TRUE(bar->Centered());
  // Color is not in the text, so it keeps the default clScrollBar.
  EXPECT_EQ(bar->Color(), vcl::clScrollBar);
  // Written back out, the values read in appear again in the form text.
  const std::string written = WriteFormText(form.get());
  EXPECT_NE(written.find("Range = 500"), std::string::npos) << written;
  EXPECT_NE(written.find("Kind = sbVertical"), std::string::npos) << written;
}

}  // namespace
