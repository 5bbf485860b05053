/*
 * Paints skin textures into a rectangle: either a control's own picture tiled, or a block of the
 * skin manager's master bitmap that is tiled, stretched or laid along one edge. PaintTexture and
 * PaintMaskedTexture take the rectangle by reference and leave in it the part still to be painted,
 * or AllCovered when nothing is left, so a caller can fill the rest with something else.
 * TileGraphic draws the own pictures for PaintTexture. PaintMaskedTexture lays tiles cut from the
 * mask's image with CopyMaskTilesOnBg and fills the uncovered strips with PutBackground.
 */
#include "skin/engine/paint/section_textures.h"

#include <algorithm>

#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/graphics/tiled_blits.h"
#include "skin/engine/paint/background_fill.h"
#include "skin/engine/paint/tile_grid.h"
#include "skin/engine/skin_manager.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/jpeg.h"

namespace skin {

namespace {

// When the two rectangles do not meet, right or bottom ends up below left or top; the result is
// not normalised.
vcl::TRect Intersect(const vcl::TRect& a, const vcl::TRect& b) {
  return vcl::TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
}

// Nothing is drawn for an empty source block or an empty area, so the inverted bands Intersect can
// give are skipped here.
void StretchFrom(HDC target, const vcl::TRect& area, HDC source, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || area.right <= area.left || area.bottom <= area.top) return;
  StretchBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, source, sx, sy, w, h,
             SRCCOPY);
}

}  // namespace

void TileGraphic(vcl::TCanvas* canvas, const vcl::TRect& rect, vcl::TGraphic* graphic) {
  if (!canvas || !graphic || graphic->Width() <= 0 || graphic->Height() <= 0) return;
  const int32_t w = graphic->Width(), h = graphic->Height();
  if (auto* bitmap = dynamic_cast<vcl::TBitmap*>(graphic)) {
    TileBlt(canvas->Handle(), rect, bitmap->Canvas()->Handle(), 0, 0, w, h);
    return;
  }
  // Only bitmaps and JPEG images are drawn; any other kind of graphic leaves the canvas as it is.
  if (!dynamic_cast<vcl::TJPEGImage*>(graphic)) return;
  if ((w < kTileBlockSide || h < kTileBlockSide) && int64_t(w) * h <= int64_t(kTileBlockWidth) * kTileBlockSide) {
    // A small picture is drawn once and tiled as a bitmap, rather than drawn once a tile. A
    // larger one is as large as a block on its long side: drawn once a tile it takes few
    // transfers, and no copy of the whole picture is made for each paint.
    vcl::TBitmap decoded;
    decoded.Assign(graphic);
    HDC dc = canvas->Handle();
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    TileBlt(dc, rect, decoded.Canvas()->Handle(), 0, 0, w, h);
    RestoreDC(dc, saved);
    return;
  }
  HDC dc = canvas->Handle();
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
  // Only tiles that overlap both rect and the drawable box of the DC are visited, which keeps the
  // number of Draw calls small.
  const TTileSpan span = VisibleTiles(rect, DrawableBox(dc), w, h);
  for (int64_t x = span.left; x < span.right; x += w)
    for (int64_t y = span.top; y < span.bottom; y += h) canvas->Draw(int32_t(x), int32_t(y), graphic);
  RestoreDC(dc, saved);
}

// On return, rect holds what is still to be painted. A non-empty own picture takes precedence over
// the skin image. Without a canvas, a master bitmap or a positive image size, rect comes back
// unchanged.
void PaintTexture(vcl::TCanvas* canvas, vcl::TRect& rect, vcl::TGraphic* ownPicture, int32_t drawMode,
                  const TsMaskData& mask) {
  if (!canvas) return;
  if (ownPicture && !ownPicture->Empty()) {
    TileGraphic(canvas, rect, ownPicture);
    rect = AllCovered;
    return;
  }
  vcl::TBitmap* master = mask.Manager ? mask.Manager->MasterBitmap() : nullptr;
  const int32_t w = mask.ImageRect.right - mask.ImageRect.left, h = mask.ImageRect.bottom - mask.ImageRect.top;
  if (!master || master->Empty() || w <= 0 || h <= 0) return;
  HDC dc = canvas->Handle();
  HDC source = master->Canvas()->Handle();
  const int32_t sx = mask.ImageRect.left, sy = mask.ImageRect.top;
  const vcl::TRect r = rect;
  const auto band = [&](const vcl::TRect& b) { return Intersect(b, r); };
  // An inverted leftover is clamped to zero size. Example: with r {0, 0, 100, 10} and h = 20,
  // tdTopRow leaves {0, 20, 100, 10}, which becomes the empty {0, 20, 100, 20}.
  const auto remainder = [](vcl::TRect left) {
    if (left.right < left.left) left.right = left.left;
    if (left.bottom < left.top) left.bottom = left.top;
    return left;
  };
  switch (drawMode) {
    case tdTile:
      TileBlt(dc, r, source, sx, sy, w, h);
      rect = AllCovered;
      break;
    case tdStretch:
      StretchFrom(dc, r, source, sx, sy, w, h);
      rect = AllCovered;
      break;
    case tdTopRow:
      // Example: for r {0, 0, 100, 50} and h = 20, the row {0, 0, 100, 20} is tiled and rect
      // becomes {0, 20, 100, 50}.
      TileBlt(dc, band({r.left, r.top, r.right, r.top + h}), source, sx, sy, w, h);
      rect = remainder({r.left, r.top + h, r.right, r.bottom});
      break;
    case tdLeftColumn:
      TileBlt(dc, band({r.left, r.top, r.left + w, r.bottom}), source, sx, sy, w, h);
      rect = remainder({r.left + w, r.top, r.right, r.bottom});
      break;
    case tdStretchTop:
      StretchFrom(dc, band({r.left, r.top, r.right, r.top + h}), source, sx, sy, w, h);
      rect = remainder({r.left, r.top + h, r.right, r.bottom});
      break;
    case tdStretchLeft:
      StretchFrom(dc, band({r.left, r.top, r.left + w, r.bottom}), source, sx, sy, w, h);
      rect = remainder({r.left + w, r.top, r.right, r.bottom});
      break;
    case tdBottomRow:
      TileBlt(dc, band({r.left, r.bottom - h, r.right, r.bottom}), source, sx, sy, w, h);
      rect = remainder({r.left, r.top, r.right, r.bottom - h});
      break;
    case tdRightColumn:
      TileBlt(dc, band({r.right - w, r.top, r.right, r.bottom}), source, sx, sy, w, h);
      rect = remainder({r.left, r.top, r.right - w, r.bottom});
      break;
    case tdTileAboveLastRow: {
      // Whole rows of tiles only, those that start above the last tile's height; the strip
      // below them keeps what it had.
      const int64_t rows = int64_t(r.bottom) - h > r.top ? (int64_t(r.bottom) - h - r.top + h - 1) / h : 0;
      if (rows > 0) TileBlt(dc, {r.left, r.top, r.right, int32_t(r.top + rows * h)}, source, sx, sy, w, h);
      rect = AllCovered;
      break;
    }
    default:
      // Any other mode tiles the right column as tdRightColumn does, but rect is set to that
      // column itself rather than to the part left of it.
      TileBlt(dc, band({r.right - w, r.top, r.right, r.bottom}), source, sx, sy, w, h);
      rect = band({r.right - w, r.top, r.right, r.bottom});
      break;
  }
}

void PaintMaskedTexture(vcl::TBitmap* target, vcl::TRect& rect, const TsBackgroundInfo& info, int32_t drawMode,
                        const TsMaskData& mask) {
  // Other modes return with rect untouched. The two modes handled here report AllCovered even when
  // nothing can be drawn.
  if (drawMode != tdTile && drawMode != tdTileAboveLastRow) return;
  const vcl::TRect r = rect;
  rect = AllCovered;
  const vcl::TRect& image = mask.ImageRect;
  // A tile is the image's width split by ImageCount (0 counts as 1) and half the image's height.
  // Example: a 64 x 32 image with a count of 2 gives 32 x 16 tiles.
  const int32_t tw = (image.right - image.left) / std::max<int32_t>(mask.ImageCount, 1);
  const int32_t th = (image.bottom - image.top) / 2;
  if (!target || tw <= 0 || th <= 0) return;
  const vcl::TRect bitmapBox{0, 0, target->Width(), target->Height()};
  // Tiles of the grid from r's corner within `area` (whose corner it is), in one pass over the
  // pixels inside the target: the grid is taken up at its first line before the target.
  const auto lay = [&](const vcl::TRect& area) {
    const TTileSpan span = VisibleTiles(area, bitmapBox, tw, th);
    if (span.Empty()) return;
    const vcl::TRect visible{int32_t(span.left), int32_t(span.top), int32_t(span.right), int32_t(span.bottom)};
    CopyMaskTilesOnBg(visible, {visible.left, visible.top}, tw, th, image, target, mask, info);
  };
  if (drawMode == tdTile) {
    lay(r);
    return;
  }
  // Whole tiles only; the strips beside and below them show the background.
  const auto wholeEnd = [](int64_t start, int64_t end, int64_t step) {
    return end - step > start ? start + (end - step - start + step - 1) / step * step : start;
  };
  const int32_t x = int32_t(wholeEnd(r.left, r.right, tw));
  const int32_t y = x > r.left ? int32_t(wholeEnd(r.top, r.bottom, th)) : r.top;
  if (x > r.left && y > r.top) lay(vcl::TRect{r.left, r.top, x, y});
  // Without a whole column, x stays r.left and y stays r.top, so these two fills cover all of r.
  // The bottom-right corner the strips share is filled twice.
  PutBackground(target, vcl::TRect{r.left, y, r.right, r.bottom}, info);
  PutBackground(target, vcl::TRect{x, r.top, r.right, r.bottom}, info);
}

}  // namespace skin
