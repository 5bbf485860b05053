/*
 * Measures how much of a 32-bit image's opaque part the display shows alike at a given screen
 * place, reading the screen once and keeping that reading under the shot name.
 */
#include "tests/support/image_on_display.h"

#include <cstdint>
#include <cstdlib>

#include "tests/support/screen_capture.h"

namespace screen_test {

double ShareOfOpaqueImageShown(vcl::TBitmap* image, const RECT& part, POINT corner, const std::string& shotName) {
  if (!image || image->PixelFormat() != vcl::pf32bit) return 0.0;
  const RECT onScreen{corner.x + part.left, corner.y + part.top, corner.x + part.right, corner.y + part.bottom};
  const Capture shown = CaptureDisplay(onScreen);
  SaveCapture(shown, shotName);
  if (shown.Empty()) return 0.0;
  // Completes pending GDI drawing so that the image's scan lines hold what was drawn before they
  // are read.
  GdiFlush();
  int same = 0, all = 0;
  for (int y = part.top; y < part.bottom; ++y)
    for (int x = part.left; x < part.right; ++x) {
      const auto* pixel = static_cast<const uint8_t*>(image->ScanLine(y)) + 4 * x;
      if (pixel[3] != 255) continue;  // a see-through pixel shows whatever lies below
      // The bytes run blue, green, red, alpha: for example 0x30,0x20,0x10,0xFF packs to 0x102030.
      const uint32_t want = uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
      const uint32_t got = shown.At(corner.x + x, corner.y + y);
      bool alike = true;
      for (int shift : {0, 8, 16})
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 8) alike = false;
      same += alike;
      ++all;
    }
  return all ? double(same) / all : 0.0;
}

}  // namespace screen_test
