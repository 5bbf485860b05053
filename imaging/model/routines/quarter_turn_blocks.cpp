#include "imaging/model/routines/quarter_turn_blocks.h"

#include <emmintrin.h>

namespace imaging {

namespace {

inline __m128i LoadTurnRun16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreTurnRun16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four pixels of four runs from byte `offset` of the runs, into four runs at byte `to`.
void TransposeDwords4x4(const uint8_t* const* in, int32_t offset, uint8_t* const* out, int32_t to) {
  const __m128i t0 = _mm_unpacklo_epi32(LoadTurnRun16(in[0] + offset), LoadTurnRun16(in[1] + offset));
  const __m128i t1 = _mm_unpackhi_epi32(LoadTurnRun16(in[0] + offset), LoadTurnRun16(in[1] + offset));
  const __m128i t2 = _mm_unpacklo_epi32(LoadTurnRun16(in[2] + offset), LoadTurnRun16(in[3] + offset));
  const __m128i t3 = _mm_unpackhi_epi32(LoadTurnRun16(in[2] + offset), LoadTurnRun16(in[3] + offset));
  StoreTurnRun16(out[0] + to, _mm_unpacklo_epi64(t0, t2));
  StoreTurnRun16(out[1] + to, _mm_unpackhi_epi64(t0, t2));
  StoreTurnRun16(out[2] + to, _mm_unpacklo_epi64(t1, t3));
  StoreTurnRun16(out[3] + to, _mm_unpackhi_epi64(t1, t3));
}

// The blocks' bodies are inlined into the column loops at the end.
inline __attribute__((always_inline)) void TransposeBlock8Bit(const uint8_t* const* in, uint8_t* const* out) {
  // Four rounds of interleaving, each joining pairs of the last round's row groups: byte by byte
  // into groups of 2 rows, then 4, 8 and 16, until a register holds one whole column.
  __m128i pairs[8][2];  // rows 2g, 2g + 1: columns 0-7, 8-15
  for (int32_t g = 0; g < 8; ++g) {
    const __m128i first = LoadTurnRun16(in[2 * g]), second = LoadTurnRun16(in[2 * g + 1]);
    pairs[g][0] = _mm_unpacklo_epi8(first, second);
    pairs[g][1] = _mm_unpackhi_epi8(first, second);
  }
  __m128i quads[4][4];  // rows 4q .. 4q + 3: columns 4j .. 4j + 3
  for (int32_t q = 0; q < 4; ++q)
    for (int32_t half = 0; half < 2; ++half) {
      quads[q][2 * half] = _mm_unpacklo_epi16(pairs[2 * q][half], pairs[2 * q + 1][half]);
      quads[q][2 * half + 1] = _mm_unpackhi_epi16(pairs[2 * q][half], pairs[2 * q + 1][half]);
    }
  __m128i octets[2][8];  // rows 8o .. 8o + 7: columns 2k, 2k + 1
  for (int32_t o = 0; o < 2; ++o)
    for (int32_t j = 0; j < 4; ++j) {
      octets[o][2 * j] = _mm_unpacklo_epi32(quads[2 * o][j], quads[2 * o + 1][j]);
      octets[o][2 * j + 1] = _mm_unpackhi_epi32(quads[2 * o][j], quads[2 * o + 1][j]);
    }
  for (int32_t k = 0; k < 8; ++k) {
    StoreTurnRun16(out[2 * k], _mm_unpacklo_epi64(octets[0][k], octets[1][k]));
    StoreTurnRun16(out[2 * k + 1], _mm_unpackhi_epi64(octets[0][k], octets[1][k]));
  }
}

inline __attribute__((always_inline)) void TransposeBlock16Bit(const uint8_t* const* in, uint8_t* const* out) {
  __m128i low[4], high[4];  // runs 2k and 2k + 1 interleaved word by word: columns 0-3, 4-7
  for (int32_t k = 0; k < 4; ++k) {
    const __m128i first = LoadTurnRun16(in[2 * k]), second = LoadTurnRun16(in[2 * k + 1]);
    low[k] = _mm_unpacklo_epi16(first, second);
    high[k] = _mm_unpackhi_epi16(first, second);
  }
  // Columns 2j and 2j + 1 of runs 0-3 (top) and 4-7 (bottom).
  const __m128i top[4] = {_mm_unpacklo_epi32(low[0], low[1]), _mm_unpackhi_epi32(low[0], low[1]),
                          _mm_unpacklo_epi32(high[0], high[1]), _mm_unpackhi_epi32(high[0], high[1])};
  const __m128i bottom[4] = {_mm_unpacklo_epi32(low[2], low[3]), _mm_unpackhi_epi32(low[2], low[3]),
                             _mm_unpacklo_epi32(high[2], high[3]), _mm_unpackhi_epi32(high[2], high[3])};
  for (int32_t j = 0; j < 4; ++j) {
    StoreTurnRun16(out[2 * j], _mm_unpacklo_epi64(top[j], bottom[j]));
    StoreTurnRun16(out[2 * j + 1], _mm_unpackhi_epi64(top[j], bottom[j]));
  }
}

inline __attribute__((always_inline)) void TransposeBlock32Bit(const uint8_t* const* in, uint8_t* const* out) {
  // Four blocks of 4 x 4: the one at runs 4i.., pixels 4c.. goes to runs 4c.., pixels 4i...
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t c = 0; c < 2; ++c) TransposeDwords4x4(in + 4 * i, 16 * c, out + 4 * c, 16 * i);
}

}  // namespace

void TransposeColumn8Bit(const TTurnColumn& column) { ForEachTurnBlock<16>(column, TransposeBlock8Bit); }
void TransposeColumn16Bit(const TTurnColumn& column) { ForEachTurnBlock<8>(column, TransposeBlock16Bit); }
void TransposeColumn32Bit(const TTurnColumn& column) { ForEachTurnBlock<8>(column, TransposeBlock32Bit); }

}  // namespace imaging
