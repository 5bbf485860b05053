// TsScrollBox: the wheel handed to the form's focused control with the platform's key flags,
// scrolling by itself when that control ignores it; its skinned border and background.
#include <gtest/gtest.h>

#include "skin/controls/bevel.h"
#include "skin/controls/panel.h"
#include "skin/controls/scroll_box.h"
#include "tests/skin/controls/controls_fixture.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/drag_objects.h"
#include "vcl/stdctrls/extctrls.h"

using namespace skin;
using controls_test::Rgb;
using controls_test::SkinnedControls;

namespace {

// A focusable control that records the wheel messages it gets and answers as told.
class TWheelWatcher : public vcl::TCustomControl {
 public:
  using vcl::TCustomControl::TCustomControl;
  std::vector<WPARAM> seen;
  LRESULT answer = 0;
  void WndProc(vcl::TMessage& message) override {
    if (message.Msg == WM_MOUSEWHEEL) {
      seen.push_back(message.WParam);
      message.Result = answer;
      return;
    }
    vcl::TCustomControl::WndProc(message);
  }
};

class ScrollBoxes : public SkinnedControls {};

TEST_F(ScrollBoxes, WheelTurnsGoToTheFocusedControlWithShiftAndCtrlFlags) {
  auto* box = Add<TsScrollBox>(nullptr, 10, 10, 200, 150);
  box->SetAutoMouseWheel(true);
  box->SetAutoScroll(false);
  box->VertScrollBar()->SetRange(1000);
  // A focused control inside the box that leaves the wheel to its parent: the box hands the
  // turn back to it as the platform's message, then scrolls when it is ignored.
  auto* watcher = Add<TWheelWatcher>(box, 10, 10, 50, 50);
  watcher->SetTabStop(true);
  watcher->SetFocus();
  form->SetActiveControl(watcher);
  const struct {
    WORD keys;
  } cases[] = {{0}, {MK_SHIFT}, {MK_CONTROL}, {MK_SHIFT | MK_CONTROL}};
  for (const auto& c : cases) {
    watcher->seen.clear();
    SendMessageA(box->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(c.keys, WORD(-WHEEL_DELTA)), MAKELPARAM(20, 20));
    ASSERT_EQ(watcher->seen.size(), 1u);
    EXPECT_EQ(LOWORD(watcher->seen[0]) & (MK_SHIFT | MK_CONTROL), c.keys);
    EXPECT_EQ(short(HIWORD(watcher->seen[0])), -WHEEL_DELTA);
  }
  // Ignored by the focused control (answer 0), the turn scrolls the box; handled, it does not.
  const int before = box->VertScrollBar()->Position();
  SendMessageA(box->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), MAKELPARAM(20, 20));
  EXPECT_EQ(box->VertScrollBar()->Position(), before + box->VertScrollBar()->Increment());
  watcher->answer = 1;
  SendMessageA(box->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), MAKELPARAM(20, 20));
  EXPECT_EQ(box->VertScrollBar()->Position(), before + box->VertScrollBar()->Increment());
}

TEST_F(ScrollBoxes, ShiftScrollsSidewaysWithoutForwarding) {
  auto* box = Add<TsScrollBox>(nullptr, 10, 10, 200, 150);
  box->SetAutoScroll(false);
  box->HorzScrollBar()->SetRange(1000);
  box->SetFocus();
  SendMessageA(box->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, WORD(-WHEEL_DELTA)), MAKELPARAM(20, 20));
  EXPECT_GT(box->HorzScrollBar()->Position(), 0);
}

TEST_F(ScrollBoxes, ASkinnedBoxShowsItsSectionWithoutABorder) {
  ActivateSkin();
  auto* box = Add<TsScrollBox>(nullptr, 10, 10, 200, 150);
  box->SetBorderStyle(vcl::bsNone);
  box->SkinData()->SetSkinSection("PANEL_LOW");
  Pump();
  int i = manager->FindSectionIndex("PANEL_LOW");
  EXPECT_EQ(FormPixel(110, 85), Rgb(uint32_t(manager->Sections[size_t(i)].Color)));
}

TEST_F(ScrollBoxes, BevelsTakeTheirSectionFromShapeAndStyle) {
  ActivateSkin();
  auto* bevel = Add<TsBevel>(nullptr, 0, 200, 300, 2);
  bevel->SetShape(vcl::bsTopLine);
  EXPECT_EQ(bevel->SkinLink()->SkinSection(), "PANEL_LOW");
  bevel->SetStyle(vcl::bsRaised);
  EXPECT_EQ(bevel->SkinLink()->SkinSection(), "PANEL");
  bevel->SetShape(vcl::bsFrame);
  EXPECT_EQ(bevel->SkinLink()->SkinSection(), "GROUPBOX");
  EXPECT_TRUE(bevel->SkinLink()->CacheStale);
  form->Repaint();
  Pump();
}

// A scroll box made a dock site through its published DockSite takes a panel dragged onto it
// for docking: the box is asked over the drag and told of the drop, the panel lands inside it
// where the pointer put it, and leaving for another site asks the box to let it go.
TEST_F(ScrollBoxes, DockSiteTakesAPanelDraggedOntoIt) {
  auto* box = Add<TsScrollBox>(nullptr, 150, 20, 200, 200);
  auto* other = Add<TsScrollBox>(nullptr, 10, 150, 120, 120);
  vcl::SetPropValue(box, "DockSite", "True");
  other->SetDockSite(true);
  auto* panel = Add<TsPanel>(nullptr, 10, 10, 80, 60);
  panel->SetDragKind(vcl::dkDock);
  Pump();
  std::vector<std::string> log;
  box->OnDockOver = [&](vcl::TObject*, vcl::TDragDockObject* source, int, int, vcl::TDragState state, bool&) {
    if (state == vcl::dsDragEnter) log.push_back(source->Control() == panel ? "over panel" : "over ?");
  };
  box->OnDockDrop = [&](vcl::TObject*, vcl::TDragDockObject*, int x, int y) {
    log.push_back("drop " + std::to_string(x) + "," + std::to_string(y));
  };
  box->OnUnDock = [&](vcl::TObject*, vcl::TControl*, vcl::TWinControl* target, bool&) {
    log.push_back(target == other ? "undock to other" : "undock ?");
  };
  // Takes the panel by its (4, 4) and lets it go over a form point.
  auto dockAt = [&](int x, int y) {
    POINT start = panel->ClientToScreen(vcl::Point(4, 4));
    SetCursorPos(start.x, start.y);
    panel->BeginDrag(true);
    POINT p = form->ClientToScreen(vcl::Point(x, y));
    SetCursorPos(p.x, p.y);
    if (HWND capture = GetCapture()) {
      ScreenToClient(capture, &p);
      SendMessageA(capture, WM_MOUSEMOVE, MK_LBUTTON, vcl::PointToLParam(p.x, p.y));
      SendMessageA(capture, WM_LBUTTONUP, 0, 0);
    }
    Pump();
  };
  dockAt(200, 60);
  EXPECT_EQ(panel->Parent(), box);
  EXPECT_EQ(panel->HostDockSite(), box);
  const vcl::TPoint inBox = box->ScreenToClient(form->ClientToScreen(vcl::Point(196, 56)));
  EXPECT_EQ(panel->Left(), inBox.x);
  EXPECT_EQ(panel->Top(), inBox.y);
  dockAt(40, 180);
  EXPECT_EQ(panel->Parent(), other);
  // The second drag starts over the box, which is asked again before the panel leaves it.
  EXPECT_EQ(log, (std::vector<std::string>{"over panel",
                                           "drop " + std::to_string(inBox.x + 4) + "," + std::to_string(inBox.y + 4),
                                           "over panel", "undock to other"}));
}

}  // namespace
