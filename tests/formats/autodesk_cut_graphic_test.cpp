// Autodesk cel files and Dr. Halo cut files with their companion palettes, made by hand (no
// independent tool writes them); damaged files end in EInvalidGraphic.
#include <gtest/gtest.h>

#include "formats/autodesk/autodesk_graphic.h"
#include "formats/cut/cut_graphic.h"
#include "formats/file_format_list.h"
#include "tests/formats/reader_checks.h"
#include "tests/formats/reader_samples.h"
#include "tests/support/file_helpers.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/streams.h"

using namespace formats;
using reader_checks::Bytes;

namespace {

// Builds an Autodesk cel file: a 32-byte header with the tag word, the width and height as
// little-endian words and `bits` at offset 10, then a 768-byte palette and the pixels. Palette
// entry i is (i mod 64, 63, 0) in 6-bit components, so pixel 10 loads as 0x28FC00 (10 × 4, 63 × 4,
// 0).
Bytes Cel(uint16_t width, uint16_t height, const Bytes& pixels, uint8_t bits = 8) {
  Bytes f;
  test_files::PutLE16(f, 0x9119);
  test_files::PutLE16(f, width);
  test_files::PutLE16(f, height);
  f.resize(10, 0);
  f.insert(f.end(), {bits, 0});
  f.resize(32, 0);
  for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(i % 64), uint8_t(63), uint8_t(0)});
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// Rows of a run of `run` pixels of value 5 followed by the literal bytes 1, 2.
Bytes Cut(uint16_t width, uint16_t height, uint8_t run) {
  // A 6-byte header (width, height, a zero word), then per row a little-endian length of 6 and the
  // row. For width 5 and run 3 a row decodes to 5, 5, 5, 1, 2.
  Bytes f;
  test_files::PutLE16(f, width);
  test_files::PutLE16(f, height);
  test_files::PutLE16(f, 0);
  for (int y = 0; y < height; ++y) {
    const Bytes row = {uint8_t(0x80 | run), 5, 2, 1, 2, 0};
    test_files::PutLE16(f, static_cast<uint32_t>(row.size()));
    f.insert(f.end(), row.begin(), row.end());
  }
  return f;
}

// A companion palette declaring `count` entries, entry i = (i, 255 - i, 7) in 16-bit words.
Bytes Pal(uint32_t count) {
  // Stores count − 1 as a little-endian word at offset 12 of a 40-byte header; 300 gives 299
  // (bytes 0x2B, 0x01). The entry index is masked to 8 bits, so entries 256 to 299 repeat 0 to 43.
  Bytes f(40, 0);
  f[12] = static_cast<uint8_t>(count - 1);
  f[13] = static_cast<uint8_t>((count - 1) >> 8);
  for (uint32_t i = 0; i < count; ++i) {
    // Once more than 506 bytes of the current 512-byte block are used, a 6-byte entry would cross
    // the block end, so the file is padded to the next block. With 40 + 6 × 78 = 508 bytes, entry
    // 78 therefore starts at 512.
    if (f.size() % 512 > 506) f.resize((f.size() / 512 + 1) * 512, 0);
    for (uint32_t v : {i & 0xFF, 255 - (i & 0xFF), 7u}) test_files::PutLE16(f, v);
  }
  return f;
}

using reader_checks::ErrorOf;

// Loads by file name, so the extension picks the reader. The pixels are read before the formats
// are unregistered and the platform's own formats are restored, which leaves the registry as the
// next test expects.
reader_checks::TLoaded LoadFile(const std::string& path) {
  RegisterPictureFormats();
  vcl::TPicture picture;
  picture.LoadFromFile(path);
  reader_checks::TLoaded l = reader_checks::Pixels(dynamic_cast<vcl::TBitmap*>(picture.Graphic()));
  UnregisterPictureFormats();
  reader_checks::RestorePlatformFormats();
  return l;
}

}  // namespace

reader_checks::Bytes reader_samples::Autodesk() { return Cel(3, 2, {0, 1, 63, 10, 11, 12}); }

TEST(AutodeskGraphic, PaletteOfSixBitComponentsAndRows) {
  const reader_checks::TLoaded l = reader_checks::LoadAs("cel", Cel(3, 2, {0, 1, 63, 10, 11, 12}));
  EXPECT_EQ("TAutodeskGraphic", l.className);
  EXPECT_EQ(vcl::pf8bit, l.format);
  EXPECT_EQ((std::vector<uint32_t>{0x00FC00, 0x04FC00, 0xFCFC00, 0x28FC00, 0x2CFC00, 0x30FC00}), l.rgb);
  // The pic extension reaches the same reader.
  EXPECT_EQ("TAutodeskGraphic", reader_checks::LoadAs("pic", Cel(1, 1, {0})).className);
}

TEST(AutodeskGraphic, DamagedFilesRaiseAndLeaveTheBitmapEmpty) {
  const std::string invalid = "EInvalidGraphic: Cannot load image. Invalid or unexpected Autodesk image format.";
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"4 bits a pixel", Cel(2, 2, Bytes(4, 1), 4), invalid},
      {"zero height", Cel(2, 0, {}), invalid},
      {"rows cut", Cel(4, 4, Bytes(15, 1)), "EInvalidGraphic: Stream read error in Autodesk file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), static_cast<int32_t>(c.file.size()));
    stream.SetPosition(0);
    TAutodeskGraphic graphic;
    EXPECT_EQ(c.error, ErrorOf([&] { graphic.LoadFromStream(&stream); }));
    EXPECT_TRUE(graphic.Empty());
  }
}

TEST(AutodeskGraphic, SurvivesDamage) {
  unsigned seed = 191;
  // The seed goes up per sample, so each sample is damaged differently. The second sample has
  // exactly 2 × 7 pixel bytes.
  for (const Bytes& sample : {Cel(5, 3, Bytes(15, 9)), Cel(2, 7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})})
    reader_checks::FuzzReader("autodesk", sample, seed++, [] { return new TAutodeskGraphic; });
}

TEST(CUTGraphic, CompanionPaletteCappedAt256AndGreyWithoutIt) {
  const std::string dir = test_files::MakeTempDir();
  test_files::WriteFileBytes(dir + "/halo.cut", Cut(5, 2, 3));
  // Without a companion: grey levels.
  reader_checks::TLoaded l = LoadFile(dir + "/halo.cut");
  EXPECT_EQ("TCUTGraphic", l.className);
  EXPECT_EQ(std::vector<uint32_t>({0x050505, 0x050505, 0x050505, 0x010101, 0x020202, 0x050505, 0x050505,
                                   0x050505, 0x010101, 0x020202}),
            l.rgb);
  // A companion declaring 300 entries: the first 256 are taken, entries skip block ends.
  test_files::WriteFileBytes(dir + "/halo.pal", Pal(300));
  l = LoadFile(dir + "/halo.cut");
  // Pixel 5 takes entry (5, 250, 7).
  EXPECT_EQ(0x05FA07u, l.rgb[0]);
  EXPECT_EQ(0x01FE07u, l.rgb[3]);
  // Entry 90 lies in the second block.
  Bytes file = Cut(1, 1, 1);
  // Byte 9 is the run's value: 6 header bytes, 2 length bytes, then the run byte at offset 8.
  // Setting it to 90 selects an entry past the first block's padding.
  file[9] = 90;
  test_files::WriteFileBytes(dir + "/halo.cut", file);
  l = LoadFile(dir + "/halo.cut");
  EXPECT_EQ(0x5AA507u, l.rgb[0]);
  EXPECT_FALSE(TCUTGraphic().CanLoadStream(nullptr));
}

TEST(CUTGraphic, DamagedFilesRaiseAndLeaveTheBitmapEmpty) {
  Bytes cut = Cut(5, 3, 3);
  // Each row takes 8 bytes (length word plus 6), so this removes exactly the last row.
  cut.resize(cut.size() - 8);  // the last row gone
  Bytes zero = Cut(5, 3, 3);
  // Clears both bytes of the width word.
  zero[0] = zero[1] = 0;
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"rows cut", cut, "EInvalidGraphic: Stream read error in CUT file."},
      {"zero width", zero, "EInvalidGraphic: Cannot load image. Invalid or unexpected CUT image format."},
      {"size beyond the data", Cut(60000, 60000, 3),
       "EInvalidGraphic: Cannot load image. The CUT file cannot be decoded within its bounds: the picture data needs "
       "3600000000 bytes, more than its stored data can give (30720000 at most)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), static_cast<int32_t>(c.file.size()));
    stream.SetPosition(0);
    TCUTGraphic graphic;
    EXPECT_EQ(c.error, ErrorOf([&] { graphic.LoadFromStream(&stream); }));
    EXPECT_TRUE(graphic.Empty());
  }
}

TEST(CUTGraphic, SurvivesDamage) {
  unsigned seed = 193;
  // The width 40 sample has a run of 38 followed by the two literals, filling each row exactly.
  for (const Bytes& sample : {Cut(9, 4, 7), Cut(3, 6, 1), Cut(40, 2, 38)})
    reader_checks::FuzzReader("cut", sample, seed++, [] { return new TCUTGraphic; });
}
