// Handlers that free what fired them: a graphic and a windowed control freed by their own click,
// double click or key events, and a form freed outright by OnCloseQuery or OnClose. The message
// ends there: no later event of the freed control fires, nothing of it is read, and the form
// around it goes on taking messages.
#include <gtest/gtest.h>

#include <string>

#include "tests/vcl/controls/controls_test_util.h"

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

enum class FreeingEvent { Click, DblClick, KeyDown, KeyPress, KeyUp };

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
      {"windowed OnKeyDown", true, FreeingEvent::KeyDown},
      {"windowed OnKeyPress", true, FreeingEvent::KeyPress},
      {"windowed OnKeyUp", true, FreeingEvent::KeyUp},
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
    int laterEvents = 0;
    auto freeIt = [&] {
      delete control;
      control = nullptr;
      freed = true;
    };
    control->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { laterEvents += freed; };
    control->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { laterEvents += freed; };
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
      default:
        SendMessageA(target, WM_KEYDOWN, 'A', 1);
        if (IsWindow(target)) SendMessageA(target, WM_CHAR, 'a', 1);
        if (IsWindow(target)) SendMessageA(target, WM_KEYUP, 'A', 0xC0000001);
        break;
    }
    Application->ProcessMessages();
    EXPECT_TRUE(freed);
    EXPECT_EQ(laterEvents, 0) << "an event of the freed control fired";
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

}  // namespace
