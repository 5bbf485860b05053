// Transposes of square blocks of pixels for the quarter turns: pixel c of source run in[i] becomes
// pixel i of destination run c. A kernel moves a whole column of blocks in one call, so that its
// run pointers and constants stay in registers from block to block (called once a block, the
// calls, the pointer tables and the reloaded constants took longer than the transposes). The
// runs are given as pointers and strides, so that one kernel serves both turns (the caller
// orders them) and rows of any stride. Nothing outside the blocks' pixels is read or written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// The kernels transpose blocks of 8 pixels on a side, those of bytes and the AVX-512 one of
// 4-byte pixels blocks of 16 (as many as one load holds); none has a larger side.
constexpr int32_t kTurnBlockMaxSide = 16;

// A column of `blocks` blocks: block b reads its source runs at in[i] + b * inStep and writes
// its destination run c at out + b * blockStep + c * outStride (strides of either sign).
struct TTurnColumn {
  const uint8_t* in[kTurnBlockMaxSide];
  ptrdiff_t inStep;
  uint8_t* out;
  ptrdiff_t outStride, blockStep;
  int32_t blocks;
};

using TTurnColumnKernel = void (*)(const TTurnColumn& column);

// Runs `block(in, out)` over each block of the column, with the block's source runs in `in`
// and its destination runs in `out` (kSide of each); the kernels inline their block into it.
template <int32_t kSide, typename TBlock>
inline __attribute__((always_inline)) void ForEachTurnBlock(const TTurnColumn& column, TBlock&& block) {
  const uint8_t* in[kSide];
  for (int32_t i = 0; i < kSide; ++i) in[i] = column.in[i];
  uint8_t* first = column.out;
  for (int32_t b = 0; b < column.blocks; ++b, first += column.blockStep) {
    uint8_t* out[kSide];
#pragma GCC unroll 16
    for (int32_t c = 0; c < kSide; ++c) out[c] = first + c * column.outStride;
    block(in, out);
#pragma GCC unroll 16
    for (int32_t i = 0; i < kSide; ++i) in[i] += column.inStep;
  }
}

// Baseline (SSE2) kernels for pixels of 1 (blocks of 16), 2 and 4 bytes.
void TransposeColumn8Bit(const TTurnColumn& column);
void TransposeColumn16Bit(const TTurnColumn& column);
void TransposeColumn32Bit(const TTurnColumn& column);

}  // namespace imaging
