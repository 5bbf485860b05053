// Truncated and damaged packed skins and Options.dat files: the manager ends on its previous
// skin (or none), never crashes, hangs or reads past its input, and every skin it loads paints
// all its sections and masks off screen without raising.
#include <gtest/gtest.h>

#include <algorithm>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/skin_convertor.h"
#include "skin/engine/skin_load_budget.h"
#include "vcl/runtime/exceptions.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_notices.h"
#include "tests/skin/engine/test_skin.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/temp_folder.h"

using namespace skin;
using namespace skin_test;

namespace {

fuzz::Bytes ToBytes(const std::string& s) { return fuzz::Bytes(s.begin(), s.end()); }

// What a user's controls would paint with the skin: every section as an item in both states,
// onto 24- and 32-bit bitmaps over a background bitmap, and every mask as a border and a
// glyph. A painter that raised here would raise out of a paint message.
void PaintEverything(TsSkinManager& manager) {
  for (auto make : {&CreateBmp24, &CreateBmp32}) {
    auto target = make(100, 30);
    auto background = make(100, 30);
    TsBackgroundInfo info{background.get(), 0, 0, 0xC0C0C0, true};
    for (size_t i = 0; i < manager.Sections.size(); ++i)
      for (int32_t state : {0, 1})
        PaintSectionItem(int32_t(i), manager.Sections[i].SectionName, info, -1, -1, &manager, target.get(),
                         vcl::TPoint{3, 2}, vcl::TRect{0, 0, 100, 30}, state, true);
    for (const TsMaskData& mask : manager.Masks)
      for (int32_t state : {0, 1}) {
        PaintSlicedMask(target.get(), vcl::TRect{0, 0, 100, 30}, true, info, mask, state, true);
        PaintMaskGlyph(target.get(), vcl::TPoint{-2, 4}, state, info, mask, state == 0 ? kGlyphNormal : 0);
      }
  }
}

// The pixels the loaded model holds: its master image, its masks' own images and its patterns.
int64_t ModelPixels(const TsSkinManager& manager) {
  int64_t pixels = int64_t(manager.MasterBitmap()->Width()) * manager.MasterBitmap()->Height();
  for (const TsMaskData& mask : manager.Masks)
    if (mask.Image) pixels += int64_t(mask.Image->Width()) * mask.Image->Height();
  for (const TsPatternData& pattern : manager.Patterns)
    if (pattern.Image) pixels += int64_t(pattern.Image->Width()) * pattern.Image->Height();
  return pixels;
}

// A manager whose skin "Good" is loaded from a folder; the fuzzed skin is loaded after it and
// must either load or leave "Good" exactly as it was.
class SkinFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    // A damaged version number can ask for the newer-skin notice; shown, it would wait for a
    // click that never comes.
    OnSkinNotice = [](const std::string&) {};
    entries = TestSkinEntries();
    WriteSkinFolder(temp.File("Good"), entries);
    manager.reset(vcl::New<TsSkinManager>(nullptr));
    manager->SetSkinDirectory(temp.Path());
    manager->SetSkinName("Good");
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    good = DescribeModel(*manager);
  }
  void TearDown() override { OnSkinNotice = nullptr; }

  // Loads the skin; a failure reaches this caller as an exception with the message kept.
  void Load(const std::string& name) {
    try {
      manager->SetSkinName(name);
    } catch (const vcl::Exception& e) {
      ASSERT_FALSE(manager->LastLoadError().empty());
      ASSERT_EQ(e.Message(), manager->LastLoadError());
    }
  }

  // After a load that failed, the previous skin is back, whole and active.
  void CheckOutcome(const std::string& tried) {
    if (manager->LastLoadError().empty()) {
      EXPECT_EQ(manager->SkinName(), tried);
      // What a loaded skin holds stays within the ceiling a skin may take.
      EXPECT_LE(ModelPixels(*manager), MaxSkinImagePixels);
      PaintEverything(*manager);
      // Back to the good skin for the next input.
      manager->SetSkinName("Good");
      ASSERT_TRUE(manager->LastLoadError().empty());
    }
    ASSERT_EQ(manager->SkinName(), "Good");
    ASSERT_TRUE(manager->SkinData()->Active);
    ASSERT_TRUE(manager->Active());
    ASSERT_EQ(manager->Sections.size(), 7u);
  }

  TestTempFolder temp;
  std::vector<TacPackEntry> entries;
  std::unique_ptr<TsSkinManager> manager;
  std::string good;
};

TEST_F(SkinFuzz, DamagedPackedSkins) {
  std::string packed = PackEntries(entries);
  // The container alone, read where it ends at a guard page.
  fuzz::Fuzz("packed skin container", ToBytes(packed), 1234, [](uint8_t* data, int32_t size) {
    fuzz::TGuardedStream stream(data, size);
    TacSkinConvertor convertor;
    convertor.SetPackedStream(&stream, false);
    convertor.Parse();
  });
  // The whole load, from a stored skin's "Data".
  TsStoredSkin* item = manager->InternalSkins()->Add();
  item->SetName("Stored");
  fuzz::Fuzz("stored packed skin", ToBytes(packed), 4321, [&](uint8_t* data, int32_t size) {
    item->PackedData()->Clear();
    item->PackedData()->WriteBuffer(data, size);
    Load("Stored");
    CheckOutcome("Stored");
  });
  EXPECT_EQ(DescribeModel(*manager), good);
}

TEST_F(SkinFuzz, EveryTruncationOfAPackedSkin) {
  std::string packed = PackEntries(entries);
  TsStoredSkin* item = manager->InternalSkins()->Add();
  item->SetName("Stored");
  // Empty "Data" is the older stored format, not a truncation: start at one byte.
  for (size_t n = 1; n < packed.size(); ++n) {
    item->PackedData()->Clear();
    item->PackedData()->WriteBuffer(packed.data(), int32_t(n));
    Load("Stored");
    ASSERT_FALSE(manager->LastLoadError().empty()) << n;
    ASSERT_NO_FATAL_FAILURE(CheckOutcome("Stored")) << n;
  }
  EXPECT_EQ(DescribeModel(*manager), good);
}

TEST_F(SkinFuzz, DamagedOptionsFiles) {
  std::vector<TacPackEntry> images(entries.begin() + 1, entries.end());
  WriteSkinFolder(temp.File("Damaged"), images);
  fuzz::Fuzz("Options.dat", ToBytes(TestOptions), 99, [&](uint8_t* data, int32_t size) {
    vcl::TMemoryStream file;
    file.WriteBuffer(data, size);
    file.SaveToFile(temp.File("Damaged") + "\\Options.dat");
    Load("Damaged");
    CheckOutcome("Damaged");
  });
  EXPECT_EQ(DescribeModel(*manager), good);
}

TEST_F(SkinFuzz, DamagedImagesOfAFolderSkin) {
  // A picture of the skin damaged at a time, the others and the options sound: what the
  // decoders make of a damaged header is counted, decoded within the ceiling, and painted. The
  // master image, a mask's own bitmap and a JPEG small enough to become a mask.
  WriteSkinFolder(temp.File("Pictures"), entries);
  for (const char* name : {"master.bmp", "frame.bmp", "tex.jpg"}) {
    auto sample = std::find_if(entries.begin(), entries.end(), [&](const TacPackEntry& e) { return e.Name == name; });
    ASSERT_NE(sample, entries.end()) << name;
    fuzz::Fuzz(name, ToBytes(sample->Data), 700, [&](uint8_t* data, int32_t size) {
      vcl::TMemoryStream file;
      file.WriteBuffer(data, size);
      file.SaveToFile(temp.File("Pictures") + "\\" + name);
      Load("Pictures");
      CheckOutcome("Pictures");
    });
  }
  EXPECT_EQ(DescribeModel(*manager), good);
}

}  // namespace
