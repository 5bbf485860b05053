// "New Image" with a size the memory cannot hold: refused, with a message naming the size,
// before any picture is given up. The check is given a small ceiling here, so that a size a
// test machine could still hold stands for one it cannot.
#include "tests/app/main_form_fixture.h"

#include "app/new_image_memory.h"

namespace app_test {
namespace {

class NewImageMemory : public MainFormTest {
 protected:
  void TearDown() override {
    app::SetNewImageMemoryCeiling(0);
    MainFormTest::TearDown();
  }
};

TEST_F(NewImageMemory, ASizeWhosePicturesTheMemoryCannotHoldIsRefusedAndTheSlotsKept) {
  const auto base = MakePicture(120, 90, [](int x, int y) { return bitmap::TColor32(0xFF000000u | (x * 2) << 8 | y); });
  const auto overlay = MakePicture(120, 90, [](int x, int) { return bitmap::TColor32(0xFF000000u | x << 16); });
  const auto mask = MakePicture(120, 90, [](int x, int y) { return bitmap::TColor32((x ^ y) & 0xFF) * 0x010101u; });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  ClickAndChooseFile(form->MaskBtn, PictureFile("mask.bmp", *mask));
  ASSERT_TRUE(errors.empty()) << errors.front();
  // Room for one picture of 1000 x 1000 beside the present ones, not for every one the command
  // sizes.
  app::SetNewImageMemoryCeiling(1000 * 1000 * 4);
  Click(form->NewBaseBtn);
  SetWindowTextA(form->NewWidthSpin->Handle(), "1000");
  SetWindowTextA(form->NewHeightSpin->Handle(), "1000");
  Click(form->NewOKBtn);
  EXPECT_EQ(errors, std::vector<std::string>{"Not enough memory for a new image of 1000 x 1000 pixels"});
  EXPECT_EQ(ColourDifference(*form->BaseImg->Bitmap(), *base), "");
  EXPECT_EQ(ColourDifference(*form->MergeImg->Bitmap(), *base), "");
  EXPECT_EQ(ColourDifference(*form->OverlayImg->Bitmap(), *overlay), "");
  EXPECT_EQ(ColourDifference(*form->MaskImg->Bitmap(), *mask), "");
  EXPECT_TRUE(form->NewImgPanel->Visible());
  // A size whose pictures fit under the ceiling is made.
  errors.clear();
  SetWindowTextA(form->NewWidthSpin->Handle(), "300");
  SetWindowTextA(form->NewHeightSpin->Handle(), "200");
  Click(form->NewOKBtn);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(form->BaseImg->Bitmap()->Width(), 300);
  EXPECT_EQ(form->BaseImg->Bitmap()->Height(), 200);
  EXPECT_FALSE(form->NewImgPanel->Visible());
}

}  // namespace
}  // namespace app_test
