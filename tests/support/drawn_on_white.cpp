/*
 * Fills a top-down 32-bit DIB section with white, lets the caller draw on it, then copies its
 * pixels out with the top byte cleared.
 */
#include "tests/support/drawn_on_white.h"

namespace test_drawing {

std::vector<uint32_t> DrawnOnWhite(int width, int height, const std::function<void(HDC)>& draw) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first in memory, the order the pixels are returned in.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<uint32_t> pixels;
  // When the bitmap could not be made, the pixels come back empty.
  if (bitmap && bits) {
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0);
    draw(dc);
    // Flushing makes queued drawing reach the bits before they are read.
    GdiFlush();
    const auto* drawn = static_cast<const uint32_t*>(bits);
    for (size_t k = 0; k < size_t(width) * size_t(height); ++k) pixels.push_back(drawn[k] & 0xFFFFFF);
    SelectObject(dc, oldBitmap);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

}  // namespace test_drawing
