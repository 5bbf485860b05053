// Pictures as independent decoders give them (netpbm's PBM, PGM, PPM and PAM on their standard
// output), and their per-pixel comparison with the bitmap that was saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/file_helpers.h"

namespace imaging {
class TIEBitmap;
}

namespace independent_decode {

// 8-bit red, green, blue and alpha per pixel, rows top first (alpha 255 where the file has none).
struct TDecodedPicture {
  int32_t width = 0, height = 0;
  bool hasAlpha = false;
  std::vector<uint8_t> rgba;
  bool Valid() const { return width > 0 && height > 0; }
};

// Parses P1-P7 (16-bit samples give their high byte); invalid (width 0) when the bytes are not one.
TDecodedPicture ParsePortableMap(const test_files::Bytes& bytes);
// Takes a grey map of the same size as the picture's alpha; false when it is no such map.
bool TakeAlphaMap(TDecodedPicture& picture, const test_files::Bytes& greyMap);

// How a decoded picture differs from the saved bitmap, colour as GetPixelRGB gives it.
struct TPictureDifference {
  bool sameSize = false;
  int32_t largest = 0;      // of a colour sample
  double mean = 0;          // of a colour sample
  int32_t largestAlpha = 0;
  std::string firstLargest;  // "x,y: got r,g,b,a want r,g,b,a" of the first pixel that differs most
};
// Pixels whose alpha in the bitmap is below `clearBelow` are left out of the colour comparison
// (formats may keep no colour there: 1 leaves out the clear ones, 255 all but the opaque ones).
// `binaryAlpha`: the file keeps only whether a pixel is opaque, so alpha below 255 is taken as 0.
TPictureDifference Compare(const TDecodedPicture& decoded, imaging::TIEBitmap& bitmap, int32_t clearBelow,
                           bool binaryAlpha);

// The number of distinct colours of a bitmap (as GetPixelRGB gives them), stopping past `limit`.
int32_t ColourCount(imaging::TIEBitmap& bitmap, int32_t limit);

}  // namespace independent_decode
