// TCustomForm: creation from form data, showing (modeless and modal), closing, activation and
// the focus among the form's controls, dialog keys, and the window's frame.
#include <algorithm>

#include "vcl/controls/application.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/formresources.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/menus.h"
#include "vcl/runtime/scope_exit.h"
#include "vcl/controls/screen.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

namespace {

// Counts focus changes: a focus message handler that moves the focus elsewhere shows as a
// change of the count, and the caller stops its own sequence.
int focusCount = 0;

bool SendFocusMessage(HWND wnd, UINT msg) {
  int count = focusCount;
  SendMessageA(wnd, msg, 0, 0);
  return focusCount == count;
}

}  // namespace

// ---- Task windows -----------------------------------------------------------------------------

namespace {
struct TaskWindows {
  HWND active;
  std::vector<HWND> list;
};

BOOL CALLBACK DisableTaskWindow(HWND wnd, LPARAM param) {
  auto* data = reinterpret_cast<TaskWindows*>(param);
  if (wnd != data->active && IsWindowVisible(wnd) && IsWindowEnabled(wnd)) {
    try {
      data->list.push_back(wnd);
    } catch (...) {
      return FALSE;  // out of memory: leave the rest enabled rather than unwind into the platform
    }
    EnableWindow(wnd, FALSE);
  }
  return TRUE;
}
}  // namespace

std::vector<HWND> DisableTaskWindows(HWND activeWindow) {
  TaskWindows data{activeWindow, {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableTaskWindow, reinterpret_cast<LPARAM>(&data));
  return data.list;
}

void EnableTaskWindows(const std::vector<HWND>& windows) {
  for (HWND wnd : windows)
    if (IsWindow(wnd)) EnableWindow(wnd, TRUE);
}

// ---- Stacking order ----------------------------------------------------------------------------

namespace {
bool OwnsWindow(HWND owner, HWND wnd) {
  for (HWND at = GetWindow(wnd, GW_OWNER); at; at = GetWindow(at, GW_OWNER))
    if (at == owner) return true;
  return false;
}
}  // namespace

void KeepActiveWindowAboveWindowsWaitingForIt() {
  const HWND active = GetActiveWindow();
  if (!active || !IsWindowVisible(active)) return;
  for (HWND above = GetWindow(active, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
    if (!IsWindowVisible(above) || GetWindowThreadProcessId(above, nullptr) != GetCurrentThreadId()) continue;
    if (IsWindowEnabled(above) && !OwnsWindow(above, active)) continue;
    // Its owned windows go up with it, as on any placement on top.
    SetWindowPos(active, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
}

namespace {
// The window manager frames a dialog within moments of its showing, when the dialog's loop may
// have nothing more to do (a message box tells its owner of no idle time at all): the check is
// made again a while on a timer of the thread, which any loop of the thread runs.
constexpr UINT kStackingChecksAfterDialog = 20;
constexpr UINT kStackingCheckMilliseconds = 100;
UINT_PTR stackingTimer = 0;
UINT stackingChecksLeft = 0;
HWND stackingDialog = nullptr;

void CALLBACK CheckStackingOnTimer(HWND, UINT, UINT_PTR, DWORD) {
  KeepActiveWindowAboveWindowsWaitingForIt();
  if (stackingChecksLeft > 0) --stackingChecksLeft;
  if (stackingChecksLeft == 0 && stackingTimer) {
    KillTimer(nullptr, stackingTimer);
    stackingTimer = 0;
  }
}
}  // namespace

void CheckStackingWhileDialogShows() {
  stackingChecksLeft = kStackingChecksAfterDialog;
  if (!stackingTimer) stackingTimer = SetTimer(nullptr, 0, kStackingCheckMilliseconds, CheckStackingOnTimer);
}

void DialogIdles(HWND dialog) {
  KeepActiveWindowAboveWindowsWaitingForIt();
  // Each tick of the timer makes the dialog idle again: only a dialog not met before starts it.
  if (dialog == stackingDialog) return;
  stackingDialog = dialog;
  CheckStackingWhileDialogShows();
}

// ---- Life -----------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner)
    : TScrollingWinControl(owner), canvas_(std::make_unique<TControlCanvas>()), icon_(std::make_unique<TIcon>()),
      pixelsPerInch_(Screen ? Screen->PixelsPerInch() : 96) {
  icon_->OnChange = [this](TObject*) { UpdateIcon(); };
  controlStyle_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  canvas_->SetControl(this);
  SetBounds(0, 0, 320, 240);
  SetVisible(false);
  SetColor(clBtnFace);
  SetParentColor(false);
  SetParentFont(false);
  SetCtl3D(true);
  if (Screen) Screen->AddForm(this);
  if (Application) Application->FormConstructed(this);
}

TCustomForm::~TCustomForm() {
  // Everything that needs the whole form runs here, before the bases go.
  Destroying();
  if (Screen) {
    std::erase(Screen->saveFocusedList_, this);
    if (Screen->focusedForm_ == this) Screen->focusedForm_ = nullptr;
  }
  if (formStyle_ != fsMDIChild && WindowHandle() && Visible()) {
    try {
      Hide();
    } catch (...) {
    }
  }
  try {
    DoDestroy();
  } catch (...) {
    if (Application) Application->HandleException(this);
  }
  if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
  if (Application && Application->mainFormToBe_ == this) Application->mainFormToBe_ = nullptr;
  activeControl_ = nullptr;
  focusedControl_ = nullptr;
  if (WindowHandle()) DestroyWindowHandle();
  if (Screen) Screen->RemoveForm(this);
  canvas_.reset();
}

void TCustomForm::AfterConstruction() {
  if (ClassType() != TForm::StaticClass() && ClassType() != TCustomForm::StaticClass()) {
    formState_.Include(fsCreating);
    TScopeExit created([this] { formState_.Exclude(fsCreating); });
    if (!InitInheritedComponent(this, TForm::StaticClass()))
      throw EResNotFound("Resource " + ClassName() + " not found");
  }
  // OnCreate, and OnActivate, may free the form outright.
  const std::shared_ptr<const bool> alive = AliveFlag();
  DoCreate();
  if (!*alive) return;
  if (formState_.Contains(fsActivated)) {
    Activate();
    if (!*alive) return;
    formState_.Exclude(fsActivated);
  }
  // Form data that made the form visible shows it once it is complete.
  if (formState_.Contains(fsVisible)) {
    formState_.Exclude(fsVisible);
    SetVisible(true);
  }
}

void TCustomForm::ReadState(TReader* reader) {
  WithAlignDisabled([&] {
    clientWidth_ = clientHeight_ = 0;
    readPixelsPerInch_ = 0;
    autoScrollRead_ = false;
    TScrollingWinControl::ReadState(reader);
    ApplyScaling();
    if (clientWidth_ > 0) SetClientWidth(clientWidth_);
    if (clientHeight_ > 0) SetClientHeight(clientHeight_);
    clientWidth_ = clientHeight_ = 0;
  });
}

// Form data written at another resolution is scaled to this screen's, when the form allows it.
void TCustomForm::ApplyScaling() {
  int screenPPI = Screen ? Screen->PixelsPerInch() : 96;
  if (scaled_ && readPixelsPerInch_ > 0 && readPixelsPerInch_ != screenPPI) {
    const std::shared_ptr<const bool> alive = AliveFlag();
    ScaleBy(screenPPI, readPixelsPerInch_);
    if (!*alive) return;
    KeepMinimumInsideWorkArea();
    if (clientWidth_ > 0) clientWidth_ = MulDiv(clientWidth_, screenPPI, readPixelsPerInch_);
    if (clientHeight_ > 0) clientHeight_ = MulDiv(clientHeight_, screenPPI, readPixelsPerInch_);
  }
  if (readPixelsPerInch_ > 0) pixelsPerInch_ = screenPPI;
}

// A top-level form's scaled minimum larger than the screen's work area is the work area's: kept,
// it would hold the form past the screen's edges, where no one can reach its frame.
void TCustomForm::KeepMinimumInsideWorkArea() {
  if (Screen) KeepMinimumInside(Screen->WorkAreaRect());
}

void TCustomForm::KeepMinimumInside(const TRect& area) {
  if (Parent()) return;
  TSizeConstraints* limits = Constraints();
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (limits->MinWidth() > width) limits->SetMinWidth(width);
  if (limits->MinHeight() > height) limits->SetMinHeight(height);
}

void TCustomForm::Loaded() {
  TScrollingWinControl::Loaded();
  if (activeControl_) {
    // The control named in form data becomes active once the form is complete.
    TWinControl* control = activeControl_;
    activeControl_ = nullptr;
    if (control->CanFocus()) SetActiveControl(control);
  }
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TScrollingWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == activeControl_) activeControl_ = nullptr;
  if (component == focusedControl_) focusedControl_ = nullptr;
  if (menu_ && component == menu_) SetMenu(nullptr);
  if (windowMenu_ && component == windowMenu_) SetWindowMenu(nullptr);
}

void TCustomForm::GetChildren(const TGetChildProc& proc, TComponent* root) {
  TScrollingWinControl::GetChildren(proc, root);
  if (root == this)
    for (int i = 0; i < ComponentCount(); ++i) {
      TComponent* c = Components(i);
      if (!c->HasParent()) proc(c);
    }
}

void TCustomForm::DefineProperties(TFiler* filer) {
  TScrollingWinControl::DefineProperties(filer);
  // The height of a line of text in the form's font when the form data was written; the
  // resolution (PixelsPerInch) decides the scaling here, so the value is only kept.
  filer->DefineProperty(
      "TextHeight", [this](TReader* reader) { textHeight_ = reader->ReadInteger(); },
      [this](TWriter* writer) { writer->WriteInteger(textHeight_ > 0 ? textHeight_ : canvas_->TextHeight("0")); },
      true);
}

int TCustomForm::StoredClientWidth() { return clientWidth_ > 0 ? clientWidth_ : ClientWidth(); }
int TCustomForm::StoredClientHeight() { return clientHeight_ > 0 ? clientHeight_ : ClientHeight(); }

void TCustomForm::SetStoredClientWidth(int value) {
  if (controlState_.Contains(csReadingState) || ComponentState().Contains(csReading))
    clientWidth_ = value;
  else
    SetClientWidth(value);
}

void TCustomForm::SetStoredClientHeight(int value) {
  if (controlState_.Contains(csReadingState) || ComponentState().Contains(csReading))
    clientHeight_ = value;
  else
    SetClientHeight(value);
}

// ---- Window --------------------------------------------------------------------------------

void TCustomForm::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (!Parent() && !ParentWindow()) {
    // The main form is the program's own window, owned by nobody: owned by the application's
    // window, which is never shown, a window manager takes it for a helper of a window it
    // cannot see, and hands the keyboard elsewhere once a dialog over it goes.
    const bool mainForm = Application && Application->IsMainForm(this);
    params.WndParent = Application && !mainForm ? Application->Handle() : nullptr;
    params.Style &= ~(WS_CHILD | WS_GROUP | WS_TABSTOP);
  }
  params.WindowClass.style = CS_DBLCLKS;
  if (ComponentState().Contains(csDesigning)) return;
  TFormBorderStyle style = borderStyle_;
  if (formStyle_ == fsMDIChild && (style == bsNone || style == bsDialog)) style = bsSizeable;
  TBorderIcons icons = borderIcons_;
  switch (style) {
    case bsNone:
      if (!Parent() && !ParentWindow()) params.Style |= WS_POPUP;
      icons = {};
      break;
    case bsSingle:
    case bsToolWindow:
      params.Style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
    case bsSizeToolWin:
      params.Style |= WS_CAPTION | WS_THICKFRAME;
      if (position_ == poDefault || position_ == poDefaultPosOnly) params.X = params.Y = CW_USEDEFAULT;
      if (position_ == poDefault || position_ == poDefaultSizeOnly) params.Width = params.Height = CW_USEDEFAULT;
      break;
    case bsDialog:
      params.Style |= WS_POPUP | WS_CAPTION;
      params.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      icons = icons * TBorderIcons{biSystemMenu, biHelp};
      params.WindowClass.style = CS_DBLCLKS | CS_SAVEBITS | CS_BYTEALIGNWINDOW;
      break;
  }
  if (style == bsToolWindow || style == bsSizeToolWin) {
    params.ExStyle = WS_EX_TOOLWINDOW;
    icons = icons * TBorderIcons{biSystemMenu};
  }
  if (style == bsSingle || style == bsSizeable || style == bsNone) {
    if (icons.Contains(biMinimize)) params.Style |= WS_MINIMIZEBOX;
    if (icons.Contains(biMaximize)) params.Style |= WS_MAXIMIZEBOX;
    if (windowState_ == wsMinimized)
      params.Style |= WS_MINIMIZE;
    else if (windowState_ == wsMaximized)
      params.Style |= WS_MAXIMIZE;
  } else {
    windowState_ = wsNormal;
  }
  if (icons.Contains(biSystemMenu)) params.Style |= WS_SYSMENU;
  if (icons.Contains(biHelp) &&
      (style == bsDialog || (!icons.Contains(biMinimize) && !icons.Contains(biMaximize))))
    params.ExStyle |= WS_EX_CONTEXTHELP;
  if (formStyle_ == fsMDIChild)
    MDIChildCreateParams(params);
  else if (formStyle_ == fsMDIForm)
    params.WindowClass.lpfnWndProc = MDIFrameDefaultProc();
}

void TCustomForm::CreateWnd() {
  TScrollingWinControl::CreateWnd();
  HWND wnd = WindowHandle();
  UpdateIcon();
  if (alphaBlend_) UpdateLayered();
  if (formStyle_ == fsStayOnTop)
    SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (menu_ && MenuHooks.MenuHandle) ::SetMenu(wnd, MenuHooks.MenuHandle(menu_));
  if (formStyle_ == fsMDIForm) CreateMDIClient();
}

void TCustomForm::DestroyWnd() {
  if (menu_ && WindowHandle()) ::SetMenu(WindowHandle(), nullptr);
  TScrollingWinControl::DestroyWnd();
}

// A border the user can size scrolls the form's content; other borders leave it still.
bool TCustomForm::ScrollsByBorder(TFormBorderStyle style) { return style == bsSizeable || style == bsSizeToolWin; }

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // Form data writes AutoScroll before the border style: one it held stands.
  if (!ComponentState().Contains(csReading) || !autoScrollRead_) {
    SetAutoScroll(ScrollsByBorder(value));
    autoScrollRead_ = false;
  }
  if (!ComponentState().Contains(csDesigning)) RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons value) {
  if (borderIcons_ == value) return;
  borderIcons_ = value;
  if (!ComponentState().Contains(csDesigning)) RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle value) {
  if (formStyle_ == value) return;
  const bool mdi = value == fsMDIChild || value == fsMDIForm || formStyle_ == fsMDIChild || formStyle_ == fsMDIForm;
  if (mdi) {
    // The window class and its parent differ: the window is made anew for the new style.
    if (value == fsMDIChild && position_ == poDesigned) position_ = poDefault;
    if (!ComponentState().Contains(csDesigning)) DestroyHandle();
    formStyle_ = value;
    if (ComponentState().Contains(csDesigning)) return;
    UpdateControlState();
    // An MDI child is always shown.
    if (value == fsMDIChild) SetVisible(true);
    return;
  }
  formStyle_ = value;
  if (HWND wnd = WindowHandle())
    SetWindowPos(wnd, value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetWindowState(TWindowState value) {
  if (windowState_ == value) return;
  windowState_ = value;
  if (!ComponentState().Contains(csDesigning) && Showing()) {
    static const int commands[] = {SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMAXIMIZED};
    ShowWindow(WindowHandle(), commands[value]);
  }
}

void TCustomForm::SetPixelsPerInch(int value) {
  if (value <= 0) return;
  if (ComponentState().Contains(csReading))
    readPixelsPerInch_ = value;
  else
    pixelsPerInch_ = value;
}

void TCustomForm::SetScaled(bool value) {
  if (scaled_ == value) return;
  scaled_ = value;
  if (!value) pixelsPerInch_ = Screen ? Screen->PixelsPerInch() : 96;
}

void TCustomForm::SetMenu(TMainMenu* value) {
  if (formStyle_ == fsMDIChild && WindowHandle()) {
    // A child's menu shows in its MDI form's menu bar while the child is active.
    if (menu_ != value) MergeMenuIntoMDIForm(false);
    menu_ = value;
    if (value) value->FreeNotification(this);
    MergeMenuIntoMDIForm(IsActiveMDIChild());
    return;
  }
  menu_ = value;
  if (value) value->FreeNotification(this);
  if (clientHandle_) {
    UpdateMDIMenu();
    return;
  }
  if (HWND wnd = WindowHandle())
    ::SetMenu(wnd, value && MenuHooks.MenuHandle ? MenuHooks.MenuHandle(value) : nullptr);
}

void TCustomForm::SetIcon(TIcon* value) { icon_->Assign(value); }

void TCustomForm::SetAlphaBlend(bool value) {
  if (alphaBlend_ == value) return;
  alphaBlend_ = value;
  UpdateLayered();
}

void TCustomForm::SetAlphaBlendValue(uint8_t value) {
  if (alphaBlendValue_ == value) return;
  alphaBlendValue_ = value;
  if (alphaBlend_) UpdateLayered();
}

void TCustomForm::UpdateLayered() {
  HWND wnd = WindowHandle();
  if (!wnd || ComponentState().Contains(csDesigning)) return;
  LONG_PTR exStyle = GetWindowLongPtrA(wnd, GWL_EXSTYLE);
  if (alphaBlend_) {
    if (!(exStyle & WS_EX_LAYERED)) SetWindowLongPtrA(wnd, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    SetLayeredWindowAttributes(wnd, 0, alphaBlendValue_, LWA_ALPHA);
  } else if (exStyle & WS_EX_LAYERED) {
    SetWindowLongPtrA(wnd, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    RedrawWindow(wnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void TCustomForm::UpdateIcon() {
  HWND wnd = WindowHandle();
  if (!wnd) return;
  // A dialog frame shows no icon.
  HICON icon = nullptr;
  if (borderStyle_ != bsDialog) icon = icon_->Empty() ? Application->Icon()->Handle() : icon_->Handle();
  SendMessageA(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void TCustomForm::PaintWindow(HDC dc) {
  TCanvasBinding binding(canvas_.get(), dc, this);
  Paint();
}

void TCustomForm::Paint() {
  FireEvent(OnPaint, this);
}

void TCustomForm::WMPaint(TWMPaint& message) {
  HWND wnd = WindowHandle();
  if (wnd && IsIconic(wnd)) {
    DefaultHandler(message);
    return;
  }
  TControlStateScope customPaint(this, csCustomPaint);
  TScrollingWinControl::WMPaint(message);
}

void TCustomForm::WMSize(TWMSize& message) {
  if (ComponentState().Contains(csDestroying)) return;
  // OnResize, and the size handlers of the controls on the form, may free it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TScrollingWinControl::WMSize(message);
  if (!*alive) return;
  switch (message.SizeType()) {
    case SIZE_RESTORED: windowState_ = wsNormal; break;
    case SIZE_MINIMIZED: windowState_ = wsMinimized; break;
    case SIZE_MAXIMIZED: windowState_ = wsMaximized; break;
  }
}

void TCustomForm::WMGetMinMaxInfo(TWMGetMinMaxInfo& message) {
  if (!ComponentState().Contains(csReading)) {
    // The platform asks before it maximises the window on its monitor, and as a drag begins: a
    // minimum larger than that monitor would hold the window past its edges, its title buttons
    // out of reach.
    if (Screen && HandleAllocated()) KeepMinimumInside(Screen->MonitorWorkAreaRect(Handle()));
    MINMAXINFO* info = message.MinMaxInfo();
    TSizeConstraints* c = Constraints();
    if (c->MinWidth() > 0) info->ptMinTrackSize.x = c->MinWidth();
    if (c->MinHeight() > 0) info->ptMinTrackSize.y = c->MinHeight();
    if (c->MaxWidth() > 0) info->ptMaxTrackSize.x = c->MaxWidth();
    if (c->MaxHeight() > 0) info->ptMaxTrackSize.y = c->MaxHeight();
    int minW = info->ptMinTrackSize.x, minH = info->ptMinTrackSize.y;
    int maxW = info->ptMaxTrackSize.x, maxH = info->ptMaxTrackSize.y;
    // OnConstrainedResize may free the form: the platform's limits stay as they were then.
    const std::shared_ptr<const bool> alive = AliveFlag();
    ConstrainedResize(minW, minH, maxW, maxH);
    if (!*alive) return;
    info->ptMinTrackSize = Point(minW, minH);
    info->ptMaxTrackSize = Point(maxW, maxH);
  }
  DefaultHandler(message);
}

// A window manager sizes the top-level window itself and only then tells the form. Where the
// form's constraints refuse or alter that size, the platform keeps the window manager's size on
// the display while the form keeps its own: the form's lower part and right side are cut off.
// The platform puts its size back on the display only on a later placement, which it cannot ask
// for from inside the window manager's notice, so the form asks for one once that has returned.
// A stacking window manager then takes the form's size (a corner dragged past the smallest size).
// A tiling one answers with its tile again: that size stands whatever the form asks, so the form
// takes it the second time, and lays itself out in it, as in a work area smaller than its minimum;
// asked again and again, the two would trade placements without end.
namespace {
UINT PlaceAgainMessage() {
  static const UINT message = RegisterWindowMessageA("vcl.TCustomForm.PlaceAgain");
  return message;
}

// While a button is held the window manager's size follows the user's drag of its frame: that
// size comes again with every answer until the drag ends, and is not one the form must take.
bool PointerButtonHeld() {
  for (const int button : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON})
    if (GetAsyncKeyState(button) & 0x8000) return true;
  return false;
}
}  // namespace

void TCustomForm::GiveWayToImposedSize(int width, int height) {
  TSizeConstraints* limits = Constraints();
  if (limits->MinWidth() > width) limits->SetMinWidth(width);
  if (limits->MinHeight() > height) limits->SetMinHeight(height);
  if (limits->MaxWidth() > 0 && limits->MaxWidth() < width) limits->SetMaxWidth(width);
  if (limits->MaxHeight() > 0 && limits->MaxHeight() < height) limits->SetMaxHeight(height);
}

void TCustomForm::WMWindowPosChanging(TWMWindowPosMsg& message) {
  WINDOWPOS* pos = message.WindowPos();
  const bool sizing = pos && !(pos->flags & SWP_NOSIZE);
  const int askedWidth = sizing ? pos->cx : 0, askedHeight = sizing ? pos->cy : 0;
  const std::shared_ptr<const bool> alive = AliveFlag();
  TScrollingWinControl::WMWindowPosChanging(message);
  // A child is placed by its parent; an iconic window's size is the platform's icon's.
  if (!*alive || !sizing || !HandleAllocated() || (GetWindowLongA(Handle(), GWL_STYLE) & (WS_CHILD | WS_MINIMIZE)))
    return;
  // The held size passes the platform's smallest tracking size too, which the form's placement
  // settings may keep above the form's own constraints.
  if (heldWidth_ > 0 && askedWidth == heldWidth_ && askedHeight == heldHeight_) {
    pos->flags &= ~SWP_NOSIZE;
    pos->cx = askedWidth;
    pos->cy = askedHeight;
  } else {
    heldWidth_ = heldHeight_ = 0;
  }
  const bool refused = (pos->flags & SWP_NOSIZE) || pos->cx != askedWidth || pos->cy != askedHeight;
  if (!refused) {
    refusedWidth_ = refusedHeight_ = 0;
    placedAfterRefusal_ = false;
    return;
  }
  // The size refused last, again after the form put its own back: the window manager holds it.
  const bool held = placedAfterRefusal_ && askedWidth == refusedWidth_ && askedHeight == refusedHeight_ &&
                    !placedWhileButtonHeld_ && !PointerButtonHeld();
  // One request at a time: a refusal while one waits needs no other.
  const bool waiting = refusedWidth_ != 0 && !placedAfterRefusal_;
  refusedWidth_ = askedWidth;
  refusedHeight_ = askedHeight;
  placedAfterRefusal_ = false;
  if (held)
    PostMessageA(Handle(), PlaceAgainMessage(), WPARAM(askedWidth), LPARAM(askedHeight));
  else if (!waiting)
    PostMessageA(Handle(), PlaceAgainMessage(), 0, 0);
}

// ---- Showing -------------------------------------------------------------------------------

void TCustomForm::SetVisible(bool value) {
  if (formState_.Contains(fsCreating)) {
    if (value)
      formState_.Include(fsVisible);
    else
      formState_.Exclude(fsVisible);
    return;
  }
  TControl::SetVisible(value);
}

void TCustomForm::VisibleChanging() {
  if (formStyle_ == fsMDIChild && Visible()) throw EInvalidOperation("Cannot hide an MDI Child Form");
}

void TCustomForm::Show() {
  // OnShow may free the form.
  const std::shared_ptr<const bool> alive = AliveFlag();
  SetVisible(true);
  if (*alive) BringToFront();
}

namespace {

// The window whose monitor a form centred on the screen shows on: its owner form's, else the
// active window's. A form is shown where its user is looking, which need not be the primary.
HWND CentringWindow(TCustomForm* form) {
  auto* owner = dynamic_cast<TCustomForm*>(form->Owner());
  if (owner && owner != form && owner->HandleAllocated()) return owner->WindowHandle();
  HWND active = GetActiveWindow();
  if (active && (!form->HandleAllocated() || active != form->WindowHandle())) return active;
  if (Application && Application->MainForm() && Application->MainForm() != form &&
      Application->MainForm()->HandleAllocated())
    return Application->MainForm()->WindowHandle();
  return nullptr;
}

TRect CentringWorkArea(HWND wnd) { return wnd ? Screen->MonitorWorkAreaRect(wnd) : Screen->WorkAreaRect(); }

}  // namespace

void TCustomForm::ApplyPosition() {
  if (Parent() || !Screen) return;
  // The rectangle the form is centred in, and the area it is then kept inside.
  TRect centre;
  TRect area;
  switch (position_) {
    case poScreenCenter:
      centre = area = CentringWorkArea(CentringWindow(this));
      break;
    case poDesktopCenter:
      centre = area = Screen->DesktopRect();
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* center = position_ == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner()) : nullptr;
      if (!center && Application) center = Application->MainForm();
      if (center && center != this) {
        centre = center->BoundsRect();
        area = CentringWorkArea(center->HandleAllocated() ? center->WindowHandle() : nullptr);
      } else {
        centre = area = CentringWorkArea(CentringWindow(this));
      }
      break;
    }
    default:
      return;
  }
  int x = centre.left + ((centre.right - centre.left) - Width()) / 2;
  int y = centre.top + ((centre.bottom - centre.top) - Height()) / 2;
  // The whole form inside the area, or its caption at least (a form larger than the area keeps
  // its top left corner there). A monitor left of or above the primary has negative coordinates.
  x = std::max(std::min(x, area.right - Width()), area.left);
  y = std::max(std::min(y, area.bottom - Height()), area.top);
  SetBounds(x, y, Width(), Height());
}

namespace {

// The main form stands for the program on the desktop: its task bar entry, its place in the
// window switcher, and the window a window manager gives the keyboard back to once a dialog has
// gone. Owned by the application's hidden window, it would be taken for a helper window and
// left out of all three. Its window exists before the application knows it as the main form, so
// the style is set when it shows.
void ListMainFormAsProgramWindow(TCustomForm* form) {
  if (!Application || Application->MainForm() != form || form->Parent() || !form->HandleAllocated()) return;
  const LONG exStyle = GetWindowLongA(form->WindowHandle(), GWL_EXSTYLE);
  if (!(exStyle & WS_EX_APPWINDOW)) SetWindowLongA(form->WindowHandle(), GWL_EXSTYLE, exStyle | WS_EX_APPWINDOW);
}

}  // namespace

void TCustomForm::CMShowingChanged(TMessage& message) {
  if (!ComponentState().Contains(csDesigning) && formState_.Contains(fsShowing))
    throw EInvalidOperation("Cannot change Visible in OnShow or OnHide");
  formState_.Include(fsShowing);
  // OnShow and OnHide may free the form: the showing or hiding ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TScopeExit shown([this, &alive] {
    if (*alive) formState_.Exclude(fsShowing);
  });
  if (ComponentState().Contains(csDesigning)) {
    TScrollingWinControl::CMShowingChanged(message);
  } else if (Showing()) {
    try {
      DoShow();
    } catch (...) {
      Application->HandleException(*alive ? this : nullptr);
    }
    if (!*alive) return;
    ApplyPosition();
    // Once applied, the position is the form's own.
    if (position_ != poDefault && position_ != poDefaultPosOnly && position_ != poDefaultSizeOnly)
      position_ = poDesigned;
    ListMainFormAsProgramWindow(this);
    static const int commands[] = {SW_SHOWNORMAL, SW_SHOWMINNOACTIVE, SW_SHOWMAXIMIZED};
    // Showing activates the form, and OnActivate may free it.
    ShowWindow(WindowHandle(), commands[windowState_]);
    if (!*alive) return;
    // Showing a child window does not activate it: the MDI client is asked to.
    if (formStyle_ == fsMDIChild) ActivateMDIChild();
  } else {
    try {
      DoHide();
    } catch (...) {
      Application->HandleException(*alive ? this : nullptr);
    }
    if (!*alive) return;
    SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  }
}

void TCustomForm::DoCreate() {
  FireEvent(OnCreate, this);
}

void TCustomForm::DoDestroy() {
  FireEvent(OnDestroy, this);
}

void TCustomForm::DoShow() {
  FireEvent(OnShow, this);
}

void TCustomForm::DoHide() {
  FireEvent(OnHide, this);
}

int TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || formState_.Contains(fsModal) || formStyle_ == fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  if (HWND capture = GetCapture()) SendMessageA(capture, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  Application->ModalStarted();
  TScopeExit modalEnd([] { Application->ModalFinished(); });
  // The form's handlers (OnDeactivate and OnHide as it ends, any of them while it is up) may
  // free it outright: the modal state ends then, as a cancel, without the form.
  const std::shared_ptr<const bool> alive = AliveFlag();
  formState_.Include(fsModal);
  HWND activeWindow = GetActiveWindow();
  int saveFocusCount = focusCount;
  Screen->saveFocusedList_.insert(Screen->saveFocusedList_.begin(), Screen->focusedForm_);
  Screen->focusedForm_ = this;
  TCursor saveCursor = Screen->Cursor();
  Screen->SetCursor(crDefault);
  // Every other window of the program waits while the modal form is up.
  std::vector<HWND> disabled = DisableTaskWindows(nullptr);
  TScopeExit restore([&] {
    Screen->SetCursor(saveCursor);
    EnableTaskWindows(disabled);
    std::vector<TCustomForm*>& saved = Screen->saveFocusedList_;
    Screen->focusedForm_ = saved.empty() ? nullptr : saved.front();
    if (!saved.empty()) saved.erase(saved.begin());
    if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
    focusCount = saveFocusCount;
    if (*alive) formState_.Exclude(fsModal);
  });
  // Owned by the form the user was working in while it is up: owned by the application's
  // window, which is never shown, a window manager does not take it for that form's dialog and
  // may give it no keys, or give them elsewhere once it goes. The owner is the application's
  // again afterwards, so that the form does not go with a form it merely stood over.
  HandleNeeded();
  const HWND modalWindow = WindowHandle();
  const HWND formerOwner = GetWindow(modalWindow, GW_OWNER);
  HWND workingForm = activeWindow;
  if (!workingForm || workingForm == modalWindow || !IsWindowVisible(workingForm))
    workingForm = Application->MainForm() && Application->MainForm() != this && Application->MainForm()->HandleAllocated() &&
                          IsWindowVisible(Application->MainForm()->WindowHandle())
                      ? Application->MainForm()->WindowHandle()
                      : formerOwner;
  if (workingForm != formerOwner) SetWindowLongPtrA(modalWindow, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(workingForm));
  TScopeExit ownerBack([modalWindow, formerOwner, workingForm] {
    if (workingForm != formerOwner && IsWindow(modalWindow))
      SetWindowLongPtrA(modalWindow, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(formerOwner));
  });
  Show();
  TScopeExit hide([this, &alive] {
    if (!*alive || !Visible()) return;
    try {
      Hide();
    } catch (...) {
      // Already leaving through an exception; the form stays as it is.
    }
  });
  SendMessageA(WindowHandle(), CM_ACTIVATE, 0, 0);
  if (!*alive) return mrCancel;
  modalResult_ = mrNone;
  do {
    Application->HandleMessage();
    if (!*alive) return mrCancel;
    if (Application->Terminated())
      modalResult_ = mrCancel;
    else if (modalResult_ != mrNone)
      CloseModal();
    if (!*alive) return mrCancel;
  } while (modalResult_ == mrNone);
  int result = modalResult_;
  SendMessageA(WindowHandle(), CM_DEACTIVATE, 0, 0);
  if (!*alive) return result;
  if (GetActiveWindow() != WindowHandle()) activeWindow = nullptr;
  // The windows it held back take input again before it goes, as the platform's own dialogs
  // give their owner back: the window manager picks the window that gets the keyboard as the
  // modal form's goes, and one that takes no input then is passed over for a window of its own.
  EnableTaskWindows(disabled);
  disabled.clear();
  // Given back input, a window has its hints for the window manager written anew, and a window
  // manager may take it for a window shown afresh and stack it over this form: the window next
  // below the form as it goes, which that window manager hands the keyboard to, was then another
  // program's. Put on top again, the form has its own hints written anew after its owner's and
  // lies over the windows it held back once more, so that the next window below is its owner.
  SetWindowPos(WindowHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Hide();
  return result;
}

void TCustomForm::CloseModal() {
  // OnCloseQuery and OnClose may free the form outright: the close ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  try {
    TCloseAction action = caNone;
    if (CloseQuery() && *alive) {
      action = caHide;
      DoClose(action);
    }
    if (!*alive) return;
    if (action == caNone)
      modalResult_ = mrNone;
    else if (action == caFree)
      Release();
  } catch (...) {
    if (*alive) modalResult_ = mrNone;
    if (Application) Application->HandleException(*alive ? this : nullptr);
  }
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  FireEvent(OnCloseQuery, this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& action) {
  FireEvent(OnClose, this, action);
}

void TCustomForm::Close() {
  if (formState_.Contains(fsModal)) {
    modalResult_ = mrCancel;
    return;
  }
  // OnCloseQuery and OnClose may free the form outright (caFree asks for it after them): the
  // close ends once it is gone.
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (!CloseQuery() || !*alive) return;
  TCloseAction action = formStyle_ == fsMDIChild ? (borderIcons_.Contains(biMinimize) ? caMinimize : caNone) : caHide;
  DoClose(action);
  if (action == caNone || !*alive) return;
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else if (action == caHide)
    Hide();
  else if (action == caMinimize)
    SetWindowState(wsMinimized);
  else
    Release();
}

void TCustomForm::Release() { PostMessageA(Handle(), CM_RELEASE, 0, 0); }

void TCustomForm::CMRelease(TMessage&) { delete this; }

void TCustomForm::WMClose(TWMClose&) { Close(); }

void TCustomForm::WMQueryEndSession(TWMQueryEndSession& message) { message.Result = CloseQuery() ? 1 : 0; }

// ---- Activation and focus ----------------------------------------------------------------------

// Copies: the handler may free the form, and with it the event.
void TCustomForm::Activate() {
  FireEvent(OnActivate, this);
}

void TCustomForm::Deactivate() {
  FireEvent(OnDeactivate, this);
}

void TCustomForm::CMActivate(TMessage&) {
  if (ComponentState().Contains(csReading))
    formState_.Include(fsActivated);
  else
    Activate();
}

void TCustomForm::CMDeactivate(TMessage&) {
  if (ComponentState().Contains(csReading))
    formState_.Exclude(fsActivated);
  else
    Deactivate();
}

void TCustomForm::WMActivate(TWMActivate& message) {
  if (formStyle_ != fsMDIForm) SetActive(message.Active() != WA_INACTIVE);
}

void TCustomForm::SetActive(bool value) {
  active_ = value;
  if (!value) return;
  if (!activeControl_ && !ComponentState().Contains(csDesigning))
    activeControl_ = FindNextControl(nullptr, true, true, false);
  SetWindowFocus();
}

void TCustomForm::SetWindowFocus() {
  TWinControl* control = activeControl_ ? activeControl_ : this;
  HWND wnd = control->Handle();
  ::SetFocus(wnd);
  if (GetFocus() == wnd) control->Perform(CM_UIACTIVATE, 0, 0);
}

void TCustomForm::SetFocus() {
  if (active_) return;
  if (!Visible() || !Enabled()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  SetWindowFocus();
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (activeControl_ == control) return;
  if (control && (control == this || GetParentForm(control) != this ||
                  (!ComponentState().Contains(csLoading) && !control->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  activeControl_ = control;
  if (!ComponentState().Contains(csLoading) && active_) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
  bool wasActive = active_;
  SetActiveControl(control);
  if (!wasActive) SetFocus();
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  if (removing && control->ContainsControl(focusedControl_)) focusedControl_ = control->Parent();
  if (control->ContainsControl(activeControl_)) SetActiveControl(nullptr);
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
  ++focusCount;
  activeControl_ = control != this ? control : nullptr;
  // The screen's change events may free this form or the control: the focus move ends there.
  const std::shared_ptr<const bool> alive = AliveFlag();
  const std::shared_ptr<const bool> controlAlive = control->AliveFlag();
  Screen->SetActive(this, control);
  if (!*alive || !*controlAlive) return false;
  if (control->controlState_.Contains(csFocusing)) return false;
  TControlStateScope focusing(control, csFocusing);
  if (Screen->focusedForm_ != this) {
    if (TCustomForm* previous = Screen->focusedForm_) {
      HWND wnd = previous->WindowHandle();
      Screen->focusedForm_ = nullptr;
      if (wnd && !SendFocusMessage(wnd, CM_DEACTIVATE)) return false;
    }
    Screen->focusedForm_ = this;
    // OnActivate may free the form (and the control with it): the focus move ends there.
    if (!SendFocusMessage(Handle(), CM_ACTIVATE) || !*alive) return false;
  }
  if (!focusedControl_) focusedControl_ = this;
  if (focusedControl_ == control) return true;
  // Leave the controls that do not contain the new one, innermost first ... (OnExit and OnEnter
  // may free the form, or the control, where no other window takes the focus to tell.)
  while (focusedControl_ && !focusedControl_->ContainsControl(control)) {
    HWND wnd = focusedControl_->Handle();
    focusedControl_ = focusedControl_->Parent();
    if (!SendFocusMessage(wnd, CM_EXIT) || !*alive || !*controlAlive) return false;
  }
  // ... and enter those that do, outermost first.
  while (focusedControl_ != control) {
    TWinControl* step = control;
    while (step->Parent() != focusedControl_) step = step->Parent();
    focusedControl_ = step;
    if (!SendFocusMessage(step->Handle(), CM_ENTER) || !*alive || !*controlAlive) return false;
  }
  for (TWinControl* p = control->Parent(); p; p = p->Parent())
    if (auto* scrolling = dynamic_cast<TScrollingWinControl*>(p)) scrolling->AutoScrollInView(control);
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
  return true;
}

void TCustomForm::SendCancelMode(TControl* sender) {
  if (active_ && activeControl_) activeControl_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
}

bool TCustomForm::IsShortCut(TWMKey& message) { return menu_ && menu_->IsShortCut(message); }

void TCustomForm::MouseWheelHandler(TMessage& message) {
  if (focusedControl_ && focusedControl_ != this)
    message.Result = focusedControl_->Perform(CM_MOUSEWHEEL, message.WParam, message.LParam);
  else
    TScrollingWinControl::MouseWheelHandler(message);
}

void TCustomForm::CMDialogKey(TCMDialogKey& message) {
  if (GetKeyState(VK_MENU) >= 0) {
    switch (message.CharCode()) {
      case VK_TAB:
        if (GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
          message.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        if (activeControl_ && activeControl_->Parent()) {
          activeControl_->Parent()->SelectNext(activeControl_,
                                               message.CharCode() == VK_RIGHT || message.CharCode() == VK_DOWN, false);
          message.Result = 1;
        }
        return;
    }
  }
  TScrollingWinControl::CMDialogKey(message);
}

void TCustomForm::WMMenuMessage(TMessage& message) {
  if (MenuHooks.FormMessage && MenuHooks.FormMessage(this, message)) return;
  if (message.Msg == WM_COMMAND || message.Msg == WM_DRAWITEM || message.Msg == WM_MEASUREITEM)
    TScrollingWinControl::Dispatch(message);
  else
    DefaultHandler(message);
}

void TCustomForm::Dispatch(TMessage& message) {
  if (message.Msg == PlaceAgainMessage() && HandleAllocated()) {
    // The size the window manager holds, given with the message: the form takes it, unless
    // another size came meanwhile (then the form asks for its own, as for any refusal).
    const int width = int(message.WParam), height = int(message.LParam);
    if (width > 0 && height > 0 && width == refusedWidth_ && height == refusedHeight_) {
      refusedWidth_ = refusedHeight_ = 0;
      placedAfterRefusal_ = false;
      heldWidth_ = width;
      heldHeight_ = height;
      const std::shared_ptr<const bool> alive = AliveFlag();
      GiveWayToImposedSize(width, height);
      if (*alive && HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
      return;
    }
    // Else a placement that changes nothing, so that the platform puts the form's own size back
    // on the display (WMWindowPosChanging).
    if (refusedWidth_ != 0) placedAfterRefusal_ = true;
    // An answer to a placement made during a drag may come after the button's release.
    placedWhileButtonHeld_ = PointerButtonHeld();
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    return;
  }
  switch (message.Msg) {
    case WM_ACTIVATE: CallMessageHandler<TWMActivate>(message, this, &TCustomForm::WMActivate); break;
    case WM_CLOSE: CallMessageHandler<TWMClose>(message, this, &TCustomForm::WMClose); break;
    case WM_QUERYENDSESSION: CallMessageHandler<TWMQueryEndSession>(message, this, &TCustomForm::WMQueryEndSession); break;
    case WM_GETMINMAXINFO: CallMessageHandler<TWMGetMinMaxInfo>(message, this, &TCustomForm::WMGetMinMaxInfo); break;
    case WM_COMMAND:
      if (message.LParam == 0) {
        WMMenuMessage(message);
        break;
      }
      TScrollingWinControl::Dispatch(message);
      break;
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
      UINT type = message.Msg == WM_DRAWITEM ? reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam)->CtlType
                                             : reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam)->CtlType;
      if (type == ODT_MENU)
        WMMenuMessage(message);
      else
        TScrollingWinControl::Dispatch(message);
      break;
    }
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_MENUCHAR:
      WMMenuMessage(message);
      break;
    case WM_MDIACTIVATE: WMMDIActivate(message); break;
    case CM_ACTIVATE: CMActivate(message); break;
    case CM_DEACTIVATE: CMDeactivate(message); break;
    case CM_RELEASE: CMRelease(message); break;
    case WM_SYSCOMMAND: WMSysCommand(message); break;
    case CM_ACTIONEXECUTE: CMActionExecute(message); break;
    case CM_ACTIONUPDATE: CMActionUpdate(message); break;
    default: TScrollingWinControl::Dispatch(message); break;
  }
}

void TCustomForm::WideTextChanged() {
  TScrollingWinControl::WideTextChanged();
  PaintWideCaption();
}

void TCustomForm::PaintWideCaption() {
  HWND wnd = WindowHandle();
  if (ownerDrawnFrame_ || !wnd || !IsWindowVisible(wnd) || !HoldsWideText()) return;
  const LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrA(wnd, GWL_EXSTYLE);
  if ((style & WS_CAPTION) != WS_CAPTION) return;
  // The default frame painter asks the window procedure for the title, which answers in the
  // ANSI code page; the title's text area is painted again with the wide text.
  TITLEBARINFO bar{};
  bar.cbSize = sizeof(bar);
  if (!GetTitleBarInfo(wnd, &bar)) return;
  RECT window{};
  GetWindowRect(wnd, &window);
  RECT text = bar.rcTitleBar;
  OffsetRect(&text, -window.left, -window.top);
  const bool tool = exStyle & WS_EX_TOOLWINDOW;
  const int button = GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE);
  // The bar's rectangle leaves room for the icon; the icon is drawn again when the frame shows
  // one (a dialog frame shows none).
  const bool icon = !tool && (style & WS_SYSMENU) && !(exStyle & WS_EX_DLGMODALFRAME);
  if (!tool) text.left -= GetSystemMetrics(SM_CXSIZE);
  // Title buttons at the right: close, then maximise and minimise when the frame has them.
  if (style & WS_SYSMENU) {
    text.right -= button + 1;
    if (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) text.right -= 2 * button;
  }
  if (text.right <= text.left) return;
  // The title in the bold form of the form's font, which holds the script's letters where the
  // frame's own font may not.
  LOGFONTW face{};
  GetObjectW(Font()->Handle(), sizeof(face), &face);
  face.lfWeight = FW_BOLD;
  HFONT bold = CreateFontIndirectW(&face);
  HDC dc = GetWindowDC(wnd);
  const bool active = GetActiveWindow() == wnd;
  const std::u16string title = WideText();
  DrawCaptionTempW(wnd, dc, &text, bold, nullptr, reinterpret_cast<LPCWSTR>(title.c_str()),
                   DC_TEXT | DC_GRADIENT | (active ? DC_ACTIVE : 0) | (tool ? DC_SMALLCAP : 0) | (icon ? DC_ICON : 0));
  ReleaseDC(wnd, dc);
  DeleteObject(bold);
}

void TCustomForm::DefaultHandler(TMessage& message) {
  HWND wnd = WindowHandle();
  if (!ownerDrawnFrame_ || !wnd || !IsWindowVisible(wnd) ||
      (message.Msg != WM_SETTEXT && message.Msg != WM_NCACTIVATE)) {
    TScrollingWinControl::DefaultHandler(message);
    if (message.Msg == WM_NCPAINT || message.Msg == WM_NCACTIVATE || message.Msg == WM_SETTEXT) PaintWideCaption();
    return;
  }
  if (message.Msg == WM_NCACTIVATE) {
    // With -1 the default procedure records the state and leaves the frame as it is.
    TMessage quiet(WM_NCACTIVATE, message.WParam, -1);
    TScrollingWinControl::DefaultHandler(quiet);
    message.Result = quiet.Result;
  } else {
    // The default procedure draws the caption only on a visible window: the text is stored
    // while the window's style says hidden, which neither hides nor repaints the window (it
    // hears of the change through WM_STYLECHANGING and WM_STYLECHANGED, twice).
    LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
    SetWindowLongPtrA(wnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
    TScopeExit visibleAgain([wnd] {
      if (IsWindow(wnd)) SetWindowLongPtrA(wnd, GWL_STYLE, GetWindowLongPtrA(wnd, GWL_STYLE) | WS_VISIBLE);
    });
    TScrollingWinControl::DefaultHandler(message);
  }
  SendMessageA(wnd, WM_NCPAINT, 1, 0);
}

// ---- Published properties --------------------------------------------------------------------

VCL_PUBLISHED(TCustomForm, p) {
  p.Integer("Color", &TCustomForm::Color, &TCustomForm::SetColor, clBtnFace)
      .Idents(ColorToIdent, IdentToColor)
      // A form starts with a colour and font of its own: taking its parent's is what form data
      // states, and a form without a parent keeps the font it was given either way.
      .Bool("ParentColor", &TCustomForm::ParentColor, &TCustomForm::SetParentColor, false)
      .Object("Font", &TCustomForm::Font, &TCustomForm::SetFont)
      .Stored([](TCustomForm* form) { return !form->ParentFont() || !form->Parent(); })
      .Bool("ParentFont", &TCustomForm::ParentFont, &TCustomForm::SetParentFont, false)
      // Off as written before; on where the border style alone would turn it off.
      .Bool("AutoScroll", &TCustomForm::AutoScroll, &TCustomForm::SetAutoScroll)
      .Stored([](TCustomForm* form) { return !form->AutoScroll() || !TCustomForm::ScrollsByBorder(form->BorderStyle()); })
      .Integer("ClientWidth", &TCustomForm::StoredClientWidth, &TCustomForm::SetStoredClientWidth)
      .Stored(false)
      .Integer("ClientHeight", &TCustomForm::StoredClientHeight, &TCustomForm::SetStoredClientHeight)
      .Stored(false)
      .Set("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons,
           {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}, TBorderIcons{biSystemMenu, biMinimize, biMaximize})
      .Enum("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle,
            {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}, bsSizeable)
      .Enum("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle,
            {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}, fsNormal)
      .Enum("Position", &TCustomForm::Position, &TCustomForm::SetPosition,
            {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter",
             "poMainFormCenter", "poOwnerFormCenter"},
            poDesigned)
      .Enum("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState,
            {"wsNormal", "wsMinimized", "wsMaximized"}, wsNormal)
      .Bool("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview, false)
      .Integer("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch)
      .Bool("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled, true)
      .Bool("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder, false)
      .Component("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl)
      .Object("Icon", &TCustomForm::Icon, &TCustomForm::SetIcon)
      .Component("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu)
      .Bool("AlphaBlend", &TCustomForm::AlphaBlend, &TCustomForm::SetAlphaBlend, false)
      .Integer("AlphaBlendValue", &TCustomForm::AlphaBlendValue, &TCustomForm::SetAlphaBlendValue, 255)
      .Event("OnActivate", &TCustomForm::OnActivate)
      .Event("OnDeactivate", &TCustomForm::OnDeactivate)
      .Event("OnCreate", &TCustomForm::OnCreate)
      .Event("OnDestroy", &TCustomForm::OnDestroy)
      .Event("OnShow", &TCustomForm::OnShow)
      .Event("OnHide", &TCustomForm::OnHide)
      .Event("OnPaint", &TCustomForm::OnPaint)
      .Event("OnClose", &TCustomForm::OnClose)
      .Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
}

VCL_PUBLISHED(TForm, p) { (void)p; }

}  // namespace vcl
