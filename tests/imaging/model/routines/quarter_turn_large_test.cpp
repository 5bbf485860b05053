#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/quarter_turns.h"
#include "tests/imaging/model/routines/routines_test_support.h"
#include "tests/imaging/model/routines/thread_limits.h"

using namespace imaging;
using namespace routines_test;

namespace {

// Destinations of several megabytes go out past the caches, row by row from the strip buffers:
// at sizes no block divides (the last columns and rows go pixel by pixel), every pixel of both
// quarter turns is the source pixel the turn names, at 1, 2 and 8 threads alike.
TEST(QuarterTurnLarge, PicturesOfSeveralMegabytesHoldEveryPixelAtEveryThreadLimit) {
  const struct {
    TIEPixelFormat format;
    int32_t width, height;
  } cases[] = {{ie8g, 2101, 2003}, {ie24RGB, 1203, 1201}, {ie32RGB, 1051, 1001}};
  for (const auto& c : cases)
    for (const TQuarterTurn turn : {TQuarterTurn::Clockwise, TQuarterTurn::CounterClockwise}) {
      const bool clockwise = turn == TQuarterTurn::Clockwise;
      SCOPED_TRACE(std::to_string(c.format) + (clockwise ? " clockwise" : " counter-clockwise"));
      auto source = MakeBitmap(c.width, c.height, c.format);
      const int32_t bytes = IEBytesPerPixel(c.format);
      for (int32_t y = 0; y < c.height; ++y) {
        auto* row = static_cast<uint8_t*>(source->GetScanline(y));
        for (int32_t b = 0; b < c.width * bytes; ++b) row[b] = uint8_t(b * 7 + y * 13 + (b * y >> 5));
      }
      ExpectSameAtEveryThreadLimit([&] {
        auto turned = MakeBitmap(1, 1, c.format);
        TurnBitmap(source.get(), turned.get(), turn);
        return turned;
      });
      auto turned = MakeBitmap(1, 1, c.format);
      TurnBitmap(source.get(), turned.get(), turn);
      ASSERT_EQ(turned->Width(), c.height);
      ASSERT_EQ(turned->Height(), c.width);
      std::vector<uint8_t> expected(size_t(c.height) * bytes);
      for (int32_t y = 0; y < c.width; ++y) {
        // Destination row y is source column y (clockwise, read bottom up) or column
        // width - 1 - y (counter-clockwise, read top down).
        for (int32_t x = 0; x < c.height; ++x) {
          const auto* from = static_cast<const uint8_t*>(source->GetScanline(clockwise ? c.height - 1 - x : x));
          std::memcpy(&expected[size_t(x) * bytes], from + size_t(clockwise ? y : c.width - 1 - y) * bytes, bytes);
        }
        ASSERT_EQ(std::memcmp(turned->GetScanline(y), expected.data(), expected.size()), 0) << "row " << y;
      }
    }
}

}  // namespace
