// Resampling an acquired image so that both of its resolutions are equal.
#pragma once

#include <cstdint>
#include <optional>

namespace imaging {

class TIEBitmap;
class TIOParamsVals;

// The size a decoded bitmap takes at equal resolutions: its shorter side grows (or shrinks) by
// the ratio of the resolutions, so that both equal the one of its longer side.
struct TEqualResolutionsSize {
  int32_t width = 0, height = 0;
  bool heightChanges = false;  // else the width does
};

// The one rule of both equalisations (an I/O object's and a grid's acquisition): the size of
// `bitmap` at equal resolutions, or nothing when there is nothing to do (equal or missing
// resolutions, an empty bitmap) or the result may not be made: a side past 65,535, or more
// working memory than any decode may use beyond the picture it is made from (the resolutions
// are two numbers of a file's header; a refusal is left in the decode counters). `filtered`:
// the result is 24 bits, else in the bitmap's format; an alpha channel counts at its size.
std::optional<TEqualResolutionsSize> EqualResolutionsSize(TIEBitmap& bitmap, int32_t dpiX, int32_t dpiY,
                                                          bool filtered);

// The bitmap resampled to EqualResolutionsSize (params' Width or Height and DpiX or DpiY
// follow). Filtered: a linear resample into 24 bits; else nearest neighbour in the source's
// format; the alpha channel is not carried over. The bitmap itself comes back when nothing is to
// be done or may be made. A new bitmap belongs to the caller, as does the source.
TIEBitmap* AdjustBitmapDPI(TIEBitmap* bitmap, TIOParamsVals& params, bool filtered);

}  // namespace imaging
