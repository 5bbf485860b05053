// Every published event of every creatable class of the skinning toolkit, taken from the type
// registry (the skin manager, the form's skin provider with its title buttons, the skinned
// controls, the dialogs' skinned wrappers and their forms), with the internal skin loaded, each
// bound by name to a published method of the test's form as form data binds it and reached as a
// user or a program reaches it: window messages, a repaint, a setter, a dialog opened and
// answered. Three handlers each, at the event's first call and at a later one: one frees the
// form, one frees the sender (the component, or the collection item whose event it is), one edits
// the sender (resized, another skin section; the title buttons cleared). The program lives on, a
// handler whose sender or form went is not called again, and a sender that lives paints on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skin/controls/combo_box.h"
#include "skin/controls/labels.h"
#include "skin/controls/panel.h"
#include "skin/controls/radio_group.h"
#include "skin/controls/scroll_box.h"
#include "skin/controls/spin_edit.h"
#include "skin/controls/splitter.h"
#include "skin/engine/skin_manager.h"
#include "skin/forms/form_skinning.h"
#include "skin/forms/skin_provider.h"
#include "skin/forms/title_items.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/registry_events.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/classes/collection.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/imagelist.h"
#include "vcl/controls/menus.h"
#include "vcl/runtime/events.h"
#include "vcl/runtime/win.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/stdctrls.h"

using registry_events::Heard;
using registry_events::THandlerAction;

// The test's form: the common methods, and one published method per signature of the skinning
// toolkit's own events.
class TSkinRegistryEventsForm : public registry_events::TRegistryEventsForm {
  VCL_CLASS(TSkinRegistryEventsForm, registry_events::TRegistryEventsForm)
 public:
  explicit TSkinRegistryEventsForm(vcl::TComponent* owner);
  ~TSkinRegistryEventsForm() override;

  void CanvasPaint(vcl::TObject*, vcl::TCanvas*) { Heard(); }
  void BitmapPaint(vcl::TObject*, vcl::TBitmap*) { Heard(); }
  void CachePaint(vcl::TBitmap*) { Heard(); }
  void IndexChanging(vcl::TObject*, int, bool&) { Heard(); }
  void DrawItem(vcl::TWinControl*, int, vcl::TRect, vcl::TOwnerDrawState) { Heard(); }
  void MeasureItem(vcl::TWinControl*, int, int&) { Heard(); }
  void DockOver(vcl::TObject*, vcl::TDragDockObject*, int, int, vcl::TDragState, bool&) { Heard(); }
  void DockDrop(vcl::TObject*, vcl::TDragDockObject*, int, int) { Heard(); }
  void UnDock(vcl::TObject*, vcl::TControl*, vcl::TWinControl*, bool&) { Heard(); }
  void GetSiteInfo(vcl::TObject*, vcl::TControl*, vcl::TRect&, vcl::TPoint, bool&) { Heard(); }
  void MenuExtraLine(vcl::TMenuItem*, std::string&, std::string&, vcl::TBitmap*&, bool&) { Heard(); }
  void SkinItem(vcl::TComponent*, bool&, std::string&) { Heard(); }
  void HitTest(vcl::TMessage&) { Heard(); }
  void CloseAction(vcl::TObject*, vcl::TCloseAction&) { Heard(); }
  void CloseQuery(vcl::TObject*, bool&) { Heard(); }
  void SplitterCanResize(vcl::TObject*, int&, bool&) { Heard(); }
  // The context menu answered by the program: an edit's own menu, modal, is not opened.
  void ContextPopupHandled(vcl::TObject*, vcl::TPoint, bool& handled) {
    handled = true;
    Heard();
  }

  // The handled context menu's method first, so that the binding takes it before the common one.
  static std::vector<std::string> MethodNames() {
    std::vector<std::string> names = {"ContextPopupHandled"};
    for (const std::string& name : CommonMethodNamesAnd({"CanvasPaint", "BitmapPaint", "CachePaint", "IndexChanging", "DrawItem",
                                 "MeasureItem", "DockOver", "DockDrop", "UnDock", "GetSiteInfo", "MenuExtraLine",
                                 "SkinItem", "HitTest", "CloseAction", "CloseQuery", "SplitterCanResize"}))
      names.push_back(name);
    return names;
  }
};

TSkinRegistryEventsForm::TSkinRegistryEventsForm(vcl::TComponent* owner)
    : registry_events::TRegistryEventsForm(owner) {}
TSkinRegistryEventsForm::~TSkinRegistryEventsForm() = default;

VCL_PUBLISHED(TSkinRegistryEventsForm, p) {
  p.Method("CanvasPaint", &TSkinRegistryEventsForm::CanvasPaint)
      .Method("BitmapPaint", &TSkinRegistryEventsForm::BitmapPaint)
      .Method("CachePaint", &TSkinRegistryEventsForm::CachePaint)
      .Method("IndexChanging", &TSkinRegistryEventsForm::IndexChanging)
      .Method("DrawItem", &TSkinRegistryEventsForm::DrawItem)
      .Method("MeasureItem", &TSkinRegistryEventsForm::MeasureItem)
      .Method("DockOver", &TSkinRegistryEventsForm::DockOver)
      .Method("DockDrop", &TSkinRegistryEventsForm::DockDrop)
      .Method("UnDock", &TSkinRegistryEventsForm::UnDock)
      .Method("GetSiteInfo", &TSkinRegistryEventsForm::GetSiteInfo)
      .Method("MenuExtraLine", &TSkinRegistryEventsForm::MenuExtraLine)
      .Method("SkinItem", &TSkinRegistryEventsForm::SkinItem)
      .Method("HitTest", &TSkinRegistryEventsForm::HitTest)
      .Method("CloseAction", &TSkinRegistryEventsForm::CloseAction)
      .Method("CloseQuery", &TSkinRegistryEventsForm::CloseQuery)
      .Method("SplitterCanResize", &TSkinRegistryEventsForm::SplitterCanResize)
      .Method("ContextPopupHandled", &TSkinRegistryEventsForm::ContextPopupHandled);
}

// A planted skinned panel that shows the test catches what it is for: its press event's firing
// code counts the press after the call (in the panel it may have freed), and its other event
// nothing fires. Its name is outside the toolkit's prefixes: only the children of the planted
// test below run it.
REGISTRY_EVENTS_PLANTED_CONTROL(TPlantedSkinPanel, skin::TsPanel)

namespace {

// The skinning toolkit's classes are the registry's classes of its two name prefixes.
bool IsSkinToolkitClass(const std::string& name) {
  return name.compare(0, 2, "Ts") == 0 || name.compare(0, 3, "Tac") == 0;
}

std::vector<std::string> SkinToolkitClasses() {
  std::vector<std::string> names;
  for (const vcl::TMetaClass* cls : vcl::CreatableClasses())
    if (IsSkinToolkitClass(cls->ClassName())) names.push_back(cls->ClassName());
  return names;
}

constexpr const char* kDropDownDoubleClick =
    "a double click on a drop-down box opens and closes its list; only the list of a box that always shows it "
    "tells of a double click";

// Events of single classes that nothing reaches, each with why.
const std::map<std::string, std::string>& SkinEventsNothingReaches() {
  static const std::map<std::string, std::string> events = {
      {"TsBaseSpinEdit.OnUpClick",
       "the base class's arrows step no value and tell nothing: the spin edit's own (TsSpinEdit) fire it"},
      {"TsBaseSpinEdit.OnDownClick",
       "the base class's arrows step no value and tell nothing: the spin edit's own (TsSpinEdit) fire it"},
      {"TsBitBtn.OnDblClick", "the bit button takes the second press of a double click as a press"},
      {"TsComboBox.OnDblClick", kDropDownDoubleClick},
      {"TsCustomComboBox.OnDblClick", kDropDownDoubleClick},
      {"TsSkinManager.OnGetMenuExtraLineData",
       "asked while the skinned menus measure a popup menu's extra line; this family opens no menu the manager "
       "skins (the menu tests reach it)"},
      {"TsSkinProvider.OnExtHitTest",
       "asked only by the extended border window, which this family's form, without extended borders, has not"},
      {"TsSpeedButton.OnDblClick",
       "a speed button's style takes no click events (it tells of its click itself, at the release), and a double "
       "click is told only by a control that takes them: the second press of a double click is a press"},
      {"TsRadioGroup.OnDblClick",
       "the group's style takes no click events, and a double click is told only by a control that takes them: on "
       "its face the second press of a double click is a press"},
      {"TsCurrencyEdit.OnButtonClick",
       "the currency edit keeps its button without a glyph and two pixels wide, and without a glyph its click key "
       "does nothing"},
      {"TsCustomComboEdit.OnButtonClick",
       "the base class shows no button, and without one its click key does nothing: the edits that derive from it "
       "(the number and currency edits) reach it"},
  };
  return events;
}

// Why nothing reaches an event of the sender, or nothing where something does: a user's wheel
// goes to the focused control and up its parents, never to a control without a window; a control
// whose style leaves out double clicks takes the second press as a press.
std::string WhyNothingReaches(vcl::TComponent* sender, const std::string& event) {
  const auto listed = SkinEventsNothingReaches().find(std::string(sender->ClassName()) + "." + event);
  if (listed != SkinEventsNothingReaches().end()) return listed->second;
  auto* control = dynamic_cast<vcl::TControl*>(sender);
  if (!control) return "";
  if (event.compare(0, 12, "OnMouseWheel") == 0 && !dynamic_cast<vcl::TWinControl*>(control))
    return "the form hands the wheel to its focused control and that control's parents, and a control without a "
           "window is never focused";
  static const std::vector<std::string> pointerEvents = {"OnClick",     "OnDblClick",   "OnMouseDown", "OnMouseUp",
                                                         "OnMouseMove", "OnMouseEnter", "OnMouseLeave", "OnDragOver",
                                                         "OnDragDrop"};
  auto* windowed = dynamic_cast<vcl::TWinControl*>(control);
  if (windowed && std::find(pointerEvents.begin(), pointerEvents.end(), event) != pointerEvents.end() &&
      windowed->ControlAtPos(vcl::TPoint{control->Width() / 2, control->Height() / 2}, true, true))
    return "its children cover its middle, where the pointer's recipes act: the pointer there is theirs";
  if (event == "OnDblClick" && !control->ControlStyle().Contains(vcl::csDoubleClicks))
    return "its style leaves out double clicks: the second press of a double click is a press";
  return "";
}

class SkinRegistryEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors_.push_back(e->Message()); };
    // A web label opens nothing here.
    shellOpen_ = skin::TsWebLabel::ShellOpen;
    skin::TsWebLabel::ShellOpen = [](const std::string&, int) {};
    manager_ = controls_test::LoadInternalSkin();
    ASSERT_TRUE(manager_->SkinData()->Active) << manager_->LastLoadError();
  }
  void TearDown() override {
    delete Host();
    controls_test::Pump();
    manager_.reset();
    skin::TsWebLabel::ShellOpen = shellOpen_;
    vcl::Application->OnException = nullptr;
    EXPECT_TRUE(errors_.empty()) << errors_.front();
  }

  vcl::TForm* Host() const { return hostAlive_ && *hostAlive_ ? host_ : nullptr; }
  vcl::TComponent* Sender() const { return senderAlive_ && *senderAlive_ ? sender_ : nullptr; }
  vcl::TControl* SenderControl() const { return dynamic_cast<vcl::TControl*>(Sender()); }

  // A shown form of the test's class holding one component of the class `className`; a
  // component that must sit on a frame gets one, a tab sheet a page control of two sheets, a
  // splitter a panel beside it, a combo box owner-drawn items, a radio group items, and every
  // published collection of the component an item, whose events are then bound.
  void MakeComponent(const std::string& className, const std::string& event = "");

  void Pump() { controls_test::Pump(); }
  // The window the sender's mouse and key messages go to, and the point in it at the sender's
  // centre.
  HWND TargetWindow(vcl::TPoint& at) const;
  void Send(UINT message, WPARAM wParam, LPARAM lParam) {
    vcl::TPoint at{};
    HWND target = TargetWindow(at);
    if (::IsWindow(target)) ::SendMessageW(target, message, wParam, lParam);
    Pump();
  }
  void SendAtCentre(UINT message, WPARAM wParam) {
    vcl::TPoint at{};
    HWND target = TargetWindow(at);
    if (::IsWindow(target)) ::SendMessageW(target, message, wParam, MAKELPARAM(at.x, at.y));
    Pump();
  }
  void Focus() {
    if (auto* windowed = dynamic_cast<vcl::TWinControl*>(Sender()); windowed && windowed->CanFocus()) windowed->SetFocus();
    Pump();
  }
  void Key(UINT message, WPARAM key) {
    Focus();
    vcl::TPoint at{};
    HWND target = ::GetFocus();
    if (!target) target = TargetWindow(at);
    if (::IsWindow(target)) ::SendMessageW(target, message, key, 1);
    Pump();
  }
  void Click() {
    SendAtCentre(WM_LBUTTONDOWN, MK_LBUTTON);
    SendAtCentre(WM_LBUTTONUP, 0);
  }
  // A click left of the centre and further right at each step (a colour panel's next cell).
  void ClickAt(int32_t step) {
    vcl::TPoint at{};
    HWND target = TargetWindow(at);
    if (vcl::TControl* control = SenderControl()) at.x += std::min(step * 15, control->Width() / 2 - 2) - control->Width() / 4;
    if (::IsWindow(target)) ::SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    if (::IsWindow(target)) ::SendMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    Pump();
  }
  void Repaint() {
    if (vcl::TForm* host = Host()) ::RedrawWindow(host->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    for (vcl::TForm* form : ownForms_)
      if (form) ::RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
  }
  // A dialog of the sender's executed and answered by closing it.
  void ExecuteDialog();

  // One step of a user or a program that fires the event (`step` from 0).
  void Reach(const std::string& event, int32_t step);

  void FreeTheSender(const std::string& event);
  void EditTheSender(const std::string& event);
  void After(const std::string& event, THandlerAction action, bool onScreen);

  // Every event of every class of the toolkit; `onScreen`: the window of a sender a handler
  // edited must then show what a full repaint paints.
  void CheckEveryEvent(const std::vector<std::string>& classNames, const std::string& only, bool onScreen);

  std::vector<std::string> errors_;

 private:
  std::unique_ptr<skin::TsSkinManager> manager_;
  std::function<void(const std::string&, int)> shellOpen_;
  TSkinRegistryEventsForm* host_ = nullptr;
  vcl::TComponent* sender_ = nullptr;
  vcl::TAliveFlag hostAlive_, senderAlive_;
  HWND senderWindow_ = nullptr;
  std::vector<vcl::TForm*> ownForms_;
  std::string className_;

 protected:
  // Why the registry refused to make the last class asked for, or empty.
  std::string refusal_;
};

// The menu window of the test's thread, once one shows.
HWND menuSeen = nullptr;

BOOL CALLBACK FindTheMenuWindow(HWND wnd, LPARAM) {
  char name[16] = {};
  ::GetClassNameA(wnd, name, sizeof(name));
  if (std::string(name) == "#32768" && ::IsWindowVisible(wnd)) {
    menuSeen = wnd;
    return FALSE;
  }
  return TRUE;
}

// Closes a popup menu as soon as it is open (a timer the menu's own loop runs).
void CALLBACK CloseTheOpenMenu(HWND, UINT, UINT_PTR id, DWORD) {
  ::EnumThreadWindows(::GetCurrentThreadId(), FindTheMenuWindow, 0);
  if (!menuSeen) return;
  ::KillTimer(nullptr, id);
  ::EndMenu();
}

// The published collections of a component, for an item to be added to each.
std::vector<vcl::TCollection*> PublishedCollections(vcl::TObject* object) {
  std::vector<vcl::TCollection*> collections;
  for (const vcl::TPropInfo* prop : vcl::GetPropList(object->ClassType())) {
    if (prop->Kind != vcl::tkClass) continue;
    if (auto* collection = dynamic_cast<vcl::TCollection*>(vcl::GetObjectProp(object, prop)))
      collections.push_back(collection);
  }
  return collections;
}

void SkinRegistryEvents::MakeComponent(const std::string& className, const std::string& event) {
  ::SetCursorPos(0, 0);
  delete Host();
  className_ = className;
  refusal_.clear();
  sender_ = nullptr;
  senderAlive_.reset();
  host_ = new TSkinRegistryEventsForm(nullptr);
  host_->SetBounds(40, 40, 320, 240);
  hostAlive_ = host_->AliveFlag();
  const vcl::TMetaClass* cls = vcl::FindClass(className);
  vcl::TComponent* made = nullptr;
  try {
    made = vcl::CreateComponent(cls, host_);
  } catch (const vcl::Exception&) {
    // An adapter of a frame sits on the frame it adapts.
    auto* frame = vcl::New<vcl::TFrame>(host_);
    frame->SetParent(host_);
    frame->SetBounds(10, 10, 200, 120);
    try {
      made = vcl::CreateComponent(cls, frame);
    } catch (const vcl::Exception& e) {
      // A form whose layout code builds (no form data of its own): made by name, it is refused
      // with a clear error, and nothing of it can bind a handler as form data binds it.
      refusal_ = e.Message();
      return;
    }
  }
  ASSERT_NE(made, nullptr);
  sender_ = made;
  if (auto* manager = dynamic_cast<skin::TsSkinManager*>(made)) {
    // A manager of the form's own, over the same skin.
    manager->SetSkinDirectory(manager_->SkinDirectory());
    manager->SetSkinName(manager_->SkinName());
  }
  senderAlive_ = made->AliveFlag();
  for (vcl::TCollection* collection : PublishedCollections(made))
    if (collection->Count() == 0) collection->Add();
  if (auto* sheet = dynamic_cast<vcl::TTabSheet*>(made)) {
    auto* pages = vcl::New<vcl::TPageControl>(host_);
    pages->SetParent(host_);
    pages->SetBounds(10, 10, 240, 150);
    sheet->SetPageControl(pages);
    auto* other = vcl::New<vcl::TTabSheet>(host_);
    other->SetPageControl(pages);
    // The sheet shows, but for its own showing, which comes with a change of page.
    pages->SetActivePage(event == "OnShow" ? other : sheet);
  } else if (auto* form = dynamic_cast<vcl::TCustomForm*>(made)) {
    form->SetBounds(380, 40, 240, 200);
  } else if (auto* control = dynamic_cast<vcl::TControl*>(made)) {
    if (!control->Parent()) control->SetParent(host_);
    control->SetBounds(20, 20, 140, 70);
    if (auto* splitter = dynamic_cast<skin::TsSplitter*>(made)) {
      auto* beside = vcl::New<vcl::TPanel>(host_);
      beside->SetParent(host_);
      beside->SetAlign(vcl::alLeft);
      beside->SetWidth(80);
      splitter->SetAlign(vcl::alLeft);
      splitter->SetLeft(90);
    }
  }
  if (auto* combo = dynamic_cast<skin::TsCustomComboBox*>(made)) {
    combo->SetStyle(vcl::csOwnerDrawVariable);
    for (const char* item : {"one", "two", "three"}) combo->Items()->Add(item);
    combo->SetItemIndex(0);
  }
  // A radio group's buttons cover its middle: the pointer's, the drag's and the double click's
  // recipes, which act there, find the group itself only without items.
  auto* group = dynamic_cast<skin::TsRadioGroup*>(made);
  if (group && (event == "OnChanging" || event == "OnClick")) {
    for (const char* item : {"one", "two"}) group->Items()->Add(item);
    group->SetItemIndex(0);
  }
  // A control that sizes itself to its text would not take the sizes the recipes give it.
  if (const vcl::TPropInfo* autoSize = vcl::GetPropInfo(made, "AutoSize"); autoSize && autoSize->Kind == vcl::tkEnumeration)
    vcl::SetOrdProp(made, autoSize, 0);
  auto* scrolled = dynamic_cast<skin::TsScrollBox*>(made);
  if (scrolled && (event == "OnBeforeScroll" || event == "OnAfterScroll")) {
    auto* inside = vcl::New<vcl::TPanel>(host_);
    inside->SetParent(scrolled);
    inside->SetBounds(0, 0, 400, 300);
  }
  host_->Show();
  if (auto* form = dynamic_cast<vcl::TForm*>(made)) form->Show();
  Pump();
  senderWindow_ = nullptr;
  if (auto* windowed = dynamic_cast<vcl::TWinControl*>(made)) senderWindow_ = windowed->Handle();
}

HWND SkinRegistryEvents::TargetWindow(vcl::TPoint& at) const {
  vcl::TControl* control = SenderControl();
  if (!control) return nullptr;
  if (auto* windowed = dynamic_cast<vcl::TWinControl*>(control)) {
    at = vcl::TPoint{control->Width() / 2, control->Height() / 2};
    return windowed->Handle();
  }
  vcl::TWinControl* parent = control->Parent();
  if (!parent) return nullptr;
  at = vcl::TPoint{control->Left() + control->Width() / 2, control->Top() + control->Height() / 2};
  return parent->Handle();
}

void SkinRegistryEvents::ExecuteDialog() {
  auto* dialog = dynamic_cast<vcl::TCommonDialog*>(Sender());
  if (!dialog) return;
  DialogAnswerer answerer(
      [](HWND wnd) {
        if (!::IsWindow(wnd)) return true;
        if (ClassNameOf(wnd) == "#32770")
          PressDialogButton(wnd, IDCANCEL);
        else
          ::PostMessageA(wnd, WM_CLOSE, 0, 0);
        return true;
      },
      {"TsColorDialogForm"});
  dialog->Execute();
  Pump();
}

void SkinRegistryEvents::Reach(const std::string& event, int32_t step) {
  vcl::TComponent* sender = Sender();
  if (!sender) return;
  vcl::TControl* control = SenderControl();
  // Pointer entry and exit, focus, drag and dock: the recipes every control family shares.
  if (control && registry_events::ReachControlEvent(control, event, step)) {
    Pump();
    return;
  }
  if (dynamic_cast<vcl::TCommonDialog*>(sender)) {
    ExecuteDialog();
    return;
  }
  if (auto* menu = dynamic_cast<vcl::TPopupMenu*>(sender)) {
    // The menu popped up and closed as soon as it shows.
    menuSeen = nullptr;
    ::SetTimer(nullptr, 0, 10, CloseTheOpenMenu);
    menu->Popup(60, 60);
    Pump();
    return;
  }
  if (auto* images = dynamic_cast<vcl::TCustomImageList*>(sender)) {
    vcl::TBitmap picture;
    picture.SetSize(images->Width(), images->Height());
    images->Add(&picture, nullptr);
    Pump();
    return;
  }
  if (auto* manager = dynamic_cast<skin::TsSkinManager*>(sender)) {
    // The skin chosen again: the manager switches to it.
    manager->SetSkinName(manager->SkinName());
    Pump();
    return;
  }
  if (auto* provider = dynamic_cast<skin::TsSkinProvider*>(sender)) {
    vcl::TForm* host = Host();
    if (event.find("TitleButtons[") == 0) {
      provider->LayoutTitleButtons();
      skin::TsTitleButton* button = provider->TitleButtons()->Count() ? provider->TitleButtons()->Items(0) : nullptr;
      if (!button) return;
      RECT window{};
      ::GetWindowRect(host->Handle(), &window);
      const POINT at{window.left + (button->Data.Rect.left + button->Data.Rect.right) / 2,
                     window.top + (button->Data.Rect.top + button->Data.Rect.bottom) / 2};
      const HWND wnd = host->Handle();
      ::SendMessageA(wnd, WM_NCLBUTTONDOWN, WPARAM(skin::kHitUserButton), MAKELPARAM(at.x, at.y));
      if (::IsWindow(wnd)) ::SendMessageA(wnd, WM_NCLBUTTONUP, WPARAM(skin::kHitUserButton), MAKELPARAM(at.x, at.y));
    } else if (event == "OnSkinItem") {
      // A label put on the form: the adapter asks about it.
      auto* label = vcl::New<vcl::TLabel>(host);
      label->SetParent(host);
      label->SetCaption("asked " + std::to_string(step));
      provider->AdaptControls();
    }
    Pump();
    return;
  }
  if (auto* group = dynamic_cast<skin::TsRadioGroup*>(sender); group && (event == "OnChanging" || event == "OnClick")) {
    // A click on the button the group has not checked.
    if (group->ButtonCount() > 0) {
      const HWND window = group->Buttons((group->ItemIndex() + 1) % group->ButtonCount())->Handle();
      ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
      if (::IsWindow(window)) ::SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    Pump();
    return;
  }
  if (event == "OnClick" || event == "OnMouseDown" || event == "OnMouseUp" || event == "OnPlantedPress" ||
      event == "OnChange" ||
      event == "OnChanging" || event == "OnUserChange") {
    if (event == "OnChange" && dynamic_cast<vcl::TCustomEdit*>(sender)) {
      Key(WM_CHAR, '1' + step);
      return;
    }
    // A checked button clicks no more: unchecked first, as a program may.
    if (const vcl::TPropInfo* checked = vcl::GetPropInfo(sender, "Checked"); checked && checked->Kind == vcl::tkEnumeration)
      vcl::SetOrdProp(sender, checked, 0);
    ClickAt(step);
    if (Sender() && event != "OnMouseDown" && event != "OnMouseUp" && event != "OnPlantedPress") Key(WM_KEYDOWN, step % 2 ? VK_UP : VK_DOWN);
  } else if (event == "OnDblClick") {
    // The first press (a combo box's opens its list, which would take the second).
    if (!dynamic_cast<vcl::TCustomComboBox*>(sender)) Click();
    SendAtCentre(WM_LBUTTONDBLCLK, MK_LBUTTON);
    SendAtCentre(WM_LBUTTONUP, 0);
  } else if (event == "OnMouseMove") {
    vcl::TPoint at{};
    HWND target = TargetWindow(at);
    if (::IsWindow(target)) ::SendMessageW(target, WM_MOUSEMOVE, 0, MAKELPARAM(at.x + step, at.y));
    Pump();
  } else if (event == "OnMouseWheel" || event == "OnMouseWheelDown" || event == "OnMouseWheelUp") {
    Focus();
    vcl::TPoint at{};
    HWND target = TargetWindow(at);
    POINT p{at.x, at.y};
    ::ClientToScreen(target, &p);
    const int delta = event == "OnMouseWheelUp" ? WHEEL_DELTA : -WHEEL_DELTA;
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(p.x, p.y));
  } else if (auto* pair = dynamic_cast<skin::TsSpinButton*>(sender); pair && (event == "OnUpClick" || event == "OnDownClick")) {
    // A click on the arrow of that name.
    vcl::TControl* arrow = event == "OnUpClick" ? static_cast<vcl::TControl*>(pair->UpButton()) : pair->DownButton();
    const LPARAM at = MAKELPARAM(arrow->Left() + arrow->Width() / 2, arrow->Top() + arrow->Height() / 2);
    const HWND window = pair->Handle();
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    if (::IsWindow(window)) ::SendMessageW(window, WM_LBUTTONUP, 0, at);
    Pump();
  } else if (event == "OnKeyDown" || event == "OnUpClick") {
    Key(WM_KEYDOWN, VK_UP);
  } else if (event == "OnDownClick" || event == "OnSelect") {
    Key(WM_KEYDOWN, VK_DOWN);
  } else if (event == "OnKeyUp") {
    Key(WM_KEYUP, VK_UP);
  } else if (event == "OnKeyPress") {
    // A digit, which the numeric edits take too.
    Key(WM_CHAR, '1');
  } else if (event == "OnButtonClick") {
    // The edit's click key, Alt+Down.
    Focus();
    if (HWND focused = ::GetFocus()) ::SendMessageW(focused, WM_SYSKEYDOWN, VK_DOWN, 1 | (1 << 29));
    Pump();
  } else if (event == "OnResize" || (event == "OnCanResize" && !dynamic_cast<skin::TsSplitter*>(sender)) ||
             event == "OnConstrainedResize") {
    if (control) control->SetBounds(control->Left(), control->Top(), 150 + 10 * step, 80 + step);
    Pump();
  } else if (event == "OnContextPopup") {
    vcl::TPoint at{};
    HWND target = TargetWindow(at);
    POINT p{at.x, at.y};
    ::ClientToScreen(target, &p);
    Send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), MAKELPARAM(p.x, p.y));
  } else if (event == "OnShow" || event == "OnHide") {
    if (auto* sheet = dynamic_cast<vcl::TTabSheet*>(sender)) {
      vcl::TPageControl* pages = sheet->PageControl();
      pages->SetActivePage(pages->ActivePage() == sheet ? pages->Pages(1 - sheet->PageIndex()) : sheet);
    } else if (auto* form = dynamic_cast<vcl::TForm*>(sender)) {
      form->SetVisible(!form->Visible());
    }
    Pump();
  } else if (event == "OnBeforeScroll" || event == "OnAfterScroll") {
    Send(WM_VSCROLL, SB_LINEDOWN, 0);
  } else if (event == "OnGetSiteInfo" || event == "OnDockOver" || event == "OnDockDrop" || event == "OnUnDock") {
    // A panel of the form docked into the sender by a drag, and dragged out again.
    auto* site = dynamic_cast<vcl::TWinControl*>(sender);
    vcl::TForm* host = Host();
    if (!site || !host) return;
    site->SetDockSite(true);
    auto* guest = vcl::New<vcl::TPanel>(host);
    guest->SetParent(host);
    guest->SetBounds(host->ClientWidth() - 50, host->ClientHeight() - 40, 40, 30);
    guest->SetDragKind(vcl::dkDock);
    const vcl::TAliveFlag guestAlive = guest->AliveFlag();
    auto dragTo = [&](vcl::TPoint screen) {
      if (!*guestAlive) return;
      guest->BeginDrag(true);
      for (int move = 0; move < 2; ++move) {
        HWND capture = ::GetCapture();
        if (!capture) return;
        POINT client{screen.x + move, screen.y};
        ::ScreenToClient(capture, &client);
        ::SendMessageW(capture, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
      }
      if (HWND capture = ::GetCapture()) ::SendMessageW(capture, WM_LBUTTONUP, 0, 0);
      Pump();
    };
    dragTo(site->ClientToScreen(vcl::TPoint{site->Width() / 2, site->Height() / 2}));
    if (event == "OnUnDock" && Host()) dragTo(Host()->ClientToScreen(vcl::TPoint{Host()->ClientWidth() - 20, 10}));
    Pump();
  } else if (event == "OnMoved" || (event == "OnCanResize" && dynamic_cast<skin::TsSplitter*>(sender))) {
    // The splitter dragged: it asks at each move and tells when it let go.
    vcl::TPoint at{};
    HWND target = TargetWindow(at);
    if (::IsWindow(target)) {
      ::SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
      ::SendMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x + 10 + step, at.y));
      if (::IsWindow(target)) ::SendMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(at.x + 10 + step, at.y));
    }
    Pump();
  } else if (event == "OnClose" || event == "OnCloseQuery") {
    if (auto* form = dynamic_cast<vcl::TForm*>(sender)) {
      form->Close();
      Pump();
      if (Sender()) form->Show();
    }
    Pump();
  } else if (event == "OnDropDown" || event == "OnCloseUp") {
    // The list dropped and closed again.
    if (senderWindow_ && ::IsWindow(senderWindow_)) ::SendMessageW(senderWindow_, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    if (senderWindow_ && ::IsWindow(senderWindow_)) ::SendMessageW(senderWindow_, CB_SHOWDROPDOWN, FALSE, 0);
    Pump();
  } else if (event == "OnMeasureItem") {
    // A new height of the items: the box made anew measures each.
    if (auto* combo = dynamic_cast<skin::TsCustomComboBox*>(sender)) combo->SetItemHeight(16 + step);
    Pump();
  } else {
    // The paint's events: the skinned face drawn anew, its cached picture made again at a
    // size of one pixel more.
    if (control) control->SetBounds(control->Left(), control->Top(), control->Width() + 1, control->Height());
    Repaint();
  }
}

void SkinRegistryEvents::FreeTheSender(const std::string& event) {
  const size_t bracket = event.find('[');
  if (bracket == std::string::npos) {
    delete Sender();
    return;
  }
  // An item's event: the item, freed from its collection.
  const vcl::TPropInfo* prop = vcl::GetPropInfo(Sender(), event.substr(0, bracket));
  if (auto* collection = dynamic_cast<vcl::TCollection*>(vcl::GetObjectProp(Sender(), prop))) collection->Delete(0);
}

void SkinRegistryEvents::EditTheSender(const std::string& event) {
  vcl::TComponent* sender = Sender();
  if (event.find('[') != std::string::npos) {
    // An item's event: the items cleared.
    for (vcl::TCollection* collection : PublishedCollections(sender)) collection->Clear();
    return;
  }
  if (auto* control = dynamic_cast<vcl::TControl*>(sender)) {
    const vcl::TAliveFlag alive = control->AliveFlag();
    control->SetBounds(control->Left() + 4, control->Top() + 2, control->Width() - 30, control->Height() - 10);
    if (!*alive) return;
    // Another skin section for the control's face, where it has one.
    if (const vcl::TPropInfo* data = vcl::GetPropInfo(control, "SkinData"))
      if (vcl::TObject* skinData = vcl::GetObjectProp(control, data))
        if (const vcl::TPropInfo* section = vcl::GetPropInfo(skinData, "SkinSection"))
          vcl::SetStrProp(skinData, section, "PANEL_LOW");
    return;
  }
  if (auto* dialog = dynamic_cast<vcl::TCommonDialog*>(sender)) {
    dialog->SetTag(dialog->Tag() + 1);
    return;
  }
  if (auto* manager = dynamic_cast<skin::TsSkinManager*>(sender)) {
    manager->SetHueOffset(manager->HueOffset() + 30);
    return;
  }
  if (auto* provider = dynamic_cast<skin::TsSkinProvider*>(sender)) provider->TitleButtons()->Clear();
}

void SkinRegistryEvents::After(const std::string& event, THandlerAction action, bool onScreen) {
  if (action == THandlerAction::EditTheSender) {
    // The sender lives on over its edit, and its form paints as any other.
    ASSERT_NE(Sender(), nullptr);
    Repaint();
    if (onScreen && Host()) {
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(Host()->Handle(), className_ + "-" + event + "-edited"), 0)
          << "the window differs from a full repaint";
    }
  } else if (action == THandlerAction::FreeTheSender && event.find('[') != std::string::npos) {
    // An item's event: the item went, the component holding it lives on.
    ASSERT_NE(Sender(), nullptr);
    for (vcl::TCollection* collection : PublishedCollections(Sender())) EXPECT_EQ(collection->Count(), 0);
    Pump();
  } else {
    EXPECT_EQ(Sender(), nullptr);
    if (senderWindow_) {
      EXPECT_FALSE(::IsWindow(senderWindow_));
    }
    if (action == THandlerAction::FreeTheForm) {
      EXPECT_EQ(Host(), nullptr);
    }
    // The message loop runs on.
    Pump();
  }
  delete Host();
  Pump();
}

void SkinRegistryEvents::CheckEveryEvent(const std::vector<std::string>& classNames, const std::string& only,
                                         bool onScreen) {
  // MERGEON_SKIN_REGISTRY_CLASS=NAME runs one class's cases, to look into one.
  const char* chosen = std::getenv("MERGEON_SKIN_REGISTRY_CLASS");
  for (const std::string& className : classNames) {
    if (chosen && className != chosen) continue;
    SCOPED_TRACE(className);
    MakeComponent(className);
    if (::testing::Test::HasFatalFailure()) return;
    if (!refusal_.empty()) {
      EXPECT_NE(refusal_.find(className), std::string::npos) << refusal_;
      std::fprintf(stderr, "skin registry events: %s is made by code only (%s)\n", className.c_str(), refusal_.c_str());
      delete Host();
      continue;
    }
    std::vector<std::string> names, recipeNames;
    std::map<std::string, std::string> reachedByNone;
    for (const registry_events::TPublishedEvent& e : registry_events::PublishedEvents(Sender())) {
      names.push_back(e.path);
      const std::string reason = WhyNothingReaches(Sender(), e.path);
      if (!reason.empty())
        reachedByNone[e.path] = reason;
      else
        recipeNames.push_back(e.path);
    }
    delete Host();
    if (names.empty()) continue;
    registry_events::ExpectEveryEventHasARecipe(names, recipeNames, reachedByNone);

    registry_events::TFamilyCases cases;
    std::string currentEvent;
    cases.make = [&](const std::string& event) {
      currentEvent = event;
      MakeComponent(className, event);
    };
    cases.sender = [this]() -> vcl::TObject* { return Sender(); };
    cases.form = [this] { return Host(); };
    cases.reach = [this](const std::string& event, int32_t step) { Reach(event, step); };
    cases.freeTheForm = [this] { delete Host(); };
    cases.freeTheSender = [&] { FreeTheSender(currentEvent); };
    cases.editTheSender = [&] { EditTheSender(currentEvent); };
    cases.after = [this, onScreen](const std::string& event, THandlerAction action) { After(event, action, onScreen); };
    if (onScreen) cases.runs = [](int32_t at, THandlerAction action) { return at == 1 && action == THandlerAction::EditTheSender; };
    cases.methods = TSkinRegistryEventsForm::MethodNames();
    cases.freeTheSenderName = "frees the sender";
    cases.editTheSenderName = "resizes the sender and gives it another skin section";
    // On the display (each reading costs the better part of a second) a class runs its first
    // event's edit.
    registry_events::CheckEveryEvent(cases, recipeNames,
                                     onScreen && only.empty() && !recipeNames.empty() ? recipeNames.front() : only);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST_F(SkinRegistryEvents, EveryPublishedEventLivesThroughAHandlerThatFreesOrEditsAtItsFirstAndALaterCall) {
  const std::vector<std::string> classes = SkinToolkitClasses();
  ASSERT_FALSE(classes.empty());
  CheckEveryEvent(classes, "", false);
}

// The planted panel, run by the test below in a child: the event named by the child's variable.
TEST_F(SkinRegistryEvents, DISABLED_PlantedPanel) {
  CheckEveryEvent({"TPlantedSkinPanel"}, registry_events::PlantedEvent(), false);
}

// The test fails on the planted panel: on its event that nothing fires, and, on the guarded heap,
// on the press whose firing code touches the panel a handler freed.
TEST(SkinRegistryEventsPlanted, TheCheckFailsOnAnEventWithNoRecipeAndOnAReadAfterTheCall) {
  registry_events::ExpectThePlantedFaultsCaught("SkinRegistryEvents.DISABLED_PlantedPanel", "OnPlantedUnreached",
                                                "OnPlantedPress");
}

// The same on the display: after a handler that edited its sender, the form shows what a full
// repaint paints.
using ScreenSkinRegistryEvents = SkinRegistryEvents;
TEST_F(ScreenSkinRegistryEvents, AfterEachHandlerThatEditsTheWindowEqualsAFullRepaint) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  CheckEveryEvent(SkinToolkitClasses(), "", true);
  screen_test::MovePointerAway();
}

}  // namespace
