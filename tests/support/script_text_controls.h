// The family of texts in controls: every control form data can make that draws a text of its
// own (read from the type registry: a control publishing a Caption, a Text or a list of strings;
// a view's items and a grid's cells; a sheet's tab and a tool button's caption, on the page
// control or tool bar that draws them) shows texts of the system's code page (tests/support/script_texts.h) as the platform draws the
// same string in the same font: Hebrew and Arabic in their reading order, Arabic letters joined,
// marks on their letters, beside digits and Latin, and a Latin control. The control's text is read
// from the display as what changed when the text was set on it; the platform's drawing is its
// text output, its script path or its own edit field, whichever is nearest. A control planted to
// draw its caption a character at a time in stored order must fail the check. A test program runs
// the family on the classes its registry holds, under each locale whose code page holds a
// right-to-left script (tests/CMakeLists.txt), on the display (tools/x11-test).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/classes/typeinfo.h"
#include "vcl/controls/controls.h"

namespace vcl {
class TForm;
}

namespace script_texts {

// A text a control may draw: how it is set, and whether the control kept it as it was set (a
// list of values, a panel's colours, takes a text as values of its own kind, or refuses it).
struct TTextSlot {
  std::string name;
  std::function<void(vcl::TControl*, const std::string&)> set;
  std::function<bool(vcl::TControl*, const std::string&)> holds;
};

// What a control needs before a text of its shows, by the class it derives from: texts it holds
// but does not publish (a view's items, a grid's cells), each kept as one entry whose text
// changes, so that only the text differs between two drawings; the control made ready for them;
// or a parent that draws its text (a sheet's tab is its page control's, a tool button's caption
// its bar's).
struct TTextNeed {
  explicit TTextNeed(const vcl::TMetaClass* cls) : base(cls) {}
  const vcl::TMetaClass* base;
  std::vector<TTextSlot> held;
  std::function<void(vcl::TControl*)> prepare;
  // The parent's class; the control is put on the registry's class of that kind of its own
  // library (a skinned sheet on the skinned page control), else on one of the class itself.
  const vcl::TMetaClass* hostBase = nullptr;
  std::function<void(vcl::TControl* control, vcl::TWinControl* host)> placeOnHost;
};

// The needs of the standard library's controls whose text the registry's published texts do not
// reach, given its classes by the test program, which may name them.
template <class TTreeView, class TListView, class TStringGrid, class TTabSheet, class TPageControl, class TToolButton,
          class TToolBar>
std::vector<TTextNeed> StandardTextNeeds() {
  TTextNeed tree{TTreeView::StaticClass()};
  tree.held = {{"node",
                [](vcl::TControl* c, const std::string& text) {
                  auto* view = static_cast<TTreeView*>(c);
                  view->ClearNodes();
                  view->AddNode(-1, text);
                },
                [](vcl::TControl* c, const std::string& text) {
                  auto* view = static_cast<TTreeView*>(c);
                  return view->NodeCount() == 1 && view->NodeText(0) == text;
                }}};
  TTextNeed list{TListView::StaticClass()};
  list.held = {{"item",
                [](vcl::TControl* c, const std::string& text) {
                  auto* view = static_cast<TListView*>(c);
                  view->ClearItems();
                  view->AddItem(text);
                },
                [](vcl::TControl* c, const std::string& text) {
                  auto* view = static_cast<TListView*>(c);
                  return view->ItemCount() == 1 && view->ItemCaption(0) == text;
                }}};
  // One column as wide as the control, so that no text is cut short.
  list.prepare = [](vcl::TControl* c) {
    vcl::SetPropValue(c, "ViewStyle", "vsReport");
    static_cast<TListView*>(c)->AddColumn("", c->Width() - 8);
  };
  TTextNeed grid{TStringGrid::StaticClass()};
  grid.held = {{"cell", [](vcl::TControl* c, const std::string& text) { static_cast<TStringGrid*>(c)->SetCells(1, 0, text); },
                [](vcl::TControl* c, const std::string& text) { return static_cast<TStringGrid*>(c)->Cells(1, 0) == text; }}};
  // A narrow current cell and a wide one beside it for the text, which is neither focused nor
  // selected, on one row as high as the control.
  grid.prepare = [](vcl::TControl* c) {
    auto* cells = static_cast<TStringGrid*>(c);
    cells->SetFixedCols(0);
    cells->SetFixedRows(0);
    cells->SetColCount(2);
    cells->SetRowCount(1);
    cells->SetDefaultRowHeight(c->Height() - 8);
    cells->SetColWidths(0, 8);
    cells->SetColWidths(1, c->Width() - 24);
  };
  TTextNeed sheet{TTabSheet::StaticClass()};
  sheet.hostBase = TPageControl::StaticClass();
  sheet.placeOnHost = [](vcl::TControl* c, vcl::TWinControl* host) {
    static_cast<TTabSheet*>(c)->SetPageControl(static_cast<TPageControl*>(host));
  };
  TTextNeed button{TToolButton::StaticClass()};
  button.hostBase = TToolBar::StaticClass();
  button.placeOnHost = [](vcl::TControl* c, vcl::TWinControl* host) {
    vcl::SetPropValue(host, "ShowCaptions", "True");
    c->SetParent(host);
  };
  return {tree, list, grid, sheet, button};
}

// Whether the system's code page holds a script of the family's (a shaped or right-to-left one):
// a program's plain screen run, under another, skips the family, which its locale rows run.
bool CodePageHoldsAShapedScript();

// Every text-drawing control of the registry against the platform's drawing, each text of the
// code page; the classes named in `mustBeChecked` must be among those found drawing a text.
// Each control is given what `needs` says its class needs. `prepareForm` is given each control's
// form before it shows (a skin's provider).
void ExpectEveryTextDrawingControlDrawsItsTextsAsThePlatform(const std::vector<std::string>& mustBeChecked,
                                                              const std::vector<TTextNeed>& needs,
                                                              const std::function<void(vcl::TForm*)>& prepareForm = {});

// The planted control fails the check on every text of the script, and passes it on the Latin one.
void ExpectAControlDrawingInStoredOrderToFailTheCheck();

}  // namespace script_texts
