#include "bitmap/engine/filters.h"

#include "bitmap/engine/parallel_rows.h"
#include "vcl/runtime/exceptions.h"

namespace bitmap {

namespace {

template <class PixelOp>
void ApplyFilter(TBitmap32* dst, TBitmap32* src, PixelOp op) {
  if (!src) throw vcl::Exception("The source is nil");
  if (!dst) throw vcl::Exception("Destination is nil");
  dst->SetSize(src->Width(), src->Height());
  GdiFlush();
  const TColor32* s = src->Bits();
  TColor32* d = dst->Bits();
  if (s && d) {
    // Whole pictures pass through these (a mask over a large overlay): the rows are shared out
    // to the row workers, each pixel depending on its own two only.
    const int32_t width = src->Width(), height = src->Height();
    auto band = [&](int32_t first, int32_t end) {
      const size_t from = size_t(first) * size_t(width), to = size_t(end) * size_t(width);
      for (size_t i = from; i < to; ++i) d[i] = op(s[i], d[i]);
    };
    if (int64_t(width) * height > kParallelPixels)
      ParallelRows(height, band);
    else
      band(0, height);
  }
  dst->Changed();
}

}  // namespace

void IntensityToAlpha(TBitmap32* dst, TBitmap32* src) {
  ApplyFilter(dst, src, [](TColor32 s, TColor32 d) { return WithAlpha(d, IntensityOf(s)); });
}

void CopyWithIntensityAsAlpha(TBitmap32* dst, TBitmap32* src, TBitmap32* mask) {
  if (!src || !mask) throw vcl::Exception("The source is nil");
  if (!dst) throw vcl::Exception("Destination is nil");
  if (mask->Width() != src->Width() || mask->Height() != src->Height() || dst == src || dst == mask)
    throw vcl::EInvalidArgument("CopyWithIntensityAsAlpha takes a mask of the source's size and a third bitmap");
  dst->SetSize(src->Width(), src->Height());
  GdiFlush();
  const TColor32* s = src->Bits();
  const TColor32* m = mask->Bits();
  TColor32* d = dst->Bits();
  if (s && m && d) {
    const int32_t width = src->Width(), height = src->Height();
    auto band = [&](int32_t first, int32_t end) {
      const size_t from = size_t(first) * size_t(width), to = size_t(end) * size_t(width);
      for (size_t i = from; i < to; ++i) d[i] = WithAlpha(s[i], IntensityOf(m[i]));
    };
    if (int64_t(width) * height > kParallelPixels)
      ParallelRows(height, band);
    else
      band(0, height);
  }
  dst->Changed();
}

void InvertRGB(TBitmap32* dst, TBitmap32* src) {
  ApplyFilter(dst, src, [](TColor32 s, TColor32) { return s ^ 0x00FFFFFFu; });
}

void ToGrayscale(TBitmap32* dst, TBitmap32* src) {
  ApplyFilter(dst, src, [](TColor32 s, TColor32) { return MakeGray32(uint8_t(IntensityOf(s)), 255); });
}

}  // namespace bitmap
