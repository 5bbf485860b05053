// Metafile import: a recorded EMF played at the size asked for, its undrawn background made
// transparent, sizes limited, and invalid data refused with the graphics layer's error.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/dib_bitmap.h"
#include "imaging/params/io_settings.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/metafile_samples.h"
#include "tests/support/peak_memory.h"
#include "vcl/graphics/graphic.h"
#include "vcl/graphics/metafile.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace io_test;

namespace {

// 200 x 100 pixels, red on its left half, nothing drawn on the right half.
std::unique_ptr<vcl::TMemoryStream> HalfRedEMF(bool enhanced = true, int width = 200, int height = 100) {
  vcl::TMetafile metafile;
  metafile.SetWidth(width);
  metafile.SetHeight(height);
  {
    vcl::TMetafileCanvas canvas(&metafile, nullptr);
    canvas.Brush()->SetColor(vcl::clRed);
    canvas.Pen()->SetStyle(vcl::psClear);
    canvas.FillRect(vcl::Rect(0, 0, 100, 100));
  }
  metafile.SetEnhanced(enhanced);
  auto stream = std::make_unique<vcl::TMemoryStream>();
  metafile.SaveToStream(stream.get());
  stream->SetPosition(0);
  return stream;
}

// Shapes of every kind across the picture, a diagonal line, text and a rectangle drawn by
// inverting what is under it among them: rendered large, they cross the rows where one band of
// playback ends and the next begins.
std::unique_ptr<vcl::TMemoryStream> ShapesEMF(int width, int height) {
  vcl::TMetafile metafile;
  metafile.SetWidth(width);
  metafile.SetHeight(height);
  {
    vcl::TMetafileCanvas canvas(&metafile, nullptr);
    canvas.Brush()->SetColor(vcl::clBlue);
    canvas.Ellipse(3, 5, width - 7, height / 2 + 11);
    canvas.Brush()->SetColor(vcl::clLime);
    canvas.Polygon({vcl::Point(0, height), vcl::Point(width / 2, 1), vcl::Point(width - 1, height - 3)});
    canvas.Pen()->SetColor(vcl::clRed);
    canvas.MoveTo(0, 0);
    canvas.LineTo(width, height);
    canvas.Font()->SetSize(40);
    canvas.TextOut(width / 8, height * 2 / 5, "Ag");
    SetROP2(canvas.Handle(), R2_XORPEN);
    canvas.Rectangle(width / 4, height / 3, width * 3 / 4, height * 2 / 3);
  }
  auto stream = std::make_unique<vcl::TMemoryStream>();
  metafile.SaveToStream(stream.get());
  stream->SetPosition(0);
  return stream;
}

// What the platform makes of the metafile played whole onto one DIB of the size, filled with
// the colour first: the rows of the picture, top first.
std::vector<uint8_t> PlayedWhole(vcl::TMemoryStream* stream, int width, int height, COLORREF colour) {
  vcl::TMetafile metafile;
  stream->SetPosition(0);
  metafile.LoadFromStream(stream);
  stream->SetPosition(0);
  TIEDibbitmap dib;
  if (!dib.AllocateDIB(width, height, 24)) return {};
  const RECT rect{0, 0, width, height};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dib.DC(), &rect, brush);
  DeleteObject(brush);
  PlayEnhMetaFile(dib.DC(), metafile.Handle(), &rect);
  GdiFlush();
  std::vector<uint8_t> rows;
  for (int y = 0; y < height; ++y) {
    const auto* row = static_cast<const uint8_t*>(dib.GetScanline(y));
    rows.insert(rows.end(), row, row + width * 3);
  }
  return rows;
}

class MetafileTest : public IOTest {
 protected:
  void SetUp() override {
    IOTest::SetUp();
    io_ = TImageIO::CreateFromBitmap(&target_);
    FillSentinel(target_);
    reports_.Attach(*io_);
  }
  TIEBitmap target_;
  std::unique_ptr<TImageIO> io_;
  TReports reports_;
};

}  // namespace

TEST_F(MetafileTest, SizesFollowTheRequestTheRatioAndTheLimit) {
  struct Case {
    int32_t width, height, limit;
    int32_t expectedWidth, expectedHeight;
  } cases[] = {
      {400, -1, 8000, 400, 200}, {-1, 50, 8000, 100, 50}, {30, 70, 8000, 30, 70},
      {-1, -1, 8000, 200, 100},  {-1, -1, 80, 80, 40},    {-1, 1000, 500, 500, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    IEMetafileMaxSize = c.limit;
    auto stream = HalfRedEMF();
    io_->ImportMetafileFromStream(stream.get(), c.width, c.height, false);
    EXPECT_FALSE(io_->Aborting());
    EXPECT_EQ(target_.Width(), c.expectedWidth);
    EXPECT_EQ(target_.Height(), c.expectedHeight);
    EXPECT_EQ(io_->Params().Width, c.expectedWidth);
    EXPECT_EQ(io_->Params().FileType, 10);
    EXPECT_FALSE(target_.HasAlphaChannel());
  }
}

TEST_F(MetafileTest, AHugeMetafileIsLimitedWithoutOverflow) {
  // Its width times the limit does not fit in 32 bits.
  IEMetafileMaxSize = 1000;
  auto stream = HalfRedEMF(true, 3000000, 1500000);
  io_->ImportMetafileFromStream(stream.get(), -1, -1, false);
  EXPECT_FALSE(io_->Aborting());
  EXPECT_EQ(target_.Width(), 1000);
  EXPECT_EQ(target_.Height(), 500);
}

TEST_F(MetafileTest, WithAlphaTheUndrawnBackgroundIsTransparent) {
  io_->SetBackground(vcl::clWhite);
  auto stream = HalfRedEMF();
  io_->ImportMetafileFromStream(stream.get(), 400, -1, true);
  ASSERT_FALSE(io_->Aborting());
  ASSERT_EQ(target_.Width(), 400);
  ASSERT_TRUE(target_.HasAlphaChannel());
  const TRGB red = target_.GetPixel24(100, 100), background = target_.GetPixel24(300, 100);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);
  EXPECT_EQ(background.r, 255);
  EXPECT_EQ(background.g, 255);
  EXPECT_EQ(target_.GetAlphaAt(100, 100), 255);
  EXPECT_EQ(target_.GetAlphaAt(300, 100), 0);
}

TEST_F(MetafileTest, ImportByFileAndByTheLoadDispatch) {
  auto stream = HalfRedEMF();
  const std::string name = folder_.File("half.emf");
  stream->SaveToFile(name);
  io_->ImportMetafileFromFile(Wide(name), 20, 10, false);
  EXPECT_FALSE(io_->Aborting());
  EXPECT_EQ(target_.Width(), 20);
  EXPECT_EQ(io_->Params().FileName, Wide(name));
  // Loading by extension renders at the metafile's own size, with alpha.
  io_->LoadFromFile(Wide(name));
  EXPECT_FALSE(io_->Aborting());
  EXPECT_EQ(target_.Width(), 200);
  EXPECT_EQ(target_.Height(), 100);
  EXPECT_TRUE(target_.HasAlphaChannel());
}

TEST_F(MetafileTest, InvalidDataRaisesAfterTheReportAndLeavesTheTarget) {
  vcl::TMemoryStream junk;
  const std::string text(200, 'x');
  junk.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
  junk.SetPosition(0);
  EXPECT_THROW(io_->ImportMetafileFromStream(&junk, -1, -1, true), vcl::EInvalidGraphic);
  EXPECT_TRUE(io_->Aborting());
  EXPECT_EQ(reports_.finished, 1);
  EXPECT_TRUE(IsSentinel(target_));
}

TEST_F(MetafileTest, BothKindsAreFoundByContentAndDescribedWithoutLoading) {
  for (bool enhanced : {true, false}) {
    SCOPED_TRACE(enhanced ? "EMF" : "WMF");
    const int32_t fileType = enhanced ? 10 : 9;
    auto stream = HalfRedEMF(enhanced);
    EXPECT_EQ(io_->FindStreamFormat(stream.get()), fileType);
    EXPECT_EQ(TImageIO::IsEMFStream(stream.get()), enhanced);
    EXPECT_EQ(TImageIO::IsWMFStream(stream.get()), !enhanced);
    io_->ParamsFromStream(stream.get());
    EXPECT_FALSE(io_->Aborting());
    EXPECT_EQ(io_->Params().FileType, fileType);
    EXPECT_NEAR(io_->Params().Width, 200, 1);
    EXPECT_NEAR(io_->Params().Height, 100, 1);
    EXPECT_TRUE(IsSentinel(target_));
    stream->SetPosition(0);
    io_->LoadFromStream(stream.get());
    EXPECT_FALSE(io_->Aborting());
    EXPECT_NEAR(target_.Width(), 200, 1);
    EXPECT_TRUE(target_.HasAlphaChannel());
    FillSentinel(target_);
  }
}

// A large picture is played in bands of rows: what they give is what one playback of the whole
// picture gives, the picture over the background and the alpha over the key colour, at every
// row where one band meets the next.
TEST_F(MetafileTest, APicturePlayedInBandsIsThePictureOfOneWholePlayback) {
  constexpr int kWidth = 2000, kHeight = 3000;  // bands of 1398 rows
  auto stream = ShapesEMF(200, 300);
  io_->SetBackground(vcl::clWhite);
  io_->ImportMetafileFromStream(stream.get(), kWidth, kHeight, true);
  ASSERT_FALSE(io_->Aborting());
  ASSERT_EQ(target_.Width(), kWidth);
  ASSERT_EQ(target_.Height(), kHeight);
  ASSERT_TRUE(target_.HasAlphaChannel());
  const std::vector<uint8_t> picture = PlayedWhole(stream.get(), kWidth, kHeight, RGB(255, 255, 255));
  const std::vector<uint8_t> keyed = PlayedWhole(stream.get(), kWidth, kHeight, RGB(3, 2, 1));
  ASSERT_EQ(picture.size(), size_t(kWidth) * kHeight * 3);
  int64_t pictureDifferences = 0, alphaDifferences = 0, drawn = 0;
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = static_cast<const uint8_t*>(target_.GetScanline(y));
    const auto* alpha = static_cast<const uint8_t*>(target_.AlphaChannel()->GetScanline(y));
    const size_t at = size_t(y) * kWidth * 3;
    pictureDifferences += std::memcmp(row, picture.data() + at, size_t(kWidth) * 3) != 0;
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* k = keyed.data() + at + size_t(x) * 3;
      const uint8_t expected = k[0] == 1 && k[1] == 2 && k[2] == 3 ? 0 : 255;
      alphaDifferences += alpha[x] != expected;
      drawn += expected == 255;
    }
  }
  EXPECT_EQ(pictureDifferences, 0) << "rows";
  EXPECT_EQ(alphaDifferences, 0) << "pixels";
  EXPECT_GT(drawn, int64_t(kWidth) * kHeight / 4);
  EXPECT_LT(drawn, int64_t(kWidth) * kHeight);
}

// A metafile of about a kilobyte declaring a vast picture is limited to IEMetafileMaxSize,
// and loading it costs what its picture and alpha take, not that again for every playback.
TEST_F(MetafileTest, AVastMetafileCostsWhatItsLimitedPictureTakes) {
  IEMetafileMaxSize = 3000;
  for (bool enhanced : {true, false}) {
    SCOPED_TRACE(enhanced ? "EMF" : "WMF");
    auto stream = HalfRedEMF(enhanced, 100000, 100000);
    ASSERT_LT(stream->Size(), 2048);
    target_.FreeImage(true);
    test_files::ResetPeakMemory();
    const uint64_t before = test_files::PeakMemoryBytes();
    io_->ImportMetafileFromStream(stream.get(), -1, -1, true);
    const uint64_t peak = test_files::PeakMemoryBytes();
    ASSERT_FALSE(io_->Aborting());
    // A placeable WMF's frame is held in 16 bits: the one written here is smaller than asked.
    const int64_t side = target_.Width();
    EXPECT_EQ(side, enhanced ? 3000 : side);
    ASSERT_GT(side, 2000);
    ASSERT_EQ(target_.Height(), side);
    // The picture and its alpha, and no full-size DIB besides.
    EXPECT_LT(peak, before + uint64_t(side * side * 4) + (uint64_t{12} << 20));
    // Only a corner of a few hundredths of its size is drawn.
    const int32_t last = int32_t(side - 1);
    EXPECT_EQ(target_.GetAlphaAt(last, last), 0);
    EXPECT_EQ(target_.GetAlphaAt(0, 0), 255);
  }
}

// A metafile of records cheap to store and dear to draw: each band of the import plays every
// record again, and all bands of both passes draw on one budget. Past it the import stops
// with the aborting flag and the refusal names the bound; a picture within it is whole.
TEST_F(MetafileTest, RecordsPastThePlaybackBudgetSetTheAbortingFlag) {
  for (int fills : {1, 800}) {
    SCOPED_TRACE(fills);
    vcl::TMetafile metafile;
    metafile.SetWidth(200);
    metafile.SetHeight(200);
    {
      vcl::TMetafileCanvas canvas(&metafile, nullptr);
      canvas.Brush()->SetColor(vcl::clRed);
      for (int i = 0; i < fills; ++i) canvas.FillRect(vcl::Rect(0, 0, 200, 200));
    }
    vcl::TMemoryStream stream;
    metafile.SaveToStream(&stream);
    ASSERT_LT(stream.Size(), 100 * 1024);
    stream.SetPosition(0);
    io_->ImportMetafileFromStream(&stream, 2000, 3000, true);  // two bands, two passes
    const vcl::TDecodeCounters counters = vcl::LastDecodeCounters();
    if (fills == 1) {
      ASSERT_FALSE(io_->Aborting());
      EXPECT_EQ(counters.Refusal, "");
      EXPECT_LE(counters.Work, counters.WorkLimit);
      EXPECT_EQ(target_.GetAlphaAt(10, 10), 255);
    } else {
      EXPECT_TRUE(io_->Aborting());
      EXPECT_NE(counters.Refusal.find("steps"), std::string::npos) << counters.Refusal;
    }
  }
}


// Damaged metafiles and metafiles whose counts and sizes lie are read and played in bands,
// with alpha, within the playback budget: each ends in a picture, the aborting flag or the
// metafile error.
TEST_F(MetafileTest, DamagedAndLyingMetafilesImportWithinTheirBounds) {
  unsigned seed = 4100;
  for (bool enhanced : {true, false}) {
    const fuzz::Bytes sample = metafile_samples::EveryKind(enhanced);
    fuzz::Fuzz(enhanced ? "emf import" : "wmf import", sample, seed++,
               [](uint8_t* bytes, int32_t size) {
                 fuzz::TGuardedStream input(bytes, size);
                 TIEBitmap picture;
                 auto io = TImageIO::CreateFromBitmap(&picture);
                 // Wide enough that the band holds fewer rows than the picture.
                 io->ImportMetafileFromStream(&input, 3000, 1000, true);
                 if (!io->Aborting()) fuzz::NoteAndDraw(picture);
               },
               enhanced ? metafile_samples::EMFSizeFields(sample) : metafile_samples::WMFSizeFields(sample));
  }
}
