// Transposes of square blocks of pixels for the quarter turns: pixel c of source run in[i] becomes
// pixel i of destination run out[c]. The runs are given as pointers, so that one kernel serves
// both turns (the caller orders them) and rows of any stride. Nothing outside the block's
// pixels is read or written.
#pragma once

#include <cstdint>

namespace imaging {

// The kernels transpose blocks of 8 pixels on a side, the one of bytes blocks of 16 (as many
// as one load holds); none has a larger side.
constexpr int32_t kTurnBlockMaxSide = 16;

using TTurnBlockKernel = void (*)(const uint8_t* const* in, uint8_t* const* out);

// Baseline (SSE2) kernels for pixels of 1 (blocks of 16), 2 and 4 bytes.
void TransposeBlock8Bit(const uint8_t* const* in, uint8_t* const* out);
void TransposeBlock16Bit(const uint8_t* const* in, uint8_t* const* out);
void TransposeBlock32Bit(const uint8_t* const* in, uint8_t* const* out);

}  // namespace imaging
