// Handlers that free what fired them: a graphic and a windowed control freed by their own click,
// double click, mouse, key, focus or size events, and a form freed outright by OnCloseQuery,
// OnClose, OnCreate, OnHide or a size event. The message ends there: no later event of the freed control
// fires, nothing of it is read, and the form around it goes on taking messages.
#include <gtest/gtest.h>

#include <string>

#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/controls/floating_dock_form.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/screen.h"

using namespace vcl;
using namespace controls_test;

namespace {

// What the form below does in its OnCreate, which its form data binds.
enum class SelfFreeingFormCreate { FreeIt, CloseWithCaFree };
SelfFreeingFormCreate selfFreeingFormCreate = SelfFreeingFormCreate::FreeIt;
int selfFreeingFormCreates = 0;

// A form whose form data makes it visible, and whose OnCreate frees it or closes it with caFree.
class TSelfFreeingForm : public TForm {
  VCL_CLASS(TSelfFreeingForm, TForm)
  explicit TSelfFreeingForm(TComponent* owner);
  void FormCreate(TObject*) {
    ++selfFreeingFormCreates;
    if (selfFreeingFormCreate == SelfFreeingFormCreate::FreeIt)
      delete this;
    else
      Close();
  }
  void FormClose(TObject*, TCloseAction& action) { action = caFree; }
};

TSelfFreeingForm::TSelfFreeingForm(TComponent* owner) : TForm(owner) {}

}  // namespace

VCL_PUBLISHED(TSelfFreeingForm, p) {
  p.Method("FormCreate", &TSelfFreeingForm::FormCreate).Method("FormClose", &TSelfFreeingForm::FormClose);
}

namespace {

class ControlEventEdit : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = NewTestForm(300, 200);
    form->SetBorderStyle(bsNone);
    form->SetBounds(50, 50, 300, 200);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    SetCaptureControl(nullptr);
    form.reset();
    ControlsTest::TearDown();
  }
  static void Mouse(HWND target, UINT msg, int x, int y, WPARAM keys = 0) {
    SendMessageA(target, msg, keys, PointToLParam(x, y));
  }

  std::unique_ptr<TForm> form;
};

enum class FreeingEvent { Click, DblClick, MouseDown, MouseMove, KeyDown, KeyPress, KeyUp, Enter, Exit };

TEST_F(ControlEventEdit, AControlFreedByItsOwnEventEndsTheMessage) {
  const struct {
    const char* name;
    bool windowed;
    FreeingEvent event;
  } rows[] = {
      {"graphic OnClick", false, FreeingEvent::Click},
      {"windowed OnClick", true, FreeingEvent::Click},
      {"graphic OnDblClick", false, FreeingEvent::DblClick},
      {"windowed OnDblClick", true, FreeingEvent::DblClick},
      {"graphic OnMouseDown", false, FreeingEvent::MouseDown},
      {"windowed OnMouseDown", true, FreeingEvent::MouseDown},
      {"graphic OnMouseMove", false, FreeingEvent::MouseMove},
      {"windowed OnMouseMove", true, FreeingEvent::MouseMove},
      {"windowed OnKeyDown", true, FreeingEvent::KeyDown},
      {"windowed OnKeyPress", true, FreeingEvent::KeyPress},
      {"windowed OnKeyUp", true, FreeingEvent::KeyUp},
      {"windowed OnEnter", true, FreeingEvent::Enter},
      {"windowed OnExit", true, FreeingEvent::Exit},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TControl* control = nullptr;
    if (row.windowed)
      control = new TSolidControl(form.get());
    else
      control = new TSolidGraphic(form.get());
    control->SetParent(form.get());
    control->SetBounds(10, 10, 60, 40);
    Application->ProcessMessages();
    bool freed = false;
    int laterEvents = 0, ownEvents = 0;
    auto freeIt = [&] {
      delete control;
      control = nullptr;
      freed = true;
    };
    control->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { laterEvents += freed; };
    // The mouse and focus handlers go on with their own state after freeing the control.
    control->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
      laterEvents += freed;
      if (row.event == FreeingEvent::MouseDown) freeIt();
      ++ownEvents;
    };
    control->OnMouseMove = [&](TObject*, TShiftState, int, int) {
      laterEvents += freed;
      if (row.event == FreeingEvent::MouseMove) freeIt();
      ++ownEvents;
    };
    switch (row.event) {
      case FreeingEvent::Click: control->OnClick = [&](TObject*) { freeIt(); }; break;
      case FreeingEvent::DblClick: control->OnDblClick = [&](TObject*) { freeIt(); }; break;
      default: break;
    }
    if (auto* windowed = dynamic_cast<TSolidControl*>(control)) {
      windowed->OnKeyDown = [&](TObject*, WORD&, TShiftState) {
        if (row.event == FreeingEvent::KeyDown) freeIt();
      };
      windowed->OnKeyPress = [&](TObject*, char&) {
        if (row.event == FreeingEvent::KeyPress) freeIt();
      };
      windowed->OnKeyUp = [&](TObject*, WORD&, TShiftState) {
        if (row.event == FreeingEvent::KeyUp) freeIt();
      };
      windowed->OnEnter = [&](TObject*) {
        if (row.event == FreeingEvent::Enter) freeIt();
        ++ownEvents;
      };
      windowed->OnExit = [&](TObject*) {
        if (row.event == FreeingEvent::Exit) freeIt();
        ++ownEvents;
      };
    }
    // The mouse goes to the windowed control's own window, and to a graphic one through its parent's.
    const HWND target = row.windowed ? static_cast<TWinControl*>(control)->Handle() : form->Handle();
    const int x = row.windowed ? 5 : 15, y = row.windowed ? 5 : 15;
    switch (row.event) {
      case FreeingEvent::Click:
        Mouse(target, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Mouse(target, WM_LBUTTONUP, x, y);
        break;
      case FreeingEvent::DblClick:
        Mouse(target, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Mouse(target, WM_LBUTTONUP, x, y);
        Mouse(target, WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
        if (IsWindow(target)) Mouse(target, WM_LBUTTONUP, x, y);
        break;
      case FreeingEvent::MouseDown:
        Mouse(target, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        if (IsWindow(target)) Mouse(target, WM_LBUTTONUP, x, y);
        break;
      case FreeingEvent::MouseMove:
        Mouse(target, WM_MOUSEMOVE, x, y);
        if (IsWindow(target)) Mouse(target, WM_MOUSEMOVE, x + 1, y);
        break;
      case FreeingEvent::Enter:
      case FreeingEvent::Exit: {
        // The focus comes to the control from a sibling, and goes back to it.
        auto* sibling = new TSolidControl(form.get());
        sibling->SetParent(form.get());
        sibling->SetBounds(100, 10, 60, 40);
        sibling->SetFocus();
        Application->ProcessMessages();
        static_cast<TWinControl*>(control)->SetFocus();
        Application->ProcessMessages();
        if (control) sibling->SetFocus();
        Application->ProcessMessages();
        delete sibling;
        break;
      }
      default:
        SendMessageA(target, WM_KEYDOWN, 'A', 1);
        if (IsWindow(target)) SendMessageA(target, WM_CHAR, 'a', 1);
        if (IsWindow(target)) SendMessageA(target, WM_KEYUP, 'A', 0xC0000001);
        break;
    }
    Application->ProcessMessages();
    EXPECT_TRUE(freed);
    EXPECT_EQ(laterEvents, 0) << "an event of the freed control fired";
    const bool goesOn = row.event == FreeingEvent::MouseDown || row.event == FreeingEvent::MouseMove ||
                        row.event == FreeingEvent::Enter || row.event == FreeingEvent::Exit;
    if (goesOn) {
      EXPECT_GE(ownEvents, 1) << "the handler did not go on after freeing the control";
    }
    EXPECT_EQ(form->ControlCount(), 0);
    EXPECT_EQ(GetCaptureControl(), nullptr);
    // The form goes on taking the mouse.
    Mouse(form->Handle(), WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    Mouse(form->Handle(), WM_LBUTTONUP, 20, 20);
    if (control) delete control;
  }
}

TEST_F(ControlEventEdit, AFormFreedByItsCloseEventsEndsTheClose) {
  enum class Edit { FreeInCloseQuery, FreeInClose, CaFree };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {
      {"OnCloseQuery frees the form", Edit::FreeInCloseQuery},
      {"OnClose frees the form", Edit::FreeInClose},
      {"OnClose asks caFree", Edit::CaFree},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* closing = new TForm(nullptr);
    closing->SetBounds(60, 60, 200, 120);
    closing->Show();
    Application->ProcessMessages();
    const HWND wnd = closing->Handle();
    bool freed = false;
    int closes = 0;
    auto freeIt = [&] {
      delete closing;
      closing = nullptr;
      freed = true;
    };
    closing->OnCloseQuery = [&](TObject*, bool& canClose) {
      canClose = true;
      if (row.edit == Edit::FreeInCloseQuery) freeIt();
    };
    closing->OnClose = [&](TObject*, TCloseAction& action) {
      ++closes;
      if (row.edit == Edit::CaFree) action = caFree;
      if (row.edit == Edit::FreeInClose) freeIt();
    };
    closing->OnDestroy = [&](TObject*) { freed = true; };
    SendMessageA(wnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return freed; }));
    EXPECT_EQ(closes, row.edit == Edit::FreeInCloseQuery ? 0 : 1) << "OnClose of a freed form fired";
    EXPECT_FALSE(IsWindow(wnd));
  }
}

// A form freed outright by its OnShow or OnActivate while it is shown: the show (or the move of
// the focus) ends there, nothing of the form runs afterwards, and the program goes on.
TEST_F(ControlEventEdit, AFormFreedByItsShowOrActivateEventEndsTheStep) {
  enum class Edit { FreeInShow, FreeInActivate };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {
      {"OnShow frees the form", Edit::FreeInShow},
      {"OnActivate frees the form", Edit::FreeInActivate},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* shown = new TForm(nullptr);
    shown->SetBounds(60, 60, 200, 120);
    const HWND wnd = shown->Handle();
    bool freed = false;
    int calls = 0;
    auto freeIt = [&] {
      if (calls++ > 0) return;
      delete shown;
      freed = true;
    };
    if (row.edit == Edit::FreeInShow)
      shown->OnShow = [&](TObject*) { freeIt(); };
    else
      shown->OnActivate = [&](TObject*) { freeIt(); };
    shown->Show();
    EXPECT_TRUE(PumpUntil([&] { return freed; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsWindow(wnd));
    if (!freed) delete shown;
    // The other form goes on taking the mouse.
    Mouse(form->Handle(), WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    Mouse(form->Handle(), WM_LBUTTONUP, 20, 20);
  }
}

// A control's OnExit or the next one's OnEnter that frees the form as the focus moves between
// them, with no other window to take the focus the form gives up: the focus move ends there,
// nothing of the freed form or controls is touched, and the other form goes on.
TEST_F(ControlEventEdit, AFocusHandlerThatFreesTheFormEndsTheFocusMove) {
  enum class Edit { FreeInExit, FreeInEnter };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {
      {"the left control's OnExit frees the form", Edit::FreeInExit},
      {"the entered control's OnEnter frees the form", Edit::FreeInEnter},
  };
  // No other window of the program takes the focus the freed form gives up.
  form->Hide();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* host = new TForm(nullptr);
    host->SetBounds(60, 60, 200, 120);
    auto* left = new TSolidControl(host);
    left->SetParent(host);
    left->SetBounds(0, 0, 80, 40);
    left->SetTabStop(true);
    auto* entered = new TSolidControl(host);
    entered->SetParent(host);
    entered->SetBounds(100, 0, 80, 40);
    entered->SetTabStop(true);
    host->Show();
    left->SetFocus();
    Application->ProcessMessages();
    const HWND wnd = host->Handle();
    int calls = 0;
    auto freeIt = [&](TObject*) {
      if (calls++ == 0) delete host;
    };
    if (row.edit == Edit::FreeInExit)
      left->OnExit = freeIt;
    else
      entered->OnEnter = freeIt;
    entered->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsWindow(wnd));
    if (IsWindow(wnd)) delete host;
  }
  // The other form goes on taking the mouse.
  form->Show();
  Mouse(form->Handle(), WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
  Mouse(form->Handle(), WM_LBUTTONUP, 20, 20);
}

// A modal form freed outright by one of the events that end its modal state: ShowModal ends
// there as a cancel, touches nothing of the form, and gives the other windows back.
TEST_F(ControlEventEdit, AModalFormFreedOutrightAsItClosesEndsShowModal) {
  enum class In { CloseQuery, Close, Deactivate, Hide };
  const struct {
    const char* name;
    In handler;
  } rows[] = {
      {"OnCloseQuery", In::CloseQuery},
      {"OnClose", In::Close},
      {"OnDeactivate", In::Deactivate},
      {"OnHide", In::Hide},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* modal = new TForm(nullptr);
    modal->SetBounds(60, 60, 200, 120);
    const HWND wnd = modal->Handle();
    bool freed = false, closing = false;
    int laterEvents = 0;
    auto heard = [&](In now) {
      laterEvents += freed;
      if (now != row.handler || freed) return;
      delete modal;
      freed = true;
    };
    // Once up, the form is closed as the user would.
    modal->OnActivate = [&](TObject*) {
      if (!closing) PostMessageA(wnd, WM_CLOSE, 0, 0);
      closing = true;
    };
    modal->OnCloseQuery = [&](TObject*, bool&) { heard(In::CloseQuery); };
    modal->OnClose = [&](TObject*, TCloseAction&) { heard(In::Close); };
    modal->OnDeactivate = [&](TObject*) { heard(In::Deactivate); };
    modal->OnHide = [&](TObject*) { heard(In::Hide); };
    EXPECT_EQ(modal->ShowModal(), mrCancel);
    Application->ProcessMessages();
    EXPECT_TRUE(freed);
    EXPECT_EQ(laterEvents, 0) << "an event of the freed form fired";
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
    if (!freed) delete modal;
    // The other form goes on taking the mouse.
    Mouse(form->Handle(), WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    Mouse(form->Handle(), WM_LBUTTONUP, 20, 20);
  }
  EXPECT_TRUE(errors.empty());
}

// A windowed control freed by its context-click or wheel event: the click or the wheel is taken
// there (the form does not hear of it), nothing of the control is read afterwards, and the
// form goes on.
TEST_F(ControlEventEdit, AControlFreedByItsContextOrWheelEventTakesIt) {
  enum class In { ContextPopup, Wheel, WheelDown, WheelUp };
  const struct {
    const char* name;
    In handler;
  } rows[] = {
      {"OnContextPopup", In::ContextPopup},
      {"OnMouseWheel", In::Wheel},
      {"OnMouseWheelDown", In::WheelDown},
      {"OnMouseWheelUp", In::WheelUp},
  };
  auto* formMenu = new TPopupMenu(form.get());
  formMenu->SetAutoPopup(false);
  int formHeard = 0;
  form->OnContextPopup = [&](TObject*, TPoint, bool&) { ++formHeard; };
  form->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool&) { ++formHeard; };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* control = new TSolidControl(form.get());
    control->SetParent(form.get());
    control->SetBounds(10, 10, 60, 40);
    control->SetPopupMenu(formMenu);
    bool freed = false;
    int laterEvents = 0;
    auto freeIt = [&] {
      laterEvents += freed;
      delete control;
      control = nullptr;
      freed = true;
    };
    control->OnContextPopup = [&](TObject*, TPoint, bool&) { freeIt(); };
    // Left unhandled in the other rows, the wheel goes on to the notches' own events.
    control->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool&) {
      if (row.handler == In::Wheel) freeIt();
    };
    control->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool&) { freeIt(); };
    control->OnMouseWheelUp = [&](TObject*, TShiftState, TPoint, bool&) { freeIt(); };
    control->SetFocus();
    Application->ProcessMessages();
    const HWND target = control->Handle();
    const TPoint at = control->ClientToScreen(Point(5, 5));
    if (row.handler == In::ContextPopup) {
      SendMessageA(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), PointToLParam(at.x, at.y));
    } else {
      // Two notches at once: the control hears the first, and is gone for the second.
      const int delta = (row.handler == In::WheelDown ? -2 : 2) * WHEEL_DELTA;
      SendMessageA(target, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), PointToLParam(at.x, at.y));
    }
    Application->ProcessMessages();
    EXPECT_TRUE(freed);
    EXPECT_EQ(laterEvents, 0) << "an event of the freed control fired";
    EXPECT_EQ(formHeard, 0) << "the form heard what the freed control took";
    EXPECT_FALSE(IsWindow(target));
    // The form goes on taking the mouse.
    Mouse(form->Handle(), WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    Mouse(form->Handle(), WM_LBUTTONUP, 20, 20);
    delete control;
  }
  EXPECT_TRUE(errors.empty());
}

// Ends a menu that is still tracked after the test's keys should have ended it: only a guard
// against a hanging test.
void CALLBACK EndMenuThatHangs(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }

// A control's popup menu freed by its OnPopup or its OnClose, the menu shown by a context click
// on the control: the popup ends there, the item chosen in it does not run, and the form goes on.
TEST_F(ControlEventEdit, APopupMenuFreedByItsPopupOrCloseEventEndsThePopup) {
  enum class In { Popup, Close };
  const struct {
    const char* name;
    In handler;
    int closes;
  } rows[] = {
      {"OnPopup frees the menu", In::Popup, 0},
      {"OnClose frees the menu, an item chosen", In::Close, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* control = new TSolidControl(form.get());
    control->SetParent(form.get());
    control->SetBounds(10, 10, 60, 40);
    auto* menu = new TPopupMenu(form.get());
    auto* item = new TMenuItem(form.get());
    item->SetCaption("Go");
    menu->Items()->Add(item);
    control->SetPopupMenu(menu);
    Application->ProcessMessages();
    int closes = 0, clicks = 0;
    bool freed = false;
    item->OnClick = [&](TObject*) { ++clicks; };
    menu->OnPopup = [&](TObject*) {
      if (row.handler == In::Popup) {
        delete menu;
        freed = true;
        return;
      }
      // The keys that choose the first item, read by the menu's own loop.
      PostMessageA(form->Handle(), WM_KEYDOWN, VK_DOWN, 1);
      PostMessageA(form->Handle(), WM_KEYDOWN, VK_RETURN, 1);
    };
    menu->OnClose = [&](TObject*) {
      ++closes;
      delete menu;
      freed = true;
    };
    const UINT_PTR guard = SetTimer(nullptr, 0, 5000, EndMenuThatHangs);
    const TPoint at = control->ClientToScreen(Point(5, 5));
    SendMessageA(control->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control->Handle()),
                 PointToLParam(at.x, at.y));
    KillTimer(nullptr, guard);
    Application->ProcessMessages();
    EXPECT_TRUE(freed);
    EXPECT_EQ(closes, row.closes);
    EXPECT_EQ(clicks, 0) << "an item of the freed menu ran";
    EXPECT_EQ(control->PopupMenu(), nullptr);
    // The form and the control go on taking the mouse.
    Mouse(control->Handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    Mouse(control->Handle(), WM_LBUTTONUP, 5, 5);
    delete control;
  }
  EXPECT_TRUE(errors.empty());
}


// A control's or a form's size handler (OnCanResize, OnConstrainedResize, OnResize) that frees
// the control, a sibling the form lays out after it, or the form, as the form is sized by its
// window, scaled, or the control's limits change: the layout ends with what went, nothing freed
// is touched, and a form that remains lays out what is left.
TEST_F(ControlEventEdit, ASizeHandlerThatFreesTheControlASiblingOrTheFormEndsTheLayout) {
  enum class Owner { Graphic, Windowed, Form, FloatingForm };
  enum class Event { CanResize, ConstrainedResize, Resize };
  enum class Victim { Itself, Sibling, Form };
  enum class Drive { SizeTheForm, MinMaxInfo, Scale, Limit };
  const struct {
    const char* name;
    Owner owner;
    Event event;
    Victim victim;
    Drive drive;
  } rows[] = {
      {"graphic OnCanResize frees itself", Owner::Graphic, Event::CanResize, Victim::Itself, Drive::SizeTheForm},
      {"windowed OnCanResize frees itself", Owner::Windowed, Event::CanResize, Victim::Itself, Drive::SizeTheForm},
      {"graphic OnConstrainedResize frees a sibling", Owner::Graphic, Event::ConstrainedResize, Victim::Sibling,
       Drive::SizeTheForm},
      {"windowed OnConstrainedResize frees the form", Owner::Windowed, Event::ConstrainedResize, Victim::Form,
       Drive::SizeTheForm},
      {"graphic OnResize frees the form", Owner::Graphic, Event::Resize, Victim::Form, Drive::SizeTheForm},
      {"windowed OnResize frees itself", Owner::Windowed, Event::Resize, Victim::Itself, Drive::SizeTheForm},
      {"windowed OnResize frees a sibling", Owner::Windowed, Event::Resize, Victim::Sibling, Drive::SizeTheForm},
      {"the form's OnCanResize frees it", Owner::Form, Event::CanResize, Victim::Itself, Drive::SizeTheForm},
      {"the form's OnResize frees it", Owner::Form, Event::Resize, Victim::Itself, Drive::SizeTheForm},
      {"a floating dock form's OnResize frees it", Owner::FloatingForm, Event::Resize, Victim::Itself,
       Drive::SizeTheForm},
      {"the form's OnConstrainedResize frees it as its limits are asked", Owner::Form, Event::ConstrainedResize,
       Victim::Itself, Drive::MinMaxInfo},
      {"windowed OnResize frees the form as it is scaled", Owner::Windowed, Event::Resize, Victim::Form, Drive::Scale},
      {"graphic OnResize frees a sibling as it is scaled", Owner::Graphic, Event::Resize, Victim::Sibling, Drive::Scale},
      {"graphic OnResize frees itself as its limits change", Owner::Graphic, Event::Resize, Victim::Itself,
       Drive::Limit},
      {"windowed OnCanResize frees the form as its limits change", Owner::Windowed, Event::CanResize, Victim::Form,
       Drive::Limit},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TCustomForm* host = nullptr;
    if (row.owner == Owner::FloatingForm)
      host = new TFloatingDockForm(nullptr);
    else
      host = new TForm(nullptr);
    host->SetBorderStyle(bsNone);
    host->SetBounds(60, 60, 300, 200);
    auto child = [&](bool windowed, TAlign align) -> TControl* {
      TControl* c = windowed ? static_cast<TControl*>(new TSolidControl(host)) : new TSolidGraphic(host);
      c->SetParent(host);
      c->SetHeight(40);
      c->SetAlign(align);
      return c;
    };
    // Two controls at the top, the first one with the handler, and one filling the rest.
    TControl* first = child(row.owner == Owner::Windowed, alTop);
    TControl* second = child(true, alTop);
    second->SetTop(100);
    TControl* rest = child(false, alClient);
    host->Show();
    Application->ProcessMessages();
    const HWND hostWnd = host->Handle();

    bool armed = false, formGone = false, firstGone = false, secondGone = false;
    int calls = 0, limitChanges = 0;
    TControl* owner = row.owner == Owner::Form || row.owner == Owner::FloatingForm ? host : first;
    auto freeVictim = [&] {
      if (!armed || calls++ > 0) return;
      if (row.victim == Victim::Form || (row.victim == Victim::Itself && owner == host)) {
        delete host;
        formGone = firstGone = secondGone = true;
      } else if (row.victim == Victim::Itself) {
        delete first;
        firstGone = true;
      } else {
        delete second;
        secondGone = true;
      }
    };
    switch (row.event) {
      case Event::CanResize: owner->OnCanResize = [&](TObject*, int&, int&, bool&) { freeVictim(); }; break;
      case Event::ConstrainedResize:
        owner->OnConstrainedResize = [&](TObject*, int&, int&, int&, int&) { freeVictim(); };
        break;
      case Event::Resize: owner->OnResize = [&](TObject*) { freeVictim(); }; break;
    }
    first->Constraints()->OnChange = [&](TObject*) { ++limitChanges; };

    armed = true;
    switch (row.drive) {
      case Drive::SizeTheForm:
        SetWindowPos(hostWnd, nullptr, 0, 0, 360, 230, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      case Drive::MinMaxInfo: {
        MINMAXINFO info{};
        info.ptMaxTrackSize = {1000, 1000};
        SendMessageA(hostWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        break;
      }
      case Drive::Scale: host->ScaleBy(3, 2); break;
      case Drive::Limit: first->Constraints()->SetMaxWidth(50); break;
    }
    Application->ProcessMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(IsWindow(hostWnd) != FALSE, !formGone);
    if (row.drive == Drive::Limit) {
      EXPECT_EQ(limitChanges, firstGone ? 0 : 1) << "the freed control's limits told of their change";
    }
    if (!formGone) {
      EXPECT_EQ(host->ControlCount(), 3 - int(firstGone) - int(secondGone));
      // The form goes on laying out what is left.
      SetWindowPos(hostWnd, nullptr, 0, 0, 320, 210, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      Application->ProcessMessages();
      const int clientWidth = host->ClientWidth();
      if (!secondGone) {
        EXPECT_EQ(second->Width(), clientWidth);
      }
      EXPECT_EQ(rest->Width(), clientWidth);
      delete host;
    }
  }
  EXPECT_TRUE(errors.empty());
}


// A form made from its form data that frees itself outright in its OnCreate: the making ends
// there (the form data's Visible does not show the freed form) and the caller is given nothing;
// one that closes itself there with caFree is made, shown, and goes at the next messages.
TEST_F(ControlEventEdit, AFormFreedByItsCreateEventIsGivenToNobody) {
  const struct {
    const char* name;
    SelfFreeingFormCreate edit;
    bool byApplication;
  } rows[] = {
      {"OnCreate frees the form, made by NewForm", SelfFreeingFormCreate::FreeIt, false},
      {"OnCreate frees the form, made by the application", SelfFreeingFormCreate::FreeIt, true},
      {"OnCreate closes the form with caFree", SelfFreeingFormCreate::CloseWithCaFree, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    selfFreeingFormCreate = row.edit;
    selfFreeingFormCreates = 0;
    const int formsBefore = Screen->FormCount();
    TCustomForm* const mainBefore = Application->MainForm();
    TSelfFreeingForm* made = nullptr;
    if (row.byApplication)
      Application->CreateForm(made);
    else
      made = NewForm<TSelfFreeingForm>(nullptr);
    EXPECT_EQ(selfFreeingFormCreates, 1);
    if (row.edit == SelfFreeingFormCreate::FreeIt) {
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(Screen->FormCount(), formsBefore);
    } else {
      ASSERT_NE(made, nullptr);
      EXPECT_TRUE(made->Visible());
      EXPECT_TRUE(PumpUntil([&] { return Screen->FormCount() == formsBefore; }));
    }
    EXPECT_EQ(Application->MainForm(), mainBefore);
  }
  EXPECT_TRUE(errors.empty());
}


// A form freed outright by its OnHide as it is hidden, closed with caHide, or (a floating dock
// form) left without its last control: the hiding ends there, nothing of the form is read or
// released afterwards, and the program goes on. A form freed while shown is hidden first: an
// OnHide that asks for its release then must not have the freed form released again.
TEST_F(ControlEventEdit, AFormFreedByItsHideEventEndsTheHiding) {
  enum class Drive { Hide, CloseWithCaHide, EmptyFloatingForm, FreedWhileShown };
  const struct {
    const char* name;
    Drive drive;
  } rows[] = {
      {"hidden", Drive::Hide},
      {"closed with caHide", Drive::CloseWithCaHide},
      {"a floating dock form left empty", Drive::EmptyFloatingForm},
      {"freed while shown, its OnHide asking for a release", Drive::FreedWhileShown},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TCustomForm* hidden = nullptr;
    if (row.drive == Drive::EmptyFloatingForm)
      hidden = new TFloatingDockForm(Application);
    else
      hidden = new TForm(nullptr);
    hidden->SetBounds(60, 60, 200, 120);
    auto* docked = new TSolidControl(form.get());
    if (row.drive == Drive::EmptyFloatingForm) docked->SetParent(hidden);
    hidden->Show();
    Application->ProcessMessages();
    const HWND wnd = hidden->Handle();
    int hides = 0;
    hidden->OnHide = [&](TObject*) {
      if (hides++ != 0) return;
      if (row.drive == Drive::FreedWhileShown)
        hidden->Release();
      else
        delete hidden;
    };
    switch (row.drive) {
      case Drive::Hide: hidden->Hide(); break;
      case Drive::CloseWithCaHide: SendMessageA(wnd, WM_CLOSE, 0, 0); break;
      case Drive::EmptyFloatingForm: docked->SetParent(form.get()); break;
      case Drive::FreedWhileShown: delete hidden; break;
    }
    Application->ProcessMessages();
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(IsWindow(wnd));
    if (row.drive == Drive::EmptyFloatingForm) {
      EXPECT_EQ(docked->Parent(), form.get());
    }
    delete docked;
    // The other form goes on taking the mouse.
    Mouse(form->Handle(), WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    Mouse(form->Handle(), WM_LBUTTONUP, 20, 20);
  }
  EXPECT_TRUE(errors.empty());
}

// A form's OnDestroy, run as the form goes (freed outright, closed with caFree, or freed with
// the form that owns it), that frees what the form owns (its focused control, its menu), a
// component its owner still lists, or closes or releases the form once more: the form goes as
// it was going, once, nothing the handler freed is touched again, and the owner's list holds
// what is left.
TEST_F(ControlEventEdit, AFormsDestroyHandlerThatFreesWhatItOwnsOrClosesItOnceMore) {
  enum class Edit { FreeFocusedControl, FreeMenu, FreeOwnersOther, Release, CloseWithCaFree };
  enum class Goes { Outright, ByCaFree, WithItsOwner };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {
      {"OnDestroy frees the focused control", Edit::FreeFocusedControl},
      {"OnDestroy frees the form's menu", Edit::FreeMenu},
      {"OnDestroy frees another component of its owner", Edit::FreeOwnersOther},
      {"OnDestroy releases the form", Edit::Release},
      {"OnDestroy closes the form with caFree", Edit::CloseWithCaFree},
  };
  const struct {
    const char* name;
    Goes goes;
  } ways[] = {
      {"freed outright", Goes::Outright},
      {"closed with caFree", Goes::ByCaFree},
      {"freed with its owner", Goes::WithItsOwner},
  };
  for (const auto& way : ways) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", the form " + way.name);
      auto* owner = new TForm(nullptr);
      // Listed before the form, so that the owner still holds it as the form goes with it.
      auto* other = new TSolidControl(owner);
      auto* dying = new TForm(owner);
      dying->SetBounds(60, 60, 200, 120);
      auto* focused = new TSolidControl(dying);
      focused->SetParent(dying);
      focused->SetBounds(10, 10, 60, 40);
      auto* menu = new TMainMenu(dying);
      auto* item = new TMenuItem(dying);
      item->SetCaption("&File");
      menu->Items()->Add(item);
      dying->SetMenu(menu);
      dying->Show();
      focused->SetFocus();
      Application->ProcessMessages();
      const HWND wnd = dying->Handle();
      int destroys = 0;
      dying->OnClose = [&](TObject*, TCloseAction& action) { action = caFree; };
      dying->OnDestroy = [&](TObject*) {
        if (destroys++ > 0) return;
        switch (row.edit) {
          case Edit::FreeFocusedControl: delete focused; break;
          case Edit::FreeMenu: delete menu; break;
          case Edit::FreeOwnersOther:
            delete other;
            other = nullptr;
            break;
          case Edit::Release: dying->Release(); break;
          case Edit::CloseWithCaFree: dying->Close(); break;
        }
      };
      switch (way.goes) {
        case Goes::Outright: delete dying; break;
        case Goes::ByCaFree:
          SendMessageA(wnd, WM_CLOSE, 0, 0);
          EXPECT_TRUE(PumpUntil([&] { return destroys > 0; }));
          break;
        case Goes::WithItsOwner:
          delete owner;
          owner = nullptr;
          break;
      }
      // Whatever the handler posted to the form reaches nothing.
      Application->ProcessMessages();
      EXPECT_EQ(destroys, 1);
      EXPECT_FALSE(IsWindow(wnd));
      if (owner) {
        EXPECT_EQ(owner->ComponentCount(), other ? 1 : 0);
        delete owner;
      }
      // The other form goes on taking the mouse.
      Mouse(form->Handle(), WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
      Mouse(form->Handle(), WM_LBUTTONUP, 20, 20);
    }
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
