#include "skin/forms/border_form.h"

#include <algorithm>

#include "skin/engine/fast_pixels.h"
#include "skin/engine/paint/layered_windows.h"
#include "skin/engine/show_animations.h"
#include "skin/engine/skin_manager.h"
#include "skin/forms/adapters/dialog_wnd.h"
#include "skin/forms/skin_provider.h"
#include "skin/forms/title_button_hit.h"
#include "vcl/controls/application.h"

namespace skin {

namespace {

bool IsClientMouseMessage(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK; }

// The owner's frame is hit-tested by the owner itself: the border window says so with this code.
constexpr LRESULT kAskTheOwner = HTOBJECT;

// Posted to the border window itself: restack it below its form, which has come to the front.
constexpr UINT kBorderRestackMessage = WM_APP + 1;

constexpr UINT kBorderRestackFlags =
    SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING;

// The border window's timer that looks at the platform's stack for a while after the border
// moved or came to the front, and how often and how many times it looks.
constexpr UINT_PTR kBorderOrderTimer = 0xB0D1;
constexpr UINT kBorderOrderCheckMs = 50;
constexpr int32_t kBorderOrderChecks = 8;

}  // namespace

TacBorderForm::TacBorderForm(TsSkinProvider* owner) : TacBorderForm(static_cast<TacDialogWnd*>(nullptr)) {
  owner_ = owner;
}

TacBorderForm::TacBorderForm(TacDialogWnd* dialog) : dialog_(dialog) {
  aForm_ = std::make_unique<vcl::TForm>(nullptr);
  // The toolkit's own window: the thread hook gives it no provider of its own.
  aForm_->SetTag(kAuxiliaryTag);
  aForm_->SetBorderStyle(vcl::bsNone);
  oldWndProc_ = aForm_->WindowProc.Install(
      [this](vcl::TMessage& message, const vcl::TWindowProcNext& next) { BorderWndProc(message, next); });
}

TacBorderForm::~TacBorderForm() {
  *alive_ = false;
  FreeOwnerTimers();
  oldWndProc_ = vcl::TWindowProcLink();
  if (HWND wnd = Handle()) KillTimer(wnd, kBorderOrderTimer);
  // Freed from inside its own window procedure (a click that closes the form), the window goes
  // from the message loop once that message is done.
  if (inWndProc_ > 0 && aForm_) {
    aForm_.release()->Release();
  } else {
    aForm_.reset();
  }
}

HWND TacBorderForm::GetOwnerHandle() const {
  if (dialog_) return dialog_->Wnd;
  vcl::TCustomForm* form = owner_ ? owner_->Form() : nullptr;
  return form ? form->WindowHandle() : nullptr;
}

// ---- What the border asks of its owner ----

int32_t TacBorderForm::OwnerBorderWidth(bool ext) const {
  return owner_ ? owner_->WndBorderWidth(ext) : dialog_ ? dialog_->WndBorderWidth(ext) : 0;
}

int32_t TacBorderForm::OwnerCaptionHeight(bool useSkin) const {
  return owner_ ? owner_->CaptionHeight(useSkin) : dialog_ ? dialog_->CaptionHeight(useSkin) : 0;
}

int32_t TacBorderForm::OwnerExtTitleHeight() const {
  return owner_ ? owner_->ExtTitleHeight() : dialog_ ? dialog_->ExtTitleHeight() : 0;
}

int32_t TacBorderForm::OwnerExtBorderWidth() const {
  return owner_ ? owner_->ExtBorderWidth() : dialog_ ? dialog_->ExtBorderWidth() : 0;
}

int32_t TacBorderForm::OwnerExtBorderExcess() const {
  return owner_ ? owner_->ExtBorderExcess() : dialog_ ? dialog_->ExtBorderExcess() : 0;
}

// A dialog has no menu line.
int32_t TacBorderForm::OwnerMenuLineHeight() const { return owner_ ? owner_->MenuLineHeight() : 0; }

int32_t TacBorderForm::OwnerMenuLineCount() const { return owner_ ? owner_->MenuLineCount() : 0; }

vcl::TRect TacBorderForm::OwnerIconRect() const {
  return owner_ ? owner_->TitleIconRect() : dialog_ ? dialog_->TitleIconRect() : vcl::TRect{0, 0, 0, 0};
}

void TacBorderForm::SetOwnerHotItem(int32_t code) {
  if (owner_)
    owner_->SetHotItem(code, true);
  else if (dialog_)
    dialog_->SetHotItem(code, true);
}

void TacBorderForm::RenderOwnerFrame() {
  if (owner_)
    owner_->RenderFrameCache();
  else if (dialog_)
    dialog_->RenderFrameCache();
}

void TacBorderForm::FreeOwnerTimers() {
  if (owner_)
    owner_->FreeButtonTimers();
  else if (dialog_)
    dialog_->FreeButtonTimers();
}

int32_t TacBorderForm::OwnerTitleButtonAt(vcl::TPoint p) {
  if (owner_) {
    owner_->LayoutTitleButtons();
    return owner_->TitleButtonAt(p, IsIconic(GetOwnerHandle()) != 0);
  }
  return dialog_ ? dialog_->TitleButtonAt(p) : HTNOWHERE;
}

bool TacBorderForm::OwnerShortTitle() const { return owner_ && owner_->ShortTitle; }

HWND TacBorderForm::Handle() const { return aForm_ ? aForm_->WindowHandle() : nullptr; }

vcl::TRect TacBorderForm::GetShadowMargins() const {
  TsSkinManager* manager = SkinData ? SkinData->GetSkinManager() : nullptr;
  if (!manager && owner_ && owner_->SkinData()) manager = owner_->SkinData()->GetSkinManager();
  if (!manager) return vcl::TRect{0, 0, 0, 0};
  const auto& m = manager->ShadowMargins;
  return vcl::TRect{m[0], m[1], m[2], m[3]};
}

int32_t TacBorderForm::TitleTopOffset() const {
  vcl::TRect m = GetShadowMargins();
  int32_t captionFalse = OwnerCaptionHeight(false);
  return m.top + (captionFalse != 0 ? OwnerExtTitleHeight() : 0) - OwnerBorderWidth(false) - captionFalse;
}

int32_t TacBorderForm::TopOffset() const {
  // A maximised form with a short title keeps its title rows inside the screen.
  if (OwnerShortTitle())
    return owner_->WndBorderWidth(false) + GetShadowMargins().top + owner_->ExtTitleExcess();
  return TitleTopOffset();
}

int32_t TacBorderForm::LeftOffset() const {
  return OwnerExtBorderWidth() + GetShadowMargins().left - OwnerBorderWidth(false);
}

int32_t TacBorderForm::Width() const {
  RECT r{};
  return Handle() && GetWindowRect(Handle(), &r) ? r.right - r.left : 0;
}

int32_t TacBorderForm::Height() const {
  RECT r{};
  return Handle() && GetWindowRect(Handle(), &r) ? r.bottom - r.top : 0;
}

vcl::TPoint TacBorderForm::ScreenToBorder(vcl::TPoint p) const {
  RECT r{};
  if (Handle()) GetWindowRect(Handle(), &r);
  return vcl::TPoint{p.x - r.left, p.y - r.top};
}

// ---- The show animation's view ----

vcl::TWinControl* TacBorderForm::BorderOwner() const { return owner_ ? owner_->Form() : nullptr; }

vcl::TBitmap* TacBorderForm::RenderBorderImage() {
  if (!SkinData) return nullptr;
  SkinData->CacheStale = true;
  const std::shared_ptr<bool> alive = alive_;
  RenderOwnerFrame();
  return *alive ? SkinData->CacheBitmap.get() : nullptr;
}

vcl::TPoint TacBorderForm::BorderOrigin() const {
  RECT r{};
  if (HWND owner = GetOwnerHandle()) GetWindowRect(owner, &r);
  return vcl::TPoint{r.left - LeftOffset(), r.top - TopOffset()};
}

vcl::TPoint TacBorderForm::BorderClientOffset() const {
  if (dialog_) return vcl::TPoint{dialog_->ClientOffsetX(), dialog_->ClientOffsetY()};
  return vcl::TPoint{owner_->ClientOffsetX(), owner_->ClientOffsetY()};
}

void TacBorderForm::ShowBorder(uint8_t alpha) {
  showingEnds_ = true;
  UpdateLayeredBorder(true, alpha);
  showingEnds_ = false;
}

// ---- Placing and showing ----

void TacBorderForm::UpdateLayeredBorder(bool repaint, uint8_t alpha) {
  HWND owner = GetOwnerHandle();
  RECT ownerRect{};
  if (!aForm_ || Updating || !owner || !GetWindowRect(owner, &ownerRect) || AnimImageDC) return;
  if (vcl::Application && vcl::Application->Terminated()) return;
  vcl::TCustomForm* form = owner_ ? owner_->Form() : nullptr;
  if (owner_) {
    if ((form->FormState().Contains(vcl::fsShowing) && !showingEnds_) || !owner_->DrawNonClientArea()) return;
    if (owner_->ShowAnimationRunning() || owner_->FormDestroying()) return;
    if (SkinData && SkinData->IsUpdating()) return;
  }
  // A hidden or minimised form shows no border.
  if (!IsWindowVisible(owner) || IsIconic(owner)) {
    if (Handle()) ShowWindow(Handle(), SW_HIDE);
    return;
  }
  Updating = true;
  // Rendering the frame runs the form's OnPaint, which may free the form and this border.
  const std::shared_ptr<bool> alive = alive_;
  struct Guard {
    bool& flag;
    const std::shared_ptr<bool>& alive;
    ~Guard() {
      if (*alive) flag = false;
    }
  } guard{Updating, alive};

  // A form's frame is rendered at every update; a dialog's when it is stale.
  if (owner_ || !SkinData || SkinData->CacheStale || !SkinData->CacheBitmap) {
    RenderOwnerFrame();
    if (!*alive) return;
    repaint = true;
  }
  vcl::TBitmap* image = SkinData ? SkinData->CacheBitmap.get() : nullptr;
  if (!image || image->Empty()) return;

  const int32_t dx = LeftOffset(), dy = TopOffset();
  const int32_t w = image->Width();
  int32_t h = image->Height();
  bool topmost = (GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (topmost != (aForm_->FormStyle() == vcl::fsStayOnTop))
    aForm_->SetFormStyle(topmost ? vcl::fsStayOnTop : vcl::fsNormal);
  HWND wnd = aForm_->Handle();
  if (!wnd) return;
  // Without an owner of its own: windows that share an owner with the form rise with it when
  // it is activated, and the border would come up over the form.
  if (GetWindow(wnd, GW_OWNER)) SetWindowLongPtrA(wnd, GWLP_HWNDPARENT, 0);
  LONG ex = GetWindowLongA(wnd, GWL_EXSTYLE);
  const LONG wantedEx = ex | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | (CanUseLayeredWindows() ? WS_EX_LAYERED : 0);
  if (wantedEx != ex) SetWindowLongA(wnd, GWL_EXSTYLE, wantedEx);

  const bool zoomed = IsZoomed(owner) != 0;
  vcl::TRect m = GetShadowMargins();
  // A maximised form shows no shadow below it: the image is cut there.
  if (zoomed && owner_) h = std::max(h - m.bottom - owner_->WndBorderWidth(true), 0);
  RECT current{};
  GetWindowRect(wnd, &current);
  const bool changed = repaint || current.right - current.left != w || current.bottom - current.top != h;
  const UINT base = SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING | (repaint ? 0 : SWP_NOREDRAW);
  // The bounds first, then the place just below the form in Z order.
  SetWindowPos(wnd, nullptr, ownerRect.left - dx, ownerRect.top - dy, w, h,
               base | SWP_NOZORDER | (changed ? 0 : SWP_NOSIZE));
  if (IsWindowVisible(wnd))
    KeepBelowOwner();
  else if (GetWindow(owner, GW_HWNDNEXT) != wnd)
    SetWindowPos(wnd, owner, 0, 0, 0, 0, base | SWP_NOSIZE | SWP_NOMOVE);
  if (!CanUseLayeredWindows() || !changed || InForwarding) return;

  if (form && form->AlphaBlend()) alpha = form->AlphaBlendValue();
  HRGN region = BuildRegion();
  SetWindowRgn(wnd, region, FALSE);  // the system owns the region from here on
  // The picture shown is see-through where the form shows itself: a display that shapes a
  // layered window by its alpha rather than by its region (the X11 driver) then never covers
  // the form's client area with the border, nor reports the border exposed over the form, which
  // would make the platform stack the border above it.
  vcl::TBitmap shown;
  shown.Assign(image);
  TacFast32 shownPixels;
  if (shownPixels.Attach(&shown)) shownPixels.FillRect(OwnerShownPart(), 0);  // 0: transparent, premultiplied
  auto drawPicture = [&] {
    HDC screen = GetDC(nullptr);
    SIZE size{w, h};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    UpdateLayeredWindowFunc(wnd, screen, nullptr, &size, shown.Canvas()->Handle(), &source, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
  };
  drawPicture();
  if (!IsWindowVisible(wnd)) {
    // A display keeps a window it made last on top of its stack, whatever order the platform
    // holds: the border goes below the form there before it appears.
    RestackBelowOwner();
    // Shown fully transparent, the form must not be brought along by the activation logic.
    LONG style = GetWindowLongA(owner, GWL_STYLE);
    if (alpha == 0) SetWindowLongA(owner, GWL_STYLE, style & ~WS_VISIBLE);
    ShowWindow(wnd, SW_SHOWNOACTIVATE);
    if (alpha == 0) SetWindowLongA(owner, GWL_STYLE, GetWindowLongA(owner, GWL_STYLE) | (style & WS_VISIBLE));
    // A hidden window may hold no picture (the X11 driver gives it its drawing surface only
    // when it is shown): the picture is drawn again into the window now shown.
    drawPicture();
  }
  // Showing and updating the picture may raise the window: it goes back below the form.
  KeepBelowOwner();
}

void TacBorderForm::KeepBelowOwner() {
  HWND wnd = Handle(), owner = GetOwnerHandle();
  if (wnd && owner && IsWindowVisible(wnd) && GetWindow(owner, GW_HWNDNEXT) != wnd) RestackBelowOwner();
}

void TacBorderForm::WatchPlatformOrder() {
  HWND wnd = Handle();
  if (!wnd) return;
  orderChecksLeft_ = kBorderOrderChecks;
  SetTimer(wnd, kBorderOrderTimer, kBorderOrderCheckMs, nullptr);
}

bool TacBorderForm::AboveOwnerInPlatformOrder() const {
  HWND wnd = Handle(), owner = GetOwnerHandle();
  if (!wnd || !owner) return false;
  for (HWND above = GetWindow(owner, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV))
    if (above == wnd) return true;
  return false;
}

void TacBorderForm::CheckPlatformOrder() {
  HWND wnd = Handle(), owner = GetOwnerHandle();
  if (!wnd) return;
  if (--orderChecksLeft_ <= 0) KillTimer(wnd, kBorderOrderTimer);
  if (!owner || Updating || !IsWindowVisible(wnd) || !IsWindowVisible(owner) || IsIconic(owner)) return;
  if (!AboveOwnerInPlatformOrder()) return;
  // The display keeps the border below the form: only the platform's stack is put back, which
  // the X11 driver does not pass on to the display (it restacks there only a window that comes
  // to the front), so nothing on the screen moves and no new exposure follows. The border is
  // not drawn again for this, which could expose it anew.
  Updating = true;
  SetWindowPos(wnd, owner, 0, 0, 0, 0, kBorderRestackFlags | SWP_NOREDRAW);
  Updating = false;
}

void TacBorderForm::RestackAfterActivation() {
  HWND wnd = Handle();
  if (wnd && IsWindowVisible(wnd)) PostMessageA(wnd, kBorderRestackMessage, 0, 0);
}

bool TacBorderForm::OwnerInFront() const {
  HWND wnd = Handle(), owner = GetOwnerHandle();
  if (!owner) return false;
  for (HWND above = GetWindow(owner, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
    // The border itself and the see-through title-button pictures over it cover nothing.
    if (above == wnd || !IsWindowVisible(above) || (GetWindowLongA(above, GWL_EXSTYLE) & WS_EX_TRANSPARENT)) continue;
    return false;
  }
  return true;
}

void TacBorderForm::RestackBelowOwner() {
  HWND wnd = Handle(), owner = GetOwnerHandle();
  if (!wnd || !owner) return;
  if (OwnerInFront()) {
    RaiseWithOwner();
    return;
  }
  SetWindowPos(wnd, owner, 0, 0, 0, 0, kBorderRestackFlags | SWP_NOREDRAW);
}

void TacBorderForm::RaiseWithOwner() {
  HWND wnd = Handle(), owner = GetOwnerHandle();
  if (!wnd || !owner) return;
  // The X11 driver moves a window on the display only when it becomes the front window: a
  // window put below a sibling keeps its place in the display's stack (a window made last lies
  // on top there), and the exposures the display then reports make the platform take the
  // display's order back. So the border is brought to the front first and the form after it,
  // which both stacks then hold alike (a hidden border gets its place on the display all the
  // same). The border's own position handler must not put it back below the form in between.
  const bool updating = Updating;
  Updating = true;
  SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, kBorderRestackFlags | SWP_NOREDRAW);
  SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, kBorderRestackFlags);
  Updating = updating;
  if (GetWindow(owner, GW_HWNDNEXT) != wnd) SetWindowPos(wnd, owner, 0, 0, 0, 0, kBorderRestackFlags | SWP_NOREDRAW);
  // Bringing the border to the front exposed it on the display for a moment; the X11 driver
  // handles that exposure later and then lifts the border over the form in the platform's
  // stack, with no message to the program.
  WatchPlatformOrder();
}

vcl::TRect TacBorderForm::OwnerShownPart() const {
  HWND owner = GetOwnerHandle();
  RECT ownerRect{};
  if (!owner || !GetWindowRect(owner, &ownerRect)) return vcl::TRect{0, 0, 0, 0};
  const int32_t a = OwnerBorderWidth(false);
  const int32_t captionFalse = OwnerCaptionHeight(false);
  // With the extended border the owner has no system border of its own above the title.
  const int32_t top = IsZoomed(owner) && OwnerShortTitle() ? a + captionFalse - 4
                      : owner_                              ? owner_->WndSysBorderWidth(false) + captionFalse + a
                                                            : captionFalse + a;
  const int32_t dx = LeftOffset(), dy = TopOffset();
  return vcl::TRect{dx + a, dy + top, dx + (ownerRect.right - ownerRect.left) - a,
                    dy + (ownerRect.bottom - ownerRect.top) - a};
}

HRGN TacBorderForm::BuildRegion() {
  HWND owner = GetOwnerHandle();
  if (!owner) return nullptr;
  vcl::TRect m = GetShadowMargins();
  const int32_t a = OwnerBorderWidth(false), b = OwnerExtBorderExcess();
  const int32_t w = Width(), h = Height();
  const bool zoomed = IsZoomed(owner) != 0;
  HRGN region = zoomed ? CreateRectRgn(a + b + m.left, m.top + 4, w - a - b - m.right, h - a - b - m.bottom)
                       : CreateRectRgn(0, 0, w, h);
  // The part the form shows itself is left out: whatever order a display stacks the two
  // windows in, the form's client area and menu line are never covered by the border.
  const vcl::TRect shown = OwnerShownPart();
  HRGN hole = CreateRectRgn(shown.left, shown.top, shown.right, shown.bottom);
  CombineRgn(region, region, hole, RGN_DIFF);
  DeleteObject(hole);
  return region;
}

// ---- Mouse ----

bool TacBorderForm::InShadow(UINT msg, LPARAM lParam) {
  if (!vcl::Application || vcl::Application->ComponentState().Contains(vcl::csDestroying)) return false;
  TsSkinManager* manager = SkinData ? SkinData->GetSkinManager() : nullptr;
  HWND owner = GetOwnerHandle();
  if (!manager || !manager->Active() || !owner || IsZoomed(owner) || !Handle()) return false;
  vcl::TPoint p{MessageX(lParam), MessageY(lParam)};
  if (!IsClientMouseMessage(msg)) p = ScreenToBorder(p);
  vcl::TRect m = GetShadowMargins();
  const int32_t w = Width(), h = Height();
  if (p.x >= m.left && p.x <= w - m.right && p.y >= m.top && p.y <= h - m.bottom) return false;
  SetOwnerHotItem(-1);
  return true;
}

int32_t TacBorderForm::HitTest(vcl::TPoint screenPoint) {
  HWND owner = GetOwnerHandle();
  if (!owner || !Handle()) return -1;
  if (owner_) {
    if (owner_->OnExtHitTest) {
      vcl::TMessage probe(WM_NCHITTEST, 0, MAKELPARAM(screenPoint.x, screenPoint.y));
      probe.Result = 0;
      // The handler may close the form for good, and this border with it: the point then
      // hits nothing, and the callers end their step on -1.
      if (!vcl::FireEventWatching(owner_->OnExtHitTest, {alive_}, probe)) return -1;
      if (probe.Result != 0) return int32_t(probe.Result);
    }
  }
  if (!IsWindowEnabled(owner)) return -1;
  const vcl::TPoint p = ScreenToBorder(screenPoint);
  const vcl::TRect m = GetShadowMargins();
  const int32_t w = Width(), h = Height();
  const bool zoomed = IsZoomed(owner) != 0;

  // The title buttons: each answers with the code of the button laid out where the point is.
  int32_t code = OwnerTitleButtonAt(p);
  if (code != HTNOWHERE) {
    SetOwnerHotItem(code);
    return code;
  }
  code = -1;

  // Sizing edges just inside the shadow.
  if (!zoomed && (GetWindowLongA(owner, GWL_STYLE) & WS_THICKFRAME)) {
    const int32_t f = OwnerBorderWidth(false);
    if (p.y >= m.top && p.y <= f + m.top) code = HTTOP;
    if (p.y >= h - f - m.bottom && p.y <= h - m.bottom) code = HTBOTTOM;
    if (p.x >= m.left && p.x <= f + m.left)
      code = code == HTTOP ? HTTOPLEFT : code == HTBOTTOM ? HTBOTTOMLEFT : HTLEFT;
    else if (p.x >= w - f - m.right && p.x <= w - m.right)
      code = code == HTTOP ? HTTOPRIGHT : code == HTBOTTOM ? HTBOTTOMRIGHT : HTRIGHT;
    if (code != -1) {
      SetOwnerHotItem(0);
      return code;
    }
  }

  SetOwnerHotItem(0);
  const int32_t captionTrue = OwnerCaptionHeight(true), captionFalse = OwnerCaptionHeight(false);
  const int32_t menuLine = OwnerMenuLineHeight();
  if (p.y >= 0 && p.y <= captionTrue + m.top) {
    const bool onMenuRow = p.y >= captionFalse && p.y <= captionFalse + menuLine;
    return RectHolds(OwnerIconRect(), p) && !onMenuRow ? HTSYSMENU : HTCAPTION;
  }
  if (p.y <= captionTrue + m.top + OwnerMenuLineCount() * menuLine) return HTMENU;
  if (!owner_) return -1;

  TsSkinManager* manager = SkinData ? SkinData->GetSkinManager() : nullptr;
  int32_t grip = manager ? manager->FindMaskIndexByName("GLOBALINFO", "GRIPIMAGE") : -1;
  if (owner_->GripVisible() && manager && manager->IsMaskIndexValid(grip)) {
    vcl::TPoint g = owner_->GripPosition();
    if (p.x >= g.x && p.y >= g.y) {
      owner_->SetHotItem(HTBOTTOMRIGHT, true);
      return HTBOTTOMRIGHT;
    }
  }
  return -1;
}

bool TacBorderForm::SetCursorFor() {
  POINT cursor{};
  GetCursorPos(&cursor);
  if (InShadow(WM_NCHITTEST, MAKELPARAM(cursor.x, cursor.y))) return false;
  LPCSTR shape = nullptr;
  switch (HitTest(vcl::TPoint{cursor.x, cursor.y})) {
    case HTCAPTION:
    case HTMENU: shape = IDC_ARROW; break;
    case HTLEFT:
    case HTRIGHT: shape = IDC_SIZEWE; break;
    case HTTOP:
    case HTBOTTOM: shape = IDC_SIZENS; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
    default: return false;
  }
  SetCursor(LoadCursorA(nullptr, shape));
  return true;
}

// ---- The border window's procedure ----

void TacBorderForm::BorderWndProc(vcl::TMessage& message, const vcl::TWindowProcNext& next) {
  std::shared_ptr<bool> alive = alive_;
  ++inWndProc_;
  try {
    HandleBorderMessage(message, next);
  } catch (...) {
    if (*alive) --inWndProc_;
    throw;
  }
  if (*alive) --inWndProc_;
}

void TacBorderForm::ForwardFromShadow(vcl::TMessage& message) {
  HWND wnd = Handle();
  HWND owner = GetOwnerHandle();
  InForwarding = true;
  POINT p{MessageX(message.LParam), MessageY(message.LParam)};
  // The pixel under the mouse leaves the window's region, so the shadow lets the mouse
  // through to the windows below, pixel by pixel.
  vcl::TCustomForm* form = owner_ ? owner_->Form() : nullptr;
  if (!form || !form->FormState().Contains(vcl::fsModal)) {
    HRGN region = BuildRegion();
    if (!region) region = CreateRectRgn(0, 0, Width(), Height());
    HRGN dot = CreateRectRgn(p.x, p.y, p.x + 1, p.y + 1);
    CombineRgn(region, region, dot, RGN_XOR);
    DeleteObject(dot);
    SetWindowRgn(wnd, region, FALSE);
  }
  RECT r{};
  GetWindowRect(wnd, &r);
  HWND below = WindowFromPoint(POINT{p.x + r.left, p.y + r.top});
  if (below && below != wnd && below != owner) SendMessageA(below, message.Msg, message.WParam, message.LParam);
  InForwarding = false;
}

void TacBorderForm::HandleDoubleClick(vcl::TMessage& message) {
  HWND owner = GetOwnerHandle();
  vcl::TPoint point{MessageX(message.LParam), MessageY(message.LParam)};
  if (dialog_) {
    // The dialog's own title decides what a double click there does, as without the border.
    const int32_t code = HitTest(point);
    if (owner && (code == HTCAPTION || code == HTSYSMENU))
      message.Result = SendMessageA(owner, WM_NCLBUTTONDBLCLK, WPARAM(code), message.LParam);
    return;
  }
  if (owner_->ResizeMode() == rmBorder && owner_->OutlineDragRunning()) {
    owner_->EndOutlineDrag();
    ReleaseCapture();
  }
  std::shared_ptr<bool> alive = alive_;
  switch (HitTest(point)) {
    case HTCAPTION: {
      TsSystemMenu* menu = owner_->SystemMenu();
      bool can = menu && menu->VisibleClose() && (menu->EnabledMax() || menu->EnabledRestore());
      if (can || (!owner_->HasBorder() && IsIconic(owner))) {
        bool restore = owner_->Form()->WindowState() == vcl::wsMaximized || IsIconic(owner) || IsZoomed(owner);
        SendMessageA(owner, WM_SYSCOMMAND, restore ? SC_RESTORE : SC_MAXIMIZE, 0);
        if (*alive && owner_->SystemMenu()) owner_->SystemMenu()->UpdateItems(false);
        message.WParam = 0;
      }
      return;
    }
    case HTSYSMENU:
      SendMessageA(owner, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    default:
      return;
  }
}

void TacBorderForm::HandleBorderMessage(vcl::TMessage& message, const vcl::TWindowProcNext& next) {
  HWND owner = GetOwnerHandle();
  UINT msg = message.Msg;
  if (IsClientMouseMessage(msg)) {
    if (InShadow(msg, message.LParam))
      ForwardFromShadow(message);
    else
      next(message);
    return;
  }
  switch (msg) {
    case WM_ERASEBKGND:
    case WM_NCPAINT:
      message.Result = 1;
      return;
    case WM_SETCURSOR: {
      const std::shared_ptr<bool> alive = alive_;
      if (SetCursorFor()) {
        message.Result = 1;
        return;
      }
      if (*alive) next(message);
      return;
    }
    case WM_MOUSEACTIVATE:
      message.Result = MA_NOACTIVATE;
      if (owner) SetForegroundWindow(owner);
      return;
    case WM_WINDOWPOSCHANGED: {
      std::shared_ptr<bool> alive = alive_;
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
      const bool placeChanged = pos && (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
      FreeOwnerTimers();
      next(message);
      if (!*alive) return;
      if (!InForwarding) UpdateLayeredBorder(false, 255);
      // Pointer and exposure events the display sent for the old place (a glow window freed
      // over it, the form's old shape) reach the X11 driver after the move, and it may lift
      // the border over the form in the platform's stack with no message to the program.
      if (*alive && placeChanged && IsWindowVisible(Handle())) WatchPlatformOrder();
      return;
    }
    case WM_TIMER:
      if (message.WParam == kBorderOrderTimer) {
        CheckPlatformOrder();
        return;
      }
      next(message);
      return;
    case WM_NCHITTEST:
      if (InShadow(msg, message.LParam)) {
        // Over the shadow the window takes the mouse as client input, which it forwards below.
        next(message);
        return;
      }
      message.Result = kAskTheOwner;
      return;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
      if (InShadow(msg, message.LParam) || !owner) return;
      message.Result = SendMessageA(owner, msg, WPARAM(-1), message.LParam);
      return;
    case WM_NCLBUTTONDBLCLK:
      HandleDoubleClick(message);
      return;
    case kBorderRestackMessage:
      // When this arrives the platform's stack may not hold the activated form in front yet (the
      // display's exposures lift it there later, without a message), while the display still
      // has the border below the window the form has come in front of. An active form belongs
      // in front: the border and then the form go to the front on the display and the platform.
      if (owner && IsWindowVisible(owner) && IsWindowVisible(Handle()) && !Updating &&
          (OwnerInFront() || GetForegroundWindow() == owner))
        RaiseWithOwner();
      return;
    case WM_NCRBUTTONDOWN: {
      if (InShadow(msg, message.LParam) || !owner) return;
      const int32_t code = HitTest(vcl::TPoint{MessageX(message.LParam), MessageY(message.LParam)});
      // A code of -1 may mean the hit test's handler closed the form: nothing is sent then.
      if (code != -1 || IsWindow(owner)) message.Result = SendMessageA(owner, msg, WPARAM(code), message.LParam);
      return;
    }
    default:
      next(message);
      return;
  }
}

}  // namespace skin
