// TacDialogWnd: life, styles, geometry, the title items' hit test and mouse actions, the window
// region and the window procedure of a skinned dialog frame.
#include "skin/forms/adapters/dialog_wnd.h"

#include <algorithm>

#include "skin/engine/skin_manager.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "skin/forms/border_form.h"
#include "skin/forms/dwm_services.h"
#include "skin/forms/skinned_menus.h"
#include "skin/forms/title_button_hit.h"
#include "vcl/controls/application.h"
#include "vcl/controls/pointer_leave_tracking.h"
#include "vcl/graphics/colours.h"

namespace skin {

namespace {

bool PlatformAboveVersion5() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwMajorVersion > 5;
}

bool InsideX(const vcl::TRect& r, int32_t x) { return x >= r.left && x < r.right; }

POINT DialogMessagePoint(LPARAM lParam) { return POINT{MessageX(lParam), MessageY(lParam)}; }

// The command of a title action; the dialog may be gone when it returns.
void SendSysCommand(HWND wnd, UINT command) { SendMessageA(wnd, WM_SYSCOMMAND, command, 0); }

constexpr UINT kAdaptChildrenMessage = WM_USER + 1;
constexpr UINT kChildrenAddedMessage = 0x52E;
constexpr UINT kButtonTimersMessage = 0xB00B;
constexpr UINT kMoveByCaption = SC_MOVE | HTCAPTION;  // 0xF012

}  // namespace

TacDialogWnd::TacDialogWnd(HWND wnd, const std::string& section, TsSkinManager* manager, TsCommonData* skinLink)
    : TacScrollWnd(wnd, section, manager, skinLink) {
  ValidateOnPaint = PlatformAboveVersion5();
  // Nothing paints until the first erase: the children wait for the dialog's image.
  if (SkinLink) SkinLink->UpdatePending = true;
  ForceDisableDwmTransitions(wnd, true);
  sysMenu_ = std::make_unique<TacSystemMenu>(nullptr);
  sysMenu_->Dialog = this;
  sysMenu_->UpdateItems();
}

TacDialogWnd::~TacDialogWnd() {
  FreeButtonTimers();
  BorderForm.reset();
  if (brush_) DeleteObject(brush_);
}

void TacDialogWnd::RestoreInitialState() {
  // A dialog that outlives its skin gets its own frame back.
  BorderForm.reset();
  if (!Wnd || !IsWindow(Wnd)) return;
  if (HasSysMenu()) SetWindowLongA(Wnd, GWL_STYLE, GetWindowLongA(Wnd, GWL_STYLE) | WS_SYSMENU);
  SetWindowRgn(Wnd, nullptr, FALSE);
}

// ---- Styles ----

void TacDialogWnd::InitFromStyles() {
  Style = uint32_t(GetWindowLongA(Wnd, GWL_STYLE));
  ExStyle = uint32_t(GetWindowLongA(Wnd, GWL_EXSTYLE));
  // The first matching rule decides, so that a sizeable dialog with DS_MODALFRAME stays sizeable.
  if ((Style & WS_POPUP) && (Style & WS_CAPTION) != WS_CAPTION)
    FrameKind = kFramePopup;
  else if (Style & WS_THICKFRAME)
    FrameKind = kFrameSizeable;
  else if (Style & DS_MODALFRAME)
    FrameKind = kFrameDialog;
  else
    FrameKind = kFrameSizeable;
  IconHandle = reinterpret_cast<HICON>(SendMessageA(Wnd, WM_GETICON, ICON_SMALL, 0));
  if (!IconHandle) IconHandle = reinterpret_cast<HICON>(SendMessageA(Wnd, WM_GETICON, ICON_BIG, 0));
  CaptionIndex = Manager ? Manager->FindSectionIndex("CAPTION") : -1;
  InitTitleButtons();
  if (Style & WS_SYSMENU) {
    // The platform makes the window's own system menu only while the style has WS_SYSMENU; it
    // is made now, so that the skinned title can still pop it up and read its close state.
    GetSystemMenu(Wnd, FALSE);
    StyleChangeLock = true;
    SetWindowLongA(Wnd, GWL_STYLE, LONG(Style & ~uint32_t(WS_SYSMENU)));
    StyleChangeLock = false;
  }
  if (SkinLink) SkinLink->CacheStale = true;
}

bool TacDialogWnd::CloseEnabled() const {
  if (!HasSysMenu() || (GetClassLongA(Wnd, GCL_STYLE) & CS_NOCLOSE)) return false;
  // A message box without a way to cancel greys the close command of its system menu.
  HMENU menu = GetSystemMenu(Wnd, FALSE);
  const UINT state = menu ? GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) : 0;
  return state == UINT(-1) || !(state & (MF_GRAYED | MF_DISABLED));
}

bool TacDialogWnd::MaxEnabled() const {
  return HasMaxBox() && !IsZoomed(Wnd) && (FrameKind == kFrameUnread || FrameKind == kFrameSizeable);
}

bool TacDialogWnd::MinEnabled() const { return HasMinBox() && !IsIconic(Wnd); }

bool TacDialogWnd::RestoreEnabled() const {
  // An iconic window comes back through its minimise button too, which needs no maximise box.
  if (IsIconic(Wnd)) return HasMaxBox() || HasMinBox();
  return HasMaxBox() && IsZoomed(Wnd);
}

bool TacDialogWnd::RestoreVisible() const { return FrameKind != kFrameDialog && FrameKind != kFramePopup && HasSysMenu(); }

// ---- Geometry ----

void TacDialogWnd::RefreshGeometry() {
  ReadGeometry();
  WindowRect = WindowBox;
  Width = WindowWidth;
  Height = WindowHeight;
}

int32_t TacDialogWnd::WndBorderWidth(bool ext) const {
  // The extended border is as wide as the skin says.
  if (ext && BorderForm && Manager && Manager->SkinData()->BorderWidth != 0) return Manager->SkinData()->BorderWidth;
  // The frame the platform lays out for the live styles (the left edge carries no caption).
  RECT r{0, 0, 0, 0};
  const DWORD style = DWORD(GetWindowLongA(Wnd, GWL_STYLE));
  const DWORD exStyle = DWORD(GetWindowLongA(Wnd, GWL_EXSTYLE));
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return std::max<int32_t>(0, -r.left);
}

int32_t TacDialogWnd::CaptionHeight(bool useSkin) const {
  const LONG style = GetWindowLongA(Wnd, GWL_STYLE);
  const bool iconic = IsIconic(Wnd) != FALSE;
  if ((style & WS_CAPTION) != WS_CAPTION && !iconic) return 0;
  if (useSkin && ExtTitleHeight() != 0) return ExtTitleHeight();
  // A tool window's title is the small caption, as the platform lays it out.
  if (!iconic && (GetWindowLongA(Wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) return GetSystemMetrics(SM_CYSMCAPTION);
  return GetSystemMetrics(SM_CYCAPTION);
}

int32_t TacDialogWnd::ExtTitleHeight() const {
  return BorderForm && Manager ? Manager->SkinData()->TitleHeight : 0;
}

int32_t TacDialogWnd::ExtBorderWidth() const {
  return BorderForm && Manager ? Manager->SkinData()->BorderWidth : 0;
}

int32_t TacDialogWnd::ExtTitleExcess() const {
  return BorderForm ? CaptionHeight(true) - CaptionHeight(false) - WndBorderWidth(false) : 0;
}

int32_t TacDialogWnd::ExtBorderExcess() const { return BorderForm ? WndBorderWidth(true) - WndBorderWidth(false) : 0; }

bool TacDialogWnd::CenterMode() const { return BorderForm && Manager && Manager->SkinData()->BorderMode == 1; }

vcl::TRect TacDialogWnd::GetShadowMargins() const {
  if (!BorderForm || !Manager) return vcl::TRect{0, 0, 0, 0};
  const auto& m = Manager->ShadowMargins;
  return vcl::TRect{m[0], m[1], m[2], m[3]};
}

vcl::TPoint TacDialogWnd::FrameOrigin() const {
  RECT window{};
  GetWindowRect(Wnd, &window);
  if (!BorderForm) return vcl::TPoint{window.left, window.top};
  return vcl::TPoint{window.left - BorderForm->LeftOffset(), window.top - BorderForm->TopOffset()};
}

int32_t TacDialogWnd::ClientOffsetX() const {
  // Measured, so that scroll bars and edges on either side count right.
  RECT window{};
  GetWindowRect(Wnd, &window);
  POINT origin{0, 0};
  ClientToScreen(Wnd, &origin);
  return origin.x - window.left + (BorderForm ? ExtBorderExcess() + GetShadowMargins().left : 0);
}

int32_t TacDialogWnd::ClientOffsetY() const {
  RECT window{};
  GetWindowRect(Wnd, &window);
  POINT origin{0, 0};
  ClientToScreen(Wnd, &origin);
  return origin.y - window.top + (BorderForm ? GetShadowMargins().top + ExtTitleExcess() : 0);
}

// ---- Extended border ----

void TacDialogWnd::UpdateExtBorders(bool on) {
  if (!on || (Manager && Manager->ComponentState().Contains(vcl::csDesigning))) {
    if (!BorderForm) return;
    BorderForm.reset();
    if (SkinLink && SkinLink->CacheBitmap) SkinLink->CacheBitmap->SetPixelFormat(vcl::pf24bit);
    if (SkinLink) SkinLink->CacheStale = true;
    // The window shows its whole frame again.
    regionSize_ = SIZE{-1, -1};
    RegionChanged = true;
    if (IsWindowVisible(Wnd)) InvalidateFrame();
    return;
  }
  if (BorderForm || !SkinLink) return;
  BorderForm = std::make_unique<TacBorderForm>(this);
  BorderForm->SkinData = SkinLink;
  SkinLink->CacheStale = true;
  if (SkinLink->CacheBitmap) SkinLink->CacheBitmap->SetPixelFormat(vcl::pf32bit);
  regionSize_ = SIZE{-1, -1};
  RegionChanged = true;
  if (IsWindowVisible(Wnd)) {
    SetWindowRegion(false);
    BorderForm->UpdateLayeredBorder(true, 255);
  }
}

void TacDialogWnd::PassOnLayeredWhileComposing(vcl::TMessage& m) {
  // As with the transitions switched off before it, a composing desktop is kept from animating
  // the platform's own frame into view: it handles the show of a layered window. Only a layer
  // added here is taken off again: a window layered by its own code (or a fade) stays so.
  const LONG exStyle = GetWindowLongA(Wnd, GWL_EXSTYLE);
  const bool layerHere = DesktopComposes() && !(exStyle & WS_EX_LAYERED);
  if (layerHere) SetWindowLongA(Wnd, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
  PassOn(m);
  if (layerHere && IsWindow(Wnd))
    SetWindowLongA(Wnd, GWL_EXSTYLE, GetWindowLongA(Wnd, GWL_EXSTYLE) & ~LONG(WS_EX_LAYERED));
}

void TacDialogWnd::UpdateBorderWindow(bool repaint) {
  if (BorderForm && IsWindowVisible(Wnd)) BorderForm->UpdateLayeredBorder(repaint, 255);
}

POINT TacDialogWnd::FramePoint(POINT screenPoint) const {
  POINT p{screenPoint.x - WindowRect.left, screenPoint.y - WindowRect.top};
  if (BorderForm) {
    p.x += BorderForm->LeftOffset();
    p.y += BorderForm->TopOffset();
  }
  return p;
}

int32_t TacDialogWnd::ForwardedCode(WPARAM code, LPARAM point) {
  if (!BorderForm || int32_t(code) != -1) return int32_t(code);
  return BorderForm->HitTest(vcl::TPoint{MessageX(point), MessageY(point)});
}

// ---- Title items ----

TitleButtonData* TacDialogWnd::ButtonByCode(int32_t code) {
  switch (code) {
    case kHitMinButton: return &MinButton;
    case kHitMaxButton: return &MaxButton;
    case kHitClose: return &CloseButton;
    case kHitHelp: return &HelpButton;
    default: return nullptr;
  }
}

int32_t TacDialogWnd::TitleButtonAt(vcl::TPoint p) {
  if (SkinLink && (SkinLink->CacheStale || !SkinLink->CacheBitmap)) RenderFrameCache();
  if (CaptionHeight(true) == 0) return HTNOWHERE;
  return SystemButtonHit([&p](const vcl::TRect& r) { return RectHolds(r, p); });
}

int32_t TacDialogWnd::SystemButtonHit(const std::function<bool(const vcl::TRect&)>& holds) {
  const bool iconic = IsIconic(Wnd) != FALSE;
  TitleButtonsShown shown;
  shown.Close = HasSysMenu();
  shown.Max = HasMaxBox();
  shown.Min = HasMinBox() || iconic;
  shown.Help = HasHelpButton();
  shown.MaxActs = MaxEnabled() || RestoreEnabled();
  shown.MinActs = iconic || MinEnabled();
  return SystemTitleButtonHit(shown, CloseButton, MaxButton, MinButton, HelpButton, holds);
}

int32_t TacDialogWnd::HitTest(POINT screenPoint, int32_t current) {
  RefreshGeometry();
  if (BorderForm) {
    // The window shows only its client area; the border window answers for the frame.
    const int32_t code = BorderForm->HitTest(vcl::TPoint{screenPoint.x, screenPoint.y});
    return code == -1 ? current : code;
  }
  if (SkinLink && (SkinLink->CacheStale || !SkinLink->CacheBitmap)) RenderFrameCache();
  const POINT p{screenPoint.x - WindowRect.left, screenPoint.y - WindowRect.top};
  const int32_t caption = CaptionHeight(true);
  const int32_t rowHeight = ButtonHeight(CloseButton.MaskIndex);
  const int32_t rowTop = (WndSysBorderWidth(true) + caption - rowHeight) / 2;
  if (caption != 0 && p.y >= rowTop && p.y <= rowTop + rowHeight) {
    const int32_t iconLeft = WndBorderWidth(true);
    auto answer = [this](int32_t code) {
      SetHotItem(code, true);
      return code;
    };
    if (HasSysMenu() && p.x >= iconLeft && p.x <= iconLeft + GetSystemMetrics(SM_CXSMICON)) return answer(HTSYSMENU);
    // The row's height is the caption's: a button holds every point of its columns.
    const int32_t code = SystemButtonHit([&p](const vcl::TRect& r) { return InsideX(r, p.x); });
    return code != HTNOWHERE ? answer(code) : HTCAPTION;
  }
  if (IsZoomed(Wnd) && (p.x < 2 || p.y < 2 || p.x > Width - 4 || p.y > Height - 4)) {
    SetHotItem(0, true);
    return HTTRANSPARENT;
  }
  return current;
}

void TacDialogWnd::SetHotItem(int32_t code, bool repaint) {
  if (code == HotItem) return;
  if (TitleButtonData* old = ButtonByCode(HotItem)) {
    old->State = 0;
    if (repaint) RepaintTitleButton(HotItem);
  }
  HotItem = code;
  TitleButtonData* now = ButtonByCode(code);
  if (now) now->State = 1;
  pressRunning_ = false;
  if (repaint) RepaintTitleButton(code);
  if (now && IsWindowVisible(Wnd)) {
    // A button at the window's edge is left straight for the outside: the platform says so.
    vcl::TrackPointerLeave(Wnd, true);
  }
}

void TacDialogWnd::SetPressedItem(int32_t code) {
  if (TitleButtonData* old = ButtonByCode(HotItem)) {
    old->State = 0;
    RepaintTitleButton(HotItem);
  }
  HotItem = code;
  if (TitleButtonData* now = ButtonByCode(code)) {
    const bool pressable = now != &MaxButton || MaxEnabled() || (IsZoomed(Wnd) && RestoreEnabled());
    if (pressable) now->State = 2;
  }
  pressRunning_ = true;
  RepaintTitleButton(code);
}

void TacDialogWnd::PopupSystemMenu(int32_t x, int32_t y) {
  if (Manager && Manager->SkinnedPopups() && sysMenu_) {
    sysMenu_->UpdateItems();
    if (TsSkinableMenus* menus = SkinableMenus(Manager)) menus->HookMenu(sysMenu_.get(), true);
    sysMenu_->Popup(x, y);
    return;
  }
  HMENU menu = GetSystemMenu(Wnd, FALSE);
  if (!menu) return;
  const bool zoomed = IsZoomed(Wnd) != FALSE, iconic = IsIconic(Wnd) != FALSE;
  auto enable = [menu](UINT command, bool on) { EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  enable(SC_RESTORE, RestoreVisible() && RestoreEnabled());
  enable(SC_MOVE, !zoomed);
  enable(SC_SIZE, FrameKind == kFrameSizeable && !zoomed && !iconic);
  enable(SC_MINIMIZE, MinEnabled());
  enable(SC_MAXIMIZE, MaxEnabled());
  enable(SC_CLOSE, CloseEnabled());
  const UINT command = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, x, y,
                                           0, Wnd, nullptr));
  if (command != 0 && IsWindow(Wnd)) PostMessageA(Wnd, WM_SYSCOMMAND, command, 0);
}

void TacDialogWnd::FreeButtonTimers() {
  // The fades belong to the application object, not to the dialog: they go with the adapter.
  for (TitleButtonData* b : {&MinButton, &MaxButton, &CloseButton, &HelpButton}) {
    TacSBAnimation* fade = b->Timer;
    b->Timer = nullptr;
    delete fade;
  }
}

vcl::TComponent* TacDialogWnd::FadeTimerOwner() { return vcl::Application; }

// ---- Window region ----

void TacDialogWnd::BuildRegionCutouts() {
  RegionCutouts.clear();
  if (!Manager || !SkinLink) return;
  if (Manager->IsMaskIndexValid(SkinLink->BorderMaskIndex)) {
    const TsMaskData& mask = Manager->Masks[size_t(SkinLink->BorderMaskIndex)];
    CollectCornerRects(RegionCutouts, Width, mask, false, 0);
    CollectCornerRects(RegionCutouts, Width, mask, true, Height - Manager->MaskMarginBottom(SkinLink->BorderMaskIndex));
  }
  const int32_t title = Manager->FindSectionIndex("FORMTITLE");
  if (Manager->IsSectionIndexValid(title)) {
    const int32_t titleMask = Manager->FindMaskIndex(title, "FORMTITLE", "BORDERSMASK");
    if (Manager->IsMaskIndexValid(titleMask))
      CollectCornerRects(RegionCutouts, Width, Manager->Masks[size_t(titleMask)], false, 0);
  }
}

HRGN TacDialogWnd::CreateFrameRegion(int32_t x, int32_t y) const {
  return RegionWithoutRects(x, y, Width, Height, RegionCutouts);
}

void TacDialogWnd::SetWindowRegion(bool redraw) {
  // A popup keeps its own shape, unless the border window shows its frame.
  if (!BorderForm && !IsIconic(Wnd) && FrameKind == kFramePopup) return;
  if (uintptr_t(SendMessageA(Wnd, kKeepRegionQuery, kKeepRegionAnswer, 0)) == kKeepRegionAnswer) return;
  regionUpdating_ = true;
  // The system owns the region from here on. With the border window around it the window shows
  // only its client area.
  const int32_t a = WndBorderWidth(false);
  HRGN region =
      BorderForm ? CreateRectRgn(a, CaptionHeight(false) + a, Width - a, Height - a) : CreateFrameRegion(0, 0);
  SetWindowRgn(Wnd, region, redraw);
  regionSize_ = SIZE{Width, Height};
}

void TacDialogWnd::InvalidateFrame() {
  if (SkinLink) SkinLink->CacheStale = true;
  RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_INVALIDATE);
}

// ---- Children ----

void TacDialogWnd::AdaptNewChildren() {
  if (Provider && !Detached) Provider->SkinChildWindows(Wnd);
}

HBRUSH TacDialogWnd::DialogBrush() {
  const COLORREF colour = COLORREF(vcl::ColorToRGB(SkinLink->BgColorForState(0, Wnd)));
  if (!brush_ || colour != brushColour_) {
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(colour);
    brushColour_ = colour;
  }
  return brush_;
}

// ---- Mouse on the frame ----

void TacDialogWnd::MouseDown(vcl::TMessage& m) {
  int32_t code = int32_t(m.WParam);
  const POINT at = DialogMessagePoint(m.LParam);
  if (BorderForm && code == HTOBJECT) {
    PassOn(m);
    return;
  }
  // A point on no title item keeps the platform's answer (a border sizes, the title moves).
  if (BorderForm && code == -1) {
    RefreshGeometry();
    code = ForwardedCode(m.WParam, m.LParam);
  } else if (code != HTBOTTOMRIGHT) {
    code = HitTest(at, code);
  }
  switch (code) {
    case HTSYSMENU:
      SetHotItem(0, true);
      PopupSystemMenu(WindowRect.left + WndBorderWidth(true),
                      WindowRect.top + SysFrameWidth() + GetSystemMetrics(SM_CYSMICON));
      return;
    case kHitMinButton:
    case kHitMaxButton:
    case kHitClose:
    case kHitHelp:
      SetPressedItem(code);
      return;
    default:
      break;
  }
  if (IsIconic(Wnd)) {
    SendSysCommand(Wnd, kMoveByCaption);
    return;
  }
  SetHotItem(0, true);
  if (IsZoomed(Wnd) && at.y - WindowRect.top <= SysFrameWidth() + CaptionHeight(true)) {
    if (!Active) SetFocus(Wnd);
    return;
  }
  m.WParam = WPARAM(code);
  PassOn(m);
}

void TacDialogWnd::MouseUp(vcl::TMessage& m, int32_t code, POINT screenPoint) {
  HWND wnd = Wnd;
  const bool press = pressRunning_;
  switch (code) {
    case kHitMinButton: {
      if (!press) {
        SetHotItem(0, true);
        break;
      }
      const POINT p = FramePoint(screenPoint);
      if (!PtInRect(&MinButton.Rect, p)) {
        PassOn(m);
        break;
      }
      SetHotItem(0, true);
      SendSysCommand(wnd, IsIconic(wnd) ? SC_RESTORE : SC_MINIMIZE);
      return;
    }
    case kHitMaxButton:
      if (IsIconic(wnd) && !MaxEnabled()) {
        PassOn(m);
        break;
      }
      SetHotItem(0, true);
      if (press) SendSysCommand(wnd, IsZoomed(wnd) ? SC_RESTORE : SC_MAXIMIZE);
      return;
    case kHitClose:
      CloseButton.State = 0;
      SetHotItem(0, true);
      if (press && CloseEnabled()) SendSysCommand(wnd, SC_CLOSE);
      return;
    case kHitHelp:
      SetHotItem(0, true);
      if (press) {
        SendSysCommand(wnd, SC_CONTEXTHELP);
        if (IsWindow(wnd)) SendMessageA(wnd, WM_NCPAINT, 1, 0);
      }
      return;
    default:
      PassOn(m);
      break;
  }
  m.WParam = 0;
}

void TacDialogWnd::DoubleClick(vcl::TMessage& m) {
  switch (int32_t(m.WParam)) {
    case HTCAPTION:
      if (MaxEnabled() || RestoreEnabled())
        SendSysCommand(Wnd, IsZoomed(Wnd) || IsIconic(Wnd) ? SC_RESTORE : SC_MAXIMIZE);
      break;
    case HTSYSMENU:
      if (CloseEnabled()) SendSysCommand(Wnd, SC_CLOSE);
      break;
    default:
      break;  // a double click on a border or a button is not passed on
  }
  m.Result = 0;
}

// ---- The skinning message ----

bool TacDialogWnd::AnswerSkinCommand(vcl::TMessage& m) {
  const LPARAM ours = LPARAM(SkinLink->GetSkinManager());
  switch (m.WParamHi()) {
    case cmdSkinSet:
      UpdateExtBorders(Manager && Manager->GetExtendedBorders());
      if (m.LParam == ours) {
        SkinLink->ResolveSkinIndexes();
        CaptionIndex = Manager ? Manager->FindSectionIndex("CAPTION") : -1;
        if (Manager) InitTitleButtons();
        SkinLink->CacheStale = true;
        SendToChildWindows(Wnd, SM_ALPHACMD, m.WParam, m.LParam);
      }
      m.Result = 0;
      return true;
    case cmdSkinRefresh:
      SkinLink->ResolveSkinIndexes();
      CaptionIndex = Manager ? Manager->FindSectionIndex("CAPTION") : -1;
      UpdateExtBorders(Manager && Manager->GetExtendedBorders());
      if (IsWindowVisible(Wnd))
        InvalidateFrame();
      else
        SkinLink->CacheStale = true;
      UpdateBorderWindow(true);
      return true;
    case cmdUpdateImage:
      UpdateBorderWindow(false);
      return false;
    case cmdSetUpdating:
      SkinLink->SetUpdating(m.WParamLo() == 1);
      if (SkinLink->UpdatePending) SkinLink->CacheStale = true;
      return false;
    case cmdGetStale:
      m.Result = SkinLink->UpdatePending ? 1 : 0;
      return true;
    case cmdGetShowsParent: {
      const TsGeneralData* section = Manager && Manager->IsSectionIndexValid(SkinLink->SectionIndex)
                                         ? &Manager->Sections[size_t(SkinLink->SectionIndex)]
                                         : nullptr;
      m.Result = section && section->GradientPercent + section->ImagePercent > 0 ? 1 : 0;
      return true;
    }
    case cmdGetBgColor:
      m.Result = SkinLink->BgColorForState(0, Wnd);
      return true;
    case cmdAdaptDialogChildren:
      AdaptNewChildren();
      m.Result = 1;
      return true;
    case cmdGetBackground: {
      auto* request = reinterpret_cast<TsBackgroundRequest*>(m.LParam);
      if (!request) return true;
      if (SkinLink->CacheStale || !SkinLink->CacheBitmap) RenderFrameCache();
      // A child asks in client coordinates; the dialog's image starts at the window's corner.
      if (request->DrawIntoDC) {
        request->OffsetX += ClientOffsetX();
        request->OffsetY += ClientOffsetY();
      }
      SkinLink->ProvideBgInfo(*request, 0, Wnd);
      if (request->Kind == bkBitmap && !request->DrawIntoDC) {
        request->Bitmap = SkinLink->CacheBitmap.get();
        request->OffsetX = ClientOffsetX();
        request->OffsetY = ClientOffsetY();
      }
      m.Result = 1;
      return true;
    }
    case cmdClientOffsets:
      m.Result = LRESULT(MAKELONG(ClientOffsetX(), ClientOffsetY()));
      return true;
    default:
      return false;
  }
}

// ---- Window procedure ----

void TacDialogWnd::WndProc(vcl::TMessage& m) {
  switch (m.Msg) {
    case WM_NCDESTROY:
      // The dialog is gone: the adapter lets go, and its provider is freed at the next chance.
      PassOn(m);
      BorderForm.reset();
      FreeBars();
      Detach(false, false);
      return;
    case WM_INITDIALOG:
      PassOn(m);
      AdaptNewChildren();
      return;
    default:
      break;
  }
  if (Detached || !SkinActive() || !SkinLink) {
    TacScrollWnd::WndProc(m);
    return;
  }
  if (m.Msg == SM_ALPHACMD) {
    if (!AnswerSkinCommand(m)) TacScrollWnd::WndProc(m);
    return;
  }
  const bool visible = IsWindowVisible(Wnd) != FALSE;
  switch (m.Msg) {
    case WM_SIZE:
      SkinLink->CacheStale = true;
      RegionChanged = true;
      PassOn(m);
      if (!AnimationInProgress) UpdateBorderWindow(true);
      RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
      return;
    case WM_SETFOCUS:
      PassOn(m);
      if (HWND active = GetActiveWindow())
        RedrawWindow(active, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
      return;
    case WM_ENABLE:
      if (!visible) break;
      PassOn(m);
      SkinLink->CacheStale = true;
      SendMessageA(Wnd, WM_NCPAINT, 1, 0);
      return;
    case WM_SETTEXT:
      if (!visible) break;
      // Passed on once; the title shows the new text.
      PassOn(m);
      CachedText = GetWindowTextWide(Wnd);
      SkinLink->CacheStale = true;
      if (BorderForm)
        UpdateBorderWindow(false);
      else
        SendMessageA(Wnd, WM_NCPAINT, 1, 0);
      return;
    case WM_PAINT:
      if (ValidateOnPaint && !m.WParam) {
        PAINTSTRUCT ps{};
        BeginPaint(Wnd, &ps);
        EndPaint(Wnd, &ps);
        m.Result = 0;
        return;
      }
      PassOn(m);
      return;
    case WM_ERASEBKGND:
      RefreshGeometry();
      if (!ChildrenAdapted) {
        ChildrenAdapted = true;
        AdaptNewChildren();
      }
      EraseBackground(reinterpret_cast<HDC>(m.WParam));
      m.Result = 1;
      return;
    case WM_PRINT:
      Print(reinterpret_cast<HDC>(m.WParam), m.LParam);
      return;
    case WM_SHOWWINDOW: {
      ForceDisableDwmTransitions(Wnd, true);
      PassOnLayeredWhileComposing(m);
      TacDialogShow* show = DefaultManager && DefaultManager->AnimEffects() ? DefaultManager->AnimEffects()->DialogShow()
                                                                            : nullptr;
      if (m.WParam == 1 && show && show->Active && show->Time != 0 && !Detached) {
        CachedText = GetWindowTextWide(Wnd);
        {
          // The dialog is not visible yet: its edits would be left unadapted, unlike a shown one's.
          const TShownWhileComposing shown(Wnd);
          AdaptNewChildren();
        }
        AnimShowDialog(this, show->Time, 255, show->Mode);
      }
      return;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
      if (item && item->CtlType == ODT_STATIC) SetBkMode(item->hDC, TRANSPARENT);
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      // Only a new size changes the image and the region; a move keeps both.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
      if (pos && !(pos->flags & SWP_NOSIZE) && (pos->cx != Width || pos->cy != Height)) {
        SkinLink->CacheStale = true;
        RegionChanged = true;
      }
      // A fade window lies over the button's old place on the screen: it goes.
      if (pos && (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) FreeButtonTimers();
      PassOn(m);
      UpdateBorderWindow(false);
      return;
    }
    case WM_WINDOWPOSCHANGING: {
      // A hidden dialog shows no border; it is shown again with the dialog.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
      if (BorderForm && pos && (pos->flags & SWP_HIDEWINDOW) && BorderForm->Handle())
        ShowWindow(BorderForm->Handle(), SW_HIDE);
      break;
    }
    case WM_NCHITTEST:
      if (BorderForm) {
        // The window shows only its client area: the border window answers for the frame.
        TacScrollWnd::HitTest(m);
        return;
      }
      m.Result = HitTest(DialogMessagePoint(m.LParam), 0);
      if (m.Result == 0 || m.Result == HTCAPTION) {
        TacScrollWnd::HitTest(m);
        SetHotItem(0, true);
      }
      return;
    case WM_NCPAINT:
      if (!visible) break;
      PaintNonClient();
      m.Result = 0;
      return;
    case WM_NCACTIVATE:
      if (!visible) break;
      // The platform would draw its own title: -1 asks it to leave the frame alone. Redraw
      // switched off and on around it instead takes the window's visible style away and back,
      // which the platform answers by sending the window manager its hints anew; a window
      // manager that has just hidden the dialog with its workspace then never shows it again.
      m.LParam = -1;
      PassOn(m);
      Active = m.WParam != 0;
      InvalidateFrame();
      UpdateBorderWindow(false);
      return;
    case WM_NCLBUTTONDOWN:
      MouseDown(m);
      return;
    case WM_NCLBUTTONUP:
      RefreshGeometry();
      MouseUp(m, ForwardedCode(m.WParam, m.LParam), DialogMessagePoint(m.LParam));
      return;
    case WM_LBUTTONUP:
      // A press that ends over the client area or with the mouse captured.
      if (pressRunning_) {
        POINT p = DialogMessagePoint(m.LParam);
        ClientToScreen(Wnd, &p);
        MouseUp(m, HitTest(p, 0), p);
        return;
      }
      break;
    case WM_NCLBUTTONDBLCLK:
      DoubleClick(m);
      return;
    case WM_NCRBUTTONDOWN:
      if (m.WParam == HTCAPTION || m.WParam == HTSYSMENU) {
        m.Result = 0;
        return;
      }
      break;
    case WM_NCRBUTTONUP:
      m.WParam = WPARAM(ForwardedCode(m.WParam, m.LParam));
      if (m.WParam == HTCAPTION || m.WParam == HTSYSMENU) {
        SetHotItem(0, true);
        PopupSystemMenu(MessageX(m.LParam), MessageY(m.LParam));
      }
      m.Result = 0;
      return;
    case WM_CTLCOLORDLG:
      m.Result = reinterpret_cast<LRESULT>(DialogBrush());
      return;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // The unskinned children take the dialog's colour from the same brush.
      HBRUSH brush = DialogBrush();
      SetBkMode(reinterpret_cast<HDC>(m.WParam), TRANSPARENT);
      SetBkColor(reinterpret_cast<HDC>(m.WParam), brushColour_);
      m.Result = reinterpret_cast<LRESULT>(brush);
      return;
    }
    case WM_MOUSEMOVE:
      if (DefaultManager && IsWindowEnabled(Wnd)) DefaultManager->SetHotWindow(nullptr);
      break;
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE:
      SetHotItem(0, true);
      break;
    case kAdaptChildrenMessage:
      TacScrollWnd::WndProc(m);
      if (!Detached) AdaptNewChildren();
      return;
    case WM_PARENTNOTIFY:
      // A file dialog makes a new view with its own list for each folder the user goes to; the
      // list must not keep the platform's look after the first folder.
      TacScrollWnd::WndProc(m);
      if (LOWORD(m.WParam) == WM_CREATE && !Detached) AdaptNewChildren();
      return;
    case kChildrenAddedMessage:
      PassOn(m);
      AdaptNewChildren();
      RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE);
      return;
    case kButtonTimersMessage:
      TacScrollWnd::WndProc(m);
      if (m.WParam == 0) FreeButtonTimers();
      return;
    default:
      break;
  }
  HWND wnd = Wnd;
  const UINT msg = m.Msg;
  const WPARAM command = m.WParam & 0xFFF0;
  TacScrollWnd::WndProc(m);
  if (Detached || !IsWindow(wnd)) return;
  if (msg == WM_MOVE || msg == WM_SIZING) UpdateBorderWindow(false);
  if (msg == WM_SYSCOMMAND) {
    if ((m.WParam & 0xFFFF) == kMoveByCaption) {
      UpdateWindow(wnd);
      UpdateBorderWindow(false);
    } else if (command == SC_MAXIMIZE || command == SC_RESTORE) {
      // The maximise button shows its normal face again, in its new shape.
      if (HasMaxBox()) HotItem = kHitMaxButton;
      SetHotItem(0, true);
    }
  }
}

}  // namespace skin
