// The kernel resampler's row loops for processors with AVX2: the sums, divisions and
// saturations of the SSE2 loops in resample_rows.cpp, on twice as many bytes at a time, so
// that they give the same bytes.
#pragma once

#include <cstdint>

namespace imaging {

// Whether this processor runs the loops below.
bool ResampleRowsAvx2Available();

// Two neighbouring destination columns of the three-channel horizontal pass, computed together.
struct TResampleColumnPair {
  int32_t firstTap;  // into the tap table
  int32_t tapCount;  // tap pairs: the longer column's count, the shorter one padded with weight 0
  float reciprocals[2];  // 1 / weight sum of each column, neither 0
};
struct TResampleColumnPairTap {
  int32_t offsets[4];  // column 0's taps A and B, then column 1's, in bytes into the row
  int32_t weights[2];  // each column's weights A (low 16 bits) and B (high 16 bits)
};

// dest[3i .. 3i + 2] for the columnCount columns of the pairs (the last pair of an odd count
// holds its column twice). Nothing is written past the row.
void ResampleColumnPairsAvx2(const uint8_t* source, uint8_t* dest, const TResampleColumnPair* pairs,
                             const TResampleColumnPairTap* taps, int32_t columnCount);

// The vertical pass of one row in 32-byte steps: out[x] for x below `bytes` rounded down to 32,
// from (count + 1) / 2 packed weight pairs as the SSE2 loop packs them, divided by a reciprocal
// that is not 0. Returns the bytes done.
int32_t ResampleVerticalRowAvx2(const uint8_t* const* rows, const int32_t* packed, int32_t count, float reciprocal,
                                uint8_t* out, int32_t bytes);

}  // namespace imaging
