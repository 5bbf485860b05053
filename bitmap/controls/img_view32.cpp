/*
 * An image view that adds two scroll bars and a size grip to the image control, with the bitmap
 * scaled (smScale) and placed by custom offsets taken from the bar positions. In centered mode a
 * bitmap smaller than the viewport is centred in it; otherwise the offset is the negated bar
 * position. Changes of scale, size, bitmap or bar position go through UpdateScrollRanges and then
 * UpdateBitmapOffset. UpdateBitmapOffset reports through an alive flag whether the view survived
 * its Changed handlers, and callers stop when it did not. TIVScrollProperties forwards Increment
 * and Size to the view's bars and bar size.
 */
#include "bitmap/controls/img_view32.h"

#include <vsstyle.h>

#include "bitmap/controls/theme.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/screen.h"
#include "vcl/classes/typeinfo.h"

namespace bitmap {

// ---- TIVScrollProperties -----------------------------------------------------------------------

TIVScrollProperties::TIVScrollProperties(TCustomImgView32* view, TArrowBar* horizontal, TArrowBar* vertical)
    : TArrowBarAccess(horizontal, vertical), view_(view) {}

// Reads only the horizontal bar; SetIncrement writes both bars, so they agree after any set.
int TIVScrollProperties::Increment() const { return view_->HScroll()->Increment(); }

void TIVScrollProperties::SetIncrement(int value) {
  view_->HScroll()->SetIncrement(static_cast<uint16_t>(value));
  view_->VScroll()->SetIncrement(static_cast<uint16_t>(value));
}

// Zero here means the system scroll bar size is in use (see GetScrollBarSize).
int TIVScrollProperties::Size() const { return view_->ScrollBarSize(); }

void TIVScrollProperties::SetSize(int value) { view_->SetScrollBarSize(value); }

// ---- TCustomImgView32 --------------------------------------------------------------------------

TCustomImgView32::TCustomImgView32(vcl::TComponent* owner) : TCustomImage32(owner) {
  // Each bar is owned and parented by the view, and its user changes go to ScrollBarChanged
  // together with the bar itself.
  auto makeBar = [this](TScrollBarKind kind) {
    auto* bar = new TCustomRangeBar(this);
    // Made here again on reading: form data never writes it.
    bar->SetSubComponent(true);
    bar->SetParent(this);
    bar->SetBorderStyle(vcl::bsNone);
    bar->SetCentered(true);
    bar->SetKind(kind);
    bar->OnUserChange = [this, bar](vcl::TObject*) { ScrollBarChanged(bar); };
    return bar;
  };
  hScroll_ = makeBar(vcl::sbHorizontal);
  vScroll_ = makeBar(vcl::sbVertical);
  centered_ = true;
  // With smScale and baCustom, the offsets written by UpdateBitmapOffset decide where the scaled
  // bitmap lands.
  SetScaleMode(smScale);
  SetBitmapAlign(baCustom);
  // Built after both bars exist, because it holds them.
  scrollBars_ = std::make_unique<TIVScrollProperties>(this, hScroll_, vScroll_);
  AlignScrollBars();
}

TCustomImgView32::~TCustomImgView32() {
  scrollBars_.reset();
  // The bars outlive this part of the view (they go with its owned components): they must not
  // report to it any more.
  hScroll_->OnUserChange = nullptr;
  vScroll_->OnUserChange = nullptr;
}

// Placement is invalidated and the ranges refreshed before the offsets are recomputed. If the view
// is freed during that, the scroll is skipped.
void TCustomImgView32::SetCentered(bool value) {
  InvalidatePlacement();
  centered_ = value;
  hScroll_->SetCentered(value);
  vScroll_->SetCentered(value);
  UpdateScrollRanges();
  if (!UpdateBitmapOffset()) return;
  if (value)
    ScrollToCenter(Bitmap()->Width() / 2, Bitmap()->Height() / 2);
  else
    ScrollToCenter(0, 0);
}

void TCustomImgView32::SetSizeGrip(TSizeGripStyle value) {
  if (value == sizeGrip_) return;
  sizeGrip_ = value;
  Invalidate();
}

// No check on the value: zero falls back to the system size.
void TCustomImgView32::SetScrollBarSize(int32_t value) {
  scrollBarSize_ = value;
  AlignScrollBars();
}

int TCustomImgView32::GetScrollBarSize() {
  // A size of 0 uses the system's horizontal scroll bar height, and that thickness serves both
  // bars.
  return scrollBarSize_ != 0 ? scrollBarSize_ : GetSystemMetrics(SM_CYHSCROLL);
}

// The control minus the bars on the right and bottom: for example, 300x200 with 17-pixel bars
// gives 283x183.
TRect TCustomImgView32::GetViewportRect() {
  const int s = GetScrollBarSize();
  return TRect{0, 0, Width() - s, Height() - s};
}

// The bar-sized square in the bottom-right corner, where the two bars meet.
RECT TCustomImgView32::GetSizeGripRect() {
  RECT r = ClientRect();
  const int s = GetScrollBarSize();
  r.left = r.right - s;
  r.top = r.bottom - s;
  return r;
}

// In sgAuto the grip shows only when this view and each ancestor up to the first form are
// client-aligned, so the grip sits in the form's corner. With no form ancestor it stays hidden.
bool TCustomImgView32::IsSizeGripVisible() {
  switch (sizeGrip_) {
    case sgAlways: return true;
    case sgNone: return false;
    case sgAuto: break;
  }
  if (Align() != vcl::alClient) return false;
  for (vcl::TWinControl* parent = Parent(); parent; parent = parent->Parent()) {
    if (dynamic_cast<vcl::TCustomForm*>(parent)) return true;
    if (parent->Align() != vcl::alClient) return false;
  }
  return false;
}

void TCustomImgView32::AlignScrollBars() {
  const TRect v = GetViewportRect();
  // The horizontal bar fills the strip below the viewport and the vertical bar the strip to its
  // right; neither covers the corner square.
  hScroll_->SetBounds(v.Left, v.Bottom, v.Right - v.Left, Height() - v.Bottom);
  vScroll_->SetBounds(v.Right, v.Top, Width() - v.Right, v.Bottom - v.Top);
  hScroll_->Repaint();
  vScroll_->Repaint();
}

void TCustomImgView32::DrawSizeGrip(HDC dc, const RECT& r) {
  RECT box = r;
  if (UseThemes()) {
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &box, face);
    DrawScrollbarThemePart(dc, SBP_SIZEBOX, SZB_RIGHTALIGN, box);
  } else {
    DrawFrameControl(dc, &box, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
}

void TCustomImgView32::DrawSizeGripSquare(HDC dc) {
  const RECT r = GetSizeGripRect();
  // When the grip is hidden, the corner square is still filled with button face, so it is painted
  // either way.
  if (IsSizeGripVisible()) {
    DrawSizeGrip(dc, r);
  } else {
    RECT box = r;
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  }
}

void TCustomImgView32::PaintSizeGrip() {
  // Without a window handle there is nothing to draw on yet.
  if (!HandleAllocated()) return;
  DrawSizeGripSquare(Canvas()->Handle());
}

void TCustomImgView32::Paint() {
  DrawSizeGripSquare(Canvas()->Handle());
  TCustomImage32::Paint();
}

void TCustomImgView32::UpdateScrollRanges() {
  // The ranges use the placed (scaled) size, matching ScrollToCenter, which multiplies positions
  // by Scale.
  const SIZE size = GetBitmapSize();
  hScroll_->SetRange(size.cx);
  vScroll_->SetRange(size.cy);
}

bool TCustomImgView32::UpdateBitmapOffset() {
  const SIZE size = GetBitmapSize();
  const TRect v = GetViewportRect();
  const int32_t vw = v.Right - v.Left, vh = v.Bottom - v.Top;
  // Changed stays muted until both offsets are set, and then one Changed follows.
  BeginUpdate();
  if (centered_) {
    // Example: viewport 400 wide and bitmap 300 gives an offset of 50; bitmap 800 at position 120
    // gives -120.
    SetBitmapOffsetX(size.cx < vw ? (vw - size.cx) / 2.0f : -hScroll_->Position());
    SetBitmapOffsetY(size.cy < vh ? (vh - size.cy) / 2.0f : -vScroll_->Position());
  } else {
    SetBitmapOffsetX(-hScroll_->Position());
    SetBitmapOffsetY(-vScroll_->Position());
  }
  InvalidatePlacement();
  EndUpdate();
  // Taken before Changed because OnChange may free the view; false tells the caller not to touch
  // members.
  const std::shared_ptr<const bool> alive = AliveFlag();
  Changed();
  return *alive;
}

bool TCustomImgView32::ScrollToCenter(int x, int y) {
  // Makes ScrollBarChanged ignore the bar changes that the SetPosition calls below cause. The flag
  // is cleared on a throw as well.
  scrollingToCenter_ = true;
  try {
    AlignScrollBars();
    const TRect v = GetViewportRect();
    // The scaled point minus half the viewport: x 200, scale 2 and width 300 give position 250.
    hScroll_->SetPosition(static_cast<float>(x * double(Scale()) - (v.Right - v.Left) / 2.0));
    vScroll_->SetPosition(static_cast<float>(y * double(Scale()) - (v.Bottom - v.Top) / 2.0));
  } catch (...) {
    scrollingToCenter_ = false;
    throw;
  }
  scrollingToCenter_ = false;
  return UpdateBitmapOffset();
}

void TCustomImgView32::DoScroll() {
  // The handler may free the view: the callers find that out.
  vcl::FireEvent(OnScroll, this);
}

void TCustomImgView32::ScrollBarChanged(TCustomRangeBar* bar) {
  if (scrollingToCenter_) return;
  // Repainted at once so the thumb shows its new place.
  bar->Repaint();
  // The view's change and scroll handlers may free it (and the bars with it): the scroll ends
  // there.
  if (!UpdateBitmapOffset()) return;
  const std::shared_ptr<const bool> alive = AliveFlag();
  DoScroll();
  if (!*alive) return;
  Repaint();
}

void TCustomImgView32::BitmapSizeChanged() {
  // OnBitmapResize may free the view.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // The base call fires OnBitmapResize; the ranges and scroll reset only afterwards.
  TCustomImage32::BitmapSizeChanged();
  if (!*alive) return;
  UpdateScrollRanges();
  if (centered_) {
    ScrollToCenter(Bitmap()->Width() / 2, Bitmap()->Height() / 2);
  } else {
    // When not centered, a new bitmap is shown from its top-left.
    hScroll_->SetPosition(0);
    vScroll_->SetPosition(0);
    UpdateBitmapOffset();
  }
}

void TCustomImgView32::ScaleChanged() {
  // The scaled size changes, so the ranges and offsets are recomputed.
  InvalidatePlacement();
  UpdateScrollRanges();
  if (!UpdateBitmapOffset()) return;
  Invalidate();
}

void TCustomImgView32::Loaded() {
  AlignScrollBars();
  Invalidate();
  UpdateScrollRanges();
  // The base Loaded (with OnInitStages) runs last and is skipped if centering freed the view.
  if (centered_ && !ScrollToCenter(Bitmap()->Width() / 2, Bitmap()->Height() / 2)) return;
  TCustomImage32::Loaded();
}

void TCustomImgView32::Resize() {
  // The bars and grip are laid out for the new size before the placement is redone.
  AlignScrollBars();
  PaintSizeGrip();
  InvalidatePlacement();
  UpdateScrollRanges();
  if (!UpdateBitmapOffset()) return;
  Invalidate();
  TCustomImage32::Resize();
}

void TCustomImgView32::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  auto* form = dynamic_cast<vcl::TCustomForm*>(Owner());
  const RECT grip = GetSizeGripRect();
  // The grip acts only when the owner is a form.
  if (IsSizeGripVisible() && form && PtInRect(&grip, POINT{x, y})) {
    // The form sizes itself as if its own bottom-right corner had been pressed. What the
    // messages handled first run may free the view (and the form, which owns it).
    const std::shared_ptr<const bool> alive = AliveFlag();
    vcl::Application->ProcessMessages();
    if (!*alive) return;
    // Capture is released so that the form's own size loop, started by the message below, gets the
    // mouse.
    ReleaseCapture();
    const vcl::TPoint screen = ClientToScreen(vcl::Point(x, y));
    SendMessageA(form->Handle(), WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(screen.x, screen.y));
    return;
  }
  TCustomImage32::MouseDown(button, shift, x, y);
}

void TCustomImgView32::MouseMove(vcl::TShiftState shift, int x, int y) {
  // The move's handlers may free the view.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TCustomImage32::MouseMove(shift, x, y);
  if (!*alive) return;
  const RECT grip = GetSizeGripRect();
  // Over a visible grip the cursor is set to diagonal sizing after the base handling; a null
  // Screen is skipped.
  if (IsSizeGripVisible() && PtInRect(&grip, POINT{x, y}) && vcl::Screen) vcl::Screen->SetCursor(vcl::crSizeNWSE);
}

// ---- TImgView32 --------------------------------------------------------------------------------

TImgView32::TImgView32(vcl::TComponent* owner) : TCustomImgView32(owner) {}
TImgView32::~TImgView32() = default;

// ---- form data ---------------------------------------------------------------------------------

VCL_PUBLISHED(TIVScrollProperties, p) {
  // Published defaults: Increment 8, and Size 0 for the system size.
  p.Integer("Increment", &TIVScrollProperties::Increment, &TIVScrollProperties::SetIncrement, 8)
      .Integer("Size", &TIVScrollProperties::Size, &TIVScrollProperties::SetSize, 0);
}

VCL_PUBLISHED(TImgView32, p) {
  // Published defaults: Centered is true and SizeGrip is sgAuto.
  p.Bool("Centered", &TImgView32::Centered, &TImgView32::SetCentered, true)
      .Object("ScrollBars", &TImgView32::ScrollBars, &TImgView32::SetScrollBars)
      .Enum("SizeGrip", &TImgView32::SizeGrip, &TImgView32::SetSizeGrip, {"sgAuto", "sgNone", "sgAlways"}, sgAuto)
      .Event("OnScroll", &TImgView32::OnScroll);
}

}  // namespace bitmap
