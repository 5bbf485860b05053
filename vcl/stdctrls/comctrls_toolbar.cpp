// The tool bar over ToolbarWindow32 and its buttons. The buttons are the bar window's own
// entries; the TToolButton components only describe them and take their places from the bar.
#include <algorithm>
#include <memory>
#include <vector>

#include "vcl/stdctrls/comctrls.h"
#include "vcl/controls/platform_calls.h"
#include "vcl/controls/menus.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

namespace {
// Command identifiers of the bar's entries: the button's position plus this.
constexpr int kFirstButtonId = 1;

// Separators and dividers both become platform separators; tbsButton and any other style become
// plain buttons.
BYTE ButtonStyleBits(TToolButtonStyle style) {
  switch (style) {
    case tbsCheck: return BTNS_CHECK;
    case tbsDropDown: return BTNS_DROPDOWN;
    case tbsSeparator:
    case tbsDivider: return BTNS_SEP;
    default: return BTNS_BUTTON;
  }
}
}  // namespace

// ---- TToolButton -----------------------------------------------------------------------------

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(TControlStyle{csCaptureMouse, csSetCaption, csClickEvents});
  // A new button is 23 by 22, the same as the bar's published ButtonWidth and ButtonHeight
  // defaults.
  SetBounds(0, 0, 23, 22);
}

TToolButton::~TToolButton() {
  // Leaving the list makes the bar rebuild its entries without this button.
  if (TToolBar* bar = ToolBar()) bar->RemoveButton(this);
}

// This is null while the parent is not a tool bar.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

int TToolButton::Index() const {
  TToolBar* bar = ToolBar();
  if (!bar) return -1;
  auto it = std::find(bar->buttons_.begin(), bar->buttons_.end(), this);
  // The result is -1 while the button is off the list, for example inside SetParent before
  // InsertButton has run.
  return it == bar->buttons_.end() ? -1 : static_cast<int>(it - bar->buttons_.begin());
}

void TToolButton::SetParent(TWinControl* parent) {
  // Moving to the same bar skips the removal, and InsertButton then finds the button already
  // listed and returns, so its place is kept.
  if (TToolBar* old = ToolBar(); old && old != parent) old->RemoveButton(this);
  TGraphicControl::SetParent(parent);
  if (TToolBar* bar = ToolBar()) bar->InsertButton(this);
}

void TToolButton::Changed() {
  // Only the entry's state and image are updated in place; its style is left as it is.
  if (TToolBar* bar = ToolBar()) bar->UpdateButton(this);
}

void TToolButton::SetStyle(TToolButtonStyle value) {
  if (style_ == value) return;
  style_ = value;
  // Style and group bits are written only when RecreateButtons makes the entries, so every entry
  // is made again.
  if (TToolBar* bar = ToolBar()) bar->RecreateButtons();
}

void TToolButton::SetImageIndex(int value) {
  imageIndex_ = value;
  Changed();
}

void TToolButton::SetDown(bool value) {
  if (down_ == value) return;
  down_ = value;
  // A grouped check button going down releases its group's other buttons.
  if (value && grouped_ && style_ == tbsCheck)
    if (TToolBar* bar = ToolBar()) {
      int index = Index();
      // Only the unbroken run of grouped check buttons beside this one is released. With buttons 0
      // to 4, where 1, 2 and 3 are grouped check buttons, pressing 2 releases 1 and 3, and the
      // walk stops at 0 and at 4. Each SetDown(false) returns at once if the button is already up,
      // and never walks further.
      for (int i = index - 1; i >= 0 && bar->buttons_[static_cast<std::size_t>(i)]->grouped_ &&
                              bar->buttons_[static_cast<std::size_t>(i)]->style_ == tbsCheck;
           --i)
        bar->buttons_[static_cast<std::size_t>(i)]->SetDown(false);
      for (int i = index + 1; i < bar->ButtonCount() && bar->buttons_[static_cast<std::size_t>(i)]->grouped_ &&
                              bar->buttons_[static_cast<std::size_t>(i)]->style_ == tbsCheck;
           ++i)
        bar->buttons_[static_cast<std::size_t>(i)]->SetDown(false);
    }
  Changed();
}

void TToolButton::SetGrouped(bool value) {
  if (grouped_ == value) return;
  grouped_ = value;
  if (TToolBar* bar = ToolBar()) bar->RecreateButtons();
}

void TToolButton::SetMarked(bool value) {
  marked_ = value;
  Changed();
}

void TToolButton::SetIndeterminate(bool value) {
  indeterminate_ = value;
  Changed();
}

void TToolButton::SetDropdownMenu(TPopupMenu* value) {
  if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
  dropdownMenu_ = value;
  // The free notification lets Notification forget a menu that is freed.
  if (value) value->FreeNotification(this);
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == dropdownMenu_) dropdownMenu_ = nullptr;
}

// The caption is the text of the bar's entry, which only a new entry takes; the entries are made
// anew, so that the bar also sizes them to the new text.
void TToolButton::CMTextChanged(TMessage&) {
  if (TToolBar* bar = ToolBar(); bar && bar->ShowCaptions()) bar->RecreateButtons();
}

void TToolButton::Click() {
  if (style_ == tbsCheck) {
    TToolBar* bar = ToolBar();
    // The platform's entry already holds the state after the press, and that state is taken as the
    // new Down; without a window it reads as unchecked.
    bool checked = bar && bar->HandleAllocated() &&
                   SendMessageA(bar->Handle(), TB_ISBUTTONCHECKED, static_cast<WPARAM>(Index() + kFirstButtonId), 0) != 0;
    // Trace: the only down button of a group without AllowAllUp is clicked, the platform reports
    // it unchecked, down_ is still true, so Changed writes the checked state back to the entry.
    if (grouped_ && !checked && down_ && !allowAllUp_) {
      Changed();  // the last button of a group stays down
    } else {
      SetDown(checked);
    }
  }
  // OnClick fires after Down is brought up to date, so a handler reads the new state.
  TGraphicControl::Click();
}

// ---- TToolBar --------------------------------------------------------------------------------

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner), canvas_(std::make_unique<TControlCanvas>()) {
  // The canvas draws on the bar, but it holds a device context only while CustomDraw runs.
  canvas_->SetControl(this);
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csMenuEvents,
                                csSetCaption});
  // The bar is 150 by 29 and aligned to the top; its window never places itself (see
  // CreateParams).
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

TToolBar::~TToolBar() {
  // The buttons are children: they must not call back into the half-destroyed bar.
  std::vector<TToolButton*> buttons = buttons_;
  buttons_.clear();
  for (TToolButton* button : buttons) button->SetParent(nullptr);
}

TToolButton* TToolBar::Buttons(int index) const {
  // Negative or too-large indexes throw EListError.
  if (index < 0 || index >= ButtonCount()) throw EListError(Format("List index out of bounds (%d)", index));
  return buttons_[static_cast<std::size_t>(index)];
}

void TToolBar::CreateParams(TCreateParams& params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(params);
  CreateSubClass(params, TOOLBARCLASSNAMEA);
  // CCS_NOPARENTALIGN, CCS_NOMOVEY and CCS_NORESIZE stop the platform's bar from moving or sizing
  // itself, leaving that to Align and SetBounds. Flat, list and wrap bits are read only here,
  // which is why their setters rebuild the window.
  params.Style |= CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_TOOLTIPS;
  if (flat_) params.Style |= TBSTYLE_FLAT;
  if (list_) params.Style |= TBSTYLE_LIST;
  if (wrapable_) params.Style |= TBSTYLE_WRAPABLE;
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TToolBar::CreateWnd() {
  TWinControl::CreateWnd();
  HWND wnd = Handle();
  // The platform needs the entry size before any entry is added, so this send comes before
  // RecreateButtons.
  SendMessageA(wnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // TBSTYLE_EX_DRAWDDARROWS gives drop-down buttons a separate arrow, whose press arrives as
  // TBN_DROPDOWN.
  SendMessageA(wnd, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  if (images_) SendMessageA(wnd, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_->Handle()));
  if (hotImages_) SendMessageA(wnd, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hotImages_->Handle()));
  RecreateButtons();
}

void TToolBar::InsertButton(TToolButton* button) {
  if (std::find(buttons_.begin(), buttons_.end(), button) != buttons_.end()) return;
  // A button goes where its Left puts it among the others.
  auto it = std::find_if(buttons_.begin(), buttons_.end(),
                         [button](TToolButton* other) { return other->Left() > button->Left(); });
  buttons_.insert(it, button);
  RecreateButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
  auto it = std::find(buttons_.begin(), buttons_.end(), button);
  if (it == buttons_.end()) return;
  buttons_.erase(it);
  RecreateButtons();
}

void TToolBar::RecreateButtons() {
  // Without a window nothing is made; CreateWnd makes the entries once the window exists.
  if (!HandleAllocated() || ComponentState().Contains(csDestroying)) return;
  HWND wnd = Handle();
  // A button freed or made by a handler the platform's bar runs (a click it reports while it
  // handles the release) must not take the bar's entries from under that code, which goes on
  // with the entry it pressed: the entries are made anew once it has returned.
  const std::vector<HWND> busy = WindowsThePlatformRunsIn(wnd);
  if (std::find(busy.begin(), busy.end(), wnd) != busy.end()) {
    buttonsOutOfDate_ = true;
    return;
  }
  buttonsOutOfDate_ = false;
  while (SendMessageA(wnd, TB_BUTTONCOUNT, 0, 0) > 0) SendMessageA(wnd, TB_DELETEBUTTON, 0, 0);
  // The size is set before any entry is added, so every new entry takes it.
  SendMessageA(wnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(buttonWidth_, buttonHeight_));
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    TToolButton* button = buttons_[i];
    std::string caption = button->Caption();
    TBBUTTON entry{};
    // For separators and dividers, iBitmap carries the width; buttons without an image list, or
    // with a negative image index, get I_IMAGENONE.
    entry.iBitmap = button->Style() == tbsSeparator || button->Style() == tbsDivider
                        ? button->Width()
                        : (images_ && button->ImageIndex() >= 0 ? button->ImageIndex() : I_IMAGENONE);
    // Entry ids are position plus one, so button 0 has id 1; Dispatch and CustomDraw subtract the
    // same amount.
    entry.idCommand = static_cast<int>(i) + kFirstButtonId;
    entry.fsStyle = ButtonStyleBits(button->Style());
    if (button->Grouped()) entry.fsStyle |= BTNS_GROUP;
    entry.fsState = static_cast<BYTE>((button->Enabled() ? TBSTATE_ENABLED : 0) | (button->Down() ? TBSTATE_CHECKED : 0) |
                                      (button->Indeterminate() ? TBSTATE_INDETERMINATE : 0) |
                                      (button->Marked() ? TBSTATE_MARKED : 0) | (button->Visible() ? 0 : TBSTATE_HIDDEN));
    entry.dwData = reinterpret_cast<DWORD_PTR>(button);
    // -1 gives the entry no text, which is what happens with captions off or an empty caption.
    entry.iString = showCaptions_ && !caption.empty() ? reinterpret_cast<INT_PTR>(caption.c_str()) : -1;
    SendMessageA(wnd, TB_INSERTBUTTONA, i, reinterpret_cast<LPARAM>(&entry));
  }
  // TB_AUTOSIZE lets the bar lay out its entries, and the components then take the rectangles it
  // gave.
  SendMessageA(wnd, TB_AUTOSIZE, 0, 0);
  UpdateButtonBounds();
}

void TToolBar::UpdateButton(TToolButton* button) {
  if (!HandleAllocated()) return;
  // The id is found from the button's place in the list, which matches the id RecreateButtons gave
  // its entry.
  int id = button->Index() + kFirstButtonId;
  TBBUTTONINFOA info{};
  info.cbSize = sizeof(info);
  info.dwMask = TBIF_STATE | TBIF_IMAGE;
  info.fsState = static_cast<BYTE>((button->Enabled() ? TBSTATE_ENABLED : 0) | (button->Down() ? TBSTATE_CHECKED : 0) |
                                   (button->Indeterminate() ? TBSTATE_INDETERMINATE : 0) |
                                   (button->Marked() ? TBSTATE_MARKED : 0) | (button->Visible() ? 0 : TBSTATE_HIDDEN));
  info.iImage = images_ && button->ImageIndex() >= 0 ? button->ImageIndex() : I_IMAGENONE;
  SendMessageA(Handle(), TB_SETBUTTONINFOA, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
}

// The components take the places the bar's window gave its entries. Placing a button runs its
// size handlers, which may free it, another button or the bar. A button taken off or put on the
// bar makes it place them all again while this walk is under way, and the button being placed
// may then keep the place it was given before: the walk starts over on the list as it is now.
// It ends once the bar is gone.
void TToolBar::UpdateButtonBounds() {
  if (!HandleAllocated()) return;
  const std::shared_ptr<const bool> alive = AliveFlag();
  // The walk runs over a copy, and comparing against it shows whether the list changed under a
  // handler.
  const std::vector<TToolButton*> walked = buttons_;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    RECT rect{};
    // Rectangles are asked for by position; the bar's own SetBounds is bypassed by calling
    // TControl::SetBounds directly.
    if (SendMessageA(Handle(), TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rect)))
      walked[i]->TControl::SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (!*alive) return;
    // Restarting on the current list also places every button that is still left.
    if (buttons_ != walked) return UpdateButtonBounds();
  }
}

void TToolBar::AlignControls(TControl* control, TRect& rect) {
  (void)control;
  (void)rect;
  // The rectangle the base class offers is ignored: buttons sit only where the bar's window puts
  // them.
  UpdateButtonBounds();
}

void TToolBar::SetButtonHeight(int value) {
  // The size is sent only in RecreateButtons, so the entries are made again, even for an unchanged
  // value.
  buttonHeight_ = value;
  RecreateButtons();
}

void TToolBar::SetButtonWidth(int value) {
  buttonWidth_ = value;
  RecreateButtons();
}

void TToolBar::SetFlat(bool value) {
  if (flat_ == value) return;
  flat_ = value;
  RecreateWnd();
}

void TToolBar::SetList(bool value) {
  if (list_ == value) return;
  list_ = value;
  RecreateWnd();
}

void TToolBar::SetShowCaptions(bool value) {
  if (showCaptions_ == value) return;
  showCaptions_ = value;
  // Captions go into entries only when they are made, so they are made again with or without text.
  RecreateButtons();
}

void TToolBar::SetWrapable(bool value) {
  if (wrapable_ == value) return;
  wrapable_ = value;
  RecreateWnd();
}

void TToolBar::SetImages(TCustomImageList* value) {
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated()) {
    SendMessageA(Handle(), TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(value ? value->Handle() : nullptr));
    // iBitmap depends on whether there is an image list, so the entries are made again.
    RecreateButtons();
  }
}

void TToolBar::SetHotImages(TCustomImageList* value) {
  if (hotImages_ == value) return;
  if (hotImages_) hotImages_->RemoveFreeNotification(this);
  hotImages_ = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated()) {
    // Hot images change no entry, so a repaint is enough.
    SendMessageA(Handle(), TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(value ? value->Handle() : nullptr));
    InvalidateRect(Handle(), nullptr, TRUE);
  }
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  // While the bar is destroyed, its window is not told.
  const bool live = HandleAllocated() && !ComponentState().Contains(csDestroying);
  if (component == images_) {
    images_ = nullptr;
    if (live) SendMessageA(WindowHandle(), TB_SETIMAGELIST, 0, 0);
  }
  // The bar's window must not keep drawing from a list that is gone.
  if (component == hotImages_) {
    hotImages_ = nullptr;
    if (live) SendMessageA(WindowHandle(), TB_SETHOTIMAGELIST, 0, 0);
  }
}

void TToolBar::GetChildren(const TGetChildProc& proc, TComponent* root) {
  (void)root;
  // The buttons are handed out in bar order.
  for (TToolButton* button : buttons_) proc(button);
}

// The platform's window takes the pointer over the buttons itself and tells of their clicks: the
// button components are not in its way. Beside the buttons the pointer is the bar's, whose
// pointer events and click then come as any control's.
void TToolBar::WndProc(TMessage& message) {
  // Mouse messages that are not the bar's skip TWinControl::WndProc and go straight to the
  // platform, so those presses raise no VCL mouse events on the bar.
  if (message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST && HandleAllocated() && !PointerIsTheBars(message)) {
    DefaultHandler(message);
    return;
  }
  TWinControl::WndProc(message);
}

bool TToolBar::PointerIsTheBars(const TMessage& message) {
  const UINT msg = message.Msg;
  const bool press = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN ||
                     msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK;
  const bool release = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
  if (!press && !release && msg != WM_MOUSEMOVE) return false;
  // A press beside the buttons keeps every move and release for the bar until all buttons are up.
  // Trace: a left press on empty space sets pressedBeside_; a move over a button is still the
  // bar's; a release with no button held clears the flag and is still the bar's.
  if (pressedBeside_ && !press) {
    // The last button released ends the bar's press (this message still is the bar's).
    if (release && (message.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) pressedBeside_ = false;
    return true;
  }
  // A release without such a press belongs to the platform, and so does any other mouse message.
  if (release) return false;
  // While the platform follows a press on a button, the pointer stays its own.
  if (!press && ::GetCapture() == WindowHandle()) return false;
  // The casts to short keep negative coordinates, for a pointer left of or above the bar.
  POINT at{static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam))};
  // TB_HITTEST is negative when the point is over no button.
  const bool beside = SendMessageA(WindowHandle(), TB_HITTEST, 0, reinterpret_cast<LPARAM>(&at)) < 0;
  if (press) pressedBeside_ = beside;
  return beside;
}

LRESULT TToolBar::CustomDraw(NMTBCUSTOMDRAW* draw) {
  NMCUSTOMDRAW& nm = draw->nmcd;
  const bool barEvent = static_cast<bool>(OnAdvancedCustomDraw);
  const bool buttonEvent = static_cast<bool>(OnAdvancedCustomDrawButton);
  // Without handlers, the platform draws on its own.
  if (!barEvent && !buttonEvent) return CDRF_DODEFAULT;
  const bool item = (nm.dwDrawStage & CDDS_ITEM) != 0;
  const DWORD stage = nm.dwDrawStage & ~static_cast<DWORD>(CDDS_ITEM);
  // Any stage other than the three named becomes cdPostErase.
  TCustomDrawStage drawStage = stage == CDDS_PREPAINT    ? cdPrePaint
                               : stage == CDDS_POSTPAINT ? cdPostPaint
                               : stage == CDDS_PREERASE  ? cdPreErase
                                                         : cdPostErase;
  bool defaultDraw = true;
  LRESULT result = CDRF_DODEFAULT;
  // The handlers may free the bar, and its canvas with it: the canvas is given back only while
  // the bar lives.
  const std::shared_ptr<const bool> alive = AliveFlag();
  canvas_->SetHandle(nm.hdc);
  try {
    if (!item) {
      if (barEvent) FireEvent(OnAdvancedCustomDraw, this, nm.rc, drawStage, defaultDraw);
      // Per-button notifications are asked for only when a button handler exists; a bar handler
      // that clears defaultDraw skips the platform's drawing altogether.
      result = defaultDraw ? (buttonEvent ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT) | CDRF_NOTIFYPOSTPAINT : CDRF_SKIPDEFAULT;
    } else if (buttonEvent) {
      // dwItemSpec is the entry id, so subtracting the base gives the button's position.
      int index = static_cast<int>(nm.dwItemSpec) - kFirstButtonId;
      if (index >= 0 && index < ButtonCount()) {
        TCustomDrawState state;
        if (nm.uItemState & CDIS_SELECTED) state.Include(cdsSelected);
        if (nm.uItemState & CDIS_GRAYED) state.Include(cdsGrayed);
        if (nm.uItemState & CDIS_DISABLED) state.Include(cdsDisabled);
        if (nm.uItemState & CDIS_CHECKED) state.Include(cdsChecked);
        if (nm.uItemState & CDIS_FOCUS) state.Include(cdsFocused);
        if (nm.uItemState & CDIS_DEFAULT) state.Include(cdsDefault);
        if (nm.uItemState & CDIS_HOT) state.Include(cdsHot);
        if (nm.uItemState & CDIS_MARKED) state.Include(cdsMarked);
        if (nm.uItemState & CDIS_INDETERMINATE) state.Include(cdsIndeterminate);
        // The flags start empty; a handler adds platform draw options to them, and they count only
        // while defaultDraw stays true.
        TTBCustomDrawFlags flags;
        FireEvent(OnAdvancedCustomDrawButton, this, buttons_[static_cast<std::size_t>(index)], state, drawStage, flags, defaultDraw);
        if (!defaultDraw) {
          result = CDRF_SKIPDEFAULT;
        } else {
          result = CDRF_NOTIFYPOSTPAINT;
          if (flags.Contains(tbNoEdges)) result |= TBCDRF_NOEDGES;
          if (flags.Contains(tbHiliteHotTrack)) result |= TBCDRF_HILITEHOTTRACK;
          if (flags.Contains(tbNoOffset)) result |= TBCDRF_NOOFFSET;
          if (flags.Contains(tbNoMark)) result |= TBCDRF_NOMARK;
          if (flags.Contains(tbNoEtchedEffect)) result |= TBCDRF_NOETCHEDEFFECT;
        }
      }
    }
  } catch (...) {
    if (*alive) canvas_->SetHandle(nullptr);
    throw;
  }
  if (*alive) canvas_->SetHandle(nullptr);
  return result;
}

void TToolBar::DefaultHandler(TMessage& message) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  TWinControl::DefaultHandler(message);
  // Entries whose rebuild was put off while the platform was busy are made once it has returned.
  if (*alive && buttonsOutOfDate_) RecreateButtons();
}

void TToolBar::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CN_COMMAND: {
      // The low word is the entry id; ids outside the list are dropped.
      int index = LOWORD(message.WParam) - kFirstButtonId;
      if (index >= 0 && index < ButtonCount()) buttons_[static_cast<std::size_t>(index)]->Click();
      message.Result = 0;
      return;
    }
    case CN_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(message.LParam);
      if (header->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
        message.Result = CustomDraw(reinterpret_cast<NMTBCUSTOMDRAW*>(message.LParam));
        return;
      }
      if (header->code == static_cast<UINT>(TBN_DROPDOWN)) {
        auto* toolbar = reinterpret_cast<NMTOOLBARA*>(message.LParam);
        int index = toolbar->iItem - kFirstButtonId;
        if (index >= 0 && index < ButtonCount()) {
          TToolButton* button = buttons_[static_cast<std::size_t>(index)];
          if (TPopupMenu* menu = button->DropdownMenu()) {
            RECT rect{};
            // The rectangle is asked for by position, and the menu opens under the button's left
            // edge in screen coordinates.
            SendMessageA(Handle(), TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
            POINT below{rect.left, rect.bottom};
            ::ClientToScreen(Handle(), &below);
            menu->SetPopupComponent(button);
            menu->Popup(below.x, below.y);
          } else {
            // A drop-down button without a menu acts as a plain click.
            button->Click();
          }
        }
        message.Result = TBDDRET_DEFAULT;
        return;
      }
      break;
    }
    default:
      break;
  }
  if (message.Msg != WM_SIZE) return TWinControl::Dispatch(message);
  // The bar's own size handlers may free it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TWinControl::Dispatch(message);
  // After a resize, the components follow the entries the bar laid out again.
  if (*alive) UpdateButtonBounds();
}

// ---- Published properties --------------------------------------------------------------------

VCL_PUBLISHED(TToolButton, p) {
  // Every default matches the field's starting value as used by the setters' early returns.
  p.Bool("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp, false)
      .Bool("Down", &TToolButton::Down, &TToolButton::SetDown, false)
      .Component("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu)
      .Bool("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped, false)
      .Integer("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex, -1)
      .Bool("Indeterminate", &TToolButton::Indeterminate, &TToolButton::SetIndeterminate, false)
      .Bool("Marked", &TToolButton::Marked, &TToolButton::SetMarked, false)
      .Enum("Style", &TToolButton::Style, &TToolButton::SetStyle,
            {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"}, tbsButton);
}

VCL_PUBLISHED(TToolBar, p) {
  // The Align default alTop matches the constructor.
  p.Enum("Align", &TToolBar::Align, &TToolBar::SetAlign,
         {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, alTop)
      .Integer("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight, 22)
      .Integer("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth, 23)
      .Set("EdgeBorders", &TToolBar::EdgeBorders, &TToolBar::SetEdgeBorders, {"ebLeft", "ebTop", "ebRight", "ebBottom"},
           TEdgeBorders{ebTop})
      .Enum("EdgeInner", &TToolBar::EdgeInner, &TToolBar::SetEdgeInner, {"esNone", "esRaised", "esLowered"}, esRaised)
      .Enum("EdgeOuter", &TToolBar::EdgeOuter, &TToolBar::SetEdgeOuter, {"esNone", "esRaised", "esLowered"}, esLowered)
      .Bool("Flat", &TToolBar::Flat, &TToolBar::SetFlat, false)
      .Component("HotImages", &TToolBar::HotImages, &TToolBar::SetHotImages)
      .Component("Images", &TToolBar::Images, &TToolBar::SetImages)
      .Bool("List", &TToolBar::List, &TToolBar::SetList, false)
      .Bool("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions, false)
      .Bool("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable, true)
      .Event("OnAdvancedCustomDraw", &TToolBar::OnAdvancedCustomDraw)
      .Event("OnAdvancedCustomDrawButton", &TToolBar::OnAdvancedCustomDrawButton);
}

}  // namespace vcl
