/*
 * Skins the platform's passive windows by painting them from the skin instead of letting them draw
 * themselves. A static is painted in two steps: the skin background goes into the shared cache
 * bitmap, then the virtual PaintText draws over it. The icon adapter overrides PaintText to draw
 * the static's image, and the link adapter overrides it to draw the text without its tags. The
 * cache is then copied onto the window. Transparent panels copy their cache around their children
 * when asked to erase, and size grips draw the skin's grip glyph over their parent's background.
 * Each WndProc hands messages to its base when the skin is inactive or the adapter is detached.
 */
#include "skin/forms/adapters/static_adapters.h"

#include <algorithm>
#include <string_view>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/skin_painting.h"
#include "skin/forms/adapters/button_adapters.h"
#include "skin/engine/window_messages.h"
#include "vcl/graphics/desktop_fonts.h"

namespace skin {

// ---- Static texts ------------------------------------------------------------------------------

TacStaticWnd::TacStaticWnd(HWND wnd, const std::string& section, TsSkinManager* manager, TsCommonData* skinLink)
    : TacMainWnd(wnd, section, manager, skinLink) {}

// Routes paint messages. A WM_PAINT that carries a DC in WParam is drawn into that DC. Without
// one, the pending paint is emptied and the window's own DC is used. Any other message, in
// practice WM_ERASEBKGND, paints only when the window is visible and returns 1 to report the
// background as erased.
void TacStaticWnd::HandlePaintMessage(vcl::TMessage& m) {
  if (m.Msg == WM_PAINT) {
    if (m.WParam) {
      Paint(reinterpret_cast<HDC>(m.WParam));
    } else {
      EmptyPaintCycle(Wnd);
      Paint(nullptr);
    }
    m.Result = 0;
    return;
  }
  if (IsWindowVisible(Wnd)) Paint(reinterpret_cast<HDC>(m.WParam));
  m.Result = 1;
}

void TacStaticWnd::WndProc(vcl::TMessage& m) {
  const LONG style = GetWindowLongA(Wnd, GWL_STYLE), exStyle = GetWindowLongA(Wnd, GWL_EXSTYLE);
  // Statics that take the focus or have an edge keep their own look.
  if (!SkinActive() || Detached || (style & WS_TABSTOP) || (exStyle & WS_EX_STATICEDGE)) {
    TacMainWnd::WndProc(m);
    return;
  }
  switch (m.Msg) {
    case WM_MOVE:
    case WM_ENABLE:
      // A move changes which part of the parent lies behind the static, and enabling changes how
      // the text is written, so the window is redrawn at once after the default handling.
      SkinLink->CacheStale = true;
      PassOn(m);
      RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      return;
    case WM_SETTEXT:
      PassOn(m);
      // Read only after the default handler has stored the new text; PaintText draws from
      // CachedText, not from the window.
      CachedText = GetWindowTextWide(Wnd);
      SkinLink->CacheStale = true;
      RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      return;
    case WM_PAINT:
    case WM_ERASEBKGND:
      HandlePaintMessage(m);
      return;
    case WM_PRINT:
      // Paints into the given DC whatever parts the LParam flags name.
      Paint(reinterpret_cast<HDC>(m.WParam));
      m.Result = 0;
      return;
    case WM_NCPAINT:
      // A border the static was given is the platform's to draw; without one there is nothing.
      if (style & WS_BORDER) PassOn(m);
      else m.Result = 0;
      return;
    default:
      break;
  }
  TacMainWnd::WndProc(m);
}

// Builds the cache afresh on every call and copies it whole to the DC at 0,0. A given DC is only
// saved and restored; a DC taken here is released.
void TacStaticWnd::Paint(HDC given) {
  ReadGeometry();
  HDC dc = given ? given : GetDC(Wnd);
  if (!dc) return;
  const int saved = SaveDC(dc);
  // Forcing the cache stale makes each paint rebuild it instead of reusing an earlier picture.
  SkinLink->CacheStale = true;
  SizeCacheToWindow(SkinLink, Wnd);
  PaintWndCache(SkinLink, Wnd, false);
  PaintText();
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  BitBlt(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
  RestoreDC(dc, saved);
  if (!given) ReleaseDC(Wnd, dc);
}

void TacStaticWnd::PaintText() {
  // With no text only the skin background is shown.
  if (CachedText.empty()) return;
  vcl::TCanvas* canvas = SkinLink->CacheBitmap->Canvas();
  SelectWindowFont(canvas, Wnd, OwnerControl());
  canvas->Brush()->SetStyle(vcl::bsClear);
  const LONG style = GetWindowLongA(Wnd, GWL_STYLE), exStyle = GetWindowLongA(Wnd, GWL_EXSTYLE);
  // The text wraps at words and is not clipped. WS_EX_RIGHT or the SS_RIGHT type aligns it right,
  // SS_CENTER centres it, and every other type leaves it left. For example, SS_CENTER|SS_NOPREFIX
  // masks to SS_CENTER and gets DT_CENTER.
  uint32_t flags = DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP;
  if ((exStyle & WS_EX_RIGHT) || (style & SS_TYPEMASK) == SS_RIGHT) flags |= DT_RIGHT;
  else if ((style & SS_TYPEMASK) == SS_CENTER) flags |= DT_CENTER;
  // WindowWidth and WindowHeight come from the ReadGeometry call in Paint, so PaintText relies on
  // being called from there.
  WriteSkinDataText(canvas, CachedText, IsWindowEnabled(Wnd) != FALSE, false, SkinLink, flags,
                    {0, 0, WindowWidth, WindowHeight});
}

// ---- Static icons and pictures -----------------------------------------------------------------

TacIconWnd::TacIconWnd(HWND wnd, const std::string& section, TsSkinManager* manager, TsCommonData* skinLink)
    : TacStaticWnd(wnd, section, manager, skinLink) {
  // Every static type other than SS_ICON takes the bitmap path. The style is read only here, so a
  // later change of type is not followed.
  IsBitmap = (GetWindowLongA(wnd, GWL_STYLE) & SS_TYPEMASK) != SS_ICON;
}

// Draws the image at the top left of the cache at its own size; with no image, only the background
// remains.
void TacIconWnd::PaintText() {
  HDC dc = SkinLink->CacheBitmap->Canvas()->Handle();
  if (!IsBitmap) {
    if (HICON icon = reinterpret_cast<HICON>(SendMessageA(Wnd, STM_GETICON, 0, 0)))
      DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    return;
  }
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessageA(Wnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP info{};
  // GetObjectA returns the number of bytes it filled; any other count than a BITMAP's means the
  // handle is not a bitmap.
  if (!bitmap || GetObjectA(bitmap, sizeof info, &info) != sizeof info) return;
  // The static owns its bitmap: it is only selected for the copy, never freed here.
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  // The old object is put back before the DC is deleted, so the bitmap is left unselected for the
  // static to keep using.
  SelectObject(source, old);
  DeleteDC(source);
}

// ---- Link windows ------------------------------------------------------------------------------

void TacLinkWnd::WndProc(vcl::TMessage& m) {
  // Only the static edge sends a link to the static's handling; unlike statics, tab-stop links are
  // still painted here.
  if (!SkinActive() || Detached || (GetWindowLongA(Wnd, GWL_EXSTYLE) & WS_EX_STATICEDGE)) {
    TacStaticWnd::WndProc(m);
    return;
  }
  switch (m.Msg) {
    case WM_PAINT:
    case WM_ERASEBKGND:
      HandlePaintMessage(m);
      return;
    // No frame is drawn for links, with or without WS_BORDER.
    case WM_NCPAINT:
      m.Result = 0;
      return;
    default:
      break;
  }
  TacStaticWnd::WndProc(m);
}

void TacLinkWnd::PaintText() {
  // Tags are removed from a copy, and only the exact forms listed; tags with attributes stay. For
  // example, u"See <a>help</a>." becomes u"See help.". Each removal searches again from the start.
  std::u16string text = CachedText;
  for (const std::u16string_view tag : {u"<A>", u"</A>", u"<a>", u"</a>"}) {
    for (size_t at = text.find(tag); at != std::u16string::npos; at = text.find(tag)) text.erase(at, tag.size());
  }
  // Text made only of tags draws nothing.
  if (text.empty()) return;
  vcl::TCanvas* canvas = SkinLink->CacheBitmap->Canvas();
  NONCLIENTMETRICSA metrics;
  // If the metrics can't be read, the window's font is used without an underline.
  if (vcl::DesktopNonClientMetrics(metrics)) {
    metrics.lfMessageFont.lfUnderline = TRUE;
    // The canvas owns the font from here on.
    canvas->Font()->SetHandle(CreateFontIndirectA(&metrics.lfMessageFont));
  } else {
    SelectWindowFont(canvas, Wnd, OwnerControl());
  }
  canvas->Brush()->SetStyle(vcl::bsClear);
  WriteSkinDataText(canvas, text, IsWindowEnabled(Wnd) != FALSE, false, SkinLink,
                    DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP, {0, 0, WindowWidth + 4, WindowHeight});
}

// ---- Nested dialogs and panes ------------------------------------------------------------------

void TacTransPanelWnd::WndProc(vcl::TMessage& m) {
  // Only erase and frame paints are taken over; WM_PAINT itself goes to the base.
  if (SkinActive() && !Detached) {
    if (m.Msg == WM_ERASEBKGND) {
      PaintWindow();
      m.Result = 1;
      return;
    }
    if (m.Msg == WM_NCPAINT) {
      m.Result = 0;
      return;
    }
  }
  TacMainWnd::WndProc(m);
}

// The BeginPaint and EndPaint pair only validates the update region. Drawing goes through the
// window DC, so the whole window, frame included, gets the cache except where child windows lie.
void TacTransPanelWnd::PaintWindow() {
  ReadGeometry();
  PAINTSTRUCT ps{};
  BeginPaint(Wnd, &ps);
  SkinLink->CacheStale = true;
  // Asks the window's own procedure to repaint the cache before it is copied.
  SendMessageA(Wnd, SM_ALPHACMD, MAKEWPARAM(0, cmdPaintToCache), 0);
  if (HDC dc = GetWindowDC(Wnd)) {
    CopyCacheExceptChildWnds(Wnd, SkinLink, {0, 0, WindowWidth, WindowHeight}, {0, 0, WindowWidth, WindowHeight}, dc,
                             false, 0, 0);
    ReleaseDC(Wnd, dc);
  }
  EndPaint(Wnd, &ps);
}

// ---- Size grips --------------------------------------------------------------------------------

void TacSizerWnd::WndProc(vcl::TMessage& m) {
  if (!SkinActive() || Detached) {
    TacMainWnd::WndProc(m);
    return;
  }
  switch (m.Msg) {
    case WM_PAINT:
      // A paint into a given DC has no update region to validate.
      if (!m.WParam) EmptyPaintCycle(Wnd);
      // A null DC makes Paint draw onto the window DC.
      Paint(reinterpret_cast<HDC>(m.WParam));
      m.Result = 0;
      return;
    case WM_PRINT:
      // The grip's whole look, whatever parts the caller asks for (a dialog's composition asks
      // for none).
      Paint(reinterpret_cast<HDC>(m.WParam));
      m.Result = 0;
      return;
    // The grip's whole look comes from Paint, so erasing and frame painting draw nothing.
    case WM_ERASEBKGND:
    case WM_NCPAINT:
      m.Result = 1;
      return;
    default:
      break;
  }
  TacMainWnd::WndProc(m);
  // After the default hit test, the grip always answers as the bottom-right sizing corner. Over an
  // enabled grip, the manager's hot window is cleared.
  if (m.Msg == WM_NCHITTEST && !Detached) {
    if (Manager && IsWindowEnabled(Wnd)) Manager->SetHotWindow(nullptr);
    m.Result = HTBOTTOMRIGHT;
  }
}

void TacSizerWnd::Paint(HDC target) {
  ReadGeometry();
  // An empty window or a missing manager draws nothing.
  if (!Manager || WindowWidth <= 0 || WindowHeight <= 0) return;
  const int grip = Manager->FindMaskIndex(Manager->CommonIndexes.GlobalInfoIndex, "GLOBALINFO", "GRIPIMAGE");
  // A skin without a grip mask leaves the window unpainted.
  if (!Manager->IsMaskIndexValid(grip)) return;
  auto image = CreateBmp24(WindowWidth, WindowHeight);
  TsBackgroundRequest request;
  request.DrawIntoDC = true;
  request.DC = image->Canvas()->Handle();
  // The request starts at the grip's place in its parent. The parent's answer sets Kind and may
  // change the offsets, bitmap and colour used below.
  request.OffsetX = PosInParent.x;
  request.OffsetY = PosInParent.y;
  request.Rect = {0, 0, WindowWidth, WindowHeight};
  if (HWND parent = GetParent(Wnd)) RequestWndBackground(request, parent, true);
  // A bitmap answer is copied from its answered offset plus the grip's position. A colour answer
  // fills the image. Any other kind leaves the new image as it was created.
  if (request.Kind == bkBitmap && request.Bitmap)
    BitBlt(image->Canvas()->Handle(), 0, 0, WindowWidth, WindowHeight, request.Bitmap->Canvas()->Handle(),
           request.OffsetX + PosInParent.x, request.OffsetY + PosInParent.y, SRCCOPY);
  else if (request.Kind == bkColor)
    PaintSolidRect(image->Canvas()->Handle(), {0, 0, WindowWidth, WindowHeight}, request.Color);
  int32_t fw = 0, fh = 0;
  Manager->MaskFrameSize(grip, fw, fh);
  // The glyph's frame is aligned to the bottom right, clamped at 0. A 16x16 grip with a 12x12
  // frame puts it at (4,4); a 10x10 grip puts it at (0,0), where it overflows.
  PaintMaskGlyph(image.get(), {std::max(WindowWidth - fw, 0), std::max(WindowHeight - fh, 0)}, 0, EmptyBackgroundInfo,
                 Manager->Masks[size_t(grip)], kGlyphNormal);
  // A window DC is taken, and released, only when no target is given.
  HDC own = target ? nullptr : GetWindowDC(Wnd);
  if (HDC dc = target ? target : own)
    BitBlt(dc, 0, 0, WindowWidth, WindowHeight, image->Canvas()->Handle(), 0, 0, SRCCOPY);
  if (own) ReleaseDC(Wnd, own);
}

}  // namespace skin
