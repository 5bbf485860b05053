#include "vcl/runtime/streamed_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A copy written past the caches lands as memcpy's does, wherever it starts within a cache line
// and whatever its length: the partial lines at either end, whole lines, nothing at all. The
// bytes around it stay as they were.
TEST(StreamedCopy, EqualsACopyAtEveryStartWithinALine) {
  constexpr size_t kRoom = 8192;
  std::vector<uint8_t> source(kRoom), ours(kRoom + 128), expected(kRoom + 128);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t((i * 2654435761u) >> 13);
  const size_t lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 4000, 4099, kRoom - 64};
  for (size_t start = 0; start < 64; ++start)
    for (const size_t length : lengths) {
      std::fill(ours.begin(), ours.end(), 0x5A);
      std::fill(expected.begin(), expected.end(), 0x5A);
      vcl::StreamedCopy(ours.data() + start, source.data() + start % 7, length);
      vcl::EndStreamedCopies();
      std::memcpy(expected.data() + start, source.data() + start % 7, length);
      ASSERT_EQ(ours, expected) << "starting " << start << " bytes in, " << length << " bytes";
    }
}

}  // namespace
