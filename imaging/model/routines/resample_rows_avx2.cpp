#include "imaging/model/routines/resample_rows_avx2.h"

#include <immintrin.h>

#include <cstring>

namespace imaging {

namespace {

inline __m128i LoadPixelAvx2(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// Eight sums divided by their lanes' reciprocals and truncated, as the SSE2 loops divide four.
inline __m256i DivideEightAvx2(__m256i sums, __m256 reciprocals) {
  return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(sums), _mm256_set1_ps(0.5f)), reciprocals));
}

}  // namespace

bool ResampleRowsAvx2Available() {
  __builtin_cpu_init();  // may run before the library's own start-up has
  return __builtin_cpu_supports("avx2");
}

void ResampleColumnPairsAvx2(const uint8_t* source, uint8_t* dest, const TResampleColumnPair* pairs,
                             const TResampleColumnPairTap* taps, int32_t columnCount) {
  const __m256i zero = _mm256_setzero_si256();
  for (int32_t i = 0; i < columnCount; i += 2, ++pairs) {
    // Each column's two taps interleaved (b1 b2 g1 g2 r1 r2) in its own half: one multiply-add
    // leaves the blue, green and red sums of both columns in 32-bit lanes.
    __m256i sums = zero;
    const TResampleColumnPairTap* tap = taps + pairs->firstTap;
    for (int32_t k = 0; k < pairs->tapCount; ++k, ++tap) {
      const __m128i first = _mm_unpacklo_epi8(LoadPixelAvx2(source + tap->offsets[0]),
                                              LoadPixelAvx2(source + tap->offsets[1]));
      const __m128i second = _mm_unpacklo_epi8(LoadPixelAvx2(source + tap->offsets[2]),
                                               LoadPixelAvx2(source + tap->offsets[3]));
      const __m256i words = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(first, second));
      const __m256i weights = _mm256_set_m128i(_mm_set1_epi32(tap->weights[1]), _mm_set1_epi32(tap->weights[0]));
      sums = _mm256_add_epi32(sums, _mm256_madd_epi16(words, weights));
    }
    const __m256 reciprocals = _mm256_set_m128(_mm_set1_ps(pairs->reciprocals[1]), _mm_set1_ps(pairs->reciprocals[0]));
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(DivideEightAvx2(sums, reciprocals), zero), zero);
    const int32_t first = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
    const int32_t second = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
    // Four bytes where the next column overwrites the fourth, three at the end of the row.
    uint8_t* out = dest + 3 * i;
    std::memcpy(out, &first, i + 1 < columnCount ? 4 : 3);
    if (i + 1 < columnCount) std::memcpy(out + 3, &second, i + 2 < columnCount ? 4 : 3);
  }
}

int32_t ResampleVerticalRowAvx2(const uint8_t* const* rows, const int32_t* packed, int32_t count, float reciprocal,
                                uint8_t* out, int32_t bytes) {
  const int32_t pairCount = (count + 1) / 2;
  const __m256i zero = _mm256_setzero_si256();
  const __m256 r = _mm256_set1_ps(reciprocal);
  int32_t x = 0;
  for (; x + 32 <= bytes; x += 32) {
    __m256i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    for (int32_t k = 0; k < pairCount; ++k) {
      const uint8_t* rowA = rows[2 * k];
      const uint8_t* rowB = 2 * k + 1 < count ? rows[2 * k + 1] : rowA;
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowA + x));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowB + x));
      const __m256i w = _mm256_set1_epi32(packed[k]);
      // Lane by lane, as the SSE2 loop does each 16 bytes.
      const __m256i low = _mm256_unpacklo_epi8(a, b);
      const __m256i high = _mm256_unpackhi_epi8(a, b);
      s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), w));
      s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), w));
      s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), w));
      s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), w));
    }
    const __m256i q01 = _mm256_packs_epi32(DivideEightAvx2(s0, r), DivideEightAvx2(s1, r));
    const __m256i q23 = _mm256_packs_epi32(DivideEightAvx2(s2, r), DivideEightAvx2(s3, r));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(q01, q23));
  }
  return x;
}

}  // namespace imaging
