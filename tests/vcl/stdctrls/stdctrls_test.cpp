// The standard controls driven through their real windows: button clicks, default and cancel
// buttons in a modal form, check and radio buttons, edits, combo and list boxes, scroll bars,
// labels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/stdctrls/stdctrls.h"
#include "vcl/classes/typeinfo.h"

using namespace vcl;

namespace {

// Builds a control owned by the form, parents it to the form so its window is created as the
// form's child, and places it at left/top. The default is (10,10); tests that need controls apart
// pass their own position.
template <class T>
T* Make(TForm* form, int left = 10, int top = 10) {
  auto* control = new T(form);
  control->SetParent(form);
  control->SetLeft(left);
  control->SetTop(top);
  return control;
}

}  // namespace

// Gives the tests below their own suite name over StdCtrlsTest, from which they take NewForm and
// the other helpers without adding state.
class StdCtrls : public StdCtrlsTest {};

TEST_F(StdCtrls, ControlsRunOnThePlatformWindowClasses) {
  TForm* form = NewForm();
  // Each platform class answers WM_GETDLGCODE with its own mark.
  struct Case {
    TWinControl* control;
    LRESULT dialogCode;
  } cases[] = {
      {Make<TButton>(form), DLGC_BUTTON},         {Make<TCheckBox>(form), DLGC_BUTTON},
      {Make<TRadioButton>(form), DLGC_RADIOBUTTON}, {Make<TEdit>(form), DLGC_HASSETSEL},
      {Make<TMemo>(form), DLGC_HASSETSEL},        {Make<TComboBox>(form), DLGC_WANTCHARS},
      {Make<TListBox>(form), DLGC_WANTCHARS},     {Make<TScrollBar>(form), DLGC_WANTARROWS},
      {Make<TStaticText>(form), DLGC_STATIC},
  };
  for (const Case& c : cases) {
    // The window's class name must equal the control's ClassName, so each control class shows up
    // under its own name in the window system.
    EXPECT_EQ(WindowClass(c.control->Handle()), c.control->ClassName());
    // Only the expected bit is tested with a mask, since a reply may carry more flags than the one
    // each case names.
    EXPECT_TRUE(SendMessageA(c.control->Handle(), WM_GETDLGCODE, 0, 0) & c.dialogCode) << c.control->ClassName();
  }
}

TEST_F(StdCtrls, ButtonClickFiresOnClickOnce) {
  TForm* form = NewForm();
  auto* button = Make<TButton>(form);
  // The ampersand marks L as the accelerator that the CM_DIALOGCHAR below presses.
  button->SetCaption("&Load");
  int clicks = 0;
  button->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, button);
    ++clicks;
  };
  form->Show();
  SendMessageA(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
  // The accelerator presses it too.
  EXPECT_NE(form->Perform(CM_DIALOGCHAR, 'L', 0), 0);
  EXPECT_EQ(clicks, 2);
  // A disabled button ignores BM_CLICK, so the count stays at 2.
  button->SetEnabled(false);
  SendMessageA(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 2);
  form->Hide();
}

namespace {
// Waits for the form to show, then presses a key in the focused control of its thread.
struct KeyJob {
  // The window that receives the posted key messages; its root ancestor is the form that is
  // watched for visibility.
  HWND target;
  WPARAM key;
};
// Runs on its own thread while ShowModal blocks the test thread. It polls up to 1500 times 20 ms,
// about 30 seconds, for the form to become visible, waits 50 ms more, then posts the key. Posting
// rather than sending queues the keys on the form's thread, so the modal loop itself dispatches
// them as it would real input.
DWORD WINAPI PressWhenVisible(void* param) {
  auto* job = static_cast<KeyJob*>(param);
  for (int round = 0; round < 1500 && !IsWindowVisible(GetAncestor(job->target, GA_ROOT)); ++round) Sleep(20);
  Sleep(50);
  // An lParam of 1 is a repeat count of one; 0xC0000001 on the key-up also sets the previous-state
  // and transition bits that a real release carries.
  PostMessageA(job->target, WM_KEYDOWN, job->key, 1);
  PostMessageA(job->target, WM_KEYUP, job->key, 0xC0000001);
  return 0;
}
}  // namespace

// Runs once with Enter and once with Escape, on a fresh form each time, checking what ShowModal
// returns and whether OK was clicked.
TEST_F(StdCtrls, DefaultAndCancelButtonsAnswerEnterAndEscapeInAModalForm) {
  struct Case {
    WPARAM key;
    TModalResult expected;
  } cases[] = {{VK_RETURN, mrOk}, {VK_ESCAPE, mrCancel}};
  for (const Case& c : cases) {
    TForm* form = NewForm();
    // Focus starts in an edit rather than a button, so Enter and Escape must reach the default and
    // cancel buttons through the form.
    auto* edit = Make<TEdit>(form, 10, 10);
    auto* ok = Make<TButton>(form, 10, 50);
    ok->SetCaption("OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = Make<TButton>(form, 100, 50);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    int okClicks = 0;
    ok->OnClick = [&](TObject*) { ++okClicks; };
    // The active control is the edit, and the helper thread posts its keys to that window.
    form->SetActiveControl(edit);

    KeyJob job{edit->Handle(), c.key};
    // The thread must start before ShowModal, which returns only once the form closes; job lives
    // on this stack, so the thread is joined before the iteration ends.
    HANDLE thread = CreateThread(nullptr, 0, PressWhenVisible, &job, 0, nullptr);
    int result = form->ShowModal();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(result, c.expected) << c.key;
    // Enter goes through the OK button's click, so OnClick runs once; Escape closes with mrCancel
    // without clicking OK.
    EXPECT_EQ(okClicks, c.expected == mrOk ? 1 : 0);
  }
}

TEST_F(StdCtrls, AFocusedButtonTakesEnterFromTheDefaultOne) {
  TForm* form = NewForm();
  auto* first = Make<TButton>(form, 10, 10);
  first->SetDefault(true);
  auto* second = Make<TButton>(form, 100, 10);
  form->Show();
  // The low four style bits hold the button type, so masking with 0x0F tells a default push button
  // from a plain one.
  EXPECT_EQ(GetWindowLongA(first->Handle(), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  // Moving focus to another push button moves the default look to it; the button marked Default
  // loses it meanwhile.
  second->SetFocus();
  EXPECT_EQ(GetWindowLongA(first->Handle(), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  EXPECT_EQ(GetWindowLongA(second->Handle(), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  form->Hide();
}

TEST_F(StdCtrls, CheckBoxCyclesItsStates) {
  TForm* form = NewForm();
  auto* box = Make<TCheckBox>(form);
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  struct Step {
    bool allowGrayed;
    TCheckBoxState expected;
  } steps[] = {{false, cbChecked}, {false, cbUnchecked}, {true, cbGrayed}, {true, cbChecked}, {true, cbUnchecked}};
  int expectedClicks = 0;
  for (const Step& step : steps) {
    box->SetAllowGrayed(step.allowGrayed);
    SendMessageA(box->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(box->State(), step.expected);
    // The cast compares the state's numeric value with the window's check state, so TCheckBoxState
    // must number its states as BM_GETCHECK reports them.
    EXPECT_EQ(SendMessageA(box->Handle(), BM_GETCHECK, 0, 0), static_cast<LRESULT>(step.expected));
    EXPECT_EQ(clicks, ++expectedClicks);
  }
  // Setting Checked from code fires OnClick as well, but only on a change.
  box->SetChecked(true);
  box->SetChecked(true);
  // The cycle ends unchecked, so the first SetChecked(true) is a change and fires OnClick, and the
  // second is not: one click more in all.
  EXPECT_EQ(clicks, expectedClicks + 1);
  form->Hide();
}

// Check marks sit left of their text (the text is right-justified against the box) until
// right-to-left alignment is in use, which this program's locales never are.
TEST_F(StdCtrls, CheckAndRadioButtonsKeepTheirBoxOnTheLeft) {
  // Whichever alignment is set, check and radio buttons report taRightJustify for their controls;
  // a plain button reports taLeftJustify.
  TForm* form = NewForm();
  auto* box = Make<TCheckBox>(form);
  auto* radio = Make<TRadioButton>(form, 10, 40);
  auto* button = Make<TButton>(form, 10, 70);
  for (TLeftRight alignment : {taLeftJustify, taRightJustify}) {
    box->SetAlignment(alignment);
    radio->SetAlignment(alignment);
    EXPECT_EQ(box->GetControlsAlignment(), taRightJustify);
    EXPECT_EQ(radio->GetControlsAlignment(), taRightJustify);
  }
  EXPECT_EQ(button->GetControlsAlignment(), taLeftJustify);
}

TEST_F(StdCtrls, RadioButtonsOfOneParentAreExclusive) {
  TForm* form = NewForm();
  std::vector<TRadioButton*> buttons;
  std::vector<int> clicks(3, 0);
  for (int i = 0; i < 3; ++i) {
    buttons.push_back(Make<TRadioButton>(form, 10, 10 + 25 * i));
    // i is captured by value and clicks by reference, so each button counts into its own slot of
    // the shared vector.
    buttons[i]->OnClick = [&clicks, i](TObject*) { ++clicks[static_cast<std::size_t>(i)]; };
  }
  // Checking from code fires button 0's OnClick, which is why the counts end as {1, 0, 1}.
  buttons[0]->SetChecked(true);
  form->Show();
  // Clicking the third button unchecks the first in both the control and its window, without
  // firing the first one's OnClick again.
  SendMessageA(buttons[2]->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(buttons[0]->Checked());
  EXPECT_TRUE(buttons[2]->Checked());
  EXPECT_EQ(SendMessageA(buttons[0]->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(buttons[2]->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(clicks, (std::vector<int>{1, 0, 1}));
  // Clicking the checked one again changes nothing.
  SendMessageA(buttons[2]->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks[2], 1);
  // Only the checked radio button of the group is a tab stop.
  EXPECT_TRUE(buttons[2]->TabStop());
  EXPECT_FALSE(buttons[0]->TabStop());
  form->Hide();
}

TEST_F(StdCtrls, EditTextChangesFireOnChange) {
  TForm* form = NewForm();
  auto* edit = Make<TEdit>(form);
  std::vector<std::string> seen;
  edit->OnChange = [&](TObject*) { seen.push_back(edit->Text()); };
  form->Show();
  // WM_CHAR sent straight to the edit types a character as the keyboard would (lParam 1 is a
  // repeat count of one), so OnChange sees "a" and then "ab".
  SendMessageA(edit->Handle(), WM_CHAR, 'a', 1);
  SendMessageA(edit->Handle(), WM_CHAR, 'b', 1);
  EXPECT_TRUE(edit->Modified());
  // Setting text from code fires OnChange too, but clears Modified.
  edit->SetText("xyz");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "xyz"}));
  EXPECT_FALSE(edit->Modified());

  // With MaxLength 4 the window refuses characters past the fourth, so typing "123456" leaves
  // "1234".
  edit->SetMaxLength(4);
  edit->SetText("");
  for (char c : std::string("123456")) SendMessageA(edit->Handle(), WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ(edit->Text(), "1234");
  // Start 1 and length 2 select "23" of "1234"; replacing it with "x" gives "1x4".
  edit->SetSelStart(1);
  edit->SetSelLength(2);
  EXPECT_EQ(edit->SelText(), "23");
  edit->SetSelText("x");
  EXPECT_EQ(edit->Text(), "1x4");
  form->Hide();
}

// Wrapping code (skinned edits and combo boxes) learns of a change from CM_CHANGED, sent
// before OnChange with the control in lParam.
TEST_F(StdCtrls, EditsAndCombosTellEachChangeAsCMChanged) {
  TForm* form = NewForm();
  auto* edit = Make<TEdit>(form);
  auto* combo = Make<TComboBox>(form, 10, 50);
  std::vector<std::string> log;
  // Each control's WindowProc is wrapped. The lambda keeps the previous handler by value and calls
  // it for every message, so the control still handles everything and the wrapper only records
  // CM_CHANGED.
  for (TWinControl* control : std::vector<TWinControl*>{edit, combo}) {
    TWndMethod previous = control->WindowProc;
    control->WindowProc = [&log, control, previous](TMessage& m) {
      // "changed" is logged only when lParam carries this very control; any other value would log
      // "other", which the expected log never holds.
      if (m.Msg == CM_CHANGED) log.push_back(m.LParam == reinterpret_cast<LPARAM>(control) ? "changed" : "other");
      previous(m);
    };
  }
  edit->OnChange = [&](TObject*) { log.push_back("edit"); };
  combo->OnChange = [&](TObject*) { log.push_back("combo"); };
  form->Show();
  SendMessageA(edit->Handle(), WM_CHAR, 'a', 1);
  // The expected log has one pair for the combo, so this text set adds no entry; the pair comes
  // from the CBN_EDITCHANGE the next line delivers.
  combo->SetText("typed");
  // The notification goes to the combo's own window, with CBN_EDITCHANGE in the high word of
  // wParam and the combo's handle in lParam.
  SendMessageA(combo->Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(combo->Handle()));
  // For each control CM_CHANGED comes before its OnChange.
  EXPECT_EQ(log, (std::vector<std::string>{"changed", "edit", "changed", "combo"}));
  form->Hide();
}

TEST_F(StdCtrls, EditStylesReachTheWindow) {
  TForm* form = NewForm();
  auto* edit = Make<TEdit>(form);
  edit->SetPasswordChar('*');
  edit->SetReadOnly(true);
  // The text is set after the case style, and the window hands it back as "SECRET".
  edit->SetCharCase(ecUpperCase);
  edit->SetText("secret");
  HWND wnd = edit->Handle();
  DWORD style = static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE));
  EXPECT_TRUE(style & ES_READONLY);
  EXPECT_TRUE(style & ES_UPPERCASE);
  EXPECT_EQ(SendMessageA(wnd, EM_GETPASSWORDCHAR, 0, 0), '*');
  EXPECT_EQ(edit->Text(), "SECRET");
  // A bordered edit gets the sunken client edge as an extended style.
  EXPECT_TRUE(GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}

TEST_F(StdCtrls, MemoLinesFollowTheText) {
  TForm* form = NewForm();
  auto* memo = Make<TMemo>(form);
  memo->Lines()->Add("first");
  memo->Lines()->Add("second");
  // Inserting at index 1 places "middle" between the others; Text joins the lines with CRLF and
  // adds no break after the last.
  memo->Lines()->Insert(1, "middle");
  EXPECT_EQ(memo->Text(), "first\r\nmiddle\r\nsecond");
  EXPECT_EQ(memo->Lines()->Count(), 3);
  memo->Lines()->Delete(0);
  EXPECT_EQ(memo->Lines()->Strings(0), "middle");
  // Reading past the end of the list throws rather than returning an empty string.
  EXPECT_THROW(memo->Lines()->Strings(5), EStringListError);
  EXPECT_TRUE(GetWindowLongA(memo->Handle(), GWL_STYLE) & ES_MULTILINE);
  // After Delete(0) the window holds two lines, as the string list does.
  EXPECT_EQ(SendMessageA(memo->Handle(), EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(StdCtrls, ComboSelectionFiresItsEventsOnce) {
  TForm* form = NewForm();
  auto* combo = Make<TComboBox>(form);
  combo->SetStyle(csDropDownList);
  for (const char* name : {"Linear", "Diagonal", "Radial"}) combo->Items()->Add(name);
  int changes = 0, selects = 0, clicks = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->OnClick = [&](TObject*) { ++clicks; };
  // Selecting from code fires no event, so changes stays 0 after showing.
  combo->SetItemIndex(0);  // from code: no event
  form->Show();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(combo->Text(), "Linear");

  // Without OnSelect a selection is a change.
  PressKey(combo->Handle(), VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), "Diagonal");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(clicks, 1);

  // Once OnSelect is set, a keyboard selection fires it instead of OnChange, so changes stays at
  // 1.
  combo->OnSelect = [&](TObject*) { ++selects; };
  PressKey(combo->Handle(), VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(changes, 1);
  form->Hide();
}

TEST_F(StdCtrls, ComboDropDownAndCloseUpEvents) {
  TForm* form = NewForm();
  auto* combo = Make<TComboBox>(form);
  for (int i = 0; i < 20; ++i) combo->Items()->Add("Item " + std::to_string(i));
  std::vector<std::string> events;
  combo->OnDropDown = [&](TObject*) { events.push_back("drop"); };
  combo->OnCloseUp = [&](TObject*) { events.push_back("close"); };
  form->Show();
  // Dropping from code fires OnDropDown, and closing fires OnCloseUp, in that order.
  combo->SetDroppedDown(true);
  EXPECT_TRUE(combo->DroppedDown());
  ASSERT_NE(combo->ListHandle(), nullptr);
  EXPECT_EQ(WindowClass(combo->ListHandle()), "ComboLBox");
  RECT list{};
  GetWindowRect(combo->ListHandle(), &list);
  // With 20 items the list shows at most DropDownCount rows; the 8 pixels leave room for its
  // border.
  EXPECT_LE(list.bottom - list.top, combo->ItemHeight() * combo->DropDownCount() + 8);
  combo->SetDroppedDown(false);
  EXPECT_EQ(events, (std::vector<std::string>{"drop", "close"}));
  // The default style has an edit window inside the combo.
  EXPECT_NE(combo->EditHandle(), nullptr);
  form->Hide();
}

// The list takes its height from a moment's stretch of the box, which the platform keeps: the
// box is stretched at the first drop and again only after what the height depends on changed
// (the items, the rows shown, the box's width, a new window), and the list keeps its height.
TEST_F(StdCtrls, ComboStretchesForItsListOnlyWhenTheListsHeightChanges) {
  TForm* form = NewForm();
  auto* combo = Make<TComboBox>(form);
  for (int i = 0; i < 20; ++i) combo->Items()->Add("Item " + std::to_string(i));
  form->Show();
  // One drop and close: it reports in stretches how far the DropDownStretches counter moved during
  // the drop, and returns the list window's height in pixels.
  auto drop = [&](uint64_t& stretches) {
    const uint64_t before = TCustomComboBox::DropDownStretches;
    combo->SetDroppedDown(true);
    stretches = TCustomComboBox::DropDownStretches - before;
    RECT list{};
    GetWindowRect(combo->ListHandle(), &list);
    combo->SetDroppedDown(false);
    return int(list.bottom - list.top);
  };
  uint64_t stretches = 0;
  const int full = drop(stretches);
  // The first drop always stretches once, and that drop shows 8 rows, the height every later one
  // is measured against.
  EXPECT_EQ(stretches, 1u);
  struct Step {
    const char* change;
    std::function<void()> make;
    uint64_t stretches;
    int rows;  // rows the list shows afterwards
  };
  // Fewer items shrink the list and cost a stretch. Raising DropDownCount to 5 while only 3 items
  // remain changes nothing shown and costs none. Items back give 5 rows and a stretch. A wider box
  // or a recreated window each cost one stretch, with the rows unchanged.
  const std::vector<Step> steps{
      {"nothing", [] {}, 0, 8},
      {"nothing again", [] {}, 0, 8},
      {"fewer items", [&] { while (combo->Items()->Count() > 3) combo->Items()->Delete(0); }, 1, 3},
      {"the same few", [] {}, 0, 3},
      {"more rows than items", [&] { combo->SetDropDownCount(5); }, 0, 3},
      {"items back", [&] { for (int i = 0; i < 17; ++i) combo->Items()->Add("More " + std::to_string(i)); }, 1, 5},
      {"a wider box", [&] { combo->SetWidth(combo->Width() + 40); }, 1, 5},
      {"a new window", [&] { combo->SetStyle(csDropDownList); }, 1, 5},
      {"nothing after it", [] {}, 0, 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.make();
    const int height = drop(stretches);
    EXPECT_EQ(stretches, step.stretches);
    // Each row short of the first drop's 8 takes one ItemHeight off; with 3 rows the list is full
    // minus five item heights.
    EXPECT_EQ(height, full - combo->ItemHeight() * (8 - step.rows));
  }
  form->Hide();
}

TEST_F(StdCtrls, ComboFreedWithItsListDroppedLeavesCleanly) {
  TForm* form = NewForm();
  auto* combo = Make<TComboBox>(form);
  for (int i = 0; i < 20; ++i) combo->Items()->Add("Item " + std::to_string(i));
  form->Show();
  combo->SetDroppedDown(true);
  HWND list = combo->ListHandle();
  ASSERT_NE(list, nullptr);
  // Freeing the combo while its list is open must destroy the list window too, so the stored
  // handle is no longer a window.
  delete combo;
  EXPECT_FALSE(IsWindow(list));
  form->Hide();
}

TEST_F(StdCtrls, ComboItemsSurviveTheWindow) {
  TForm* form = NewForm();
  auto* combo = Make<TComboBox>(form);
  combo->Items()->Add("b");
  combo->Items()->Add("a");
  combo->SetItemIndex(1);
  // Calling Handle creates the window, and the items added before it are copied in, giving a count
  // of 2.
  combo->Handle();
  EXPECT_EQ(SendMessageA(combo->Handle(), CB_GETCOUNT, 0, 0), 2);
  // Sorting reorders both the string list and the window, so "a" comes first in each.
  combo->SetSorted(true);
  EXPECT_EQ(combo->Items()->Strings(0), "a");
  char text[16] = {};
  SendMessageA(combo->Handle(), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "a");
  combo->SetItemIndex(1);
  // The style change recreates the window; the items and the selected index 1 are carried over.
  combo->SetStyle(csDropDownList);  // a new window
  EXPECT_EQ(SendMessageA(combo->Handle(), CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(combo->ItemIndex(), 1);
  combo->Items()->Delete(1);
  // Deleting the selected item clears the selection to -1.
  EXPECT_EQ(combo->ItemIndex(), -1);
  // Only one item is left, so index 4 throws.
  EXPECT_THROW(combo->Items()->Delete(4), EStringListError);
}

TEST_F(StdCtrls, OwnerDrawnComboDrawsThroughItsEvent) {
  TForm* form = NewForm();
  auto* combo = Make<TComboBox>(form);
  combo->SetStyle(csOwnerDrawFixed);
  // The item height reaches the window, as CB_GETITEMHEIGHT reports 20 below.
  combo->SetItemHeight(20);
  combo->Items()->Add("one");
  combo->SetItemIndex(0);
  std::vector<int> drawn;
  // The handler gets the combo itself, the item index and its rectangle, and paints through the
  // combo's Canvas.
  combo->OnDrawItem = [&](TWinControl* control, int index, TRect rect, TOwnerDrawState state) {
    EXPECT_EQ(control, combo);
    drawn.push_back(index);
    combo->Canvas()->FillRect(rect);
    (void)state;
  };
  form->Show();
  UpdateWindow(form->Handle());
  // RDW_UPDATENOW paints at once, so the draw events have run before the checks below.
  RedrawWindow(combo->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_FALSE(drawn.empty());
  // The last item drawn is index 0, the selected one.
  EXPECT_EQ(drawn.back(), 0);
  EXPECT_EQ(SendMessageA(combo->Handle(), CB_GETITEMHEIGHT, 0, 0), 20);
  form->Hide();
}

TEST_F(StdCtrls, ListBoxSelectionFiresOnClickOnce) {
  TForm* form = NewForm();
  auto* list = Make<TListBox>(form);
  for (const char* name : {"Stretch To Fit", "Tile Image", "Center"}) list->Items()->Add(name);
  int clicks = 0;
  list->OnClick = [&](TObject*) { ++clicks; };
  list->SetItemIndex(0);
  form->Show();
  // Focus is set so the Down key below reaches the list and moves the selection from 0 to 1,
  // firing OnClick once.
  list->SetFocus();
  PressKey(list->Handle(), VK_DOWN);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(list->Selected(1));
  // A single-select list reports -1 for the selection count, as LB_GETSELCOUNT does for such
  // lists.
  EXPECT_EQ(list->SelCount(), -1);

  // A point two pixels inside item 2's rectangle maps to 2; with true passed, a point far below
  // all items maps to -1.
  TRect second = list->ItemRect(2);
  EXPECT_EQ(list->ItemAtPos(TPoint{second.left + 2, second.top + 2}, true), 2);
  EXPECT_EQ(list->ItemAtPos(TPoint{2, 1000}, true), -1);
  form->Hide();
}

TEST_F(StdCtrls, MultiSelectListKeepsItsSelectionAcrossWindows) {
  TForm* form = NewForm();
  auto* list = Make<TListBox>(form);
  list->SetMultiSelect(true);
  for (const char* name : {"a", "b", "c", "d"}) list->Items()->Add(name);
  // Selections set before the window exists are kept by the control; SelCount already counts 2.
  list->SetSelected(1, true);
  list->SetSelected(3, true);
  EXPECT_EQ(list->SelCount(), 2);
  // Creating the window carries both selections into it.
  list->Handle();
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETSELCOUNT, 0, 0), 2);
  // The recreated window keeps exactly items 1 and 3 selected.
  list->SetExtendedSelect(false);  // a new window
  EXPECT_TRUE(list->Selected(1));
  EXPECT_FALSE(list->Selected(2));
  EXPECT_TRUE(list->Selected(3));
  // Index 9 of a four-item list throws EListError.
  EXPECT_THROW(list->Selected(9), EListError);
}

TEST_F(StdCtrls, ScrollBarFollowsItsWindowAndChecksItsRange) {
  TForm* form = NewForm();
  auto* bar = Make<TScrollBar>(form);
  bar->SetLargeChange(10);
  int changes = 0;
  std::vector<TScrollCode> codes;
  bar->OnChange = [&](TObject*) { ++changes; };
  bar->OnScroll = [&](TObject*, TScrollCode code, int&) { codes.push_back(code); };
  form->Show();
  struct Step {
    WORD code;
    int expected;
  } steps[] = {{SB_LINEDOWN, 1}, {SB_PAGEDOWN, 11}, {SB_LINEUP, 10}, {SB_BOTTOM, 100}, {SB_LINEDOWN, 100}, {SB_TOP, 0}};
  for (const Step& step : steps) {
    // The scroll message goes to the form with the bar's handle in lParam, and the form routes it
    // to the bar; the window's own position must follow.
    SendMessageA(form->Handle(), WM_HSCROLL, MAKEWPARAM(step.code, 0), reinterpret_cast<LPARAM>(bar->Handle()));
    EXPECT_EQ(bar->Position(), step.expected) << step.code;
    EXPECT_EQ(GetScrollPos(bar->Handle(), SB_CTL), step.expected);
  }
  // OnScroll sees all six codes, but OnChange fires only when the position moves, so the line down
  // at 100 adds none: 5 in all.
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(codes.size(), 6u);
  // These arguments are refused with EInvalidOperation, and the old 0 to 100 range stays, as the
  // clamp to 100 below shows.
  EXPECT_THROW(bar->SetParams(0, 10, 5), EInvalidOperation);
  bar->SetPosition(500);
  // A position past the maximum is clamped to 100.
  EXPECT_EQ(bar->Position(), 100);
  form->Hide();
}

TEST_F(StdCtrls, LabelSizesItselfToItsText) {
  TForm* form = NewForm();
  auto* label = Make<TLabel>(form);
  label->SetCaption("Layer Opacity");
  int oneLine = label->Height();
  int width = label->Width();
  // An autosized label takes its size from its text.
  EXPECT_GT(width, 20);
  EXPECT_GT(oneLine, 5);
  label->SetCaption("Layer Opacity, a longer text");
  // Longer text on one line widens the label without changing its height.
  EXPECT_GT(label->Width(), width);
  EXPECT_EQ(label->Height(), oneLine);
  label->SetCaption("");
  EXPECT_EQ(label->Height(), oneLine);  // an empty caption keeps a line's height

  // With AutoSize off the set width of 10 stays whatever the caption.
  label->SetAutoSize(false);
  label->SetWidth(10);
  label->SetCaption("No longer sized");
  EXPECT_EQ(label->Width(), 10);
  // A label is opaque until made transparent, which drops csOpaque.
  EXPECT_TRUE(label->ControlStyle().Contains(csOpaque));
  label->SetTransparent(true);
  EXPECT_FALSE(label->ControlStyle().Contains(csOpaque));
}

TEST_F(StdCtrls, LabelAcceleratorFocusesItsControl) {
  TForm* form = NewForm();
  auto* label = Make<TLabel>(form);
  label->SetCaption("&Width");
  auto* edit = Make<TEdit>(form, 10, 40);
  label->SetFocusControl(edit);
  form->Show();
  // Lowercase 'w' matches the marked W; the label takes no focus itself, so focus goes to its
  // FocusControl, the edit.
  EXPECT_NE(form->Perform(CM_DIALOGCHAR, 'w', 0), 0);
  EXPECT_TRUE(edit->Focused());
  form->Hide();
}

TEST_F(StdCtrls, GroupBoxClientLiesBelowItsCaption) {
  TForm* form = NewForm();
  auto* group = Make<TGroupBox>(form);
  group->SetCaption(" Base ");
  auto* inner = Make<TButton>(form);
  // The button is moved from the form into the group box, whose client area starts below the
  // caption, so aligning it to the top still leaves it more than 5 pixels down.
  inner->SetParent(group);
  inner->SetAlign(alTop);
  EXPECT_GT(inner->Top(), 5);
  // A group box accepts child controls.
  EXPECT_TRUE(group->ControlStyle().Contains(csAcceptsControls));
}

TEST_F(StdCtrls, AcceleratorsMatchTheMarkedLetter) {
  struct Case {
    WORD key;
    const char* caption;
    bool expected;
  } cases[] = {{'L', "&Load", true},     {'l', "&Load", true},  {'o', "&Load", false},
               {'A', "Save && &As", true}, {'S', "Save && &As", false}, {'X', "Plain", false},
               {'X', "Trailing&", false}};
  for (const Case& c : cases) EXPECT_EQ(IsAccel(c.key, c.caption), c.expected) << c.caption;
}

// Captions in any script: letters outside ASCII match in either case, a key of the code page
// (the program's windows hear keys in it; the tests run under 1252) matches its letter in a
// wide caption, and a caption marked after its word in brackets matches the bracketed letter.
TEST_F(StdCtrls, AcceleratorsOfWideCaptionsMatchTheirLetterInAnyCase) {
  struct Case {
    WORD key;
    const char16_t* caption;
    bool expected;
  } cases[] = {
      {0x00E9, u"&\u00C9quipe", true},                   // é of the code page, É in the caption
      {0x00C9, u"&\u00E9quipe", true},
      {0x043A, u"&\u041A\u0430\u0447\u0435\u0441\u0442\u0432\u043E", true},  // к, wide
      {0x041A, u"\u041A\u0430&\u0447\u0435\u0441\u0442\u0432\u043E", false},
      {0x03C6, u"&\u03A6\u03AF\u03BB\u03C4\u03C1\u03BF", true},  // φ and Φ
      {'q', u"\u54C1\u8CEA(&Q)", true},
      {'Q', u"\u54C1\u8CEA(&Q):", true},
      {'W', u"\u54C1\u8CEA(&Q)", false},
      {'S', u"Save && &As", false},
      {0x00FC, u"\u00DCber&nehmen", false},
  };
  // The caption goes to UTF-8 only for the failure message.
  for (const Case& c : cases)
    EXPECT_EQ(IsAccel(c.key, std::u16string(c.caption)), c.expected) << vcl::Utf16ToUtf8(c.caption) << " " << c.key;
}

TEST_F(StdCtrls, FormDataSetsThePublishedProperties) {
  TForm* form = NewForm();
  auto* button = Make<TButton>(form);
  SetPropValue(button, "Default", "True");
  // Property values arrive as text; "1" reads back as mrOk.
  SetPropValue(button, "ModalResult", "1");
  auto* combo = Make<TComboBox>(form);
  SetPropValue(combo, "Style", "csDropDownList");
  SetPropValue(combo, "DropDownCount", "12");
  SetPropValue(combo, "Text", "Choose Mode ...");
  auto* label = Make<TLabel>(form);
  SetPropValue(label, "Layout", "tlCenter");
  SetPropValue(label, "Transparent", "True");
  auto* check = Make<TCheckBox>(form);
  SetPropValue(check, "State", "cbGrayed");
  EXPECT_TRUE(button->Default());
  EXPECT_EQ(button->ModalResult(), mrOk);
  EXPECT_EQ(combo->Style(), csDropDownList);
  EXPECT_EQ(combo->DropDownCount(), 12);
  EXPECT_EQ(label->Layout(), tlCenter);
  EXPECT_TRUE(label->Transparent());
  EXPECT_EQ(check->State(), cbGrayed);
  // A check box publishes taRightJustify as its default Alignment.
  EXPECT_EQ(GetPropValue(check, "Alignment"), "taRightJustify");
  // GetPropInfo finds the events and references that form data can set.
  EXPECT_NE(GetPropInfo(combo, "OnDrawItem"), nullptr);
  EXPECT_NE(GetPropInfo(label, "FocusControl"), nullptr);
}

namespace {

// A 32-bit surface to print into.
struct PrintSurface {
  // Makes a top-down 32-bit DIB (negative height) selected into a memory DC, filled with fuchsia
  // so any pixel the print leaves untouched stands out.
  PrintSurface(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    // The previous object is kept so the destructor can select it back before deleting the DC and
    // then the bitmap, which GDI will not delete while it is still selected.
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    HBRUSH fuchsia = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, fuchsia);
    DeleteObject(fuchsia);
  }
  ~PrintSurface() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

}  // namespace

// A bordered edit printed with its form (show animations and control caches take such
// snapshots) shows its sunken frame at its place and its text area inside it, as the screen
// does: not its text area at the frame's place with the form showing past its far corner.
TEST_F(StdCtrls, EditPrintedWithItsFormHasItsFrame) {
  TForm* form = NewForm(200, 100);
  // Without a border the form's window and client origins coincide, so the edit at (10,10) lands
  // at (10,10) in the printed image.
  form->SetBorderStyle(bsNone);
  // A lime form and a yellow edit make the frame, the text area and the form tell apart by color.
  form->SetColor(clLime);
  auto* edit = Make<TEdit>(form, 10, 10);
  edit->SetColor(clYellow);
  form->Show();
  // Pending messages are handled first so the form has painted before anything is compared.
  Pump();
  HWND wnd = edit->Handle();
  // RDW_FRAME repaints the sunken frame too, which the screen side of the comparison includes.
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
  HideCaret(wnd);  // the caret is the screen's, not the window's
  int width = edit->Width(), height = edit->Height();

  PrintSurface printed(200, 100);
  SendMessageA(form->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(printed.dc),
               PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  // A window DC starts at the edit's outer corner, frame included, so screen pixel (x,y) matches
  // printed pixel (10+x,10+y).
  HDC screen = GetWindowDC(wnd);
  int differ = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (GetPixel(printed.dc, 10 + x, 10 + y) != GetPixel(screen, x, y)) ++differ;
  EXPECT_EQ(differ, 0);
  // The frame's top-left pixel is the button-shadow color of a sunken edge, both on screen and in
  // print.
  EXPECT_EQ(GetPixel(screen, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  ReleaseDC(wnd, screen);
  EXPECT_EQ(GetPixel(printed.dc, 10, 10), GetSysColor(COLOR_BTNSHADOW));
  // The bottom-right corner carries the highlight color, so the printed frame reaches the edit's
  // far corner.
  EXPECT_EQ(GetPixel(printed.dc, 10 + width - 1, 10 + height - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  // At (14,14), inside the frame, the print shows the edit's yellow text area.
  EXPECT_EQ(GetPixel(printed.dc, 14, 14), static_cast<COLORREF>(RGB(255, 255, 0)));
  // At (5,5), outside the edit, the print shows the form's lime background.
  EXPECT_EQ(GetPixel(printed.dc, 5, 5), static_cast<COLORREF>(RGB(0, 255, 0)));
}
