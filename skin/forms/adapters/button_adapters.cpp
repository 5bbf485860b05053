/*
 * Skins native button windows through adapters derived from TacMainWnd: push buttons, glyph
 * buttons, check and radio boxes, and group boxes. Each adapter's WndProc takes over painting and
 * erasing. State changes are passed to the original procedure with redraw switched off, then the
 * skinned look is rebuilt. PrepareCache draws the parent background, skin section, caption and
 * glyph into SkinLink's cache bitmap, and Paint copies that bitmap to the window or to a given DC.
 * Hover follows DefaultManager's hot window together with cmdMouseEnter and cmdMouseLeave. Nothing
 * is painted while the link reports an update or an animation runs that does not capture the
 * image.
 */
#include "skin/forms/adapters/button_adapters.h"

#include <algorithm>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/component_state.h"
#include "skin/engine/graphics/glow_effects.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/button_glyph.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/show_animations.h"
#include "skin/engine/skin_painting.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/graphics/colours.h"
#include "vcl/stdctrls/buttons.h"

namespace skin {

namespace {

constexpr UINT kAlphaCheckParent = 5;
constexpr UINT kLibraryTextChanged = 0xB012;


// The test is in screen coordinates, with the right and bottom edges exclusive as in a window
// rectangle.
bool CursorInside(HWND wnd) {
  vcl::TPoint p;
  GetMouseCursorPos(p);
  RECT r{};
  GetWindowRect(wnd, &r);
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// After the platform's handling of a mouse move: the window becomes the hot one while the
// cursor is over it and stops being it when the cursor leaves.
void TrackHotWindow(HWND wnd) {
  // Nothing is tracked without a manager, at design time or for a disabled window.
  if (!DefaultManager || IsDesigning(DefaultManager) || !IsWindowEnabled(wnd)) return;
  const bool inside = CursorInside(wnd);
  if (inside && DefaultManager->HotWindow() != wnd)
    DefaultManager->SetHotWindow(wnd);
  else if (!inside && DefaultManager->HotWindow() == wnd)
    DefaultManager->SetHotWindow(nullptr);
}

// The disabled look: blended 40 % toward what lies behind the window.
void ApplyDisabledLook(TacMainWnd* adapter, const TsBackgroundInfo& info) {
  vcl::TBitmap* cache = adapter->SkinLink->CacheBitmap.get();
  if (!cache || IsWindowEnabled(adapter->Wnd)) return;
  if (info.Ready && info.Bitmap) {
    // The info offset plus the window's position in its parent locate the part of the parent image
    // that lies directly behind this window.
    const int x = info.X + adapter->PosInParent.x, y = info.Y + adapter->PosInParent.y;
    auto behind = CreateBmp24(cache->Width(), cache->Height());
    BitBlt(behind->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), info.Bitmap->Canvas()->Handle(), x, y,
           SRCCOPY);
    BlendBmpByFactor(cache, 0, 0, -1, 0.4, {0, 0, cache->Width() - 1, cache->Height() - 1}, behind.get());
  } else {
    TintBitmap(cache, vcl::ColorToRGB(info.FillColor), SkinKeyColor, 0.4);
  }
}

// Whether painting must wait: an animation that does not capture this window's image runs.
bool AnimationBlocksPaint() { return AnimationInProgress && !AnimImageDC; }

}  // namespace

// The owning control's font wins. Otherwise the window's WM_GETFONT font is used, and a window
// with no font set uses the stock GUI font.
void SelectWindowFont(vcl::TCanvas* canvas, HWND wnd, vcl::TControl* owner) {
  if (owner && owner->Font()) {
    canvas->Font()->Assign(owner->Font());
    return;
  }
  // The window's font stays the window's (its owner deletes it): the canvas only borrows it.
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(wnd, WM_GETFONT, 0, 0));
  canvas->Font()->BorrowHandle(font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

// ---- Push buttons ------------------------------------------------------------------------------

TacBtnWnd::TacBtnWnd(HWND wnd, const std::string& section, TsSkinManager* manager, TsCommonData* skinLink)
    : TacMainWnd(wnd, section.empty() ? "BUTTON" : section, manager, skinLink) {}

// Marks the cache stale and paints synchronously with a null DC, which makes Paint use BeginPaint
// and a window DC.
void TacBtnWnd::Repaint() {
  SkinLink->CacheStale = true;
  SendMessageA(Wnd, WM_PAINT, 0, 0);
}

// Redraw is off while the original procedure handles the message, so the platform's unskinned
// drawing never reaches the screen. The caller repaints the skinned look afterwards.
void TacBtnWnd::PassQuietly(vcl::TMessage& m) {
  SendMessageA(Wnd, WM_SETREDRAW, 0, 0);
  PassOn(m);
  SendMessageA(Wnd, WM_SETREDRAW, 1, 0);
}

// When the skin is inactive or the adapter is detached, the window behaves as if it had no skin.
void TacBtnWnd::WndProc(vcl::TMessage& m) {
  if (!SkinActive() || Detached) {
    TacMainWnd::WndProc(m);
    return;
  }
  if (m.Msg == SM_ALPHACMD) {
    switch (m.WParamHi()) {
      case cmdRepaint:
        // A repaint that arrived during an update is resolved here. If the link is still updating,
        // the request stays pending; otherwise the window, its frame and its children are redrawn
        // at once. Either way the command is consumed.
        if (SkinLink->UpdatePending) {
          SkinLink->UpdatePending = false;
          SkinLink->UpdatePending = SkinLink->IsUpdating();
          if (!SkinLink->UpdatePending)
            RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
          return;
        }
        break;
      case cmdMouseEnter:
        // An enter counts only if this window is the manager's hot window and the cursor really is
        // inside it. A stale enter returns without reaching the base procedure.
        if (!SkinLink->MouseOver && DefaultManager && DefaultManager->HotWindow() == Wnd) {
          if (!CursorInside(Wnd)) return;
          SkinLink->MouseOver = true;
          SkinLink->SetUpdating(false);
          Repaint();
        }
        break;
      case cmdMouseLeave:
        if (SkinLink->MouseOver) {
          SkinLink->MouseOver = false;
          SkinLink->SetUpdating(false);
          Repaint();
        }
        break;
      default:
        break;
    }
    TacMainWnd::WndProc(m);
    return;
  }
  switch (m.Msg) {
    // A move changes what shows through a transparent section, so only a transparent section, or a
    // hot-transparent one while hot, repaints.
    case WM_MOVE: {
      const TsSkinManager* manager = SkinLink->GetSkinManager();
      if (manager && manager->IsSectionIndexValid(SkinLink->SectionIndex)) {
        const TsGeneralData& s = manager->Sections[size_t(SkinLink->SectionIndex)];
        if (s.Transparency > 0 || (s.HotTransparency > 0 && SkinLink->InHotState())) Repaint();
      }
      break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (!IsWindowEnabled(Wnd)) {
        // A disabled button takes no focus look.
        if (m.Msg == WM_SETFOCUS) return;
        break;
      }
      // The focus flag is set after the quiet pass and before the repaint, so the new look
      // reflects it.
      PassQuietly(m);
      SkinLink->HasFocus = m.Msg == WM_SETFOCUS;
      Repaint();
      return;
    case WM_ENABLE:
    case WM_SETTEXT:
      // A hidden window skips the quiet path and goes straight to the base procedure.
      if (!IsWindowVisible(Wnd)) break;
      PassQuietly(m);
      // The text is cached after the original procedure stored it, so the caption draws the new
      // text.
      if (m.Msg == WM_SETTEXT) CachedText = GetWindowTextWide(Wnd);
      Repaint();
      return;
    case BM_SETSTATE:
      if (!IsWindowVisible(Wnd)) break;
      PassQuietly(m);
      Repaint();
      return;
    case WM_PAINT:
      // Skin parameters are applied on the first paint that finds them unapplied.
      if (!ParamsApplied) ApplySkinParams();
      Paint(reinterpret_cast<HDC>(m.WParam));
      m.Result = 0;
      return;
    case WM_PRINT:
      Paint(reinterpret_cast<HDC>(m.WParam));
      m.Result = 0;
      return;
    // Background, frame and UI-state drawing are suppressed, because Paint covers the whole window
    // from the cache.
    case WM_ERASEBKGND:
    case WM_NCPAINT:
    case WM_UPDATEUISTATE:
      m.Result = 1;
      return;
    default:
      break;
  }
  TacMainWnd::WndProc(m);
  // Detached is tested again because the base procedure ran first.
  if (m.Msg == WM_MOUSEMOVE && !Detached) TrackHotWindow(Wnd);
}

// A null DC means a system paint: BeginPaint validates the region and a window DC is fetched. A DC
// from WM_PRINT or another caller receives the image directly. The cache is rebuilt before every
// copy.
void TacBtnWnd::Paint(HDC given) {
  ReadGeometry();
  PAINTSTRUCT ps{};
  const bool painting = given == nullptr;
  if (painting) BeginPaint(Wnd, &ps);
  if (!AnimationBlocksPaint()) {
    SkinLink->UpdatePending = SkinLink->IsUpdating();
    if (!SkinLink->UpdatePending) {
      HDC dc = given ? given : GetDC(Wnd);
      SkinLink->CacheStale = true;
      PrepareCache();
      vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
      BitBlt(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
      if (!given) ReleaseDC(Wnd, dc);
    }
  }
  if (painting) EndPaint(Wnd, &ps);
}

// States are 0 normal, 1 hot and 2 pressed. Hot means focused, the hot window, or the default
// button. Pressed is checked first, so even a disabled button reports 2 while pushed; pressing
// also frees glow effects.
int TacBtnWnd::CurrentState() {
  const LRESULT state = SendMessageA(Wnd, BM_GETSTATE, 0, 0);
  if (state & BST_PUSHED) {
    FreeAllGlowEffects();
    return 2;
  }
  if (!IsWindowEnabled(Wnd)) return 0;
  if (GetFocus() == Wnd || (DefaultManager && DefaultManager->HotWindow() == Wnd)) return 1;
  const LONG style = GetWindowLongA(Wnd, GWL_STYLE);
  // The low four style bits hold the button type.
  return (style & 0xF) == BS_DEFPUSHBUTTON ? 1 : 0;
}

// The order matters: background and section first, then corners, caption and glyph on top, and the
// disabled blend last so it covers everything.
void TacBtnWnd::PrepareCache() {
  ReadGeometry();
  TsBackgroundInfo info;
  GetWndParentBgInfo(Wnd, info);
  SizeCacheToWindow(SkinLink, Wnd);
  const int state = CurrentState();
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  PaintSkinDataItem(SkinLink, info, true, false, cache, {PosInParent.x, PosInParent.y},
                    {0, 0, WindowWidth, WindowHeight}, state);
  PaintAdapterCorners(SkinLink, state, this);
  PaintCaption(state);
  DrawGlyph(state);
  ApplyDisabledLook(this, info);
  SkinLink->CacheStale = false;
}

// Gives the width left beside the glyph. For example, a 75-pixel button with a 16-pixel glyph
// leaves 75-2-18 = 55; the result is never below 0.
int TacBtnWnd::MaxCaptionWidth() {
  if (CachedText.empty()) return 0;
  const SIZE glyph = GlyphSize();
  return std::max<int>(WindowWidth - 2 - (glyph.cx > 0 ? glyph.cx + 2 : 0), 0);
}

// Measures only, with DT_CALCRECT. The width limit comes from MaxCaptionWidth and the height
// follows from the text.
SIZE TacBtnWnd::TextSize(HDC dc) {
  const LONG style = GetWindowLongA(Wnd, GWL_STYLE);
  const UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_CENTER | DT_EXPANDTABS | ((style & BS_MULTILINE) ? 0 : DT_WORDBREAK);
  RECT text{0, 0, MaxCaptionWidth(), 0};
  if (!CachedText.empty()) DrawTextW(dc, reinterpret_cast<LPCWSTR>(CachedText.c_str()), -1, &text, flags);
  return SIZE{text.right - text.left, text.bottom - text.top};
}

// Centres the measured text, widened by one pixel on the left and two on the right; the pressed
// state shifts it one pixel down and right. For example, width 75 and text 40 give left 17 and a
// rectangle from 16 to 60.
RECT TacBtnWnd::CaptionRect(HDC dc, int state) {
  const SIZE text = TextSize(dc);
  const int left = (WindowWidth - text.cx) / 2, top = (WindowHeight - text.cy) / 2;
  RECT r{left - 1, top, WindowWidth - left + 2, WindowHeight - top};
  if (state == 2) OffsetRect(&r, 1, 1);
  return r;
}

void TacBtnWnd::PaintCaption(int state) {
  if (CachedText.empty()) return;
  vcl::TCanvas* canvas = SkinLink->CacheBitmap->Canvas();
  SelectWindowFont(canvas, Wnd, OwnerControl());
  canvas->Brush()->SetStyle(vcl::bsClear);
  const RECT r = CaptionRect(canvas->Handle(), state);
  const LONG style = GetWindowLongA(Wnd, GWL_STYLE);
  const uint32_t flags = (style & BS_MULTILINE) ? DT_CENTER | DT_EXPANDTABS | DT_WORDBREAK : DT_CENTER | DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE;
  WriteSkinDataText(canvas, CachedText, IsWindowEnabled(Wnd) != FALSE, state != 0, SkinLink, flags,
                    {r.left, r.top, r.right, r.bottom});
  const TsSkinManager* manager = SkinLink->GetSkinManager();
  const bool showFocus = manager && manager->IsSectionIndexValid(SkinLink->SectionIndex) &&
                         manager->Sections[size_t(SkinLink->SectionIndex)].ShowFocus;
  // The focus rectangle needs an enabled button reporting BST_FOCUS and a section with ShowFocus.
  // It encloses the caption by one pixel.
  if (IsWindowEnabled(Wnd) && (SendMessageA(Wnd, BM_GETSTATE, 0, 0) & BST_FOCUS) && showFocus) {
    RECT focus = r;
    InflateRect(&focus, 1, 1);
    DrawFocusRect(canvas->Handle(), &focus);
  }
}

// ---- Glyph buttons -----------------------------------------------------------------------------

namespace {

// The bitmap a plain button window shows (BS_BITMAP), or null.
HBITMAP ButtonImage(HWND wnd) {
  return reinterpret_cast<HBITMAP>(SendMessageA(wnd, BM_GETIMAGE, IMAGE_BITMAP, 0));
}

}  // namespace

// A TBitBtn glyph holds NumGlyphs images side by side, so one image is width divided by NumGlyphs.
// For example, a 64-wide glyph with 4 images gives 16; a count below 1 is treated as 1.
SIZE TacBitBtnWnd::GlyphSize() {
  if (auto* button = dynamic_cast<vcl::TBitBtn*>(OwnerControl())) {
    vcl::TBitmap* glyph = button->Glyph();
    if (!glyph || glyph->Empty()) return SIZE{0, 0};
    return SIZE{glyph->Width() / std::max(button->NumGlyphs(), 1), glyph->Height()};
  }
  // The bitmap's pixel size (its "dimension" is an optional physical size, mostly 0).
  BITMAP info{};
  HBITMAP image = ButtonImage(Wnd);
  if (image && GetObjectA(image, sizeof info, &info) == sizeof info) return SIZE{info.bmWidth, info.bmHeight};
  return SIZE{0, 0};
}

// Both margins (negative ones count as 0) are subtracted, and for side layouts the glyph and
// spacing too. For example, width 100, margin 4, glyph 16 and spacing 4 give 100-8-20 = 72.
int TacBitBtnWnd::MaxCaptionWidth() {
  auto* button = dynamic_cast<vcl::TBitBtn*>(OwnerControl());
  if (!button) return TacBtnWnd::MaxCaptionWidth();
  if (CachedText.empty()) return 0;
  int width = WindowWidth - 2 * std::max(button->Margin(), 0);
  const SIZE glyph = GlyphSize();
  if (glyph.cx > 0 && (button->Layout() == vcl::blGlyphLeft || button->Layout() == vcl::blGlyphRight))
    width -= glyph.cx + button->Spacing();
  return std::max(width, 0);
}

// Without a TBitBtn, the glyph sits just left of the inherited caption, or centred when there is
// no text. With one, glyph and text are centred together along the layout's axis. For example, the
// default glyph-left layout with W 100, glyph 16, text 40 and spacing 4 gives x = (100-16-40-4)/2
// = 20.
RECT TacBitBtnWnd::GlyphRect(HDC dc, int state) {
  const SIZE glyph = GlyphSize();
  const int p = state == 2 ? 1 : 0;
  auto* button = dynamic_cast<vcl::TBitBtn*>(OwnerControl());
  if (!button) {
    const RECT caption = TacBtnWnd::CaptionRect(dc, state);
    const int right = CachedText.empty() ? (WindowWidth + glyph.cx) / 2 : caption.left - 2 + glyph.cx / 2 + 1;
    const int top = (WindowHeight - glyph.cy) / 2 + p;
    return RECT{right - glyph.cx, top, right, top + glyph.cy};
  }
  const SIZE text = TextSize(dc);
  const int s = glyph.cx > 0 && !CachedText.empty() ? button->Spacing() : 0;
  const int W = WindowWidth, H = WindowHeight, gw = glyph.cx, gh = glyph.cy, tw = text.cx, th = text.cy;
  int x = 0, y = 0;
  switch (button->Layout()) {
    case vcl::blGlyphRight:
      // For example, W 100, s 4, tw 40 and gw 16 give x = 64, so the text spans 20 to 60 and the
      // glyph 64 to 80, mirroring the left layout.
      x = (W + s + tw - gw) / 2;
      y = (H - gh) / 2;
      break;
    case vcl::blGlyphTop:
      x = (W - gw) / 2 + 1;
      y = (H - gh - th - s) / 2;
      break;
    case vcl::blGlyphBottom:
      x = (W - gw) / 2 + 1;
      y = H - (H - gh - th - s) / 2 - gh;
      break;
    default:
      x = (W - gw - tw - s) / 2;
      y = (H - gh) / 2;
      break;
  }
  // The pressed offset p is added last, moving the glyph one pixel down and right.
  return RECT{x + p, y + p, x + gw + p, y + gh + p};
}

// With a glyph, the text is placed beside the glyph rectangle, one spacing away; that rectangle
// already carries the pressed shift. Without a glyph, the text is centred.
RECT TacBitBtnWnd::CaptionRect(HDC dc, int state) {
  auto* button = dynamic_cast<vcl::TBitBtn*>(OwnerControl());
  const SIZE glyph = GlyphSize();
  if (!button) {
    RECT r = TacBtnWnd::CaptionRect(dc, state);
    // Moves the text right by half the glyph, so the glyph and text are centred as a pair.
    if (glyph.cx > 0) OffsetRect(&r, glyph.cx / 2 + 1, 0);
    return r;
  }
  const SIZE text = TextSize(dc);
  const RECT g = GlyphRect(dc, state);
  const int s = glyph.cx > 0 && !CachedText.empty() ? button->Spacing() : 0;
  const int p = state == 2 ? 1 : 0;
  int x = (WindowWidth - text.cx) / 2 + p, y = (WindowHeight - text.cy) / 2 + p;
  if (glyph.cx > 0) {
    switch (button->Layout()) {
      case vcl::blGlyphRight: x = g.left - s - text.cx; break;
      case vcl::blGlyphTop: y = g.bottom + s; break;
      case vcl::blGlyphBottom: y = g.top - s - text.cy; break;
      default: x = g.right + s; break;
    }
  }
  return RECT{x, y, x + text.cx, y + text.cy};
}

void TacBitBtnWnd::DrawGlyph(int state) {
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  const RECT r = GlyphRect(cache->Canvas()->Handle(), state);
  if (r.right <= r.left) return;
  if (auto* button = dynamic_cast<vcl::TBitBtn*>(OwnerControl())) {
    vcl::TBitmap* glyph = button->Glyph();
    if (!glyph || glyph->Empty()) return;
    // A device-dependent glyph is switched to a DIB before it is drawn.
    if (glyph->PixelFormat() == vcl::pfDevice) glyph->SetHandleType(vcl::bmDIB);
    DrawBtnGlyphBmp(glyph, cache, {r.left, r.top, r.right, r.bottom}, std::max(button->NumGlyphs(), 1),
                    button->Enabled(), TsDisabledGlyphKind{dgBlended}, state, 0, state == 2 ? 1 : 0);
    return;
  }
  if (HBITMAP image = ButtonImage(Wnd)) {
    // The window owns its bitmap: it is only selected for the copy.
    HDC source = CreateCompatibleDC(cache->Canvas()->Handle());
    HGDIOBJ old = SelectObject(source, image);
    BitBlt(cache->Canvas()->Handle(), r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  }
}

// ---- Check boxes and radio buttons -------------------------------------------------------------

TacCheckBoxWnd::TacCheckBoxWnd(HWND wnd, const std::string& section, TsSkinManager* manager, TsCommonData* skinLink)
    : TacMainWnd(wnd, section.empty() ? "CHECKBOX" : section, manager, skinLink) {}

void TacCheckBoxWnd::WndProc(vcl::TMessage& m) {
  if (!SkinActive() || Detached) {
    TacMainWnd::WndProc(m);
    return;
  }
  // Enter and leave repaint at once, then the base procedure still sees the command.
  if (m.Msg == SM_ALPHACMD && (m.WParamHi() == cmdMouseEnter || m.WParamHi() == cmdMouseLeave)) {
    SkinLink->MouseOver = m.WParamHi() == cmdMouseEnter;
    SkinLink->SetUpdating(false);
    SendMessageA(Wnd, WM_PAINT, 0, 0);
    TacMainWnd::WndProc(m);
    return;
  }
  switch (m.Msg) {
    case WM_ENABLE:
    case BM_SETCHECK:
    case BM_SETSTATE:
    // kLibraryTextChanged repaints like WM_SETTEXT, but only WM_SETTEXT refreshes CachedText.
    case kLibraryTextChanged:
    case WM_SETTEXT:
      if (!IsWindowVisible(Wnd)) break;
      SendMessageA(Wnd, WM_SETREDRAW, 0, 0);
      PassOn(m);
      SendMessageA(Wnd, WM_SETREDRAW, 1, 0);
      if (m.Msg == WM_SETTEXT) CachedText = GetWindowTextWide(Wnd);
      SendMessageA(Wnd, WM_PAINT, 0, 0);
      return;
    case WM_PAINT:
    case WM_PRINT:
      Paint(reinterpret_cast<HDC>(m.WParam));
      m.Result = 0;
      return;
    case WM_ERASEBKGND:
    case WM_NCPAINT:
      m.Result = 1;
      return;
    default:
      break;
  }
  TacMainWnd::WndProc(m);
  // The base procedure may have detached the adapter; in that case nothing more is done.
  if (Detached) return;
  switch (m.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      SkinLink->HasFocus = m.Msg == WM_SETFOCUS;
      SendMessageA(Wnd, WM_PAINT, 0, 0);
      break;
    case WM_NCHITTEST:
      // A hit test means the cursor is over the window, so an enabled box makes itself the hot
      // window.
      if (IsWindowEnabled(Wnd) && DefaultManager && DefaultManager->HotWindow() != Wnd) DefaultManager->SetHotWindow(Wnd);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      // The platform painted the new state itself: the skinned look follows.
      SendMessageA(Wnd, WM_PAINT, 0, 0);
      break;
    default:
      break;
  }
}

void TacCheckBoxWnd::Paint(HDC given) {
  CheckStyle = uint32_t(GetWindowLongA(Wnd, GWL_STYLE));
  // The parent is sent kAlphaCheckParent every time the box paints, before any drawing.
  if (HWND parent = GetParent(Wnd)) SendMessageA(parent, SM_ALPHACMD, MAKEWPARAM(0, kAlphaCheckParent), 0);
  ReadGeometry();
  PAINTSTRUCT ps{};
  const bool painting = given == nullptr;
  if (painting) BeginPaint(Wnd, &ps);
  // A given DC is painted even while the window is hidden, so WM_PRINT of a hidden box still
  // yields an image.
  if ((IsWindowVisible(Wnd) || given) && !AnimationBlocksPaint()) {
    SkinLink->UpdatePending = SkinLink->IsUpdating();
    if (!SkinLink->UpdatePending) {
      HDC dc = given ? given : GetDC(Wnd);
      PrepareCache();
      vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
      BitBlt(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
      if (!given) ReleaseDC(Wnd, dc);
    }
  }
  if (painting) EndPaint(Wnd, &ps);
}

// checkState is 0, 1 or 2 for unchecked, checked or grayed; grayed uses the box mask even for
// radio buttons. Gives -1 without a manager, and otherwise whatever FindMaskIndex returns for the
// GLOBALINFO section.
int TacCheckBoxWnd::GlyphMask(int checkState) const {
  TsSkinManager* manager = SkinLink->GetSkinManager();
  if (!manager) return -1;
  // Radio buttons are the two radio styles; every other button type shows a box.
  const uint32_t type = uint32_t(GetWindowLongA(Wnd, GWL_STYLE)) & 0xF;
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  const char* name = checkState >= 2 ? "BOXGRAYED"
                     : checkState == 1 ? (radio ? "RADIOCHECKED" : "BOXCHECKED")
                                       : (radio ? "RADIOUNCHECKED" : "BOXUNCHECKED");
  return manager->FindMaskIndex(manager->CommonIndexes.GlobalInfoIndex, "GLOBALINFO", name);
}

void TacCheckBoxWnd::PrepareCache() {
  SizeCacheToWindow(SkinLink, Wnd);
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  vcl::TCanvas* canvas = cache->Canvas();
  SelectWindowFont(canvas, Wnd, OwnerControl());
  TsBackgroundInfo info;
  GetWndParentBgInfo(Wnd, info);
  // Focus counts as hot, so a focused box looks hovered.
  const bool hot = SkinLink->MouseOver || SkinLink->HasFocus || GetFocus() == Wnd;
  PaintSkinDataItem(SkinLink, info, true, false, cache, {PosInParent.x, PosInParent.y},
                    {0, 0, WindowWidth, WindowHeight}, hot ? 1 : 0);

  const LONG style = GetWindowLongA(Wnd, GWL_STYLE);
  const LRESULT buttonState = SendMessageA(Wnd, BM_GETSTATE, 0, 0);
  // The check itself is asked for on its own: not every button reports it in its state.
  const LRESULT checkState = SendMessageA(Wnd, BM_GETCHECK, 0, 0);
  const int check = checkState == BST_INDETERMINATE ? 2 : checkState == BST_CHECKED ? 1 : 0;
  TsSkinManager* manager = SkinLink->GetSkinManager();
  const int mask = GlyphMask(check);
  // 16 by 16 is the glyph size used when the skin has no such mask.
  int32_t gw = 16, gh = 16;
  if (manager && manager->IsMaskIndexValid(mask)) manager->MaskFrameSize(mask, gw, gh);
  const bool leftText = (style & BS_LEFTTEXT) != 0;
  // BS_LEFTTEXT puts the glyph at the right edge; for example, width 100 and a 16-pixel glyph give
  // gx 84. The glyph is centred vertically.
  const int gx = leftText ? WindowWidth - gw : 0, gy = (WindowHeight - gh) / 2;
  if (manager && manager->IsMaskIndexValid(mask)) {
    const int glyphState = (buttonState & BST_PUSHED) ? 2 : hot ? 1 : 0;
    TsBackgroundInfo own;
    // The glyph is composed over the cache's own pixels, so its transparent parts show the
    // background already painted.
    FillBmpBgInfo(cache, 0, 0, own);
    PaintMaskGlyph(cache, {gx, gy}, glyphState, own, manager->Masks[size_t(mask)], kGlyphNormal);
  }

  if (!CachedText.empty()) {
    const bool multi = (style & BS_MULTILINE) != 0;
    // The text width is the window less the glyph and 2 pixels, for example 100-16-2 = 82.
    const int width = std::max(WindowWidth - gw - 2, 0);
    RECT text{0, 0, width, 0};
    canvas->Brush()->SetStyle(vcl::bsClear);
    DrawTextW(canvas->Handle(), reinterpret_cast<LPCWSTR>(CachedText.c_str()), -1, &text,
              DT_CALCRECT | (multi ? DT_WORDBREAK : DT_SINGLELINE));
    const int th = text.bottom - text.top;
    const int top = std::max((WindowHeight - th) / 2, 0);
    // With the glyph on the left, the text starts at WindowWidth-width+2, for example 100-82+2 =
    // 20, which is four pixels past the glyph.
    const int left = leftText ? 2 : WindowWidth - width + 2;
    RECT r{left, top, left + width, top + th};
    if (!leftText) OffsetRect(&r, multi ? -1 : -1, -1);
    WriteSkinDataText(canvas, CachedText, IsWindowEnabled(Wnd) != FALSE, hot, SkinLink,
                      multi ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER, {r.left, r.top, r.right, r.bottom});
    // With BST_FOCUS, the focus rectangle is one pixel wider than the text on each side.
    if (buttonState & BST_FOCUS) {
      RECT focus = r;
      InflateRect(&focus, 1, 0);
      DrawFocusRect(canvas->Handle(), &focus);
    }
  }
  ApplyDisabledLook(this, info);
  SkinLink->CacheStale = false;
}

// ---- Group boxes -------------------------------------------------------------------------------

TacGroupBoxWnd::TacGroupBoxWnd(HWND wnd, const std::string& section, TsSkinManager* manager, TsCommonData* skinLink)
    : TacMainWnd(wnd, section.empty() ? "GROUPBOX" : section, manager, skinLink) {}

// The caption box starts at x 6 and spans the text width plus 14, capped at the window width less
// 1. Its height is the text height plus 2, at least 6. For example, 50 by 13 text gives
// {6,0,64,15}.
RECT TacGroupBoxWnd::CaptionBox(HDC dc) {
  RECT text{0, 0, 0, 0};
  if (!CachedText.empty())
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(CachedText.c_str()), -1, &text, DT_CALCRECT | DT_CENTER);
  const int th = text.bottom - text.top, tw = text.right - text.left;
  return RECT{6, 0, std::min<LONG>(tw + 14, std::max(WindowWidth - 1, 0)), std::max(4, th) + 2};
}

// Measures with the window's font in a temporary window DC and gives the caption box's bottom, or
// 0 when no DC is available.
int32_t TacGroupBoxWnd::CaptionHeight() {
  HDC dc = GetDC(Wnd);
  if (!dc) return 0;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(Wnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  const RECT r = CaptionBox(dc);
  if (old) SelectObject(dc, old);
  ReleaseDC(Wnd, dc);
  return r.bottom;
}

void TacGroupBoxWnd::WndProc(vcl::TMessage& m) {
  if (!SkinActive() || Detached) {
    TacMainWnd::WndProc(m);
    return;
  }
  if (m.Msg == SM_ALPHACMD) {
    // cmdQueryManager is answered here with the caption height instead of going to the base
    // procedure.
    if (m.WParamHi() == cmdQueryManager) {
      m.Result = CaptionHeight();
      return;
    }
    TacMainWnd::WndProc(m);
    return;
  }
  switch (m.Msg) {
    case WM_SETTEXT:
      TacMainWnd::WndProc(m);
      SkinLink->CacheStale = true;
      RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
      return;
    case WM_PAINT:
      // In dialog mode the client is left to the platform, and only the frame is skinned through
      // WM_NCPAINT.
      if (DialogMode) break;
      Paint(reinterpret_cast<HDC>(m.WParam));
      m.Result = 0;
      return;
    case WM_ERASEBKGND:
      if (DialogMode) break;
      // The cache is copied only for an erase whose lParam repeats the DC given in wParam; every
      // other erase just reports done.
      if (m.WParam && WPARAM(m.LParam) == m.WParam) {
        if (SkinLink->CacheStale) PrepareCache();
        vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
        BitBlt(reinterpret_cast<HDC>(m.WParam), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0,
               SRCCOPY);
      }
      m.Result = 1;
      return;
    case WM_NCPAINT:
      if (!DialogMode) break;
      Paint(nullptr);
      m.Result = 1;
      return;
    case WM_PARENTNOTIFY:
      TacMainWnd::WndProc(m);
      // When a child window is created, the owning control is reported as loaded to its form.
      if (LOWORD(m.WParam) == WM_CREATE && OwnerControl()) SendControlLoaded(OwnerControl());
      return;
    case WM_PRINT:
      SkinLink->CacheStale = true;
      Paint(reinterpret_cast<HDC>(m.WParam));
      m.Result = 0;
      return;
    default:
      break;
  }
  TacMainWnd::WndProc(m);
}

// Draws through the whole window DC, not only the client, because the cache includes the frame.
void TacGroupBoxWnd::Paint(HDC given) {
  ReadGeometry();
  PAINTSTRUCT ps{};
  const bool painting = given == nullptr && !DialogMode;
  if (painting) BeginPaint(Wnd, &ps);
  SkinLink->UpdatePending = SkinLink->IsUpdating();
  if (!SkinLink->UpdatePending && !AnimationBlocksPaint()) {
    HDC dc = given ? given : GetWindowDC(Wnd);
    PrepareCache();
    const int saved = SaveDC(dc);
    if (DialogMode) {
      // Only frame and caption: the client area belongs to the dialog.
      TsSkinManager* manager = SkinLink->GetSkinManager();
      // In dialog mode, the area inside the border mask's margins and below the caption is
      // excluded from the copy.
      const int mask = SkinLink->BorderMaskIndex;
      if (manager && manager->IsMaskIndexValid(mask))
        ExcludeClipRect(dc, manager->MaskMarginLeft(mask), CaptionHeight(), WindowWidth - manager->MaskMarginRight(mask),
                        WindowHeight - manager->MaskMarginBottom(mask));
    }
    // The cache is copied except where child windows lie, then windowless children are painted on
    // top. Finally the child windows are told to repaint over the fresh background.
    CopyCacheExceptChildWnds(Wnd, SkinLink, {0, 0, WindowWidth, WindowHeight}, {0, 0, WindowWidth, WindowHeight}, dc,
                             false, 0, 0);
    if (auto* owner = dynamic_cast<vcl::TWinControl*>(OwnerControl())) PaintGraphicControlsToDC(dc, owner, {0, 0});
    RestoreDC(dc, saved);
    if (!given) ReleaseDC(Wnd, dc);
    SendRepaintToChildWindows(Wnd);
  }
  if (painting) EndPaint(Wnd, &ps);
}

void TacGroupBoxWnd::PrepareCache() {
  SizeCacheToWindow(SkinLink, Wnd);
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  vcl::TCanvas* canvas = cache->Canvas();
  SelectWindowFont(canvas, Wnd, OwnerControl());
  const RECT caption = CaptionBox(canvas->Handle());
  // The frame starts half the caption height down, so its top line runs through the caption's
  // middle; for example, a 15-high caption gives 7.
  const int half = caption.bottom / 2;

  // What lies behind the strip above the frame and behind the caption: the parent's image or colour.
  TsBackgroundRequest request;
  HWND parent = GetParent(Wnd);
  if (parent) RequestWndBackground(request, parent, false);
  // Areas outside the frame show the parent's image at the matching offset, or a colour. That
  // colour is the request's own when it is a colour, otherwise the parent window's background
  // colour.
  auto fillFromParent = [&](const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (request.Kind == bkBitmap && request.Bitmap)
      BitBlt(canvas->Handle(), r.left, r.top, r.right - r.left, r.bottom - r.top, request.Bitmap->Canvas()->Handle(),
             request.OffsetX + PosInParent.x + r.left, request.OffsetY + PosInParent.y + r.top, SRCCOPY);
    else
      PaintSolidRect(canvas->Handle(), {r.left, r.top, r.right, r.bottom},
                     request.Kind == bkColor ? request.Color : GetWindowBgColor(parent));
  };
  fillFromParent(RECT{0, 0, WindowWidth, half});
  TsBackgroundInfo info;
  BgRequestToBgInfo(request, info);
  // The skin section is painted from half downward, with its background origin shifted down by the
  // same half.
  PaintSkinDataItem(SkinLink, info, true, false, cache, {PosInParent.x, PosInParent.y + half},
                    {0, half, WindowWidth, WindowHeight}, 0);
  if (!CachedText.empty()) {
    // The caption area is first refilled with the parent background, so the frame line does not
    // run through the text.
    fillFromParent(caption);
    canvas->Brush()->SetStyle(vcl::bsClear);
    WriteSkinDataText(canvas, CachedText, IsWindowEnabled(Wnd) != FALSE, false, SkinLink,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE, {caption.left, caption.top, caption.right, caption.bottom});
  }
  SkinLink->CacheStale = false;
}

}  // namespace skin
