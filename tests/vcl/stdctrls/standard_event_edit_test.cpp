// Handlers of the standard controls that edit what fired them: a list or combo box whose events
// clear its items or free it, a page control whose events remove a page, a menu item whose click
// removes the item or the menu, a grid or a bar whose events free or shrink it, an edit whose
// OnChange frees it. The step ends with what exists: the counts the edit leaves, no later event of
// a freed control, one page shown and its tab selected.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/controls/menus.h"
#include "vcl/stdctrls/buttons.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/extctrls.h"
#include "vcl/stdctrls/grids.h"
#include "vcl/stdctrls/spin.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace vcl;

namespace {

// The fixture adds nothing to its base: it only gathers the tests below under one name, each
// building its forms and pumping messages through the helpers the base test gives it.
class StandardEventEdit : public StdCtrlsTest {};

// A choice in the box's list as the platform reports it: the selection moves, then the parent
// hears of it.
void ChooseInCombo(TForm* form, TComboBox* box, int index) {
  // The window is read once, before either message, because the notice to the parent carries both
  // the box's control ID and its window handle.
  const HWND wnd = box->Handle();
  // A selection set by the program raises no CBN_SELCHANGE from the platform, so the move and the
  // notice are two steps here: first the list's own selection, then the parent's WM_COMMAND.
  SendMessageA(wnd, CB_SETCURSEL, WPARAM(index), 0);
  // The parent hears the choice as a WM_COMMAND whose low word is the box's control ID and high
  // word CBN_SELCHANGE, with the box's window in lParam, as the platform reports a user's choice.
  SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), CBN_SELCHANGE), LPARAM(wnd));
}

// Each row makes a fresh form and box, gives one event a handler that clears or frees the box,
// reaches that event through the platform's messages, then checks that the wrapper's items and the
// window's list agree on the count, or that the box is gone from the form.
TEST_F(StandardEventEdit, AComboBoxWhoseEventsClearOrFreeIt) {
  // The order of the members is used below: every row from ClearInDropDown on edits through
  // editOnce and must report an edit, which the test checks with a comparison against that member,
  // so a new member placed among them changes which rows that check covers.
  enum class Edit {
    ClearInChange,
    RefillInChange,
    ClearInSelect,
    FreeInClick,
    FreeInSelect,
    ClearInMeasureItem,
    ClearInDropDown,
    FreeInDropDown,
    ClearInCloseUp,
    FreeInCloseUp,
    ClearInDrawItem,
    FreeInDrawItem,
  };
  const struct {
    const char* name;
    Edit edit;
    bool withSelect;
    // Checked in the wrapper and in the platform's list alike; for the refill row it is the two
    // items the handler adds back after clearing.
    int itemsLeft;  // -1: the box is freed
  } rows[] = {
      {"OnChange clears the items", Edit::ClearInChange, false, 0},
      {"OnChange clears and refills the items", Edit::RefillInChange, false, 2},
      {"OnSelect clears the items", Edit::ClearInSelect, true, 0},
      {"OnClick frees the box", Edit::FreeInClick, true, -1},
      {"OnSelect frees the box", Edit::FreeInSelect, true, -1},
      // Measured as each item goes in: the first measure clears, the two items after it stay.
      {"OnMeasureItem clears the items", Edit::ClearInMeasureItem, false, 2},
      // The list's opening and closing as the parent hears of them, and the drawing of the
      // box's own item.
      {"OnDropDown clears the items", Edit::ClearInDropDown, false, 0},
      {"OnDropDown frees the box", Edit::FreeInDropDown, false, -1},
      {"OnCloseUp clears the items", Edit::ClearInCloseUp, false, 0},
      {"OnCloseUp frees the box", Edit::FreeInCloseUp, false, -1},
      {"OnDrawItem clears the items", Edit::ClearInDrawItem, false, 0},
      {"OnDrawItem frees the box", Edit::FreeInDrawItem, false, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TForm* form = NewForm();
    auto* box = Place<TComboBox>(form, 10, 10, 150, 24);
    // Only the drawing rows need a box the platform asks to draw its own item.
    const bool drawn = row.edit == Edit::ClearInDrawItem || row.edit == Edit::FreeInDrawItem;
    // The style picks which events the platform raises: owner-draw variable makes it measure each
    // item as it goes in, owner-draw fixed makes it ask for the face to be drawn, and the other
    // rows use a plain drop-down list. For example the measure row gets csOwnerDrawVariable and
    // the change rows csDropDownList.
    box->SetStyle(row.edit == Edit::ClearInMeasureItem ? csOwnerDrawVariable
                  : drawn                               ? csOwnerDrawFixed
                                                        : csDropDownList);
    // Shown before the items go in, so the adds below reach a live window and, in the variable
    // style, each add asks for a measure.
    form->Show();
    int measures = 0;
    if (row.edit == Edit::ClearInMeasureItem)
      box->OnMeasureItem = [&](TWinControl*, int, int& height) {
        // The height is given in every call, the clearing one too, so each measure leaves the
        // platform a height.
        height = 18;
        // Only the first measure clears. Traced: adding Linear measures it and clears the list;
        // Radial and Conical are then measured without clearing, so two items stay, Radial first.
        if (measures++ == 0) box->Items()->Clear();
      };
    for (const char* item : {"Linear", "Radial", "Conical"}) box->Items()->Add(item);
    if (row.edit == Edit::ClearInMeasureItem) {
      // Pumped so every measure the adds caused has run before the counts are read.
      Pump();
      EXPECT_GT(measures, 0);
      EXPECT_EQ(box->Items()->Count(), row.itemsLeft);
      // CB_GETCOUNT reads the platform's own list, which must hold the same count as the wrapper's
      // strings.
      EXPECT_EQ(SendMessageA(box->Handle(), CB_GETCOUNT, 0, 0), row.itemsLeft);
      if (box->Items()->Count() > 0) {
        EXPECT_EQ(box->Items()->Strings(0), "Radial");
      }
      // The measure row needs none of the handlers or messages below, so its pass ends here.
      continue;
    }
    bool freed = false;
    // Counts every handler entered after the box was freed; the row passes only while it stays
    // zero.
    int afterFree = 0;
    // The handlers capture box by reference, so setting it to null here lets every later handler
    // and check see that the box is gone.
    auto freeIt = [&] {
      delete box;
      box = nullptr;
      freed = true;
    };
    box->OnClick = [&](TObject*) {
      if (row.edit == Edit::FreeInClick) freeIt();
    };
    if (row.withSelect)
      box->OnSelect = [&](TObject*) {
        // A select reached after the click row freed the box counts as an event of a freed
        // control.
        afterFree += freed;
        if (row.edit == Edit::ClearInSelect) box->Items()->Clear();
        if (row.edit == Edit::FreeInSelect) freeIt();
      };
    // Set in every row, so in the free rows a change notice that comes after the box went is
    // counted as well.
    box->OnChange = [&](TObject*) {
      afterFree += freed;
      if (row.edit == Edit::ClearInChange || row.edit == Edit::RefillInChange) box->Items()->Clear();
      if (row.edit == Edit::RefillInChange) {
        box->Items()->Add("Red");
        box->Items()->Add("Green");
      }
    };
    bool edited = false;
    // The drop-down, close-up and drawing events can come more than once for one message; only the
    // first call edits, and every call made after a free still counts in afterFree.
    auto editOnce = [&](bool free) {
      afterFree += freed;
      if (edited) return;
      edited = true;
      if (free)
        freeIt();
      else
        box->Items()->Clear();
    };
    if (row.edit == Edit::ClearInDropDown || row.edit == Edit::FreeInDropDown)
      box->OnDropDown = [&](TObject*) { editOnce(row.edit == Edit::FreeInDropDown); };
    if (row.edit == Edit::ClearInCloseUp || row.edit == Edit::FreeInCloseUp)
      box->OnCloseUp = [&](TObject*) { editOnce(row.edit == Edit::FreeInCloseUp); };
    if (drawn)
      box->OnDrawItem = [&](TWinControl*, int, const TRect&, TOwnerDrawState) {
        editOnce(row.edit == Edit::FreeInDrawItem);
      };
    // Taken while the box lives: the notices below use this handle, since box may be null once a
    // handler has run.
    const HWND wnd = box->Handle();
    // Sends the parent the WM_COMMAND the platform sends as the list opens or closes, with the
    // control ID from the saved handle.
    const auto notice = [&](WORD code) {
      SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), code), LPARAM(wnd));
    };
    switch (row.edit) {
      case Edit::ClearInDropDown:
      case Edit::FreeInDropDown: notice(CBN_DROPDOWN); break;
      case Edit::ClearInCloseUp:
      case Edit::FreeInCloseUp: notice(CBN_CLOSEUP); break;
      case Edit::ClearInDrawItem:
      case Edit::FreeInDrawItem:
        // An item is selected first so the box's face has an item to draw; the redraw with
        // RDW_UPDATENOW paints at once, so OnDrawItem runs inside the call.
        SendMessageA(wnd, CB_SETCURSEL, 1, 0);
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        break;
      // The change, select and click rows are reached by choosing the second item, Radial.
      default: ChooseInCombo(form, box, 1); break;
    }
    Pump();
    // Each handler adds the freed flag as it enters, so any handler run after the free makes this
    // nonzero.
    EXPECT_EQ(afterFree, 0) << "an event of the freed box fired";
    if (row.edit >= Edit::ClearInDropDown) {
      EXPECT_TRUE(edited);
    }
    if (row.itemsLeft < 0) {
      EXPECT_TRUE(freed);
      // The box was the form's only control, so freeing it must take it off the form's list of
      // controls.
      EXPECT_EQ(form->ControlCount(), 0);
    } else {
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->Items()->Count(), row.itemsLeft);
      EXPECT_EQ(SendMessageA(box->Handle(), CB_GETCOUNT, 0, 0), row.itemsLeft);
      // After a clear, and after the refill, which adds items without choosing one, no item is
      // selected.
      EXPECT_EQ(box->ItemIndex(), -1);
    }
  }
}

// The list box's counterpart of the combo box test: a click, a drawing or a measure whose handler
// clears or frees the box, with the wrapper's and the window's counts checked to agree.
TEST_F(StandardEventEdit, AListBoxWhoseEventsClearOrFreeIt) {
  enum class Edit { ClearInClick, ClearInDrawItem, FreeInDrawItem, ClearInMeasureItem };
  const struct {
    const char* name;
    Edit edit;
    int itemsLeft;  // -1: the box is freed
  } rows[] = {
      {"OnClick clears the items", Edit::ClearInClick, 0},
      {"OnDrawItem clears the items", Edit::ClearInDrawItem, 0},
      {"OnDrawItem frees the box", Edit::FreeInDrawItem, -1},
      // Measured as each item goes in: the first measure clears, the two items after it stay.
      {"OnMeasureItem clears the items", Edit::ClearInMeasureItem, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TForm* form = NewForm();
    auto* box = Place<TListBox>(form, 10, 10, 150, 120);
    const bool measuring = row.edit == Edit::ClearInMeasureItem;
    // The click row keeps the plain style; the others are owner-drawn, and the measure row in the
    // variable style, which measures each item as it is added.
    if (row.edit != Edit::ClearInClick) box->SetStyle(measuring ? lbOwnerDrawVariable : lbOwnerDrawFixed);
    form->Show();
    // Pumped before any handler is set, so the paints the showing queued run without one.
    Pump();
    // drawing and measured make the draw and measure handlers act on their first call only; later
    // calls return at once.
    bool freed = false, drawing = true, measured = false;
    auto freeBox = [&] {
      delete box;
      box = nullptr;
      freed = true;
    };
    box->OnMeasureItem = [&](TWinControl*, int, int& height) {
      height = 18;
      if (measured) return;
      measured = true;
      if (row.edit == Edit::ClearInMeasureItem) box->Items()->Clear();
    };
    // The first draw clears or frees the box; any later draw of the same paint returns without
    // touching it.
    box->OnDrawItem = [&](TWinControl*, int, const TRect&, TOwnerDrawState) {
      if (!drawing) return;
      drawing = false;
      if (row.edit == Edit::ClearInDrawItem) box->Items()->Clear();
      if (row.edit == Edit::FreeInDrawItem) freeBox();
    };
    box->OnClick = [&](TObject*) {
      if (row.edit == Edit::ClearInClick) box->Items()->Clear();
    };
    for (const char* item : {"Linear", "Radial", "Conical"}) {
      // An add may paint the box and a drawing handler may free it, so the adds stop once box is
      // null.
      if (!box) break;
      box->Items()->Add(item);
    }
    if (measuring) {
      Pump();
      EXPECT_TRUE(measured);
    }
    if (measuring) {
      // Measured already.
    } else if (row.edit == Edit::ClearInClick) {
      const HWND wnd = box->Handle();
      // LB_SETCURSEL raises no notice of its own, so LBN_SELCHANGE is sent to the parent by hand,
      // the notice the click row's OnClick is to come from.
      SendMessageA(wnd, LB_SETCURSEL, 1, 0);
      SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), LBN_SELCHANGE), LPARAM(wnd));
    } else {
      // RDW_UPDATENOW paints the invalidated box within the call, so the owner-draw handler has
      // run before the pump.
      RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    Pump();
    if (row.itemsLeft < 0) {
      EXPECT_TRUE(freed);
      EXPECT_EQ(form->ControlCount(), 0);
    } else {
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->Items()->Count(), row.itemsLeft);
      EXPECT_EQ(SendMessageA(box->Handle(), LB_GETCOUNT, 0, 0), row.itemsLeft);
    }
  }
}

// A turn from the first page to the second, made by SelectNextPage or by a click on the second
// tab, with one handler removing a page before, during or after the turn; afterwards two pages
// remain and exactly the active one is shown.
TEST_F(StandardEventEdit, APageControlWhoseEventsRemoveAPage) {
  // ActiveInChanging removes the page being left before the turn, TargetInChanging the page being
  // turned to, LeftInChange the page left once the turn is done, and LeftInShow the page left
  // while the new page is shown.
  enum class Edit { ActiveInChanging, TargetInChanging, LeftInChange, LeftInShow };
  enum class Way { NextPage, TabClick };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {
      {"OnChanging removes the page shown", Edit::ActiveInChanging},
      {"OnChanging removes the page chosen", Edit::TargetInChanging},
      {"OnChange removes the page left", Edit::LeftInChange},
      {"the page's OnShow removes the page left", Edit::LeftInShow},
  };
  for (Way way : {Way::NextPage, Way::TabClick}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(way == Way::NextPage ? "next page: " : "tab click: ") + row.name);
      TForm* form = NewForm();
      auto* pages = Place<TPageControl>(form, 0, 0, 300, 200);
      std::vector<TTabSheet*> sheets;
      for (const char* caption : {"JPEG", "TIFF", "GIF"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
        sheets.push_back(sheet);
      }
      // The first page is active, so both ways turn to the second page, the one whose tab is at
      // index 1.
      pages->SetActivePage(sheets[0]);
      form->Show();
      Pump();
      bool removed = false;
      // Handlers may run more than once in a turn; the flag lets only the first delete a sheet.
      auto removeOnce = [&](TTabSheet* sheet) {
        if (removed) return;
        removed = true;
        delete sheet;
      };
      TTabSheet* first = sheets[0];
      TTabSheet* second = sheets[1];
      pages->OnChanging = [&](TObject*, bool& allow) {
        // Every row allows the turn, so the turn itself never stops on a veto.
        allow = true;
        if (row.edit == Edit::ActiveInChanging) removeOnce(first);
        if (row.edit == Edit::TargetInChanging) removeOnce(second);
      };
      pages->OnChange = [&](TObject*) {
        if (row.edit == Edit::LeftInChange) removeOnce(first);
      };
      second->OnShow = [&](TObject*) {
        if (row.edit == Edit::LeftInShow) removeOnce(first);
      };
      if (way == Way::NextPage) {
        pages->SelectNextPage(true);
      } else {
        RECT tab{};
        // TCM_GETITEMRECT gives the second tab's rectangle in the control's client points; the
        // press and release go to its middle, as a user's click would.
        SendMessageA(pages->Handle(), TCM_GETITEMRECT, 1, LPARAM(&tab));
        const int x = (tab.left + tab.right) / 2, y = (tab.top + tab.bottom) / 2;
        SendMessageA(pages->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(pages->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
      }
      Pump();
      ASSERT_TRUE(removed);
      // Whichever page went, three minus one leaves two.
      ASSERT_EQ(pages->PageCount(), 2);
      TTabSheet* active = pages->ActivePage();
      ASSERT_NE(active, nullptr);
      bool isPage = false;
      for (int i = 0; i < pages->PageCount(); ++i) {
        isPage |= pages->Pages(i) == active;
        // Every page is visible exactly when it is the active one, and the active page is among
        // those left.
        EXPECT_EQ(pages->Pages(i)->Visible(), pages->Pages(i) == active) << pages->Pages(i)->Caption();
      }
      EXPECT_TRUE(isPage);
      // The tab control's selection must follow the active page's own tab index.
      EXPECT_EQ(pages->TabIndex(), active->TabIndex());
      // The platform's tab control must hold the same two tabs as the wrapper.
      EXPECT_EQ(SendMessageA(pages->Handle(), TCM_GETITEMCOUNT, 0, 0), 2);
    }
  }
}

// The page left's OnHide, as the next page or a tab click turns the page, with a handler that
// frees the page control, its form, the page left or the page shown: the turn ends with what
// exists, one page shown and its tab selected.
TEST_F(StandardEventEdit, APageLeftWhoseOnHideFreesThePagesOrTheirControl) {
  // The rows free the page control, the form that holds it, the page whose OnHide runs, or the
  // page being turned to.
  enum class Edit { FreeTheControl, FreeTheForm, RemoveTheLeft, RemoveTheShown };
  enum class Way { NextPage, TabClick };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {{"frees the page control", Edit::FreeTheControl},
              {"frees the form", Edit::FreeTheForm},
              {"removes the page left", Edit::RemoveTheLeft},
              {"removes the page shown", Edit::RemoveTheShown}};
  for (Way way : {Way::NextPage, Way::TabClick}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(way == Way::NextPage ? "next page: " : "tab click: ") + row.name);
      // Made here rather than through the fixture's helper since one row frees the form inside the
      // handler; the test frees it at the end in every other row.
      auto* form = new TForm(nullptr);
      form->SetBounds(100, 100, 400, 300);
      auto* pages = Place<TPageControl>(form, 0, 0, 300, 200);
      std::vector<TTabSheet*> sheets;
      for (const char* caption : {"JPEG", "TIFF", "GIF"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
        sheets.push_back(sheet);
      }
      pages->SetActivePage(sheets[0]);
      form->Show();
      Pump();
      int hides = 0;
      // Freeing the form frees the page control with it, so that row sets both flags.
      bool controlGone = false, formGone = false;
      sheets[0]->OnHide = [&](TObject*) {
        // Only the first hide edits; a later one is counted and fails the check for one hide.
        if (++hides > 1) return;
        switch (row.edit) {
          case Edit::FreeTheControl:
            delete pages;
            controlGone = true;
            break;
          case Edit::FreeTheForm:
            delete form;
            controlGone = formGone = true;
            break;
          case Edit::RemoveTheLeft: delete sheets[0]; break;
          case Edit::RemoveTheShown: delete sheets[1]; break;
        }
      };
      // Read before the turn: pages may be freed inside the handler, and the checks below then go
      // by this handle.
      const HWND wnd = pages->Handle();
      if (way == Way::NextPage) {
        pages->SelectNextPage(true);
      } else {
        RECT tab{};
        SendMessageA(wnd, TCM_GETITEMRECT, 1, LPARAM(&tab));
        const int x = (tab.left + tab.right) / 2, y = (tab.top + tab.bottom) / 2;
        SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        // The press alone may free the control, so the release is sent only to a window that still
        // exists.
        if (IsWindow(wnd)) SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
      }
      Pump();
      EXPECT_EQ(hides, 1);
      // The window is gone exactly in the rows that freed the control or its form.
      EXPECT_EQ(IsWindow(wnd) == FALSE, controlGone);
      if (!controlGone) {
        ASSERT_EQ(pages->PageCount(), 2);
        TTabSheet* active = pages->ActivePage();
        // A turn whose page went may leave no active page; when there is one, it is shown and its
        // tab selected.
        if (active) {
          EXPECT_TRUE(active->Visible());
          EXPECT_EQ(pages->TabIndex(), active->TabIndex());
        }
        // With no active page every page must be hidden; otherwise only the active one shows.
        for (int i = 0; i < pages->PageCount(); ++i)
          EXPECT_EQ(pages->Pages(i)->Visible(), pages->Pages(i) == active) << pages->Pages(i)->Caption();
      }
      // The form freed here unless the handler freed it; the pump after lets the messages of the
      // freed windows run out before the next row.
      if (!formGone) delete form;
      Pump();
    }
  }
}

// A speed button and a splitter are drawn on their parent's window, which passes them its mouse:
// freed by their own event, the press, drag or release ends there.
TEST_F(StandardEventEdit, AGraphicButtonOrSplitterFreedByItsEvent) {
  // The order is used below: every member before SplitterMouseDown is a speed button row.
  enum class Freer {
    ButtonMouseDown,
    ButtonMouseMove,
    ButtonMouseUp,
    ButtonMouseEnter,
    ButtonMouseLeave,
    ButtonClick,
    SplitterMouseDown,
    SplitterMovedOnMove,
    SplitterMovedOnRelease,
    SplitterCanResize
  };
  const struct {
    const char* name;
    Freer freer;
  } rows[] = {
      {"a speed button's OnMouseDown", Freer::ButtonMouseDown},
      {"a speed button's OnMouseMove", Freer::ButtonMouseMove},
      {"a speed button's OnMouseUp", Freer::ButtonMouseUp},
      {"a speed button's OnMouseEnter", Freer::ButtonMouseEnter},
      {"a speed button's OnMouseLeave", Freer::ButtonMouseLeave},
      {"a speed button's OnClick", Freer::ButtonClick},
      {"a splitter's OnMouseDown", Freer::SplitterMouseDown},
      {"a splitter's OnMoved while it drags", Freer::SplitterMovedOnMove},
      {"a splitter's OnMoved at the release", Freer::SplitterMovedOnRelease},
      {"a splitter's OnCanResize", Freer::SplitterCanResize},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TForm* form = NewForm(400, 300);
    auto* left = Place<TPanel>(form, 0, 0, 100, 100);
    // The left panel fills the form's left edge, so the splitter placed just after it has a
    // control to resize.
    left->SetAlign(alLeft);
    TControl* freed = nullptr;
    bool gone = false;
    // gone keeps a second handler call from deleting the control twice.
    auto freeIt = [&] {
      if (gone) return;
      gone = true;
      delete freed;
    };
    const bool button = row.freer < Freer::SplitterMouseDown;
    if (button) {
      auto* speed = Place<TSpeedButton>(form, 150, 10, 60, 30);
      switch (row.freer) {
        case Freer::ButtonMouseDown:
          speed->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { freeIt(); };
          break;
        case Freer::ButtonMouseMove:
          speed->OnMouseMove = [&](TObject*, TShiftState, int, int) { freeIt(); };
          break;
        case Freer::ButtonMouseUp:
          speed->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { freeIt(); };
          break;
        case Freer::ButtonMouseEnter:
          speed->OnMouseEnter = [&](TObject*) { freeIt(); };
          break;
        case Freer::ButtonMouseLeave:
          speed->OnMouseLeave = [&](TObject*) { freeIt(); };
          break;
        default:
          speed->OnClick = [&](TObject*) { freeIt(); };
      }
      freed = speed;
    } else {
      auto* splitter = Place<TSplitter>(form, 100, 0, 3, 100);
      splitter->SetAlign(alLeft);
      // With rsUpdate the splitter resizes as it drags, which the row that wants OnMoved during
      // the move needs; the release row keeps the default style.
      if (row.freer == Freer::SplitterMovedOnMove) splitter->SetResizeStyle(rsUpdate);
      if (row.freer == Freer::SplitterMouseDown)
        splitter->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { freeIt(); };
      else if (row.freer == Freer::SplitterCanResize)
        splitter->OnCanResize = [&](TObject*, int&, bool&) { freeIt(); };
      else
        splitter->OnMoved = [&](TObject*) { freeIt(); };
      freed = splitter;
    }
    form->Show();
    // Counted once everything is placed, so the freed control must take the count down by one.
    const int before = form->ControlCount();
    const HWND wnd = form->Handle();
    // The pointer's way onto the button and off it, as the form's mouse tracking tells it.
    if (row.freer == Freer::ButtonMouseEnter || row.freer == Freer::ButtonMouseLeave) {
      // The enter and leave are performed on the control itself, as the form's mouse tracking
      // does; the leave is skipped when the enter has freed it.
      freed->Perform(CM_MOUSEENTER, 0, 0);
      if (!gone) freed->Perform(CM_MOUSELEAVE, 0, 0);
    }
    // Points inside the control: the button spans 150 to 210 by 10 to 40, so 170, 20 is on it; the
    // splitter spans 100 to 103, so 101, 50 is on it.
    const int x = button ? 170 : 101, y = button ? 20 : 50;
    SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // The button's move of 2 pixels stays on it (172 of 150 to 210); the splitter's move of 50
    // drags it to 151.
    SendMessageA(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + (button ? 2 : 50), y));
    SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(x + (button ? 2 : 50), y));
    Pump();
    EXPECT_TRUE(gone);
    EXPECT_EQ(form->ControlCount(), before - 1);
    // No window may keep the mouse captured after the control that took it at the press has gone.
    EXPECT_EQ(GetCapture(), nullptr);
    // The form goes on taking the mouse.
    SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 200));
    SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(300, 200));
    form->Hide();
  }
}

// A paint handler that frees what it paints: the paint box itself, a paint box painted after
// it, or the whole form. The paint goes on with what exists, and the form takes the next paint.
TEST_F(StandardEventEdit, APaintHandlerThatFreesWhatItPaints) {
  enum class Edit { Itself, Sibling, Form };
  const struct {
    const char* name;
    Edit edit;
    // The form starts with two controls, so freeing either leaves one.
    int controlsLeft;  // -1: the form is freed
  } rows[] = {
      {"OnPaint frees its paint box", Edit::Itself, 1},
      {"OnPaint frees the paint box painted after it", Edit::Sibling, 1},
      {"OnPaint frees the form", Edit::Form, -1},
  };
  // The first control painted is a paint box, or a splitter, which paints through its own event.
  for (const bool splitter : {false, true})
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(splitter ? "a splitter: " : "a paint box: ") + row.name);
      // Made here since one row frees the form inside the paint; the others free it at the end.
      auto* form = new TForm(nullptr);
      form->SetBounds(40, 40, 300, 200);
      TGraphicControl* first = nullptr;
      TSplitter* split = nullptr;
      TPaintBox* box = nullptr;
      if (splitter) {
        split = Place<TSplitter>(form, 10, 10, 8, 60);
        first = split;
      } else {
        box = Place<TPaintBox>(form, 10, 10, 80, 60);
        first = box;
      }
      auto* second = Place<TPaintBox>(form, 100, 10, 80, 60);
      form->Show();
      Pump();
      bool freedForm = false;
      int paints = 0, laterPaints = 0;
      auto edit = [&] {
        switch (row.edit) {
          case Edit::Itself: delete first; break;
          case Edit::Sibling: delete second; break;
          case Edit::Form:
            freedForm = true;
            delete form;
            break;
        }
      };
      // paints counts every paint of the first control, and only the first edits.
      const auto firstPaint = [&](TObject*) {
        if (paints++ == 0) edit();
      };
      if (split)
        split->OnPaint = firstPaint;
      else
        box->OnPaint = firstPaint;
      // Counts paints of the second box that follow the first paint in the sibling row, where the
      // second box has been freed by then.
      second->OnPaint = [&](TObject*) { laterPaints += row.edit == Edit::Sibling && paints > 0; };
      const HWND wnd = form->Handle();
      // The graphic controls are painted in the form's paint, and RDW_UPDATENOW runs that paint
      // within the call.
      RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      Pump();
      EXPECT_EQ(paints, 1);
      EXPECT_EQ(laterPaints, 0) << "a freed paint box was painted";
      if (row.controlsLeft < 0) {
        EXPECT_TRUE(freedForm);
        // The form's window must have gone with the form.
        EXPECT_FALSE(IsWindow(wnd));
        continue;
      }
      EXPECT_EQ(form->ControlCount(), row.controlsLeft);
      // A second full paint shows that the form paints on with what is left before it is freed.
      RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      delete form;
    }
}

TEST_F(StandardEventEdit, AMenuItemWhoseClickRemovesItOrItsMenu) {
  for (bool wholeMenu : {false, true}) {
    SCOPED_TRACE(wholeMenu ? "the menu freed" : "the item freed");
    TForm* form = NewForm();
    auto* bar = new TMainMenu(form);
    auto* file = new TMenuItem(form);
    file->SetCaption("&File");
    bar->Items()->Add(file);
    auto* exitItem = new TMenuItem(form);
    exitItem->SetCaption("E&xit");
    auto* openItem = new TMenuItem(form);
    openItem->SetCaption("&Open");
    file->Add(openItem);
    file->Add(exitItem);
    form->SetMenu(bar);
    form->Show();
    int clicks = 0;
    exitItem->OnClick = [&](TObject*) {
      ++clicks;
      if (wholeMenu) {
        // The form lets go of the menu before the bar is freed, so its window holds no freed menu.
        form->SetMenu(nullptr);
        delete bar;
      } else {
        delete exitItem;
      }
    };
    // The platform reports a menu choice as WM_COMMAND with the item's command ID in the low word
    // and zero in the high word.
    SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(exitItem->Command(), 0), 0);
    Pump();
    EXPECT_EQ(clicks, 1);
    if (wholeMenu) {
      EXPECT_EQ(GetMenu(form->Handle()), nullptr);
    } else {
      // The item's own parent menu and the platform's menu must both hold only Open.
      EXPECT_EQ(file->Count(), 1);
      EXPECT_EQ(GetMenuItemCount(file->Handle()), 1);
    }
  }
}

// A grid's events, reached by the keys, the mouse, a paint or a resize, that free the grid or
// take rows away: the step ends with the grid, and a grid that lives never holds a cell it lost.
TEST_F(StandardEventEdit, AGridWhoseEventsFreeOrShrinkIt) {
  enum class Way { PageDown, Press, Release, Paint, Resize };
  enum class Edit { Free, Shrink };
  enum class Event { SelectCell, TopLeftChanged, DrawCell, Click };
  const struct {
    const char* name;
    Event event;
    Edit edit;
    Way way;
  } rows[] = {
      {"OnSelectCell frees the grid at a page down", Event::SelectCell, Edit::Free, Way::PageDown},
      {"OnSelectCell frees the grid at a press", Event::SelectCell, Edit::Free, Way::Press},
      {"OnSelectCell takes the rows from under a page down", Event::SelectCell, Edit::Shrink, Way::PageDown},
      {"OnTopLeftChanged frees the grid at a page down", Event::TopLeftChanged, Edit::Free, Way::PageDown},
      {"OnTopLeftChanged frees the grid at a resize", Event::TopLeftChanged, Edit::Free, Way::Resize},
      {"OnDrawCell frees the grid", Event::DrawCell, Edit::Free, Way::Paint},
      {"OnDrawCell takes rows away", Event::DrawCell, Edit::Shrink, Way::Paint},
      {"OnClick frees the grid at the release", Event::Click, Edit::Free, Way::Release},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TForm* form = NewForm();
    auto* grid = Place<TStringGrid>(form, 10, 10, 240, 130);
    // Twenty rows, more than the grid's 130 pixels show, so a page down scrolls.
    grid->SetRowCount(20);
    // Heights of their own: a row read past the table reads past the list of heights.
    for (int i = 0; i < grid->RowCount(); ++i) grid->SetRowHeights(i, 24);
    form->Show();
    Pump();
    if (row.way == Way::Resize) {
      // Scrolled to the end, then the rows grow shorter: the next resize finds the view past
      // its end and moves it back.
      grid->SetTopRow(grid->RowCount() - 1);
      for (int i = 0; i < grid->RowCount(); ++i) grid->SetRowHeights(i, 12);
    }
    bool edited = false, freed = false;
    int eventsAfterFree = 0, cellsDrawnPastTheTable = 0;
    // Each call counts if the grid is already freed, and only the first one edits; shrinking keeps
    // three rows.
    auto edit = [&] {
      eventsAfterFree += freed;
      if (edited) return;
      edited = true;
      if (row.edit == Edit::Shrink) {
        grid->SetRowCount(3);
        return;
      }
      delete grid;
      grid = nullptr;
      freed = true;
    };
    grid->OnSelectCell = [&](TObject*, int, int, bool&) {
      if (row.event == Event::SelectCell) edit();
    };
    grid->OnTopLeftChanged = [&](TObject*) {
      if (row.event == Event::TopLeftChanged) edit();
    };
    grid->OnDrawCell = [&](TObject*, int, int cellRow, TRect, TGridDrawState) {
      // Counts every cell drawn at a row the live grid no longer has.
      cellsDrawnPastTheTable += grid && cellRow >= grid->RowCount();
      if (row.event == Event::DrawCell) edit();
    };
    grid->OnClick = [&](TObject*) {
      if (row.event == Event::Click) edit();
    };
    const HWND wnd = grid->Handle();
    // The press goes to the middle of the cell at 2, 2, inside the grid's shown area.
    const TRect cell = grid->CellRect(2, 2);
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    switch (row.way) {
      // A page down moves the selection and scrolls, reaching both OnSelectCell and
      // OnTopLeftChanged.
      case Way::PageDown: PressKey(wnd, VK_NEXT); break;
      case Way::Press:
      case Way::Release:
        SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(wnd, WM_MOUSEMOVE, MK_LBUTTON, at);
        SendMessageA(wnd, WM_LBUTTONUP, 0, at);
        break;
      case Way::Paint: RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); break;
      case Way::Resize: {
        RECT client{};
        GetClientRect(wnd, &client);
        // WM_SIZE with the grid's present client size, so the grid works out its view again
        // without its window changing size.
        SendMessageA(wnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
        break;
      }
    }
    Pump();
    EXPECT_TRUE(edited);
    EXPECT_EQ(eventsAfterFree, 0) << "an event of the freed grid fired";
    EXPECT_EQ(cellsDrawnPastTheTable, 0);
    if (row.edit == Edit::Free) {
      EXPECT_TRUE(freed);
      EXPECT_FALSE(IsWindow(wnd));
      EXPECT_EQ(form->ControlCount(), 0);
      // A press that began a capture in the grid must not leave it behind the freed window.
      EXPECT_EQ(GetCapture(), nullptr);
      continue;
    }
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_LT(grid->Row(), grid->RowCount());
    // Both the selection and the first row shown must lie within the three rows left.
    EXPECT_LT(grid->TopRow(), grid->RowCount());
    // The grid goes on: painted with what it has, and the keys move within it.
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PressKey(wnd, VK_NEXT);
    Pump();
    // On three rows a page down can only reach the last one, row 2.
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(cellsDrawnPastTheTable, 0);
  }
}

// A scroll bar, a track bar or an up-down control freed by its own event, as the parent hands
// on the platform's notice: the notice ends with the control, and the form takes the next one.
TEST_F(StandardEventEdit, ABarFreedByItsOwnEvent) {
  // Each freeing handler is reached through the notice the parent hands on from the platform.
  enum class Freer { ScrollBarOnScroll, ScrollBarOnChange, TrackBarOnChange, UpDownOnChanging, UpDownOnClick };
  const struct {
    const char* name;
    Freer freer;
  } rows[] = {
      {"a scroll bar's OnScroll", Freer::ScrollBarOnScroll},
      {"a scroll bar's OnChange", Freer::ScrollBarOnChange},
      {"a track bar's OnChange", Freer::TrackBarOnChange},
      {"an up-down control's OnChanging", Freer::UpDownOnChanging},
      {"an up-down control's OnClick", Freer::UpDownOnClick},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TForm* form = NewForm();
    form->Show();
    TWinControl* freed = nullptr;
    int calls = 0, controlsBefore = 0;
    auto freeIt = [&] {
      // Only the first call frees; the count of controls is taken just before the delete, so the
      // check expects one fewer.
      if (calls++ > 0) return;
      controlsBefore = form->ControlCount();
      delete freed;
    };
    const HWND formWnd = form->Handle();
    switch (row.freer) {
      case Freer::ScrollBarOnScroll:
      case Freer::ScrollBarOnChange: {
        auto* bar = Place<TScrollBar>(form, 10, 10, 200, 20);
        if (row.freer == Freer::ScrollBarOnScroll)
          bar->OnScroll = [&](TObject*, TScrollCode, int&) { freeIt(); };
        else
          bar->OnChange = [&](TObject*) { freeIt(); };
        freed = bar;
        // A scroll bar control tells its parent of a scroll with WM_HSCROLL, the code in wParam
        // and its own window in lParam.
        SendMessageA(formWnd, WM_HSCROLL, SB_LINEDOWN, LPARAM(bar->Handle()));
        break;
      }
      case Freer::TrackBarOnChange: {
        auto* bar = Place<TTrackBar>(form, 10, 10, 200, 30);
        bar->OnChange = [&](TObject*) { freeIt(); };
        freed = bar;
        // The thumb moved, as a key moves it, and the parent hears of it.
        SendMessageA(bar->Handle(), TBM_SETPOS, TRUE, 3);
        SendMessageA(formWnd, WM_HSCROLL, TB_LINEDOWN, LPARAM(bar->Handle()));
        break;
      }
      case Freer::UpDownOnChanging:
      case Freer::UpDownOnClick: {
        auto* upDown = Place<TUpDown>(form, 10, 10, 20, 40);
        // The platform tells the position through the edit the control counts in.
        upDown->SetAssociate(Place<TEdit>(form, 40, 10, 60, 21));
        if (row.freer == Freer::UpDownOnChanging)
          upDown->OnChanging = [&](TObject*, bool&) { freeIt(); };
        else
          upDown->OnClick = [&](TObject*, TUDBtnType) { freeIt(); };
        freed = upDown;
        const HWND wnd = upDown->Handle();
        if (row.freer == Freer::UpDownOnChanging) {
          // The change-to-come notice the up-down control sends its parent: UDN_DELTAPOS with a
          // step of one, its window and control ID in the header.
          NMUPDOWN notice{};
          notice.hdr.hwndFrom = wnd;
          notice.hdr.idFrom = UINT_PTR(GetDlgCtrlID(wnd));
          notice.hdr.code = UINT(UDN_DELTAPOS);
          notice.iDelta = 1;
          SendMessageA(formWnd, WM_NOTIFY, notice.hdr.idFrom, LPARAM(&notice));
        } else {
          // The position moves to 5, then the parent hears WM_VSCROLL with SB_THUMBPOSITION and 5
          // in the high word, from the control's window.
          SendMessageA(wnd, UDM_SETPOS32, 0, 5);
          SendMessageA(formWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), LPARAM(wnd));
        }
        break;
      }
    }
    Pump();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(form->ControlCount(), controlsBefore - 1);
    // The form goes on taking its notices.
    SendMessageA(formWnd, WM_HSCROLL, SB_LINEDOWN, 0);
    form->Hide();
  }
}

// An edit whose OnChange frees it, as its text changes from the program (plain and wide text)
// or from a key the user types: the change ends with the edit gone, and the form goes on.
TEST_F(StandardEventEdit, AnEditFreedByItsOnChange) {
  enum class Change { Text, WideText, TypedKey };
  const struct {
    const char* name;
    Change change;
  } rows[] = {
      {"the text set", Change::Text},
      {"a wide text set", Change::WideText},
      {"a key typed", Change::TypedKey},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TForm* form = NewForm(300, 200);
    auto* edit = Place<TEdit>(form, 10, 10, 120, 24);
    int changes = 0;
    edit->OnChange = [&](TObject*) {
      // Only the first change frees the edit; a second call would show a change after the free.
      if (++changes == 1) delete edit;
    };
    form->Show();
    const int before = form->ControlCount();
    switch (row.change) {
      case Change::Text:
        edit->SetText("freed");
        break;
      case Change::WideText:
        edit->SetWideText(u"\u0444\u0430\u0439\u043b");
        break;
      case Change::TypedKey:
        SetFocus(edit->Handle());
        // A typed character: WM_CHAR with lParam 1, a repeat count of one.
        SendMessageA(edit->Handle(), WM_CHAR, 'a', 1);
        break;
    }
    Pump();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(form->ControlCount(), before - 1);
    // The form goes on taking the mouse.
    SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 150));
    SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(200, 150));
    form->Hide();
  }
}

// A list view's or a tree view's change, reached by the program's selection or by a click, and a
// header's section click or resize, reached by the mouse, with a handler that frees the control,
// frees its form or empties it: the step ends with what exists, and the form goes on.
TEST_F(StandardEventEdit, AViewOrHeaderFreedOrEmptiedByItsEvent) {
  // Each kind is paired with each edit, so every event is tried with a handler that frees the
  // control, frees the form or empties the control.
  enum class Kind { ListByProgram, ListByClick, TreeByProgram, TreeByClick, SectionClick, SectionResize };
  enum class Edit { FreeTheControl, FreeTheForm, Empty };
  const struct {
    const char* name;
    Kind kind;
  } kinds[] = {{"a list view's OnChange, the program selecting", Kind::ListByProgram},
               {"a list view's OnChange, a click", Kind::ListByClick},
               {"a tree view's OnChange, the program selecting", Kind::TreeByProgram},
               {"a tree view's OnChange, a click", Kind::TreeByClick},
               {"a header's OnSectionClick", Kind::SectionClick},
               {"a header's OnSectionResize", Kind::SectionResize}};
  const struct {
    const char* name;
    Edit edit;
  } edits[] = {{"frees the control", Edit::FreeTheControl}, {"frees the form", Edit::FreeTheForm}, {"empties it", Edit::Empty}};
  for (const auto& k : kinds) {
    for (const auto& e : edits) {
      SCOPED_TRACE(std::string(k.name) + " " + e.name);
      // Made here since one edit frees the form inside the handler.
      auto* form = new TForm(nullptr);
      form->SetBounds(100, 100, 400, 300);
      TWinControl* control = nullptr;
      TListView* list = nullptr;
      TTreeView* tree = nullptr;
      THeaderControl* header = nullptr;
      // Keeps what AddNode returns for the second top node, for the program's selection below.
      int second = 0;
      switch (k.kind) {
        case Kind::ListByProgram:
        case Kind::ListByClick:
          list = Place<TListView>(form, 0, 0, 200, 120);
          list->SetViewStyle(vsReport);
          list->AddColumn("Name", 150);
          list->AddItem("a.bmp");
          list->AddItem("b.bmp");
          control = list;
          break;
        case Kind::TreeByProgram:
        case Kind::TreeByClick: {
          tree = Place<TTreeView>(form, 0, 0, 200, 120);
          tree->AddNode(-1, "Layers");
          second = tree->AddNode(-1, "Effects");
          control = tree;
          break;
        }
        case Kind::SectionClick:
        case Kind::SectionResize:
          header = new THeaderControl(form);
          header->SetParent(form);
          header->Sections()->Add()->SetText("Name");
          // The first section is 100 wide, so its divider is at x 100; a click at 115 lands in the
          // second section, and the resize drags from 100 to 130.
          header->Sections()->Items(0)->SetWidth(100);
          header->Sections()->Add()->SetText("Size");
          control = header;
          break;
      }
      form->Show();
      Pump();
      int calls = 0;
      bool controlGone = false, formGone = false;
      // Only the first call edits; the check expects exactly one.
      auto editIt = [&] {
        if (++calls > 1) return;
        switch (e.edit) {
          case Edit::FreeTheControl:
            delete control;
            controlGone = true;
            break;
          case Edit::FreeTheForm:
            delete form;
            controlGone = formGone = true;
            break;
          case Edit::Empty:
            if (list) list->ClearItems();
            if (tree) tree->ClearNodes();
            if (header) header->Sections()->Clear();
            break;
        }
      };
      if (list) list->OnChange = [&](TObject*) { editIt(); };
      if (tree) tree->OnChange = [&](TObject*) { editIt(); };
      if (header) {
        header->OnSectionClick = [&](THeaderControl*, THeaderSection*) {
          if (k.kind == Kind::SectionClick) editIt();
        };
        header->OnSectionResize = [&](THeaderControl*, THeaderSection*) {
          if (k.kind == Kind::SectionResize) editIt();
        };
      }
      const HWND wnd = control->Handle();
      // Sends only while the window exists, since the press may have freed it.
      const auto send = [&](UINT msg, WPARAM w, int x, int y) {
        if (IsWindow(wnd)) SendMessageA(wnd, msg, w, MAKELPARAM(x, y));
      };
      switch (k.kind) {
        case Kind::ListByProgram: list->SetItemIndex(1); break;
        case Kind::TreeByProgram: tree->SetSelected(second); break;
        case Kind::ListByClick: {
          // LVM_GETITEMRECT takes the part wanted in the rectangle's left member; LVIR_LABEL gives
          // the label of item 1, and the click goes 5 pixels inside it.
          RECT item{LVIR_LABEL, 0, 0, 0};
          SendMessageA(wnd, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
          send(WM_LBUTTONDOWN, MK_LBUTTON, item.left + 5, (item.top + item.bottom) / 2);
          send(WM_LBUTTONUP, 0, item.left + 5, (item.top + item.bottom) / 2);
          break;
        }
        case Kind::TreeByClick: {
          // The second top node's text, as TVM_GETITEMRECT takes the node in the rectangle.
          RECT item{};
          // The second top node is found by the root, then the root's next sibling.
          HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(wnd, TVM_GETNEXTITEM, TVGN_ROOT, 0));
          HTREEITEM next = reinterpret_cast<HTREEITEM>(SendMessageA(wnd, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(root)));
          *reinterpret_cast<HTREEITEM*>(&item) = next;
          // TRUE asks for the text's rectangle only, so the click lands on the label.
          SendMessageA(wnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&item));
          // The platform's tree view follows the pressed button in a loop of its own until the
          // release comes through the queue, as a user's does.
          PostMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(item.left + 3, (item.top + item.bottom) / 2));
          // The release was posted first, so it waits in the queue when the press starts the tree
          // view's own loop.
          send(WM_LBUTTONDOWN, MK_LBUTTON, item.left + 3, (item.top + item.bottom) / 2);
          break;
        }
        case Kind::SectionClick:
          send(WM_LBUTTONDOWN, MK_LBUTTON, 115, 8);
          send(WM_LBUTTONUP, 0, 115, 8);
          break;
        case Kind::SectionResize:
          // The first section's divider dragged to the right.
          send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 8);
          send(WM_MOUSEMOVE, MK_LBUTTON, 130, 8);
          send(WM_LBUTTONUP, 0, 130, 8);
          break;
      }
      Pump();
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(IsWindow(wnd) == FALSE, controlGone);
      if (!formGone) {
        // The form held only this control, so the count is zero when it went and one otherwise.
        EXPECT_EQ(form->ControlCount(), controlGone ? 0 : 1);
        if (!controlGone && list) {
          // An emptied view must hold no items in the platform's list either.
          EXPECT_EQ(SendMessageA(wnd, LVM_GETITEMCOUNT, 0, 0), 0);
        }
        if (!controlGone && tree) {
          EXPECT_EQ(SendMessageA(wnd, TVM_GETCOUNT, 0, 0), 0);
        }
        if (!controlGone && header) {
          EXPECT_EQ(header->Sections()->Count(), 0);
        }
        delete form;
      }
      Pump();
    }
  }
}

// A spin button's arrow clicked where a user clicks it, its handler freeing the button, the spin
// edit it belongs to, or their form: the click ends in the arrow's own mouse message, and the
// button's window procedure, which handed the message to the arrow, reads nothing after it.
TEST_F(StandardEventEdit, ASpinButtonFreedByItsArrowsClick) {
  // The handler on the arrow clicked frees the button, the spin edit that holds it, or the form.
  enum class Frees { TheButton, TheSpinEdit, TheForm };
  const struct {
    const char* name;
    Frees frees;
  } rows[] = {{"the button freed", Frees::TheButton},
              {"the spin edit freed with its button", Frees::TheSpinEdit},
              {"the form freed", Frees::TheForm}};
  for (const auto& row : rows) {
    for (const bool up : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (up ? ", up" : ", down"));
      auto* form = new TForm(nullptr);
      form->SetBounds(100, 100, 300, 200);
      TSpinButton* button = nullptr;
      TObject* freed = nullptr;
      if (row.frees == Frees::TheSpinEdit) {
        auto* edit = Place<TSpinEdit>(form, 10, 10, 60, 21);
        // The spin edit's own button is clicked; freeing the edit frees the button with it.
        button = edit->Button();
        freed = edit;
      } else {
        button = Place<TSpinButton>(form, 10, 10, 15, 24);
        // In the form row the form goes, and the button with it.
        freed = row.frees == Frees::TheForm ? static_cast<TObject*>(form) : button;
      }
      int clicks = 0;
      // Only the first click frees; a second call would be a click after the free.
      auto freeIt = [&](TObject*) {
        if (++clicks == 1) delete freed;
      };
      (up ? button->OnUpClick : button->OnDownClick) = freeIt;
      form->Show();
      Pump();
      const HWND wnd = button->Handle();
      // The arrow is chosen by height: 2 pixels from the top for up, 3 from the bottom for down,
      // in the button's middle.
      const int x = button->Width() / 2, y = up ? 2 : button->Height() - 3;
      SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
      if (IsWindow(wnd)) SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
      Pump();
      EXPECT_EQ(clicks, 1);
      // In every row the button's window has gone, by itself, with the spin edit or with the form.
      EXPECT_FALSE(IsWindow(wnd));
      if (row.frees != Frees::TheForm) {
        EXPECT_EQ(form->ControlCount(), 0);
        delete form;
      }
      Pump();
    }
  }
}

// A menu item's drawing and measuring events, as the form hears the platform ask for them, with
// a handler that frees the item, frees its whole menu or frees the form outright or by Release
// (the messages then handled in the handler): the drawing or measure ends with the DC given
// back, and nothing of what went is read.
TEST_F(StandardEventEdit, AMenuItemFreedByItsDrawingOrMeasure) {
  // The draw and measure messages are sent to the form by hand with the item in itemData, as the
  // platform asks for an owner-drawn menu item.
  enum class Event { Draw, AdvancedDraw, Measure };
  enum class Edit { FreeTheItem, FreeTheMenu, FreeTheForm, ReleaseTheForm };
  const struct {
    const char* name;
    Event event;
  } events[] = {{"OnDrawItem", Event::Draw}, {"OnAdvancedDrawItem", Event::AdvancedDraw}, {"OnMeasureItem", Event::Measure}};
  const struct {
    const char* name;
    Edit edit;
  } edits[] = {{"frees the item", Edit::FreeTheItem},
               {"frees the menu", Edit::FreeTheMenu},
               {"frees the form", Edit::FreeTheForm},
               {"releases the form", Edit::ReleaseTheForm}};
  for (const auto& ev : events) {
    for (const auto& ed : edits) {
      SCOPED_TRACE(std::string(ev.name) + " " + ed.name);
      auto* form = new TForm(nullptr);
      form->SetBounds(100, 100, 300, 200);
      auto* bar = new TMainMenu(form);
      auto* file = new TMenuItem(form);
      file->SetCaption("&File");
      bar->Items()->Add(file);
      auto* item = new TMenuItem(form);
      item->SetCaption("&Open");
      file->Add(item);
      form->SetMenu(bar);
      form->Show();
      Pump();
      int calls = 0;
      bool formGone = false;
      auto editIt = [&] {
        if (++calls > 1) return;
        switch (ed.edit) {
          case Edit::FreeTheItem: delete item; break;
          case Edit::FreeTheMenu:
            form->SetMenu(nullptr);
            delete bar;
            break;
          case Edit::FreeTheForm:
            delete form;
            formGone = true;
            break;
          case Edit::ReleaseTheForm:
            // Release queues the form's freeing; the message loop run inside the handler carries
            // it out before the handler returns.
            form->Release();
            Application->ProcessMessages();
            formGone = true;
            break;
        }
      };
      switch (ev.event) {
        case Event::Draw: item->OnDrawItem = [&](TObject*, TCanvas*, TRect, bool) { editIt(); }; break;
        case Event::AdvancedDraw:
          item->OnAdvancedDrawItem = [&](TObject*, TCanvas*, TRect, TOwnerDrawState) { editIt(); };
          break;
        case Event::Measure: item->OnMeasureItem = [&](TObject*, TCanvas*, int&, int&) { editIt(); }; break;
      }
      const HWND wnd = form->Handle();
      // The DC is taken here and given back after the message whatever the row did.
      const HDC dc = GetDC(wnd);
      if (ev.event == Event::Measure) {
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = ODT_MENU;
        // The form finds the item through itemData, which carries the item's pointer.
        measure.itemData = reinterpret_cast<ULONG_PTR>(item);
        // The form must report the message handled.
        EXPECT_TRUE(SendMessageA(wnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)));
      } else {
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemData = reinterpret_cast<ULONG_PTR>(item);
        draw.hDC = dc;
        draw.rcItem = RECT{0, 0, 120, 20};
        // Drawn as the selected item.
        draw.itemState = ODS_SELECTED;
        EXPECT_TRUE(SendMessageA(wnd, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)));
      }
      ReleaseDC(wnd, dc);
      Pump();
      EXPECT_EQ(calls, 1);
      // The form's window is gone exactly in the rows that freed or released it.
      EXPECT_EQ(IsWindow(wnd) == FALSE, formGone);
      if (!formGone) delete form;
      Pump();
    }
  }
}

// A status bar's owner-drawn panel and a tool bar's custom drawing, painted by the platform, with
// a handler that frees the bar, frees its form or takes its panels or buttons away: the paint
// ends with the canvas given back only while the bar lives, and the form paints on.
TEST_F(StandardEventEdit, ABarFreedOrEmptiedByItsDrawingEvent) {
  // The status bar's panel and the tool bar's custom draw are reached by the platform painting the
  // bar.
  enum class Kind { StatusPanel, ToolBar, ToolButton };
  enum class Edit { FreeTheBar, FreeTheForm, Empty };
  const struct {
    const char* name;
    Kind kind;
  } kinds[] = {{"a status bar's OnDrawPanel", Kind::StatusPanel},
               {"a tool bar's OnAdvancedCustomDraw", Kind::ToolBar},
               {"a tool bar's OnAdvancedCustomDrawButton", Kind::ToolButton}};
  const struct {
    const char* name;
    Edit edit;
  } edits[] = {{"frees the bar", Edit::FreeTheBar}, {"frees the form", Edit::FreeTheForm}, {"empties the bar", Edit::Empty}};
  for (const auto& k : kinds) {
    for (const auto& e : edits) {
      SCOPED_TRACE(std::string(k.name) + " " + e.name);
      auto* form = new TForm(nullptr);
      form->SetBounds(100, 100, 300, 200);
      TStatusBar* status = nullptr;
      TToolBar* tools = nullptr;
      std::vector<TToolButton*> buttons;
      if (k.kind == Kind::StatusPanel) {
        status = new TStatusBar(form);
        status->SetParent(form);
        TStatusPanel* panel = status->Panels()->Add();
        panel->SetWidth(120);
        // The first panel is owner-drawn and 120 wide, so painting the bar asks the form to draw
        // it; the second holds text.
        panel->SetStyle(psOwnerDraw);
        status->Panels()->Add()->SetText("Ready");
      } else {
        tools = new TToolBar(form);
        tools->SetParent(form);
        tools->SetShowCaptions(true);
        for (const char* caption : {"Open", "Save"}) {
          auto* button = new TToolButton(form);
          // The buttons sit 50 apart, at 0 and 50.
          button->SetLeft(static_cast<int>(buttons.size()) * 50);
          button->SetCaption(caption);
          button->SetParent(tools);
          buttons.push_back(button);
        }
      }
      // Whichever bar the kind made; the handlers and checks below go through it.
      TWinControl* bar = status ? static_cast<TWinControl*>(status) : tools;
      form->Show();
      Pump();
      int calls = 0;
      bool barGone = false, formGone = false;
      // Only the first call edits; a bar that lives may call again for later stages.
      auto editIt = [&] {
        if (++calls > 1) return;
        switch (e.edit) {
          case Edit::FreeTheBar:
            delete bar;
            barGone = true;
            break;
          case Edit::FreeTheForm:
            delete form;
            barGone = formGone = true;
            break;
          case Edit::Empty:
            if (status) status->Panels()->Clear();
            // For a status bar the button list is empty; for a tool bar each button is freed and
            // the list emptied.
            for (TToolButton* button : buttons) delete button;
            buttons.clear();
            break;
        }
      };
      switch (k.kind) {
        case Kind::StatusPanel:
          status->OnDrawPanel = [&](TStatusBar*, TStatusPanel*, const TRect&) { editIt(); };
          break;
        case Kind::ToolBar:
          tools->OnAdvancedCustomDraw = [&](TToolBar*, const TRect&, TCustomDrawStage, bool&) { editIt(); };
          break;
        case Kind::ToolButton:
          tools->OnAdvancedCustomDrawButton = [&](TToolBar*, TToolButton*, TCustomDrawState, TCustomDrawStage,
                                                  TTBCustomDrawFlags&, bool&) { editIt(); };
          break;
      }
      const HWND wnd = bar->Handle();
      // RDW_UPDATENOW paints the bar within the call, so the handler runs here.
      RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      Pump();
      // A bar left whole goes on drawing its later stages.
      if (barGone) {
        EXPECT_EQ(calls, 1);
      } else {
        EXPECT_GE(calls, 1);
      }
      EXPECT_EQ(IsWindow(wnd) == FALSE, barGone);
      if (formGone) continue;
      // The form held only the bar, so the count is zero when it went and one otherwise.
      EXPECT_EQ(form->ControlCount(), barGone ? 0 : 1);
      // A full repaint shows that the form paints on after the edit.
      RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      delete form;
      Pump();
    }
  }
}

// A button glyph the program keeps for a drawing of its own, whose OnChange frees the glyph (and
// with it the picture the handler is handed) as a picture is set, taken away, or drawn on, or
// the count of images is set: the change ends there, and no second notice of the freed glyph
// comes.
TEST_F(StandardEventEdit, AButtonGlyphFreedByItsChangeHandler) {
  // Each row changes the glyph's picture once; the handler frees the glyph on the first notice.
  enum class Change { SetPicture, ClearPicture, DrawOnPicture, SetCount };
  const struct {
    const char* name;
    Change change;
  } rows[] = {
      {"a picture of two images set", Change::SetPicture},
      {"the picture taken away", Change::ClearPicture},
      {"the picture drawn on", Change::DrawOnPicture},
      {"the count of images set", Change::SetCount},
  };
  // A 32 by 16 strip, two 16 by 16 images side by side, set as the glyph in one row.
  TBitmap strip;
  strip.SetSize(32, 16);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* glyph = new TButtonGlyph;
    // The picture is given a size so there is one to take away or draw on.
    glyph->Glyph()->SetSize(16, 16);
    int calls = 0;
    glyph->OnChange = [&](TObject* sender) {
      ++calls;
      // The sender is compared before the delete, while the glyph's picture still exists.
      EXPECT_EQ(sender, glyph->Glyph());
      delete glyph;
      glyph = nullptr;
    };
    switch (row.change) {
      case Change::SetPicture: glyph->SetGlyph(&strip); break;
      case Change::ClearPicture: glyph->SetGlyph(nullptr); break;
      // Filling part of the picture through its canvas changes it, which raises OnChange.
      case Change::DrawOnPicture: glyph->Glyph()->Canvas()->FillRect(Rect(0, 0, 8, 8)); break;
      case Change::SetCount: glyph->SetNumGlyphs(2); break;
    }
    EXPECT_EQ(calls, 1);
    // The handler ran once and nulled the pointer, so no second notice came.
    EXPECT_EQ(glyph, nullptr);
    // Deleting a null pointer does nothing; the glyph is freed here only if the handler never ran.
    delete glyph;
  }
}

}  // namespace
