// PNG files made by pnmtopng and by hand load with the pixels pngtopam decodes from them;
// damaged files end in EInvalidGraphic.
#include "formats/png/png_graphic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <zlib.h>

#include "formats/png/png_colour_chunks.h"
#include "tests/formats/reader_checks.h"
#include "tests/formats/reader_samples.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/tiff_strips.h"
#include "vcl/runtime/streams.h"

using namespace formats;
using reader_checks::Bytes;

namespace {

uint32_t PngGradient(int x, int y) {
  return static_cast<uint32_t>(x * 11 & 0xFF) << 16 | static_cast<uint32_t>(y * 37 & 0xFF) << 8 |
         static_cast<uint32_t>((x * y * 5 + 3) & 0xFF);
}

void PutChunk(Bytes& f, const char* type, const Bytes& data) {
  test_files::PutBE32(f, static_cast<uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  f.insert(f.end(), body.begin(), body.end());
  test_files::PutBE32(f, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A file of unfiltered rows (`rows` holds the filter bytes too) with the chunks given before
// the image data.
Bytes MakePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, const Bytes& rows,
              const std::vector<std::pair<const char*, Bytes>>& before = {}) {
  Bytes f = {137, 80, 78, 71, 13, 10, 26, 10};
  Bytes ihdr;
  test_files::PutBE32(ihdr, width);
  test_files::PutBE32(ihdr, height);
  ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
  PutChunk(f, "IHDR", ihdr);
  for (const auto& [type, data] : before) PutChunk(f, type, data);
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  Bytes packed(size);
  compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  packed.resize(size);
  PutChunk(f, "IDAT", packed);
  PutChunk(f, "IEND", {});
  return f;
}

using reader_checks::ErrorOf;

}  // namespace

reader_checks::Bytes reader_samples::Png() {
  Bytes rows;
  for (int y = 0; y < 2; ++y) {
    rows.push_back(0);
    for (int i = 0; i < 9; ++i) rows.push_back(static_cast<uint8_t>(y * 40 + i * 20));
  }
  return MakePng(3, 2, 8, 2, rows);
}

reader_checks::Bytes reader_samples::PngUnfilteredBehind() {
  const uint32_t width = 1024, height = 1400;
  Bytes rows;
  rows.reserve(size_t{height} * (width * 3 + 1));
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);
    for (uint32_t i = 0; i < width * 3; ++i) rows.push_back(static_cast<uint8_t>(y + i));
  }
  return MakePng(width, height, 8, 2, rows);
}

TEST(PNGGraphic, FilesOfPnmtopngLoadAsPngtopamDecodesThem) {
  if (!test_files::HaveTool("pnmtopng") || !test_files::HaveTool("pngtopam")) GTEST_SKIP() << "netpbm missing";
  struct Case {
    const char* command;  // from {in}, a 23 x 7 colour picture
    uint8_t colourType, depth;
    vcl::TPixelFormat format;
  } cases[] = {
      {"ppmtopgm {in} | pamthreshold | pnmtopng", 0, 1, vcl::pf1bit},
      {"ppmtopgm {in} | pamdepth 3 | pnmtopng", 0, 2, vcl::pf4bit},
      {"ppmtopgm {in} | pamdepth 15 | pnmtopng -interlace", 0, 4, vcl::pf4bit},
      {"ppmtopgm {in} | pnmtopng -force", 0, 8, vcl::pf8bit},
      {"ppmtopgm {in} | pamfunc -multiplier=253 | pamdepth 65535 | pamfunc -adder=7 | pnmtopng", 0, 16, vcl::pf8bit},
      {"pnmtopng -force {in}", 2, 8, vcl::pf24bit},
      {"pnmtopng -force -interlace {in}", 2, 8, vcl::pf24bit},
      {"pamdepth 65535 {in} | pamfunc -adder=3 | pnmtopng", 2, 16, vcl::pf24bit},
      {"pamdepth 3 {in} | pnmtopng", 3, 8, vcl::pf8bit},
      {"pamdepth 1 {in} | pnmtopng -interlace", 3, 4, vcl::pf4bit},
  };
  const Bytes ppm = reader_checks::MakePnm(false, 23, 7, PngGradient);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Bytes png, decoded;
    ASSERT_TRUE(tiff_strips::RunTool(std::string(c.command) + " > {out}", ppm, png));
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(c.depth, png[24]);
    EXPECT_EQ(c.colourType, png[25]);
    ASSERT_TRUE(tiff_strips::RunTool("pngtopam {in} | pamdepth 255 | ppmtoppm > {out}", png, decoded));
    const reader_checks::TLoaded l = reader_checks::LoadAs("png", png);
    EXPECT_EQ("TPNGGraphic", l.className);
    EXPECT_EQ(c.format, l.format);
    EXPECT_EQ(reader_checks::PnmPixels(decoded), l.rgb);
  }
}

TEST(PNGGraphic, AlphaAndTransparency) {
  if (!test_files::HaveTool("pnmtopng")) GTEST_SKIP() << "netpbm missing";
  const Bytes ppm = reader_checks::MakePnm(false, 23, 7, PngGradient);
  const std::string dir = test_files::MakeTempDir();
  const Bytes alphaPgm = reader_checks::MakePnm(true, 23, 7, [](int x, int y) { return uint32_t(x * 11 + y) << 16; });
  test_files::WriteFileBytes(dir + "/alpha.pgm", alphaPgm);
  // pnmtopng takes the alpha samples at the mask's own depth: a 16-bit picture needs a 16-bit mask.
  ASSERT_EQ(0, test_files::RunShell("pamdepth 65535 " + dir + "/alpha.pgm > " + dir + "/alpha65535.pgm"));
  ASSERT_EQ(0, test_files::RunShell("cp " + dir + "/alpha.pgm " + dir + "/alpha255.pgm"));
  std::vector<uint8_t> alpha;
  for (uint32_t v : reader_checks::PnmPixels(alphaPgm)) alpha.push_back(static_cast<uint8_t>(v));
  for (const char* depth : {"255", "65535"}) {
    SCOPED_TRACE(depth);
    Bytes png;
    ASSERT_TRUE(tiff_strips::RunTool(std::string("pamdepth ") + depth + " {in} | pnmtopng -force -alpha=" + dir +
                                         "/alpha" + depth + ".pgm > {out}",
                                     ppm, png));
    EXPECT_EQ(6, png[25]);
    const reader_checks::TLoaded l = reader_checks::LoadAs("png", png);
    EXPECT_EQ(vcl::pf32bit, l.format);
    EXPECT_EQ(reader_checks::PnmPixels(ppm), l.rgb);
    EXPECT_EQ(alpha, l.alpha);
  }
  // A grey key of any depth is scaled to 8 bits like the pixels, so it matches the pixel of
  // that value; a colour key keeps red, green and blue where the bitmap takes them.
  struct Case {
    uint8_t colourType, depth;
    Bytes key;
    Bytes row;  // the filter byte and one pixel of the key's value
    vcl::TColor colour;  // as the platform stores it, red in the low byte
    uint32_t pixel;      // 0xRRGGBB
  } cases[] = {{0, 2, {0, 1}, {0, 0x40}, 0x555555, 0x555555},
               {0, 4, {0, 3}, {0, 0x30}, 0x333333, 0x333333},
               {0, 8, {0, 200}, {0, 200}, 0xC8C8C8, 0xC8C8C8},
               {0, 16, {0x80, 0x00}, {0, 0x80, 0x00}, 0x7F7F7F, 0x7F7F7F},
               {2, 8, {0, 255, 0, 0, 0, 0}, {0, 255, 0, 0}, 0x0000FF, 0xFF0000},
               {2, 8, {0, 10, 0, 20, 0, 30}, {0, 10, 20, 30}, 0x1E140A, 0x0A141E},
               {2, 16, {0x0A, 0x0A, 0x14, 0x14, 0x1E, 0x1E}, {0, 0x0A, 0x0A, 0x14, 0x14, 0x1E, 0x1E}, 0x1E140A, 0x0A141E}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.colourType) << "/" << int(c.depth) << " " << std::hex << c.colour);
    const Bytes file = MakePng(1, 1, c.depth, c.colourType, c.row, {{"tRNS", c.key}, {"bKGD", c.key}});
    vcl::TMemoryStream stream;
    stream.WriteBuffer(file.data(), static_cast<int32_t>(file.size()));
    stream.SetPosition(0);
    TPNGGraphic graphic;
    graphic.LoadFromStream(&stream);
    EXPECT_TRUE(graphic.Transparent());
    EXPECT_EQ(c.colour, graphic.TransparentColor() & 0xFFFFFF);
    EXPECT_EQ(c.pixel, reader_checks::Pixels(&graphic).rgb.at(0));
  }
}

// A grey picture with alpha, and a palette whose tRNS makes entries partly clear, keep their
// alpha as a colour picture with alpha does: 32 bits, the colours as the grey or palette picture
// gives them. A tRNS that leaves every entry opaque keeps the palette picture.
TEST(PNGGraphic, GreyWithAlphaAndPartlyClearPalettesKeepTheirAlpha) {
  const Bytes palette = {10, 20, 30, 200, 100, 50, 0, 255, 0, 90, 90, 90};
  struct Case {
    const char* what;
    uint8_t colourType, depth;
    Bytes row;  // the filter byte and four pixels
    std::vector<std::pair<const char*, Bytes>> chunks;
    vcl::TPixelFormat format;
    std::vector<uint32_t> rgb;
    std::vector<uint8_t> alpha;
  } cases[] = {
      {"grey and alpha", 4, 8, {0, 0, 0, 80, 128, 160, 255, 255, 7}, {}, vcl::pf32bit,
       {0x000000, 0x505050, 0xA0A0A0, 0xFFFFFF}, {0, 128, 255, 7}},
      {"grey and alpha of 16 bits", 4, 16, {0, 0, 0, 0, 0, 0x50, 0x50, 0x80, 0x80, 0xA0, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 7},
       {}, vcl::pf32bit, {0x000000, 0x505050, 0xA0A0A0, 0xFFFFFF}, {0, 128, 255, 7}},
      {"8-bit palette", 3, 8, {0, 0, 1, 2, 3}, {{"PLTE", palette}, {"tRNS", {0, 128}}}, vcl::pf32bit,
       {0x0A141E, 0xC86432, 0x00FF00, 0x5A5A5A}, {0, 128, 255, 255}},
      {"2-bit palette", 3, 2, {0, 0x1B}, {{"PLTE", palette}, {"tRNS", {255, 255, 255, 64}}}, vcl::pf32bit,
       {0x0A141E, 0xC86432, 0x00FF00, 0x5A5A5A}, {255, 255, 255, 64}},
      {"1-bit palette", 3, 1, {0, 0x50}, {{"PLTE", palette}, {"tRNS", {200}}}, vcl::pf32bit,
       {0x0A141E, 0xC86432, 0x0A141E, 0xC86432}, {200, 255, 200, 255}},
      {"a palette tRNS all opaque", 3, 8, {0, 0, 1, 2, 3}, {{"PLTE", palette}, {"tRNS", {255, 255}}}, vcl::pf8bit,
       {0x0A141E, 0xC86432, 0x00FF00, 0x5A5A5A}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const reader_checks::TLoaded l = reader_checks::LoadAs("png", MakePng(4, 1, c.depth, c.colourType, c.row, c.chunks));
    EXPECT_EQ(c.format, l.format);
    EXPECT_EQ(c.rgb, l.rgb);
    if (c.format == vcl::pf32bit) {
      EXPECT_EQ(c.alpha, l.alpha);
    }
  }
}

// The background a file names is what the bitmap is cleared to before its rows are decoded:
// red, green and blue of a colour or of a palette entry where the bitmap keeps them.
TEST(PNGGraphic, BackgroundChunkGivesTheClearColour) {
  const std::vector<uint8_t> palette = {1, 2, 3, 10, 20, 30};
  struct Case {
    uint8_t colourType, depth;
    Bytes background;
    vcl::TColor clear;  // red in the low byte
  } cases[] = {{0, 8, {0, 200}, 0xC8C8C8},
               {0, 2, {0, 2}, 0xAAAAAA},
               {4, 16, {0xFF, 0xFF}, 0xFFFFFF},
               {2, 8, {0, 10, 0, 20, 0, 30}, 0x1E140A},
               {2, 8, {0, 255, 0, 0, 0, 0}, 0x0000FF},
               {6, 16, {0x0A, 0x0A, 0x14, 0x14, 0x1E, 0x1E}, 0x1E140A},
               {3, 8, {1}, 0x1E140A},
               {3, 8, {2}, 0xFFFFFF},     // beyond the palette: white stays
               {2, 8, {0, 10, 0, 20}, 0xFFFFFF}};  // too short for a colour
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.colourType) << "/" << int(c.depth) << " " << std::hex << c.clear);
    TPNGColours colours;
    colours.ColourType = c.colourType;
    colours.BitDepth = c.depth;
    colours.ReadBackgroundChunk(c.background.data(), static_cast<uint32_t>(c.background.size()));
    colours.ResolveBackgroundIndex(palette);
    EXPECT_EQ(c.clear, colours.ClearColour);
    EXPECT_EQ(kPNGNoKeyColour, colours.KeyColour);
  }
}

TEST(PNGGraphic, DamagedFilesRaiseAndLeaveTheBitmapEmpty) {
  const Bytes rows = {0, 1, 2, 3, 0, 4, 5, 6};
  Bytes badCrc = MakePng(3, 2, 8, 0, rows);
  badCrc[badCrc.size() - 13] ^= 1;  // inside the image data's CRC
  Bytes longChunk = MakePng(3, 2, 8, 0, rows);
  longChunk[33] = 0x7F;  // the IDAT length far beyond the file
  Bytes shortData = MakePng(3, 3, 8, 0, rows);  // 2 rows given of 3
  // The image data's own check (its last byte, before the IDAT CRC and the IEND chunk), its
  // chunk's CRC made to match.
  Bytes badAdler = MakePng(3, 2, 8, 0, rows);
  {
    const size_t idat = 33, length = size_t{badAdler[idat]} << 24 | size_t{badAdler[idat + 1]} << 16 |
                                         size_t{badAdler[idat + 2]} << 8 | badAdler[idat + 3];
    badAdler[idat + 8 + length - 1] ^= 1;
    const uint32_t idatCrc = crc32(0, badAdler.data() + idat + 4, static_cast<uInt>(4 + length));
    for (int i = 0; i < 4; ++i) badAdler[idat + 8 + length + i] = uint8_t(idatCrc >> (24 - 8 * i));
  }
  const std::string cut = "EInvalidGraphic: Stream read error in PNG file.";
  Bytes notDeflate = MakePng(3, 2, 8, 0, rows);
  notDeflate[26] = 1;
  const uint32_t crc = crc32(0, notDeflate.data() + 12, 17);
  notDeflate[29] = uint8_t(crc >> 24), notDeflate[30] = uint8_t(crc >> 16), notDeflate[31] = uint8_t(crc >> 8),
  notDeflate[32] = uint8_t(crc);
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"wrong CRC", badCrc, "EInvalidGraphic: Cannot load image. CRC error found in PNG file."},
      {"chunk longer than the file", longChunk, cut},
      {"rows missing", shortData, cut},
      {"wrong image data check", badAdler, "EInvalidGraphic: Cannot load image. Compression error found in PNG file."},
      {"palette of 10 bytes", MakePng(3, 2, 8, 3, rows, {{"PLTE", Bytes(10, 1)}}),
       "EInvalidGraphic: Cannot load image. Palette in PNG file is invalid."},
      {"indexed without a palette", MakePng(3, 2, 8, 3, rows),
       "EInvalidGraphic: Cannot load image. Palette in PNG file is invalid."},
      {"unknown critical chunk", MakePng(3, 2, 8, 0, rows, {{"ZZZZ", {}}}),
       "EInvalidGraphic: Cannot load PNG image. Unexpected but critical chunk detected."},
      {"unknown ancillary chunk", MakePng(3, 2, 8, 0, rows, {{"zzZZ", {1}}}), ""},
      {"RGB at 4 bits", MakePng(3, 2, 4, 2, rows), "EInvalidGraphic: Invalid color format in PNG file."},
      {"compression method 1", notDeflate,
       "EInvalidGraphic: Cannot load image. The compression scheme is not supported for PNG files."},
      {"filter type 9", MakePng(3, 2, 8, 0, {9, 1, 2, 3, 0, 4, 5, 6}),
       "EInvalidGraphic: Cannot load image. Invalid or unexpected PNG image format."},
      // Rows are inflated several at a time: a row's own fault still comes before the end of
      // the data that follows it.
      {"filter type 9, then rows missing", MakePng(3, 3, 8, 0, {0, 1, 2, 3, 9, 4, 5, 6}),
       "EInvalidGraphic: Cannot load image. Invalid or unexpected PNG image format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), static_cast<int32_t>(c.file.size()));
    stream.SetPosition(0);
    TPNGGraphic graphic;
    EXPECT_EQ(c.error, ErrorOf([&] { graphic.LoadFromStream(&stream); }));
    EXPECT_EQ(c.error.empty(), !graphic.Empty());
  }
}

// A large colour picture's rows are unfiltered on a thread of their own behind the inflater: the
// pixels are those pngtopam decodes, for every filter and with alpha; a row far down with an
// unknown filter, rows missing, or both (the filter's fault first) fail as in a small picture.
TEST(PNGGraphic, LargeColourPicturesLoadAlikeWithTheirRowsUnfilteredBehind) {
  if (!test_files::HaveTool("pngtopam")) GTEST_SKIP() << "netpbm missing";
  // Over 4 MB of filtered rows, every filter in turn, bytes that make each filter work.
  auto rowsOf = [](uint32_t width, uint32_t height, uint32_t samples) {
    Bytes rows;
    uint32_t state = 0x9E3779B9u;
    for (uint32_t y = 0; y < height; ++y) {
      rows.push_back(static_cast<uint8_t>(y % 5));
      for (uint32_t i = 0; i < width * samples; ++i) {
        state = state * 1664525u + 1013904223u;
        rows.push_back(static_cast<uint8_t>((state >> 24) % 9 + (i * 7 + y) % 5));
      }
    }
    return rows;
  };
  struct Case {
    uint32_t width, height;
    uint8_t colourType;
    uint32_t samples;
  } const cases[] = {{1024, 1400, 2, 3}, {1100, 1000, 6, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.colourType));
    const Bytes rows = rowsOf(c.width, c.height, c.samples);
    ASSERT_GE(rows.size(), size_t{4} << 20);
    const Bytes png = MakePng(c.width, c.height, 8, c.colourType, rows);
    Bytes decoded;
    ASSERT_TRUE(tiff_strips::RunTool("pngtopam {in} | ppmtoppm > {out}", png, decoded));
    const reader_checks::TLoaded l = reader_checks::LoadAs("png", png);
    ASSERT_EQ(int(c.height), l.height);
    EXPECT_TRUE(reader_checks::PnmPixels(decoded) == l.rgb);
  }
  const size_t stride = 1024 * 3 + 1;
  Bytes badFilter = rowsOf(1024, 1400, 3);
  badFilter[900 * stride] = 9;
  const std::string invalid = "EInvalidGraphic: Cannot load image. Invalid or unexpected PNG image format.";
  const struct {
    const char* what;
    Bytes file;
    std::string error;
  } damaged[] = {
      {"row 900 of an unknown filter", MakePng(1024, 1400, 8, 2, badFilter), invalid},
      {"rows missing", MakePng(1024, 1500, 8, 2, rowsOf(1024, 1400, 3)),
       "EInvalidGraphic: Stream read error in PNG file."},
      {"row 900 of an unknown filter, then rows missing", MakePng(1024, 1500, 8, 2, badFilter), invalid},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.what);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(d.file.data(), static_cast<int32_t>(d.file.size()));
    stream.SetPosition(0);
    TPNGGraphic graphic;
    EXPECT_EQ(d.error, ErrorOf([&] { graphic.LoadFromStream(&stream); }));
    EXPECT_TRUE(graphic.Empty());
  }
}

// Image data may come in any number of chunks, split anywhere (inside a row, inside a
// code, empty chunks among them): the picture is the same.
TEST(PNGGraphic, ImageDataSplitOverChunksLoadsAlike) {
  Bytes rows;
  for (int y = 0; y < 4; ++y) {
    rows.push_back(static_cast<uint8_t>(y % 3));  // filters none, sub, up
    for (int i = 0; i < 15; ++i) rows.push_back(static_cast<uint8_t>(i * 17 + y * 5));
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  Bytes packed(size);
  compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  packed.resize(size);
  auto load = [&](size_t piece, bool emptyFirst) {
    Bytes f = MakePng(5, 4, 8, 2, rows);
    f.resize(33);  // the signature and IHDR
    if (emptyFirst) PutChunk(f, "IDAT", {});
    for (size_t at = 0; at < packed.size(); at += piece)
      PutChunk(f, "IDAT", Bytes(packed.begin() + at, packed.begin() + std::min(packed.size(), at + piece)));
    PutChunk(f, "IEND", {});
    vcl::TMemoryStream stream;
    stream.WriteBuffer(f.data(), static_cast<int32_t>(f.size()));
    stream.SetPosition(0);
    TPNGGraphic graphic;
    graphic.LoadFromStream(&stream);
    return reader_checks::Pixels(&graphic).rgb;
  };
  const std::vector<uint32_t> whole = load(packed.size(), false);
  ASSERT_EQ(whole.size(), 20u);
  EXPECT_EQ(0x001122u, whole.at(0) & 0xFFFFFF);  // red 0, green 17, blue 34
  const struct {
    size_t piece;
    bool emptyFirst;
  } cases[] = {{1, false}, {7, false}, {16, true}, {packed.size(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piece);
    EXPECT_EQ(whole, load(c.piece, c.emptyFirst));
  }
}

// A picture whose data is far larger than one read of the file: the same pixels whether its data
// lies in one chunk or in chunks of odd sizes, and behind a large chunk the reader skips; a
// CRC damaged deep inside a large chunk is found before any pixel is read.
TEST(PNGGraphic, DataBeyondOneReadOfTheFileLoadsAlikeAndIsChecked) {
  constexpr uint32_t kWide = 400, kHigh = 300;
  Bytes rows;
  uint32_t state = 7;
  for (uint32_t y = 0; y < kHigh; ++y) {
    rows.push_back(0);
    for (uint32_t i = 0; i < kWide * 3; ++i) {
      state = state * 1103515245u + 12345u;
      rows.push_back(static_cast<uint8_t>(state >> 16));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 0);
  packed.resize(size);
  ASSERT_GT(packed.size(), 300000u);
  const Bytes unknown(200000, 0x5A);
  auto file = [&](size_t piece, bool unknownFirst) {
    Bytes f = MakePng(kWide, kHigh, 8, 2, rows);
    f.resize(33);  // the signature and IHDR
    if (unknownFirst) PutChunk(f, "teXt", unknown);
    for (size_t at = 0; at < packed.size(); at += piece)
      PutChunk(f, "IDAT", Bytes(packed.begin() + at, packed.begin() + std::min(packed.size(), at + piece)));
    PutChunk(f, "IEND", {});
    return f;
  };
  auto load = [](const Bytes& f, std::vector<uint32_t>& pixels) {
    vcl::TMemoryStream stream;
    stream.WriteBuffer(f.data(), static_cast<int32_t>(f.size()));
    stream.SetPosition(0);
    TPNGGraphic graphic;
    const std::string error = ErrorOf([&] { graphic.LoadFromStream(&stream); });
    pixels = reader_checks::Pixels(&graphic).rgb;
    return error;
  };
  std::vector<uint32_t> whole;
  ASSERT_EQ(load(file(packed.size(), false), whole), "");
  ASSERT_EQ(whole.size(), size_t{kWide} * kHigh);
  EXPECT_EQ(whole.at(0) & 0xFFFFFF, uint32_t(rows[1]) << 16 | uint32_t(rows[2]) << 8 | rows[3]);
  const struct {
    size_t piece;
    bool unknownFirst;
  } cases[] = {{100001, false}, {65535, true}, {65537, false}, {packed.size(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piece);
    std::vector<uint32_t> pixels;
    EXPECT_EQ(load(file(c.piece, c.unknownFirst), pixels), "");
    EXPECT_EQ(whole, pixels);
  }
  for (const size_t at : {size_t{33 + 8 + 150000}, size_t{33 + 12 + 200000 + 8 + 250000}}) {
    SCOPED_TRACE(at);
    Bytes damaged = file(packed.size(), true);
    damaged[at] ^= 1;
    std::vector<uint32_t> pixels;
    EXPECT_EQ(load(damaged, pixels), "EInvalidGraphic: Cannot load image. CRC error found in PNG file.");
    EXPECT_TRUE(pixels.empty());
  }
}

// Palette and grey files under 8 bits take the file's gamma on every colour, as 8-bit files do:
// a palette entry of 62 in a file of gamma 1/2.2 stays 62 on a display of gamma 2.2.
TEST(PNGGraphic, GammaOfFilesUnderEightBitsReachesEveryColour) {
  auto expected = [](int v, double fileGamma) {
    return static_cast<uint32_t>(std::lround(std::pow(v / 255.0, 1.0 / (fileGamma * 2.2)) * 255));
  };
  for (uint32_t gamma : {45455u, 100000u, 200000u, 30000u}) {
    for (uint8_t colourType : {3, 0}) {
      for (uint8_t depth : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << "gAMA " << gamma << " type " << int(colourType) << " depth " << int(depth));
        const int colours = 1 << depth;
        Bytes palette, row = {0};
        std::vector<uint32_t> want;
        for (int i = 0; i < colours; ++i) {
          const int r = (62 + i * 67) % 256, g = (128 + i * 29) % 256, b = (200 + i * 113) % 256;
          palette.insert(palette.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
          const int grey = i * 255 / (colours - 1);
          const double fileGamma = gamma / 100000.0;
          want.push_back(colourType == 3
                             ? expected(r, fileGamma) << 16 | expected(g, fileGamma) << 8 | expected(b, fileGamma)
                             : expected(grey, fileGamma) * 0x010101u);
          if (i * depth % 8 == 0) row.push_back(0);
          row.back() |= static_cast<uint8_t>(i << (8 - depth - i * depth % 8));
        }
        std::vector<std::pair<const char*, Bytes>> chunks = {{"gAMA", {}}};
        test_files::PutBE32(chunks[0].second, gamma);
        if (colourType == 3) chunks.push_back({"PLTE", palette});
        const reader_checks::TLoaded l =
            reader_checks::LoadAs("png", MakePng(static_cast<uint32_t>(colours), 1, depth, colourType, row, chunks));
        EXPECT_EQ(want, l.rgb);
      }
    }
  }
}

TEST(PNGGraphic, SurvivesDamage) {
  std::vector<Bytes> samples;
  if (test_files::HaveTool("pnmtopng")) {
    const Bytes ppm = reader_checks::MakePnm(false, 9, 5, PngGradient);
    for (const char* command : {"pnmtopng -interlace {in} > {out}", "pamdepth 3 {in} | pnmtopng > {out}",
                                "pamdepth 65535 {in} | pnmtopng > {out}",
                                // A palette with a clear entry, interlaced: its alpha gathered pass by pass.
                                "pamdepth 3 {in} | pnmtopng -interlace -transparent =rgb:00/00/00 > {out}"}) {
      Bytes png;
      if (tiff_strips::RunTool(command, ppm, png)) samples.push_back(png);
    }
  }
  Bytes rows;
  for (int y = 0; y < 4; ++y) {
    rows.push_back(static_cast<uint8_t>(y + 1));  // filters 1 to 4
    for (int i = 0; i < 12; ++i) rows.push_back(static_cast<uint8_t>(i * y + 9));
  }
  samples.push_back(MakePng(3, 4, 8, 6, rows, {{"gAMA", {0, 0, 0xB1, 0x8F}}, {"bKGD", {0, 1, 0, 2, 0, 3}}}));
  // The pictures that keep their alpha beside grey or palette rows.
  samples.push_back(MakePng(6, 4, 8, 4, rows));
  Bytes palette;
  for (int i = 0; i < 64; ++i) palette.insert(palette.end(), {uint8_t(i * 4), uint8_t(255 - i), uint8_t(i * 7)});
  samples.push_back(MakePng(12, 4, 8, 3, rows, {{"PLTE", palette}, {"tRNS", {0, 128, 255, 7}}}));
  unsigned seed = 131;
  for (const Bytes& s : samples) reader_checks::FuzzReader("png", s, seed++, [] { return new TPNGGraphic; });
}

namespace {

// Every chunk's CRC made right again, as far as the chunks' lengths fit the data.
void MakePngChecksRight(uint8_t* data, int32_t size) {
  const size_t end = static_cast<size_t>(size);
  for (size_t at = 8; at + 12 <= end;) {
    const uint32_t length =
        uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
    if (length > end - at - 12) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, data + at + 4, length + 4));
    for (size_t i = 0; i < 4; ++i) data[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + size_t{length};
  }
}

// The size-like fields of a file: the picture's width and height and every chunk's length.
std::vector<fuzz::TSizeField> PngSizeFields(const Bytes& f) {
  std::vector<fuzz::TSizeField> fields = {{16, 4, true}, {20, 4, true}};
  for (size_t at = 8; at + 12 <= f.size();) {
    fields.push_back({at, 4, true});
    at += 12 + (size_t{f[at]} << 24 | size_t{f[at + 1]} << 16 | size_t{f[at + 2]} << 8 | f[at + 3]);
  }
  return fields;
}

}  // namespace

// Damage with the CRCs made right after it, so that it reaches the image data's inflater, the
// row filters and the chunks' contents instead of stopping at the checks; half the copies lie
// in the picture's size or the chunks' lengths.
TEST(PNGGraphic, SurvivesDamageBehindRightChecks) {
  std::vector<Bytes> samples;
  if (test_files::HaveTool("pnmtopng")) {
    const Bytes ppm = reader_checks::MakePnm(false, 9, 5, PngGradient);
    for (const char* command : {"pnmtopng -interlace {in} > {out}", "pamdepth 65535 {in} | pnmtopng > {out}",
                                // A palette with a clear entry, interlaced: its alpha gathered pass by pass.
                                "pamdepth 3 {in} | pnmtopng -interlace -transparent =rgb:00/00/00 > {out}"}) {
      Bytes png;
      if (tiff_strips::RunTool(command, ppm, png)) samples.push_back(png);
    }
  }
  // Rows of every filter with grain, deflated with codes of their own, near and far matches.
  Bytes rows;
  for (uint32_t y = 0, state = 5; y < 24; ++y) {
    rows.push_back(static_cast<uint8_t>(y % 5));
    for (uint32_t i = 0; i < 32 * 3; ++i) {
      state = state * 1103515245u + 12345u;
      rows.push_back(static_cast<uint8_t>(i * 3 + y * 5 + (state >> 20) % 6));
    }
  }
  samples.push_back(MakePng(32, 24, 8, 2, rows, {{"gAMA", {0, 0, 0xB1, 0x8F}}}));
  unsigned seed = 531;
  for (const Bytes& s : samples)
    fuzz::Fuzz(
        "png, checks made right", s, seed++,
        [](uint8_t* data, int32_t size) {
          MakePngChecksRight(data, size);
          fuzz::TGuardedStream stream(data, size);
          TPNGGraphic graphic;
          graphic.LoadFromStream(&stream);
          fuzz::NoteAndDraw(graphic);
        },
        PngSizeFields(s));
}
