// Truncated and damaged packed skins and Options.dat files: the manager ends on its previous
// skin (or none), never crashes, hangs or reads past its input, and every skin it loads paints
// all its sections and masks off screen without raising.
#include <gtest/gtest.h>

#include <algorithm>

#include "clib/jpeg_bridge.h"
#include "clib/png_bridge.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/png/png_registration.h"
#include "skin/engine/skin_convertor.h"
#include "skin/engine/skin_load_budget.h"
#include "vcl/runtime/exceptions.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_notices.h"
#include "tests/skin/engine/test_skin.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/fuzz_test_index.h"
#include "tests/support/temp_folder.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/sysutils.h"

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

  // Puts an input where the load under test finds it, its bytes written over the file as any
  // program replaces one. How the input got there is not what is tested: a save through a
  // temporary file per input cost more than the load, and changed the folder each time.
  void PlaceInput(const std::string& folder, const std::string& name, const uint8_t* data, int32_t size) {
    test_files::WriteFileBytes(temp.UnixFile(folder) + "/" + name, fuzz::Bytes(data, data + size));
  }

  // After a load that failed, the previous skin is back, whole and active.
  void CheckOutcome(const std::string& tried) {
    if (manager->LastLoadError().empty()) {
      EXPECT_EQ(manager->SkinName(), tried);
      // What a loaded skin holds stays within the ceiling a skin may take.
      EXPECT_LE(ModelPixels(*manager), MaxSkinImagePixels);
      fuzz::NotePictureBytes(uint64_t(ModelPixels(*manager)) * 4);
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
    PlaceInput("Damaged", "Options.dat", data, size);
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
      PlaceInput("Pictures", name, data, size);
      Load("Pictures");
      CheckOutcome("Pictures");
    });
  }
  EXPECT_EQ(DescribeModel(*manager), good);
}

// ---- A sample of every kind of picture a skin may hold ---------------------------------------

// A value per pixel and channel that makes neighbours differ.
uint8_t SkinFuzzSample(int x, int y, int c) { return uint8_t(x * 37 + y * 11 + c * 83 + (x ^ y) * 5); }

std::string SkinFuzzBmp(vcl::TPixelFormat format, int width, int height) {
  vcl::TBitmap bitmap;
  bitmap.SetPixelFormat(format);
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
    const int rowBytes = int((int64_t(width) * (format == vcl::pf1bit   ? 1
                                                : format == vcl::pf4bit ? 4
                                                : format == vcl::pf8bit ? 8
                                                : format == vcl::pf16bit ? 16
                                                : format == vcl::pf24bit ? 24
                                                                         : 32) + 7) / 8);
    for (int i = 0; i < rowBytes; ++i) row[i] = SkinFuzzSample(i, y, 0);
  }
  vcl::TMemoryStream out;
  bitmap.SaveToStream(&out);
  return std::string(static_cast<const char*>(out.Memory()), size_t(out.Size()));
}

// A run-length BMP of 4 or 8 bits: runs of up to seven pixels, an absolute run, a delta and
// the row and picture ends.
std::string SkinFuzzRleBmp(int bits, int width, int height) {
  std::string data;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    if (y == 2) data += std::string("\0\2\3\1", 4), x = 3;  // a delta: three right, a row up
    for (; x + 4 <= width; x += 4) {
      if (x % 8 == 0) {
        data += char(4), data += char(SkinFuzzSample(x, y, 0));
      } else {
        data += std::string("\0", 1) + char(4);  // an absolute run of four
        for (int i = 0; i < (bits == 8 ? 4 : 2); ++i) data += char(SkinFuzzSample(x + i, y, 1));
        if (bits == 4) data += std::string("\0", 1);  // padded to a word
      }
    }
    data += std::string("\0\0", 2);
  }
  data += std::string("\0\1", 2);
  const int colours = 16;  // an 8-bit picture may name fewer colours than it could
  std::string bmp = "BM";
  const auto put16 = [&](uint32_t v) { bmp += char(v & 0xFF), bmp += char(v >> 8 & 0xFF); };
  const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  const uint32_t offset = 14 + 40 + uint32_t(colours) * 4;
  put32(uint32_t(offset + data.size())), put32(0), put32(offset);
  put32(40), put32(uint32_t(width)), put32(uint32_t(height)), put16(1), put16(uint16_t(bits));
  put32(bits == 8 ? 1 : 2), put32(uint32_t(data.size())), put32(0), put32(0), put32(uint32_t(colours)), put32(0);
  for (int i = 0; i < colours; ++i) put32(uint32_t(i * 0x0B1D27) & 0xFFFFFF);
  return bmp + data;
}

int SkinFuzzAppend(void* stream, const void* buffer, int count) {
  static_cast<std::string*>(stream)->append(static_cast<const char*>(buffer), size_t(count));
  return count;
}

std::string SkinFuzzPng(int colourType, int bitDepth, int width, int height) {
  const int channels = colourType == PNG_LIB_RGB ? 3 : colourType == PNG_LIB_RGB_ALPHA ? 4
                     : colourType == PNG_LIB_GRAY_ALPHA ? 2 : 1;
  const size_t rowBytes = (size_t(width) * channels * bitDepth + 7) / 8;
  std::vector<uint8_t> pixels(rowBytes * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = SkinFuzzSample(int(i % rowBytes), int(i / rowBytes), 0);
  std::vector<unsigned char*> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * rowBytes;
  std::vector<unsigned char> palette(256 * 3);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
  png_lib_write_info info{};
  info.width = unsigned(width), info.height = unsigned(height);
  info.bit_depth = bitDepth, info.color_type = colourType;
  if (colourType == PNG_LIB_PALETTE) info.palette_count = 1 << bitDepth, info.palette = palette.data();
  info.filter = -1, info.compression_level = 6;
  std::string png;
  EXPECT_TRUE(png_lib_write(&png, SkinFuzzAppend, &info, rows.data()));
  return png;
}

std::string SkinFuzzJpeg(int width, int height, bool progressive, bool arithmetic, bool cmyk) {
  std::string jpeg;
  jpeg_lib_writer* writer = jpeg_lib_writer_create(nullptr, SkinFuzzAppend, &jpeg);
  jpeg_lib_encode_options options{};
  options.width = width, options.height = height;
  options.in_components = cmyk ? 4 : 3;
  options.jpeg_color_space = cmyk ? JPEG_LIB_CS_CMYK : JPEG_LIB_CS_YCBCR;
  options.quality = 85, options.progressive = progressive, options.arithmetic = arithmetic;
  std::vector<unsigned char> row(size_t(width) * options.in_components);
  EXPECT_TRUE(jpeg_lib_writer_start(writer, &options));
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = SkinFuzzSample(int(i), y, 2);
    EXPECT_EQ(jpeg_lib_writer_write_row(writer, row.data()), 1);
  }
  EXPECT_TRUE(jpeg_lib_writer_finish(writer));
  jpeg_lib_writer_destroy(writer);
  return jpeg;
}

// The size-like fields of a sample, for damaged copies whose header lies: a BMP's file size,
// data offset, width, height, data size and colour count; a PNG's width, height and chunk
// lengths; a JPEG's frame size and marker segment lengths.
std::vector<fuzz::TSizeField> SkinFuzzSizeFields(const std::string& sample) {
  std::vector<fuzz::TSizeField> fields;
  if (sample.compare(0, 2, "BM") == 0) {
    for (size_t at : {2, 10, 18, 22, 34, 46}) fields.push_back({at, 4, false});
  } else if (sample.compare(1, 3, "PNG") == 0) {
    for (size_t at = 8; at + 8 <= sample.size();) {
      fields.push_back({at, 4, true});
      const size_t length = size_t(uint8_t(sample[at])) << 24 | size_t(uint8_t(sample[at + 1])) << 16 |
                            size_t(uint8_t(sample[at + 2])) << 8 | uint8_t(sample[at + 3]);
      if (sample.compare(at + 4, 4, "IHDR") == 0) fields.push_back({at + 8, 4, true}), fields.push_back({at + 12, 4, true});
      at += 12 + length;
    }
  } else {
    for (size_t at = 2; at + 4 <= sample.size() && uint8_t(sample[at]) == 0xFF;) {
      const uint8_t marker = uint8_t(sample[at + 1]);
      fields.push_back({at + 2, 2, true});
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        fields.push_back({at + 5, 2, true}), fields.push_back({at + 7, 2, true});
      if (marker == 0xDA) break;  // coded data follows
      at += 2 + (size_t(uint8_t(sample[at + 2])) << 8 | uint8_t(sample[at + 3]));
    }
  }
  return fields;
}

TEST_F(SkinFuzz, DamagedPicturesOfEveryKind) {
  // Each kind of picture a skin may hold, damaged, as a border mask and a texture of its own
  // (a JPEG as a texture): what its decoder makes of it is counted, decoded within the
  // ceiling and painted, or the picture is left out.
  struct Kind {
    const char* name;
    const char* file;
    std::string sample;
  } kinds[] = {
      {"1-bit BMP", "pic.bmp", SkinFuzzBmp(vcl::pf1bit, 9, 6)},
      {"4-bit BMP", "pic.bmp", SkinFuzzBmp(vcl::pf4bit, 9, 6)},
      {"8-bit BMP", "pic.bmp", SkinFuzzBmp(vcl::pf8bit, 9, 6)},
      {"16-bit BMP", "pic.bmp", SkinFuzzBmp(vcl::pf16bit, 9, 6)},
      {"32-bit BMP", "pic.bmp", SkinFuzzBmp(vcl::pf32bit, 9, 6)},
      {"4-bit run-length BMP", "pic.bmp", SkinFuzzRleBmp(4, 12, 6)},
      {"8-bit run-length BMP", "pic.bmp", SkinFuzzRleBmp(8, 12, 6)},
      {"RGB PNG", "pic.png", SkinFuzzPng(PNG_LIB_RGB, 8, 9, 6)},
      {"16-bit RGBA PNG", "pic.png", SkinFuzzPng(PNG_LIB_RGB_ALPHA, 16, 9, 6)},
      {"palette PNG", "pic.png", SkinFuzzPng(PNG_LIB_PALETTE, 8, 9, 6)},
      {"2-bit palette PNG", "pic.png", SkinFuzzPng(PNG_LIB_PALETTE, 2, 9, 6)},
      {"grey PNG", "pic.png", SkinFuzzPng(PNG_LIB_GRAY, 8, 9, 6)},
      {"1-bit grey PNG", "pic.png", SkinFuzzPng(PNG_LIB_GRAY, 1, 9, 6)},
      {"grey and alpha PNG", "pic.png", SkinFuzzPng(PNG_LIB_GRAY_ALPHA, 8, 9, 6)},
      {"baseline JPEG", "pic.jpg", SkinFuzzJpeg(9, 6, false, false, false)},
      {"progressive JPEG", "pic.jpg", SkinFuzzJpeg(9, 6, true, false, false)},
      {"arithmetic progressive JPEG", "pic.jpg", SkinFuzzJpeg(9, 6, true, true, false)},
      {"CMYK JPEG", "pic.jpg", SkinFuzzJpeg(9, 6, false, false, true)},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string upper = vcl::UpperCase(kind.file);
    const bool jpeg = upper.find(".JPG") != std::string::npos;
    // A skin of the picture alone, loaded again for each input: a failed load keeps the skin
    // in use, a sound one is painted whole.
    const std::string options = "[GLOBALINFO]\r\nVERSION=6.5\r\n[PICTURES]\r\n" +
                                (jpeg ? "PATTERN=" + std::string(kind.file) + "\r\n"
                                      : "BORDERSMASK=!" + upper + "!3!1!0\r\nPATTERN=!" + upper + "!1!0!1\r\n");
    WriteSkinFolder(temp.File("Kinds"), {{"Options.dat", options}, {kind.file, kind.sample}});
    Load("Kinds");
    ASSERT_TRUE(manager->LastLoadError().empty()) << manager->LastLoadError();
    ASSERT_EQ(manager->Masks.size(), jpeg ? 1u : 2u);
    fuzz::Fuzz(kind.name, ToBytes(kind.sample), 2024, [&](uint8_t* data, int32_t size) {
      PlaceInput("Kinds", kind.file, data, size);
      Load("Kinds");
      ASSERT_TRUE(manager->Active());
      if (!manager->LastLoadError().empty()) return;
      EXPECT_LE(ModelPixels(*manager), MaxSkinImagePixels);
      fuzz::NotePictureBytes(uint64_t(ModelPixels(*manager)) * 4);
      PaintEverything(*manager);
    }, SkinFuzzSizeFields(kind.sample));
    manager->SetSkinName("Good");
    ASSERT_TRUE(manager->LastLoadError().empty());
  }
  EXPECT_EQ(DescribeModel(*manager), good);
}

// Every reader the component library's picture registry holds once the skin has registered its
// PNG reader, by the extensions it reads: each has a fuzz test, so that a reader registered
// later cannot be left out of the deep runs. The picture formats' own registrations are checked
// beside their fuzz tests.
TEST(SkinPictureRegistryFuzz, EveryRegisteredPictureReaderHasAFuzzTest) {
  skin::png::RegisterSkinPngFormat();
  const std::vector<std::string> registered =
      fuzz::ExtensionsOfMask(vcl::GraphicFileMask(vcl::TGraphic::GraphicClass()));
  skin::png::UnregisterSkinPngFormat();
  const std::string componentGraphics = "PictureFormatsFuzz.ComponentLibraryGraphicsLoadAndDraw";
  const std::vector<std::string> metafiles = {componentGraphics,
                                              "MetafilePlaybackBudget.DamagedAndLyingMetafilesDrawWithinTheBudget"};
  const std::vector<std::string> jpegs = {componentGraphics, "Jpeg.FuzzedFilesWithLyingFrames",
                                          "SkinFuzz.DamagedPicturesOfEveryKind"};
  const fuzz::TReaderFuzzTable table = {
      {"bmp", {componentGraphics, "BmpFiles.SurvivesDamageAndHeaderLies", "SkinFuzz.DamagedPicturesOfEveryKind"}},
      {"ico", {componentGraphics}},
      {"emf", metafiles},
      {"wmf", metafiles},
      {"jpg", jpegs},
      {"jpeg", jpegs},
      {"png",
       {"SkinPngReader.TruncationsAndRandomDamageEndInTheReadersError",
        "SkinPngReader.DamageBehindRepairedChecksumsEndsInTheReadersError", "SkinFuzz.DamagedPicturesOfEveryKind"}},
  };
  EXPECT_GE(registered.size(), 7u);
  EXPECT_TRUE(fuzz::EveryReaderHasAFuzzTest(registered, table));
}

}  // namespace
