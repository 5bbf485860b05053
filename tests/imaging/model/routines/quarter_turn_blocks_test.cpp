#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/model/routines/quarter_turn_blocks.h"
#include "imaging/model/routines/quarter_turn_blocks_avx2.h"
#include "imaging/model/routines/quarter_turn_blocks_avx512.h"

using namespace imaging;

namespace {

// Every kernel, the baseline ones included where the processor would pick a wider one, on a
// column of six blocks (four at once and two more for a kernel that takes four a step) whose
// destination runs go down or, as the counter-clockwise turn orders them, up: pixel c of run i
// of each block lands as pixel i of its run c, and the bytes around each run stay as they were
// (the runs lie apart in one buffer, with a margin on both sides).
TEST(QuarterTurnBlocks, EveryKernelTransposesItsColumnOfBlocksAndTouchesNothingElse) {
  struct TKernelCase {
    const char* name;
    TTurnColumnKernel kernel;
    int32_t pixelBytes, side;
    bool available;
  };
  const bool avx2 = TurnBlocksAvx2Available(), avx512 = TurnBlocksAvx512Available(), vbmi = TurnBlocksVbmiAvailable();
  const TKernelCase kernels[] = {{"8-bit", TransposeColumn8Bit, 1, 16, true},
                                 {"16-bit", TransposeColumn16Bit, 2, 8, true},
                                 {"32-bit", TransposeColumn32Bit, 4, 8, true},
                                 {"24-bit AVX2", TransposeColumn24BitAvx2, 3, 8, avx2},
                                 {"32-bit AVX2", TransposeColumn32BitAvx2, 4, 8, avx2},
                                 {"24-bit VBMI", TransposeColumn24BitVbmi, 3, 8, vbmi},
                                 {"8-bit AVX-512", TransposeColumn8BitAvx512, 1, 16, avx512},
                                 {"32-bit AVX-512", TransposeColumn32BitAvx512, 4, 16, avx512}};
  constexpr int32_t kMargin = 40, kUnchanged = 0xA5, kBlocks = 6;
  for (const TKernelCase& k : kernels)
    for (const bool upwards : {false, true}) {
      if (!k.available) continue;
      SCOPED_TRACE(std::string(k.name) + (upwards ? " upwards" : " downwards"));
      const int32_t side = k.side, runBytes = side * k.pixelBytes, spacing = runBytes + 2 * kMargin;
      // Source: `side` rows, each holding the blocks' runs one after the other. Destination: a
      // run per row, side * kBlocks rows.
      const int32_t sourceSpacing = kBlocks * runBytes + 2 * kMargin, rows = side * kBlocks;
      std::vector<uint8_t> source(size_t(side) * sourceSpacing, kUnchanged), dest(size_t(rows) * spacing, kUnchanged);
      TTurnColumn column{};
      const uint8_t* sourceRow[kTurnBlockMaxSide];
      for (int32_t i = 0; i < side; ++i) {
        uint8_t* run = source.data() + size_t(i) * sourceSpacing + kMargin;
        for (int32_t b = 0; b < kBlocks * runBytes; ++b) run[b] = uint8_t(i * 37 + b * 11 + 1);
        sourceRow[i] = run;
        // Upwards the column reads its runs backwards, last block first, as the counter-clockwise
        // turn does.
        column.in[i] = upwards ? run + (kBlocks - 1) * runBytes : run;
      }
      column.inStep = upwards ? -runBytes : runBytes;
      // Downwards block b's run c is destination row b * side + c; upwards, b * side + side - 1 - c.
      auto destRow = [&](int32_t b, int32_t c) {
        return dest.data() + size_t(b * side + (upwards ? side - 1 - c : c)) * spacing + kMargin;
      };
      column.out = destRow(0, 0);
      column.outStride = upwards ? -ptrdiff_t(spacing) : ptrdiff_t(spacing);
      column.blockStep = ptrdiff_t(side) * spacing;
      column.blocks = kBlocks;
      k.kernel(column);
      for (int32_t b = 0; b < kBlocks; ++b) {
        const int32_t sourceBlock = upwards ? kBlocks - 1 - b : b;
        for (int32_t c = 0; c < side; ++c)
          for (int32_t i = 0; i < side; ++i)
            for (int32_t p = 0; p < k.pixelBytes; ++p)
              ASSERT_EQ(destRow(b, c)[i * k.pixelBytes + p], sourceRow[i][(sourceBlock * side + c) * k.pixelBytes + p])
                  << b << "," << c << "," << i << "," << p;
      }
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t b = 0; b < spacing; ++b) {
          if (b >= kMargin && b < kMargin + runBytes) continue;
          ASSERT_EQ(dest[size_t(r) * spacing + b], kUnchanged) << r << "," << b;
        }
    }
}

}  // namespace
