// The mask's intensity laid on as alpha, eight pixels an instruction, for processors with AVX2.
#include <immintrin.h>

#include <cstring>

#include "bitmap/engine/filters.h"

namespace bitmap::detail {

namespace {

// Eight pixels: each mask pixel's blue and red, and its green and alpha, as pairs of words; one
// multiply-add weighs blue and red, another green (alpha's weight 0), as IntensityOf does, and
// the sum's high byte, moved into the alpha byte, is the intensity. The same integers, so the
// same bits.
__m256i WithMaskIntensity(__m256i colours, __m256i mask) {
  const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i blueRed = _mm256_and_si256(mask, lowBytes);
  const __m256i greenAlpha = _mm256_and_si256(_mm256_srli_epi32(mask, 8), lowBytes);
  const __m256i sums = _mm256_add_epi32(_mm256_madd_epi16(blueRed, _mm256_set1_epi32(61 << 16 | 21)),
                                        _mm256_madd_epi16(greenAlpha, _mm256_set1_epi32(174)));
  const __m256i alpha = _mm256_and_si256(_mm256_slli_epi32(sums, 16), _mm256_set1_epi32(int32_t(0xFF000000u)));
  return _mm256_or_si256(_mm256_and_si256(colours, _mm256_set1_epi32(0x00FFFFFF)), alpha);
}

}  // namespace

void IntensityAsAlphaRunAvx2(TColor32* dst, const TColor32* colours, const TColor32* mask, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + i));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), WithMaskIntensity(c, m));
  }
  // The last few through the same step, from copies: no code shared with other builds runs here.
  if (const size_t rest = count - i) {
    TColor32 c[8] = {}, m[8] = {};
    std::memcpy(c, colours + i, rest * sizeof(TColor32));
    std::memcpy(m, mask + i, rest * sizeof(TColor32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c),
                        WithMaskIntensity(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m))));
    std::memcpy(dst + i, c, rest * sizeof(TColor32));
  }
}

}  // namespace bitmap::detail
