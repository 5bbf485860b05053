// A bitmap's copy shares the original's storage until one of them is written: every way of
// writing either gives the writer pixels of its own first, so the other keeps exactly what it
// had, and the writer ends as the same write on a bitmap of its own would leave it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "bitmap/engine/bitmap32.h"
#include "bitmap/engine/filters.h"
#include "bitmap/engine/transfer.h"
#include "clib/allocation_trial.h"
#include "tests/bitmap/engine/bitmap32_pixels.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/kept_dib_sections.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

namespace {

using bitmap::TBitmap32;
using bitmap::TColor32;
using bitmap_test::PixelsOf;

// Large enough that the engine shares its drawings out to the workers.
constexpr int kWidth = 700, kHeight = 500;

void Paint(TBitmap32& b, uint32_t seed) {
  b.SetSize(kWidth, kHeight);
  TColor32* p = b.Bits();
  for (int i = 0; i < kWidth * kHeight; ++i) p[i] = 0xFF000000u | (uint32_t(i) * 2654435761u + seed) >> 8;
  b.Changed();
}

struct Write {
  const char* name;
  std::function<void(TBitmap32&)> apply;
};

const std::vector<Write>& Writes() {
  static const std::vector<Write> writes = {
      {"FillColor", [](TBitmap32& b) { b.FillColor(0xFF102030u); }},
      {"FillRect", [](TBitmap32& b) { b.FillRect(10, 10, 300, 200, 0x80FF0000u); }},
      {"ResetAlpha", [](TBitmap32& b) { *b.PixelPtr(3, 3) = 0x00ABCDEFu; b.ResetAlpha(); }},
      {"a pixel through ScanLine", [](TBitmap32& b) { b.ScanLine(7)[9] = 0x12345678u; }},
      {"FlipHorizontal in place", [](TBitmap32& b) { b.FlipHorizontal(); }},
      {"FlipVertical in place", [](TBitmap32& b) { b.FlipVertical(); }},
      {"Rotate90 in place", [](TBitmap32& b) { b.Rotate90(); }},
      {"InvertRGB in place", [](TBitmap32& b) { bitmap::InvertRGB(&b, &b); }},
      {"ToGrayscale in place", [](TBitmap32& b) { bitmap::ToGrayscale(&b, &b); }},
      {"a mask's intensity as alpha",
       [](TBitmap32& b) {
         TBitmap32 mask;
         Paint(mask, 99);
         bitmap::IntensityToAlpha(&b, &mask);
       }},
      {"a stretched drawing into it",
       [](TBitmap32& b) {
         TBitmap32 other;
         Paint(other, 5);
         other.SetStretchFilter(bitmap::sfLinear);
         other.DrawToRect(&b, bitmap::TRect{-50, 20, 900, 480});
       }},
      {"a 1:1 blend into it",
       [](TBitmap32& b) {
         TBitmap32 other;
         Paint(other, 6);
         other.SetDrawMode(bitmap::dmBlend);
         other.SetMasterAlpha(100);
         other.DrawToRect(&b, b.BoundsRect());
       }},
      {"drawn into itself",
       [](TBitmap32& b) { b.DrawToRect(&b, bitmap::TRect{0, 0, kWidth / 2, kHeight / 2}); }},
      {"the platform's drawing on its context",
       [](TBitmap32& b) {
         PatBlt(b.DC(), 5, 5, 200, 100, WHITENESS);
         GdiFlush();
       }},
      {"a platform bitmap copied in",
       [](TBitmap32& b) {
         vcl::TBitmap platform;
         platform.SetPixelFormat(vcl::pf24bit);
         platform.SetSize(kWidth, kHeight);
         for (int y = 0; y < kHeight; ++y) static_cast<uint8_t*>(platform.ScanLine(y))[y % kWidth] = 200;
         b.Assign(&platform);
       }},
      {"its data read from a stream",
       [](TBitmap32& b) {
         TBitmap32 other;
         Paint(other, 7);
         vcl::TMemoryStream stream;
         other.WriteData(&stream);
         stream.SetPosition(0);
         b.ReadData(&stream);
       }},
      {"the copy of a third bitmap's pixels",
       [](TBitmap32& b) {
         TBitmap32 other;
         Paint(other, 8);
         bitmap::CopyWithIntensityAsAlpha(&b, &other, &other);
       }},
  };
  return writes;
}

TEST(Bitmap32SharedStorage, EveryWriteLeavesTheOtherSharerAsItWas) {
  for (const Write& write : Writes())
    for (const bool writeTheCopy : {true, false}) {
      SCOPED_TRACE(std::string(write.name) + (writeTheCopy ? ", the copy written" : ", the original written"));
      TBitmap32 original;
      Paint(original, 1);
      const std::vector<TColor32> before = PixelsOf(original);
      // The same write on a bitmap that shares nothing: what the writer must end with.
      TBitmap32 alone;
      Paint(alone, 1);
      write.apply(alone);

      TBitmap32 copy;
      copy.Assign(&original);
      ASSERT_TRUE(copy.SharesStorage());
      TBitmap32& written = writeTheCopy ? copy : original;
      TBitmap32& kept = writeTheCopy ? original : copy;
      write.apply(written);
      EXPECT_EQ(PixelsOf(kept), before);
      EXPECT_EQ(written.Width(), alone.Width());
      EXPECT_EQ(PixelsOf(written), PixelsOf(alone));
      EXPECT_FALSE(written.SharesStorage());
      EXPECT_FALSE(kept.SharesStorage());
    }
}

// A copy costs no memory until it is written; the last holder of a storage writes it without
// copying it; a bitmap freed takes nothing from the copies of it.
TEST(Bitmap32SharedStorage, ACopyTakesMemoryOnlyWhenWritten) {
  vcl::DropKeptDibSections();
  TBitmap32 original;
  Paint(original, 2);
  const std::vector<TColor32> pixels = PixelsOf(original);
  const uint64_t before = vcl::DibSectionCounts().madeNew;
  auto copy = std::make_unique<TBitmap32>();
  TBitmap32 second;
  copy->Assign(&original);
  second.Assign(copy.get());
  EXPECT_EQ(vcl::DibSectionCounts().madeNew, before);
  EXPECT_EQ(PixelsOf(second), pixels);

  second.FillColor(0xFF0000FFu);
  EXPECT_EQ(vcl::DibSectionCounts().madeNew, before + 1);
  copy.reset();
  EXPECT_FALSE(original.SharesStorage());
  original.ScanLine(0)[0] = 1;
  EXPECT_EQ(vcl::DibSectionCounts().madeNew, before + 1);
  EXPECT_EQ(PixelsOf(second), std::vector<TColor32>(pixels.size(), 0xFF0000FFu));
}

// Short of memory for its own pixels, a bitmap that shares refuses the write before it changes
// anything, naming memory and the size; both keep the pixels, and the write works once memory
// is had.
TEST(Bitmap32SharedStorage, AWriteRefusedForWantOfMemoryChangesNothing) {
  const std::vector<std::pair<const char*, std::function<void(TBitmap32&)>>> writes = {
      {"a drawing into it", [](TBitmap32& b) { b.FillRect(0, 0, 10, 10, 0xFF00FF00u); }},
      {"a filter in place", [](TBitmap32& b) { bitmap::InvertRGB(&b, &b); }},
      {"its own storage asked for", [](TBitmap32& b) { b.OwnStorage(); }},
  };
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    vcl::DropKeptDibSections();
    TBitmap32 original, copy;
    Paint(original, 3);
    const std::vector<TColor32> pixels = PixelsOf(original);
    copy.Assign(&original);
    clib_set_allocation_trial([](size_t) { return 0; });
    try {
      write(copy);
      ADD_FAILURE() << "the write went ahead without memory";
    } catch (const vcl::EOutOfMemory& error) {
      EXPECT_STREQ(error.what(), "Not enough memory for a picture of 700 x 500 pixels");
    }
    clib_set_allocation_trial(nullptr);
    EXPECT_EQ(PixelsOf(copy), pixels);
    EXPECT_EQ(PixelsOf(original), pixels);
    EXPECT_TRUE(copy.SharesStorage());
    write(copy);
    EXPECT_EQ(PixelsOf(original), pixels);
  }
}

}  // namespace
