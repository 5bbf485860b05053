// Zoom lookup tables and the conversions between client and bitmap coordinates. Inside the
// visible area every conversion is a table look-up; outside it the arithmetic form is used.
// Also the one answer to which layer pixel a client pixel shows, which the compositor draws by
// and the layers' own mapping (and with it the mouse) reads.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/base/number_helpers.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/view/image_view.h"
#include "imaging/view/layer.h"

namespace imaging {

namespace {

// One axis: Z[z] is the first bitmap column of zoomed column z, B[b] the first zoomed column
// of bitmap column b. The loops run downwards so that the first column wins.
void BuildAxis(std::vector<int32_t>& z, std::vector<int32_t>& b, int32_t zoomed, int32_t dest, int32_t image,
               double zoom) {
  int32_t j = zoomed + dest;
  int32_t k = TruncCoordinate((j + 1) * 100.0 / zoom);
  z.assign(static_cast<size_t>(j) + 2, 0);
  b.assign(static_cast<size_t>(k) + 2, 0);
  int32_t last = std::max(image - 1, 0);
  if (zoom > 100) {
    for (int32_t zc = j; zc >= 0; --zc) {
      int32_t bc = TruncCoordinate(zc * 100.0 / zoom);
      b[bc] = zc;
      z[zc] = std::min(bc, last);
    }
  } else {
    for (int32_t bc = k; bc >= 0; --bc) {
      int32_t zc = TruncCoordinate(bc * zoom / 100.0);
      b[bc] = zc;
      z[zc] = std::min(bc, last);
    }
  }
}

}  // namespace

void TImageView::FreeZoomTables() {
  zTableX_.clear();
  zTableY_.clear();
  bTableX_.clear();
  bTableY_.clear();
  zWindowX_ = zWindowY_ = 0;
  tableDestWidth_ = tableDestHeight_ = tableExtentX_ = tableExtentY_ = 0;
}

void TImageView::UpdateZoomTables() {
  if (zoomX_ != keyZoomX_ || zoomY_ != keyZoomY_ || destWidth_ != keyDestWidth_ || destHeight_ != keyDestHeight_ ||
      imageWidth_ != keyImageWidth_ || imageHeight_ != keyImageHeight_) {
    FreeZoomTables();
    // Without a visible area (a flat picture fitted to under one row) there are no tables, and
    // no key either: the next call builds them, even for the settings they were last built for.
    if (destWidth_ <= 0 || destHeight_ <= 0 || ieBitmap_->Width() == 0 || ieBitmap_->Height() == 0) {
      keyDestWidth_ = keyDestHeight_ = -1;
      return;
    }
    tableDestWidth_ = destWidth_;
    tableDestHeight_ = destHeight_;
    tableExtentX_ = TruncCoordinate(destWidth_ * 100 / zoomX_);
    tableExtentY_ = TruncCoordinate(destHeight_ * 100 / zoomY_);
    BuildAxis(zTableX_, bTableX_, zoomedWidth_, destWidth_, imageWidth_, zoomX_);
    BuildAxis(zTableY_, bTableY_, zoomedHeight_, destHeight_, imageHeight_, zoomY_);
    keyZoomX_ = zoomX_;
    keyZoomY_ = zoomY_;
    keyDestWidth_ = destWidth_;
    keyDestHeight_ = destHeight_;
    keyImageWidth_ = imageWidth_;
    keyImageHeight_ = imageHeight_;
  }
  if (tableDestWidth_ > 0) {
    int32_t a = std::clamp(SnapViewX(viewX_), 0, static_cast<int32_t>(zTableX_.size()) - 1);
    int32_t c = std::clamp(SnapViewY(viewY_), 0, static_cast<int32_t>(zTableY_.size()) - 1);
    zWindowX_ = a;
    zWindowY_ = c;
  }
}

int32_t TImageView::SnapViewX(int32_t x) {
  if (x < 0) return 0;
  if (x < zoomedWidth_ && x < static_cast<int32_t>(zTableX_.size())) {
    int32_t b = zTableX_[x];
    if (b < static_cast<int32_t>(bTableX_.size())) return bTableX_[b];
  }
  return x;
}

int32_t TImageView::SnapViewY(int32_t y) {
  if (y < 0) return 0;
  if (y < zoomedHeight_ && y < static_cast<int32_t>(zTableY_.size())) {
    int32_t b = zTableY_[y];
    if (b < static_cast<int32_t>(bTableY_.size())) return bTableY_[b];
  }
  return y;
}

namespace {

// The bitmap column (row) zoomed column z shows: the table's inside the zoomed image and over
// the drawn area. Outside them the arithmetic form, rounded down before the image, so that the
// column left of it is not column 0 again, and never below the image's width past it, so that
// no column drawn outside the image names one of the image's own columns (a layer that ends
// inside the image would run over the background there).
int32_t ShownBitmapIndex(const std::vector<int32_t>& table, int32_t z, bool drawn, int32_t zoomed, int32_t image,
                         double zoom) {
  if ((drawn || (z >= 0 && z < zoomed)) && z >= 0 && z < static_cast<int32_t>(table.size())) return table[z];
  const int32_t arithmetic = TruncCoordinate(std::floor(z * 100 / zoom));
  return z < 0 ? arithmetic : std::max(arithmetic, image);
}

}  // namespace

// Without tables (no visible area yet) the arithmetic form alone.
int32_t TImageView::ClientToBitmapX(int32_t x) {
  const int32_t d = x - offsetX_;
  if (tableDestWidth_ <= 0) return TruncCoordinate(d * 100 / zoomX_ + srcX_);
  return ShownBitmapIndex(zTableX_, zWindowX_ + d, d >= 0 && d < tableDestWidth_, zoomedWidth_, imageWidth_, zoomX_);
}

int32_t TImageView::ClientToBitmapY(int32_t y) {
  const int32_t d = y - offsetY_;
  if (tableDestHeight_ <= 0) return TruncCoordinate(d * 100 / zoomY_ + srcY_);
  return ShownBitmapIndex(zTableY_, zWindowY_ + d, d >= 0 && d < tableDestHeight_, zoomedHeight_, imageHeight_,
                          zoomY_);
}

// Inside the visible area the bitmap column's first zoomed column is measured from the snapped
// origin, the same origin ClientToBitmap windows Z with, so that the two are exact inverses
// (reading B relative to the visible source column instead loses the origin's phase at
// fractional zooms and can land a column late).
int32_t TImageView::BitmapToClientX(int32_t x) {
  const int64_t d = int64_t(x) - srcX_;
  if (d >= 0 && d < tableExtentX_ && x < static_cast<int32_t>(bTableX_.size()))
    return bTableX_[x] - zWindowX_ + offsetX_;
  // In floating point: a coordinate near the 32-bit limit must not wrap when the origin is added.
  return RoundCoordinate((double(RoundCoordinate(-SnapViewX(viewX_) * 100 / zoomX_)) + x) * zoomX_ / 100 + offsetX_);
}

int32_t TImageView::BitmapToClientY(int32_t y) {
  const int64_t d = int64_t(y) - srcY_;
  if (d >= 0 && d < tableExtentY_ && y < static_cast<int32_t>(bTableY_.size()))
    return bTableY_[y] - zWindowY_ + offsetY_;
  return RoundCoordinate((double(RoundCoordinate(-SnapViewY(viewY_) * 100 / zoomY_)) + y) * zoomY_ / 100 + offsetY_);
}

namespace {

// Inverse of the column mapping: how far a search from the arithmetic estimate may go. The
// estimate is within a column or two of the answer.
constexpr int32_t kLayerEdgeSearchLimit = 16;

// value x numerator / denominator rounded down (up), in whole numbers; denominator > 0.
int32_t FloorLayerRatio(int64_t value, int64_t numerator, int64_t denominator) {
  const int64_t product = value * numerator;
  int64_t quotient = product / denominator;
  if (product % denominator != 0 && product < 0) --quotient;
  return static_cast<int32_t>(std::clamp<int64_t>(quotient, INT32_MIN / 2, INT32_MAX / 2));
}

int32_t CeilLayerRatio(int64_t value, int64_t numerator, int64_t denominator) {
  return -FloorLayerRatio(-value, numerator, denominator);
}

}  // namespace

// The mapping never decreases from one client column to the next, so the first column that
// shows x or a later column is found by stepping from the estimate.
int32_t TImageView::LayerClientX(int32_t x) {
  int32_t c = BitmapToClientX(x);
  for (int32_t i = 0; i < kLayerEdgeSearchLimit && ClientToBitmapX(c) < x; ++i) ++c;
  for (int32_t i = 0; i < kLayerEdgeSearchLimit && ClientToBitmapX(c - 1) >= x; ++i) --c;
  return c;
}

int32_t TImageView::LayerClientY(int32_t y) {
  int32_t c = BitmapToClientY(y);
  for (int32_t i = 0; i < kLayerEdgeSearchLimit && ClientToBitmapY(c) < y; ++i) ++c;
  for (int32_t i = 0; i < kLayerEdgeSearchLimit && ClientToBitmapY(c - 1) >= y; ++i) --c;
  return c;
}

TImageView::TLayerAxis TImageView::LayerAxis(TIELayer* layer, TIEBitmap* source, bool horizontal) {
  TLayerAxis a;
  a.fast = UsesFastPath(layer);
  a.pos = horizontal ? layer->PosX : layer->PosY;
  const int32_t override = horizontal ? layer->Width : layer->Height;
  a.bitmap = source ? (horizontal ? source->Width() : source->Height()) : 0;
  a.shown = override != 0 ? override : a.bitmap;
  if (!a.fast && a.shown > 0 && a.bitmap > 0 && a.shown != a.bitmap) {
    a.start = horizontal ? LayerClientX(a.pos) : LayerClientY(a.pos);
    a.size = (horizontal ? LayerClientX(a.pos + a.shown) : LayerClientY(a.pos + a.shown)) - a.start;
  }
  return a;
}

// A layer at its own size lies on the image's pixel grid: a client column shows the image
// column the view names there, less the layer's position. A stretched layer is spread evenly
// over the client columns between its edges. One drawn at the image's place by the view's own
// tables shows the image's column.
int32_t TImageView::LayerIndexAt(const TLayerAxis& a, bool horizontal, int32_t client) {
  const int32_t image = horizontal ? ClientToBitmapX(client) : ClientToBitmapY(client);
  if (a.fast) return image;
  if (a.shown <= 0 || a.bitmap <= 0) return 0;
  if (a.shown == a.bitmap) return image - a.pos;
  if (a.size > 0) return FloorLayerRatio(client - a.start, a.bitmap, a.size);
  // Too small to take a client column: by the image column.
  return FloorLayerRatio(image - a.pos, a.bitmap, a.shown);
}

// The first client column whose layer column is `index` or a later one.
int32_t TImageView::LayerIndexStart(const TLayerAxis& a, bool horizontal, int32_t index) {
  auto edge = [&](int32_t imageIndex) { return horizontal ? LayerClientX(imageIndex) : LayerClientY(imageIndex); };
  if (a.fast) return edge(index);
  if (a.shown <= 0 || a.bitmap <= 0) return edge(a.pos);
  if (a.shown == a.bitmap) return edge(a.pos + index);
  if (a.size > 0) return a.start + CeilLayerRatio(index, a.size, a.bitmap);
  return edge(a.pos + CeilLayerRatio(index, a.shown, a.bitmap));
}

int32_t TImageView::LayerColumnAt(TIELayer* layer, int32_t x) {
  return LayerIndexAt(LayerAxis(layer, layer->Bitmap(), true), true, x);
}

int32_t TImageView::LayerRowAt(TIELayer* layer, int32_t y) {
  return LayerIndexAt(LayerAxis(layer, layer->Bitmap(), false), false, y);
}

int32_t TImageView::LayerColumnStart(TIELayer* layer, int32_t x) {
  return LayerIndexStart(LayerAxis(layer, layer->Bitmap(), true), true, x);
}

int32_t TImageView::LayerRowStart(TIELayer* layer, int32_t y) {
  return LayerIndexStart(LayerAxis(layer, layer->Bitmap(), false), false, y);
}

}  // namespace imaging
