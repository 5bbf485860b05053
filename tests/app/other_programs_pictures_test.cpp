// Pictures as other programs write them, in the pixel formats a slot meets less often, taken
// through the main form: the result must be the merge of the pixels an independent decoder
// (ImageMagick) reads from the same file.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/main_form_fixture.h"
#include "tests/support/file_helpers.h"

using namespace app_test;

namespace {

constexpr int kOddPictureWidth = 40, kOddPictureHeight = 30;

}  // namespace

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
