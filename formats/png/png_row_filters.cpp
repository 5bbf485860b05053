#include "formats/png/png_row_filters.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace formats {

namespace {

uint8_t PNGPaethPredictor(uint8_t left, uint8_t up, uint8_t upperLeft) {
  const int p = left + up - upperLeft;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upperLeft);
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? up : upperLeft;
}

// The four bytes of `x` and `y` added byte by byte, without carries between them.
inline uint32_t AddPNGBytes(uint32_t x, uint32_t y) {
  return ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u);
}

// A pixel of `B` bytes (3 or 4) as the low bytes of a word. Four bytes are read at once
// wherever the row has them (the fourth of a three-byte pixel is then the next pixel's, still
// filtered, and left out of the result); a pixel is written with its own bytes only, so that
// the next pixel's read does not wait on a write it overlaps.
template <size_t B>
inline uint32_t LoadPNGPixel(const uint8_t* p, bool wide) {
  uint32_t v = 0;
  if (B == 4 || wide) std::memcpy(&v, p, 4);
  else std::memcpy(&v, p, B);
  return v;
}
template <size_t B>
inline void StorePNGPixel(uint8_t* p, uint32_t v) {
  if (B == 4) {
    std::memcpy(p, &v, 4);
  } else {
    // Two bytes and one, from the register (a three-byte copy would go through memory).
    const auto low = static_cast<uint16_t>(v);
    std::memcpy(p, &low, 2);
    p[2] = static_cast<uint8_t>(v >> 16);
  }
}
template <size_t B>
constexpr uint32_t kPNGPixelMask = B == 4 ? 0xFFFFFFFFu : 0x00FFFFFFu;

// A pixel's first and third bytes exchanged (red and blue), its others kept.
inline uint32_t SwapPNGRedBlue(uint32_t v) { return (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16; }

template <size_t B, bool kSwap>
void UnfilterSubPixels(uint8_t* row, size_t size, uint8_t* swapped) {
#if defined(__SSE2__)
  // The pixel to the left stays in a vector register: one byte-wise add and a mask per pixel
  // is all that one pixel waits on from the one before.
  const __m128i keep = _mm_cvtsi32_si128(static_cast<int>(kPNGPixelMask<B>));
  __m128i left = _mm_setzero_si128();
  for (size_t i = 0; i < size; i += B) {
    const bool wide = i + 4 <= size;
    const __m128i out = _mm_add_epi8(_mm_cvtsi32_si128(static_cast<int>(LoadPNGPixel<B>(row + i, wide))), left);
    const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
    StorePNGPixel<B>(row + i, pixel);
    if (kSwap) StorePNGPixel<B>(swapped + i, SwapPNGRedBlue(pixel));
    left = _mm_and_si128(out, keep);
  }
#else
  uint32_t left = 0;
  for (size_t i = 0; i < size; i += B) {
    const bool wide = i + 4 <= size;
    const uint32_t out = AddPNGBytes(LoadPNGPixel<B>(row + i, wide), left);
    StorePNGPixel<B>(row + i, out);
    if (kSwap) StorePNGPixel<B>(swapped + i, SwapPNGRedBlue(out));
    left = out & kPNGPixelMask<B>;
  }
#endif
}

#if defined(__SSE2__)
inline __m128i SelectPNG(__m128i mask, __m128i ifSet, __m128i ifClear) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}
inline __m128i AbsPNG16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Paeth a pixel at a time, its bytes in the 16-bit lanes of one register: the predictor's
// choice is made for all of them together, as the byte loop makes it for each.
template <size_t B, bool kSwap>
void UnfilterPaethPixels(uint8_t* row, const uint8_t* previous, size_t size, uint8_t* swapped) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_cvtsi32_si128(static_cast<int>(kPNGPixelMask<B>));
  __m128i left = zero, upperLeft = zero;
  for (size_t i = 0; i < size; i += B) {
    const bool wide = i + 4 <= size;
    const __m128i raw = _mm_cvtsi32_si128(static_cast<int>(LoadPNGPixel<B>(row + i, wide)));
    const __m128i up = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(LoadPNGPixel<B>(previous + i, wide))), zero);
    // With p = left + up - upperLeft: |p - left|, |p - up| and |p - upperLeft|.
    const __m128i upDelta = _mm_sub_epi16(up, upperLeft), leftDelta = _mm_sub_epi16(left, upperLeft);
    const __m128i pa = AbsPNG16(upDelta), pb = AbsPNG16(leftDelta), pc = AbsPNG16(_mm_add_epi16(upDelta, leftDelta));
    const __m128i upOrUpperLeft = SelectPNG(_mm_cmpgt_epi16(pb, pc), upperLeft, up);
    const __m128i predicted = SelectPNG(_mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc)), upOrUpperLeft, left);
    const __m128i out = _mm_add_epi8(raw, _mm_and_si128(_mm_packus_epi16(predicted, zero), keep));
    const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
    StorePNGPixel<B>(row + i, pixel);
    if (kSwap) StorePNGPixel<B>(swapped + i, SwapPNGRedBlue(pixel));
    // The fourth byte of a three-byte pixel is the next pixel's: its lane's choice is masked
    // off above.
    left = _mm_unpacklo_epi8(out, zero);
    upperLeft = up;
  }
}
#endif

void UnfilterPaethBytes(uint8_t* row, const uint8_t* previous, size_t size, size_t bpp) {
  for (size_t i = 0; i < bpp && i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + previous[i]);
  for (size_t i = bpp; i < size; ++i)
    row[i] = static_cast<uint8_t>(row[i] + PNGPaethPredictor(row[i - bpp], previous[i], previous[i - bpp]));
}

}  // namespace

bool UnfilterPNGRow(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size, size_t bpp) {
  switch (filter) {
    case 0: return true;
    case 1:
      if (bpp == 3) UnfilterSubPixels<3, false>(row, size, nullptr);
      else if (bpp == 4) UnfilterSubPixels<4, false>(row, size, nullptr);
      else
        for (size_t i = bpp; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + previous[i]);
      return true;
    case 3:
      for (size_t i = 0; i < bpp && i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + (previous[i] >> 1));
      for (size_t i = bpp; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + previous[i]) >> 1));
      return true;
    case 4:
#if defined(__SSE2__)
      if (bpp == 3) return UnfilterPaethPixels<3, false>(row, previous, size, nullptr), true;
      if (bpp == 4) return UnfilterPaethPixels<4, false>(row, previous, size, nullptr), true;
#endif
      UnfilterPaethBytes(row, previous, size, bpp);
      return true;
    default: return false;
  }
}

bool UnfilterPNGRowSwapped(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size, size_t bpp,
                           uint8_t* swapped) {
  if (filter == 1 && bpp == 3) return UnfilterSubPixels<3, true>(row, size, swapped), true;
  if (filter == 1 && bpp == 4) return UnfilterSubPixels<4, true>(row, size, swapped), true;
#if defined(__SSE2__)
  if (filter == 4 && bpp == 3) return UnfilterPaethPixels<3, true>(row, previous, size, swapped), true;
  if (filter == 4 && bpp == 4) return UnfilterPaethPixels<4, true>(row, previous, size, swapped), true;
#endif
  if (!UnfilterPNGRow(filter, row, previous, size, bpp)) return false;
  for (size_t i = 0; i + bpp <= size; i += bpp) {
    swapped[i] = row[i + 2];
    swapped[i + 1] = row[i + 1];
    swapped[i + 2] = row[i];
    if (bpp == 4) swapped[i + 3] = row[i + 3];
  }
  return true;
}

}  // namespace formats
