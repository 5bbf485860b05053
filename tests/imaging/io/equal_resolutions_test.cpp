// Equalising a picture's resolutions follows one rule wherever it is done: an I/O object after a
// load or an acquisition, and the thumbnail grid's acquisition. Sizes come from the bitmap that
// was decoded, and the result is held to the working memory of a decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "imaging/io/adjust_bitmap_dpi.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_params.h"

using namespace imaging;

namespace {

struct EqualCase {
  const char* what;
  int32_t width, height;              // the decoded bitmap
  int32_t storedWidth, storedHeight;  // what the file's header says
  int32_t dpiX, dpiY;
  bool filtered;
  int32_t newWidth, newHeight;  // the bitmap's own size: left alone
};

// An 8192-pixel row of 24 bits is 24,576 bytes: 64 MiB beyond the picture is 2,730 rows more.
const EqualCase kCases[] = {
    {"the height follows", 800, 400, 800, 400, 200, 100, false, 800, 800},
    {"the width follows, filtered", 400, 800, 400, 800, 100, 200, true, 800, 800},
    {"decoded at half the stored size", 800, 400, 1600, 800, 200, 100, false, 800, 800},
    {"stored size missing", 300, 100, 0, 0, 300, 100, false, 300, 300},
    {"equal resolutions", 800, 400, 800, 400, 100, 100, false, 800, 400},
    {"a missing resolution", 800, 400, 800, 400, 0, 100, false, 800, 400},
    {"a ratio of 6,000 on a small picture", 100, 10, 100, 10, 6000, 1, false, 100, 60000},
    {"2,730 rows more", 8192, 1024, 8192, 1024, 3754, 1024, false, 8192, 3754},
    {"2,731 rows more", 8192, 1024, 8192, 1024, 3755, 1024, false, 8192, 1024},
    {"a side past 65,535", 100, 50, 100, 50, 65535, 1, false, 100, 50},
};

void Describe(TIOParamsVals& params, const EqualCase& c) {
  params.Width = c.storedWidth;
  params.Height = c.storedHeight;
  params.DpiX = c.dpiX;
  params.DpiY = c.dpiY;
}

TEST(EqualResolutions, AnIOObjectAndTheGridsAcquisitionGiveTheSameSizeFromTheDecodedBitmap) {
  for (const EqualCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const bool changed = c.newWidth != c.width || c.newHeight != c.height;
    const int32_t dpi = std::max(c.dpiX, c.dpiY);

    TImageIO io(nullptr);
    io.IEBitmap()->Allocate(c.width, c.height, ie24RGB);
    Describe(io.Params(), c);
    io.SetFilteredAdjustDPI(c.filtered);
    io.AdjustDPI();
    EXPECT_EQ(io.IEBitmap()->Width(), c.newWidth);
    EXPECT_EQ(io.IEBitmap()->Height(), c.newHeight);
    if (changed) {
      EXPECT_EQ(io.Params().DpiX, dpi);
      EXPECT_EQ(io.Params().DpiY, dpi);
    }

    TIEBitmap source(c.width, c.height, ie24RGB);
    TIOParamsVals params(nullptr);
    Describe(params, c);
    TIEBitmap* result = AdjustBitmapDPI(&source, params, c.filtered);
    std::unique_ptr<TIEBitmap> owned(result != &source ? result : nullptr);
    EXPECT_EQ(result != &source, changed);
    EXPECT_EQ(result->Width(), c.newWidth);
    EXPECT_EQ(result->Height(), c.newHeight);
    if (changed) {
      EXPECT_EQ(params.DpiX, dpi);
      EXPECT_EQ(params.DpiY, dpi);
      EXPECT_EQ(c.newHeight != c.height ? params.Height : params.Width,
                c.newHeight != c.height ? c.newHeight : c.newWidth);
    } else {
      EXPECT_EQ(params.DpiX, c.dpiX);
      EXPECT_EQ(params.DpiY, c.dpiY);
    }
  }
}

}  // namespace
