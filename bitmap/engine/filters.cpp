#include "bitmap/engine/filters.h"

#include <emmintrin.h>

#include "bitmap/engine/parallel_rows.h"
#include "vcl/runtime/exceptions.h"

namespace bitmap {

namespace {

// `op(d, s, count)` writes a run of Dst's pixels from the same run of Src's (and of Dst's own).
template <class RunOp>
void ApplyFilter(TBitmap32* dst, TBitmap32* src, RunOp op) {
  if (!src) throw vcl::Exception("The source is nil");
  if (!dst) throw vcl::Exception("Destination is nil");
  // A handler of dst's resize may free it: the filter ends there.
  if (!dst->SetSizeAndSurvive(src->Width(), src->Height())) return;
  // The destination's storage first: one it shares with the source becomes its own.
  TColor32* d = dst->Bits();
  const TColor32* s = src->ReadBits();
  GdiFlush();
  if (s && d) {
    // Whole pictures pass through these (a mask over a large overlay): the rows are shared out
    // to the row workers, each pixel depending on its own two only.
    const int32_t width = src->Width(), height = src->Height();
    auto band = [&](int32_t first, int32_t end) {
      const size_t from = size_t(first) * size_t(width), to = size_t(end) * size_t(width);
      op(d + from, s + from, to - from);
    };
    if (int64_t(width) * height > kParallelPixels)
      ParallelRows(height, band);
    else
      band(0, height);
  }
  dst->Changed();
}

// A filter of each pixel alone: `op(source pixel, destination pixel)` gives the new one.
template <class PixelOp>
auto EachPixel(PixelOp op) {
  return [op](TColor32* d, const TColor32* s, size_t count) {
    for (size_t i = 0; i < count; ++i) d[i] = op(s[i], d[i]);
  };
}

void IntensityAsAlphaRunSse2(TColor32* dst, const TColor32* colours, const TColor32* mask, size_t count) {
  // Four pixels at a time: each mask pixel's blue, green and red widened to words and weighted
  // in pairs (the weights of IntensityOf, alpha's 0), the pair sums added, the intensity shifted
  // into the alpha byte. The same integers as IntensityOf, so the same result to the bit.
  const __m128i weights = _mm_setr_epi16(21, 174, 61, 0, 21, 174, 61, 0);
  const __m128i zero = _mm_setzero_si128();
  const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
    const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(m, zero), weights);
    const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(m, zero), weights);
    // Each pixel's two partial sums added: the sums stand in dwords 0 and 2 of each half.
    const __m128i lowSums = _mm_add_epi32(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i highSums = _mm_add_epi32(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i sums = _mm_unpacklo_epi64(_mm_shuffle_epi32(lowSums, _MM_SHUFFLE(3, 1, 2, 0)),
                                            _mm_shuffle_epi32(highSums, _MM_SHUFFLE(3, 1, 2, 0)));
    const __m128i alpha = _mm_slli_epi32(_mm_srli_epi32(sums, 8), 24);
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_and_si128(c, colourBits), alpha));
  }
  for (; i < count; ++i) dst[i] = WithAlpha(colours[i], IntensityOf(mask[i]));
}

}  // namespace

TIntensityAlphaRun IntensityAsAlphaRunOf(TKernelSet set) {
  if (!KernelSetAvailable(set)) return nullptr;
  return set == TKernelSet::Baseline ? IntensityAsAlphaRunSse2 : detail::IntensityAsAlphaRunAvx2;
}

void IntensityAsAlphaRun(TColor32* dst, const TColor32* colours, const TColor32* mask, size_t count) {
  // Chosen on the first call, which may come before this file's own start-up.
  static const TIntensityAlphaRun widest =
      IntensityAsAlphaRunOf(TKernelSet::Avx2) ? IntensityAsAlphaRunOf(TKernelSet::Avx2) : IntensityAsAlphaRunSse2;
  widest(dst, colours, mask, count);
}

void IntensityToAlpha(TBitmap32* dst, TBitmap32* src) {
  ApplyFilter(dst, src, [](TColor32* d, const TColor32* s, size_t count) { IntensityAsAlphaRun(d, d, s, count); });
}

void CopyWithIntensityAsAlpha(TBitmap32* dst, TBitmap32* src, TBitmap32* mask) {
  if (!src || !mask) throw vcl::Exception("The source is nil");
  if (!dst) throw vcl::Exception("Destination is nil");
  if (mask->Width() != src->Width() || mask->Height() != src->Height() || dst == src || dst == mask)
    throw vcl::EInvalidArgument("CopyWithIntensityAsAlpha takes a mask of the source's size and a third bitmap");
  // A handler of dst's resize may free it: the filter ends there.
  if (!dst->SetSizeAndSurvive(src->Width(), src->Height())) return;
  TColor32* d = dst->BitsToOverwrite();
  const TColor32* s = src->ReadBits();
  const TColor32* m = mask->ReadBits();
  GdiFlush();
  if (s && m && d) {
    const int32_t width = src->Width(), height = src->Height();
    auto band = [&](int32_t first, int32_t end) {
      const size_t from = size_t(first) * size_t(width), to = size_t(end) * size_t(width);
      IntensityAsAlphaRun(d + from, s + from, m + from, to - from);
    };
    if (int64_t(width) * height > kParallelPixels)
      ParallelRows(height, band);
    else
      band(0, height);
  }
  dst->Changed();
}

void InvertRGB(TBitmap32* dst, TBitmap32* src) {
  ApplyFilter(dst, src, EachPixel([](TColor32 s, TColor32) { return s ^ 0x00FFFFFFu; }));
}

void ToGrayscale(TBitmap32* dst, TBitmap32* src) {
  ApplyFilter(dst, src, EachPixel([](TColor32 s, TColor32) { return MakeGray32(uint8_t(IntensityOf(s)), 255); }));
}

}  // namespace bitmap
