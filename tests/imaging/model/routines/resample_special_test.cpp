/*
 * Tests the special resampling routines that sit beside the kernel path. These are fast linear
 * resampling of 24-bit, 8-bit grey and 1-bit sources, the 1-bit box averager, projection to 1-bit,
 * and area interpolation with its cubic convolution. Most tests build a small bitmap, run one
 * routine into a destination of the wanted size, and compare pixels with values worked out by
 * hand. Destination formats are checked as well, since several routines replace the format the
 * caller passed. The last test runs the fast linear passes under several thread limits and expects
 * identical bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "imaging/model/routines/resample.h"
#include "imaging/model/routines/resample_fast.h"
#include "imaging/model/routines/resample_interpolated.h"
#include "imaging/model/routines/resample_projection.h"
#include "tests/imaging/model/routines/routines_test_support.h"
#include "tests/imaging/model/routines/thread_limits.h"

using namespace imaging;
using namespace routines_test;

namespace {

TEST(FastLinear, EnlargingTwoPixelsGivesTheFlooredMidpoint) {
  auto source = MakeRGB24(2, 1, [](int32_t x, int32_t) { return Grey(x ? 255 : 0); });
  auto dest = MakeBitmap(4, 1, ie24RGB);
  // A null progress sink: no reports are made.
  ResampleFastLinear24(source.get(), dest.get(), nullptr);
  // Column 1 sits half way (fraction 65536): 0 + floor(255 * 65536 / 131072) = 127.
  const uint8_t expected[] = {0, 127, 255, 255};
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(dest->GetPixel24(x, 0).g, expected[x]) << x;
}

TEST(FastLinear, AnUnchangedAxisIsCopiedNotBlurred) {
  // Red follows the column, green the row: along an axis whose scale is exactly 1 every pixel
  // keeps its own value (averaging it with its neighbour would shift the picture half a pixel),
  // whether the other axis shrinks or grows, in both depths.
  const struct {
    int32_t width, height;
  } sizes[] = {{100, 50}, {100, 150}, {50, 100}, {130, 100}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    // The sizes either keep the width at 100 and change the height, or keep the height and change
    // the width.
    const bool columnsKept = size.width == 100;
    // Red is 2x and green is 2y, so an exact copy along the kept axis reads back as twice the
    // coordinate (at most 198).
    auto source = MakeRGB24(100, 100, [](int32_t x, int32_t y) { return MakeRGB(uint8_t(x * 2), uint8_t(y * 2), 9); });
    auto dest = MakeBitmap(size.width, size.height, ie24RGB);
    ResampleFastLinear24(source.get(), dest.get(), nullptr);
    auto grey = MakeBitmap(100, 100, ie8g);
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 100; ++x) grey->SetPixel8(x, y, uint8_t(2 * (columnsKept ? x : y)));
    auto greyDest = MakeBitmap(size.width, size.height, ie8g);
    ResampleFastLinear8(grey.get(), greyDest.get(), nullptr);
    for (int32_t y = 0; y < size.height; ++y)
      for (int32_t x = 0; x < size.width; ++x) {
        const int32_t kept = columnsKept ? x : y;
        ASSERT_EQ(columnsKept ? dest->GetPixel24(x, y).r : dest->GetPixel24(x, y).g, 2 * kept) << x << "," << y;
        ASSERT_EQ(greyDest->GetPixel8(x, y), 2 * kept) << x << "," << y;
      }
  }
  // The changed axis is still resampled: rows 2k .. 2k + 2 averaged when halving the height.
  auto source = MakeRGB24(100, 100, [](int32_t x, int32_t y) { return MakeRGB(uint8_t(x * 2), uint8_t(y), 9); });
  auto dest = MakeBitmap(100, 50, ie24RGB);
  ResampleFastLinear24(source.get(), dest.get(), nullptr);
  // Green is y here, so destination row 10 averages source rows 20, 21 and 22: 63 / 3 = 21.
  EXPECT_EQ(dest->GetPixel24(50, 10).g, (20 + 21 + 22) / 3);
}

TEST(FastLinear, EqualSizesCopyAndEmptyBitmapsDoNothing) {
  auto source = MakeRGB24(5, 4, [](int32_t x, int32_t y) { return MakeRGB(uint8_t(x), uint8_t(y), 1); });
  auto dest = MakeBitmap(5, 4, ie8g);
  ResampleFastLinear24(source.get(), dest.get(), nullptr);
  // With equal sizes the 8-bit grey destination is replaced by a 24-bit copy of the source.
  ASSERT_EQ(dest->PixelFormat(), ie24RGB);
  EXPECT_TRUE(SameColour(dest->GetPixel24(3, 2), MakeRGB(3, 2, 1)));
  auto empty = std::make_unique<TIEBitmap>();
  // A default-constructed bitmap has no pixels; the destination keeps the copy made above.
  ResampleFastLinear24(empty.get(), dest.get(), nullptr);
  EXPECT_TRUE(SameColour(dest->GetPixel24(3, 2), MakeRGB(3, 2, 1)));
}

TEST(FastLinear, ProgressAfterEveryRowOfBothPasses) {
  auto source = MakeRGB24(8, 6, [](int32_t, int32_t) { return Grey(5); });
  auto dest = MakeBitmap(3, 4, ie24RGB);
  std::vector<int32_t> reported;
  TProgressSink sink([&](vcl::TObject*, int32_t p) { reported.push_back(p); }, nullptr);
  ResampleFastLinear24(source.get(), dest.get(), &sink);
  // One report before each of the 6 source rows of the horizontal pass, then one before each of
  // the 4 destination rows of the vertical pass. Each report is f times the rows done, and the +
  // 0.5 keeps the final value below 100. For example f is about 9.52, so the last report is
  // int32_t(9.52 * 9) = 85.
  const double f = 100.0 / (6 + 4 + 0.5);
  std::vector<int32_t> expected;
  for (int32_t y = 0; y < 6; ++y) expected.push_back(int32_t(f * y));
  for (int32_t k = 0; k < 4; ++k) expected.push_back(int32_t(f * (6 + k)));
  EXPECT_EQ(reported, expected);
}

TEST(FastLinear, OneBitSourcesGiveGrey) {
  auto source = MakeBitmap(2, 2, ie1g);
  source->Fill(0);
  SetBit(source.get(), 1, 0, true);
  SetBit(source.get(), 1, 1, true);
  auto enlarged = MakeBitmap(4, 2, ie24RGB);
  ResampleFastLinear1Bit(source.get(), enlarged.get(), nullptr);
  // Column 1 of the 4-wide row lies between the black and white source pixels and comes out at the
  // floored midpoint, 127.
  EXPECT_EQ(enlarged->GetPixel24(1, 0).b, 127);

  // Both axes shrink: the bit averager, here over a 2 x 2 chequer.
  auto chequer = MakeBitmap(2, 2, ie1g);
  chequer->Fill(0);
  SetBit(chequer.get(), 0, 0, true);
  SetBit(chequer.get(), 1, 1, true);
  auto one = MakeBitmap(1, 1, ie24RGB);
  ResampleFastLinear1Bit(chequer.get(), one.get(), nullptr);
  EXPECT_TRUE(SameColour(one->GetPixel24(0, 0), Grey(127)));  // 255 * 2 div 4
}

TEST(BitAverager, WhiteAndChequeredAreas) {
  auto white = MakeBitmap(9, 7, ie1g);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 9; ++x) SetBit(white.get(), x, y, true);
  auto dest = MakeBitmap(4, 3, ie24RGB);
  // The rectangle 0, 0 .. 8, 6 of an all-white source averages to 255 in every cell of the 4 x 3
  // destination.
  Resample1BitToGray24(white.get(), 0, 0, 8, 6, dest.get());
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_TRUE(SameColour(dest->GetPixel24(x, y), Grey(255)));

  // A rectangle reaching past the source is clipped instead of read past the bitmap.
  Resample1BitToGray24(white.get(), 5, 4, 500, 400, dest.get());
  EXPECT_TRUE(SameColour(dest->GetPixel24(3, 2), Grey(255)));
}

TEST(Projection, MidGreyDecidesNothing) {
  auto source = MakeRGB24(4, 4, [](int32_t, int32_t) { return Grey(128); });
  for (bool whiteWins : {false, true}) {
    auto dest = MakeBitmap(2, 2, ie24RGB);
    // A uniform 128 block yields white (true) when black wins and black when white wins, so 128
    // counts as neither colour. The 24-bit destination is replaced by a 1-bit one.
    ProjectResample24(source.get(), dest.get(), whiteWins, nullptr);
    ASSERT_EQ(dest->PixelFormat(), ie1g);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(BitAt(dest.get(), x, y), !whiteWins) << x << "," << y;
  }
}

TEST(Projection, BlocksRunFromThePreviousMappedPosition) {
  // Half size: destination (0, 0) looks at source (0, 0) only; (1, 1) at columns and rows 0 .. 2.
  struct Case {
    int32_t blackX, blackY;
    bool pixel00, pixel11;  // bits after black wins
  };
  // Black at (0, 0) reaches both blocks, since (1, 1) spans rows and columns 0 .. 2. Black at (1,
  // 1) or (2, 2) reaches only (1, 1). Black at (3, 3) lies outside both blocks.
  const Case cases[] = {{0, 0, false, false}, {1, 1, true, false}, {2, 2, true, false}, {3, 3, true, true}};
  for (const Case& c : cases) {
    auto source = MakeRGB24(4, 4, [&](int32_t x, int32_t y) { return Grey(x == c.blackX && y == c.blackY ? 0 : 255); });
    auto dest = MakeBitmap(2, 2, ie1g);
    ProjectResample24(source.get(), dest.get(), false, nullptr);
    EXPECT_EQ(BitAt(dest.get(), 0, 0), c.pixel00) << c.blackX;
    EXPECT_EQ(BitAt(dest.get(), 1, 1), c.pixel11) << c.blackX;
  }
}

TEST(Projection, OneBitLineSurvivesReduction) {
  auto source = MakeBitmap(40, 40, ie1g);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) SetBit(source.get(), x, y, x != 17);  // one black column
  auto dest = MakeBitmap(10, 10, ie1g);
  // A 4:1 reduction with black winning: the one black column must leave at least one black
  // destination column on row 5.
  ProjectResample1Bit(source.get(), dest.get(), false, nullptr);
  int32_t blackColumns = 0;
  for (int32_t x = 0; x < 10; ++x) blackColumns += !BitAt(dest.get(), x, 5);
  EXPECT_GE(blackColumns, 1);
  const uint8_t access = source->Access();
  EXPECT_EQ(access, 3);  // restored
}

TEST(AreaInterpolated, HalvingAveragesEachBlockWithHalvesToEven) {
  auto source = MakeBitmap(4, 2, ie8g);
  const uint8_t values[2][4] = {{0, 1, 10, 20}, {1, 0, 30, 41}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) source->SetPixel8(x, y, values[y][x]);
  // On a reduction both modes average each 2 x 2 block, so they must agree.
  for (bool bicubic : {false, true}) {
    auto dest = MakeBitmap(2, 1, ie8g);
    ResampleInterpolated(source.get(), dest.get(), bicubic, nullptr);
    EXPECT_EQ(dest->GetPixel8(0, 0), 0);   // 2 / 4 = 0.5 rounds to 0
    EXPECT_EQ(dest->GetPixel8(1, 0), 25);  // 101 / 4 = 25.25
  }
}

TEST(AreaInterpolated, EnlargingInterpolatesAndKeepsUniformAreas) {
  auto ramp = MakeBitmap(3, 1, ie8g);
  for (int32_t x = 0; x < 3; ++x) ramp->SetPixel8(x, 0, uint8_t(x * 100));
  auto dest = MakeBitmap(6, 1, ie8g);
  ResampleInterpolated(ramp.get(), dest.get(), false, nullptr);
  // x only (the height stays): each half pixel is sampled at its far edge.
  const uint8_t expected[] = {50, 100, 150, 200, 200, 200};
  // For example, column 0 ends at source 0.5, half way from 0 to 100, giving 50. Columns 4 and 5
  // end at or past the last pixel and keep 200.
  for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(dest->GetPixel8(x, 0), expected[x]) << x;

  // A uniform area must keep its exact colour whether the routine enlarges both axes, narrows one
  // and heightens the other, or widens and shortens.
  auto flat = MakeRGB24(7, 5, [](int32_t, int32_t) { return MakeRGB(250, 3, 128); });
  for (bool bicubic : {false, true})
    for (auto [w, h] : {std::pair{20, 11}, std::pair{3, 12}, std::pair{30, 2}}) {
      auto out = MakeBitmap(w, h, ie24RGB);
      ResampleInterpolated(flat.get(), out.get(), bicubic, nullptr);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) ASSERT_TRUE(SameColour(out->GetPixel24(x, y), MakeRGB(250, 3, 128)));
    }
}

TEST(AreaInterpolated, CubicConvolutionIsTheKernelOfMinusOne) {
  // The two end arguments are the clamp bounds. t = 0 gives the second sample and t = 1 the third.
  EXPECT_DOUBLE_EQ(CubicConvolution(10, 20, 30, 40, 0, 0, 255), 20);
  EXPECT_DOUBLE_EQ(CubicConvolution(10, 20, 30, 40, 1, 0, 255), 30);
  // At t = 0.5 the weights are -1/8, 5/8, 5/8, -1/8.
  EXPECT_DOUBLE_EQ(CubicConvolution(0, 100, 100, 0, 0.5, 0, 255), 125);
  // Here 5/8 * 510 = 318.75, above the upper bound, so the result is 255.
  EXPECT_DOUBLE_EQ(CubicConvolution(0, 255, 255, 0, 0.5, 0, 255), 255);  // clamped
}

TEST(AreaInterpolated, OtherFormatsAreLeftAlone) {
  auto source = MakeBitmap(4, 4, ie1g);
  auto dest = MakeBitmap(2, 2, ie24RGB);
  dest->SetPixel24(0, 0, MakeRGB(1, 2, 3));
  // A 1-bit source is outside the formats of both routines: neither call changes the destination.
  ResampleInterpolated(source.get(), dest.get(), false, nullptr);
  ResampleInterpolated16(source.get(), dest.get(), true, nullptr);
  EXPECT_TRUE(SameColour(dest->GetPixel24(0, 0), MakeRGB(1, 2, 3)));
}

// Both passes run in bands of rows on the worker threads: every thread count gives the same
// bytes, reducing (box means) and enlarging (interpolation), 24-bit and grey.
TEST(FastLinear, SameBytesAtOneTwoAndEightThreads) {
  // Sizes 101 x 68 reduce both axes, 517 x 203 widens and keeps the height, and 150 x 409 narrows
  // and heightens.
  auto colour = MakeRGB24(301, 203, [](int32_t x, int32_t y) { return MakeRGB(uint8_t(x * 3 + y), uint8_t(x ^ y), uint8_t(y * 7)); });
  auto grey = MakeBitmap(301, 203, ie8g);
  for (int32_t y = 0; y < 203; ++y)
    for (int32_t x = 0; x < 301; ++x) grey->SetPixel8(x, y, uint8_t(x * 5 + y * y));
  for (TIEBitmap* source : {colour.get(), grey.get()})
    for (auto [w, h] : {std::pair{101, 68}, std::pair{517, 203}, std::pair{150, 409}}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      // The structured bindings are copied in by init-capture. Each run builds its own
      // destination, so the results under different thread limits can be compared.
      ExpectSameAtEveryThreadLimit([&, w = w, h = h] {
        auto dest = MakeBitmap(w, h, source->PixelFormat());
        if (source->PixelFormat() == ie8g)
          ResampleFastLinear8(source, dest.get(), nullptr);
        else
          ResampleFastLinear24(source, dest.get(), nullptr);
        return dest;
      });
    }
}

}  // namespace
