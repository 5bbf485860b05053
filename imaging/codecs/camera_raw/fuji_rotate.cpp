#include "imaging/codecs/camera_raw/fuji_rotate.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/model/ie_bitmap.h"

namespace imaging {

namespace {

// A rotated picture is at most four times the diamond's bitmap (twice as wide, twice as high);
// anything larger is not a diamond but damage or another layout.
constexpr int64_t kFujiRotateGrowth = 4;

template <typename TChannel>
bool FujiIsBlack(const TChannel* pixel) {
  return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
}

template <typename TChannel>
void FujiRotatePixels(TIEBitmap* bitmap) {
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  if (width <= 0 || height <= 0) return;

  // The diamond's top corner in the first row: its left edge gives the picture's height, its
  // right edge the grid's width.
  const auto* first = static_cast<const TChannel*>(bitmap->GetScanline(0));
  int32_t left = 0;
  while (left < width && FujiIsBlack(first + left * 3)) ++left;
  int32_t right = 0;
  for (int32_t k = 1; k < width; ++k)
    if (!FujiIsBlack(first + k * 3)) right = k;
  const int64_t outWidth = int64_t(2) * right, tallest = int64_t(2) * (width - left) - 4;
  if (tallest < 2 || right < 1 || outWidth * tallest > kFujiRotateGrowth * width * height) return;
  const int32_t outHeight = int32_t(tallest);

  // Every photosite on the grid of its own row and column. The diagonal arithmetic is 16-bit
  // unsigned: a negative place wraps to one beyond the grid and is dropped.
  const size_t gridWidth = size_t(right);
  std::vector<TChannel> grid(size_t(outHeight) * gridWidth * 3, TChannel(0));
  for (int32_t r = 0; r < height; ++r) {
    const auto* row = static_cast<const TChannel*>(bitmap->GetScanline(r));
    for (int32_t k = 0; k < width; ++k) {
      const uint16_t d = uint16_t(r + k - right + 5);
      const uint16_t f = uint16_t(uint16_t(k - r + right - 1) / 2);
      if (d < outHeight && f < right)
        std::memcpy(&grid[(size_t(d) * gridWidth + f) * 3], row + size_t(k) * 3, sizeof(TChannel) * 3);
    }
  }
  auto at = [&](size_t index) { return &grid[index * 3]; };

  TIEBitmap rotated;
  if (!rotated.Allocate(int32_t(outWidth), outHeight, bitmap->PixelFormat())) return;
  const size_t rowChannels = size_t(outWidth) * 3;
  std::vector<TChannel> previous(rowChannels, TChannel(0)), current(rowChannels, TChannel(0));
  for (int32_t l = 0; l + 1 < outHeight; ++l) {
    const int32_t g = l + 1;
    // Column 0 stays black; a gap with no neighbour below or to the right keeps the row above.
    current = previous;
    current[0] = current[1] = current[2] = 0;
    for (int64_t m = 1; m < outWidth; ++m) {
      const size_t here = size_t(g) * gridWidth + size_t(m / 2);
      TChannel* out = &current[size_t(m) * 3];
      if ((g + m) % 2 == 0) {
        std::memcpy(out, at(here), sizeof(TChannel) * 3);
      } else if (g - 1 < outHeight - 2 && m - 1 < outWidth - 2) {
        const TChannel* up = at(here - gridWidth);
        const TChannel* down = at(here + gridWidth);
        const TChannel* west = g % 2 ? at(here - 1) : at(here);
        const TChannel* east = g % 2 ? at(here) : at(here + 1);
        for (int32_t c = 0; c < 3; ++c)
          out[c] = TChannel((uint32_t(up[c]) + down[c] + west[c] + east[c]) >> 2);
      }
    }
    std::memcpy(rotated.GetScanline(l), current.data(), rowChannels * sizeof(TChannel));
    previous.swap(current);
  }
  // No grid row lies below the last one: it repeats the row above rather than stay black.
  std::memcpy(rotated.GetScanline(outHeight - 1), previous.data(), rowChannels * sizeof(TChannel));
  bitmap->Assign(&rotated);
}

}  // namespace

void FujiRotate48(TIEBitmap* Bitmap) {
  if (Bitmap && Bitmap->PixelFormat() == ieRGB48) FujiRotatePixels<uint16_t>(Bitmap);
}

void FujiRotate24(TIEBitmap* Bitmap) {
  if (Bitmap && Bitmap->PixelFormat() == ie24RGB) FujiRotatePixels<uint8_t>(Bitmap);
}

}  // namespace imaging
