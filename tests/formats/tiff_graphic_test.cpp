// TIFF files made by pnmtotiff and tiffcp load with the pixels tifftopnm decodes from them;
// EPS previews load as TIFF files; damaged files end in EInvalidGraphic.
#include "formats/tiff/tiff_graphic.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <zlib.h>

#include "imaging/model/colour_helpers.h"
#include "tests/formats/reader_checks.h"
#include "tests/support/file_helpers.h"
#include "tests/support/file_variants.h"
#include "tests/support/peak_memory.h"
#include "tests/support/tiff_strips.h"
#include "vcl/runtime/streams.h"

using namespace formats;
using reader_checks::Bytes;

namespace {

uint32_t TiffGradient(int x, int y) {
  if (x < 11) return 0x2050A0;  // runs for the coders
  return static_cast<uint32_t>(x * 7 & 0xFF) << 16 | static_cast<uint32_t>(y * 29 & 0xFF) << 8 |
         static_cast<uint32_t>((x * y + 40) & 0xFF);
}

uint32_t TiffFewColours(int x, int y) {
  static const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF};
  return colours[(x / 5 + y) % 5];
}

using reader_checks::ErrorOf;

}  // namespace

TEST(TIFFGraphic, FilesOfNetpbmAndTiffcpLoadAsTifftopnmDecodesThem) {
  if (!test_files::HaveTool("pnmtotiff") || !test_files::HaveTool("tiffcp") || !test_files::HaveTool("tifftopnm"))
    GTEST_SKIP() << "tools missing";
  struct Case {
    const char* command;  // from {in}, a 45 x 19 colour picture; to {out}, or to standard output
    vcl::TPixelFormat format;
    int tolerance;
  } cases[] = {
      {"pnmtotiff -truecolor -none {in}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor -packbits -rowsperstrip=4 {in}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor -flate -predictor=2 -rowsperstrip=7 {in}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -B -c packbits {in}.t {out}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -t -w 16 -l 16 -c zip {in}.t {out}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -p separate -r 5 {in}.t {out}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -p separate -t -w 32 -l 16 -c zip:2 {in}.t {out}", vcl::pf24bit, 0},
      {"pamdepth 65535 {in} | pamfunc -adder=11 | pnmtotiff -truecolor -flate -predictor=2", vcl::pf24bit, 0},
      {"pamdepth 65535 {in} | pamfunc -adder=11 | pnmtotiff -truecolor > {in}.t && tiffcp -B -c zip:2 {in}.t {out}",
       vcl::pf24bit, 0},
      {"ppmtopgm {in} | pnmtotiff -packbits", vcl::pf8bit, 0},
      {"ppmtopgm {in} | pnmtotiff -miniswhite", vcl::pf8bit, 0},
      {"ppmtopgm {in} | pamdepth 15 | pnmtotiff", vcl::pf4bit, 0},
      {"ppmtopgm {in} | pamthreshold | pamtopnm | pnmtotiff -g3", vcl::pf1bit, 0},
      {"ppmtopgm {in} | pamthreshold | pamtopnm | pnmtotiff -g3 -2d -msb2lsb", vcl::pf1bit, 0},
      {"ppmtopgm {in} | pamthreshold | pamtopnm | pnmtotiff -g4", vcl::pf1bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -c jpeg:r {in}.t {out}", vcl::pf24bit, 0},
      // JPEG strips of 8 rows: the last one holds only the image's last 3.
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -c jpeg:r -r 8 {in}.t {out}", vcl::pf24bit, 0},
      {"ppmtopgm {in} | pnmtotiff > {in}.t && tiffcp -c jpeg -r 8 {in}.t {out}", vcl::pf8bit, 0},
      // FillOrder 2: the stored bytes bit-reversed, whatever the packing and depth (a JPEG
      // stream keeps its own order).
      // LZW, with and without differencing, in strips, tiles and planes, in both byte orders.
      {"pnmtotiff -truecolor -lzw -rowsperstrip=5 {in}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -c lzw:2 -B -r 4 {in}.t {out}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -c lzw:2 -t -w 16 -l 16 -L {in}.t {out}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -c lzw -p separate -t -w 32 -l 16 -B {in}.t {out}", vcl::pf24bit, 0},
      {"pamdepth 65535 {in} | pamfunc -adder=11 | pnmtotiff -truecolor > {in}.t && tiffcp -B -c lzw:2 {in}.t {out}",
       vcl::pf24bit, 0},
      {"ppmtopgm {in} | pamdepth 65535 | pnmtotiff > {in}.t && tiffcp -L -c lzw:2 -t -w 16 -l 16 {in}.t {out}",
       vcl::pf8bit, 0},
      {"ppmtopgm {in} | pamdepth 65535 | pnmtotiff > {in}.t && tiffcp -L -c lzw:2 {in}.t {out}",
       vcl::pf8bit, 0},
      {"ppmtopgm {in} | pnmtotiff -lzw -predictor=2", vcl::pf8bit, 0},
      {"ppmtopgm {in} | pamdepth 15 | pnmtotiff -lzw", vcl::pf4bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -f lsb2msb -c none {in}.t {out}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -f lsb2msb -c packbits -r 5 {in}.t {out}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -f lsb2msb -c zip:2 -p separate {in}.t {out}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -f lsb2msb -t -w 16 -l 16 -c zip {in}.t {out}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -f lsb2msb -c lzw:2 -r 3 {in}.t {out}", vcl::pf24bit, 0},
      {"pnmtotiff -truecolor {in} > {in}.t && tiffcp -f lsb2msb -c jpeg:r -r 8 {in}.t {out}", vcl::pf24bit, 0},
      {"pamdepth 65535 {in} | pamfunc -adder=11 | pnmtotiff -truecolor > {in}.t && tiffcp -f lsb2msb {in}.t {out}",
       vcl::pf24bit, 0},
      {"ppmtopgm {in} | pnmtotiff > {in}.t && tiffcp -f lsb2msb -c packbits {in}.t {out}", vcl::pf8bit, 0},
      {"ppmtopgm {in} | pamdepth 15 | pnmtotiff > {in}.t && tiffcp -f lsb2msb {in}.t {out}", vcl::pf4bit, 0},
      {"ppmtopgm {in} | pamthreshold | pamtopnm | pnmtotiff > {in}.t && tiffcp -f lsb2msb {in}.t {out}", vcl::pf1bit,
       0},
      {"ppmtopgm {in} | pamthreshold | pamtopnm | pnmtotiff -g4 > {in}.t && tiffcp -f lsb2msb -c g4 {in}.t {out}",
       vcl::pf1bit, 0},
  };
  const Bytes ppm = reader_checks::MakePnm(false, 45, 19, TiffGradient);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Bytes tiff, decoded;
    const std::string command = c.command;
    ASSERT_TRUE(tiff_strips::RunTool(command.find("{out}") == std::string::npos ? command + " > {out}" : command, ppm, tiff));
    // tifftopnm reads tiles through a path of its own, which puts the pixels of 16-bit grey tiles
    // one place off; tiffcp lays a tiled file out in strips for it first.
    const std::string strips = command.find(" -t ") == std::string::npos ? "" : "tiffcp -s -c none {in} {in}.s && ";
    ASSERT_TRUE(tiff_strips::RunTool(strips + "tifftopnm {in}" + (strips.empty() ? "" : ".s") +
                                         " 2>/dev/null | pamdepth 255 | ppmtoppm > {out}",
                                     tiff, decoded));
    const reader_checks::TLoaded l = reader_checks::LoadAs("tif", tiff);
    EXPECT_EQ("TTIFFGraphic", l.className);
    EXPECT_EQ(c.format, l.format);
    const std::vector<uint32_t> expected = reader_checks::PnmPixels(decoded);
    ASSERT_TRUE(reader_checks::ChannelsWithin(expected, l.rgb, c.tolerance));
  }
}

// CIE L*a*b* files show as the image library converts them: the D65 white and the sRGB curve,
// so that L* 50 is grey 119, not the far darker linear value. A grey ramp as ImageMagick shows
// it, within its rounding; 16-bit colours as the picture they were made of, within what Lab
// keeps of it (ImageMagick rebuilds dark reds and yellows a dozen levels away from it).
TEST(TIFFGraphic, LabFilesLoadAsTheImageLibraryConvertsThem) {
  if (!test_files::HaveTool("convert") || !test_files::HaveTool("raw2tiff") || !test_files::HaveTool("tiffcp"))
    GTEST_SKIP() << "tools missing";
  // Every L* byte at a* = b* = 0, as raw bytes of one row.
  Bytes ramp;
  for (int l = 0; l < 256; ++l) ramp.insert(ramp.end(), {uint8_t(l), 0, 0});
  const Bytes colours = reader_checks::MakePnm(false, 37, 23, TiffGradient);
  Bytes rampAsShown;
  ASSERT_TRUE(tiff_strips::RunTool("raw2tiff -w 256 -l 1 -b 3 -p cielab {in} {in}.t && convert tiff:{in}.t -depth 8 ppm:{out}",
                                   ramp, rampAsShown));
  struct Case {
    const char* command;
    const Bytes& input;
    const Bytes& expected;  // a picture it shows within the tolerance
    int tolerance;
  } cases[] = {
      {"raw2tiff -w 256 -l 1 -b 3 -p cielab {in} {in}.t && tiffcp -f msb2lsb {in}.t {out}", ramp, rampAsShown, 2},
      // Whole units of a* and b* keep dark colours coarsely: judged by each pixel's bytes below.
      {"convert {in} -colorspace Lab -depth 8 -compress none tiff:{out}", colours, colours, 255},
      {"convert {in} -depth 16 -colorspace Lab -compress zip tiff:{out}", colours, colours, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Bytes tiff;
    ASSERT_TRUE(tiff_strips::RunTool(c.command, c.input, tiff));
    const reader_checks::TLoaded l = reader_checks::LoadAs("tif", tiff);
    EXPECT_EQ(vcl::pf24bit, l.format);
    EXPECT_TRUE(reader_checks::ChannelsWithin(reader_checks::PnmPixels(c.expected), l.rgb, c.tolerance));
    // 8-bit samples: every pixel exactly as the image library converts its stored bytes.
    tiff_strips::TImage image;
    ASSERT_TRUE(tiff_strips::ReadTIFF(tiff, image));
    if (image.bitsPerSample != 8 || image.compression != 1) continue;
    Bytes samples;
    for (const Bytes& strip : image.strips) samples.insert(samples.end(), strip.begin(), strip.end());
    ASSERT_EQ(samples.size(), l.rgb.size() * 3);
    for (size_t i = 0; i < l.rgb.size(); ++i) {
      const imaging::TRGB sound =
          imaging::CIELabToRGB(imaging::TCIELab{samples[i * 3], int8_t(samples[i * 3 + 1]), int8_t(samples[i * 3 + 2])});
      ASSERT_EQ(uint32_t(sound.r) << 16 | uint32_t(sound.g) << 8 | sound.b, l.rgb[i]) << "pixel " << i;
    }
  }
}

TEST(TIFFGraphic, PaletteFiles) {
  if (!test_files::HaveTool("pnmtotiff") || !test_files::HaveTool("tifftopnm")) GTEST_SKIP() << "tools missing";
  const Bytes ppm = reader_checks::MakePnm(false, 23, 9, TiffFewColours);
  Bytes tiff, decoded;
  ASSERT_TRUE(tiff_strips::RunTool("pnmtotiff -color -packbits {in} > {out}", ppm, tiff));
  ASSERT_TRUE(tiff_strips::RunTool("tifftopnm {in} 2>/dev/null | ppmtoppm > {out}", tiff, decoded));
  const reader_checks::TLoaded l = reader_checks::LoadAs("tiff", tiff);
  EXPECT_TRUE(l.format == vcl::pf4bit || l.format == vcl::pf8bit);
  EXPECT_EQ(reader_checks::PnmPixels(decoded), l.rgb);
  EXPECT_EQ(reader_checks::PnmPixels(ppm), l.rgb);
}

TEST(TIFFGraphic, GreyWithAlphaAndEpsPreview) {
  tiff_strips::TImage header;
  header.width = 3, header.height = 2, header.samplesPerPixel = 2, header.photometric = 1;
  const Bytes tiff = tiff_strips::MakeTIFF(header, {10, 255, 20, 0, 30, 9, 40, 9, 50, 9, 60, 9});
  reader_checks::TLoaded l = reader_checks::LoadAs("tif", tiff);
  EXPECT_EQ(vcl::pf8bit, l.format);
  EXPECT_EQ((std::vector<uint32_t>{0x0A0A0A, 0x141414, 0x1E1E1E, 0x282828, 0x323232, 0x3C3C3C}), l.rgb);
  // The same picture as the preview of an EPS file.
  Bytes eps;
  test_files::PutLE32(eps, 0xC6D3D0C5);
  for (uint32_t v : {0u, 0u, 0u, 0u, 30u, static_cast<uint32_t>(tiff.size())}) test_files::PutLE32(eps, v);
  test_files::PutLE16(eps, 0xFFFF);
  eps.insert(eps.end(), tiff.begin(), tiff.end());
  const reader_checks::TLoaded fromEps = reader_checks::LoadAs("eps", eps);
  EXPECT_EQ("TEPSGraphic", fromEps.className);
  EXPECT_EQ(l.rgb, fromEps.rgb);
}

// Colours stored multiplied by their alpha (ExtraSamples 1) show as ImageMagick shows them,
// divided by it again, within its rounding: at 8 and 16 bits, grey, and in separate planes.
TEST(TIFFGraphic, AssociatedAlphaIsDividedOut) {
  if (!test_files::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  struct Case {
    const char* options;
    vcl::TPixelFormat format;
  } cases[] = {
      {"-compress zip", vcl::pf32bit},
      {"-depth 16 -compress lzw -endian MSB", vcl::pf32bit},
      {"-colorspace gray -compress none -define tiff:rows-per-strip=5", vcl::pf8bit},
      {"-depth 16 -compress lzw -interlace plane -endian LSB", vcl::pf32bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Bytes tiff, shown;
    ASSERT_TRUE(tiff_strips::RunTool(std::string("convert pam:{in} -define tiff:alpha=associated ") + c.options +
                                         " tiff:{out}",
                                     file_variants::SourcePAM(), tiff));
    ASSERT_TRUE(tiff_strips::RunTool("convert tiff:{in} -alpha off -depth 8 ppm:{out}", tiff, shown));
    const reader_checks::TLoaded l = reader_checks::LoadAs("tif", tiff);
    EXPECT_EQ(c.format, l.format);
    EXPECT_TRUE(reader_checks::ChannelsWithin(reader_checks::PnmPixels(shown), l.rgb, 1));
  }
}

TEST(TIFFGraphic, SubsampledYCbCrAsTifftopnmDecodesIt) {
  // 4 x 3 pixels in data units of 2 x 2 (the last unit row half outside the image).
  tiff_strips::TImage header;
  header.width = 4, header.height = 3, header.samplesPerPixel = 3, header.photometric = 6;
  header.subsamplingH = 2, header.subsamplingV = 2;
  const Bytes units = {100, 110, 120, 130, 90, 200, 30, 60, 90, 120, 160, 128,
                       250, 240, 0, 0, 128, 128, 10, 20, 0, 0, 60, 70};
  const Bytes tiff = tiff_strips::MakeTIFF(header, units);
  const reader_checks::TLoaded l = reader_checks::LoadAs("tif", tiff);
  EXPECT_EQ(vcl::pf24bit, l.format);
  ASSERT_EQ(12u, l.rgb.size());
  if (!test_files::HaveTool("tifftopnm") || !test_files::HaveTool("tiff2rgba")) GTEST_SKIP() << "tools missing";
  // tifftopnm reads such data through tiff2rgba's conversion.
  Bytes decoded;
  ASSERT_TRUE(tiff_strips::RunTool("tiff2rgba -c none {in} {in}.r && tifftopnm {in}.r 2>/dev/null | ppmtoppm > {out}",
                                   tiff, decoded));
  const std::vector<uint32_t> expected = reader_checks::PnmPixels(decoded);
  EXPECT_TRUE(reader_checks::ChannelsWithin(expected, l.rgb, 1));
}

TEST(TIFFGraphic, DamagedFilesRaiseAndLeaveTheBitmapEmpty) {
  tiff_strips::TImage header;
  header.width = 4, header.height = 4;
  const Bytes plain = tiff_strips::MakeTIFF(header, Bytes(16, 7));
  // Old-style JPEG, which the reader has no decoder for.
  tiff_strips::TImage oldJpeg = header;
  oldJpeg.compression = 6;
  // LZW codes naming a string the table does not hold yet: a clear code, then code 300.
  tiff_strips::TImage lzw = header;
  lzw.compression = 5;
  Bytes badVersion = plain;
  badVersion[2] = 44;
  // Sound files the reader has no pixels for: refused as not supported, not as damaged.
  Bytes bigTIFF;
  if (test_files::HaveTool("tiffcp")) tiff_strips::RunTool("tiffcp -8 {in} {out}", plain, bigTIFF);
  tiff_strips::TImage floats = header;
  floats.bitsPerSample = 32, floats.sampleFormat = 3;
  tiff_strips::TImage palette = header;
  palette.photometric = 3;  // without a colour map
  tiff_strips::TImage fiveSamples = header;
  fiveSamples.samplesPerPixel = 5;
  const std::string invalid = "EInvalidGraphic: Cannot load image. Invalid or unexpected TIF/TIFF image format.";
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"version 44", badVersion, invalid},
      {"BigTIFF", bigTIFF, "EInvalidGraphic: Cannot load image. The BigTIFF layout is not supported for TIF/TIFF files."},
      {"32-bit floating point", tiff_strips::MakeTIFF(floats, Bytes(64, 0)),
       "EInvalidGraphic: Cannot load image. Floating-point samples are not supported for TIF/TIFF files."},
      {"old-style JPEG", tiff_strips::MakeTIFF(oldJpeg, Bytes(16, 7)),
       "EInvalidGraphic: Cannot load image. The compression scheme is not supported for TIF/TIFF files."},
      {"LZW code beyond the table", tiff_strips::MakeTIFF(lzw, {0x80, 0x4B, 0x00}),
       "EInvalidGraphic: Cannot load image. Compression error found in TIF/TIFF file."},
      {"palette without a map", tiff_strips::MakeTIFF(palette, Bytes(16, 1)),
       "EInvalidGraphic: Cannot load image. Palette in TIF/TIFF file is invalid."},
      {"five samples", tiff_strips::MakeTIFF(fiveSamples, Bytes(80, 1)), "EInvalidGraphic: Invalid color format in TIF/TIFF file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file.empty()) continue;
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), static_cast<int32_t>(c.file.size()));
    stream.SetPosition(0);
    TTIFFGraphic graphic;
    EXPECT_EQ(c.error, ErrorOf([&] { graphic.LoadFromStream(&stream); }));
    EXPECT_TRUE(graphic.Empty());
  }
}

TEST(TIFFGraphic, SizesTheStripsCannotGiveAreRefusedBeforeAnythingIsAllocated) {
  // A hundred stored bytes declaring a picture of hundreds of megabytes.
  auto declaring = [](int32_t compression, int32_t bits, int32_t size) {
    tiff_strips::TImage header;
    header.width = header.height = size;
    header.bitsPerSample = bits;
    header.compression = compression;
    return tiff_strips::MakeTIFF(header, Bytes(100, 0x55));
  };
  const std::string refused =
      "EInvalidGraphic: Cannot load image. The TIF/TIFF file cannot be decoded within its bounds: the image data of "
      "its strips or tiles needs ";
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"deflate", declaring(8, 8, 20000)},
      {"old deflate", declaring(32946, 8, 20000)},
      {"PackBits", declaring(32773, 8, 20000)},
      {"fax group 4", declaring(4, 1, 60000)},
      {"fax group 3", declaring(3, 1, 60000)},
      {"ThunderScan", declaring(32809, 4, 30000)},
      // Each 8 x 8 block takes at least a bit: 512 samples a stored byte.
      {"JPEG", declaring(7, 8, 30000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), static_cast<int32_t>(c.file.size()));
    stream.SetPosition(0);
    TTIFFGraphic graphic;
    test_files::ResetPeakMemory();
    const uint64_t before = test_files::PeakMemoryBytes();
    EXPECT_EQ(refused, ErrorOf([&] { graphic.LoadFromStream(&stream); }).substr(0, refused.size()));
    EXPECT_LT(test_files::PeakMemoryBytes(), before + (uint64_t{32} << 20));
    EXPECT_EQ(vcl::LastDecodeCounters().PeakBytes, c.file.size());  // the file alone
    EXPECT_TRUE(graphic.Empty());
  }
}

TEST(TIFFGraphic, LargePicturesWhoseStripsGiveThemStillLoad) {
  if (!test_files::HaveTool("pnmtotiff")) GTEST_SKIP() << "tools missing";
  // 9 MB of grey packed into a few kilobytes, deflate and PackBits.
  const Bytes pgm = reader_checks::MakePnm(true, 3000, 3000, [](int x, int) { return x < 1500 ? 0u : 0xFFFFFFu; });
  for (const char* command : {"pnmtotiff -flate {in} > {out}", "pnmtotiff -packbits {in} > {out}"}) {
    SCOPED_TRACE(command);
    Bytes tiff;
    ASSERT_TRUE(tiff_strips::RunTool(command, pgm, tiff));
    ASSERT_LT(tiff.size(), size_t(1) << 20);
    const reader_checks::TLoaded l = reader_checks::LoadAs("tif", tiff);
    EXPECT_EQ(l.className, "TTIFFGraphic");
    ASSERT_EQ(l.rgb.size(), size_t(3000) * 3000);
    EXPECT_EQ(l.rgb[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(l.rgb[2999] & 0xFFFFFF, 0xFFFFFFu);
  }
}

// A picture is held once while it is read, in the bitmap: a strip as large as the picture is
// inflated and converted a piece at a time, not gathered whole first (planes side by side).
TEST(TIFFGraphic, APictureInOneStripIsHeldOnceWhileItIsRead) {
  if (!test_files::HaveTool("pnmtotiff") || !test_files::HaveTool("tiffcp")) GTEST_SKIP() << "tools missing";
  struct Case {
    const char* what;
    bool grey;
    int size;
    const char* command;
    uint64_t bitmapBytes;
    int tolerance;  // JPEG's loss: a smooth picture, values near those given
  } cases[] = {
      {"grey", true, 4000, "pnmtotiff -flate -rowsperstrip=4000 {in} > {out}", uint64_t{4000} * 4000, 0},
      {"colour in planes", false, 2000,
       "pnmtotiff -truecolor {in} > {in}.t && tiffcp -p separate -c zip -r 2000 {in}.t {out}", uint64_t{2000} * 2000 * 3, 0},
      // A size of its own: a bitmap of a size freed just before may take memory already in use.
      {"JPEG", false, 2400, "pnmtotiff -truecolor {in} > {in}.t && tiffcp -c jpeg -r 2400 {in}.t {out}",
       uint64_t{2400} * 2400 * 3, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool lossy = c.tolerance > 0;
    // Red, green, blue; grey is red.
    auto pattern = [lossy](int x, int y) {
      if (lossy) return uint32_t((x + y) / 64 & 0xFF) << 16 | uint32_t(x / 64 & 0xFF) << 8 | uint32_t(y / 64 & 0xFF);
      return uint32_t((x ^ y) & 0xFF) << 16 | uint32_t(x & 0xFF) << 8 | uint32_t(y & 0xFF);
    };
    const Bytes pnm = reader_checks::MakePnm(c.grey, c.size, c.size, pattern);
    Bytes tiff;
    ASSERT_TRUE(tiff_strips::RunTool(c.command, pnm, tiff));
    tiff_strips::TImage image;
    ASSERT_TRUE(tiff_strips::ReadTIFF(tiff, image));
    ASSERT_EQ(image.rowsPerStrip, c.size);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(tiff.data(), static_cast<int32_t>(tiff.size()));
    stream.SetPosition(0);
    TTIFFGraphic graphic;
    test_files::ResetPeakMemory();
    const uint64_t before = test_files::PeakMemoryBytes();
    graphic.LoadFromStream(&stream);
    EXPECT_LT(test_files::PeakMemoryBytes(), before + c.bitmapBytes + (uint64_t{8} << 20));
    ASSERT_EQ(graphic.Width(), c.size);
    ASSERT_EQ(graphic.Height(), c.size);
    // The last row, read last, holds the pattern.
    const int y = c.size - 1;
    const uint8_t* last = static_cast<const uint8_t*>(graphic.ScanLine(y));
    ASSERT_EQ(graphic.PixelFormat(), c.grey ? vcl::pf8bit : vcl::pf24bit);
    const int step = c.grey ? 1 : 3;
    for (int x : {0, 1, 255, c.size - 1}) {
      const uint32_t expected = pattern(x, y);
      // Grey: red; colour: blue, green, red.
      EXPECT_NEAR(last[x * step + (c.grey ? 0 : 2)], int(expected >> 16 & 0xFF), c.tolerance) << x;
      if (!c.grey) {
        EXPECT_NEAR(last[x * step + 1], int(expected >> 8 & 0xFF), c.tolerance) << x;
        EXPECT_NEAR(last[x * step], int(expected & 0xFF), c.tolerance) << x;
      }
    }
  }
}

// A deflated strip cut short whose stored bytes could still give the picture is read until its
// data end, into the bitmap alone: not into buffers of the file's layout as large as the
// picture besides. (One holding too little for the picture is refused before anything is
// allocated: see the table of header lies.)
TEST(TIFFGraphic, ACutStripIsReadIntoTheBitmapAloneUntilItsDataEnd) {
  constexpr int kSide = 8000;  // 64 MB of grey declared
  const Bytes zeros(size_t(kSide) * kSide, 0);
  uLongf packedSize = compressBound(static_cast<uLong>(zeros.size()));
  Bytes packed(packedSize);
  ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), static_cast<uLong>(zeros.size()), 9), Z_OK);
  packed.resize(packedSize - packedSize / 32);
  tiff_strips::TImage header;
  header.width = header.height = kSide;
  header.compression = 8;
  const Bytes file = tiff_strips::MakeTIFF(header, packed);
  ASSERT_LT(file.size(), size_t(1) << 20);
  vcl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<int32_t>(file.size()));
  stream.SetPosition(0);
  TTIFFGraphic graphic;
  test_files::ResetPeakMemory();
  const uint64_t before = test_files::PeakMemoryBytes();
  EXPECT_EQ("EInvalidGraphic: Cannot load image. Compression error found in TIF/TIFF file.",
            ErrorOf([&] { graphic.LoadFromStream(&stream); }));
  // The bitmap (256 MB), a piece of rows and the file.
  EXPECT_LT(test_files::PeakMemoryBytes(), before + uint64_t(kSide) * kSide + (uint64_t{40} << 20));
  EXPECT_TRUE(graphic.Empty());
}

// JPEG planes of a file in separate planes are read as the planes they are: the decoder tells
// the subsampled colour planes from the first by the index of their strip.
TEST(TIFFGraphic, JPEGStripsInSeparatePlanesLoad) {
  if (!test_files::HaveTool("pnmtotiff") || !test_files::HaveTool("tiffcp")) GTEST_SKIP() << "tools missing";
  const Bytes ppm = reader_checks::MakePnm(false, 32, 16, TiffGradient);
  Bytes tiff;
  ASSERT_TRUE(tiff_strips::RunTool("pnmtotiff -truecolor {in} > {in}.t && tiffcp -p separate -c jpeg {in}.t {out}", ppm, tiff));
  vcl::TMemoryStream stream;
  stream.WriteBuffer(tiff.data(), static_cast<int32_t>(tiff.size()));
  stream.SetPosition(0);
  TTIFFGraphic graphic;
  EXPECT_EQ("", ErrorOf([&] { graphic.LoadFromStream(&stream); }));
  EXPECT_EQ(graphic.Width(), 32);
  EXPECT_EQ(graphic.Height(), 16);
}

TEST(TIFFGraphic, SurvivesDamage) {
  std::vector<Bytes> samples;
  if (test_files::HaveTool("pnmtotiff") && test_files::HaveTool("tiffcp")) {
    const Bytes ppm = reader_checks::MakePnm(false, 13, 6, TiffGradient);
    for (const char* command : {"pnmtotiff -truecolor -flate -predictor=2 -rowsperstrip=2 {in}",
                                "pnmtotiff -truecolor {in} > {in}.t && tiffcp -p separate -t -w 16 -l 16 -c packbits {in}.t {out}",
                                "ppmtopgm {in} | pamthreshold | pamtopnm | pnmtotiff -g4",
                                "pnmtotiff -truecolor {in} > {in}.t && tiffcp -B -c jpeg {in}.t {out}",
                                "pnmtotiff -truecolor {in} > {in}.t && tiffcp -B -c lzw:2 -r 2 {in}.t {out}",
                                "pamdepth 65535 {in} | pnmtotiff -truecolor > {in}.t && tiffcp -c lzw:2 -t -w 16 -l 16 {in}.t {out}"}) {
      Bytes tiff;
      const std::string line = command;
      if (tiff_strips::RunTool(line.find("{out}") == std::string::npos ? line + " > {out}" : line, ppm, tiff))
        samples.push_back(tiff);
    }
  }
  unsigned seed = 231;
  for (const Bytes& s : samples)
    reader_checks::FuzzReader("tiff", s, seed++, [] { return new TTIFFGraphic; }, tiff_strips::SizeFieldsOfTIFF(s));
}
