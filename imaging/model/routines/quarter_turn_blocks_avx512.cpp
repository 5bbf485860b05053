#include "imaging/model/routines/quarter_turn_blocks_avx512.h"

#include <immintrin.h>

namespace imaging {

namespace {

// A block of 8 runs of 8 pixels (24 bytes a run). The runs are loaded in pairs, run 2k at byte
// 0 and run 2k + 1 at byte 32 of register k. The first round joins registers 0 and 1 (runs 0-3)
// and registers 2 and 3 (runs 4-7) into column groups: pixel p of the four runs side by side,
// 12 bytes a pixel, pixels 0-3 in one register and 4-7 in another. The second round takes
// destination run c (pixel c of runs 0-7) as the 12 bytes of pixel c from each group.
struct TVbmiTurnTables {
  alignas(64) uint8_t lowPixels[64]{};   // pixels 0-3 of runs 0-3 from registers 0 and 1
  alignas(64) uint8_t highPixels[64]{};  // pixels 4-7
  alignas(64) uint8_t column[4][64]{};   // column c (and c + 4) from the two groups
};

constexpr TVbmiTurnTables MakeVbmiTurnTables() {
  TVbmiTurnTables t;
  for (int32_t p = 0; p < 4; ++p)
    for (int32_t run = 0; run < 4; ++run)
      for (int32_t ch = 0; ch < 3; ++ch) {
        // Run r lies in register r / 2 (the second one's bytes count from 64) at byte 32 * (r % 2).
        const int32_t from = (run / 2) * 64 + (run % 2) * 32 + ch;
        t.lowPixels[p * 12 + run * 3 + ch] = uint8_t(from + 3 * p);
        t.highPixels[p * 12 + run * 3 + ch] = uint8_t(from + 3 * (p + 4));
      }
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t run = 0; run < 8; ++run)
      for (int32_t ch = 0; ch < 3; ++ch) t.column[c][run * 3 + ch] = uint8_t((run / 4) * 64 + c * 12 + (run % 4) * 3 + ch);
  return t;
}

constexpr TVbmiTurnTables kVbmiTurnTables = MakeVbmiTurnTables();

// Every element: the zeroing forms of the dword and qword interleaves, whose plain forms start
// from an undefined register the compiler warns about.
constexpr __mmask16 kAllLanes32 = 0xFFFF;
constexpr __mmask8 kAllLanes64 = 0xFF;

// Sixteen runs of 16 bytes in each 128-bit lane, transposed lane by lane: lane L of columns[c]
// is byte c of lane L of each of rows[0..15]. Four rounds of interleaving, each joining pairs of
// the last round's row groups: into groups of 2 rows, then 4, 8 and 16.
inline __attribute__((always_inline)) void TransposeBytesInLanes(const __m512i rows[16], __m512i columns[16]) {
  __m512i pairs[8][2];  // rows 2g, 2g + 1: bytes 0-7, 8-15 of each lane
#pragma GCC unroll 8
  for (int32_t g = 0; g < 8; ++g) {
    pairs[g][0] = _mm512_unpacklo_epi8(rows[2 * g], rows[2 * g + 1]);
    pairs[g][1] = _mm512_unpackhi_epi8(rows[2 * g], rows[2 * g + 1]);
  }
  __m512i quads[4][4];  // rows 4q .. 4q + 3: bytes 4j .. 4j + 3
#pragma GCC unroll 4
  for (int32_t q = 0; q < 4; ++q)
#pragma GCC unroll 2
    for (int32_t half = 0; half < 2; ++half) {
      quads[q][2 * half] = _mm512_unpacklo_epi16(pairs[2 * q][half], pairs[2 * q + 1][half]);
      quads[q][2 * half + 1] = _mm512_unpackhi_epi16(pairs[2 * q][half], pairs[2 * q + 1][half]);
    }
  __m512i octets[2][8];  // rows 8o .. 8o + 7: bytes 2k, 2k + 1
#pragma GCC unroll 2
  for (int32_t o = 0; o < 2; ++o)
#pragma GCC unroll 4
    for (int32_t j = 0; j < 4; ++j) {
      octets[o][2 * j] = _mm512_maskz_unpacklo_epi32(kAllLanes32, quads[2 * o][j], quads[2 * o + 1][j]);
      octets[o][2 * j + 1] = _mm512_maskz_unpackhi_epi32(kAllLanes32, quads[2 * o][j], quads[2 * o + 1][j]);
    }
#pragma GCC unroll 8
  for (int32_t k = 0; k < 8; ++k) {
    columns[2 * k] = _mm512_maskz_unpacklo_epi64(kAllLanes64, octets[0][k], octets[1][k]);
    columns[2 * k + 1] = _mm512_maskz_unpackhi_epi64(kAllLanes64, octets[0][k], octets[1][k]);
  }
}

// Lane L of each of the 16 columns, as the runs of a block starting at `out` (the zeroing
// extract for the reason above).
template <int32_t kLane>
inline __attribute__((always_inline)) void StoreTurnLane(const __m512i columns[16], uint8_t* out, ptrdiff_t stride) {
#pragma GCC unroll 16
  for (int32_t c = 0; c < 16; ++c, out += stride)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_maskz_extracti32x4_epi32(0xF, columns[c], kLane));
}

// Sixteen runs of sixteen 4-byte pixels transposed: columns[c] is pixel c of rows[0..15].
inline __attribute__((always_inline)) void TransposeDwords16x16(const __m512i rows[16], __m512i columns[16]) {
  // Pairs of rows interleaved, then fours: lane L of quads[4q + j] is pixel 4L + j of rows
  // 4q .. 4q + 3.
  __m512i pairs[16], quads[16];
#pragma GCC unroll 8
  for (int32_t k = 0; k < 8; ++k) {
    pairs[2 * k] = _mm512_maskz_unpacklo_epi32(kAllLanes32, rows[2 * k], rows[2 * k + 1]);
    pairs[2 * k + 1] = _mm512_maskz_unpackhi_epi32(kAllLanes32, rows[2 * k], rows[2 * k + 1]);
  }
#pragma GCC unroll 4
  for (int32_t q = 0; q < 4; ++q) {
    const __m512i* p = pairs + 4 * q;
    quads[4 * q] = _mm512_maskz_unpacklo_epi64(kAllLanes64, p[0], p[2]);
    quads[4 * q + 1] = _mm512_maskz_unpackhi_epi64(kAllLanes64, p[0], p[2]);
    quads[4 * q + 2] = _mm512_maskz_unpacklo_epi64(kAllLanes64, p[1], p[3]);
    quads[4 * q + 3] = _mm512_maskz_unpackhi_epi64(kAllLanes64, p[1], p[3]);
  }
  // Column 4L + j gathers lane L of quads[j], quads[4 + j], quads[8 + j] and quads[12 + j]:
  // lanes 0-1 and 2-3 of each pair first, then every other lane of those.
#pragma GCC unroll 4
  for (int32_t j = 0; j < 4; ++j) {
    const __m512i topLow = _mm512_maskz_shuffle_i32x4(kAllLanes32, quads[j], quads[4 + j], 0x44);
    const __m512i topHigh = _mm512_maskz_shuffle_i32x4(kAllLanes32, quads[j], quads[4 + j], 0xEE);
    const __m512i bottomLow = _mm512_maskz_shuffle_i32x4(kAllLanes32, quads[8 + j], quads[12 + j], 0x44);
    const __m512i bottomHigh = _mm512_maskz_shuffle_i32x4(kAllLanes32, quads[8 + j], quads[12 + j], 0xEE);
    columns[j] = _mm512_maskz_shuffle_i32x4(kAllLanes32, topLow, bottomLow, 0x88);
    columns[4 + j] = _mm512_maskz_shuffle_i32x4(kAllLanes32, topLow, bottomLow, 0xDD);
    columns[8 + j] = _mm512_maskz_shuffle_i32x4(kAllLanes32, topHigh, bottomHigh, 0x88);
    columns[12 + j] = _mm512_maskz_shuffle_i32x4(kAllLanes32, topHigh, bottomHigh, 0xDD);
  }
}

}  // namespace

bool TurnBlocksAvx512Available() {
  __builtin_cpu_init();  // may run before the library's own start-up has
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

void TransposeColumn8BitAvx512(const TTurnColumn& column) {
  // Four blocks a step: a run's 64 bytes hold the four blocks' runs, lowest address first (the
  // last block first where the column reads its runs backwards). The runs are read at one
  // offset from the column's own pointers: sixteen pointers of its own a step, the compiler
  // packed into vector registers and took apart again.
  const ptrdiff_t step = column.inStep, blockStep = column.blockStep, stride = column.outStride;
  const bool forwards = step > 0;
  uint8_t* first = column.out;
  const int32_t steps = column.blocks / 4;
  ptrdiff_t offset = forwards ? 0 : 3 * step;
  for (int32_t s = 0; s < steps; ++s, first += 4 * blockStep, offset += 4 * step) {
    __m512i rows[16], columns[16];
#pragma GCC unroll 16
    for (int32_t i = 0; i < 16; ++i) rows[i] = _mm512_loadu_si512(column.in[i] + offset);
    TransposeBytesInLanes(rows, columns);
    StoreTurnLane<0>(columns, first + (forwards ? 0 : 3) * blockStep, stride);
    StoreTurnLane<1>(columns, first + (forwards ? 1 : 2) * blockStep, stride);
    StoreTurnLane<2>(columns, first + (forwards ? 2 : 1) * blockStep, stride);
    StoreTurnLane<3>(columns, first + (forwards ? 3 : 0) * blockStep, stride);
  }
  // The last blocks of a column whose count is no multiple of four.
  if (const int32_t rest = column.blocks - 4 * steps) {
    TTurnColumn tail = column;
    const ptrdiff_t done = ptrdiff_t(4) * steps * step;
    for (int32_t i = 0; i < 16; ++i) tail.in[i] = column.in[i] + done;
    tail.out = first;
    tail.blocks = rest;
    TransposeColumn8Bit(tail);
  }
}

bool TurnBlocksVbmiAvailable() {
  __builtin_cpu_init();  // may run before the library's own start-up has
  return __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl");
}

void TransposeColumn32BitAvx512(const TTurnColumn& column) {
  // A run's 64 bytes in one register (the runs read at one offset from the column's pointers,
  // as in the byte kernel above).
  uint8_t* first = column.out;
  ptrdiff_t offset = 0;
  for (int32_t b = 0; b < column.blocks; ++b, first += column.blockStep, offset += column.inStep) {
    __m512i rows[16], columns[16];
#pragma GCC unroll 16
    for (int32_t i = 0; i < 16; ++i) rows[i] = _mm512_loadu_si512(column.in[i] + offset);
    TransposeDwords16x16(rows, columns);
    uint8_t* out = first;
#pragma GCC unroll 16
    for (int32_t c = 0; c < 16; ++c, out += column.outStride) _mm512_storeu_si512(out, columns[c]);
  }
}

__attribute__((target("avx512vbmi"))) void TransposeColumn24BitVbmi(const TTurnColumn& column) {
  // Masked loads and stores touch a run's 24 bytes only; they move 32 bytes at most, as 64-byte
  // masked stores took about half as long again. The tables stay in registers down the column.
  const __mmask32 run = 0xFFFFFF;
  const __m512i lowPixels = _mm512_load_si512(kVbmiTurnTables.lowPixels);
  const __m512i highPixels = _mm512_load_si512(kVbmiTurnTables.highPixels);
  const __m512i columns[4] = {_mm512_load_si512(kVbmiTurnTables.column[0]), _mm512_load_si512(kVbmiTurnTables.column[1]),
                              _mm512_load_si512(kVbmiTurnTables.column[2]), _mm512_load_si512(kVbmiTurnTables.column[3])};
  // The low half of a register (the merging extract compiles to no instruction).
  auto lowHalf = [](__m512i v) { return _mm512_mask_extracti64x4_epi64(_mm256_setzero_si256(), 0xF, v, 0); };
  // The column loop is written out here: a function of its own (the shared one's block) would
  // lack this function's instruction set.
  const uint8_t* in[8];
  for (int32_t i = 0; i < 8; ++i) in[i] = column.in[i];
  uint8_t* first = column.out;
  const ptrdiff_t stride = column.outStride;
  for (int32_t b = 0; b < column.blocks; ++b, first += column.blockStep) {
    __m512i pairs[4];
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4; ++k) {
      // The second run's low half goes into the first one's high half.
      const __m512i low = _mm512_castsi256_si512(_mm256_maskz_loadu_epi8(run, in[2 * k]));
      const __m512i high = _mm512_castsi256_si512(_mm256_maskz_loadu_epi8(run, in[2 * k + 1]));
      pairs[k] = _mm512_mask_shuffle_i64x2(low, 0xF0, low, high, 0x44);
    }
    const __m512i firstLow = _mm512_permutex2var_epi8(pairs[0], lowPixels, pairs[1]);
    const __m512i firstHigh = _mm512_permutex2var_epi8(pairs[0], highPixels, pairs[1]);
    const __m512i secondLow = _mm512_permutex2var_epi8(pairs[2], lowPixels, pairs[3]);
    const __m512i secondHigh = _mm512_permutex2var_epi8(pairs[2], highPixels, pairs[3]);
#pragma GCC unroll 4
    for (int32_t c = 0; c < 4; ++c) {
      _mm256_mask_storeu_epi8(first + c * stride, run, lowHalf(_mm512_permutex2var_epi8(firstLow, columns[c], secondLow)));
      _mm256_mask_storeu_epi8(first + (c + 4) * stride, run,
                              lowHalf(_mm512_permutex2var_epi8(firstHigh, columns[c], secondHigh)));
    }
#pragma GCC unroll 8
    for (int32_t i = 0; i < 8; ++i) in[i] += column.inStep;
  }
}

}  // namespace imaging
