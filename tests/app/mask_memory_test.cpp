// The mask slot's memory on repeated actions: a mask loaded again after a preset replaced it
// takes the memory its first load had, as a reload of the base does.
#include "tests/app/main_form_fixture.h"

#include <sys/resource.h>

#include <functional>

#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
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

// A mask (2000 x 1500 or larger) loaded again after each of two presets replaced it: no section
// or block is made new, few pages are mapped, and the mask is `expected` again, every pixel of it.
void ExpectReloadsAfterPresetsMakeNoNewMemory(app::TForm1* form, const std::function<void(int)>& selectPreset,
                                              const std::string& maskPath, const bitmap::TBitmap32& expected) {
  for (const int preset : {0, 3}) {
    SCOPED_TRACE("preset " + std::to_string(preset));
    selectPreset(preset);
    ASSERT_LT(form->MaskImg->Bitmap()->Width(), expected.Width());
    const TMadeNew made = MadeNewBy([&] {
      form->LoadMask(maskPath);
      vcl::Application->ProcessMessages();
    });
    EXPECT_EQ(made.sections, 0u);
    EXPECT_EQ(made.blocks, 0u);
    // The mask's bitmap alone is 2,930 pages at 2000 x 1500, 11,719 at 4000 x 3000.
    EXPECT_LT(made.pages, 300u);
    ASSERT_EQ(form->MaskImg->Bitmap()->Width(), expected.Width());
    EXPECT_EQ(ColourDifference(*form->MaskImg->Bitmap(), expected), "");
  }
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
  ExpectReloadsAfterPresetsMakeNoNewMemory(form, [&](int preset) { SelectComboItem(form->MaskGradCombo, preset); },
                                           maskPath, *mask);
  EXPECT_TRUE(errors.empty());
}

// A mask file in a pixel format of its own, written by the image library: a grey ramp with a
// little noise, as scanned masks are. At 4000 x 3000 any buffer of the picture's size is past
// the heap's largest threshold for mapping, and mapped afresh each time it is taken.
struct TMaskFileCase {
  const char* name;
  imaging::TIEPixelFormat format;
  const char* extension;
  int32_t bitsPerSample, samplesPerPixel;
  bool alpha;
  int32_t width = 2000, height = 1500;
};

std::string WriteMaskFile(const std::string& path, const TMaskFileCase& c) {
  // Drawn in 24 bits and converted: SetPixel24 writes three bytes a pixel whatever the format,
  // past the rows (and the block) of a narrower one.
  imaging::TIEBitmap picture(c.width, c.height, imaging::ie24RGB);
  uint32_t noise = 12345;
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x) {
      noise = noise * 1103515245u + 12345u;
      const uint8_t grey = uint8_t((x / 8 + y / 6 + (noise >> 28)) & 0xFF);
      picture.SetPixel24(x, y, imaging::TRGB{grey, grey, grey});
    }
  picture.ConvertTo(c.format);
  if (c.alpha) {
    imaging::TIEBitmap* alpha = picture.AlphaChannel();
    for (int32_t y = 0; y < picture.Height(); ++y)
      for (int32_t x = 0; x < picture.Width(); ++x) static_cast<uint8_t*>(alpha->Scanline(y))[x] = uint8_t(255 - (x & 63));
  }
  auto io = imaging::TImageIO::CreateFromBitmap(&picture);
  io->Params().BitsPerSample = c.bitsPerSample;
  io->Params().SamplesPerPixel = c.samplesPerPixel;
  io->SaveToFile(std::u16string(path.begin(), path.end()));
  return path;
}

// Where the mask differs from the file's picture as the image library reads it ("" when nowhere).
std::string DifferenceFromTheFile(const bitmap::TBitmap32& mask, const std::string& path) {
  imaging::TIEBitmap file;
  auto io = imaging::TImageIO::CreateFromBitmap(&file);
  io->LoadFromFile(std::u16string(path.begin(), path.end()));
  if (file.Width() != mask.Width() || file.Height() != mask.Height()) return "another size";
  for (int32_t y = 0; y < file.Height(); ++y)
    for (int32_t x = 0; x < file.Width(); ++x) {
      const imaging::TRGB p = file.GetPixelRGB(x, y);
      const bitmap::TColor32 expected = 0xFF000000u | bitmap::TColor32(p.r) << 16 | bitmap::TColor32(p.g) << 8 | p.b;
      const bitmap::TColor32 actual = mask.ScanLine(y)[x] | 0xFF000000u;
      if (actual != expected)
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(actual) + " for " +
               std::to_string(expected);
    }
  return "";
}

// Whatever the mask file's pixel format, loading it again after a preset replaced it takes the
// memory of its first load, as a reload of the base does.
TEST_F(MainFormTest, AMaskOfAnyPixelFormatLoadedAgainAfterAPresetMakesNoNewMemory) {
  const TMaskFileCase cases[] = {
      {"24-bit BMP", imaging::ie24RGB, "bmp", 8, 3, false},
      {"8-bit grey PNG", imaging::ie8g, "png", 8, 1, false},
      {"16-bit grey PNG", imaging::ie16g, "png", 16, 1, false},
      {"paletted BMP", imaging::ie8p, "bmp", 8, 1, false},
      {"1-bit BMP", imaging::ie1g, "bmp", 1, 1, false},
      {"RGBA PNG", imaging::ie24RGB, "png", 8, 4, true},
      {"grey JPEG", imaging::ie8g, "jpg", 8, 1, false},
      {"grey JPEG, 4000 x 3000", imaging::ie8g, "jpg", 8, 1, false, 4000, 3000},
      {"8-bit grey PNG, 4000 x 3000", imaging::ie8g, "png", 8, 1, false, 4000, 3000},
      {"paletted BMP, 4000 x 3000", imaging::ie8p, "bmp", 8, 1, false, 4000, 3000},
      {"24-bit BMP, 4000 x 3000", imaging::ie24RGB, "bmp", 8, 3, false, 4000, 3000},
  };
  int32_t baseWidth = 0;
  for (const TMaskFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.width != baseWidth) {
      // The base and the overlay as large as the mask, as a user's pictures are.
      const auto base = MakePicture(c.width, c.height, [](int x, int y) { return bitmap::TColor32(x * 7 + y); });
      const std::string basePath = PictureFile("base" + std::to_string(c.width) + ".bmp", *base);
      form->LoadOverlay(basePath);
      form->LoadBase(basePath);
      if (baseWidth == 0) OpenPalettes();
      baseWidth = c.width;
    }
    const std::string maskPath =
        WriteMaskFile(folder.File("mask" + std::to_string(c.width) + "." + c.extension), c);
    form->LoadMask(maskPath);
    vcl::Application->ProcessMessages();
    ASSERT_EQ(form->MaskImg->Bitmap()->Width(), c.width);
    bitmap::TBitmap32 firstLoad;
    firstLoad.Assign(form->MaskImg->Bitmap());
    EXPECT_EQ(DifferenceFromTheFile(firstLoad, maskPath), "");
    ExpectReloadsAfterPresetsMakeNoNewMemory(form, [&](int preset) { SelectComboItem(form->MaskGradCombo, preset); },
                                             maskPath, firstLoad);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace app_test
