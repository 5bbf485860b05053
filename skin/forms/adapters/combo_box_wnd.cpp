/*
 * Skins platform combo boxes and their lists by taking over their window procedures.
 * TacComboBoxWnd paints the box from a cached skin bitmap, lays the platform's field inside the
 * skin's frame, and draws the skin's button and glyph over it. On the first WM_CTLCOLORLISTBOX it
 * attaches a TacComboListWnd to the list window. That adapter paints the list's frame and scroll
 * bars from its own cache, filled with the list colours. The box passes the skin's set and refresh
 * commands on to the list, and frees the list's adapter when its own skin is removed or the box's
 * adapter is destroyed.
 */
#include "skin/forms/adapters/combo_box_wnd.h"

#include <algorithm>
#include <vector>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/skin_utils.h"
#include "skin/forms/adapters/button_adapters.h"
#include "vcl/controls/messages.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

namespace {

// The list box messages that bracket the list's own mouse tracking.
constexpr UINT kListTrackStart = 0x1AE, kListTrackEnd = 0x1AF;
// Compared with ComboStyle(), whose low bits follow the platform's CBS_SIMPLE (1) and
// CBS_DROPDOWNLIST (3) styles.
constexpr int kComboSimple = 1;
constexpr int kComboDropDownList = 3;

}  // namespace

// Gives an empty string for a negative index, for a failed length query and for a failed fetch.
// The buffer has one byte more than the reported length for the terminator, and the result is cut
// to the smaller of the two lengths in case the text changed between the two messages.
std::string ComboItemText(HWND combo, int index) {
  if (index < 0) return std::string();
  const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
  if (length == CB_ERR || length < 0) return std::string();
  std::vector<char> text(size_t(length) + 1, '\0');
  const LRESULT got = SendMessageA(combo, CB_GETLBTEXT, WPARAM(index), LPARAM(text.data()));
  if (got == CB_ERR || got < 0) return std::string();
  return std::string(text.data(), size_t(std::min<LRESULT>(got, length)));
}

// ---- TacComboListWnd ---------------------------------------------------------------------------

TacComboListWnd::TacComboListWnd(HWND wnd, bool simpleStyle, const std::string& section, TsSkinManager* manager)
    : TacEditWnd(wnd, section, manager, nullptr), SimpleStyle(simpleStyle) {
  ReadGeometry();
}

TacComboListWnd* TacComboListWnd::CreateForCombo(HWND list, bool simpleStyle, bool frameRefresh,
                                                 const std::string& section, TsSkinManager* manager) {
  // The first argument is true for every drop-down list, and for a simple box's list only when
  // frameRefresh is set.
  return MakeAdapter<TacComboListWnd>(frameRefresh || !simpleStyle, list, simpleStyle, section, manager);
}

// A simple list is drawn by the cache command. Any other list gets a cache sized to its window,
// filled with the list background colour and outlined with a one-pixel line of the frame colour,
// so the strips copied from it at WM_NCPAINT carry those colours.
void TacComboListWnd::PrepareListCache() {
  ReadGeometry();
  if (SimpleStyle) {
    SendMessageA(Wnd, SM_ALPHACMD, MAKEWPARAM(0, cmdPaintToCache), 0);
    return;
  }
  SkinLink->ResolveSkinIndexes();
  ApplySkinParams();
  SizeCacheToWindow(SkinLink, Wnd);
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  if (!cache) return;
  HDC dc = cache->Canvas()->Handle();
  HBRUSH brush = CreateSolidBrush(vcl::ColorToRGB(ListBgColor));
  HPEN pen = CreatePen(PS_SOLID, 1, vcl::ColorToRGB(ListFrameColor));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  Rectangle(dc, 0, 0, cache->Width(), cache->Height());
  // The old brush and pen go back into the DC before the new ones are deleted, because a GDI
  // object still selected into a DC must not be deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
  SkinLink->CacheStale = false;
}

namespace {

// A simple combo box keeps its list to whole items: the strip of the combo box below the list
// gets its parent's background, as though the combo box were not there. `dc` holds the combo
// box's picture with 0,0 at the window's top left.
void PaintParentBelowList(HWND combo, HDC dc) {
  HWND parent = combo ? GetParent(combo) : nullptr;
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  if (!parent || !dc || !GetComboBoxInfo(combo, &info) || !info.hwndList) return;
  RECT list{}, box{};
  // Nothing is painted when the list reaches the box's bottom edge, because then there is no strip
  // left to fill.
  if (!GetWindowRect(info.hwndList, &list) || !GetWindowRect(combo, &box) || list.bottom >= box.bottom) return;
  TsBackgroundRequest request;
  RequestWndBackground(request, parent, false);
  // A parent of one colour answers with the colour alone: the strip is filled with it.
  const bool image = request.Kind == bkBitmap && request.Bitmap;
  if (!image && request.Kind != bkColor) return;
  // The combo box's place in its parent's client area, where the answer's image lies at the offsets.
  POINT at{box.left, box.top};
  ScreenToClient(parent, &at);
  // Example: a box from screen y 100 to 200 with its list ending at 190 gives top 90 and height
  // 10, so window rows 90 to 99 are filled.
  const int top = list.bottom - box.top, width = box.right - box.left, height = box.bottom - list.bottom;
  if (image)
    BitBlt(dc, 0, top, width, height, request.Bitmap->Canvas()->Handle(), request.OffsetX + at.x,
           request.OffsetY + at.y + top, SRCCOPY);
  else
    PaintSolidRect(dc, vcl::TRect{0, top, width, top + height}, vcl::TColor(vcl::ColorToRGB(vcl::TColor(request.Color))));
}

}  // namespace

// The client rectangle is moved into window coordinates by the client origin's offset from the
// window's corner; with a two-pixel border, client 0,0 lands at 2,2. The list's original procedure
// then prints its items into the picture it is given.
void TacComboListWnd::PrintClientItems(HDC dc) {
  RECT client{}, window{};
  GetClientRect(Wnd, &client);
  GetWindowRect(Wnd, &window);
  POINT at{0, 0};
  ClientToScreen(Wnd, &at);
  OffsetRect(&client, at.x - window.left, at.y - window.top);
  PrintThroughClientPicture(dc, client, [this](HDC picture) {
    vcl::TMessage print(WM_PRINT, WPARAM(picture), PRF_CLIENT | PRF_ERASEBKGND);
    PassOn(print);
  });
}

void TacComboListWnd::WndProc(vcl::TMessage& m) {
  // A detached or unskinned list keeps the base behaviour for every message.
  if (Detached || !SkinLink || !SkinLink->IsSkinned(false)) {
    TacEditWnd::WndProc(m);
    return;
  }
  switch (m.Msg) {
    // Background erasing and scrolling go straight to the list's original procedure.
    case WM_ERASEBKGND:
    case WM_HSCROLL:
    case WM_VSCROLL:
      PassOn(m);
      return;
    case WM_NCCALCSIZE:
      NonClientCalcSize(m);
      return;
    case WM_NCPAINT: {
      // While notifying, non-client painting falls through to the base handler.
      if (Notifying) break;
      m.Result = 0;
      if (!IsWindowVisible(Wnd)) return;
      PrepareListCache();
      if (!DialogMode) PaintAdapterCorners(SkinLink, 0, this);
      HDC dc = GetWindowDC(Wnd);
      if (!dc) return;
      const int saved = SaveDC(dc);
      vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
      if (cache)
        CopyBorderStrips(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0,
                         std::min<int32_t>(std::max<int32_t>(EdgeLeft, 1), 2));
      PaintScrollBars(dc, -1);
      RestoreDC(dc, saved);
      ReleaseDC(Wnd, dc);
      if (SimpleStyle) {
        HWND combo = GetParent(Wnd);
        if (HDC comboDC = combo ? GetWindowDC(combo) : nullptr) {
          PaintParentBelowList(combo, comboDC);
          ReleaseDC(combo, comboDC);
        }
      }
      return;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
      // The click point is hit-tested first, and WParam is replaced with the hit code so that
      // Press knows which scroll bar was clicked.
      vcl::TMessage hit(WM_NCHITTEST, 0, m.LParam);
      HitTest(hit);
      m.WParam = WPARAM(hit.Result);
      if (hit.Result == HTHSCROLL || hit.Result == HTVSCROLL)
        Press(m);
      else
        m.Result = 0;  // other non-client clicks on the list do nothing
      return;
    }
    // While the list tracks the mouse itself, printing skips the skin frame. When tracking ends
    // the cache is marked stale, so the next paint rebuilds it.
    case kListTrackStart:
      ListTracking = true;
      break;
    case kListTrackEnd:
      ListTracking = false;
      SkinLink->CacheStale = true;
      break;
    case WM_PRINT:
    case WM_PRINTCLIENT: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      if (!dc || !IsWindowVisible(Wnd)) {
        PassOn(m);
        return;
      }
      PrepareListCache();
      if (m.Msg == WM_PRINT)
        PrintClientItems(dc);
      else
        PassOn(m);
      // The frame and scroll bars go over printed items only when the list has at least one item,
      // no scroll part is pressed and the list is not tracking. Here the strip width may reach 3.
      if (m.Msg == WM_PRINT && SendMessageA(Wnd, LB_GETCOUNT, 0, 0) >= 1 && ScrollTracking.PressedPart == -1 &&
          !ListTracking) {
        vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
        if (cache)
          CopyBorderStrips(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0,
                           std::min<int32_t>(std::max<int32_t>(EdgeLeft, 1), 3));
        PaintScrollBars(dc, -1);
      }
      return;
    }
    default:
      break;
  }
  TacEditWnd::WndProc(m);
  // After a move or resize, the scroll bar info is read again so that the skinned bars match the
  // new size.
  if (!Detached && m.Msg == WM_WINDOWPOSCHANGED) UpdateScrollInfo(true);
}

// ---- TacComboBoxWnd ----------------------------------------------------------------------------

TacComboBoxWnd::~TacComboBoxWnd() {
  // The list adapter goes first, then the cached list brush made by ListColours.
  FreeList();
  if (listBrush_) DeleteObject(listBrush_);
}

void TacComboBoxWnd::FreeList() {
  if (ListAdapter) {
    // Ownership is released before RemoveAdapter, and no window handle is passed if the list
    // window is already destroyed.
    TacMainWnd* list = ListAdapter.release();
    RemoveAdapter(list->Wnd && IsWindow(list->Wnd) ? list->Wnd : nullptr, true, true, list);
  }
  // Clearing ListWnd lets the next WM_CTLCOLORLISTBOX attach a new adapter.
  ListWnd = nullptr;
}

void TacComboBoxWnd::RestoreInitialState() {
  FreeList();
  TacEditWnd::RestoreInitialState();
  if (Wnd && IsWindow(Wnd)) InvalidateRect(Wnd, nullptr, TRUE);
}

// The rectangle is in window coordinates, inset two pixels from the edges. Only styles with bit 2
// set (drop-down and drop-down list) get a scroll-bar-wide button; a simple box gets zero width.
// Example: a window 120 wide with a 17-pixel scroll bar gives left 101 and right 118, or left 2
// with right-to-left reading.
void TacComboBoxWnd::GetButtonRect(RECT& rect) {
  RECT window{};
  GetWindowRect(Wnd, &window);
  const int w = window.right - window.left, h = window.bottom - window.top;
  const int button = (ComboStyle() & 2) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  const bool rightToLeft = (GetWindowLongA(Wnd, GWL_EXSTYLE) & WS_EX_RTLREADING) != 0;
  rect.left = rightToLeft ? 2 : w - button - 2;
  rect.top = 2;
  rect.right = rect.left + button;
  rect.bottom = h - 2;
}

// 2 while the list is dropped down, 1 when hot by the skin link or the default manager, otherwise
// 0.
int TacComboBoxWnd::ButtonState() const {
  if (SendMessageA(Wnd, CB_GETDROPPEDSTATE, 0, 0)) return 2;
  if ((SkinLink && SkinLink->InHotState()) || (DefaultManager && DefaultManager->HotWindow() == Wnd)) return 1;
  return 0;
}

// The button is composed in a copy of the whole cache, and only the button rectangle is copied to
// `dc`. Nothing is drawn without a DC, a non-empty cache and a manager.
void TacComboBoxWnd::PaintButton(HDC dc) {
  vcl::TBitmap* cache = SkinLink ? SkinLink->CacheBitmap.get() : nullptr;
  TsSkinManager* manager = SkinLink ? SkinLink->GetSkinManager() : nullptr;
  if (!dc || !cache || !manager || cache->Width() <= 0) return;
  RECT b{};
  GetButtonRect(b);
  const int bw = b.right - b.left, bh = b.bottom - b.top;
  if (bw <= 0 || bh <= 0) return;
  const int state = ButtonState();
  auto image = CreateBmpLike(cache);
  BitBlt(image->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
  const TacCommonIndexes& common = manager->CommonIndexes;
  if (manager->IsSectionIndexValid(common.ComboBtnSection)) {
    // The button over the box as it is: the copy is the background, the image the target.
    auto background = CreateBmpLike(cache);
    BitBlt(background->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    TsBackgroundInfo info{background.get(), 0, 0, 0, true};
    PaintSectionItem(common.ComboBtnSection, "COMBOBTN", info, common.ComboBtnHotPattern, common.ComboBtnPattern,
                     manager, image.get(), vcl::TPoint{b.left, b.top}, vcl::TRect{b.left, b.top, b.right, b.bottom},
                     state, true);
  }
  if (manager->IsMaskIndexValid(common.ComboGlyphMask)) {
    const TsMaskData& mask = manager->Masks[size_t(common.ComboGlyphMask)];
    auto background = CreateBmpLike(image.get());
    BitBlt(background->Canvas()->Handle(), 0, 0, image->Width(), image->Height(), image->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    TsBackgroundInfo info{background.get(), 0, 0, 0, true};
    // The glyph is centred across the button and down the cache's height. Example: a 17-wide
    // button and a 9-wide mask frame put it 4 pixels in from b.left.
    const int x = b.left + (bw - MaskFrameWidth(mask)) / 2;
    const int y = (cache->Height() - MaskFrameHeight(mask)) / 2;
    PaintMaskGlyph(image.get(), vcl::TPoint{x, y}, state, info, mask, kGlyphNormal);
  }
  BitBlt(dc, b.left, b.top, bw, bh, image->Canvas()->Handle(), b.left, b.top, SRCCOPY);
}

// The box's client is printed with the viewport moved to the client origin in window coordinates,
// so the field lands where it sits in the window.
void TacComboBoxWnd::PrintField(vcl::TBitmap* image) {
  if (!image) return;
  HDC dc = image->Canvas()->Handle();
  RECT window{};
  GetWindowRect(Wnd, &window);
  POINT client{0, 0};
  ClientToScreen(Wnd, &client);
  int saved = SaveDC(dc);
  SetViewportOrgEx(dc, client.x - window.left, client.y - window.top, nullptr);
  vcl::TMessage print(WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT | PRF_ERASEBKGND);
  PassOn(print);
  RestoreDC(dc, saved);
  // A box with an edit field shows the edit's own window over its field.
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  if (!GetComboBoxInfo(Wnd, &info) || !info.hwndItem || info.hwndItem == Wnd || !IsWindowVisible(info.hwndItem))
    return;
  RECT item{};
  GetWindowRect(info.hwndItem, &item);
  saved = SaveDC(dc);
  // The edit window's print is placed at its offset in the box and clipped to its own size, so it
  // cannot spill over the frame.
  SetViewportOrgEx(dc, item.left - window.left, item.top - window.top, nullptr);
  IntersectClipRect(dc, 0, 0, item.right - item.left, item.bottom - item.top);
  SendMessageA(info.hwndItem, WM_PRINT, WPARAM(dc), PRF_CLIENT | PRF_ERASEBKGND);
  RestoreDC(dc, saved);
}

// A simple box's cache covers only the field: the window's width, and the field's item height plus
// 8 (an item height of 15 gives 23). The list below is painted by the list's own adapter.
void TacComboBoxWnd::PrepareSimpleCache() {
  if (!SkinLink) return;
  TsSkinManager* manager = SkinLink->GetSkinManager();
  if (!SkinLink->CacheBitmap) SkinLink->CacheBitmap = CreateBmp24(0, 0);
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  RECT window{};
  GetWindowRect(Wnd, &window);
  const int w = window.right - window.left;
  const int h = int(SendMessageA(Wnd, CB_GETITEMHEIGHT, WPARAM(-1), 0)) + 8;
  cache->SetSize(std::max(w, 0), std::max(h, 0));
  const int32_t border = manager && manager->SkinData() ? manager->SkinData()->BorderColor : SkinKeyColor;
  // In dialog mode with a real border colour the field is window-coloured inside a one-pixel
  // frame; otherwise the skin's item is painted over the parent's background at the box's position
  // in its parent.
  if (DialogMode && border != SkinKeyColor) {
    PaintSolidRect(cache->Canvas()->Handle(), {0, 0, w, h}, vcl::clWindow);
    PaintSolidFrame(cache->Canvas()->Handle(), {0, 0, w, h}, 1, 1, 1, 1, border);
  } else {
    TsBackgroundInfo info;
    GetWndParentBgInfo(Wnd, info);
    ReadGeometry();
    PaintSkinDataItem(SkinLink, info, true, false, cache, {PosInParent.x, PosInParent.y}, {0, 0, w, h},
                      SkinLink->InHotState() ? 1 : 0);
  }
  SkinLink->CacheStale = false;
}

// Returns 0 when there are no list colours to give, so the caller leaves the base handler's result
// in place.
LRESULT TacComboBoxWnd::ListColours(HDC dc) {
  if (!ListAdapter || DialogMode) return 0;
  // The list answers with its section index plus one, so an answer of 0 becomes -1 and counts as
  // no section.
  const LRESULT answer = SendMessageA(ListWnd, SM_ALPHACMD, MAKEWPARAM(0, cmdGetSectionIndex), 0) - 1;
  TsSkinManager* manager = SkinLink->GetSkinManager();
  if (answer < 0 || !manager || !manager->IsSectionIndexValid(int(answer))) return 0;
  const TsGeneralData& section = manager->Sections[size_t(answer)];
  // A negative font colour leaves the text colour as it was.
  if (section.FontColor[0] >= 0) SetTextColor(dc, vcl::ColorToRGB(section.FontColor[0]));
  SetBkColor(dc, vcl::ColorToRGB(section.Color));
  // One brush, made again only when the skin's colour changes.
  if (!listBrush_ || listBrushColour_ != section.Color) {
    if (listBrush_) DeleteObject(listBrush_);
    listBrush_ = CreateSolidBrush(vcl::ColorToRGB(section.Color));
    listBrushColour_ = section.Color;
  }
  return LRESULT(listBrush_);
}

void TacComboBoxWnd::WndProc(vcl::TMessage& m) {
  if (Detached || !SkinLink || !SkinLink->IsSkinned(false)) {
    TacEditWnd::WndProc(m);
    return;
  }
  if (m.Msg == SM_ALPHACMD) {
    const uint16_t command = m.WParamHi();
    // Skin commands count only when LParam names this box's own skin manager.
    const bool ours = m.LParam == LPARAM(SkinLink->GetSkinManager());
    if (command == cmdSkinRemoved && ours) FreeList();
    // The list is no child of the box: the skin's news reach it from here.
    if ((command == cmdSkinSet || command == cmdSkinRefresh) && ours && ListAdapter && IsWindow(ListWnd))
      SendMessageA(ListWnd, m.Msg, m.WParam, m.LParam);
    TacEditWnd::WndProc(m);
    // The button follows the hot state, so it is repainted when the mouse enters or leaves.
    if (!Detached && (command == cmdMouseEnter || command == cmdMouseLeave)) {
      if (HDC dc = GetWindowDC(Wnd)) {
        PaintButton(dc);
        ReleaseDC(Wnd, dc);
      }
    }
    return;
  }
  if (m.Msg == vcl::CN_COMMAND && HIWORD(m.WParam) == CBN_DROPDOWN) {
    sizingList_ = true;
    // The scope guard clears the flag however the base handler returns.
    vcl::TScopeExit sized([this] { sizingList_ = false; });
    TacEditWnd::WndProc(m);
    return;
  }
  switch (m.Msg) {
    case WM_NCPAINT:
      // Stretched for a moment to size its list, the box would paint its frame down over the
      // place the list is about to cover; the form never repaints what lies under the list,
      // so that frame would show when the list closes. The box paints at its own size next.
      if (sizingList_) {
        m.Result = 0;
        return;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_LBUTTONUP:
    case vcl::CM_MOUSEENTER:
    case vcl::CM_MOUSELEAVE:
      TacEditWnd::WndProc(m);
      if (Detached) return;
      if (m.Msg == vcl::CM_MOUSEENTER || m.Msg == vcl::CM_MOUSELEAVE) SkinLink->MouseOver = m.Msg == vcl::CM_MOUSEENTER;
      if (HDC dc = GetWindowDC(Wnd)) {
        PaintButton(dc);
        ReleaseDC(Wnd, dc);
      }
      return;
    case WM_PAINT: {
      // The original procedure paints first, and the skin's frame strips and button are then drawn
      // over its output.
      ApplyOnce();
      ReadGeometry();
      PassOn(m);
      if (Detached) return;
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      // A DC passed in WParam is painted into; otherwise the window DC is taken here and released
      // at the end.
      HDC own = dc ? nullptr : GetWindowDC(Wnd);
      HDC target = dc ? dc : own;
      if (target && !RecomputeUpdating() && !sizingList_) {
        if (ComboStyle() == kComboSimple) {
          PrepareSimpleCache();
        } else {
          // Marking the cache stale makes the cache command rebuild it rather than reuse the old
          // picture.
          SkinLink->CacheStale = true;
          SendMessageA(Wnd, SM_ALPHACMD, MAKEWPARAM(0, cmdPaintToCache), 0);
        }
        if (vcl::TBitmap* cache = SkinLink->CacheBitmap.get())
          CopyBorderStrips(target, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, 3);
        // The box erases nothing itself (see WM_ERASEBKGND): the strip below a simple box's
        // list is painted here, else it keeps whatever the display held.
        if (ComboStyle() == kComboSimple)
          PaintParentBelowList(Wnd, target);
        else
          PaintButton(target);
      }
      if (own) ReleaseDC(Wnd, own);
      return;
    }
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_DRAWITEM:
      PassOn(m);
      return;
    case WM_NCCALCSIZE:
      TacEditWnd::WndProc(m);
      // After the base handler's size calculation the box's edge is taken as three pixels.
      EdgeLeft = 3;
      return;
    case WM_CTLCOLORLISTBOX: {
      TacEditWnd::WndProc(m);
      if (Detached) return;
      // The list handle comes from the LParam of the first list colour request, and an adapter is
      // made only if the list has none yet.
      if (!ListWnd && m.LParam) {
        ListWnd = HWND(m.LParam);
        if (!ListAdapter && !GetWndAdapter(ListWnd)) {
          // A bare box (a dialog's) hands its dialog mode to the list's adapter.
          const bool bare = OwnerControl() == nullptr;
          // The global flag is saved and put back so that only this creation sees the box's dialog
          // mode. frameRefresh is passed as true when the box already holds items.
          const bool saved = CreatingDialogChildren;
          if (bare) CreatingDialogChildren = DialogMode;
          ListAdapter.reset(TacComboListWnd::CreateForCombo(ListWnd, ComboStyle() == kComboSimple,
                                                           SendMessageA(Wnd, CB_GETCOUNT, 0, 0) > 0, "EDIT",
                                                           SkinLink->GetSkinManager()));
          CreatingDialogChildren = saved;
        }
      }
      // Answered at every request, so that the list keeps its colours after its first paint.
      if (const LRESULT brush = ListColours(reinterpret_cast<HDC>(m.WParam))) m.Result = brush;
      return;
    }
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      ReadGeometry();
      // A print always rebuilds the cache, and clears any pending update first.
      SkinLink->UpdatePending = false;
      SkinLink->CacheStale = true;
      ApplyOnce();
      if (ComboStyle() == kComboSimple) {
        PrepareSimpleCache();
      } else {
        SkinLink->CacheStale = true;
        SendMessageA(Wnd, SM_ALPHACMD, MAKEWPARAM(0, cmdPaintToCache), 0);
      }
      vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
      if (dc && cache) {
        // Put together as the screen shows it: the platform's field inside the skin's frame,
        // and the button over both.
        PaintAdapterCorners(SkinLink, 0, this);
        auto image = CreateBmpLike(cache);
        HDC imageDC = image->Canvas()->Handle();
        BitBlt(imageDC, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
        PrintField(image.get());
        // The border strips are copied again after the field is printed, because the field's print
        // can cover the frame.
        CopyBorderStrips(imageDC, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, 3);
        BitBlt(dc, 0, 0, cache->Width(), cache->Height(), imageDC, 0, 0, SRCCOPY);
        if (ComboStyle() == kComboSimple)
          PaintParentBelowList(Wnd, dc);
        else
          PaintButton(dc);
      }
      // The message is answered here, and the original procedure never prints the box.
      m.Result = 0;
      return;
    }
    default:
      break;
  }
  TacEditWnd::WndProc(m);
}

}  // namespace skin
