// Drawing the selection straight onto the window, over the composed picture: the marching ants
// of the point list while a selection is drawn, the mask's outline once it is finished, the
// grips and grid of a rectangle, and the timer that moves the ants.
#include <algorithm>
#include <cmath>

#include "imaging/base/number_helpers.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_canvas.h"
#include "imaging/model/ie_mask.h"
#include "imaging/view/image_view.h"
#include "imaging/view/marching_ants_line.h"
#include "vcl/controls/timer.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/win.h"

namespace imaging {

void TImageView::EnsureSelectionTimer() {
  if (selectionTimer_) return;
  selectionTimer_ = new vcl::TTimer(this);
  selectionTimer_->SetEnabled(false);
  selectionTimer_->SetInterval(210);
  selectionTimer_->OnTimer = [this](vcl::TObject* sender) { AnimationTimerTick(sender); };
}

// Without a mask there is no outline to leave out: a pause would only keep the timer ticking
// through it, every tick a message and a paint of nothing after each zoom or scroll.
void TImageView::PauseMaskOutline() { outlinePauseCountdown_ = mask_->IsEmpty() ? 0 : outlinePauseTicks_; }

// A tick never lets an error out into the timer's window procedure: the next tick tries again.
void TImageView::AnimationTimerTick(vcl::TObject* sender) {
  try {
    DrawSelection(sender, true);
  } catch (...) {
  }
}

// Only what the window shows of the segment is drawn: at a high zoom the points lie far off the
// client area, and a tick would otherwise walk every pixel of the zoomed outline.
void TImageView::DrawMarchingLine(vcl::TCanvas* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const TMarchingAntsPen pen{canvas->Handle(), &selection_.dashCounter,
                             static_cast<COLORREF>(vcl::ColorToRGB(selection_.colour1)),
                             static_cast<COLORREF>(vcl::ColorToRGB(selection_.colour2))};
  const RECT clientArea{0, 0, GetViewWidth(), GetViewHeight()};
  antsPixelsDrawn_ += DrawMarchingAntsLine(pen, x1, y1, x2, y2, clientArea);
}

void TImageView::DrawSelectionGrips(vcl::TCanvas* canvas) {
  TIELayer* layer = layers_[layersCurrent_].get();
  POINT c[4];
  for (int i = 0; i < 4; ++i) c[i] = POINT{layer->LayerToClientX(polygon_[i].x), layer->LayerToClientY(polygon_[i].y)};
  int32_t left = c[0].x, top = c[0].y, right = c[0].x, bottom = c[0].y;
  for (const POINT& p : c) {
    left = std::min<int32_t>(left, p.x);
    top = std::min<int32_t>(top, p.y);
    right = std::max<int32_t>(right, p.x);
    bottom = std::max<int32_t>(bottom, p.y);
  }
  {
    TIECanvas grips(canvas);
    grips.Brush()->SetStyle(selGripBrushStyle_);
    grips.Brush()->SetColor(selGripBrush_);
    grips.Pen()->SetColor(selGripPen_);
    const int32_t s = selGripSize_;
    auto grip = [&](int32_t x, int32_t y) {
      if (selGripShape_ == 0)
        grips.Rectangle(x - s, y - s, x + s, y + s);
      else
        grips.Ellipse(x - s, y - s, x + s, y + s);
    };
    for (const POINT& p : c) grip(p.x, p.y);
    if (selEdgeGrips_) {
      const int32_t mx = (left + right) / 2, my = (top + bottom) / 2;
      grip(left, my);
      grip(right, my);
      grip(mx, top);
      grip(mx, bottom);
    }
  }
  DrawSelectionGrid(left, top, right, bottom);
}

void TImageView::DrawSelectionGrid(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t n = selectionGridSize_;
  if (n < 2 || !HandleAllocated()) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  vcl::TCanvas* canvas = Canvas();
  canvas->Pen()->SetColor(0xA0A0A0);
  canvas->Pen()->SetMode(vcl::pmCopy);
  canvas->Pen()->SetStyle(vcl::psSolid);
  canvas->Pen()->SetWidth(1);
  for (int32_t k = 1; k < n; ++k) {
    const int32_t y = y1 + static_cast<int32_t>(int64_t(k) * (y2 - y1) / n);
    canvas->MoveTo(x1, y);
    canvas->LineTo(x2, y);
    const int32_t x = x1 + static_cast<int32_t>(int64_t(k) * (x2 - x1) / n);
    canvas->MoveTo(x, y1);
    canvas->LineTo(x, y2);
  }
}

void TImageView::DrawPolygonRubberLine() {
  if (!polygonDrawing_ || lassoDrawing_ || polygon_.empty() || !HandleAllocated() || layersCurrent_ < 0) return;
  const POINT& last = polygon_.back();
  if (last.x == TIEMask::PolygonSeparator) return;
  TIELayer* layer = layers_[layersCurrent_].get();
  vcl::TCanvas* canvas = Canvas();
  canvas->Pen()->SetMode(vcl::pmNot);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(vcl::psSolid);
  canvas->MoveTo(lastPoint_.x, lastPoint_.y);
  canvas->LineTo(layer->LayerToClientX(last.x), layer->LayerToClientY(last.y));
  canvas->Pen()->SetMode(vcl::pmCopy);
}

// The client rectangle of an axis rectangle in the point list, right and bottom inclusive.
vcl::TRect TImageView::PointListRect() const {
  TIELayer* layer = layers_[layersCurrent_].get();
  const int32_t x1 = layer->LayerToClientX(polygon_[0].x), y1 = layer->LayerToClientY(polygon_[0].y);
  const int32_t x2 = layer->LayerToClientX(polygon_[2].x) - 1, y2 = layer->LayerToClientY(polygon_[2].y) - 1;
  return vcl::TRect{x1, y1, x2, y2};
}

// What DrawSelection would find as the rectangle its outline spans, from the selection and the
// current layer's drawn geometry as they are now; the outline drawn last may be older (a paint
// composes after the outline of the step before, and the outline is left out for a while after
// a zoom or scroll).
vcl::TRect TImageView::SelectionShownRectNow() const {
  if (layersCurrent_ < 0) return shownRect_;
  const bool drawing = rectDrawing_ || polygonDrawing_ || circleDrawing_;
  if (!mask_->IsEmpty() && selGrip_ == 0 && !drawing && !movingRect_) {
    const TIELayer* layer = layers_[layersCurrent_].get();
    const auto& d = layer->DrawnDest;
    const auto& s = layer->DrawnSource;
    const RECT r = mask_->OutlineRect(d[0], d[1], d[2], d[3], s[0], s[1], s[2], s[3]);
    return vcl::TRect{r.left, r.top, r.right, r.bottom};
  }
  if (!polygon_.empty() && IsAxisRectangle()) return PointListRect();
  return shownRect_;
}

// The outline's event may free the view (or its form): the drawing ends then, and false says so.
bool TImageView::DrawSelection(vcl::TObject* sender, bool checkCanvasLock) {
  if (!HasParentWindow() || !selectionVisible_ || !HandleAllocated() || layersCurrent_ < 0) return true;
  const std::shared_ptr<const bool> alive = AliveFlag();
  auto tellSegment = [&](int32_t index, vcl::TCanvas* canvas, int32_t x, int32_t y) {
    return vcl::FireEventWatching(OnDrawPolygon, {alive}, this, 0, index, canvas, x, y).All();
  };
  const bool fromTimer = sender != nullptr && sender == selectionTimer_;
  const bool drawing = rectDrawing_ || polygonDrawing_ || circleDrawing_;
  antsPixelsDrawn_ = 0;
  if (selection_.visible) {
    if (selection_.animated && !drawing && selGrip_ == 0 && moveState_ == -1 && fromTimer) {
      selection_.phase = (selection_.phase + 1) % 10;
      ++maskOutlinePhase_;
    }
    vcl::TCanvas* canvas = Canvas();
    RECT clip{};
    const bool clipEmpty = GetClipBox(canvas->Handle(), &clip) == NULLREGION;
    const bool skip = clipEmpty || paintLock_ > 0 || (checkCanvasLock && canvas->LockCount() > 0) || autoScrolling_;
    if (!skip) {
      TIELayer* layer = layers_[layersCurrent_].get();
      if (selection_.sizeable && IsAxisRectangle() && !rectDrawing_ && moveState_ == -1) DrawSelectionGrips(canvas);
      if (!mask_->IsEmpty() && selGrip_ == 0 && !drawing && !movingRect_) {
        if (!(skipOutlineWhileMoving_ && outlinePauseCountdown_ > 0)) {
          const auto& d = layer->DrawnDest;
          const auto& s = layer->DrawnSource;
          RECT shown{};
          // A layer drawn by its own rectangle spans the whole zoomed layer: only what the
          // window shows of it is outlined.
          const RECT clientArea{0, 0, GetViewWidth(), GetViewHeight()};
          const DWORD start = GetTickCount();
          mask_->DrawOutline(canvas, d[0], d[1], d[2], d[3], s[0], s[1], s[2], s[3], maskOutlinePhase_,
                             selection_.colour1, selection_.colour2, &shown, &clientArea);
          shownRect_ = vcl::TRect{shown.left, shown.top, shown.right, shown.bottom};
          // The outline may take a while on a large mask: the animation slows down so that it
          // keeps to about a fifth of the time.
          if (animationBudget_ < 0 && (hasOwner_ || HasParentWindow())) {
            EnsureSelectionTimer();
            const double elapsed = GetTickCount() - start;
            selectionTimer_->SetInterval(
                static_cast<uint32_t>(std::max(210, RoundCoordinate(elapsed * 100 / -animationBudget_))));
          }
        }
      } else if (!polygon_.empty()) {
        selection_.dashCounter = selection_.phase;
        canvas->Pen()->SetMode(vcl::pmCopy);
        auto client = [&](const POINT& p) {
          return POINT{layer->LayerToClientX(p.x), layer->LayerToClientY(p.y)};
        };
        if (IsAxisRectangle()) {
          shownRect_ = PointListRect();
          const int32_t x1 = shownRect_.left, y1 = shownRect_.top, x2 = shownRect_.right, y2 = shownRect_.bottom;
          DrawMarchingLine(canvas, x1, y1, x2, y1);
          if (!tellSegment(1, canvas, x2, y1)) return false;
          DrawMarchingLine(canvas, x2, y1, x2, y2);
          if (!tellSegment(2, canvas, x2, y2)) return false;
          DrawMarchingLine(canvas, x2, y2, x1, y2);
          if (!tellSegment(3, canvas, x1, y2)) return false;
          DrawMarchingLine(canvas, x1, y1, x1, y2);
          if (rectDrawing_ || movingRect_) DrawSelectionGrid(x1, y1, x2, y2);
          if (!tellSegment(0, canvas, x1, y1)) return false;
        } else {
          const size_t n = polygon_.size();
          // The handler may clear the selection or the layers: the outline ends with what it
          // holds (the points, the layer that places them) gone.
          const uint64_t edits = layerListEdits_;
          bool outlineEnded = false;
          size_t first = 0;
          for (size_t i = 1; i < n; ++i) {
            if (polygon_[i].x == TIEMask::PolygonSeparator) {
              // Close this polygon; the next one starts after the separator.
              if (i - 1 > first || polygon_[first].x != TIEMask::PolygonSeparator) {
                const POINT p = client(polygon_[i - 1]), q = client(polygon_[first]);
                DrawMarchingLine(canvas, p.x, p.y, q.x, q.y);
              }
              first = i + 1;
              ++i;
              continue;
            }
            const POINT p = client(polygon_[i - 1]), q = client(polygon_[i]);
            DrawMarchingLine(canvas, p.x, p.y, q.x, q.y);
            if (OnDrawPolygon) {
              if (!tellSegment(static_cast<int32_t>(i - 1), canvas, p.x, p.y)) return false;
              if (polygon_.size() != n || layerListEdits_ != edits) {
                outlineEnded = true;
                break;
              }
            }
          }
          if (!outlineEnded && !polygonDrawing_ && first < n) {
            const POINT p = client(polygon_[n - 1]), q = client(polygon_[first]);
            DrawMarchingLine(canvas, p.x, p.y, q.x, q.y);
          }
        }
      }
      // The focus frame lies over everything the view shows, as a paint leaves it.
      DrawFocusFrame(canvas->Handle());
    }
  }
  if (hasOwner_ || HasParentWindow()) {
    EnsureSelectionTimer();
    const bool animate = selection_.visible && selection_.animated && (selected_ || !polygon_.empty());
    selectionTimer_->SetEnabled(delayedFilterCountdown_ > 0 || outlinePauseCountdown_ > 0 || animate);
  }
  // The countdowns that zoom and scroll start run on the timer's ticks.
  if (fromTimer) {
    if (delayedFilterCountdown_ > 0 && --delayedFilterCountdown_ == 0) {
      Update();
      if (!*alive) return false;
    }
    if (outlinePauseCountdown_ > 0) --outlinePauseCountdown_;
  }
  return true;
}

}  // namespace imaging
