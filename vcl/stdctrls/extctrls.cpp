/*
 * Implements the extended controls: a bevelled panel, bevel lines and boxes, shapes, an image, a
 * paint box, a splitter and a radio group, and registers their published properties. Frame3D is
 * the shared drawing helper; panels and beveled splitters nest frames with it, each call shrinking
 * the rectangle it is given. A splitter drag runs MouseDown, then MouseMove, then MouseUp:
 * MouseDown finds the neighbouring control and the size limits and opens a parent DC for an XOR
 * line, MouseMove moves the line or resizes live, and MouseUp removes the line and applies the
 * size. The radio group keeps one button per item, and its `updating_` flag keeps programmatic
 * checks from firing OnClick. After each event that a handler could use to free the control, the
 * code checks the alive flag before touching members again.
 */
#include "vcl/stdctrls/extctrls.h"

#include <algorithm>
#include <cmath>

#include "vcl/graphics/bitmap.h"
#include "vcl/classes/filer.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

// Draws `width` nested one-pixel frames, with the top and left sides in topColor and the right and
// bottom sides in bottomColor; `rect` comes back as the area inside them. For example, {0,0,10,10}
// with width 2 draws on rows and columns 0/9 and 1/8 and returns {2,2,8,8}. A width of 0 draws
// nothing and leaves `rect` as it was.
void Frame3D(TCanvas* canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
  canvas->Pen()->SetWidth(1);
  --rect.bottom;
  --rect.right;
  for (int i = 0; i < width; ++i) {
    canvas->Pen()->SetColor(topColor);
    canvas->Polyline({TPoint{rect.left, rect.bottom}, TPoint{rect.left, rect.top}, TPoint{rect.right, rect.top}});
    canvas->Pen()->SetColor(bottomColor);
    // Polyline leaves out its last point, so ending at left-1 still paints the bottom-left corner
    // pixel.
    canvas->Polyline(
        {TPoint{rect.right, rect.top}, TPoint{rect.right, rect.bottom}, TPoint{rect.left - 1, rect.bottom}});
    InflateRect(&rect, -1, -1);
  }
  ++rect.bottom;
  ++rect.right;
}

// ---- TCustomPanel ----------------------------------------------------------------------------

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  // This replaces the inherited style set instead of adding to it.
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                                csDoubleClicks, csReplicatable});
  SetBounds(0, 0, 185, 41);
  SetParentColor(false);
  SetColor(clBtnFace);
}

void TCustomPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // A single border becomes a sunken client edge with Ctl3D, or a plain window border without it.
  if (borderStyle_ == bsSingle) {
    if (Ctl3D())
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
  // Without the redraw class styles, a resize does not repaint the whole panel. Dispatch does that
  // instead, and only when FullRepaint is set.
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TCustomPanel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
  if (bevelInner_ == value) return;
  bevelInner_ = value;
  // AdjustClientRect depends on the bevels, so aligned children are laid out again.
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
  if (bevelOuter_ == value) return;
  bevelOuter_ = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int value) {
  // Widths below 1 are ignored, so the width stays at least 1.
  if (value < 1 || bevelWidth_ == value) return;
  bevelWidth_ = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // The border is a window style chosen in CreateParams, so it only takes effect with a new
  // window.
  RecreateWnd();
}

// The non-client size and painting go to DefaultHandler, so the platform draws the border that
// CreateParams asked for.
void TCustomPanel::WMNCCalcSize(TWMNCCalcSize& message) { DefaultHandler(message); }

void TCustomPanel::WMNCPaint(TMessage& message) { DefaultHandler(message); }

// Aligned children get the client area minus BorderWidth and minus bevelWidth_ for each bevel that
// is not bvNone. For example, BorderWidth 2 with both bevels of width 1 takes 4 pixels off each
// side.
void TCustomPanel::AdjustClientRect(TRect& rect) {
  TCustomControl::AdjustClientRect(rect);
  InflateRect(&rect, -BorderWidth(), -BorderWidth());
  int bevelSize = 0;
  if (bevelOuter_ != bvNone) bevelSize += bevelWidth_;
  if (bevelInner_ != bvNone) bevelSize += bevelWidth_;
  InflateRect(&rect, -bevelSize, -bevelSize);
}

namespace {
// Only bvLowered puts the shadow on the top and left; every other cut, bvSpace included, is drawn
// raised.
void BevelColors(TBevelCut cut, TColor& top, TColor& bottom) {
  top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
  bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
}
}  // namespace

// The outer bevel, a border in the panel's colour and the inner bevel are drawn from the outside
// in, because each Frame3D shrinks `rect`. The fill and the caption then use what is left.
void TCustomPanel::Paint() {
  TCanvas* canvas = Canvas();
  TRect rect = ClientRect();
  TColor top, bottom;
  if (bevelOuter_ != bvNone) {
    BevelColors(bevelOuter_, top, bottom);
    Frame3D(canvas, rect, top, bottom, bevelWidth_);
  }
  Frame3D(canvas, rect, Color(), Color(), BorderWidth());
  if (bevelInner_ != bvNone) {
    BevelColors(bevelInner_, top, bottom);
    Frame3D(canvas, rect, top, bottom, bevelWidth_);
  }
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(rect);

  std::string text = Caption();
  if (text.empty()) return;
  HDC dc = canvas->Handle();
  // The canvas font is selected straight into the DC for DrawTextA and swapped back afterwards, so
  // the DC ends up with the font it had before.
  canvas->Font()->Assign(Font());
  HGDIOBJ oldFont = SelectObject(dc, canvas->Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
  UINT flags = DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE;
  // The caption is one line, centred vertically; only the horizontal placement follows Alignment.
  flags |= alignment_ == taLeftJustify ? DT_LEFT : alignment_ == taRightJustify ? DT_RIGHT : DT_CENTER;
  RECT textRect = rect;
  DrawTextA(dc, text.c_str(), -1, &textRect, flags);
  SelectObject(dc, oldFont);
}

void TCustomPanel::Dispatch(TMessage& message) {
  // The caption is painted by Paint, so a text change needs a repaint.
  if (message.Msg == CM_TEXTCHANGED) Invalidate();
  // This invalidates the whole window without erasing it. That stands in for the redraw class
  // styles removed in CreateParams.
  if (message.Msg == WM_SIZE && fullRepaint_ && HandleAllocated()) InvalidateRect(Handle(), nullptr, FALSE);
  TCustomControl::Dispatch(message);
}

// ---- TBevel ----------------------------------------------------------------------------------

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape value) {
  if (shape_ == value) return;
  shape_ = value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle value) {
  if (style_ == value) return;
  style_ = value;
  Invalidate();
}

// color1 draws the top and left and color2 the bottom and right, so bsLowered puts the shadow
// first.
void TBevel::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Pen()->SetWidth(1);
  TColor color1 = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor color2 = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
  const int w = Width(), h = Height();
  auto bevelRect = [&](TRect r) {
    canvas->Pen()->SetColor(color1);
    canvas->Polyline({TPoint{r.left, r.bottom}, TPoint{r.left, r.top}, TPoint{r.right, r.top}});
    canvas->Pen()->SetColor(color2);
    canvas->Polyline({TPoint{r.right, r.top}, TPoint{r.right, r.bottom}, TPoint{r.left, r.bottom}});
  };
  auto bevelLine = [&](TColor color, int x1, int y1, int x2, int y2) {
    canvas->Pen()->SetColor(color);
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  switch (shape_) {
    // w-1 and h-1 are the last pixel column and row of the control.
    case bsBox: bevelRect(TRect{0, 0, w - 1, h - 1}); break;
    // The inner rectangle uses the swapped colours and sits one pixel inside the outer one, which
    // gives a two-tone groove or ridge.
    case bsFrame: {
      TRect inner{1, 1, w - 1, h - 1};
      std::swap(color1, color2);
      bevelRect(inner);
      std::swap(color1, color2);
      bevelRect(TRect{0, 0, w - 2, h - 2});
      break;
    }
    // Each line shape is two adjacent one-pixel lines along that edge: color1 on the outer one for
    // top and left, on the inner one for bottom and right.
    case bsTopLine:
      bevelLine(color1, 0, 0, w, 0);
      bevelLine(color2, 0, 1, w, 1);
      break;
    case bsBottomLine:
      bevelLine(color1, 0, h - 2, w, h - 2);
      bevelLine(color2, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      bevelLine(color1, 0, 0, 0, h);
      bevelLine(color2, 1, 0, 1, h);
      break;
    case bsRightLine:
      bevelLine(color1, w - 2, 0, w - 2, h);
      bevelLine(color2, w - 1, 0, w - 1, h);
      break;
    case bsSpacer: break;
  }
}

// ---- TShape ----------------------------------------------------------------------------------

TShape::TShape(TComponent* owner)
    : TGraphicControl(owner), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(0, 0, 65, 65);
  // Any change to the pen or the brush repaints the shape.
  pen_->OnChange = [this](TObject*) { Invalidate(); };
  brush_->OnChange = [this](TObject*) { Invalidate(); };
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType value) {
  if (shape_ == value) return;
  shape_ = value;
  Invalidate();
}

// The outline is centred on its path, so the box is inset by half the pen width to keep the pen
// inside the control. With Width 65 and pen 3 this gives x=1 and w=63; pen 0 gives the same box as
// pen 1 (x=0, w=65).
void TShape::Paint() {
  TCanvas* canvas = Canvas();
  canvas->SetPen(pen_.get());
  canvas->SetBrush(brush_.get());
  int penWidth = pen_->Width();
  // The pen runs inside the control.
  int x = penWidth / 2, y = penWidth / 2;
  int w = Width() - penWidth + 1, h = Height() - penWidth + 1;
  if (penWidth == 0) {
    --w;
    --h;
  }
  // `s` is taken before the square adjustment, so the rounded shapes always use a corner of
  // min(w,h)/4, e.g. 16 for 65x65.
  int s = std::min(w, h);
  // Square, round square and circle use an s-by-s box centred in the available area.
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = s;
    h = s;
  }
  switch (shape_) {
    case stRectangle:
    case stSquare: canvas->Rectangle(x, y, x + w, y + h); break;
    case stRoundRect:
    case stRoundSquare: canvas->RoundRect(x, y, x + w, y + h, s / 4, s / 4); break;
    case stCircle:
    case stEllipse: canvas->Ellipse(x, y, x + w, y + h); break;
  }
}

// ---- TImage ----------------------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  picture_->OnChange = [this](TObject* sender) { PictureChanged(sender); };
  SetBounds(0, 0, 105, 105);
}

// picture_ is destroyed after this body runs, so its change event is cleared first; otherwise
// freeing it could call PictureChanged on a half-destroyed image.
TImage::~TImage() { picture_->OnChange = nullptr; }

// Asking for the canvas converts a missing or non-bitmap picture into a bitmap. That bitmap takes
// the graphic's size with the graphic drawn into it, or the control's size (at least 1x1) when
// there is no graphic.
TCanvas* TImage::Canvas() {
  if (picture_->Graphic() == nullptr || !picture_->Graphic()->Is<TBitmap>()) {
    // Drawing needs a bitmap: the current picture is drawn into a new one first.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(std::max(Width(), 1), std::max(Height(), 1));
    if (TGraphic* graphic = picture_->Graphic()) {
      bitmap->SetSize(graphic->Width(), graphic->Height());
      bitmap->Canvas()->Draw(0, 0, graphic);
    }
    picture_->SetGraphic(bitmap.get());
  }
  return picture_->Bitmap()->Canvas();
}

void TImage::SetCenter(bool value) {
  if (center_ == value) return;
  center_ = value;
  PictureChanged(this);
}

void TImage::SetStretch(bool value) {
  if (stretch_ == value) return;
  stretch_ = value;
  PictureChanged(this);
}

void TImage::SetProportional(bool value) {
  if (proportional_ == value) return;
  proportional_ = value;
  PictureChanged(this);
}

void TImage::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  PictureChanged(this);
}

// Stretch fills the control. Proportional alone only shrinks a picture that is larger than the
// control and never enlarges one. For example, 200x100 in a 100x100 control with Proportional
// gives aspect 2, w=100 and h=50, and Center offsets it by (0,25). A picture with a zero width or
// height fills the control.
TRect TImage::DestRect() {
  int w = picture_->Width();
  int h = picture_->Height();
  const int cw = Width();
  const int ch = Height();
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      double xyAspect = static_cast<double>(w) / h;
      if (w > h) {
        w = cw;
        h = static_cast<int>(std::trunc(cw / xyAspect));
        if (h > ch) {
          h = ch;
          w = static_cast<int>(std::trunc(ch * xyAspect));
        }
      } else {
        h = ch;
        w = static_cast<int>(std::trunc(ch * xyAspect));
        if (w > cw) {
          w = cw;
          h = static_cast<int>(std::trunc(cw / xyAspect));
        }
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect rect{0, 0, w, h};
  if (center_) OffsetRect(&rect, (cw - w) / 2, (ch - h) / 2);
  return rect;
}

// An empty picture leaves the proposed size as it is but still accepts it.
bool TImage::CanAutoSize(int& newWidth, int& newHeight) {
  if (picture_->Width() <= 0 || picture_->Height() <= 0) return true;
  newWidth = picture_->Width();
  newHeight = picture_->Height();
  return true;
}

void TImage::Paint() {
  // This uses the control's own canvas, not TImage::Canvas, so painting never turns the picture
  // into a bitmap.
  TCanvas* canvas = TGraphicControl::Canvas();
  TGraphic* graphic = picture_->Graphic();
  if (graphic == nullptr) return;
  // While drawing_ is set, PictureChanged neither invalidates nor marks the control opaque, so a
  // change reported during StretchDraw does not trigger another paint. The catch resets the flag
  // before rethrowing.
  drawing_ = true;
  try {
    canvas->StretchDraw(DestRect(), graphic);
  } catch (...) {
    drawing_ = false;
    throw;
  }
  drawing_ = false;
}

// With AutoSize the control takes the picture's size. The control counts as opaque only when the
// graphic is not transparent or its destination covers the whole control, and never while drawing.
void TImage::PictureChanged(TObject* sender) {
  (void)sender;
  if (AutoSize() && picture_->Width() > 0 && picture_->Height() > 0)
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  if (TGraphic* graphic = picture_->Graphic()) {
    // A bitmap is transparent only when asked; other graphics keep their own setting.
    if (graphic->Is<TBitmap>() || transparent_) graphic->SetTransparent(transparent_);
    if (!drawing_ && (!graphic->Transparent() || (DestRect().right >= Width() && DestRect().bottom >= Height())))
      SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    else
      SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
  } else {
    SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
  }
  if (!drawing_) Invalidate();
}

// ---- TPaintBox -------------------------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(0, 0, 105, 105);
}

// Only the font and brush colour are prepared here; all drawing is left to OnPaint.
void TPaintBox::Paint() {
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  canvas->Brush()->SetColor(Color());
  FireEvent(OnPaint, this);
}

// ---- TSplitter -------------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(crHSplit);
}

TSplitter::~TSplitter() {
  // A splitter freed during its drag (by one of its own handlers) takes its line off and gives
  // the drawing back.
  if (lineDC_) {
    if (lineVisible_) DrawLine();
    SelectObject(lineDC_, prevBrush_);
    ReleaseDC(WindowFromDC(lineDC_), lineDC_);
  }
  // The brush is deleted only after it has been selected out of the line DC above.
  if (brush_) DeleteObject(brush_);
}

void TSplitter::SetBeveled(bool value) {
  if (beveled_ == value) return;
  beveled_ = value;
  Invalidate();
}

// This clears the neighbour when it is freed; MouseDown registers for that with FreeNotification.
void TSplitter::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == control_) control_ = nullptr;
}

// When Beveled, the rectangle is narrowed by one pixel across the splitter and lengthened by two
// along it. It is then framed in highlight one pixel down and right and in shadow one pixel up and
// left, which gives an embossed line.
void TSplitter::Paint() {
  TCanvas* canvas = Canvas();
  TRect rect = ClientRect();
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(rect);
  if (beveled_) {
    if (Align() == alLeft || Align() == alRight)
      InflateRect(&rect, -1, 2);
    else
      InflateRect(&rect, 2, -1);
    OffsetRect(&rect, 1, 1);
    Frame3D(canvas, rect, clBtnHighlight, clBtnHighlight, 1);
    OffsetRect(&rect, -2, -2);
    Frame3D(canvas, rect, clBtnShadow, clBtnShadow, 1);
  }
  FireEvent(OnPaint, this);
}

// Probes the pixel just outside the splitter on the side its alignment faces; for example, an
// alLeft splitter at Left 100 probes x=99. The first visible, enabled sibling in Controls order
// whose bounds contain that pixel is returned. Controls with zero width or height are widened by
// one pixel toward the splitter so they can still be hit.
TControl* TSplitter::FindControl() {
  TWinControl* parent = Parent();
  if (parent == nullptr) return nullptr;
  TPoint p{Left(), Top()};
  switch (Align()) {
    case alLeft: --p.x; break;
    case alRight: p.x += Width(); break;
    case alTop: --p.y; break;
    case alBottom: p.y += Height(); break;
    default: return nullptr;
  }
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* control = parent->Controls(i);
    if (control == this || !control->Visible() || !control->Enabled()) continue;
    TRect r = control->BoundsRect();
    if (r.right - r.left == 0) {
      if (Align() == alTop || Align() == alLeft) --r.left; else ++r.right;
    }
    if (r.bottom - r.top == 0) {
      if (Align() == alTop || Align() == alLeft) --r.top; else ++r.bottom;
    }
    if (PtInRect(&r, p)) return control;
  }
  return nullptr;
}

// After OnCanResize accepts, a size at or below MinSize snaps to 0 when AutoSnap is on. Because
// CalcSplitSize clamps to MinSize first, dragging to 10 with MinSize 30 gives 30 and then 0.
bool TSplitter::DoCanResize(int& newSize) {
  // OnCanResize may free the splitter: a freed one accepts nothing.
  const std::shared_ptr<const bool> alive = AliveFlag();
  bool accept = CanResize(newSize);
  if (!*alive) return false;
  if (accept && newSize <= minSize_ && autoSnap_) newSize = 0;
  return accept;
}

bool TSplitter::CanResize(int& newSize) {
  bool accept = true;
  FireEvent(OnCanResize, this, newSize, accept);
  return accept;
}

// `split` is the mouse offset from downPos_ along the splitter's axis. The new size is the
// control's size plus or minus that offset, depending on which side the control is on, clamped to
// minSize_..maxSize_. When the size is clamped, `split` is corrected so the line stays at the
// clamped edge. For example, alLeft, width 100, MinSize 30 and a drag of -90 give newSize 30 and
// split -70.
void TSplitter::CalcSplitSize(int x, int y, int& newSize, int& split) {
  int s = (Align() == alLeft || Align() == alRight) ? x - downPos_.x : y - downPos_.y;
  split = s;
  switch (Align()) {
    case alLeft: s = control_->Width() + split; break;
    case alRight: s = control_->Width() - split; break;
    case alTop: s = control_->Height() + split; break;
    case alBottom: s = control_->Height() - split; break;
    default: break;
  }
  newSize = s;
  if (s < minSize_)
    newSize = minSize_;
  else if (s > maxSize_)
    newSize = maxSize_;
  if (s != newSize) {
    if (Align() == alRight || Align() == alBottom)
      s = s - newSize;
    else
      s = newSize - s;
    split += s;
  }
}

void TSplitter::UpdateSize(int x, int y) { CalcSplitSize(x, y, newSize_, split_); }

// PATINVERT is an XOR, so drawing at the same place twice erases the line; lineVisible_ tracks
// which state the line is in. The position is the splitter's own bounds moved by split_, in the
// parent's coordinates of lineDC_.
void TSplitter::DrawLine() {
  if (lineDC_ == nullptr) return;
  lineVisible_ = !lineVisible_;
  TPoint p{Left(), Top()};
  if (Align() == alLeft || Align() == alRight)
    p.x += split_;
  else
    p.y += split_;
  PatBlt(lineDC_, p.x, p.y, Width(), Height(), PATINVERT);
}

// For alRight and alBottom the control's left or top moves by the size change so its far edge
// stays where it is. Alignment is disabled around the two-step change so the parent does not
// realign between the steps. If the size has not changed, nothing is done and OnMoved does not
// fire.
void TSplitter::UpdateControlSize() {
  if (control_ == nullptr || newSize_ == oldSize_) return;
  switch (Align()) {
    case alLeft: control_->SetWidth(newSize_); break;
    case alTop: control_->SetHeight(newSize_); break;
    case alRight: {
      TWinControl* parent = Parent();
      parent->DisableAlign();
      control_->SetLeft(control_->Left() + (control_->Width() - newSize_));
      control_->SetWidth(newSize_);
      parent->EnableAlign();
      break;
    }
    case alBottom: {
      TWinControl* parent = Parent();
      parent->DisableAlign();
      control_->SetTop(control_->Top() + (control_->Height() - newSize_));
      control_->SetHeight(newSize_);
      parent->EnableAlign();
      break;
    }
    default: break;
  }
  Update();
  // Recorded before the event, whose handler may free the splitter.
  oldSize_ = newSize_;
  FireEvent(OnMoved, this);
}

// maxSize_ is the parent's client extent minus MinSize minus every visible control aligned on the
// same axis, the splitter included, plus the neighbour's own size. For example, width 500, MinSize
// 30, neighbour 100 and splitter 3 give 467.
void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // OnMouseDown may free the splitter.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TGraphicControl::MouseDown(button, shift, x, y);
  if (!*alive || button != mbLeft) return;
  control_ = FindControl();
  downPos_ = TPoint{x, y};
  if (control_ == nullptr) return;
  control_->FreeNotification(this);
  // The other side keeps at least MinSize.
  TWinControl* parent = Parent();
  if (Align() == alLeft || Align() == alRight) {
    maxSize_ = parent->ClientWidth() - minSize_;
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      if (c->Visible() && (c->Align() == alLeft || c->Align() == alRight)) maxSize_ -= c->Width();
    }
    maxSize_ += control_->Width();
  } else {
    maxSize_ = parent->ClientHeight() - minSize_;
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      if (c->Visible() && (c->Align() == alTop || c->Align() == alBottom)) maxSize_ -= c->Height();
    }
    maxSize_ += control_->Height();
  }
  UpdateSize(x, y);
  sizing_ = true;
  if (resizeStyle_ == rsLine || resizeStyle_ == rsPattern) {
    // The line is drawn on the parent's DC with siblings clipped, so it can cross the neighbouring
    // controls.
    lineDC_ = GetDCEx(parent->Handle(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
    if (resizeStyle_ == rsPattern) {
      WORD pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
      // The pattern brush is made from an 8x8 one-bit bitmap built from `pattern`.
      HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, pattern);
      brush_ = CreatePatternBrush(bitmap);
      DeleteObject(bitmap);
    } else {
      brush_ = CreateSolidBrush(RGB(255, 255, 255));
    }
    prevBrush_ = SelectObject(lineDC_, brush_);
    // This shows the line at the starting position; it is XOR-drawn, so MouseMove and StopSizing
    // remove it by drawing it again.
    DrawLine();
  }
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  // OnMouseMove, OnCanResize and OnMoved may free the splitter.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TGraphicControl::MouseMove(shift, x, y);
  if (!*alive || !sizing_ || !shift.Contains(ssLeft)) return;
  int newSize = 0, split = 0;
  CalcSplitSize(x, y, newSize, split);
  // A refused size leaves the line and the sizes where they were.
  if (!DoCanResize(newSize) || !*alive) return;
  // The old line is erased before split_ changes, because erasing has to XOR the same pixels it
  // was drawn on.
  if (lineVisible_) DrawLine();
  newSize_ = newSize;
  split_ = split;
  // With rsUpdate the neighbour is resized during the drag, and that can fire OnMoved.
  if (resizeStyle_ == rsUpdate) {
    UpdateControlSize();
    if (!*alive) return;
  }
  if (lineDC_) DrawLine();
}

// This erases the line while the DC still exists, then restores the previous brush, releases the
// DC and deletes the brush. It is safe to call again, because the handles are cleared.
void TSplitter::StopSizing() {
  sizing_ = false;
  if (lineDC_) {
    if (lineVisible_) DrawLine();
    SelectObject(lineDC_, prevBrush_);
    ReleaseDC(Parent()->Handle(), lineDC_);
    lineDC_ = nullptr;
  }
  if (brush_) {
    DeleteObject(brush_);
    brush_ = nullptr;
  }
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // OnMouseUp and OnMoved may free the splitter.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!*alive || !sizing_) return;
  // The XOR line is removed before the controls move, so no leftover line is drawn over the
  // repainted area.
  StopSizing();
  UpdateControlSize();
  if (!*alive) return;
  if (control_) control_->RemoveFreeNotification(this);
  control_ = nullptr;
}

// ---- TCustomRadioGroup -----------------------------------------------------------------------

// The radio buttons a radio group makes for its items.
class TGroupButton : public TRadioButton {
  VCL_CLASS(TGroupButton, TRadioButton)
  TGroupButton(TCustomRadioGroup* group, int index) : TRadioButton(nullptr), group_(group), index_(index) {
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
    SetParent(group);
  }
  int Index() const { return index_; }
  void SetIndex(int index) { index_ = index; }

 public:
  // A user's click reaches the group first, unless the check came from the group itself while
  // `updating_` was set.
  void Click() override {
    // The group's OnClick may free the group, and this button with it.
    const std::shared_ptr<const bool> alive = AliveFlag();
    if (!group_->updating_) group_->ButtonClicked(index_);
    if (*alive) TRadioButton::Click();
  }

 private:
  TCustomRadioGroup* group_;
  int index_;
};

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), items_(std::make_unique<TStringList>()) {
  SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks, csParentBackground});
  items_->OnChange = [this](TObject* sender) { ItemsChanged(sender); };
}

TCustomRadioGroup::~TCustomRadioGroup() {
  items_->OnChange = nullptr;
  // The buttons are children: the window control frees them with the group.
}

// Out-of-range indexes raise EListError rather than reading outside buttons_.
TRadioButton* TCustomRadioGroup::Buttons(int index) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size()))
    throw EListError(Format("List index out of bounds (%d)", index));
  return buttons_[static_cast<std::size_t>(index)];
}

// While streaming, the value is stored raw because the buttons may not exist yet; UpdateButtons
// applies it after ReadState. Otherwise it is clamped to -1..count-1, so with 3 buttons 7 becomes
// 2 and -5 becomes -1. `updating_` keeps the SetChecked calls from counting as clicks, so setting
// ItemIndex never fires OnClick.
void TCustomRadioGroup::SetItemIndex(int value) {
  if (reading_) {
    itemIndex_ = value;
    return;
  }
  value = std::clamp(value, -1, static_cast<int>(buttons_.size()) - 1);
  if (value == itemIndex_) return;
  updating_ = true;
  if (itemIndex_ >= 0 && itemIndex_ < static_cast<int>(buttons_.size()))
    buttons_[static_cast<std::size_t>(itemIndex_)]->SetChecked(false);
  itemIndex_ = value;
  if (itemIndex_ >= 0) buttons_[static_cast<std::size_t>(itemIndex_)]->SetChecked(true);
  updating_ = false;
}

void TCustomRadioGroup::SetColumns(int value) {
  // The column count is kept between 1 and 16.
  value = std::clamp(value, 1, 16);
  if (columns_ == value) return;
  columns_ = value;
  ArrangeButtons();
  Invalidate();
}

void TCustomRadioGroup::ButtonClicked(int index) {
  if (updating_) return;
  // Only a user's click sets the index and fires the group's Click.
  itemIndex_ = index;
  Click();
}

void TCustomRadioGroup::ItemsChanged(TObject* sender) {
  (void)sender;
  if (reading_) return;
  // Removing items pulls the index back to the last item, or to -1 when the list is empty.
  if (itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
  UpdateButtons();
}

// Buttons are reused by position: surplus ones are deleted from the end, and new ones get their
// position as index. Every button then takes the caption of the item at its index and is checked
// only if it matches itemIndex_.
void TCustomRadioGroup::UpdateButtons() {
  updating_ = true;
  while (static_cast<int>(buttons_.size()) > items_->Count()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  while (static_cast<int>(buttons_.size()) < items_->Count())
    buttons_.push_back(new TGroupButton(this, static_cast<int>(buttons_.size())));
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->SetCaption(items_->Strings(static_cast<int>(i)));
    buttons_[i]->SetChecked(static_cast<int>(i) == itemIndex_);
  }
  updating_ = false;
  ArrangeButtons();
  Invalidate();
}

// Buttons fill columns top to bottom, so button i goes to column i/perColumn and row i%perColumn;
// 5 items in 2 columns puts 3 in the first column and 2 in the second. The rows share the height
// below a caption line of one text height. Each button is centred in its slot and is at least 13
// pixels high.
void TCustomRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  int fontHeight = ScreenTextExtent(Font(), "0").cy;
  int count = static_cast<int>(buttons_.size());
  int buttonsPerColumn = (count + columns_ - 1) / columns_;
  int buttonWidth = (Width() - 10) / columns_;
  int topMargin = fontHeight + 2;
  int buttonHeight = (Height() - topMargin - 5) / std::max(buttonsPerColumn, 1);
  for (int i = 0; i < count; ++i) {
    TRadioButton* button = buttons_[static_cast<std::size_t>(i)];
    button->SetBounds((i / buttonsPerColumn) * buttonWidth + 8,
                      (i % buttonsPerColumn) * buttonHeight + topMargin + (buttonHeight - fontHeight - 2) / 2,
                      buttonWidth - 8, std::max(fontHeight + 2, 13));
    button->SetVisible(true);
  }
}

void TCustomRadioGroup::ReadState(TReader* reader) {
  // During streaming, ItemsChanged and SetItemIndex only store values. The flag is reset even when
  // reading fails, and the buttons are built once at the end.
  reading_ = true;
  try {
    TCustomGroupBox::ReadState(reader);
  } catch (...) {
    reading_ = false;
    throw;
  }
  reading_ = false;
  UpdateButtons();
}

void TCustomRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  ArrangeButtons();
}

void TCustomRadioGroup::Dispatch(TMessage& message) {
  // The size handlers run by WM_SIZE may free the group.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TCustomGroupBox::Dispatch(message);
  // The base handler can free the group, so this stops before the buttons are laid out again.
  if (!*alive) return;
  if (message.Msg == WM_SIZE || message.Msg == CM_FONTCHANGED) ArrangeButtons();
}

// ---- Published properties --------------------------------------------------------------------

namespace {
// Shared by BevelInner and BevelOuter.
const TEnumNames kBevelCutNames{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
TBorderStyle PanelBorderStyle(TCustomPanel* panel) { return panel->BorderStyle(); }
void SetPanelBorderStyle(TCustomPanel* panel, TBorderStyle value) { panel->SetBorderStyle(value); }
}  // namespace

// The last value of each entry matches the constructor where it sets the property: Color is
// clBtnFace and ParentColor is false.
VCL_PUBLISHED(TCustomPanel, p) {
  p.Enum("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment,
         {"taLeftJustify", "taRightJustify", "taCenter"}, taCenter)
      .Enum("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner, kBevelCutNames, bvNone)
      .Enum("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter, kBevelCutNames, bvRaised)
      .Integer("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth, 1)
      .Enum("BorderStyle", PanelBorderStyle, SetPanelBorderStyle, {"bsNone", "bsSingle"}, bsNone)
      .Integer("Color", &TCustomPanel::Color, &TCustomPanel::SetColor, clBtnFace)
      .Idents(ColorToIdent, IdentToColor)
      .Bool("ParentColor", &TCustomPanel::ParentColor, &TCustomPanel::SetParentColor, false)
      .Bool("FullRepaint", &TCustomPanel::FullRepaint, &TCustomPanel::SetFullRepaint, true);
}

VCL_PUBLISHED(TPanel, p) { (void)p; }

VCL_PUBLISHED(TBevel, p) {
  p.Enum("Shape", &TBevel::Shape, &TBevel::SetShape,
         {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}, bsBox)
      .Enum("Style", &TBevel::Style, &TBevel::SetStyle, {"bsLowered", "bsRaised"}, bsLowered);
}

VCL_PUBLISHED(TShape, p) {
  p.Object("Brush", &TShape::Brush, &TShape::SetBrush)
      .Object("Pen", &TShape::Pen, &TShape::SetPen)
      .Enum("Shape", &TShape::Shape, &TShape::SetShape,
            {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"}, stRectangle);
}

VCL_PUBLISHED(TImage, p) {
  p.Bool("Center", &TImage::Center, &TImage::SetCenter, false)
      .Bool("IncrementalDisplay", &TImage::IncrementalDisplay, &TImage::SetIncrementalDisplay, false)
      .Object("Picture", &TImage::Picture, &TImage::SetPicture)
      .Bool("Proportional", &TImage::Proportional, &TImage::SetProportional, false)
      .Bool("Stretch", &TImage::Stretch, &TImage::SetStretch, false)
      .Bool("Transparent", &TImage::Transparent, &TImage::SetTransparent, false);
}

VCL_PUBLISHED(TPaintBox, p) { p.Event("OnPaint", &TPaintBox::OnPaint); }

// Align alLeft and Cursor crHSplit match what the constructor sets.
VCL_PUBLISHED(TSplitter, p) {
  p.Enum("Align", &TSplitter::Align, &TSplitter::SetAlign,
         {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, alLeft)
      .Integer("Cursor", &TSplitter::Cursor, &TSplitter::SetCursor, crHSplit)
      .Idents(CursorToIdent, IdentToCursor)
      .Bool("AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap, true)
      .Bool("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled, false)
      .Integer("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize, 30)
      .Enum("ResizeStyle", &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle,
            {"rsNone", "rsLine", "rsUpdate", "rsPattern"}, rsPattern)
      .Event("OnCanResize", &TSplitter::OnCanResize)
      .Event("OnMoved", &TSplitter::OnMoved)
      .Event("OnPaint", &TSplitter::OnPaint);
}

// Columns 1 matches the clamp's lower bound, and ItemIndex -1 means that no button is checked.
VCL_PUBLISHED(TCustomRadioGroup, p) {
  p.Integer("Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns, 1)
      .Integer("ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex, -1)
      .Object("Items", &TCustomRadioGroup::Items, &TCustomRadioGroup::SetItems);
}

VCL_PUBLISHED(TRadioGroup, p) { (void)p; }

}  // namespace vcl
