/*
 * Draws and drives scroll-bar-like controls with plain GDI, visual styles or a Mac-like look.
 * TArrowBar lays out arrow buttons, two track zones and a handle along its Kind axis, hit-tests
 * presses into pressedZone_, and uses one timer for auto-repeat and for hover polling.
 * TCustomRangeBar adds a range, window and float position, which it maps to the handle rectangle
 * and steps from repeat ticks, drags and the wheel. A press runs MouseDown, GetZone, StartRepeat
 * and then TimerTick; a release runs StopRepeat, which leaves the timer polling hover. Any handler
 * may free the control, so each step checks an AliveFlag before touching members again.
 */
#include "bitmap/controls/range_bars.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <vsstyle.h>

#include "bitmap/controls/theme.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/controls/timer.h"
#include "vcl/classes/typeinfo.h"

namespace bitmap {

using vcl::TColor;

namespace {

// Timer intervals: the wait before the second repeat step, the interval between later steps, and
// how often the hover highlight is checked.
constexpr uint32_t FirstRepeatDelay = 600;
constexpr uint32_t RepeatInterval = 100;
constexpr uint32_t HoverCheckInterval = 150;
// A handle is never drawn shorter than this, and a track this short or shorter has none.
constexpr int MinHandleSize = 17;

// Narrows vcl::Round's result to a 32-bit pixel value.
int32_t Round(double value) { return static_cast<int32_t>(vcl::Round(value)); }

COLORREF ToRGB(TColor color) { return static_cast<COLORREF>(vcl::ColorToRGB(color)); }

// A rectangle with zero or negative width or height counts as empty, and every fill below skips
// it.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// A brush is created and deleted on each call, so no GDI object outlives the fill.
void FillSolid(HDC dc, const RECT& r, TColor color) {
  if (IsEmpty(r)) return;
  HBRUSH brush = CreateSolidBrush(ToRGB(color));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// The side of an arrow or zone rectangle that faces the track (or the handle) is left open.
enum TSide : unsigned { sideTop = 1, sideBottom = 2, sideLeft = 4, sideRight = 8, sideAll = 15 };

// For a horizontal bar's first button (bdLeft), the right side faces the track, so the mask is
// top, bottom and left: 1 | 2 | 4 = 7.
unsigned SidesAwayFromTrack(TBarArrowDirection direction) {
  switch (direction) {
    case bdLeft: return sideAll & ~sideRight;
    case bdUp: return sideAll & ~sideBottom;
    case bdRight: return sideAll & ~sideLeft;
    case bdDown: return sideAll & ~sideTop;
  }
  return sideAll;
}

// Each chosen side as a line in `color`, top, bottom, left, right, moving that edge inward.
void DrawFrameSides(HDC dc, RECT& r, unsigned sides, TColor color) {
  // Top and bottom are drawn first, so the left and right lines only span the rows that remain
  // between them; `r` ends up inside the drawn lines.
  if (sides & sideTop) {
    FillSolid(dc, RECT{r.left, r.top, r.right, r.top + 1}, color);
    ++r.top;
  }
  if (sides & sideBottom) {
    FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
    --r.bottom;
  }
  if (sides & sideLeft) {
    FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, color);
    ++r.left;
  }
  if (sides & sideRight) {
    FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, color);
    --r.right;
  }
}

// The old pen is selected back before the temporary pen is deleted. GDI's Polyline leaves out the
// last point.
void Polyline3(HDC dc, POINT a, POINT b, POINT c, TColor color) {
  HPEN pen = CreatePen(PS_SOLID, 1, ToRGB(color));
  HGDIOBJ old = SelectObject(dc, pen);
  const POINT points[3] = {a, b, c};
  Polyline(dc, points, 3);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A one-pixel bevel: top and left in topLeft, bottom and right in bottomRight; with `shrink`
// the rectangle ends inside it.
void DrawBevel(HDC dc, RECT& r, TColor topLeft, TColor bottomRight, bool shrink) {
  // The last pixel column and row inside `r`. The first line covers the left and top edges, the
  // second the right and bottom edges; because Polyline leaves out its last point, the corner
  // where the two lines meet is drawn by the second line only.
  const int right = r.right - 1, bottom = r.bottom - 1;
  Polyline3(dc, POINT{r.left, bottom}, POINT{r.left, r.top}, POINT{right, r.top}, topLeft);
  Polyline3(dc, POINT{right, r.top}, POINT{right, bottom}, POINT{r.left, bottom}, bottomRight);
  if (shrink) r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

void DrawArrowGlyph(HDC dc, const RECT& r, TBarArrowDirection direction, TColor color) {
  // The centre pixel: in a 16 x 16 box at the origin cx = cy = 7, so s = 21 / 4 - 1 = 4, and
  // bdRight then gets the points (6, 11), (10, 7) and (6, 3).
  const int cx = (r.left + r.right - 1) / 2, cy = (r.top + r.bottom - 1) / 2;
  int s = (3 * std::min(cx - r.left, cy - r.top)) / 4 - 1;
  // A size of 0 becomes 1 so that a small box still shows a glyph.
  if (s == 0) s = 1;
  // The base moves back from the tip by about a third of s so the whole triangle sits over the
  // centre; left and up round this as (s + 1) / 3, right and down as s / 3.
  const int shift = (direction == bdLeft || direction == bdUp) ? (s + 1) / 3 : s / 3;
  POINT points[3];
  switch (direction) {
    case bdLeft: {
      const int x = cx + shift;
      points[0] = {x, cy + s}, points[1] = {x - s, cy}, points[2] = {x, cy - s};
      break;
    }
    case bdUp: {
      const int y = cy + shift;
      points[0] = {cx + s, y}, points[1] = {cx, y - s}, points[2] = {cx - s, y};
      break;
    }
    case bdRight: {
      const int x = cx - shift;
      points[0] = {x, cy + s}, points[1] = {x + s, cy}, points[2] = {x, cy - s};
      break;
    }
    case bdDown: {
      const int y = cy - shift;
      points[0] = {cx + s, y}, points[1] = {cx, y + s}, points[2] = {cx - s, y};
      break;
    }
  }
  // The pen and the brush share one colour, so the outline and the fill match.
  HPEN pen = CreatePen(PS_SOLID, 1, ToRGB(color));
  HBRUSH brush = CreateSolidBrush(ToRGB(color));
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  Polygon(dc, points, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// Draws a window-frame outline, a one-pixel bevel (sunken colours when pressed) and a solid fill,
// then optionally a grip of two-pixel bevelled ridges around the handle's centre.
void DrawMacHandle(HDC dc, RECT r, TColor handleColor, bool pressed, bool grip, bool horizontal) {
  const TColor hi = AdjustColor(handleColor, 24), lo = AdjustColor(handleColor, -24);
  HBRUSH frame = CreateSolidBrush(ToRGB(vcl::clWindowFrame));
  FrameRect(dc, &r, frame);
  DeleteObject(frame);
  InflateRect(&r, -1, -1);
  if (pressed)
    DrawBevel(dc, r, lo, handleColor, true);
  else
    DrawBevel(dc, r, hi, MixColors(vcl::clWindowFrame, handleColor, 96), true);
  FillSolid(dc, r, handleColor);
  if (!grip) return;
  // A pressed handle's grip moves down and right by one pixel along with the sunken bevel.
  if (pressed) OffsetRect(&r, 1, 1);
  if (horizontal) {
    const int c = (r.left + r.right) / 2;
    const int top = r.top + 1, bottom = r.bottom - 1;
    // The outer ridges at -5 and +4 only appear when the handle is longer than 10 pixels along the
    // bar; shorter handles keep the two inner ridges.
    const bool outer = r.right - r.left > 10;
    for (int offset : {-5, -2, 1, 4}) {
      if ((offset == -5 || offset == 4) && !outer) continue;
      RECT ridge{c + offset, top, c + offset + 2, bottom};
      DrawBevel(dc, ridge, hi, lo, false);
    }
  } else {
    const int c = (r.top + r.bottom) / 2;
    const int left = r.left + 1, right = r.right - 1;
    const bool outer = r.bottom - r.top > 10;
    for (int offset : {-5, -2, 1, 4}) {
      if ((offset == -5 || offset == 4) && !outer) continue;
      RECT ridge{left, c + offset, right, c + offset + 2};
      DrawBevel(dc, ridge, hi, lo, false);
    }
  }
}

}  // namespace

// ---- colour helpers ----------------------------------------------------------------------------

TColor AdjustColor(TColor color, int delta) {
  // System colours are resolved to RGB first. Each channel is moved by delta and clamped, so (250,
  // 10, 128) with +24 becomes (255, 34, 152).
  const COLORREF rgb = ToRGB(color);
  auto channel = [delta](int value) { return std::clamp(value + delta, 0, 255); };
  return static_cast<TColor>(RGB(channel(GetRValue(rgb)), channel(GetGValue(rgb)), channel(GetBValue(rgb))));
}

TColor MixColors(TColor a, TColor b, int weight) {
  // `weight` is a's share out of 256. For example, weight 96 with a = 0 and b = 255 gives (159 *
  // 255) >> 8 = 158. Because the shares add to 255, equal inputs come out slightly darker: 255 and
  // 255 give 254.
  vcl::Assert(weight >= 0 && weight < 256, "Weight must be in 0..255");
  const COLORREF ca = ToRGB(a), cb = ToRGB(b);
  auto mix = [weight](int x, int y) { return (weight * x + (255 - weight) * y) >> 8; };
  return static_cast<TColor>(
      RGB(mix(GetRValue(ca), GetRValue(cb)), mix(GetGValue(ca), GetGValue(cb)), mix(GetBValue(ca), GetBValue(cb))));
}

// Fills `r` with a one-pixel checkerboard of c1 and c2; when both resolve to the same RGB it is a
// plain solid fill.
void FillPatternRect(HDC dc, const RECT& r, TColor c1, TColor c2) {
  if (IsEmpty(r)) return;
  if (ToRGB(c1) == ToRGB(c2)) {
    FillSolid(dc, r, c1);
    return;
  }
  // A packed 8 x 8 top-down 32-bit DIB: the header, then the checker pattern.
  struct {
    BITMAPINFOHEADER header;
    uint32_t pixels[64];
  } packed{};
  packed.header.biSize = sizeof(BITMAPINFOHEADER);
  packed.header.biWidth = 8;
  // A negative height makes the DIB top-down, so row 0 is the first row of `pixels`.
  packed.header.biHeight = -8;
  packed.header.biPlanes = 1;
  packed.header.biBitCount = 32;
  packed.header.biCompression = BI_RGB;
  // A 32-bit DIB pixel reads as 0x00RRGGBB, while a COLORREF holds 0x00BBGGRR, so the channels are
  // rearranged.
  auto toPixel = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
  const uint32_t p1 = toPixel(ToRGB(c1)), p2 = toPixel(ToRGB(c2));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) packed.pixels[y * 8 + x] = ((x + y) & 1) ? p2 : p1;
  // The brush reads the header and the pixels as one packed block, which is why they share a
  // struct with the pixels right after the 40-byte header.
  HBRUSH brush = CreateDIBPatternBrushPt(&packed, DIB_RGB_COLORS);
  // The pattern keeps its phase with the window, not with the rectangle.
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// ---- TArrowBar ---------------------------------------------------------------------------------

TArrowBar::TArrowBar(vcl::TComponent* owner) : TCustomControl(owner) {
  // The bar is opaque and WM_ERASEBKGND is swallowed, so Paint has to cover the whole client area
  // itself.
  SetControlStyle(vcl::TControlStyle{vcl::csCaptureMouse, vcl::csClickEvents, vcl::csSetCaption, vcl::csOpaque});
  // The timer belongs to the bar and stays off until a press or a hover starts it.
  timer_ = new vcl::TTimer(this);
  timer_->SetEnabled(false);
  timer_->OnTimer = [this](vcl::TObject*) { TimerTick(); };
  SetParentColor(false);
  SetColor(vcl::clScrollBar);
  SetBounds(0, 0, 100, 16);
}

TArrowBar::~TArrowBar() {
  // Clears the callback that captures `this`, so a later timer event does not reach TimerTick
  // during teardown.
  if (timer_) timer_->OnTimer = nullptr;
}

void TArrowBar::SetBackgnd(TRBBackgnd value) {
  // This setter and the similar ones below do nothing for an unchanged value and otherwise only
  // repaint.
  if (value == backgnd_) return;
  backgnd_ = value;
  Invalidate();
}

void TArrowBar::SetBorderStyle(vcl::TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  // The border width changes the non-client area that WMNCCalcSize computes, so the window is
  // recreated rather than just repainted.
  RecreateWnd();
}

void TArrowBar::SetButtonSize(int value) {
  if (value == buttonSize_) return;
  buttonSize_ = value;
  Invalidate();
}

void TArrowBar::SetHandleColor(TColor value) {
  if (value == handleColor_) return;
  handleColor_ = value;
  Invalidate();
}

void TArrowBar::SetKind(TScrollBarKind value) {
  if (value == kind_) return;
  kind_ = value;
  const auto state = ComponentState();
  // Only in the designer, and not while loading, are width and height swapped, so that a
  // horizontal bar turned vertical becomes tall; loaded bounds already match the loaded Kind.
  if (state.Contains(vcl::csDesigning) && !state.Contains(vcl::csLoading))
    SetBounds(Left(), Top(), Height(), Width());
  Invalidate();
}

void TArrowBar::SetShowArrows(bool value) {
  if (value == showArrows_) return;
  showArrows_ = value;
  Invalidate();
}

void TArrowBar::SetShowHandleGrip(bool value) {
  if (value == showHandleGrip_) return;
  showHandleGrip_ = value;
  Invalidate();
}

void TArrowBar::SetStyle(TRBStyle value) {
  // Unlike the other setters, this one recreates the window even when the value is unchanged.
  style_ = value;
  RecreateWnd();
}

// Length along the bar's axis; ClientThickness is the size across it.
int TArrowBar::ClientLength() { return kind_ == vcl::sbHorizontal ? ClientWidth() : ClientHeight(); }
int TArrowBar::ClientThickness() { return kind_ == vcl::sbHorizontal ? ClientHeight() : ClientWidth(); }

int TArrowBar::GetButtonSize() {
  if (!showArrows_) return 0;
  const int length = ClientLength(), thickness = ClientThickness();
  // A ButtonSize of 0 uses the bar's thickness, capped at 32. For a 100 x 16 horizontal bar that
  // gives 16, or 15 in the Mac style; at length 20 the buttons shrink to 10 each.
  const int size = buttonSize_ != 0 ? buttonSize_ : std::min(thickness, 32);
  int result = 2 * size < length ? size : length / 2;
  if (style_ == rbsMac) --result;
  // A size of 1 or less hides the buttons, and zero is also returned when ShowArrows is off.
  return result <= 1 ? 0 : result;
}

RECT TArrowBar::GetTrackRect() {
  RECT r = ClientRect();
  const int b = GetButtonSize();
  if (kind_ == vcl::sbHorizontal) InflateRect(&r, -b, 0);
  else InflateRect(&r, 0, -b);
  return r;
}

// The base bar has no handle; this empty rectangle makes GetZone and GetZoneRect fall back to the
// track alone.
RECT TArrowBar::GetHandleRect() { return RECT{0, 0, 0, 0}; }

bool TArrowBar::CanScroll() { return Enabled(); }

TBarZone TArrowBar::GetZone(int x, int y) {
  const RECT client = ClientRect();
  const POINT p{x, y};
  // The tests run in order: outside the client, the buttons, the handle, then the track on either
  // side of it.
  if (!PtInRect(&client, p)) return zoneNone;
  const int b = GetButtonSize();
  const bool horizontal = kind_ == vcl::sbHorizontal;
  const int along = horizontal ? x : y;
  const int length = horizontal ? client.right : client.bottom;
  if (along < b) return zoneFirstButton;
  if (along >= length - b) return zoneLastButton;
  const RECT handle = GetHandleRect();
  if (PtInRect(&handle, p)) return zoneHandle;
  const int handleStart = horizontal ? handle.left : handle.top;
  const int handleEnd = horizontal ? handle.right : handle.bottom;
  // The first pixel and the last pixel along the bar fall through to zoneNone; this only matters
  // when there are no buttons.
  if (along > 0 && along < handleStart) return zoneTrackBefore;
  if (along >= handleEnd && along < length - 1) return zoneTrackAfter;
  return zoneNone;
}

RECT TArrowBar::GetZoneRect(TBarZone zone) {
  const RECT client = ClientRect();
  const int b = GetButtonSize();
  const bool horizontal = kind_ == vcl::sbHorizontal;
  RECT r = client;
  switch (zone) {
    case zoneNone: return RECT{0, 0, 0, 0};
    case zoneFirstButton:
      if (horizontal) r.right = r.left + b;
      else r.bottom = r.top + b;
      return r;
    case zoneLastButton:
      if (horizontal) r.left = r.right - b;
      else r.top = r.bottom - b;
      return r;
    default: break;
  }
  const RECT track = GetTrackRect();
  RECT handle = GetHandleRect();
  // Without a usable handle, a zero-size handle at the track's centre splits the track in two: a
  // track from 16 to 84 gives before 16..50 and after 50..84.
  if (!CanScroll() || IsEmpty(handle)) {
    const int cx = (track.left + track.right) / 2, cy = (track.top + track.bottom) / 2;
    handle = RECT{cx, cy, cx, cy};
  }
  r = track;
  switch (zone) {
    case zoneTrackBefore:
      if (horizontal) r.right = handle.left;
      else r.bottom = handle.top;
      return r;
    case zoneHandle: return handle;
    case zoneTrackAfter:
      if (horizontal) r.left = handle.right;
      else r.top = handle.bottom;
      return r;
    default: return RECT{0, 0, 0, 0};
  }
}

void TArrowBar::DoChange() {
  // Either handler may free the bar: the change, and the step that made it, end there.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // OnChange always fires; OnUserChange follows only while fromUser_ is set, which
  // SetPositionFromUser and the range bar's TimerTick do around their steps.
  if (!vcl::FireEventWatching(OnChange, {alive}, this)) return;
  if (!fromUser_) return;
  vcl::FireEvent(OnUserChange, this);
}

void TArrowBar::Paint() {
  const bool horizontal = kind_ == vcl::sbHorizontal;
  const bool enabled = CanScroll();
  // The arrows are drawn first, then the two track zones, and the handle last so that it lies over
  // the track.
  if (showArrows_) {
    DrawArrow(GetZoneRect(zoneFirstButton), FirstDirection(), pressedZone_ == zoneFirstButton, enabled,
              hoverZone_ == zoneFirstButton);
    DrawArrow(GetZoneRect(zoneLastButton), LastDirection(), pressedZone_ == zoneLastButton, enabled,
              hoverZone_ == zoneLastButton);
  }
  // A disabled bar draws no handle, and its zones meet at the track's centre.
  const RECT handle = enabled ? GetHandleRect() : RECT{0, 0, 0, 0};
  DrawZone(GetZoneRect(zoneTrackBefore), FirstDirection(), pressedZone_ == zoneTrackBefore, enabled,
           hoverZone_ == zoneTrackBefore);
  DrawZone(GetZoneRect(zoneTrackAfter), LastDirection(), pressedZone_ == zoneTrackAfter, enabled,
           hoverZone_ == zoneTrackAfter);
  if (!IsEmpty(handle)) DrawButton(handle, horizontal, pressedZone_ == zoneHandle, hoverZone_ == zoneHandle);
}

void TArrowBar::DrawArrow(const RECT& r, TBarArrowDirection direction, bool pressed, bool enabled, bool hot) {
  if (IsEmpty(r)) return;
  HDC dc = Canvas()->Handle();
  if (style_ == rbsMac) return DrawMacArrow(dc, r, direction, pressed, enabled);
  if (UseThemes()) return DrawThemedArrow(dc, r, direction, pressed, enabled, hot);
  // This table and `bases` below are indexed by the direction value, so both list left, up, right,
  // down in the enum's order.
  static constexpr UINT kinds[] = {DFCS_SCROLLLEFT, DFCS_SCROLLUP, DFCS_SCROLLRIGHT, DFCS_SCROLLDOWN};
  UINT state = kinds[direction];
  if (!enabled) state |= DFCS_INACTIVE;
  if (pressed) state |= DFCS_PUSHED | DFCS_FLAT;
  // A local copy, because DrawFrameControl takes a non-const rectangle.
  RECT box = r;
  DrawFrameControl(dc, &box, DFC_SCROLL, state);
}

void TArrowBar::DrawThemedArrow(HDC dc, const RECT& r, TBarArrowDirection direction, bool pressed, bool enabled,
                                bool hot) {
  static constexpr int bases[] = {ABS_LEFTNORMAL, ABS_UPNORMAL, ABS_RIGHTNORMAL, ABS_DOWNNORMAL};
  int state = bases[direction];
  // Theme states follow the normal state as hot (+1), pressed (+2) and disabled (+3). Disabled
  // takes priority over pressed, and pressed over hot.
  if (!enabled) state += 3;
  else if (pressed) state += 2;
  else if (hot) state += 1;
  DrawScrollbarThemePart(dc, SBP_ARROWBTN, state, r);
}

void TArrowBar::DrawMacArrow(HDC dc, const RECT& rect, TBarArrowDirection direction, bool pressed, bool enabled) {
  RECT r = rect;
  const unsigned sides = SidesAwayFromTrack(direction);
  if (enabled) {
    DrawFrameSides(dc, r, sides, vcl::clWindowFrame);
    // A pressed arrow gets a flat face and a glyph moved down and right by one pixel instead of
    // the bevel.
    if (pressed) {
      FillSolid(dc, r, vcl::clBtnFace);
      OffsetRect(&r, 1, 1);
      InflateRect(&r, -1, -1);
    } else {
      DrawBevel(dc, r, vcl::clBtnHighlight, vcl::clBtnShadow, true);
      FillSolid(dc, r, vcl::clBtnFace);
    }
    DrawArrowGlyph(dc, r, direction, vcl::clBtnText);
  } else {
    DrawFrameSides(dc, r, sides, vcl::clBtnShadow);
    FillSolid(dc, r, vcl::clBtnFace);
    InflateRect(&r, -1, -1);
    // A disabled glyph looks engraved: a highlight copy one pixel down and right, with a shadow
    // copy on top.
    RECT engraved = r;
    OffsetRect(&engraved, 1, 1);
    DrawArrowGlyph(dc, engraved, direction, vcl::clBtnHighlight);
    DrawArrowGlyph(dc, r, direction, vcl::clBtnShadow);
  }
}

void TArrowBar::DrawButton(const RECT& r, bool horizontal, bool pressed, bool hot) {
  HDC dc = Canvas()->Handle();
  if (style_ == rbsMac) return DrawMacHandle(dc, r, handleColor_, pressed, showHandleGrip_, horizontal);
  if (UseThemes()) {
    // Thumb states: 1 normal, 2 hot, 3 pressed. The gripper is drawn over the same rectangle.
    const int state = pressed ? 3 : hot ? 2 : 1;
    DrawScrollbarThemePart(dc, horizontal ? SBP_THUMBBTNHORZ : SBP_THUMBBTNVERT, state, r);
    if (showHandleGrip_) DrawScrollbarThemePart(dc, horizontal ? SBP_GRIPPERHORZ : SBP_GRIPPERVERT, 0, r);
    return;
  }
  RECT box = r;
  DrawEdge(dc, &box, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

void TArrowBar::DrawZone(const RECT& r, TBarArrowDirection direction, bool pressed, bool enabled, bool hot) {
  HDC dc = Canvas()->Handle();
  // The Mac branch comes before the empty check because DrawMacZone makes its own checks.
  if (style_ == rbsMac) return DrawMacZone(dc, r, direction, pressed, enabled);
  if (IsEmpty(r)) return;
  if (UseThemes()) {
    // Left and up zones use the lower-track parts, right and down zones the upper-track parts.
    int part = SBP_LOWERTRACKHORZ;
    switch (direction) {
      case bdLeft: part = SBP_LOWERTRACKHORZ; break;
      case bdUp: part = SBP_LOWERTRACKVERT; break;
      case bdRight: part = SBP_UPPERTRACKHORZ; break;
      case bdDown: part = SBP_UPPERTRACKVERT; break;
    }
    DrawScrollbarThemePart(dc, part, pressed ? 3 : 1, r);
    return;
  }
  // With both colours the same, FillPatternRect fills solid, so a pressed classic zone is a solid
  // frame-coloured block.
  if (pressed) FillPatternRect(dc, r, vcl::clWindowFrame, vcl::clWindowFrame);
  else FillPatternRect(dc, r, vcl::clBtnHighlight, Color());
}

void TArrowBar::DrawMacZone(HDC dc, const RECT& rect, TBarArrowDirection direction, bool pressed, bool enabled) {
  RECT r = rect;
  if (IsEmpty(r)) return;
  DrawFrameSides(dc, r, SidesAwayFromTrack(direction), enabled ? vcl::clWindowFrame : vcl::clBtnShadow);
  if (pressed) {
    FillSolid(dc, r, vcl::clWindowFrame);
    return;
  }
  // Checked again because the frame lines may have used up the whole rectangle.
  if (IsEmpty(r)) return;
  if (!enabled) {
    FillSolid(dc, r, vcl::clBtnFace);
    return;
  }
  // The inner shadow line is mostly the midpoint of the highlight colour and the bar colour,
  // tinted with 32/256 of the frame colour.
  const TColor shadow = MixColors(vcl::clWindowFrame, MixColors(vcl::clBtnHighlight, Color(), 127), 32);
  // The shadow runs only along a left or top edge that was framed; the side that faces the handle
  // gets none.
  const bool leftEdge = direction == bdLeft || direction == bdUp || direction == bdDown;
  const bool topEdge = direction == bdLeft || direction == bdUp || direction == bdRight;
  if (leftEdge) {
    FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, shadow);
    ++r.left;
  }
  if (topEdge) {
    FillSolid(dc, RECT{r.left, r.top, r.right, r.top + 1}, shadow);
    ++r.top;
  }
  if (backgnd_ == bgPattern) FillPatternRect(dc, r, vcl::clBtnHighlight, Color());
  else FillSolid(dc, r, Color());
}

// ---- TArrowBar: timer and mouse ----------------------------------------------------------------

void TArrowBar::StartRepeat() {
  // The first step runs at once. The next tick comes after FirstRepeatDelay, and that tick
  // switches the interval to RepeatInterval, so steps then follow every 100 ms.
  timer_->SetEnabled(false);
  timer_->SetInterval(FirstRepeatDelay);
  // Set before the first tick so that tick counts as a step and not as the switch from waiting to
  // repeating.
  timerMode_ = tmRepeating;
  // The first step's change handlers may free the bar, and the press ends there.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TimerTick();
  if (!*alive) return;
  // A first step that could not move anything has already stopped the repeat; it stays so.
  if (timerMode_ != tmRepeating) return;
  timerMode_ = tmWaitForRepeat;
  timer_->SetEnabled(true);
}

void TArrowBar::StopRepeat() {
  // Leaving the repeat always hands the timer to hover polling, so the highlight clears once the
  // cursor leaves.
  timer_->SetEnabled(false);
  timerMode_ = tmNone;
  StartHover();
}

void TArrowBar::StartHover() {
  timer_->SetEnabled(false);
  // Restarting the timer makes the new interval apply from now.
  timer_->SetInterval(HoverCheckInterval);
  timerMode_ = tmHovering;
  timer_->SetEnabled(true);
}

void TArrowBar::StopHover() {
  timer_->SetEnabled(false);
  timerMode_ = tmNone;
  hoverZone_ = zoneNone;
  // Clears the hover highlight and repaints without it.
  Invalidate();
}

void TArrowBar::CancelTracking() { StopHover(); }

POINT TArrowBar::CursorClientPos() {
  POINT p{0, 0};
  GetCursorPos(&p);
  // Without a window handle the screen position is returned unconverted.
  if (HandleAllocated()) ::ScreenToClient(WindowHandle(), &p);
  return p;
}

void TArrowBar::TimerTick() {
  // The base tick only manages modes: it moves from the first delay to the repeat interval, or,
  // while hovering, polls the cursor and drops the highlight once it is outside the client area.
  if (timerMode_ == tmWaitForRepeat) {
    timer_->SetInterval(RepeatInterval);
    timerMode_ = tmRepeating;
  } else if (timerMode_ == tmHovering) {
    const RECT client = ClientRect();
    if (!PtInRect(&client, CursorClientPos())) StopHover();
  }
}

void TArrowBar::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // OnMouseDown may free the bar.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TCustomControl::MouseDown(button, shift, x, y);
  if (!*alive || button != vcl::mbLeft) return;
  // The zone is fixed at press time, and the press point is kept as the origin for dragging the
  // handle. A repeat starts for every zone, including the handle and none.
  pressedZone_ = GetZone(x, y);
  Invalidate();
  pressPoint_ = POINT{x, y};
  StartRepeat();
}

void TArrowBar::MouseMove(vcl::TShiftState shift, int x, int y) {
  // OnMouseMove may free the bar.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TCustomControl::MouseMove(shift, x, y);
  // Hover highlighting is skipped while any zone is pressed and while the bar cannot scroll.
  if (!*alive || pressedZone_ != zoneNone || !CanScroll()) return;
  const TBarZone zone = GetZone(x, y);
  if (zone == hoverZone_) return;
  hoverZone_ = zone;
  // Each change to a real zone restarts hover polling; moving onto zoneNone only repaints.
  if (zone != zoneNone) StartHover();
  Invalidate();
}

void TArrowBar::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // OnMouseUp may free the bar.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TCustomControl::MouseUp(button, shift, x, y);
  if (!*alive) return;
  // Any button's release clears the press and ends the repeat.
  pressedZone_ = zoneNone;
  Invalidate();
  StopRepeat();
}

void TArrowBar::CMEnabledChanged(vcl::TMessage& message) {
  TCustomControl::CMEnabledChanged(message);
  Invalidate();
}

void TArrowBar::CMMouseLeave(vcl::TMessage& message) {
  CancelTracking();
  TCustomControl::CMMouseLeave(message);
}

void TArrowBar::WMNCCalcSize(vcl::TWMNCCalcSize& message) {
  TCustomControl::WMNCCalcSize(message);
  const int border = GetBorderWidth();
  // The client area shrinks by the border width on every side, leaving room for DrawNCArea's edge.
  if (border > 0) InflateRect(&message.CalcSize_Params()->rgrc[0], -border, -border);
}

void TArrowBar::WMNCPaint(vcl::TMessage& message) {
  DrawNCArea(nullptr, nullptr);
  // A result of 0 marks the non-client paint as handled, so the default frame is not drawn.
  message.Result = 0;
}

void TArrowBar::DrawNCArea(HDC dc, HRGN) {
  if (GetBorderWidth() == 0 || !HandleAllocated()) return;
  // A DC taken here is released here; one passed in stays with the caller. The region parameter is
  // not used.
  const bool ownDC = dc == nullptr;
  if (ownDC) dc = GetWindowDC(WindowHandle());
  RECT window{};
  GetWindowRect(WindowHandle(), &window);
  // Window-DC coordinates start at the window's own top-left, so the edge rectangle is the window
  // size at the origin.
  RECT r{0, 0, window.right - window.left, window.bottom - window.top};
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  if (ownDC) ReleaseDC(WindowHandle(), dc);
}

void TArrowBar::Dispatch(vcl::TMessage& message) {
  if (message.Msg == WM_ERASEBKGND) {
    message.Result = 1;
    return;
  }
  TCustomControl::Dispatch(message);
}

// ---- TCustomRangeBar ---------------------------------------------------------------------------

TCustomRangeBar::TCustomRangeBar(vcl::TComponent* owner) : TArrowBar(owner) { UpdateEffectiveWindow(); }

TCustomRangeBar::~TCustomRangeBar() = default;

// A Window of 0 follows the control's full length along its axis: Range 1000 on a 200-pixel-wide
// horizontal bar gives a window of 200.
int32_t TCustomRangeBar::EffectiveWindow() const {
  if (window_ > 0) return window_;
  return Kind() == vcl::sbVertical ? Height() : Width();
}

// A range bar only scrolls when its range is larger than its window.
bool TCustomRangeBar::CanScroll() { return Enabled() && EffectiveWindow() < range_; }

void TCustomRangeBar::AdjustPosition() {
  // Positions are clamped to 0..range - window, so range 1000 and window 200 allow 0..800. When
  // the window is larger than the range, the limit is negative and the second test brings the
  // position back to 0.
  const float limit = static_cast<float>(range_ - EffectiveWindow());
  if (position_ > limit) position_ = limit;
  if (position_ < 0) position_ = 0;
}

void TCustomRangeBar::SetPosition(float value) {
  // NaN becomes 0, since NaN would never compare equal and would defeat the clamps.
  if (std::isnan(value)) value = 0;
  if (value == position_) return;
  // Form data holds the position the bar had beside the range, window and size written before
  // it: while it is read the value is taken as it stands, and no change is reported.
  if (Loading()) {
    position_ = value;
    return;
  }
  const float old = position_;
  position_ = value;
  AdjustPosition();
  // A change is reported only when clamping leaves a different value: at 800, asking for 900
  // clamps back to 800 and fires nothing.
  if (position_ != old) {
    Invalidate();
    DoChange();
  }
}

void TCustomRangeBar::SetPositionFromUser(float value) {
  // The change's handlers may free the bar.
  const std::shared_ptr<const bool> alive = AliveFlag();
  fromUser_ = true;
  try {
    SetPosition(value);
  } catch (...) {
    // fromUser_ is reset whether SetPosition returns or throws, but only while the bar still
    // exists.
    if (*alive) fromUser_ = false;
    throw;
  }
  if (*alive) fromUser_ = false;
}

void TCustomRangeBar::Recentre(int32_t oldWindow, int32_t oldRange) {
  if (!centered_ || EffectiveWindow() >= range_) return;
  double fraction = 0.5;
  // Keeps the same fraction of the range at the window's centre. Window 200 at position 300 in
  // range 1000 gives (100 + 300) / 1000 = 0.4, and a new range of 2000 then puts the position at
  // 800 - 100 = 700. If the old window covered the old range, the window is centred.
  if (oldWindow < oldRange && oldRange != 0) fraction = (oldWindow / 2.0 + position_) / oldRange;
  position_ = static_cast<float>(range_ * fraction - EffectiveWindow() / 2.0);
}

void TCustomRangeBar::SetParams(int32_t newRange, int32_t newWindow) {
  // Negative values count as 0.
  newRange = std::max(newRange, 0);
  newWindow = std::max(newWindow, 0);
  // The stored window, not the effective one, decides: a window equal to the bar's length is a
  // window of its own, which a window of 0 (follow the length) is not.
  if (newRange == range_ && newWindow == window_) return;
  // The old window is the effective one, so that Recentre sees what was on screen.
  const int32_t oldRange = range_, oldWindow = EffectiveWindow();
  range_ = newRange;
  window_ = newWindow;
  UpdateEffectiveWindow();
  // The position read after them is the one the bar had: while reading, nothing moves it.
  if (Loading()) return;
  Recentre(oldWindow, oldRange);
  AdjustPosition();
  Invalidate();
}

void TCustomRangeBar::Resize() {
  // The window follows the bar's length whether or not it is centred; only the position
  // keeps its centre for a centred bar.
  const int32_t oldWindow = lastWindow_;
  UpdateEffectiveWindow();
  if (!Loading()) {
    Recentre(oldWindow, range_);
    AdjustPosition();
  }
  TArrowBar::Resize();
}

RECT TCustomRangeBar::GetHandleRect() {
  RECT r{0, 0, ClientWidth(), ClientHeight()};
  const int b = GetButtonSize();
  const bool horizontal = Kind() == vcl::sbHorizontal;
  if (horizontal) InflateRect(&r, -b, 0);
  else InflateRect(&r, 0, -b);
  const int length = horizontal ? r.right - r.left : r.bottom - r.top;
  // A track of 17 pixels or fewer shows no handle, and a window that covers the range makes the
  // handle fill the whole track.
  if (length <= MinHandleSize) return RECT{0, 0, 0, 0};
  const int32_t window = EffectiveWindow();
  if (window >= range_) return r;
  // For a 168-pixel track, range 1000 and window 200, the size is round(33.6) = 34, and position
  // 400 gives an offset of round(67.2) = 67.
  int size = Round(double(length) * window / range_);
  int offset;
  // With window 50 the natural size would be 8, so it is raised to 17, and the offset spreads
  // range - window over the spare 151 pixels: round(151 * 400 / 950) = 64.
  if (size < MinHandleSize) {
    size = MinHandleSize;
    offset = Round(double(length - MinHandleSize) * position_ / (range_ - window));
  } else {
    offset = Round(double(length) * position_ / range_);
  }
  if (horizontal) {
    r.left += offset;
    r.right = r.left + size;
  } else {
    r.top += offset;
    r.bottom = r.top + size;
  }
  return r;
}

void TCustomRangeBar::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // With nothing to scroll, the press is dropped entirely; even the base MouseDown and its
  // OnMouseDown do not run.
  if (EffectiveWindow() >= range_) {
    pressedZone_ = zoneNone;
    return;
  }
  // The press's change handlers may free the bar.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TArrowBar::MouseDown(button, shift, x, y);
  if (!*alive) return;
  if (button == vcl::mbLeft && pressedZone_ == zoneHandle) {
    // A handle press drags instead of repeating, so the repeat turns into hover polling at once
    // and the starting position is kept for the drag.
    StopRepeat();
    positionAtPress_ = position_;
  }
}

void TCustomRangeBar::MouseMove(vcl::TShiftState shift, int x, int y) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  TArrowBar::MouseMove(shift, x, y);
  if (!*alive) return;
  const int32_t window = EffectiveWindow();
  if (pressedZone_ != zoneHandle || range_ <= window) return;
  const bool horizontal = Kind() == vcl::sbHorizontal;
  const int distance = horizontal ? x - pressPoint_.x : y - pressPoint_.y;
  // The track length in pixels, with 2 more taken off for a single border.
  int length = ClientLength() - 2 * GetButtonSize();
  if (BorderStyle() == vcl::bsSingle) length -= 2;
  double delta;
  // This is the same natural-size test that GetHandleRect makes. At natural size, pixels scale by
  // range / length: a 42-pixel drag on a 168-pixel track with range 1000 moves 250.
  if (length > 0 && Round(double(window) * length / range_) >= MinHandleSize) {
    delta = double(range_) * distance / length;
  } else if (length > MinHandleSize) {
    // For a minimum-size handle, the spare pixels map onto range - window: 42 * 950 / 151 rounds
    // to 264. Only this case rounds the delta.
    delta = Round(double(distance) * (range_ - window) / (length - MinHandleSize));
  } else {
    // Too short a track to drag along: nothing to map the distance onto.
    return;
  }
  // The total offset is added to the position at the press, not stepped, so a drag does not build
  // up rounding errors; clamping and OnUserChange happen in SetPositionFromUser.
  SetPositionFromUser(static_cast<float>(positionAtPress_ + delta));
}

void TCustomRangeBar::TimerTick() {
  TArrowBar::TimerTick();
  // The change's handlers may free the bar (and this timer with it): the repeat ends there.
  const std::shared_ptr<const bool> alive = AliveFlag();
  fromUser_ = true;
  try {
    auto clampedCursor = [this] {
      POINT p = CursorClientPos();
      // The cursor is clamped into the client area, so holding the button outside the bar still
      // pages by the track zone nearest to it.
      p.x = std::clamp<LONG>(p.x, 0, std::max(ClientWidth() - 1, 0));
      p.y = std::clamp<LONG>(p.y, 0, std::max(ClientHeight() - 1, 0));
      return p;
    };
    const float old = position_;
    switch (pressedZone_) {
      case zoneFirstButton:
        SetPosition(position_ - increment_);
        // An arrow repeat stops once a step no longer moves the position, that is, at either end.
        // The alive check comes first because StopRepeat touches members.
        if (*alive && position_ == old) StopRepeat();
        break;
      case zoneLastButton:
        SetPosition(position_ + increment_);
        if (*alive && position_ == old) StopRepeat();
        break;
      case zoneTrackBefore: {
        const POINT p = clampedCursor();
        const TBarZone zone = GetZone(p.x, p.y);
        // Paging by one window goes on only while the cursor is still before the handle; once the
        // handle reaches the cursor, ticks go on without moving it.
        if (zone == zoneFirstButton || zone == zoneTrackBefore) SetPosition(position_ - EffectiveWindow());
        break;
      }
      case zoneTrackAfter: {
        const POINT p = clampedCursor();
        const TBarZone zone = GetZone(p.x, p.y);
        if (zone == zoneTrackAfter || zone == zoneLastButton) SetPosition(position_ + EffectiveWindow());
        break;
      }
      default: break;
    }
  } catch (...) {
    if (*alive) fromUser_ = false;
    throw;
  }
  if (*alive) fromUser_ = false;
}

bool TCustomRangeBar::DoMouseWheel(vcl::TShiftState shift, int wheelDelta, vcl::TPoint mousePos) {
  // When no handler takes the wheel, each 120 units move one Increment: a delta of -120 with
  // Increment 8 moves -8. This goes through SetPosition, so fromUser_ stays unset and OnUserChange
  // does not fire. The wheel always counts as handled.
  if (!TArrowBar::DoMouseWheel(shift, wheelDelta, mousePos))
    SetPosition(position_ + static_cast<float>(double(wheelDelta) * increment_ / 120.0));
  return true;
}

TRangeBar::TRangeBar(vcl::TComponent* owner) : TCustomRangeBar(owner) {}
TRangeBar::~TRangeBar() = default;

// ---- TArrowBarAccess ---------------------------------------------------------------------------

void TArrowBarAccess::SetColor(TColor value) {
  // Each setter here passes its value through ForBoth to the TArrowBar setter of the same name.
  ForBoth([value](TArrowBar* bar) { bar->SetColor(value); });
}
void TArrowBarAccess::SetBackgnd(TRBBackgnd value) {
  ForBoth([value](TArrowBar* bar) { bar->SetBackgnd(value); });
}
void TArrowBarAccess::SetButtonSize(int value) {
  ForBoth([value](TArrowBar* bar) { bar->SetButtonSize(value); });
}
void TArrowBarAccess::SetHandleColor(TColor value) {
  ForBoth([value](TArrowBar* bar) { bar->SetHandleColor(value); });
}
void TArrowBarAccess::SetShowArrows(bool value) {
  ForBoth([value](TArrowBar* bar) { bar->SetShowArrows(value); });
}
void TArrowBarAccess::SetShowHandleGrip(bool value) {
  ForBoth([value](TArrowBar* bar) { bar->SetShowHandleGrip(value); });
}
void TArrowBarAccess::SetStyle(TRBStyle value) {
  ForBoth([value](TArrowBar* bar) { bar->SetStyle(value); });
}

// ---- form data ---------------------------------------------------------------------------------

VCL_PUBLISHED(TArrowBar, p) {
  // Each entry gives the property's stored name, getter, setter and listed default; Idents lets
  // colours be read and written as colour identifiers.
  p.Integer("Color", &TArrowBar::Color, &TArrowBar::SetColor, vcl::clScrollBar)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Bool("ParentColor", &TArrowBar::ParentColor, &TArrowBar::SetParentColor, false)
      .Enum("Backgnd", &TArrowBar::Backgnd, &TArrowBar::SetBackgnd, {"bgPattern", "bgSolid"}, bgPattern)
      .Enum("BorderStyle", &TArrowBar::BorderStyle, &TArrowBar::SetBorderStyle, {"bsNone", "bsSingle"}, vcl::bsSingle)
      .Integer("ButtonSize", &TArrowBar::ButtonSize, &TArrowBar::SetButtonSize, 0)
      .Integer("HandleColor", &TArrowBar::HandleColor, &TArrowBar::SetHandleColor, vcl::clBtnShadow)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Enum("Kind", &TArrowBar::Kind, &TArrowBar::SetKind, {"sbHorizontal", "sbVertical"}, vcl::sbHorizontal)
      .Bool("ShowArrows", &TArrowBar::ShowArrows, &TArrowBar::SetShowArrows, true)
      .Bool("ShowHandleGrip", &TArrowBar::ShowHandleGrip, &TArrowBar::SetShowHandleGrip, true)
      .Enum("Style", &TArrowBar::Style, &TArrowBar::SetStyle, {"rbsDefault", "rbsMac"}, rbsDefault)
      .Event("OnChange", &TArrowBar::OnChange)
      .Event("OnUserChange", &TArrowBar::OnUserChange);
}

VCL_PUBLISHED(TCustomRangeBar, p) {
  // Range and Window come before Position, which SetPosition and SetParams count on: while
  // loading, the position is stored unclamped after them. Position is the only entry with no
  // default.
  p.Bool("Centered", &TCustomRangeBar::Centered, &TCustomRangeBar::SetCentered, false)
      .Integer("Increment", &TCustomRangeBar::Increment, &TCustomRangeBar::SetIncrement, 8)
      .Integer("Range", &TCustomRangeBar::Range, &TCustomRangeBar::SetRange, 0)
      .Integer("Window", &TCustomRangeBar::Window, &TCustomRangeBar::SetWindow, 0)
      .Float("Position", &TCustomRangeBar::Position, &TCustomRangeBar::SetPosition);
}

// TRangeBar publishes nothing beyond what its bases publish.
VCL_PUBLISHED(TRangeBar, p) { (void)p; }

// Unlike TArrowBar's table, this one leaves out ParentColor, BorderStyle, Kind and the events, and
// Color has no default.
VCL_PUBLISHED(TArrowBarAccess, p) {
  p.Integer("Color", &TArrowBarAccess::Color, &TArrowBarAccess::SetColor)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Enum("Backgnd", &TArrowBarAccess::Backgnd, &TArrowBarAccess::SetBackgnd, {"bgPattern", "bgSolid"}, bgPattern)
      .Integer("ButtonSize", &TArrowBarAccess::ButtonSize, &TArrowBarAccess::SetButtonSize, 0)
      .Integer("HandleColor", &TArrowBarAccess::HandleColor, &TArrowBarAccess::SetHandleColor, vcl::clBtnShadow)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Bool("ShowArrows", &TArrowBarAccess::ShowArrows, &TArrowBarAccess::SetShowArrows, true)
      .Bool("ShowHandleGrip", &TArrowBarAccess::ShowHandleGrip, &TArrowBarAccess::SetShowHandleGrip, true)
      .Enum("Style", &TArrowBarAccess::Style, &TArrowBarAccess::SetStyle, {"rbsDefault", "rbsMac"}, rbsDefault);
}

}  // namespace bitmap
