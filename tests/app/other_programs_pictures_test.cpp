// Pictures as other programs write them, in the pixel formats a slot meets less often, taken
// through the main form: the result must be the merge of the pixels an independent decoder
// (ImageMagick) reads from the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/independent_decode.h"
#include "tests/support/magick_files.h"

using namespace app_test;

namespace {

constexpr int kOddPictureWidth = 40, kOddPictureHeight = 30;

// Detail in every channel, and an alpha running from clear at the left to opaque at the
// right, with a clear and an opaque column at the edges.
magick_files::Bytes OddPicturePam() {
  const std::string header = "P7\nWIDTH " + std::to_string(kOddPictureWidth) + "\nHEIGHT " +
                             std::to_string(kOddPictureHeight) + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  magick_files::Bytes pam(header.begin(), header.end());
  for (int y = 0; y < kOddPictureHeight; ++y)
    for (int x = 0; x < kOddPictureWidth; ++x) {
      pam.push_back(uint8_t(255 - x * 6));
      pam.push_back(uint8_t(y * 8));
      pam.push_back(uint8_t((x + y) * 3));
      pam.push_back(uint8_t(x * 255 / (kOddPictureWidth - 1)));
    }
  return pam;
}

// The decoded pixels as a bitmap, alpha and all.
TPicture32 OddPictureBitmap(const independent_decode::TDecodedPicture& decoded) {
  auto picture = std::make_unique<bitmap::TBitmap32>();
  picture->SetSize(decoded.width, decoded.height);
  for (int y = 0; y < decoded.height; ++y)
    for (int x = 0; x < decoded.width; ++x) {
      const uint8_t* p = &decoded.rgba[(size_t(y) * decoded.width + x) * 4];
      *picture->PixelPtr(x, y) = bitmap::TColor32(p[3]) << 24 | bitmap::TColor32(p[0]) << 16 |
                                 bitmap::TColor32(p[1]) << 8 | p[2];
    }
  return picture;
}

struct TOddPictureFile {
  std::string what, options, format, extension;
  // The file keeps an alpha the overlay takes; without one the overlay is opaque.
  bool keepsAlpha;
  // Decoders turn CMYK into RGB each with its own rounding.
  int tolerance = 0;
};

// Where the form's result differs from `expected` by more than `tolerance` in a channel: ""
// when nowhere.
std::string OddPictureDifference(const bitmap::TBitmap32& actual, const bitmap::TBitmap32& expected, int tolerance) {
  if (tolerance == 0 || actual.Width() != expected.Width() || actual.Height() != expected.Height())
    return ColourDifference(actual, expected);
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x)
      for (int shift : {0, 8, 16}) {
        const int a = int(*actual.PixelPtr(x, y) >> shift & 0xFF), e = int(*expected.PixelPtr(x, y) >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
          return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs by " + std::to_string(std::abs(a - e));
      }
  return {};
}

}  // namespace

// Each file as the overlay over a white base, and as the mask under a black overlay.
TEST_F(MainFormTest, OtherProgramsPicturesMergeAsTheirDecodedPixels) {
  if (!test_files::HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::vector<TOddPictureFile> files = {
      {"a 48-bit PNG", "-alpha off -define png:bit-depth=16 -define png:color-type=2", "png", "png", false},
      {"a 64-bit PNG", "-define png:bit-depth=16 -define png:color-type=6", "png", "png", true},
      {"a grey PNG with alpha", "-colorspace gray -define png:color-type=4", "png", "png", true},
      {"an interlaced grey PNG with alpha of 16 bits",
       "-colorspace gray -define png:color-type=4 -define png:bit-depth=16 -interlace PNG", "png", "png", true},
      {"a palette PNG with clear entries", "-channel A -threshold 50% +channel -colors 16", "png8", "png", true},
      {"a 1-bit PNG", "-alpha off -monochrome -define png:bit-depth=1 -define png:color-type=0", "png", "png", false},
      {"a CMYK JPEG", "-alpha off -colorspace CMYK", "jpeg", "jpg", false},
      {"a grey JPEG", "-alpha off -colorspace gray", "jpeg", "jpg", false},
      {"a progressive JPEG", "-alpha off -interlace JPEG", "jpeg", "jpg", false},
      {"a 1-bit TIFF in Group 4", "-alpha off -monochrome -depth 1 -compress Group4", "tiff", "tif", false},
      {"a 48-bit TIFF", "-alpha off -depth 16 -type TrueColor -compress none", "tiff", "tif", false},
      {"a CMYK TIFF", "-alpha off -colorspace CMYK -compress none", "tiff", "tif", false, 1},
      {"a TIFF with alpha", "-compress none", "tiff", "tif", true},
      {"a tiled TIFF", "-alpha off -define tiff:tile-geometry=16x16 -compress none", "tiff", "tif", false},
      {"an LZW TIFF", "-alpha off -compress LZW", "tiff", "tif", false},
      {"a TIFF with predictor and LZW, 16 bits", "-alpha off -depth 16 -compress LZW -define tiff:predictor=2", "tiff",
       "tif", false},
      // Colours stored multiplied by their alpha, divided again within ImageMagick's rounding.
      {"a TIFF with associated alpha", "-define tiff:alpha=associated -compress zip", "tiff", "tif", true, 1},
      {"a 1-bit BMP", "-alpha off -monochrome -type bilevel", "bmp3", "bmp", false},
      {"a 4-bit BMP in runs", "-alpha off -colors 16 -compress RLE", "bmp3", "rle", false},
      {"a 16-bit BMP", "-alpha off -define bmp:subtype=RGB565", "bmp", "dib", false},
      {"a PSD with layers", "-alpha off \\( +clone -crop 20x10+5+5 +repage \\)", "psd", "psd", false},
      {"a CMYK PSD", "-alpha off -colorspace CMYK", "psd", "psd", false, 1},
      {"a PCX of 16 colours", "-alpha off -colors 16 -type palette", "pcx", "pcx", false},
  };
  std::vector<magick_files::TMagickSource> sources;
  for (const TOddPictureFile& file : files) sources.push_back({OddPicturePam(), "pam", "", {{file.options, file.format}}});
  const std::vector<std::vector<magick_files::Bytes>> written = magick_files::MagickWriteEach(sources);
  // The pixels of each file as the independent decoder reads them (a PSD's merged picture).
  std::vector<magick_files::TMagickSource> decodes;
  for (size_t i = 0; i < files.size(); ++i)
    decodes.push_back({written[i][0], files[i].format == "png8" ? "png" : files[i].format, "[0]", {{"-colorspace sRGB", "pam"}}});
  const std::vector<std::vector<magick_files::Bytes>> decoded = magick_files::MagickWriteEach(decodes);

  const auto white = MakePicture(kOddPictureWidth, kOddPictureHeight, [](int, int) { return 0xFFFFFFu; });
  const auto black = MakePicture(kOddPictureWidth, kOddPictureHeight, [](int, int) { return 0x000000u; });
  const std::string whiteFile = PictureFile("white.bmp", *white), blackFile = PictureFile("black.bmp", *black);
  std::vector<std::string> names;
  std::vector<TPicture32> expected;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].what);
    ASSERT_FALSE(written[i][0].empty());
    const independent_decode::TDecodedPicture pixels = independent_decode::ParsePortableMap(decoded[i][0]);
    ASSERT_TRUE(pixels.Valid());
    expected.push_back(OddPictureBitmap(pixels));
    if (!files[i].keepsAlpha) expected.back()->ResetAlpha();
    names.push_back("odd" + std::to_string(i) + "." + files[i].extension);
    test_files::WriteFileBytes(folder.UnixFile(names.back()), written[i][0]);
  }
  // Each file loaded by `load`: the form's result, and what it shows, are the composition
  // `composition` makes of its decoded pixels.
  const auto mergeEach = [&](const char* as, void (app::TForm1::*load)(const std::string&),
                             const std::function<TPicture32(const bitmap::TBitmap32&)>& composition) {
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].what);
      LoadWithoutDialog(load, folder.File(names[i]));
      ASSERT_TRUE(errors.empty()) << errors.front();
      const TPicture32 merged = composition(*expected[i]);
      EXPECT_EQ(OddPictureDifference(*form->WholeResult(), *merged, files[i].tolerance), "") << as;
      EXPECT_EQ(OddPictureDifference(*ShownResult(), *merged, files[i].tolerance), "") << "shown " << as;
    }
  };
  // Each file as the overlay, before any mask is loaded.
  LoadWithoutDialog(&app::TForm1::LoadBase, whiteFile);
  mergeEach("as the overlay", &app::TForm1::LoadOverlay, [&](const bitmap::TBitmap32& file) {
    return Compose({white.get(), &file, nullptr, 0, 255, false});
  });
  // Each file as the mask: its colours' intensity, never its alpha, weighs the overlay.
  LoadWithoutDialog(&app::TForm1::LoadOverlay, blackFile);
  mergeEach("as the mask", &app::TForm1::LoadMask, [&](const bitmap::TBitmap32& file) {
    return Compose({white.get(), black.get(), &file, 0, 255, false});
  });
}

// Many programs write 32-bit bitmaps with the fourth byte of every pixel unused and zero: such a
// picture carries no alpha, and the overlay shows in full. A fourth byte that varies is the
// picture's alpha and is kept.
TEST_F(MainFormTest, AThirtyTwoBitBitmapWithoutAlphaIsAnOpaqueOverlay) {
  const auto white = MakePicture(kOddPictureWidth, kOddPictureHeight, [](int, int) { return 0xFFFFFFu; });
  const auto overlay = MakePicture(kOddPictureWidth, kOddPictureHeight,
                                   [](int x, int y) { return uint32_t(255 - x * 6) << 16 | uint32_t(y * 8) << 8 | 0x40; });
  WriteBmp(folder.UnixFile("unused-fourth-byte.bmp"), *overlay, 32);
  LoadWithoutDialog(&app::TForm1::LoadBase, PictureFile("white.bmp", *white));
  LoadWithoutDialog(&app::TForm1::LoadOverlay, folder.File("unused-fourth-byte.bmp"));
  ASSERT_TRUE(errors.empty()) << errors.front();
  ExpectResult(*Compose({white.get(), overlay.get(), nullptr, 0, 255, false}));

  // The same pixels with an alpha of their own.
  test_files::Bytes withAlpha = test_files::ReadFileBytes(folder.UnixFile("unused-fourth-byte.bmp"));
  auto clearToTheLeft = MakePicture(kOddPictureWidth, kOddPictureHeight, [](int, int) { return 0u; });
  for (int y = 0; y < kOddPictureHeight; ++y)
    for (int x = 0; x < kOddPictureWidth; ++x) {
      const uint8_t alpha = uint8_t(x * 255 / (kOddPictureWidth - 1));
      // Rows are stored bottom first, 4 bytes a pixel after the 54-byte headers.
      withAlpha[54 + (size_t(kOddPictureHeight - 1 - y) * kOddPictureWidth + x) * 4 + 3] = alpha;
      *clearToTheLeft->PixelPtr(x, y) = (*overlay->PixelPtr(x, y) & 0xFFFFFFu) | bitmap::TColor32(alpha) << 24;
    }
  test_files::WriteFileBytes(folder.UnixFile("alpha.bmp"), withAlpha);
  LoadWithoutDialog(&app::TForm1::LoadOverlay, folder.File("alpha.bmp"));
  ASSERT_TRUE(errors.empty()) << errors.front();
  ExpectResult(*Compose({white.get(), clearToTheLeft.get(), nullptr, 0, 255, false}));
}

// A picture that draws only its opaque parts (an icon) loaded over a slot of the same size
// shows nothing of the picture the slot held before: the slot holds what it holds after the
// same file loaded into a fresh one.
TEST_F(MainFormTest, APictureWithClearPartsShowsNothingOfTheSlotsPreviousPicture) {
  if (!test_files::HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  ASSERT_EQ(test_files::RunShell("convert -size 32x32 xc:none -fill red -draw 'circle 16,16 16,4' '" +
                                 folder.UnixFile("round.ico") + "'"),
            0);
  bitmap::TBitmap32 fresh;
  fresh.LoadFromFile(folder.File("round.ico"));
  ASSERT_EQ(fresh.Width(), 32);
  const auto green = MakePicture(32, 32, [](int, int) { return 0x00FF00u; });
  const std::string greenFile = PictureFile("green.bmp", *green);
  LoadWithoutDialog(&app::TForm1::LoadBase, greenFile);
  using TLoad = void (app::TForm1::*)(const std::string&);
  for (TLoad load : {TLoad(&app::TForm1::LoadBase), TLoad(&app::TForm1::LoadOverlay), TLoad(&app::TForm1::LoadMask)}) {
    LoadWithoutDialog(load, greenFile);
    LoadWithoutDialog(load, folder.File("round.ico"));
  }
  ASSERT_TRUE(errors.empty()) << errors.front();
  for (bitmap::TImage32* slot : {form->BaseImg, form->OverlayImg, form->MaskImg})
    EXPECT_EQ(ColourDifference(*slot->Bitmap(), fresh), "") << slot->Name();
}

// The program makes pictures taller than the distribution's ImageMagick policy lets convert read
// (16,384 pixels a side): the tests' reading back of a saved file still decodes them.
TEST(MagickFiles, APictureTallerThanTheDistributionsPolicyReadsBack) {
  constexpr int kWidth = 16, kHeight = 20000;
  const std::string header = "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  magick_files::Bytes pgm(header.begin(), header.end());
  for (int i = 0; i < kWidth * kHeight; ++i) pgm.push_back(uint8_t(i / kWidth % 251));
  const auto written = magick_files::MagickWriteEach({{pgm, "pgm", "", {{"", "bmp"}}}});
  ASSERT_FALSE(written[0][0].empty());
  const auto decoded = magick_files::MagickWriteEach({{written[0][0], "bmp", "", {{"", "pam"}}}});
  const independent_decode::TDecodedPicture picture = independent_decode::ParsePortableMap(decoded[0][0]);
  ASSERT_TRUE(picture.Valid());
  EXPECT_EQ(picture.width, kWidth);
  EXPECT_EQ(picture.height, kHeight);
}
