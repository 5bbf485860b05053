// A TIFF page with a strip or tile past the end of the file holds no whole picture: the read is
// refused through the aborting flag, whichever piece is missing and however the page is laid
// out, instead of loading black rows as if they were the picture.
#include <gtest/gtest.h>

#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_params.h"
#include "tests/imaging/codecs/tiff_reader_test_util.h"
#include "tests/support/tiff_pieces_outside.h"

namespace {

using namespace imaging;
using tiff_pieces::TPieceLayout;

constexpr TPieceLayout kOutsideLayouts[] = {TPieceLayout::Chunky, TPieceLayout::Planar, TPieceLayout::Tiled};

}  // namespace

TEST(TiffPiecesOutside, APageWithAnyPiecePastTheEndIsRefused) {
  for (TPieceLayout layout : kOutsideLayouts)
    for (int32_t outside = 1; outside <= tiff_pieces::kPieceBands; ++outside) {
      SCOPED_TRACE(std::string(tiff_pieces::LayoutName(layout)) + ", " + std::to_string(outside) + " of 3 outside");
      TIEBitmap bitmap;
      TIOParamsVals params(nullptr);
      tiff_test::ReadResult result;
      tiff_test::Read(tiff_pieces::MakePage(layout, outside), bitmap, params, result);
      EXPECT_TRUE(result.aborting);
    }
}

// The same pages with every piece in the file load whole: the refusal above is the missing
// pieces', not the layout's.
TEST(TiffPiecesOutside, ThePageWithEveryPieceInTheFileLoads) {
  for (TPieceLayout layout : kOutsideLayouts) {
    SCOPED_TRACE(tiff_pieces::LayoutName(layout));
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    tiff_test::ReadResult result;
    tiff_test::Read(tiff_pieces::MakePage(layout, 0), bitmap, params, result);
    EXPECT_FALSE(result.aborting);
    ASSERT_EQ(bitmap.Width(), tiff_pieces::kPieceWidth);
    ASSERT_EQ(bitmap.Height(), tiff_pieces::kPieceHeight);
    int32_t wrong = 0;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
      for (int32_t x = 0; x < bitmap.Width(); ++x) wrong += tiff_test::RGBAt(bitmap, x, y) != tiff_pieces::PagePixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
}
