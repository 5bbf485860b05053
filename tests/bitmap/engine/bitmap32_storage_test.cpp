// A bitmap's storage comes back from the platform's section store when a bitmap of its size
// was let go of: no new memory, and the pixels start cleared as new ones do.
#include <gtest/gtest.h>

#include "bitmap/engine/bitmap32.h"
#include "vcl/graphics/kept_dib_sections.h"

namespace {

TEST(Bitmap32Storage, ASizeTakenAgainReusesItsSectionCleared) {
  bitmap::TBitmap32 slot;
  slot.SetSize(2000, 1500);
  slot.FillColor(0xFF123456u);
  // A preset's small picture replaces the slot's picture, then a picture of the old size again.
  slot.SetSize(32, 32);
  const uint64_t before = vcl::DibSectionCounts().madeNew;
  slot.SetSize(2000, 1500);
  EXPECT_EQ(vcl::DibSectionCounts().madeNew - before, 0u);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1999, 0}, std::pair{1000, 750}, std::pair{1999, 1499}})
    EXPECT_EQ(*slot.PixelPtr(x, y), 0u) << x << "," << y;
  // The reused section is the bitmap's own to draw on through the platform.
  slot.FillColor(0xFF00FF00u);
  EXPECT_EQ(GetPixel(slot.DC(), 5, 5), RGB(0, 255, 0));
}

}  // namespace
