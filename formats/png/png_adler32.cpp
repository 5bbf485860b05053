#include "formats/png/png_adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace formats {

namespace {

constexpr uint32_t kAdlerModulus = 65521;
// The most bytes whose sums stay within 32 bits before they are reduced (a multiple of 16).
constexpr size_t kAdlerBlock = 5552;

}  // namespace

uint32_t PNGAdler32(uint32_t adler, const uint8_t* data, size_t size) {
  uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  while (size > 0) {
    size_t n = size < kAdlerBlock ? size : kAdlerBlock;
    size -= n;
#if defined(__SSE2__)
    // Per 16 bytes: the plain sum of the bytes, each byte weighted by its distance from the
    // block's end (16 down to 1), and the sum of the plain sums before it (which every later
    // chunk adds 16 times over).
    const size_t chunks = n / 16;
    if (chunks > 0) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i sums = zero, weighted = zero, before = zero;
      for (size_t c = 0; c < chunks; ++c, data += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        before = _mm_add_epi32(before, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), firstWeights));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), lastWeights));
      }
      alignas(16) uint32_t lanes[3][4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), weighted);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), before);
      const uint64_t byteSum = uint64_t{lanes[0][0]} + lanes[0][2];
      const uint64_t weightedSum = uint64_t{lanes[1][0]} + lanes[1][1] + lanes[1][2] + lanes[1][3];
      const uint64_t beforeSum = uint64_t{lanes[2][0]} + lanes[2][2];
      s2 += s1 * (chunks * 16) + beforeSum * 16 + weightedSum;
      s1 += byteSum;
      n -= chunks * 16;
    }
#endif
    for (; n > 0; --n) {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= kAdlerModulus;
    s2 %= kAdlerModulus;
  }
  return static_cast<uint32_t>(s2 << 16 | s1);
}

}  // namespace formats
