/*
 * Implements a skinned track bar. The platform control keeps the position, the layout and the
 * thumb and channel rectangles, which this code reads through TBM_ messages. When skinned,
 * PaintCache composes the whole control in the skin data's cache bitmap in this order: background,
 * focus rectangle, channel mask, ticks, selection markers, OnSkinPaint, thumb, disabled look.
 * PaintToWindow then copies the cache to the window. WndProc routes skin commands, alpha commands,
 * focus, presses, releases and scroll notifications. It keeps thumbHeld_, which gives the thumb
 * state 2 and starts the fades run through fadeTimer_. User events may free the bar, so alive
 * flags guard the steps that follow them.
 */
#include "skin/controls/track_bar.h"

#include <algorithm>
#include <cmath>

#include "skin/controls/skin_commands.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/text_routines.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/screen.h"
#include "vcl/graphics/colours.h"

namespace skin {

namespace {

// std::nearbyint rounds in the current rounding mode, which by default goes to the nearest value
// with halves to even: 60.5 gives 60 and 155.5 gives 156.
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

// Mirrors a bitmap top to bottom (horizontal bar) or left to right (vertical bar).
void Mirror(vcl::TBitmap* bitmap, bool vertical) {
  HDC dc = bitmap->Canvas()->Handle();
  const int w = bitmap->Width(), h = bitmap->Height();
  // A negative destination extent flips the copy, starting at the last column or row. For a bitmap
  // 10 wide, the copy starts at x = 9 with width −10, so column 0 lands at column 9.
  if (vertical)
    StretchBlt(dc, w - 1, 0, -w, h, dc, 0, 0, w, h, SRCCOPY);
  else
    StretchBlt(dc, 0, h - 1, w, -h, dc, 0, 0, w, h, SRCCOPY);
}

}  // namespace

TsTrackBar::TsTrackBar(vcl::TComponent* owner) : vcl::TTrackBar(owner) {
  skinData_ = std::make_unique<TsCommonData>(this, true);
  skinData_->ControlCode = ccTrackBar;
  // 23 pixels at 96 dpi, at the screen's: the platform lays the track out by the thumb's length,
  // and a thumb of 96-dpi pixels in a bar the form data scaled stood beside its track.
  SetThumbLength(vcl::AtScreenDpi(23));
  vcl::TControlStyle style = ControlStyle();
  // Without csOpaque the control is not treated as covering all of its area.
  SetControlStyle(style.Exclude(vcl::csOpaque));
}

// The destructor's body runs before the members are destroyed, so any running fade is stopped
// while the skin data it uses still exists.
TsTrackBar::~TsTrackBar() { StopFadeTimer(fadeTimer_, skinData_.get()); }

void TsTrackBar::AfterConstruction() {
  vcl::TTrackBar::AfterConstruction();
  skinData_->Loaded();
}

void TsTrackBar::Loaded() {
  vcl::TTrackBar::Loaded();
  skinData_->Loaded();
}

// A repeated value does nothing. A new one invalidates the skin data so that the disabled look is
// redrawn.
void TsTrackBar::SetDisabledKind(TsDisabledKind value) {
  if (disabledKind_ == value) return;
  disabledKind_ = value;
  skinData_->Invalidate();
}

// ---- Geometry ----

vcl::TRect TsTrackBar::ThumbRect() {
  // Without a window the thumb is a 1×1 rectangle at the origin, which keeps the width and height
  // computed from it positive.
  RECT r{0, 0, 1, 1};
  if (HandleAllocated()) SendMessageA(Handle(), TBM_GETTHUMBRECT, 0, LPARAM(&r));
  return r;
}

vcl::TRect TsTrackBar::ChannelRect() {
  RECT r{0, 0, 0, 0};
  if (HandleAllocated()) SendMessageA(Handle(), TBM_GETCHANNELRECT, 0, LPARAM(&r));
  // The platform reports a vertical bar's channel lying on its side.
  if (Vertical()) r = RECT{r.top, r.left, r.bottom, r.right};
  return r;
}

// Returns the pixel where the thumb's centre stands for the value. With the channel starting at 8
// and 200 long, a thumb 10 long and a range of 0..100, value 50 gives 8 + 5 + round(50 × 190 /
// 100) = 108. An empty or inverted range puts every value at the start of the travel.
int32_t TsTrackBar::ValueToPixel(int32_t value) {
  const vcl::TRect channel = ChannelRect(), thumb = ThumbRect();
  const int32_t start = Vertical() ? channel.top : channel.left;
  const int32_t length = Vertical() ? channel.bottom - channel.top : channel.right - channel.left;
  const int32_t thumbLength = Vertical() ? thumb.bottom - thumb.top : thumb.right - thumb.left;
  const int32_t range = Max() - Min();
  if (range <= 0) return start + thumbLength / 2;
  return start + thumbLength / 2 + RoundEven(double(value - Min()) * (length - thumbLength) / range);
}

// Returns one pixel for each of the platform's ticks, or an empty list without a window or with
// tsNone.
std::vector<int32_t> TsTrackBar::TickPositions() {
  std::vector<int32_t> positions;
  if (!HandleAllocated() || TickStyle() == vcl::tsNone) return positions;
  const int32_t n = int32_t(SendMessageA(Handle(), TBM_GETNUMTICS, 0, 0));
  // A single tick (or none) has no distance between ticks to divide by.
  if (n < 2) return positions;
  const vcl::TRect channel = ChannelRect(), thumb = ThumbRect();
  const int32_t start = Vertical() ? channel.top : channel.left;
  const int32_t end = Vertical() ? channel.bottom : channel.right;
  const int32_t thumbLength = Vertical() ? thumb.bottom - thumb.top : thumb.right - thumb.left;
  if (TickStyle() == vcl::tsAuto) {
    // tsAuto spreads the ticks evenly over the travel. With start 8, end 208, a thumb 10 long and
    // 5 ticks, the step is 190 / 4 = 47.5 and the positions are 13, 60, 108, 156 and 203.
    const double step = double(end - start - thumbLength) / (n - 1);
    for (int32_t i = 0; i < n; ++i) positions.push_back(RoundEven(i * step + start + thumbLength / 2));
  } else {
    // Otherwise the first and last ticks stand at the ends of the travel, and the n − 2 ticks
    // between them come from TBM_GETTICPOS, so the list still has n entries.
    positions.push_back(start + thumbLength / 2);
    for (int32_t i = 0; i < n - 2; ++i) positions.push_back(int32_t(SendMessageA(Handle(), TBM_GETTICPOS, i, 0)));
    positions.push_back(end - thumbLength / 2);
  }
  return positions;
}

// Returns 2 while the thumb is held, 1 while the bar is hot, and 0 otherwise. Skinned ticks use
// the same state.
int32_t TsTrackBar::ThumbState() {
  if (thumbHeld_) return 2;
  return skinData_->InHotState() ? 1 : 0;
}

// ---- Painting ----

void TsTrackBar::PaintTick(int32_t x, int32_t y, int tickMask) {
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  TsSkinManager* m = skinData_->GetSkinManager();
  // A skinned tick mask is centred across the position, by its frame height on a vertical bar and
  // by its frame width on a horizontal one.
  if (m && m->IsMaskIndexValid(tickMask)) {
    const TsMaskData& mask = m->Masks[size_t(tickMask)];
    if (Vertical())
      y -= MaskFrameHeight(mask) / 2;
    else
      x -= MaskFrameWidth(mask) / 2;
    TsBackgroundInfo info;
    FillBmpBgInfo(cache, 0, 0, info);
    PaintMaskGlyph(cache, vcl::TPoint{x, y}, ThumbState(), info, mask, kGlyphNormal);
    return;
  }
  vcl::TRect r = Vertical() ? vcl::TRect{x, y, x + kTickLength, y + 2} : vcl::TRect{x, y, x + 2, y + kTickLength};
  int32_t count = 1;
  Draw3DFrameLines(cache->Canvas()->Handle(), r, vcl::TColor(vcl::ColorToRGB(vcl::clBtnShadow)), count,
                   vcl::TColor(0xFFFFFF));
}

void TsTrackBar::PaintSelectionMarkers(const vcl::TRect& channel, int32_t off) {
  // Nothing is drawn while both ends of the selection are 0 or less.
  if (SelStart() <= 0 && SelEnd() <= 0) return;
  vcl::TCanvas* canvas = skinData_->CacheBitmap->Canvas();
  TsSkinManager* m = skinData_->GetSkinManager();
  // The skin's global font colour is used when there is a skin manager; otherwise clBtnText.
  const vcl::TColor colour = m ? m->GetGlobalFontColor() : vcl::clBtnText;
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->Brush()->SetColor(colour);
  canvas->Pen()->SetStyle(vcl::psSolid);
  canvas->Pen()->SetColor(colour);
  const bool first = TickMarks() == vcl::tmTopLeft || TickMarks() == vcl::tmBoth;
  const bool second = TickMarks() == vcl::tmBottomRight || TickMarks() == vcl::tmBoth;
  // Through the canvas, which selects its pen and brush into the device first.
  auto triangle = [canvas](vcl::TPoint a, vcl::TPoint b, vcl::TPoint c) { canvas->Polygon({a, b, c}); };
  // The markers are 3-pixel triangles on each side that carries tick marks, just outside the
  // ticks. The start's triangle lies before its pixel and the end's after it.
  const int32_t ps = ValueToPixel(SelStart()), pe = ValueToPixel(SelEnd());
  if (!Vertical()) {
    if (first) {
      const int32_t y0 = channel.top - off - kTickLength;
      triangle({ps, y0}, {ps, y0 - 3}, {ps - 3, y0 - 3});
      triangle({pe, y0}, {pe, y0 - 3}, {pe + 3, y0 - 3});
    }
    if (second) {
      const int32_t y0 = channel.bottom + off;
      triangle({ps, y0}, {ps, y0 + 3}, {ps - 3, y0 + 3});
      triangle({pe, y0}, {pe, y0 + 3}, {pe + 3, y0 + 3});
    }
  } else {
    if (first) {
      const int32_t x0 = channel.left - off - kTickLength;
      triangle({x0, ps}, {x0 - 3, ps - 3}, {x0 - 3, ps});
      triangle({x0, pe}, {x0 - 3, pe}, {x0 - 3, pe + 3});
    }
    if (second) {
      const int32_t x0 = channel.right + off;
      triangle({x0, ps}, {x0 + 3, ps - 3}, {x0 + 3, ps});
      triangle({x0, pe}, {x0 + 3, pe}, {x0 + 3, pe + 3});
    }
  }
}

void TsTrackBar::PaintBody() {
  TsCommonData* link = skinData_.get();
  TsSkinManager* m = link->GetSkinManager();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  vcl::TRect channel = ChannelRect();
  // The channel mask, when the skin has one, is painted in a channel narrowed to the mask's frame
  // thickness minus one and centred across the platform's channel. For example, a channel from top
  // 10 to bottom 20 with a frame 5 high becomes 13..17.
  const int channelMask = m->FindMaskIndex(link->SectionIndex, link->SkinSection(), "SLIDERCHANNEL");
  if (m->IsMaskIndexValid(channelMask)) {
    int32_t fw = 0, fh = 0;
    m->MaskFrameSize(channelMask, fw, fh);
    if (Vertical()) {
      channel.left += (channel.right - channel.left - (fw - 1)) / 2;
      channel.right = channel.left + fw - 1;
    } else {
      channel.top += (channel.bottom - channel.top - (fh - 1)) / 2;
      channel.bottom = channel.top + fh - 1;
    }
    TsBackgroundInfo info;
    FillBmpBgInfo(cache, 0, 0, info);
    PaintSlicedMask(cache, channel, true, info, m->Masks[size_t(channelMask)], link->InHotState() ? 1 : 0, false);
  }
  const vcl::TRect thumb = ThumbRect();
  const int32_t thumbThickness = Vertical() ? thumb.right - thumb.left : thumb.bottom - thumb.top;
  const int32_t channelThickness = Vertical() ? channel.right - channel.left : channel.bottom - channel.top;
  // off is the gap between the channel's edge and the ticks. For example, a thumb 21 thick over a
  // channel 4 thick gives (21 − 4) / 2 + 2 = 10.
  const int32_t off = (thumbThickness - channelThickness) / 2 + 2;
  if (TickStyle() != vcl::tsNone) {
    const int tickMask = m->FindMaskIndex(link->SectionIndex, link->SkinSection(), Vertical() ? "TICKVERT" : "TICKHORZ");
    const bool selection = SelStart() != 0 || SelEnd() != 0;
    const int32_t selStartPixel = ValueToPixel(SelStart()), selEndPixel = ValueToPixel(SelEnd());
    const bool first = TickMarks() == vcl::tmTopLeft || TickMarks() == vcl::tmBoth;
    const bool second = TickMarks() == vcl::tmBottomRight || TickMarks() == vcl::tmBoth;
    // The ticks use the narrowed channel, so they sit at the same distance from the painted
    // channel on either side.
    for (int32_t p : TickPositions()) {
      // The selection markers stand where the ticks of its ends would be.
      if (selection && (p == selStartPixel || p == selEndPixel)) continue;
      if (Vertical()) {
        if (first) PaintTick(channel.left - off - kTickLength, p, tickMask);
        if (second) PaintTick(channel.right + off, p, tickMask);
      } else {
        if (first) PaintTick(p, channel.top - off - kTickLength, tickMask);
        if (second) PaintTick(p, channel.bottom + off, tickMask);
      }
    }
  }
  PaintSelectionMarkers(channel, off);
}

void TsTrackBar::PaintThumb() {
  TsCommonData* link = skinData_.get();
  TsSkinManager* m = link->GetSkinManager();
  int mask = -1;
  // A vertical bar prefers SLIDERVMASK and falls back to SLIDERMASK. The thumb is skipped when
  // neither exists, when the slider is hidden, or when the mask's frame is empty.
  if (Vertical()) mask = m->FindMaskIndex(link->SectionIndex, link->SkinSection(), "SLIDERVMASK");
  if (!m->IsMaskIndexValid(mask)) mask = m->FindMaskIndex(link->SectionIndex, link->SkinSection(), "SLIDERMASK");
  if (!m->IsMaskIndexValid(mask) || !SliderVisible()) return;
  const TsMaskData& data = m->Masks[size_t(mask)];
  const int32_t fw = MaskFrameWidth(data), fh = MaskFrameHeight(data);
  if (fw <= 0 || fh <= 0) return;
  vcl::TBitmap* cache = link->CacheBitmap.get();
  const vcl::TRect r = ThumbRect();
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  const int32_t thickness = Vertical() ? w : h;
  const bool mirrored = TickMarks() == vcl::tmTopLeft;
  // The mask is painted directly, centred in the platform's rectangle, when the thickness is the
  // default thumb length of 23 or the rectangle matches the frame, and the ticks are not on the
  // top or left side only. A frame of 11×19 in an 11×21 rectangle lands one pixel down.
  if ((thickness == 23 || (w == fw && h == fh)) && !mirrored) {
    TsBackgroundInfo info;
    FillBmpBgInfo(cache, 0, 0, info);
    PaintMaskGlyph(cache, vcl::TPoint{r.left + (w - fw) / 2, r.top + (h - fh) / 2}, ThumbState(), info, data,
                   kGlyphNormal);
    return;
  }
  if (w <= 0 || h <= 0) return;
  // The thumb is drawn at its natural size over what lies under it, turned to point up or
  // left when the ticks are there, then fitted to the platform's thumb rectangle.
  auto image = CreateBmp24(fw, fh);
  HDC imageDC = image->Canvas()->Handle();
  HDC cacheDC = cache->Canvas()->Handle();
  // HALFTONE keeps the scaled background and thumb smooth when the platform's rectangle differs
  // from the frame size.
  SetStretchBltMode(imageDC, HALFTONE);
  StretchBlt(imageDC, 0, 0, fw, fh, cacheDC, r.left, r.top, w, h, SRCCOPY);
  if (mirrored) Mirror(image.get(), Vertical());
  TsBackgroundInfo info;
  FillBmpBgInfo(image.get(), 0, 0, info);
  PaintMaskGlyph(image.get(), vcl::TPoint{0, 0}, ThumbState(), info, data, kGlyphNormal);
  if (mirrored) Mirror(image.get(), Vertical());
  SetStretchBltMode(cacheDC, HALFTONE);
  StretchBlt(cacheDC, r.left, r.top, w, h, imageDC, 0, 0, fw, fh, SRCCOPY);
}

void TsTrackBar::PaintCache() {
  TsCommonData* link = skinData_.get();
  // The cache is set up and the background asked from the parent on every paint, so each paint
  // starts from a fresh image.
  link->InitCacheBmp24();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  TsBackgroundInfo bg;
  link->GetParentBgInfo(bg);
  const vcl::TRect client{0, 0, Width(), Height()};
  PaintSkinDataItem(link, bg, true, false, cache, vcl::TPoint{Left(), Top()}, client, link->InHotState() ? 1 : 0);
  // The dotted focus rectangle is inset by one pixel and also shows while the thumb is held, when
  // ShowFocus is on.
  if (showFocus_ && ((HandleAllocated() && Focused()) || thumbHeld_)) {
    vcl::TRect focus = client;
    InflateRect(&focus, -1, -1);
    DrawDottedFocusRect(cache->Canvas(), focus);
  }
  PaintBody();
  // The handler may free the bar, and its cache with it: the callers end with it.
  if (!vcl::FireEventWatching(OnSkinPaint, {AliveFlag()}, this, cache->Canvas())) return;
  PaintThumb();
  if (!Enabled()) ApplyDisabledKind(cache, disabledKind_, Parent(), vcl::TPoint{Left(), Top()}, bg);
  // The cache counts as current only once every step has run.
  link->CacheStale = false;
}

void TsTrackBar::PaintToWindow(HDC dc) {
  TsCommonData* link = skinData_.get();
  if (IsDestroying(this) || !link->IsSkinned()) return;
  // While the skin data is updating, the paint is skipped and marked pending, and a later repaint
  // command carries it out. While a fade runs, its timer paints the frames.
  link->UpdatePending = link->IsUpdating();
  if (link->UpdatePending || (fadeTimer_ && fadeTimer_->Enabled())) return;
  const std::shared_ptr<const bool> alive = AliveFlag();
  PaintCache();
  if (!*alive) return;
  // Transparent corners apply only when the control has a skin section.
  if (link->SectionIndex >= 0) PaintTransparentCorners(link, 0);
  BitBlt(dc, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TsTrackBar::PaintWindow(HDC dc) {
  if (!skinData_->IsSkinned(false)) {
    vcl::TTrackBar::PaintWindow(dc);
    return;
  }
  if (fadeTimer_ && fadeTimer_->Enabled()) return;
  // The window is kept: OnSkinPaint may free the bar.
  const HWND wnd = Handle();
  // With no device context given, the window's own context is borrowed and released after the
  // paint.
  HDC own = dc ? nullptr : GetDC(wnd);
  PaintToWindow(dc ? dc : own);
  if (own) ReleaseDC(wnd, own);
}

bool TsTrackBar::DoMouseWheel(vcl::TShiftState shift, int wheelDelta, vcl::TPoint mousePos) {
  // The base class's handling comes first. When it reports the wheel handled, nothing more
  // happens.
  if (vcl::TTrackBar::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  // Whole notches only: a delta of 240 gives 2, and 60 gives 0, which does nothing. From position
  // 10 with LineSize 1, a delta of −240 gives 10 + 2 = 12, clamped to Min..Max.
  const int32_t notches = wheelDelta / WHEEL_DELTA;
  if (notches == 0 || !Enabled()) return false;
  const int32_t before = Position();
  // Turning the wheel towards the user moves on, as the Down and Right keys do.
  SetPosition(std::clamp(before - notches * LineSize(), Min(), Max()));
  if (Position() != before) {
    // The events run only when the position really changed, so turning the wheel at either end is
    // silent.
    skinData_->CacheStale = true;
    // OnChange and OnUserChange may free the track bar.
    const std::shared_ptr<const bool> alive = AliveFlag();
    Changed();
    if (!*alive) return true;
    if (!vcl::FireEventWatching(OnUserChange, {alive}, this)) return true;
    Repaint();
  }
  return true;
}

// ---- Messages ----

void TsTrackBar::FadeTo(TacAnimatEvent event, bool halve) {
  // halve is passed to FadeOnEvent along with the event. Presses and releases pass true, entering
  // and leaving false.
  FadeOnEvent(fadeTimer_, skinData_.get(), animatEvents_, event, halve);
}

void TsTrackBar::WndProc(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  if (IsCommonSkinCommand(message)) {
    // Every skin change stops a running fade first, so no frame of the old look is drawn
    // afterwards.
    auto stopFade = [&](bool) { StopFadeTimer(fadeTimer_, link); };
    const TSkinNewsSteps repaint{.Before = stopFade, .After = [this](bool) {
                                   Repaint();
                                   return true;
                                 }};
    if (AnswerSkinCommand(this, message, link,
                          {.SkinSet = repaint,
                           .SkinRemoved = {.Before = stopFade,
                                           .After =
                                               [this](bool) {
                                                 // The platform control draws itself again.
                                                 if (HandleAllocated()) RecreateWnd();
                                                 return true;
                                               }},
                           .SkinRefresh = repaint}))
      return;
  }
  if (message.Msg == SM_ALPHACMD) {
    switch (AlphaCommand(message)) {
      // The pending repaint is carried out, and the message then goes on to the handling below.
      case cmdRepaint:
        if (link->UpdatePending) {
          link->UpdatePending = false;
          Repaint();
        }
        break;
      case cmdStopFade:
        StopFadeTimer(fadeTimer_, link);
        return;
      // The cache is composed on request. The message then goes on to the handling below unless
      // OnSkinPaint freed the bar.
      case cmdPaintToCache: {
        const std::shared_ptr<const bool> alive = AliveFlag();
        PaintCache();
        if (!*alive) return;
        break;
      }
      case cmdFadeFrame: {
        // A fade frame arrives as a bitmap in LParam and is copied to the window's device context.
        // The result is 1 only when it was drawn.
        message.Result = 0;
        auto* image = reinterpret_cast<vcl::TBitmap*>(message.LParam);
        if (image && HandleAllocated()) {
          HDC dc = GetWindowDC(Handle());
          BitBlt(dc, 0, 0, Width(), Height(), image->Canvas()->Handle(), 0, 0, SRCCOPY);
          ReleaseDC(Handle(), dc);
          message.Result = 1;
        }
        return;
      }
      case cmdGetApplication:
        message.Result = LRESULT(vcl::Application);
        return;
    }
  }
  // CN_HSCROLL and CN_VSCROLL carry the platform's reports of a moved position. They end in a
  // repaint and in OnUserChange.
  const bool scroll = message.Msg == vcl::CN_HSCROLL || message.Msg == vcl::CN_VSCROLL;
  // A scroll runs OnChange, which may free the bar: the message ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (ControlReadyToPaint(this) && link->IsSkinned()) {
    const bool active = !IsDesigning(this) && Enabled();
    bool done = false;
    switch (message.Msg) {
      case WM_SETFOCUS:
      case vcl::CM_ENTER:
        if (IsDesigning(this)) break;
        vcl::TTrackBar::WndProc(message);
        // OnEnter may have freed the bar.
        if (!*alive) return;
        // After the base class has handled the focus change, an active bar steps its fade or
        // repaints to show the focus rectangle.
        if (Enabled()) {
          if (fadeTimer_)
            fadeTimer_->FadeStep();
          else
            Repaint();
        }
        done = true;
        break;
      case WM_KILLFOCUS:
      case vcl::CM_EXIT:
        if (IsDesigning(this)) break;
        vcl::TTrackBar::WndProc(message);
        // OnExit may have freed the bar.
        if (!*alive) return;
        if (Enabled()) StopFadeTimer(fadeTimer_, link);
        if (!IsDestroying(this)) Repaint();
        done = true;
        break;
      case WM_PAINT: {
        vcl::TControlStateScope customPaint(this, vcl::csCustomPaint);
        PreprocessControlMessage(message, link);
        vcl::TTrackBar::WndProc(message);
        done = true;
        break;
      }
      case WM_ERASEBKGND:
        message.Result = 1;
        return;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        if (!active) break;
        SuspendHints();
        // The click point is read as signed 16-bit coordinates from LParam. A press inside the
        // thumb holds it and fades to the pressed look; a press elsewhere stops any fade.
        POINT p{short(LOWORD(message.LParam)), short(HIWORD(message.LParam))};
        RECT thumb = ThumbRect();
        if (PtInRect(&thumb, p)) {
          thumbHeld_ = true;
          FadeTo(aeMouseDown, true);
        } else {
          StopFadeTimer(fadeTimer_, link);
        }
        break;
      }
      case WM_LBUTTONUP:
      case WM_CAPTURECHANGED:
      case WM_CANCELMODE:
        // A release on an inactive bar is left to the base class, but a lost capture or cancelled
        // mode ends the press in any case.
        if (!active && message.Msg == WM_LBUTTONUP) break;
        // A lost capture (another window took it) ends the press as a release does.
        RestoreHints();
        if (thumbHeld_) {
          thumbHeld_ = false;
          FadeTo(aeMouseUp, true);
        } else if (message.Msg == WM_LBUTTONUP) {
          StopFadeTimer(fadeTimer_, link);
        }
        break;
      case WM_PRINT:
        // WM_PRINT draws the control into the device context given in WParam, through the same
        // path as a paint.
        PaintWindow(reinterpret_cast<HDC>(message.WParam));
        return;
      case vcl::CN_HSCROLL:
      case vcl::CN_VSCROLL:
        StopFadeTimer(fadeTimer_, link);
        // The platform has moved the thumb, so the cached image is out of date.
        link->CacheStale = true;
        break;
    }
    if (!done) {
      if (!PreprocessControlMessage(message, link)) vcl::TTrackBar::WndProc(message);
      if (!*alive) return;
      if (scroll) Repaint();
      if (message.Msg == WM_MOVE && IsDesigning(this)) Repaint();
      // The hover state is left alone while the thumb is held, so the pressed look stays until the
      // release.
      if ((message.Msg == vcl::CM_MOUSEENTER || message.Msg == vcl::CM_MOUSELEAVE) && !IsDesigning(this) &&
          !thumbHeld_) {
        link->MouseOver = message.Msg == vcl::CM_MOUSEENTER;
        link->CacheStale = false;
        FadeTo(link->MouseOver ? aeMouseEnter : aeMouseLeave, false);
      }
    }
  } else {
    vcl::TTrackBar::WndProc(message);
  }
  if (!*alive) return;
  // A copy, the last step: the handler may free the bar, and with it the event.
  if (scroll)
    vcl::FireEvent(OnUserChange, this);
}

VCL_PUBLISHED(TsTrackBar, p) {
  using C = TsTrackBar;
  // The ThumbLength default of 23 is the value that the constructor scales to the screen's dpi.
  // ShowFocus defaults to off.
  p.Integer("ThumbLength", &C::ThumbLength, &C::SetThumbLength, 23)
      .Set("AnimatEvents", &C::AnimatEvents, &C::SetAnimatEvents, AnimatEventNames, DefaultAnimatEvents)
      .Set("DisabledKind", &C::DisabledKind, &C::SetDisabledKind, DisabledKindNames, TsDisabledKind{dkBlended})
      .Object("SkinData", &C::SkinData)
      .Bool("ShowFocus", &C::ShowFocus, &C::SetShowFocus, false)
      .Event("OnUserChange", &C::OnUserChange)
      .Event("OnSkinPaint", &C::OnSkinPaint);
}

}  // namespace skin
