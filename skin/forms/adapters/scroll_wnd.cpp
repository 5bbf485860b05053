/*
 * Paints a window's scroll bars, and the corner square between them, from skin sections in the
 * window's non-client area. InitScrollWnd builds the two TacScrollBar records and reads their
 * scroll information. The geometry methods turn the window rectangle, its edges and BarMetric
 * sizes into screen rectangles, thumb positions and hit parts. PaintScrollBars moves these
 * rectangles to window coordinates and hands each shown bar to PaintBar, which builds the image
 * through ComposeBar. Each bar and the corner keep their last image with the TacBarLook it shows,
 * and an equal look is copied instead of composed again. The process-wide ScrollTracking record
 * decides which window shows hot or pressed parts, and FreeBars gives up that window's claim on
 * it.
 */
#include "skin/forms/adapters/scroll_wnd.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/skin_painting.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/scroll_support.h"
#include "vcl/graphics/colours.h"

namespace skin {

// The single tracking record shared by every adapter; PaintBar draws hot or pressed parts only for
// the window equal to its HotWnd.
TacScrollTracking ScrollTracking;

namespace {

// Read by tests and benches from another thread.
std::atomic<uint64_t> skinnedBarPaintCount{0};

// The names of one bar kind's parts: track before and after the thumb, the two arrows, the thumb.
struct BarSections {
  const char* track1;
  const char* track2;
  const char* arrow1;
  const char* arrow2;
  const char* thumb;
};
constexpr BarSections kHorzSections{"SCROLLBAR1H", "SCROLLBAR2H", "SCROLLBTNLEFT", "SCROLLBTNRIGHT", "SCROLLSLIDERH"};
constexpr BarSections kVertSections{"SCROLLBAR1V", "SCROLLBAR2V", "SCROLLBTNTOP", "SCROLLBTNBOTTOM", "SCROLLSLIDERV"};

// Any kind other than SB_HORZ gets the vertical names.
const BarSections& SectionsOf(const TacScrollBar& bar) { return bar.Kind == SB_HORZ ? kHorzSections : kVertSections; }

// A skin part by section name: background, border mask and textures in the state, over the
// background at `offset`. False when the skin lacks the section.
bool PaintPart(TsSkinManager* manager, const char* name, vcl::TBitmap* target, const vcl::TRect& rect, int state,
               TsBackgroundInfo info, vcl::TPoint offset) {
  // Returns false before painting when the section is missing or the rectangle is empty or
  // inverted; the border mask, pattern and hot pattern are looked up by the section's name and
  // passed on as found.
  const int section = manager->FindSectionIndex(name);
  if (!manager->IsSectionIndexValid(section) || rect.right <= rect.left || rect.bottom <= rect.top) return false;
  const int border = manager->FindMaskIndex(section, name, "BORDERSMASK");
  const int pattern = manager->FindTextureMaskIndex(section, name, "PATTERN");
  const int hotPattern = manager->FindTextureMaskIndex(section, name, "HOTPATTERN");
  // offset places the part within the background, so a part drawn into its own small bitmap at
  // (0,0) still shows the background as it lies at that part's place in the parent.
  PaintItemByIndexes(section, border, pattern, manager, target, offset, rect, state, true, info, name, hotPattern);
  return true;
}

// The section's GLYPHMASK in the state, centred in the rectangle.
void PaintPartGlyph(TsSkinManager* manager, const char* name, vcl::TBitmap* target, const vcl::TRect& rect,
                    int state) {
  const int section = manager->FindSectionIndex(name);
  const int glyph = manager->FindMaskIndex(section, name, "GLYPHMASK");
  if (!manager->IsMaskIndexValid(glyph)) return;
  int32_t fw = 0, fh = 0;
  manager->MaskFrameSize(glyph, fw, fh);
  // Centring example: a 17 by 17 rectangle at (0,0) and a 9 by 9 frame put the glyph at (4,4); a
  // frame larger than the rectangle gives a negative offset and the glyph overhangs both sides
  // evenly.
  const vcl::TPoint at{rect.left + (rect.right - rect.left - fw) / 2, rect.top + (rect.bottom - rect.top - fh) / 2};
  PaintMaskGlyph(target, at, state, EmptyBackgroundInfo, manager->Masks[size_t(glyph)], kGlyphNormal);
}

// Screen to window coordinates: a bar at screen (110,220)-(127,400) in a window whose top-left is
// (100,200) becomes (10,20)-(27,200).
RECT ToWindow(const RECT& screen, const RECT& window) {
  return RECT{screen.left - window.left, screen.top - window.top, screen.right - window.left,
              screen.bottom - window.top};
}

}  // namespace

TacScrollWnd::TacScrollWnd(HWND wnd, const std::string& section, TsSkinManager* manager, TsCommonData* skinLink)
    : TacMainWnd(wnd, section, manager, skinLink) {}

TacScrollWnd::~TacScrollWnd() {
  // FreeBars gives up the hover if this window holds it, then drops both bars.
  FreeBars();
  if (ScrollTracking.HotWnd == Wnd) ScrollTracking.HotWnd = nullptr;
}

// After this, the next paint of each bar and of the corner composes a new image whatever its look,
// since no cached image is left to compare with.
void TacScrollWnd::ForgetComposedLooks() {
  for (TacScrollBar* bar : {HorzBar.get(), VertBar.get()})
    if (bar) bar->Composed.reset();
  composedCorner_.reset();
}

// Kind and colour come from the parent's background request; with no parent the request keeps its
// defaults and the colour falls back to this window's own background colour.
bool TacScrollWnd::DescribeBackground(const RECT& rect, TacBarLook& look) const {
  TsBackgroundRequest request;
  HWND parent = GetParent(Wnd);
  if (parent) RequestWndBackground(request, parent, false);
  look.BackgroundKind = int32_t(request.Kind);
  look.BackgroundColor = int32_t(request.Kind == bkColor ? request.Color : GetWindowBgColor(parent ? parent : Wnd));
  look.BackgroundDigest = 0;
  // Only a bitmap background is hashed; other kinds return true with digest 0, so their looks
  // differ only by kind and colour.
  if (request.Kind != bkBitmap || !request.Bitmap) return true;
  vcl::TBitmap* bitmap = request.Bitmap;
  // Bytes per pixel for the two formats whose rows are hashed; any other format, or an empty
  // bitmap, returns false, and callers then neither reuse nor keep a composed image.
  const int bytes = bitmap->PixelFormat() == vcl::pf24bit ? 3 : bitmap->PixelFormat() == vcl::pf32bit ? 4 : 0;
  if (bytes == 0 || bitmap->Width() <= 0 || bitmap->Height() <= 0) return false;
  RECT window{};
  GetWindowRect(Wnd, &window);
  // rect is relative to this window: adding the window's screen origin and mapping into the parent
  // gives its place in the parent's client area, and the request offset then gives its place in
  // the bitmap.
  POINT at{window.left + rect.left, window.top + rect.top};
  ScreenToClient(parent, &at);
  const int x0 = request.OffsetX + at.x, y0 = request.OffsetY + at.y;
  // Clipped to the bitmap: x0 = -5 with a 17 pixel wide rect hashes columns 0 to 11 only. Because
  // x0, y0 and the bitmap size are mixed in first, a moved or resized background changes the
  // digest even when the clipped pixels match.
  const int left = std::max(x0, 0), right = std::min<int>(x0 + rect.right - rect.left, bitmap->Width());
  const int top = std::max(y0, 0), bottom = std::min<int>(y0 + rect.bottom - rect.top, bitmap->Height());
  // FNV-1a over the place and the pixels; rows are found from the first two, without asking
  // the bitmap for each.
  uint64_t digest = 14695981039346656037ull;
  auto mix = [&digest](uint64_t value) {
    digest ^= value;
    digest *= 1099511628211ull;
  };
  for (const int value : {x0, y0, bitmap->Width(), bitmap->Height(), bytes}) mix(uint64_t(uint32_t(value)));
  if (left < right && top < bottom) {
    const auto* first = static_cast<const uint8_t*>(bitmap->ScanLine(0));
    // The row distance comes from the addresses of rows 0 and 1: positive for a bottom-up bitmap
    // and negative for a top-down one. Row y is first minus y strides in both cases, and a one-row
    // bitmap gets stride 0 and reads only row 0.
    const std::ptrdiff_t stride = bitmap->Height() > 1 ? first - static_cast<const uint8_t*>(bitmap->ScanLine(1)) : 0;
    for (int y = top; y < bottom; ++y) {
      const uint8_t* row = first - stride * y + size_t(left) * size_t(bytes);
      for (size_t i = 0, n = size_t(right - left) * size_t(bytes); i < n; ++i) mix(row[i]);
    }
  }
  look.BackgroundDigest = digest;
  return true;
}

void TacScrollWnd::FreeBars() {
  // The hover belongs to these bars: a bar of another window the pointer comes to next starts
  // its own, whatever kind of bar these were (a window gone while hovered left the kind behind,
  // and the next bar of that kind neither lit up nor watched the pointer).
  TacScrollTracking& t = ScrollTracking;
  if (t.HotWnd == Wnd) {
    // The timer is killed only while the window still exists; HotTimer is zeroed in any case.
    if (t.HotTimer && IsWindow(Wnd)) KillTimer(Wnd, kHotTimerId);
    t.HotWnd = nullptr;
    t.HotTimer = 0;
    t.HotBar = t.HotPart = t.PrevHotPart = -1;
  }
  if (HorzBar) HorzBar->Owner = nullptr;
  if (VertBar) VertBar->Owner = nullptr;
  HorzBar.reset();
  VertBar.reset();
}

void TacScrollWnd::InitScrollWnd(HWND wnd, bool frameRefresh) {
  // Both records are replaced, so bar pointers taken earlier from GetScrollBarState must be
  // fetched again.
  Notifying = false;
  Wnd = wnd;
  HorzBar = std::make_unique<TacScrollBar>();
  VertBar = std::make_unique<TacScrollBar>();
  HorzBar->Owner = VertBar->Owner = this;
  for (TacScrollBar* bar : {HorzBar.get(), VertBar.get()}) {
    // cbSize and fMask must be set before GetScrollInfo fills Info; PaintBar sets them again
    // before each read.
    bar->Info.cbSize = sizeof(SCROLLINFO);
    bar->Info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  }
  HorzBar->Kind = SB_HORZ;
  VertBar->Kind = SB_VERT;
  GetScrollInfo(wnd, SB_HORZ, &HorzBar->Info);
  GetScrollInfo(wnd, SB_VERT, &VertBar->Info);
  LeftScrollBar = (GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
  const LONG style = GetWindowLongA(wnd, GWL_STYLE);
  // StyleBits is 8 when the style carries that bar's flag and 0 otherwise.
  HorzBar->StyleBits = (style & WS_HSCROLL) ? 8 : 0;
  VertBar->StyleBits = (style & WS_VSCROLL) ? 8 : 0;
  StyleChangeLock = false;
  AttachWndAdapter();
  // SetMinThumbSize reaches the bars only through the adapter that GetWndAdapter returns for wnd;
  // with which 3 it sets MinThumb to 10 on both, and it returns false when no scroll adapter is
  // found.
  SetMinThumbSize(wnd, 3, 10);
  if (frameRefresh) RefreshFrame(wnd, true);
}

// A kind other than SB_HORZ or SB_VERT measures 0. Negative values count units: BarWidth -1 is one
// system scroll-bar thickness and -2 is twice that; values of 0 or more are pixels as they stand.
int32_t TacScrollWnd::BarMetric(const TacScrollBar& bar, int what, bool useSkin) const {
  if (bar.Kind != SB_HORZ && bar.Kind != SB_VERT) return 0;
  if (what == 1) {
    if (bar.BarWidth >= 0) return bar.BarWidth;
    return -bar.BarWidth * GetSystemMetrics(bar.Kind == SB_HORZ ? SM_CYHSCROLL : SM_CXVSCROLL);
  }
  if (bar.ArrowLength >= 0) return bar.ArrowLength;
  int32_t unit = ScrollBarWidth;
  // With useSkin, and only when the SCROLLBTNLEFT section has ReservedBoolean set, the unit grows
  // to the arrow button's frame size along the bar if that is larger: with ScrollBarWidth 17 and a
  // 20 pixel frame, ArrowLength -1 gives 20.
  if (useSkin && Manager) {
    const int left = Manager->FindSectionIndex("SCROLLBTNLEFT");
    if (Manager->IsSectionIndexValid(left) && Manager->Sections[size_t(left)].ReservedBoolean) {
      const char* name = bar.Kind == SB_HORZ ? "SCROLLBTNLEFT" : "SCROLLBTNTOP";
      const int mask = Manager->FindMaskIndex(Manager->FindSectionIndex(name), name, "BORDERSMASK");
      if (Manager->IsMaskIndexValid(mask)) {
        int32_t fw = 0, fh = 0;
        Manager->MaskFrameSize(mask, fw, fh);
        unit = std::max(unit, bar.Kind == SB_HORZ ? fw : fh);
      }
    }
  }
  return -bar.ArrowLength * unit;
}

// Runs along the window's bottom inside the edges and leaves room for a shown vertical bar on the
// side LeftScrollBar names. A hidden horizontal bar gets zero height, and without both records the
// result is an empty rectangle.
RECT TacScrollWnd::HorzBarRect() const {
  RECT r{}, bar{};
  GetWindowRect(Wnd, &r);
  if (!HorzBar || !VertBar) return bar;
  bar.left = r.left + EdgeLeft;
  bar.right = r.right - EdgeRight;
  if (VertBar->Shown) {
    if (LeftScrollBar)
      bar.left += BarMetric(*VertBar, 1, false);
    else
      bar.right -= BarMetric(*VertBar, 1, false);
  }
  bar.bottom = r.bottom - EdgeBottom;
  bar.top = bar.bottom - BarMetric(*HorzBar, 1, false) * (HorzBar->Shown ? 1 : 0);
  return bar;
}

// Stops above a shown horizontal bar, so the corner square below belongs to neither bar; a hidden
// vertical bar gets zero width.
RECT TacScrollWnd::VertBarRect() const {
  RECT r{}, bar{};
  GetWindowRect(Wnd, &r);
  if (!HorzBar || !VertBar) return bar;
  bar.top = r.top + EdgeTop;
  bar.bottom = r.bottom - BarMetric(*HorzBar, 1, false) * (HorzBar->Shown ? 1 : 0) - EdgeBottom;
  const int32_t thickness = BarMetric(*VertBar, 1, false) * (VertBar->Shown ? 1 : 0);
  if (LeftScrollBar) {
    bar.left = r.left + EdgeLeft;
    bar.right = bar.left + thickness;
  } else {
    bar.right = r.right - EdgeRight;
    bar.left = bar.right - thickness;
  }
  return bar;
}

// A window without a parent always gets a grip, and one whose parent has a parent never does.
// Otherwise the square, once this window's edges are added back, must reach the bottom of the
// parent's client area and its right side, or its left side with LeftScrollBar.
bool TacScrollWnd::CornerIsSizeGrip(const RECT& square) const {
  HWND parent = GetParent(Wnd);
  if (!parent) return true;
  if (GetParent(parent)) return false;
  RECT client{};
  GetClientRect(parent, &client);
  // Maps both corners of the client rectangle to screen coordinates so they compare with square.
  MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&client), 2);
  if (square.bottom + EdgeBottom != client.bottom) return false;
  return LeftScrollBar ? square.left - EdgeLeft == client.left : square.right + EdgeRight == client.right;
}

void TacScrollWnd::CalcThumb(const TacScrollBar& bar, const RECT& barRect, int32_t& length, int32_t& position) const {
  const int32_t a = BarMetric(bar, 0, false);
  const bool horz = bar.Kind == SB_HORZ;
  const int32_t start = horz ? barRect.left : barRect.top;
  const int32_t L = horz ? barRect.right - barRect.left : barRect.bottom - barRect.top;
  const int32_t n = bar.Info.nMax - bar.Info.nMin + 1;
  const int32_t T = L - 2 * a;
  // A page of 0 makes the thumb as long as an arrow, and an empty or inverted range makes it 0
  // long; otherwise the page's share of the track, but never below MinThumb.
  if (bar.Info.nPage == 0)
    length = a;
  else if (n > 0)
    length = std::max<int32_t>(MulDiv(int(bar.Info.nPage), T, n), bar.MinThumb);
  else
    length = 0;
  int32_t c = 0;
  // A page as large as the range leaves no room to move: the thumb stays at the start.
  const int32_t span = n - std::max<int32_t>(int32_t(bar.Info.nPage), 1);
  // Example: a 200 pixel bar with 17 pixel arrows leaves T 166; range 0..99 with page 20 gives
  // length 33, and nPos 20 over span 80 gives c = MulDiv(20,133,80) = 33, so the thumb starts 50
  // pixels in. The clamp keeps out-of-range positions and raised thumbs inside the track.
  if (n > 0 && span > 0) c = std::clamp<int32_t>(MulDiv(bar.Info.nPos - bar.Info.nMin, T - length, span), 0, std::max(T - length, 0));
  position = start + a + c;
}

// Returns a part code or -1; point and barRect must use the same coordinates, and a point outside
// the bar across its axis misses.
int TacScrollWnd::HitTestBar(const TacScrollBar& bar, const RECT& barRect, POINT point) const {
  const bool horz = bar.Kind == SB_HORZ;
  const int32_t across = horz ? point.y : point.x;
  const int32_t acrossLo = horz ? barRect.top : barRect.left, acrossHi = horz ? barRect.bottom : barRect.right;
  if (across < acrossLo || across >= acrossHi) return -1;
  const int32_t along = horz ? point.x : point.y;
  const int32_t lo = horz ? barRect.left : barRect.top, hi = horz ? barRect.right : barRect.bottom;
  const int32_t a = BarMetric(bar, 0, false), w = hi - lo;
  // On a bar shorter than two arrows, each arrow takes half: w 20 with a 17 gives d 10.
  const int32_t d = 2 * a < w ? a : w / 2;
  if (along >= lo && along < lo + d) return kPartLineUp;
  if (along >= hi - d && along < hi) return kPartLineDown;
  int32_t length = 0, thumb = 0;
  CalcThumb(bar, barRect, length, thumb);
  // A thumb that fills the whole track leaves no thumb or page parts, so such points miss.
  if (length >= w - 2 * a) return -1;
  if (along >= thumb && along < thumb + length) return kPartThumb;
  if (along >= lo + d && along < thumb) return kPartPageUp;
  if (along >= thumb + length && along < hi - d) return kPartPageDown;
  return -1;
}

// With GetScrollBarInfo available, the bar's reported state decides and a failed call counts as
// inactive; otherwise only the style flag is tested.
bool TacScrollWnd::BarIsActive(const TacScrollBar& bar) const {
  if (ScrollSupport().GetScrollBarInfo) {
    SCROLLBARINFO info{};
    info.cbSize = sizeof(info);
    if (!ScrollSupport().GetScrollBarInfo(Wnd, bar.Kind == SB_HORZ ? OBJID_HSCROLL : OBJID_VSCROLL, &info))
      return false;
    return (info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) == 0;
  }
  return (GetWindowLongA(Wnd, GWL_STYLE) & (bar.Kind == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0;
}

void TacScrollWnd::UpdateScrollInfo(bool repaint) {
  // Skipped while the link has an update pending or the bars are not built; the repaint happens
  // only outside an animation, and -1 keeps each thumb at its computed place.
  if ((SkinLink && SkinLink->UpdatePending) || !HorzBar || !VertBar) return;
  GetScrollInfo(Wnd, SB_HORZ, &HorzBar->Info);
  GetScrollInfo(Wnd, SB_VERT, &VertBar->Info);
  if (repaint && !AnimationInProgress) PaintScrollBars(nullptr, -1);
}

// With dc null it paints through the window's own DC, released at the end; every earlier return
// happens before that DC is taken.
void TacScrollWnd::PaintScrollBars(HDC dc, int32_t thumbPos) {
  if (SkinLink) {
    // Refreshed on every call; UpdateScrollInfo reads it to skip while the link is updating.
    SkinLink->UpdatePending = SkinLink->IsUpdating();
    if (SkinLink->UpdatePending) return;
  }
  if (vcl::TControl* owner = OwnerControl()) {
    auto* win = dynamic_cast<vcl::TWinControl*>(owner);
    if (owner->ControlState().Contains(vcl::csCreating) || (win && !win->Showing())) return;
  }
  // A window without bars (most dialogs) has nothing here to paint.
  if (!ShowsBars() || !IsWindow(Wnd)) return;
  // A stale cache is painted again through SM_ALPHACMD before the bars are drawn.
  if (SkinLink && SkinLink->CacheStale) SendMessageA(Wnd, SM_ALPHACMD, MAKEWPARAM(0, cmdPaintToCache), 0);
  if (!HorzBar || !VertBar) return;
  HDC own = dc ? nullptr : GetWindowDC(Wnd);
  HDC target = dc ? dc : own;
  if (!target) return;
  // Counted once per call that reaches painting, whether the bars are then composed or copied.
  CountBarPaint();
  RECT window{};
  GetWindowRect(Wnd, &window);
  // Only the bar the tracking record names (0 horizontal, 1 vertical) receives the pressed part;
  // the other receives -1.
  if (HorzBar->Shown)
    PaintBar(*HorzBar, target, thumbPos, ScrollTracking.TrackBar == 0 ? ScrollTracking.ShownPressedPart : -1,
             ToWindow(HorzBarRect(), window));
  if (VertBar && VertBar->Shown)
    PaintBar(*VertBar, target, thumbPos, ScrollTracking.TrackBar == 1 ? ScrollTracking.ShownPressedPart : -1,
             ToWindow(VertBarRect(), window));
  if (HorzBar && VertBar && HorzBar->Shown && VertBar->Shown && Manager) {
    // The corner square between the two bars: the parent's background, a size grip on it
    // where the square touches the parent's corner.
    RECT square{};
    const RECT vert = VertBarRect();
    square.left = vert.left;
    square.right = vert.right;
    // The square takes the vertical bar's column and the horizontal bar's thickness, and ends at
    // the bottom edge.
    square.bottom = window.bottom - EdgeBottom;
    square.top = square.bottom - BarMetric(*HorzBar, 1, false);
    const RECT local = ToWindow(square, window);
    const int w = local.right - local.left, h = local.bottom - local.top;
    const int grip = Manager->FindMaskIndex(Manager->CommonIndexes.GlobalInfoIndex, "GLOBALINFO", "GRIPIMAGE");
    TacBarLook look;
    look.Width = w;
    look.Height = h;
    look.Grip = CornerIsSizeGrip(square) && Manager->IsMaskIndexValid(grip);
    // Painted again as it was, the corner is copied from its last image.
    const bool described = w > 0 && h > 0 && DescribeBackground(local, look);
    if (described && composedCorner_ && look == composedCornerLook_) {
      BitBlt(target, local.left, local.top, w, h, composedCorner_->Canvas()->Handle(), 0, 0, SRCCOPY);
    } else if (w > 0 && h > 0) {
      std::shared_ptr<vcl::TBitmap> image = CreateBmp24(w, h);
      TsBackgroundRequest request;
      HWND parent = GetParent(Wnd);
      if (parent) RequestWndBackground(request, parent, false);
      POINT at{square.left, square.top};
      if (parent) ScreenToClient(parent, &at);
      if (request.Kind == bkBitmap && request.Bitmap)
        BitBlt(image->Canvas()->Handle(), 0, 0, w, h, request.Bitmap->Canvas()->Handle(), request.OffsetX + at.x,
               request.OffsetY + at.y, SRCCOPY);
      else
        // A window without parent (a form's own bars) shows its own colour behind them.
        PaintSolidRect(image->Canvas()->Handle(), {0, 0, w, h},
                       request.Kind == bkColor ? request.Color : GetWindowBgColor(parent ? parent : Wnd));
      // The grip is placed at the bottom-right of the square.
      if (look.Grip) {
        int32_t fw = 0, fh = 0;
        Manager->MaskFrameSize(grip, fw, fh);
        PaintMaskGlyph(image.get(), {w - fw, h - fh}, 0, EmptyBackgroundInfo, Manager->Masks[size_t(grip)],
                       kGlyphNormal);
      }
      BitBlt(target, local.left, local.top, w, h, image->Canvas()->Handle(), 0, 0, SRCCOPY);
      // With an undescribed background no image is kept, so the next paint composes the corner
      // again.
      composedCorner_ = described ? image : nullptr;
      composedCornerLook_ = look;
    }
  }
  if (own) ReleaseDC(Wnd, own);
}

// Builds the image in layers: the two track pieces over the parent's background, then the arrows
// and the thumb, each over the image composed so far. thumbPos is relative to the bar's start;
// with halves each arrow is L/2 long and covers the track.
void TacScrollWnd::ComposeBar(TacScrollBar& bar, vcl::TBitmap* image, const RECT& barRect, int32_t thumbPos,
                              int32_t thumbLen, int firstArrowState, int secondArrowState, int track1State,
                              int track2State, int thumbState, bool drawThumb, bool halves) {
  const BarSections& names = SectionsOf(bar);
  const bool horz = bar.Kind == SB_HORZ;
  const int w = barRect.right - barRect.left, h = barRect.bottom - barRect.top;
  const int L = horz ? w : h;
  const int a = halves ? L / 2 : BarMetric(bar, 0, true);

  // What lies behind the bar: the parent's image or colour at the bar's place in it.
  TsBackgroundInfo info;
  TsBackgroundRequest request;
  vcl::TPoint offset{0, 0};
  if (HWND parent = GetParent(Wnd)) {
    RequestWndBackground(request, parent, false);
    BgRequestToBgInfo(request, info);
    RECT window{};
    GetWindowRect(Wnd, &window);
    POINT at{window.left + barRect.left, window.top + barRect.top};
    ScreenToClient(parent, &at);
    offset = {at.x, at.y};
  } else {
    info.FillColor = GetWindowBgColor(Wnd);
  }
  // The track splits at the thumb's centre, so each piece reaches under half the thumb: thumbPos
  // 50 with length 33 splits at 66.
  const int split = halves ? L / 2 : thumbLen / 2 + thumbPos;
  auto span = [&](int from, int to) {
    return horz ? vcl::TRect{from, 0, to, h} : vcl::TRect{0, from, w, to};
  };
  auto shifted = [&](const vcl::TRect& r) { return vcl::TPoint{offset.x + r.left, offset.y + r.top}; };
  vcl::TRect track1 = span(0, split), track2 = span(split, L);
  // Each part is painted at its own place within the background, into its own rectangle.
  auto paintTrack = [&](const char* name, const vcl::TRect& r, int state) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    auto part = CreateBmp24(r.right - r.left, r.bottom - r.top);
    PaintPart(Manager, name, part.get(), {0, 0, part->Width(), part->Height()}, state, info, shifted(r));
    BitBlt(image->Canvas()->Handle(), r.left, r.top, part->Width(), part->Height(), part->Canvas()->Handle(), 0, 0,
           SRCCOPY);
  };
  paintTrack(names.track1, track1, track1State);
  paintTrack(names.track2, track2, track2State);

  // Arrow buttons and the thumb over the bar image as their background.
  auto paintButton = [&](const char* name, const vcl::TRect& r, int state, const vcl::TRect& glyphArea) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    auto part = CreateBmp24(r.right - r.left, r.bottom - r.top);
    TsBackgroundInfo barBg;
    // barBg wraps the image as it stands at this call, so each button blends with the parts
    // painted before it.
    FillBmpBgInfo(image, 0, 0, barBg);
    PaintPart(Manager, name, part.get(), {0, 0, part->Width(), part->Height()}, state, barBg, {r.left, r.top});
    PaintPartGlyph(Manager, name, part.get(), glyphArea, state);
    BitBlt(image->Canvas()->Handle(), r.left, r.top, part->Width(), part->Height(), part->Canvas()->Handle(), 0, 0,
           SRCCOPY);
  };
  const int unit = ScrollBarWidth;
  // Both arrows are a long along the bar and take its full thickness across it.
  const vcl::TRect first = span(0, a), second = span(L - a, L);
  const int bw = first.right - first.left, bh = first.bottom - first.top;
  // The glyph sits in the unit-sized square at the button's outer end.
  const vcl::TRect firstGlyph = horz ? vcl::TRect{0, 0, std::min(unit, bw), bh} : vcl::TRect{0, 0, bw, std::min(unit, bh)};
  const vcl::TRect secondGlyph =
      horz ? vcl::TRect{std::max(bw - unit, 0), 0, bw, bh} : vcl::TRect{0, std::max(bh - unit, 0), bw, bh};
  paintButton(names.arrow1, first, firstArrowState, firstGlyph);
  paintButton(names.arrow2, second, secondArrowState, secondGlyph);
  if (drawThumb && thumbLen > 0) {
    const vcl::TRect thumb = span(thumbPos, thumbPos + thumbLen);
    paintButton(names.thumb, thumb, thumbState, {0, 0, thumb.right - thumb.left, thumb.bottom - thumb.top});
  }
}

// Returns false without painting while a thumb is tracked, for a hidden bar, without a manager or
// a SCROLLBAR1H/1V section, for a bar under 2 pixels long, and for the vertical bar while
// Notifying.
bool TacScrollWnd::PaintBar(TacScrollBar& bar, HDC dc, int32_t thumbPos, int pressedPart, const RECT& barRect) {
  const bool horz = bar.Kind == SB_HORZ;
  const int w = barRect.right - barRect.left, h = barRect.bottom - barRect.top;
  if (ThumbTracking || !bar.Shown || !Manager) return false;
  if (!Manager->IsSectionIndexValid(Manager->FindSectionIndex(horz ? "SCROLLBAR1H" : "SCROLLBAR1V"))) return false;
  if ((horz ? w : h) < 2 || (!horz && Notifying)) return false;

  bar.Info.cbSize = sizeof(SCROLLINFO);
  bar.Info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  GetScrollInfo(Wnd, bar.Kind, &bar.Info);
  const int32_t a = BarMetric(bar, 0, true);
  const int32_t L = horz ? w : h;
  const int32_t T = L - 2 * a;
  vcl::TControl* owner = OwnerControl();
  const bool enabled = BarIsActive(bar) && (!owner || owner->Enabled());

  // States are 0 normal, 1 hot and 2 pressed; States holds the first arrow, second arrow, page-up
  // track, page-down track and thumb, in that order.
  const TacScrollTracking& t = ScrollTracking;
  int firstState = 0, secondState = 0;
  // Only the window the tracking record holds as hot shows hot or pressed parts; any other window
  // drops the pressed part it was given.
  if (Wnd != t.HotWnd) {
    pressedPart = -1;
  } else {
    // A disabled bar shows no hot arrows but can still show a pressed one.
    const bool hotBar = t.HotBar == bar.Kind && enabled;
    firstState = pressedPart == kPartLineUp ? 2 : hotBar && t.HotPart == kPartLineUp ? 1 : 0;
    secondState = pressedPart == kPartLineDown ? 2 : hotBar && t.HotPart == kPartLineDown ? 1 : 0;
  }
  RECT window{};
  GetWindowRect(Wnd, &window);
  const RECT screen{barRect.left + window.left, barRect.top + window.top, barRect.right + window.left,
                    barRect.bottom + window.top};
  int32_t thumbLen = 0, thumbAt = 0;
  // CalcThumb works on screen rectangles, so barRect is moved to the screen and the result is
  // brought back relative to the bar; a thumbPos other than -1 then replaces it.
  CalcThumb(bar, screen, thumbLen, thumbAt);
  thumbAt -= horz ? screen.left : screen.top;
  if (thumbPos != -1) thumbAt = thumbPos;

  // What the bar shows; a bar painted again as it was is copied from its last image (a zoom
  // paints the bars several times as the frame, the size and the view's paint each ask).
  TacBarLook look;
  look.Width = w;
  look.Height = h;
  look.Min = bar.Info.nMin;
  look.Max = bar.Info.nMax;
  look.Page = int32_t(bar.Info.nPage);
  look.Pos = bar.Info.nPos;
  look.ArrowLength = a;
  look.Enabled = enabled;
  // When the arrows fill the whole length, the bar is drawn as two half-length buttons with no
  // track or thumb, and the thumb fields of the look stay 0.
  look.Halves = 2 * a >= L;
  look.States[0] = firstState;
  look.States[1] = secondState;
  if (!look.Halves) {
    const int32_t range = bar.Info.nMax - bar.Info.nMin;
    // A range of 0 has no page scale: the smallest thumb decides.
    const int32_t scaled = range != 0 ? MulDiv(int(bar.Info.nPage), T, range) : 0;
    // The thumb is hidden when the bar is disabled, or when its page-scaled or minimum length does
    // not fit the track: T 20 with MinThumb 30 draws no thumb.
    look.DrawThumb = enabled && thumbLen > 0 && std::max(scaled, bar.MinThumb) <= T;
    const int thumbState = Wnd == t.HotWnd && t.HotBar == bar.Kind && t.HotPart == kPartThumb ? 1 : 0;
    look.ThumbAt = thumbAt;
    look.ThumbLength = thumbLen;
    look.States[2] = pressedPart == kPartPageUp ? 2 : 0;
    look.States[3] = pressedPart == kPartPageDown ? 2 : 0;
    look.States[4] = pressedPart == kPartThumb ? 2 : thumbState;
  }
  // The background is described last, so the look is complete before it is compared with the
  // cached one.
  const bool described = DescribeBackground(barRect, look);
  if (described && bar.Composed && look == bar.ComposedLook) {
    BitBlt(dc, barRect.left, barRect.top, w, h, bar.Composed->Canvas()->Handle(), 0, 0, SRCCOPY);
    return true;
  }

  std::shared_ptr<vcl::TBitmap> image = CreateBmp24(w, h);
  if (!look.Halves)
    ComposeBar(bar, image.get(), barRect, look.ThumbAt, look.ThumbLength, firstState, secondState, look.States[2],
               look.States[3], look.States[4], look.DrawThumb, false);
  else
    ComposeBar(bar, image.get(), barRect, 0, 0, firstState, secondState, 0, 0, 0, false, true);

  // A disabled bar is blended by factor 0.4 with a copy of the parent's bitmap at the bar's place
  // or, without a bitmap, softened with BlendSoftRoundRect toward the background colour.
  if (!enabled) {
    TsBackgroundRequest request;
    HWND parent = GetParent(Wnd);
    if (parent) RequestWndBackground(request, parent, false);
    if (request.Kind == bkBitmap && request.Bitmap) {
      POINT at{screen.left, screen.top};
      ScreenToClient(parent, &at);
      const int x = request.OffsetX + at.x, y = request.OffsetY + at.y;
      // The blend takes the background as its source: move its pixels into a copy first.
      auto copy = CreateBmp24(w, h);
      BitBlt(copy->Canvas()->Handle(), 0, 0, w, h, request.Bitmap->Canvas()->Handle(), x, y, SRCCOPY);
      BlendBmpByFactor(image.get(), 0, 0, -1, 0.4, {0, 0, w - 1, h - 1}, copy.get());
    } else {
      const vcl::TColor colour = request.Kind == bkColor ? request.Color : GetWindowBgColor(parent ? parent : Wnd);
      BlendSoftRoundRect(image.get(), {0, 0, w, h}, 60, 0, 0, vcl::ColorToRGB(colour));
    }
  }
  BitBlt(dc, barRect.left, barRect.top, w, h, image->Canvas()->Handle(), 0, 0, SRCCOPY);
  // Kept only with a described background; otherwise it is null, and the next paint composes again
  // even with an equal look.
  bar.Composed = described ? image : nullptr;
  bar.ComposedLook = look;
  return true;
}

// ---- Free routines ----------------------------------------------------------------------------

uint64_t SkinnedBarPaints() { return skinnedBarPaintCount.load(std::memory_order_relaxed); }

// Relaxed order: the count is read on its own and orders no other data.
void CountBarPaint() { skinnedBarPaintCount.fetch_add(1, std::memory_order_relaxed); }

// Any kind other than SB_HORZ or SB_VERT gives null; the record belongs to the adapter, and
// InitScrollWnd or FreeBars replaces it.
TacScrollBar* GetScrollBarState(HWND wnd, int kind) {
  auto* adapter = dynamic_cast<TacScrollWnd*>(GetWndAdapter(wnd));
  if (!adapter) return nullptr;
  return kind == SB_HORZ ? adapter->HorzBar.get() : kind == SB_VERT ? adapter->VertBar.get() : nullptr;
}

// Any other value of which still returns true and changes nothing.
bool SetMinThumbSize(HWND wnd, int which, int32_t size) {
  auto* adapter = dynamic_cast<TacScrollWnd*>(GetWndAdapter(wnd));
  if (!adapter || !adapter->HorzBar || !adapter->VertBar) return false;
  if (which == 0 || which == 3) adapter->HorzBar->MinThumb = size;
  if (which == 1 || which == 3) adapter->VertBar->MinThumb = size;
  return true;
}

// Does nothing without a link or a window control, or while the control is loading, being
// destroyed or designed. When skinned, flat scroll bars are released, a detached adapter is
// deleted and a new one is made on the handle; when not skinned, the adapter is removed and flat
// scroll bars are set up again.
void UpdateScrollWndAdapter(TsCommonData* link, TacScrollWnd*& adapter) {
  if (!link) return;
  auto* control = dynamic_cast<vcl::TWinControl*>(link->LinkedControl);
  if (!control) return;
  const vcl::TComponentState state = control->ComponentState();
  if (state.Contains(vcl::csLoading) || state.Contains(vcl::csDestroying) || state.Contains(vcl::csDesigning)) return;
  if (link->IsSkinned()) {
    if (!control->HandleAllocated()) return;
    if (ScrollSupport().UninitializeFlatSB) ScrollSupport().UninitializeFlatSB(control->Handle());
    // A new adapter is made only on an existing handle and only when none is held.
    if (adapter && adapter->Detached) {
      delete adapter;
      adapter = nullptr;
    }
    if (!adapter)
      adapter = MakeAdapter<TacScrollWnd>(true, control->Handle(), link->SkinSection(), link->GetSkinManager(), link);
  } else {
    if (adapter) {
      TacMainWnd* base = adapter;
      RemoveAdapter(control->HandleAllocated() ? control->Handle() : nullptr, true, true, base);
      adapter = nullptr;
    }
    if (control->HandleAllocated() && ScrollSupport().InitializeFlatSB) ScrollSupport().InitializeFlatSB(control->Handle());
  }
}

}  // namespace skin
