// The skin PNG reader against headers whose sizes lie: each file loads the picture its image
// data holds or is refused with the reader's own message, and the decode budget's counters
// show what the load held and did.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "skin/engine/png/png_graphic.h"
#include "tests/skin/engine/png/png_samples.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/exceptions.h"

using namespace png_samples;
using skin::png::TPNGGraphic;

namespace {

const std::string kSkinPngInvalid = "Cannot load image. Invalid or unexpected PNG image format.";

// Rows of `width` zero samples of one byte, each with its filter byte.
Bytes ZeroRows(uint32_t width, uint32_t height) { return Bytes(size_t(width + 1) * height, 0); }

TEST(SkinPngBudget, SizesThroughTheirRangeLoadWhatTheDataHoldsOrAreRefused) {
  // A grey picture of 1 x 1,000,000 zero rows: 2 MB of rows in about 2 KB of deflate, close
  // to the most its bytes can inflate to.
  const Bytes tall = ZeroRows(1, 1000000);
  const Bytes small = ZeroRows(5, 3);
  struct Case {
    const char* name;
    Bytes file;
    int32_t width, height;  // 0: refused
    const char* bound;      // the budget's bound the refusal passed; null when none was reached
  } cases[] = {
      {"sound", MakePng(5, 3, 8, 0, small), 5, 3, nullptr},
      {"width 0", MakePng(0, 3, 8, 0, small), 0, 0, nullptr},
      {"height 0", MakePng(5, 0, 8, 0, small), 0, 0, nullptr},
      {"height 1, rows beyond it", MakePng(5, 1, 8, 0, small), 5, 1, nullptr},
      {"width of 31 bits", MakePng(0x7FFFFFFF, 3, 8, 2, small), 0, 0, "The PNG image data"},
      {"height of 31 bits", MakePng(5, 0x7FFFFFFF, 8, 0, small), 0, 0, "The PNG image data"},
      {"width of 32 bits", MakePng(0xFFFFFFFF, 3, 8, 0, small), 0, 0, nullptr},
      {"100000 x 100000 RGBA", MakePng(100000, 100000, 8, 6, small), 0, 0, "The PNG image data"},
      {"1 x 1,000,000 rows", MakePng(1, 1000000, 8, 0, tall), 1, 1000000, nullptr},
      {"1 x 3,000,000 rows, a third of them stored", MakePng(1, 3000000, 8, 0, tall), 0, 0, "The PNG image data"},
      {"1 x 1,000,000 rows, width far beyond the data", MakePng(200000, 1000000, 8, 0, tall), 0, 0,
       "The PNG image data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { vcl::TDecodeBudget emptied(0); }  // the counters below are the load's own
    TPNGGraphic png;
    std::string error;
    try {
      Load(png, c.file);
    } catch (const vcl::Exception& e) {
      error = e.Message();
    }
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    if (c.width == 0) {
      EXPECT_FALSE(error.empty());
      if (c.bound) {
        EXPECT_EQ(error, kSkinPngInvalid);
        EXPECT_EQ(counters.Refusal.rfind(c.bound, 0), 0u) << counters.Refusal;
        EXPECT_EQ(counters.PeakBytes, 0u) << "nothing was taken";
      }
      continue;
    }
    ASSERT_EQ(error, "");
    EXPECT_EQ(png.Width(), c.width);
    EXPECT_EQ(png.Height(), c.height);
    EXPECT_TRUE(counters.Refusal.empty()) << counters.Refusal;
    // The picture's rows (8-bit grey: a byte a pixel, rows of whole 32-bit words) and two
    // working rows, and a step a row's byte and pixel.
    const uint64_t stride = (uint64_t(c.width) + 3) / 4 * 4;
    EXPECT_EQ(counters.PeakBytes, stride * uint64_t(c.height) + 2 * (uint64_t(c.width) + 1));
    EXPECT_EQ(counters.Work, uint64_t(c.height) * (2 * uint64_t(c.width) + 1));
    EXPECT_LE(counters.Work, counters.WorkLimit);
  }
}

}  // namespace
