/*
 * Mirrors a tree of TMenuItem objects into platform menu handles and routes the platform's menu
 * messages back to those items. Each item reserves a command number in a shared map when it is
 * constructed and registers in a live set. When a property setter changes an item, it calls
 * MenuChanged, which rebuilds the parent's handle and tells the owning TMenu. A TMainMenu then
 * redraws its form's bar and rebuilds any bar it is merged into. Command, submenu-opening and
 * owner-draw messages reach items through the hooks installed below, or, for popups, through a
 * hidden owner window, and then go through FindItem. Owner-draw item data carries the item
 * pointer, which is checked against the live set before use.
 */
#include "vcl/controls/menus.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>

#include "vcl/controls/forms.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/utilwindow.h"
#include "vcl/graphics/desktop_fonts.h"

namespace vcl {

namespace {

// ---- Commands and live items -----------------------------------------------------------------

// Command numbers stay below the system commands (0xF000 and up); 0 means "nothing chosen".
constexpr UINT kFirstCommand = 1;
// With commands starting at 1, at most 0xEFFF items can hold a command at the same time.
constexpr UINT kLastCommand = 0xEFFF;

// Maps each command number in use to its item. The map is ordered so that AllocateCommand can find
// the lowest free number by walking its keys. A function-local static exists from its first use,
// whatever the order of static initialisation.
std::map<UINT, TMenuItem*>& Commands() {
  static std::map<UINT, TMenuItem*> commands;
  return commands;
}

// Every TMenuItem that has been constructed and not yet destroyed. Owner-draw code checks a
// pointer taken from menu item data against this set before it touches the pointer.
std::unordered_set<const TMenuItem*>& LiveItems() {
  static std::unordered_set<const TMenuItem*> items;
  return items;
}

// Hands out the lowest unused number. Keys {1,2,4}: command goes 1, then 2, then key 4 differs
// from 3, so the result is 3. Keys {1,2,3}: the loop runs out and the result is 4.
UINT AllocateCommand(TMenuItem* item) {
  auto& commands = Commands();
  UINT command = kFirstCommand;
  for (const auto& [used, owner] : commands) {
    if (used != command) break;
    ++command;
  }
  // Only reached when every number from 1 to 0xEFFF is taken.
  if (command > kLastCommand) throw EMenuError("Too many menu items");
  commands[command] = item;
  return command;
}

// Drops each '&' that has a character after it and keeps that character, so "&&" becomes a single
// '&'. A trailing '&' stays. Trace for "A&&B": the '&' at index 1 skips to index 2, which appends
// '&', then 'B' follows, giving "A&B".
template <typename TText>
TText StripHotkey(const TText& text) {
  TText result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    result += text[i];
  }
  return result;
}

// The width of wide text in the canvas's font.
int WideTextWidth(TCanvas* canvas, const std::u16string& text) {
  // The canvas font is selected into the DC only for the measurement, and the previous font is put
  // back so the DC is left as it was found.
  HDC dc = canvas->Handle();
  HGDIOBJ oldFont = SelectObject(dc, canvas->Font()->Handle());
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &size);
  SelectObject(dc, oldFont);
  return size.cx;
}

// ---- Shortcut key names ----------------------------------------------------------------------

struct TKeyName {
  WORD key;
  const char* name;
};
// KeyName checks these names before any of its other rules.
constexpr TKeyName kKeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},   {VK_ESCAPE, "Esc"},  {VK_RETURN, "Enter"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},    {VK_HOME, "Home"},    {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"}, {VK_INSERT, "Ins"},   {VK_DELETE, "Del"},
};

// Picks a name in this order: the table, then letters and top-row digits as themselves (their key
// codes equal their characters), then numpad digits as plain digits, then F1–F24 by number, then
// the keyboard layout's own name. It returns an empty string when none of these applies. A numpad
// key and the top-row key with the same digit get the same name.
std::string KeyName(WORD key) {
  for (const TKeyName& entry : kKeyNames)
    if (entry.key == key) return entry.name;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return std::string(1, static_cast<char>('0' + key - VK_NUMPAD0));
  if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
  // Other keys by the keyboard's own names.
  UINT scanCode = MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
  // GetKeyNameTextA expects the scan code in bits 16 to 23 of its first argument, hence the shift
  // by 16.
  char name[64] = {};
  if (scanCode != 0 && GetKeyNameTextA(static_cast<LONG>(scanCode << 16), name, sizeof(name)) > 0) return name;
  return {};
}

// ---- The window that owns popup menus while they are shown -----------------------------------

TPopupMenu* trackingMenu = nullptr;

// Handles the messages of the hidden popup owner window. Owner-draw requests are answered only for
// items of ours. Everything else, including draw and measure requests for foreign items, goes to
// DefWindowProcA.
void PopupListMessage(HWND window, TMessage& message) {
  switch (message.Msg) {
    case WM_DRAWITEM:
      if (reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam)->CtlType == ODT_MENU &&
          DrawMenuItem(*reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam))) {
        message.Result = TRUE;
        return;
      }
      break;
    case WM_MEASUREITEM:
      if (reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam)->CtlType == ODT_MENU &&
          MeasureMenuItem(window, *reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam))) {
        message.Result = TRUE;
        return;
      }
      break;
    case WM_INITMENUPOPUP:
      // trackingMenu is set only while Popup is inside TrackPopupMenu. Here the opening submenu is
      // dispatched as a click on its item, so that item's OnClick runs before the submenu shows.
      if (trackingMenu) trackingMenu->DispatchPopup(reinterpret_cast<HMENU>(message.WParam));
      message.Result = 0;
      return;
    default:
      break;
  }
  message.Result = DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
}

// The owner of popup menus while they are shown: it gets their drawing and opening messages.
HWND PopupListWindow() {
  // The window is created again if it was never made or has been destroyed. The lambda reads the
  // static when each message arrives, not when the lambda is created.
  static HWND window = nullptr;
  if (window == nullptr || !IsWindow(window))
    window = AllocateHWnd([](TMessage& message) { PopupListMessage(window, message); });
  return window;
}

// ---- The plug-ins that controls and forms call -----------------------------------------------

bool ShowControlPopup(TPopupMenu* menu, TControl* sender, const TPoint& screenPos) {
  // A false result tells the hook's caller that no popup was shown.
  if (menu == nullptr || !menu->AutoPopup()) return false;
  menu->SetPopupComponent(sender);
  menu->Popup(screenPos.x, screenPos.y);
  return true;
}

HMENU MainMenuHandle(TMainMenu* menu) { return menu ? menu->Handle() : nullptr; }

// Returns whether the form's menu took the message. Only WM_COMMAND messages with no control
// handle and a zero notification code are treated as menu commands. FindItem also searches a menu
// merged into the form's menu.
bool FormMenuMessage(TCustomForm* form, TMessage& message) {
  switch (message.Msg) {
    case WM_COMMAND:
      if (message.LParam == 0 && HIWORD(message.WParam) == 0 && form->Menu())
        return form->Menu()->DispatchCommand(LOWORD(message.WParam));
      return false;
    case WM_INITMENUPOPUP:
      if (form->Menu() && form->Menu()->DispatchPopup(reinterpret_cast<HMENU>(message.WParam))) {
        message.Result = 0;
        return true;
      }
      return false;
    case WM_DRAWITEM: {
      auto* drawItem = reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam);
      if (drawItem->CtlType != ODT_MENU || !DrawMenuItem(*drawItem)) return false;
      message.Result = TRUE;
      return true;
    }
    case WM_MEASUREITEM: {
      auto* measureItem = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam);
      // Measuring uses a DC of the form's own window.
      if (measureItem->CtlType != ODT_MENU || !MeasureMenuItem(form->Handle(), *measureItem)) return false;
      message.Result = TRUE;
      return true;
    }
    default:
      return false;
  }
}

// The application data of a platform menu's item: the TMenuItem of ours, 0 for a foreign one.
ULONG_PTR MenuItemDataAt(HMENU menu, int position) {
  // Only the item data is asked for. The result is 0 when there is no item at that position.
  // InsertInto stores the item's pointer here, so a nonzero value marks an entry of ours.
  MENUITEMINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_DATA;
  return GetMenuItemInfoA(menu, UINT(position), TRUE, &info) ? info.dwItemData : 0;
}

// Installed when the program starts, before any form can ask.
const bool menuHooksInstalled = [] {
  MenuHooks.PopupMenu = ShowControlPopup;
  MenuHooks.MenuHandle = MainMenuHandle;
  MenuHooks.FormMessage = FormMenuMessage;
  return true;
}();

// The font of menus as the desktop sets it.
void SetMenuFont(TCanvas* canvas, bool bold) {
  // If the desktop metrics cannot be read, the canvas keeps whatever font it had. Default items
  // are measured and drawn in bold.
  NONCLIENTMETRICSA metrics;
  if (DesktopNonClientMetrics(metrics)) {
    if (bold) metrics.lfMenuFont.lfWeight = FW_BOLD;
    canvas->Font()->SetHandle(CreateFontIndirectA(&metrics.lfMenuFont));
  }
}

}  // namespace

// ---- Shortcuts -------------------------------------------------------------------------------

TShortCut ShortCut(WORD key, TShiftState shift) {
  // The key must fit in the low byte. A key with a nonzero high byte gives 0, which callers treat
  // as no shortcut. Each held modifier adds its flag above the key byte.
  if (HIBYTE(key) != 0) return 0;
  TShortCut result = key;
  if (shift.Contains(ssShift)) result |= scShift;
  if (shift.Contains(ssCtrl)) result |= scCtrl;
  if (shift.Contains(ssAlt)) result |= scAlt;
  return result;
}

void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift) {
  // Reverses ShortCut: the low byte is the key and each flag becomes a shift-state member.
  key = shortCut & 0xFF;
  shift = TShiftState{};
  if (shortCut & scShift) shift.Include(ssShift);
  if (shortCut & scCtrl) shift.Include(ssCtrl);
  if (shortCut & scAlt) shift.Include(ssAlt);
}

// Returns an empty string when the key has no name, even if modifiers are set. Modifiers are
// always written in the order Shift, Ctrl, Alt; for example, Ctrl plus the S key gives "Ctrl+S".
std::string ShortCutToText(TShortCut shortCut) {
  std::string name = KeyName(shortCut & 0xFF);
  if (name.empty()) return {};
  std::string prefix;
  if (shortCut & scShift) prefix += "Shift+";
  if (shortCut & scCtrl) prefix += "Ctrl+";
  if (shortCut & scAlt) prefix += "Alt+";
  return prefix + name;
}

// Strips the modifier prefixes in any order and repeats the passes until none matches. It then
// finds the key by scanning key codes for the one whose KeyName matches the rest. Trace for
// "Ctrl+Shift+S": the first pass strips "Ctrl+" (start 5), the second strips "Shift+" (start 11),
// and the rest "S" matches key 'S'.
TShortCut TextToShortCut(const std::string& text) {
  TShortCut modifiers = 0;
  std::size_t start = 0;
  struct TPrefix {
    const char* text;
    TShortCut flag;
  } const prefixes[] = {{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}};
  for (bool found = true; found;) {
    found = false;
    for (const TPrefix& prefix : prefixes) {
      std::size_t length = std::strlen(prefix.text);
      // A prefix is stripped only when at least one character follows it. So "Ctrl+" on its own is
      // kept whole and looked up as a key name.
      if (text.size() - start > length && CompareText(text.substr(start, length), prefix.text) == 0) {
        modifiers |= prefix.flag;
        start += length;
        found = true;
      }
    }
  }
  std::string keyText = text.substr(start);
  if (keyText.empty()) return 0;
  // The first code from 0x08 up whose name matches wins. Text "0" therefore maps to the top-row
  // key, not the numpad key that shares the name.
  for (WORD key = 0x08; key <= 0xFF; ++key)
    if (CompareText(keyText, KeyName(key)) == 0) return static_cast<TShortCut>(key | modifiers);
  return 0;
}

// ---- TMenuItem -------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {
  // Every item, the hidden root of a TMenu included, holds a command number for as long as it
  // lives.
  command_ = AllocateCommand(this);
  LiveItems().insert(this);
}

// Each child's destructor calls Remove on this item, which shrinks items_, so the loop ends. The
// command number and the live-set entry are released last, after the handle is gone.
TMenuItem::~TMenuItem() {
  while (!items_.empty()) delete items_.back();
  if (parent_) parent_->Remove(this);
  DestroyHandle();
  Commands().erase(command_);
  LiveItems().erase(this);
}

TMenuItem* TMenuItem::Items(int index) const {
  // Out-of-range indices throw rather than return null.
  if (index < 0 || index >= Count()) throw EMenuError("Menu index out of range");
  return items_[static_cast<std::size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

// A null item is ignored. An index equal to Count appends. An item that already has a parent
// throws, so an item sits under at most one parent.
void TMenuItem::Insert(int index, TMenuItem* item) {
  if (item == nullptr) return;
  if (item->parent_ != nullptr) throw EMenuError("Menu inserted twice");
  if (index < 0 || index > Count()) throw EMenuError("Menu index out of range");
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  // A new first item turns a plain item into one that opens a submenu.
  if (Count() == 1 && parent_) parent_->RebuildHandle();
  RebuildHandle();
  if (TMenu* menu = GetParentMenu()) menu->MenuChanged(this, true);
}

// Takes the item out without destroying it. An item that is not a child throws.
void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) throw EMenuError("Sub-menu is not in menu");
  items_.erase(it);
  item->parent_ = nullptr;
  RebuildHandle();
  // With its last child gone, this item's entry in the parent must lose its submenu.
  if (items_.empty() && parent_) parent_->RebuildHandle();
  if (TMenu* menu = GetParentMenu()) menu->MenuChanged(this, true);
}

// The item's destructor detaches it from this parent.
void TMenuItem::Delete(int index) { delete Items(index); }

// Deleting the back item makes its destructor remove it from items_, so each pass shrinks the
// list.
void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Searches only direct children and returns the first whose caption matches once '&' markers are
// stripped from both sides, compared with CompareText.
TMenuItem* TMenuItem::Find(const std::string& caption) const {
  std::string wanted = StripHotkey(caption);
  for (TMenuItem* item : items_)
    if (CompareText(StripHotkey(item->caption_), wanted) == 0) return item;
  return nullptr;
}

// Does nothing for an item without a parent. The target is clamped into range: with 3 siblings, 7
// becomes 2 and -1 becomes 0.
void TMenuItem::SetMenuIndex(int value) {
  if (parent_ == nullptr) return;
  TMenuItem* parent = parent_;
  int current = MenuIndex();
  value = std::clamp(value, 0, parent->Count() - 1);
  if (value == current) return;
  parent->items_.erase(parent->items_.begin() + current);
  parent->items_.insert(parent->items_.begin() + value, this);
  MenuChanged(true);
}

// Only the root item of a TMenu has menu_ set, so the walk to the top finds the owning menu, or
// null for a detached tree.
TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->parent_) item = item->parent_;
  return item->menu_;
}

// Created on first use. The root of a menu gets its handle from the menu and any other item gets a
// popup menu. The new handle is filled at once, and each child with children creates its own
// submenu on the way.
HMENU TMenuItem::Handle() {
  if (handle_ == nullptr) {
    handle_ = (menu_ && parent_ == nullptr) ? menu_->CreateRootMenu() : CreatePopupMenu();
    if (handle_ == nullptr) throw EMenuError("Could not create a menu");
    RebuildHandle();
  }
  return handle_;
}

// Destroying a menu would also destroy the submenus attached to it. Those belong to the child
// items, which destroy their own handles.
void TMenuItem::DestroyHandle() {
  if (handle_ == nullptr) return;
  // Taking the items out first keeps the submenus, which their own items destroy.
  while (GetMenuItemCount(handle_) > 0) RemoveMenu(handle_, 0, MF_BYPOSITION);
  DestroyMenu(handle_);
  handle_ = nullptr;
}

// Does nothing until a handle exists; Handle fills a new handle itself.
void TMenuItem::RebuildHandle() {
  if (handle_ == nullptr) return;
  if (menu_ && parent_ == nullptr) {
    // Items put into a menu bar by someone else stay (an MDI client puts a maximised child's
    // system menu first and its buttons last): only this menu's items are taken out, and its
    // items go in after a leading foreign submenu.
    for (int i = GetMenuItemCount(handle_) - 1; i >= 0; --i)
      if (MenuItemDataAt(handle_, i) != 0) RemoveMenu(handle_, UINT(i), MF_BYPOSITION);
    // For a bar that is empty or starts with an item of ours, insertion starts at 0. For a bar
    // whose first entry is a foreign submenu, it starts at 1.
    UINT position = GetMenuItemCount(handle_) > 0 && GetSubMenu(handle_, 0) && MenuItemDataAt(handle_, 0) == 0 ? 1 : 0;
    // For a TMainMenu, ShownItems includes the items of a menu merged into it.
    for (TMenuItem* item : menu_->ShownItems()) item->InsertInto(handle_, position++);
    return;
  }
  while (GetMenuItemCount(handle_) > 0) RemoveMenu(handle_, 0, MF_BYPOSITION);
  // Hidden children get no entry at all. Each visible child is appended at the current end,
  // keeping the children's order.
  for (TMenuItem* item : items_)
    if (item->visible_) item->InsertInto(handle_, UINT(GetMenuItemCount(handle_)));
}

// The shortcut follows a tab, which the platform's menu drawing uses to line the shortcuts up in a
// column on the right.
std::u16string TMenuItem::MenuText() const {
  std::u16string text = wideCaption_;
  // Items on a menu bar show no shortcut.
  bool onBar = parent_ && parent_->parent_ == nullptr && dynamic_cast<TMainMenu*>(parent_->menu_);
  if (shortCut_ != 0 && !onBar) text += u"\t" + AnsiToUtf16(ShortCutToText(shortCut_));
  return text;
}

// The platform's menu gets the wide caption: through the code page a letter it lacks would show
// as a look-alike or "?".
void TMenuItem::InsertInto(HMENU menu, UINT position) {
  // The text has to stay alive until InsertMenuItemW returns, because dwTypeData points into it.
  std::u16string text = MenuText();
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
  if (IsLine()) {
    info.fType = MFT_SEPARATOR;
  } else {
    info.fMask |= MIIM_STRING;
    info.fType = MFT_STRING;
    info.dwTypeData = reinterpret_cast<LPWSTR>(text.data());
    info.cch = static_cast<UINT>(text.size());
  }
  if (radioItem_) info.fType |= MFT_RADIOCHECK;
  if (break_ == mbBreak) info.fType |= MFT_MENUBREAK;
  if (break_ == mbBarBreak) info.fType |= MFT_MENUBARBREAK;
  if (IsOwnerDraw()) info.fType |= MFT_OWNERDRAW;
  if (checked_) info.fState |= MFS_CHECKED;
  // A disabled item gets both the disabled and the grayed state.
  if (!enabled_) info.fState |= MFS_DISABLED | MFS_GRAYED;
  if (default_) info.fState |= MFS_DEFAULT;
  // The item's command comes back in WM_COMMAND, or from TrackPopupMenu, and DispatchCommand looks
  // it up.
  info.wID = command_;
  // Handle creates and fills this item's submenu on first use, so adding an entry builds the whole
  // branch beneath it.
  info.hSubMenu = items_.empty() ? nullptr : Handle();
  // This pointer is how MenuItemDataAt tells our entries apart and how the owner-draw code finds
  // the item.
  info.dwItemData = reinterpret_cast<ULONG_PTR>(this);
  InsertMenuItemW(menu, position, TRUE, &info);
}

// The entry showing this item lives in the parent's handle, so the parent is rebuilt rather than
// this item's own submenu.
void TMenuItem::MenuChanged(bool rebuild) {
  if (parent_ && rebuild) parent_->RebuildHandle();
  if (TMenu* menu = GetParentMenu()) menu->MenuChanged(this, rebuild);
}

// Keeps both forms. The wide caption is the one the platform menu and the drawing code show.
void TMenuItem::SetCaption(const std::string& value) {
  std::u16string wide = AnsiToUtf16(value);
  if (caption_ == value && wideCaption_ == wide) return;
  caption_ = value;
  wideCaption_ = std::move(wide);
  MenuChanged(true);
}

// The narrow caption is derived from the wide one, so a character the code page lacks is lost only
// in caption_.
void TMenuItem::SetWideCaption(const std::u16string& value) {
  if (wideCaption_ == value) return;
  wideCaption_ = value;
  caption_ = Utf16ToAnsi(value);
  MenuChanged(true);
}

// Only direct siblings are touched: checked radio items with the same group index. Each one it
// unchecks rebuilds the parent's entries.
void TMenuItem::TurnSiblingsOff() {
  if (parent_ == nullptr) return;
  for (TMenuItem* item : parent_->items_)
    if (item != this && item->radioItem_ && item->groupIndex_ == groupIndex_ && item->checked_) {
      item->checked_ = false;
      item->MenuChanged(true);
    }
}

void TMenuItem::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  // Unchecking a radio item leaves its siblings alone, so a group can end up with nothing checked.
  if (value && radioItem_) TurnSiblingsOff();
  MenuChanged(true);
}

void TMenuItem::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  MenuChanged(true);
}

void TMenuItem::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  MenuChanged(true);
}

// Clears the flag on every sibling, this item included, before setting it here.
void TMenuItem::SetDefault(bool value) {
  if (default_ == value) return;
  // One default item per submenu.
  if (value && parent_)
    for (TMenuItem* item : parent_->items_) item->default_ = false;
  default_ = value;
  MenuChanged(true);
}

void TMenuItem::SetRadioItem(bool value) {
  if (radioItem_ == value) return;
  radioItem_ = value;
  // An item that becomes a radio item while checked takes over its group.
  if (checked_ && radioItem_) TurnSiblingsOff();
  MenuChanged(true);
}

void TMenuItem::SetGroupIndex(uint8_t value) {
  if (groupIndex_ == value) return;
  groupIndex_ = value;
  // A checked radio item moving to another group unchecks that group's other checked items.
  if (checked_ && radioItem_) TurnSiblingsOff();
  MenuChanged(true);
}

void TMenuItem::SetBreak(TMenuBreak value) {
  if (break_ == value) return;
  break_ = value;
  MenuChanged(true);
}

void TMenuItem::SetShortCut(TShortCut value) {
  if (shortCut_ == value) return;
  shortCut_ = value;
  MenuChanged(true);
}

void TMenuItem::SetImageIndex(int value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  MenuChanged(true);
}

// Created on first use, so the result is never null.
TBitmap* TMenuItem::Bitmap() {
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
  return bitmap_.get();
}

void TMenuItem::SetBitmap(TBitmap* value) {
  // The item keeps its own TBitmap and hands value to its Assign.
  Bitmap()->Assign(value);
  MenuChanged(true);
}

// Children are rebuilt because GetImageList gives them this item's list. Free notification lets
// Notification drop the pointer when the list is freed.
void TMenuItem::SetSubMenuImages(TCustomImageList* value) {
  if (subMenuImages_ == value) return;
  if (subMenuImages_) subMenuImages_->RemoveFreeNotification(this);
  subMenuImages_ = value;
  if (value) value->FreeNotification(this);
  for (TMenuItem* item : items_) item->MenuChanged(true);
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == subMenuImages_) {
    subMenuImages_ = nullptr;
    for (TMenuItem* item : items_) item->MenuChanged(true);
  }
}

// With AutoCheck, a radio item always becomes checked and any other item toggles. The state
// changes before OnClick runs.
void TMenuItem::Click() {
  if (autoCheck_) SetChecked(radioItem_ ? true : !checked_);
  FireEvent(OnClick, this);
}

// Items directly under a menu's hidden root report the TMenu as their parent. Deeper items report
// their parent item.
TComponent* TMenuItem::GetParentComponent() const {
  if (parent_ && parent_->menu_) return parent_->menu_;
  return parent_;
}

// A TMenu adopts the item under its root and a TMenuItem adopts it as a child. Any other value
// leaves the item detached.
void TMenuItem::SetParentComponent(TComponent* value) {
  if (parent_) parent_->Remove(this);
  if (auto* menu = dynamic_cast<TMenu*>(value))
    menu->Items()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(value))
    item->Add(this);
}

// Subcomponents are left out of the children reported.
void TMenuItem::GetChildren(const TGetChildProc& proc, TComponent* root) {
  (void)root;
  for (TMenuItem* item : items_)
    if (!item->IsSubComponent()) proc(item);
}

// Starts at the parent, not at this item, and takes the nearest ancestor's SubMenuImages. If none
// has one, it takes the owning menu's Images, or null.
TCustomImageList* TMenuItem::GetImageList() const {
  for (const TMenuItem* item = parent_; item; item = item->parent_)
    if (item->subMenuImages_) return item->subMenuImages_;
  TMenu* menu = GetParentMenu();
  return menu ? menu->Images() : nullptr;
}

// An image index counts even when it is past the list's end. DefaultDrawItem then draws no image
// for it.
bool TMenuItem::IsOwnerDraw() const {
  TMenu* menu = GetParentMenu();
  if (menu && menu->OwnerDraw()) return true;
  TCustomImageList* images = GetImageList();
  if (images && imageIndex_ >= 0) return true;
  return bitmap_ && !bitmap_->Empty();
}

// Worked sizes follow. A menu-bar item with caption width 40 and an index into a 16-wide list
// gives 40+8+16+4 = 68. A submenu item with no images (column 16), caption 50 and shortcut text 30
// gives 16+8+50+16+30+15 = 135. Its height is the larger of the menu bar height and the image
// height plus 4. OnMeasureItem may change both.
void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
  bool topLevel = parent_ && parent_->menu_ && dynamic_cast<TMainMenu*>(parent_->menu_);
  SetMenuFont(canvas, default_);
  TCustomImageList* images = GetImageList();
  int imageWidth = images ? images->Width() : (bitmap_ && !bitmap_->Empty() ? bitmap_->Width() : 16);
  int imageHeight = images ? images->Height() : (bitmap_ && !bitmap_->Empty() ? bitmap_->Height() : 16);
  // A line item is half a menu-bar row tall. Its width of 0 leaves the submenu's width to the
  // other items.
  if (IsLine()) {
    width = 0;
    height = GetSystemMetrics(SM_CYMENU) / 2;
  } else if (topLevel) {
    width = WideTextWidth(canvas, StripHotkey(wideCaption_)) + 8;
    if (images && imageIndex_ >= 0) width += imageWidth + 4;
    height = GetSystemMetrics(SM_CYMENU);
  } else {
    width = imageWidth + 8 + WideTextWidth(canvas, StripHotkey(wideCaption_)) + 16;
    // The shortcut is measured as narrow text, which matches how DefaultDrawItem draws it.
    if (shortCut_ != 0) width += canvas->TextWidth(ShortCutToText(shortCut_)) + 15;
    height = std::max(GetSystemMetrics(SM_CYMENU), imageHeight + 4);
  }
  FireEvent(OnMeasureItem, this, canvas, width, height);
}

// OnAdvancedDrawItem takes precedence over OnDrawItem, and DefaultDrawItem runs only when neither
// is set.
void TMenuItem::DrawItem(TCanvas* canvas, const TRect& rect, TOwnerDrawState state, bool topLevel) {
  SetMenuFont(canvas, default_);
  if (OnAdvancedDrawItem)
    FireEvent(OnAdvancedDrawItem, this, canvas, rect, state);
  else if (OnDrawItem)
    FireEvent(OnDrawItem, this, canvas, rect, state.Contains(odSelected));
  else
    DefaultDrawItem(canvas, rect, state, topLevel);
}

void TMenuItem::DefaultDrawItem(TCanvas* canvas, const TRect& rect, TOwnerDrawState state, bool topLevel) {
  // Hot-lit items, such as a hovered bar entry, draw the same as selected ones.
  const bool selected = state.Contains(odSelected) || state.Contains(odHotLight);
  const bool disabled = state.Contains(odDisabled) || state.Contains(odGrayed) || !enabled_;
  canvas->Brush()->SetColor(selected && !IsLine() ? clHighlight : clMenu);
  canvas->FillRect(rect);
  HDC dc = canvas->Handle();
  if (IsLine()) {
    RECT line = rect;
    // The line is a 2-pixel band centred in the row, drawn as an etched top edge.
    line.top = (rect.top + rect.bottom) / 2 - 1;
    line.bottom = line.top + 2;
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }

  RECT textRect = rect;
  TCustomImageList* images = GetImageList();
  if (!topLevel) {
    int imageWidth = images ? images->Width() : 16;
    RECT imageRect{rect.left + 2, rect.top, rect.left + 2 + imageWidth, rect.bottom};
    // An image is drawn only for an index inside the list. A checked item with an image gets a
    // sunken frame around the image instead of a check mark.
    if (images && imageIndex_ >= 0 && imageIndex_ < images->Count()) {
      int top = (rect.top + rect.bottom - images->Height()) / 2;
      if (checked_) {
        RECT frame{imageRect.left - 1, top - 1, imageRect.right + 1, top + images->Height() + 1};
        DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT);
      }
      images->Draw(canvas, imageRect.left, top, imageIndex_, !disabled);
    } else if (bitmap_ && !bitmap_->Empty()) {
      canvas->Draw(imageRect.left, (rect.top + rect.bottom - bitmap_->Height()) / 2, bitmap_.get());
    } else if (checked_) {
      // The mark is a square as wide as the image column but no taller than the row.
      int size = std::min(imageWidth, static_cast<int>(rect.bottom - rect.top));
      RECT mark{imageRect.left, (rect.top + rect.bottom - size) / 2, imageRect.left + size,
                (rect.top + rect.bottom - size) / 2 + size};
      DrawFrameControl(dc, &mark, DFC_MENU, radioItem_ ? DFCS_MENUBULLET : DFCS_MENUCHECK);
    }
    // Text starts 8 pixels past the image column and keeps an 8-pixel right margin, the same gaps
    // MeasureItem adds.
    textRect.left = imageRect.right + 8;
    textRect.right -= 8;
  }

  HGDIOBJ oldFont = SelectObject(dc, canvas->Font()->Handle());
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // Disabled grey wins over the highlight colour.
  COLORREF oldColor = SetTextColor(
      dc, static_cast<COLORREF>(ColorToRGB(disabled ? clGrayText : selected ? clHighlightText : clMenuText)));
  // odNoAccel hides the '&' underlines but still treats '&' as a prefix.
  UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | (state.Contains(odNoAccel) ? DT_HIDEPREFIX : 0);
  // Bar items are centred in their box, and submenu captions are left-aligned.
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(wideCaption_.c_str()), -1, &textRect, flags | (topLevel ? DT_CENTER : DT_LEFT));
  if (shortCut_ != 0 && !topLevel) {
    std::string shortCutText = ShortCutToText(shortCut_);
    // The shortcut shares the caption's rectangle and is right-aligned, with '&' taken literally.
    DrawTextA(dc, shortCutText.c_str(), -1, &textRect, flags | DT_RIGHT | DT_NOPREFIX);
  }
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

// ---- TMenu -----------------------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) { items_->menu_ = this; }

TMenu::~TMenu() {
  // The items go while this menu is still whole: they tell it as they leave.
  TMenuItem* root = items_;
  root->Clear();
  // The root then no longer refers to this menu while it is being destroyed.
  root->menu_ = nullptr;
  delete root;
}

void TMenu::SetImages(TCustomImageList* value) {
  if (images_ == value) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
  // Only the root's entries are reinserted, so that their owner-draw flag follows the new list.
  items_->RebuildHandle();
  MenuChanged(nullptr, true);
}

void TMenu::SetOwnerDraw(bool value) {
  if (ownerDraw_ == value) return;
  ownerDraw_ = value;
  items_->RebuildHandle();
  MenuChanged(nullptr, true);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) {
    images_ = nullptr;
    if (items_) {
      items_->RebuildHandle();
      MenuChanged(nullptr, true);
    }
  }
}

// The base menu has nothing to update. TMainMenu's version redraws the bar and the bar it is
// merged into.
void TMenu::MenuChanged(TMenuItem* source, bool rebuild) {
  (void)source;
  (void)rebuild;
}

namespace {
// Searches depth-first, each item before its children, and returns the first match. The handle
// kind compares only handles that already exist, so the search never creates one. A shortcut of 0
// never matches.
TMenuItem* FindIn(TMenuItem* parent, UINT_PTR value, TMenu::TFindItemKind kind) {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    bool match = false;
    switch (kind) {
      case TMenu::fkCommand: match = item->Command() == value; break;
      case TMenu::fkHandle: match = item->HandleAllocated() && reinterpret_cast<UINT_PTR>(item->Handle()) == value; break;
      case TMenu::fkShortCut: match = item->ShortCut() != 0 && item->ShortCut() == value; break;
    }
    if (match) return item;
    if (TMenuItem* found = FindIn(item, value, kind)) return found;
  }
  return nullptr;
}

// A shortcut works when its item and every item above it are enabled and visible.
bool Reachable(TMenuItem* item) {
  // Stops below the hidden root, which has no parent, so the root's own flags are not checked.
  for (; item && item->Parent(); item = item->Parent())
    if (!item->Enabled() || !item->Visible()) return false;
  return true;
}
}  // namespace

TMenuItem* TMenu::FindItem(UINT_PTR value, TFindItemKind kind) const {
  // The menu's own tree is searched first, so a number or handle found there wins over the merged
  // menu.
  if (TMenuItem* found = FindIn(items_, value, kind)) return found;
  // A menu bar answers for the items of the menu merged into it too.
  auto* bar = dynamic_cast<const TMainMenu*>(this);
  return bar && bar->Merged() ? bar->Merged()->FindItem(value, kind) : nullptr;
}

void TMenu::RebuildRoot() { items_->RebuildHandle(); }

// Only visible top-level items are listed. Hidden children are left out later by RebuildHandle.
std::vector<TMenuItem*> TMenu::ShownItems() const {
  std::vector<TMenuItem*> shown;
  for (int i = 0; i < items_->Count(); ++i)
    if (items_->Items(i)->Visible()) shown.push_back(items_->Items(i));
  return shown;
}

bool TMenu::DispatchCommand(UINT command) {
  TMenuItem* item = FindItem(command, fkCommand);
  if (item == nullptr) return false;
  item->Click();
  return true;
}

bool TMenu::DispatchPopup(HMENU submenu) {
  // The item whose submenu is opening gets its click here, so OnClick can update the children
  // before they show.
  TMenuItem* item = FindItem(reinterpret_cast<UINT_PTR>(submenu), fkHandle);
  if (item == nullptr) return false;
  item->Click();
  return true;
}

bool TMenu::IsShortCut(TWMKey& message) {
  // The pressed key plus the current modifier state form the shortcut, and a key outside the low
  // byte gives 0.
  TShortCut shortCut = vcl::ShortCut(message.CharCode(), KeyboardStateToShiftState());
  if (shortCut == 0) return false;
  TMenuItem* item = FindItem(shortCut, fkShortCut);
  // A shortcut of a disabled or hidden item, or of one under a disabled or hidden parent, is
  // passed over.
  if (item == nullptr || !Reachable(item)) return false;
  item->Click();
  return true;
}

void TMenu::GetChildren(const TGetChildProc& proc, TComponent* root) { items_->GetChildren(proc, root); }

// ---- TMainMenu -------------------------------------------------------------------------------

HWND TMainMenu::WindowHandle() const {
  // A main menu has a window only while its owner is a form and this is that form's menu.
  auto* form = dynamic_cast<TCustomForm*>(Owner());
  if (form == nullptr || form->Menu() != this) return nullptr;
  return form->WindowHandle();
}

TMainMenu::~TMainMenu() {
  // Both links of a merge are cut before the menu goes, so neither side keeps a pointer to it.
  if (mergedInto_) mergedInto_->Unmerge(this);
  if (merged_) merged_->mergedInto_ = nullptr;
  merged_ = nullptr;
}

// A menu is merged into at most one host: a menu already merged elsewhere is unmerged there first.
// Passing null drops the current guest. Merging the current guest or this menu itself changes
// nothing.
void TMainMenu::Merge(TMainMenu* menu) {
  if (menu == merged_ || menu == this) return;
  if (merged_) merged_->mergedInto_ = nullptr;
  if (menu && menu->mergedInto_) menu->mergedInto_->Unmerge(menu);
  merged_ = menu;
  if (menu) menu->mergedInto_ = this;
  RebuildRoot();
  MenuChanged(nullptr, true);
}

void TMainMenu::Unmerge(TMainMenu* menu) {
  // Only the current guest is unmerged; any other menu is ignored.
  if (!menu || menu != merged_) return;
  merged_->mergedInto_ = nullptr;
  merged_ = nullptr;
  RebuildRoot();
  MenuChanged(nullptr, true);
}

// Own groups [0 File, 1 Edit, 9 Help] with guest groups [1 Edit2, 5 Tools] give File, Edit2,
// Tools, Help. Edit is replaced because the guest has group 1. Guest items keep their order within
// a group because the sort is stable.
std::vector<TMenuItem*> TMainMenu::ShownItems() const {
  std::vector<TMenuItem*> own = TMenu::ShownItems();
  if (!merged_) return own;
  std::vector<TMenuItem*> guest = merged_->TMenu::ShownItems();
  std::stable_sort(guest.begin(), guest.end(),
                   [](const TMenuItem* a, const TMenuItem* b) { return a->GroupIndex() < b->GroupIndex(); });
  auto guestHas = [&guest](uint8_t group) {
    return std::any_of(guest.begin(), guest.end(), [group](const TMenuItem* item) { return item->GroupIndex() == group; });
  };
  std::vector<TMenuItem*> shown;
  size_t next = 0;
  for (TMenuItem* item : own) {
    // The guest's groups below this item's come first; a group both have is the guest's.
    while (next < guest.size() && guest[next]->GroupIndex() <= item->GroupIndex()) shown.push_back(guest[next++]);
    if (!guestHas(item->GroupIndex())) shown.push_back(item);
  }
  shown.insert(shown.end(), guest.begin() + std::ptrdiff_t(next), guest.end());
  return shown;
}

void TMainMenu::MenuChanged(TMenuItem* source, bool rebuild) {
  TMenu::MenuChanged(source, rebuild);
  // A merged menu's change shows in the menu bar that shows it.
  if (mergedInto_) {
    // The host rebuilds its bar so the guest's change shows there, then passes the change on.
    mergedInto_->RebuildRoot();
    mergedInto_->MenuChanged(nullptr, rebuild);
  }
  if (HWND wnd = WindowHandle()) {
    DrawMenuBar(wnd);
    // The form's window is told so it can react to the changed bar.
    SendMessageA(wnd, CM_MENUCHANGED, 0, 0);
  }
}

// ---- TPopupMenu ------------------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() {
  // A Popup still on the stack reads this flag through its own shared copy and stops touching the
  // menu.
  if (alive_) *alive_ = false;
  if (trackingMenu == this) trackingMenu = nullptr;
}

// Free notification clears popupComponent_ when the component is freed.
void TPopupMenu::SetPopupComponent(TComponent* value) {
  if (popupComponent_ == value) return;
  if (popupComponent_) popupComponent_->RemoveFreeNotification(this);
  popupComponent_ = value;
  if (value) value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == opRemove && component == popupComponent_) popupComponent_ = nullptr;
}

HWND TPopupMenu::WindowHandle() const { return PopupListWindow(); }

// Copies: the handler may free the menu, and with it the event.
void TPopupMenu::DoPopup(TObject* sender) {
  FireEvent(OnPopup, sender);
}

void TPopupMenu::DoClose() {
  FireEvent(OnClose, this);
}

void TPopupMenu::Popup(int x, int y) {
  // The flag is shared with the destructor, which clears it. Holding a local copy lets this method
  // outlive the menu safely at each check below.
  if (!alive_) alive_ = std::make_shared<bool>(true);
  const std::shared_ptr<const bool> alive = alive_;
  DoPopup(this);
  if (!*alive) return;
  // TPM_RETURNCMD makes TrackPopupMenu return the chosen command instead of posting it, so it can
  // be dispatched below.
  UINT flags = TPM_RETURNCMD;
  switch (alignment_) {
    case paLeft: flags |= TPM_LEFTALIGN; break;
    case paRight: flags |= TPM_RIGHTALIGN; break;
    case paCenter: flags |= TPM_CENTERALIGN; break;
  }
  flags |= trackButton_ == tbRightButton ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON;
  if (menuAnimation_.Contains(maNone)) flags |= TPM_NOANIMATION;

  HWND owner = PopupListWindow();
  // The previous value is put back afterwards, so a popup opened while another is tracked hands
  // routing back when it closes.
  TPopupMenu* previous = trackingMenu;
  trackingMenu = this;
  // The hidden window owns the popup, so drawing, measuring and submenu-opening messages reach
  // PopupListMessage. A return of 0 means nothing was chosen.
  UINT command = static_cast<UINT>(TrackPopupMenu(Handle(), flags, x, y, 0, owner, nullptr));
  trackingMenu = previous;
  // The menu's loop handles the program's messages meanwhile (a form's release among them).
  if (!*alive) return;
  DoClose();
  // The choice runs once the menu is gone, as a posted command would: not at all once the
  // menu itself is gone.
  if (*alive && command != 0) DispatchCommand(command);
}

// ---- Owner drawing ---------------------------------------------------------------------------

TMenuItem* MenuItemFromData(ULONG_PTR itemData) {
  // The pointer is cast but only returned once the live set confirms it. Foreign item data or a
  // freed item gives null.
  auto* item = reinterpret_cast<TMenuItem*>(itemData);
  return LiveItems().count(item) ? item : nullptr;
}

bool DrawMenuItem(const DRAWITEMSTRUCT& drawItem) {
  TMenuItem* item = MenuItemFromData(drawItem.itemData);
  if (item == nullptr) return false;
  TMenu* menu = item->GetParentMenu();
  // Only the direct children of a main menu's root are drawn as bar items.
  bool topLevel = dynamic_cast<TMainMenu*>(menu) != nullptr && item->Parent() && item->Parent()->Parent() == nullptr;
  // The DC is saved and restored so the drawing code's changes do not outlast the message. The
  // canvas lets go of the DC before each restore, on the throwing path as well.
  int saved = SaveDC(drawItem.hDC);
  TCanvas canvas;
  canvas.SetHandle(drawItem.hDC);
  try {
    item->DrawItem(&canvas, drawItem.rcItem, TOwnerDrawState::FromBits(drawItem.itemState), topLevel);
  } catch (...) {
    canvas.SetHandle(nullptr);
    RestoreDC(drawItem.hDC, saved);
    throw;
  }
  canvas.SetHandle(nullptr);
  RestoreDC(drawItem.hDC, saved);
  return true;
}

bool MeasureMenuItem(HWND wnd, MEASUREITEMSTRUCT& measureItem) {
  TMenuItem* item = MenuItemFromData(measureItem.itemData);
  if (item == nullptr) return false;
  // The DC is released on every path, and the canvas is detached first.
  HDC dc = GetDC(wnd);
  TCanvas canvas;
  canvas.SetHandle(dc);
  int width = 0, height = 0;
  try {
    item->MeasureItem(&canvas, width, height);
  } catch (...) {
    canvas.SetHandle(nullptr);
    ReleaseDC(wnd, dc);
    throw;
  }
  canvas.SetHandle(nullptr);
  ReleaseDC(wnd, dc);
  // Negative sizes from OnMeasureItem become 0 before the unsigned fields take them.
  measureItem.itemWidth = static_cast<UINT>(std::max(width, 0));
  measureItem.itemHeight = static_cast<UINT>(std::max(height, 0));
  return true;
}

// ---- Published properties --------------------------------------------------------------------

namespace {
// Form data stores a shortcut as its number: its menu text ("Ctrl+S", "Num +") is no
// identifier the reader could take back. The text form is still read, for data written so.
bool ShortCutNeverIdent(int32_t, std::string&) { return false; }
// Text such as "Ctrl+S" read from form data is converted back. A result of 0 makes the reader
// treat the text as no shortcut identifier.
bool IdentToShortCut(const std::string& ident, int32_t& value) {
  value = TextToShortCut(ident);
  return value != 0;
}
// The shortcut is stored as its plain number through these two accessors.
int32_t ShortCutValue(TMenuItem* item) { return item->ShortCut(); }
void SetShortCutValue(TMenuItem* item, int32_t value) { item->SetShortCut(static_cast<TShortCut>(value)); }
}  // namespace

// The value after each setter is the default; for example, Enabled and Visible are true and
// ImageIndex is -1.
VCL_PUBLISHED(TMenuItem, p) {
  p.Bool("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck, false)
      .Object("Bitmap", &TMenuItem::Bitmap, &TMenuItem::SetBitmap)
      .Enum("Break", &TMenuItem::Break, &TMenuItem::SetBreak, {"mbNone", "mbBreak", "mbBarBreak"}, mbNone)
      .String("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption)
      .Bool("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked, false)
      .Component("SubMenuImages", &TMenuItem::SubMenuImages, &TMenuItem::SetSubMenuImages)
      .Bool("Default", &TMenuItem::Default, &TMenuItem::SetDefault, false)
      .Bool("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled, true)
      .Integer("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex, 0)
      .String("Hint", &TMenuItem::Hint, &TMenuItem::SetHint)
      .Integer("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex, -1)
      .Bool("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem, false)
      .Integer("ShortCut", ShortCutValue, SetShortCutValue, 0)
      .Idents(ShortCutNeverIdent, IdentToShortCut)
      .Bool("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible, true)
      .Event("OnClick", &TMenuItem::OnClick)
      .Event("OnDrawItem", &TMenuItem::OnDrawItem)
      .Event("OnAdvancedDrawItem", &TMenuItem::OnAdvancedDrawItem)
      .Event("OnMeasureItem", &TMenuItem::OnMeasureItem);
}

VCL_PUBLISHED(TMenu, p) {
  p.Component("Images", &TMenu::Images, &TMenu::SetImages)
      .Bool("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw, false);
}

VCL_PUBLISHED(TMainMenu, p) { p.Bool("AutoMerge", &TMainMenu::AutoMerge, &TMainMenu::SetAutoMerge, false); }

VCL_PUBLISHED(TPopupMenu, p) {
  // Alignment and TrackButton map to the TrackPopupMenu flags Popup sets. AutoPopup decides
  // whether ShowControlPopup shows the menu at all.
  p.Enum("Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment, {"paLeft", "paRight", "paCenter"}, paLeft)
      .Bool("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup, true)
      .Integer("HelpContext", &TPopupMenu::HelpContext, &TPopupMenu::SetHelpContext, 0)
      .Set("MenuAnimation", &TPopupMenu::MenuAnimation, &TPopupMenu::SetMenuAnimation,
           {"maLeftToRight", "maRightToLeft", "maTopToBottom", "maBottomToTop", "maNone"}, TMenuAnimation{})
      .Enum("TrackButton", &TPopupMenu::TrackButton, &TPopupMenu::SetTrackButton, {"tbRightButton", "tbLeftButton"},
            tbRightButton)
      .Event("OnClose", &TPopupMenu::OnClose)
      .Event("OnPopup", &TPopupMenu::OnPopup);
}

}  // namespace vcl
