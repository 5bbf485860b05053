// Drawing the vector objects: onto the view, into bitmaps, and through compositing buffers.
#include "imaging/vect/image_vect_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "imaging/base/gdiplus_binding.h"
#include "imaging/base/number_helpers.h"
#include "imaging/model/ie_canvas.h"
#include "imaging/model/routines/soft_shadow.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/selected_font.h"
#include "imaging/vect/text_control.h"
#include "imaging/vect/vect_visible_canvas.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/curve_work.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/decode_budget.h"

namespace imaging {

namespace {

RECT Ordered(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void AddToDrawn(TIEVectorObject& r, int32_t x, int32_t y) {
  r.DrawnRect.left = std::min<LONG>(r.DrawnRect.left, x);
  r.DrawnRect.top = std::min<LONG>(r.DrawnRect.top, y);
  r.DrawnRect.right = std::max<LONG>(r.DrawnRect.right, x);
  r.DrawnRect.bottom = std::max<LONG>(r.DrawnRect.bottom, y);
}

void AddToDrawn(TIEVectorObject& r, const RECT& rect) {
  AddToDrawn(r, rect.left, rect.top);
  AddToDrawn(r, rect.right, rect.bottom);
}

uint8_t QualityOf(uint8_t textQuality) { return textQuality == 1 ? 5 : textQuality == 2 ? 6 : 4; }

// Draws text clipped to a box, transparent, in a colour.
void ClippedText(HDC dc, const RECT& box, int32_t x, int32_t y, const std::string& text, vcl::TColor colour) {
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, vcl::ColorToRGB(colour));
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  ExtTextOutA(dc, x, y, ETO_CLIPPED, &box, text.data(), static_cast<UINT>(text.size()), nullptr);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

}  // namespace

struct TImageVect::TDrawState {
  vcl::TBitmap* destination = nullptr;
  TIEVectCoords coords = iecClient;
  bool antialias = true;
  const RECT* clip = nullptr;
  double sx = 1, sy = 1;
  RECT imageArea{0, 0, 0, 0};  // the image in destination pixels
  // The second drawing of a composited object, into its coverage: colours are grey levels and
  // the background bitmap of a memo is left out.
  bool alphaPass = false;
  // Drawing into the compositing buffer: the opacity comes from the coverage, not the pens.
  bool opaque = false;

  // Supersampling factor: destination pixels per converted pixel.
  int32_t factor = 1;
  // Where the destination's pixel 0, 0 lies in the whole picture (at the factor's scale): a
  // compositing buffer holds only what its object reaches.
  int32_t originX = 0, originY = 0;

  // Held within the coordinate range, so that a far point stays far instead of wrapping round.
  int32_t X(TImageVect& view, int32_t x) const {
    return RoundCoordinate(double(coords == iecClient ? view.BitmapToClientX(x) : x) * factor) - originX;
  }
  int32_t Y(TImageVect& view, int32_t y) const {
    return RoundCoordinate(double(coords == iecClient ? view.BitmapToClientY(y) : y) * factor) - originY;
  }
};

// A pen is drawn at most this wide: wider ones paint nothing more on any picture this program
// shows, while a damaged file's width of millions of pixels would keep the drawing busy for
// minutes. The object keeps the width it was given.
constexpr int32_t kWidestDrawnPen = 1 << 14;

namespace {

thread_local uint64_t compositeBufferBytes = 0;

vcl::TDecodeCeilings PaintCeilings(uint64_t baseWork, uint64_t workPerInputByte, uint64_t workPerPixel) {
  vcl::TDecodeCeilings ceilings;
  ceilings.BaseWork = baseWork;
  ceilings.WorkPerInputByte = workPerInputByte;
  ceilings.WorkPerPixel = workPerPixel;
  return ceilings;
}

// What one drawing of the objects may cost: about 2^30 destination pixels touched and 16 more
// for each pixel drawn into. A file of a few bytes may hold thousands of objects each filling
// the view, pens as wide as their bounds allow around curves, or millions of points: past the
// budget the remaining objects are left out of that drawing.
vcl::TDecodeCeilings VectPaintCeilings() { return PaintCeilings(uint64_t{1} << 30, 0, 16); }

// Work units of the paint, each about one destination pixel touched: any object costs a few
// microseconds, each point is mapped, a curve is stepped out where it shows (vcl::CurveWork),
// a glyph its side squared, and an object drawn through the compositing buffers fills them over
// what it reaches.
constexpr double kVectObjectWork = 8192;
constexpr double kVectPointWork = 16;
constexpr double kVectCompositeFills = 3;
constexpr double kVectLargestGlyph = 4096;

// A loaded file's drawing counts its compositing at what it was measured to cost, in the same
// units (a nanosecond of processor time each). A pixel of a compositing buffer filled, drawn
// into twice, given its coverage and blended took 50-95 ns; blurred for a soft shadow, moved and
// combined besides, 65-125 ns at a radius up to 5 and 220-400 ns from a radius of 20 on (the
// blur's cost grows with its radius up to there, and hardly beyond).
constexpr double kLoadedCompositedPixelWork = 96;
constexpr double kLoadedShadowedPixelWork = 128;
constexpr double kLoadedShadowedPixelWorkPerRadius = 16;
constexpr double kLoadedShadowWidestCostlyRadius = 16;

double LoadedCompositedPixelWork(const TIEVectorObject& r) {
  if (!r.SoftShadow.Enabled) return kLoadedCompositedPixelWork;
  // As the drawing takes it: a radius that is no finite number blurs as a radius of 0.
  const double radius = std::isfinite(r.SoftShadow.Radius)
                            ? std::clamp(r.SoftShadow.Radius, 0.0, kLoadedShadowWidestCostlyRadius)
                            : 0.0;
  return kLoadedShadowedPixelWork + kLoadedShadowedPixelWorkPerRadius * radius;
}

// The ceiling of a loaded file's drawing: a base of about a quarter of a second, 256 steps a
// pixel of the picture and 2,048 a stored byte (the input's, as a reader's). A file of a few
// hundred bytes whose layer is stretched to the layers' bound (1.4 million pixels) draws within
// about 0.6 s; a stored photograph pays for its objects with its bytes.
vcl::TDecodeCeilings LoadedPaintCeilings() { return PaintCeilings(uint64_t{1} << 28, 2048, 256); }

// Pixels round an object's drawn box that its compositing buffers hold as well: what reads a
// little past the box (the scaling down of a drawing at twice the size) finds there the pixels a
// buffer of the whole picture holds.
constexpr int32_t kCompositePad = 8;

int64_t Clamped(int64_t v, int64_t low, int64_t high) { return std::clamp(v, low, high); }

// The box (right and bottom excluded) grown by `by` on every side and held to 0, 0, w, h.
RECT GrownWithin(const RECT& box, int64_t by, int32_t w, int32_t h) {
  return RECT{LONG(Clamped(int64_t(box.left) - by, 0, w)), LONG(Clamped(int64_t(box.top) - by, 0, h)),
              LONG(Clamped(int64_t(box.right) + by, 0, w)), LONG(Clamped(int64_t(box.bottom) + by, 0, h))};
}

bool Holds(const RECT& outer, const RECT& inner) {
  return inner.right <= inner.left || inner.bottom <= inner.top ||
         (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
          inner.bottom <= outer.bottom);
}

RECT Joined(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// The pixels a soft shadow's blur and offset reach past the object's drawn box, with the
// offsets held as the drawing holds them (a picture of w x h at the drawing's scale).
int32_t ShadowReach(const TIEVSoftShadow& shadow, int32_t w, int32_t h) {
  const int32_t reach = w + h;
  const double radius = std::isfinite(shadow.Radius) ? std::clamp(shadow.Radius, 0.0, kMaxShadowRadius) : 0.0;
  return SoftShadowMargin(std::clamp(shadow.OffsetX, -reach, reach), std::clamp(shadow.OffsetY, -reach, reach),
                          radius == 0 ? 2 : radius);
}

}  // namespace

uint64_t CompositeBufferBytes() { return compositeBufferBytes; }

int32_t TImageVect::ZoomedPenWidth(const TIEVectorObject& record, double sx, double sy) const {
  const int32_t width = record.Highlight ? 1 : std::clamp(record.PenWidth, 0, kWidestDrawnPen);
  if (!zoomObjectsWidth_) return width;
  return static_cast<int32_t>(std::min(std::ceil(std::max(std::min(sx, sy) * width, 1.0)), double(kWidestDrawnPen)));
}

// The drawing events (the view's and the objects') may free the layer or its form: false then,
// with nothing of it touched after.
bool TImageVect::PaintToBackBuffer(TIEBitmap* dest, TIERowAddressTable* destRows, bool drawOverlays,
                                   bool drawBackground, const RECT* clip) {
  if (!TImageView::PaintToBackBuffer(dest, destRows, drawOverlays, drawBackground, clip)) return false;
  if (objectsHidden_ || !dest || dest->Location() != ieTBitmap || dest->PixelFormat() != ie24RGB) return true;
  if (!drawOverlays && storage_.empty()) return true;
  if (IsEmpty()) return true;
  drawnCount_ = 0;
  vcl::TBitmap* bitmap = dest->VclBitmap();
  HDC dc = bitmap->Canvas()->Handle();
  HRGN region = nullptr;
  if (clip) {
    region = CreateRectRgn(clip->left, clip->top, clip->right + 1, clip->bottom + 1);
    SelectClipRgn(dc, region);
  }
  try {
    if (!DrawObjects(bitmap, hobjAll, iecClient, objAntialias_, clip)) {
      // The buffer and its device context went with the layer; the region is still ours.
      if (region) DeleteObject(region);
      return false;
    }
    // Grips and rubber bands belong to the screen, not to a composition rendered elsewhere.
    if (drawOverlays) {
      DrawSelectionGrips(bitmap);
      if (action_ == vkAngle) DrawRubberAngle(bitmap);
      if (action_ == vkPolyline && !pressed_) DrawRubberPolyline(bitmap);
    }
  } catch (...) {
    if (region) SelectClipRgn(dc, nullptr), DeleteObject(region);
    throw;
  }
  if (region) SelectClipRgn(dc, nullptr), DeleteObject(region);
  GdiFlush();
  return true;
}

bool TImageVect::DrawObjects(vcl::TBitmap* destination, int32_t hobj, TIEVectCoords coords, bool antialias,
                             const RECT* clip) {
  if (!destination) return true;
  const std::shared_ptr<const bool> alive = AliveFlag();
  TDrawState state;
  state.destination = destination;
  state.coords = coords;
  state.antialias = antialias;
  state.clip = clip;
  if (coords == iecClient) {
    state.sx = ZoomX() / 100, state.sy = ZoomY() / 100;
    state.imageArea = RECT{BitmapToClientX(0), BitmapToClientY(0), BitmapToClientX(ImageWidth()),
                           BitmapToClientY(ImageHeight())};
  } else {
    state.imageArea = RECT{0, 0, destination->Width(), destination->Height()};
  }
  // Without GDI+ antialiasing comes from drawing at twice the size and scaling down.
  const bool supersample = supersampling_ && !storage_.empty() && !IsGDIPlusAvailable();
  const int32_t factor = supersample && antialias ? 2 : 1;
  vcl::TDecodeBudget paint(loadedPaint_ ? loadedPaintBytes_ : 0,
                           loadedPaint_ ? LoadedPaintCeilings() : VectPaintCeilings());
  paint.SetOutputPixels(uint64_t(destination->Width()) * uint64_t(destination->Height()));
  bool stopped = false;
  paintRefusal_.clear();
  auto draw = [&](TIEVectorObject& r, int32_t h) {
    if (stopped) return;
    const bool composited = (supersample && !r.Highlight) || NeedsCompositing(r);
    double fills = composited ? 1 : 0;
    if (composited && loadedPaint_) fills = LoadedCompositedPixelWork(r) / kVectCompositeFills;
    try {
      const double work = PaintWork(r, state, composited ? factor : 1, fills);
      paint.SpendEstimate(work);
    } catch (const vcl::EDecodeBudget& refusal) {
      stopped = true;  // this object and the ones after it are left out of this drawing
      paintRefusal_ = refusal.Message();
      return;
    }
    if (supersample && !r.Highlight)
      CompositeObject(r, h, state, factor);
    else if (NeedsCompositing(r))
      CompositeObject(r, h, state, 1);
    else
      DrawObject(r, h, state);
  };
  if (hobj == hobjAll) {
    // By position, over the objects the pass began with: a drawing event may add objects (the next
    // paint draws them) or remove every object, which ends the pass.
    const uint64_t frees = recordFrees_;
    const size_t count = drawOrder_.size();
    for (size_t i = 0; i < count && *alive && i < drawOrder_.size() && recordFrees_ == frees; ++i) {
      const int32_t h = drawOrder_[i];
      draw(*storage_[h], h);
    }
    if (!*alive) return false;
    if (recordFrees_ != frees) MarkCompositionCutShort();
  } else if (TIEVectorObject* r = GetObjectRecord(hobj)) {
    draw(*r, hobj);
    if (!*alive) return false;
  }
  GdiFlush();
  return true;
}

double TImageVect::PaintWork(const TIEVectorObject& r, const TDrawState& state, int32_t factor,
                             double compositedFills) {
  if (!r.IsVisible()) return 0;
  const double w = double(ZoomedPenWidth(r, state.sx, state.sy)) * factor;
  const double x1 = double(state.X(*this, r.X1)) * factor, y1 = double(state.Y(*this, r.Y1)) * factor;
  const double x2 = double(state.X(*this, r.X2)) * factor, y2 = double(state.Y(*this, r.Y2)) * factor;
  const double bw = std::abs(x2 - x1), bh = std::abs(y2 - y1);
  // The pixels of the bounds grown by the pen that fall in the destination.
  const double width = double(state.destination->Width()) * factor, height = double(state.destination->Height()) * factor;
  const double pad = w + 1;
  const double cw = std::min(std::max(x1, x2) + pad, width) - std::max(std::min(x1, x2) - pad, 0.0);
  const double ch = std::min(std::max(y1, y2) + pad, height) - std::max(std::min(y1, y2) - pad, 0.0);
  double work = kVectObjectWork + (cw > 0 && ch > 0 ? cw * ch : 0);
  if (compositedFills > 0) {
    // The compositing buffers cover the bounds grown by the pen, the end shapes, the drawn
    // margin and the shadow, within the picture.
    double grow = 2 * pad + kCompositePad * factor;
    if (r.Kind == vkLine || r.Kind == vkLineLabel)
      grow += std::max(r.ShapeWidth * state.sx, r.ShapeLength * state.sy) * factor;
    if (r.SoftShadow.Enabled) grow += ShadowReach(r.SoftShadow, int32_t(width), int32_t(height));
    const double rw = std::min(std::max(x1, x2) + grow, width) - std::max(std::min(x1, x2) - grow, 0.0);
    const double rh = std::min(std::max(y1, y2) + grow, height) - std::max(std::min(y1, y2) - grow, 0.0);
    if (rw > 0 && rh > 0) work += rw * rh * compositedFills * kVectCompositeFills;
  }
  switch (r.Kind) {
    case vkEllipse: case vkArc: {
      // Only the part of a curve near the destination is stepped out (TVisibleShapes).
      const double steps = std::min(bw, width + 2 * pad) + std::min(bh, height + 2 * pad) + w;
      work += vcl::CurveWork(steps, w);
      break;
    }
    case vkPolyline: {
      // Each segment lies within the object's bounds.
      const double points = double(r.Points.size());
      work += points * (kVectPointWork + (std::hypot(bw, bh) + w) * (w + 1));
      break;
    }
    default: break;
  }
  if (!r.Text.empty() || !r.CurvePoints.empty()) {
    const double size = r.Font ? std::max(std::abs(double(r.Font->lfHeight)), std::abs(double(r.Font->lfWidth))) : 16;
    const double glyph = std::clamp(size * std::max(state.sy, state.sx) * factor, 1.0, kVectLargestGlyph);
    work += double(r.Text.size()) * glyph * glyph + double(r.CurvePoints.size()) * kVectPointWork;
  }
  return work;
}

bool TImageVect::NeedsCompositing(const TIEVectorObject& r) const {
  if (fastDrawingActive_ && fastDrawingEnabled_) return false;
  if (r.SoftShadow.Enabled) return true;
  if (r.Highlight) return false;  // masks the destination's pixels in place
  if (r.Transparency == 255) return r.BlendOp != 0;
  // Pens and brushes carry their own opacity; text does not.
  return r.Kind == vkText || r.Kind == vkMemo || r.Kind == vkLineLabel || r.BlendOp != 0;
}

void TImageVect::CompositeObject(TIEVectorObject& r, int32_t hobj, TDrawState& state, int32_t factor) {
  vcl::TBitmap* destination = state.destination;
  // The picture at the drawing's scale; the buffers hold only the part of it the object reaches.
  const int32_t w = destination->Width() * factor, h = destination->Height() * factor;
  if (w <= 0 || h <= 0) return;
  const int32_t shadowReach = r.SoftShadow.Enabled ? ShadowReach(r.SoftShadow, w, h) : 0;

  TDrawState colours = state;
  colours.opaque = true;
  colours.clip = nullptr;
  colours.factor = factor;
  colours.sx *= factor, colours.sy *= factor;
  // Before drawing, the reach is the bounds (and a curved text's curve) grown by the pen, the end
  // shapes and the drawn margin; what the drawing then records (a label, a ruler's marks) may
  // reach further, and the object is drawn again in a buffer that holds it.
  RECT area;
  {
    RECT bounds = Ordered(colours.X(*this, r.X1), colours.Y(*this, r.Y1), colours.X(*this, r.X2),
                          colours.Y(*this, r.Y2));
    if (r.Kind == vkAngle) {
      const RECT a = r.AngleBounds();
      bounds = Joined(bounds, Ordered(colours.X(*this, a.left), colours.Y(*this, a.top), colours.X(*this, a.right),
                                      colours.Y(*this, a.bottom)));
    }
    int64_t grow = 2 * int64_t(ZoomedPenWidth(r, colours.sx, colours.sy)) + 2;
    if (r.Kind == vkLine || r.Kind == vkLineLabel)
      grow += RoundCoordinate(std::max(r.ShapeWidth * colours.sx, r.ShapeLength * colours.sy));
    if (!r.CurvePoints.empty()) {
      // Characters stand along the curve, which may leave the bounds.
      const double bw = bounds.right - bounds.left, bh = bounds.bottom - bounds.top;
      for (const TIEDPoint& p : r.CurvePoints) {
        const double x = bounds.left + p.x * std::abs(bw), y = bounds.top + p.y * std::abs(bh);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const int32_t cx = RoundCoordinate(x), cy = RoundCoordinate(y);
        bounds = Joined(bounds, RECT{cx, cy, cx, cy});
      }
      if (r.Font) grow += int64_t(std::abs(double(r.Font->lfHeight)) * colours.sy) + std::abs(int64_t(r.Font->lfWidth));
    }
    area = GrownWithin(RECT{bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1},
                       grow + shadowReach + kCompositePad * factor, w, h);
  }
  auto ensure = [](std::unique_ptr<TIEBitmap>& buffer, int32_t bw, int32_t bh) {
    if (!buffer) {
      buffer = std::make_unique<TIEBitmap>();
      buffer->SetLocation(ieTBitmap);
    }
    if (buffer->Width() != bw || buffer->Height() != bh || buffer->PixelFormat() != ie24RGB) {
      buffer->Allocate(bw, bh, ie24RGB);
      compositeBufferBytes += uint64_t(bw) * uint64_t(bh) * 3;
    }
  };
  // The box the drawing recorded (in the picture at the drawing's scale), grown by its margin,
  // less the edge a drawing at twice the size leaves out, held to the picture's last pixels.
  auto drawnBox = [&](const TDrawState& drawn) {
    RECT b{r.DrawnRect.left - r.DrawnMargin + drawn.originX, r.DrawnRect.top - r.DrawnMargin + drawn.originY,
           r.DrawnRect.right + r.DrawnMargin + drawn.originX, r.DrawnRect.bottom + r.DrawnMargin + drawn.originY};
    if (factor > 1) b.left += 2, b.top += 2, b.right -= 2, b.bottom -= 2;
    b.left = std::clamp<LONG>(b.left, 0, w - 1), b.right = std::clamp<LONG>(b.right, 0, w - 1);
    b.top = std::clamp<LONG>(b.top, 0, h - 1), b.bottom = std::clamp<LONG>(b.bottom, 0, h - 1);
    return b;
  };

  // The object in its own colours, over its pen colour so that antialiased edges blend well. A
  // drawing event that removed the objects leaves `r` freed: the compositing ends there.
  const uint64_t frees = recordFrees_;
  const std::shared_ptr<const bool> alive = AliveFlag();  // or freed the layer, with the buffers
  RECT b{};
  for (int32_t pass = 0;; ++pass) {
    // The origin stays on the factor's grid, as the whole picture's buffer had it.
    area.left -= area.left % factor, area.top -= area.top % factor;
    const int32_t bw = area.right - area.left, bh = area.bottom - area.top;
    if (bw <= 0 || bh <= 0) return;
    ensure(compBuffer_, bw, bh);
    compBuffer_->Fill(vcl::ColorToRGB(r.PenColor));
    colours.destination = compBuffer_->VclBitmap();
    colours.originX = area.left, colours.originY = area.top;
    colours.imageArea = RECT{state.imageArea.left * factor - area.left, state.imageArea.top * factor - area.top,
                             state.imageArea.right * factor - area.left, state.imageArea.bottom * factor - area.top};
    if (!DrawObject(r, hobj, colours) || !*alive || recordFrees_ != frees) return;
    b = drawnBox(colours);
    const RECT needed = GrownWithin(RECT{b.left, b.top, b.right + 1, b.bottom + 1},
                                    int64_t(shadowReach) + kCompositePad * factor, w, h);
    if (Holds(area, needed) || pass > 0) break;
    area = Joined(area, needed);
  }
  ensure(compCoverage_, compBuffer_->Width(), compBuffer_->Height());

  // Its coverage times its opacity, drawn in grey levels over black.
  compCoverage_->Fill(0);
  const vcl::TColor grey = r.Transparency * 0x010101;
  const vcl::TColor pen = r.PenColor, brush = r.BrushColor, label = r.LabelBrushColor, border = r.BorderColor;
  r.PenColor = r.BrushColor = r.LabelBrushColor = r.BorderColor = grey;
  TDrawState coverage = colours;
  coverage.destination = compCoverage_->VclBitmap();
  coverage.alphaPass = true;
  try {
    DrawObject(r, hobj, coverage);
  } catch (...) {
    if (*alive && recordFrees_ == frees)
      r.PenColor = pen, r.BrushColor = brush, r.LabelBrushColor = label, r.BorderColor = border;
    throw;
  }
  if (!*alive || recordFrees_ != frees) return;
  r.PenColor = pen, r.BrushColor = brush, r.LabelBrushColor = label, r.BorderColor = border;
  GdiFlush();

  // From here on in the buffer's pixels.
  const int32_t ox = colours.originX, oy = colours.originY;
  const int32_t bufferW = compBuffer_->Width(), bufferH = compBuffer_->Height();
  b.left -= ox, b.right -= ox, b.top -= oy, b.bottom -= oy;
  b.left = std::clamp<LONG>(b.left, 0, bufferW - 1), b.right = std::clamp<LONG>(b.right, 0, bufferW - 1);
  b.top = std::clamp<LONG>(b.top, 0, bufferH - 1), b.bottom = std::clamp<LONG>(b.bottom, 0, bufferH - 1);
  if (b.right < b.left || b.bottom < b.top) return;

  if (!compBuffer_->HasAlphaChannel()) compositeBufferBytes += uint64_t(bufferW) * uint64_t(bufferH);
  TIEBitmap* alpha = compBuffer_->GetAlphaChannel();
  alpha->Fill(0);
  for (int32_t y = b.top; y <= b.bottom; ++y) {
    const auto* from = static_cast<const uint8_t*>(compCoverage_->Scanline(y));
    auto* to = static_cast<uint8_t*>(alpha->Scanline(y));
    for (int32_t x = b.left; x <= b.right; ++x) to[x] = from[3 * x + 2];
  }
  if (r.SoftShadow.Enabled) {
    const TIEVSoftShadow& shadow = r.SoftShadow;
    // A caller may set any shadow: it is cast at most as far as the picture reaches (further
    // shows nothing) and blurred at most as wide as any file stores.
    const int32_t reach = w + h;
    const double radius = std::isfinite(shadow.Radius) ? std::clamp(shadow.Radius, 0.0, kMaxShadowRadius) : 0.0;
    const int32_t grow = ApplySoftShadowRect(compBuffer_.get(), std::clamp(shadow.OffsetX, -reach, reach),
                                             std::clamp(shadow.OffsetY, -reach, reach), radius, shadow.Intensity,
                                             TRGB{shadow.ShadowB, shadow.ShadowG, shadow.ShadowR}, b.left, b.top,
                                             b.right, b.bottom);
    b.left = std::max<LONG>(b.left - grow, 0), b.top = std::max<LONG>(b.top - grow, 0);
    b.right = std::min<LONG>(b.right + grow, bufferW - 1), b.bottom = std::min<LONG>(b.bottom + grow, bufferH - 1);
  }
  alpha->SetFull(false);
  const int32_t bw = b.right - b.left + 1, bh = b.bottom - b.top + 1;
  if (factor > 1) {
    const int32_t dw = bw / factor, dh = bh / factor;
    if (dw > 0 && dh > 0)
      compBuffer_->RenderToVclBitmapFull(destination, nullptr, nullptr, nullptr, state.clip, (b.left + ox) / factor,
                                         (b.top + oy) / factor, dw, dh, b.left, b.top, dw * factor, dh * factor, true,
                                         false, 255, rfTriangle, true, r.BlendOp);
    return;
  }
  compBuffer_->RenderToVclBitmapFull(destination, nullptr, nullptr, nullptr, state.clip, b.left + ox, b.top + oy, bw,
                                     bh, b.left, b.top, bw, bh, true, false, 255, rfNone, true, r.BlendOp);
}

bool TImageVect::DrawObject(TIEVectorObject& r, int32_t hobj, TDrawState& state) {
  if (!r.IsVisible()) return false;
  const double sx = state.sx, sy = state.sy;
  const int32_t w = ZoomedPenWidth(r, sx, sy);
  int32_t x1 = state.X(*this, r.X1), y1 = state.Y(*this, r.Y1);
  int32_t x2 = state.X(*this, r.X2), y2 = state.Y(*this, r.Y2);
  RECT bounds = Ordered(x1, y1, x2, y2);
  if (r.Kind == vkAngle) {
    const RECT a = r.AngleBounds();
    bounds = Ordered(state.X(*this, a.left), state.Y(*this, a.top), state.X(*this, a.right), state.Y(*this, a.bottom));
  }
  // Lines and labels reach past their corners by the pen and the end shapes.
  const int64_t margin = int64_t(w) + RoundCoordinate(std::max(r.ShapeWidth * sx, r.ShapeLength * sy)) + 1;
  if (state.coords == iecClient) {
    const RECT& img = state.imageArea;
    if (bounds.right + margin < img.left || bounds.left - margin > img.right || bounds.bottom + margin < img.top ||
        bounds.top - margin > img.bottom)
      return false;
  }

  TIECanvas canvas(state.destination->Canvas(), state.antialias && objAntialias_ && !fastDrawingActive_);
  canvas.Pen()->SetStyle(static_cast<vcl::TPenStyle>(r.PenStyle));
  canvas.Pen()->SetWidth(static_cast<float>(w));
  canvas.Pen()->SetMode(vcl::pmCopy);
  canvas.Pen()->SetColor(r.PenColor);
  canvas.Pen()->SetAlpha(state.opaque ? 255 : r.Transparency);
  canvas.Brush()->SetAlpha(state.opaque ? 255 : r.Transparency);
  r.DrawnRect = RECT{2000000000, 2000000000, -2000000000, -2000000000};
  r.DrawnMargin = w;

  const vcl::TRect destRect(bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1);
  bool handled = false;
  // A handler that removes the objects frees `r`, one that frees the layer (or its form) takes
  // everything: the drawing ends. The handlers are copies, as freeing the layer frees its events.
  const uint64_t frees = recordFrees_;
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (!vcl::FireEventWatching(OnBeforeDrawObject, {alive}, this, hobj, state.destination, destRect, state.alphaPass,
                              handled) ||
      recordFrees_ != frees)
    return false;
  AddToDrawn(r, destRect);
  TVisibleShapes shapes(canvas);
  auto setBrush = [&](vcl::TColor colour, uint8_t style) {
    canvas.Brush()->SetColor(colour);
    canvas.Brush()->SetStyle(static_cast<vcl::TBrushStyle>(style));
  };
  if (!handled) {
    if (!state.alphaPass) ++drawnCount_;  // the coverage pass draws the same object again
    switch (r.Kind) {
      case vkLine:
      case vkLineLabel: {
        setBrush(r.BrushColor, r.BrushStyle);
        canvas.Pen()->SetLineJoin(2);
        shapes.Line(x1, y1, x2, y2);
        AddToDrawn(r, x1, y1), AddToDrawn(r, x2, y2);
        const double sw = RoundCoordinate(r.ShapeWidth * sx), sl = RoundCoordinate(r.ShapeLength * sy);
        DrawLineEndShape(canvas, r, POINT{x1, y1}, POINT{x2, y2}, r.StartShape, sw, sl);
        DrawLineEndShape(canvas, r, POINT{x2, y2}, POINT{x1, y1}, r.EndShape, sw, sl);
        if (r.Kind == vkLineLabel) DrawLineLabel(canvas, r, state, POINT{x1, y1}, POINT{x2, y2});
        break;
      }
      case vkBox:
        setBrush(r.BrushColor, r.BrushStyle);
        canvas.Pen()->SetLineJoin(0);
        if (r.Highlight)
          HighlightRect(state.destination, RECT{bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1},
                        r.BrushColor, r.Transparency, state.clip);
        else
          shapes.Rectangle(bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1);
        break;
      case vkEllipse:
        setBrush(r.BrushColor, r.BrushStyle);
        shapes.Ellipse(bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1);
        break;
      case vkArc: {
        setBrush(r.BrushColor, r.BrushStyle);
        const double rx = (bounds.right - bounds.left) / 2.0, ry = (bounds.bottom - bounds.top) / 2.0;
        shapes.Arc(bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1,
                   bounds.left + RoundCoordinate(rx + rx * std::cos(r.ArcStart)),
                   bounds.top + RoundCoordinate(ry + ry * std::sin(r.ArcStart)),
                   bounds.left + RoundCoordinate(rx + rx * std::cos(r.ArcEnd)),
                   bounds.top + RoundCoordinate(ry + ry * std::sin(r.ArcEnd)));
        break;
      }
      case vkBitmap:
        setBrush(r.BrushColor, r.BrushStyle);
        DrawBitmapObject(canvas, r, state, bounds, w);
        break;
      case vkText:
        canvas.Pen()->SetLineJoin(0);
        setBrush(r.BrushColor, r.BrushStyle);
        DrawTextObject(canvas, r, state, bounds);
        break;
      case vkMemo:
        canvas.Pen()->SetLineJoin(0);
        DrawMemoObject(canvas, r, state, bounds);
        break;
      case vkRuler:
        canvas.Pen()->SetLineJoin(0);
        setBrush(r.BrushColor, r.BrushStyle);
        DrawRuler(canvas, r, POINT{x1, y1}, POINT{x2, y2}, sx, sy);
        break;
      case vkPolyline: {
        setBrush(r.BrushColor, r.BrushStyle);
        canvas.Pen()->SetLineJoin(2);
        const bool hasBase = r.BaseRect.right != r.BaseRect.left || r.BaseRect.bottom != r.BaseRect.top;
        std::vector<POINT> points;
        if (!r.Points.empty() && (hasBase || r.Points.size() == 1)) {
          points.reserve(r.Points.size());
          for (const POINT& p : r.Points) {
            const POINT m = r.MapPolylinePoint(p);
            points.push_back(POINT{state.X(*this, m.x), state.Y(*this, m.y)});
            AddToDrawn(r, points.back().x, points.back().y);
          }
          const int32_t count = static_cast<int32_t>(points.size());
          if (r.Closed)
            shapes.Polygon(points.data(), count);
          else
            shapes.Polyline(points.data(), count);
        }
        // Point editing reads the points where the view shows them.
        if (state.coords == iecClient) {
          for (POINT& p : points)
            p.x = (p.x + state.originX) / state.factor, p.y = (p.y + state.originY) / state.factor;
          r.ViewPoints = std::move(points);
        }
        break;
      }
      case vkAngle: {
        canvas.Pen()->SetLineJoin(0);
        setBrush(r.BrushColor, r.BrushStyle);
        POINT points[3];
        int32_t count = 0;
        for (const POINT& p : r.AnglePoints) {
          if (p.x == kUndefinedAnglePoint && p.y == kUndefinedAnglePoint) continue;
          points[count++] = POINT{state.X(*this, p.x), state.Y(*this, p.y)};
          AddToDrawn(r, points[count - 1].x, points[count - 1].y);
        }
        DrawAngle(canvas, r, points, count, sx, sy);
        break;
      }
      case vkExtended:
        setBrush(r.BrushColor, r.BrushStyle);
        if (r.Extended) r.Extended->Draw(state.destination, destRect, sx, sy, state.alphaPass);
        break;
      default:
        if (!state.alphaPass) --drawnCount_;
        break;
    }
  }
  // A measure event inside the drawing (a ruler's) may have removed the objects or freed the layer too.
  if (!*alive || recordFrees_ != frees) return false;
  handled = false;
  if (!vcl::FireEventWatching(OnAfterDrawObject, {alive}, this, hobj, state.destination, destRect, state.alphaPass,
                              handled))
    return false;
  if (recordFrees_ == frees) AddToDrawn(r, destRect);
  return recordFrees_ == frees;
}

void TImageVect::DrawLineEndShape(TIECanvas& canvas, TIEVectorObject& r, POINT end, POINT other, uint8_t shape,
                                  double width, double length) {
  if (shape != 1 && shape != 2) return;
  double dx = other.x - end.x, dy = other.y - end.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) {
    dx = 0, dy = 1;  // a line of no length points down
  } else if (dx == 0) {
    dy = dy > 0 ? 1 : -1;
  } else {
    dx /= len, dy /= len;
  }
  const double nx = -dy, ny = dx, h = width / 2;
  POINT triangle[3];
  if (shape == 1) {
    triangle[0] = POINT{RoundCoordinate(end.x - h * nx), RoundCoordinate(end.y - h * ny)};
    triangle[1] = POINT{RoundCoordinate(end.x + h * nx), RoundCoordinate(end.y + h * ny)};
    triangle[2] = POINT{RoundCoordinate(end.x + length * dx), RoundCoordinate(end.y + length * dy)};
  } else {
    const double bx = end.x + length * dx, by = end.y + length * dy;
    triangle[0] = POINT{end.x, end.y};
    triangle[1] = POINT{RoundCoordinate(bx - h * nx), RoundCoordinate(by - h * ny)};
    triangle[2] = POINT{RoundCoordinate(bx + h * nx), RoundCoordinate(by + h * ny)};
  }
  TVisibleShapes(canvas).Polygon(triangle, 3);
  for (const POINT& p : triangle) AddToDrawn(r, p.x, p.y);
}

void TImageVect::DrawLineLabel(TIECanvas& canvas, TIEVectorObject& r, TDrawState& state, POINT p1, POINT p2) {
  if (r.Text.empty() || !r.Font) return;
  POINT anchor = p2, farEnd = p1;
  if (r.LabelPosition == 1) std::swap(anchor, farEnd);
  LOGFONTA log = *r.Font;
  log.lfQuality = QualityOf(r.TextQuality);
  log.lfHeight = RoundCoordinate(log.lfHeight * state.sy);
  HDC dc = canvas.GetHandle();
  TSelectedFont font(dc, log);
  const double theta = r.Font->lfEscapement / 10.0 * std::numbers::pi / 180;
  const SIZE size = TextSize(dc, r.Text);
  const int32_t tw = size.cx, th = size.cy;
  RECT box;
  box.left = anchor.x < farEnd.x ? anchor.x - tw : anchor.x;
  box.top = anchor.y < farEnd.y ? anchor.y - th : anchor.y;
  box.right = box.left + tw;
  box.bottom = box.top + th;
  const int32_t offY = RoundCoordinate(th - std::cos(theta) * th + std::sin(theta) * tw) / 2;
  int32_t offX;
  switch (r.TextAlign) {
    case 0: offX = std::abs(RoundCoordinate(std::sin(theta) * th)); break;
    case 1: offX = RoundCoordinate(tw - std::cos(theta) * tw); break;
    default: offX = RoundCoordinate(tw - std::cos(theta) * tw - std::sin(theta) * th) / 2; break;
  }
  canvas.Brush()->SetColor(r.LabelBrushColor);
  canvas.Brush()->SetStyle(static_cast<vcl::TBrushStyle>(r.LabelBrushStyle));
  canvas.Pen()->SetStyle(r.LabelBorder > 0 ? vcl::psSolid : vcl::psClear);
  TVisibleShapes shapes(canvas);
  if (r.LabelBorder == 2)
    shapes.RoundRect(box.left, box.top, box.right + 1, box.bottom + 1, 10, 10);
  else if (r.LabelBorder == 3)
    shapes.Ellipse(box.left, box.top - th, box.right + 1, box.bottom + 1 + th);
  else
    shapes.Rectangle(box.left, box.top, box.right + 1, box.bottom + 1);
  ClippedText(dc, box, box.left + offX, box.top + offY, r.Text, r.PenColor);
  const int32_t f = state.factor;
  const RECT placed{box.left + state.originX, box.top + state.originY, box.right + state.originX,
                    box.bottom + state.originY};
  if (state.coords == iecClient)
    r.LabelRect = RECT{ClientToBitmapX(placed.left / f), ClientToBitmapY(placed.top / f),
                       ClientToBitmapX(placed.right / f), ClientToBitmapY(placed.bottom / f)};
  else
    r.LabelRect = RECT{placed.left / f, placed.top / f, placed.right / f, placed.bottom / f};
  AddToDrawn(r, box);
}

void TImageVect::DrawBitmapObject(TIECanvas& canvas, TIEVectorObject& r, TDrawState& state, RECT b, int32_t w) {
  TIEBitmap* bitmap = BitmapTableBitmap(r.BitmapIndex);
  // Right and bottom are the edges of the last pixel: x2 + 1 converted, minus one.
  RECT box = b;
  {
    const RECT o = Ordered(r.X1, r.Y1, r.X2, r.Y2);
    box = RECT{state.X(*this, o.left), state.Y(*this, o.top), state.X(*this, o.right + 1) - 1,
               state.Y(*this, o.bottom + 1) - 1};
  }
  TVisibleShapes shapes(canvas);
  if (!bitmap) {
    shapes.Line(box.left, box.top, box.right, box.bottom);
    shapes.Line(box.right, box.top, box.left, box.bottom);
    shapes.Rectangle(box.left, box.top, box.right + 1, box.bottom + 1);
    return;
  }
  const int32_t dw = box.right - box.left + 1, dh = box.bottom - box.top + 1;
  if (state.alphaPass) {
    // The coverage of the bitmap: its rectangle at the object's opacity (the pen colour is
    // that grey level here).
    canvas.Brush()->SetColor(r.PenColor);
    canvas.Brush()->SetStyle(vcl::bsSolid);
    canvas.FillRect(RECT{box.left, box.top, box.right + 1, box.bottom + 1});
    return;
  }
  const TResampleFilter filter = interactionChanged_ ? rfNone : bitmapFilter_;
  if (dw > 0 && dh > 0)
    bitmap->RenderToVclBitmap(state.destination, box.left, box.top, dw, dh, 0, 0, bitmap->Width(), bitmap->Height(),
                              r.Transparency, filter, 0);
  if (r.BitmapBorder) {
    vcl::TCanvas* plain = state.destination->Canvas();
    plain->Brush()->SetColor(r.PenColor);
    plain->Brush()->SetStyle(vcl::bsSolid);
    for (int32_t i = 0; i < w; ++i) {
      const vcl::TRect frame(box.left + i, box.top + i, box.right + 1 - i, box.bottom + 1 - i);
      if (frame.right <= frame.left || frame.bottom <= frame.top) break;
      plain->FrameRect(frame);
    }
  }
}

void TImageVect::DrawTextObject(TIECanvas& canvas, TIEVectorObject& r, TDrawState& state, RECT b) {
  TVisibleShapes shapes(canvas);
  if (r.Text.empty() || !r.Font) {
    shapes.Rectangle(b.left, b.top, b.right + 1, b.bottom + 1);
    return;
  }
  const int32_t bw = b.right - b.left, bh = b.bottom - b.top;
  LOGFONTA log = *r.Font;
  log.lfQuality = QualityOf(r.TextQuality);
  log.lfHeight = log.lfHeight == 0 ? bh : RoundCoordinate(log.lfHeight * state.sy);
  shapes.Rectangle(b.left, b.top, b.right + 1, b.bottom + 1);
  HDC dc = canvas.GetHandle();
  TSelectedFont font(dc, log);
  const double theta = r.Font->lfEscapement / 10.0 * std::numbers::pi / 180;
  const RECT box{b.left, b.top, b.right + 1, b.bottom + 1};
  if (r.CurveCount() > 0) {
    // Characters placed along the curve, one every (curve length / characters).
    std::vector<std::pair<double, double>> curve;
    for (const TIEDPoint& p : r.CurvePoints) curve.emplace_back(p.x * std::abs(bw), p.y * std::abs(bh));
    double total = 0;
    for (size_t i = 1; i < curve.size(); ++i)
      total += std::hypot(curve[i].first - curve[i - 1].first, curve[i].second - curve[i - 1].second);
    // A curve with points that are not numbers has no length to walk.
    if (!std::isfinite(total)) return;
    const double step = RoundCoordinate(total / r.Text.size());
    if (step <= 0) return;
    size_t next = 0;
    double px = curve[0].first, py = curve[0].second, carried = 0;
    const UINT oldAlign = SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    for (size_t i = 1; i < curve.size() && next < r.Text.size(); ++i) {
      const double ex = curve[i].first, ey = curve[i].second;
      const double dx = ex - curve[i - 1].first, dy = ey - curve[i - 1].second;
      carried += std::hypot(ex - px, ey - py);
      while (carried >= step && next < r.Text.size()) {
        const double rest = std::hypot(ex - px, ey - py);
        const double t = rest > 0 ? std::min(1.0, step / rest) : 1.0;
        px += (ex - px) * t, py += (ey - py) * t;
        carried -= step;
        int32_t escapement = r.CurveCharAngle;
        if (escapement == -10) {
          if (std::abs(dx) < 0.01)
            escapement = dy > 0 ? 2700 : 900;
          else
            escapement = RoundCoordinate(std::atan(-dy / dx) * 1800 / std::numbers::pi + 0.5) + (dx < 0 ? 1800 : 0);
        }
        const int32_t cx = b.left + RoundCoordinate(px), cy = b.top + RoundCoordinate(py);
        // A character far from what is shown is neither made nor drawn: a long text on a
        // large curve would otherwise cost a font per character wherever it lies.
        if (!shapes.Shows(RECT{cx, cy, cx, cy}, std::abs(int64_t(log.lfHeight)) + std::abs(int64_t(log.lfWidth)))) {
          ++next;
          continue;
        }
        LOGFONTA rotated = log;
        rotated.lfEscapement = rotated.lfOrientation = escapement;
        TSelectedFont charFont(dc, rotated);
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColour = SetTextColor(dc, vcl::ColorToRGB(r.PenColor));
        TextOutA(dc, cx, cy, &r.Text[next], 1);
        SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
        AddToDrawn(r, cx - log.lfHeight, cy - log.lfHeight);
        AddToDrawn(r, cx + log.lfHeight, cy + log.lfHeight);
        ++next;
      }
    }
    SetTextAlign(dc, oldAlign);
    return;
  }
  const SIZE size = TextSize(dc, r.Text);
  const int32_t tw = size.cx, th = size.cy;
  const int32_t offY = RoundCoordinate(bh - std::cos(theta) * th + std::sin(theta) * tw) / 2;
  const int32_t pad = r.PenStyle != vcl::psClear ? RoundCoordinate(state.sx * (std::clamp(r.PenWidth, 0, kWidestDrawnPen) + 1)) : 0;
  int32_t offX;
  switch (r.TextAlign) {
    case 0: offX = std::abs(RoundCoordinate(std::sin(theta) * th)) + pad; break;
    case 1: offX = RoundCoordinate(bw - std::cos(theta) * tw) - pad; break;
    default: offX = RoundCoordinate(bw - std::cos(theta) * tw - std::sin(theta) * th) / 2; break;
  }
  ClippedText(dc, box, b.left + offX, b.top + offY, r.Text, r.PenColor);
}

void TImageVect::DrawMemoObject(TIECanvas& canvas, TIEVectorObject& r, TDrawState& state, RECT b) {
  if (r.HasBackground && !state.alphaPass) DrawBitmapObject(canvas, r, state, b, 0);
  // The editor's own layout draws memos that are not being edited, formats and all.
  if (!memoRenderer_) memoRenderer_ = std::make_unique<TIETextControl>(nullptr);
  TIETextControl& renderer = *memoRenderer_;
  ConfigureMemoControl(renderer, r);
  const double zoom = state.sy > 0 ? state.sy : 1.0;
  renderer.SetZoom(zoom);
  renderer.SetAlphaPass(state.alphaPass);
  renderer.SetContent(r.Text, r.CharFormatIndex, r.CharFormats);
  const int32_t bw = b.right - b.left + 1, bh = b.bottom - b.top + 1;
  renderer.LayoutAndDraw(canvas.Canvas(), b.left, b.top, RoundCoordinate(bw / zoom), RoundCoordinate(bh / zoom));
  std::string text;
  std::vector<int32_t> index;
  std::vector<std::vector<uint8_t>> formats;
  renderer.TakeContent(text, index, formats);
}

void TImageVect::HighlightRect(vcl::TBitmap* destination, RECT r, vcl::TColor colour, uint8_t transparency,
                               const RECT* clip) {
  GdiFlush();
  r.left = std::max<LONG>(r.left, 0), r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, destination->Width()), r.bottom = std::min<LONG>(r.bottom, destination->Height());
  if (clip) {
    r.left = std::max(r.left, clip->left), r.top = std::max(r.top, clip->top);
    r.right = std::min(r.right, clip->right + 1), r.bottom = std::min(r.bottom, clip->bottom + 1);
  }
  if (r.right <= r.left || r.bottom <= r.top) return;
  const COLORREF rgb = vcl::ColorToRGB(colour);
  const uint8_t red = GetRValue(rgb), green = GetGValue(rgb), blue = GetBValue(rgb);
  const int32_t t = transparency;
  auto mix = [t](uint8_t pixel, uint8_t mask) {
    return static_cast<uint8_t>(((pixel & mask) * t + pixel * (255 - t)) / 255);
  };
  const vcl::TPixelFormat format = destination->PixelFormat();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    auto* row = static_cast<uint8_t*>(destination->ScanLine(y));
    if (!row) continue;
    for (int32_t x = r.left; x < r.right; ++x) {
      if (format == vcl::pf24bit) {
        uint8_t* p = row + 3 * x;
        p[0] = mix(p[0], blue), p[1] = mix(p[1], green), p[2] = mix(p[2], red);
      } else if (format == vcl::pf32bit) {
        uint8_t* p = row + 4 * x;
        p[0] = mix(p[0], blue), p[1] = mix(p[1], green), p[2] = mix(p[2], red);
      } else if (format == vcl::pf8bit) {
        // A grey destination is masked like each channel of a colour one.
        row[x] = mix(row[x], red);
      }
    }
  }
}

void TImageVect::DrawGrip(vcl::TCanvas* plain, int32_t x, int32_t y, bool diamond) {
  const int32_t s = gripSize_;
  if (diamond) {
    TIECanvas canvas(plain, true);
    canvas.Pen()->SetColor(gripPenColour_);
    canvas.Pen()->SetWidth(1);
    canvas.Pen()->SetStyle(vcl::psSolid);
    canvas.Pen()->SetMode(vcl::pmCopy);
    canvas.Brush()->SetColor(gripBrushColour_);
    canvas.Brush()->SetStyle(vcl::bsSolid);
    const POINT points[4] = {{x, y - s}, {x + s, y}, {x, y + s}, {x - s, y}};
    canvas.Polygon(points, 3);
    return;
  }
  if (vcl::TGraphic* graphic = gripImage_->Graphic(); graphic && !graphic->Empty()) {
    plain->Draw(x - graphic->Width() / 2, y - graphic->Height() / 2, graphic);
    return;
  }
  TIECanvas canvas(plain, true);
  canvas.Pen()->SetColor(gripPenColour_);
  canvas.Pen()->SetWidth(1);
  canvas.Pen()->SetStyle(vcl::psSolid);
  canvas.Pen()->SetMode(vcl::pmCopy);
  canvas.Pen()->SetAlpha(180);
  canvas.Brush()->SetColor(gripBrushColour_);
  canvas.Brush()->SetStyle(vcl::bsSolid);
  canvas.Brush()->SetAlpha(180);
  if (gripShape_ == 0)
    canvas.Rectangle(x - s, y - s, x + s, y + s);
  else
    canvas.Ellipse(x - s, y - s, x + s, y + s);
}

RECT TImageVect::ObjectClientRect(const TIEVectorObject& r) {
  RECT b = r.Kind == vkAngle ? r.AngleBounds() : Ordered(r.X1, r.Y1, r.X2, r.Y2);
  if (r.Kind == vkAngle && b.left > b.right) return RECT{0, 0, -1, -1};
  return RECT{BitmapToClientX(b.left), BitmapToClientY(b.top), BitmapToClientX(b.right), BitmapToClientY(b.bottom)};
}

void TImageVect::DrawSelectionGrips(vcl::TBitmap* destination) {
  vcl::TCanvas* plain = destination->Canvas();
  const RECT client{0, 0, ClientWidth(), ClientHeight()};
  for (int32_t hobj : selection_) {
    TIEVectorObject* r = GetObjectRecord(hobj);
    if (!r || !r->IsSelectable()) continue;
    const RECT c = ObjectClientRect(*r);
    if (c.right < client.left || c.left > client.right || c.bottom < client.top || c.top > client.bottom) continue;
    if (r->Kind == vkAngle) {
      for (const POINT& p : r->AnglePoints)
        if (p.x != kUndefinedAnglePoint || p.y != kUndefinedAnglePoint)
          DrawGrip(plain, BitmapToClientX(p.x), BitmapToClientY(p.y), false);
      continue;
    }
    const int32_t x1 = BitmapToClientX(r->X1), y1 = BitmapToClientY(r->Y1);
    const int32_t x2 = BitmapToClientX(r->X2), y2 = BitmapToClientY(r->Y2);
    DrawGrip(plain, x1, y1, false);
    DrawGrip(plain, x2, y2, false);
    if (r->Kind != vkLine && r->Kind != vkRuler && r->Kind != vkLineLabel) {
      DrawGrip(plain, x2, y1, false);
      DrawGrip(plain, x1, y2, false);
      DrawGrip(plain, x1, (y1 + y2) / 2, false);
      DrawGrip(plain, x2, (y1 + y2) / 2, false);
      DrawGrip(plain, (x1 + x2) / 2, y1, false);
      DrawGrip(plain, (x1 + x2) / 2, y2, false);
    }
    if (centreGrip_)
      DrawGrip(plain, c.left + (c.right - c.left + 1) / 2, c.top + (c.bottom - c.top + 1) / 2, true);
  }
  // Point editing shows every point of the single selected polyline.
  if ((vectModes_ & vmEditPolyline) && selection_.size() == 1) {
    TIEVectorObject* r = GetObjectRecord(selection_[0]);
    if (r && r->Kind == vkPolyline) {
      TIECanvas canvas(plain, true);
      canvas.Pen()->SetColor(0);
      canvas.Pen()->SetWidth(1);
      canvas.Pen()->SetStyle(vcl::psSolid);
      canvas.Pen()->SetMode(vcl::pmCopy);
      canvas.Brush()->SetColor(0x0000FF);
      canvas.Brush()->SetStyle(vcl::bsSolid);
      for (const POINT& p : r->ViewPoints) canvas.Ellipse(p.x - 3, p.y - 3, p.x + 3, p.y + 3);
    }
  }
}

void TImageVect::SetAntialiasedDrawing(bool value) {
  supersampling_ = value;
  Update();
}

void TImageVect::DrawRubberAngle(vcl::TBitmap* destination) {
  TIEVectorObject* r = GetObjectRecord(angleHandle_);
  if (!r) return;
  POINT points[3];
  int32_t count = 0;
  for (const POINT& p : r->AnglePoints) {
    if (p.x == kUndefinedAnglePoint && p.y == kUndefinedAnglePoint) {
      points[count++] = current_;  // the first point not yet set follows the mouse
      break;
    }
    points[count++] = POINT{BitmapToClientX(p.x), BitmapToClientY(p.y)};
  }
  TIECanvas canvas(destination->Canvas(), objAntialias_);
  canvas.Pen()->SetColor(r->PenColor);
  canvas.Pen()->SetWidth(static_cast<float>(ZoomedPenWidth(*r, ZoomX() / 100, ZoomY() / 100)));
  canvas.Pen()->SetStyle(static_cast<vcl::TPenStyle>(r->PenStyle));
  canvas.Pen()->SetMode(vcl::pmCopy);
  DrawAngle(canvas, *r, points, count, ZoomX() / 100, ZoomY() / 100);
}

void TImageVect::DrawRubberPolyline(vcl::TBitmap* destination) {
  TIEVectorObject* r = GetObjectRecord(polylineHandle_);
  if (!r) return;
  TIECanvas canvas(destination->Canvas(), objAntialias_);
  canvas.Pen()->SetColor(r->PenColor);
  canvas.Pen()->SetWidth(1);
  canvas.Pen()->SetStyle(vcl::psDot);
  canvas.Pen()->SetMode(vcl::pmCopy);
  canvas.DrawLine(polylineLast_.x, polylineLast_.y, current_.x, current_.y);
}

// The drawing events may free the layer (or its form), and with it the layer's own image: false
// then, the bitmap left as the drawing had it.
bool TImageVect::DrawObjectsToBitmap(TIEBitmap* bitmap, bool antialias, int32_t hobj) {
  if (!bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0) return true;
  const bool savedSuper = supersampling_, savedFast = fastDrawingActive_;
  supersampling_ = antialias;
  fastDrawingActive_ = false;
  try {
    if (bitmap->PixelFormat() == ie24RGB && bitmap->Location() == ieTBitmap) {
      if (!DrawObjects(bitmap->VclBitmap(), hobj, iecBitmap, antialias)) return false;
    } else {
      // Drawn into a 24-bit copy held by a platform bitmap, then converted back in place.
      const TIEPixelFormat format = bitmap->PixelFormat();
      const TIELocation location = bitmap->Location();
      if (location == ieTBitmap) bitmap->SetLocation(ieMemory);
      TIEBitmap work;
      work.Assign(bitmap);
      if (work.HasAlphaChannel()) work.RemoveAlphaChannel(false, 0);
      if (format != ie24RGB) work.ConvertTo(ie24RGB);
      work.SetLocation(ieTBitmap);
      // The bitmap may have gone with the layer: not written back.
      if (!DrawObjects(work.VclBitmap(), hobj, iecBitmap, antialias)) return false;
      work.SetLocation(ieMemory);
      if (format == ie24RGB) {
        const int32_t bytes = bitmap->Width() * 3;
        for (int32_t y = 0; y < bitmap->Height(); ++y) std::memcpy(bitmap->Scanline(y), work.Scanline(y), bytes);
      } else {
        bitmap->CopyAndConvertFormat(&work);
      }
      if (location == ieTBitmap) bitmap->SetLocation(ieTBitmap);
    }
  } catch (...) {
    supersampling_ = savedSuper, fastDrawingActive_ = savedFast;
    throw;
  }
  supersampling_ = savedSuper, fastDrawingActive_ = savedFast;
  return true;
}

void TImageVect::DrawObjectsOnBackground(bool antialias) {
  if (!DrawObjectsToBitmap(GetIEBitmap(), antialias, hobjAll)) return;  // a drawing event freed the layer
  UpdateAndTellImageChange();  // the update may free the layer: no change is told then
}

void TImageVect::DrawLoadedObjectsOnBackground(bool antialias, uint64_t storedBytes) {
  loadedPaint_ = true;
  loadedPaintBytes_ = storedBytes;
  try {
    if (!DrawObjectsToBitmap(GetIEBitmap(), antialias, hobjAll)) return;  // a drawing event freed the layer
  } catch (...) {
    loadedPaint_ = false;
    throw;
  }
  loadedPaint_ = false;
  // A picture with objects left out is not the file's picture.
  if (!paintRefusal_.empty()) throw vcl::EDecodeBudget(paintRefusal_);
  UpdateAndTellImageChange();
}

}  // namespace imaging
