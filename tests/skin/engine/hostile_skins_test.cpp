// Skins made to hurt: values out of range, inside-out rectangles, images that claim huge sizes,
// glows and shadows sized by the skin. Each is refused at load with a message, the skin in use
// staying, or painted within bounds without raising.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clib/jpeg_bridge.h"
#include "skin/engine/builtin_shadows.h"
#include "skin/engine/graphics/glow_effects.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/skin_load_budget.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_notices.h"
#include "skin/engine/skin_value_checks.h"
#include "tests/skin/engine/glow_mask_fixture.h"
#include "tests/skin/engine/png/png_samples.h"
#include "tests/skin/engine/test_skin.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

using namespace skin;
using namespace skin_test;

namespace {

void Put16(std::string& s, uint32_t v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// An 8-bit run-length BMP of the size whose data ends at once: a few hundred bytes that
// decode to width x height pixels.
std::string RunLengthBmp(int32_t width, int32_t height) {
  std::string bmp = "BM";
  const uint32_t offset = 14 + 40 + 256 * 4;
  Put32(bmp, offset + 2);
  Put32(bmp, 0);
  Put32(bmp, offset);
  Put32(bmp, 40);
  Put32(bmp, uint32_t(width));
  Put32(bmp, uint32_t(height));
  Put16(bmp, 1);
  Put16(bmp, 8);
  Put32(bmp, 1);  // run-length, 8 bits
  Put32(bmp, 2);
  Put32(bmp, 0), Put32(bmp, 0), Put32(bmp, 256), Put32(bmp, 0);
  bmp += std::string(256 * 4, '\0');
  bmp += std::string("\0\1", 2);  // end of bitmap
  return bmp;
}

// A JPEG of one flat colour (every block alike, so any scan of it decodes as well again),
// progressive on request.
std::string FlatJpeg(int width, int height, bool progressive) {
  const std::vector<uint8_t> row(size_t(width) * 3, 0x80);
  jpeg_lib_mem_encode_options options{90, progressive, 0, 0};
  unsigned char* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(jpeg_lib_mem_encode(row.data(), 0, width, height, 3, &options, &out, &size), 0);
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  jpeg_lib_mem_free(out);
  return jpeg;
}

// The scans of a JPEG: coded data never holds FF DA, so each one starts a scan.
int ScanCount(const std::string& jpeg) {
  int scans = 0;
  for (size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos; at = jpeg.find("\xFF\xDA", at + 2)) ++scans;
  return scans;
}

// A progressive JPEG whose last scan is repeated until it has `scans` scans: a few bytes a
// scan, each scan going over the whole picture again.
std::string RepeatedScanJpeg(int scans) {
  const std::string jpeg = FlatJpeg(16, 16, true);
  const size_t last = jpeg.rfind("\xFF\xDA"), end = jpeg.size() - 2;  // before the end marker
  const std::string scan = jpeg.substr(last, end - last);
  std::string bomb = jpeg.substr(0, end);
  for (int i = ScanCount(jpeg); i < scans; ++i) bomb += scan;
  return bomb + jpeg.substr(end);
}

// A JPEG of `width` x `height` (its coded data that of 8 x 8, cut short) whose start marker is
// followed by FF 00 and two bytes: the decoder skips them as fill and finds an application
// block holding a 1 x 1 frame header, which it passes over. Read as a marker with a length,
// the same bytes lead straight to that fake frame.
std::string LyingJpeg(int width, int height) {
  std::string real = FlatJpeg(8, 8, false);
  const size_t frame = real.find("\xFF\xC0");
  real[frame + 5] = char(height >> 8), real[frame + 6] = char(height);
  real[frame + 7] = char(width >> 8), real[frame + 8] = char(width);
  const std::string fakeFrame("\xFF\xC0\0\x0B\x08\0\x01\0\x01\x01\x01\x11\0", 13);
  const std::string hidden = std::string("\xFF\xE0\0", 3) + char(2 + fakeFrame.size()) + fakeFrame;
  return real.substr(0, 2) + std::string("\xFF\0\0\x06", 4) + hidden + real.substr(2);
}

// The test skin with `line` added below the `section` header of its options.
std::string OptionsWith(const std::string& section, const std::string& line) {
  std::string options = TestOptions;
  const size_t header = options.find(section + "\r\n");
  EXPECT_NE(header, std::string::npos) << section;
  options.insert(header + section.size() + 2, line + "\r\n");
  return options;
}

// A manager on the good test skin "Good" from a folder; the hostile skins go beside it.
class HostileSkins : public ::testing::Test {
 protected:
  void SetUp() override {
    OnSkinNotice = [](const std::string&) {};
    WriteSkinFolder(temp.File("Good"), TestSkinEntries());
    manager = NewManager();
    manager->SetSkinDirectory(temp.Path());
    manager->SetSkinName("Good");
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    good = DescribeModel(*manager);
  }
  void TearDown() override { OnSkinNotice = nullptr; }

  // Loads the skin, which must be refused naming it, with `message` (or a message that begins
  // with it) as the reason, the good skin staying as it was.
  void ExpectRefused(const std::string& name, const std::string& message) {
    SCOPED_TRACE(name);
    try {
      manager->SetSkinName(name);
      ADD_FAILURE() << "loaded";
    } catch (const vcl::Exception& e) {
      const std::string named = "\\" + name + (e.Message().find(".asz\" cannot") != std::string::npos ? ".asz" : "") +
                                "\" cannot be used: ";
      const size_t reason = e.Message().find(named);
      ASSERT_NE(reason, std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().substr(reason + named.size(), message.size()), message);
    }
    EXPECT_EQ(manager->SkinName(), "Good");
    EXPECT_TRUE(manager->SkinData()->Active);
    EXPECT_EQ(DescribeModel(*manager), good);
  }

  TestTempFolder temp;
  std::unique_ptr<TsSkinManager> manager;
  std::string good;
};

TEST_F(HostileSkins, ValuesOutOfRangeRefuseTheSkin) {
  struct Case {
    const char* section;
    const char* line;
    const char* message;
  } cases[] = {
      // 65535 frames narrowed to 16 bits were -1, and the frame width divided -2^31 by it.
      {"[PANEL]", "IMGTOPLEFT=#(-2147483648,0,0,48)(65535,1,0,1)", "[PANEL] IMGTOPLEFT"},
      {"[PANEL]", "FRAMES=#(0,0,16,16)(70000,1,0,1)", "[PANEL] FRAMES"},
      {"[PANEL]", "LEFTOF=#(-16,0,16,16)(1,1,0,1)", "[PANEL] LEFTOF"},
      {"[BUTTON]", "INSIDEOUT=^0048^0016^0000^0032^0004^0004^0004^0004^3^1^0^0", "[BUTTON] INSIDEOUT"},
      {"[BUTTON]", "UPSIDEDOWN=@0000@0016@0016@0000@2@1", "[BUTTON] UPSIDEDOWN"},
      {"[BASE]", "FRAMES=!frame.BMP!40000!1!0", "[BASE] FRAMES"},
      {"[BASE]", "NEGATIVE=!frame.BMP!-3!1!0", "[BASE] NEGATIVE"},
      {"[BASE]", "TYPE=!frame.BMP!3!-5!0", "[BASE] TYPE"},
      {"[BASE]", "MARGINS=!frame.BMP!3!1!0!4!70000!4!4", "[BASE] MARGINS"},
      {"[GLOBALINFO]", "BORDERWIDTH=40000", "[GLOBALINFO] BORDERWIDTH"},
      // The offset sizes the built-in shadow: 5000 took seconds and most of a gigabyte.
      {"[GLOBALINFO]", "FORMOFFSET=5000", "[GLOBALINFO] FORMOFFSET"},
      {"[GLOBALINFO]", "FORMOFFSET=-256", "[GLOBALINFO] FORMOFFSET"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "Hostile" + std::to_string(n++);
    WriteSkinFolder(temp.File(name), TestSkinEntries(OptionsWith(c.section, c.line)));
    ExpectRefused(name, std::string("Skin value out of range: ") + c.message);
  }
  // The largest values within the bounds still load.
  WriteSkinFolder(temp.File("Bounds"), TestSkinEntries(OptionsWith("[GLOBALINFO]", "FORMOFFSET=255")));
  manager->SetSkinName("Bounds");
  EXPECT_EQ(manager->SkinData()->FormOffset, 255);
}

TEST_F(HostileSkins, ImagesPastThePixelCeilingAreRefusedBeforeTheyAreDecoded) {
  // 5000 x 5000 pixels from 1,080 bytes; a pair of 2048 x 768 passes one by one, not together;
  // a PNG header of 4,294,967,295 x 4,294,967,295.
  auto entries = [](const std::string& line, std::vector<TacPackEntry> images) {
    std::vector<TacPackEntry> all = TestSkinEntries(OptionsWith("[PANEL]", line));
    all.insert(all.end(), images.begin(), images.end());
    return all;
  };
  const std::string huge = RunLengthBmp(5000, 5000), large = RunLengthBmp(2048, 768);
  struct Case {
    const char* name;
    std::vector<TacPackEntry> files;
  } cases[] = {
      {"Huge", entries("HUGE=huge.bmp", {{"huge.bmp", huge}})},
      {"Master", entries("X=1", {})},
      {"Pair", entries("ONE=one.bmp\r\nTWO=two.bmp", {{"one.bmp", large}, {"two.bmp", large}})},
      // Sides whose product passes 64 bits: counted wrapped, it came out below the ceiling.
      {"Wrapped", entries("WRAP=!wrap.PNG!3!1!0", {{"wrap.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) +
                                                                    std::string(8, '\xFF') +
                                                                    std::string("\x08\x02\0\0\0\0\0\0\0", 9)}})},
  };
  cases[1].files[0].Data = std::string(TestOptions).replace(std::string(TestOptions).find("master.bmp"), 10,
                                                                "hugemaster.bmp");
  cases[1].files.push_back({"hugemaster.bmp", huge});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In a folder and packed alike.
    WriteSkinFolder(temp.File(c.name), c.files);
    ExpectRefused(c.name, "The skin is too large: with ");
    const std::string packed = PackEntries(c.files);
    vcl::TMemoryStream file;
    file.WriteBuffer(packed.data(), int32_t(packed.size()));
    file.SaveToFile(temp.File(std::string(c.name) + " packed.asz"));
    ExpectRefused(std::string(c.name) + " packed", "The skin is too large: with ");
  }
  // One of the pair alone is within the ceiling.
  WriteSkinFolder(temp.File("One"), entries("ONE=one.bmp", {{"one.bmp", large}}));
  manager->SetSkinName("One");
  EXPECT_EQ(manager->SkinName(), "One");
}

TEST_F(HostileSkins, AJpegIsCountedAtTheSizeItsDecoderReads) {
  // Read as markers with lengths, its header gave 1 x 1; the decoder made a picture past the
  // ceiling of it (a 300-byte skin held 770 MiB).
  const int64_t width = 4096, height = MaxSkinImagePixels / width + 1;
  const std::string liar = LyingJpeg(int(width), int(height));
  int64_t w = 0, h = 0;
  ASSERT_TRUE(ReadSkinImageSize(reinterpret_cast<const uint8_t*>(liar.data()), liar.size(), w, h));
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  std::vector<TacPackEntry> files = TestSkinEntries(OptionsWith("[PANEL]", "LIAR=liar.jpg"));
  files.push_back({"liar.jpg", liar});
  WriteSkinFolder(temp.File("Liar"), files);
  ExpectRefused("Liar", SkinPicturesTooCostlyMessage("LIAR.JPG"));
}

TEST_F(HostileSkins, AJpegOfMoreScansThanTheBoundIsRefusedWithTheReason) {
  // A picture whose last scan was repeated 2,000 times took 17 s to load at 4096 x 4096 and
  // as long again at every change of hue; the bound stops it before the first scan too many.
  struct Case {
    int scans;
    bool loads;
  } cases[] = {{JPEG_LIB_MEM_MAX_SCANS, true}, {JPEG_LIB_MEM_MAX_SCANS + 1, false}, {2000, false}};
  for (const Case& c : cases) {
    const std::string name = "Scans" + std::to_string(c.scans);
    SCOPED_TRACE(name);
    const std::string jpeg = RepeatedScanJpeg(c.scans);
    ASSERT_EQ(ScanCount(jpeg), c.scans);
    std::vector<TacPackEntry> files = TestSkinEntries(OptionsWith("[PANEL]", "SCANS=scans.jpg"));
    files.push_back({"scans.jpg", jpeg});
    WriteSkinFolder(temp.File(name), files);
    if (c.loads) {
      manager->SetSkinName(name);
      EXPECT_EQ(manager->SkinName(), name) << manager->LastLoadError();
      EXPECT_TRUE(std::any_of(manager->Masks.begin(), manager->Masks.end(),
                              [](const TsMaskData& m) { return m.PropertyName == "SCANS"; }));
      manager->SetSkinName("Good");
    } else {
      ExpectRefused(name, SkinScansTooManyMessage("SCANS.JPG"));
    }
  }
}

TEST(SkinImageSizes, APictureLargerThanItsHeaderSaidIsRefused) {
  struct Case {
    int64_t countedWidth, countedHeight, width, height;
    bool refused;
  } cases[] = {
      {1, 1, 16384, 16384, true},  // the header lied
      {100, 100, 100, 101, true},
      {100, 100, 100, 100, false},
      {100, 1, 1, 100, false},   // as many pixels as were counted
      {100, 100, 50, 50, false},  // less than was counted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    if (c.refused)
      EXPECT_THROW(CheckDecodedSize("x.bmp", c.countedWidth, c.countedHeight, c.width, c.height), ESkinTooLarge);
    else
      EXPECT_NO_THROW(CheckDecodedSize("x.bmp", c.countedWidth, c.countedHeight, c.width, c.height));
  }
}

// Makes the file `size` bytes long without writing them (the platform fills it with zeros).
void ExtendFile(const std::string& path, int64_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  LARGE_INTEGER at;
  at.QuadPart = size;
  EXPECT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
}

TEST_F(HostileSkins, FilesPastTheByteCeilingAreRefusedWithTheReason) {
  // A sound packed skin a little larger than a skin may be (three 22 MiB textures took the
  // message of a damaged container), an image of a folder skin likewise; an options file that
  // large is past its own ceiling first.
  const int64_t tooLarge = MaxSkinFileBytes + 1;
  const std::string packed = PackEntries(TestSkinEntries());
  vcl::TMemoryStream file;
  file.WriteBuffer(packed.data(), int32_t(packed.size()));
  file.SaveToFile(temp.File("Large.asz"));
  ExtendFile(temp.File("Large.asz"), tooLarge);
  WriteSkinFolder(temp.File("Large image"), TestSkinEntries());
  ExtendFile(temp.File("Large image") + "\\frame.bmp", tooLarge);
  WriteSkinFolder(temp.File("Large options"), TestSkinEntries());
  ExtendFile(temp.File("Large options") + "\\Options.dat", tooLarge);
  for (const char* name : {"Large", "Large image"}) ExpectRefused(name, SkinFilesTooLargeMessage());
  ExpectRefused("Large options", SkinOptionsTooLargeMessage());
}

TEST_F(HostileSkins, AFolderSkinCountsEachFileOnce) {
  // One 1 MiB picture file named by 70 keys, in either letter case: 1 MiB of files, which
  // were counted as 70 MiB and refused while the same skin packed loaded.
  std::string lines;
  for (int i = 0; i < 70; ++i) lines += "FRAME" + std::to_string(i) + (i % 2 ? "=!frame.BMP!3!1!0\r\n" : "=!FRAME.BMP!3!1!0\r\n");
  lines.resize(lines.size() - 2);
  WriteSkinFolder(temp.File("Shared"), TestSkinEntries(OptionsWith("[BASE]", lines)));
  ExtendFile(temp.File("Shared") + "\\frame.bmp", 1 << 20);
  manager->SetSkinName("Shared");
  EXPECT_EQ(manager->SkinName(), "Shared") << manager->LastLoadError();
  EXPECT_EQ(std::count_if(manager->Masks.begin(), manager->Masks.end(),
                          [](const TsMaskData& m) { return m.PropertyName.rfind("FRAME", 0) == 0; }),
            70);
}

// A skin whose only cost is one picture: a JPEG named as a pattern, a BMP or PNG as a mask.
std::vector<TacPackEntry> OnePictureSkin(const std::string& file, const std::string& data) {
  const bool jpeg = file.find(".jpg") != std::string::npos;
  const std::string key = jpeg ? file : "!" + file + "!1!0!0";
  return {{"Options.dat", "[GLOBALINFO]\r\nVERSION=6.5\r\n[CEILING]\r\nPICTURE=" + key + "\r\n"}, {file, data}};
}

int AppendJpegTo(void* stream, const void* buffer, int count) {
  static_cast<std::string*>(stream)->append(static_cast<const char*>(buffer), size_t(count));
  return count;
}

// A JPEG of random samples at the finest quality, arithmetic-coded: a few stored bytes a pixel,
// each dearer to decode than its pixel.
std::string NoisyArithmeticJpeg(int width, int height) {
  std::string jpeg;
  jpeg_lib_writer* writer = jpeg_lib_writer_create(nullptr, AppendJpegTo, &jpeg);
  jpeg_lib_encode_options options{};
  options.width = width, options.height = height, options.in_components = 3;
  options.jpeg_color_space = JPEG_LIB_CS_YCBCR;
  options.quality = 100, options.luma_h = 1, options.luma_v = 1, options.arithmetic = 1;
  std::vector<unsigned char> row(size_t(width) * 3);
  uint32_t seed = 12345;
  EXPECT_TRUE(jpeg_lib_writer_start(writer, &options));
  for (int y = 0; y < height; ++y) {
    for (unsigned char& sample : row) sample = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    EXPECT_EQ(jpeg_lib_writer_write_row(writer, row.data()), 1);
  }
  jpeg_lib_writer_finish(writer);
  jpeg_lib_writer_destroy(writer);
  return jpeg;
}

int64_t PictureWork(const std::string& file) {
  TSkinPictureCost cost;
  EXPECT_TRUE(ReadSkinPictureCost(reinterpret_cast<const uint8_t*>(file.data()), file.size(), cost));
  return SkinPictureWork(cost);
}

// The tallest flat JPEG of `width` within the picture work ceiling (its coded bytes counted),
// and the next one eight rows taller, past it.
std::pair<std::string, std::string> JpegsAtAndPastTheCeiling(int width) {
  int height = int(MaxSkinPictureWork / SkinJpegPixelWork / width) / 8 * 8;
  std::string past = FlatJpeg(width, height + 8, false), at = FlatJpeg(width, height, false);
  for (; PictureWork(at) > MaxSkinPictureWork; height -= 8) past = at, at = FlatJpeg(width, height - 8, false);
  return {at, past};
}

TEST_F(HostileSkins, EachKindOfPictureLoadsAtItsCeilingAndIsRefusedPastIt) {
  // Noisy pictures at the ceilings of one count took seconds to load, and as long at each change
  // of hue: a picture's share of the skin's decoding work is now counted by kind, a JPEG's by its
  // coded bytes too. Here the sides of the cheapest files (runs, flat colours) stand at the
  // ceiling of their kind and one row past it.
  const int64_t bmpPixels = MaxSkinPictureWork / SkinBmpPixelWork, pngPixels = MaxSkinPictureWork / SkinPngPixelWork;
  const auto png = [](uint32_t width, uint32_t height) {
    const png_samples::Bytes raw(size_t(width + 1) * height, 0);
    const png_samples::Bytes file = png_samples::MakePng(width, height, 8, 0, raw);
    return std::string(file.begin(), file.end());
  };
  const auto [jpegAt, jpegPast] = JpegsAtAndPastTheCeiling(2048);
  // Within the ceiling by its pixels, past it by its coded bytes.
  const std::string noisy = NoisyArithmeticJpeg(1024, 1024);
  ASSERT_LE(1024 * 1024 * SkinJpegPixelWork, MaxSkinPictureWork / 2);
  ASSERT_GT(PictureWork(noisy), MaxSkinPictureWork);
  struct Case {
    const char* name;
    std::string file, data;
    bool loads;
  } cases[] = {
      {"BmpAt", "pic.BMP", RunLengthBmp(2048, int32_t(bmpPixels / 2048)), true},
      {"BmpPast", "pic.BMP", RunLengthBmp(2048, int32_t(bmpPixels / 2048) + 1), false},
      {"PngAt", "pic.PNG", png(1024, uint32_t(pngPixels / 1024)), true},
      {"PngPast", "pic.PNG", png(1024, uint32_t(pngPixels / 1024) + 1), false},
      {"JpegAt", "pic.jpg", jpegAt, true},
      {"JpegPast", "pic.jpg", jpegPast, false},
      {"JpegOfDenseData", "pic.jpg", noisy, false},
      {"JpegOfDenseDataFlat", "pic.jpg", FlatJpeg(1024, 1024, false), true},
  };
  ASSERT_GT(PictureWork(jpegAt), MaxSkinPictureWork - 2048 * 8 * SkinJpegPixelWork * 2);
  for (const Case& c : cases) {
    for (bool packed : {false, true}) {
      const std::string name = std::string(c.name) + (packed ? "Packed" : "");
      SCOPED_TRACE(name);
      const std::vector<TacPackEntry> files = OnePictureSkin(c.file, c.data);
      if (packed) {
        const std::string container = PackEntries(files);
        vcl::TMemoryStream stream;
        stream.WriteBuffer(container.data(), int32_t(container.size()));
        stream.SaveToFile(temp.File(name + ".asz"));
      } else {
        WriteSkinFolder(temp.File(name), files);
      }
      if (!c.loads) {
        // A pattern is named by its upper-cased value, a mask by its file as written.
        ExpectRefused(name, SkinPicturesTooCostlyMessage(c.file == "pic.jpg" ? "PIC.JPG" : c.file));
        continue;
      }
      manager->SetSkinName(name);
      EXPECT_EQ(manager->SkinName(), name) << manager->LastLoadError();
      EXPECT_EQ(manager->LastLoadError(), "");
      manager->SetSkinName("Good");
    }
  }
}

TEST_F(HostileSkins, OptionsLoadAtTheirCeilingAndAreRefusedPastIt) {
  // A megabyte of one-line sections loaded in most of a second; a key a line, each naming a file
  // a folder skin lacks, in two.
  const auto options = [](int64_t bytes) {
    std::string text = TestOptions;
    text += "[PADDING]\r\n";
    for (int i = 0; int64_t(text.size()) + 40 < bytes; ++i) text += "K" + std::to_string(i) + "=1\r\n";
    text += "LAST=";
    text += std::string(size_t(bytes - int64_t(text.size()) - 2), '1') + "\r\n";
    EXPECT_EQ(int64_t(text.size()), bytes);
    return text;
  };
  for (bool packed : {false, true})
    for (int64_t bytes : {MaxSkinOptionsBytes, MaxSkinOptionsBytes + 1}) {
      const std::string name = "Options" + std::to_string(bytes) + (packed ? "Packed" : "");
      SCOPED_TRACE(name);
      const std::vector<TacPackEntry> files = TestSkinEntries(options(bytes));
      if (packed) {
        const std::string container = PackEntries(files);
        vcl::TMemoryStream stream;
        stream.WriteBuffer(container.data(), int32_t(container.size()));
        stream.SaveToFile(temp.File(name + ".asz"));
      } else {
        WriteSkinFolder(temp.File(name), files);
      }
      if (bytes > MaxSkinOptionsBytes) {
        ExpectRefused(name, SkinOptionsTooLargeMessage());
        continue;
      }
      manager->SetSkinName(name);
      EXPECT_EQ(manager->SkinName(), name) << manager->LastLoadError();
      EXPECT_GE(manager->FindSectionIndex("PADDING"), 0);
      manager->SetSkinName("Good");
    }
}

TEST_F(HostileSkins, FilesLoadAtTheirCeiling) {
  // A packed skin whose entries unpack to exactly the most a skin may hold; a byte more is
  // refused (above).
  std::vector<TacPackEntry> files = TestSkinEntries();
  int64_t total = 0;
  for (const TacPackEntry& entry : files) total += int64_t(entry.Data.size());
  files.push_back({"unused.bin", std::string(size_t(MaxSkinFileBytes - total), '\0')});
  for (int64_t extra : {0, 1}) {
    const std::string name = "Files" + std::to_string(extra);
    files.back().Data.resize(size_t(MaxSkinFileBytes - total + extra), '\0');
    const std::string container = PackEntries(files);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(container.data(), int32_t(container.size()));
    stream.SaveToFile(temp.File(name + ".asz"));
    if (extra) {
      ExpectRefused(name, SkinFilesTooLargeMessage());
    } else {
      manager->SetSkinName(name);
      EXPECT_EQ(manager->SkinName(), name) << manager->LastLoadError();
      manager->SetSkinName("Good");
    }
  }
}

TEST(SkinImageSizes, HeadersTellTheSizeBeforeDecoding) {
  std::string core = "BM" + std::string(12, '\0');
  Put32(core, 12), Put16(core, 300), Put16(core, 200);
  std::string topDown = RunLengthBmp(700, -500);
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string("\0\0\0\x0D", 4) + "IHDR" +
                    std::string("\0\0\x12\x34\0\0\0\x10", 8);
  // A progressive JPEG of 640 x 480, its header read by the decoder up to the first scan.
  const std::string jpeg = FlatJpeg(640, 480, true);
  struct Case {
    const char* what;
    std::string data;
    bool known;
    int64_t width, height;
  } cases[] = {
      {"bitmap", RunLengthBmp(5000, 4000), true, 5000, 4000},
      {"oldest bitmap header", core, true, 300, 200},
      {"top-down bitmap", topDown, true, 700, 500},
      {"PNG", png, true, 0x1234, 16},
      {"JPEG", jpeg, true, 640, 480},
      {"cut bitmap", RunLengthBmp(5000, 4000).substr(0, 24), false, 0, 0},
      {"cut PNG", png.substr(0, 20), false, 0, 0},
      {"JPEG with a scan before its frame", std::string("\xFF\xD8\xFF\xDA\0\x02", 6), false, 0, 0},
      {"JPEG whose block runs past the end", std::string("\xFF\xD8\xFF\xE0\x7F\xFF", 6), false, 0, 0},
      {"zero width", RunLengthBmp(0, 10), false, 0, 0},
      {"no image", "GIF89a", false, 0, 0},
  };
  for (const Case& c : cases) {
    int64_t width = -1, height = -1;
    EXPECT_EQ(ReadSkinImageSize(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), width, height),
              c.known)
        << c.what;
    if (c.known) {
      EXPECT_EQ(width, c.width) << c.what;
      EXPECT_EQ(height, c.height) << c.what;
    }
  }
}

TEST_F(HostileSkins, AFailedRecolourKeepsThePreviousValues) {
  // The skin turns hostile on disk after it was loaded: the reloads that recolour it fail.
  WriteSkinFolder(temp.File("Good"), TestSkinEntries(OptionsWith("[GLOBALINFO]", "FORMOFFSET=5000")));
  EXPECT_THROW(manager->SetHueOffset(40), vcl::Exception);
  EXPECT_EQ(manager->HueOffset(), 0);
  EXPECT_THROW(manager->SetSaturation(-30), vcl::Exception);
  EXPECT_EQ(manager->Saturation(), 0);
  EXPECT_EQ(DescribeModel(*manager), good);
}

// A mask of its own 48 x 32 image, three frames with a mask half; the rectangle is the case's.
TsMaskData OwnImageMask(TsSkinManager* manager, const vcl::TRect& rect) {
  TsMaskData mask;
  mask.Image = std::make_shared<vcl::TBitmap>();
  mask.Image->SetPixelFormat(vcl::pf24bit);
  mask.Image->SetSize(48, 32);
  mask.ImageRect = rect;
  mask.ImageCount = 3;
  mask.MaskType = 1;
  mask.WL = mask.WT = mask.WR = mask.WB = 4;
  mask.StretchMode = 4;
  mask.Manager = manager;
  return mask;
}

TEST(HostileMasks, PaintersClipWhateverTheMaskSays) {
  auto manager = NewManager();
  const struct {
    const char* what;
    vcl::TRect rect;
    int16_t count, type;
  } cases[] = {
      {"inside out, mask half above", {0, 8, 48, 0}, 3, 1},
      {"upside down", {0, 32, 48, 0}, 3, 1},
      {"right to left", {48, 0, 0, 32}, 3, 1},
      {"past the image", {40, 24, 96, 64}, 3, 1},
      {"frame count -1 from -2^31", {INT_MIN, 0, 0, 48}, -1, 1},
      {"mask type below -1", {0, 0, 48, 32}, 3, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TsMaskData mask = OwnImageMask(manager.get(), c.rect);
    mask.ImageCount = c.count;
    mask.MaskType = c.type;
    EXPECT_GE(MaskFrameWidth(mask), 0);
    EXPECT_GE(MaskFrameHeight(mask), 0);
    for (vcl::TPixelFormat format : {vcl::pf24bit, vcl::pf32bit}) {
      vcl::TBitmap target;
      target.SetPixelFormat(format);
      target.SetSize(100, 30);
      EXPECT_NO_THROW(PaintSlicedMask(&target, {0, 0, 100, 30}, true, EmptyBackgroundInfo, mask, 1, true));
      EXPECT_NO_THROW(PaintMaskGlyph(&target, {2, 2}, 1, EmptyBackgroundInfo, mask, kGlyphNormal));
      EXPECT_NO_THROW(PaintMaskGlyph(&target, {-3, -3}, 2, EmptyBackgroundInfo, mask, 0));
      EXPECT_NO_THROW(CopyMaskTileOnBg({0, 0, 100, 30}, c.rect, &target, mask, EmptyBackgroundInfo));
    }
  }
}

TEST(HostileMasks, GlowsAndShadowsStayWithinBounds) {
  // Mask margins of 2000 and a glow margin of -100 asked for a glow image of 4300 x 4230.
  TsSkinManager manager(nullptr);
  manager.Masks.push_back(glow_mask_fixture::ButtonGlowMask(manager, 2000));
  for (int32_t glowMargin : {-100, INT_MAX}) {
    const int index =
        CreateGlowEffect({200, 100, 300, 130}, {0, 0, 100, 30}, "BUTTON", &manager, nullptr, glowMargin, "GLOW");
    ASSERT_GE(index, 0);
    EXPECT_EQ(GlowEffects[size_t(index)]->GlowForm, nullptr) << glowMargin;
  }
  FreeAllGlowEffects();

  // The built-in shadow grows with the form offset only up to the bound.
  const auto bounded = MakeBuiltInShadow(true, kMaxSkinFormOffset);
  const auto asked = MakeBuiltInShadow(true, 5000);
  EXPECT_EQ(asked->Width(), bounded->Width());
  EXPECT_EQ(asked->Height(), bounded->Height());
}

}  // namespace
