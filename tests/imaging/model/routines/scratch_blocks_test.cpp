#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/model/routines/scratch_blocks.h"

using namespace imaging;

namespace {

// A block given back serves the next request it fits, so a routine called again works in
// memory already mapped; one too large for the bound is freed, never kept.
TEST(ScratchBlock, ServesTheNextRequestItFitsWithinTheBound) {
  struct Case {
    size_t first, second;
    bool reused;
  };
  // Each case asks for more than the cases before gave back, so what is kept is known.
  constexpr size_t kMB = size_t{1} << 20;
  const Case cases[] = {
      {3 * kMB, 3 * kMB, true},    // the same size again
      {6 * kMB, 5 * kMB, true},    // a little smaller
      {8 * kMB, 10 * kMB, false},  // larger than any kept
      {80 * kMB, 11 * kMB, false}, // far smaller: the large block waits for a large request
  };
  for (const Case& c : cases) {
    uint8_t* first = nullptr;
    {
      TScratchBlock block(c.first);
      first = block.Data();
      first[0] = 1;
      first[c.first - 1] = 2;
    }
    TScratchBlock next(c.second);
    next.Data()[c.second - 1] = 3;  // the whole request is there
    EXPECT_EQ(next.Data() == first, c.reused) << c.first << " then " << c.second;
    EXPECT_LE(ScratchKeptBytes(), kScratchKeptBytes);
  }
  const size_t kept = ScratchKeptBytes();
  { TScratchBlock beyond(kScratchKeptBytes + 1); }
  EXPECT_EQ(ScratchKeptBytes(), kept);
}

TEST(ScratchBlock, KeptBlocksStayWithinTheBoundWhateverIsGivenBack) {
  std::vector<std::unique_ptr<TScratchBlock>> held;
  for (int32_t k = 0; k < 2 * int32_t(kScratchKeptBlocks); ++k)
    held.push_back(std::make_unique<TScratchBlock>((size_t(k % 7) + 1) << 20));
  held.clear();
  EXPECT_LE(ScratchKeptBytes(), kScratchKeptBytes);
  EXPECT_GT(ScratchKeptBytes(), 0u);
}

}  // namespace
