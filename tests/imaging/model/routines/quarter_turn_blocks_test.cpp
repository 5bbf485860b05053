#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/model/routines/quarter_turn_blocks.h"
#include "imaging/model/routines/quarter_turn_blocks_avx2.h"
#include "imaging/model/routines/quarter_turn_blocks_avx512.h"

using namespace imaging;

namespace {

// Every kernel, the baseline ones included where the processor would pick a wider one: pixel c
// of run i lands as pixel i of run c, and the bytes around each run stay as they were (the runs
// lie apart in one buffer, with a margin on both sides).
TEST(QuarterTurnBlocks, EveryKernelTransposesItsBlockAndTouchesNothingElse) {
  struct TKernelCase {
    const char* name;
    TTurnBlockKernel kernel;
    int32_t pixelBytes, side;
    bool available;
  };
  const bool avx2 = TurnBlocksAvx2Available(), vbmi = TurnBlocksVbmiAvailable();
  const TKernelCase kernels[] = {{"8-bit", TransposeBlock8Bit, 1, 16, true},
                                 {"16-bit", TransposeBlock16Bit, 2, 8, true},
                                 {"32-bit", TransposeBlock32Bit, 4, 8, true},
                                 {"24-bit AVX2", TransposeBlock24BitAvx2, 3, 8, avx2},
                                 {"32-bit AVX2", TransposeBlock32BitAvx2, 4, 8, avx2},
                                 {"24-bit VBMI", TransposeBlock24BitVbmi, 3, 8, vbmi}};
  constexpr int32_t kMargin = 40, kUnchanged = 0xA5;
  for (const TKernelCase& k : kernels) {
    if (!k.available) continue;
    SCOPED_TRACE(k.name);
    const int32_t side = k.side, runBytes = side * k.pixelBytes, spacing = runBytes + 2 * kMargin;
    std::vector<uint8_t> source(size_t(side) * spacing, kUnchanged), dest(source.size(), kUnchanged);
    const uint8_t* in[kTurnBlockMaxSide];
    uint8_t* out[kTurnBlockMaxSide];
    for (int32_t i = 0; i < side; ++i) {
      uint8_t* run = source.data() + size_t(i) * spacing + kMargin;
      for (int32_t b = 0; b < runBytes; ++b) run[b] = uint8_t(i * runBytes + b + 1);  // no two alike
      in[i] = run;
      out[i] = dest.data() + size_t(i) * spacing + kMargin;
    }
    k.kernel(in, out);
    for (int32_t c = 0; c < side; ++c)
      for (int32_t i = 0; i < side; ++i)
        for (int32_t b = 0; b < k.pixelBytes; ++b)
          ASSERT_EQ(out[c][i * k.pixelBytes + b], in[i][c * k.pixelBytes + b]) << c << "," << i << "," << b;
    for (int32_t r = 0; r < side; ++r)
      for (int32_t b = 0; b < spacing; ++b) {
        if (b >= kMargin && b < kMargin + runBytes) continue;
        ASSERT_EQ(dest[size_t(r) * spacing + b], kUnchanged) << r << "," << b;
      }
  }
}

}  // namespace
