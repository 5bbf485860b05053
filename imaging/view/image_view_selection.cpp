// The selection: a point list of one or more polygons (what the user draws) and the mask filled
// from it when a selection is finished (what processing and the outline use). Rectangles,
// ellipses, polygons and the magic wand build it; grips resize a rectangle; a selection moves.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/base/distances.h"
#include "imaging/base/number_helpers.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/proc/magic_wand.h"
#include "imaging/view/image_view.h"

namespace imaging {

namespace {

// The x value that marks a separator point between sub-polygons in polygon_; AddPolygonSeparator
// stores it in both coordinates.
constexpr int32_t kSeparator = TIEMask::PolygonSeparator;

// Only x is tested, so any point whose x equals the separator value counts as one.
bool IsSeparator(const POINT& p) { return p.x == kSeparator; }

// Calls the event with the user's selection base in SelectionBase while the mouse code has put
// its own there; the mouse code's base comes back also when the handler raises. A handler that
// freed the view leaves nothing to put back: the answer is whether the view still exists.
template <class F>
bool WithUserBase(vcl::TControl& view, TIESelectionBase& base, TIESelectionBase& saved, bool swap, F&& fire) {
  // The flag is taken before any swap, so both the catch path and the normal path can tell whether
  // the handler freed the view before they touch its members.
  const std::shared_ptr<const bool> alive = view.AliveFlag();
  // With baseNesting_ above zero, the user's base held in `saved` goes into `base` for the
  // handler, and the mouse code's base waits in `saved`.
  if (swap) std::swap(base, saved);
  try {
    fire();
  } catch (...) {
    // The swap back happens only while the view is alive, because a freed view's members can no
    // longer be touched.
    if (swap && *alive) std::swap(base, saved);
    throw;
  }
  // A freed view returns false without touching `base` or `saved`.
  if (!*alive) return false;
  if (swap) std::swap(base, saved);
  return true;
}

}  // namespace

// ---- events ----

bool TImageView::DoSelectionChanging() {
  // With no handler the answer is true: the view exists.
  if (!OnSelectionChanging) return true;
  return WithUserBase(*this, selectionBase_, savedSelectionBase_, baseNesting_ > 0,
                      [&] { vcl::FireEvent(OnSelectionChanging, this); });
}

// Same base handling as DoSelectionChanging, for the event fired before a change.
bool TImageView::DoBeforeSelectionChange() {
  if (!OnBeforeSelectionChange) return true;
  return WithUserBase(*this, selectionBase_, savedSelectionBase_, baseNesting_ > 0,
                      [&] { vcl::FireEvent(OnBeforeSelectionChange, this); });
}

bool TImageView::DoSelectionChange() {
  if (!OnSelectionChange) return true;
  return WithUserBase(*this, selectionBase_, savedSelectionBase_, baseNesting_ > 0,
                      [&] { vcl::FireEvent(OnSelectionChange, this); });
}

// ---- helpers ----

bool TImageView::PaintUnlessLocked() { return paintLock_ > 0 || PaintNow(); }

// With a current layer the point goes through that layer's client-to-layer mapping; with
// layersCurrent_ negative the view's own bitmap mapping is used.
int32_t TImageView::ToBitmapX(int32_t x) {
  return layersCurrent_ >= 0 ? layers_[layersCurrent_]->ClientToLayerX(x) : ClientToBitmapX(x);
}

int32_t TImageView::ToBitmapY(int32_t y) {
  return layersCurrent_ >= 0 ? layers_[layersCurrent_]->ClientToLayerY(y) : ClientToBitmapY(y);
}

// True only for exactly four points whose four edges, including the closing edge from the fourth
// point back to the first, are each strictly horizontal or strictly vertical. A separator, a
// repeated point or a diagonal edge fails.
bool TImageView::IsAxisRectangle() const {
  if (polygon_.size() != 4) return false;
  int32_t kinds[4];
  for (int i = 0; i < 4; ++i) {
    const POINT& a = polygon_[i];
    const POINT& b = polygon_[(i + 1) % 4];
    if (a.y == b.y && a.x != b.x)
      kinds[i] = 0;
    else if (a.x == b.x && a.y != b.y)
      kinds[i] = 1;
    else
      return false;
  }
  // Consecutive edges must alternate between horizontal (0) and vertical (1). For example,
  // (0,0),(5,0),(5,3),(0,3) gives 0,1,0,1.
  return kinds[0] != kinds[1] && kinds[1] != kinds[2] && kinds[2] != kinds[3];
}

// ---- point list ----

bool TImageView::ClearPolygon() {
  // Empties the point list but leaves the mask alone. The result is PaintUnlessLocked's, and
  // callers read false as "the paint freed the view".
  polygon_.clear();
  polygon_.shrink_to_fit();
  return PaintUnlessLocked();
}

// Appends without painting and grows polygonBox_. A single point leaves the box as it was. The
// second point sets the box from the first two points; later points widen it. For example, (3,7)
// then (1,9) gives {1,7,3,9}, and (5,2) then gives {1,2,5,9}. Separators never pass through here,
// so they never enter the box.
void TImageView::AppendPolygonPoint(int32_t x, int32_t y) {
  polygon_.push_back(POINT{x, y});
  const size_t n = polygon_.size();
  if (n == 2) {
    const POINT& a = polygon_[0];
    polygonBox_ = vcl::TRect{std::min(a.x, x), std::min(a.y, y), std::max(a.x, x), std::max(a.y, y)};
  } else if (n >= 3) {
    polygonBox_.left = std::min(polygonBox_.left, x);
    polygonBox_.top = std::min(polygonBox_.top, y);
    polygonBox_.right = std::max(polygonBox_.right, x);
    polygonBox_.bottom = std::max(polygonBox_.bottom, y);
  }
  // Any appended point marks the view as selected, even before a mask is filled.
  selected_ = true;
}

void TImageView::AppendPolygonPointAndPaint(int32_t x, int32_t y) {
  AppendPolygonPoint(x, y);
  PaintUnlessLocked();
}

void TImageView::AddPolygonSeparator() {
  // Two separators never stand in a row.
  if (!polygon_.empty() && IsSeparator(polygon_.back())) return;
  polygon_.push_back(POINT{kSeparator, kSeparator});
}

// On an empty list there is nothing to separate from, so no separator leads the list.
void TImageView::StartNewSubPolygon() {
  if (!polygon_.empty()) AddPolygonSeparator();
}

// After the last point goes, every trailing separator goes too, so the list never ends on a
// separator.
void TImageView::DropLastPolygonPoint() {
  if (polygon_.empty()) return;
  polygon_.pop_back();
  while (!polygon_.empty() && IsSeparator(polygon_.back())) polygon_.pop_back();
}

bool TImageView::RemoveLastSubPolygon() {
  // Searches backwards for the last separator, which begins the last sub-polygon.
  auto last = std::find_if(polygon_.rbegin(), polygon_.rend(), IsSeparator);
  // Without a separator the whole list is one polygon, so it is cleared.
  if (last == polygon_.rend()) return ClearPolygon();
  // rend() - last - 1 is the separator's index. For [a,b,S,c,d] that is 5 - 2 - 1 = 2, so the list
  // becomes [a,b].
  polygon_.resize(static_cast<size_t>(polygon_.rend() - last - 1));
  return PaintUnlessLocked();
}

void TImageView::AddPolygonPoint(int32_t x, int32_t y) {
  // Client coordinates become bitmap coordinates clamped to 0..Width and 0..Height, with the far
  // edges included.
  if (selectionBase_ == iesbClientArea) {
    x = std::clamp(ToBitmapX(x), 0, ieBitmap_->Width());
    y = std::clamp(ToBitmapY(y), 0, ieBitmap_->Height());
  }
  // The paint's outline handler may free the view.
  const vcl::TAliveFlag alive = AliveFlag();
  AppendPolygonPointAndPaint(x, y);
  // ShowSelection runs only if the paint left the view alive.
  if (*alive) ShowSelection(true);
}

void TImageView::AddSelectionPoint(int32_t x, int32_t y) {
  // The outline's handlers may free the view.
  const vcl::TAliveFlag alive = AliveFlag();
  AddPolygonPoint(x, y);
  if (!*alive) return;
  // The back buffer is marked for rebuilding before the full paint.
  backBufferDirty_ = true;
  PaintNow();
}

// ---- the selection as a whole ----

void TImageView::EndSelect() {
  // The mask is resized to the bitmap first, so FillPolygons always writes into a mask of the
  // bitmap's size.
  if (mask_->Width() != ieBitmap_->Width() || mask_->Height() != ieBitmap_->Height())
    mask_->Resize(ieBitmap_->Width(), ieBitmap_->Height());
  // The fill adds to whatever the mask already holds. Callers that replace the selection clear the
  // mask before calling.
  if (!polygon_.empty())
    mask_->FillPolygons(selectionIntensity_, polygon_.data(), static_cast<int32_t>(polygon_.size()));
  // A mask left empty unselects the view and drops the point list, so an empty polygon never
  // counts as a selection.
  if (mask_->IsEmpty()) {
    selected_ = false;
    polygon_.clear();
  }
}

void TImageView::ClearSelection() {
  if (selected_) {
    selected_ = false;
    HideSelection(true);
  }
  polygon_.clear();
  mask_->Clear();
  // Every drawing mode stops, along with any grip drag and move, so a later mouse move does not
  // resume one.
  polygonDrawing_ = lassoDrawing_ = rectDrawing_ = circleDrawing_ = false;
  selGrip_ = 0;
  // -1 is the value that GripAtPoint's callers and DrawSelection treat as no move in progress.
  moveState_ = -1;
  movingRect_ = false;
  RestoreCursor();
  updateKind_ = 3;
  Update();
}

void TImageView::SetSelectionOptions(int32_t value) {
  selectionOptions_ = value;
  // Each option bit is copied into its own flag for the drawing code.
  selection_.animated = (value & iesoAnimated) != 0;
  selection_.sizeable = (value & iesoSizeable) != 0;
  updateKind_ = 3;
  Update();
}

void TImageView::SetSelectionColor1(vcl::TColor colour) { selection_.colour1 = colour; }

void TImageView::SetSelectionColor2(vcl::TColor colour) { selection_.colour2 = colour; }

void TImageView::ShowSelection(bool redraw) {
  selection_.visible = true;
  if (redraw) DrawSelection(this, true);
}

void TImageView::HideSelection(bool repaint) {
  selection_.visible = false;
  // The repaint is skipped while painting is locked.
  if (repaint && paintLock_ == 0) PaintNow();
}

void TImageView::SetFixedSelectionSize(int32_t width, int32_t height) {
  fixedSelWidth_ = width;
  fixedSelHeight_ = height;
}

void TImageView::SetSelectionGridSize(int32_t value) {
  selectionGridSize_ = value;
  Invalidate();
}

int32_t TImageView::GetSelX1() {
  // While a shape is drawn, a grip dragged or a rectangle moved, the mask is not yet filled (a
  // rectangle move clears it), so the point list's box is reported instead.
  return polygonDrawing_ || rectDrawing_ || circleDrawing_ || selGrip_ || movingRect_ ? polygonBox_.left : mask_->X1();
}

int32_t TImageView::GetSelY1() {
  return polygonDrawing_ || rectDrawing_ || circleDrawing_ || selGrip_ || movingRect_ ? polygonBox_.top : mask_->Y1();
}

int32_t TImageView::GetSelX2() {
  // The box's right edge is the largest stored x, so 1 is subtracted. A rectangle stored from x 2
  // to 10 reports 9.
  return polygonDrawing_ || rectDrawing_ || circleDrawing_ || selGrip_ || movingRect_ ? polygonBox_.right - 1
                                                                                      : mask_->X2();
}

int32_t TImageView::GetSelY2() {
  return polygonDrawing_ || rectDrawing_ || circleDrawing_ || selGrip_ || movingRect_ ? polygonBox_.bottom - 1
                                                                                      : mask_->Y2();
}

// ---- rectangles ----

void TImageView::Select(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t operation) {
  // A rectangle without area leaves the selection as it was (it would otherwise clear a
  // selection the polygon does not describe, such as a flood fill).
  if (x1 == x2 || y1 == y2) return;
  // On the navigator, painting is locked while the rectangle is built, so the paints inside
  // SelectRectCore and EndSelect are held back.
  if (isNavigator_) LockPaint();
  try {
    // False means the view was freed, so nothing more may be touched.
    if (!SelectRectCore(x1, y1, x2, y2, operation, false, false)) return;  // the view went
    // Operation 0 replaces the selection: the mask starts empty and EndSelect fills only the new
    // rectangle. Other operations fill over the mask as it is.
    if (operation == 0) mask_->Clear();
    EndSelect();
  } catch (...) {
    // On an exception, the lock is released without an update before the exception goes on.
    if (isNavigator_) UnlockPaintNoUpdate();
    throw;
  }
  if (!isNavigator_) {
    backBufferDirty_ = true;
    PaintNow();
  } else {
    UnlockPaintNoUpdate();
    backBufferDirty_ = true;
    // The paint's and the outline's handlers may free the navigator.
    if (DrawSelection(this, true) && PaintNow()) DrawSelection(this, true);
  }
}

bool TImageView::SelectRectCore(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t operation, bool square,
                                bool moveInside) {
  // A rectangle with no area changes nothing and counts as success. False is returned only when
  // the view was freed.
  if (x1 == x2 || y1 == y2) return true;
  if (selectionBase_ == iesbClientArea) {
    x1 = ToBitmapX(x1);
    y1 = ToBitmapY(y1);
    x2 = ToBitmapX(x2);
    y2 = ToBitmapY(y2);
  }
  selected_ = true;
  // Operation 1 adds the rectangle as a new sub-polygon after a separator. Any other operation, or
  // an empty list, starts the list over.
  if (operation == 1 && !polygon_.empty())
    AddPolygonSeparator();
  else if (!ClearPolygon())
    return false;
  if (operation == 0) mask_->Clear();
  const int32_t width = ieBitmap_->Width(), height = ieBitmap_->Height();
  // -1 lets the rectangle be free, or square when `square` is set. A positive ratio fixes the
  // height as width times ratio.
  const double r = selectionAspectRatio_;
  if (square && r == -1) {
    y2 = y1 + (x2 - x1);
  } else if (r > 0) {
    // For example, r 0.5 from (0,0) to x 100 gives y2 50. With a height of 40, x2 becomes
    // round((40-0-1+0)/0.5) = 78, so the ratio's height ends on the last row.
    y2 = RoundCoordinate((x2 - x1) * r) + y1;
    if (y2 >= height)
      x2 = RoundCoordinate((height - y1 - 1 + x1 * r) / r);
    else if (y2 < 0)
      x2 = RoundCoordinate((x1 * r - y1) / r);
  }
  if (moveInside) {
    // The rectangle keeps its size and is pushed inside the bitmap.
    if (x1 < 0) {
      // For example, x1 -5 and x2 20 become 0 and 25.
      x2 -= x1;
      x1 = 0;
    }
    if (y1 < 0) {
      y2 -= y1;
      y1 = 0;
    }
    if (x2 >= width) {
      x1 += width - x2 - 1;
      x2 = width - 1;
    }
    if (y2 >= height) {
      y1 += height - y2 - 1;
      y2 = height - 1;
    }
  }
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // x1 can reach Width-1 and x2 can reach Width. The max(...,0) keeps the clamp's upper bound from
  // falling below its lower bound on a bitmap with no width or height.
  x1 = std::clamp(x1, 0, std::max(width - 1, 0));
  y1 = std::clamp(y1, 0, std::max(height - 1, 0));
  x2 = std::clamp(x2, 0, width);
  y2 = std::clamp(y2, 0, height);
  // The corners go in the order top-left, top-right, bottom-right, bottom-left. GripAtPoint, the
  // grip numbering and PointListRect all use this order.
  AppendPolygonPoint(x1, y1);
  AppendPolygonPoint(x2, y1);
  AppendPolygonPoint(x2, y2);
  AppendPolygonPoint(x1, y2);
  // The outline's handler may free the view (or its form).
  const vcl::TAliveFlag alive = AliveFlag();
  ShowSelection(true);
  // False when the outline's handler freed the view.
  return *alive;
}

void TImageView::DragRectSelection(int32_t x, int32_t y, vcl::TShiftState shift) {
  if (!DragAutoScroll()) return;
  int32_t ax = anchor_.x, ay = anchor_.y;
  // A ratio of 0 means a fixed size. For example, a fixed width of 100 at zoomX_ 200 gives hw 100,
  // so the rectangle spans x-100 to x+99 on the client.
  if (selectionAspectRatio_ == 0) {
    // A rectangle of the fixed size centred on the mouse.
    const int32_t hw = RoundCoordinate(fixedSelWidth_ * zoomX_ / 100) / 2,
                  hh = RoundCoordinate(fixedSelHeight_ * zoomY_ / 100) / 2;
    ax = anchor_.x = x - hw;
    ay = anchor_.y = y - hh;
    x = x + hw - 1;
    y = y + hh - 1;
  }
  int32_t operation = 0;
  if (shift.Contains(vcl::ssShift) && multiSelect_) {
    // If this drag has already added a rectangle (the count differs from the one taken at mouse
    // down), that rectangle is removed first. Each mouse move then replaces the drag's own
    // rectangle instead of stacking another.
    if (GetSelectionPolygonCount() != countAtDown_ && !RemoveLastSubPolygon()) return;
    operation = 1;
  }
  // Alt makes the rectangle square. Without the sizeable option the rectangle keeps its size and
  // is pushed inside the bitmap.
  if (!SelectRectCore(ax, ay, x, y, operation, AltHeld(shift), !(selectionOptions_ & iesoSizeable))) return;
  DoSelectionChanging();
}

// ---- ellipses ----

void TImageView::DragCircleSelection(int32_t x, int32_t y, vcl::TShiftState shift) {
  if (!DragAutoScroll()) return;
  int32_t ax = anchor_.x, ay = anchor_.y;
  // Unlike a rectangle, a fixed-size ellipse uses the mouse as its centre, and its radii are half
  // the zoomed fixed size.
  if (selectionAspectRatio_ == 0) {
    const int32_t hw = RoundCoordinate(fixedSelWidth_ * zoomX_ / 100) / 2,
                  hh = RoundCoordinate(fixedSelHeight_ * zoomY_ / 100) / 2;
    ax = anchor_.x = x;
    ay = anchor_.y = y;
    x += hw;
    y += hh;
  }
  // The paint that takes the last outline away may free the view (or its form).
  if (shift.Contains(vcl::ssShift) && multiSelect_) {
    if (GetSelectionPolygonCount() != countAtDown_ && !RemoveLastSubPolygon()) return;
    // The ellipse becomes a new sub-polygon after the existing points.
    StartNewSubPolygon();
  } else if (!ClearPolygon()) {
    return;
  }
  const int32_t dx = std::abs(x - ax), dy = std::abs(y - ay);
  int32_t rx = dx, ry = dy;
  if (AltHeld(shift) && selectionAspectRatio_ == -1) {
    // Alt with a free ratio makes a circle from the larger client distance.
    rx = ry = std::max(dx, dy);
  } else if (selectionAspectRatio_ > 0) {
    rx = std::max(dx, dy);
    ry = RoundCoordinate(rx * selectionAspectRatio_);
  }
  // The client radii are divided by the zoom to give bitmap radii. For example, 40 at zoom 200
  // gives 20.
  const int32_t ex = TruncCoordinate(rx * 100 / zoomX_), ey = TruncCoordinate(ry * 100 / zoomY_);
  const double twoPi = 2 * std::numbers::pi;
  // At least 50 points; otherwise about one point per bitmap pixel around the smaller radius. A
  // radius of 20 gives trunc(125.66) = 125 points.
  const int32_t n = std::max(50, TruncCoordinate(std::min(ex, ey) * twoPi));
  const int32_t cx = selectionBase_ == iesbClientArea ? ToBitmapX(ax) : ax;
  const int32_t cy = selectionBase_ == iesbClientArea ? ToBitmapY(ay) : ay;
  const int32_t width = ieBitmap_->Width(), height = ieBitmap_->Height();
  polygon_.reserve(polygon_.size() + static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    // The angles are evenly spaced from 0, which is the point to the right of the centre, and each
    // point is clamped to the bitmap's edges.
    const double a = twoPi * k / n;
    AppendPolygonPoint(std::clamp(RoundCoordinate(cx + std::cos(a) * ex), 0, width),
                       std::clamp(RoundCoordinate(cy + std::sin(a) * ey), 0, height));
  }
  if (!DrawSelection(this, true)) return;  // the outline's handler freed the view
  DoSelectionChanging();
}

// ---- the magic wand ----

void TImageView::SelectMagicWand(int32_t x, int32_t y, bool add) {
  if (selectionBase_ == iesbClientArea) {
    x = ToBitmapX(x);
    y = ToBitmapY(y);
  }
  const int32_t width = ieBitmap_->Width(), height = ieBitmap_->Height();
  // A seed outside the bitmap returns before anything is changed or painted.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const POINT seed{x, y};
  const TMagicWandTolerance tolerance(magicWandTolerance_);
  const TMagicWandFilter filter = magicWandMaxFilter_ ? TMagicWandFilter::Maximum : TMagicWandFilter::None;
  // Mode 0 traces the region's outline into the point list, and EndSelect then fills the mask from
  // it. An empty outline leaves the selection unchanged.
  if (magicWandMode_ == 0) {
    std::vector<POINT> outline = MagicWandOutline(ieBitmap_, seed, tolerance, filter);
    if (!outline.empty()) {
      selected_ = true;
      if (add && !polygon_.empty()) {
        AddPolygonSeparator();
      } else {
        if (!ClearPolygon()) return;  // the paint's handlers freed the view
        mask_->Clear();
      }
      for (const POINT& p : outline) AppendPolygonPoint(std::clamp<int32_t>(p.x, 0, width), std::clamp<int32_t>(p.y, 0, height));
      if (!add) mask_->Clear();
      EndSelect();
      ShowSelection(true);
    }
  } else if (magicWandMode_ == 1 || magicWandMode_ == 2) {
    // The selection is the mask alone; the point list stays as it was.
    if (!add) {
      polygon_.clear();
      mask_->Clear();
    }
    if (mask_->Width() != width || mask_->Height() != height) mask_->Resize(width, height);
    // Modes 1 and 2 write straight into the mask with the selection intensity, so the mask must
    // first match the bitmap's size.
    if (magicWandMode_ == 1)
      MagicWandFloodFill(ieBitmap_, seed, selectionIntensity_, mask_.get(), tolerance, filter);
    else
      MagicWandSelectSimilar(ieBitmap_, seed, selectionIntensity_, mask_.get(), tolerance);
    // The view counts as selected only if the fill set any pixel.
    selected_ = !mask_->IsEmpty();
    ShowSelection(true);
  }
  backBufferDirty_ = true;
  PaintNow();
}

// ---- grips and moves ----

int32_t TImageView::GripAtPoint(int32_t x, int32_t y) {
  // Returns 0 for no grip, 1 to 4 for the corners in point-list order, and 5 to 8 for the left,
  // right, top and bottom edges. Grips exist only on a visible, sizeable axis rectangle with a
  // current layer, and never while a rectangle is being drawn.
  if (!selection_.visible || !selection_.sizeable || !IsAxisRectangle() || rectDrawing_ || layersCurrent_ < 0)
    return 0;
  TIELayer* layer = layers_[layersCurrent_].get();
  POINT c[4];
  for (int i = 0; i < 4; ++i) c[i] = POINT{layer->LayerToClientX(polygon_[i].x), layer->LayerToClientY(polygon_[i].y)};
  const int32_t s = selGripSize_;
  // Corner squares of half-side selGripSize_ are tested before the edges, so a corner wins where
  // the two overlap.
  for (int i = 0; i < 4; ++i)
    if (x >= c[i].x - s && x <= c[i].x + s && y >= c[i].y - s && y <= c[i].y + s) return i + 1;
  // Left, right, top, bottom.
  const POINT edges[4][2] = {{c[0], c[3]}, {c[1], c[2]}, {c[0], c[1]}, {c[3], c[2]}};
  for (int i = 0; i < 4; ++i)
    if (DistanceToSegment(x, y, edges[i][0].x, edges[i][0].y, edges[i][1].x, edges[i][1].y) < 3.0) return i + 5;
  return 0;
}

int32_t TImageView::GripAtPointUnlessShift(int32_t x, int32_t y, vcl::TShiftState shift) {
  // Shift turns grips off, so a Shift press starts a new selection instead.
  return shift.Contains(vcl::ssShift) ? 0 : GripAtPoint(x, y);
}

int32_t TImageView::MoveHitTest(int32_t x, int32_t y, vcl::TShiftState shift) {
  if (shift.Contains(vcl::ssShift) || mask_->IsEmpty() || rectDrawing_ || polygonDrawing_ || circleDrawing_) return -1;
  // Returns 0 to start a move only when the pixel under the mouse is selected and the moveable
  // option is set; otherwise -1.
  return mask_->IsPixelSet(ToBitmapX(x), ToBitmapY(y)) && (selectionOptions_ & iesoMoveable) ? 0 : -1;
}

namespace {

// Steps `moving` by `step` while `outside` holds for the dependent value, at most a bitmap's
// worth of steps, so that an extreme ratio cannot hold the loop.
template <class Dependent, class Outside>
int32_t StepWhile(int32_t& moving, int32_t step, Dependent dependent, Outside outside) {
  // `moving` is changed through the reference, and the dependent value for its final position is
  // returned. The loop is capped at 2^20 steps.
  int32_t value = dependent(moving);
  for (int32_t i = 0; i < 1 << 20 && outside(value); ++i) {
    moving += step;
    value = dependent(moving);
  }
  return value;
}

}  // namespace

// Returns the grip that applies after this step. With the ratio kept, an edge grip becomes a
// corner grip, and a grip dragged past the opposite side becomes the mirrored one. gripBox_
// supplies the fixed sides for the ratio; polygonBox_ supplies the current sides.
int32_t TImageView::ResizeSelectionByGrip(int32_t grip, int32_t cx, bool keepAspect, int32_t cy) {
  if (!IsAxisRectangle() || grip < 1 || grip > 8) return grip;
  int32_t x = ToBitmapX(cx), y = ToBitmapY(cy);
  const int32_t width = ieBitmap_->Width(), height = ieBitmap_->Height();
  const int32_t bx1 = gripBox_.left, by1 = gripBox_.top, bx2 = gripBox_.right, by2 = gripBox_.bottom;
  double q = 0;
  if (keepAspect) {
    const int32_t h0 = by2 - by1 + 1;
    if (h0 == 0) return grip;
    // q is the width divided by the height. For example, a box of 0..99 by 0..49 gives q = 100/50
    // = 2, unless a set ratio r gives 1/r.
    q = selectionAspectRatio_ > 0 ? 1 / selectionAspectRatio_ : static_cast<double>(bx2 - bx1 + 1) / h0;
    // A zero, negative, NaN or infinite ratio leaves the rectangle as it is.
    if (!(q > 0) || !std::isfinite(q)) return grip;
    auto below0 = [](int32_t v) { return v < 0; };
    switch (grip) {
      case 1:
      case 5:
        // The top-left corner follows the line through the fixed bottom-right corner. With bx2 99,
        // by2 49, q 2 and x 20, y = round(50 + (20-100)/2) = 10. x steps right until y is no
        // longer negative.
        y = StepWhile(
            x, 1, [&](int32_t v) { return RoundCoordinate(by2 + 1 + (v - bx2 - 1) / q); }, below0);
        grip = 1;
        break;
      case 2:
        y = StepWhile(
            x, -1, [&](int32_t v) { return RoundCoordinate(by2 + (bx1 - v - 1) / q); }, below0);
        break;
      case 3:
      case 6:
        y = RoundCoordinate(by1 + (x - bx1 + 1) / q - 1);
        grip = 3;
        break;
      case 4:
        y = StepWhile(
            x, 1, [&](int32_t v) { return RoundCoordinate(by1 + 1 + (bx2 - v + 1) / q); },
            [&](int32_t v) { return v > height; });
        break;
      case 7:
        x = StepWhile(
            y, 1, [&](int32_t v) { return RoundCoordinate(bx2 + 1 - q * by2 + q * v - q); }, below0);
        grip = 1;
        break;
      case 8:
        x = StepWhile(
            y, -1, [&](int32_t v) { return RoundCoordinate(q + q * v - q * by1 + bx1 - 1); },
            [&](int32_t v) { return v > width; });
        grip = 3;
        break;
      default:
        break;
    }
  }
  // A grip that moves the right or bottom side puts that side one past the pointer's pixel,
  // matching the exclusive far edges of the point list.
  if (grip == 2 || grip == 3 || grip == 6) ++x;
  if (grip == 3 || grip == 4 || grip == 8) ++y;
  int32_t x1 = polygonBox_.left, y1 = polygonBox_.top, x2 = polygonBox_.right, y2 = polygonBox_.bottom;
  // A side that would land on the opposite side is pushed one further, so the rectangle keeps at
  // least one pixel.
  if (grip == 2 || grip == 3 || grip == 6) x2 = x == x1 ? x + 1 : x;
  if (grip == 1 || grip == 4 || grip == 5) x1 = x == x2 ? x - 1 : x;
  if (grip == 1 || grip == 2 || grip == 7) y1 = y == y2 ? y - 1 : y;
  if (grip == 3 || grip == 4 || grip == 8) y2 = y == y1 ? y + 1 : y;
  if (x2 < x1) {
    // Crossing horizontally swaps left and right: 1 with 2, 3 with 4, and 5 with 6.
    static const int32_t kMirror[9] = {0, 2, 1, 4, 3, 6, 5, 7, 8};
    grip = kMirror[grip];
  }
  if (y2 < y1) {
    // Crossing vertically swaps top and bottom: 1 with 4, 2 with 3, and 7 with 8.
    static const int32_t kMirror[9] = {0, 4, 3, 2, 1, 5, 6, 8, 7};
    grip = kMirror[grip];
  }
  if (!ClearPolygon()) return grip;  // the paint's handlers freed the view: the caller asks
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (keepAspect && q > 0) {
    // The first side that left the bitmap comes back, the other side following the ratio.
    const bool rightMoves = grip == 2 || grip == 3 || grip == 6;
    const bool bottomMoves = grip == 3 || grip == 4 || grip == 8;
    // For example, with q 2, y1 -10 and y2 40, y1 becomes 0 and the width becomes round(40*2) = 80
    // from whichever side stays fixed.
    if (y2 > height || y1 < 0) {
      if (y2 > height) y2 = height;
      if (y1 < 0) y1 = 0;
      const int32_t w = RoundCoordinate((y2 - y1) * q);
      if (rightMoves) x2 = x1 + w; else x1 = x2 - w;
    } else if (x2 > width || x1 < 0) {
      if (x2 > width) x2 = width;
      if (x1 < 0) x1 = 0;
      const int32_t h = RoundCoordinate((x2 - x1) / q);
      if (bottomMoves) y2 = y1 + h; else y1 = y2 - h;
    }
  }
  x1 = std::clamp(x1, 0, width);
  x2 = std::clamp(x2, 0, width);
  y1 = std::clamp(y1, 0, height);
  y2 = std::clamp(y2, 0, height);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  AppendPolygonPoint(x1, y1);
  AppendPolygonPoint(x2, y1);
  AppendPolygonPoint(x2, y2);
  AppendPolygonPoint(x1, y2);
  ShowSelection(true);
  return grip;
}

bool TImageView::MoveSelection(int32_t dx, int32_t dy, bool cutBorders) {
  // Only a rectangle is moved by its corners. Any other shape moves both its mask and its points.
  movingRect_ = IsAxisRectangle();
  // A rectangle's mask is filled again from its corners when the move ends.
  if (movingRect_)
    mask_->Clear();
  else
    mask_->Translate(dx, dy, cutBorders);
  // A zero move stops after the mask step, with no point change or redraw.
  if (dx == 0 && dy == 0) return true;
  if (!MovePolygon(dx, dy, cutBorders, ieBitmap_->Width(), ieBitmap_->Height())) return false;
  // The outline's and the paint's handlers may free the view (the navigator).
  if (!DrawSelection(this, true)) return false;
  if (!isNavigator_) return true;
  if (!PaintNow()) return false;
  return DrawSelection(this, true);
}

bool TImageView::MovePolygon(int32_t dx, int32_t dy, bool cutBorders, int32_t width, int32_t height) {
  // The paint runs before the points change. False means the paint freed the view.
  if (!PaintUnlessLocked()) return false;
  const vcl::TRect b = polygonBox_;
  // Shrinks d so that lo+d stays at or above 0 and hi+d at or below the limit. For example, lo 5
  // with d -8 gives d -5.
  auto keepInside = [](int32_t lo, int32_t hi, int32_t limit, int32_t& d) {
    if (lo + d < 0) d = -lo;
    if (hi + d > limit) d = limit - hi;
  };
  const bool outsideX = b.left + dx >= width || b.right + dx <= 0;
  const bool outsideY = b.top + dy >= height || b.bottom + dy <= 0;
  // With cutBorders, the selection may hang over an edge, but it is still kept from leaving the
  // bitmap along an axis where it would end up wholly outside.
  if (!cutBorders || outsideX) keepInside(b.left, b.right, width, dx);
  if (!cutBorders || outsideY) keepInside(b.top, b.bottom, height, dy);
  // A box larger than the bitmap can still end up outside: then nothing moves.
  if (b.left + dx >= width || b.top + dy >= height || b.right + dx <= 0 || b.bottom + dy <= 0) return true;
  polygonBox_ = vcl::TRect{std::clamp(b.left + dx, 0, width), std::clamp(b.top + dy, 0, height),
                           std::clamp(b.right + dx, 0, width), std::clamp(b.bottom + dy, 0, height)};
  for (POINT& p : polygon_) {
    if (IsSeparator(p)) continue;
    // Each point is clamped on its own, so any part pushed over an edge lies flat along the
    // border.
    p.x = std::clamp<int32_t>(p.x + dx, 0, width);
    p.y = std::clamp<int32_t>(p.y + dy, 0, height);
  }
  return true;
}

void TImageView::MoveSelectionBy(int32_t dx, int32_t dy) {
  if (!MoveSelection(dx, dy, (selectionOptions_ & iesoCutBorders) != 0)) return;
  // Clearing movingRect_ makes EndSelect fill the mask from the moved points; a rectangle's mask
  // was cleared when it started moving.
  movingRect_ = false;
  EndSelect();
  // The move drew the point list's outline; the window now shows the finished selection's, as a
  // repaint draws it. A stored selection being loaded is shown by the load's own update, once
  // it is whole.
  if (UpdateLockCount() > 0) return;
  backBufferDirty_ = true;
  PaintNow();
}

void TImageView::EndPolygonSelection(bool add, bool dropLastPoint) {
  if (dropLastPoint) DropLastPolygonPoint();
  // Unless points are added with multi-select on, the mask is replaced by the polygon.
  if (!(add && multiSelect_)) mask_->Clear();
  EndSelect();
  updateKind_ = 3;
  // The update's changing event may free the view, which then hears of no selection change.
  const std::shared_ptr<const bool> alive = AliveFlag();
  Update();
  if (!*alive) return;
  // The drawing flags are cleared only after the update, so the changing event it fires still sees
  // the polygon being drawn.
  polygonDrawing_ = false;
  lassoDrawing_ = false;
  DoSelectionChange();
}

}  // namespace imaging
