// Drag and drop and docking: a drag follows the mouse through the window that holds the
// capture, asks the control under the pointer (enter, move, leave), shows the drag cursor for
// the answer and ends in a drop, or in a cancel on a refusal, Escape or a lost capture; the
// events come in the platform's order with the source, target and positions they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/drag_objects.h"
#include "vcl/controls/floating_dock_form.h"
#include "vcl/controls/window_proc_chain.h"
#include "vcl/controls/screen.h"

using namespace vcl;
using namespace controls_test;

namespace {

std::string At(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
std::string At(const POINT& p) { return At(p.x, p.y); }

const char* StateName(TDragState state) {
  switch (state) {
    case dsDragEnter: return "enter";
    case dsDragLeave: return "leave";
    default: return "move";
  }
}

class DragTest : public ControlsTest {
 protected:
  static constexpr int kFormLeft = 50, kFormTop = 50;

  void SetUp() override {
    ControlsTest::SetUp();
    form = NewTestForm(400, 300);
    form->SetBorderStyle(bsNone);
    form->SetBounds(kFormLeft, kFormTop, 400, 300);
    source = Place(new TSolidControl(form.get()), "Source", 10, 10, 60, 40);
    target = Place(new TSolidControl(form.get()), "Target", 150, 10, 100, 80);
    graphic = new TSolidGraphic(form.get());
    graphic->SetName("Graphic");
    graphic->SetParent(form.get());
    graphic->SetBounds(10, 150, 50, 40);
    form->Show();
    Application->ProcessMessages();
    GetCursorPos(&savedCursor);
  }
  void TearDown() override {
    CancelDrag();
    SetCaptureControl(nullptr);
    form.reset();
    SetCursorPos(savedCursor.x, savedCursor.y);
    ControlsTest::TearDown();
  }

  template <class C>
  C* Place(C* control, const char* name, int left, int top, int width, int height) {
    control->SetName(name);
    control->SetParent(form.get());
    control->SetBounds(left, top, width, height);
    return control;
  }

  // Screen point of a form client point.
  static POINT ScreenPoint(int x, int y) { return POINT{kFormLeft + x, kFormTop + y}; }

  // The pointer goes to a form point: the drag hears of it as the platform tells the window
  // that holds the capture.
  static void MoveTo(int x, int y) {
    POINT p = ScreenPoint(x, y);
    SetCursorPos(p.x, p.y);
    if (HWND capture = GetCapture()) {
      ScreenToClient(capture, &p);
      SendMessageA(capture, WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(p.x, p.y));
    }
  }
  static void Release(UINT message = WM_LBUTTONUP) {
    if (HWND capture = GetCapture()) SendMessageA(capture, message, 0, 0);
  }
  // Starts a drag of the control with the pointer on a form point.
  static void StartAt(TControl* control, int x, int y, bool immediate = true, int threshold = -1) {
    POINT p = ScreenPoint(x, y);
    SetCursorPos(p.x, p.y);
    control->BeginDrag(immediate, threshold);
  }

  // Records the drag events of a control under its name.
  void Record(TControl* control) {
    std::string name = control->Name();
    control->OnStartDrag = [this, name](TObject*, TDragObject*&) { log.push_back(name + " start"); };
    control->OnEndDrag = [this, name](TObject*, TObject* t, int x, int y) {
      log.push_back(name + " end " + (t ? static_cast<TComponent*>(t)->Name() : std::string("nil")) + " " + At(x, y));
    };
  }
  void RecordTarget(TControl* control, bool& accept) {
    std::string name = control->Name();
    control->OnDragOver = [this, name, &accept](TObject*, TObject* s, int x, int y, TDragState state, bool& a) {
      log.push_back(name + " over " + StateName(state) + " " + At(x, y));
      sources.push_back(s);
      a = accept;
    };
    control->OnDragDrop = [this, name](TObject*, TObject* s, int x, int y) {
      log.push_back(name + " drop " + At(x, y));
      sources.push_back(s);
    };
  }

  std::unique_ptr<TForm> form;
  TSolidControl* source = nullptr;
  TSolidControl* target = nullptr;
  TSolidGraphic* graphic = nullptr;
  std::vector<std::string> log;
  std::vector<TObject*> sources;
  POINT savedCursor{};
};

// How a drag over the target ends.
enum class Ending { Release, RightRelease, Escape, CaptureLost, CancelMode, EndDragDrop, EndDragCancel };

TEST_F(DragTest, EventsComeInOrderAndOnlyAnAcceptedReleaseDrops) {
  struct Case {
    const char* name;
    bool accept;
    Ending ending;
    std::vector<std::string> tail;  // after the moves over the target
  };
  const std::vector<Case> cases = {
      {"accepted release", true, Ending::Release,
       {"Target over leave 20,30", "Target drop 20,30", "Source end Target 20,30"}},
      {"accepted right release", true, Ending::RightRelease,
       {"Target over leave 20,30", "Target drop 20,30", "Source end Target 20,30"}},
      {"EndDrag(true)", true, Ending::EndDragDrop,
       {"Target over leave 20,30", "Target drop 20,30", "Source end Target 20,30"}},
      {"refused release", false, Ending::Release, {"Target over leave 20,30", "Source end nil 0,0"}},
      {"Escape", true, Ending::Escape, {"Target over leave 20,30", "Source end nil 0,0"}},
      {"capture lost", true, Ending::CaptureLost, {"Target over leave 20,30", "Source end nil 0,0"}},
      {"cancel mode", true, Ending::CancelMode, {"Target over leave 20,30", "Source end nil 0,0"}},
      {"EndDrag(false)", true, Ending::EndDragCancel, {"Target over leave 20,30", "Source end nil 0,0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    sources.clear();
    bool accept = c.accept;
    Record(source);
    RecordTarget(target, accept);
    StartAt(source, 20, 20);
    ASSERT_TRUE(source->Dragging());
    MoveTo(160, 30);
    MoveTo(170, 40);
    switch (c.ending) {
      case Ending::Release: Release(); break;
      case Ending::RightRelease: Release(WM_RBUTTONUP); break;
      case Ending::Escape:
        // The key goes to the focused window through the application's loop, as typed.
        PostMessageA(form->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
        Application->ProcessMessages();
        break;
      case Ending::CaptureLost: SetCapture(form->Handle()); break;
      // What the application sends the capture when a handler fails.
      case Ending::CancelMode: SendMessageA(GetCapture(), WM_CANCELMODE, 0, 0); break;
      case Ending::EndDragDrop: source->EndDrag(true); break;
      case Ending::EndDragCancel: source->EndDrag(false); break;
    }
    ReleaseCapture();
    std::vector<std::string> expected = {"Source start", "Target over enter 10,20", "Target over move 10,20",
                                         "Target over move 20,30"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(GetCapture(), nullptr);
    // The library made the drag object: the target sees the dragged control as the source.
    for (TObject* s : sources) EXPECT_EQ(s, source);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(DragTest, CursorShowsAcceptanceAndComesBackAfterward) {
  // A drag shows pictures of its own, not the plain arrow.
  const HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  EXPECT_NE(Screen->Cursors(crDrag), arrow);
  EXPECT_NE(Screen->Cursors(crMultiDrag), arrow);
  EXPECT_NE(Screen->Cursors(crDrag), Screen->Cursors(crMultiDrag));
  bool accept = true;
  RecordTarget(target, accept);
  source->SetDragCursor(crHandPoint);
  HCURSOR before = SetCursor(Screen->Cursors(crIBeam));
  StartAt(source, 20, 20);
  // Over the source itself nobody accepts.
  EXPECT_EQ(GetCursor(), Screen->Cursors(crNoDrop));
  MoveTo(160, 30);
  EXPECT_EQ(GetCursor(), Screen->Cursors(crHandPoint));
  accept = false;
  MoveTo(161, 30);
  EXPECT_EQ(GetCursor(), Screen->Cursors(crNoDrop));
  accept = true;
  MoveTo(162, 30);
  EXPECT_EQ(GetCursor(), Screen->Cursors(crHandPoint));
  Release();
  EXPECT_EQ(GetCursor(), Screen->Cursors(crIBeam));
  SetCursor(before);
}

TEST_F(DragTest, ThresholdHoldsTheDragBackUntilThePointerMovesFarEnough) {
  struct Case {
    int threshold, moveBy;
    bool started;
  };
  const std::vector<Case> cases = {{5, 4, false}, {5, 5, true}, {12, 11, false}, {12, 12, true}, {0, 0, true}};
  bool accept = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threshold) + " moved " + std::to_string(c.moveBy));
    log.clear();
    RecordTarget(source, accept);
    Record(source);
    StartAt(source, 20, 20, false, c.threshold);
    EXPECT_TRUE(source->Dragging());
    MoveTo(20 + c.moveBy, 20);
    bool asked = std::find(log.begin(), log.end(), "Source over enter " + At(10 + c.moveBy, 10)) != log.end();
    EXPECT_EQ(asked, c.started);
    Release();
    // A release before the drag started drops nothing.
    bool dropped = std::find(log.begin(), log.end(), "Source drop " + At(10 + c.moveBy, 10)) != log.end();
    EXPECT_EQ(dropped, c.started);
    // Ended over nothing, the drag names the screen point where it started.
    EXPECT_EQ(log.back(), c.started ? "Source end Source " + At(10 + c.moveBy, 10) : "Source end nil 70,70");
  }
  // A negative threshold is the mouse's.
  Mouse->SetDragThreshold(8);
  log.clear();
  StartAt(source, 20, 20, false);
  MoveTo(27, 20);
  EXPECT_EQ(log, (std::vector<std::string>{"Source start"}));
  MoveTo(28, 20);
  EXPECT_EQ(log.back(), "Source over move 18,10");
  Release();
  Mouse->SetDragThreshold(5);
}

TEST_F(DragTest, PressStartsTheDragOnlyInAutomaticMode) {
  for (TDragMode mode : {dmManual, dmAutomatic}) {
    SCOPED_TRACE(mode == dmAutomatic ? "automatic" : "manual");
    log.clear();
    source->SetDragMode(mode);
    Record(source);
    source->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("Source down"); };
    source->OnClick = [this](TObject*) { log.push_back("Source click"); };
    POINT p = ScreenPoint(20, 20);
    SetCursorPos(p.x, p.y);
    SendMessageA(source->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(10, 10));
    EXPECT_EQ(source->Dragging(), mode == dmAutomatic);
    Release();
    SendMessageA(source->Handle(), WM_LBUTTONUP, 0, PointToLParam(10, 10));
    if (mode == dmAutomatic)
      EXPECT_EQ(log, (std::vector<std::string>{"Source start", "Source end nil 0,0"}));
    else
      EXPECT_EQ(log, (std::vector<std::string>{"Source down", "Source click"}));
  }
}

TEST_F(DragTest, WindowlessTargetGetsTheDropInItsOwnCoordinates) {
  bool accept = true;
  RecordTarget(graphic, accept);
  Record(source);
  StartAt(source, 20, 20);
  MoveTo(15, 160);
  MoveTo(30, 170);
  Release();
  EXPECT_EQ(log, (std::vector<std::string>{"Source start", "Graphic over enter 5,10", "Graphic over move 5,10",
                                           "Graphic over move 20,20", "Graphic over leave 20,20",
                                           "Graphic drop 20,20", "Source end Graphic 20,20"}));
}

TEST_F(DragTest, MovingBetweenTargetsLeavesOneBeforeEnteringTheOther) {
  bool accept = true;
  RecordTarget(target, accept);
  RecordTarget(graphic, accept);
  StartAt(source, 20, 20);
  MoveTo(160, 30);
  MoveTo(20, 160);
  EXPECT_EQ(log, (std::vector<std::string>{"Target over enter 10,20", "Target over move 10,20",
                                           "Target over leave 10,20", "Graphic over enter 10,10",
                                           "Graphic over move 10,10"}));
  source->EndDrag(false);
}

TEST_F(DragTest, DragObjectFromStartDragIsTheSourceAndStaysTheCallers) {
  TDragControlObject own(source);
  source->OnStartDrag = [&own](TObject*, TDragObject*& object) { object = &own; };
  bool accept = true;
  RecordTarget(target, accept);
  StartAt(source, 20, 20);
  MoveTo(160, 30);
  Release();
  ASSERT_FALSE(sources.empty());
  for (TObject* s : sources) EXPECT_EQ(s, &own);
  EXPECT_TRUE(own.Dropped());
  EXPECT_EQ(own.DragTarget(), target);
}

TEST_F(DragTest, StartDragMayEndTheDragAtOnce) {
  source->OnStartDrag = [this](TObject*, TDragObject*&) { source->EndDrag(false); };
  StartAt(source, 20, 20);
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragTest, FormCannotBeDraggedButControlsGoingAwayEndTheirPart) {
  EXPECT_THROW(form->BeginDrag(true), EInvalidOperation);
  EXPECT_FALSE(form->Dragging());

  // The target goes while the drag is over it.
  bool accept = true;
  RecordTarget(target, accept);
  Record(source);
  StartAt(source, 20, 20);
  MoveTo(160, 30);
  delete target;
  MoveTo(170, 30);
  Release();
  EXPECT_EQ(log.back(), "Source end nil 0,0");

  // The dragged control goes while it is dragged: the mouse is free again, and the control
  // going away hears nothing more.
  StartAt(source, 20, 20);
  const size_t heard = log.size();
  delete source;
  EXPECT_EQ(GetCapture(), nullptr);
  MoveTo(30, 30);
  EXPECT_EQ(log.size(), heard);
  EXPECT_TRUE(errors.empty());
}

// A handler of the drag frees the dragged control or the target under it. The drag ends where
// the dragged control went (nobody is left to drop or to hear of the end), a target that went is
// no target (OnEndDrag hears nil), the mouse is free again, and the form goes on.
TEST_F(DragTest, AHandlerThatFreesTheDraggedControlOrTheTargetEndsTheDrag) {
  enum class Frees { Source, Target };
  enum class In { StartDrag, PressReleased, OverEnter, OverMove, OverLeave, Drop, EndDrag };
  struct Case {
    const char* name;
    In handler;
    Frees frees;
    std::vector<std::string> tail;  // what is heard after the start
  };
  const std::vector<Case> cases = {
      {"OnStartDrag frees the dragged control", In::StartDrag, Frees::Source, {}},
      {"the press a drag ends frees the dragged control", In::PressReleased, Frees::Source, {}},
      // Over nothing at the release: the end names the pointer on the screen.
      {"OnDragOver frees the target as the drag enters", In::OverEnter, Frees::Target,
       {"Target over enter 10,20", "Source end nil 210,80"}},
      {"OnDragOver frees the dragged control", In::OverMove, Frees::Source,
       {"Target over enter 10,20", "Target over move 10,20"}},
      {"OnDragOver frees the target as the drag leaves", In::OverLeave, Frees::Target,
       {"Target over enter 10,20", "Target over move 10,20", "Target over leave 10,20", "Source end nil 10,20"}},
      {"OnDragOver frees the dragged control as the drag leaves", In::OverLeave, Frees::Source,
       {"Target over enter 10,20", "Target over move 10,20", "Target over leave 10,20"}},
      {"OnDragDrop frees the target", In::Drop, Frees::Target,
       {"Target over enter 10,20", "Target over move 10,20", "Target over leave 10,20", "Target drop 10,20",
        "Source end nil 10,20"}},
      {"OnDragDrop frees the dragged control", In::Drop, Frees::Source,
       {"Target over enter 10,20", "Target over move 10,20", "Target over leave 10,20", "Target drop 10,20"}},
      {"OnEndDrag frees the dragged control", In::EndDrag, Frees::Source,
       {"Target over enter 10,20", "Target over move 10,20", "Target over leave 10,20", "Target drop 10,20",
        "Source end Target 10,20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!source) source = Place(new TSolidControl(form.get()), "Source", 10, 10, 60, 40);
    if (!target) target = Place(new TSolidControl(form.get()), "Target", 150, 10, 100, 80);
    log.clear();
    bool accept = true;
    Record(source);
    RecordTarget(target, accept);
    auto freeIt = [&] {
      if (c.frees == Frees::Source) {
        delete source;
        source = nullptr;
      } else {
        delete target;
        target = nullptr;
      }
    };
    auto freeOnce = [&](In now) {
      if (now == c.handler && (c.frees == Frees::Source ? source != nullptr : target != nullptr)) freeIt();
    };
    auto overHandler = target->OnDragOver;
    target->OnDragOver = [&, overHandler](TObject* sender, TObject* s, int x, int y, TDragState state, bool& a) {
      vcl::FireEvent(overHandler, sender, s, x, y, state, a);
      freeOnce(state == dsDragEnter ? In::OverEnter : state == dsDragLeave ? In::OverLeave : In::OverMove);
    };
    auto dropHandler = target->OnDragDrop;
    target->OnDragDrop = [&, dropHandler](TObject* sender, TObject* s, int x, int y) {
      vcl::FireEvent(dropHandler, sender, s, x, y);
      freeOnce(In::Drop);
    };
    auto endHandler = source->OnEndDrag;
    source->OnEndDrag = [&, endHandler](TObject* sender, TObject* t, int x, int y) {
      vcl::FireEvent(endHandler, sender, t, x, y);
      freeOnce(In::EndDrag);
    };
    source->OnStartDrag = [&](TObject*, TDragObject*&) { freeOnce(In::StartDrag); };
    source->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { freeOnce(In::PressReleased); };
    if (c.handler == In::PressReleased) {
      // A press whose OnMouseDown starts the drag: the drag ends the press first.
      source->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { source->BeginDrag(true); };
      const POINT p = ScreenPoint(20, 20);
      SetCursorPos(p.x, p.y);
      SendMessageA(source->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(10, 10));
    } else {
      StartAt(source, 20, 20);
    }
    MoveTo(160, 30);
    Release();
    EXPECT_EQ(log, c.tail);
    EXPECT_EQ(c.frees == Frees::Source ? source : target, nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    if (source) {
      EXPECT_FALSE(source->Dragging());
    }
    // The form goes on taking the mouse.
    SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(300, 250));
    SendMessageA(form->Handle(), WM_LBUTTONUP, 0, PointToLParam(300, 250));
  }
  EXPECT_TRUE(errors.empty());
}

// ---- Docking ------------------------------------------------------------------------------------

class DockTest : public DragTest {
 protected:
  void SetUp() override {
    DragTest::SetUp();
    siteA = NewSite("SiteA", 100);
    siteB = NewSite("SiteB", 260);
    MakeDockSource();
  }
  // The source docks, and logs its start and end.
  void MakeDockSource() {
    source->SetDragKind(dkDock);
    source->OnStartDock = [this](TObject*, TDragDockObject*&) { log.push_back("Source start dock"); };
    source->OnEndDock = [this](TObject*, TObject* t, int x, int y) {
      log.push_back("Source end dock " + (t ? static_cast<TComponent*>(t)->Name() : std::string("nil")) + " " +
                    At(x, y));
    };
  }
  // A dock site of the form that logs what it hears under its name.
  TTestPanel* NewSite(const std::string& name, int left) {
    TTestPanel* site = Place(new TTestPanel(form.get()), name.c_str(), left, 100, 120, 120);
    site->SetDockSite(true);
    site->OnDockOver = [this, name](TObject*, TDragDockObject*, int x, int y, TDragState state, bool& accept) {
      log.push_back(name + " dock over " + StateName(state) + " " + At(x, y));
      accept = accepts;
    };
    site->OnDockDrop = [this, name](TObject*, TDragDockObject* s, int x, int y) {
      log.push_back(name + " dock drop " + At(x, y));
      EXPECT_EQ(s->Control(), source);
    };
    site->OnUnDock = [this, name](TObject*, TControl* client, TWinControl* newTarget, bool& allow) {
      log.push_back(name + " undock to " + (newTarget ? newTarget->Name() : std::string("nil")));
      EXPECT_EQ(client, source);
      allow = allowUndock;
    };
    return site;
  }
  // Takes the source by (5, 5) of its own and drops it at the form point.
  void DockAt(int x, int y) {
    TPoint origin = source->ClientToScreen(Point(5, 5));
    SetCursorPos(origin.x, origin.y);
    source->BeginDrag(true);
    MoveTo(x, y);
    Release();
  }

  TTestPanel* siteA = nullptr;
  TTestPanel* siteB = nullptr;
  // Where the source is, by name.
  enum Where { InForm, InSiteA, InSiteB };
  TWinControl* ParentAt(Where where) const {
    return where == InSiteA ? siteA : where == InSiteB ? static_cast<TWinControl*>(siteB) : form.get();
  }

  bool accepts = true;
  bool allowUndock = true;
};

TEST_F(DockTest, DropOnSiteDocksTheControlWhereThePointerHeldIt) {
  DockAt(130, 140);
  EXPECT_EQ(log, (std::vector<std::string>{"Source start dock", "SiteA dock over enter 30,40",
                                           "SiteA dock over move 30,40", "SiteA dock over leave 30,40",
                                           "SiteA dock drop 30,40", "Source end dock SiteA 30,40"}));
  EXPECT_EQ(source->Parent(), siteA);
  EXPECT_EQ(source->HostDockSite(), siteA);
  ASSERT_EQ(siteA->DockClientCount(), 1);
  EXPECT_EQ(siteA->DockClients(0), source);
  // The point taken stays under the pointer: the control's corner is 5 pixels up and left.
  const TRect bounds = source->BoundsRect(), expected = Bounds(25, 35, 60, 40);
  EXPECT_TRUE(EqualRect(&bounds, &expected));
}

TEST_F(DockTest, RefusalsKeepTheControlWhereItIs) {
  struct Case {
    const char* name;
    bool siteAccepts, dockFirst, allowUndock;
    int dropX, dropY;
    Where expected;
    const char* undockTo;  // the new target the old site is asked about
  };
  const std::vector<Case> cases = {
      {"site refuses", false, false, true, 130, 140, InForm, ""},
      {"old site keeps it from floating", true, true, false, 20, 280, InSiteA, "SiteA undock to nil"},
      {"old site keeps it", true, true, false, 300, 140, InSiteA, "SiteA undock to SiteB"},
      {"old site lets it go", true, true, true, 300, 140, InSiteB, "SiteA undock to SiteB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Back in the form, docked nowhere.
    source->SetParent(form.get());
    source->SetBounds(10, 10, 60, 40);
    accepts = true;
    allowUndock = true;
    if (c.dockFirst) DockAt(130, 140);
    const Where before = c.dockFirst ? InSiteA : InForm;
    ASSERT_EQ(source->Parent(), ParentAt(before));
    log.clear();
    accepts = c.siteAccepts;
    allowUndock = c.allowUndock;
    DockAt(c.dropX, c.dropY);
    EXPECT_EQ(source->Parent(), ParentAt(c.expected));
    bool dropped = std::any_of(log.begin(), log.end(),
                               [](const std::string& s) { return s.find("dock drop") != std::string::npos; });
    EXPECT_EQ(dropped, c.expected != before);
    if (c.dockFirst) {
      EXPECT_NE(std::find(log.begin(), log.end(), c.undockTo), log.end());
    }
    if (!dropped) {
      EXPECT_EQ(log.back().rfind("Source end dock nil", 0), 0u) << log.back();
    }
  }
}

TEST_F(DockTest, SiteInfoDecidesWhereASiteOffersItself) {
  // A site offers itself 10 pixels around its window; OnGetSiteInfo may narrow or refuse it.
  struct Case {
    int x, y;
    bool refuse, docks;
  };
  const std::vector<Case> cases = {{95, 140, false, true}, {85, 140, false, false}, {130, 140, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(At(c.x, c.y));
    source->SetParent(form.get());
    source->SetBounds(10, 10, 60, 40);
    siteA->OnGetSiteInfo = [&c](TObject*, TControl*, TRect&, TPoint, bool& canDock) { canDock = !c.refuse; };
    DockAt(c.x, c.y);
    EXPECT_EQ(source->HostDockSite() == siteA, c.docks);
  }
}

TEST_F(DockTest, LeavingTheSiteUndocksAndASiteGoesWithItsClients) {
  DockAt(130, 140);
  ASSERT_EQ(source->HostDockSite(), siteA);
  source->SetParent(form.get());
  EXPECT_EQ(source->HostDockSite(), nullptr);
  EXPECT_EQ(siteA->DockClientCount(), 0);
  // Docked again, the client is a child of the site and goes with it.
  DockAt(130, 140);
  ASSERT_EQ(siteA->DockClientCount(), 1);
  delete siteA;
  siteA = nullptr;
  source = nullptr;
  EXPECT_EQ(siteB->DockClientCount(), 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DockTest, OfSitesOnOverlappingFormsTheOneInFrontTakesTheControl) {
  // A second form in front of site A, with a dock site of its own over the same place.
  auto front = NewTestForm(200, 200);
  front->SetBorderStyle(bsNone);
  front->SetBounds(kFormLeft + 90, kFormTop + 90, 200, 200);
  auto* frontSite = new TTestPanel(front.get());
  frontSite->SetName("FrontSite");
  frontSite->SetParent(front.get());
  frontSite->SetBounds(0, 0, 200, 200);
  frontSite->SetDockSite(true);
  front->Show();
  SetWindowPos(front->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Application->ProcessMessages();
  DockAt(130, 140);
  EXPECT_EQ(source->HostDockSite(), frontSite);
  source->SetParent(form.get());
}

// The floating forms the application holds now.
std::vector<TFloatingDockForm*> FloatingForms() {
  std::vector<TFloatingDockForm*> forms;
  for (int i = 0; i < Application->ComponentCount(); ++i)
    if (auto* floating = dynamic_cast<TFloatingDockForm*>(Application->Components(i))) forms.push_back(floating);
  return forms;
}

TEST_F(DockTest, DroppedOverNoSiteTheControlFloatsInAFormOfItsOwn) {
  struct Case {
    const char* name;
    bool dockFirst;
  };
  const std::vector<Case> cases = {{"from the form", false}, {"from a site", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source->SetParent(form.get());
    source->SetBounds(10, 10, 60, 40);
    if (c.dockFirst) DockAt(130, 140);
    log.clear();
    TObject* endTarget = nullptr;
    TPoint endAt{-1, -1};
    source->OnEndDock = [&](TObject*, TObject* t, int x, int y) { endTarget = t, endAt = Point(x, y); };
    DockAt(20, 280);
    // The site it leaves lets it go to no new target; no site hears of a drop.
    EXPECT_EQ(std::count(log.begin(), log.end(), "SiteA undock to nil"), c.dockFirst ? 1 : 0);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& s) { return s.find("dock drop") != std::string::npos; }),
              0);
    ASSERT_EQ(FloatingForms().size(), 1u);
    TFloatingDockForm* floating = FloatingForms()[0];
    EXPECT_EQ(source->Parent(), floating);
    EXPECT_EQ(source->HostDockSite(), floating);
    EXPECT_EQ(siteA->DockClientCount(), 0);
    EXPECT_TRUE(IsWindowVisible(floating->Handle()));
    // The control fills the floating form, whose client area lies where the control was
    // dropped: the point taken stays under the pointer.
    const TRect bounds = source->BoundsRect(), client = floating->ClientRect();
    EXPECT_TRUE(EqualRect(&bounds, &client));
    EXPECT_EQ(At(source->ClientToScreen(Point(5, 5))), At(ScreenPoint(20, 280)));
    EXPECT_EQ(endTarget, floating);
    EXPECT_EQ(At(endAt), At(Point(5, 5)));
    // The control follows the floating form's size.
    floating->SetClientWidth(160);
    floating->SetClientHeight(110);
    EXPECT_EQ(At(source->Width(), source->Height()), At(160, 110));
    // Floated again, it moves into a new floating form, and the one it left goes.
    DockAt(20, 200);
    Application->ProcessMessages();
    ASSERT_EQ(FloatingForms().size(), 1u);
    EXPECT_NE(FloatingForms()[0], floating);
    EXPECT_EQ(source->Parent(), FloatingForms()[0]);
    // Back in a site, the control leaves the floating form, which goes.
    DockAt(130, 140);
    EXPECT_EQ(source->HostDockSite(), siteA);
    Application->ProcessMessages();
    EXPECT_TRUE(FloatingForms().empty());
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(DockTest, ACancelledDragOverNoSiteFloatsNothing) {
  for (Ending ending : {Ending::EndDragCancel, Ending::CaptureLost}) {
    TPoint origin = source->ClientToScreen(Point(5, 5));
    SetCursorPos(origin.x, origin.y);
    source->BeginDrag(true);
    MoveTo(20, 280);
    if (ending == Ending::EndDragCancel)
      source->EndDrag(false);
    else
      SetCapture(form->Handle());
    ReleaseCapture();
    EXPECT_EQ(source->Parent(), form.get());
    EXPECT_TRUE(FloatingForms().empty());
  }
}

// A handler of the docking drag, from its start on, frees the dragged control or a site (the
// one asked, or the one the control leaves, which holds it). A site that went is passed over, or is no target (the
// control floats, or OnEndDock hears nil); once the control is gone the drag ends with nobody
// left to drop or to hear of the end.
TEST_F(DockTest, AHandlerThatFreesTheClientOrASiteEndsTheDock) {
  enum class Frees { Client, SiteA };
  enum class In { StartDock, SiteInfo, DockOverLeave, UnDock, DockDrop, EndDock };
  enum class Ends { ClientFreed, InForm, Floating };
  struct Case {
    const char* name;
    In handler;
    Frees frees;
    bool dockFirst;  // in SiteA before the drag, which goes to SiteB
    Ends ends;
    const char* lastHeard;  // nullptr: not checked
  };
  const std::vector<Case> cases = {
      {"OnStartDock frees the client", In::StartDock, Frees::Client, false, Ends::ClientFreed, "Source start dock"},
      {"OnStartDock frees the docked client", In::StartDock, Frees::Client, true, Ends::ClientFreed,
       "Source start dock"},
      {"OnStartDock frees the site holding the client", In::StartDock, Frees::SiteA, true, Ends::ClientFreed,
       "Source start dock"},
      {"OnGetSiteInfo frees its site under the pointer", In::SiteInfo, Frees::SiteA, false, Ends::Floating, nullptr},
      {"OnGetSiteInfo frees the client", In::SiteInfo, Frees::Client, false, Ends::ClientFreed, "Source start dock"},
      {"OnDockOver frees its site as the drag leaves", In::DockOverLeave, Frees::SiteA, false, Ends::InForm,
       "Source end dock nil 30,40"},
      {"OnDockOver frees the client as the drag leaves", In::DockOverLeave, Frees::Client, false, Ends::ClientFreed,
       "SiteA dock over leave 30,40"},
      {"OnUnDock frees the client", In::UnDock, Frees::Client, true, Ends::ClientFreed, "SiteA undock to SiteB"},
      {"OnUnDock frees the old site holding the client", In::UnDock, Frees::SiteA, true, Ends::ClientFreed,
       "SiteA undock to SiteB"},
      {"OnDockDrop frees the client", In::DockDrop, Frees::Client, false, Ends::ClientFreed, "SiteA dock drop 30,40"},
      {"OnDockDrop frees its site holding the client", In::DockDrop, Frees::SiteA, false, Ends::ClientFreed,
       "SiteA dock drop 30,40"},
      {"OnEndDock frees the client", In::EndDock, Frees::Client, false, Ends::ClientFreed,
       "Source end dock SiteA 30,40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh source and SiteA, whose handlers hear only this case.
    delete source;
    delete siteA;
    siteA = NewSite("SiteA", 100);
    source = Place(new TSolidControl(form.get()), "Source", 10, 10, 60, 40);
    MakeDockSource();
    bool armed = false;
    auto freeOnce = [&](In now) {
      if (!armed || now != c.handler) return;
      armed = false;
      if (c.frees == Frees::Client) {
        delete source;
        source = nullptr;
        return;
      }
      // A source docked in the site goes with it.
      if (source && source->Parent() == siteA) source = nullptr;
      delete siteA;
      siteA = nullptr;
    };
    siteA->OnGetSiteInfo = [&](TObject*, TControl*, TRect& influence, TPoint at, bool&) {
      if (PtInRect(&influence, at)) freeOnce(In::SiteInfo);
    };
    auto overHandler = siteA->OnDockOver;
    siteA->OnDockOver = [&, overHandler](TObject* s, TDragDockObject* d, int x, int y, TDragState state, bool& a) {
      vcl::FireEvent(overHandler, s, d, x, y, state, a);
      if (state == dsDragLeave) freeOnce(In::DockOverLeave);
    };
    auto undockHandler = siteA->OnUnDock;
    siteA->OnUnDock = [&, undockHandler](TObject* s, TControl* client, TWinControl* to, bool& allow) {
      vcl::FireEvent(undockHandler, s, client, to, allow);
      freeOnce(In::UnDock);
    };
    auto dropHandler = siteA->OnDockDrop;
    siteA->OnDockDrop = [&, dropHandler](TObject* s, TDragDockObject* d, int x, int y) {
      vcl::FireEvent(dropHandler, s, d, x, y);
      freeOnce(In::DockDrop);
    };
    auto endHandler = source->OnEndDock;
    source->OnEndDock = [&, endHandler](TObject* s, TObject* t, int x, int y) {
      vcl::FireEvent(endHandler, s, t, x, y);
      freeOnce(In::EndDock);
    };
    auto startHandler = source->OnStartDock;
    source->OnStartDock = [&, startHandler](TObject* s, TDragDockObject*& dockObject) {
      vcl::FireEvent(startHandler, s, dockObject);
      freeOnce(In::StartDock);
    };
    if (c.dockFirst) DockAt(130, 140);
    log.clear();
    armed = true;
    if (c.dockFirst)
      DockAt(300, 140);
    else
      DockAt(130, 140);
    EXPECT_FALSE(armed) << "the handler did not run";
    if (c.lastHeard) {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), c.lastHeard);
    }
    EXPECT_EQ(GetCapture(), nullptr);
    switch (c.ends) {
      case Ends::ClientFreed: EXPECT_EQ(source, nullptr); break;
      case Ends::InForm: ASSERT_NE(source, nullptr); EXPECT_EQ(source->Parent(), form.get()); break;
      case Ends::Floating:
        ASSERT_EQ(FloatingForms().size(), 1u);
        EXPECT_EQ(source->Parent(), FloatingForms()[0]);
        break;
    }
    // A floating form goes with the control in it.
    for (TFloatingDockForm* floating : FloatingForms()) {
      if (source && source->Parent() == floating) source = nullptr;
      delete floating;
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(DockTest, ADockedFormFloatsAsItselfAndHearsItFloat) {
  auto* docked = new TForm(form.get());
  docked->SetBorderStyle(bsNone);
  docked->SetDragKind(dkDock);
  docked->HandleNeeded();
  // Its top-level window cannot be the site's child: it is made again as one.
  docked->SetParent(siteA);
  docked->SetBounds(10, 10, 60, 40);
  docked->Show();
  ASSERT_EQ(GetParent(docked->Handle()), siteA->Handle());
  int floats = 0;
  TWindowProcLink link = docked->WindowProc.Install([&](TMessage& m, const TWindowProcNext& next) {
    if (m.Msg == CM_FLOAT) ++floats;
    next(m);
  });
  Application->ProcessMessages();
  TPoint origin = docked->ClientToScreen(Point(5, 5));
  SetCursorPos(origin.x, origin.y);
  docked->BeginDrag(true);
  MoveTo(20, 280);
  Release();
  EXPECT_EQ(floats, 1);
  EXPECT_EQ(docked->Parent(), nullptr);
  EXPECT_TRUE(FloatingForms().empty());
  ASSERT_TRUE(docked->HandleAllocated());
  EXPECT_FALSE(GetWindowLongA(docked->Handle(), GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(docked->Handle()));
  RECT window{};
  GetWindowRect(docked->Handle(), &window);
  EXPECT_EQ(At(Point(window.left, window.top)), At(ScreenPoint(15, 275)));
  delete docked;
  EXPECT_TRUE(errors.empty());
}

TEST(DragPublished, ControlsAndScrollBoxesPublishTheDragAndDockMembers) {
  TScrollBox box(nullptr);
  TSolidControl control(nullptr);
  for (const char* name : {"DragCursor", "DragKind", "DragMode", "OnStartDrag", "OnDragOver", "OnDragDrop",
                           "OnEndDrag", "OnStartDock", "OnEndDock"}) {
    EXPECT_NE(GetPropInfo(&control, name), nullptr) << name;
    EXPECT_NE(GetPropInfo(&box, name), nullptr) << name;
  }
  for (const char* name : {"DockSite", "OnDockDrop", "OnDockOver", "OnGetSiteInfo", "OnUnDock"})
    EXPECT_NE(GetPropInfo(&box, name), nullptr) << name;
}

}  // namespace
