/*
 * Turns the key pixels of a skin mask's corners into one-row rectangles and cuts them out of a
 * window region. CollectCornerRects reads the top or bottom corner rows of the first frame, from
 * the mask's own picture or else from the manager's master bitmap. Each run of key pixels becomes
 * one rectangle, moved so the left corner starts at column 0 and the right corner ends at the
 * region's width. RegionWithoutRects then subtracts the gathered list from a rectangle.
 */
#include "skin/engine/paint/corner_rects.h"

#include <algorithm>
#include <memory>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_types.h"

namespace skin {

namespace {

// Appends the key runs of columns [from, to) of one picture row; `shift` moves them.
void CollectRow(TAOR& rects, const uint8_t* row, int32_t bpp, int32_t from, int32_t to, int32_t shift, int32_t y) {
  // The pass runs one column past `to` so that a run reaching the end is closed there, and that
  // column's pixel is never read. For example, key pixels at 1 and 2 of [0, 4) give {1 + shift, y,
  // 3 + shift, y + 1}.
  int32_t runStart = -1;
  for (int32_t x = from; x <= to; ++x) {
    const uint8_t* p = row + x * bpp;
    const bool key = x < to && IsKeyPixel(p);
    if (key && runStart < 0) runStart = x;
    if (!key && runStart >= 0) {
      rects.push_back(vcl::TRect{runStart + shift, y, x + shift, y + 1});
      runStart = -1;
    }
  }
}

}  // namespace

void CollectCornerRects(TAOR& rects, int32_t regionWidth, const TsMaskData& mask, bool bottom, int32_t y0) {
  vcl::TBitmap* picture = mask.Image && !mask.Image->Empty() ? mask.Image.get()
                          : mask.Manager                     ? mask.Manager->MasterBitmap()
                                                             : nullptr;
  if (!picture || picture->Empty()) return;
  const vcl::TRect& image = mask.ImageRect;
  const int32_t imageHeight = image.bottom - image.top;
  // The picture stacks MaskType + 1 frames, and a negative type counts as 0. With 60 rows and
  // MaskType 1 there are 30 rows per frame, so a bottom corner of WB = 5 starts at image.top + 25.
  const int32_t rowsPerFrame = imageHeight / (std::max<int32_t>(mask.MaskType, 0) + 1);
  const int32_t count = bottom ? mask.WB : mask.WT;
  const int32_t firstRow = bottom ? image.top + rowsPerFrame - mask.WB : image.top;
  if (count < 1 || firstRow + count - 1 >= picture->Height()) return;
  const int32_t frameWidth = (image.right - image.left) / std::max<int16_t>(mask.ImageCount, 1);

  // Columns are clipped to the picture, so margins wider than it read nothing beyond it.
  const auto clip = [&](int32_t column) { return std::clamp(column, 0, picture->Width()); };
  const int32_t leftFrom = clip(image.left), leftTo = clip(image.left + mask.WL);
  const int32_t rightFrom = clip(image.left + frameWidth - mask.WR), rightTo = clip(image.left + frameWidth);
  // With regionWidth 200, frameWidth 40 and image.left 10, rightShift is 150, so the frame's last
  // column 49 lands on column 199, the region's last.
  const int32_t leftShift = -image.left, rightShift = regionWidth - frameWidth - image.left;
  if (picture->PixelFormat() == vcl::pf24bit || picture->PixelFormat() == vcl::pf32bit) {
    const int32_t bpp = picture->PixelFormat() == vcl::pf32bit ? 4 : 3;
    for (int32_t r = 0; r < count; ++r) {
      const int32_t row = firstRow + r;
      if (row < 0) continue;
      const uint8_t* pixels = static_cast<const uint8_t*>(picture->ScanLine(row));
      CollectRow(rects, pixels, bpp, leftFrom, leftTo, leftShift, y0 + r);
      CollectRow(rects, pixels, bpp, rightFrom, rightTo, rightShift, y0 + r);
    }
    return;
  }
  // Pixels are compared as blue, green, red: a picture of another format gives only its corners'
  // rows and columns, side by side in a 24-bit copy, whatever its own size.
  const int32_t top = std::max(firstRow, 0), rows = firstRow + count - top;
  const int32_t leftWidth = leftTo - leftFrom, rightWidth = rightTo - rightFrom;
  if (rows < 1 || leftWidth + rightWidth < 1) return;
  vcl::TBitmap corners;
  corners.SetPixelFormat(vcl::pf24bit);
  corners.SetSize(leftWidth + rightWidth, rows);
  HDC dc = corners.Canvas()->Handle(), source = picture->Canvas()->Handle();
  BitBlt(dc, 0, 0, leftWidth, rows, source, leftFrom, top, SRCCOPY);
  BitBlt(dc, leftWidth, 0, rightWidth, rows, source, rightFrom, top, SRCCOPY);
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* pixels = static_cast<const uint8_t*>(corners.ScanLine(r));
    // Adding top - firstRow keeps the offset of rows skipped above the picture, so y matches the
    // direct path. Each shift first turns a column of the copy back into its picture column.
    const int32_t y = y0 + top - firstRow + r;
    CollectRow(rects, pixels, 3, 0, leftWidth, leftFrom + leftShift, y);
    CollectRow(rects, pixels, 3, leftWidth, leftWidth + rightWidth, rightFrom - leftWidth + rightShift, y);
  }
}

// The caller owns the returned region. An empty list leaves the whole rectangle, and each hole is
// freed as soon as it has been cut.
HRGN RegionWithoutRects(int32_t x, int32_t y, int32_t width, int32_t height, const TAOR& rects) {
  HRGN region = CreateRectRgn(x, y, x + width, y + height);
  for (const vcl::TRect& r : rects) {
    HRGN hole = CreateRectRgn(r.left + x, r.top + y, r.right + x, r.bottom + y);
    CombineRgn(region, region, hole, RGN_DIFF);
    DeleteObject(hole);
  }
  return region;
}

}  // namespace skin
