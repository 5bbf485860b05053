/*
 * Reduces the colours of ie24RGB bitmaps in place and tests whether a picture of any format holds
 * two colours, for 1-bit writers. The in-place routines report progress after each row and return
 * early when the sink reports the picture changed or its sender gone. The 1-bit conversions write
 * into a separate ie1g bitmap and copy it back only after every row is done, so an early return
 * leaves the picture as it was. The two-colour tests build a new ie1g bitmap and hand it over, or
 * return nil.
 */
#include "imaging/model/routines/colour_reduction.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/base/bit_helpers.h"
#include "imaging/model/colour_hash.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/base/number_helpers.h"
#include "imaging/model/routines/colour_routines.h"
#include "imaging/model/routines/quantizer.h"
#include "imaging/model/routines/threshold.h"

namespace imaging {

const uint8_t kOrderedDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

void ConvertRectToGray24(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TProgressSink* progress) {
  if (bitmap->GetPixelFormat() != ie24RGB) return;
  // Clamped to the bitmap, ends exclusive: x1 = -5, x2 = 1000 on a width of 640 covers columns 0
  // .. 639. When x1 >= x2 or y1 >= y2 nothing is touched.
  x1 = IntMax(x1, 0);
  y1 = IntMax(y1, 0);
  x2 = IntMin(x2, bitmap->GetWidth());
  y2 = IntMin(y2, bitmap->GetHeight());
  for (int32_t y = y1; y < y2; ++y) {
    TRGB* row = static_cast<TRGB*>(bitmap->GetScanline(y));
    for (int32_t x = x1; x < x2; ++x) {
      const uint8_t level = static_cast<uint8_t>(GrayLevel(row[x].r, row[x].g, row[x].b));
      row[x] = TRGB{level, level, level};
    }
    // In place: the rows finish while the picture is as found, told or not.
    if (progress) {
      // Rows done and rows in all, for the rectangle only: with y1 = 10 and y2 = 20, the first row
      // reports 1 of 10.
      progress->Rows(y - y1 + 1, y2 - y1);
      if (!progress->PictureUnchanged()) return;
    }
  }
}

void QuantizeToPalette24(TIEBitmap* bitmap, int32_t colours, std::span<TRGB> palette, TProgressSink* progress) {
  if (bitmap->GetPixelFormat() != ie24RGB || colours < 1) return;
  std::vector<TRGB> ownPalette;
  // Without a caller's palette, a local one of `colours` entries takes the quantizer's colours;
  // the span refers to it until the function returns.
  if (palette.empty()) {
    ownPalette.resize(colours);
    palette = ownPalette;
  }
  TIEQuantizer quantizer(bitmap, palette, colours);
  const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
  for (int32_t y = 0; y < height; ++y) {
    TRGB* row = static_cast<TRGB*>(bitmap->GetScanline(y));
    for (int32_t x = 0; x < width; ++x) {
      const int32_t index = quantizer.GetColorIndex(row[x]);
      // An index outside 0 .. colours - 1 leaves the pixel as it was.
      if (index >= 0 && index < colours) row[x] = palette[index];
    }
    if (progress) {
      progress->Rows(y + 1, height);
      if (!progress->PictureUnchanged()) return;
    }
  }
}

void ConvertTo1BitOrderedDither(TIEBitmap* bitmap, TProgressSink* progress) {
  if (bitmap->GetPixelFormat() != ie24RGB) return;
  const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
  TIEBitmap bilevel(width, height, ie1g);
  if (progress) progress->Start(height);
  for (int32_t y = 0; y < height; ++y) {
    const TRGB* source = static_cast<const TRGB*>(bitmap->GetScanline(y));
    uint8_t* dest = static_cast<uint8_t*>(bilevel.GetScanline(y));
    for (int32_t x = 0; x < width; ++x) {
      const TRGB& c = source[x];
      // A level of 64 exceeds every matrix entry, which is at most 63, so a near-white pixel is
      // always set. Other pixels use their luminance divided by 4.
      const int32_t level = (c.r >= 251 && c.g >= 251 && c.b >= 251) ? 64 : GrayLevel(c.r, c.g, c.b) >> 2;
      SetBitInBuffer(dest, x, level > kOrderedDitherMatrix[x & 7][y & 7]);
    }
    // The sender gone, the picture stays as it was.
    if (progress && !progress->RowsDone(y + 1)) return;
  }
  // Reached only when every row was done.
  bitmap->CopyWithoutAlpha(&bilevel);
}

void ConvertTo1BitThreshold(TIEBitmap* bitmap, int32_t threshold, TProgressSink* progress) {
  if (bitmap->GetPixelFormat() != ie24RGB) return;
  TIEBitmap bilevel(bitmap->GetWidth(), bitmap->GetHeight(), ie1g);
  ThresholdTo1Bit(bitmap, &bilevel, threshold, progress);
  // The sender gone, bilevel is dropped and the bitmap stays as it was.
  if (progress && !progress->Live()) return;
  bitmap->CopyWithoutAlpha(&bilevel);
}

std::unique_ptr<TIEBitmap> ConvertToBilevelIfTwoColors(TIEBitmap* bitmap, TRGB& colour1, TRGB& colour2) {
  const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
  auto bilevel = std::make_unique<TIEBitmap>(width, height, ie1g);
  THash1 seen(13);
  int32_t first = 0;
  // The count is tested only between rows, so the row where a third colour shows up is still
  // finished before the scan stops.
  for (int32_t y = 0; y < height && seen.Count() <= 2; ++y) {
    uint8_t* row = static_cast<uint8_t*>(bilevel->GetScanline(y));
    for (int32_t x = 0; x < width; ++x) {
      const TRGB c = bitmap->GetPixelRGB(x, y);
      const int32_t packed = PackRGB(c);
      // Only a colour not seen before changes colour1 or colour2, so each keeps the first pixel of
      // its colour.
      if (seen.AddValue(static_cast<uint32_t>(packed))) {
        if (seen.Count() == 1) {
          colour1 = c;
          first = packed;
        } else {
          colour2 = c;
        }
      }
      // Set for every pixel that is not the first colour. When exactly two colours occur, set bits
      // are colour2.
      SetBitInBuffer(row, x, packed != first);
    }
  }
  // Nil for an empty bitmap, one colour or more than two; the unique_ptr frees bilevel.
  if (seen.Count() != 2) return nullptr;
  auto brightness = [](const TRGB& c) {
    return std::nearbyint((double(GrayWeightRed) * c.r + double(GrayWeightGreen) * c.g + double(GrayWeightBlue) * c.b) /
                          100);
  };
  // Strict comparison: on equal brightness no inversion, so the first colour seen stays colour1.
  // Otherwise every row is inverted and the colours swapped, so set bits become the brighter
  // colour.
  if (brightness(colour2) < brightness(colour1)) {
    const int32_t rowBytes = (width + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = static_cast<uint8_t*>(bilevel->GetScanline(y));
      for (int32_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
    std::swap(colour1, colour2);
  }
  return bilevel;
}

std::unique_ptr<TIEBitmap> ConvertToBilevelKeepingColours(TIEBitmap* bitmap, TRGB& colour1, TRGB& colour2) {
  if (auto bilevel = ConvertToBilevelIfTwoColors(bitmap, colour1, colour2)) return bilevel;
  const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
  if (width <= 0 || height <= 0) return nullptr;
  // Reached for an empty bitmap, one colour, or three colours or more; a single differing pixel
  // rules out one colour.
  const TRGB colour = bitmap->GetPixelRGB(0, 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const TRGB c = bitmap->GetPixelRGB(x, y);
      if (c.r != colour.r || c.g != colour.g || c.b != colour.b) return nullptr;
    }
  // The colour takes the entry a threshold would give it, beside black or white: a reader that
  // knows no palette for 1 bit shows what a threshold shows, and one that takes two equal entries
  // for no palette at all finds two different ones.
  const bool bright = (double(GrayWeightRed) * colour.r + double(GrayWeightGreen) * colour.g +
                       double(GrayWeightBlue) * colour.b) / 100 >= 128;
  auto bilevel = std::make_unique<TIEBitmap>(width, height, ie1g);
  for (int32_t y = 0; y < height; ++y)
    std::memset(bilevel->GetScanline(y), bright ? 0xFF : 0, size_t(bilevel->GetRowLen()));
  colour1 = bright ? TRGB{0, 0, 0} : colour;
  colour2 = bright ? colour : TRGB{255, 255, 255};
  return bilevel;
}

}  // namespace imaging
