// SGI files made by pnmtosgi, ImageMagick and by hand load with the pixels sgitopnm decodes from them;
// damaged files end in EInvalidGraphic.
#include "formats/sgi/sgi_graphic.h"

#include <gtest/gtest.h>

#include "tests/formats/reader_checks.h"
#include "tests/support/file_helpers.h"
#include "tests/support/tiff_strips.h"
#include "vcl/runtime/streams.h"

using namespace formats;
using reader_checks::Bytes;

namespace {

// Columns 0 to 8 share one colour, so every row of every plane starts with nine equal samples.
// Past that, each channel takes the low byte of its own product of x and y, so neighbouring
// samples mostly differ.
uint32_t SgiGradient(int x, int y) {
  if (x < 9) return 0x336699;  // runs for the coder
  return static_cast<uint32_t>(x * 13 & 0xFF) << 16 | static_cast<uint32_t>(y * 41 & 0xFF) << 8 |
         static_cast<uint32_t>((x * y * 3 + 1) & 0xFF);
}

// A raw file of 8-bit planes (`samples` plane after plane, rows from the bottom).
Bytes MakeSgi(uint16_t width, uint16_t height, uint16_t channels, const Bytes& samples, uint8_t storage = 0,
              uint8_t sampleBytes = 1) {
  // The header follows the SGI layout and is big-endian throughout.
  Bytes f;
  // 474 is the SGI magic number.
  test_files::PutBE16(f, 474);
  // Storage 0 writes the planes verbatim and storage 1 marks run-length rows. The second byte is
  // the number of bytes per sample.
  f.insert(f.end(), {storage, sampleBytes});
  // Dimension 3 means the width, height and channel count all apply.
  test_files::PutBE16(f, 3);
  test_files::PutBE16(f, width);
  test_files::PutBE16(f, height);
  test_files::PutBE16(f, channels);
  // The header is padded to 512 bytes. Raw planes begin right after it, or, with storage 1, the
  // tables of row starts and row lengths do.
  f.resize(512, 0);
  f.insert(f.end(), samples.begin(), samples.end());
  return f;
}

using reader_checks::ErrorOf;

}  // namespace

// Each command turns the same PPM into an SGI file. The reader must match sgitopnm's decoding,
// brought to 8 bits by pamdepth and to PPM by ppmtoppm so that grey files compare as RGB too.
// pamdepth 65535 scales 8-bit samples by 257, and the added constant moves them off those
// multiples, so the reader's reduction of two-byte samples must round as pamdepth does.
TEST(SGIGraphic, FilesOfPnmtosgiLoadAsSgitopnmDecodesThem) {
  if (!test_files::HaveTool("pnmtosgi") || !test_files::HaveTool("sgitopnm")) GTEST_SKIP() << "netpbm missing";
  struct Case {
    const char* command;
    vcl::TPixelFormat format;
  } cases[] = {
      {"pnmtosgi -rle {in}", vcl::pf24bit},
      {"pnmtosgi -verbatim {in}", vcl::pf24bit},
      {"pamdepth 65535 {in} | pamfunc -adder=5 | pnmtosgi -rle", vcl::pf24bit},
      {"pamdepth 65535 {in} | pamfunc -adder=5 | pnmtosgi -verbatim", vcl::pf24bit},
      {"ppmtopgm {in} | pnmtosgi -rle", vcl::pf8bit},
      {"ppmtopgm {in} | pamdepth 65535 | pamfunc -adder=9 | pnmtosgi -rle", vcl::pf8bit},
      {"convert ppm:{in} -compress RLE sgi:-", vcl::pf24bit},
      {"convert ppm:{in} -compress None sgi:-", vcl::pf24bit},
      // ImageMagick writes two-byte samples verbatim only.
      {"convert ppm:{in} -depth 16 sgi:-", vcl::pf24bit},
      {"convert ppm:{in} -type Grayscale -compress RLE sgi:-", vcl::pf8bit},
      {"convert ppm:{in} -type Grayscale -depth 16 sgi:-", vcl::pf8bit},
      {"convert ppm:{in} -alpha Opaque -compress RLE sgi:-", vcl::pf32bit},
      {"convert ppm:{in} -alpha Opaque -depth 16 sgi:-", vcl::pf32bit},
  };
  // At 27 columns each row holds both the nine-sample run and samples that vary.
  const Bytes ppm = reader_checks::MakePnm(false, 27, 6, SgiGradient);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Bytes sgi, decoded;
    ASSERT_TRUE(tiff_strips::RunTool(std::string(c.command) + " > {out}", ppm, sgi));
    ASSERT_TRUE(tiff_strips::RunTool("sgitopnm {in} | pamdepth 255 | ppmtoppm > {out}", sgi, decoded));
    const reader_checks::TLoaded l = reader_checks::LoadAs("sgi", sgi);
    EXPECT_EQ("TSGIGraphic", l.className);
    EXPECT_EQ(c.format, l.format);
    EXPECT_EQ(reader_checks::PnmPixels(decoded), l.rgb);
  }
}

TEST(SGIGraphic, FourChannelsKeepTheirAlphaAndRowsRunFromTheBottom) {
  Bytes planes;
  // Channel c's four samples are c*60 to c*60+3: red 0 to 3, green 60 to 63, blue 120 to 123 and
  // alpha 180 to 183.
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 4; ++i) planes.push_back(static_cast<uint8_t>(c * 60 + i));
  const reader_checks::TLoaded l = reader_checks::LoadAs("rgba", MakeSgi(2, 2, 4, planes));
  // The first output row is file row 1, samples 2 and 3. Red 2, green 62 (0x3E) and blue 122
  // (0x7A) give 0x023E7A, with alpha 182.
  EXPECT_EQ(vcl::pf32bit, l.format);
  // File row 0 (samples 0 and 1) is the bottom row.
  EXPECT_EQ((std::vector<uint32_t>{0x023E7A, 0x033F7B, 0x003C78, 0x013D79}), l.rgb);
  EXPECT_EQ((std::vector<uint8_t>{182, 183, 180, 181}), l.alpha);
}

TEST(SGIGraphic, DamagedFilesRaiseAndLeaveTheBitmapEmpty) {
  const std::string invalid = "EInvalidGraphic: Cannot load image. Invalid or unexpected sgi, bw or rgb(a) image format.";
  const std::string cut = "EInvalidGraphic: Stream read error in SGI file.";
  // With storage 1 and one row of one channel, the start table and the length table hold one entry
  // each, appended right after the 512-byte header.
  Bytes rowOutside = MakeSgi(2, 1, 1, {}, 1);
  for (uint32_t v : {600u, 4u}) test_files::PutBE32(rowOutside, v);  // 4 bytes at 600, past the end
  Bytes wrongMagic = MakeSgi(2, 2, 1, Bytes(4, 1));
  // 474 is 0x01DA, so this makes the magic 0x01DB.
  wrongMagic[1] = 0xDB;
  // Raw planes need width times height times channels times sample bytes: 48 for 4x4x3 and 32 for
  // 4x4 at two bytes, one more than each case gives. With 100 rows and 3 channels the two tables
  // need 2400 bytes, but only 10 follow the header.
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"wrong magic", wrongMagic, invalid},
      {"3 bytes a sample", MakeSgi(2, 2, 1, Bytes(12, 1), 0, 3), invalid},
      {"zero width", MakeSgi(0, 2, 1, Bytes(4, 1)), invalid},
      {"raw planes cut", MakeSgi(4, 4, 3, Bytes(47, 1)), cut},
      {"16-bit raw planes cut", MakeSgi(4, 4, 1, Bytes(31, 1), 0, 2), cut},
      {"coded row outside the file", rowOutside, cut},
      {"tables beyond the file", MakeSgi(100, 100, 3, Bytes(10, 1), 1), cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), static_cast<int32_t>(c.file.size()));
    stream.SetPosition(0);
    TSGIGraphic graphic;
    EXPECT_EQ(c.error, ErrorOf([&] { graphic.LoadFromStream(&stream); }));
    // A failed load must not leave a partly filled bitmap behind.
    EXPECT_TRUE(graphic.Empty());
  }
}

TEST(SGIGraphic, SurvivesDamage) {
  std::vector<Bytes> samples;
  if (test_files::HaveTool("pnmtosgi")) {
    const Bytes ppm = reader_checks::MakePnm(false, 12, 3, SgiGradient);
    for (const char* command : {"pnmtosgi -rle {in} > {out}", "pamdepth 65535 {in} | pnmtosgi -rle > {out}"}) {
      Bytes sgi;
      if (tiff_strips::RunTool(command, ppm, sgi)) samples.push_back(sgi);
    }
  }
  // 24 bytes make a full raw 3-by-2 image of four channels.
  samples.push_back(MakeSgi(3, 2, 4, Bytes(24, 0x42)));
  unsigned seed = 171;
  // Samples from pnmtosgi come first when the tool exists, so the seed the hand-made sample gets
  // depends on whether it does.
  for (const Bytes& s : samples) reader_checks::FuzzReader("sgi", s, seed++, [] { return new TSGIGraphic; });
}
