#include "bitmap/engine/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "vcl/runtime/exceptions.h"
#include "tests/bitmap/engine/bitmap32_pixels.h"

using namespace bitmap;

namespace {
void FillWith(TBitmap32& b, int32_t w, int32_t h, std::vector<TColor32> px) {
  b.SetSize(w, h);
  std::copy(px.begin(), px.end(), b.Bits());
}
}  // namespace

TEST(Filters, InvertTwiceInPlaceGivesTheBitmapBack) {
  TBitmap32 b;
  FillWith(b, 2, 2, {0x00000000u, 0x80FF8040u, 0xFF123456u, 0x12FFFFFFu});
  const auto before = bitmap_test::PixelsOf(b);
  InvertRGB(&b, &b);
  EXPECT_EQ(bitmap_test::PixelsOf(b), (std::vector<TColor32>{0x00FFFFFFu, 0x80007FBFu, 0xFFEDCBA9u, 0x12000000u}));
  InvertRGB(&b, &b);
  EXPECT_EQ(bitmap_test::PixelsOf(b), before);
}

TEST(Filters, GrayscaleIsOpaqueIntensity) {
  TBitmap32 src, dst;
  FillWith(src, 3, 1, {0x00FF0000u, 0x80FFFFFFu, 0x000000FFu});
  ToGrayscale(&dst, &src);
  EXPECT_EQ(bitmap_test::PixelsOf(dst), (std::vector<TColor32>{0xFF3C3C3Cu, 0xFFFFFFFFu, 0xFF141414u}));
}

TEST(Filters, IntensityToAlphaKeepsTheDestinationColours) {
  const struct { TColor32 mask, alpha; } cases[] = {
      {0xFFFFFFFFu, 0xFF}, {0x00000000u, 0x00}, {0x12FF0000u, 60}};
  for (const auto& c : cases) {
    TBitmap32 mask, dst;
    FillWith(mask, 2, 1, {c.mask, c.mask});
    FillWith(dst, 2, 1, {0x00123456u, 0xAB654321u});
    IntensityToAlpha(&dst, &mask);
    EXPECT_EQ(bitmap_test::PixelsOf(dst), (std::vector<TColor32>{0x00123456u | c.alpha << 24, 0x00654321u | c.alpha << 24}));
  }
}

// A run of pixels, several at a time and the rest on their own, gives each pixel the intensity
// of its mask pixel as alpha, as IntensityOf reckons it, in every build this processor has, for
// every length up to a few past the width of a step, with the result written over the colours or
// over the mask.
TEST(Filters, AnIntensityRunGivesEachPixelItsMasksIntensityAsAlpha) {
  std::vector<TColor32> masks, colours;
  for (TColor32 level = 0; level < 256; ++level) {
    for (int shift : {0, 8, 16, 24}) masks.push_back(level << shift);
    masks.push_back(level * 0x01010101u);
  }
  uint32_t state = 0x6A09E667u;
  while (masks.size() < 2048) {
    state = state * 1664525u + 1013904223u;
    masks.push_back(state);
  }
  for (TColor32 m : masks) colours.push_back(m * 2654435761u ^ 0x5A5A5A5Au);
  auto expected = [&](size_t i) { return WithAlpha(colours[i], IntensityOf(masks[i])); };
  const struct {
    const char* name;
    TIntensityAlphaRun run;
  } builds[] = {{"the chosen build", IntensityAsAlphaRun},
                {"baseline", IntensityAsAlphaRunOf(TKernelSet::Baseline)},
                {"AVX2", IntensityAsAlphaRunOf(TKernelSet::Avx2)},
                {"AVX-512", IntensityAsAlphaRunOf(TKernelSet::Avx512)}};
  for (const auto& build : builds) {
    if (!build.run) continue;  // not on this processor
    std::vector<TColor32> out(masks.size());
    build.run(out.data(), colours.data(), masks.data(), masks.size());
    for (size_t i = 0; i < masks.size(); ++i) ASSERT_EQ(out[i], expected(i)) << build.name << ", pixel " << i;
    for (size_t count = 0; count <= 19; ++count) {
      std::vector<TColor32> overColours(colours.begin() + 3, colours.begin() + 3 + count);
      std::vector<TColor32> overMask(masks.begin() + 3, masks.begin() + 3 + count);
      build.run(overColours.data(), overColours.data(), masks.data() + 3, count);
      build.run(overMask.data(), colours.data() + 3, overMask.data(), count);
      for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(overColours[i], expected(3 + i)) << build.name << ", " << count << " pixels, pixel " << i;
        EXPECT_EQ(overMask[i], expected(3 + i)) << build.name << ", " << count << " pixels, pixel " << i;
      }
    }
  }
}

// A picture large enough to be split into bands on the row workers, with an odd size so that
// bands end mid-way: every pixel gets what the same filter gives it in a picture of one row
// (which stays on the calling thread), in place too.
TEST(Filters, LargePicturesGiveEveryRowWhatASmallOneGets) {
  constexpr int32_t kWidth = 641, kHeight = 317;
  TBitmap32 mask, colours;
  mask.SetSize(kWidth, kHeight);
  colours.SetSize(kWidth, kHeight);
  uint32_t state = 0x9E3779B9u;
  for (int32_t i = 0; i < kWidth * kHeight; ++i) {
    state = state * 1664525u + 1013904223u;
    mask.Bits()[i] = state;
    colours.Bits()[i] = state * 2654435761u;
  }
  for (auto filter : {IntensityToAlpha, InvertRGB, ToGrayscale}) {
    TBitmap32 whole;
    whole.Assign(&colours);
    filter(&whole, &mask);
    TBitmap32 inPlace;
    inPlace.Assign(&mask);
    filter(&inPlace, &inPlace);
    for (int32_t y = 0; y < kHeight; ++y) {
      TBitmap32 rowMask, row, rowInPlace;
      rowMask.SetSize(kWidth, 1);
      row.SetSize(kWidth, 1);
      std::copy(mask.PixelPtr(0, y), mask.PixelPtr(0, y) + kWidth, rowMask.Bits());
      std::copy(colours.PixelPtr(0, y), colours.PixelPtr(0, y) + kWidth, row.Bits());
      rowInPlace.Assign(&rowMask);
      filter(&row, &rowMask);
      filter(&rowInPlace, &rowInPlace);
      ASSERT_TRUE(std::equal(row.Bits(), row.Bits() + kWidth, whole.PixelPtr(0, y))) << "row " << y;
      ASSERT_TRUE(std::equal(rowInPlace.Bits(), rowInPlace.Bits() + kWidth, inPlace.PixelPtr(0, y))) << "row " << y;
    }
  }
}

// The copy with the mask's intensity as alpha is, pixel for pixel, the copy followed by
// IntensityToAlpha, in a picture split into bands and in one of a single row; a mask of another
// size is refused before anything changes.
TEST(Filters, CopyWithIntensityAsAlphaIsACopyThenIntensityToAlpha) {
  for (const auto& [width, height] : {std::pair{641, 317}, std::pair{5, 1}}) {
    TBitmap32 mask, colours;
    mask.SetSize(width, height);
    colours.SetSize(width, height);
    uint32_t state = 0x2545F491u;
    for (int32_t i = 0; i < width * height; ++i) {
      state = state * 1664525u + 1013904223u;
      mask.Bits()[i] = state;
      colours.Bits()[i] = state * 2654435761u;
    }
    TBitmap32 expected, copied;
    expected.Assign(&colours);
    IntensityToAlpha(&expected, &mask);
    FillWith(copied, 2, 2, {1, 2, 3, 4});
    CopyWithIntensityAsAlpha(&copied, &colours, &mask);
    EXPECT_EQ(bitmap_test::PixelsOf(copied), bitmap_test::PixelsOf(expected)) << width << " x " << height;
  }
  TBitmap32 src, smaller, dst;
  FillWith(src, 2, 1, {1, 2});
  FillWith(smaller, 1, 1, {3});
  FillWith(dst, 1, 1, {4});
  EXPECT_THROW(CopyWithIntensityAsAlpha(&dst, &src, &smaller), vcl::EInvalidArgument);
  EXPECT_EQ(bitmap_test::PixelsOf(dst), std::vector<TColor32>{4});
}

TEST(Filters, EmptySourceEmptiesTheDestinationAndSignals) {
  TBitmap32 src, dst;
  FillWith(dst, 2, 2, {1, 2, 3, 4});
  int changes = 0;
  dst.OnChange = [&](vcl::TObject*) { ++changes; };
  ToGrayscale(&dst, &src);
  EXPECT_TRUE(dst.IsEmpty());
  EXPECT_EQ(changes, 2);  // the resize and the filter
}

TEST(Filters, NilArguments) {
  TBitmap32 b;
  FillWith(b, 1, 1, {0x12345678u});
  const struct { TBitmap32* dst; TBitmap32* src; const char* message; } cases[] = {
      {&b, nullptr, "The source is nil"},
      {nullptr, &b, "Destination is nil"},
      {nullptr, nullptr, "The source is nil"},
  };
  for (auto filter : {IntensityToAlpha, InvertRGB, ToGrayscale})
    for (const auto& c : cases) {
      try {
        filter(c.dst, c.src);
        FAIL() << "no exception";
      } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), c.message);
      }
      EXPECT_EQ(bitmap_test::PixelsOf(b), std::vector<TColor32>{0x12345678u});
    }
}
