// Pictures of a skin are decoded once per load, however many keys name them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "skin/engine/skin_convertor.h"
#include "skin/engine/skin_images.h"
#include "skin/engine/skin_load_budget.h"
#include "tests/skin/engine/bitmap_pixels.h"
#include "tests/skin/engine/test_skin.h"
#include "vcl/graphics/jpeg.h"

using namespace skin;

namespace {

std::string SkinImagesBmp(vcl::TPixelFormat format, int width, int height) {
  auto bitmap = skin_test::MakeBitmap(format, width, height);
  bitmap->Canvas()->Brush()->SetColor(0x00336699);
  bitmap->Canvas()->FillRect(vcl::TRect{0, 0, width, height});
  vcl::TMemoryStream out;
  bitmap->SaveToStream(&out);
  return std::string(static_cast<const char*>(out.Memory()), size_t(out.Size()));
}

std::string SkinImagesJpeg() {
  auto bitmap = skin_test::MakeBitmap(vcl::pf24bit, 16, 8);
  vcl::TJPEGImage jpeg;
  jpeg.Assign(bitmap.get());
  vcl::TMemoryStream out;
  jpeg.SaveToStream(&out);
  return std::string(static_cast<const char*>(out.Memory()), size_t(out.Size()));
}

TEST(SkinImages, EachFileIsDecodedOncePerLoadWhateverNamesIt) {
  std::string damaged = SkinImagesBmp(vcl::pf8bit, 8, 8);
  damaged.resize(damaged.size() / 2);
  const std::vector<TacPackEntry> entries = {
      {"Options.dat", "[GLOBALINFO]\r\n"},
      {"pic.bmp", SkinImagesBmp(vcl::pf8bit, 12, 5)},
      {"damaged.bmp", damaged},
      {"pat.jpg", SkinImagesJpeg()},
  };
  const std::string packed = skin_test::PackEntries(entries);
  vcl::TMemoryStream stream;
  stream.WriteBuffer(packed.data(), int32_t(packed.size()));
  TacSkinConvertor container;
  container.SetPackedStream(&stream, false);
  container.Parse();

  TSkinLoadBudget budget;
  // 64 keys, in any letter case: one decode, and each key a picture of its own.
  std::vector<std::shared_ptr<vcl::TBitmap>> pictures;
  for (int i = 0; i < 64; ++i) pictures.push_back(LoadSkinImage(i % 2 ? "PIC.BMP" : "pic.bmp", &container, "", false, budget));
  EXPECT_EQ(budget.Decodes(), 1);
  for (const auto& picture : pictures) {
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 12);
    EXPECT_EQ(picture->Height(), 5);
    EXPECT_EQ(picture->PixelFormat(), vcl::pf8bit);
  }
  EXPECT_NE(pictures[0], pictures[1]);
  // A key's picture changed after it was given leaves the others' alone.
  pictures[1]->Canvas()->SetPixels(0, 0, 0x00FFFFFF);
  pictures[0]->SetPixelFormat(vcl::pf24bit);  // as a mask key does to its picture
  const auto later = LoadSkinImage("Pic.Bmp", &container, "", false, budget);
  ASSERT_TRUE(later);
  const vcl::TColor colour = pictures[3]->Canvas()->Pixels(0, 0);
  EXPECT_NE(colour, 0x00FFFFFF);
  EXPECT_EQ(later->Canvas()->Pixels(0, 0), colour);
  EXPECT_EQ(pictures[2]->Canvas()->Pixels(0, 0), colour);
  EXPECT_EQ(budget.Decodes(), 1);

  // A damaged file is tried once; every key naming it finds it missing.
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(LoadSkinImage("damaged.bmp", &container, "", false, budget));
  EXPECT_EQ(budget.Decodes(), 2);

  // A JPEG pattern is decoded once and shared.
  const auto first = LoadSkinJpeg("PAT.JPG", &container, "", budget);
  const auto second = LoadSkinJpeg("pat.jpg", &container, "", budget);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(budget.Decodes(), 3);
}

}  // namespace
