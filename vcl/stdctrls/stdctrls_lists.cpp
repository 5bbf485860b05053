// Combo boxes and list boxes over the platform's COMBOBOX and LISTBOX windows, and the item
// list they share.
#include <algorithm>

#include "vcl/controls/application.h"
#include "vcl/controls/focus_cache.h"
#include "vcl/controls/window_map.h"
#include "vcl/stdctrls/stdctrls.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/scope_exit.h"

namespace vcl {

namespace {

// Draws an owner-drawn item of a list or combo window through the control's canvas.
template <class Draw>
void DrawListItem(TWinControl* control, TControlCanvas* canvas, TWMDrawItem& message, Draw drawItem) {
  // The platform's draw record supplies the device context, the item's index, its rectangle and
  // its state bits; the canvas borrows that context only for the length of this call.
  DRAWITEMSTRUCT* item = message.DrawItemStruct();
  TOwnerDrawState state = TOwnerDrawState::FromBits(item->itemState);
  TControlCanvas* controlCanvas = canvas;
  controlCanvas->SetHandle(item->hDC);
  canvas->Font()->Assign(control->Font());
  canvas->Brush()->Assign(control->Brush());
  // A selected item gets the highlight colours before the draw callback runs, so both the default
  // drawing and an OnDrawItem handler start from them.
  if (state.Contains(odSelected)) {
    canvas->Brush()->SetColor(clHighlight);
    canvas->Font()->SetColor(clHighlightText);
  }
  // OnDrawItem may free the control, and its canvas with it.
  const std::shared_ptr<const bool> alive = control->AliveFlag();
  try {
    // The index is read as signed: a negative value means there is no item to draw, as in an empty
    // list that has focus, and only the background is filled.
    if (static_cast<int>(item->itemID) >= 0)
      drawItem(static_cast<int>(item->itemID), item->rcItem, state);
    else
      canvas->FillRect(item->rcItem);
    // If the callback freed the control, its canvas went with it, so the handle is not released
    // here; the message record belongs to the caller and can still take the result.
    if (!*alive) {
      message.Result = TRUE;
      return;
    }
    // The focus rectangle is drawn after the item so that it lies on top of whatever the callback
    // painted.
    if (state.Contains(odFocused)) canvas->DrawFocusRect(item->rcItem);
  } catch (...) {
    // The canvas gives back the borrowed context before the exception goes on, but only while the
    // control, and so the canvas, still exists.
    if (*alive) controlCanvas->SetHandle(nullptr);
    throw;
  }
  controlCanvas->SetHandle(nullptr);
  // TRUE tells the platform the item has been drawn.
  message.Result = TRUE;
}

}  // namespace

// ---- TListControlItems -----------------------------------------------------------------------

void TListControlItems::CheckIndex(int index) const {
  // Valid indexes run from 0 to Count - 1: with 3 items, index 3 or -1 throws.
  if (index < 0 || index >= GetCount()) throw EStringListError(Format("List index out of bounds (%d)", index));
}

// upper_bound places a new text after every item that compares equal under CompareText: with "a",
// "b", "b", "c", adding "b" gives index 3, so equal texts keep the order they were added in.
int TListControlItems::SortedPosition(const std::string& s) const {
  auto it = std::upper_bound(items_.begin(), items_.end(), s,
                             [](const std::string& a, const TItem& b) { return CompareText(a, b.text) < 0; });
  return static_cast<int>(it - items_.begin());
}

int TListControlItems::Add(const std::string& s) { return AddObject(s, nullptr); }

int TListControlItems::AddObject(const std::string& s, TObject* object) {
  // A sorted list ignores the end and inserts at the sorted place; the caller gets back the index
  // actually used.
  int index = sorted_ ? SortedPosition(s) : GetCount();
  InsertObject(index, s, object);
  return index;
}

void TListControlItems::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TListControlItems::InsertObject(int index, const std::string& s, TObject* object) {
  // Insertion allows index == Count, which appends: with 2 items, 2 is accepted and 3 throws.
  if (index < 0 || index > GetCount()) throw EStringListError(Format("List index out of bounds (%d)", index));
  items_.insert(items_.begin() + index, TItem{s, object});
  // The item is stored before side_ is told, so a box that reads the list while handling the
  // insert already sees the new item at that index.
  side_->ItemInserted(index, s);
}

void TListControlItems::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  // As with inserts, the list changes first and side_ hears of it after.
  side_->ItemDeleted(index);
}

void TListControlItems::Clear() {
  items_.clear();
  side_->ItemsCleared();
}

// A linear search that works whether or not the list is sorted; it returns the first match under
// CompareText, or -1 when there is none.
int TListControlItems::IndexOf(const std::string& s) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (CompareText(items_[i].text, s) == 0) return static_cast<int>(i);
  return -1;
}

void TListControlItems::SetSorted(bool value) {
  // Turning sorting off leaves the current order in place; turning it on sorts stably, so items
  // with equal text keep their relative order.
  if (sorted_ == value) return;
  sorted_ = value;
  if (!value) return;
  std::stable_sort(items_.begin(), items_.end(),
                   [](const TItem& a, const TItem& b) { return CompareText(a.text, b.text) < 0; });
  // The window is rebuilt by a clear and one insert per item in the new order; the boxes'
  // ItemsCleared also resets their stored selection to -1.
  side_->ItemsCleared();
  for (std::size_t i = 0; i < items_.size(); ++i) side_->ItemInserted(static_cast<int>(i), items_[i].text);
}

void TListControlItems::FollowInsert(int& selected, int index) {
  // A selection at or after the insert point moves down one: selected 2 with an insert at 2
  // becomes 3, an insert at 5 leaves it at 2, and -1 stays -1.
  if (selected >= index) ++selected;
}

void TListControlItems::FollowDelete(int& selected, int index) {
  // Deleting the selected item clears the selection; deleting an earlier one shifts it up:
  // selected 4 with index 1 deleted becomes 3.
  if (selected == index)
    selected = -1;
  else if (selected > index)
    --selected;
}

// Empties the window and inserts each item in turn; it returns false as soon as an insert has
// freed the box, so the caller touches nothing more of it.
bool TListControlItems::RefillWindow(HWND wnd, UINT reset, UINT insert, const std::shared_ptr<const bool>& alive) const {
  SendMessageA(wnd, reset, 0, 0);
  // Count and each string are read afresh every round, so the loop follows the list as it stands
  // at each step.
  for (int i = 0; i < Count(); ++i) {
    SendMessageA(wnd, insert, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(Strings(i).c_str()));
    if (!*alive) return false;
  }
  return true;
}

std::string TListControlItems::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].text;
}

TObject* TListControlItems::GetObject(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].object;
}

// The window has no message to replace an item's text, so the item is deleted and inserted again
// at the same index; the attached object is kept.
void TListControlItems::Put(int index, const std::string& s) {
  CheckIndex(index);
  items_[static_cast<std::size_t>(index)].text = s;
  side_->ItemDeleted(index);
  side_->ItemInserted(index, s);
}

void TListControlItems::PutObject(int index, TObject* object) {
  CheckIndex(index);
  // Objects are held only in this list and never reach the window, so side_ is not told.
  items_[static_cast<std::size_t>(index)].object = object;
}

// ---- TCustomComboBox -------------------------------------------------------------------------

namespace {
// From a box's edit or list window to the box, and to the procedure the hook replaced. Never
// destroyed: windows may still receive messages while the process ends.
TWindowMap& ComboOwnersByChild() {
  static auto* map = new TWindowMap;
  return *map;
}
TWindowMap& ComboOldProcsByChild() {
  static auto* map = new TWindowMap;
  return *map;
}
}  // namespace

// The procedure put in front of a box's edit and list windows: it looks up the owning box and the
// procedure it replaced, then lets the box handle the message.
LRESULT CALLBACK ComboChildProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* combo = static_cast<TCustomComboBox*>(ComboOwnersByChild().Find(wnd));
  auto oldProc = reinterpret_cast<WNDPROC>(ComboOldProcsByChild().Find(wnd));
  // With no replaced procedure on record the window is not hooked, or no longer is, and gets
  // default handling.
  if (oldProc == nullptr) return DefWindowProcA(wnd, msg, wParam, lParam);
  NoteFocusMessage(msg);
  // NoteFocusMessage runs both before the message and after it, the second time through the scope
  // guard, so it also runs on early returns and on exceptions.
  TScopeExit noteAfter([msg] { NoteFocusMessage(msg); });
  // WM_NCDESTROY is a window's last message: the original procedure is put back and both map
  // entries go before passing it on, so a handle the platform later reuses finds no stale entry.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
    ComboOwnersByChild().Remove(wnd);
    ComboOldProcsByChild().Remove(wnd);
    if (combo) {
      if (combo->editHandle_ == wnd) combo->editHandle_ = nullptr;
      if (combo->listHandle_ == wnd) combo->listHandle_ = nullptr;
    }
    return CallWindowProcA(oldProc, wnd, msg, wParam, lParam);
  }
  // A child whose box has already left the owner map, as its destructor does, is still served by
  // its own procedure.
  if (combo == nullptr) return CallWindowProcA(oldProc, wnd, msg, wParam, lParam);
  TMessage message(msg, wParam, lParam);
  // Exceptions are not allowed to cross the platform's callback: they go to the application's
  // handler, and anything that handler throws is swallowed.
  try {
    combo->ComboWndProc(message, wnd, oldProc);
  } catch (...) {
    try {
      if (Application) Application->HandleException(combo);
    } catch (...) {
    }
  }
  return message.Result;
}

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TListControlItems>(this)), canvas_(std::make_unique<TControlCanvas>()) {
  canvas_->SetControl(this);
  SetControlStyle(TControlStyle{csCaptureMouse, csSetCaption, csDoubleClicks, csFixedHeight, csReflector});
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
}

TCustomComboBox::~TCustomComboBox() {
  // The window goes while the items and the rest of the box are there: the messages of its
  // going pass the procedures chained in front of the box, which read them.
  DestroyWindowFirst();
  // Edit and list windows the platform left behind no longer call this part of the object.
  for (HWND child : {editHandle_, listHandle_})
    if (child) ComboOwnersByChild().RemoveIf(child, this);
}

// Builds the COMBOBOX creation style from the box's settings; the owner-draw styles are drop-down
// lists. Height 21, item height 16 and DropDownCount 8 give 21 + 16 * 8 + 2 = 151 at creation, and
// a count below 1 counts as 1.
void TCustomComboBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, "COMBOBOX");
  params.Style |= WS_VSCROLL | CBS_HASSTRINGS | CBS_AUTOHSCROLL;
  switch (style_) {
    case csDropDown: params.Style |= CBS_DROPDOWN; break;
    case csSimple: params.Style |= CBS_SIMPLE; break;
    case csDropDownList: params.Style |= CBS_DROPDOWNLIST; break;
    case csOwnerDrawFixed: params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED; break;
    case csOwnerDrawVariable: params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE; break;
  }
  if (charCase_ == ecUpperCase) params.Style |= CBS_UPPERCASE;
  if (charCase_ == ecLowerCase) params.Style |= CBS_LOWERCASE;
  // The window's height at creation is its height with the list dropped.
  if (style_ != csSimple) params.Height = Height() + itemHeight_ * std::max(dropDownCount_, 1) + 2;
}

void TCustomComboBox::CreateWnd() {
  // Text kept from a previous window wins; otherwise the current text is read before the base
  // class creates the new window.
  std::string text = savedText_.empty() ? Text() : savedText_;
  TWinControl::CreateWnd();
  HWND wnd = Handle();
  if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) {
    // wParam 0 sets the height of the items in the list, and -1 sets the height of the selection
    // field.
    SendMessageA(wnd, CB_SETITEMHEIGHT, 0, itemHeight_);
    SendMessageA(wnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight_);
  }
  // Each insert measures its item: OnMeasureItem may free the box or its form.
  const std::shared_ptr<const bool> alive = AliveFlag();
  for (int i = 0; i < items_->Count(); ++i) {
    SendMessageA(wnd, CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(items_->Strings(i).c_str()));
    EndMakingIfGone(alive);
  }
  // Item edits that measure handlers made during the inserts above were deferred; the window is
  // made to match the list here.
  RemakeWindowItemsIfStale();
  EndMakingIfGone(alive);
  SendMessageA(wnd, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  // A stored selection is restored by index; with none, only the editable styles get their text
  // back, since a drop-down list shows only its items.
  if (itemIndex_ >= 0) SendMessageA(wnd, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
  else if (style_ == csDropDown || style_ == csSimple) SetWindowTextA(wnd, text.c_str());
  // Cleared so that a later recreation reads the text fresh instead of reusing this one.
  savedText_.clear();

  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  // hwndItem can be the box itself when there is no separate edit window; only a separate window
  // is hooked.
  if (GetComboBoxInfo(wnd, &info)) {
    if (info.hwndItem && info.hwndItem != wnd) {
      editHandle_ = info.hwndItem;
      HookChild(editHandle_);
    }
    if (info.hwndList) {
      listHandle_ = info.hwndList;
      HookChild(listHandle_);
    }
  }
}

void TCustomComboBox::DestroyWnd() {
  if (HandleAllocated()) {
    // The live text and selection are kept so CreateWnd can restore them; CB_GETCURSEL returns -1
    // when nothing is selected, which CreateWnd treats as no selection.
    savedText_ = Text();
    itemIndex_ = static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0));
  }
  editHandle_ = nullptr;
  listHandle_ = nullptr;
  // The child handles die with the window, and clearing the last stretch makes the next drop-down
  // stretch the new window again.
  lastStretch_ = {};
  TWinControl::DestroyWnd();
}

void TCustomComboBox::HookChild(HWND child) {
  // A child already hooked is left alone: recording ComboChildProc as its own old procedure would
  // make it call itself.
  if (ComboOldProcsByChild().Find(child)) return;
  // Both map entries are in place before the procedure is swapped, so the first message through
  // ComboChildProc finds the box and the old procedure.
  ComboOwnersByChild().Set(child, this);
  ComboOldProcsByChild().Set(child, reinterpret_cast<void*>(GetWindowLongPtrA(child, GWLP_WNDPROC)));
  SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboChildProc));
}

void TCustomComboBox::ComboWndProc(TMessage& message, HWND comboWnd, WNDPROC comboProc) {
  // Passes each child message on unchanged to the child's own procedure and keeps its result as
  // the message's result.
  message.Result = CallWindowProcA(comboProc, comboWnd, message.Msg, message.WParam, message.LParam);
}

void TCustomComboBox::ItemInserted(int index, const std::string& text) {
  // Inside a measure callback the window is left alone and only marked stale;
  // RemakeWindowItemsIfStale rebuilds it once measuring ends.
  if (DeferredWhileMeasuring()) return;
  if (HandleAllocated()) {
    // The insert measures the item: OnMeasureItem may edit the items, or free the box.
    const std::shared_ptr<const bool> alive = AliveFlag();
    SendMessageA(Handle(), CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    // The remake runs only if the insert's measuring left the box alive.
    if (*alive) RemakeWindowItemsIfStale();
  } else {
    // Without a window the stored selection is shifted by hand; a live window moves its own.
    TListControlItems::FollowInsert(itemIndex_, index);
  }
}

void TCustomComboBox::ItemDeleted(int index) {
  if (DeferredWhileMeasuring()) return;
  if (HandleAllocated())
    SendMessageA(Handle(), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  else
    TListControlItems::FollowDelete(itemIndex_, index);
}

void TCustomComboBox::ItemsCleared() {
  // The selection is reset even when the window update is deferred, since no item is left to
  // select.
  itemIndex_ = -1;
  if (DeferredWhileMeasuring()) return;
  if (HandleAllocated()) SendMessageA(Handle(), CB_RESETCONTENT, 0, 0);
}

bool TCustomComboBox::DeferredWhileMeasuring() {
  // Deferral applies only inside a measure callback and only while a window exists; without a
  // window there is nothing to keep in step.
  if (measuring_ == 0 || !HandleAllocated()) return false;
  windowItemsStale_ = true;
  return true;
}

void TCustomComboBox::RemakeWindowItemsIfStale() {
  // A handler that edits at every measure would never let the window settle: it is remade a
  // few times at most, and the last edit shows at the next change of the items.
  for (int round = 0; round < 3 && windowItemsStale_ && measuring_ == 0; ++round) {
    windowItemsStale_ = false;
    // A fresh alive flag is taken for each refill; a false result means the box was freed and
    // nothing more of it may be touched.
    if (!items_->RefillWindow(Handle(), CB_RESETCONTENT, CB_INSERTSTRING, AliveFlag())) return;
  }
}

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
  if (style_ == value) return;
  style_ = value;
  // The style bits only take effect when the window is created, so it is made again.
  RecreateWnd();
}

void TCustomComboBox::SetItems(TStrings* value) { items_->Assign(value); }

int TCustomComboBox::ItemIndex() {
  // With a window the live selection is read, -1 when there is none; without one the stored index
  // answers.
  if (HandleAllocated()) return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0));
  return itemIndex_;
}

void TCustomComboBox::SetItemIndex(int value) {
  // Anything outside -1 to Count - 1 becomes -1: with 5 items, 7 or -3 clears the selection.
  if (value < -1 || value >= items_->Count()) value = -1;
  itemIndex_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

int TCustomComboBox::ItemHeight() {
  // Owner-draw boxes use the stored height; a standard box asks its window, and falls back to the
  // stored value when there is none.
  if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable || !HandleAllocated()) return itemHeight_;
  return static_cast<int>(SendMessageA(Handle(), CB_GETITEMHEIGHT, 0, 0));
}

void TCustomComboBox::SetItemHeight(int value) {
  // Zero and negative heights are ignored and the old height stays.
  if (value <= 0) return;
  itemHeight_ = value;
  // An owner-draw window is made again so its creation height and item heights use the new value.
  if (HandleAllocated() && (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable)) {
    SendMessageA(Handle(), CB_SETITEMHEIGHT, 0, value);
    RecreateWnd();
  }
}

// At least one row; the value is used when the window is next created or dropped down.
void TCustomComboBox::SetDropDownCount(int value) { dropDownCount_ = std::max(value, 1); }

bool TCustomComboBox::DroppedDown() {
  return HandleAllocated() && SendMessageA(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool value) { SendMessageA(Handle(), CB_SHOWDROPDOWN, value ? TRUE : FALSE, 0); }

void TCustomComboBox::SetSorted(bool value) { items_->SetSorted(value); }

void TCustomComboBox::SetMaxLength(int value) {
  // Negative lengths become 0, which CB_LIMITTEXT takes as no practical limit.
  maxLength_ = std::max(value, 0);
  if (HandleAllocated()) SendMessageA(Handle(), CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomComboBox::SetCharCase(TEditCharCase value) {
  if (charCase_ == value) return;
  charCase_ = value;
  RecreateWnd();
}

// Selects from the start of the edit text to its end.
void TCustomComboBox::SelectAll() { SendMessageA(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF)); }

void TCustomComboBox::Clear() {
  // The text is cleared before the items are dropped.
  SetText("");
  items_->Clear();
}

bool TCustomComboBox::Focused() {
  if (!HandleAllocated()) return false;
  // The box counts as focused when focus is on its own window, its edit window or its list window.
  return FocusIs(WindowHandle()) || FocusIs(editHandle_) || FocusIs(listHandle_);
}

// The dropped list shows DropDownCount rows (fewer when there are fewer items). The platform
// takes the list's height from a moment's stretch of the box, and keeps it: the box is
// stretched again only when the height wanted or the list's place the box reports has changed
// since, for a stretch lays out the box, its edit and its list twice over.
void TCustomComboBox::AdjustDropDown() {
  // The list shows at least one row and at most DropDownCount: 0 items give 1 row, and 20 items
  // with a count of 8 give 8.
  int rows = std::clamp(items_->Count(), 1, dropDownCount_);
  RECT closed{};
  GetWindowRect(Handle(), &closed);
  const int closedHeight = closed.bottom - closed.top;
  // Closed height 21, item height 16 and 3 rows give 21 + 16 * 3 + 2 = 71.
  const int stretched = closedHeight + ItemHeight() * rows + 2;
  RECT dropped{};
  SendMessageA(Handle(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  // The list's place is made relative to the box's top-left corner, so moving the box alone does
  // not count as a change.
  OffsetRect(&dropped, -closed.left, -closed.top);
  if (stretched == lastStretch_.height && EqualRect(&dropped, &lastStretch_.dropped)) return;
  ++DropDownStretches;
  // Only the height changes; the box is neither moved, reordered, activated nor redrawn.
  SetWindowPos(Handle(), nullptr, 0, 0, closed.right - closed.left, stretched,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  // The list's place is read again after the stretch and recorded in box-relative terms, to
  // compare with at the next drop-down.
  GetWindowRect(Handle(), &closed);
  SendMessageA(Handle(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&lastStretch_.dropped));
  OffsetRect(&lastStretch_.dropped, -closed.left, -closed.top);
  lastStretch_.height = stretched;
}

void TCustomComboBox::Change() {
  // No change events fire while the box is being loaded or read; Changed runs before the OnChange
  // handler.
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading)) return;
  Changed();
  FireEvent(OnChange, this);
}

void TCustomComboBox::Select() {
  // With no OnSelect handler a selection falls back to Change, so OnChange still hears of it.
  if (OnSelect)
    FireEvent(OnSelect, this);
  else
    Change();
}

// Copies: the handler may free the box, and with it the event.
void TCustomComboBox::DropDown() {
  FireEvent(OnDropDown, this);
}

void TCustomComboBox::CloseUp() {
  FireEvent(OnCloseUp, this);
}

// With no handler the default fills the rectangle and writes the item's text 2 pixels in; the
// index is checked so that a stale or negative index draws only the background.
void TCustomComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    FireEvent(OnDrawItem, this, index, rect, state);
    return;
  }
  canvas_->FillRect(rect);
  if (index >= 0 && index < items_->Count()) canvas_->TextOut(rect.left + 2, rect.top, items_->Strings(index));
}

void TCustomComboBox::MeasureItem(int index, int& height) {
  // A copy: the handler may free the box, and with it the event (the caller reads only the
  // platform's record after it).
  FireEvent(OnMeasureItem, this, index, height);
}

void TCustomComboBox::CNCommand(TWMCommand& message) {
  switch (message.NotifyCode()) {
    case CBN_DBLCLK: DblClick(); break;
    case CBN_EDITCHANGE: Change(); break;
    case CBN_DROPDOWN:
      // The list is sized before OnDropDown runs, while it is still being opened.
      AdjustDropDown();
      DropDown();
      break;
    case CBN_SELCHANGE: {
      int index = ItemIndex();
      // An editable box shows the chosen item's text at once.
      if (index >= 0 && (style_ == csDropDown || style_ == csSimple))
        SetWindowTextA(Handle(), items_->Strings(index).c_str());
      // OnClick may free the box.
      const std::shared_ptr<const bool> alive = AliveFlag();
      // Select runs only if the OnClick handler left the box alive.
      Click();
      if (*alive) Select();
      break;
    }
    case CBN_CLOSEUP: CloseUp(); break;
    default: break;
  }
}

void TCustomComboBox::CNDrawItem(TWMDrawItem& message) {
  DrawListItem(this, canvas_.get(), message,
               [this](int index, const TRect& rect, TOwnerDrawState state) { DrawItem(index, rect, state); });
}

void TCustomComboBox::CNMeasureItem(TWMMeasureItem& message) {
  MEASUREITEMSTRUCT* item = message.MeasureItemStruct();
  // The stored height is the default; only the variable owner-draw style asks the handler, and
  // only for a real item index.
  int height = itemHeight_;
  if (style_ == csOwnerDrawVariable && static_cast<int>(item->itemID) >= 0) {
    const std::shared_ptr<const bool> alive = AliveFlag();
    // measuring_ brackets the handler so item edits it makes are deferred; if the box was freed,
    // the counter is not touched.
    ++measuring_;
    MeasureItem(static_cast<int>(item->itemID), height);
    if (*alive) --measuring_;
  }
  // The height is at least 1: a handler that sets 0 or -5 yields 1.
  item->itemHeight = static_cast<UINT>(std::max(height, 1));
  message.Result = TRUE;
}

// Notifications are converted to typed records, handled, and copied back so the result set by the
// handler reaches the caller.
void TCustomComboBox::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CN_COMMAND: {
      auto rec = MessageAs<TWMCommand>(message);
      CNCommand(rec);
      message = rec;
      return;
    }
    case CN_DRAWITEM: {
      auto rec = MessageAs<TWMDrawItem>(message);
      CNDrawItem(rec);
      message = rec;
      return;
    }
    case CN_MEASUREITEM: {
      auto rec = MessageAs<TWMMeasureItem>(message);
      CNMeasureItem(rec);
      message = rec;
      return;
    }
    case WM_CTLCOLORLISTBOX:
      // The list of a drop-down box announces itself when it is first made.
      if (listHandle_ == nullptr && message.LParam) {
        listHandle_ = reinterpret_cast<HWND>(message.LParam);
        HookChild(listHandle_);
      }
      // The message still goes to the base class after the list is hooked.
      TWinControl::Dispatch(message);
      return;
    default:
      TWinControl::Dispatch(message);
  }
}

// ---- TCustomListBox --------------------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TListControlItems>(this)), canvas_(std::make_unique<TControlCanvas>()) {
  canvas_->SetControl(this);
  SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, "LISTBOX");
  // LBS_NOTIFY makes the window send the LBN_SELCHANGE and LBN_DBLCLK notifications Dispatch
  // handles; multi-select uses the extended style or the plain multiple style.
  params.Style |= WS_VSCROLL | WS_HSCROLL | LBS_HASSTRINGS | LBS_NOTIFY;
  if (!integralHeight_) params.Style |= LBS_NOINTEGRALHEIGHT;
  if (style_ == lbOwnerDrawFixed) params.Style |= LBS_OWNERDRAWFIXED;
  if (style_ == lbOwnerDrawVariable) params.Style |= LBS_OWNERDRAWVARIABLE;
  if (multiSelect_) params.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (columns_ > 0) params.Style |= LBS_MULTICOLUMN;
  // A single border is drawn as a sunken client edge with Ctl3D and as a plain border without it.
  if (borderStyle_ == bsSingle) {
    if (Ctl3D())
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  HWND wnd = Handle();
  // Owner-draw styles get the stored height; a standard list keeps the window's own.
  if (style_ != lbStandard) SendMessageA(wnd, LB_SETITEMHEIGHT, 0, itemHeight_);
  // The column width is (Width + columns - 3) / columns: width 121 gives 60 for 2 columns and 40
  // for 3.
  if (columns_ > 0) SendMessageA(wnd, LB_SETCOLUMNWIDTH, static_cast<WPARAM>((Width() + columns_ - 3) / columns_), 0);
  // Each insert measures its item: OnMeasureItem may free the list or its form.
  const std::shared_ptr<const bool> alive = AliveFlag();
  for (int i = 0; i < items_->Count(); ++i) {
    SendMessageA(wnd, LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(items_->Strings(i).c_str()));
    EndMakingIfGone(alive);
  }
  // Edits deferred while the inserts measured their items are applied here.
  RemakeWindowItemsIfStale();
  EndMakingIfGone(alive);
  // A multi-select list gets its saved selection back and the caret on the stored index; a
  // single-select list gets its selection.
  if (multiSelect_) {
    for (int index : savedSelection_) SendMessageA(wnd, LB_SETSEL, TRUE, index);
    if (itemIndex_ >= 0) SendMessageA(wnd, LB_SETCARETINDEX, static_cast<WPARAM>(itemIndex_), FALSE);
  } else if (itemIndex_ >= 0) {
    SendMessageA(wnd, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
  }
  // Cleared once applied: while the window exists, Selected and SelCount ask the window.
  savedSelection_.clear();
}

void TCustomListBox::DestroyWnd() {
  if (HandleAllocated()) {
    // Read while the window still exists: the caret in a multi-select list, the selection
    // otherwise.
    itemIndex_ = ItemIndex();
    savedSelection_.clear();
    if (multiSelect_)
      for (int i = 0; i < items_->Count(); ++i)
        if (Selected(i)) savedSelection_.push_back(i);
  }
  TWinControl::DestroyWnd();
}

void TCustomListBox::ItemInserted(int index, const std::string& text) {
  // As in the combo box, edits made inside a measure callback only mark the window stale.
  if (DeferredWhileMeasuring()) return;
  if (HandleAllocated()) {
    // The insert measures the item: OnMeasureItem may edit the items, or free the box.
    const std::shared_ptr<const bool> alive = AliveFlag();
    SendMessageA(Handle(), LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    if (*alive) RemakeWindowItemsIfStale();
  } else {
    // Without a window the stored index follows the insert, as the window would.
    TListControlItems::FollowInsert(itemIndex_, index);
  }
}

void TCustomListBox::ItemDeleted(int index) {
  if (DeferredWhileMeasuring()) return;
  if (HandleAllocated())
    SendMessageA(Handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  else
    TListControlItems::FollowDelete(itemIndex_, index);
}

void TCustomListBox::ItemsCleared() {
  itemIndex_ = -1;
  // Clearing drops the saved selection too, since the indexes it holds no longer name items.
  savedSelection_.clear();
  if (DeferredWhileMeasuring()) return;
  if (HandleAllocated()) SendMessageA(Handle(), LB_RESETCONTENT, 0, 0);
}

bool TCustomListBox::DeferredWhileMeasuring() {
  // True only inside a measure callback while a window exists.
  if (measuring_ == 0 || !HandleAllocated()) return false;
  windowItemsStale_ = true;
  return true;
}

void TCustomListBox::RemakeWindowItemsIfStale() {
  // As the combo box's: remade a few times at most.
  for (int round = 0; round < 3 && windowItemsStale_ && measuring_ == 0; ++round) {
    windowItemsStale_ = false;
    // A false result means the list was freed by a handler and nothing more may be touched.
    if (!items_->RefillWindow(Handle(), LB_RESETCONTENT, LB_INSERTSTRING, AliveFlag())) return;
  }
}

void TCustomListBox::SetStyle(TListBoxStyle value) {
  if (style_ == value) return;
  style_ = value;
  // The owner-draw style bits apply only at creation, so the window is made again.
  RecreateWnd();
}

void TCustomListBox::SetItems(TStrings* value) { items_->Assign(value); }

int TCustomListBox::ItemIndex() {
  if (!HandleAllocated()) return itemIndex_;
  // A multi-select list reports its caret item, which need not be selected; a single-select list
  // reports its selection, -1 when none.
  return static_cast<int>(SendMessageA(Handle(), multiSelect_ ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int value) {
  // Out-of-range values become -1, as in the combo box.
  if (value < -1 || value >= items_->Count()) value = -1;
  itemIndex_ = value;
  if (!HandleAllocated()) return;
  // In a multi-select list this moves only the caret; it selects nothing.
  if (multiSelect_)
    SendMessageA(Handle(), LB_SETCARETINDEX, static_cast<WPARAM>(value), FALSE);
  else
    SendMessageA(Handle(), LB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

int TCustomListBox::ItemHeight() {
  if (style_ != lbStandard || !HandleAllocated()) return itemHeight_;
  return static_cast<int>(SendMessageA(Handle(), LB_GETITEMHEIGHT, 0, 0));
}

void TCustomListBox::SetItemHeight(int value) {
  if (value <= 0) return;
  itemHeight_ = value;
  // A standard list takes its item height from the window, so the value is only stored; owner-draw
  // lists are made again to use it.
  if (style_ != lbStandard) RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool value) {
  if (multiSelect_ == value) return;
  multiSelect_ = value;
  RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool value) {
  if (extendedSelect_ == value) return;
  extendedSelect_ = value;
  RecreateWnd();
}

bool TCustomListBox::Selected(int index) {
  // Out-of-range indexes throw; without a window the answer comes from the saved selection or the
  // stored index.
  if (index < 0 || index >= items_->Count()) throw EListError(Format("List index out of bounds (%d)", index));
  if (!HandleAllocated()) return multiSelect_ ? std::count(savedSelection_.begin(), savedSelection_.end(), index) > 0
                                              : itemIndex_ == index;
  return SendMessageA(Handle(), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TCustomListBox::SetSelected(int index, bool value) {
  if (index < 0 || index >= items_->Count()) throw EListError(Format("List index out of bounds (%d)", index));
  if (multiSelect_) {
    if (HandleAllocated()) {
      SendMessageA(Handle(), LB_SETSEL, value ? TRUE : FALSE, index);
    } else {
      // Without a window the saved selection holds each index at most once.
      auto it = std::find(savedSelection_.begin(), savedSelection_.end(), index);
      if (value && it == savedSelection_.end()) savedSelection_.push_back(index);
      if (!value && it != savedSelection_.end()) savedSelection_.erase(it);
    }
  } else if (value) {
    SetItemIndex(index);
  } else if (ItemIndex() == index) {
    SetItemIndex(-1);
  }
}

int TCustomListBox::SelCount() {
  // A single-select list reports -1 instead of a count.
  if (!multiSelect_) return -1;
  if (!HandleAllocated()) return static_cast<int>(savedSelection_.size());
  return static_cast<int>(SendMessageA(Handle(), LB_GETSELCOUNT, 0, 0));
}

void TCustomListBox::SetSorted(bool value) { items_->SetSorted(value); }

void TCustomListBox::SetIntegralHeight(bool value) {
  if (integralHeight_ == value) return;
  integralHeight_ = value;
  RecreateWnd();
}

void TCustomListBox::SetColumns(int value) {
  value = std::max(value, 0);
  if (columns_ == value) return;
  // The multi-column style exists only from creation, so the window is remade only when columns
  // turn on or off; other changes only reset the column width.
  bool recreate = (columns_ == 0) != (value == 0);
  columns_ = value;
  if (recreate)
    RecreateWnd();
  else if (HandleAllocated() && columns_ > 0)
    SendMessageA(Handle(), LB_SETCOLUMNWIDTH, static_cast<WPARAM>((Width() + columns_ - 3) / columns_), 0);
}

void TCustomListBox::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  RecreateWnd();
}

int TCustomListBox::TopIndex() {
  return HandleAllocated() ? static_cast<int>(SendMessageA(Handle(), LB_GETTOPINDEX, 0, 0)) : 0;
}

void TCustomListBox::SetTopIndex(int value) { SendMessageA(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(value), 0); }

int TCustomListBox::ItemAtPos(const TPoint& pos, bool existing) {
  // The low word of the result is the nearest item and the high word is nonzero when the point
  // lies outside the client area.
  LRESULT hit = SendMessageA(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(pos.x, pos.y));
  int index = LOWORD(hit);
  bool outside = HIWORD(hit) != 0;
  // An empty list gives -1 when an existing item is wanted and 0 otherwise, the place to insert.
  if (items_->Count() == 0) return existing ? -1 : 0;
  // Outside the items: with 5 items and a point below the last, existing gives -1 and otherwise 5,
  // one past the end.
  if (outside) return existing ? -1 : (index >= items_->Count() - 1 ? items_->Count() : index);
  return index;
}

TRect TCustomListBox::ItemRect(int index) {
  RECT rect{};
  // A failed query yields an empty rectangle.
  if (SendMessageA(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)) == LB_ERR)
    return TRect{};
  return rect;
}

void TCustomListBox::Clear() { items_->Clear(); }

// The default paints as the combo box does: background, then the text 2 pixels in, for an index in
// range.
void TCustomListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    FireEvent(OnDrawItem, this, index, rect, state);
    return;
  }
  canvas_->FillRect(rect);
  if (index >= 0 && index < items_->Count()) canvas_->TextOut(rect.left + 2, rect.top, items_->Strings(index));
}

void TCustomListBox::MeasureItem(int index, int& height) {
  // A copy: the handler may free the box, and with it the event (the caller reads only the
  // platform's record after it).
  FireEvent(OnMeasureItem, this, index, height);
}

void TCustomListBox::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CN_COMMAND:
      // The notification code is in the high word of WParam.
      switch (HIWORD(message.WParam)) {
        case LBN_SELCHANGE: Click(); break;
        case LBN_DBLCLK: DblClick(); break;
        default: break;
      }
      return;
    case CN_DRAWITEM: {
      auto rec = MessageAs<TWMDrawItem>(message);
      DrawListItem(this, canvas_.get(), rec,
                   [this](int index, const TRect& rect, TOwnerDrawState state) { DrawItem(index, rect, state); });
      message = rec;
      return;
    }
    case CN_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam);
      int height = itemHeight_;
      // Only the variable owner-draw style asks the handler; measuring_ brackets it so item edits
      // are deferred, and is left alone if the list was freed.
      if (style_ == lbOwnerDrawVariable) {
        const std::shared_ptr<const bool> alive = AliveFlag();
        ++measuring_;
        MeasureItem(static_cast<int>(item->itemID), height);
        if (*alive) --measuring_;
      }
      // At least 1 pixel: a handler that sets 0 yields 1.
      item->itemHeight = static_cast<UINT>(std::max(height, 1));
      message.Result = TRUE;
      return;
    }
    default:
      TWinControl::Dispatch(message);
  }
}

}  // namespace vcl
