/*
 * Walks a form's controls and gives each that can take the skin its adapter: windowed controls
 * named by a ThirdParty list, and static texts, get an adapter item holding a skin link and a
 * window adapter made by MakeListAdapter or MakeStaticTextAdapter; listed speed buttons get a
 * graphic item with a speed-button handler; plain labels are recoloured through TacLabelColours;
 * accepted frames go to the FrameAdapterMaker hook. AddAllItems runs CleanUp, then asks
 * IsControlAdaptable, OnSkinItem (AskSkinItem) and the Add methods for each control, recursing
 * into windowed ones. The two file-wide flags keep a pass from re-entering itself. RemoveAllItems
 * gives everything back, and the destructor runs it after CleanUp.
 */
#include "skin/forms/adapters/control_adapters.h"

#include <map>

#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/button_adapters.h"
#include "skin/forms/adapters/combo_box_wnd.h"
#include "skin/forms/adapters/grid_wnd.h"
#include "skin/forms/adapters/list_view_wnd.h"
#include "skin/forms/adapters/panel_adapter.h"
#include "skin/forms/adapters/static_adapters.h"
#include "skin/forms/adapters/status_bar_adapter.h"
#include "skin/forms/adapters/tab_adapters.h"
#include "skin/forms/adapters/tool_bar_vcl_adapter.h"
#include "skin/forms/adapters/tree_view_wnd.h"
#include "skin/forms/adapters/virtual_tree_wnd.h"
#include "skin/forms/adapters/ww_combo_box_wnd.h"
#include "skin/forms/skin_provider.h"
#include "vcl/controls/forms.h"
#include "vcl/stdctrls/buttons.h"
#include "vcl/stdctrls/extctrls.h"
#include "vcl/stdctrls/stdctrls.h"

namespace skin {

namespace {

// Labels with this Tag keep their own look.
constexpr int kOwnLookTag = 98;

// One adapter pass at a time: an adapter made during the pass may make its window announce
// itself to the form again.
bool AddingAllItems = false;
// Keeps RemoveAllItems from starting again while it frees items whose windows may answer and call
// back.
bool RemovingAllItems = false;

// Null until SetFrameAdapterMaker is called; while it is null, a frame the application accepts
// gets nothing.
TacFrameAdapterMaker FrameAdapterMaker = nullptr;

// Sets a pass flag for a scope; an error that leaves the pass clears it too.
class TPassFlag {
 public:
  // The destructor sets the flag to false rather than to its earlier value, so a nested pass ends
  // with the flag lowered; AddAllItems raises it again after each recursion.
  explicit TPassFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~TPassFlag() { flag_ = false; }
  TPassFlag(const TPassFlag&) = delete;
  TPassFlag& operator=(const TPassFlag&) = delete;

 private:
  bool& flag_;
};

// A windowed control without a window counts as not skinned here; any other control is asked
// through SM_ALPHACMD, and a non-zero answer means it skins itself and is left alone.
bool AnswersSkinned(vcl::TControl* control) {
  if (auto* win = dynamic_cast<vcl::TWinControl*>(control))
    return win->HandleAllocated() && WndAnswersAlphaCmd(win->WindowHandle(), cmdIsSkinned);
  return control->Perform(SM_ALPHACMD, MAKEWPARAM(0, cmdIsSkinned), 0) != 0;
}

// The class or one of its ancestors has the name (the skinned controls lie above this layer).
bool ClassOrAncestorIs(const vcl::TObject* object, const char* name) {
  for (const vcl::TMetaClass* c = object->ClassType(); c; c = c->ClassParent())
    if (c->ClassNameIs(name)) return true;
  return false;
}

// Every adapter made through this helper gets the control's window handle and the item's skin
// link; case 10 below passes the control itself instead.
template <class T>
TacMainWnd* Make(vcl::TWinControl* control, const std::string& section, TsSkinManager* manager, TsCommonData* link) {
  return MakeAdapter<T>(true, control->WindowHandle(), section, manager, link);
}

// The window adapter of a ThirdParty list; the section the item names, or the adapter class's
// own when it names none.
TacMainWnd* MakeListAdapter(int list, vcl::TWinControl* control, std::string section, TsSkinManager* manager,
                            TsCommonData* link) {
  // Fills in the adapter's default only when nobody named a section: a list 4 control with no
  // section gets COMBOBOX, while one given MYCOMBO by OnSkinItem keeps it.
  auto own = [&section](const char* name) {
    if (section.empty()) section = name;
  };
  // The list index picks the adapter class. Several lists share the EDIT section (grids, list
  // views, trees). Any other index, including the speed-button list 17, makes no adapter, and the
  // caller then drops the item.
  switch (list) {
    case 0:
      own("EDIT");
      return Make<TacEditWnd>(control, section, manager, link);
    case 1:
      own("BUTTON");
      return Make<TacBtnWnd>(control, section, manager, link);
    case 2:
      own("BUTTON");
      return Make<TacBitBtnWnd>(control, section, manager, link);
    case 3:
      own("CHECKBOX");
      return Make<TacCheckBoxWnd>(control, section, manager, link);
    case 4:
      own("COMBOBOX");
      return Make<TacComboBoxWnd>(control, section, manager, link);
    case 5:
      own("EDIT");
      return Make<TacGridWnd>(control, section, manager, link);
    case 6:
      own("GROUPBOX");
      return Make<TacGroupBoxWnd>(control, section, manager, link);
    case 7:
      own("EDIT");
      return Make<TacListViewWnd>(control, section, manager, link);
    case 8:
      // A panel's default section is not fixed: SectionForPanel chooses it from the panel.
      if (section.empty()) section = TacPanelWnd::SectionForPanel(dynamic_cast<vcl::TCustomPanel*>(control));
      return Make<TacPanelWnd>(control, section, manager, link);
    case 9:
      own("EDIT");
      return Make<TacTreeViewWnd>(control, section, manager, link);
    case 10:
      own("COMBOBOX");
      return MakeAdapter<TacWWComboBoxWnd>(true, control, section, manager, link);
    case 11:
      own("EDIT");
      return Make<TacGridEhWnd>(control, section, manager, link);
    case 12:
      own("EDIT");
      return Make<TacVirtualTreeViewWnd>(control, section, manager, link);
    case 13:
      own("PAGECONTROL");
      return Make<TacPageControlWnd>(control, section, manager, link);
    case 14:
      own("PAGECONTROL");
      return Make<TacTabControlWnd>(control, section, manager, link);
    case 15:
      own("TOOLBAR");
      return Make<TacToolBarVCLWnd>(control, section, manager, link);
    case 16:
      own("STATUSBAR");
      return Make<TacStatusBarWnd>(control, section, manager, link);
    default:
      return nullptr;
  }
}

// A windowed control whose class stands in this list gets no window adapter; the list is served by
// graphic items for non-windowed speed buttons.
constexpr int kSpeedButtonList = 17;

// A static text is the platform's static window, which no list names: it is drawn as the skin
// draws a dialog's static, on the parent's background in the skin's font colour, unless the
// application names a section for it.
bool IsStaticText(const vcl::TControl* control) { return control->Is<vcl::TStaticText>(); }

TacMainWnd* MakeStaticTextAdapter(vcl::TWinControl* control, std::string section, TsSkinManager* manager,
                                  TsCommonData* link) {
  if (section.empty()) section = "CHECKBOX";
  return Make<TacStaticWnd>(control, section, manager, link);
}

// Each item has a skin link of its own, marked as belonging to adapter items; it is tied to a
// manager only when that manager is not the default one.
std::unique_ptr<TsCommonData> NewItemLink(TsSkinManager* manager) {
  auto link = std::make_unique<TsCommonData>(nullptr, true);
  link->ControlCode = ccAdapterItems;
  if (manager && !manager->GetIsDefault()) link->SetSkinManager(manager);
  return link;
}

}  // namespace

// The labels shown in the skin's font colour and what they looked like before; a label freed
// meanwhile leaves the list through its free notification.
class TacLabelColours : public vcl::TComponent {
  // A component so that labels can tell it when they are freed, through FreeNotification.
  VCL_CLASS(TacLabelColours, vcl::TComponent)
  TacLabelColours() : vcl::TComponent(nullptr) {}
  ~TacLabelColours() override {
    for (auto& [label, saved] : saved_) label->RemoveFreeNotification(this);
  }

  // The look is saved only the first time: adapting a label again after a skin change keeps the
  // look it had before any skin, not the first skin's font colour.
  void Adapt(vcl::TCustomLabel* label, vcl::TColor colour) {
    if (!saved_.count(label)) {
      saved_[label] = Saved{label->Transparent(), label->Font()->Color()};
      label->FreeNotification(this);
    }
    label->SetTransparent(true);
    label->Font()->SetColor(colour);
  }
  // The map is moved out before the loop, so a notification raised while labels are restored
  // cannot change the map being walked. Labels already being destroyed are skipped.
  void RestoreAll() {
    auto saved = std::move(saved_);
    saved_.clear();
    for (auto& [label, look] : saved) {
      label->RemoveFreeNotification(this);
      if (label->ComponentState().Contains(vcl::csDestroying)) continue;
      label->SetTransparent(look.transparent);
      label->Font()->SetColor(look.colour);
    }
  }
  int Count() const { return int(saved_.size()); }

 protected:
  // On removal the freed label's entry is dropped, so RestoreAll never touches it.
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override {
    vcl::TComponent::Notification(component, operation);
    if (operation != vcl::opRemove) return;
    std::erase_if(saved_, [component](const auto& item) { return static_cast<vcl::TComponent*>(item.first) == component; });
  }

 private:
  struct Saved {
    bool transparent;
    vcl::TColor colour;
  };
  // Keyed by the label's address: one saved look per label.
  std::map<vcl::TCustomLabel*, Saved> saved_;
};

// Returns the lowest list index that names the class, so a class named in two lists takes the
// first. A null control or manager gives -1, and missing lists are skipped.
int ThirdPartyListOf(vcl::TControl* control, TsSkinManager* manager) {
  if (!control || !manager) return -1;
  const std::string name = control->ClassName();
  for (int i = 0; i < ThirdPartyCount; ++i) {
    const vcl::TStringList* list = manager->ThirdPartyLists[size_t(i)].get();
    if (!list) continue;
    // Exact and case-sensitive: a list names classes as they are spelt.
    for (int j = 0; j < list->Count(); ++j)
      if (list->Strings(j) == name) return i;
  }
  return -1;
}

// Passing null turns frame adapters off again.
void SetFrameAdapterMaker(TacFrameAdapterMaker maker) { FrameAdapterMaker = maker; }

// ---- Items ----

TacAdapterItem::TacAdapterItem(TacCtrlAdapter* adapter)
    : SkinData(NewItemLink(adapter ? adapter->Manager() : nullptr)), Adapter(adapter) {}

// When the window no longer exists, a null handle goes to RemoveAdapter, so the dead window is not
// used. The skin link, a member, is freed after this body.
TacAdapterItem::~TacAdapterItem() {
  if (WndAdapter) {
    HWND wnd = WndAdapter->Wnd && IsWindow(WndAdapter->Wnd) ? WndAdapter->Wnd : nullptr;
    RemoveAdapter(wnd, true, true, WndAdapter);
  }
}

// These checks leave the item without a window adapter, and the caller then drops it. The section
// passed on is the one AddNewItemWithSection set just before, possibly empty.
void TacAdapterItem::AttachToControl(vcl::TWinControl* control) {
  if (!control || control->Tag() == -98 || !control->HandleAllocated() || !control->Parent() ||
      AnswersSkinned(control))
    return;
  Control = control;
  SkinData->LinkedControl = control;
  SkinData->LinkedObject = control;
  TsSkinManager* manager = Adapter ? Adapter->Manager() : nullptr;
  const int list = ThirdPartyListOf(control, manager);
  if (list < 0 && IsStaticText(control)) {
    WndAdapter = MakeStaticTextAdapter(control, SkinData->SkinSection(), manager, SkinData.get());
    return;
  }
  // A control in no list, or in the speed-button list, gets nothing.
  if (list < 0 || list == kSpeedButtonList) return;
  WndAdapter = MakeListAdapter(list, control, SkinData->SkinSection(), manager, SkinData.get());
}

TacGraphItem::TacGraphItem(TacCtrlAdapter* adapter)
    : SkinData(NewItemLink(adapter ? adapter->Manager() : nullptr)), Adapter(adapter) {}

TacGraphItem::~TacGraphItem() { ButtonHandler.reset(); }

// Unlike a windowed item, this needs neither a window nor a parent. It invalidates the control so
// that it repaints through the new handler.
void TacGraphItem::AttachToControl(vcl::TControl* control) {
  if (!control || control->Tag() == -98) return;
  Control = control;
  SkinData->LinkedControl = control;
  SkinData->LinkedObject = control;
  ButtonHandler = std::make_unique<TacSpeedButtonHandler>(control, SkinData->SkinSection(),
                                                          Adapter ? Adapter->Manager() : nullptr, SkinData.get());
  control->Invalidate();
}

// ---- The adapter ----

TacCtrlAdapter::TacCtrlAdapter(TsSkinProvider* provider) : OwnerProvider(provider) {}

// The alive flag falls first, so an OnSkinItem call or an AddAllItems walk still on the stack sees
// the adapter gone. Stale items are dropped before the rest are freed.
TacCtrlAdapter::~TacCtrlAdapter() {
  life_.Fall();
  CleanUp();
  RemoveAllItems();
}

// May still be null when no default manager exists; callers check.
TsSkinManager* TacCtrlAdapter::Manager() const {
  TsSkinManager* manager = OwnerProvider && OwnerProvider->SkinData() ? OwnerProvider->SkinData()->GetSkinManager() : nullptr;
  return manager ? manager : DefaultManager;
}

// With no provider or no handler, the answer is true and the section is left as given. The handler
// may rewrite the section through the reference and clear canBeAdded; a true answer also needs
// both the adapter and the item to have survived the call.
bool TacCtrlAdapter::AskSkinItem(vcl::TComponent* item, std::string& section) {
  bool canBeAdded = true;
  if (!OwnerProvider) return canBeAdded;
  if (!OwnerProvider->OnSkinItem) return canBeAdded;
  // A handler that frees the control whose window is being made (or its parent, or the form)
  // would destroy objects whose creation is still on the stack, and the creation would go on
  // in freed memory: the question waits until no window is being made.
  if (vcl::ControlWindowBeingMade()) {
    AskAgainLater();
    return false;
  }
  // The handler may free the form, with its provider and this adapter, or the item.
  auto* control = dynamic_cast<vcl::TControl*>(item);
  const vcl::TAliveFlag itemAlive = control ? control->AliveFlag() : nullptr;
  const vcl::TLiving living =
      vcl::FireEventWatching(OwnerProvider->OnSkinItem, {AliveFlag(), itemAlive}, item, canBeAdded, section);
  return canBeAdded && living.All();
}

// Posts at most one request until a pass outside window creation clears passAskedFor_. A failed
// post leaves the flag false, so the next question tries again. A form without a window gets no
// request.
void TacCtrlAdapter::AskAgainLater() {
  if (passAskedFor_) return;
  vcl::TCustomForm* form = OwnerProvider ? OwnerProvider->Form() : nullptr;
  if (!form || !form->HandleAllocated()) return;
  passAskedFor_ = PostMessageA(form->WindowHandle(), SM_ALPHACMD, MAKEWPARAM(0, cmdControlLoaded), 0) != 0;
}

// Labels, frames and speed buttons are asked about here. Other listed windowed controls and static
// texts are accepted without asking, because AddNewItemWithSection asks before it makes their
// item.
bool TacCtrlAdapter::IsControlAdaptable(vcl::TControl* control) {
  if (!control || control->Tag() == -98) return false;
  auto* win = dynamic_cast<vcl::TWinControl*>(control);
  if (win && (!win->HandleAllocated() || AnswersSkinned(win))) return false;
  std::string section;
  if (!win) {
    if (control->Is<vcl::TCustomLabel>()) return AskSkinItem(control, section);
    if (control->Is<vcl::TSpeedButton>()) return ThirdPartyListOf(control, Manager()) >= 0 && AskSkinItem(control, section);
    return false;
  }
  if (win->Is<vcl::TCustomFrame>()) return AskSkinItem(win, section);
  return ThirdPartyListOf(win, Manager()) >= 0 || IsStaticText(win);
}

// An index out of range gives null.
TacAdapterItem* TacCtrlAdapter::GetItem(int index) const {
  return index >= 0 && index < int(AdapterItems.size()) ? AdapterItems[size_t(index)].get() : nullptr;
}

void TacCtrlAdapter::AdaptLabel(vcl::TCustomLabel* label) {
  TsSkinManager* manager = Manager();
  if (!manager) return;
  if (!labels_) labels_ = std::make_unique<TacLabelColours>();
  labels_->Adapt(label, manager->GetGlobalFontColor());
}

// Does nothing unless the manager's rules include srThirdParty, and nothing while another pass
// runs.
void TacCtrlAdapter::AddAllItems(vcl::TWinControl* control) {
  TsSkinManager* manager = Manager();
  if (!manager || !(manager->SkinningRules() & (1u << srThirdParty)) || AddingAllItems) return;
  // While a new skin is broadcast its data is complete but not yet marked active.
  if (!manager->Active() || manager->Sections.empty()) return;
  if (!control) control = OwnerProvider ? dynamic_cast<vcl::TWinControl*>(OwnerProvider->Form()) : nullptr;
  if (!control) return;
  // The application is asked about the controls (OnSkinItem), and may free one, the control
  // they are on, or the form with its provider and this adapter: the controls are walked from a
  // copy, each asked for before it is touched, and the walk ends once this adapter or the
  // control went.
  const std::shared_ptr<const bool> alive = AliveFlag();
  const std::shared_ptr<const bool> controlAlive = control->AliveFlag();
  TPassFlag pass(AddingAllItems);
  // Only a pass outside a window's creation answers the waiting request; inside one the flag stays
  // set, so AskAgainLater does not post a second time.
  if (!vcl::ControlWindowBeingMade()) passAskedFor_ = false;
  // Items whose windows were recreated or destroyed are dropped first, so the walk below can make
  // new ones for them.
  CleanUp();
  // Windows without a handle or a parent are not walked.
  auto recurse = [this](vcl::TWinControl* win) {
    if (!win->HandleAllocated() || !win->Parent()) return;
    // Lowered so that the nested call is not refused; the nested pass's own flag clears it when
    // that pass ends, hence it is raised again.
    AddingAllItems = false;
    AddAllItems(win);
    AddingAllItems = true;
  };
  using TLiveControls = std::vector<std::pair<vcl::TControl*, std::shared_ptr<const bool>>>;
  // Components that are not controls are left out of the copy.
  auto liveCopy = [](TLiveControls& copy, vcl::TControl* c) {
    if (c) copy.emplace_back(c, c->AliveFlag());
  };
  TLiveControls components, children;
  for (int i = 0; i < control->ComponentCount(); ++i)
    liveCopy(components, dynamic_cast<vcl::TControl*>(control->Components(i)));
  for (int i = 0; i < control->ControlCount(); ++i) liveCopy(children, control->Controls(i));
  // Owned components may sit on other parents. The alive flags are read again after
  // IsControlAdaptable, because it can run OnSkinItem, which may free the adapter, the control or
  // this child.
  for (const auto& [asControl, childAlive] : components) {
    if (!*childAlive) continue;
    auto* win = dynamic_cast<vcl::TWinControl*>(asControl);
    const bool adaptable = IsControlAdaptable(asControl);
    if (!*alive || !*controlAlive) return;
    if (!*childAlive) continue;
    if (adaptable) {
      if (win) {
        AddNewItemWithSection(win, "");
      } else if (auto* label = dynamic_cast<vcl::TCustomLabel*>(asControl)) {
        // The skinned label class and labels tagged kOwnLookTag keep their own colours.
        if (!ClassOrAncestorIs(label, "TsCustomLabel") && label->Tag() != kOwnLookTag) AdaptLabel(label);
      }
      if (!*alive || !*controlAlive) return;
      if (!*childAlive) continue;
    }
    // Scroll bars are watched whether or not they were adapted.
    if (auto* bar = dynamic_cast<vcl::TScrollBar*>(asControl)) scrollBarCarets_.Watch(bar);
    if (win) recurse(win);
    if (!*alive || !*controlAlive) return;
  }
  // A control that is both owned and a child is met twice: AddNewItemWithSection finds its item,
  // and TacLabelColours keeps the look saved first. Speed buttons become graphic items only in
  // this loop, and only TLabel labels are recoloured here.
  for (const auto& [child, childAlive] : children) {
    if (!*childAlive) continue;
    auto* win = dynamic_cast<vcl::TWinControl*>(child);
    const bool adaptable = IsControlAdaptable(child);
    if (!*alive || !*controlAlive) return;
    if (!*childAlive) continue;
    if (adaptable) {
      if (win)
        AddNewItemWithSection(win, "");
      else if (auto* label = dynamic_cast<vcl::TLabel*>(child))
        AdaptLabel(label);
      else if (child->Is<vcl::TSpeedButton>())
        AddGraphItem(child);
      if (!*alive || !*controlAlive) return;
      if (!*childAlive) continue;
    }
    if (auto* bar = dynamic_cast<vcl::TScrollBar*>(child)) scrollBarCarets_.Watch(bar);
    if (win) recurse(win);
    if (!*alive || !*controlAlive) return;
  }
}

void TacCtrlAdapter::AddNewItem(vcl::TWinControl* control) { AddNewItemWithSection(control, ""); }

// The handler's answer may change the section. A frame goes to the hook with GROUPBOX, whatever
// section the handler named.
void TacCtrlAdapter::AddNewItemWithSection(vcl::TWinControl* control, const std::string& sectionName) {
  if (!control || control->Tag() == -98 || !control->Parent() || AnswersSkinned(control)) return;
  if (control->ComponentState().Contains(vcl::csDestroying)) return;
  std::string section = sectionName;
  if (!AskSkinItem(control, section)) return;
  if (control->Is<vcl::TCustomFrame>()) {
    // The frame skins itself through its frame adapter; it needs no item.
    if (FrameAdapterMaker) FrameAdapterMaker(control, "GROUPBOX");
    return;
  }
  TacAdapterItem* item = nullptr;
  for (auto& existing : AdapterItems)
    if (existing->Control == control) {
      item = existing.get();
      break;
    }
  const bool isNew = item == nullptr;
  if (isNew) {
    AdapterItems.push_back(std::make_unique<TacAdapterItem>(this));
    item = AdapterItems.back().get();
    item->Control = control;
  }
  item->SkinData->SetSkinSection(section);
  // An existing item takes the new section but is attached again only when its adapter detached,
  // for example after its window was recreated.
  if (!isNew) {
    if (item->WndAdapter && item->WndAdapter->Detached) {
      HWND wnd = item->WndAdapter->Wnd && IsWindow(item->WndAdapter->Wnd) ? item->WndAdapter->Wnd : nullptr;
      RemoveAdapter(wnd, true, true, item->WndAdapter);
      if (control->Parent()) item->AttachToControl(control);
    }
    return;
  }
  if (control->Parent()) item->AttachToControl(control);
  // A new item that AttachToControl could not serve is removed again, by address.
  if (!item->WndAdapter) {
    for (size_t i = 0; i < AdapterItems.size(); ++i)
      if (AdapterItems[i].get() == item) {
        AdapterItems.erase(AdapterItems.begin() + std::ptrdiff_t(i));
        break;
      }
  }
}

// The section offered to the handler is not used afterwards: a flat button gets SPEEDBUTTON_SMALL,
// any other SPEEDBUTTON.
void TacCtrlAdapter::AddGraphItem(vcl::TControl* control) {
  if (!control || control->Tag() == -98 || !control->Parent() || AnswersSkinned(control)) return;
  if (control->ComponentState().Contains(vcl::csDestroying)) return;
  std::string offered = "SPEEDBUTTON";
  if (!AskSkinItem(control, offered)) return;
  TacGraphItem* item = nullptr;
  for (auto& existing : GraphicItems)
    if (existing->Control == control) {
      item = existing.get();
      break;
    }
  const bool isNew = item == nullptr;
  if (isNew) {
    GraphicItems.push_back(std::make_unique<TacGraphItem>(this));
    item = GraphicItems.back().get();
    item->Control = control;
  }
  auto* button = dynamic_cast<vcl::TSpeedButton*>(control);
  item->SkinData->SetSkinSection(button && button->Flat() ? "SPEEDBUTTON_SMALL" : "SPEEDBUTTON");
  if (!isNew) {
    // An existing item is given a new handler only when it has none or its handler lost the
    // control.
    if (!item->ButtonHandler || !item->ButtonHandler->Attached()) {
      item->ButtonHandler.reset();
      item->AttachToControl(control);
    }
    return;
  }
  item->AttachToControl(control);
  // A new item sits last in the list, so pop_back removes exactly it when no handler was made.
  if (!item->ButtonHandler) GraphicItems.pop_back();
}

// Moves the last item into the freed slot, so order is not kept: removing index 1 of four items
// moves item 3 to index 1. The item is freed on return, after the list is consistent again.
void TacCtrlAdapter::RemoveItem(int index) {
  if (index < 0 || index >= int(AdapterItems.size())) return;
  std::unique_ptr<TacAdapterItem> freed = std::move(AdapterItems[size_t(index)]);
  if (size_t(index) + 1 != AdapterItems.size()) AdapterItems[size_t(index)] = std::move(AdapterItems.back());
  AdapterItems.pop_back();
}

// Only attached items whose controls have a parent and a window get the message.
void TacCtrlAdapter::BroadcastToItems(const vcl::TMessage& message) {
  // A copy: an item's window may make the list change while it answers.
  std::vector<HWND> windows;
  for (auto& item : AdapterItems)
    if (item->WndAdapter && !item->WndAdapter->Detached && item->Control && item->Control->Parent() &&
        item->Control->HandleAllocated())
      windows.push_back(item->Control->WindowHandle());
  // An earlier item's answer may destroy a later window, hence IsWindow.
  for (HWND wnd : windows)
    if (IsWindow(wnd)) SendMessageA(wnd, message.Msg, message.WParam, message.LParam);
}

// Each item without an adapter, or with a detached one, is freed; graphic items likewise when
// their handler has gone.
void TacCtrlAdapter::CleanUp() {
  std::erase_if(AdapterItems, [](const auto& item) { return !item->WndAdapter || item->WndAdapter->Detached; });
  std::erase_if(GraphicItems,
                [](const auto& item) { return !item->ButtonHandler || !item->ButtonHandler->Attached(); });
}

// Labels get their looks back before the items are freed, and the items are freed from the back.
void TacCtrlAdapter::RemoveAllItems() {
  if (RemovingAllItems) return;
  TPassFlag pass(RemovingAllItems);
  if (labels_) labels_->RestoreAll();
  // Taken out first: a window that answers while its item goes finds no half-freed list.
  TacAdapterItems items = std::move(AdapterItems);
  AdapterItems.clear();
  while (!items.empty()) items.pop_back();
  TacGraphItems graphics = std::move(GraphicItems);
  GraphicItems.clear();
  while (!graphics.empty()) {
    std::unique_ptr<TacGraphItem>& item = graphics.back();
    // A control freed meanwhile took the handler's link with it: nothing of it is touched.
    const bool alive = item->ButtonHandler && item->ButtonHandler->Attached();
    vcl::TControl* control = item->Control;
    graphics.pop_back();
    if (alive && control && !control->ComponentState().Contains(vcl::csDestroying)) control->Invalidate();
  }
}

int TacCtrlAdapter::AdaptedLabelCount() const { return labels_ ? labels_->Count() : 0; }

}  // namespace skin
