// A bitmap's storage comes back from the platform's section store when a bitmap of its size
// was let go of: no new memory, and the pixels start cleared as new ones do.
#include <gtest/gtest.h>

#include "bitmap/engine/bitmap32.h"
#include "clib/allocation_trial.h"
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

// A command has its sections before it changes anything: a bitmap sized while they are held
// takes one, though no memory could be had by then; those left untaken are kept for reuse, and
// a command refused gives them all back.
TEST(Bitmap32Storage, ReservedSectionsAreTakenWhenNoMemoryIsLeft) {
  vcl::DropKeptDibSections();
  bitmap::TBitmap32 slot, result;
  {
    vcl::TDibReservation reservation;
    ASSERT_TRUE(reservation.Add(vcl::TDibShape{640, 480, 32, true}));
    ASSERT_TRUE(reservation.Add(vcl::TDibShape{320, 200, 32, true}));
    const uint64_t made = vcl::DibSectionCounts().madeNew;
    clib_set_allocation_trial([](size_t) { return 0; });
    slot.SetSize(640, 480);
    EXPECT_THROW(result.SetSize(640, 480), vcl::EOutOfMemory);  // one of the shape was reserved
    clib_set_allocation_trial(nullptr);
    EXPECT_EQ(slot.Width(), 640);
    EXPECT_EQ(vcl::DibSectionCounts().madeNew, made);
  }
  // The section of 320 x 200 nobody took is kept for the next bitmap of its size.
  EXPECT_EQ(vcl::DibSectionCounts().kept, 1u);
  {
    vcl::TDibReservation refused;
    ASSERT_TRUE(refused.Add(vcl::TDibShape{800, 600, 32, true}));
    refused.GiveUp();
  }
  EXPECT_EQ(vcl::DibSectionCounts().kept, 1u);
}

}  // namespace
