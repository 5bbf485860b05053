// Focus and keys: moving the focus enters and exits the controls on the way, Tab and the
// arrows move it through the tab order as dialog keys, and the form previews keys.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/controls/focus_cache.h"
#include "vcl/controls/screen.h"

using namespace vcl;
using namespace controls_test;

namespace {

class FocusTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    MakeForm();
  }
  // The form: a panel holding edit0 and edit1, and edit2 beside it, shown.
  void MakeForm() {
    edits.clear();
    form = NewTestForm(300, 200);
    panel = new TTestPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(0, 0, 200, 100);
    panel->SetName("panel");
    for (int i = 0; i < 3; ++i) {
      auto* c = new TSolidControl(form.get());
      c->SetParent(i < 2 ? static_cast<TWinControl*>(panel) : form.get());
      c->SetBounds(10 + 60 * i, 10, 40, 20);
      c->SetTabStop(true);
      c->SetName("edit" + std::to_string(i));
      edits.push_back(c);
    }
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    form.reset();
    ControlsTest::TearDown();
  }

  // A key as the message loop delivers it: first offered to the focused control of this
  // library (CN_KEYDOWN), then, when nobody took it, dispatched.
  void PressKey(WORD key) {
    MSG msg{};
    msg.hwnd = GetFocus();
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    msg.lParam = 1;
    if (SendMessageA(msg.hwnd, CN_KEYDOWN, msg.wParam, msg.lParam) == 0) DispatchMessageA(&msg);
  }

  std::unique_ptr<TForm> form;
  TTestPanel* panel = nullptr;
  std::vector<TSolidControl*> edits;
};

TEST_F(FocusTest, SetFocusEntersAndExitsAlongTheWay) {
  // Showing the form focused its first tab stop; start from the last one.
  EXPECT_TRUE(edits[0]->Focused());
  edits[2]->SetFocus();
  std::vector<std::string> log;
  for (TWinControl* c : std::initializer_list<TWinControl*>{panel, edits[0], edits[1], edits[2]}) {
    c->OnEnter = [&log, c](TObject*) { log.push_back("enter " + c->Name()); };
    c->OnExit = [&log, c](TObject*) { log.push_back("exit " + c->Name()); };
  }
  edits[0]->SetFocus();
  EXPECT_TRUE(edits[0]->Focused());
  EXPECT_EQ(form->ActiveControl(), edits[0]);
  edits[1]->SetFocus();
  edits[2]->SetFocus();
  EXPECT_EQ(log, (std::vector<std::string>{"exit edit2", "enter panel", "enter edit0", "exit edit0", "enter edit1",
                                          "exit edit1", "exit panel", "enter edit2"}));
  EXPECT_EQ(Screen->ActiveControl(), edits[2]);
}

TEST_F(FocusTest, HidingTheFocusedControlTakesTheFocusAway) {
  edits[0]->SetFocus();
  edits[0]->Hide();
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_FALSE(edits[0]->CanFocus());
  panel->SetEnabled(false);
  EXPECT_FALSE(edits[1]->CanFocus());
  EXPECT_THROW(form->SetActiveControl(edits[1]), EInvalidOperation);
}

TEST_F(FocusTest, TabAndArrowsMoveThroughTheTabOrder) {
  edits[0]->SetFocus();
  PressKey(VK_TAB);
  EXPECT_TRUE(edits[1]->Focused());
  PressKey(VK_TAB);
  EXPECT_TRUE(edits[2]->Focused());
  PressKey(VK_TAB);  // round to the start
  EXPECT_TRUE(edits[0]->Focused());
  // Arrows move among the siblings in the same parent.
  PressKey(VK_RIGHT);
  EXPECT_TRUE(edits[1]->Focused());
  PressKey(VK_LEFT);
  EXPECT_TRUE(edits[0]->Focused());
  // A new tab order changes the way Tab goes.
  edits[1]->SetTabOrder(0);
  edits[1]->SetFocus();
  PressKey(VK_TAB);
  EXPECT_TRUE(edits[0]->Focused());
}

TEST_F(FocusTest, KeysPostedToTheWindowTakeTheSameWayThroughTheLoop) {
  edits[0]->SetFocus();
  PostMessageA(edits[0]->Handle(), WM_KEYDOWN, VK_TAB, 1);
  PostMessageA(edits[0]->Handle(), WM_KEYUP, VK_TAB, 0xC0000001);
  ASSERT_TRUE(PumpUntil([&] { return edits[1]->Focused(); }));
}

TEST_F(FocusTest, ControlThatWantsAKeyKeepsIt) {
  edits[0]->SetFocus();
  TWndMethod previous = edits[0]->WindowProc;
  std::vector<WORD> keys;
  edits[0]->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
  edits[0]->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_GETDLGCODE) {
      m.Result = DLGC_WANTTAB;
      return;
    }
    previous(m);
  };
  PressKey(VK_TAB);
  EXPECT_TRUE(edits[0]->Focused());
  EXPECT_EQ(keys, (std::vector<WORD>{VK_TAB}));
  edits[0]->WindowProc = previous;
}

TEST_F(FocusTest, KeyPreviewLetsTheFormSeeAndSwallowKeys) {
  edits[0]->SetFocus();
  std::vector<std::string> log;
  form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
    log.push_back("form " + std::to_string(key));
    if (key == 'X') key = 0;
  };
  edits[0]->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { log.push_back("edit " + std::to_string(key)); };
  edits[0]->OnKeyPress = [&](TObject*, char& key) { log.push_back(std::string("press ") + key); };
  PressKey('A');
  SendMessageA(edits[0]->Handle(), WM_CHAR, 'a', 1);
  EXPECT_EQ(log, (std::vector<std::string>{"edit 65", "press a"}));
  log.clear();
  form->SetKeyPreview(true);
  PressKey('A');
  PressKey('X');
  EXPECT_EQ(log, (std::vector<std::string>{"form 65", "edit 65", "form 88"}));
}

TEST_F(FocusTest, DialogKeysReachTheControlsOfTheForm) {
  // Enter and Escape go to the form as CM_DIALOGKEY, which offers them to every control (a
  // default or cancel button answers there).
  edits[0]->SetFocus();
  std::vector<WORD> offered;
  TWndMethod previous = edits[2]->WindowProc;
  edits[2]->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_DIALOGKEY) {
      offered.push_back(static_cast<WORD>(m.WParam));
      m.Result = m.WParam == VK_ESCAPE;
      return;
    }
    previous(m);
  };
  PressKey(VK_RETURN);
  PressKey(VK_ESCAPE);
  EXPECT_EQ(offered, (std::vector<WORD>{VK_RETURN, VK_ESCAPE}));
  edits[2]->WindowProc = previous;
}

}  // namespace

// Focused() answers from what it last asked of the window server until the focus may have
// moved: after every kind of move (by a control, by the platform to a window that is not ours
// and between two such windows, by hiding, disabling and destroying the focused control, from a
// message that moves it while it is handled) each control answers what the server says.
TEST_F(FocusTest, FocusedAgreesWithTheWindowServerAfterEveryKindOfMove) {
  HWND foreign = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 60, 50, 20, form->Handle(), nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  HWND other = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 70, 60, 50, 20, form->Handle(), nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(foreign && other);
  auto agree = [&](const char* step) {
    SCOPED_TRACE(step);
    for (TWinControl* c : std::initializer_list<TWinControl*>{form.get(), panel, edits[0], edits[1], edits[2]}) {
      // Asked twice: the second answer comes from what was kept.
      EXPECT_EQ(c->Focused(), c->HandleAllocated() && GetFocus() == c->Handle()) << c->Name();
      EXPECT_EQ(c->Focused(), c->HandleAllocated() && GetFocus() == c->Handle()) << c->Name();
    }
  };
  agree("shown");
  edits[1]->SetFocus();
  agree("a control takes it");
  SetFocus(foreign);
  agree("the platform gives it to a window not ours");
  SetFocus(other);
  agree("between two windows not ours");
  SetFocus(edits[2]->Handle());
  agree("the platform gives it to a control");
  // A message handled while the focus moves inside it.
  edits[0]->OnEnter = [&](TObject*) { SetFocus(foreign); };
  edits[0]->SetFocus();
  edits[0]->OnEnter = nullptr;
  agree("moved on while entering");
  edits[2]->SetFocus();
  edits[2]->Hide();
  agree("the focused control hidden");
  edits[1]->SetFocus();
  panel->SetEnabled(false);
  agree("its parent disabled");
  panel->SetEnabled(true);
  edits[0]->SetFocus();
  delete edits[0];
  edits.erase(edits.begin());
  auto* fresh = new TSolidControl(form.get());
  fresh->SetParent(panel);
  fresh->SetBounds(10, 40, 40, 20);
  fresh->SetName("fresh");
  fresh->HandleNeeded();
  edits.insert(edits.begin(), fresh);
  agree("the focused control destroyed");
  SetFocus(nullptr);
  agree("no focus");
  // Moves the message loop brings: a key that tabs on, another top-level window activated and
  // destroyed, the form activated again.
  edits[0]->SetFocus();
  PostMessageA(edits[0]->Handle(), WM_KEYDOWN, VK_TAB, 1);
  Application->ProcessMessages();
  agree("a posted Tab taken by the loop");
  HWND window = CreateWindowExA(0, "EDIT", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 50, 100, 60, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(window);
  SetActiveWindow(window);
  Application->ProcessMessages();
  agree("another top-level window activated");
  DestroyWindow(window);
  Application->ProcessMessages();
  agree("that window destroyed");
  SetActiveWindow(form->Handle());
  Application->ProcessMessages();
  agree("the form activated again");
  DestroyWindow(foreign);
  DestroyWindow(other);
}

// Messages taken by the loop that move no focus leave the kept answer: the window server is
// asked once for all the questions the painting of many messages asks.
TEST_F(FocusTest, MessagesThatMoveNoFocusAskTheWindowServerNothing) {
  edits[1]->SetFocus();
  int answered = 0;
  auto ask = [&] { answered += edits[1]->Focused() && !edits[0]->Focused() ? 1 : 0; };
  ask();
  const uint64_t before = FocusQuestionsAsked();
  for (int i = 0; i < 20; ++i) {
    PostMessageA(form->Handle(), WM_NULL, 0, 0);
    InvalidateRect(edits[i % 3]->Handle(), nullptr, TRUE);
    Application->ProcessMessages();
    ask();
  }
  EXPECT_EQ(FocusQuestionsAsked(), before);
  EXPECT_EQ(answered, 21);
  // A move is heard, and asked once.
  edits[2]->SetFocus();
  EXPECT_TRUE(edits[2]->Focused());
  EXPECT_FALSE(edits[1]->Focused());
  EXPECT_EQ(FocusQuestionsAsked(), before + 1);
}

// Each child's TabOrder is its place in its parent's tab order through every change of the
// siblings: added at the end, moved either way (out of range clamped), taken out or moved to
// another parent, the others closing up behind it.
TEST_F(ControlsTest, TabOrderFollowsTheSiblingsThroughEveryChange) {
  std::unique_ptr<TForm> holder = NewTestForm(300, 200);
  auto* other = new TTestPanel(holder.get());
  other->SetParent(holder.get());
  std::vector<TSolidControl*> children;
  for (int i = 0; i < 5; ++i) {
    auto* c = new TSolidControl(holder.get());
    c->SetName(std::string(1, char('a' + i)));
    c->SetParent(holder.get());
    children.push_back(c);
  }
  auto* a = children[0]; auto* b = children[1]; auto* c = children[2]; auto* d = children[3]; auto* e = children[4];
  struct TTabStep {
    const char* what;
    std::function<void()> change;
    std::string order;  // the holder's children in tab order, by name ("other" as '*')
  };
  const TTabStep steps[] = {
      {"as added", [] {}, "*abcde"},
      {"moved forward", [&] { d->SetTabOrder(1); }, "*dabce"},
      {"moved back", [&] { d->SetTabOrder(4); }, "*abcde"},
      {"past the end", [&] { a->SetTabOrder(99); }, "*bcdea"},
      {"below the start", [&] { e->SetTabOrder(-3); }, "e*bcda"},
      {"taken out", [&] { c->SetParent(nullptr); }, "e*bda"},
      {"to another parent", [&] { b->SetParent(other); }, "e*da"},
      {"back again, at the end", [&] { c->SetParent(holder.get()); }, "e*dac"},
  };
  for (const TTabStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    std::string order;
    for (int i = 0; i < holder->ControlCount(); ++i) {
      auto* child = dynamic_cast<TWinControl*>(holder->Controls(i));
      ASSERT_NE(child, nullptr);
      const int place = child->TabOrder();
      ASSERT_GE(place, 0);
      if (static_cast<size_t>(place) >= order.size()) order.resize(static_cast<size_t>(place) + 1, '?');
      order[static_cast<size_t>(place)] = child == other ? '*' : child->Name()[0];
    }
    EXPECT_EQ(order, step.order);
    std::vector<TWinControl*> listed;
    holder->GetTabOrderList(listed);
    std::string walked;
    for (TWinControl* child : listed)
      if (child->Parent() == holder.get()) walked += child == other ? '*' : child->Name()[0];
    EXPECT_EQ(walked, step.order);
  }
  EXPECT_EQ(b->TabOrder(), 0);  // the only child of the other parent
}

// The screen's change events, as the focus comes to a control of another form, with a handler
// that frees the control focused or its form, outright: the focus move ends there, touching
// nothing of what went, and the first form takes the focus again as usual.
TEST_F(FocusTest, AScreenChangeHandlerThatFreesTheControlOrItsFormEndsTheFocusMove) {
  enum class Event { ActiveControlChange, ActiveFormChange };
  const struct {
    const char* name;
    Event event;
  } events[] = {{"OnActiveControlChange", Event::ActiveControlChange},
                {"OnActiveFormChange", Event::ActiveFormChange}};
  for (const auto& e : events) {
    for (const bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (freeTheForm ? ", the form freed" : ", the control freed"));
      auto* other = NewTestForm(200, 120).release();
      other->SetLeft(420);
      auto* target = new TSolidControl(other);
      target->SetParent(other);
      target->SetBounds(10, 10, 40, 20);
      target->SetTabStop(true);
      other->Show();
      Application->ProcessMessages();
      // The focus back on the first form: the move to the target changes form and control.
      edits[0]->SetFocus();
      Application->ProcessMessages();
      ASSERT_EQ(Screen->ActiveControl(), edits[0]);
      const HWND formWindow = other->Handle(), targetWindow = target->Handle();
      int calls = 0;
      auto freeIt = [&](TObject*) {
        if (Screen->ActiveControl() != target || ++calls > 1) return;
        if (freeTheForm)
          delete other;
        else
          delete target;
      };
      (e.event == Event::ActiveControlChange ? Screen->OnActiveControlChange : Screen->OnActiveFormChange) = freeIt;
      target->SetFocus();
      Application->ProcessMessages();
      Screen->OnActiveControlChange = nullptr;
      Screen->OnActiveFormChange = nullptr;
      EXPECT_EQ(calls, 1);
      EXPECT_FALSE(IsWindow(targetWindow));
      EXPECT_EQ(IsWindow(formWindow) == FALSE, freeTheForm);
      if (!freeTheForm) delete other;
      Application->ProcessMessages();
      edits[1]->SetFocus();
      Application->ProcessMessages();
      EXPECT_TRUE(edits[1]->Focused());
    }
  }
}

// OnExit of the control the focus leaves, or OnEnter of the one it comes to, with a handler that
// frees its control or the form outright: the focus move ends there, touching nothing of what
// went, and a form that lives takes the focus again as usual.
TEST_F(FocusTest, AnEnterOrExitHandlerThatFreesItsControlOrTheFormEndsTheFocusMove) {
  for (const bool onEnter : {false, true}) {
    for (const bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::string(onEnter ? "OnEnter" : "OnExit") + (freeTheForm ? ", the form freed" : ", the control freed"));
      if (!form) MakeForm();
      edits[0]->SetFocus();
      Application->ProcessMessages();
      TSolidControl* sender = onEnter ? edits[2] : edits[0];
      const HWND senderWindow = sender->Handle(), formWindow = form->Handle();
      int calls = 0;
      auto freeIt = [&](TObject*) {
        if (++calls > 1) return;
        if (freeTheForm)
          form.reset();
        else
          delete sender;
      };
      (onEnter ? sender->OnEnter : sender->OnExit) = freeIt;
      edits[2]->SetFocus();
      Application->ProcessMessages();
      EXPECT_EQ(calls, 1);
      EXPECT_FALSE(IsWindow(senderWindow));
      EXPECT_EQ(IsWindow(formWindow) == FALSE, freeTheForm);
      if (form) {
        edits[1]->SetFocus();
        Application->ProcessMessages();
        EXPECT_TRUE(edits[1]->Focused());
        form.reset();
      }
    }
  }
}
