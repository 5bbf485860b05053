// Hints (shown after the pause over a control that has one, gone on request or when hints are
// switched off) and the screen's cursors.
#include <gtest/gtest.h>

#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/controls/screen.h"

using namespace vcl;
using namespace controls_test;

namespace {

class HintTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    savedPause = Application->HintPause();
    Application->SetHintPause(10);
    ShowForm();
  }
  // A borderless form with one control that has a hint, shown.
  void ShowForm() {
    form = NewTestForm(300, 200);
    form->SetBorderStyle(bsNone);
    target = new TSolidControl(form.get());
    target->SetParent(form.get());
    target->SetBounds(20, 20, 80, 40);
    target->SetHint("Short text|Longer text for the status line");
    target->SetShowHint(true);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    Application->CancelHint();
    Application->SetHintPause(savedPause);
    Application->SetShowHint(true);
    Application->OnHint = nullptr;
    form.reset();
    ControlsTest::TearDown();
  }
  // The pointer moves onto the control, as the platform would report it.
  void HoverTarget() {
    TPoint p = target->ClientToScreen(Point(10, 10));
    SetCursorPos(p.x, p.y);
    SendMessageA(target->Handle(), WM_MOUSEMOVE, 0, PointToLParam(10, 10));
  }
  bool HintShowing() const {
    THintWindow* hint = Application->HintWindow();
    return hint && hint->HandleAllocated() && IsWindowVisible(hint->WindowHandle());
  }

  int savedPause = 0;
  std::unique_ptr<TForm> form;
  TSolidControl* target = nullptr;
};

TEST_F(HintTest, ShowsTheShortHintAfterThePauseAndTheLongOneInOnHint) {
  std::vector<std::string> longHints;
  Application->OnHint = [&](TObject*) { longHints.push_back(Application->Hint()); };
  HoverTarget();
  ASSERT_TRUE(PumpUntil([&] { return HintShowing(); }));
  THintWindow* hint = Application->HintWindow();
  EXPECT_EQ(hint->Caption(), "Short text");
  EXPECT_EQ(hint->Color(), clInfoBk);
  // Below the pointer and wide enough for the text.
  TPoint p = target->ClientToScreen(Point(10, 10));
  EXPECT_GT(hint->Top(), p.y);
  EXPECT_GE(hint->Width(), hint->Canvas()->TextWidth("Short text"));
  // Painted: the hint colour inside the border.
  hint->Update();
  HDC dc = GetDC(hint->Handle());
  COLORREF inside = GetPixel(dc, 1, 1);
  ReleaseDC(hint->Handle(), dc);
  EXPECT_EQ(static_cast<TColor>(inside), ColorToRGB(clInfoBk));
  ASSERT_TRUE(HandleMessagesUntil([&] { return !longHints.empty(); }));
  EXPECT_EQ(longHints.back(), "Longer text for the status line");
  Application->CancelHint();
  EXPECT_FALSE(HintShowing());
}

TEST_F(HintTest, NoHintWhileHintsAreOffOrTheControlHasNone) {
  Application->SetShowHint(false);
  HoverTarget();
  Application->ProcessMessages();
  Sleep(50);
  Application->ProcessMessages();
  EXPECT_FALSE(HintShowing());
  Application->SetShowHint(true);
  target->SetShowHint(false);
  HoverTarget();
  Application->ProcessMessages();
  Sleep(50);
  Application->ProcessMessages();
  EXPECT_FALSE(HintShowing());
}

TEST_F(HintTest, AControlMayChangeItsHintBeforeItShows) {
  TWndMethod previous = target->WindowProc;
  target->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_HINTSHOW) {
      auto* info = reinterpret_cast<THintInfo*>(m.LParam);
      info->HintStr = "Changed";
      info->HintColor = clAqua;
    }
    previous(m);
  };
  HoverTarget();
  ASSERT_TRUE(PumpUntil([&] { return HintShowing(); }));
  EXPECT_EQ(Application->HintWindow()->Caption(), "Changed");
  EXPECT_EQ(Application->HintWindow()->Color(), clAqua);
  target->WindowProc = previous;
}

// The pointer going over controls with hints and without: each start and stop of the hint
// timer is a request to the window server, and the timer is set anew in place for a new control
// and stopped only while it runs.
// The hint's events, each with a handler that frees the control under the pointer, or its form
// outright or by Release (the messages then handled in the handler): the hint ends without
// touching what went, shows nothing, and the application hints on as before.
TEST_F(HintTest, AHintHandlerThatFreesTheControlOrItsFormEndsTheHint) {
  enum class Event { ShowHint, Hint };
  enum class Free { TheControl, TheFormOutright, TheFormByRelease };
  const struct {
    const char* name;
    Event event;
  } events[] = {{"OnShowHint", Event::ShowHint}, {"OnHint", Event::Hint}};
  const struct {
    const char* name;
    Free free;
  } frees[] = {{"the control freed", Free::TheControl},
               {"the form freed outright", Free::TheFormOutright},
               {"the form released", Free::TheFormByRelease}};
  for (const auto& e : events) {
    for (const auto& f : frees) {
      SCOPED_TRACE(std::string(e.name) + ", " + f.name);
      if (!form) ShowForm();
      Application->CancelHint();
      Application->SetHint("");  // so that the pointer's control changes the hint again
      const HWND window = form->Handle();
      int calls = 0;
      auto freeIt = [&] {
        if (++calls > 1) return;
        switch (f.free) {
          case Free::TheControl:
            delete target;
            break;
          case Free::TheFormOutright: form.reset(); break;
          case Free::TheFormByRelease:
            form.release()->Release();
            Application->ProcessMessages();
            break;
        }
        target = nullptr;
      };
      if (e.event == Event::ShowHint)
        Application->OnShowHint = [&](std::string&, bool&, THintInfo&) { freeIt(); };
      else
        Application->OnHint = [&](TObject*) { freeIt(); };
      HoverTarget();
      EXPECT_TRUE(HandleMessagesUntil([&] { return calls > 0; }));
      Application->ProcessMessages();
      Application->OnShowHint = nullptr;
      Application->OnHint = nullptr;
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(target, nullptr);
      EXPECT_FALSE(HintShowing());
      EXPECT_EQ(IsWindow(window) == FALSE, f.free != Free::TheControl);
      if (form) {
        EXPECT_EQ(form->ControlCount(), 0);
      }
      form.reset();
      Application->ProcessMessages();
    }
  }
}

TEST_F(HintTest, TheHintTimerIsAskedForOnlyToStartOrStopIt) {
  Application->SetHintPause(60000);
  auto* other = new TSolidControl(form.get());
  other->SetParent(form.get());
  other->SetBounds(120, 20, 80, 40);
  other->SetHint("Other");
  other->SetShowHint(true);
  Application->ProcessMessages();
  auto moveOver = [](TWinControl* control) {
    const TPoint p = control->ClientToScreen(Point(10, 10));
    SetCursorPos(p.x, p.y);
    SendMessageA(control->Handle(), WM_MOUSEMOVE, 0, PointToLParam(10, 10));
  };
  struct Step {
    const char* what;
    TWinControl* over;
    int requests;
  };
  const Step steps[] = {{"onto a control with a hint", target, 1},
                        {"onto another with a hint", other, 1},
                        {"onto the form, which has none", form.get(), 1},
                        {"on the form again", form.get(), 0}};
  // From the pointer over no control with a hint (on a display, the pointer the last test left
  // over the target has started its timer already).
  moveOver(form.get());
  for (const Step& step : steps) {
    const uint64_t before = Application->HintTimerRequests();
    moveOver(step.over);
    EXPECT_EQ(Application->HintTimerRequests() - before, uint64_t(step.requests)) << step.what;
  }
  EXPECT_FALSE(HintShowing());
}

class ScreenTest : public ControlsTest {};

TEST_F(ScreenTest, CursorsByNumberIncludingRegisteredOnes) {
  EXPECT_EQ(Screen->Cursors(crArrow), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  EXPECT_EQ(Screen->Cursors(crHandPoint), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
  // An unknown number gives the default cursor.
  EXPECT_EQ(Screen->Cursors(14000), Screen->Cursors(crDefault));
  HCURSOR own = reinterpret_cast<HCURSOR>(CopyIcon(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_CROSS))));
  Screen->SetCursors(14000, own);
  EXPECT_EQ(Screen->Cursors(14000), own);
  Screen->SetCursors(14000, nullptr);
  EXPECT_EQ(Screen->Cursors(14000), Screen->Cursors(crDefault));
}

TEST_F(ScreenTest, ScreenCursorShowsAtOnceAndControlsShowTheirOwn) {
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(GetCursor(), Screen->Cursors(crHourGlass));
  Screen->SetCursor(crDefault);
  auto form = NewTestForm(200, 100);
  auto* control = new TSolidControl(form.get());
  control->SetParent(form.get());
  control->SetCursor(crHandPoint);
  form->Show();
  TPoint p = control->ClientToScreen(Point(5, 5));
  SetCursorPos(p.x, p.y);
  SendMessageA(control->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(control->Handle()),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), Screen->Cursors(crHandPoint));
}

}  // namespace
