/*
 * Skins the platform's tool bars by composing the bar and its buttons from the skin instead of
 * letting the control paint. PrepareCache renders the bar's background into the shared cache and
 * records the client box and frame width. ComposeBar copies that cache, paints each button over
 * the copy through PaintButton, and copies the client part to the DC. Screen paints are skipped
 * while the parent reports stale or the link is updating; Updating records this in UpdatePending.
 * A later cmdRepaint then ends the updating and redraws the bar, its children and its frame. The
 * border is copied from the cache only for bars with WS_EX_CLIENTEDGE.
 */
#include "skin/forms/adapters/tool_bar_adapter.h"

#include <algorithm>
#include <vector>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/component_state.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/skin_painting.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/button_adapters.h"

namespace skin {

namespace {


}  // namespace

void TacToolBarWnd::WndProc(vcl::TMessage& m) {
  if (!SkinActive() || Detached) {
    TacMainWnd::WndProc(m);
    return;
  }
  switch (m.Msg) {
    // Marked stale before the default handling; afterwards the frame is repainted at once at the
    // new size.
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
      SkinLink->CacheStale = true;
      TacMainWnd::WndProc(m);
      if (!Detached) SendMessageA(Wnd, WM_NCPAINT, 0, 0);
      return;
    case WM_PAINT:
      // An invisible bar's paint goes to the base.
      if (!IsWindowVisible(Wnd)) break;
      {
        PAINTSTRUCT ps{};
        HDC given = reinterpret_cast<HDC>(m.WParam);
        // BeginPaint is called only for the window's own paints, to validate the update region;
        // drawing goes through GetDC, not ps.hdc.
        if (!given) BeginPaint(Wnd, &ps);
        HDC dc = given ? given : GetDC(Wnd);
        PaintToDC(dc);
        if (!given) {
          ReleaseDC(Wnd, dc);
          EndPaint(Wnd, &ps);
        }
      }
      m.Result = 0;
      return;
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_NCPAINT:
      PaintNonClient();
      m.Result = 0;
      return;
    case WM_PRINT:
      // A print is answered whatever the screen's paints wait for: the dialog show animation
      // composes its frames before the dialog is shown, while its parent's picture is stale.
      if (m.WParam) ComposeBar(reinterpret_cast<HDC>(m.WParam));
      m.Result = 0;
      return;
    default:
      // Acts only when a paint was skipped while updating; otherwise the command goes to the base.
      if (m.Msg == SM_ALPHACMD && m.WParamHi() == cmdRepaint && SkinLink->UpdatePending) {
        SkinLink->SetUpdating(false);
        RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        return;
      }
      break;
  }
  TacMainWnd::WndProc(m);
  // Moving the mouse over an enabled bar, outside design time, makes it the hot window.
  if (m.Msg == WM_MOUSEMOVE && !Detached && DefaultManager && !IsDesigning(DefaultManager) && IsWindowEnabled(Wnd))
    DefaultManager->SetHotWindow(Wnd);
}

// True when the parent answers cmdGetStale with 1 or the link is updating. Each paint attempt
// overwrites UpdatePending, so it tells whether the latest paint was skipped.
bool TacToolBarWnd::Updating() {
  HWND parent = GetParent(Wnd);
  const bool updating = (parent && SendMessageA(parent, SM_ALPHACMD, MAKEWPARAM(0, cmdGetStale), 0) == 1) ||
                        SkinLink->IsUpdating();
  SkinLink->UpdatePending = updating;
  return updating;
}

void TacToolBarWnd::PrepareCache() {
  ReadGeometry();
  SizeCacheToWindow(SkinLink, Wnd);
  // The cache is resized every time but repainted only when stale; ClientBox and FrameWidth are
  // recomputed only then, so they keep the values of the last rebuild.
  if (!SkinLink->CacheStale) return;
  GetClientRect(Wnd, &ClientBox);
  PaintWndCache(SkinLink, Wnd, false);
  PaintAdapterCorners(SkinLink, 0, this);
  // Half the height lost to the frame, assuming equal top and bottom edges. For example, a height
  // of 30 and a client height of 26 give 2.
  FrameWidth = std::max<int32_t>((WindowHeight - (ClientBox.bottom - ClientBox.top)) / 2, 0);
}

void TacToolBarWnd::PaintNonClient() {
  // Nothing is drawn for bars without a client edge or while updating.
  if (!(GetWindowLongA(Wnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) || Updating()) return;
  PrepareCache();
  // The side width, worked out in the same way: 104 wide with a 100-wide client gives 2; 0 or less
  // copies nothing.
  const int strip = (WindowWidth - (ClientBox.right - ClientBox.left)) / 2;
  if (strip <= 0) return;
  CopyBorderFromCache(nullptr, WindowWidth, WindowHeight, strip);
}

int TacToolBarWnd::ButtonState(const TBBUTTON& button, const RECT& rect) const {
  // Disabled wins over pressed, and pressed wins over the cursor. The hot test compares the cursor
  // in client coordinates with the item rectangle, which is also in client coordinates.
  if (!(button.fsState & TBSTATE_ENABLED)) return 0;
  if (button.fsState & TBSTATE_PRESSED) return 2;
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(Wnd, &cursor);
  return PtInRect(&rect, cursor) ? 1 : 0;
}

void TacToolBarWnd::PaintToDC(HDC dc) {
  // WM_PRINT calls ComposeBar directly, bypassing these checks.
  if (!dc || Updating()) return;
  ComposeBar(dc);
}

void TacToolBarWnd::ComposeBar(HDC dc) {
  PrepareCache();
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  // Buttons are painted on a copy, so the cache stays the plain background that each button reads
  // from.
  auto image = CreateBmp24(cache->Width(), cache->Height());
  BitBlt(image->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
  const int count = int(SendMessageA(Wnd, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) PaintButton(image.get(), i);
  // Only the client-sized part, starting FrameWidth inside the image, is copied to the DC's
  // origin.
  BitBlt(dc, 0, 0, ClientBox.right - ClientBox.left, ClientBox.bottom - ClientBox.top, image->Canvas()->Handle(),
         FrameWidth, FrameWidth, SRCCOPY);
}

void TacToolBarWnd::PaintButton(vcl::TBitmap* target, int index) {
  TsSkinManager* manager = SkinLink->GetSkinManager();
  TBBUTTON button{};
  RECT r{};
  // A failed query or a hidden button leaves its place as the bar's background.
  if (!manager || !SendMessageA(Wnd, TB_GETBUTTON, WPARAM(index), LPARAM(&button)) ||
      !SendMessageA(Wnd, TB_GETITEMRECT, WPARAM(index), LPARAM(&r)) || (button.fsState & TBSTATE_HIDDEN))
    return;
  // The unshifted rectangle is kept for the cursor test; r moves into the cache's window
  // coordinates.
  const RECT client = r;
  OffsetRect(&r, FrameWidth, FrameWidth);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  auto part = CreateBmp24(w, h);
  // The background is read from the cache, not the composed image, so neighbouring buttons never
  // show through.
  BitBlt(part->Canvas()->Handle(), 0, 0, w, h, SkinLink->CacheBitmap->Canvas()->Handle(), r.left, r.top, SRCCOPY);
  TsBackgroundInfo behind;
  FillBmpBgInfo(SkinLink->CacheBitmap.get(), 0, 0, behind);

  if (button.fsStyle & BTNS_SEP) {
    const int divider = manager->FindSectionIndex("DIVIDER");
    if (!manager->IsSectionIndexValid(divider) ||
        !manager->IsMaskIndexValid(manager->FindMaskIndex(divider, "DIVIDER", "BORDERSMASK")))
      return;
    // The divider is a 4-pixel strip at the centre, from 2 pixels below the top to 2 above the
    // bottom. For example, w 8 gives x 3 and the strip 3..7. Without the section or its mask, the
    // separator keeps the bar's background.
    const int x = w / 2 - 1;
    PaintSectionItem(divider, "DIVIDER", behind, -1, -1, manager, part.get(), {r.left + x, r.top + 2},
                     {x, 2, x + 4, h - 2}, 0, true);
  } else {
    const int state = ButtonState(button, client);
    // A pressed button's image and text move 1 pixel right and down.
    const int p = state == 2 ? 1 : 0;
    const int section = manager->FindSectionIndex("TOOLBUTTON");
    PaintSectionItem(section, "TOOLBUTTON", behind, manager->FindTextureMaskIndex(section, "TOOLBUTTON", "HOTPATTERN"),
                     manager->FindTextureMaskIndex(section, "TOOLBUTTON", "PATTERN"), manager, part.get(),
                     {r.left, r.top}, {0, 0, w, h}, state, true);
    // The image: only a real index of the bar's own list, which is drawn and left unchanged.
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(Wnd, TB_GETIMAGELIST, 0, 0));
    int imageW = 0, imageH = 0;
    int availableW = w;
    // The arrow sits 2 pixels from the right edge, centred vertically, and the image centres in
    // the width left. For example, w 36 and fw 8 give the glyph at x 26 and availableW 26, which
    // puts a 16-pixel image at x 5.
    if (button.fsStyle & BTNS_DROPDOWN) {
      const int glyph = manager->FindMaskIndex(manager->FindSectionIndex("SCROLLBTNBOTTOM"), "SCROLLBTNBOTTOM", "GLYPHMASK");
      if (manager->IsMaskIndexValid(glyph)) {
        int32_t fw = 0, fh = 0;
        manager->MaskFrameSize(glyph, fw, fh);
        PaintMaskGlyph(part.get(), {w - fw - 2, (h - fh) / 2}, state, EmptyBackgroundInfo,
                       manager->Masks[size_t(glyph)], kGlyphNormal);
        availableW = w - fw - 2;
      }
    }
    // imageH stays 0 when there is no list, the index is out of range, or the size query fails;
    // the text then starts at 2.
    if (images && button.iBitmap >= 0 && button.iBitmap < ImageList_GetImageCount(images) &&
        ImageList_GetIconSize(images, &imageW, &imageH)) {
      ImageList_Draw(images, button.iBitmap, part->Canvas()->Handle(), (availableW - imageW) / 2 + p, 4 + p,
                     ILD_TRANSPARENT);
    }
    char text[256] = {};
    // Texts that fail, are empty, or don't fit the 256-byte buffer are not drawn.
    const LRESULT length = SendMessageA(Wnd, TB_GETBUTTONTEXTA, WPARAM(button.idCommand), LPARAM(text));
    if (length > 0 && length < LRESULT(sizeof text)) {
      vcl::TCanvas* canvas = part->Canvas();
      SelectWindowFont(canvas, Wnd, OwnerControl());
      canvas->Brush()->SetStyle(vcl::bsClear);
      const vcl::TRect textRect{2 + p, (imageH > 0 ? imageH + 2 : 2) + p, w - 2 + p, h - 2 + p};
      const TsGeneralData* own = manager->IsSectionIndexValid(SkinLink->SectionIndex)
                                     ? &manager->Sections[size_t(SkinLink->SectionIndex)]
                                     : nullptr;
      // Hot and pressed buttons use the TOOLBUTTON section's text look unless the bar's own
      // section gives its own font; normal buttons always use the bar's section.
      const bool buttonColours = state != 0 && !(own && own->GiveOwnFont);
      WriteSectionText(canvas, text, (button.fsState & TBSTATE_ENABLED) != 0, manager, state != 0,
                       buttonColours ? section : SkinLink->SectionIndex,
                       DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS, textRect);
    }
    // A disabled button is blended at 0.4 with the plain background behind it.
    if (!(button.fsState & TBSTATE_ENABLED)) {
      auto plain = CreateBmp24(w, h);
      BitBlt(plain->Canvas()->Handle(), 0, 0, w, h, SkinLink->CacheBitmap->Canvas()->Handle(), r.left, r.top, SRCCOPY);
      BlendBmpByFactor(part.get(), 0, 0, -1, 0.4, {0, 0, w - 1, h - 1}, plain.get());
    }
  }
  // The composed button goes back to the same place in the image.
  BitBlt(target->Canvas()->Handle(), r.left, r.top, w, h, part->Canvas()->Handle(), 0, 0, SRCCOPY);
}

}  // namespace skin
