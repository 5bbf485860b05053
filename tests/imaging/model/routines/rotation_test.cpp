/*
 * Checks the rotation routines against known sizes, exact pixel moves and stated properties rather
 * than stored bytes. The geometry helpers and every engine are held to the sizes of a 200x100
 * picture turned by 10 degrees. Quarter, half and full turns must move pixels exactly and agree
 * across engines, the antialiased shear must keep flat areas flat, positive angles must turn
 * counter-clockwise, and bicubic undershoot must stay black. Other tests cover the 1-bit
 * background bit, which formats each engine accepts, angle reduction, bit addressing, alpha
 * channels that turn with their pixels on every route, and equal bytes at every thread count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/routines/interpolated_rotation.h"
#include "imaging/model/routines/nearest_rotation.h"
#include "imaging/model/routines/quarter_turns.h"
#include "imaging/model/routines/round_corners.h"
#include "imaging/model/routines/shear_rotation.h"
#include "tests/imaging/model/routines/routines_test_support.h"
#include "tests/imaging/model/routines/same_pixels.h"
#include "tests/imaging/model/routines/thread_limits.h"

using namespace imaging;
using namespace routines_test;

namespace {

// Each channel mixes x and y in its own way, wrapping through uint8_t, so a misplaced pixel shows
// up as a wrong colour.
TRGB Pattern(int32_t x, int32_t y) { return MakeRGB(uint8_t(x * 3 + y), uint8_t(x ^ y), uint8_t(y * 5 + 1)); }

// A fresh bitmap filled by Assign from the source; tests turn the copy in place and then compare
// it with the source.
std::unique_ptr<TIEBitmap> Copy(TIEBitmap* source) {
  auto copy = std::make_unique<TIEBitmap>();
  copy->Assign(source);
  return copy;
}

// Builds a 1-bit picture from a predicate: the whole bitmap is cleared first, then every pixel is
// set or cleared by the predicate.
std::unique_ptr<TIEBitmap> MakeBits(int32_t width, int32_t height, bool (*bit)(int32_t, int32_t)) {
  auto bitmap = MakeBitmap(width, height, ie1g);
  bitmap->Fill(0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) SetBit(bitmap.get(), x, y, bit(x, y));
  return bitmap;
}

TEST(Rotation, SizesOfTwoHundredByOneHundredAtTenDegrees) {
  // For 200x100 at 10 degrees, 200·cos 10° + 100·sin 10° ≈ 214.3 and 200·sin 10° + 100·cos 10° ≈
  // 133.2; the three-shear result is 217 wide, three columns more than the 214 the other size
  // helpers give.
  const TShearGeometry g = ShearGeometry(200, 100, 10);
  EXPECT_EQ(g.w1, 210);
  EXPECT_EQ(g.d, 2);
  EXPECT_EQ(g.h0, 137);
  EXPECT_EQ(g.e, 3);
  EXPECT_EQ(g.w3, 217);
  EXPECT_EQ(g.h2, 133);
  int32_t w = 0, h = 0;
  InterpolatedRotatedSize(200, 100, 10, w, h);
  EXPECT_EQ(w, 214);
  EXPECT_EQ(h, 133);
  EXPECT_EQ(NearestRotatedSize(200, 100, 10).width, 214);
  EXPECT_EQ(NearestRotatedSize(200, 100, 10).height, 133);
  EXPECT_EQ(CutRotatedSize(200, 100, 10).width, 214);
  EXPECT_EQ(CutRotatedSize(200, 100, 10).height, 133);
  // At 45 degrees a 100x100 square spans about 141.4 each way, and the shear result is 143 by 141.
  const TShearGeometry square = ShearGeometry(100, 100, 45);
  EXPECT_EQ(square.w3, 143);
  EXPECT_EQ(square.h2, 141);
}

// Each engine turns a 200x100 picture by 10 degrees in place and must end at the size its helper
// gave in the test above.
TEST(Rotation, EveryEngineProducesItsSize) {
  struct Case {
    const char* engine;
    int32_t width, height;
  };
  const Case cases[] = {{"shear", 217, 133}, {"bilinear", 214, 133}, {"bicubic", 214, 133},
                        {"nearest", 214, 133}, {"1-bit", 214, 133}};
  for (const Case& c : cases) {
    // The 1-bit engine gets a 1-bit picture with every third column set; the other engines get the
    // 24-bit pattern.
    auto bitmap = std::string(c.engine) == "1-bit" ? MakeBits(200, 100, [](int32_t x, int32_t) { return x % 3 == 0; })
                                                    : MakeRGB24(200, 100, Pattern);
    const std::string engine = c.engine;
    if (engine == "shear") ShearRotateBitmap(bitmap.get(), true, nullptr, Grey(0), 10);
    if (engine == "bilinear") RotateInterpolated24(bitmap.get(), 0, rqBilinear, nullptr, 10);
    if (engine == "bicubic") RotateInterpolated24(bitmap.get(), 0, rqBicubic, nullptr, 10);
    if (engine == "nearest") RotateBitmapInPlace(bitmap.get(), 0, nullptr, 10);
    if (engine == "1-bit") RotateBitmap1Bit(bitmap.get(), false, nullptr, 10);
    EXPECT_EQ(bitmap->Width(), c.width) << c.engine;
    EXPECT_EQ(bitmap->Height(), c.height) << c.engine;
  }
}

TEST(Rotation, QuarterTurnsMovePixelsExactly) {
  auto source = MakeRGB24(100, 50, Pattern);
  auto viaShear = Copy(source.get());
  // In a counter-clockwise quarter turn, destination (x, y) takes source (99 - y, x); destination
  // (0, 0), for example, gets the source's top-right pixel (99, 0).
  ShearRotateBitmap(viaShear.get(), true, nullptr, Grey(0), 90);
  ASSERT_EQ(viaShear->Width(), 50);
  ASSERT_EQ(viaShear->Height(), 100);
  for (int32_t y : {0, 37, 99})
    for (int32_t x : {0, 21, 49}) EXPECT_TRUE(SameColour(viaShear->GetPixel24(x, y), Pattern(99 - y, x)));

  // The 1x1 target is resized to the turned picture, so its starting size does not matter, and the
  // nearest result must match the shear one pixel for pixel.
  auto viaNearest = MakeBitmap(1, 1, ie24RGB);
  RotateBitmapInto(source.get(), viaNearest.get(), 0, nullptr, 90);
  EXPECT_TRUE(SamePixels(viaShear.get(), viaNearest.get()));

  auto minus90 = MakeBitmap(1, 1, ie24RGB), plus270 = MakeBitmap(1, 1, ie24RGB);
  RotateBitmapInto(source.get(), minus90.get(), 0, nullptr, -90);
  RotateBitmapInto(source.get(), plus270.get(), 0, nullptr, 270);
  // -90 and 270 are the same turn and must give the same pixels.
  EXPECT_TRUE(SamePixels(minus90.get(), plus270.get()));
  // Clockwise: the top-left pixel goes to the top-right corner.
  EXPECT_TRUE(SameColour(minus90->GetPixel24(49, 0), Pattern(0, 0)));

  auto turned = MakeBitmap(1, 1, ie24RGB);
  // The dedicated clockwise quarter turn must match the general route at -90.
  QuarterTurnCW24(source.get(), turned.get());
  EXPECT_TRUE(SamePixels(turned.get(), minus90.get()));
}

// A 13-wide row spans two bytes, so quarter and half turns of 1-bit pictures are checked across a
// byte boundary.
TEST(Rotation, OneBitQuarterAndHalfTurns) {
  auto pattern = [](int32_t x, int32_t y) { return (x * 3 + y * 5) % 7 < 3; };
  auto bits = MakeBits(13, 6, [](int32_t x, int32_t y) { return (x * 3 + y * 5) % 7 < 3; });
  auto quarter = Copy(bits.get());
  RotateBitmap1Bit(quarter.get(), false, nullptr, 90);
  ASSERT_EQ(quarter->Width(), 6);
  ASSERT_EQ(quarter->Height(), 13);
  auto half = Copy(bits.get());
  RotateBitmap1Bit(half.get(), true, nullptr, -180);
  ASSERT_EQ(half->Width(), 13);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      // A quarter turn sends (x, y) to (y, 12 - x) in the 6x13 result, and a half turn sends it to
      // (12 - x, 5 - y), so -180 must act as 180.
      EXPECT_EQ(BitAt(quarter.get(), y, 12 - x), pattern(x, y)) << x << "," << y;
      EXPECT_EQ(BitAt(half.get(), 12 - x, 5 - y), pattern(x, y)) << x << "," << y;
    }
}

TEST(Rotation, FullTurnsLeaveImagesUnchanged) {
  auto source = MakeRGB24(31, 20, Pattern);
  // Whole turns of either sign must give back the exact source through both the shear and the
  // nearest engines.
  for (double angle : {360.0, 720.0, -360.0}) {
    auto shear = Copy(source.get());
    ShearRotateBitmap(shear.get(), true, nullptr, Grey(9), angle);
    EXPECT_TRUE(SamePixels(shear.get(), source.get())) << angle;
    auto nearest = Copy(source.get());
    RotateBitmapInPlace(nearest.get(), 0, nullptr, angle);
    EXPECT_TRUE(SamePixels(nearest.get(), source.get())) << angle;
  }
  // A 1-bit image of even width, through the 1-bit engine: no column doubled or lost.
  for (int32_t width : {10, 11}) {
    auto bits = MakeBits(width, 6, [](int32_t x, int32_t y) { return (x * 7 + y) % 5 < 2; });
    auto turned = Copy(bits.get());
    // The white background must not appear anywhere, because the result has to equal the source
    // bit for bit.
    ShearRotateBitmap(turned.get(), true, nullptr, Grey(255), 360);
    EXPECT_TRUE(SamePixels(turned.get(), bits.get())) << width;
  }
}

TEST(Rotation, AntialiasedShearKeepsUniformAreas) {
  // The levels include both extremes and a neighbouring pair; with the background at the same
  // level, every output pixel, corners included, must equal that level, so blending equal values
  // must not drift by rounding.
  for (uint8_t level : {uint8_t(101), uint8_t(100), uint8_t(255), uint8_t(0)}) {
    auto bitmap = MakeRGB24(40, 30, [&](int32_t, int32_t) { return Grey(level); });
    ShearRotateBitmap(bitmap.get(), true, nullptr, Grey(level), 30);
    // ASSERT leaves the test at the first wrong pixel instead of reporting every pixel of a bad
    // level.
    for (int32_t y = 0; y < bitmap->Height(); ++y)
      for (int32_t x = 0; x < bitmap->Width(); ++x)
        ASSERT_TRUE(SameColour(bitmap->GetPixel24(x, y), Grey(level))) << int(level) << " at " << x << "," << y;
  }
}

TEST(Rotation, PositiveAnglesTurnCounterClockwise) {
  // A bright marker right of the centre ends up above the centre, wherever the engine.
  auto make = [] {
    // The 7x5 marker is centred near (53, 30), about 23 pixels right of the centre pixel (30, 30).
    return MakeRGB24(61, 61, [](int32_t x, int32_t y) { return Grey(x >= 50 && x <= 56 && y >= 28 && y <= 32 ? 255 : 0); });
  };
  auto markerY = [](TIEBitmap* b) {
    int64_t sum = 0, count = 0;
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x)
        if (b->GetPixel24(x, y).g > 128) sum += y, ++count;
    // Returns the mean row of the bright pixels minus the centre row, so a negative value means
    // above the centre; a result with no bright pixels gives 0, which fails the check.
    return count ? double(sum) / count - (b->Height() - 1) / 2.0 : 0.0;
  };
  auto shear = make(), bilinear = make(), nearest = make();
  ShearRotateBitmap(shear.get(), false, nullptr, Grey(0), 40);
  RotateInterpolated24(bilinear.get(), 0, rqBilinear, nullptr, 40);
  RotateBitmapInPlace(nearest.get(), 0, nullptr, 40);
  // At 40 degrees counter-clockwise the marker rises by about 23·sin 40° ≈ 14.8 rows, which clears
  // the -10 bound; a clockwise turn would put it near +14.8.
  for (TIEBitmap* b : {shear.get(), bilinear.get(), nearest.get()}) EXPECT_LT(markerY(b), -10);
}

TEST(Rotation, BicubicUndershootStaysDark) {
  // Turned by a hair, every pixel samples half way between two source columns, where the
  // cubic weights are -1/8, 5/8, 5/8, -1/8. The last dark pixel before a 0 | 255 edge sums
  // -255/8: an undershoot, which stays black instead of showing as a light speck of 31.
  auto bitmap = MakeRGB24(60, 60, [](int32_t x, int32_t) { return Grey(x < 30 ? 0 : 255); });
  RotateInterpolated24(bitmap.get(), 0, rqBicubic, nullptr, 0.001);
  for (int32_t y : {20, 30, 40}) {
    // Pixel 28 samples columns 27 to 30, that is 0, 0, 0 and 255, giving -255/8, which must clamp
    // to 0; pixel 29 samples 0, 0, 255 and 255, giving (5/8 - 1/8)·255 ≈ 127.5.
    EXPECT_EQ(bitmap->GetPixel24(27, y).g, 0) << y;
    EXPECT_EQ(bitmap->GetPixel24(28, y).g, 0) << y;
    EXPECT_NEAR(bitmap->GetPixel24(29, y).g, 127, 1) << y;
    // Pixel 31 samples only 255s; the bound of 254 leaves room for rounding.
    EXPECT_GE(bitmap->GetPixel24(31, y).g, 254) << y;
  }
}

TEST(Rotation, OneBitCornersTakeTheBackgroundBit) {
  struct Case {
    TRGB background;
    bool corner;
  };
  // With white, the corners outside the turned picture come out as set bits; with magenta or black
  // they come out clear. The centre comes from the all-clear source whatever the background.
  const Case cases[] = {{Grey(255), true}, {MakeRGB(255, 0, 255), false}, {Grey(0), false}};
  for (const Case& c : cases) {
    auto bits = MakeBits(40, 30, [](int32_t, int32_t) { return false; });
    ShearRotateBitmap(bits.get(), true, nullptr, c.background, 30);
    EXPECT_EQ(BitAt(bits.get(), 0, 0), c.corner);
    EXPECT_EQ(BitAt(bits.get(), bits->Width() - 1, bits->Height() - 1), c.corner);
    EXPECT_FALSE(BitAt(bits.get(), bits->Width() / 2, bits->Height() / 2));
  }
}

TEST(Rotation, EightBitImagesOnEveryRoute) {
  // The levels x·10 + y reach at most 199, so none wrap and each of the 200 pixels is distinct.
  auto grey = MakeBitmap(20, 10, ie8g);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) grey->SetPixel8(x, y, uint8_t(x * 10 + y));
  // ShearRotateBitmap turns other formats exactly by nearest pixel.
  auto quarter = Copy(grey.get());
  // -90 turns clockwise, so source (0, 0) lands at the top-right (9, 0) of the 10-wide result, and
  // the format stays 8-bit grey.
  ShearRotateBitmap(quarter.get(), true, nullptr, Grey(0), -90);
  ASSERT_EQ(quarter->PixelFormat(), ie8g);
  ASSERT_EQ(quarter->Width(), 10);
  EXPECT_EQ(quarter->GetPixel8(9, 0), grey->GetPixel8(0, 0));

  auto sheared = Copy(grey.get());
  ShearRotateGray8(sheared.get(), true, 0, nullptr, 10);
  // Each 8-bit engine must produce the size its geometry helper gives: w3 for the shear, the cut
  // size for nearest.
  EXPECT_EQ(sheared->Width(), ShearGeometry(20, 10, 10).w3);
  auto nearest = Copy(grey.get());
  RotateGray8Nearest(nearest.get(), 7, 30);
  EXPECT_EQ(nearest->Width(), CutRotatedSize(20, 10, 30).width);
  // Corner (0, 0) lies outside the turned picture and takes the background 7.
  EXPECT_EQ(nearest->GetPixel8(0, 0), 7);
  auto smooth = Copy(grey.get());
  RotateInterpolated8(smooth.get(), 0, rqBicubic, 30);
  EXPECT_EQ(smooth->PixelFormat(), ie8g);

  // The 8-bit engines leave 24-bit images alone, and the 1-bit engine 8-bit ones.
  auto colour = MakeRGB24(5, 4, Pattern);
  auto before = Copy(colour.get());
  ShearRotateGray8(colour.get(), true, 0, nullptr, 30);
  RotateGray8Nearest(colour.get(), 0, 30);
  RotateInterpolated8(colour.get(), 0, rqBilinear, 30);
  RotateBitmap1Bit(grey.get(), true, nullptr, 30);
  // Each call on the wrong format must leave its picture as it was, and the 1-bit engine's grey
  // input keeps its width of 20.
  EXPECT_TRUE(SamePixels(colour.get(), before.get()));
  EXPECT_EQ(grey->Width(), 20);
}

TEST(Rotation, GeneralPathJustPastAQuarter) {
  auto source = MakeRGB24(30, 10, Pattern);
  auto dest = MakeBitmap(1, 1, ie24RGB);
  // For 30x10 at 90.5, 30·|cos 90.5°| + 10·sin 90.5° ≈ 10.3 and 30·sin 90.5° + 10·|cos 90.5°| ≈
  // 30.1, so the general path gives 10x30, as a quarter turn would.
  RotateBitmapInto(source.get(), dest.get(), 0, nullptr, 90.5);
  EXPECT_EQ(dest->Width(), NearestRotatedSize(30, 10, 90.5).width);
  EXPECT_EQ(dest->Height(), NearestRotatedSize(30, 10, 90.5).height);
  EXPECT_EQ(dest->Width(), 10);
  EXPECT_EQ(dest->Height(), 30);
}

TEST(Rotation, AngleReductionKeepsTheSign) {
  // Whole turns are removed and the sign is kept; the tiny remainders 0.0004 and 0.0009 must be
  // gone within EXPECT_DOUBLE_EQ's few-ULP tolerance, while -0.5 stays.
  EXPECT_DOUBLE_EQ(ReduceShearAngle(370.0004), 10);
  EXPECT_DOUBLE_EQ(ReduceShearAngle(-370.5), -10.5);
  EXPECT_DOUBLE_EQ(ReduceShearAngle(45.0009), 45);
}

TEST(Rotation, BitAccess) {
  uint8_t row[2] = {0, 0};
  SetBitAt(row, 0, true);
  SetBitAt(row, 9, true);
  // Bits run most significant first: bit 0 is 0x80 of byte 0, and bit 9, the second bit of byte 1,
  // is 0x40.
  EXPECT_EQ(row[0], 0x80);
  EXPECT_EQ(row[1], 0x40);
  EXPECT_TRUE(GetBitAt(row, 9));
  // Bit 8, the neighbour of the set bit 9, must stay clear.
  EXPECT_FALSE(GetBitAt(row, 8));
  // Clearing bit 0 must leave byte 0 at 0.
  SetBitAt(row, 0, false);
  EXPECT_EQ(row[0], 0);
}

// A bitmap whose alpha channel equals its pixels: grey levels for 24 and 8 bits, 255 or 0 for
// set and clear bits. Turned with a black background (bit 0), pixels and alpha must still agree
// everywhere, since the alpha goes through the same mapping with 0 outside.
std::unique_ptr<TIEBitmap> WithMatchingAlpha(TIEPixelFormat format, int32_t width, int32_t height) {
  auto bitmap = MakeBitmap(width, height, format);
  // 1-bit rows are cleared first, as in MakeBits, before each bit is set or cleared.
  if (format == ie1g) bitmap->Fill(0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // The levels run from 3 to 253, so no pixel inside the picture is 0 like the black
      // background outside it.
      const uint8_t level = uint8_t((x * 7 + y * 13) % 251 + 3);
      const bool bit = (x * 3 + y * 5) % 7 < 3;
      if (format == ie24RGB) bitmap->SetPixel24(x, y, Grey(level));
      if (format == ie8g) bitmap->SetPixel8(x, y, level);
      if (format == ie1g) SetBit(bitmap.get(), x, y, bit);
      // Set bits get alpha 255 and clear bits get 0, matching what AlphaFollowsPixels reads back
      // for 1-bit pixels.
      bitmap->SetAlphaAt(x, y, format == ie1g ? (bit ? 255 : 0) : level);
    }
  return bitmap;
}

// Whether the alpha channel has the bitmap's size and every alpha value equals its pixel.
::testing::AssertionResult AlphaFollowsPixels(TIEBitmap* bitmap) {
  if (!bitmap->HasAlphaChannel()) return ::testing::AssertionFailure() << "no alpha channel";
  TIEBitmap* alpha = bitmap->GetAlphaChannel();
  // Sizes are compared first, so the loop below only reads alpha inside its own bounds.
  if (alpha->Width() != bitmap->Width() || alpha->Height() != bitmap->Height())
    return ::testing::AssertionFailure() << "image " << bitmap->Width() << " x " << bitmap->Height() << ", alpha "
                                         << alpha->Width() << " x " << alpha->Height();
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      int32_t pixel = 0;
      switch (bitmap->PixelFormat()) {
        // 24-bit pixels are grey, so the green channel stands for all three.
        case ie24RGB: pixel = bitmap->GetPixel24(x, y).g; break;
        case ie8g: pixel = bitmap->GetPixel8(x, y); break;
        // Any other format is read as 1-bit, the only remaining format WithMatchingAlpha makes.
        default: pixel = BitAt(bitmap, x, y) ? 255 : 0; break;
      }
      if (alpha->GetPixel8(x, y) != pixel)
        return ::testing::AssertionFailure() << "at " << x << "," << y << ": pixel " << pixel << ", alpha "
                                             << int(alpha->GetPixel8(x, y));
    }
  return ::testing::AssertionSuccess();
}

TEST(Rotation, AlphaTurnsWithThePixelsOnEveryRoute) {
  struct Route {
    const char* name;
    TIEPixelFormat format;
    std::function<void(TIEBitmap*, double)> turn;
  };
  // Every in-place route gets a fresh picture at each angle, and its alpha must then match its
  // pixels in size and value.
  const Route inPlace[] = {
      {"shear", ie24RGB, [](TIEBitmap* b, double a) { ShearRotateBitmap(b, true, nullptr, Grey(0), a); }},
      {"shear, aliased", ie24RGB, [](TIEBitmap* b, double a) { ShearRotateBitmap(b, false, nullptr, Grey(0), a); }},
      {"shear of bits", ie1g, [](TIEBitmap* b, double a) { ShearRotateBitmap(b, true, nullptr, Grey(0), a); }},
      {"shear of grey", ie8g, [](TIEBitmap* b, double a) { ShearRotateBitmap(b, true, nullptr, Grey(0), a); }},
      {"8-bit shear", ie8g, [](TIEBitmap* b, double a) { ShearRotateGray8(b, true, 0, nullptr, a); }},
      {"bilinear", ie24RGB, [](TIEBitmap* b, double a) { RotateInterpolated24(b, 0, rqBilinear, nullptr, a); }},
      {"bicubic", ie24RGB, [](TIEBitmap* b, double a) { RotateInterpolated24(b, 0, rqBicubic, nullptr, a); }},
      {"8-bit bicubic", ie8g, [](TIEBitmap* b, double a) { RotateInterpolated8(b, 0, rqBicubic, a); }},
      {"nearest", ie24RGB, [](TIEBitmap* b, double a) { RotateBitmapInPlace(b, 0, nullptr, a); }},
      {"nearest grey", ie8g, [](TIEBitmap* b, double a) { RotateBitmapInPlace(b, 0, nullptr, a); }},
      {"1-bit", ie1g, [](TIEBitmap* b, double a) { RotateBitmap1Bit(b, false, nullptr, a); }},
      {"8-bit nearest", ie8g, [](TIEBitmap* b, double a) { RotateGray8Nearest(b, 0, a); }},
  };
  for (const Route& route : inPlace)
    for (double angle : {30.0, -30.0, 90.0, -90.0, 180.0, 120.0, -200.5, 360.0}) {
      auto bitmap = WithMatchingAlpha(route.format, 100, 50);
      route.turn(bitmap.get(), angle);
      EXPECT_TRUE(AlphaFollowsPixels(bitmap.get())) << route.name << " by " << angle;
    }

  // Into a target: the target's alpha is the source's turned, and a target whose own alpha
  // survives its reallocation (same geometry) loses it when the source has none.
  const Route intoTarget[] = {
      {"nearest into", ie24RGB, nullptr}, {"turn", ie24RGB, nullptr},   {"turn of bits", ie1g, nullptr},
      {"CW24", ie24RGB, nullptr},         {"CCW24", ie24RGB, nullptr}, {"CW8", ie8g, nullptr},
      {"CCW8", ie8g, nullptr},
  };
  for (const Route& route : intoTarget)
    for (double angle : {30.0, 90.0, -90.0, 180.0, 0.0}) {
      const std::string name = route.name;
      // The quarter-turn functions take no angle, so they run once, at the 90 slot.
      if (name.rfind("C", 0) == 0 && angle != 90.0) continue;  // the quarter turns have their own direction
      // The TurnBitmap routes only run at 90, -90 and 180, the angles the mapping below covers.
      if (name.rfind("turn", 0) == 0 && (angle == 30.0 || angle == 0.0)) continue;
      auto source = WithMatchingAlpha(route.format, 100, 50);
      auto target = MakeBitmap(1, 1, route.format);
      auto run = [&](TIEBitmap* from, TIEBitmap* to) {
        if (name == "nearest into") RotateBitmapInto(from, to, 0, nullptr, angle);
        // 90 maps to a counter-clockwise quarter, -90 to a clockwise one, and anything else
        // reaching here (180) to a half turn.
        if (name.rfind("turn", 0) == 0)
          TurnBitmap(from, to, angle == 90 ? TQuarterTurn::CounterClockwise
                                           : angle == -90 ? TQuarterTurn::Clockwise : TQuarterTurn::Half);
        if (name == "CW24") QuarterTurnCW24(from, to);
        if (name == "CCW24") QuarterTurnCCW24(from, to);
        if (name == "CW8") QuarterTurnCW8(from, to);
        if (name == "CCW8") QuarterTurnCCW8(from, to);
      };
      run(source.get(), target.get());
      EXPECT_TRUE(AlphaFollowsPixels(target.get())) << name << " by " << angle;
      // Turning into a target must leave the source's 100-wide alpha in place.
      EXPECT_EQ(source->GetAlphaChannel()->Width(), 100) << name;  // the source keeps its own

      // With the source's alpha removed, a second run into the same target, whose geometry now
      // already fits and which still has the first run's alpha, must leave the target without
      // alpha.
      source->RemoveAlphaChannel(false, 0);
      ASSERT_TRUE(target->HasAlphaChannel());
      run(source.get(), target.get());
      EXPECT_FALSE(target->HasAlphaChannel()) << name << " by " << angle << ", source without alpha";
    }
}

TEST(Rotation, RoundedCornersAfterATurn) {
  // The alpha channel keeps the turned image's size, so the corners can be rounded after it.
  auto bitmap = WithMatchingAlpha(ie24RGB, 100, 50);
  ShearRotateBitmap(bitmap.get(), true, nullptr, Grey(0), 30);
  // The shear of 100x50 by 30 degrees gives 112x94, just above the exact bounding box of about
  // 111.6 x 93.3.
  ASSERT_EQ(bitmap->Width(), 112);
  ASSERT_EQ(bitmap->Height(), 94);
  // With a 20 by 20 rounding, the corners of alpha must become 0 while the centre still equals its
  // pixel.
  RoundCornersAlpha(bitmap.get(), 20, 20, nullptr);
  TIEBitmap* alpha = bitmap->GetAlphaChannel();
  ASSERT_EQ(alpha->Width(), 112);
  ASSERT_EQ(alpha->Height(), 94);
  EXPECT_EQ(alpha->GetPixel8(0, 0), 0);
  EXPECT_EQ(alpha->GetPixel8(111, 93), 0);
  EXPECT_EQ(alpha->GetPixel8(56, 47), bitmap->GetPixel24(56, 47).g);
}

// Every rotation and turn runs its rows in bands on the worker threads; an odd-sized picture
// with an alpha channel splits into uneven bands, and every thread count gives the same bytes.
TEST(Rotation, SameBytesAtOneTwoAndEightThreads) {
  auto picture = MakeRGB24(301, 203, Pattern);
  for (int32_t y = 0; y < 203; ++y)
    for (int32_t x = 0; x < 301; ++x) picture->GetAlphaChannel()->SetPixel8(x, y, uint8_t(x + 2 * y));
  auto grey = MakeBitmap(301, 203, ie8g);
  for (int32_t y = 0; y < 203; ++y)
    for (int32_t x = 0; x < 301; ++x) grey->SetPixel8(x, y, uint8_t(x * 7 + y));
  // The 1-bit picture uses (x·x + y) % 5, a pattern that changes irregularly along each row.
  auto bits = MakeBits(301, 203, [](int32_t x, int32_t y) { return (x * x + y) % 5 < 2; });
  struct TCase {
    const char* name;
    TIEBitmap* source;
    std::function<void(TIEBitmap*)> turn;  // in place on a copy of the source
  };
  const TCase cases[] = {
      {"bilinear", picture.get(), [](TIEBitmap* b) { RotateInterpolated24(b, 0x102030, rqBilinear, nullptr, 17.3); }},
      {"bicubic", picture.get(), [](TIEBitmap* b) { RotateInterpolated24(b, 0x102030, rqBicubic, nullptr, -41); }},
      {"bilinear grey", grey.get(), [](TIEBitmap* b) { RotateInterpolated8(b, 9, rqBilinear, 200.5); }},
      {"nearest", picture.get(), [](TIEBitmap* b) { RotateBitmapInPlace(b, 77, nullptr, 10); }},
      {"nearest grey", grey.get(), [](TIEBitmap* b) { RotateBitmapInPlace(b, 5, nullptr, -123.4); }},
      {"nearest one bit", bits.get(), [](TIEBitmap* b) { RotateBitmapInPlace(b, 1, nullptr, 33); }},
      {"cut grey", grey.get(), [](TIEBitmap* b) { RotateGray8Nearest(b, 3, 21.7); }},
      {"cut one bit", bits.get(), [](TIEBitmap* b) { RotateBitmap1Bit(b, true, nullptr, -15); }},
      {"shear antialiased", picture.get(), [](TIEBitmap* b) { ShearRotateBitmap(b, true, nullptr, MakeRGB(1, 2, 3), 10); }},
      {"shear plain", picture.get(), [](TIEBitmap* b) { ShearRotateBitmap(b, false, nullptr, MakeRGB(1, 2, 3), -130); }},
      {"shear grey", grey.get(), [](TIEBitmap* b) { ShearRotateGray8(b, true, 4, nullptr, 77); }},
      {"quarter clockwise", picture.get(), [](TIEBitmap* b) { RotateBitmapInPlace(b, 0, nullptr, -90); }},
      {"quarter counter-clockwise grey", grey.get(), [](TIEBitmap* b) { RotateBitmapInPlace(b, 0, nullptr, 90); }},
      {"half turn", picture.get(), [](TIEBitmap* b) { RotateBitmapInPlace(b, 0, nullptr, 180); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The factory copies the shared source afresh on every call, so each thread limit starts from
    // the same picture and the shared sources are never turned themselves.
    ExpectSameAtEveryThreadLimit([&] {
      auto turned = Copy(c.source);
      c.turn(turned.get());
      return turned;
    });
  }
}

}  // namespace
