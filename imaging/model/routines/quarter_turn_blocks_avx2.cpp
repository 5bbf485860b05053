#include "imaging/model/routines/quarter_turn_blocks_avx2.h"

#include <immintrin.h>

namespace imaging {

namespace {

// Eight runs of eight 32-bit pixels transposed in registers: rows[c] becomes column c.
inline void TransposeDwords8x8Avx2(__m256i rows[8]) {
  __m256i pairs[8];
  for (int32_t k = 0; k < 4; ++k) {
    pairs[2 * k] = _mm256_unpacklo_epi32(rows[2 * k], rows[2 * k + 1]);
    pairs[2 * k + 1] = _mm256_unpackhi_epi32(rows[2 * k], rows[2 * k + 1]);
  }
  __m256i quads[8];
  for (int32_t k = 0; k < 2; ++k) {
    const __m256i* p = pairs + 4 * k;
    quads[4 * k] = _mm256_unpacklo_epi64(p[0], p[2]);      // columns 0 and 4 of four runs
    quads[4 * k + 1] = _mm256_unpackhi_epi64(p[0], p[2]);  // 1 and 5
    quads[4 * k + 2] = _mm256_unpacklo_epi64(p[1], p[3]);  // 2 and 6
    quads[4 * k + 3] = _mm256_unpackhi_epi64(p[1], p[3]);  // 3 and 7
  }
  for (int32_t c = 0; c < 4; ++c) {
    rows[c] = _mm256_permute2x128_si256(quads[c], quads[4 + c], 0x20);
    rows[c + 4] = _mm256_permute2x128_si256(quads[c], quads[4 + c], 0x31);
  }
}

inline __attribute__((always_inline)) void TransposeBlock24BitAvx2(const uint8_t* const* in, uint8_t* const* out) {
  // A run's 24 bytes as two overlapping halves (bytes 0-15 and 8-23, so that nothing past the
  // run is read), each lane's four pixels spread to 32 bits.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  __m256i rows[8];
  for (int32_t i = 0; i < 8; ++i) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[i]));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[i] + 8));
    rows[i] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1), spread);
  }
  TransposeDwords8x8Avx2(rows);
  // Each lane packed to 12 bytes, then the lanes' 12 bytes joined: exactly the 24 bytes of a run.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  for (int32_t c = 0; c < 8; ++c) {
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(rows[c], pack), join);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c]), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out[c] + 16), _mm256_extracti128_si256(packed, 1));
  }
}

inline __attribute__((always_inline)) void TransposeBlock32BitAvx2(const uint8_t* const* in, uint8_t* const* out) {
  __m256i rows[8];
  for (int32_t i = 0; i < 8; ++i) rows[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[i]));
  TransposeDwords8x8Avx2(rows);
  for (int32_t c = 0; c < 8; ++c) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c]), rows[c]);
}

}  // namespace

bool TurnBlocksAvx2Available() {
  __builtin_cpu_init();  // may run before the library's own start-up has
  return __builtin_cpu_supports("avx2");
}

void TransposeColumn24BitAvx2(const TTurnColumn& column) { ForEachTurnBlock<8>(column, TransposeBlock24BitAvx2); }
void TransposeColumn32BitAvx2(const TTurnColumn& column) { ForEachTurnBlock<8>(column, TransposeBlock32BitAvx2); }

}  // namespace imaging
