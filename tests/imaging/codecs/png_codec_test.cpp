// The PNG codec against netpbm's pnmtopng and pngtopam: files made there over colour types,
// depths, interlacing, transparency, texts and resolution read here to the pixels and alpha
// pngtopam gives, files written here read there to the same pixels and alpha, and damaged files
// end with the aborting flag and the target untouched.
#include "imaging/codecs/png/png_codec.h"
#include "imaging/codecs/png/png_raw_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/coding/zlib_streams.h"
#include "imaging/model/icc_profile.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/model/routines/colour_routines.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "tests/imaging/codecs/netpbm_util.h"
#include "tests/imaging/codecs/small_profile.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/test_pictures.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace netpbm_test;

namespace {

// Runs ReadPNGStream on the bytes through codec_runs::ReadGuarded, which decides the result
// returned. The tests take true as a good read and false as a refused one. preview is passed on;
// the fields test shows a preview fills params and leaves the bitmap alone.
bool ReadPNG(const Bytes& bytes, TIEBitmap* bitmap, TIOParamsVals& params, bool preview = false) {
  return codec_runs::ReadGuarded(bytes, [&](auto* stream, TCodecProgress& progress) {
    ReadPNGStream(stream, bitmap, params, progress, preview);
  });
}

// WritePNGStream takes transparency as a separate mask, so an alpha channel is first copied into a
// TIEMask. Without alpha the mask pointer stays null.
Bytes WritePNG(TIEBitmap* bitmap, TIOParamsVals& params) {
  std::unique_ptr<TIEMask> mask;
  if (bitmap->HasAlphaChannel()) {
    mask = std::make_unique<TIEMask>();
    bitmap->AlphaChannel()->CopyToMask(mask.get());
  }
  return codec_runs::WriteToMemory([&](auto* stream, TCodecProgress& progress) {
    WritePNGStream(stream, bitmap, params, progress, mask.get());
  });
}

// Sets graded alpha (x * 37 + y * 11) % 256, so neighbouring pixels differ; pixel (2, 1) gets 85.
std::unique_ptr<TIEBitmap> PngWithAlpha(std::unique_ptr<TIEBitmap> bitmap) {
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) bitmap->SetAlphaAt(x, y, uint8_t((x * 37 + y * 11) % 256));
  return bitmap;
}

// Alpha of every pixel, 255 when the bitmap has none.
// Alpha 0 or 255 only: every third pixel clear.
std::unique_ptr<TIEBitmap> PngWithBinaryAlpha(std::unique_ptr<TIEBitmap> bitmap) {
  // A pixel is clear where (x + y) % 3 is zero: (0, 0) and (2, 1) are clear, (1, 0) is opaque.
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) bitmap->SetAlphaAt(x, y, (x + y) % 3 ? 255 : 0);
  return bitmap;
}

// Returns one value per pixel in row order, matching PixelsOf, so vectors from a bitmap and from
// pngtopam compare entry by entry.
std::vector<uint32_t> PngAlphaOf(TIEBitmap* bitmap) {
  std::vector<uint32_t> alpha;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) alpha.push_back(bitmap->HasAlphaChannel() ? bitmap->GetAlphaAt(x, y) : 255);
  return alpha;
}

std::vector<uint32_t> PngAlphaOf(const TNetpbmImage& pam) {
  std::vector<uint32_t> alpha;
  // pngtopam -alphapam gives depth 2 for grey with alpha and 4 for RGB with alpha. Alpha is the
  // last sample, scaled from maxval to 255: with maxval 65535, 65535 gives 255 and 32768 gives
  // 127.
  const bool has = pam.depth == 2 || pam.depth == 4;
  for (size_t i = 0; i < size_t(pam.width) * pam.height; ++i)
    alpha.push_back(has ? pam.samples[i * pam.depth + pam.depth - 1] * 255 / pam.maxval : 255);
  return alpha;
}

// Computes the CRC-32 that PNG chunks carry, bit by bit with the reflected polynomial 0xEDB88320.
// 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, which selects the XOR
// without a branch.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The PNG with one more chunk right after its header chunk.
Bytes WithChunk(const Bytes& png, const char* type, const Bytes& data) {
  Bytes chunk;
  test_files::PutBE32(chunk, uint32_t(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The check sum covers the type and the data but not the length field, hence the start four
  // bytes in.
  test_files::PutBE32(chunk, Crc32(chunk.data() + 4, chunk.size() - 4));
  // 33 bytes are the 8-byte signature plus the whole header chunk (4 length, 4 type, 13 data, 4
  // check sum). The new chunk therefore lands before any palette or image data.
  Bytes out(png.begin(), png.begin() + 33);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

// An RGB display profile padded to 4 KiB (libpng takes tiny profiles for damage).
Bytes PngSmallProfile() { return codec_profiles::SmallProfile(4096); }

class PngCodec : public ::testing::Test {
 protected:
  // Skips every test of this fixture where the netpbm tools are missing. dir_ holds the alpha map
  // and text files the tool pipelines read.
  void SetUp() override {
    if (!HaveTools({"pnmtopng", "pngtopam", "pnmdepth", "ppmtopgm", "pgmtopbm"}))
      GTEST_SKIP() << "netpbm's pnmtopng and pngtopam are needed";
    dir_ = test_files::MakeTempDir();
  }
  std::string dir_;
};

}  // namespace

TEST_F(PngCodec, PnmtopngFilesReadToThePixelsOfPngtopam) {
  auto picture = test_pictures::Gradient(23, 17);
  const Bytes ppm = ToPPM(picture.get());
  // An alpha map for -alpha, and a text file for -text.
  std::string alphaMap = "P5 23 17 255\n";
  // Builds the alpha map as a binary PGM of 23 x 17 samples (i * 7) % 256, one per pixel of the
  // picture.
  for (int i = 0; i < 23 * 17; ++i) alphaMap += char((i * 7) % 256);
  test_files::WriteFileBytes(dir_ + "/alpha.pgm", test_files::ToBytes(alphaMap));
  test_files::WriteFileBytes(dir_ + "/text", test_files::ToBytes("Title A title\nAuthor Someone\n"));
  const std::string alpha = " -alpha='" + dir_ + "/alpha.pgm'";
  struct Case {
    const char* name;
    std::string pipeline;
    bool colours;  // through a palette of few colours
    // bits and samples are what the reader must report in params for the file the pipeline made.
    int32_t bits, samples;
  } cases[] = {
      {"rgb 8", "pnmtopng", false, 8, 3},
      {"rgb 16", "pnmdepth 65535 | pnmtopng -force", false, 16, 3},
      {"rgb interlaced", "pnmtopng -interlace", false, 8, 3},
      {"rgb alpha", "pnmtopng" + alpha, false, 8, 4},
      {"rgb 16 alpha", "pnmdepth 65535 | pnmtopng -force" + alpha, false, 16, 4},
      {"grey 8", "ppmtopgm | pnmtopng", false, 8, 1},
      {"grey 16", "ppmtopgm | pnmdepth 65535 | pnmtopng -force", false, 16, 1},
      {"grey 4", "ppmtopgm | pnmdepth 15 | pnmtopng", false, 4, 1},
      {"grey 2", "ppmtopgm | pnmdepth 3 | pnmtopng", false, 2, 1},
      {"grey 1", "ppmtopgm | pgmtopbm -threshold | pnmtopng", false, 1, 1},
      {"grey 1 interlaced", "ppmtopgm | pgmtopbm -threshold | pnmtopng -interlace", false, 1, 1},
      {"grey alpha", "ppmtopgm | pnmtopng" + alpha, false, 8, 2},
      {"grey interlaced", "ppmtopgm | pnmdepth 15 | pnmtopng -interlace", false, 4, 1},
      {"palette 8", "pnmtopng", true, 8, 1},
      {"palette 4", "pnmtopng", true, 4, 1},
      {"palette transparent", "pnmtopng -transparent=rgb:00/00/00", true, 8, 1},
      {"palette interlaced", "pnmtopng -interlace", true, 8, 1},
      {"texts, gamma, resolution", "pnmtopng -gamma=0.45 -size='2835 3937 1' -text='" + dir_ + "/text'", false, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Palette cases draw 50 colours for 8-bit indices and 9 for the 4-bit case, where the reader
    // must report 4 bits per sample.
    const Bytes source = c.colours ? ToPPM(test_pictures::FewColours(23, 17, c.bits == 8 ? 50 : 9).get()) : ppm;
    const Bytes file = RunTool(c.pipeline + " 2>/dev/null", source);
    ASSERT_FALSE(file.empty());
    const TNetpbmImage reference = ParseNetpbm(RunTool("pngtopam -alphapam", file));
    ASSERT_TRUE(reference.Valid());
    // Each file is read twice, converted and in its native pixel format, and both reads must give
    // pngtopam's pixels and alpha.
    for (bool native : {false, true}) {
      TIEBitmap bitmap;
      TIOParamsVals params(nullptr);
      params.KeepNativePixelFormat = native;
      ASSERT_TRUE(ReadPNG(file, &bitmap, params));
      EXPECT_EQ(params.SamplesPerPixel, c.samples);
      EXPECT_EQ(params.BitsPerSample, c.bits);
      // 16-bit files allow a difference of one in the compared values; the others allow none.
      EXPECT_LE(MaxDifference(PixelsOf(&bitmap), PixelsOf(reference)), c.bits == 16 ? 1 : 0);
      EXPECT_EQ(PngAlphaOf(&bitmap), PngAlphaOf(reference));
      if (native && c.bits == 16 && c.samples == 1) {
        EXPECT_EQ(bitmap.PixelFormat(), ie16g);
        // In its native format a 16-bit grey file keeps full samples. Pixel (7, 3) is compared
        // with pngtopam's sample at row 3, column 7 of the 23-wide image.
        EXPECT_EQ(bitmap.GetPixel16(7, 3), reference.samples[(3 * 23 + 7) * reference.depth]);
      }
      if (native && c.colours && c.bits == 8 && std::string(c.name) != "palette transparent") {
        EXPECT_EQ(bitmap.PixelFormat(), ie8p);
      }
      // 1-bit files come in as ie1g whichever way they are read.
      if (c.bits == 1) {
        EXPECT_EQ(bitmap.PixelFormat(), ie1g);
      }
    }
  }
  // Texts and resolution of the last case.
  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  // cases[17] is the texts, gamma and resolution case. Its -size gives pixels per metre: 2835 x
  // 0.0254 = 72.0 and 3937 x 0.0254 = 100.0 dots per inch, which DpiX and DpiY must show.
  ASSERT_TRUE(ReadPNG(RunTool(cases[17].pipeline + " 2>/dev/null", ppm), &bitmap, params));
  ASSERT_EQ(params.PNGTextKeys.Count(), 2);
  EXPECT_EQ(params.PNGTextKeys.Strings(1), "Author");
  EXPECT_EQ(params.PNGTextValues.Strings(0), "A title");
  EXPECT_EQ(params.DpiX, 72);
  EXPECT_EQ(params.DpiY, 100);
}

TEST_F(PngCodec, WrittenFilesDecodeWithPngtopamToTheSamePixels) {
  auto grey16 = [] {
    // The values x * 3001 + y * 13 spread over most of the 16-bit range, up to 54148 at (18, 10),
    // so a loss of low bits would show.
    auto b = std::make_unique<TIEBitmap>(19, 11, ie16g);
    for (int32_t y = 0; y < 11; ++y)
      for (int32_t x = 0; x < 19; ++x) b->SetPixel16(x, y, uint16_t(x * 3001 + y * 13));
    return b;
  };
  struct Case {
    const char* name;
    std::unique_ptr<TIEBitmap> (*make)();
    int32_t bits, samples;
    bool interlaced;
    uint8_t filter;
    int32_t compression;
    // The expected header colour types are 0 grey, 2 RGB, 3 palette and 6 RGB with alpha.
    int colourType;  // in the file
  } cases[] = {
      {"rgb", [] { return test_pictures::Gradient(29, 13); }, 8, 3, false, 0, 5, 2},
      {"rgb interlaced, sub, level 9", [] { return test_pictures::Gradient(29, 13); }, 8, 3, true, 1, 9, 2},
      {"rgb paeth, level 0", [] { return test_pictures::Gradient(29, 13); }, 8, 3, false, 2, 0, 2},
      {"rgb alpha", [] { return PngWithAlpha(test_pictures::Gradient(29, 13)); }, 8, 3, false, 0, 5, 6},
      {"rgb alpha interlaced", [] { return PngWithAlpha(test_pictures::Gradient(29, 13)); }, 8, 3, true, 3, 5, 6},
      {"rgb 48", [] { return test_pictures::Converted(test_pictures::Gradient(29, 13), ieRGB48); }, 8, 3, false, 0, 5, 2},
      {"palette", [] { return test_pictures::FewColours(29, 13, 50); }, 8, 1, false, 0, 5, 3},
      {"palette from 4 bits", [] { return test_pictures::FewColours(29, 13, 12); }, 4, 1, true, 0, 5, 3},
      {"palette transparent", [] { return PngWithBinaryAlpha(test_pictures::FewColours(29, 13, 50)); }, 8, 1, false, 0, 5, 3},
      // Graded alpha: each entry carries its alpha where the (colour, alpha) pairs fit the
      // palette, else the file is RGBA.
      {"palette graded alpha", [] { return PngWithAlpha(test_pictures::FewColours(13, 7, 9)); }, 8, 1, false, 0, 5, 3},
      {"palette graded alpha from 4 bits", [] { return PngWithAlpha(test_pictures::FewColours(13, 7, 9)); }, 4, 1, false, 0, 5, 3},
      {"palette graded alpha, too many pairs", [] { return PngWithAlpha(test_pictures::FewColours(29, 13, 50)); }, 8, 1, false, 0, 5, 6},
      {"grey", [] { return test_pictures::Converted(test_pictures::Gradient(29, 13), ie8g); }, 8, 1, false, 0, 5, 0},
      {"grey 16", grey16, 16, 1, false, 0, 5, 0},
      {"grey of a grey rgb", [] { return test_pictures::Converted(test_pictures::Converted(test_pictures::Gradient(29, 13), ie8g), ie24RGB); }, 8, 1,
       false, 0, 5, 0},
      {"bilevel", [] { return test_pictures::Checker1Bit(29, 13); }, 1, 1, false, 0, 5, 0},
      {"bilevel interlaced", [] { return test_pictures::Checker1Bit(29, 13); }, 1, 1, true, 0, 5, 0},
      {"two colours", [] { return test_pictures::FewColours(29, 13, 2); }, 1, 1, false, 0, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bitmap = c.make();
    TIOParamsVals params(nullptr);
    params.BitsPerSample = c.bits;
    params.SamplesPerPixel = c.samples;
    params.PNGInterlaced = c.interlaced;
    params.PNGFilter = c.filter;
    params.PNGCompression = c.compression;
    const Bytes file = WritePNG(bitmap.get(), params);
    ASSERT_GT(file.size(), 33u);
    // Byte 25 is the colour type and byte 28 the interlace method. The first 8 bytes are the
    // signature and the next 8 the chunk length and type; width and height follow at 16 and 20,
    // and the depth sits at 24.
    EXPECT_EQ(file[25], c.colourType);
    EXPECT_EQ(file[28], c.interlaced ? 1 : 0);
    const TNetpbmImage there = ParseNetpbm(RunTool("pngtopam -alphapam", file));
    ASSERT_TRUE(there.Valid());
    // For 16-bit grey, pngtopam must keep maxval 65535 and the sample at (5, 2) must equal the
    // bitmap's 16-bit value. The remaining checks are skipped for this case.
    if (std::string(c.name) == "grey 16") {
      EXPECT_EQ(there.maxval, 65535u);
      EXPECT_EQ(there.samples[(2 * 19 + 5) * there.depth], bitmap->GetPixel16(5, 2));
      continue;
    }
    std::vector<uint32_t> expected = PixelsOf(bitmap.get()), alpha = PngAlphaOf(bitmap.get());
    if (std::string(c.name) == "palette transparent") {
      // Binary alpha in a palette: the clear pixels become entry 0, of no colour of theirs.
      for (size_t i = 0; i < alpha.size(); ++i)
        if (alpha[i] != 255) alpha[i] = 0, expected[i] = 0;
      std::vector<uint32_t> got = PixelsOf(there);
      for (size_t i = 0; i < alpha.size(); ++i)
        if (alpha[i] == 0) got[i] = 0;
      EXPECT_EQ(got, expected);
    } else {
      EXPECT_EQ(PixelsOf(there), expected);
    }
    EXPECT_EQ(PngAlphaOf(there), alpha);
    // And back here.
    TIEBitmap read;
    TIOParamsVals back(nullptr);
    ASSERT_TRUE(ReadPNG(file, &read, back));
    // Reading the file back here must give the pixels pngtopam gave and report whether the file
    // was interlaced.
    EXPECT_EQ(PixelsOf(&read), PixelsOf(there));
    EXPECT_EQ(back.PNGInterlaced, c.interlaced);
  }
}

TEST(PngCodecFields, BackgroundResolutionTextsAndProfile) {
  auto bitmap = test_pictures::Gradient(8, 4);
  TIOParamsVals params(nullptr);
  // The initialiser's first value comes back as b and its last as r in the checks below.
  params.PNGBackground = TRGB{30, 20, 10};
  params.SetDpiX(72);
  params.SetDpiY(300);
  params.PNGTextKeys.Add("Title");
  params.PNGTextKeys.Add("Author");
  // There are three keys but two values, so only two pairs reach the file, as the count read back
  // shows.
  params.PNGTextKeys.Add("Orphan");
  params.PNGTextValues.Add("A title");
  params.PNGTextValues.Add("Someone");
  const Bytes file = WritePNG(bitmap.get(), params);
  // An ICC profile chunk added by hand: name, method 0, the deflated profile.
  const Bytes profile = PngSmallProfile();
  vcl::TMemoryStream packed;
  {
    TZCompressionStream deflate(&packed, 2);
    deflate.WriteBuffer(profile.data(), int32_t(profile.size()));
  }
  // Builds the iCCP body: the name test, its terminating zero, the zero compression method byte,
  // then the deflated profile.
  Bytes iccp = test_files::ToBytes(std::string("test\0\0", 6));
  const Bytes deflated = test_files::StreamBytes(&packed);
  iccp.insert(iccp.end(), deflated.begin(), deflated.end());
  TIEBitmap read;
  TIOParamsVals back(nullptr);
  ASSERT_TRUE(ReadPNG(WithChunk(file, "iCCP", iccp), &read, back));
  EXPECT_EQ(back.PNGBackground.r, 10);  // the 8-bit background keeps its value
  EXPECT_EQ(back.PNGBackground.b, 30);
  EXPECT_EQ(back.DpiX, 72);
  EXPECT_EQ(back.DpiY, 300);
  ASSERT_EQ(back.PNGTextKeys.Count(), 2);  // the smaller of the two lists
  EXPECT_EQ(back.PNGTextValues.Strings(1), "Someone");
  ASSERT_EQ(back.GetInputICCProfile()->RawLength(), int32_t(profile.size()));
  EXPECT_EQ(Bytes(back.GetInputICCProfile()->Raw(), back.GetInputICCProfile()->Raw() + profile.size()), profile);
  // Without a resolution chunk the library default; a palette background is an index.
  TIOParamsVals paletteParams(nullptr);
  paletteParams.SamplesPerPixel = 1;
  paletteParams.BitsPerSample = 8;
  auto few = test_pictures::FewColours(8, 4, 5);
  paletteParams.PNGBackground = few->GetPixelRGB(7, 3);
  const Bytes palette = WritePNG(few.get(), paletteParams);
  TIOParamsVals paletteBack(nullptr);
  // The palette file is read as a preview: params are filled and the bitmap keeps its earlier 8 x
  // 4 size. The stored background index comes back as the colour of pixel (7, 3).
  ASSERT_TRUE(ReadPNG(palette, &read, paletteBack, true));
  EXPECT_EQ(read.Width(), 8);  // preview left the bitmap alone
  EXPECT_EQ(paletteBack.ColorMapCount, 256);
  EXPECT_EQ(PackRGB(paletteBack.PNGBackground), PackRGB(few->GetPixelRGB(7, 3)));
}

// Chunks the picture's pixels do not need come back as read: gamma, rendering intent, time,
// background and the IPTC profile; a save adds no background chunk the file did not have.
TEST(PngCodecFields, KeptChunksComeBackAndNoneIsGained) {
  auto bitmap = test_pictures::Gradient(8, 4);
  // Returns true when the four-letter chunk type occurs anywhere in the file.
  auto has = [](const Bytes& file, const char* chunk) {
    return std::search(file.begin(), file.end(), chunk, chunk + 4) != file.end();
  };
  TIOParamsVals plain(nullptr);
  const Bytes bare = WritePNG(bitmap.get(), plain);
  // A save with default params writes none of these chunks.
  for (const char* chunk : {"bKGD", "gAMA", "sRGB", "tIME", "tEXt"}) EXPECT_FALSE(has(bare, chunk)) << chunk;

  TIOParamsVals params(nullptr);
  params.PNGKeptChunks.has_gamma = 1;
  params.PNGKeptChunks.gamma = 45455;
  params.PNGKeptChunks.has_srgb = 1;
  params.PNGKeptChunks.srgb_intent = 2;
  params.PNGKeptChunks.has_time = 1;
  params.PNGKeptChunks.year = 2026, params.PNGKeptChunks.month = 12, params.PNGKeptChunks.day = 17;
  params.PNGKeptChunks.hour = 10, params.PNGKeptChunks.minute = 11, params.PNGKeptChunks.second = 12;
  params.PNGBackgroundStored = true;  // black, as a file had it
  const std::string caption = "A caption";
  params.IPTCInfoList.AddItem(2, 120, int32_t(caption.size()), caption.data());
  const Bytes file = WritePNG(bitmap.get(), params);
  EXPECT_TRUE(has(file, "bKGD"));
  TIEBitmap read;
  TIOParamsVals back(nullptr);
  ASSERT_TRUE(ReadPNG(file, &read, back));
  // Every kept field returns as written, and the background flag survives the round trip.
  EXPECT_TRUE(back.PNGBackgroundStored);
  EXPECT_EQ(back.PNGKeptChunks.gamma, 45455u);
  EXPECT_EQ(back.PNGKeptChunks.srgb_intent, 2);
  EXPECT_EQ(back.PNGKeptChunks.year, 2026u);
  EXPECT_EQ(back.PNGKeptChunks.second, 12u);
  ASSERT_EQ(back.IPTCInfoList.GetCount(), 1);
  EXPECT_EQ(back.IPTCInfoList.Items(0).Data, test_files::ToBytes(caption));

  // An sRGB chunk alone stays alone: the gamma it implies is no gamma chunk of the file.
  TIOParamsVals intentOnly(nullptr);
  intentOnly.PNGKeptChunks.has_srgb = 1;
  TIOParamsVals intentBack(nullptr);
  ASSERT_TRUE(ReadPNG(WritePNG(bitmap.get(), intentOnly), &read, intentBack));
  EXPECT_TRUE(intentBack.PNGKeptChunks.has_srgb);
  EXPECT_FALSE(intentBack.PNGKeptChunks.has_gamma);
  // Writing with the params just read still adds no gAMA chunk, so a reload and save cannot gain
  // one.
  EXPECT_FALSE(has(WritePNG(bitmap.get(), intentBack), "gAMA"));
}

// The raw-profile text: what the encoder writes is read back, and a text that lies about its
// length or holds no digits is refused, never read past.
TEST(PngRawProfile, DecodesWhatItEncodesAndRefusesLies) {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37);
  std::vector<uint8_t> read;
  // Round-trips 100 bytes of (i * 37) % 256 through the encoder and the decoder.
  ASSERT_TRUE(DecodePNGRawProfile(EncodePNGRawProfile("IPTC profile", bytes), read));
  EXPECT_EQ(read, bytes);
  const struct {
    const char* text;
    bool read;
    const char* bytes;
  } cases[] = {
      {"\nIPTC profile\n       3\n616263\n", true, "abc"},
      {"\nx\n3\n61\n62\n63", true, "abc"},              // digits over several lines
      {"\nx\n 2\n4A4b\n", true, "JK"},                    // either case
      {"\nx\n       4\n616263\n", false, ""},            // fewer digits than stated
      {"\nx\n 99999999999999999999\n00\n", false, ""},  // a length no text holds
      {"\nx\n 2\n6g62\n", false, ""},                    // not a digit
      {"\nx\n 0\n", false, ""},
      {"\nx\n\n6162", false, ""},                          // no length
      {"no name line", false, ""},
      {"", false, ""},
  };
  // Each text is a newline, a name line, a length line and hex digits. read must be empty after
  // every refusal, so a refused decode may leave no bytes from the case before.
  for (const auto& c : cases) {
    EXPECT_EQ(DecodePNGRawProfile(c.text, read), c.read) << c.text;
    EXPECT_EQ(read, test_files::ToBytes(c.bytes)) << c.text;
  }
}

TEST(PngCodecFields, ContentTest) {
  const Bytes damaged = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 1, 2, 3};
  vcl::TMemoryStream stream;
  stream.WriteBuffer("xx", 2);
  stream.WriteBuffer(damaged.data(), int32_t(damaged.size()));
  stream.SetPosition(2);
  // IsPNGStream answers true for bytes whose first four match the signature even though the next
  // four do not, while the read below still fails.
  EXPECT_TRUE(IsPNGStream(&stream));
  // Both probes leave the position where it was, so a caller can probe and then read.
  EXPECT_EQ(stream.Position(), 2);
  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  EXPECT_FALSE(ReadPNG(damaged, &bitmap, params));
  // At position 8 the bytes start with zeros, so the probe answers false.
  stream.SetPosition(8);
  EXPECT_FALSE(IsPNGStream(&stream));
  EXPECT_EQ(stream.Position(), 8);
}

TEST(PngReader, DamagedFilesFailAndLeaveTheTargetAlone) {
  TIOParamsVals params(nullptr);
  // The text chunk gives the cuts below ancillary chunk data to fall inside as well.
  params.PNGTextKeys.Add("k");
  params.PNGTextValues.Add("v");
  const Bytes valid = WritePNG(PngWithAlpha(test_pictures::Gradient(21, 9)).get(), params);
  ASSERT_FALSE(valid.empty());
  // Every length short of the whole file, from empty to one byte short, must fail and leave the
  // green 3 x 3 target's size and missing alpha as they were.
  for (size_t size = 0; size < valid.size(); ++size) {
    TIEBitmap bitmap(3, 3, ie24RGB);
    bitmap.Fill(0x00FF00);
    TIOParamsVals read(nullptr);
    EXPECT_FALSE(ReadPNG(Bytes(valid.begin(), valid.begin() + size), &bitmap, read)) << "cut at " << size;
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_FALSE(bitmap.HasAlphaChannel());
  }
  // A header asking for far more pixels than the data could hold.
  Bytes huge = valid;
  // Bytes 16 and 20 are the high bytes of width and height, now both at least 0x7F000000. The
  // header's check sum over its type and 13 data bytes (offsets 12 to 28) is redone at offsets 29
  // to 32, so the header passes its own check.
  huge[16] = 0x7F;
  huge[20] = 0x7F;
  const uint32_t crc = Crc32(huge.data() + 12, 17);
  huge[29] = uint8_t(crc >> 24), huge[30] = uint8_t(crc >> 16), huge[31] = uint8_t(crc >> 8), huge[32] = uint8_t(crc);
  TIEBitmap bitmap;
  TIOParamsVals read(nullptr);
  EXPECT_FALSE(ReadPNG(huge, &bitmap, read));
  // A chunk whose length reaches far past the data: refused before libpng would skip it.
  Bytes longChunk = valid;
  const std::string text = "tEXt";
  const auto at = std::search(longChunk.begin(), longChunk.end(), text.begin(), text.end()) - longChunk.begin();
  ASSERT_LT(size_t(at), longChunk.size());
  // The four bytes before the type are the chunk length, set to 0x7F000009 so that the chunk
  // claims far more than remains.
  longChunk[at - 4] = 0x7F, longChunk[at - 3] = 0, longChunk[at - 2] = 0, longChunk[at - 1] = 9;
  EXPECT_FALSE(ReadPNG(longChunk, &bitmap, read));
}

TEST(PngReader, FuzzedFiles) {
  std::vector<std::pair<std::string, Bytes>> samples;
  struct Layout {
    const char* name;
    std::unique_ptr<TIEBitmap> (*make)();
    int32_t bits, samples;
    bool interlaced;
  } layouts[] = {
      {"rgb alpha", [] { return PngWithAlpha(test_pictures::Gradient(13, 7)); }, 8, 3, true},
      {"palette", [] { return test_pictures::FewColours(17, 6, 20); }, 8, 1, false},
      {"grey 16", [] { return test_pictures::Converted(test_pictures::Gradient(9, 5), ie16g); }, 16, 1, true},
      {"bilevel", [] { return test_pictures::Checker1Bit(19, 6); }, 1, 1, false},
  };
  // Each layout is written with texts, kept chunks and an IPTC profile, so mutations can land in
  // every kind of chunk the reader parses.
  for (auto& l : layouts) {
    TIOParamsVals params(nullptr);
    params.BitsPerSample = l.bits;
    params.SamplesPerPixel = l.samples;
    params.PNGInterlaced = l.interlaced;
    params.PNGTextKeys.Add("key");
    params.PNGTextValues.Add("value");
    // The chunks a load keeps, and the IPTC profile's text, for the damage to reach.
    params.PNGKeptChunks.has_gamma = params.PNGKeptChunks.has_srgb = params.PNGKeptChunks.has_time = 1;
    params.PNGKeptChunks.gamma = 45455;
    params.PNGKeptChunks.year = 2026, params.PNGKeptChunks.month = 1, params.PNGKeptChunks.day = 2;
    params.IPTCInfoList.AddItem(2, 25, 5, "words");
    samples.emplace_back(l.name, WritePNG(l.make().get(), params));
  }
  // Damaged copies go in twice: as they are, and with every chunk's check sum made right again,
  // so that the damage reaches past libpng's checks into the image data and the codec.
  auto withSums = [](const uint8_t* data, int32_t size) {
    Bytes fixed(data, data + size);
    // Walks the chunks from just past the signature. Each takes 12 + length bytes, and its check
    // sum over type and data sits at at + 8 + length.
    size_t at = 8;
    while (at + 12 <= fixed.size()) {
      const size_t length = (size_t(fixed[at]) << 24) | (fixed[at + 1] << 16) | (fixed[at + 2] << 8) | fixed[at + 3];
      // The walk stops at the first chunk that no longer fits, leaving the rest as damaged.
      if (length > fixed.size() - at - 12) break;
      const uint32_t crc = Crc32(&fixed[at + 4], length + 4);
      fixed[at + 8 + length] = uint8_t(crc >> 24), fixed[at + 9 + length] = uint8_t(crc >> 16);
      fixed[at + 10 + length] = uint8_t(crc >> 8), fixed[at + 11 + length] = uint8_t(crc);
      at += 12 + length;
    }
    return fixed;
  };
  // Each sample gets its own seed, counting up from 9000, so every run mutates the same way.
  unsigned seed = 9000;
  for (const auto& [name, file] : samples) {
    ASSERT_FALSE(file.empty()) << name;
    fuzz::Fuzz(name.c_str(), file, seed++, [&](uint8_t* data, int32_t size) {
      const test_files::GuardedBuffer summed(withSums(data, size));
      // Every mutation is read four times: raw and re-summed, each in the converted and the native
      // pixel format.
      for (uint8_t* bytes : {data, summed.data()})
      for (bool native : {false, true}) {
        fuzz::TGuardedStream stream(bytes, size);
        TIEBitmap bitmap;
        TIOParamsVals params(nullptr);
        params.KeepNativePixelFormat = native;
        codec_runs::TAbortableProgress progress;
        ReadPNGStream(&stream, &bitmap, params, progress, false);
        // The bitmap is drawn only after a read that did not abort. The content test then runs
        // from the start over the same damaged bytes.
        if (!progress.aborting) fuzz::NoteAndDraw(bitmap);
        stream.SetPosition(0);
        IsPNGStream(&stream);
      }
    });
  }
}
