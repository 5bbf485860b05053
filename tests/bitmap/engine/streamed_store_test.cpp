#include "bitmap/engine/streamed_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace bitmap;

namespace {

// A run written past the cache lands as a plain copy does, wherever it starts within a cache
// line and whatever its length: the partial lines at either end, whole lines, nothing at all.
// The pixels around it stay as they were.
TEST(StreamedStore, ARunWrittenPastTheCacheEqualsItsCopy) {
  constexpr size_t kRoom = 4096;
  std::vector<TColor32> source(kRoom), ours(kRoom + 64), expected(kRoom + 64);
  for (size_t i = 0; i < source.size(); ++i) source[i] = TColor32(0x9E3779B9u * (i + 1));
  const size_t counts[] = {0, 1, 3, 15, 16, 17, 31, 32, 33, 1000, 1027, kRoom - 16};
  for (size_t start = 0; start < 16; ++start)
    for (const size_t count : counts) {
      std::fill(ours.begin(), ours.end(), 0x5A5A5A5Au);
      std::fill(expected.begin(), expected.end(), 0x5A5A5A5Au);
      StreamPixelRun(ours.data() + start, source.data() + start % 3, count);
      EndStreamedRuns();
      std::memcpy(expected.data() + start, source.data() + start % 3, count * sizeof(TColor32));
      ASSERT_EQ(ours, expected) << "starting " << start << " pixels in, " << count << " pixels";
    }
}

}  // namespace
