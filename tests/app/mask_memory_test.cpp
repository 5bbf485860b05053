// The mask slot's memory on repeated actions: a mask loaded again after a preset replaced it
// takes the memory its first load had, as a reload of the base does.
#include "tests/app/main_form_fixture.h"

#include <sys/resource.h>

#include "imaging/model/kept_bitmap_blocks.h"
#include "vcl/graphics/kept_dib_sections.h"

namespace app_test {
namespace {

uint64_t FreshPagesSoFar() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return uint64_t(usage.ru_minflt);
}

// What a step made new: platform sections and the image library's large blocks, and the
// fresh pages the process mapped (whoever made them).
struct TMadeNew {
  uint64_t sections = 0, blocks = 0, pages = 0;
};

template <class TStep>
TMadeNew MadeNewBy(TStep&& step) {
  const uint64_t sections = vcl::DibSectionCounts().madeNew, blocks = imaging::KeptBitmapBlockCounts().madeNew,
                 pages = FreshPagesSoFar();
  step();
  return {vcl::DibSectionCounts().madeNew - sections, imaging::KeptBitmapBlockCounts().madeNew - blocks,
          FreshPagesSoFar() - pages};
}

// 2000 x 1500: the loaded 24-bit picture (9 MB) and the mask's 32-bit bitmap (12 MB) are both
// over the size from which the platform's sections count as large.
TEST_F(MainFormTest, AMaskLoadedAgainAfterAPresetMakesNoNewMemory) {
  const auto base = MakePicture(2000, 1500, [](int x, int y) { return bitmap::TColor32(x * 7 + y); });
  const auto mask = MakePicture(2000, 1500, [](int x, int y) { return bitmap::TColor32((x ^ y) & 0xFF) * 0x010101u; });
  const std::string basePath = PictureFile("base.bmp", *base), maskPath = PictureFile("mask.bmp", *mask);
  form->LoadOverlay(basePath);
  form->LoadBase(basePath);
  OpenPalettes();
  form->LoadMask(maskPath);
  vcl::Application->ProcessMessages();
  for (const int preset : {0, 3}) {
    SCOPED_TRACE("preset " + std::to_string(preset));
    SelectComboItem(form->MaskGradCombo, preset);
    ASSERT_LT(form->MaskImg->Bitmap()->Width(), 2000);
    const TMadeNew made = MadeNewBy([&] {
      form->LoadMask(maskPath);
      vcl::Application->ProcessMessages();
    });
    EXPECT_EQ(made.sections, 0u);
    EXPECT_EQ(made.blocks, 0u);
    // The mask's bitmap alone is 2,930 pages.
    EXPECT_LT(made.pages, 300u);
    // The mask is the loaded picture again, every pixel of it.
    ASSERT_EQ(form->MaskImg->Bitmap()->Width(), 2000);
    EXPECT_EQ(ColourDifference(*form->MaskImg->Bitmap(), *mask), "");
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace app_test
