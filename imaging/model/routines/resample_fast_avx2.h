// The fast resampler's box means of 3-byte pixels for processors with AVX2: two destination
// pixels at a time, each box's bytes sorted by channel with a byte shuffle and added by a sum of
// absolute differences, then divided as TMeanDivisor divides (resample_fast.cpp), so that they
// give the same bytes as the scalar loop.
#pragma once

#include <cstdint>

namespace imaging {

// Whether this processor runs the loop below.
bool ResampleFastAvx2Available();

// Boxes of at most this many pixels: their bytes fit one 16-byte load.
constexpr int32_t kFastMeanAvx2MaxCount = 5;

// Two neighbouring destination pixels' boxes, one per 16-byte lane.
struct alignas(32) TFastMeanPairAvx2 {
  int8_t blueGreen[32];  // per lane: the box's blue bytes, then from byte 8 its green ones
  int8_t red[32];        // per lane: the box's red bytes
  float reciprocals[8];  // per lane: four times the reciprocal the box's mean multiplies by
  float halves[8];       // and the half it adds
  int32_t offsets[2];    // of each box's first byte in the row
};

// Lane `lane` of `pair` takes the box of `count` (1 .. kFastMeanAvx2MaxCount) pixels at `first`.
void SetFastMeanLaneAvx2(TFastMeanPairAvx2& pair, int32_t lane, int32_t first, int32_t count, float reciprocal,
                         float half);

// dest[3j .. 3j + 2] for the 2 * pairCount pixels of the pairs, and one byte after them that the
// caller writes over (the row goes on); every box's 16 bytes from its offset lie in `source`.
void FastMeanPairs24Avx2(const uint8_t* source, uint8_t* dest, const TFastMeanPairAvx2* pairs, int32_t pairCount);

}  // namespace imaging
