/*
 * Makes a bitmap's two resolutions equal by resampling its shorter side. EqualResolutionsSize
 * works out the target size and refuses it when a side would exceed 65,535 or the decode budget
 * would be overrun. AdjustBitmapDPI allocates and fills the result, then rewrites the changed axis
 * in params.
 */
#include "imaging/io/adjust_bitmap_dpi.h"

#include <cmath>
#include <memory>

#include "imaging/codecs/codec_budget.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/nearest_stretch.h"
#include "imaging/model/routines/resample.h"
#include "imaging/params/io_params.h"
#include "vcl/runtime/decode_budget.h"

namespace imaging {

std::optional<TEqualResolutionsSize> EqualResolutionsSize(TIEBitmap& bitmap, int32_t dpiX, int32_t dpiY,
                                                          bool filtered) {
  const int32_t width = bitmap.Width(), height = bitmap.Height();
  if (dpiX == dpiY || dpiX <= 0 || dpiY <= 0 || width <= 0 || height <= 0) return std::nullopt;
  constexpr double kLargestSide = 65535;
  // The shorter side is rescaled. A square bitmap rescales its width. For example, 1000x500 at
  // dpiX 300 and dpiY 150 gives trunc(500/150*300) = 1000, so the result is 1000x1000 at 300 both
  // ways.
  const bool heightChanges = height < width;
  const double newSide = heightChanges ? std::trunc(static_cast<double>(height) / dpiY * dpiX)
                                       : std::trunc(static_cast<double>(width) / dpiX * dpiY);
  // Rejects a side that truncates to zero or exceeds 65,535, before the int32 casts below.
  if (!(newSide > 0 && newSide <= kLargestSide)) return std::nullopt;
  const TEqualResolutionsSize size{heightChanges ? width : static_cast<int32_t>(newSide),
                                   heightChanges ? static_cast<int32_t>(newSide) : height, heightChanges};
  // The picture at equal resolutions is made from the decoded one and holds none of the file's
  // data beyond it, so what it takes beyond that picture is working memory, held to what any
  // decode may use so (a ratio far beyond any real device's would otherwise ask for any
  // multiple of the picture).
  try {
    // Any refusal by the budget throws EDecodeBudget and becomes nullopt. The scratch charged is
    // the new picture plus its alpha, weighed against the source picture's bytes.
    vcl::TDecodeBudget budget(0);
    const int32_t bits = IEBitsPerPixel(bitmap.PixelFormat());
    const int32_t alphaBits = bitmap.HasAlphaChannel() ? 8 : 0;
    budget.SetOutputPixels(uint64_t(width) * uint64_t(height));
    budget.TakeScratch(CodecPictureBytes(size.width, size.height, filtered ? 24 : bits) +
                           CodecPictureBytes(size.width, size.height, alphaBits),
                       CodecPictureBytes(width, height, bits) + CodecPictureBytes(width, height, alphaBits),
                       "The picture at equal resolutions");
    budget.Spend(uint64_t(size.width) * uint64_t(size.height));
  } catch (const vcl::EDecodeBudget&) {
    return std::nullopt;
  }
  return size;
}

TIEBitmap* AdjustBitmapDPI(TIEBitmap* bitmap, TIOParamsVals& params, bool filtered) {
  if (!bitmap) return bitmap;
  const int32_t dpiX = params.DpiX, dpiY = params.DpiY;
  const std::optional<TEqualResolutionsSize> size = EqualResolutionsSize(*bitmap, dpiX, dpiY, filtered);
  if (!size) return bitmap;
  auto result = std::make_unique<TIEBitmap>();
  if (filtered) {
    // On allocation failure the unique_ptr frees the empty result and the untouched source comes
    // back.
    if (!result->Allocate(size->width, size->height, ie24RGB)) return bitmap;
    // The caller's own bitmap is converted in place, so it stays 24-bit RGB afterwards.
    if (bitmap->PixelFormat() != ie24RGB) bitmap->ConvertTo(ie24RGB);
    ResampleBitmap(bitmap, result.get(), rfFastLinear, nullptr);
  } else {
    if (!result->Allocate(size->width, size->height, bitmap->PixelFormat())) return bitmap;
    ResampleNearest(bitmap, result.get(), nullptr);
  }
  // The changed axis takes the other axis's resolution, so both equal the unchanged side's value.
  if (size->heightChanges) {
    params.SetDpiY(dpiX);
    params.Height = size->height;
  } else {
    params.SetDpiX(dpiY);
    params.Width = size->width;
  }
  // Ownership of the new bitmap passes to the caller.
  return result.release();
}

}  // namespace imaging
