// Message dispatch: WindowProc as the first stop of every message (chained and unchained in
// any order), the library's notifications on property changes with their numbers, the
// reflection of child notifications (CN_*), and exceptions in handlers.
#include <gtest/gtest.h>

#include "tests/vcl/controls/controls_test_util.h"

using namespace vcl;
using namespace controls_test;

namespace {

// Adds nothing to ControlsTest; the TEST_F cases below use it for the shared setup.
class DispatchTest : public ControlsTest {};

TEST(MessageNumbers, AgreeWithThePlatform) {
  // Pairs each constant with the fixed number it must equal, and the two are compared one case at
  // a time.
  struct Case {
    UINT value, expected;
  } cases[] = {
      {CM_ACTIVATE, 0xB000},       {CM_DIALOGKEY, 0xB005},       {CM_DIALOGCHAR, 0xB006},
      {CM_FOCUSCHANGED, 0xB007},   {CM_VISIBLECHANGED, 0xB00B},  {CM_ENABLEDCHANGED, 0xB00C},
      {CM_COLORCHANGED, 0xB00D},   {CM_FONTCHANGED, 0xB00E},     {CM_TEXTCHANGED, 0xB012},
      {CM_MOUSEENTER, 0xB013},     {CM_MOUSELEAVE, 0xB014},      {CM_MENUCHANGED, 0xB015},
      {CM_BUTTONPRESSED, 0xB018},  {CM_SHOWINGCHANGED, 0xB019},  {CM_ENTER, 0xB01A},
      {CM_EXIT, 0xB01B},           {CM_WANTSPECIALKEY, 0xB01E},  {CM_UIACTIVATE, 0xB029},
      {CM_CONTROLLISTCHANGE, 0xB02C}, {CM_INVALIDATE, 0xB034},   {CM_CONTROLCHANGE, 0xB036},
      {CM_CHANGED, 0xB037},        {CM_FLOAT, 0xB03A},           {CM_BIDIMODECHANGED, 0xB03C},
      {CM_ACTIONUPDATE, 0xB03F},   {CM_MOUSEWHEEL, 0xB043},      {CN_DRAWITEM, 0xBC2B},
      {CN_MEASUREITEM, 0xBC2C},    {CN_KEYDOWN, 0xBD00},         {CN_KEYUP, 0xBD01},
      {CN_COMMAND, 0xBD11},        {CN_NOTIFY, 0xBC4E},
  };
  // The expected number is streamed in hex, so a failure names its case, e.g. b00d for
  // CM_COLORCHANGED.
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << std::hex << c.expected;
}

TEST(MessageRecords, DecodeSignedPositionsAndWheelDelta) {
  // The wheel delta travels as a 16-bit word in the high half of WParam, so -240 is stored as
  // 0xFF10, and PointToLParam likewise stores -5 as the word 0xFFFB.
  TMessage m(WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-240)), PointToLParam(-5, 7));
  auto wheel = MessageAs<TWMMouseWheel>(m);
  // Passes only if WheelDelta sign-extends the high word back to -240 rather than reading it as
  // 65296.
  EXPECT_EQ(wheel.WheelDelta(), -240);
  // XPos must sign-extend too, since points left of the origin are negative.
  EXPECT_EQ(wheel.XPos(), -5);
  EXPECT_EQ(wheel.YPos(), 7);
  // Keys yields the low word of WParam, here MK_SHIFT alone.
  EXPECT_EQ(wheel.Keys(), static_cast<UINT>(MK_SHIFT));
}

// Records every message that reaches a control's WindowProc and passes it on.
struct DispatchRecorder {
  // Message numbers in arrival order; Saw searches them linearly.
  std::vector<UINT> seen;
  // The procedure installed before Attach; every recorded message is still passed to it, so the
  // control keeps working.
  TWndMethod previous;
  void Attach(TControl* control) {
    previous = control->WindowProc;
    // The hook captures this, so the recorder must outlive the hook until Detach puts previous
    // back.
    control->WindowProc = [this](TMessage& m) {
      seen.push_back(m.Msg);
      previous(m);
    };
  }
  void Detach(TControl* control) { control->WindowProc = previous; }
  bool Saw(UINT msg) const { return std::find(seen.begin(), seen.end(), msg) != seen.end(); }
};

TEST_F(DispatchTest, WindowProcSeesWindowMessagesAndPerformFirst) {
  auto form = NewTestForm();
  DispatchRecorder recorder;
  recorder.Attach(form.get());
  // Showing the form creates and sizes its window, so a WM_SIZE from the platform must pass
  // through the hook.
  form->Show();
  EXPECT_TRUE(recorder.Saw(WM_SIZE));
  recorder.seen.clear();
  // One message goes through the platform window procedure and the other through Perform; both
  // must reach the hook.
  SendMessageA(form->Handle(), WM_USER + 7, 0, 0);
  form->Perform(WM_USER + 8, 0, 0);
  EXPECT_TRUE(recorder.Saw(WM_USER + 7));
  EXPECT_TRUE(recorder.Saw(WM_USER + 8));
  recorder.Detach(form.get());
}

TEST_F(DispatchTest, ChainsUnhookInAnyOrder) {
  auto form = NewTestForm();
  auto* control = new TSolidGraphic(form.get());
  control->SetParent(form.get());
  // Three hooks stacked; each passes on. Removing the middle one first must leave a chain
  // that still reaches the control and the remaining hooks.
  std::vector<int> order;
  TWndMethod base = control->WindowProc;
  TWndMethod h1prev = control->WindowProc;
  // Each hook captures its saved procedure by reference, so assigning to that variable later
  // reroutes the hook without reinstalling it.
  control->WindowProc = [&](TMessage& m) { order.push_back(1); h1prev(m); };
  TWndMethod h2prev = control->WindowProc;
  control->WindowProc = [&](TMessage& m) { order.push_back(2); h2prev(m); };
  TWndMethod h3prev = control->WindowProc;
  control->WindowProc = [&](TMessage& m) { order.push_back(3); h3prev(m); };

  control->Perform(CM_HITTEST, 0, 0);
  // The hook installed last runs first, giving 3, 2, 1.
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));

  // The middle hook goes: its successor now passes to what it passed to.
  h3prev = h2prev;
  order.clear();
  // h2prev holds hook 1, so after the assignment above hook 3 calls hook 1 directly and hook 2 is
  // out of the chain, while the result is still HTCLIENT.
  EXPECT_EQ(control->Perform(CM_HITTEST, 0, 0), HTCLIENT);
  EXPECT_EQ(order, (std::vector<int>{3, 1}));
  // The top one restores its saved procedure, then the bottom one.
  control->WindowProc = h3prev;
  control->WindowProc = base;
  order.clear();
  EXPECT_EQ(control->Perform(CM_HITTEST, 0, 0), HTCLIENT);
  // With base restored no hook runs, and the result stays the same.
  EXPECT_TRUE(order.empty());
}

TEST_F(DispatchTest, PropertyChangesSendTheirNotifications) {
  auto form = NewTestForm();
  auto* control = new TSolidGraphic(form.get());
  control->SetParent(form.get());
  struct Note {
    UINT msg;
    WPARAM wParam;
  };
  std::vector<Note> notes;
  TWndMethod previous = control->WindowProc;
  control->WindowProc = [&](TMessage& m) {
    // The range from CM_BASE up to CN_BASE keeps the library's CM_* notifications and drops both
    // reflected CN_* messages and platform messages.
    if (m.Msg >= CM_BASE && m.Msg < CN_BASE) notes.push_back({m.Msg, m.WParam});
    previous(m);
  };
  struct Case {
    // Each change moves the property away from its current value, so a notification is due.
    std::function<void()> change;
    UINT msg;
  } cases[] = {
      {[&] { control->SetVisible(false); }, CM_VISIBLECHANGED},
      {[&] { control->SetEnabled(false); }, CM_ENABLEDCHANGED},
      {[&] { control->SetColor(clLime); }, CM_COLORCHANGED},
      {[&] { control->Font()->SetSize(14); }, CM_FONTCHANGED},
      {[&] { control->SetText("new"); }, CM_TEXTCHANGED},
      {[&] { control->SetCursor(crHandPoint); }, CM_CURSORCHANGED},
  };
  for (const Case& c : cases) {
    notes.clear();
    c.change();
    // ASSERT ends the test here, so front() is never read from an empty vector.
    ASSERT_FALSE(notes.empty()) << std::hex << c.msg;
    // Only the first notification is checked; a change may send further messages after it.
    EXPECT_EQ(notes.front().msg, c.msg);
  }
  notes.clear();
  control->SetVisible(true);
  // The first case left the control hidden, so showing it is a real change and WParam carries 1.
  EXPECT_EQ(notes.front().wParam, 1u);  // the new visibility
  // Setting a property to its current value sends nothing.
  notes.clear();
  // clLime is already the colour set by the table, so nothing is sent.
  control->SetColor(clLime);
  EXPECT_TRUE(notes.empty());
  control->WindowProc = previous;
}

TEST_F(DispatchTest, ParentChangesReachChildrenThatFollowTheirParent) {
  auto form = NewTestForm();
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  auto* child = new TSolidGraphic(form.get());
  child->SetParent(panel);
  panel->SetColor(clYellow);
  panel->Font()->SetName("Arial");
  // The child takes the panel's colour and font because it has set neither of its own.
  EXPECT_EQ(child->Color(), clYellow);
  EXPECT_TRUE(child->ParentColor());
  EXPECT_EQ(child->Font()->Name(), "Arial");
  // Setting its own colour clears ParentColor, so the panel's later change leaves the child at
  // clRed.
  child->SetColor(clRed);  // its own colour from now on
  panel->SetColor(clAqua);
  EXPECT_EQ(child->Color(), clRed);
  EXPECT_FALSE(child->ParentColor());
}

TEST_F(DispatchTest, ControlListChangeCarriesTheControlAndDirection) {
  auto form = NewTestForm();
  std::vector<std::pair<WPARAM, LPARAM>> changes;
  TWndMethod previous = form->WindowProc;
  form->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_CONTROLLISTCHANGE) changes.emplace_back(m.WParam, m.LParam);
    previous(m);
  };
  auto* control = new TSolidGraphic(form.get());
  control->SetParent(form.get());
  control->SetParent(nullptr);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].first, reinterpret_cast<WPARAM>(control));
  // LParam 1 marks the insertion and 0 the removal; WParam carries the control pointer both times.
  EXPECT_EQ(changes[0].second, 1);
  EXPECT_EQ(changes[1].first, reinterpret_cast<WPARAM>(control));
  EXPECT_EQ(changes[1].second, 0);
  form->WindowProc = previous;
}

// A windowed child learns of its own notifications: the parent reflects WM_COMMAND as
// CN_COMMAND and WM_NOTIFY as CN_NOTIFY.
TEST_F(DispatchTest, NotificationsAreReflectedToTheChild) {
  auto form = NewTestForm();
  auto* child = new TSolidControl(form.get());
  child->SetParent(form.get());
  // The form needs a window so that SendMessageA can deliver WM_COMMAND and WM_NOTIFY to it.
  form->HandleNeeded();
  std::vector<TMessage> reflected;
  TWndMethod previous = child->WindowProc;
  child->WindowProc = [&](TMessage& m) {
    if (m.Msg == CN_COMMAND || m.Msg == CN_NOTIFY) {
      reflected.push_back(m);
      // Returning without calling previous keeps the reflected message here; its Result must come
      // back as the value of SendMessageA.
      m.Result = 42;
      return;
    }
    previous(m);
  };
  HWND childWnd = child->Handle();
  // The LParam names the child's window, which is how the form finds the control to reflect to.
  LRESULT r = SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), reinterpret_cast<LPARAM>(childWnd));
  EXPECT_EQ(r, 42);
  // The header names the child window as sender, with identifier 9 and code NM_CLICK.
  NMHDR header{childWnd, 9, static_cast<UINT>(NM_CLICK)};
  r = SendMessageA(form->Handle(), WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(r, 42);
  ASSERT_EQ(reflected.size(), 2u);
  EXPECT_EQ(reflected[0].Msg, CN_COMMAND);
  // The notification code in the high word of WParam survives the reflection.
  EXPECT_EQ(HIWORD(reflected[0].WParam), BN_CLICKED);
  EXPECT_EQ(reflected[1].Msg, CN_NOTIFY);
  child->WindowProc = previous;
}

TEST_F(DispatchTest, ExceptionInAHandlerReachesHandleExceptionAndTheLoopGoesOn) {
  auto form = NewTestForm();
  TWndMethod previous = form->WindowProc;
  form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_USER + 1) throw EInvalidOperation("handler failed");
    if (m.Msg == WM_USER + 2) throw EAbort("silent");
    if (m.Msg == WM_USER + 3) throw std::runtime_error("plain");
    previous(m);
  };
  // The window must exist before anything can be posted to it.
  form->HandleNeeded();
  PostMessageA(form->Handle(), WM_USER + 1, 0, 0);
  PostMessageA(form->Handle(), WM_USER + 2, 0, 0);
  PostMessageA(form->Handle(), WM_USER + 3, 0, 0);
  bool later = false;
  PostMessageA(form->Handle(), WM_USER + 4, 0, 0);
  // Posted messages wait in the queue, so this outer hook is in place before any of them is
  // dispatched.
  TWndMethod reporting = form->WindowProc;
  form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_USER + 4) later = true;
    reporting(m);
  };
  // Reaching WM_USER + 4 shows that the loop went on after all three throws.
  ASSERT_TRUE(PumpUntil([&] { return later; }));
  // The EAbort text is absent because aborts are not reported; the other two exceptions arrive in
  // posting order.
  EXPECT_EQ(errors, (std::vector<std::string>{"handler failed", "plain"}));
  form->WindowProc = previous;
}

TEST_F(DispatchTest, CreateWindowStepsReachTheControlBeforeHandleReturns) {
  // The first messages of a new window arrive while CreateWindowEx runs; the control already
  // has its handle then, and its text is the window's.
  auto form = NewTestForm();
  form->SetCaption("Created");
  HWND seenInCreate = nullptr;
  TWndMethod previous = form->WindowProc;
  form->WindowProc = [&](TMessage& m) {
    // WM_CREATE arrives before Handle() below returns, and the handle the control holds by then
    // must already be that same window.
    if (m.Msg == WM_CREATE) seenInCreate = form->WindowHandle();
    previous(m);
  };
  HWND wnd = form->Handle();
  EXPECT_EQ(seenInCreate, wnd);
  EXPECT_EQ(form->Caption(), "Created");
  char registered[64] = {};
  GetClassNameA(wnd, registered, sizeof(registered));
  EXPECT_STREQ(registered, "TForm");
  EXPECT_EQ(FindControl(wnd), form.get());
  form->WindowProc = previous;
}

// A list window that draws its items itself: the platform asks the parent for the item
// height (WM_MEASUREITEM) while the window is being created, and then per item for a
// variable height; the parent reflects the question to the control as CN_MEASUREITEM.
class TMeasuredList : public TWinControl {
  VCL_CLASS(TMeasuredList, TWinControl)
  TMeasuredList(TComponent* owner, DWORD ownerDrawStyle, UINT itemHeight)
      : TWinControl(owner), ownerDrawStyle_(ownerDrawStyle), itemHeight_(itemHeight) {}

  struct Question {
    UINT ctlId;
    bool handleReturned;  // false while CreateWindowEx had not returned yet
  };
  std::vector<Question> questions;

  void Dispatch(TMessage& message) override {
    if (message.Msg != CN_MEASUREITEM) return TWinControl::Dispatch(message);
    // For this message LParam points at the platform's MEASUREITEMSTRUCT, and the answer is
    // written into it.
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam);
    questions.push_back({item->CtlID, created_});
    item->itemHeight = itemHeight_;
    message.Result = TRUE;
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TWinControl::CreateParams(params);
    // The window is made as a subclass of the platform's list box.
    CreateSubClass(params, "LISTBOX");
    // With LBS_OWNERDRAWFIXED the list asks once at creation; with LBS_OWNERDRAWVARIABLE it asks
    // once per added item.
    params.Style |= ownerDrawStyle_ | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
  }
  void CreateWnd() override {
    // Cleared before creation, so questions asked while CreateWindowEx runs record false.
    created_ = false;
    TWinControl::CreateWnd();
    // Set only once the base creation has returned, which marks every later question.
    created_ = true;
  }

 private:
  DWORD ownerDrawStyle_;
  UINT itemHeight_;
  bool created_ = false;
};

TEST_F(DispatchTest, ChildrenHaveUniqueIdentifiersFromTheirCreation) {
  auto form = NewTestForm();
  auto* first = new TMeasuredList(form.get(), LBS_OWNERDRAWFIXED, 23);
  first->SetParent(form.get());
  auto* second = new TMeasuredList(form.get(), LBS_OWNERDRAWFIXED, 31);
  second->SetParent(form.get());
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  auto* nested = new TSolidControl(form.get());
  nested->SetParent(panel);
  form->Show();

  std::vector<int> ids;
  for (TWinControl* c : std::initializer_list<TWinControl*>{first, second, panel, nested}) {
    // GetDlgCtrlID reads the identifier the platform keeps for each child window.
    int id = GetDlgCtrlID(c->Handle());
    EXPECT_NE(id, 0) << c->ClassName();
    // WM_COMMAND carries the identifier in the low 16 bits of WParam, so every higher bit must be
    // 0; 0x10001 would fail.
    EXPECT_EQ(id & ~0xFFFF, 0) << "identifiers fit in the word of WM_COMMAND";
    // GetDlgItem must find the same window from its own parent, whether that parent is the form or
    // the panel.
    EXPECT_EQ(GetDlgItem(GetParent(c->Handle()), id), c->Handle());
    ids.push_back(id);
  }
  // Only the form's three direct children must differ from each other; nested lives under the
  // panel.
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[0], ids[2]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_EQ(GetDlgCtrlID(form->Handle()), 0);  // a top-level window has a menu there, not an identifier

  // A window made anew gets an identifier again, still unique among its siblings.
  first->RecreateWnd();
  // The new window again carries an identifier, distinct from those of its current siblings.
  int again = GetDlgCtrlID(first->Handle());
  EXPECT_NE(again, 0);
  EXPECT_NE(again, ids[1]);
  EXPECT_NE(again, ids[2]);
}

TEST_F(DispatchTest, ItemHeightsAreAskedOfTheControlWhileItsWindowIsBeingCreated) {
  auto form = NewTestForm();
  auto* fixed = new TMeasuredList(form.get(), LBS_OWNERDRAWFIXED, 23);
  fixed->SetParent(form.get());
  auto* variable = new TMeasuredList(form.get(), LBS_OWNERDRAWVARIABLE, 17);
  variable->SetParent(form.get());
  form->Show();

  // The fixed list asked once, before CreateWindowEx returned, and took the answer.
  ASSERT_EQ(fixed->questions.size(), 1u);
  // The fixed list's single question came while its window was still being created.
  EXPECT_FALSE(fixed->questions[0].handleReturned);
  EXPECT_EQ(static_cast<int>(fixed->questions[0].ctlId), GetDlgCtrlID(fixed->Handle()));
  // 23 is the height the control answered with, and the list box kept it.
  EXPECT_EQ(SendMessageA(fixed->Handle(), LB_GETITEMHEIGHT, 0, 0), 23);

  // The variable list asks per item; each question reaches this list and no other.
  size_t asked = variable->questions.size();
  // Each added string makes the variable list ask for that item's height.
  SendMessageA(variable->Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
  SendMessageA(variable->Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
  ASSERT_EQ(variable->questions.size(), asked + 2);
  // These questions came after window creation had returned.
  EXPECT_TRUE(variable->questions.back().handleReturned);
  EXPECT_EQ(SendMessageA(variable->Handle(), LB_GETITEMHEIGHT, 1, 0), 17);
  EXPECT_EQ(fixed->questions.size(), 1u);
}

TEST_F(DispatchTest, RecreateWndKeepsTheControlsState) {
  auto form = NewTestForm();
  auto* child = new TSolidControl(form.get());
  child->SetParent(form.get());
  child->SetBounds(7, 8, 30, 20);
  child->SetText("kept");
  form->Show();
  HWND before = child->Handle();
  child->RecreateWnd();
  HWND after = child->Handle();
  // The old window is destroyed and a new one takes its place.
  EXPECT_NE(before, after);
  EXPECT_FALSE(IsWindow(before));
  // Text, position and visibility carry over to the new window.
  EXPECT_EQ(child->Text(), "kept");
  EXPECT_EQ(child->Left(), 7);
  EXPECT_TRUE(IsWindowVisible(after));
  // The lookup moves to the new handle, and the old handle finds nothing.
  EXPECT_EQ(FindControl(after), child);
  EXPECT_EQ(FindControl(before), nullptr);
}

// A procedure chained in front of the control's that keeps WM_NCDESTROY to itself.
WNDPROC g_swallowedNcDestroyPrevious = nullptr;
LRESULT CALLBACK SwallowNcDestroyProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Returns 0 for WM_NCDESTROY, so the control's procedure behind it never sees that message.
  if (msg == WM_NCDESTROY) return 0;
  // Every other message goes on to the procedure that was saved when this one was installed.
  return CallWindowProcA(g_swallowedNcDestroyPrevious, wnd, msg, wParam, lParam);
}

TEST_F(DispatchTest, AControlsWindowLeadsToItUntilTheWindowIsGone) {
  auto form = NewTestForm();
  auto* child = new TSolidControl(form.get());
  child->SetParent(form.get());
  form->Show();
  HWND wnd = child->Handle();
  EXPECT_EQ(FindControl(wnd), child);
  EXPECT_EQ(FindControl(GetDesktopWindow()), nullptr);
  // SwallowNcDestroyProc is put in front of the child's window procedure, and the old procedure is
  // kept for CallWindowProcA.
  g_swallowedNcDestroyPrevious =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SwallowNcDestroyProc)));
  delete child;
  EXPECT_FALSE(IsWindow(wnd));
  // Although WM_NCDESTROY never reached the control, the destroyed window no longer leads to it.
  EXPECT_EQ(FindControl(wnd), nullptr);
  HWND formWnd = form->Handle();
  form.reset();
  // Freeing the form removes its window from the lookup as well.
  EXPECT_EQ(FindControl(formWnd), nullptr);
}

TEST_F(DispatchTest, FreeingAChildTakesItOutOfItsParent) {
  auto form = NewTestForm();
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  auto* windowed = new TSolidControl(form.get());
  windowed->SetParent(panel);
  auto* graphic = new TSolidGraphic(form.get());
  graphic->SetParent(panel);
  form->Show();
  HWND wnd = windowed->Handle();
  delete windowed;
  delete graphic;
  // Both the windowed and the windowless child left the panel's list when they were freed.
  EXPECT_EQ(panel->ControlCount(), 0);
  EXPECT_FALSE(IsWindow(wnd));
  // The parent goes on working with what is left.
  TMessage probe(CM_FOCUSCHANGED, 0, 0);
  // Broadcast walks the remaining control list, which is now empty.
  panel->Broadcast(probe);
  auto* again = new TSolidControl(form.get());
  again->SetParent(panel);
  EXPECT_EQ(panel->ControlCount(), 1);
}

TEST_F(DispatchTest, ParentRejectsLoopsAndItself) {
  auto form = NewTestForm();
  auto* outer = new TTestPanel(form.get());
  outer->SetParent(form.get());
  auto* inner = new TTestPanel(form.get());
  inner->SetParent(outer);
  // A control can be neither its own parent nor a child of its own descendant.
  EXPECT_THROW(outer->SetParent(outer), EInvalidOperation);
  EXPECT_THROW(outer->SetParent(inner), EInvalidOperation);
  // The refused calls leave the parent unchanged.
  EXPECT_EQ(outer->Parent(), form.get());
  // A windowed control without a parent cannot make its window.
  auto orphan = std::make_unique<TTestPanel>(nullptr);
  // The panel has no parent window to be created in, so asking for its handle throws.
  EXPECT_THROW(orphan->HandleNeeded(), EInvalidOperation);
}

}  // namespace
