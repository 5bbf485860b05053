/*
 * Finds whether a DIB section's rows are stored top-down or bottom-up in its memory.
 * DibSectionRowOrder flips one bit of the first byte of the section's memory, then has the
 * platform read the picture's top and bottom rows through GetDIBits and sees which of them
 * changed. PlatformRowOfSection does the reading.
 */
#include "vcl/graphics/dib_row_order.h"

#include <cstdint>
#include <vector>

namespace vcl {

namespace {

// Row `row` of the picture (0 the top one) as the platform reads it, at 32 bits a pixel.
bool PlatformRowOfSection(HBITMAP section, int width, int height, int row, std::vector<uint32_t>& pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up: scan line 0 is the bottom row
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  pixels.assign(size_t(width), 0);
  HDC screen = GetDC(nullptr);
  const int lines = GetDIBits(screen, section, UINT(height - 1 - row), 1, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return lines == 1;
}

}  // namespace

TDibRowOrder DibSectionRowOrder(HBITMAP section) {
  DIBSECTION ds{};
  if (!section || GetObjectA(section, sizeof ds, &ds) != int(sizeof ds) || !ds.dsBm.bmBits) return TDibRowOrder::Unknown;
  const int width = ds.dsBm.bmWidth, height = ds.dsBm.bmHeight;
  if (width <= 0 || height <= 0) return TDibRowOrder::Unknown;
  // One row: both orders are the same.
  if (height == 1) return TDibRowOrder::BottomUp;
  // Pending drawing on the section must land in its memory before its first byte is read and
  // changed directly.
  GdiFlush();
  auto* first = static_cast<uint8_t*>(ds.dsBm.bmBits);
  const uint8_t kept = *first;
  std::vector<uint32_t> top, bottom, topAfter, bottomAfter;
  if (!PlatformRowOfSection(section, width, height, 0, top) ||
      !PlatformRowOfSection(section, width, height, height - 1, bottom))
    return TDibRowOrder::Unknown;
  TDibRowOrder order = TDibRowOrder::Unknown;
  // One bit may map to the same pixel value, so each bit is tried from the highest down, stopping
  // at the first whose flip shows in either row.
  for (int bit = 7; bit >= 0 && order == TDibRowOrder::Unknown; --bit) {
    *first = uint8_t(kept ^ (1u << bit));
    const bool read = PlatformRowOfSection(section, width, height, 0, topAfter) &&
                      PlatformRowOfSection(section, width, height, height - 1, bottomAfter);
    *first = kept;
    if (!read) break;
    // A change in the top row means the first byte of memory belongs to the top row.
    if (topAfter != top) order = TDibRowOrder::TopDown;
    else if (bottomAfter != bottom) order = TDibRowOrder::BottomUp;
  }
  return order;
}

}  // namespace vcl
