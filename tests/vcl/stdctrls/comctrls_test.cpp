// The common controls driven through their comctl32 windows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/graphics/imagelist.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/classes/typeinfo.h"

using namespace vcl;

namespace {

// Sends the press and the release straight to the window at client coordinates, with no move
// between them. SendMessageA returns only after the control has handled each message, so the
// click's effects can be checked at once. The release carries no button flags because the button
// is up by then.
void ComctrlsClickAt(HWND wnd, int x, int y) {
  SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

}  // namespace

class ComCtrls : public StdCtrlsTest {};

TEST_F(ComCtrls, TrackBarFollowsItsWindowAndTheKeyboard) {
  TForm* form = NewForm();
  auto* bar = Place<TTrackBar>(form, 2, 102, 182, 27);
  // The max is set before the position because a position past the max is clamped to it. The range
  // test shows this: a position of 50 with a max of 20 reads back as 20.
  bar->SetMax(255);
  bar->SetPosition(255);
  bar->SetTickStyle(tsNone);
  bar->SetThumbLength(10);
  std::vector<int> changes;
  bar->OnChange = [&](TObject*) { changes.push_back(bar->Position()); };
  form->Show();
  HWND wnd = bar->Handle();
  EXPECT_EQ(WindowClass(wnd), "TTrackBar");
  EXPECT_EQ(SendMessageA(wnd, TBM_GETPOS, 0, 0), 255);
  EXPECT_EQ(SendMessageA(wnd, TBM_GETRANGEMAX, 0, 0), 255);
  // tsNone reaches the window as the TBS_NOTICKS style.
  EXPECT_TRUE(GetWindowLongA(wnd, GWL_STYLE) & TBS_NOTICKS);
  EXPECT_TRUE(changes.empty());  // set from code: no event

  // A position set through the window is what Position reads back. It raises no OnChange: the
  // final list holds only the two keyed changes.
  SendMessageA(wnd, TBM_SETPOS, TRUE, 100);
  EXPECT_EQ(bar->Position(), 100);

  bar->SetFocus();
  // Each arrow key moves the position by one, so 100 becomes 99. Home then goes to the min, 0.
  PressKey(wnd, VK_LEFT);
  EXPECT_EQ(bar->Position(), 99);
  PressKey(wnd, VK_HOME);
  EXPECT_EQ(bar->Position(), 0);
  // Each change raises OnChange once, and a key that leaves the position where it is raises none,
  // so the list ends as {99, 0}.
  PressKey(wnd, VK_HOME);  // already at the start: nothing changes
  EXPECT_EQ(changes, (std::vector<int>{99, 0}));
  form->Hide();
}

TEST_F(ComCtrls, TrackBarRangeAndSelectionReachTheWindow) {
  TForm* form = NewForm();
  auto* bar = Place<TTrackBar>(form, 0, 0, 150, 45);
  struct Case {
    int min, max, position, expected;
  } cases[] = {{0, 100, 50, 50}, {10, 20, 50, 20}, {10, 20, 0, 10}, {-5, 5, -3, -3}};
  for (const Case& c : cases) {
    bar->SetMin(c.min);
    bar->SetMax(c.max);
    bar->SetPosition(c.position);
    EXPECT_EQ(bar->Position(), c.expected);
    EXPECT_EQ(SendMessageA(bar->Handle(), TBM_GETPOS, 0, 0), c.expected);
    // The min reaches the window too, including the negative one.
    EXPECT_EQ(SendMessageA(bar->Handle(), TBM_GETRANGEMIN, 0, 0), c.min);
  }
  // The selection uses the last range, [-5, 5], so negative ends are valid and go to the window as
  // given.
  bar->SetSelStart(-2);
  bar->SetSelEnd(3);
  EXPECT_EQ(SendMessageA(bar->Handle(), TBM_GETSELSTART, 0, 0), -2);
  EXPECT_EQ(SendMessageA(bar->Handle(), TBM_GETSELEND, 0, 0), 3);
  // Recreating the window keeps the state.
  bar->SetOrientation(trVertical);
  // Changing the orientation makes a new window. The -3 left by the last case must survive it, and
  // the new style must carry TBS_VERT.
  EXPECT_EQ(bar->Position(), -3);
  EXPECT_TRUE(GetWindowLongA(bar->Handle(), GWL_STYLE) & TBS_VERT);
}

TEST_F(ComCtrls, UpDownStepsItsBuddy) {
  TForm* form = NewForm();
  auto* edit = Place<TEdit>(form, 10, 10, 60, 21);
  auto* updown = Place<TUpDown>(form, 70, 10, 16, 21);
  updown->SetMin(0);
  updown->SetMax(10);
  updown->SetPosition(5);
  // The position is given before the associate, yet the edit shows it once the form is shown.
  updown->SetAssociate(edit);
  std::vector<TUDBtnType> clicks;
  updown->OnClick = [&](TObject*, TUDBtnType button) { clicks.push_back(button); };
  form->Show();
  EXPECT_EQ(WindowClass(updown->Handle()), "TUpDown");
  EXPECT_EQ(edit->Text(), "5");
  edit->SetFocus();
  // The key goes to the edit, not to the up-down. The up-down steps from 5 to 6, writes the new
  // text into its buddy, and reports a btNext click.
  PressKey(edit->Handle(), VK_UP);
  EXPECT_EQ(updown->Position(), 6);
  EXPECT_EQ(edit->Text(), "6");
  EXPECT_EQ(clicks, std::vector<TUDBtnType>{btNext});
  bool allow = false;
  // OnChanging refuses every change here, so the next key leaves the position at 6.
  updown->OnChanging = [&](TObject*, bool& allowChange) { allowChange = allow; };
  PressKey(edit->Handle(), VK_UP);
  EXPECT_EQ(updown->Position(), 6);
  form->Hide();
}

TEST_F(ComCtrls, ProgressBarSteps) {
  TForm* form = NewForm();
  auto* bar = Place<TProgressBar>(form, 0, 0, 150, 16);
  bar->SetStep(30);
  // The bar starts at 0, so two steps of 30 give 60, and the window's own position agrees.
  bar->StepIt();
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 60);
  EXPECT_EQ(SendMessageA(bar->Handle(), PBM_GETPOS, 0, 0), 60);
  bar->StepBy(-10);
  EXPECT_EQ(bar->Position(), 50);
  // 500 lies past the range, so it is clamped to the max. With no max set, that max is 100.
  bar->SetPosition(500);
  EXPECT_EQ(bar->Position(), 100);
  EXPECT_EQ(WindowClass(bar->Handle()), "TProgressBar");
}

TEST_F(ComCtrls, PageControlShowsOnePageAtATime) {
  TForm* form = NewForm();
  auto* pages = Place<TPageControl>(form, 0, 0, 300, 200);
  std::vector<TTabSheet*> sheets;
  // Each sheet is owned by the form but placed in the control through SetPageControl. The captions
  // become the three tabs.
  for (const char* caption : {"JPEG", "TIFF", "GIF"}) {
    auto* sheet = new TTabSheet(form);
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
    sheets.push_back(sheet);
  }
  pages->SetActivePage(sheets[0]);
  int changes = 0;
  pages->OnChange = [&](TObject*) { ++changes; };
  form->Show();
  HWND wnd = pages->Handle();
  ASSERT_EQ(SendMessageA(wnd, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_TRUE(sheets[0]->Visible());
  EXPECT_FALSE(sheets[1]->Visible());
  // The visible page starts at the top of the display area, below the tabs.
  TRect display = pages->DisplayRect();
  EXPECT_EQ(sheets[0]->Top(), display.top);

  pages->SetFocus();
  // The right arrow moves from tab 0 to tab 1, shows that page, hides the old one and raises
  // OnChange once.
  PressKey(wnd, VK_RIGHT);
  EXPECT_EQ(pages->ActivePage(), sheets[1]);
  EXPECT_TRUE(sheets[1]->Visible());
  EXPECT_FALSE(sheets[0]->Visible());
  EXPECT_EQ(changes, 1);

  bool allow = false;
  // A refused OnChanging keeps the active page on the second sheet.
  pages->OnChanging = [&](TObject*, bool& allowChange) { allowChange = allow; };
  PressKey(wnd, VK_RIGHT);
  EXPECT_EQ(pages->ActivePage(), sheets[1]);

  // A hidden tab leaves the list; the pages keep their order.
  sheets[0]->SetTabVisible(false);
  // TabIndex counts only visible tabs, so the second sheet's tab moves to 0. PageIndex counts
  // every page, so the third sheet stays at 2.
  EXPECT_EQ(SendMessageA(wnd, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(sheets[1]->TabIndex(), 0);
  EXPECT_EQ(sheets[2]->PageIndex(), 2);
  // Deleting the active sheet leaves two pages: the first one, with its tab hidden, and the third.
  // The third becomes the active page.
  delete sheets[1];
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  form->Hide();
}

TEST_F(ComCtrls, TabControlTabsAndIndex) {
  TForm* form = NewForm();
  auto* tabs = Place<TTabControl>(form, 0, 0, 300, 100);
  tabs->Tabs()->Add("One");
  tabs->Tabs()->Add("Two");
  tabs->SetTabIndex(1);
  EXPECT_EQ(SendMessageA(tabs->Handle(), TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(tabs->TabIndex(), 1);
  // SetMultiLine makes a new window, which must keep the tabs and the index.
  tabs->SetMultiLine(true);  // a new window
  EXPECT_EQ(tabs->TabIndex(), 1);
  EXPECT_EQ(SendMessageA(tabs->Handle(), TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(WindowClass(tabs->Handle()), "TTabControl");
}

TEST_F(ComCtrls, StatusBarPanelsBecomeParts) {
  TForm* form = NewForm();
  auto* bar = new TStatusBar(form);
  bar->SetParent(form);
  TStatusPanel* first = bar->Panels()->Add();
  first->SetText("Ready");
  first->SetWidth(120);
  TStatusPanel* second = bar->Panels()->Add();
  second->SetText("640 x 480");
  second->SetAlignment(taCenter);
  form->Show();
  HWND wnd = bar->Handle();
  int edges[4] = {};
  // The buffer has room for four edges, but only two parts exist. Each edge is a part's right
  // side. The first is the width given, 120. The second panel has no width, and its -1 means it
  // reaches the bar's right end.
  ASSERT_EQ(SendMessageA(wnd, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 2);
  EXPECT_EQ(edges[0], 120);
  EXPECT_EQ(edges[1], -1);
  char text[64] = {};
  SendMessageA(wnd, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Ready");
  // A panel's new text reaches its part at once, with no repaint or new window.
  first->SetText("Busy");
  SendMessageA(wnd, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Busy");
  bar->SetSimpleText("Loading");
  bar->SetSimplePanel(true);
  EXPECT_TRUE(SendMessageA(wnd, SB_ISSIMPLE, 0, 0));
  // The status bar is aligned to the bottom without being told so, which matches the alBottom the
  // published-property test reads.
  EXPECT_EQ(bar->Top() + bar->Height(), form->ClientHeight());  // aligned to the bottom
  form->Hide();
}

TEST_F(ComCtrls, ToolButtonsAreTheBarsEntries) {
  TForm* form = NewForm();
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  bar->SetShowCaptions(true);
  std::vector<std::string> clicks;
  std::vector<TToolButton*> buttons;
  for (const char* caption : {"Open", "Save", "Grid"}) {
    auto* button = new TToolButton(form);
    // The lefts of 0, 50 and 100 give the entries the order Open, Save, Grid. Each click lambda
    // copies its caption pointer, which points to a string literal, so it stays valid after the
    // loop.
    button->SetLeft(static_cast<int>(buttons.size()) * 50);
    button->SetCaption(caption);
    button->SetParent(bar);
    button->OnClick = [&clicks, caption](TObject*) { clicks.push_back(caption); };
    buttons.push_back(button);
  }
  buttons[2]->SetStyle(tbsCheck);
  int customDraws = 0;
  bar->OnAdvancedCustomDraw = [&](TToolBar*, const TRect&, TCustomDrawStage, bool&) { ++customDraws; };
  form->Show();
  HWND wnd = bar->Handle();
  EXPECT_EQ(WindowClass(wnd), "TToolBar");
  ASSERT_EQ(SendMessageA(wnd, TB_BUTTONCOUNT, 0, 0), 3);
  EXPECT_EQ(bar->Buttons(1), buttons[1]);
  EXPECT_EQ(buttons[1]->Index(), 1);

  RECT rect{};
  SendMessageA(wnd, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rect));
  // A button stands where its entry does, so its Left matches the entry's rect.
  EXPECT_EQ(buttons[1]->Left(), rect.left);
  ComctrlsClickAt(wnd, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  SendMessageA(wnd, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rect));
  // The clicks land in the middles of the second and third entries. Only those two fire, in that
  // order. The third entry has the check style, so its click leaves it down.
  ComctrlsClickAt(wnd, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Save", "Grid"}));
  EXPECT_TRUE(buttons[2]->Down());

  // RDW_UPDATENOW paints before the call returns, so the custom-draw handler has run by the check.
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_GT(customDraws, 0);
  // Deleting a button removes its entry from the window.
  delete buttons[0];
  EXPECT_EQ(SendMessageA(wnd, TB_BUTTONCOUNT, 0, 0), 2);
  form->Hide();
}

// A caption set on a button already on a bar that shows captions is the entry's text at once,
// and the entry grows or shrinks to it.
TEST_F(ComCtrls, AToolButtonsNewCaptionIsItsEntrysText) {
  TForm* form = NewForm();
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  bar->SetShowCaptions(true);
  auto* button = new TToolButton(form);
  button->SetCaption("Open");
  button->SetParent(bar);
  form->Show();
  HWND wnd = bar->Handle();
  // TB_GETBUTTONTEXTA takes a command id, not an index. The first entry's id is therefore read
  // with TB_GETBUTTON first. A length of zero or less is read as an empty text.
  auto entryText = [wnd] {
    TBBUTTON entry{};
    SendMessageA(wnd, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&entry));
    char text[256] = {};
    const LRESULT length = SendMessageA(wnd, TB_GETBUTTONTEXTA, WPARAM(entry.idCommand), reinterpret_cast<LPARAM>(text));
    return length <= 0 ? std::string() : std::string(text);
  };
  auto entryWidth = [wnd] {
    RECT rect{};
    SendMessageA(wnd, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect));
    return int(rect.right - rect.left);
  };
  ASSERT_EQ(entryText(), "Open");
  const int openWidth = entryWidth();
  // Each caption is tried in turn. "Open" has four characters, so only a longer caption must make
  // the entry wider than at the start. The empty caption and "Save" are checked only for text and
  // width.
  for (const std::string caption : {"A caption much longer than Open", "", "Save"}) {
    SCOPED_TRACE(caption);
    button->SetCaption(caption);
    EXPECT_EQ(entryText(), caption);
    EXPECT_EQ(button->Width(), entryWidth()) << "the button does not stand where its entry does";
    if (caption.size() > 4) {
      EXPECT_GT(entryWidth(), openWidth);
    }
  }
  form->Hide();
}

// Placing the buttons runs their size handlers, which may free the button placed, a sibling or
// the bar: the placing passes over what went, ends with the bar, and the buttons left take their
// entries' places. Reached through a new button width (the entries made again) and through the
// bar's layout after its window's entries were resized.
TEST_F(ComCtrls, ASizeHandlerThatFreesAToolButtonASiblingOrTheBarEndsThePlacing) {
  enum Victim { kTheButton, kItsSibling, kTheBar };
  enum Handler { kOnResize, kOnCanResize, kOnConstrainedResize };
  enum Trigger { kButtonWidth, kBarLayout };
  // Eighteen runs, one for each trigger, handler and victim. Each run builds a new form and bar.
  for (Trigger trigger : {kButtonWidth, kBarLayout})
    for (Handler handler : {kOnResize, kOnCanResize, kOnConstrainedResize})
      for (Victim victim : {kTheButton, kItsSibling, kTheBar}) {
        SCOPED_TRACE(testing::Message() << "trigger " << trigger << ", handler " << handler << ", victim " << victim);
        TForm* form = NewForm();
        auto* bar = new TToolBar(form);
        bar->SetParent(form);
        std::vector<TToolButton*> buttons;
        for (int i = 0; i < 3; ++i) {
          auto* button = new TToolButton(form);
          button->SetLeft(i * 50);
          button->SetParent(bar);
          buttons.push_back(button);
        }
        form->Show();
        HWND wnd = bar->Handle();
        ASSERT_EQ(SendMessageA(wnd, TB_BUTTONCOUNT, 0, 0), 3);

        int calls = 0;
        // The watched button is the first button. In the kTheButton case it is also the button
        // that gets freed.
        TControl* freed = victim == kTheButton ? static_cast<TControl*>(buttons[0])
                          : victim == kItsSibling ? static_cast<TControl*>(buttons[1])
                                                  : static_cast<TControl*>(bar);
        // Frees the victim the first time only: the bar places its buttons again when one goes.
        auto freeVictim = [&] {
          // calls counts every handler call, even after the victim has gone. Only the first call
          // deletes.
          if (calls++ > 0) return;
          delete freed;
        };
        TToolButton* watched = buttons[0];
        switch (handler) {
          case kOnResize: watched->OnResize = [&](TObject*) { freeVictim(); }; break;
          case kOnCanResize: watched->OnCanResize = [&](TObject*, int&, int&, bool&) { freeVictim(); }; break;
          case kOnConstrainedResize:
            watched->OnConstrainedResize = [&](TObject*, int&, int&, int&, int&) { freeVictim(); };
            break;
        }
        if (trigger == kButtonWidth) {
          // Any width other than the current one resizes the entries; 17 is just such a change. A
          // new button width makes the entries again, which runs the watched button's size
          // handlers.
          bar->SetButtonWidth(watched->Width() + 17);
        } else {
          // The entries are resized directly in the window. Realign then makes the bar lay out its
          // buttons against the new entry sizes.
          SendMessageA(wnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(watched->Width() + 17, watched->Height()));
          bar->Realign();
        }
        EXPECT_GE(calls, 1);
        if (victim == kTheBar) {
          // The buttons, the form's, are let go of by the bar that went.
          for (TToolButton* button : buttons) EXPECT_EQ(button->Parent(), nullptr);
        } else {
          // std::erase drops the freed button from the list by pointer value. The two buttons left
          // must then match the bar's order and their entries' lefts and widths.
          std::erase(buttons, freed);
          ASSERT_EQ(bar->ButtonCount(), 2);
          for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(bar->Buttons(i), buttons[static_cast<size_t>(i)]);
            RECT rect{};
            ASSERT_TRUE(SendMessageA(wnd, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect)));
            EXPECT_EQ(buttons[static_cast<size_t>(i)]->Left(), rect.left);
            EXPECT_EQ(buttons[static_cast<size_t>(i)]->Width(), rect.right - rect.left);
          }
        }
        form->Hide();
      }
}

// The bar's window draws the button under the pointer from the hot list: it holds the list
// the property names through a new window, a new list and the list's end.
TEST_F(ComCtrls, ToolBarHandsItsHotImagesToItsWindow) {
  TForm* form = NewForm();
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  auto* images = new TImageList(form, 16, 16);
  auto* hot = new TImageList(form, 16, 16);
  auto* other = new TImageList(form, 16, 16);
  bar->SetImages(images);
  // The hot list is given while no window exists. It must still reach the window when one is made.
  bar->SetHotImages(hot);  // before the window exists
  auto* button = new TToolButton(form);
  button->SetParent(bar);
  form->Show();
  EXPECT_TRUE(IsPublishedProp(bar, "HotImages"));
  auto windowList = [bar] { return reinterpret_cast<HIMAGELIST>(SendMessageA(bar->Handle(), TB_GETHOTIMAGELIST, 0, 0)); };
  struct Step {
    const char* what;
    std::function<void()> act;
    TCustomImageList* expected;
  };
  // Each step acts, then checks both the property and the list the window holds. SetFlat makes a
  // new window. Freeing the list must clear the property as well as the window's list.
  const Step steps[] = {
      {"given before the window", [] {}, hot},
      {"through a new window", [bar] { bar->SetFlat(true); }, hot},
      {"another list", [bar, other] { bar->SetHotImages(other); }, other},
      {"the list freed", [other] { delete other; }, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(bar->HotImages(), step.expected);
    EXPECT_EQ(windowList(), step.expected ? step.expected->Handle() : nullptr);
  }
  // None of the hot-list steps touch the normal image list.
  EXPECT_EQ(bar->Images(), images);
  form->Hide();
}

TEST_F(ComCtrls, ListAndTreeViewsHoldTheirItems) {
  TForm* form = NewForm();
  auto* list = Place<TListView>(form, 0, 0, 200, 100);
  list->SetViewStyle(vsReport);
  list->AddColumn("Name", 100);
  list->AddColumn("Size", 60);
  list->AddItem("a.bmp", {"10"});
  list->AddItem("b.bmp", {"20"});
  int listChanges = 0;
  // OnChange is set after the items are added, so only the selection below counts, once.
  list->OnChange = [&](TObject*) { ++listChanges; };
  auto* tree = Place<TTreeView>(form, 0, 110, 200, 100);
  // -1 adds a root node. Each AddNode returns the new node's index, and that index is used as the
  // parent and the selection.
  int root = tree->AddNode(-1, "Layers");
  int child = tree->AddNode(root, "Base");
  int treeChanges = 0;
  tree->OnChange = [&](TObject*) { ++treeChanges; };
  form->Show();

  EXPECT_EQ(WindowClass(list->Handle()), "TListView");
  EXPECT_EQ(SendMessageA(list->Handle(), LVM_GETITEMCOUNT, 0, 0), 2);
  list->SetItemIndex(1);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(listChanges, 1);
  // A new view style makes a new window, which keeps the two items and the selected index.
  list->SetViewStyle(vsList);  // a new window with the same items
  EXPECT_EQ(SendMessageA(list->Handle(), LVM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(list->ItemIndex(), 1);

  EXPECT_EQ(SendMessageA(tree->Handle(), TVM_GETCOUNT, 0, 0), 2);
  tree->SetSelected(child);
  EXPECT_EQ(tree->Selected(), child);
  EXPECT_EQ(treeChanges, 1);
  EXPECT_EQ(tree->NodeParent(child), root);
  // 7 names no node, since only two exist, so adding under it throws EListError.
  EXPECT_THROW(tree->AddNode(7, "x"), EListError);
  form->Hide();
}

TEST_F(ComCtrls, HeaderSectionsAndTheirClicks) {
  TForm* form = NewForm();
  auto* header = new THeaderControl(form);
  header->SetParent(form);
  THeaderSection* name = header->Sections()->Add();
  name->SetText("Name");
  name->SetWidth(100);
  header->Sections()->Add()->SetText("Size");
  std::vector<std::string> clicked;
  header->OnSectionClick = [&](THeaderControl*, THeaderSection* section) { clicked.push_back(section->Text()); };
  form->Show();
  HWND wnd = header->Handle();
  ASSERT_EQ(SendMessageA(wnd, HDM_GETITEMCOUNT, 0, 0), 2);
  RECT rect{};
  SendMessageA(wnd, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect.right - rect.left, 100);
  // The first section is 100 wide. x = 115 lands 15 pixels into "Size", far enough from the
  // divider not to start a resize.
  ComctrlsClickAt(wnd, 115, (rect.top + rect.bottom) / 2);  // in "Size", away from its divider
  EXPECT_EQ(clicked, std::vector<std::string>{"Size"});
  form->Hide();
}

TEST_F(ComCtrls, PublishedPropertiesOfTheCommonControls) {
  TForm* form = NewForm();
  auto* bar = Place<TTrackBar>(form, 0, 0, 100, 30);
  // Properties are set by name from text. Max comes before Position, so the 255 is not clamped.
  SetPropValue(bar, "Max", "255");
  SetPropValue(bar, "Position", "255");
  SetPropValue(bar, "TickStyle", "tsNone");
  SetPropValue(bar, "ThumbLength", "10");
  EXPECT_EQ(bar->Position(), 255);
  EXPECT_EQ(bar->TickStyle(), tsNone);
  EXPECT_EQ(GetPropValue(bar, "Frequency"), "1");
  auto* pages = Place<TPageControl>(form, 0, 0, 100, 100);
  EXPECT_NE(GetPropInfo(pages, "ActivePage"), nullptr);
  // The status bar has no parent, yet its Align already reads alBottom.
  auto* status = new TStatusBar(form);
  EXPECT_EQ(GetPropValue(status, "Align"), "alBottom");
}
