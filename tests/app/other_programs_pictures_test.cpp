// Pictures as other programs write them, in the pixel formats a slot meets less often, taken
// through the main form: the result must be the merge of the pixels an independent decoder
// (ImageMagick) reads from the same file.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/main_form_fixture.h"
#include "tests/support/file_helpers.h"

using namespace app_test;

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
