// Handlers that free what fired them: a graphic and a windowed control freed by their own click,
// double click, mouse, key or focus events, and a form freed outright by OnCloseQuery or OnClose.
// The message ends there: no later event of the freed control fires, nothing of it is read, and
// the form around it goes on taking messages.
#include <gtest/gtest.h>

#include <string>

#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/controls/menus.h"

using namespace vcl;
using namespace controls_test;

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
  enum class In { ContextPopup, WheelDown, WheelUp };
  const struct {
    const char* name;
    In handler;
  } rows[] = {
      {"OnContextPopup", In::ContextPopup},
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

}  // namespace
