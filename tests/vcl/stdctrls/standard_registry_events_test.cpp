// Every published event of the standard controls and forms, taken from the type registry: every
// creatable control or form class the component library declares, each event bound by name to a
// published method of the test's form as form data binds it, and reached as a user or a program
// reaches it: window messages (clicks, keys, the wheel, a drag), a repaint, a setter. Three
// handlers each, at the event's first call and at a later one: one frees the form, one frees the
// control, one edits it (its colour, its text and its items). The program lives on, a handler
// whose control or form went is not called again, and a control that lives paints on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_helpers.h"
#include "tests/support/registry_events.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/forms.h"
#include "vcl/stdctrls/buttons.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/extctrls.h"
#include "vcl/stdctrls/grids.h"
#include "vcl/stdctrls/spin.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace vcl;

using registry_events::Heard;
using registry_events::THandlerAction;

// The test's form: the common methods, and one published method per signature of the standard
// controls' and forms' own events.
class TStandardRegistryEventsForm : public registry_events::TRegistryEventsForm {
  VCL_CLASS(TStandardRegistryEventsForm, registry_events::TRegistryEventsForm)
 public:
  explicit TStandardRegistryEventsForm(TComponent* owner);
  ~TStandardRegistryEventsForm() override;

  void DrawItem(TWinControl*, int, TRect, TOwnerDrawState) { Heard(); }
  void MeasureItem(TWinControl*, int, int&) { Heard(); }
  // A tab's or an up-down's change asked for, and a form's close asked for.
  void Allow(TObject*, bool&) { Heard(); }
  void Scroll(TObject*, TScrollCode, int&) { Heard(); }
  void DrawCell(TObject*, int, int, TRect, TGridDrawState) { Heard(); }
  void SelectCell(TObject*, int, int, bool&) { Heard(); }
  void Section(THeaderControl*, THeaderSection*) { Heard(); }
  void DrawPanel(TStatusBar*, TStatusPanel*, const TRect&) { Heard(); }
  void BarDraw(TToolBar*, const TRect&, TCustomDrawStage, bool&) { Heard(); }
  void ButtonDraw(TToolBar*, TToolButton*, TCustomDrawState, TCustomDrawStage, TTBCustomDrawFlags&, bool&) { Heard(); }
  void DockOver(TObject*, TDragDockObject*, int, int, TDragState, bool& accept) {
    accept = true;
    Heard();
  }
  void DockDrop(TObject*, TDragDockObject*, int, int) { Heard(); }
  void UnDock(TObject*, TControl*, TWinControl*, bool&) { Heard(); }
  void GetSiteInfo(TObject*, TControl*, TRect&, TPoint, bool&) { Heard(); }
  void Close(TObject*, TCloseAction&) { Heard(); }
  void SplitterCanResize(TObject*, int&, bool&) { Heard(); }
  void UpDownClick(TObject*, TUDBtnType) { Heard(); }

  static std::vector<std::string> MethodNames() {
    return CommonMethodNamesAnd({"DrawItem", "MeasureItem", "Allow", "Scroll", "DrawCell", "SelectCell", "Section",
                                 "DrawPanel", "BarDraw", "ButtonDraw", "DockOver", "DockDrop", "UnDock",
                                 "GetSiteInfo", "Close", "SplitterCanResize", "UpDownClick"});
  }
};

TStandardRegistryEventsForm::TStandardRegistryEventsForm(TComponent* owner)
    : registry_events::TRegistryEventsForm(owner) {}
TStandardRegistryEventsForm::~TStandardRegistryEventsForm() = default;

VCL_PUBLISHED(TStandardRegistryEventsForm, p) {
  p.Method("DrawItem", &TStandardRegistryEventsForm::DrawItem)
      .Method("MeasureItem", &TStandardRegistryEventsForm::MeasureItem)
      .Method("Allow", &TStandardRegistryEventsForm::Allow)
      .Method("Scroll", &TStandardRegistryEventsForm::Scroll)
      .Method("DrawCell", &TStandardRegistryEventsForm::DrawCell)
      .Method("SelectCell", &TStandardRegistryEventsForm::SelectCell)
      .Method("Section", &TStandardRegistryEventsForm::Section)
      .Method("DrawPanel", &TStandardRegistryEventsForm::DrawPanel)
      .Method("BarDraw", &TStandardRegistryEventsForm::BarDraw)
      .Method("ButtonDraw", &TStandardRegistryEventsForm::ButtonDraw)
      .Method("DockOver", &TStandardRegistryEventsForm::DockOver)
      .Method("DockDrop", &TStandardRegistryEventsForm::DockDrop)
      .Method("UnDock", &TStandardRegistryEventsForm::UnDock)
      .Method("GetSiteInfo", &TStandardRegistryEventsForm::GetSiteInfo)
      .Method("Close", &TStandardRegistryEventsForm::Close)
      .Method("SplitterCanResize", &TStandardRegistryEventsForm::SplitterCanResize)
      .Method("UpDownClick", &TStandardRegistryEventsForm::UpDownClick);
}

namespace {

// The events nothing reaches from this family's program, each with why, by event and the
// classes it holds for ("*": every class); the list is checked against the classes' published
// events, so a new event needs a recipe or a row here.
struct TUnreachedRow {
  const char* events;
  const char* classes;
  const char* reason;
};
const std::vector<TUnreachedRow>& StandardEventsWithoutARecipe() {
  static const std::vector<TUnreachedRow> rows = {
      {"OnCreate", "*",
       "fired while the form is made, before code can bind a handler: "
       "ControlEventEdit.AFormFreedByItsCreateEventIsGivenToNobody frees the form from it"},
      {"OnDestroy", "*",
       "fired by the form's destruction, where freeing the form again is a second delete: "
       "ControlEventEdit.AFormsDestroyHandlerThatFreesWhatItOwnsOrClosesItOnceMore covers what it may free"},
      {"OnMouseWheel OnMouseWheelDown OnMouseWheelUp",
       "TBevel TControl TCustomLabel TImage TLabel TPaintBox TShape TSpeedButton TSplitter",
       "a control without a window takes no focus, and the wheel goes to the focused window"},
      {"OnMouseWheel OnMouseWheelDown OnMouseWheelUp OnMouseDown OnMouseMove OnMouseUp OnClick OnDblClick OnKeyDown "
       "OnKeyPress OnKeyUp",
       "TComboBox TCustomComboBox",
       "the box's edit and list windows cover it: the pointer and the keys go to them, and the box does not "
       "report their messages as its own"},
      {"OnMouseDown OnMouseMove OnMouseUp OnMouseEnter OnMouseLeave OnDragOver OnDragDrop OnDblClick",
       "TCustomRadioGroup TRadioGroup",
       "its radio buttons cover the group: the pointer's messages go to them"},
      {"OnChange OnChanging", "TCustomTabControl",
       "no tabs: the class publishes no list of tabs to fill, so no key or click changes one"},
      {"OnClick OnDblClick OnMouseDown OnMouseMove OnMouseUp OnMouseEnter OnMouseLeave OnDragOver OnDragDrop",
       "TSpinButton",
       "its two arrow buttons cover it: the pointer's messages go to them"},
      {"OnDblClick",
       "TBitBtn TButton TCheckBox TCustomCheckBox TDrawGrid TStringGrid TSpeedButton TTrackBar TUpDown",
       "the control tells of no double click: the platform's button takes a second press as a click, and the "
       "others' styles take no double clicks or no click events, so the second press of a double click is a press"},
      {"OnClick OnDblClick", "TScrollBar",
       "a scroll bar's style takes no clicks: a press on it scrolls, and tells of it through OnScroll and OnChange"},
      {"OnClick OnDblClick", "TCustomTabControl TTabControl TPageControl",
       "a tab control's style takes no clicks: a press on a tab changes the tab, and tells of it through "
       "OnChanging and OnChange"},
      {"OnMouseUp", "TScrollBar",
       "the platform's control follows the button in a loop of its own and takes the release"},
      {"OnStartDrag OnEndDrag", "TForm TCustomForm",
       "a form cannot be dragged (\"Cannot drag a form\"), only docked"},
      {"OnEnter OnExit", "TForm TCustomForm",
       "a form is the window focus moves within: its own focus events come from a parent form it is docked in, "
       "which this family's forms are not"},
      {"OnDblClick OnMouseDown OnMouseMove OnMouseUp OnMouseWheel OnMouseWheelDown OnMouseWheelUp", "TToolButton",
       "the platform's tool bar takes the pointer and the wheel over its buttons and reports only their clicks"},
  };
  return rows;
}

// Screen faults left open: after these handlers' edits the form differs from a full repaint,
// by what the platform's own control draws.
const std::vector<TUnreachedRow>& StandardScreenOpenFaults() {
  static const std::vector<TUnreachedRow> rows = {
  };
  return rows;
}

bool Mentions(const char* list, const std::string& name) {
  const std::string padded = std::string(" ") + list + " ";
  return std::string(list) == "*" || padded.find(" " + name + " ") != std::string::npos;
}

// The events of `className` left out, with why.
std::map<std::string, std::string> StandardEventsLeftOut(const std::string& className,
                                                         const std::vector<std::string>& names) {
  std::map<std::string, std::string> left;
  for (const TUnreachedRow& row : StandardEventsWithoutARecipe())
    for (const std::string& name : names)
      if (Mentions(row.classes, className) && Mentions(row.events, name)) left[name] = row.reason;
  return left;
}

bool ScreenFaultLeftOpen(const std::string& className, const std::string& event) {
  for (const TUnreachedRow& row : StandardScreenOpenFaults())
    if (Mentions(row.classes, className) && Mentions(row.events, event)) return true;
  return false;
}

// The classes of the family: every class the registry can create that is a control (forms among
// them) and that the component library itself declares, read from its sources beside this test,
// so that the test's own classes (and its planted ones) stay out.
std::vector<const TMetaClass*> StandardControlClasses() {
  const std::string source = __FILE__;
  const std::string root = source.substr(0, source.rfind("/tests/")) + "/vcl";
  std::set<std::string> declared;
  const std::regex declaration(R"(VCL_CLASS\((\w+),)");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string text = test_files::ToText(test_files::ReadFileBytes(entry.path().string()));
    for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
      declared.insert((*it)[1]);
  }
  std::vector<const TMetaClass*> classes;
  for (const TMetaClass* cls : CreatableClasses())
    if (cls->InheritsFrom(TControl::StaticClass()) && declared.count(cls->ClassName())) classes.push_back(cls);
  return classes;
}

// Closes a platform menu once it shows.
void CALLBACK CloseShownMenu(HWND, UINT, UINT_PTR, DWORD) {
  const HWND menu = ::FindWindowA("#32768", nullptr);
  if (menu && ::IsWindowVisible(menu)) ::EndMenu();
}

bool IsFormClass(const TMetaClass* cls) { return cls->InheritsFrom(TCustomForm::StaticClass()); }

class StandardRegistryEvents : public StdCtrlsTest {
 protected:
  void TearDown() override {
    FreeAll();
    StdCtrlsTest::TearDown();
  }

  TStandardRegistryEventsForm* Host() const { return hostAlive_ && *hostAlive_ ? host_ : nullptr; }
  TCustomForm* Form() const { return formAlive_ && *formAlive_ ? form_ : nullptr; }
  TControl* Sender() const { return senderAlive_ && *senderAlive_ ? sender_ : nullptr; }

  void FreeAll() {
    delete Form();
    delete Host();
    delete other_;
    other_ = nullptr;
  }

  // A shown form holding one control of class `cls` with what its events need (items, tabs,
  // cells, sections, panels, a neighbour to split from, a client to dock), or a shown form of
  // class `cls` itself; the test's form then only holds the methods the events are bound to.
  void Make(const TMetaClass* cls, const std::string& event) {
    SetCursorPos(0, 0);
    FreeAll();
    dragged_ = nullptr;
    host_ = new TStandardRegistryEventsForm(nullptr);
    host_->SetBounds(60, 60, 340, 260);
    hostAlive_ = host_->AliveFlag();
    if (IsFormClass(cls)) {
      auto* form = dynamic_cast<TCustomForm*>(CreateComponent(cls, nullptr));
      ASSERT_NE(form, nullptr);
      form->SetBounds(60, 60, 340, 260);
      form_ = form;
      sender_ = form;
      // A panel on the form, for a user to drag over it and drop there.
      dragged_ = new TPanel(form);
      dragged_->SetDragMode(dmAutomatic);
      dragged_->SetBounds(10, 10, 40, 30);
      dragged_->SetParent(form);
      // Another form to take the activation from it and give it back.
      other_ = new TForm(nullptr);
      other_->SetBounds(420, 60, 120, 80);
      other_->Show();
    } else {
      form_ = host_;
      sender_ = dynamic_cast<TControl*>(CreateComponent(cls, host_));
      ASSERT_NE(sender_, nullptr);
      PlaceAndFill(sender_, event);
    }
    formAlive_ = form_->AliveFlag();
    senderAlive_ = sender_->AliveFlag();
    form_->Show();
    Pump();
    window_ = WindowOf(sender_);
    senderWindowed_ = dynamic_cast<TWinControl*>(sender_) != nullptr;
  }

  void PlaceAndFill(TControl* control, const std::string& event) {
    if (auto* sheet = dynamic_cast<TTabSheet*>(control)) {
      auto* pages = Place<TPageControl>(host_, 10, 10, 200, 120);
      sheet->SetPageControl(pages);
      auto* second = new TTabSheet(host_);
      second->SetPageControl(pages);
      sheet->SetCaption("First");
      second->SetCaption("Second");
      // The sheet shows, but for its own showing, which comes with a change of page.
      pages->SetActivePage(event == "OnShow" ? second : sheet);
      return;
    }
    if (dynamic_cast<TToolButton*>(control)) {
      auto* bar = Place<TToolBar>(host_, 0, 0, 200, 30);
      control->SetParent(bar);
      return;
    }
    if (dynamic_cast<TSplitter*>(control)) {
      auto* neighbour = new TPanel(host_);
      neighbour->SetAlign(alLeft);
      neighbour->SetWidth(80);
      neighbour->SetParent(host_);
      control->SetAlign(alLeft);
      control->SetLeft(100);
      control->SetParent(host_);
      return;
    }
    control->SetParent(dynamic_cast<TWinControl*>(host_));
    control->SetBounds(10, 10, 200, 120);
    const bool drawn = event == "OnDrawItem", measured = event == "OnMeasureItem";
    if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
      if (drawn || measured) combo->SetStyle(measured ? csOwnerDrawVariable : csOwnerDrawFixed);
      for (const char* item : {"Linear", "Radial", "Conical"}) combo->Items()->Add(item);
    } else if (auto* list = dynamic_cast<TCustomListBox*>(control)) {
      if (drawn || measured) list->SetStyle(measured ? lbOwnerDrawVariable : lbOwnerDrawFixed);
      for (const char* item : {"Linear", "Radial", "Conical"}) list->Items()->Add(item);
    } else if (auto* group = dynamic_cast<TCustomRadioGroup*>(control)) {
      for (const char* item : {"Linear", "Radial", "Conical"}) group->Items()->Add(item);
    } else if (auto* tabs = dynamic_cast<TTabControl*>(control)) {
      for (const char* item : {"First", "Second", "Third"}) tabs->Tabs()->Add(item);
    } else if (auto* pages = dynamic_cast<TPageControl*>(control)) {
      for (const char* caption : {"First", "Second"}) {
        auto* sheet = new TTabSheet(host_);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
      }
    } else if (auto* view = dynamic_cast<TListView*>(control)) {
      view->AddColumn("Name", 80);
      for (const char* item : {"Linear", "Radial", "Conical"}) view->AddItem(item);
    } else if (auto* tree = dynamic_cast<TTreeView*>(control)) {
      for (const char* node : {"Linear", "Radial", "Conical"}) tree->AddNode(-1, node);
    } else if (auto* grid = dynamic_cast<TCustomGrid*>(control)) {
      // More rows than show, for a page down to scroll.
      grid->SetRowCount(30);
    } else if (auto* header = dynamic_cast<THeaderControl*>(control)) {
      for (const char* caption : {"Name", "Size"}) {
        auto* section = header->Sections()->Add();
        section->SetText(caption);
        section->SetWidth(60);
      }
    } else if (auto* bar = dynamic_cast<TStatusBar*>(control)) {
      auto* panel = bar->Panels()->Add();
      panel->SetWidth(80);
      panel->SetStyle(psOwnerDraw);
    } else if (auto* toolBar = dynamic_cast<TToolBar*>(control)) {
      for (int i = 0; i < 2; ++i) (new TToolButton(host_))->SetParent(toolBar);
    } else if (auto* box = dynamic_cast<TScrollBox*>(control)) {
      box->SetDockSite(true);
      dockClient_ = new TPanel(host_);
      dockClient_->SetBounds(240, 150, 60, 40);
      dockClient_->SetDragKind(dkDock);
      dockClient_->SetParent(host_);
    }
  }

  static HWND WindowOf(TControl* control) {
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) return windowed->Handle();
    return control->Parent() ? control->Parent()->Handle() : nullptr;
  }

  // The point of the control at (x, y) of its client, on the screen.
  static POINT ScreenPoint(TControl* control, int x, int y) {
    const TPoint at = control->ClientToScreen(TPoint{x, y});
    return POINT{at.x, at.y};
  }
  static POINT Centre(TControl* control) { return ScreenPoint(control, control->Width() / 2, control->Height() / 2); }

  // A mouse message to the window the user's pointer is over at `screen`, as the platform sends
  // it; nothing once the sender went.
  void MouseAt(POINT screen, UINT message, WPARAM keys) {
    if (!Sender()) return;
    const HWND under = ::WindowFromPoint(screen);
    if (!under) return;
    POINT client = screen;
    ::ScreenToClient(under, &client);
    ::SendMessageW(under, message, keys, MAKELPARAM(client.x, client.y));
  }
  // The release is queued before the press is sent: a platform control that follows the button
  // in a loop of its own (a scroll bar's arrow) finds it there, as it finds the user's.
  void ClickAt(POINT screen, UINT press = WM_LBUTTONDOWN) {
    if (!Sender()) return;
    const HWND under = ::WindowFromPoint(screen);
    if (!under) return;
    POINT client = screen;
    ::ScreenToClient(under, &client);
    ::PostMessageW(under, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    ::SendMessageW(under, press, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    Pump();
  }
  // A press at `from`, the pointer moved to `to` with the button held, and a release there.
  // Without `press`, a drag begun by code goes on from `from`.
  void DragFromTo(POINT from, POINT to, bool press = true) {
    if (press) MouseAt(from, WM_LBUTTONDOWN, MK_LBUTTON);
    for (int i = 1; i <= 2 && Sender(); ++i) {
      const POINT at{from.x + (to.x - from.x) * i / 2, from.y + (to.y - from.y) * i / 2};
      if (HWND capture = ::GetCapture()) {
        POINT client = at;
        ::ScreenToClient(capture, &client);
        ::SendMessageW(capture, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
      } else {
        MouseAt(at, WM_MOUSEMOVE, MK_LBUTTON);
      }
    }
    if (HWND capture = ::GetCapture()) {
      POINT client = to;
      ::ScreenToClient(capture, &client);
      ::SendMessageW(capture, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    } else {
      MouseAt(to, WM_LBUTTONUP, 0);
    }
    Pump();
  }

  // The window the keyboard goes to: the sender focused (a page by the program, as nothing of a
  // user's focuses a page), or for a change of page, the page control that holds it.
  HWND Focus(bool pageChange = false) {
    TControl* sender = Sender();
    if (!sender) return nullptr;
    TControl* target = pageChange && dynamic_cast<TTabSheet*>(sender) ? sender->Parent() : sender;
    auto* windowed = dynamic_cast<TWinControl*>(target);
    if (windowed && windowed->CanFocus()) windowed->SetFocus();
    Pump();
    return Sender() ? ::GetFocus() : nullptr;
  }
  void Keys(std::initializer_list<WORD> keys, bool pageChange = false) {
    for (WORD key : keys) {
      const HWND focus = Focus(pageChange);
      if (!focus) return;
      ::SendMessageW(focus, WM_KEYDOWN, key, 1);
      if (key >= 'A' && key <= 'Z' && ::IsWindow(focus)) ::SendMessageW(focus, WM_CHAR, key - 'A' + 'a', 1);
      if (key >= '0' && key <= '9' && ::IsWindow(focus)) ::SendMessageW(focus, WM_CHAR, key, 1);
      if (::IsWindow(focus)) ::SendMessageW(focus, WM_KEYUP, key, 0xC0000001);
      Pump();
    }
  }
  void Wheel(int delta) {
    const HWND focus = Focus();
    if (!focus || !Sender()) return;
    const POINT at = Centre(Sender());
    ::SendMessageW(focus, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(at.x, at.y));
    Pump();
  }
  // A paint of the sender and its children, as the platform asks for it.
  void Repaint() {
    if (!Sender() || !::IsWindow(window_)) return;
    Sender()->Invalidate();
    ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
  }

  // Where a user clicks to change something: in a radio group its first and its last button in
  // turn, in a list box the next item (a list box tells of a click as its selection changes), on
  // an up-down its up and its down arrow in turn; elsewhere the centre.
  static POINT ClickPoint(TControl* control, int32_t step) {
    const int lowerOrUpper = control->Height() * (step % 2 ? 3 : 1) / 4;
    if (dynamic_cast<TCustomRadioGroup*>(control)) return ScreenPoint(control, control->Width() / 2, lowerOrUpper + 6);
    if (dynamic_cast<TUpDown*>(control)) return ScreenPoint(control, control->Width() / 2, lowerOrUpper);
    if (auto* list = dynamic_cast<TCustomListBox*>(control); list && list->Items()->Count() > 0) {
      const TRect item = list->ItemRect((step + 1) % list->Items()->Count());
      return ScreenPoint(control, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
    }
    return ScreenPoint(control, control->Width() / 2 + step, control->Height() / 2);
  }

  // The form's panel, which drags when pressed, dragged off itself over the form and dropped there. A drop needs the form
  // to accept: it does, unless its acceptance is the event under test.
  void DragOntoTheForm(TCustomForm* form, const std::string& event) {
    if (event != "OnDragOver" && !form->OnDragOver)
      form->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
    DragFromTo(Centre(dragged_), ScreenPoint(form, form->ClientWidth() - 30, form->ClientHeight() - 30));
  }

  // One recipe per event name: a step of a user or a program that fires it (`step` from 0).
  void Reach(const std::string& event, int32_t step) {
    TControl* sender = Sender();
    if (!sender) return;
    if (IsFormClass(sender->ClassType()) && (event == "OnDragOver" || event == "OnDragDrop")) {
      DragOntoTheForm(static_cast<TCustomForm*>(sender), event);
      return;
    }
    // Pointer entry and exit, focus, drag and dock: the recipes every control family shares.
    if (registry_events::ReachControlEvent(sender, event, step)) {
      Pump();
      return;
    }
    const POINT centre = Centre(sender);
    if (event == "OnClick" || event == "OnMouseDown" || event == "OnMouseUp") {
      // A radio button clicks once it is checked: a program unchecks it for the next click. In
      // a group, the clicks go to its first and its last button in turn.
      if (auto* radio = dynamic_cast<TRadioButton*>(sender); radio && step > 0) radio->SetChecked(false);
      ClickAt(ClickPoint(sender, step));
    } else if (event == "OnDblClick") {
      ClickAt(centre);
      ClickAt(centre, WM_LBUTTONDBLCLK);
    } else if (event == "OnMouseMove") {
      MouseAt(POINT{centre.x + step, centre.y}, WM_MOUSEMOVE, 0);
      Pump();
    } else if (event == "OnMouseWheel" || event == "OnMouseWheelDown") {
      Wheel(-WHEEL_DELTA);
    } else if (event == "OnMouseWheelUp") {
      Wheel(WHEEL_DELTA);
    } else if (event == "OnKeyDown" || event == "OnKeyUp" || event == "OnKeyPress") {
      // A number edit refuses a letter before telling of it: it is typed a digit.
      Keys({dynamic_cast<TSpinEdit*>(sender) ? WORD('1') : WORD('A')});
    } else if (event == "OnMoved" || (event == "OnCanResize" && dynamic_cast<TSplitter*>(sender))) {
      // The splitter dragged: it asks at each move and tells when it let go.
      DragFromTo(centre, POINT{centre.x + 20 - step, centre.y});
    } else if (event == "OnResize" || event == "OnCanResize" || event == "OnConstrainedResize") {
      sender->SetBounds(sender->Left(), sender->Top(), sender->Width() + 10, sender->Height() + 4);
      Pump();
    } else if (event == "OnContextPopup") {
      // A handler that leaves the click unanswered lets the platform's edit show its own menu,
      // which the user would close: it is closed as soon as it shows.
      const UINT_PTR closer = ::SetTimer(nullptr, 0, 10, CloseShownMenu);
      ::SendMessageW(window_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window_), MAKELPARAM(centre.x, centre.y));
      ::KillTimer(nullptr, closer);
      Pump();
    } else if (event == "OnChange" || event == "OnSelect" || event == "OnChanging" || event == "OnScroll" ||
               event == "OnSelectCell" || event == "OnTopLeftChanged" || (event == "OnShow" || event == "OnHide")) {
      if (dynamic_cast<TCustomForm*>(sender)) {
        // A program hides its form and shows it again.
        auto* form = static_cast<TCustomForm*>(sender);
        if (event == "OnShow") form->Hide();
        if (Sender()) form->SetVisible(!form->Visible());
        Pump();
      } else {
        // The user's keys: a move to the next item, page or position (back again at the next
        // step), and a letter typed.
        if (step % 2 == 0)
          Keys({VK_DOWN, VK_RIGHT, VK_NEXT, 'A'}, true);
        else
          Keys({VK_UP, VK_LEFT, VK_PRIOR, 'A'}, true);
      }
    } else if (event == "OnDropDown" || event == "OnCloseUp" ||
               (event == "OnDrawItem" && dynamic_cast<TCustomComboBox*>(sender))) {
      // The list opened and closed from the keyboard; an owner-drawn box's list draws its items.
      Keys({VK_F4});
      Keys({VK_F4});
    } else if (event == "OnMeasureItem") {
      // The handler may free the sender as the item is measured: it is not asked again. Every
      // other step a new item height makes the window anew, whose making measures each item.
      auto* combo = dynamic_cast<TCustomComboBox*>(sender);
      auto* list = dynamic_cast<TCustomListBox*>(sender);
      if (combo && step % 2) combo->SetItemHeight(16 + step);
      if (combo && !(step % 2)) combo->Items()->Add("Added");
      if (list && step % 2) list->SetItemHeight(16 + step);
      if (list && !(step % 2)) list->Items()->Add("Added");
      Pump();
    } else if (event == "OnSectionClick") {
      ClickAt(ScreenPoint(sender, 30, sender->Height() / 2));
    } else if (event == "OnSectionResize") {
      // The divider after the first section, dragged.
      const int from = step % 2 ? 80 : 60;
      DragFromTo(ScreenPoint(sender, from, sender->Height() / 2), ScreenPoint(sender, 140 - from, sender->Height() / 2));
    } else if (event == "OnActivate" || event == "OnDeactivate") {
      if (other_) ::SetActiveWindow(other_->Handle());
      Pump();
      if (Form()) ::SetActiveWindow(Form()->Handle());
      Pump();
    } else if (event == "OnClose" || event == "OnCloseQuery") {
      if (!Form()->Visible()) Form()->Show();
      if (Form()) ::SendMessageW(Form()->Handle(), WM_CLOSE, 0, 0);
      Pump();
    } else if (event == "OnGetSiteInfo" || event == "OnDockOver" || event == "OnDockDrop" || event == "OnUnDock") {
      // The client dragged into the box, then out of it onto the form.
      const bool docked = dockClient_->HostDockSite() == sender;
      const POINT from = Centre(dockClient_);
      const POINT to = docked ? ScreenPoint(Form(), 300, 200) : centre;
      dockClient_->BeginDrag(true);
      DragFromTo(from, to, false);
    } else {
      // The paint's events.
      Repaint();
    }
  }

  void Edit() {
    TControl* sender = Sender();
    sender->SetColor(clYellow);
    if (!Sender()) return;
    if (auto* combo = dynamic_cast<TCustomComboBox*>(sender)) combo->Clear();
    if (auto* list = dynamic_cast<TCustomListBox*>(sender)) list->Items()->Clear();
    if (auto* group = dynamic_cast<TCustomRadioGroup*>(sender)) group->Items()->Clear();
    if (auto* tabs = dynamic_cast<TTabControl*>(sender)) tabs->Tabs()->Clear();
    if (auto* view = dynamic_cast<TListView*>(sender)) view->ClearItems();
    if (auto* tree = dynamic_cast<TTreeView*>(sender)) tree->ClearNodes();
    if (auto* grid = dynamic_cast<TCustomGrid*>(sender)) grid->SetRowCount(2);
    if (auto* header = dynamic_cast<THeaderControl*>(sender)) header->Sections()->Clear();
    if (auto* bar = dynamic_cast<TStatusBar*>(sender)) bar->Panels()->Clear();
    if (Sender()) sender->SetText("Edited");
  }

  // `onScreen`: the window of a control a handler edited must then show what a full repaint paints.
  void CheckEveryEvent(const TMetaClass* cls, bool onScreen) {
    const std::vector<std::string> names = registry_events::EventNamesOfClass(cls->ClassName());
    const std::map<std::string, std::string> reachedByNone = StandardEventsLeftOut(cls->ClassName(), names);
    std::vector<std::string> recipeNames;
    for (const std::string& name : names)
      if (!reachedByNone.count(name)) recipeNames.push_back(name);
    registry_events::ExpectEveryEventHasARecipe(names, recipeNames, reachedByNone);

    registry_events::TFamilyCases cases;
    cases.make = [this, cls](const std::string& event) { Make(cls, event); };
    cases.sender = [this]() -> TObject* { return Sender(); };
    cases.form = [this]() -> TForm* { return Host(); };
    cases.reach = [this](const std::string& event, int32_t step) { Reach(event, step); };
    cases.freeTheForm = [this] { delete Form(); };
    cases.freeTheSender = [this] { delete Sender(); };
    cases.editTheSender = [this] { Edit(); };
    cases.after = [this, cls, onScreen](const std::string& event, THandlerAction action) {
      if (action == THandlerAction::EditTheSender) {
        // The control lives on with its edit and paints as any other.
        ASSERT_NE(Sender(), nullptr);
        EXPECT_EQ(Sender()->Color(), clYellow);
        if (onScreen && Form() && !ScreenFaultLeftOpen(cls->ClassName(), event)) {
          Pump();
          EXPECT_EQ(screen_test::PixelsAFullRepaintChangesKeptOnDifference(
                        Form()->Handle(), std::string("standard-") + cls->ClassName() + "-" + event + "-edited"),
                    0)
              << event;
        }
        Repaint();
      } else {
        EXPECT_EQ(Sender(), nullptr);
        if (senderWindowed_ || action == THandlerAction::FreeTheForm) {
          EXPECT_FALSE(::IsWindow(window_));
        }
        if (action == THandlerAction::FreeTheForm) {
          EXPECT_EQ(Form(), nullptr);
        }
        // The message loop runs on.
        Pump();
      }
    };
    // On the display (each reading costs the better part of a second) each event runs its edit
    // at its first call; the freeing handlers are the null driver's run.
    if (onScreen)
      cases.runs = [](int32_t at, THandlerAction action) { return at == 1 && action == THandlerAction::EditTheSender; };
    cases.methods = TStandardRegistryEventsForm::MethodNames();
    cases.freeTheSenderName = "frees the control";
    cases.editTheSenderName = "edits its colour, text and items";
    registry_events::CheckEveryEvent(cases, recipeNames, "");
    FreeAll();
  }

  // `half` (0 or 1) runs every other class from that one, for a run in two parts; -1 runs all.
  void CheckEveryClass(bool onScreen = false, int half = -1) {
    const std::vector<const TMetaClass*> classes = StandardControlClasses();
    ASSERT_FALSE(classes.empty());
    // MERGEON_REGISTRY_CLASS=NAME runs one class's cases, to look into one.
    const char* only = std::getenv("MERGEON_REGISTRY_CLASS");
    for (size_t i = 0; i < classes.size(); ++i) {
      const TMetaClass* cls = classes[i];
      if (half >= 0 && int(i % 2) != half) continue;
      if (only && !cls->ClassNameIs(only)) continue;
      SCOPED_TRACE(cls->ClassName());
      CheckEveryEvent(cls, onScreen);
    }
  }

 private:
  TStandardRegistryEventsForm* host_ = nullptr;
  TCustomForm* form_ = nullptr;
  TControl* sender_ = nullptr;
  TForm* other_ = nullptr;
  TPanel* dockClient_ = nullptr;
  TPanel* dragged_ = nullptr;
  TAliveFlag hostAlive_, formAlive_, senderAlive_;
  HWND window_ = nullptr;
  bool senderWindowed_ = false;
};

TEST_F(StandardRegistryEvents, EveryPublishedEventLivesThroughAHandlerThatFreesOrEditsAtItsFirstAndALaterCall) {
  CheckEveryClass();
}

// The same on the display: after a handler that edited its control, the form shows what a full
// repaint paints. The classes run in two halves, each well inside a screen run's bound.
using ScreenStandardRegistryEvents = StandardRegistryEvents;
TEST_F(ScreenStandardRegistryEvents, AfterEachHandlerThatEditsTheWindowEqualsAFullRepaintFirstHalf) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  CheckEveryClass(true, 0);
  screen_test::MovePointerAway();
}
TEST_F(ScreenStandardRegistryEvents, AfterEachHandlerThatEditsTheWindowEqualsAFullRepaintSecondHalf) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  CheckEveryClass(true, 1);
  screen_test::MovePointerAway();
}

}  // namespace
