// A bitmap's storage comes back from the platform's section store when a bitmap of its size
// was let go of: no new memory, and the pixels start cleared as new ones do.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "bitmap/engine/bitmap32.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/jpeg.h"
#include "clib/allocation_trial.h"
#include "vcl/graphics/kept_dib_sections.h"
#include "vcl/runtime/streams.h"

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

// A JPEG picture's load decodes the file into rows of a bitmap's own shape, which a bitmap
// assigned the picture takes as its storage: no section is made for it, and it holds exactly
// what a copy of the picture's decoded bitmap holds (the picture, its rows taken, decodes again
// for the next copy), colour and grey files alike. The platform draws on the storage taken.
// A large picture is decoded into fresh memory while the workers map its pages.
class Bitmap32JpegStorage : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Bitmap32JpegStorage, AJpegPicturesDecodedRowsBecomeTheStorage) {
  const int kWidth = GetParam().first, kHeight = GetParam().second;
  vcl::TBitmap source;
  source.SetPixelFormat(vcl::pf24bit);
  source.SetSize(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = static_cast<uint8_t*>(source.ScanLine(y));
    for (int x = 0; x < kWidth * 3; ++x) row[x] = uint8_t(x * 7 + y * 13 + (x * y) % 29);
  }
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey file" : "colour file");
    vcl::DropKeptDibSections();  // the decode's rows are fresh memory
    vcl::TJPEGImage writer;
    writer.Assign(&source);
    writer.SetGrayscale(grey);
    vcl::TMemoryStream file;
    writer.SaveToStream(&file);
    file.SetPosition(0);
    vcl::TJPEGImage jpeg;
    jpeg.LoadFromStream(&file);

    bitmap::TBitmap32 slot;
    const uint64_t before = vcl::DibSectionCounts().madeNew;
    slot.Assign(&jpeg);
    EXPECT_EQ(vcl::DibSectionCounts().madeNew - before, 0u);
    bitmap::TBitmap32 copied;
    copied.Assign(&jpeg);
    ASSERT_EQ(slot.Width(), kWidth);
    ASSERT_EQ(slot.Height(), kHeight);
    ASSERT_EQ(copied.Width(), kWidth);
    ASSERT_EQ(copied.Height(), kHeight);
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) differing += *slot.PixelPtr(x, y) != *copied.PixelPtr(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(*slot.PixelPtr(kWidth - 1, kHeight - 1) >> 24, 0xFFu);
    if (grey) {
      EXPECT_EQ(*slot.PixelPtr(40, 30) & 0xFF, *slot.PixelPtr(40, 30) >> 16 & 0xFF);
    }

    slot.FillRect(0, 0, 4, 4, 0xFF00FF00u);
    EXPECT_EQ(GetPixel(slot.DC(), 1, 1), RGB(0, 255, 0));
  }
}

// Rows of no round size; a picture of over 8 MB, whose pages are mapped while it is decoded.
INSTANTIATE_TEST_SUITE_P(Sizes, Bitmap32JpegStorage,
                         ::testing::Values(std::pair{97, 61}, std::pair{2003, 1101}));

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


// Whether any page of the bitmap's pixels is in memory.
bool AnyPageMapped(const bitmap::TBitmap32& bitmap) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(bitmap.Bits()) / page * page;
  const size_t bytes = reinterpret_cast<uintptr_t>(bitmap.Bits()) - begin + size_t(bitmap.Width()) * bitmap.Height() * 4;
  std::vector<unsigned char> pages((bytes + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(begin), bytes, pages.data()) != 0) return true;
  for (const unsigned char p : pages)
    if (p & 1) return true;
  return false;
}

bool AllClear(const bitmap::TBitmap32& bitmap) {
  const bitmap::TColor32* p = bitmap.Bits();
  for (size_t i = 0, n = size_t(bitmap.Width()) * bitmap.Height(); i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// A section a command reserved and nobody wrote is clear as the platform made it: the bitmap
// that takes it, during the command or after, starts clear without mapping a page of it (a
// buffer of which the screen shows a corner costs no memory). A section written before and
// reserved again serves cleared all the same.
TEST(Bitmap32Storage, AnUnwrittenReservedSectionServesClearWithoutMappingIt) {
  constexpr int kWidth = 1024, kHeight = 700;
  const vcl::TDibShape shape{kWidth, kHeight, 32, true};
  struct Case {
    const char* name;
    bool writtenBefore, takenAfterTheCommand, unmapped;
  } cases[] = {
      {"new, taken during the command", false, false, true},
      {"new, taken after the command", false, true, true},
      {"written before, taken during the command", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::DropKeptDibSections();
    if (c.writtenBefore) {
      bitmap::TBitmap32 earlier;
      earlier.SetSize(kWidth, kHeight);
      earlier.FillColor(0xFF123456u);
    }
    bitmap::TBitmap32 taker;
    {
      vcl::TDibReservation reservation;
      ASSERT_TRUE(reservation.Add(shape));
      if (!c.takenAfterTheCommand) taker.SetSize(kWidth, kHeight);
    }
    if (c.takenAfterTheCommand) taker.SetSize(kWidth, kHeight);
    ASSERT_EQ(taker.Width(), kWidth);
    if (c.unmapped) {
      EXPECT_FALSE(AnyPageMapped(taker));
    }
    EXPECT_TRUE(AllClear(taker));
    // Once drawn into, it is kept as written: the next taker finds it cleared.
    taker.FillColor(0xFFABCDEFu);
    taker.SetSize(0, 0);
    bitmap::TBitmap32 next;
    next.SetSize(kWidth, kHeight);
    EXPECT_TRUE(AllClear(next));
  }
}

}  // namespace
