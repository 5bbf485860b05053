/*
 * Makes a splitter bar that draws itself from the skin when skinned, and otherwise lets the
 * platform splitter paint and lays an optional glyph centred over its image. The skin data holds
 * the cache bitmap, the hot state and the stale and pending flags that Paint and WndProc share.
 * Paint composes the parent's background, the skin item in state 0, 1 or 2, and the glyph in the
 * cache, copies it to the canvas and then empties the cache. MouseDown and MouseUp bracket a drag
 * with sizing_ and suspended hints. Several paths hold an alive flag across calls that run user
 * events, because those events may free the splitter.
 */
#include "skin/controls/splitter.h"

#include "skin/controls/skin_commands.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/keyed_copies.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"

namespace skin {

// The skin data exists before any other member reads it. The width of 6 matches the published
// default of Width below.
TsSplitter::TsSplitter(vcl::TComponent* owner) : vcl::TSplitter(owner), glyph_(std::make_unique<vcl::TBitmap>()) {
  skinData_ = std::make_unique<TsCommonData>(this, true);
  skinData_->ControlCode = ccSplitter;
  SetControlStyle(vcl::TControlStyle{vcl::csAcceptsControls, vcl::csCaptureMouse, vcl::csClickEvents, vcl::csOpaque,
                                     vcl::csDoubleClicks});
  SetWidth(6);
}

TsSplitter::~TsSplitter() = default;

// AfterConstruction and Loaded both pass Loaded on to the skin data, so a splitter made in code
// and one read from form data both reach it.
void TsSplitter::AfterConstruction() {
  vcl::TSplitter::AfterConstruction();
  skinData_->Loaded();
}

void TsSplitter::Loaded() {
  vcl::TSplitter::Loaded();
  skinData_->Loaded();
}

// Assign copies the image into the owned glyph, and the repaint shows it at once.
void TsSplitter::SetGlyph(vcl::TBitmap* value) {
  glyph_->Assign(value);
  Repaint();
}

void TsSplitter::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  SuspendHints();
  if (AutoSnap() && Parent()) {
    // A neighbour collapsed to nothing is put back beside the bar before the drag starts.
    vcl::TWinControl* parent = Parent();
    for (int i = 0; i < parent->ControlCount(); ++i) {
      vcl::TControl* c = parent->Controls(i);
      if (c == this) continue;
      // Only top and left alignment are handled: a zero-height neighbour takes the bar's Top, a
      // zero-width one its Left, and a bar aligned to the bottom or right leaves its neighbours as
      // they are.
      if (Align() == vcl::alTop && c->Height() == 0) c->SetTop(Top());
      if (Align() == vcl::alLeft && c->Width() == 0) c->SetLeft(Left());
    }
  }
  // The base class runs OnMouseDown, which may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  vcl::TSplitter::MouseDown(button, shift, x, y);
  if (!*alive) return;
  // sizing_ selects state 2 in Paint. That state is used only with rsUpdate, so the other resize
  // styles need no repaint here.
  sizing_ = true;
  if (ResizeStyle() == vcl::rsUpdate) Repaint();
}

void TsSplitter::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The base class runs OnMouseUp, which may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  vcl::TSplitter::MouseUp(button, shift, x, y);
  if (!*alive) return;
  sizing_ = false;
  if (ResizeStyle() == vcl::rsUpdate) Repaint();
  // The hints return last, after the base class has ended the drag.
  RestoreHints();
}

void TsSplitter::PaintGlyph(vcl::TBitmap* target, const TsBackgroundInfo& info) {
  if (glyph_->Empty()) return;
  // The glyph is centred in the bar. For example, a 4×10 glyph in a 6×200 bar lands at x = (6−4)/2
  // = 1 and y = (200−10)/2 = 95. A glyph larger than the bar gets a negative offset and is still
  // centred.
  const int32_t x = (Width() - glyph_->Width()) / 2, y = (Height() - glyph_->Height()) / 2;
  // A 32-bit glyph is copied over the background that info describes, with its own per-pixel
  // alpha.
  if (glyph_->PixelFormat() == vcl::pf32bit) {
    CopyTransparentOnBg(vcl::TRect{x, y, x + glyph_->Width(), y + glyph_->Height()},
                        vcl::TRect{0, 0, glyph_->Width(), glyph_->Height()}, target, true, info, glyph_.get());
  } else {
    // Other formats are converted in place, so glyph_ stays 24-bit from then on. The colour of its
    // bottom-left pixel is passed as the key colour.
    if (glyph_->PixelFormat() != vcl::pf24bit) glyph_->SetPixelFormat(vcl::pf24bit);
    const uint32_t bottomLeft = uint32_t(GetPixel(glyph_->Canvas()->Handle(), 0, glyph_->Height() - 1));
    CopyWithKeyColor(target, glyph_.get(), x, vcl::TColor(bottomLeft), y);
  }
}

void TsSplitter::Paint() {
  TsCommonData* link = skinData_.get();
  if (!link->IsSkinned(false)) {
    // Its paint ends with the application's OnPaint, which may free the splitter.
    const std::shared_ptr<const bool> alive = AliveFlag();
    vcl::TSplitter::Paint();
    if (!*alive) return;
    if (!glyph_->Empty()) {
      // The glyph over what the platform painted.
      auto area = CreateBmp24(Width(), Height());
      BitBlt(area->Canvas()->Handle(), 0, 0, Width(), Height(), Canvas()->Handle(), 0, 0, SRCCOPY);
      TsBackgroundInfo info;
      FillBmpBgInfo(area.get(), 0, 0, info);
      PaintGlyph(area.get(), info);
      BitBlt(Canvas()->Handle(), 0, 0, Width(), Height(), area->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    return;
  }
  link->InitCacheBmp24();
  // The state is 2 while a drag is repainting live (rsUpdate), 1 while the bar is hot, and 0
  // otherwise.
  const int32_t state = sizing_ && ResizeStyle() == vcl::rsUpdate ? 2 : link->InHotState() ? 1 : 0;
  TsBackgroundRequest request;
  // The background is asked from the parent, and the skin item is painted at the bar's position
  // within it, so its edges match the parent.
  RequestCtrlBackground(request, Parent(), false);
  TsBackgroundInfo bg;
  BgRequestToBgInfo(request, bg);
  vcl::TBitmap* cache = link->CacheBitmap.get();
  PaintSkinDataItem(link, bg, true, false, cache, vcl::TPoint{Left(), Top()}, vcl::TRect{0, 0, Width(), Height()},
                    state);
  TsBackgroundInfo self;
  FillBmpBgInfo(cache, 0, 0, self);
  PaintGlyph(cache, self);
  BitBlt(Canvas()->Handle(), 0, 0, Width(), Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
  // The splitter keeps no image between paints.
  cache->SetSize(0, 0);
  // At design time a dotted XOR outline marks the bar's bounds. The old pen, brush and raster mode
  // are put back and the pen is deleted, so the canvas's device context is left as it was found.
  if (IsDesigning(this)) {
    HDC dc = Canvas()->Handle();
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0xCE, 0xD8, 0xFF));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    int oldRop = SetROP2(dc, R2_XORPEN);
    Rectangle(dc, 0, 0, Width(), Height());
    SetROP2(dc, oldRop);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  // OnPaint runs last, so nothing in this method depends on the splitter after the handler.
  vcl::FireEvent(OnPaint, this);
}

void TsSplitter::WndProc(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  if (IsCommonSkinCommand(message)) {
    // Setting, removing and refreshing a skin all end in a plain repaint, which picks the skinned
    // or unskinned path in Paint.
    const TSkinNewsSteps repaint{.After = [this](bool) {
      Repaint();
      return true;
    }};
    if (AnswerSkinCommand(this, message, link, {.SkinSet = repaint, .SkinRemoved = repaint, .SkinRefresh = repaint}))
      return;
  }
  // Before the control is ready to paint, or while it is unskinned, the base class handles every
  // message. Only the enter and leave events are raised here.
  if (!ControlReadyToPaint(this) || !link->IsSkinned(false)) {
    if (message.Msg == vcl::CM_MOUSEENTER) {
      // The handler may free the splitter: the message ends with it.
      if (!vcl::FireEventWatching(OnMouseEnter, {AliveFlag()}, this)) return;
    }
    vcl::TSplitter::WndProc(message);
    // A copy, the last step: the handler may free the splitter, and with it the event.
    if (message.Msg == vcl::CM_MOUSELEAVE)
      vcl::FireEvent(OnMouseLeave, this);
    return;
  }
  switch (message.Msg) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_MOUSEWHEEL:
    case vcl::CM_VISIBLECHANGED:
    case vcl::CM_ENABLEDCHANGED:
      // These messages change what the cached image would show, so the next paint redraws it.
      link->CacheStale = true;
      break;
    case WM_ERASEBKGND:
    case WM_NCPAINT:
      // The paint covers every pixel of the bar from the cache, so erasing and frame painting are
      // answered as done.
      message.Result = 1;
      return;
    case WM_CANCELMODE:
      // The drag ended without a release here (capture taken away): hints come back.
      RestoreHints();
      break;
    case vcl::CM_MOUSEENTER:
      // The handler may free the splitter: the message ends with it.
      if (!vcl::FireEventWatching(OnMouseEnter, {AliveFlag()}, this)) return;
      break;
  }
  // A repaint command runs the repaint that was held back while an update was pending. The command
  // is consumed.
  if (IsAlphaCmd(message, cmdRepaint) && link->UpdatePending) {
    link->UpdatePending = false;
    Repaint();
    return;
  }
  // The base class sees the message only when the skin preprocessing does not take it.
  if (!PreprocessControlMessage(message, link)) vcl::TSplitter::WndProc(message);
  switch (message.Msg) {
    case vcl::CM_MOUSEENTER:
    case vcl::CM_MOUSELEAVE:
      // The hot look follows the mouse only while the skin data has no focus and outside design
      // time. The cache is marked stale so the repaint draws state 1 or 0.
      if (!link->HasFocus && !IsDesigning(this)) {
        link->MouseOver = message.Msg == vcl::CM_MOUSEENTER;
        link->CacheStale = true;
        Repaint();
      }
      // A copy, the last step: the handler may free the splitter, and with it the event.
      if (message.Msg == vcl::CM_MOUSELEAVE)
        vcl::FireEvent(OnMouseLeave, this);
      break;
  }
}

VCL_PUBLISHED(TsSplitter, p) {
  using C = TsSplitter;
  p.Integer("Width", &C::Width, &C::SetWidth, 6)
      .Object("Glyph", &C::Glyph, &C::SetGlyph)
      .Object("SkinData", &C::SkinData)
      .Event("OnMouseEnter", &C::OnMouseEnter)
      .Event("OnMouseLeave", &C::OnMouseLeave);
}

}  // namespace skin
