/*
 * Tests the Gaussian blur from its kernel up: radius and weights, single-row convolutions,
 * whole-picture and rectangle blurs, and a byte-for-byte comparison with a plainly written formula
 * at several thread counts. The same tests cover the list of 3x3 filter presets, the 3x3
 * convolution over a rectangle, soft shadows under cut-out pictures and rounded-corner alpha. Two
 * kinds of state outlive a single call, and the tests put both back. The parallel row thread limit
 * returns to 0 after each sigma of the formula comparison. The preset list is freed and then
 * rebuilt with its nine built-in entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/base/number_helpers.h"
#include "imaging/model/routines/convolution3x3.h"
#include "imaging/model/routines/filter_presets.h"
#include "imaging/model/routines/gaussian_blur.h"
#include "imaging/model/routines/round_corners.h"
#include "imaging/model/routines/soft_shadow.h"
#include "tests/imaging/model/routines/routines_test_support.h"
#include "tests/imaging/model/routines/thread_limits.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/parallel_bands.h"

using namespace imaging;
using namespace routines_test;

namespace {

// Only captureless lambdas convert to this function pointer, which is all the callers pass.
std::unique_ptr<TIEBitmap> MakeGrey(int32_t width, int32_t height, uint8_t (*value)(int32_t, int32_t)) {
  auto bitmap = MakeBitmap(width, height, ie8g);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bitmap->SetPixel8(x, y, value(x, y));
  return bitmap;
}

TEST(GaussianBlur, KernelRadiusFollowsSigma) {
  struct Case {
    double sigma;
    int32_t radius;
  };
  // A very small sigma still yields radius 1, and a very large one stops at 100.
  for (const Case& c : {Case{1, 4}, Case{2, 9}, Case{0.5, 2}, Case{0.01, 1}, Case{1000, 100}})
    EXPECT_EQ(BuildGaussianKernel(c.sigma).radius, c.radius) << c.sigma;
  const TGaussianKernel kernel = BuildGaussianKernel(1);
  int32_t sum = 0;
  // Summing from -100 to 100 covers the largest radius seen above, and weights past the kernel's
  // radius count as 0, as Weight(5) with radius 4 shows; the weights total 65535 in 16-bit fixed
  // point.
  for (int32_t k = -100; k <= 100; ++k) sum += kernel.Weight(k);
  EXPECT_EQ(sum, 65535);
  EXPECT_EQ(kernel.Weight(3), kernel.Weight(-3));
  EXPECT_EQ(kernel.Weight(5), 0);
}

TEST(GaussianBlur, RowConvolutionRepeatsTheEnds) {
  const TGaussianKernel kernel = BuildGaussianKernel(1);
  const uint8_t line[] = {200, 0, 0, 0, 0, 0, 0, 90};
  uint8_t out[8];
  ConvolveRow8(line, out, 8, kernel);
  for (int32_t i = 0; i < 8; ++i) {
    int32_t sum = 32768;
    // The reference repeats the end pixels by clamping the index and rounds by adding half of
    // 65536 before the shift.
    for (int32_t k = -4; k <= 4; ++k) sum += kernel.Weight(k) * line[std::clamp(i + k, 0, 7)];
    EXPECT_EQ(out[i], sum >> 16) << i;
  }
  const uint8_t pixels[] = {10, 20, 30, 10, 20, 30};
  uint8_t colour[6];
  // Two pixels of (10, 20, 30): each channel is blurred apart, so byte 4, the second pixel's
  // middle channel, stays 20.
  ConvolveRow24(pixels, colour, 2, kernel);
  EXPECT_EQ(colour[0], 10);
  EXPECT_EQ(colour[4], 20);
}

TEST(GaussianBlur, UniformImagesStayTheSame) {
  // Levels 0 and 255 test the rounding at both ends: with weights summing 65535, 255 * 65535 +
  // 32768 = 16744193, which shifts down to 255, and 1 * 65535 + 32768 shifts down to 1.
  for (uint8_t level : {uint8_t(0), uint8_t(1), uint8_t(127), uint8_t(254), uint8_t(255)})
    for (double sigma : {0.5, 1.0, 3.7}) {
      auto grey = MakeBitmap(13, 9, ie8g);
      grey->Fill(level);
      GaussianBlurBitmap(grey.get(), nullptr, sigma);
      // Width and height are swapped against the grey picture; the check below covers the 9 x 9
      // area both share.
      auto colour = MakeRGB24(9, 13, [&](int32_t, int32_t) { return MakeRGB(level, uint8_t(255 - level), 7); });
      GaussianBlurBitmap(colour.get(), nullptr, sigma);
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x) {
          ASSERT_EQ(grey->GetPixel8(x, y), level);
          ASSERT_TRUE(SameColour(colour->GetPixel24(x, y), MakeRGB(level, uint8_t(255 - level), 7)));
        }
    }
}

TEST(GaussianBlur, SpreadsAPointEvenlyAndReportsRowsThenColumns) {
  auto grey = MakeGrey(21, 21, [](int32_t x, int32_t y) { return uint8_t(x == 10 && y == 10 ? 255 : 0); });
  std::vector<int32_t> reported;
  TProgressSink sink([&](vcl::TObject*, int32_t p) { reported.push_back(p); }, nullptr);
  GaussianBlurBitmap(grey.get(), &sink, 1.5);
  EXPECT_LT(grey->GetPixel8(10, 10), 255);
  EXPECT_GT(grey->GetPixel8(10, 10), grey->GetPixel8(11, 10));
  EXPECT_EQ(grey->GetPixel8(11, 10), grey->GetPixel8(10, 9));
  EXPECT_EQ(grey->GetPixel8(12, 11), grey->GetPixel8(8, 9));
  // One report per row and then per column of the 21 x 21 picture, 42 in all, each the truncated
  // share of 100 done so far: report 20 is 2000 / 42, so 47, the first is 0 and the last 97.
  ASSERT_EQ(reported.size(), 42u);
  EXPECT_EQ(reported[20], int32_t(20 * 100.0 / 42));
  EXPECT_EQ(reported[41], int32_t(41 * 100.0 / 42));
}

TEST(GaussianBlur, OtherFormatsAndRadiiDoNothing) {
  auto bits = MakeBitmap(8, 8, ie1g);
  bits->Fill(0);
  SetBit(bits.get(), 3, 3, true);
  GaussianBlurBitmap(bits.get(), nullptr, 2);
  EXPECT_TRUE(BitAt(bits.get(), 3, 3));
  auto grey = MakeGrey(5, 5, [](int32_t x, int32_t) { return uint8_t(x * 50); });
  // A zero, negative or NaN sigma leaves both the whole-picture and the rectangle blur without
  // effect; pixel (4, 2) keeps its 4 * 50.
  for (double radius : {0.0, -1.0, std::nan("")}) {
    GaussianBlurBitmap(grey.get(), nullptr, radius);
    GaussianBlurGray8Rect(grey.get(), 0, 0, 4, 4, radius);
    EXPECT_EQ(grey->GetPixel8(4, 2), 200);
  }
}

TEST(GaussianBlur, RectangleNeitherReadsNorWritesOutside) {
  // 255 outside, 0 inside: inside stays 0 because the outside is never read.
  auto grey = MakeGrey(20, 20, [](int32_t x, int32_t y) { return uint8_t(x >= 5 && x <= 12 && y >= 4 && y <= 9 ? 0 : 255); });
  // The rectangle's corners are inclusive: it spans x 5 to 12 and y 4 to 9, exactly the zero
  // block.
  GaussianBlurGray8Rect(grey.get(), 12, 9, 5, 4, 2);  // corners in any order
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x <= 12 && y >= 4 && y <= 9;
      ASSERT_EQ(grey->GetPixel8(x, y), inside ? 0 : 255) << x << "," << y;
    }
  // Corners outside the bitmap are clamped into it.
  GaussianBlurGray8Rect(grey.get(), -50, -50, 500, 500, 1);
  // Once the rectangle is the whole picture, the 255s around the block reach its corner pixel.
  EXPECT_GT(grey->GetPixel8(5, 4), 0);
}

// The blur's formula written out plainly over the rectangle [x0, x0 + w) x [y0, y0 + h) of
// packed rows of `channels`-byte pixels: every row, then every column, each value the rounded
// sum over the kernel with the rectangle's edge values repeated.
std::vector<uint8_t> BlurByTheFormula(std::vector<uint8_t> pixels, int32_t stride, int32_t channels, int32_t x0,
                                      int32_t y0, int32_t w, int32_t h, double sigma) {
  const TGaussianKernel kernel = BuildGaussianKernel(sigma);
  const int32_t r = kernel.radius;
  // Writes go through this reference into the local copy taken by value, so the caller's pixels
  // stay as they were.
  auto at = [&](int32_t x, int32_t y, int32_t c) -> uint8_t& { return pixels[size_t(y) * stride + x * channels + c]; };
  // One buffer long enough for either pass, rows of w or columns of h.
  std::vector<uint8_t> line(std::max(w, h));
  for (int32_t c = 0; c < channels; ++c) {
    for (int32_t y = y0; y < y0 + h; ++y) {
      for (int32_t i = 0; i < w; ++i) {
        int32_t sum = 32768;
        // Taps are clamped to the rectangle, not the picture, so its edge values repeat and
        // nothing outside it is read.
        for (int32_t k = -r; k <= r; ++k) sum += kernel.Weight(k) * at(x0 + std::clamp(i + k, 0, w - 1), y, c);
        line[i] = ClampByte(sum >> 16);
      }
      // A row is written back only after all of it is computed, so every tap reads unblurred
      // values; the columns then read the finished rows.
      for (int32_t i = 0; i < w; ++i) at(x0 + i, y, c) = line[i];
    }
    for (int32_t x = x0; x < x0 + w; ++x) {
      for (int32_t i = 0; i < h; ++i) {
        int32_t sum = 32768;
        for (int32_t k = -r; k <= r; ++k) sum += kernel.Weight(k) * at(x, y0 + std::clamp(i + k, 0, h - 1), c);
        line[i] = ClampByte(sum >> 16);
      }
      for (int32_t i = 0; i < h; ++i) at(x, y0 + i, c) = line[i];
    }
  }
  return pixels;
}

std::vector<uint8_t> PackedRows(TIEBitmap* bitmap, int32_t channels) {
  // Only width * channels bytes of each row are copied, leaving any padding out so comparisons do
  // not depend on the scanline stride.
  const int32_t stride = bitmap->Width() * channels;
  std::vector<uint8_t> pixels(size_t(stride) * bitmap->Height());
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    std::memcpy(pixels.data() + size_t(y) * stride, bitmap->GetScanline(y), stride);
  return pixels;
}

// The blur's sums run in blocks of bytes, through the vector units where the processor has
// them: narrow and odd widths (lines shorter than a block, a block and a byte), single rows and
// columns, short and long kernels (a centre weight beyond 16 bits among them) and every thread
// count give exactly the formula's bytes, with the edges and the saturating top of noisy
// pictures that hold 0 and 255.
TEST(GaussianBlur, GivesTheFormulasBytes) {
  struct Size {
    int32_t width, height;
  };
  const Size sizes[] = {{1, 1}, {1, 40}, {40, 1}, {10, 7}, {11, 9}, {33, 20}, {70, 45}};
  for (TIEPixelFormat format : {ie8g, ie24RGB})
    for (const Size& size : sizes) {
      const int32_t channels = format == ie8g ? 1 : 3;
      auto source = MakeBitmap(size.width, size.height, format);
      // A seed per size, so every picture gets its own noise from the linear congruential steps
      // below.
      uint32_t state = uint32_t(size.width * 7919 + size.height);
      for (int32_t y = 0; y < size.height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(source->GetScanline(y));
        for (int32_t x = 0; x < size.width * channels; ++x) {
          state = state * 1664525u + 1013904223u;
          // Diagonal bands five pixels wide and three tall of 255, 0 and noise, so saturated
          // values, zeros and random bytes all meet the kernel; x 0 to 4 on rows 0 to 2 is the 255
          // band.
          const int32_t patch = (x / 5 + y / 3) % 3;
          row[x] = patch == 0 ? 255 : patch == 1 ? 0 : uint8_t(state >> 24);
        }
      }
      const std::vector<uint8_t> pixels = PackedRows(source.get(), channels);
      for (double sigma : {0.01, 0.3, 0.5, 1.0, 2.0, 5.3, 40.0}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " " << channels << " sigma " << sigma);
        const std::vector<uint8_t> expected =
            BlurByTheFormula(pixels, size.width * channels, channels, 0, 0, size.width, size.height, sigma);
        // A rectangle clear of the picture's edges on every side that has room.
        const int32_t rx = size.width > 4 ? 2 : 0, ry = size.height > 4 ? 1 : 0;
        const int32_t rw = size.width - rx - (size.width > 4 ? 1 : 0), rh = size.height - ry - (size.height > 4 ? 2 : 0);
        const std::vector<uint8_t> expectedRect =
            BlurByTheFormula(pixels, size.width * channels, channels, rx, ry, rw, rh, sigma);
        for (int32_t threads : {1, 2, 8}) {
          SCOPED_TRACE(threads);
          // The limit is global, so it must be set before each blur and cleared after the loop.
          vcl::SetParallelRowThreadLimit(threads);
          TIEBitmap blurred;
          blurred.Assign(source.get());
          GaussianBlurBitmap(&blurred, nullptr, sigma);
          EXPECT_EQ(PackedRows(&blurred, channels), expected);
          if (format == ie8g) {
            blurred.Assign(source.get());
            // GaussianBlurGray8Rect takes inclusive far corners, hence the -1; only the grey
            // format has a rectangle version here.
            GaussianBlurGray8Rect(&blurred, rx, ry, rx + rw - 1, ry + rh - 1, sigma);
            EXPECT_EQ(PackedRows(&blurred, channels), expectedRect);
          }
        }
        // Cleared after each sigma so no limit set here carries into later tests.
        vcl::SetParallelRowThreadLimit(0);
      }
    }
}

TEST(FilterPresets, BuiltInListAndAdditions) {
  InitFilterPresets();
  // The list is global: Init must run first, and the test ends with it rebuilt at nine entries for
  // whatever runs next.
  ASSERT_EQ(FilterPresetCount(), 9);
  const char* names[] = {"None",        "Blur",        "Edges",      "Emboss",    "High Pass 1",
                         "High Pass 2", "High Pass 3", "Low Pass 1", "Low Pass 2"};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(FilterPresetName(i), names[i]);
  EXPECT_EQ(FilterPreset(1).divisor, 9);
  EXPECT_EQ(FilterPreset(2).weights[4], -8);
  EXPECT_EQ(FilterPreset(8).weights[4], 4);
  EXPECT_EQ(FilterPreset(8).divisor, 16);
  // An added preset takes the next free index, 9, after the built-in ones.
  EXPECT_EQ(AddFilterPreset(Convolution3x3{{0, 0, 0, 0, 2, 0, 0, 0, 0}, 1}, "Double"), 9);
  EXPECT_EQ(FilterPresetName(9), "Double");
  // Index 10 lies past the ten entries now present.
  EXPECT_THROW(FilterPreset(10), vcl::EListError);
  FreeFilterPresets();
  // Free drops the added preset too, so rebuilding brings back only the nine built-ins.
  EXPECT_EQ(FilterPresetCount(), 0);
  InitFilterPresets();
  EXPECT_EQ(FilterPresetCount(), 9);
}

TEST(Convolution3x3, BoxKeepsConstantImagesAndTouchesOnlyTheRectangle) {
  auto grey = MakeBitmap(6, 5, ie8g);
  grey->Fill(77);
  // The box kernel sums nine 77s and divides by 9, giving 77 again; the oversized rectangle is
  // clamped to the picture.
  Convolve3x3Gray8Rect(grey.get(), BlurFilterPreset(), -3, -3, 100, 100);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(grey->GetPixel8(x, y), 77);

  auto spot = MakeGrey(6, 6, [](int32_t x, int32_t y) { return uint8_t(x == 2 && y == 2 ? 90 : 0); });
  Convolve3x3Gray8Rect(spot.get(), BlurFilterPreset(), 1, 1, 3, 3);  // ends exclusive
  // Right and bottom ends are exclusive, so only (1, 1) to (2, 2) change; each of them has the
  // spot among its nine neighbours, 90 / 9 = 10, while (3, 3) has it too but lies outside.
  EXPECT_EQ(spot->GetPixel8(1, 1), 10);
  EXPECT_EQ(spot->GetPixel8(2, 2), 10);
  EXPECT_EQ(spot->GetPixel8(3, 3), 0);  // outside the rectangle
  // Edges takes the magnitude of the sum.
  auto edge = MakeGrey(3, 3, [](int32_t x, int32_t y) { return uint8_t(x == 1 && y == 1 ? 10 : 0); });
  // With divisor 1 the centre weight -8 times 10 gives -80, stored as 80; the exclusive ends leave
  // only (1, 1).
  Convolve3x3Gray8Rect(edge.get(), Convolution3x3{{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1}, 1, 1, 2, 2);
  EXPECT_EQ(edge->GetPixel8(1, 1), 80);
}

// A 24-bit image with an opaque square in the middle and transparent surroundings.
std::unique_ptr<TIEBitmap> MakeCutOut(int32_t width, int32_t height) {
  // Opaque from a quarter to three quarters of each side: 40 x 40 gives x and y 10 to 29, and 100
  // x 80 gives x 25 to 74 and y 20 to 59.
  auto bitmap = MakeRGB24(width, height, [](int32_t, int32_t) { return MakeRGB(200, 100, 50); });
  TIEBitmap* alpha = bitmap->GetAlphaChannel();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      alpha->SetPixel8(x, y, x >= width / 4 && x < 3 * width / 4 && y >= height / 4 && y < 3 * height / 4 ? 255 : 0);
  return bitmap;
}

TEST(SoftShadow, EnlargingGrowsByTheMargin) {
  auto bitmap = MakeCutOut(100, 80);
  ApplySoftShadow(bitmap.get(), 3, 4, 2, 100, true, Grey(0), nullptr);
  EXPECT_EQ(bitmap->Width(), 118);  // m = 2 * 4 + 10
  // The margin is added to each dimension, and the alpha channel grows with the picture.
  EXPECT_EQ(bitmap->Height(), 98);
  EXPECT_EQ(bitmap->AlphaChannel()->Width(), 118);
  // All-zero arguments still give a margin of 1.
  EXPECT_EQ(SoftShadowMargin(0, 0, 0), 1);
  EXPECT_EQ(SoftShadowMargin(-7, 2, 2), 24);
}

TEST(SoftShadow, IntensityDividesTheShadowUnderTransparentPixels) {
  const TRGB shadow = MakeRGB(10, 20, 30);
  int32_t full = -1;
  struct Case {
    int32_t intensity;
    double divisor;
  };
  // Intensity is clamped to 0 to 100 (250 acts as 100, -5 as 0), and the divisor falls from 3 at 0
  // to 1 at 100: a full alpha of 90 would give 30 at 0 and 45 at 50.
  for (const Case& c : {Case{100, 1}, Case{0, 3}, Case{50, 2}, Case{250, 1}, Case{-5, 3}}) {
    auto bitmap = MakeCutOut(40, 40);
    ApplySoftShadow(bitmap.get(), 2, 2, 2, c.intensity, false, shadow, nullptr);
    // Just right of the square's bottom-right edge, where the old alpha was 0.
    const int32_t q = bitmap->AlphaChannel()->GetPixel8(31, 31);
    // The intensity-100 case comes first because it sets the value every later case is divided
    // from; the ASSERT stops the run if it never did.
    if (c.intensity == 100) full = q;
    ASSERT_GT(full, 0);
    EXPECT_EQ(q, int32_t(std::trunc(full / c.divisor))) << c.intensity;
    EXPECT_TRUE(SameColour(bitmap->GetPixel24(31, 31), shadow));
    // Opaque pixels keep their colour and alpha whatever lies under them.
    EXPECT_EQ(bitmap->AlphaChannel()->GetPixel8(20, 20), 255);
    EXPECT_TRUE(SameColour(bitmap->GetPixel24(20, 20), MakeRGB(200, 100, 50)));
    // Far from the square nothing changes.
    EXPECT_EQ(bitmap->AlphaChannel()->GetPixel8(0, 0), 0);
    // Alpha must stay partial: shadow pixels are not all made opaque.
    EXPECT_FALSE(bitmap->AlphaChannel()->Full());
  }
}

TEST(SoftShadow, PartlyTransparentPixelsMixWithTheShadow) {
  auto bitmap = MakeCutOut(40, 40);
  // (30, 30) lies just outside the opaque square, so it held alpha 0 before being set to 128.
  bitmap->AlphaChannel()->SetPixel8(30, 30, 128);
  ApplySoftShadow(bitmap.get(), 0, 0, 3, 100, false, Grey(0), nullptr);
  EXPECT_GT(bitmap->AlphaChannel()->GetPixel8(30, 30), 128);
  // Mixing with the black shadow pulls the red below 200 and lifts the alpha above 128.
  EXPECT_LT(bitmap->GetPixel24(30, 30).r, 200);
}

TEST(SoftShadow, RectangleVersionWithTheBoxBlur) {
  auto bitmap = MakeRGB24(60, 60, [](int32_t, int32_t) { return Grey(255); });
  TIEBitmap* alpha = bitmap->GetAlphaChannel();
  alpha->Fill(0);
  for (int32_t y = 20; y < 30; ++y)
    for (int32_t x = 20; x < 30; ++x) alpha->SetPixel8(x, y, 255);
  // The horizontal offset of 3 moves the shadow right, so it shows at x 31 past the object's edge
  // at 29 while x 18 on its left stays clear.
  EXPECT_EQ(ApplySoftShadowRect(bitmap.get(), 3, -1, 0, 100, Grey(0), 20, 20, 29, 29), 16);
  // The shadow reaches past the right edge of the object, moved by the offset.
  EXPECT_GT(alpha->GetPixel8(31, 25), 0);
  EXPECT_TRUE(SameColour(bitmap->GetPixel24(31, 25), Grey(0)));
  EXPECT_EQ(alpha->GetPixel8(18, 25), 0);
  // Pixels beyond the combining rectangle are untouched.
  EXPECT_EQ(alpha->GetPixel8(59, 59), 0);
  EXPECT_TRUE(SameColour(bitmap->GetPixel24(59, 59), Grey(255)));
}

TEST(RoundCorners, CornersBecomeTransparent) {
  auto bitmap = MakeRGB24(100, 100, [](int32_t, int32_t) { return Grey(9); });
  RoundCornersAlpha(bitmap.get(), 10, 10, nullptr);
  TIEBitmap* alpha = bitmap->AlphaChannel();
  for (auto [x, y] : {std::pair{0, 0}, std::pair{99, 0}, std::pair{0, 99}, std::pair{99, 99}})
    EXPECT_EQ(alpha->GetPixel8(x, y), 0) << x << "," << y;
  for (auto [x, y] : {std::pair{10, 10}, std::pair{89, 89}, std::pair{50, 0}, std::pair{0, 50}, std::pair{50, 50}})
    EXPECT_EQ(alpha->GetPixel8(x, y), 255) << x << "," << y;
  EXPECT_FALSE(alpha->Full());

  // A zero or negative radius on either axis returns before any alpha channel is created.
  for (auto [rx, ry] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, 10}}) {
    auto untouched = MakeRGB24(20, 20, [](int32_t, int32_t) { return Grey(9); });
    RoundCornersAlpha(untouched.get(), rx, ry, nullptr);
    EXPECT_FALSE(untouched->HasAlphaChannel());
  }
  // Radii beyond the bitmap are taken as its size.
  auto tiny = MakeRGB24(6, 4, [](int32_t, int32_t) { return Grey(9); });
  // Huge radii are clamped to the picture's size, and the corner pixel still becomes transparent.
  RoundCornersAlpha(tiny.get(), 1000000000, 1000000000, nullptr);
  EXPECT_EQ(tiny->AlphaChannel()->GetPixel8(0, 0), 0);
}

// The blur runs its rows, then strips of its columns, in bands on the worker threads: every
// thread count gives the same bytes, for both formats and a rectangle, on an odd-sized picture.
TEST(GaussianBlur, SameBytesAtOneTwoAndEightThreads) {
  // An odd width of 257 keeps rows from splitting evenly between threads and byte blocks.
  auto colour = MakeRGB24(257, 131, [](int32_t x, int32_t y) { return MakeRGB(uint8_t(x * 5 + y), uint8_t(x ^ y), uint8_t(y * 9)); });
  auto grey = MakeGrey(257, 131, [](int32_t x, int32_t y) { return uint8_t((x * x + y * 3) & 255); });
  for (TIEBitmap* source : {colour.get(), grey.get()})
    for (double sigma : {0.5, 2.0, 5.3}) {
      SCOPED_TRACE(sigma);
      ExpectSameAtEveryThreadLimit([&] {
        // Each run blurs a fresh copy of the same source, so every thread limit starts from
        // identical pixels.
        auto blurred = std::make_unique<TIEBitmap>();
        blurred->Assign(source);
        GaussianBlurBitmap(blurred.get(), nullptr, sigma);
        return blurred;
      });
    }
  ExpectSameAtEveryThreadLimit([&] {
    auto blurred = std::make_unique<TIEBitmap>();
    blurred->Assign(grey.get());
    GaussianBlurGray8Rect(blurred.get(), 13, 7, 240, 120, 1.7);
    return blurred;
  });
}

}  // namespace
