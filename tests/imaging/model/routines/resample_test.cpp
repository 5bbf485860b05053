/*
 * Tests ResampleBitmap and its grey and 1-bit relatives, mostly byte for byte against
 * ReferenceKernelResample. That reference is a plain two-pass rendering of the kernel-table
 * algorithm: rows into a dstW by srcH work buffer, then columns into the destination. Sources come
 * from MakePhoto or MakeHardContent, held in memory or copied by InFile into a file-backed bitmap.
 * Results must match across every kernel filter, many shapes, both storage locations and different
 * worker counts. Other tests cover 1 x 1 and empty sources, invalid arguments, replaced
 * destination formats, and progress values and their thread. TConfinedProcessors narrows the
 * process affinity to check the worker count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "imaging/base/number_helpers.h"
#include "imaging/model/routines/resample.h"
#include "imaging/model/routines/resample_filters.h"
#include "vcl/runtime/parallel_bands.h"
#include "tests/imaging/model/routines/routines_test_support.h"
#include "tests/imaging/model/routines/same_pixels.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using namespace routines_test;

namespace {

const TResampleFilter kResampleKernelFilters[] = {rfTriangle, rfHermite, rfBell,    rfBSpline,
                                          rfLanczos3, rfMitchell, rfNearest, rfLinear};

// A photo-like 24-bit image: gradients, hard edges and noise.
std::unique_ptr<TIEBitmap> MakePhoto(int32_t width, int32_t height, uint32_t seed = 1) {
  std::mt19937 random(seed);
  return MakeRGB24(width, height, [&](int32_t x, int32_t y) {
    const bool edge = ((x / 7) + (y / 5)) % 3 == 0;
    return MakeRGB(uint8_t(edge ? 250 : (x * 255) / std::max(width - 1, 1)), uint8_t(random() & 255),
                   uint8_t(edge ? 5 : (y * 255) / std::max(height - 1, 1)));
  });
}

// The memory threshold and location are set before Allocate, which then places the pixels in a
// file; callers check that Location() is ieFile. The pixels are then copied row by row, RowLen()
// bytes per row.
std::unique_ptr<TIEBitmap> InFile(TIEBitmap* source) {
  auto bitmap = std::make_unique<TIEBitmap>();
  bitmap->SetMemoryThreshold(0);
  bitmap->SetLocation(ieFile);
  bitmap->Allocate(source->Width(), source->Height(), source->PixelFormat());
  for (int32_t y = 0; y < source->Height(); ++y)
    std::memcpy(bitmap->GetScanline(y), source->GetScanline(y), source->RowLen());
  return bitmap;
}

// The kernel-table algorithm written out plainly: 8.8 weights, integer sums, truncating
// division, a zero weight sum counting as 256 across and as an unsigned shift down.
std::unique_ptr<TIEBitmap> ReferenceKernelResample(TIEBitmap* source, int32_t dstW, int32_t dstH,
                                                   TResampleFilter filter) {
  const int32_t srcW = source->Width(), srcH = source->Height();
  const TContributorTable columns(srcW, dstW, filter), rows(srcH, dstH, filter);
  // The horizontal pass keeps every source row but only the dstW destination columns, three bytes
  // per pixel.
  std::vector<uint8_t> work(size_t(dstW) * srcH * 3);
  for (int32_t y = 0; y < srcH; ++y)
    for (int32_t i = 0; i < dstW; ++i)
      for (int32_t c = 0; c < 3; ++c) {
        int64_t s = 0;
        for (int32_t k = 0; k < columns.Count(i); ++k)
          s += int64_t(columns.List(i)[k].weight) *
               static_cast<uint8_t*>(source->GetScanline(y))[columns.List(i)[k].index * 3 + c];
        // AsWeight256: a column whose weights sum to zero divides by 256 instead.
        const int32_t w = columns.WeightSum(i) == 0 ? 256 : columns.WeightSum(i);
        work[(size_t(y) * dstW + i) * 3 + c] = ClampByte(int32_t(s / w));
      }
  auto dest = MakeBitmap(dstW, dstH, ie24RGB);
  for (int32_t k = 0; k < dstH; ++k)
    for (int32_t x = 0; x < dstW * 3; ++x) {
      int64_t s = 0;
      for (int32_t j = 0; j < rows.Count(k); ++j)
        s += int64_t(rows.List(k)[j].weight) * work[size_t(rows.List(k)[j].index) * dstW * 3 + x];
      const int32_t w = rows.WeightSum(k);
      // UnsignedShift: with a zero sum, the low 32 bits shift right by 8 as unsigned, so a
      // negative s turns into a large value and clamps to 255.
      const int64_t value = w != 0 ? s / w : int64_t(uint32_t(int32_t(s)) >> 8);
      static_cast<uint8_t*>(dest->GetScanline(k))[x] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
    }
  return dest;
}

TEST(ResampleBitmap, TriangleTwoToThreeGivesTheMidpointDividedDown) {
  auto source = MakeRGB24(2, 1, [](int32_t x, int32_t) { return Grey(x == 0 ? 0 : 255); });
  auto dest = MakeBitmap(3, 1, ie24RGB);
  ResampleBitmap(source.get(), dest.get(), rfTriangle, nullptr);
  const uint8_t expected[] = {0, 127, 255};  // 32640 div 256 in the middle
  for (int32_t x = 0; x < 3; ++x) EXPECT_TRUE(SameColour(dest->GetPixel24(x, 0), Grey(expected[x]))) << x;
}

TEST(ResampleBitmap, MatchesThePlainAlgorithmOnEveryKernelAndShape) {
  auto source = MakePhoto(37, 23);
  // The shapes reduce, enlarge, change one axis only, go down to one column or one row, and
  // include exact 2x and 3x enlargements of 37 x 23.
  const int32_t shapes[][2] = {{11, 7}, {90, 61}, {37, 9}, {5, 50}, {1, 23}, {37, 1}, {74, 46}, {111, 69}};
  for (TResampleFilter filter : kResampleKernelFilters)
    for (auto [w, h] : shapes) {
      auto dest = MakeBitmap(w, h, ie24RGB);
      ResampleBitmap(source.get(), dest.get(), filter, nullptr);
      auto expected = ReferenceKernelResample(source.get(), w, h, filter);
      EXPECT_TRUE(SamePixels(dest.get(), expected.get())) << "filter " << filter << " to " << w << "x" << h;
    }
}

TEST(ResampleBitmap, OneByOneAndEmptySourcesLeaveTheDestinationAlone) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{0, 0}})
    for (int f = rfTriangle; f <= rfProjectWB; ++f) {
      auto source = MakeBitmap(w, h, ie24RGB);
      // A 0 x 0 source has no pixel to set.
      if (w > 0) source->SetPixel24(0, 0, Grey(9));
      auto dest = MakeRGB24(4, 3, [](int32_t, int32_t) { return MakeRGB(1, 2, 3); });
      ResampleBitmap(source.get(), dest.get(), TResampleFilter(f), nullptr);
      EXPECT_EQ(dest->PixelFormat(), ie24RGB) << f;
      // For every filter from rfTriangle to rfProjectWB, the destination keeps both its format and
      // its 1, 2, 3 fill.
      EXPECT_TRUE(SameColour(dest->GetPixel24(2, 1), MakeRGB(1, 2, 3))) << f;
    }
}

TEST(ResampleBitmap, UniformImagesStayUniformOnEveryPath) {
  const TRGB colour = MakeRGB(201, 77, 3);
  auto source = MakeRGB24(40, 30, [&](int32_t, int32_t) { return colour; });
  // Every filter from rfTriangle through rfBicubic, so the non-kernel paths are included too.
  for (int f = rfTriangle; f <= rfBicubic; ++f)
    for (auto [w, h] : {std::pair{13, 7}, std::pair{95, 71}, std::pair{40, 11}}) {
      auto dest = MakeBitmap(w, h, ie24RGB);
      ResampleBitmap(source.get(), dest.get(), TResampleFilter(f), nullptr);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          ASSERT_TRUE(SameColour(dest->GetPixel24(x, y), colour)) << "filter " << f << " at " << x << "," << y;
    }
}

TEST(ResampleBitmap, ExtremeReductionAveragesInsteadOfTurningBlack) {
  // 3000 -> 2 columns: every 8.8 weight would round to 0.
  auto uniform = MakeRGB24(3000, 2, [](int32_t, int32_t) { return Grey(180); });
  for (TResampleFilter filter : kResampleKernelFilters) {
    auto dest = MakeBitmap(2, 2, ie24RGB);
    ResampleBitmap(uniform.get(), dest.get(), filter, nullptr);
    EXPECT_TRUE(SameColour(dest->GetPixel24(1, 1), Grey(180))) << filter;
  }
  auto stripes = MakeRGB24(3000, 2, [](int32_t x, int32_t) { return Grey(x % 2 ? 200 : 100); });
  auto dest = MakeBitmap(2, 2, ie24RGB);
  ResampleBitmap(stripes.get(), dest.get(), rfNearest, nullptr);
  // Columns alternating 100 and 200 must average to 150, give or take 1.
  EXPECT_NEAR(dest->GetPixel24(0, 0).g, 150, 1);
}

TEST(ResampleBitmap, FileSourceUsesOneWorkerAndGivesTheSamePixels) {
  auto memory = MakePhoto(64, 48, 3);
  auto file = InFile(memory.get());
  ASSERT_EQ(file->Location(), ieFile);
  // A file-backed source gets exactly one worker. A memory source gets ParallelRowThreads(), or 1
  // if that is below 1.
  EXPECT_EQ(ResampleWorkerCount(file.get()), 1);
  EXPECT_EQ(ResampleWorkerCount(memory.get()), std::max(vcl::ParallelRowThreads(), 1));

  std::vector<int32_t> reported;
  std::vector<DWORD> threads;
  const TIEProgressEvent progress = [&](vcl::TObject*, int32_t percent) {
    reported.push_back(percent);
    threads.push_back(GetCurrentThreadId());
  };
  auto fromFile = MakeBitmap(50, 70, ie24RGB);
  TProgressSink sink(progress, nullptr);
  ResampleBitmap(file.get(), fromFile.get(), rfMitchell, &sink);
  auto fromMemory = MakeBitmap(50, 70, ie24RGB);
  ResampleBitmap(memory.get(), fromMemory.get(), rfMitchell, nullptr);
  EXPECT_TRUE(SamePixels(fromFile.get(), fromMemory.get()));

  // Progress rises during the horizontal pass too, and only ever on the calling thread.
  ASSERT_FALSE(reported.empty());
  // The factor counts the 48 source rows and the 70 destination rows. A first report no later than
  // the end of the source rows shows progress starts during the horizontal pass. The last report
  // is int32_t(100 * 118 / 118.5) = 99.
  const double factor = 100.0 / (48 + 70 + 0.5);
  EXPECT_LE(reported.front(), int32_t(48 * factor));
  EXPECT_EQ(reported.back(), int32_t(100.0 * (48 + 70) / (48 + 70 + 0.5)));
  for (size_t i = 1; i < reported.size(); ++i) EXPECT_GT(reported[i], reported[i - 1]);
  // GetCurrentThreadId here is the test's own thread, so every callback must have run on it.
  for (DWORD id : threads) EXPECT_EQ(id, GetCurrentThreadId());
}

TEST(ResampleBitmap, LastProgressDependsOnlyOnTheHeights) {
  auto source = MakePhoto(30, 20);
  for (auto [w, h] : {std::pair{7, 90}, std::pair{300, 5}, std::pair{30, 21}}) {
    int32_t last = -1;
    auto dest = MakeBitmap(w, h, ie24RGB);
    TProgressSink sink([&](vcl::TObject*, int32_t p) { last = p; }, nullptr);
    ResampleBitmap(source.get(), dest.get(), rfTriangle, &sink);
    // The width plays no part. For h = 5 the last report is int32_t(2500 / 25.5) = 98; for h = 90
    // it is int32_t(11000 / 110.5) = 99.
    EXPECT_EQ(last, int32_t(100.0 * (20 + h) / (20 + h + 0.5))) << w << "x" << h;
  }
}

TEST(ResampleBitmap, BilinearOnOneBitAndPaletteGoesThroughTriangleIn24Bits) {
  auto bits = MakeBitmap(12, 9, ie1g);
  auto indexed = MakeBitmap(12, 9, ie8p);
  // All 256 palette entries are set; the pixels use indexes up to 11 * 20 + 8 = 228.
  for (int32_t i = 0; i < 256; ++i) indexed->SetPaletteColor(i, MakeRGB(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      SetBit(bits.get(), x, y, (x * y) % 3 == 0);
      indexed->SetPixel8(x, y, uint8_t(x * 20 + y));
    }
  for (TIEBitmap* source : {bits.get(), indexed.get()}) {
    auto viaBilinear = MakeBitmap(20, 15, source->PixelFormat());
    ResampleBitmap(source, viaBilinear.get(), rfBilinear, nullptr);
    EXPECT_EQ(viaBilinear->PixelFormat(), ie24RGB);

    auto copy24 = MakeBitmap(12, 9, ie24RGB);
    copy24->CopyAndConvertFormat(source);
    auto viaTriangle = MakeBitmap(20, 15, ie24RGB);
    ResampleBitmap(copy24.get(), viaTriangle.get(), rfTriangle, nullptr);
    // rfBilinear on these formats must give exactly what converting to 24-bit with
    // CopyAndConvertFormat and then running rfTriangle gives.
    EXPECT_TRUE(SamePixels(viaBilinear.get(), viaTriangle.get())) << source->PixelFormat();
  }
}

TEST(ResampleBitmap, BilinearKeepsSixteenBitGrey) {
  auto source = MakeBitmap(10, 10, ie16g);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) source->SetPixel16(x, y, uint16_t(1000 * x + 7 * y));
  auto dest = MakeBitmap(5, 5, ie24RGB);
  ResampleBitmap(source.get(), dest.get(), rfBilinear, nullptr);
  // The 16-bit grey format is kept, replacing the 24-bit destination.
  ASSERT_EQ(dest->PixelFormat(), ie16g);
  // Reducing by 2 averages each 2 x 2 block: (1000(2x + 2x + 1) * 2 + 7 * (2y + 2y + 1) * 2) / 4.
  EXPECT_EQ(dest->GetPixel16(1, 2), uint16_t(std::nearbyint((1000.0 * 5 * 2 + 7.0 * 9 * 2) / 4)));
}

TEST(ResampleBitmap, FilterWithoutKernelRaises) {
  auto source = MakePhoto(4, 4);
  auto dest = MakeBitmap(8, 8, ie24RGB);
  // Each of these three calls must raise EInvalidArgument.
  EXPECT_THROW(ResampleBitmap(source.get(), dest.get(), rfNone, nullptr), vcl::EInvalidArgument);
  EXPECT_THROW(ResampleGray8(source.get(), dest.get(), TResampleFilter(99)), vcl::EInvalidArgument);
  EXPECT_THROW(ResampleBitmap(nullptr, dest.get(), rfTriangle, nullptr), vcl::EInvalidArgument);
}

TEST(ResampleBitmap, WrongDestinationFormatIsReplacedNotOverrun) {
  auto source = MakePhoto(9, 9);
  auto dest = MakeBitmap(30, 30, ie1g);
  ResampleBitmap(source.get(), dest.get(), rfLanczos3, nullptr);
  // The 1-bit destination is replaced by a 24-bit one of the same 30 x 30 size, and the pixels
  // still match the reference.
  EXPECT_EQ(dest->PixelFormat(), ie24RGB);
  auto expected = ReferenceKernelResample(source.get(), 30, 30, rfLanczos3);
  EXPECT_TRUE(SamePixels(dest.get(), expected.get()));
}

TEST(ResampleGray8, KernelPathMatchesTheColourPathOnGrey) {
  auto colour = MakeRGB24(21, 17, [](int32_t x, int32_t y) { return Grey(uint8_t((x * 37 + y * 91) & 255)); });
  auto grey = MakeBitmap(21, 17, ie8g);
  for (int32_t y = 0; y < 17; ++y)
    for (int32_t x = 0; x < 21; ++x) grey->SetPixel8(x, y, colour->GetPixel24(x, y).g);
  for (TResampleFilter filter : kResampleKernelFilters) {
    auto destGrey = MakeBitmap(33, 8, ie8g);
    ResampleGray8(grey.get(), destGrey.get(), filter);
    auto destColour = MakeBitmap(33, 8, ie24RGB);
    ResampleBitmap(colour.get(), destColour.get(), filter, nullptr);
    // Both passes agree except where a weight sum of 0 meets a negative sum, which no grey
    // ramp of these kernels produces.
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 33; ++x) ASSERT_EQ(destGrey->GetPixel8(x, y), destColour->GetPixel24(x, y).g) << filter;
  }
  // A 24-bit source is rejected by the grey routine.
  EXPECT_THROW(ResampleGray8(colour.get(), grey.get(), rfTriangle), vcl::EInvalidArgument);
}

TEST(Resample1Bit, KernelFiltersGiveGreyAndProjectionsBits) {
  auto source = MakeBitmap(8, 8, ie1g);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) SetBit(source.get(), x, y, x >= 4);
  auto grey = MakeBitmap(3, 8, ie1g);
  Resample1Bit(source.get(), grey.get(), rfTriangle);
  ASSERT_EQ(grey->PixelFormat(), ie24RGB);
  EXPECT_TRUE(SameColour(grey->GetPixel24(0, 3), Grey(0)));
  EXPECT_TRUE(SameColour(grey->GetPixel24(2, 3), Grey(255)));
  const TRGB middle = grey->GetPixel24(1, 3);
  // The middle column straddles the edge, so it must be a grey (equal channels) strictly between
  // black and white.
  EXPECT_TRUE(middle.r == middle.g && middle.g == middle.b && middle.g > 0 && middle.g < 255);

  auto bits = MakeBitmap(4, 4, ie24RGB);
  Resample1Bit(source.get(), bits.get(), rfProjectBW);
  // A projection filter gives a 1-bit result. Pixel (1, 1) covers the black half and (3, 1) the
  // white half.
  ASSERT_EQ(bits->PixelFormat(), ie1g);
  EXPECT_FALSE(BitAt(bits.get(), 1, 1));
  EXPECT_TRUE(BitAt(bits.get(), 3, 1));
  // grey now holds 24-bit pixels, so it is no longer a valid 1-bit source.
  EXPECT_THROW(Resample1Bit(grey.get(), bits.get(), rfTriangle), vcl::EInvalidArgument);
}

// The process's processors confined to the lowest `count` of those it had, for the life of
// the object; the runtime's workers follow at once.
class TConfinedProcessors {
 public:
  explicit TConfinedProcessors(int32_t count) {
    DWORD_PTR system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &given_, &system);
    DWORD_PTR mask = 0;
    // Each step keeps the lowest set bit of what remains (bits & (~bits + 1)) and then clears it
    // (bits &= bits - 1). For example, given 0b1011 and a count of 2, the mask is 0b0011. With
    // fewer processors than count, all of them are kept.
    for (DWORD_PTR bits = given_; bits && count > 0; bits &= bits - 1, --count) mask |= bits & (~bits + 1);
    SetProcessAffinityMask(GetCurrentProcess(), mask);
    vcl::RefreshParallelRowProcessors();
  }
  ~TConfinedProcessors() {
    // Puts back the mask the constructor found and has the runtime pick it up again.
    SetProcessAffinityMask(GetCurrentProcess(), given_);
    vcl::RefreshParallelRowProcessors();
  }
  static int32_t Given() {
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    // The number of processors the process may currently run on.
    return std::popcount(uint64_t(process));
  }

 private:
  DWORD_PTR given_ = 0;
};

// A process confined to fewer processors resamples on that many threads, not one per core of
// the machine: a one-core run must not time-slice a thread per core.
TEST(ResampleBitmap, WorkerCountFollowsTheAffinityMask) {
  auto memory = MakePhoto(64, 48, 3);
  for (int32_t count : {1, 2}) {
    // Counts above the processors the process already has are skipped, since the mask can only
    // narrow.
    if (count > TConfinedProcessors::Given()) continue;
    TConfinedProcessors confined(count);
    EXPECT_EQ(ResampleWorkerCount(memory.get()), count);
    // And the pixels do not depend on how many threads made them.
    auto dest = MakeBitmap(150, 31, ie24RGB);
    ResampleBitmap(memory.get(), dest.get(), rfLanczos3, nullptr);
    auto expected = ReferenceKernelResample(memory.get(), 150, 31, rfLanczos3);
    EXPECT_TRUE(SamePixels(dest.get(), expected.get())) << count << " processors";
  }
}

// Stripes one pixel wide, sharp-edged blocks and noise: content where averaging blocks
// before filtering shows most.
std::unique_ptr<TIEBitmap> MakeHardContent(int32_t width, int32_t height) {
  std::mt19937 random(7);
  return MakeRGB24(width, height, [&](int32_t x, int32_t y) {
    // Red alternates 0 and 255 by column, green is a 13 x 11 checkerboard of 240 and 10, and blue
    // is 250 on every third row and noise elsewhere.
    const bool block = ((x / 13) + (y / 11)) % 2 == 0;
    return MakeRGB(uint8_t(x % 2 ? 255 : 0), uint8_t(block ? 240 : 10), uint8_t((y % 3 == 0) ? 250 : random() & 255));
  });
}

// Large reductions of large sources, in memory or in a temporary file, give the two exact
// passes' pixels on every kernel: a picture resamples the same wherever its pixels live, and
// hard content keeps the filter's own result.
TEST(ResampleBitmap, LargeReductionsOfHardContentGiveTheExactPasses) {
  auto memory = MakeHardContent(1024, 640);
  auto file = InFile(memory.get());
  ASSERT_EQ(file->Location(), ieFile);
  // The shapes are an exact 4:1 reduction, odd ratios, a wide and short result, and a narrow one
  // that keeps almost the full height.
  const std::pair<int32_t, int32_t> shapes[] = {{256, 160}, {100, 37}, {700, 60}, {9, 600}};
  for (TResampleFilter filter : kResampleKernelFilters)
    for (auto [w, h] : shapes) {
      // The reference is computed once from the memory copy; both storage locations must reproduce
      // it.
      auto expected = ReferenceKernelResample(memory.get(), w, h, filter);
      for (TIEBitmap* source : {memory.get(), file.get()}) {
        auto dest = MakeBitmap(w, h, ie24RGB);
        ResampleBitmap(source, dest.get(), filter, nullptr);
        EXPECT_TRUE(SamePixels(dest.get(), expected.get()))
            << "filter " << filter << " to " << w << "x" << h << (source == file.get() ? " from a file" : "");
      }
    }
}

// Enlargements of large sources, where each band of destination rows shares its source rows
// with the bands beside it, and destinations that live in a temporary file.
TEST(ResampleBitmap, LargeEnlargementsAndFileDestinationsGiveTheExactPasses) {
  auto source = MakeHardContent(700, 500);
  for (TResampleFilter filter : {rfLanczos3, rfTriangle, rfMitchell})
    for (auto [w, h] : {std::pair{1501, 1203}, std::pair{700, 1100}}) {
      auto expected = ReferenceKernelResample(source.get(), w, h, filter);
      auto dest = MakeBitmap(w, h, ie24RGB);
      ResampleBitmap(source.get(), dest.get(), filter, nullptr);
      EXPECT_TRUE(SamePixels(dest.get(), expected.get())) << "filter " << filter << " to " << w << "x" << h;
      // A file-backed destination set up like InFile, but left unfilled before the resample writes
      // it.
      auto inFile = std::make_unique<TIEBitmap>();
      inFile->SetMemoryThreshold(0);
      inFile->SetLocation(ieFile);
      inFile->Allocate(w, h, ie24RGB);
      ResampleBitmap(source.get(), inFile.get(), filter, nullptr);
      EXPECT_TRUE(SamePixels(inFile.get(), expected.get())) << "filter " << filter << " into a file";
    }
}

TEST(ResampleBitmap, ProgressOfLargeResamplesStaysOnTheCallingThread) {
  auto source = MakePhoto(1024, 600, 2);
  std::vector<int32_t> reported;
  std::vector<std::thread::id> threads;
  auto dest = MakeBitmap(200, 100, ie24RGB);
  TProgressSink sink(
      [&](vcl::TObject*, int32_t percent) {
        reported.push_back(percent);
        threads.push_back(std::this_thread::get_id());
      },
      nullptr);
  ResampleBitmap(source.get(), dest.get(), rfMitchell, &sink);
  ASSERT_FALSE(reported.empty());
  // The last report is int32_t(100 * 700 / 700.5) = 99. Reports rise strictly, and each one comes
  // from the test's own thread.
  EXPECT_EQ(reported.back(), int32_t(100.0 * (600 + 100) / (600 + 100 + 0.5)));
  for (size_t i = 1; i < reported.size(); ++i) EXPECT_GT(reported[i], reported[i - 1]);
  for (const std::thread::id& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace

namespace {

// A strong reduction makes few destination rows out of many source rows: progress must still
// move with every source row filtered, not only when a strip of destination rows ends.
TEST(ResampleBitmap, AStrongReductionReportsEveryPercentOnTheWay) {
  auto memory = MakePhoto(400, 900, 4);
  auto file = InFile(memory.get());
  for (TIEBitmap* source : {file.get(), memory.get()}) {
    SCOPED_TRACE(source == file.get() ? "held in a file" : "in memory, one thread");
    // A limit of one thread for the memory source; it is set back to 0 right after the call.
    vcl::SetParallelRowThreadLimit(1);
    std::vector<int32_t> reported;
    auto dest = MakeBitmap(20, 9, ie24RGB);
    TProgressSink sink([&](vcl::TObject*, int32_t p) { reported.push_back(p); }, nullptr);
    ResampleBitmap(source, dest.get(), rfLanczos3, &sink);
    vcl::SetParallelRowThreadLimit(0);
    // int32_t(100 * 909 / 909.5) = 99.
    const int32_t last = int32_t(100.0 * (900 + 9) / (900 + 9 + 0.5));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), last);
    EXPECT_LE(reported.front(), 1);
    // Each report is exactly one more than the one before, so from a start of at most 1 up to 99
    // no percent is skipped, even though only 9 destination rows are made.
    for (size_t i = 1; i < reported.size(); ++i) EXPECT_EQ(reported[i], reported[i - 1] + 1) << i;
  }
}

}  // namespace
