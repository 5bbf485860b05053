/*
 * Builds the popup system menu of skinned windows in two kinds. TsSystemMenu copies captions, the
 * application's own commands and the close shortcut from the form's real system menu. It answers
 * the title-button queries from the form's border style, border icons and shown state, and relays
 * each click to the form as WM_SYSCOMMAND. MakeSkinItems fills the menu and UpdateItems sets each
 * item's visibility and enabled state; UpdateItems first rebuilds when no close item exists yet.
 * TacSystemMenu keeps a fixed item set whose states come from its Dialog adapter.
 */
#include "skin/forms/system_menu.h"

#include <string>
#include <vector>

#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_types.h"
#include "skin/forms/adapters/dialog_wnd.h"
#include "skin/forms/skin_provider.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"

namespace skin {

namespace {

// The text of a real system menu item before its tab, and the shortcut text after it.
void SplitMenuText(const std::string& text, std::string& caption, std::string& shortcut) {
  // With no tab, find gives npos, so the caption is the whole text and the shortcut is empty;
  // "Close\tAlt+F4" gives "Close" and "Alt+F4".
  size_t tab = text.find('\t');
  caption = text.substr(0, tab);
  shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// Empty when no item has that command or its text is empty; at most 255 characters are read, so
// the buffer stays terminated.
std::string MenuStringByCommand(HMENU menu, UINT command) {
  char buffer[256] = {};
  int length = GetMenuStringA(menu, command, buffer, 255, MF_BYCOMMAND);
  return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

}  // namespace

// With no form or no window handle yet, MakeSkinItems leaves the menu empty, and the first
// UpdateItems builds it.
TsSystemMenu::TsSystemMenu(TsSkinProvider* provider)
    : TsCustomSysMenu(provider), Provider(provider), Form(provider ? provider->Form() : nullptr) {
  SetName("SysMenu");
  MakeSkinItems();
}

TsSystemMenu::~TsSystemMenu() = default;

bool TsSystemMenu::IsMdiChild() const { return Form && Form->FormStyle() == vcl::fsMDIChild; }

// Only a single or sizeable border counts; with any other border the restore item is hidden, and
// minimise and maximise show only for an iconic window or an MDI child.
bool TsSystemMenu::BigStyle() const {
  return Form && (Form->BorderStyle() == vcl::bsSingle || Form->BorderStyle() == vcl::bsSizeable);
}

vcl::TWindowState TsSystemMenu::ShownState() const {
  if (!Form) return vcl::wsNormal;
  HWND wnd = Form->HandleAllocated() ? Form->WindowHandle() : nullptr;
  if (!wnd || !IsWindowVisible(wnd)) return Form->WindowState();
  return IsIconic(wnd) ? vcl::wsMinimized : IsZoomed(wnd) ? vcl::wsMaximized : vcl::wsNormal;
}

// Restore, Minimize, Maximize and Close all depend on this query, so with no provider, or when
// SysMenuRemoved is false, only Move and Size can show.
bool TsSystemMenu::VisibleClose() { return Provider && Provider->SysMenuRemoved(); }

bool TsSystemMenu::VisibleMax() {
  if (!VisibleClose()) return false;
  if ((Form->HandleAllocated() && IsIconic(Form->Handle())) || IsMdiChild()) return true;
  return BigStyle() && Form->BorderIcons().Contains(vcl::biMaximize);
}

bool TsSystemMenu::VisibleMin() {
  if (!VisibleClose()) return false;
  if ((Form->HandleAllocated() && IsIconic(Form->Handle())) || IsMdiChild()) return true;
  return BigStyle() && Form->BorderIcons().Contains(vcl::biMinimize);
}

// An MDI child follows its border icons alone, even while maximised; any other form is disabled
// while maximised or without a single or sizeable border.
bool TsSystemMenu::EnabledMax() {
  if (!Form) return false;
  if (IsMdiChild()) return Form->BorderIcons().Contains(vcl::biMaximize);
  if (ShownState() == vcl::wsMaximized || !BigStyle()) return false;
  return Form->BorderIcons().Contains(vcl::biMaximize);
}

bool TsSystemMenu::EnabledMin() {
  return Form && Form->BorderIcons().Contains(vcl::biMinimize) && ShownState() != vcl::wsMinimized;
}

// Example: a minimised form without biMaximize can still restore, a maximised one without it
// cannot, and a normal form never can.
bool TsSystemMenu::EnabledRestore() {
  if (!Form) return false;
  const vcl::TWindowState state = ShownState();
  return (Form->BorderIcons().Contains(vcl::biMaximize) && state != vcl::wsNormal) || state == vcl::wsMinimized;
}

// SendMessageA returns only after the form has handled the command, so an UpdateItems right after
// it sees the new window state.
void TsSystemMenu::SendCommand(UINT command) {
  if (Form && Form->HandleAllocated()) SendMessageA(Form->Handle(), WM_SYSCOMMAND, command, 0);
}

// Clears every item and pointer first, so a rebuild keeps nothing stale; with no handle or system
// menu it stops there, leaving ItemClose null so the next UpdateItems tries again. Captions fall
// back to the skin's text when the real menu has none, and each Tag holds the SC_ command.
void TsSystemMenu::MakeSkinItems() {
  Items()->Clear();
  ItemRestore = ItemMove = ItemSize = ItemMinimize = ItemMaximize = ItemClose = nullptr;
  ExtItemsCount = 0;
  if (!Form || !Form->HandleAllocated()) return;
  // FALSE reads the menu the window uses now, with any items the application added, without
  // reverting it to the default.
  HMENU real = GetSystemMenu(Form->Handle(), FALSE);
  if (!real) return;

  auto addItem = [this](const std::string& caption, const char* name, UINT command, vcl::TNotifyEvent click) {
    auto* item = new vcl::TMenuItem(this);
    item->SetCaption(caption);
    item->SetName(name);
    item->SetTag(int32_t(command));
    item->OnClick = std::move(click);
    Items()->Add(item);
    return item;
  };
  auto addLine = [this] {
    auto* line = new vcl::TMenuItem(this);
    line->SetCaption("-");
    Items()->Add(line);
  };
  auto caption = [real](UINT command, uint32_t textId) {
    std::string text, shortcut;
    SplitMenuText(MenuStringByCommand(real, command), text, shortcut);
    return text.empty() ? SkinText(textId) : text;
  };

  ItemRestore = addItem(caption(SC_RESTORE, stRestore), "acIR", SC_RESTORE, [this](vcl::TObject*) {
    SendCommand(SC_RESTORE);
    UpdateItems(false);
  });
  ItemMove = addItem(caption(SC_MOVE, stMove), "acIM", SC_MOVE, [this](vcl::TObject*) { SendCommand(SC_MOVE); });
  ItemSize = addItem(caption(SC_SIZE, stSize), "acIS", SC_SIZE, [this](vcl::TObject*) { SendCommand(SC_SIZE); });
  // The application's main form minimises the whole application, then refreshes the states; any
  // other form gets SC_MINIMIZE.
  ItemMinimize = addItem(caption(SC_MINIMIZE, stMinimize), "acIN", SC_MINIMIZE, [this](vcl::TObject*) {
    if (vcl::Application && vcl::Application->MainForm() == Form) {
      vcl::Application->Minimize();
      UpdateItems(false);
    } else {
      SendCommand(SC_MINIMIZE);
    }
  });
  ItemMaximize = addItem(caption(SC_MAXIMIZE, stMaximize), "acIX", SC_MAXIMIZE, [this](vcl::TObject*) {
    SendCommand(SC_MAXIMIZE);
    UpdateItems(false);
  });
  addLine();

  // The application's own items of the real menu, between Maximize and Close.
  int count = GetMenuItemCount(real);
  // Standard system commands have IDs of 0xF000 and above and are made above; submenus give -1 and
  // separators have no text, so only the application's own commands are copied.
  for (int i = 0; i < count; ++i) {
    UINT id = GetMenuItemID(real, i);
    if (id == UINT(-1) || id >= 0xF000) continue;
    char buffer[256] = {};
    int length = GetMenuStringA(real, UINT(i), buffer, 255, MF_BYPOSITION);
    if (length <= 0) continue;
    std::string text, shortcut;
    SplitMenuText(std::string(buffer, size_t(length)), text, shortcut);
    if (text.empty()) continue;
    auto* item = new vcl::TMenuItem(this);
    item->SetCaption(text);
    item->SetTag(int32_t(id));
    if (!shortcut.empty()) item->SetShortCut(vcl::TextToShortCut(shortcut));
    // The handler posts the command, so the click returns without waiting for the form to handle
    // it.
    vcl::TCustomForm* form = Form;
    item->OnClick = [form, id](vcl::TObject*) {
      if (form->HandleAllocated()) PostMessageA(form->Handle(), WM_SYSCOMMAND, id, 0);
    };
    Items()->Add(item);
    ++ExtItemsCount;
  }
  // Without copied items no second divider follows the first.
  if (ExtItemsCount > 0) addLine();

  std::string closeText, closeShortcut;
  SplitMenuText(MenuStringByCommand(real, SC_CLOSE), closeText, closeShortcut);
  ItemClose = addItem(closeText.empty() ? SkinText(stClose) : closeText, "acIC", SC_CLOSE,
                      [this](vcl::TObject*) { SendCommand(SC_CLOSE); });
  if (!closeShortcut.empty()) ItemClose->SetShortCut(vcl::TextToShortCut(closeShortcut));
}

// Items are checked for null because a build without a handle leaves them unset. Size shows for
// MDI children and single, sizeable or sizeable tool-window borders, but is disabled for a fixed
// single border or an iconic window; Move is disabled while maximised.
void TsSystemMenu::UpdateItems(bool rebuild) {
  if (rebuild || !ItemClose) MakeSkinItems();
  if (!Form) return;
  bool iconic = Form->HandleAllocated() && IsIconic(Form->Handle());
  vcl::TFormBorderStyle style = Form->BorderStyle();
  if (ItemRestore) {
    ItemRestore->SetVisible(VisibleClose() && (IsMdiChild() || BigStyle()));
    ItemRestore->SetEnabled(EnabledRestore());
  }
  if (ItemMove) {
    ItemMove->SetVisible(true);
    ItemMove->SetEnabled(ShownState() != vcl::wsMaximized);
  }
  if (ItemSize) {
    ItemSize->SetVisible(IsMdiChild() || style == vcl::bsSingle || style == vcl::bsSizeable ||
                         style == vcl::bsSizeToolWin);
    ItemSize->SetEnabled(style != vcl::bsSingle && !iconic);
  }
  if (ItemMinimize) {
    ItemMinimize->SetVisible(VisibleMin());
    ItemMinimize->SetEnabled(EnabledMin());
  }
  if (ItemMaximize) {
    ItemMaximize->SetVisible(VisibleMax());
    ItemMaximize->SetEnabled(EnabledMax());
  }
  if (ItemClose) {
    ItemClose->SetVisible(VisibleClose());
    ItemClose->SetEnabled(true);
  }
}

namespace {

// The caption of a skin's menu item: its own name, with an ampersand of the name doubled so
// that the menu shows it rather than taking it for an accelerator mark.
std::u16string CaptionOfSkinName(const std::u16string& name) {
  // Example: "R&B" becomes "R&&B", which the menu shows as "R&B" with no underlined letter.
  std::u16string caption;
  for (char16_t c : name) {
    if (c == u'&') caption += u'&';
    caption += c;
  }
  return caption;
}

// A skin name from the caption of its menu item: no accelerator marks (a doubled one is the
// name's own), and nothing after the marker of a stored skin.
std::u16string SkinNameFromCaption(const std::u16string& caption) {
  // An ampersand followed by a character is dropped and that character kept, so "R&&B" gives "R&B"
  // and "&Ocean" gives "Ocean"; a final lone ampersand stays. Text after "(internal)" is cut while
  // the marker stays.
  std::u16string name;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    name += caption[i];
  }
  static const std::u16string marker = u"(internal)";
  size_t at = name.find(marker);
  if (at != std::u16string::npos) name.resize(at + marker.size());
  return name;
}

}  // namespace

// Only a "SkinSelectItem" at index 0 and the divider right after it are taken, the places
// MakeSkinSelectItems inserts them.
void TsSystemMenu::RemoveSkinSelectItems() {
  vcl::TMenuItem* root = Items();
  if (root->Count() == 0 || root->Items(0)->Name() != "SkinSelectItem") return;
  root->Delete(0);
  if (root->Count() > 0 && root->Items(0)->IsLine()) root->Delete(0);
}

void TsSystemMenu::MakeSkinSelectItems() {
  RemoveSkinSelectItems();
  TsSkinManager* manager = Provider && Provider->SkinData() ? Provider->SkinData()->GetSkinManager() : nullptr;
  if (!manager) return;
  // The skins by their own names: through the code page a name in another script would come as
  // the platform's short name, alike for several skins.
  std::vector<std::u16string> names;
  manager->ListSkinNames(names, 2);
  if (names.empty()) return;
  const std::u16string current = manager->WideSkinName();
  auto* skins = new vcl::TMenuItem(this);
  skins->SetCaption(SkinText(stAvailableSkins));
  skins->SetName("SkinSelectItem");
  for (size_t i = 0; i < names.size(); ++i) {
    auto* item = new vcl::TMenuItem(this);
    item->SetWideCaption(CaptionOfSkinName(names[i]));
    item->SetName("SkinSelectItem" + std::to_string(i));
    item->SetRadioItem(true);
    item->SetChecked(names[i] == current);
    // A new column every twenty skins keeps a long list on the screen.
    if (i > 0 && i % 20 == 0) item->SetBreak(vcl::mbBreak);
    // The name is read back from the clicked caption, so CaptionOfSkinName and SkinNameFromCaption
    // must undo each other for every name.
    item->OnClick = [manager](vcl::TObject* sender) {
      manager->ChooseSkin(SkinNameFromCaption(static_cast<vcl::TMenuItem*>(sender)->WideCaption()));
    };
    skins->Add(item);
  }
  Items()->Insert(0, skins);
  auto* line = new vcl::TMenuItem(this);
  line->SetCaption("-");
  Items()->Insert(1, line);
}

VCL_PUBLISHED(TsSystemMenu, p) { (void)p; }

// ---- TacSystemMenu ----

TacSystemMenu::TacSystemMenu(vcl::TComponent* owner) : TsCustomSysMenu(owner) {
  // Captions come only from the skin's text, and the update flag makes Restore and Maximize
  // refresh the states after their command.
  auto addItem = [this](uint32_t textId, const char* name, UINT command, bool update) {
    auto* item = new vcl::TMenuItem(this);
    // The constructor makes the fixed items again on reading: form data never writes them.
    item->SetSubComponent(true);
    item->SetCaption(SkinText(textId));
    item->SetName(name);
    item->SetTag(int32_t(command));
    item->OnClick = [this, command, update](vcl::TObject*) {
      SendCommand(command);
      if (update) UpdateItems();
    };
    Items()->Add(item);
    return item;
  };
  ItemRestore = addItem(stRestore, "miRestore", SC_RESTORE, true);
  ItemMove = addItem(stMove, "miMove", SC_MOVE, false);
  ItemSize = addItem(stSize, "miSize", SC_SIZE, false);
  ItemMinimize = addItem(stMinimize, "miMinimize", SC_MINIMIZE, false);
  ItemMaximize = addItem(stMaximize, "miMaximize", SC_MAXIMIZE, true);
  auto* line = new vcl::TMenuItem(this);
  line->SetSubComponent(true);
  line->SetCaption("-");
  Items()->Add(line);
  ItemClose = addItem(stClose, "miClose", SC_CLOSE, false);
  ItemClose->SetShortCut(vcl::scAlt | VK_F4);
}

TacSystemMenu::~TacSystemMenu() = default;

bool TacSystemMenu::VisibleClose() { return Dialog && Dialog->HasSysMenu(); }

void TacSystemMenu::SendCommand(UINT command) {
  if (Dialog && IsWindow(Dialog->Wnd)) SendMessageA(Dialog->Wnd, WM_SYSCOMMAND, command, 0);
}

// The constructor always makes all six items, so none is null-checked. Size shows for an unread or
// sizeable frame but is enabled only once the frame kind is known and the window is not iconic.
void TacSystemMenu::UpdateItems() {
  if (!Dialog) return;
  const HWND wnd = Dialog->Wnd;
  const bool iconic = IsWindow(wnd) && IsIconic(wnd);
  ItemRestore->SetVisible(Dialog->RestoreVisible());
  ItemRestore->SetEnabled(Dialog->RestoreEnabled());
  ItemMove->SetVisible(true);
  ItemMove->SetEnabled(!(IsWindow(wnd) && IsZoomed(wnd)));
  ItemSize->SetVisible(Dialog->FrameKind == kFrameUnread || Dialog->FrameKind == kFrameSizeable);
  ItemSize->SetEnabled(Dialog->FrameKind != kFrameUnread && !iconic);
  ItemMinimize->SetVisible(Dialog->HasMinBox());
  ItemMinimize->SetEnabled(Dialog->MinEnabled());
  ItemMaximize->SetVisible(Dialog->HasMaxBox());
  ItemMaximize->SetEnabled(Dialog->MaxEnabled());
  ItemClose->SetVisible(Dialog->HasSysMenu());
  ItemClose->SetEnabled(true);
}

VCL_PUBLISHED(TacSystemMenu, p) { (void)p; }

}  // namespace skin
