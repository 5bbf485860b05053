// PCX files made by ppmtopcx and by hand load with the pixels pcxtoppm decodes from them;
// the content test and the header agree; damaged files end in EInvalidGraphic.
#include "formats/pcx/pcx_graphic.h"

#include <gtest/gtest.h>

#include "tests/formats/reader_checks.h"
#include "tests/support/file_helpers.h"
#include "tests/support/tiff_strips.h"
#include "vcl/runtime/streams.h"

using namespace formats;
using reader_checks::Bytes;

namespace {

// Picks one of the first count table entries, so count must be 1 to 16 and never 0 (the caller
// passes 0 to mean a different pattern). Pixels pair up along x: for count 4, x 5 and y 1 give (2
// + 3) % 4 = 1, white.
uint32_t Colours(int count, int x, int y) {
  static const uint32_t table[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808000,
                                   0x008080, 0x800080, 0x123456, 0x654321, 0xABCDEF, 0x102030,
                                   0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0};
  return table[(x / 2 + y * 3) % count];
}

// Builds the 128-byte header with xmin and ymin left at 0, so xmax and ymax store width - 1 and
// height - 1 in little-endian order; width 37 stores 36. The 16-colour header palette gets the
// ramp 0, 5, ..., 235, so any header colour that shows up in a picture is recognisable.
Bytes PcxHeader(uint8_t version, uint8_t encoding, uint8_t bits, int width, int height, uint8_t planes,
             uint16_t bytesPerLine, uint16_t paletteInfo = 1, uint8_t manufacturer = 10) {
  Bytes b(128, 0);
  b[0] = manufacturer;
  b[1] = version;
  b[2] = encoding;
  b[3] = bits;
  b[8] = static_cast<uint8_t>(width - 1);
  b[9] = static_cast<uint8_t>((width - 1) >> 8);
  b[10] = static_cast<uint8_t>(height - 1);
  b[11] = static_cast<uint8_t>((height - 1) >> 8);
  for (int i = 0; i < 48; ++i) b[16 + i] = static_cast<uint8_t>(i * 5);
  b[65] = planes;
  b[66] = static_cast<uint8_t>(bytesPerLine);
  b[67] = static_cast<uint8_t>(bytesPerLine >> 8);
  b[68] = static_cast<uint8_t>(paletteInfo);
  return b;
}

// Fills the caller's stream and rewinds it; the stream stays owned by the caller and must outlive
// every read through the returned pointer.
vcl::TMemoryStream* StreamOf(const Bytes& bytes, vcl::TMemoryStream& stream) {
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  return &stream;
}

using reader_checks::ErrorOf;

}  // namespace

// The loaded pixels must equal the netpbm decoder's output exactly, with no tolerance, and the
// content test must accept every file the tool writes.
TEST(PCXGraphic, FilesOfPpmtopcxLoadAsPcxtoppmDecodesThem) {
  if (!test_files::HaveTool("ppmtopcx") || !test_files::HaveTool("pcxtoppm")) GTEST_SKIP() << "netpbm missing";
  struct Case {
    const char* options;
    int colours;  // 0: every pixel its own colour
    vcl::TPixelFormat format;
  } cases[] = {
      {"-packed", 2, vcl::pf1bit},     {"-packed", 4, vcl::pf4bit},     {"-packed", 16, vcl::pf4bit},
      {"-planes=4", 16, vcl::pf4bit},  {"-planes=4", 3, vcl::pf4bit},   {"-8bit", 16, vcl::pf8bit},
      {"-24bit", 0, vcl::pf24bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.colours));
    // An odd width, so that lines carry padding.
    const Bytes ppm = reader_checks::MakePnm(false, 37, 11, [&](int x, int y) {
      return c.colours ? Colours(c.colours, x, y) : static_cast<uint32_t>(x * 7 << 16 | y * 23 << 8 | (x ^ y));
    });
    Bytes pcx, decoded;
    // Each tool run must succeed, so a netpbm that rejects an option fails the case instead of
    // comparing nothing.
    ASSERT_TRUE(tiff_strips::RunTool(std::string("ppmtopcx ") + c.options + " {in} > {out}", ppm, pcx));
    ASSERT_TRUE(tiff_strips::RunTool("pcxtoppm {in} > {out}", pcx, decoded));
    const reader_checks::TLoaded l = reader_checks::LoadAs("pcx", pcx);
    EXPECT_EQ("TPCXGraphic", l.className);
    EXPECT_EQ(c.format, l.format);
    EXPECT_EQ(reader_checks::PnmPixels(decoded), l.rgb);
    vcl::TMemoryStream stream;
    EXPECT_TRUE(TPCXGraphic().CanLoadStream(StreamOf(pcx, stream)));
  }
}

// Manufacturer bytes 10 and 205 are accepted and others are refused. A refused file must also
// raise on load and leave width 0, so the content test and the loader cannot disagree.
TEST(PCXGraphic, ContentTestAndHeaderAgree) {
  struct Case {
    uint8_t manufacturer;
    bool loads;
  } cases[] = {{10, true}, {205, true}, {12, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.manufacturer));
    // A raw (encoding 0) 2 x 1 line at 8 bits with palette info 2, followed by the two pixel
    // bytes.
    Bytes f = PcxHeader(5, 0, 8, 2, 1, 1, 2, 2, c.manufacturer);
    f.insert(f.end(), {0, 255});
    vcl::TMemoryStream stream;
    TPCXGraphic graphic;
    EXPECT_EQ(c.loads, graphic.CanLoadStream(StreamOf(f, stream)));
    const std::string error = ErrorOf([&] { graphic.LoadFromStream(&stream); });
    EXPECT_EQ(c.loads ? "" : "EInvalidGraphic: Cannot load image. Invalid or unexpected PCX or SCR image format.",
              error);
    EXPECT_EQ(c.loads ? 2 : 0, graphic.Width());
  }
}

TEST(PCXGraphic, HandMadeVariants) {
  struct Case {
    const char* what;
    Bytes file;
    vcl::TPixelFormat format;
    std::vector<uint32_t> rgb;
  };
  std::vector<Case> cases;
  {  // 8-bit raw without a palette block: every byte is a pixel, grey from the palette info.
    Bytes f = PcxHeader(5, 0, 8, 4, 1, 1, 4, 2);
    f.insert(f.end(), {12, 0, 128, 255});
    cases.push_back({"8-bit raw, no trailer", f, vcl::pf8bit, {0x0C0C0C, 0x000000, 0x808080, 0xFFFFFF}});
  }
  {  // The palette block is found and kept out of the pixels.
    Bytes f = PcxHeader(5, 1, 8, 3, 1, 1, 4);
    f.insert(f.end(), {0xC3, 1, 2});  // three 1s, then the pad byte 2
    f.push_back(12);
    // Marker 12 and 256 triples follow, so index 1 reads (1, 254, 0), which is 0x01FE00.
    for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    cases.push_back({"8-bit with trailer", f, vcl::pf8bit, {0x01FE00, 0x01FE00, 0x01FE00}});
  }
  {  // Version 3 has no colours of its own: the display adapter's 16, blue at 1, light red at 12.
    Bytes f = PcxHeader(3, 0, 4, 2, 1, 1, 1);
    // The high nibble is the first pixel: 1 gives 0x0000AA and 12 gives 0xFF5555. The ramp in the
    // header is ignored.
    f.push_back(0x1C);
    cases.push_back({"version 3", f, vcl::pf4bit, {0x0000AA, 0xFF5555}});
  }
  {  // A screen capture, three planes of 8 bits.
    Bytes f = PcxHeader(5, 0, 8, 2, 1, 3, 2, 1, 205);
    // Each line holds whole planes one after another (red 10, 20, then green, then blue), so pixel
    // 0 is 0x0A1E32.
    f.insert(f.end(), {10, 20, 30, 40, 50, 60});
    cases.push_back({"24-bit capture", f, vcl::pf24bit, {0x0A1E32, 0x14283C}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const reader_checks::TLoaded l = reader_checks::LoadAs("pcx", c.file);
    EXPECT_EQ(c.format, l.format);
    EXPECT_EQ(c.rgb, l.rgb);
  }
}

// A version-3 file in four bit planes ("no palette information") holding every index: the
// colours of the display adapter it was drawn for, which pcxtoppm shows too, but for index 1
// (white there) and 6 (yellow there, brown on the adapter).
TEST(PCXGraphic, VersionThreeShowsTheAdaptersSixteenColours) {
  Bytes f = PcxHeader(3, 1, 1, 16, 1, 4, 2);
  // Clearing the header colours shows that the sixteen expected values come from the reader and
  // not from the file.
  std::fill(f.begin() + 16, f.begin() + 64, 0);  // no colours in the header either
  for (int plane = 0; plane < 4; ++plane) {
    uint32_t bits = 0;
    // Pixel 0 goes into the top bit. For plane 0 only odd indices have bit 0 set, which gives
    // 0x5555.
    for (int index = 0; index < 16; ++index) bits = bits << 1 | ((index >> plane) & 1);
    // Each byte is written as a one-byte run, so data bytes of 0xC0 or above are not read as
    // counts.
    f.insert(f.end(), {0xC1, uint8_t(bits >> 8), 0xC1, uint8_t(bits)});  // runs of one byte
  }
  const reader_checks::TLoaded l = reader_checks::LoadAs("pcx", f);
  EXPECT_EQ(vcl::pf4bit, l.format);
  const std::vector<uint32_t> adapter = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  EXPECT_EQ(adapter, l.rgb);
  // The reader's own check above has already run when the tool is missing; only the comparison is
  // skipped.
  if (!test_files::HaveTool("pcxtoppm")) GTEST_SKIP() << "netpbm missing";
  Bytes decoded;
  ASSERT_TRUE(tiff_strips::RunTool("pcxtoppm {in} > {out}", f, decoded));
  const std::vector<uint32_t> theirs = reader_checks::PnmPixels(decoded);
  ASSERT_EQ(theirs.size(), l.rgb.size());
  for (size_t i = 0; i < theirs.size(); ++i)
    if (i != 1 && i != 6) {
      EXPECT_EQ(theirs[i], l.rgb[i]) << "index " << i;
    }
}

TEST(PCXGraphic, DamagedFilesRaiseAndLeaveTheBitmapEmpty) {
  // Ten 8-bit pixels need 10 bytes but the line holds 4.
  Bytes shortLine = PcxHeader(5, 0, 8, 10, 2, 1, 4);  // 4 bytes per line for 10 pixels
  shortLine.resize(shortLine.size() + 40);
  Bytes twoPlanes = PcxHeader(5, 0, 1, 8, 1, 2, 1);
  twoPlanes.insert(twoPlanes.end(), {1, 2});
  Bytes cutRaw = PcxHeader(5, 0, 8, 4, 4, 1, 4);
  // A 4 x 4 image at 8 bits needs 16 bytes; one is missing.
  cutRaw.resize(cutRaw.size() + 15);
  Bytes cutCoded = PcxHeader(5, 1, 8, 4, 4, 1, 4);
  cutCoded.insert(cutCoded.end(), {0xCF, 7});  // 15 of 16 bytes
  Bytes inverted = PcxHeader(5, 0, 8, 4, 4, 1, 4);
  // Byte 8 is the low byte of xmax (3 before) and byte 4 the low byte of xmin, giving xmax 0 below
  // xmin 9.
  inverted[8] = 0, inverted[4] = 9;  // xmax below xmin
  inverted.resize(inverted.size() + 16);
  const std::string invalid = "EInvalidGraphic: Cannot load image. Invalid or unexpected PCX or SCR image format.";
  const std::string cut = "EInvalidGraphic: Stream read error in PCX file.";
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"line shorter than its pixels", shortLine, invalid},
      {"two planes of 1 bit", twoPlanes, "EInvalidGraphic: Invalid color format in PCX file."},
      {"raw data cut", cutRaw, cut},
      {"coded data cut", cutCoded, cut},
      {"negative width", inverted, invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vcl::TMemoryStream stream;
    TPCXGraphic graphic;
    EXPECT_EQ(c.error, ErrorOf([&] { graphic.LoadFromStream(StreamOf(c.file, stream)); }));
    // Every failure must leave the graphic empty, not half filled.
    EXPECT_TRUE(graphic.Empty());
  }
}

TEST(PCXGraphic, SurvivesDamage) {
  std::vector<Bytes> samples;
  {
    // Each line has 4 planes of 2 bytes, so 3 lines need 24 bytes, each written as a one-byte run;
    // i * 11 wraps in uint8_t.
    Bytes f = PcxHeader(5, 1, 1, 12, 3, 4, 2);
    for (int i = 0; i < 24; ++i) f.insert(f.end(), {0xC1, uint8_t(i * 11)});
    samples.push_back(f);
  }
  {
    Bytes f = PcxHeader(5, 1, 8, 5, 3, 1, 6);
    f.insert(f.end(), {0xC6, 1, 0xC6, 2, 3, 4, 5, 6, 7, 8});
    f.push_back(12);
    f.resize(f.size() + 768, 0x40);
    samples.push_back(f);
  }
  {
    // A capture of 3 planes, 4 bytes each, over 2 lines: exactly 24 bytes.
    Bytes f = PcxHeader(5, 0, 8, 3, 2, 3, 4, 1, 205);
    f.resize(f.size() + 24, 0x99);
    samples.push_back(f);
  }
  // Seeds 91, 92 and 93 give each sample its own damage sequence.
  unsigned seed = 91;
  for (const Bytes& s : samples) reader_checks::FuzzReader("pcx", s, seed++, [] { return new TPCXGraphic; });
}
