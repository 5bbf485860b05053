/*
 * Skins edit-like windows and keeps their owner controls in step with the skin. TacBaseWnd sits
 * over the scroll layer: it marks the skin link's cache stale when the window's place or size in
 * its parent changes, refreshes the frame on refresh and enable messages, and updates scroll info
 * after size, scroll and key messages. TacEditWnd copies the skin's colours into the owner control
 * in ApplySkinParams and puts back the colours saved by SaveInitialState in RestoreInitialState.
 * It paints the frame from the cache bitmap on WM_NCPAINT and swallows paints while an update is
 * pending or an animation runs. For WM_PRINT it draws the window through an off-screen picture.
 */
#include "skin/forms/adapters/edit_wnd.h"

#include <algorithm>
#include <functional>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/glow_effects.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/controls/application.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/scope_exit.h"
#include "vcl/stdctrls/stdctrls.h"

namespace skin {

namespace {

// The class library's own message that no adapted window should act on.
constexpr UINT kIgnoredLibraryMessage = 0x2100;

// True only when LParam carries this link's skin manager, so a refresh sent for another manager
// falls through to ordinary handling instead of repainting the frame.
bool OwnManagerMessage(const vcl::TMessage& m, TsCommonData* link) {
  return link && m.LParam == LPARAM(link->GetSkinManager());
}

}  // namespace

// False when there is no adapter, no owner control, or an owner that is not a list box.
bool OwnerIsEmptyListBox(TacMainWnd* adapter) {
  auto* list = adapter ? dynamic_cast<vcl::TCustomListBox*>(adapter->OwnerControl()) : nullptr;
  return list && list->Items()->Count() == 0;
}

// ---- TacBaseWnd --------------------------------------------------------------------------------

RECT TacBaseWnd::PlaceInParent() const {
  // The window rectangle is mapped from screen to parent client coordinates; a window without a
  // parent keeps screen coordinates.
  RECT r{};
  GetWindowRect(Wnd, &r);
  if (HWND parent = GetParent(Wnd)) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A detached or unskinned window goes straight to the scroll layer, with none of the cache or
// frame handling below.
void TacBaseWnd::WndProc(vcl::TMessage& m) {
  if (Detached || !SkinLink || !SkinLink->IsSkinned(false)) {
    TacScrollWnd::WndProc(m);
    return;
  }
  if (m.Msg == SM_ALPHACMD) {
    switch (m.WParamHi()) {
      case cmdSkinRefresh:
        if (!OwnManagerMessage(m, SkinLink)) break;
        TacScrollWnd::WndProc(m);
        if (!Detached && IsWindowVisible(Wnd)) SendMessageA(Wnd, WM_NCPAINT, 0, 0);
        return;
      case cmdPaintToCache:
        PaintWndCache(SkinLink, Wnd, false);
        break;
      default:
        break;
    }
  }
  switch (m.Msg) {
    case WM_SIZE: {
      const RECT place = PlaceInParent();
      vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
      // The cache goes stale when the window moved in its parent or the cache size no longer fits:
      // a 100x20 cache with the place now 120x20 is stale.
      if (!EqualRect(&place, &lastPlace_) || !cache || cache->Width() != place.right - place.left ||
          cache->Height() != place.bottom - place.top)
        SkinLink->CacheStale = true;
      lastPlace_ = place;
      break;
    }
    case WM_MOVE:
      lastPlace_ = PlaceInParent();
      break;
    case WM_SETCURSOR:
      PassOn(m);
      return;
    case kIgnoredLibraryMessage:
      return;
    default:
      break;
  }
  // Scroll info is read after the base handled the message, so it reflects the scroll state that
  // message left; it is skipped while Notifying is set.
  TacScrollWnd::WndProc(m);
  if (Detached) return;
  switch (m.Msg) {
    case WM_SIZE:
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (!Notifying) UpdateScrollInfo(true);
      break;
    case WM_ENABLE:
    case vcl::CM_ENABLEDCHANGED:
      // The frame looks different when enabled and disabled, so the non-client area is painted
      // again.
      if (IsWindowVisible(Wnd)) SendMessageA(Wnd, WM_NCPAINT, 0, 0);
      break;
    default:
      break;
  }
}

// ---- TacEditWnd --------------------------------------------------------------------------------

TacEditWnd::TacEditWnd(HWND wnd, const std::string& section, TsSkinManager* manager, TsCommonData* skinLink)
    : TacBaseWnd(wnd, section.empty() ? "EDIT" : section, manager, skinLink) {
  // An empty section falls back to "EDIT" for both the base and the link, and the indexes are
  // resolved for that section.
  SkinLink->SetSkinSection(section.empty() ? "EDIT" : section);
  SkinLink->ResolveSkinIndexes();
}

bool TacEditWnd::OwnerHasFocusColor() const {
  vcl::TControl* owner = OwnerControl();
  return owner && ControlHasProp(owner, "FocusColor");
}

void TacEditWnd::SaveInitialState() {
  TacBaseWnd::SaveInitialState();
  if (vcl::TControl* owner = OwnerControl()) {
    // Kept so RestoreInitialState can return the owner's colour, font colour and FocusColor once
    // the skin goes.
    SavedColor = owner->Color();
    SavedFontColor = owner->Font()->Color();
    if (OwnerHasFocusColor()) SavedFocusColor = vcl::TColor(GetOrdPropByName(owner, "FocusColor"));
  }
}

void TacEditWnd::RestoreInitialState() {
  TacBaseWnd::RestoreInitialState();
  // SWP_FRAMECHANGED makes the platform recompute and repaint the frame without moving, sizing,
  // reordering or activating the window.
  if (Wnd && IsWindow(Wnd) && IsWindowVisible(Wnd))
    SetWindowPos(Wnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
  vcl::TControl* owner = OwnerControl();
  // An owner that is being destroyed is not touched.
  if (owner && !owner->ComponentState().Contains(vcl::csDestroying)) {
    owner->SetColor(SavedColor);
    owner->Font()->SetColor(SavedFontColor);
    if (OwnerHasFocusColor()) SetOrdPropByName(owner, "FocusColor", SavedFocusColor);
  }
}

void TacEditWnd::ApplySkinParams() {
  StyleChangeLock = true;
  TacBaseWnd::ApplySkinParams();
  TsSkinManager* manager = SkinLink ? SkinLink->GetSkinManager() : nullptr;
  if (vcl::TControl* owner = OwnerControl()) {
    if (!SkinLink->CustomColor()) {
      // The background comes from state 1 when hot and state 0 otherwise. An owner with FocusColor
      // gets the same colour there too, so focus does not change its background.
      const vcl::TColor colour = SkinLink->BgColorForState(SkinLink->InHotState() ? 1 : 0, Wnd);
      if (OwnerHasFocusColor()) {
        if (GetOrdPropByName(owner, "Color") != colour) SetOrdPropByName(owner, "Color", colour);
        SetOrdPropByName(owner, "FocusColor", colour);
      } else if (owner->Color() != colour) {
        owner->SetColor(colour);
      }
    }
    if (!SkinLink->CustomFont() && manager && manager->IsSectionIndexValid(SkinLink->SectionIndex)) {
      const vcl::TColor font = manager->Sections[size_t(SkinLink->SectionIndex)].HotFontColor[0];
      if (owner->Font()->Color() != font) owner->Font()->SetColor(font);
    }
  } else {
    // Without an owner control, the list colour is the section's Color outside dialog mode, and
    // clWindow in dialog mode or when the section index is invalid.
    ListBgColor = !DialogMode && manager && manager->IsSectionIndexValid(SkinLink->SectionIndex)
                      ? vcl::TColor(manager->Sections[size_t(SkinLink->SectionIndex)].Color)
                      : vcl::clWindow;
    ListFrameColor = 0;
  }
  if (SkinLink) SkinLink->CacheStale = true;
  StyleChangeLock = false;
}

bool TacEditWnd::RecomputeUpdating() {
  // UpdatePending is recomputed on every call; callers use the result to skip painting.
  SkinLink->UpdatePending = SkinLink->IsUpdating();
  return SkinLink->UpdatePending;
}

// The corners outside the frame's rounding show the parent as it is now (after a change of the
// skin or its hue too), as every other path that paints the cache leaves them.
void TacEditWnd::RebuildCache() {
  // The flag is set again after ApplyOnce, so PaintWndCache repaints the cache whatever ApplyOnce
  // left in it.
  if (!SkinLink->CacheStale) return;
  ApplyOnce();
  SkinLink->CacheStale = true;
  PaintWndCache(SkinLink, Wnd, DialogMode);
  if (!DialogMode) PaintAdapterCorners(SkinLink, 0, this);
}

LRESULT TacEditWnd::PaintBorder(HDC dc) {
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  // Frame strips EdgeLeft wide are copied from the cache; with no edge only the scroll bars are
  // painted.
  if (cache && EdgeLeft > 0)
    CopyBorderStrips(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, EdgeLeft);
  PaintScrollBars(dc, -1);
  return 0;
}

SIZE TacEditWnd::ClientSize() const {
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  const int w = cache ? cache->Width() : WindowWidth, h = cache ? cache->Height() : WindowHeight;
  // A 120x24 cache with EdgeLeft 2 and a shown vertical bar 17 wide gives 120-4-17 = 99 by 24-4 =
  // 20. Results below zero are clamped to 0.
  int cw = w - 2 * EdgeLeft, ch = h - 2 * EdgeLeft;
  if (VertBar && VertBar->Shown) cw -= BarMetric(*VertBar, 1, false);
  if (HorzBar && HorzBar->Shown) ch -= BarMetric(*HorzBar, 1, false);
  return SIZE{std::max(cw, 0), std::max(ch, 0)};
}

void TacEditWnd::ClipToClient(HDC dc) {
  const SIZE client = ClientSize();
  // Moves the origin past the edge, so client painting starts at (0,0) inside the frame.
  OffsetViewportOrgEx(dc, EdgeLeft, EdgeLeft, nullptr);
  IntersectClipRect(dc, 0, 0, client.cx, client.cy);
}

void PrintThroughClientPicture(HDC dc, const RECT& client, const std::function<void(HDC)>& paint) {
  const int width = client.right - client.left, height = client.bottom - client.top;
  // A null DC or an empty client prints nothing.
  if (!dc || width <= 0 || height <= 0) return;
  auto picture = CreateBmp24(width, height);
  HDC pictureDC = picture->Canvas()->Handle();
  // What the window leaves unpainted keeps what lay there.
  BitBlt(pictureDC, 0, 0, width, height, dc, client.left, client.top, SRCCOPY);
  paint(pictureDC);
  BitBlt(dc, client.left, client.top, width, height, pictureDC, 0, 0, SRCCOPY);
}

void TacEditWnd::RedrawOwnerFrame() {
  // Marking the cache stale makes the WM_NCPAINT that follows rebuild it before the frame is
  // drawn.
  SkinLink->CacheStale = true;
  RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void TacEditWnd::PrintWindowImage(HDC dc) {
  // The cache is rebuilt whatever its stale flag says. UpdatePending is cleared first so the
  // WM_PAINT sent below is not swallowed.
  ReadGeometry();
  SkinLink->UpdatePending = false;
  SkinLink->CacheStale = true;
  ApplyOnce();
  SkinLink->CacheStale = true;
  PaintWndCache(SkinLink, Wnd, DialogMode);
  if (!DialogMode) PaintAdapterCorners(SkinLink, 0, this);
  PaintBorder(dc);
  const SIZE size = ClientSize();
  const RECT client{EdgeLeft, EdgeLeft, EdgeLeft + size.cx, EdgeLeft + size.cy};
  // The picture an animation shows is painted while it runs: the screen's paints wait, this one not.
  printing_ = true;
  vcl::TScopeExit printed([this] { printing_ = false; });
  PrintThroughClientPicture(dc, client, [this](HDC picture) {
    SendMessageA(Wnd, WM_ERASEBKGND, WPARAM(picture), 0);
    // An empty list box gets only the erase and WM_PRINTCLIENT.
    if (!OwnerIsEmptyListBox(this)) SendMessageA(Wnd, WM_PAINT, WPARAM(picture), 0);
    SendMessageA(Wnd, WM_PRINTCLIENT, WPARAM(picture), PRF_CLIENT | PRF_OWNED);
  });
}

void TacEditWnd::WndProc(vcl::TMessage& m) {
  if (Detached || !SkinLink || !SkinLink->IsSkinned(false)) {
    TacBaseWnd::WndProc(m);
    return;
  }
  if (m.Msg == SM_ALPHACMD) {
    switch (m.WParamHi()) {
      case cmdSkinRefresh:
        if (!OwnManagerMessage(m, SkinLink)) break;
        TacBaseWnd::WndProc(m);
        if (!Detached) ApplySkinParams();
        return;
      case cmdRepaint:
        // A pending update is re-evaluated, and the whole window is redrawn only once updating has
        // stopped.
        if (SkinLink->UpdatePending) {
          SkinLink->UpdatePending = false;
          if (!RecomputeUpdating())
            RedrawWindow(Wnd, nullptr, nullptr,
                         RDW_FRAME | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        }
        break;
      case cmdIsSkinned:
        m.Result = 1;
        return;
      case cmdPaintToCache:
        ReadGeometry();
        PaintWndCache(SkinLink, Wnd, DialogMode);
        PaintAdapterCorners(SkinLink, 0, this);
        return;
      case cmdGetSectionIndex:
        // The index is sent as index + 1, so an index of -1 answers 0.
        m.Result = SkinLink->SectionIndex + 1;
        return;
      case cmdGetApplication:
        m.Result = LRESULT(vcl::Application);
        return;
      default:
        break;
    }
    TacBaseWnd::WndProc(m);
    return;
  }

  const bool visible = IsWindowVisible(Wnd) != FALSE;
  switch (m.Msg) {
    case WM_PAINT:
      if (visible) RecomputeUpdating();
      // BeginPaint and EndPaint validate the update region, so the platform stops resending
      // WM_PAINT while painting is held back.
      if (SkinLink->UpdatePending || (AnimationInProgress && !printing_)) {
        PAINTSTRUCT ps;
        BeginPaint(Wnd, &ps);
        EndPaint(Wnd, &ps);
        m.Result = 0;
        return;
      }
      // WParam may carry a DC from the sender; PrintWindowImage sends one for its picture.
      PaintScrollBars(reinterpret_cast<HDC>(m.WParam), -1);
      ApplyOnce();
      break;
    case WM_ERASEBKGND:
      // While updating, the background counts as erased (Result 1) although nothing is painted.
      if (visible && RecomputeUpdating()) {
        m.Result = 1;
        return;
      }
      ApplyOnce();
      if (AnimationInProgress && !printing_) {
        m.Result = 1;
        return;
      }
      break;
    case WM_NCPAINT:
      if (!visible) break;
      m.Result = 0;
      // During an animation the frame is left as it is and the message still counts as handled.
      if (AnimationInProgress) return;
      try {
        ReadGeometry();
        if (RecomputeUpdating()) return;
        RebuildCache();
        HDC dc = GetWindowDC(Wnd);
        if (!dc) return;
        const int saved = SaveDC(dc);
        // SaveDC and RestoreDC keep the border painting's DC changes off the window DC before it
        // is released.
        m.Result = PaintBorder(dc);
        RestoreDC(dc, saved);
        ReleaseDC(Wnd, dc);
      } catch (...) {
        // A half-painted frame is still better than an exception inside the platform.
      }
      return;
    case WM_PRINT:
      if (m.WParam) PrintWindowImage(reinterpret_cast<HDC>(m.WParam));
      m.Result = 0;
      return;
    case vcl::CM_FONTCHANGED:
      if (!SkinLink->UpdatePending) RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
      break;
    default:
      break;
  }

  TacBaseWnd::WndProc(m);
  if (Detached || !SkinLink) return;

  switch (m.Msg) {
    case WM_SIZE:
      // A resize changes the frame's size, so the frame is painted again at once.
      if (IsWindowVisible(Wnd)) SendMessageA(Wnd, WM_NCPAINT, 0, 0);
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      auto* owner = dynamic_cast<vcl::TWinControl*>(OwnerControl());
      // Focus changes the frame only for owners with a multi-state border that can take focus and
      // are tab stops.
      if (HasMultiStateBorder(SkinLink) && owner && owner->CanFocus() && owner->TabStop()) {
        SkinLink->HasFocus = m.Msg == WM_SETFOCUS;
        RedrawOwnerFrame();
      }
      return;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case vcl::CN_KEYDOWN:
    case vcl::CN_KEYUP:
      if (!Notifying) UpdateScrollInfo(true);
      return;
    case EM_REPLACESEL:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_SETCURSEL:
    case LB_SETTOPINDEX:
      UpdateScrollInfo(true);
      return;
    case LB_GETTOPINDEX:
      if (m.Result == 0 && OwnerIsEmptyListBox(this)) m.Result = -1;
      return;
    case WM_MOUSEMOVE:
      // The hot window moves here on mouse movement, except at design time or when disabled, and
      // only when it is a different window.
      if (DefaultManager && !DefaultManager->ComponentState().Contains(vcl::csDesigning) && IsWindowEnabled(Wnd) &&
          DefaultManager->HotWindow() != Wnd)
        DefaultManager->SetHotWindow(Wnd);
      // While some window holds the mouse capture, each move updates the scroll info.
      if (!SkinLink->UpdatePending && GetCapture()) UpdateScrollInfo(true);
      return;
    case vcl::CM_MOUSEENTER:
    case vcl::CM_MOUSELEAVE:
      if (!HasMultiStateBorder(SkinLink)) return;
      SkinLink->MouseOver = m.Msg == vcl::CM_MOUSEENTER;
      // Glow is raised only on enter and only for ccAdapterItems; every glow effect is freed on
      // leave.
      if (m.Msg == vcl::CM_MOUSEENTER && SkinLink->ControlCode == ccAdapterItems) SkinLink->UpdateGlowEffect(false, Wnd);
      if (OwnerControl()) RedrawOwnerFrame();
      if (m.Msg == vcl::CM_MOUSELEAVE) FreeAllGlowEffects();
      return;
    default:
      return;
  }
}

}  // namespace skin
