// The Gaussian blur's sums for processors with AVX2: 32 output bytes at a time, the sums held
// in registers over every tap. The sums are the same exact integers as the portable loop's, so
// the bytes are the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/model/routines/gaussian_blur.h"

namespace imaging {

// Whether this processor runs the loop below.
bool GaussianBlurAvx2Available();

// Bytes the loop reads past each tap's last output, whose values it never uses.
constexpr int32_t kGaussianAvx2ReadSlack = 32;

// The kernel's weights as the loop multiplies them: pairs of 16-bit weights, each pair taking
// two words (the centre value or the sum of the values at -k and k) in one multiply-add.
struct TGaussianAvx2Weights {
  int32_t radius = 0;
  int32_t firstPair = 0;    // (centre, pair 1), or the centre twice with its weight split in two
  int32_t firstTap = 0;     // the tap pair the loop goes on from: 2, or 1 after a split centre
  int32_t packed[kGaussianMaxRadius / 2 + 1] = {};  // (w(k), w(k + 1)) from firstTap on, 0 past the radius
};

// Whether the loop takes this kernel: a centre weight above 65534 (a kernel that leaves the
// bytes as they are) does not fit its 16-bit halves.
bool GaussianAvx2Takes(const TGaussianKernel& kernel);
TGaussianAvx2Weights MakeGaussianAvx2Weights(const TGaussianKernel& kernel);

// out[i] = min(255, (32768 + sum over k = -R .. R of w(k) * centre[i + k * step]) >> 16) for
// i below `bytes`; every tap's line is readable kGaussianAvx2ReadSlack bytes past `bytes`, and
// `out` overlaps none of them.
void ConvolveBytesAvx2(const uint8_t* centre, ptrdiff_t step, int32_t bytes, uint8_t* out,
                       const TGaussianAvx2Weights& weights);
// The same with the line of offset k at taps[k + R].
void ConvolveTapsAvx2(const uint8_t* const* taps, int32_t bytes, uint8_t* out, const TGaussianAvx2Weights& weights);

}  // namespace imaging
