// Turning a diagonal sensor's picture upright. The fixture is a diamond made the way such a
// sensor lays its photosites out: each lit pixel of the input stands for one place of the upright
// grid and carries that place in its colour, so the test sees every photosite arrive where it
// belongs, the gaps between them filled with the mean of their four neighbours, at 24 and 48 bits.
#include "imaging/codecs/camera_raw/fuji_rotate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/model/ie_bitmap.h"

using namespace imaging;

namespace {

// The diamond: 12 columns by 12 rows whose first row is lit from column 3 to column 8, which
// gives a grid 8 places wide and 2 x (12 - 3) - 4 = 14 rows high.
constexpr int32_t kDiamondWidth = 12, kDiamondHeight = 12, kDiamondRight = 8;
constexpr int32_t kUprightHeight = 14, kUprightWidth = 2 * kDiamondRight;

using TFujiColour = std::array<uint32_t, 3>;

// The colour of the grid place (row d, column f): both coordinates, and a constant third channel
// that keeps it off black. Its 16-bit form repeats each byte.
TFujiColour FujiGridColour(int32_t d, int32_t f) { return {uint32_t(d * 9 + 1), uint32_t(f * 9 + 1), 77}; }

struct TFujiDiamond {
  TIEBitmap bitmap;
  // The colour each grid place received, black where no photosite lies.
  std::vector<TFujiColour> grid = std::vector<TFujiColour>(size_t(kUprightHeight) * kDiamondRight, TFujiColour{});
  TFujiColour At(int32_t d, int32_t f) const { return grid[size_t(d) * kDiamondRight + f]; }
};

uint32_t FujiScale(uint32_t value, bool wide) { return wide ? value * 257 : value; }

void FujiPutColour(TIEBitmap& bitmap, int32_t x, int32_t y, const TFujiColour& colour, bool wide) {
  for (int32_t c = 0; c < 3; ++c) {
    if (wide)
      static_cast<uint16_t*>(bitmap.GetScanline(y))[x * 3 + c] = uint16_t(FujiScale(colour[size_t(c)], true));
    else
      static_cast<uint8_t*>(bitmap.GetScanline(y))[x * 3 + c] = uint8_t(colour[size_t(c)]);
  }
}

TFujiColour FujiColourAt(TIEBitmap& bitmap, int32_t x, int32_t y, bool wide) {
  TFujiColour colour;
  for (int32_t c = 0; c < 3; ++c)
    colour[size_t(c)] = wide ? static_cast<const uint16_t*>(bitmap.GetScanline(y))[x * 3 + c]
                             : static_cast<const uint8_t*>(bitmap.GetScanline(y))[x * 3 + c];
  return colour;
}

// Lights every input pixel that lands on the grid, with the colour of the place it lands on.
void MakeFujiDiamond(TFujiDiamond& diamond, bool wide) {
  ASSERT_TRUE(diamond.bitmap.Allocate(kDiamondWidth, kDiamondHeight, wide ? ieRGB48 : ie24RGB));
  diamond.bitmap.Fill(0);
  for (int32_t r = 0; r < kDiamondHeight; ++r)
    for (int32_t k = 0; k < kDiamondWidth; ++k) {
      const int32_t d = r + k - kDiamondRight + 5, twice = k - r + kDiamondRight - 1;
      if (d < 0 || d >= kUprightHeight || twice < 0 || twice / 2 >= kDiamondRight) continue;
      const TFujiColour colour = FujiGridColour(d, twice / 2);
      diamond.grid[size_t(d) * kDiamondRight + twice / 2] = colour;
      FujiPutColour(diamond.bitmap, k, r, colour, wide);
    }
}

void FujiRotateEither(TIEBitmap* bitmap, bool wide) {
  if (wide)
    FujiRotate48(bitmap);
  else
    FujiRotate24(bitmap);
}

class FujiRotate : public ::testing::TestWithParam<bool> {};

TEST_P(FujiRotate, PhotositesLandOnTheUprightGridAndGapsTakeTheirNeighboursMean) {
  const bool wide = GetParam();
  TFujiDiamond diamond;
  MakeFujiDiamond(diamond, wide);
  // The first row is lit from column 3 to column 8, as the sizes above assume.
  EXPECT_EQ(FujiColourAt(diamond.bitmap, 2, 0, wide), TFujiColour{});
  EXPECT_NE(FujiColourAt(diamond.bitmap, 3, 0, wide), TFujiColour{});
  EXPECT_NE(FujiColourAt(diamond.bitmap, kDiamondRight, 0, wide), TFujiColour{});
  EXPECT_EQ(FujiColourAt(diamond.bitmap, kDiamondRight + 1, 0, wide), TFujiColour{});

  FujiRotateEither(&diamond.bitmap, wide);
  TIEBitmap& out = diamond.bitmap;
  ASSERT_EQ(out.Width(), kUprightWidth);
  ASSERT_EQ(out.Height(), kUprightHeight);
  ASSERT_EQ(out.PixelFormat(), wide ? ieRGB48 : ie24RGB);
  auto scaled = [&](TFujiColour colour) {
    for (uint32_t& channel : colour) channel = FujiScale(channel, wide);
    return colour;
  };
  int32_t photosites = 0, gaps = 0;
  for (int32_t l = 0; l + 1 < kUprightHeight; ++l) {
    const int32_t g = l + 1;
    EXPECT_EQ(FujiColourAt(out, 0, l, wide), TFujiColour{}) << "row " << l;
    for (int32_t m = 1; m < kUprightWidth; ++m) {
      const int32_t f = m / 2;
      if ((g + m) % 2 == 0) {
        EXPECT_EQ(FujiColourAt(out, m, l, wide), scaled(diamond.At(g, f))) << "row " << l << " column " << m;
        photosites += diamond.At(g, f) != TFujiColour{};
      } else if (g < kUprightHeight - 1 && m < kUprightWidth - 1) {
        // Odd grid rows sit half a place to the left of even ones.
        const int32_t index = g * kDiamondRight + f, west = g % 2 ? index - 1 : index, east = west + 1;
        const TFujiColour neighbours[] = {diamond.At(g - 1, f), diamond.At(g + 1, f),
                                          diamond.grid[size_t(west)], diamond.grid[size_t(east)]};
        TFujiColour mean{};
        for (int32_t c = 0; c < 3; ++c) {
          uint32_t sum = 0;
          for (const TFujiColour& n : neighbours) sum += FujiScale(n[size_t(c)], wide);
          mean[size_t(c)] = sum >> 2;
        }
        EXPECT_EQ(FujiColourAt(out, m, l, wide), mean) << "row " << l << " column " << m;
        ++gaps;
      } else if (l > 0) {
        // At the right edge a gap has no neighbour to its right: it keeps the row above.
        EXPECT_EQ(FujiColourAt(out, m, l, wide), FujiColourAt(out, m, l - 1, wide)) << "row " << l << " column " << m;
      }
    }
  }
  EXPECT_GT(photosites, 40);
  EXPECT_GT(gaps, 80);
  // No grid row lies below the last: it repeats the one above.
  for (int32_t m = 0; m < kUprightWidth; ++m)
    EXPECT_EQ(FujiColourAt(out, m, kUprightHeight - 1, wide), FujiColourAt(out, m, kUprightHeight - 2, wide));
}

INSTANTIATE_TEST_SUITE_P(Depths, FujiRotate, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "RGB48" : "RGB24"; });

// Pictures that are not a diamond stay as they are.
TEST(FujiRotateRefuses, PicturesWithoutADiamondStayAsTheyAre) {
  struct TCase {
    const char* what;
    int32_t width, height;
    TIEPixelFormat format;
    std::vector<int32_t> litInFirstRow;
  } cases[] = {
      {"a black first row", 12, 12, ie24RGB, {}},
      {"the diamond's corner too close to the right edge", 12, 12, ie24RGB, {11}},
      {"a lit first column only", 12, 12, ie24RGB, {0}},
      {"a grey picture", 12, 12, ie8g, {5, 6}},
      {"one row far wider than a diamond could make", 4000, 1, ie24RGB, {3, 3999}},
  };
  for (const TCase& c : cases) {
    TIEBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(c.width, c.height, c.format));
    bitmap.Fill(0);
    const int32_t bytes = c.format == ie8g ? 1 : 3;
    for (int32_t x : c.litInFirstRow)
      for (int32_t b = 0; b < bytes; ++b) static_cast<uint8_t*>(bitmap.GetScanline(0))[x * bytes + b] = 200;
    FujiRotate24(&bitmap);
    FujiRotate48(&bitmap);
    EXPECT_EQ(bitmap.Width(), c.width) << c.what;
    EXPECT_EQ(bitmap.Height(), c.height) << c.what;
    EXPECT_EQ(bitmap.PixelFormat(), c.format) << c.what;
    for (int32_t x : c.litInFirstRow) EXPECT_EQ(static_cast<uint8_t*>(bitmap.GetScanline(0))[x * bytes], 200) << c.what;
  }
}

}  // namespace
