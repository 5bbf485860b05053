// The view's geometry: the update that brings zoomed size, centring, view origin and visible
// source rectangle in line with the current image, the lock counters, and the zoom and origin
// setters.
#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/base/number_helpers.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/view/image_view.h"
#include "imaging/view/navigator_paint_hold.h"
#include "imaging/view/scroll_bars.h"

namespace imaging {

void TImageView::SetFactors() {
  zoomFactorX_ = zoomX_ / 100;
  zoomFactorInvX_ = 100 / zoomX_;
  zoomFactorY_ = zoomY_ / 100;
  zoomFactorInvY_ = 100 / zoomY_;
}

void TImageView::UnlockUpdate() {
  UnlockUpdateNoRefresh();
  if (updateLock_ == 0) Update();
}

void TImageView::UnlockUpdateNoRefresh() {
  if (updateLock_ > 0) --updateLock_;
}

int32_t TImageView::UnlockPaint() {
  if (paintLock_ > 0) {
    --paintLock_;
    if (paintLock_ == 0) {
      // The update's changing event may free the view: no lock is held then.
      const std::shared_ptr<const bool> alive = AliveFlag();
      Update();
      if (!*alive) return 0;
    }
  }
  return paintLock_;
}

int32_t TImageView::UnlockPaintNoUpdate() {
  if (paintLock_ > 0) --paintLock_;
  return paintLock_;
}

int32_t TImageView::GetViewWidth() {
  if (fixedSize_) return Width();
  if (HasParentWindow() && HandleAllocated()) return ClientWidth();
  return 50;
}

int32_t TImageView::GetViewHeight() {
  if (fixedSize_) return Height();
  if (HasParentWindow() && HandleAllocated()) return ClientHeight();
  return 50;
}

bool TImageView::IsEmpty() { return ieBitmap_->Width() < 2 && ieBitmap_->Height() < 2; }

// The changing events it fires (the automatic zoom's, and a clamped origin's) may free the view:
// the update then ends at once, and its callers that go on after it end too.
void TImageView::Update() {
  if (updateLock_ > 0) return;
  vcl::TComponentState state = ComponentState();
  state.Exclude(vcl::csFreeNotification);
  if (!state.Empty()) return;
  const std::shared_ptr<const bool> alive = AliveFlag();
  bool selectionEnded = false;
  updateRunning_ = true;
  try {
    for (int32_t i = 0; i < LayersCount(); ++i)
      if (layerToRefresh_ == -1 || layerToRefresh_ == i) layers_[i]->FreeCachedMaskAlpha();
    layerToRefresh_ = -1;
    SyncLayerSizes();

    if ((autoStretch_ || autoShrink_ || autoFit_) && imageWidth_ != 0 && imageHeight_ != 0) {
      if (!ViewChanging(2, zoomX_)) return;
      // Framed background styles keep their frame or shadow inside the client area.
      int32_t mx = (Width() - GetViewWidth()) / 2, my = (Height() - GetViewHeight()) / 2;
      if (backgroundStyle_ == iebsCropped) {
        mx = DisplayMetrics().EdgeX;
        my = DisplayMetrics().EdgeY;
      } else if (backgroundStyle_ == iebsCropShadow) {
        mx = my = 5;
      } else if (backgroundStyle_ == iebsSoftShadow) {
        mx = my = 9;
      }
      if (imageWidth_ > 1 || imageHeight_ > 1) {
        zoomX_ = GetOptimalZoom(imageWidth_, imageHeight_, GetViewWidth() - 2 * mx, GetViewHeight() - 2 * my,
                                autoStretch_ || autoFit_, autoShrink_ || autoFit_);
        zoomY_ = zoomX_;
      } else {
        zoomX_ = zoomY_ = 100;
      }
      zoomX_ = std::max(zoomX_, 1.0);
      zoomY_ = std::max(zoomY_, 1.0);
      SetFactors();
      UpdateExtents();
      RefreshViewRect();
      if (!TellViewChange(1)) return;
      delayedFilterCountdown_ = 0;
      outlinePauseCountdown_ = 0;
    }

    if (ieBitmap_->Width() != lastImageWidth_ || ieBitmap_->Height() != lastImageHeight_) {
      lastImageWidth_ = ieBitmap_->Width();
      lastImageHeight_ = ieBitmap_->Height();
      if (mask_->Width() != lastImageWidth_ || mask_->Height() != lastImageHeight_) {
        if (selected_) {
          mask_->Resize(lastImageWidth_, lastImageHeight_);
          mask_->UpdateFullFlag();
          mask_->SyncBoundingBox();
          selectionEnded = EndSelectionThePictureLeftEmpty();
        } else {
          mask_->Allocate(lastImageWidth_, lastImageHeight_, mask_->BitsPerPixel() == 8 ? 8 : 1);
        }
      }
      if (ieBitmap_->HasAlphaChannel()) SizeAlphaChannel(lastImageWidth_, lastImageHeight_);
    }

    if (HandleAllocated()) {
      if (!ComponentState().Contains(vcl::csDesigning) && HasParentWindow()) {
        int32_t oldWidth = GetViewWidth(), oldHeight = GetViewHeight();
        int32_t maxX, maxY;
        GetMaxViewXY(maxX, maxY);
        bool changed = false;
        if (maxX < viewX_) {
          if (!ViewChanging(0, maxX)) return;
          viewX_ = maxX;
          changed = true;
        }
        if (maxY < viewY_) {
          if (!ViewChanging(1, maxY)) return;
          viewY_ = maxY;
          changed = true;
        }
        if (changed && !TellViewChange(0)) return;
        try {
          ConfigureScrollBars(maxX, maxY);
        } catch (...) {
        }
        // A bar shown or hidden resizes the view, whose size handler may free it or its form.
        if (!*alive) return;
        if ((GetViewWidth() != oldWidth || GetViewHeight() != oldHeight) && !updateReentry_) {
          updateReentry_ = true;
          try {
            Update();
          } catch (...) {
            if (*alive) updateReentry_ = false;
            throw;
          }
          if (!*alive) return;
          updateReentry_ = false;
        }
      }
      UpdateExtents();
      backBufferDirty_ = true;
      fullRepaint_ = true;
      if (HasParentWindow() && !invalidateSuppress_ && invalidateOnUpdate_) Invalidate();
      // A navigator follows an update of its own kind and selects what this view shows. Its
      // handlers run meanwhile may free it (Notification forgets it) or this view.
      if (navigator_ && navigator_->PaintLockCount() == 0) {
        if (updateKind_ == 0) navigator_->Update();
        if (!*alive || !SyncNavigator()) return;
      }
    } else {
      UpdateExtents();
    }
    RefreshViewRect();
  } catch (...) {
    if (*alive) {
      updateKind_ = 0;
      updateRunning_ = false;
    }
    throw;
  }
  updateKind_ = 0;
  updateRunning_ = false;
  // Told last, with the view in line with the new picture: the handler may select again,
  // replace the picture once more or free the view.
  if (selectionEnded) DoSelectionChange();
}

// A selection none of whose pixels the new picture holds ends as no selection, as one that
// fills no mask pixel does; its points, outside the picture, would otherwise be drawn as ants
// for good. A selection being drawn or moved keeps its points: its gesture ends it.
bool TImageView::EndSelectionThePictureLeftEmpty() {
  if (!mask_->IsEmpty()) return false;
  if (rectDrawing_ || polygonDrawing_ || lassoDrawing_ || circleDrawing_ || selGrip_ != 0 || moveState_ != -1)
    return false;
  selected_ = false;
  polygon_.clear();
  movingRect_ = false;
  HideSelection(false);
  return true;
}

void TImageView::UpdateExtents() {
  zoomedWidth_ = RoundCoordinate(imageWidth_ * zoomX_ / 100);
  zoomedHeight_ = RoundCoordinate(imageHeight_ * zoomY_ / 100);
  offsetX_ = 0;
  offsetY_ = 0;
  if (ComponentState().Contains(vcl::csDesigning)) {
    extentX_ = std::min(zoomedWidth_, Width());
    extentY_ = std::min(zoomedHeight_, Height());
    return;
  }
  int32_t viewWidth = GetViewWidth(), viewHeight = GetViewHeight();
  extentX_ = std::min(zoomedWidth_, viewWidth);
  extentY_ = std::min(zoomedHeight_, viewHeight);
  if (center_) {
    if (extentX_ < viewWidth) offsetX_ = (viewWidth - extentX_) / 2;
    if (extentY_ < viewHeight) offsetY_ = (viewHeight - extentY_) / 2;
  }
}

namespace {

// One axis of the visible source rectangle.
void ViewRectAxis(int32_t zoomed, int32_t image, int32_t column, int32_t visible, double zoom, int32_t& source,
                  int32_t& sourceSize, int32_t& dest) {
  source = 0;
  sourceSize = 0;
  if (zoomed != 0) {
    double d = static_cast<double>(image) / zoomed;
    source = RoundCoordinate(column * d);
    sourceSize = RoundCoordinate(d * visible);
    // Rounding can overshoot by more than one pixel at low zoom: clamp to what is left.
    if (source + sourceSize > image) sourceSize = std::max(0, image - source);
  }
  if (zoom > 100) {
    dest = TruncCoordinate(sourceSize * zoom / 100);
    if (dest < visible && source + sourceSize + 1 <= image) {
      ++sourceSize;
      dest = TruncCoordinate(sourceSize * zoom / 100);
    } else if (dest < visible) {
      // The source ends at the image's last column, whose zoomed columns run to the rounded
      // zoomed width, one past the truncated product at some zooms (97 pixels at 150 % are 146
      // columns, not 145): the tables map that column to the last pixel, so it is drawn too.
      dest = std::max(dest, std::min(visible, zoomed - column));
    }
  } else {
    dest = visible;
  }
}

}  // namespace

void TImageView::UpdateViewRect() {
  // The origin snapped to the first zoomed column of its bitmap column (the origin itself
  // until the tables exist).
  ViewRectAxis(zoomedWidth_, imageWidth_, SnapViewX(viewX_), extentX_, zoomX_, srcX_, srcWidth_, destWidth_);
  ViewRectAxis(zoomedHeight_, imageHeight_, SnapViewY(viewY_), extentY_, zoomY_, srcY_, srcHeight_, destHeight_);
}

void TImageView::GetFrameMargins(int32_t& mx, int32_t& my) {
  const TIEDisplayMetrics& metrics = DisplayMetrics();
  if (backgroundStyle_ == iebsCropped) {
    mx = metrics.EdgeX;
    my = metrics.EdgeY;
  } else if (backgroundStyle_ == iebsCropShadow) {
    mx = my = 5;
  } else if (backgroundStyle_ == iebsSoftShadow) {
    mx = my = 9;
  } else if (BorderStyle() == vcl::bsNone) {
    mx = my = 0;
  } else if (Ctl3D()) {
    mx = metrics.EdgeX;
    my = metrics.EdgeY;
  } else {
    mx = metrics.BorderX;
    my = metrics.BorderY;
  }
}

double TImageView::GetFitZoom() {
  if (imageWidth_ == 0 || imageHeight_ == 0) return zoomX_;
  int32_t mx, my;
  GetFrameMargins(mx, my);
  const double zx = (Width() - 2 * mx) / (imageWidth_ / 100.0);
  const double zy = (Height() - 2 * my) / (imageHeight_ / 100.0);
  return std::min(zx, zy);
}

// Floating-point division raises nothing: a result that is not a usable zoom gives 100.
double TImageView::GetOptimalZoom(int32_t iw, int32_t ih, int32_t aw, int32_t ah, bool stretch, bool shrink) {
  if (iw == 0 || ih == 0 || aw == 0 || ah == 0) return 100;
  const bool horizontal = static_cast<double>(iw) / aw > static_cast<double>(ih) / ah;
  const bool larger = horizontal ? aw < iw : ah < ih;
  const double zoom = (larger ? shrink : stretch) ? GetFitZoom() : 100;
  if (!std::isfinite(zoom) || zoom <= 0) return 100;
  return zoom;
}

// The source rectangle snaps the origin through the tables, and the tables' windows depend on
// the source rectangle: a second round settles both after a change of zoom or size.
void TImageView::RefreshViewRect() {
  UpdateViewRect();
  UpdateZoomTables();
  UpdateViewRect();
  UpdateZoomTables();
}

void TImageView::GetMaxViewXY(int32_t& maxX, int32_t& maxY) {
  int32_t viewWidth = GetViewWidth(), viewHeight = GetViewHeight();
  int32_t zw = TruncCoordinate(imageWidth_ * zoomX_ / 100);
  int32_t zh = TruncCoordinate(imageHeight_ * zoomY_ / 100);
  if (zoomX_ != zoomY_) {
    if (zw > viewWidth + 10) zw = TruncCoordinate((imageWidth_ + 1) * zoomX_ / 100);
    if (zh > viewHeight + 10) zh = TruncCoordinate((imageHeight_ + 1) * zoomY_ / 100);
  } else if ((zw > viewWidth + 10 || zh > viewHeight + 10) && scrollBars_ != vcl::ssNone) {
    zw = TruncCoordinate((imageWidth_ + 1) * zoomX_ / 100);
    zh = TruncCoordinate((imageHeight_ + 1) * zoomY_ / 100);
  }
  maxX = 0;
  maxY = 0;
  if (zw < 1 || zh < 1) return;
  maxX = zw - viewWidth;
  maxY = zh - viewHeight;
  if (maxX < 0 || ClientToBitmapX(maxX) == 0) maxX = 0;
  if (maxY < 0 || ClientToBitmapY(maxY) == 0) maxY = 0;
  if (zoomX_ != zoomY_) {
    if (zw <= Width()) maxX = 0;
    if (zh <= Height()) maxY = 0;
  } else if (zw <= Width() && zh <= Height()) {
    maxX = 0;
    maxY = 0;
  }
}

bool TImageView::CanScroll() {
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  return maxX > 0 || maxY > 0;
}

// Both axes: the two changing events always fire; a clamped origin equal to the old one
// repaints nothing.
void TImageView::SetViewXY(int32_t x, int32_t y) {
  if (!ViewChanging(0, x) || !ViewChanging(1, y)) return;
  if (x == viewX_ && y == viewY_) return;
  MoveOrigin(x, y, true, true);
}

void TImageView::SetViewX(int32_t x) {
  if (!ViewChanging(0, x)) return;
  if (x == viewX_) return;
  MoveOrigin(x, viewY_, true, false);
}

void TImageView::SetViewY(int32_t y) {
  if (!ViewChanging(1, y)) return;
  if (y == viewY_) return;
  MoveOrigin(viewX_, y, false, true);
}

void TImageView::MoveOrigin(int32_t x, int32_t y, bool horizontal, bool vertical) {
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  int32_t newX = std::clamp(x, 0, std::max(0, maxX));
  int32_t newY = std::clamp(y, 0, std::max(0, maxY));
  if (newX == viewX_ && newY == viewY_) return;
  const int32_t oldWindowX = zWindowX_, oldWindowY = zWindowY_;
  const int32_t oldOffsetX = offsetX_, oldOffsetY = offsetY_, oldDestWidth = destWidth_, oldDestHeight = destHeight_;
  const bool wasClean = !backBufferDirty_;
  viewX_ = newX;
  viewY_ = newY;
  const bool delaying = delayZoomFilter_ && zoomFilter_ != rfNone && (zoomX_ != 100 || zoomY_ != 100);
  if (delaying) delayedFilterCountdown_ = delayedFilterTicks_;
  PauseMaskOutline();
  RefreshViewRect();
  // A scroll that keeps the geometry moves the composed pixels and composes only what came
  // into view; anything else composes everything again.
  const bool sameGeometry = offsetX_ == oldOffsetX && offsetY_ == oldOffsetY && destWidth_ == oldDestWidth &&
                            destHeight_ == oldDestHeight;
  // The strips composed there run the vector layer's drawing events, which may free the view.
  const std::shared_ptr<const bool> alive = AliveFlag();
  const bool scrolled =
      wasClean && sameGeometry && !delaying && ScrollBackBuffer(zWindowX_ - oldWindowX, zWindowY_ - oldWindowY);
  if (!*alive) return;
  if (!scrolled) backBufferDirty_ = true;
  fullRepaint_ = true;
  // The paint's and the change's handlers may free the view: the move then ends.
  if (!PaintNow() || !TellViewChange(0)) return;
  if (!HandleAllocated()) return;
  if (horizontal && (scrollBars_ == vcl::ssHorizontal || scrollBars_ == vcl::ssBoth) && hRatio_ > 0)
    SetScrollBarPos(Handle(), SB_HORZ, TruncCoordinate(viewX_ / hRatio_), true, flatScrollBars_);
  if (vertical && (scrollBars_ == vcl::ssVertical || scrollBars_ == vcl::ssBoth) && vRatio_ > 0)
    SetScrollBarPos(Handle(), SB_VERT, TruncCoordinate(viewY_ / vRatio_), true, flatScrollBars_);
}

void TImageView::ApplyZoomX(double zoom) {
  StopSmoothScroll();
  double f = zoom / 100;
  int32_t hx = GetViewWidth() / 2;
  int32_t cx = RoundCoordinate((hx + viewX_ - offsetX_) * 100 / zoomX_);
  int32_t newX = TruncCoordinate(cx * f - hx);
  zoomX_ = zoom;
  SetFactors();
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  viewX_ = std::clamp(newX, 0, std::max(0, maxX));
}

void TImageView::ApplyZoomY(double zoom) {
  StopSmoothScroll();
  double f = zoom / 100;
  int32_t hy = GetViewHeight() / 2;
  int32_t cy = RoundCoordinate((hy + viewY_ - offsetY_) * 100 / zoomY_);
  int32_t newY = TruncCoordinate(cy * f - hy);
  zoomY_ = zoom;
  SetFactors();
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  viewY_ = std::clamp(newY, 0, std::max(0, maxY));
}

void TImageView::ApplyZoom(double zoom) {
  StopSmoothScroll();
  double f = zoom / 100;
  int32_t hx = GetViewWidth() / 2, hy = GetViewHeight() / 2;
  int32_t cx = RoundCoordinate((hx + viewX_ - offsetX_) * 100 / zoomX_);
  int32_t cy = RoundCoordinate((hy + viewY_ - offsetY_) * 100 / zoomY_);
  int32_t newX = TruncCoordinate(cx * f - hx), newY = TruncCoordinate(cy * f - hy);
  zoomX_ = zoom;
  zoomY_ = zoom;
  SetFactors();
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  viewX_ = std::clamp(newX, 0, std::max(0, maxX));
  viewY_ = std::clamp(newY, 0, std::max(0, maxY));
}

void TImageView::SetZoom(double zoom) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  StopSmoothScroll();
  if (!ViewChanging(2, zoom)) return;
  if (!(zoom > 0) || !std::isfinite(zoom) || (zoom == zoomX_ && zoom == zoomY_)) return;
  if (delayZoomFilter_ && zoomFilter_ != rfNone && (zoomX_ != 100 || zoomY_ != 100))
    delayedFilterCountdown_ = delayedFilterTicks_;
  PauseMaskOutline();
  // Unless a caller holds the paint back, the paint below draws the whole client at once: the
  // update (run twice where a bar comes or goes) need not mark it for another paint as well.
  const bool paintsAfter = paintLock_ == 0;
  const bool suppressing = invalidateSuppress_;
  LockPaint();
  TNavigatorPaintHold navigator(navigator_);
  try {
    ApplyZoom(zoom);
    // One update: where showing or hiding a bar resizes the view, the update runs itself again.
    updateKind_ = 2;
    invalidateSuppress_ = suppressing || paintsAfter;
    Update();
    if (!*alive) {
      navigator.Release();
      return;
    }
    invalidateSuppress_ = suppressing;
    RefreshViewRect();
  } catch (...) {
    if (*alive) {
      invalidateSuppress_ = suppressing;
      UnlockPaintNoUpdate();
    }
    navigator.Release();
    if (*alive && paintsAfter && !suppressing && HasParentWindow()) Invalidate();
    throw;
  }
  UnlockPaintNoUpdate();
  navigator.Release();
  if (!PaintNow()) return;
  // A paint that drew nothing (it failed, or the view shows nothing) leaves the repaint to the
  // platform, as the update would have.
  if (paintsAfter && !suppressing && HasParentWindow() && HandleAllocated() &&
      (lastPaintedRect_.right <= lastPaintedRect_.left || lastPaintedRect_.bottom <= lastPaintedRect_.top))
    Invalidate();
  ViewChange(1);
}

void TImageView::SetZoomX(double zoom) { SetAxisZoom(zoom, true); }

void TImageView::SetZoomY(double zoom) { SetAxisZoom(zoom, false); }

void TImageView::SetAxisZoom(double zoom, bool horizontal) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  StopSmoothScroll();
  if (!ViewChanging(2, zoom)) return;
  if (!(zoom > 0) || !std::isfinite(zoom) || zoom == (horizontal ? zoomX_ : zoomY_)) return;
  if (delayZoomFilter_ && zoomFilter_ != rfNone && (horizontal ? zoomX_ : zoomY_) != 100)
    delayedFilterCountdown_ = delayedFilterTicks_;
  PauseMaskOutline();
  LockPaint();
  try {
    if (horizontal)
      ApplyZoomX(zoom);
    else
      ApplyZoomY(zoom);
    updateKind_ = 2;
    Update();
    if (!*alive) return;
    updateKind_ = 2;
    Update();
    if (!*alive) return;
    RefreshViewRect();
  } catch (...) {
    if (*alive) UnlockPaintNoUpdate();
    throw;
  }
  UnlockPaintNoUpdate();
  if (!PaintNow()) return;
  ViewChange(1);
}

}  // namespace imaging
