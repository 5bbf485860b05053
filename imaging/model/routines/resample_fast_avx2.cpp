#include "imaging/model/routines/resample_fast_avx2.h"

#include <immintrin.h>

#include <cstring>

namespace imaging {

bool ResampleFastAvx2Available() {
  __builtin_cpu_init();  // may run before the library's own start-up has
  return __builtin_cpu_supports("avx2");
}

void SetFastMeanLaneAvx2(TFastMeanPairAvx2& pair, int32_t lane, int32_t first, int32_t count, float reciprocal,
                         float half) {
  // A shuffle index with the high bit set gives 0, which adds nothing.
  int8_t* blueGreen = pair.blueGreen + 16 * lane;
  int8_t* red = pair.red + 16 * lane;
  std::memset(blueGreen, -1, 16);
  std::memset(red, -1, 16);
  for (int32_t k = 0; k < count; ++k) {
    blueGreen[k] = static_cast<int8_t>(3 * k);
    blueGreen[8 + k] = static_cast<int8_t>(3 * k + 1);
    red[k] = static_cast<int8_t>(3 * k + 2);
  }
  for (int32_t k = 0; k < 4; ++k) {
    pair.reciprocals[4 * lane + k] = reciprocal;
    pair.halves[4 * lane + k] = half;
  }
  pair.offsets[lane] = 3 * first;
}

void FastMeanPairs24Avx2(const uint8_t* source, uint8_t* dest, const TFastMeanPairAvx2* pairs, int32_t pairCount) {
  const __m256i zero = _mm256_setzero_si256();
  for (int32_t p = 0; p < pairCount; ++p) {
    const TFastMeanPairAvx2& pair = pairs[p];
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + pair.offsets[0]));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + pair.offsets[1]));
    const __m256i boxes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    // Per lane: the blue sum in its low 64 bits, the green in its high; the red in the low.
    const __m256i blueGreen = _mm256_sad_epu8(
        _mm256_shuffle_epi8(boxes, _mm256_load_si256(reinterpret_cast<const __m256i*>(pair.blueGreen))), zero);
    const __m256i red =
        _mm256_sad_epu8(_mm256_shuffle_epi8(boxes, _mm256_load_si256(reinterpret_cast<const __m256i*>(pair.red))), zero);
    // Per lane the 32-bit sums blue, green, red, 0.
    const __m256i sums = _mm256_or_si256(_mm256_shuffle_epi32(blueGreen, _MM_SHUFFLE(3, 3, 2, 0)),
                                         _mm256_shuffle_epi32(red, _MM_SHUFFLE(1, 0, 1, 1)));
    // (int)(float(sum) * reciprocal + half), the multiplication and the addition rounded apart.
    const __m256 scaled = _mm256_mul_ps(_mm256_cvtepi32_ps(sums), _mm256_load_ps(pair.reciprocals));
    const __m256i means = _mm256_cvttps_epi32(_mm256_add_ps(scaled, _mm256_load_ps(pair.halves)));
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(means, zero), zero);
    const int32_t low = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
    const int32_t high = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
    // Four bytes each, the fourth written over by the next pixel.
    uint8_t* out = dest + 6 * p;
    std::memcpy(out, &low, 4);
    std::memcpy(out + 3, &high, 4);
  }
}

}  // namespace imaging
