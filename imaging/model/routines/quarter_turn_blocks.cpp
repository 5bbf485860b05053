#include "imaging/model/routines/quarter_turn_blocks.h"

#include <emmintrin.h>

namespace imaging {

namespace {

inline __m128i LoadTurnRun8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i LoadTurnRun16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreTurnRun8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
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

}  // namespace

void TransposeBlock8Bit(const uint8_t* const* in, uint8_t* const* out) {
  // Pairs of runs interleaved byte by byte, then the pairs word by word, then the quadruples:
  // each step doubles the length of the columns gathered.
  const __m128i a = _mm_unpacklo_epi8(LoadTurnRun8(in[0]), LoadTurnRun8(in[1]));
  const __m128i b = _mm_unpacklo_epi8(LoadTurnRun8(in[2]), LoadTurnRun8(in[3]));
  const __m128i c = _mm_unpacklo_epi8(LoadTurnRun8(in[4]), LoadTurnRun8(in[5]));
  const __m128i d = _mm_unpacklo_epi8(LoadTurnRun8(in[6]), LoadTurnRun8(in[7]));
  const __m128i e = _mm_unpacklo_epi16(a, b), f = _mm_unpackhi_epi16(a, b);
  const __m128i g = _mm_unpacklo_epi16(c, d), h = _mm_unpackhi_epi16(c, d);
  const __m128i columnPairs[4] = {_mm_unpacklo_epi32(e, g), _mm_unpackhi_epi32(e, g), _mm_unpacklo_epi32(f, h),
                                  _mm_unpackhi_epi32(f, h)};
  for (int32_t k = 0; k < 4; ++k) {
    StoreTurnRun8(out[2 * k], columnPairs[k]);
    StoreTurnRun8(out[2 * k + 1], _mm_unpackhi_epi64(columnPairs[k], columnPairs[k]));
  }
}

void TransposeBlock16Bit(const uint8_t* const* in, uint8_t* const* out) {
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

void TransposeBlock32Bit(const uint8_t* const* in, uint8_t* const* out) {
  // Four blocks of 4 x 4: the one at runs 4i.., pixels 4c.. goes to runs 4c.., pixels 4i...
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t c = 0; c < 2; ++c) TransposeDwords4x4(in + 4 * i, 16 * c, out + 4 * c, 16 * i);
}

}  // namespace imaging
