// The JPEG 2000 codec against OpenJPEG's own programs: files made by opj_compress read here to
// the pixels they were made from, files written here decode in opj_decompress to the same
// pixels (lossless) or close to them within the asked size (lossy), and damaged files end with
// the aborting flag.
#include "imaging/codecs/jpeg2000/jpeg2000_codec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clib/openjpeg_bridge.h"
#include "imaging/base/defs.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_params.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "tests/imaging/codecs/netpbm_util.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/test_pictures.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace netpbm_test;

namespace {

// Wraps ReadJPEG2000Stream in codec_runs::ReadGuarded over an in-memory copy of `bytes` and
// returns what that helper reports; the tests treat false as a refused file. `preview` is passed
// straight to the reader: the preview tests below get the header fields in `params` while the
// bitmap stays empty.
bool ReadJ2000(const Bytes& bytes, TIEBitmap* bitmap, TIOParamsVals& params, bool preview = false) {
  return codec_runs::ReadGuarded(bytes, [&](auto* stream, TCodecProgress& progress) {
    ReadJPEG2000Stream(stream, bitmap, params, progress, preview);
  });
}

// Encodes through WriteJPEG2000Stream into memory; `format` chooses a JP2 file or a bare code
// stream. The tests treat an empty result as a failed write.
Bytes WriteJ2000(TIEBitmap* bitmap, TIOParamsVals& params, int32_t format) {
  return codec_runs::WriteToMemory([&](auto* stream, TCodecProgress& progress) {
    WriteJPEG2000Stream(stream, bitmap, params, progress, format);
  });
}

// Any format other than JP2 gets "j2k". The OpenJPEG programs pick their reader or writer from the
// file name's extension, so the name must match the bytes.
const char* Extension(int32_t format) { return format == ieJ2KFormatJP2 ? "jp2" : "j2k"; }

// Runs an OpenJPEG program from `input` (written under `inName`) to `outName`; the output bytes.
Bytes RunOpj(const std::string& program, const Bytes& input, const std::string& inName, const std::string& outName,
             const std::string& options = "") {
  // Each call gets a fresh temporary directory, so fixed names such as in.ppm and out.jp2 never
  // meet a file left by an earlier run. Both paths are single-quoted for the shell.
  const std::string dir = test_files::MakeTempDir();
  test_files::WriteFileBytes(dir + "/" + inName, input);
  // A failing program returns empty bytes rather than stopping the test, and every caller asserts
  // on emptiness with its own case name.
  if (test_files::RunShell(program + " -i '" + dir + "/" + inName + "' -o '" + dir + "/" + outName + "' " + options) != 0)
    return {};
  return test_files::ReadFileBytes(dir + "/" + outName);
}

// Returns opj_dump's text for a file, for substring checks such as "prec=8", "numcomps=4" or
// "prg=0". The extension again tells the program which parser to use.
std::string Dump(const Bytes& file, int32_t format) {
  const std::string dir = test_files::MakeTempDir();
  const std::string name = dir + "/in." + Extension(format);
  test_files::WriteFileBytes(name, file);
  std::string text;
  // The exit status is not checked: a failed dump leaves `text` empty, so the caller's find()
  // fails and names the case.
  test_files::RunShell("opj_dump -i '" + name + "'", &text);
  return text;
}

class JPEG2000Codec : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips every test of this fixture when any of the three programs is missing. The TEST cases
    // below (detection, fuzzing, decode counting) do not use the fixture and run without the
    // programs.
    if (!HaveTools({"opj_compress", "opj_decompress", "opj_dump"})) GTEST_SKIP() << "OpenJPEG's programs are needed";
  }
};

}  // namespace

// Odd sizes (67 x 41) keep the picture off any power-of-two tile or code-block boundary. The grey
// PGM is derived from the same gradient, so colour and grey cases share one picture.
TEST_F(JPEG2000Codec, OpjCompressFilesReadToTheSamePixels) {
  auto picture = test_pictures::Gradient(67, 41);
  const Bytes ppm = ToPPM(picture.get());
  const Bytes pgm = netpbm_test::GreyPGM(picture.get());
  // `input` is a reference to `ppm` or `pgm`, which outlive the loop that uses it.
  struct Case {
    const char* name;
    const Bytes& input;
    const char* inName;
    const char* outName;
    const char* options;
    int32_t samples;
  } cases[] = {
      {"RGB JP2", ppm, "in.ppm", "out.jp2", "", 3},
      {"RGB code stream", ppm, "in.ppm", "out.j2k", "", 3},
      {"RGB JP2, tiles and layers", ppm, "in.ppm", "out.jp2", "-t 32,32 -n 4 -r 20,10,1 -p RLCP", 3},
      {"RGB without colour transform", ppm, "in.ppm", "out.j2k", "-mct 0", 3},
      {"grey JP2", pgm, "in.pgm", "out.jp2", "", 1},
      {"grey code stream", pgm, "in.pgm", "out.j2k", "-n 2", 1},
  };
  for (const Case& c : cases) {
    // Each case runs opj_compress on its own input and options. With an empty `options` the
    // program's defaults apply, which are lossless.
    const Bytes file = RunOpj("opj_compress", c.input, c.inName, c.outName, c.options);
    ASSERT_FALSE(file.empty()) << c.name;
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    ASSERT_TRUE(ReadJ2000(file, &bitmap, params)) << c.name;
    // Grey files also come back as 24-bit RGB. SamplesPerPixel still records the file's single
    // component, which is why the case table carries `samples`.
    EXPECT_EQ(bitmap.PixelFormat(), ie24RGB) << c.name;
    EXPECT_EQ(params.Width, 67) << c.name;
    EXPECT_EQ(params.Height, 41) << c.name;
    EXPECT_EQ(params.BitsPerSample, 8) << c.name;
    EXPECT_EQ(params.SamplesPerPixel, c.samples) << c.name;
    // The reference pixels come from parsing the Netpbm input, so any loss in coding or reading
    // shows up as a mismatch.
    EXPECT_EQ(PixelsOf(&bitmap), PixelsOf(ParseNetpbm(c.input))) << c.name;
  }
}

namespace {

// A ramp across and down with noise over it, as PGM, PPM or (with opacity) PAM of `maxval`: the
// kind of picture whose code stream fills precincts and code-blocks everywhere.
Bytes RampAndNoise(int32_t width, int32_t height, int32_t depth, uint32_t maxval) {
  // Four samples make a PAM with TUPLTYPE RGB_ALPHA. One sample makes a binary PGM (P5), and any
  // other depth a binary PPM (P6).
  std::string head = depth == 4 ? "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                                      "\nDEPTH 4\nMAXVAL " + std::to_string(maxval) + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                                : std::string(depth == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                                      std::to_string(height) + "\n" + std::to_string(maxval) + "\n";
  Bytes out(head.begin(), head.end());
  // Netpbm stores samples in two bytes each once maxval exceeds 255, hence the doubled reserve.
  out.reserve(out.size() + size_t(width) * height * depth * (maxval > 255 ? 2 : 1));
  // A fixed seed for the linear congruential step gives the same picture on every run, so a
  // failure repeats exactly.
  uint32_t noise = 12345;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < depth; ++c) {
        noise = noise * 1103515245u + 12345u;
        // Odd-numbered components ramp down the rows and even ones across the columns. For
        // example, maxval 255, width 301, x 150 gives 150 x 255 / 301 = 127.
        const uint64_t ramp = c % 2 ? uint64_t(y) * maxval / height : uint64_t(x) * maxval / width;
        // Three quarters of the ramp plus noise in 0..maxval/4 stays near the ramp. For 255, 127 x
        // 3 / 4 = 95 plus 0..63. The min clamps any sum above maxval.
        const uint32_t v = uint32_t(std::min<uint64_t>(maxval, ramp * 3 / 4 + (noise >> 16) % (maxval / 4 + 1)));
        // Two-byte samples go high byte first, as Netpbm requires.
        if (maxval > 255) out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
      }
  return out;
}

// A sample of `maxval` as the reader keeps it: its top eight bits (narrower ones scaled up).
uint32_t TopEightBits(uint32_t value, uint32_t maxval) {
  // `precision` ends as the bit count of maxval: 8 for 255, 12 for 4095, 16 for 65535.
  uint32_t precision = 0;
  while (precision < 32 && (maxval >> precision)) ++precision;
  // Shifting the sample to the top of a 32-bit word and then down by 24 keeps its highest eight
  // bits. For example, maxval 4095 and value 0xABC give 0xABC00000 >> 24 = 0xAB, while maxval 255
  // returns the value unchanged. The mask keeps the result in a byte.
  return uint32_t(uint64_t(value) << (32 - precision) >> 24) & 0xFF;
}

}  // namespace

// Options of opj_compress that shape the decoder's records (levels, precincts per resolution,
// code-blocks, tiles and offsets, depths, components, layers, progressions, markers): each file
// reads to the pixels opj_decompress gives, reduced to eight bits as the reader reduces them.
TEST_F(JPEG2000Codec, OpjCompressOptionsReadToOpjDecompressPixels) {
  struct Case {
    const char* options;
    int32_t width, height, depth;
    uint32_t maxval;
    // With -s 2,2, opj_decompress writes each component at the reduced size, while the reader's
    // bitmap has the full image size.
    int32_t step;  // the sampling step -s gives every component
  } cases[] = {
      {"-n 4 -c [64,64]", 301, 203, 3, 255, 1},
      {"-c [256,256]", 2000, 1500, 3, 255, 1},
      {"-n 7 -c [256,256],[128,128],[64,64],[32,32],[16,16],[8,8],[4,4]", 2000, 1500, 1, 255, 1},
      {"-c [128,128],[64,32],[32,16],[16,8],[8,8] -b 16,16 -p RPCL", 2000, 1500, 3, 255, 1},
      {"-n 1", 301, 203, 1, 255, 1},
      {"-n 7 -c [256,256] -b 4,4", 301, 203, 3, 255, 1},
      {"-n 5 -c [256,256],[128,128],[64,64],[32,32],[8,8] -b 64,64", 301, 203, 3, 255, 1},
      {"-n 3 -c [32,32],[16,16],[8,8],[4,4] -b 8,32 -p PCRL", 301, 203, 1, 255, 1},
      {"-b 64,16 -p CPRL", 301, 203, 3, 255, 1},
      {"-t 64,64 -c [128,128]", 301, 203, 3, 255, 1},
      {"-t 64,64 -n 3 -c [32,32],[16,16] -SOP -EPH", 301, 203, 4, 255, 1},
      {"-c [64,64] -SOP -EPH", 301, 203, 3, 255, 1},
      {"-t 100,80 -T 7,5 -d 13,11 -c [64,64]", 301, 203, 3, 255, 1},
      {"-c [64,64] -TP R", 301, 203, 3, 255, 1},
      {"-n 4 -c [64,64] -r 20,10,1 -p RLCP", 301, 203, 3, 4095, 1},
      {"-c [32,32] -M 63", 301, 203, 1, 65535, 1},
      {"-I -c [64,64] -r 10", 301, 203, 3, 255, 1},
      {"-s 2,2 -n 3 -c [16,16]", 301, 203, 3, 255, 2},
      {"-n 2 -c [8,8],[4,4] -b 4,4", 301, 203, 4, 255, 1},
  };
  // One SCOPED_TRACE labels every failure with the case's options, size, depth and maxval. The
  // loop body then needs no per-line messages.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " on " << c.width << " x " << c.height << ", " << c.depth
                                    << " samples of " << c.maxval);
    const Bytes input = RampAndNoise(c.width, c.height, c.depth, c.maxval);
    // The extension tells opj_compress how to parse the input.
    const char* inName = c.depth == 4 ? "in.pam" : c.depth == 1 ? "in.pgm" : "in.ppm";
    const Bytes file = RunOpj("opj_compress", input, inName, "out.jp2", c.options);
    ASSERT_FALSE(file.empty());
    // The reference is OpenJPEG's own decode, not the input picture, because cases with -r or -I
    // are lossy and their pixels differ from the ramp.
    const TNetpbmImage expected = ParseNetpbm(RunOpj("opj_decompress", file, "in.jp2", "out.pnm"));
    ASSERT_TRUE(expected.Valid());
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    ASSERT_TRUE(ReadJ2000(file, &bitmap, params));
    // Subsampled output is spread back to full size. With width 301 and step 2, opj_decompress
    // gives 151 columns, and (151 - 1) x 2 + 1 = 301.
    ASSERT_EQ(bitmap.Width(), (expected.width - 1) * c.step + 1);
    ASSERT_EQ(bitmap.Height(), (expected.height - 1) * c.step + 1);
    // opj_compress marks no fourth component as opacity (no channel definition): its samples
    // are no pixels of the image then, and only the colours are compared.
    const bool opacity = bitmap.HasAlphaChannel();
    size_t differing = 0;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
      for (int32_t x = 0; x < bitmap.Width(); ++x) {
        const uint32_t* theirs =
            &expected.samples[(size_t(y / c.step) * expected.width + size_t(x / c.step)) * expected.depth];
        // A grey reference (depth below 3) supplies its only component for red, green and blue
        // alike. Component 3 is read only when the bitmap has an alpha channel.
        auto sample = [&](int32_t i) { return TopEightBits(theirs[expected.depth < 3 ? 0 : i], expected.maxval); };
        const TRGB mine = bitmap.GetPixelRGB(x, y);
        bool same = mine.r == sample(0) && mine.g == sample(1) && mine.b == sample(2);
        if (opacity) same = same && bitmap.GetAlphaAt(x, y) == sample(3);
        // Differing pixels are counted rather than asserted one by one, so a broken case reports
        // once instead of flooding the log.
        differing += same ? 0 : 1;
      }
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(JPEG2000Codec, TwelveBitSamplesKeepTheirTopEightBits) {
  // 16-bit PPM samples below 4096 make a 12-bit file.
  const int32_t width = 9, height = 4;
  // A maxval of 4095 makes every PPM sample two bytes wide.
  std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n4095\n";
  Bytes ppm(head.begin(), head.end());
  std::vector<uint32_t> expected;
  for (int32_t i = 0; i < width * height; ++i) {
    // The values stay within 0..4095: r and b are reduced mod 4096, and g falls from 4095 by 7 per
    // pixel over 36 pixels, reaching 3850.
    const uint32_t r = uint32_t(i * 113) % 4096, g = uint32_t(4095 - i * 7), b = uint32_t(i * 1001) % 4096;
    for (uint32_t v : {r, g, b}) ppm.insert(ppm.end(), {uint8_t(v >> 8), uint8_t(v)});
    // The expected pixel keeps each sample's top eight of twelve bits (>> 4), packed as 0xRRGGBB.
    // For pixel 1 (r 113, g 4088, b 1001) that is 7, 255 and 62.
    expected.push_back(((r >> 4) << 16) | ((g >> 4) << 8) | (b >> 4));
  }
  // Two decomposition levels suit the 9 x 4 picture.
  const Bytes file = RunOpj("opj_compress", ppm, "in.ppm", "out.jp2", "-n 2");
  ASSERT_FALSE(file.empty());
  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  ASSERT_TRUE(ReadJ2000(file, &bitmap, params));
  EXPECT_EQ(params.BitsPerSample, 12);
  EXPECT_EQ(PixelsOf(&bitmap), expected);
}

TEST_F(JPEG2000Codec, SubsampledChromaSpreadsOverItsBlock) {
  // An 8 x 6 YCbCr code stream with 4:2:0 chroma: luma 100 everywhere, the first Cr sample 228
  // and every other chroma sample neutral.
  const int32_t width = 8, height = 6;
  // The planes follow one another in the raw input: 48 luma bytes of 100, then 12 Cb bytes, then
  // 12 Cr bytes.
  Bytes planes(size_t(width * height), 100);
  planes.insert(planes.end(), size_t(width / 2 * height / 2), 128);
  Bytes cr(size_t(width / 2 * height / 2), 128);
  cr[0] = 228;
  planes.insert(planes.end(), cr.begin(), cr.end());
  // -F gives opj_compress the raw layout: 8 x 6, three unsigned 8-bit components, the second and
  // third sampled every 2 x 2. -mct 0 keeps the encoder from adding its own colour transform.
  const Bytes file = RunOpj("opj_compress", planes, "in.raw", "out.j2k", "-F 8,6,3,8,u@1x1:2x2:2x2 -n 1 -mct 0");
  ASSERT_FALSE(file.empty());
  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  ASSERT_TRUE(ReadJ2000(file, &bitmap, params));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Red gains 1.402 x 100, green loses 0.299 x 1.402 / 0.587 x 100 (rounded) in the block.
      const uint32_t expected = (x < 2 && y < 2) ? 0xF01D64u : 0x646464u;
      EXPECT_EQ(PixelsOf(&bitmap)[size_t(y * width + x)], expected) << x << "," << y;
    }
  // OpenJPEG's own decoder agrees.
  EXPECT_EQ(PixelsOf(&bitmap), PixelsOf(ParseNetpbm(RunOpj("opj_decompress", file, "in.j2k", "out.ppm"))));
}

// Files written here with default parameters must decode in OpenJPEG to exactly the source pixels.
// opj_dump confirms the precision stored in each file.
TEST_F(JPEG2000Codec, LosslessFilesDecodeInOpjDecompressToTheSamePixels) {
  auto colour = test_pictures::Gradient(45, 19);
  auto bilevel = test_pictures::Checker1Bit(45, 19);
  struct Case {
    const char* name;
    TIEBitmap* bitmap;
    uint8_t colourSpace;
    int32_t format;
    const char* outName;
    const char* precision;
  } cases[] = {
      {"RGB JP2", colour.get(), 1, ieJ2KFormatJP2, "out.ppm", "prec=8"},
      {"RGB code stream", colour.get(), 1, ieJ2KFormatCodeStream, "out.ppm", "prec=8"},
      {"YCbCr asked: RGB written", colour.get(), 2, ieJ2KFormatJP2, "out.ppm", "prec=8"},
      {"unknown colour space: RGB written", colour.get(), 7, ieJ2KFormatJP2, "out.ppm", "prec=8"},
      {"bilevel code stream", bilevel.get(), 1, ieJ2KFormatCodeStream, "out.pgm", "prec=1"},
  };
  for (const Case& c : cases) {
    TIOParamsVals params(nullptr);
    // Per the case names, colour space 2 (YCbCr) and the unknown 7 are both still written as RGB,
    // like 1.
    params.J2000ColorSpace = c.colourSpace;
    const Bytes file = WriteJ2000(c.bitmap, params, c.format);
    ASSERT_FALSE(file.empty()) << c.name;
    // "prec=1" shows the bilevel picture was stored as one-bit samples, not widened to eight.
    EXPECT_NE(Dump(file, c.format).find(c.precision), std::string::npos) << c.name;
    const Bytes decoded = RunOpj("opj_decompress", file, std::string("in.") + Extension(c.format), c.outName);
    const TNetpbmImage image = ParseNetpbm(decoded);
    ASSERT_TRUE(image.Valid()) << c.name;
    // opj_decompress writes a one-bit component as 0 and 1, so only zero against non-zero is
    // compared with the source.
    if (c.bitmap == bilevel.get()) {
      // One-bit samples come back as 0 and 1.
      ASSERT_EQ(image.samples.size(), size_t(45 * 19)) << c.name;
      for (int32_t y = 0; y < 19; ++y)
        for (int32_t x = 0; x < 45; ++x)
          ASSERT_EQ(image.samples[size_t(y * 45 + x)] != 0, c.bitmap->GetPixelRGB(x, y).r != 0) << c.name << " " << x;
    } else {
      EXPECT_EQ(PixelsOf(image), PixelsOf(c.bitmap)) << c.name;
    }
  }
}

TEST_F(JPEG2000Codec, GreyFilesCarryTheLibrarysCurrentLuminanceWeights) {
  // The start-up weights, and weights a program set afterwards (red only: pure green is 0).
  const struct {
    int32_t red, green, blue;
  } cases[] = {{21, 71, 8}, {100, 0, 0}, {0, 0, 100}, {30, 59, 11}};
  // The grey weights are globals, so they are saved here and put back after the loop; later tests
  // must see the start-up values.
  const int32_t savedRed = GrayWeightRed, savedGreen = GrayWeightGreen, savedBlue = GrayWeightBlue;
  for (const auto& weights : cases) {
    SCOPED_TRACE(testing::Message() << weights.red << "/" << weights.green << "/" << weights.blue);
    GrayWeightRed = weights.red;
    GrayWeightGreen = weights.green;
    GrayWeightBlue = weights.blue;
    auto picture = test_pictures::Gradient(16, 8);
    picture->SetPixel24(0, 0, TRGB{0, 255, 0});  // pure green (stored blue, green, red)
    TIOParamsVals params(nullptr);
    // Colour space 0 asks for a grey file, which the depth assertion below confirms.
    params.J2000ColorSpace = 0;
    const Bytes file = WriteJ2000(picture.get(), params, ieJ2KFormatJP2);
    const TNetpbmImage image = ParseNetpbm(RunOpj("opj_decompress", file, "in.jp2", "out.pgm"));
    ASSERT_TRUE(image.Valid());
    ASSERT_EQ(image.depth, 1);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const TRGB c = picture->GetPixelRGB(x, y);
        // The expected grey is the weighted sum divided by 100 with the remainder dropped. Pure
        // green under 21/71/8 gives 255 x 71 / 100 = 181. Under 100/0/0 or 0/0/100 it gives 0.
        EXPECT_EQ(image.samples[size_t(y * 16 + x)],
                  uint32_t((c.r * weights.red + c.g * weights.green + c.b * weights.blue) / 100));
      }
  }
  GrayWeightRed = savedRed;
  GrayWeightGreen = savedGreen;
  GrayWeightBlue = savedBlue;
}

TEST_F(JPEG2000Codec, LossyFilesStayWithinTheRateAndCloseToThePicture) {
  auto picture = test_pictures::Gradient(128, 96);
  // The raw size is 128 x 96 x 3 = 36,864 bytes, the base the rate is measured against.
  const size_t raw = size_t(128) * 96 * 3;
  for (double rate : {0.25, 0.1}) {
    for (int32_t format : {ieJ2KFormatJP2, ieJ2KFormatCodeStream}) {
      TIOParamsVals params(nullptr);
      // J2000Rate is read as a fraction of the raw size.
      params.J2000Rate = rate;
      const Bytes file = WriteJ2000(picture.get(), params, format);
      ASSERT_FALSE(file.empty());
      // The box headers of a JP2 file come on top of the coded data.
      EXPECT_LE(file.size(), size_t(raw * rate) + 128) << rate;
      const TNetpbmImage image = ParseNetpbm(RunOpj("opj_decompress", file, std::string("in.") + Extension(format), "out.ppm"));
      ASSERT_TRUE(image.Valid());
      const auto theirs = PixelsOf(image), ours = PixelsOf(picture.get());
      ASSERT_EQ(theirs.size(), ours.size());
      double total = 0;
      for (size_t i = 0; i < ours.size(); ++i)
        for (int shift : {0, 8, 16}) total += std::abs(int((theirs[i] >> shift) & 255) - int((ours[i] >> shift) & 255));
      // The mean error per sample must stay under 6 of 255.
      EXPECT_LT(total / double(raw), 6.0) << rate;
    }
  }
}

TEST_F(JPEG2000Codec, RateAndProgressionReachTheFile) {
  auto picture = test_pictures::Gradient(64, 64);
  struct Case {
    uint8_t order;
    const char* expected;
  } cases[] = {{0, "prg=0\n"}, {1, "prg=0x1\n"}};
  for (const Case& c : cases) {
    TIOParamsVals params(nullptr);
    params.J2000ProgressionOrder = c.order;
    const std::string dump = Dump(WriteJ2000(picture.get(), params, ieJ2KFormatCodeStream), ieJ2KFormatCodeStream);
    EXPECT_NE(dump.find(c.expected), std::string::npos) << dump;
  }
}

TEST_F(JPEG2000Codec, BilevelImagesRoundTripAsOneBit) {
  auto picture = test_pictures::Checker1Bit(21, 13);
  TIOParamsVals params(nullptr);
  // Eight bits and colour space 1 are asked for on purpose, to show that a bilevel picture
  // overrides both.
  params.BitsPerSample = 8;
  params.J2000ColorSpace = 1;
  const Bytes file = WriteJ2000(picture.get(), params, ieJ2KFormatCodeStream);
  // The writer stores back into `params` what it actually wrote: one bit per sample and the grey
  // colour space 0.
  EXPECT_EQ(params.BitsPerSample, 1);
  EXPECT_EQ(params.J2000ColorSpace, 0);
  TIEBitmap bitmap;
  TIOParamsVals readBack(nullptr);
  ASSERT_TRUE(ReadJ2000(file, &bitmap, readBack));
  // A one-bit file reads back into the one-bit grey format, not 24-bit RGB.
  EXPECT_EQ(bitmap.PixelFormat(), ie1g);
  EXPECT_EQ(readBack.BitsPerSample, 1);
  EXPECT_EQ(readBack.SamplesPerPixel, 1);
  EXPECT_EQ(PixelsOf(&bitmap), PixelsOf(picture.get()));
}

TEST_F(JPEG2000Codec, OpacityRoundTripsAsTheAlphaChannel) {
  auto picture = test_pictures::Gradient(20, 10);
  auto alpha = TIEBitmap::CreateAlphaChannel(20, 10, ieMemory);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) static_cast<uint8_t*>(alpha->GetScanline(y))[x] = uint8_t(x * 12 + y);
  alpha->SetIsAlphaChannel(true);
  picture->AttachAlphaChannel(std::move(alpha));
  TIOParamsVals params(nullptr);
  const Bytes file = WriteJ2000(picture.get(), params, ieJ2KFormatJP2);
  // Four components in the file show that the alpha channel was written as a component of its own.
  EXPECT_NE(Dump(file, ieJ2KFormatJP2).find("numcomps=4"), std::string::npos);
  TIEBitmap bitmap;
  TIOParamsVals readBack(nullptr);
  ASSERT_TRUE(ReadJ2000(file, &bitmap, readBack));
  // The colour pixels and the alpha values are checked separately, since PixelsOf compares colour
  // only.
  EXPECT_EQ(PixelsOf(&bitmap), PixelsOf(picture.get()));
  ASSERT_TRUE(bitmap.HasAlphaChannel());
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(bitmap.GetAlphaAt(x, y), uint8_t(x * 12 + y));
}

// A cancel raised while the writer hands its rows to the encoder ends the write at the next
// row, with nothing written: a superseded preview stops there.
TEST_F(JPEG2000Codec, ACancelWhileTheRowsAreReadEndsTheWriteWithNothingWritten) {
  auto picture = test_pictures::Gradient(40, 30);
  TIOParamsVals params(nullptr);
  vcl::TMemoryStream stream;
  // `aborting` in TAbortableProgress is the flag the writer checks between rows.
  codec_runs::TAbortableProgress progress;
  int32_t rowsReported = 0;
  // The cancel comes with the first row's report.
  struct TCancelAtFirstRow {
    // A static member function has no captures and can serve as a plain function pointer. Its
    // state arrives through the `void*` set in OnProgressData.
    static void Report(void* data, vcl::TObject*, int32_t) {
      auto* self = static_cast<std::pair<int32_t*, std::atomic<bool>*>*>(data);
      ++*self->first;
      self->second->store(true);
    }
  };
  // `state` lives until the end of the test, which covers the whole WriteJPEG2000Stream call that
  // reports through it.
  std::pair<int32_t*, std::atomic<bool>*> state{&rowsReported, &progress.aborting};
  progress.OnProgressData = &state;
  progress.OnProgressCode = TCancelAtFirstRow::Report;
  WriteJPEG2000Stream(&stream, picture.get(), params, progress, ieJ2KFormatCodeStream);
  EXPECT_TRUE(progress.aborting);
  // A single report proves the writer checked the flag after the first row and did not go on
  // reporting.
  EXPECT_EQ(rowsReported, 1);
  // An empty stream shows that nothing, not even a header, was written before the cancel took
  // effect.
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(JPEG2000Codec, PreviewFillsTheBlockWithoutPixels) {
  auto picture = test_pictures::Gradient(33, 17);
  TIOParamsVals params(nullptr);
  const Bytes file = WriteJ2000(picture.get(), params, ieJ2KFormatJP2);
  TIEBitmap bitmap;
  TIOParamsVals readBack(nullptr);
  // The fourth argument asks for a preview read.
  ASSERT_TRUE(ReadJ2000(file, &bitmap, readBack, true));
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(readBack.Width, 33);
  // StoredHeight, not Height, carries the 17 rows after a preview read.
  EXPECT_EQ(readBack.StoredHeight, 17);
  EXPECT_EQ(readBack.SamplesPerPixel, 3);
  EXPECT_EQ(readBack.ImageCount, 1);
}

TEST(JPEG2000Detection, SignaturesAndPositions) {
  using test_files::Bytes;
  // The JP2 case is twelve signature bytes and one extra byte. Per the case names, the "cut
  // signature" case drops the last two of them and "wrong box length" changes the first box's
  // length to 13.
  const Bytes jp2 = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0};
  struct Case {
    const char* name;
    Bytes bytes;
    bool jp2, j2k;
  } cases[] = {
      {"JP2 signature", jp2, true, false},
      {"code stream", {0xFF, 0x4F, 0xFF, 0x51, 0}, false, true},
      {"no size marker", {0xFF, 0x4F, 0xFF, 0x52, 0}, false, false},
      {"cut code stream", {0xFF, 0x4F, 0xFF}, false, false},
      {"cut signature", Bytes(jp2.begin(), jp2.begin() + 11), false, false},
      {"wrong box length", {0, 0, 0, 13, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}, false, false},
  };
  for (const Case& c : cases) {
    // The stream takes a non-const pointer, so each case's bytes are copied first.
    Bytes bytes = c.bytes;
    fuzz::TGuardedStream stream(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(IsJP2Stream(&stream), c.jp2) << c.name;
    // Both probes must leave the position at 0, so a caller can try the other probe or the reader
    // on the same stream.
    EXPECT_EQ(stream.Position(), 0) << c.name;
    EXPECT_EQ(IsJ2KStream(&stream), c.j2k) << c.name;
    EXPECT_EQ(stream.Position(), 0) << c.name;
  }
  // Data that is neither is refused without touching the bitmap.
  auto picture = test_pictures::Gradient(4, 4);
  TIOParamsVals params(nullptr);
  // A Netpbm header is neither format; the 4 x 4 picture keeping its width shows a refused read
  // leaves the bitmap alone.
  EXPECT_FALSE(ReadJ2000(Bytes{'P', '6', '\n', 0}, picture.get(), params));
  EXPECT_EQ(picture->Width(), 4);
}

TEST(JPEG2000Detection, CutFilesAreRefused) {
  // A file that ends before its image is complete is no image with a blank part.
  auto picture = test_pictures::Gradient(40, 30);
  for (int32_t format : {ieJ2KFormatJP2, ieJ2KFormatCodeStream}) {
    TIOParamsVals params(nullptr);
    const Bytes file = WriteJ2000(picture.get(), params, format);
    // More than 200 bytes ensures every cut below leaves some bytes behind.
    ASSERT_GT(file.size(), 200u);
    // `cut` bytes are removed from the end: 2 leaves all but the trailer, while size - 2 leaves
    // only the first two bytes.
    for (size_t cut : {size_t(2), size_t(30), file.size() / 2, file.size() - 2}) {
      // A fresh 3 x 3 picture per cut shows that a refused read does not resize the bitmap.
      auto untouched = test_pictures::Gradient(3, 3);
      TIOParamsVals readBack(nullptr);
      EXPECT_FALSE(ReadJ2000(Bytes(file.begin(), file.end() - ptrdiff_t(cut)), untouched.get(), readBack))
          << Extension(format) << " " << cut;
      EXPECT_EQ(untouched->Width(), 3);
    }
  }
}

// The size-like fields of a JP2 file or code stream: the JP2 boxes' lengths and the image
// header's sizes; in the code stream the image, offsets and tiles, the component count and
// sampling steps, every marker segment's length, the coding style's layers, levels and
// code-block sides, and each tile-part's index and length.
std::vector<fuzz::TSizeField> J2KSizeFields(const Bytes& file, int32_t format) {
  // Each entry records an offset and a byte width for fuzz::Fuzz to alter.
  std::vector<fuzz::TSizeField> fields;
  // JPEG 2000 stores its numbers big-endian.
  auto u32 = [&](size_t at) { return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3]; };
  auto u16 = [&](size_t at) { return uint32_t(file[at]) << 8 | file[at + 1]; };
  size_t start = 0, end = file.size();
  if (format == ieJ2KFormatJP2) {
    // Walks the top-level boxes, each of which starts with its four-byte length and four-byte
    // type.
    for (size_t at = 0; at + 8 <= file.size();) {
      const size_t length = u32(at);
      fields.push_back({at, 4, true});
      if (std::string(file.begin() + ptrdiff_t(at + 4), file.begin() + ptrdiff_t(at + 8)) == "jp2h") {
        // The image header box comes first in the JP2 header: its height, width and components.
        for (size_t field : {at + 16, at + 20}) fields.push_back({field, 4, true});
        fields.push_back({at + 24, 2, true});
      }
      if (std::string(file.begin() + ptrdiff_t(at + 4), file.begin() + ptrdiff_t(at + 8)) == "jp2c") {
        start = at + 8;
        // The code stream box's length bounds the walk below, and min keeps that bound inside the
        // file.
        end = std::min(file.size(), at + std::max<size_t>(length, 8));
        break;
      }
      // A length under 8 would not move `at` past the box's own head, so the walk stops there.
      if (length < 8) return fields;
      at += length;
    }
  }
  // Forty-four bytes are needed: the two-byte start marker, the size segment's marker, length and
  // capabilities, eight four-byte fields from start+8, and the two-byte component count at
  // start+40.
  if (start + 44 > end) return fields;
  for (size_t at = start + 8; at < start + 40; at += 4) fields.push_back({at, 4, true});
  const uint32_t components = u16(start + 40);
  fields.push_back({start + 40, 2, true});
  // Each component has three bytes from start+42: depth, then the horizontal and vertical sampling
  // steps, which are the two bytes recorded. The end check stops at a truncated component list.
  for (uint32_t c = 0; c < components && start + 44 + 3 * c + 1 < end; ++c)
    fields.push_back({start + 43 + 3 * c, 1, true}), fields.push_back({start + 44 + 3 * c, 1, true});
  // The main header is a run of marker segments, each starting with 0xFF.
  for (size_t at = start + 2; at + 4 <= end && file[at] == 0xFF;) {
    const uint8_t marker = file[at + 1];
    // 0x93 (start of data) and 0xD9 (end of code stream) carry no length to follow.
    if (marker == 0x93 || marker == 0xD9) break;
    fields.push_back({at + 2, 2, true});
    // In the coding style segment (0x52), the layer count sits at +6, and the decomposition levels
    // and code-block width and height exponents at +9, +10 and +11.
    if (marker == 0x52 && at + 12 <= end)
      fields.push_back({at + 6, 2, true}), fields.push_back({at + 9, 1, true}), fields.push_back({at + 10, 1, true}),
          fields.push_back({at + 11, 1, true});
    if (marker == 0x90 && at + 12 <= end) {
      // In a tile-part header (0x90), the tile index is at +4 and the tile-part length, counted
      // from the marker itself, at +6.
      fields.push_back({at + 4, 2, true}), fields.push_back({at + 6, 4, true});
      // The tile-part's data is passed over to the next tile-part.
      const size_t length = u32(at + 6);
      // A tile-part shorter than 14 bytes cannot hold its 12-byte header and the 2-byte
      // start-of-data marker, so the walk stops rather than loop.
      if (length < 14) break;
      at += length;
      continue;
    }
    // Other segments' lengths exclude their own two marker bytes, hence the added 2.
    at += 2 + u16(at + 2);
  }
  return fields;
}

TEST(JPEG2000Fuzz, DamagedFilesEndInTheAbortingFlag) {
  auto picture = test_pictures::Gradient(24, 16);
  auto bilevel = test_pictures::Checker1Bit(24, 16);
  // Each file gets its own seed, so every run damages the same bytes and a failure can be
  // replayed.
  unsigned seed = 5200;
  for (int32_t format : {ieJ2KFormatJP2, ieJ2KFormatCodeStream})
    for (TIEBitmap* source : {picture.get(), bilevel.get()}) {
      TIOParamsVals params(nullptr);
      // Colour pictures are written lossy at 0.3. Bilevel ones use rate 1.0.
      params.J2000Rate = source == picture.get() ? 0.3 : 1.0;
      const Bytes file = WriteJ2000(source, params, format);
      ASSERT_FALSE(file.empty());
      fuzz::Fuzz(Extension(format), file, seed++, [](uint8_t* data, int32_t size) {
        fuzz::TGuardedStream stream(data, size);
        TIEBitmap bitmap;
        TIOParamsVals params(nullptr);
        codec_runs::TAbortableProgress progress;
        ReadJPEG2000Stream(&stream, &bitmap, params, progress, false);
        // An aborted or empty read has nothing to inspect. Any other outcome must be a usable
        // picture.
        if (progress.aborting || bitmap.Width() <= 0) return;
        // The size is computed in 64 bits so that a lying header's width times height cannot
        // overflow before it is noted.
        fuzz::NotePictureBytes(uint64_t(bitmap.Width()) * uint64_t(bitmap.Height()) * 4);
        // What was read is used: every row of the picture, and of its alpha channel, is read.
        volatile uint32_t sum = 0;
        for (int32_t y = 0; y < bitmap.Height(); ++y) {
          const auto* row = static_cast<const uint8_t*>(bitmap.GetScanline(y));
          for (int32_t x = 0; x < bitmap.RowLen(); ++x) sum = sum + row[x];
          // One byte of each alpha row is read, which touches every row of the alpha channel.
          if (bitmap.HasAlphaChannel()) sum = sum + *static_cast<const uint8_t*>(bitmap.AlphaChannel()->GetScanline(y));
        }
      }, J2KSizeFields(file, format));
    }
}

TEST_F(JPEG2000Codec, FuzzedTiledStreamsWithHeaderLies) {
  // Files of tiles, layers, precincts, small code-blocks and subsampled components, damaged and
  // lying in their size-like fields: each loads within its budget or ends in the aborting flag.
  auto picture = test_pictures::Gradient(40, 30);
  const Bytes ppm = ToPPM(picture.get());
  struct Sample {
    const char* name;
    const char* outName;
    const char* options;
  } samples[] = {
      {"tiles, layers and precincts", "out.j2k", "-t 16,16 -n 3 -r 20,10,1 -c [32,32],[16,16],[8,8] -b 8,8"},
      {"JP2 of subsampled components in tile-parts", "out.jp2", "-t 32,16 -n 2 -s 2,2 -TP R -mct 0"},
  };
  unsigned seed = 5300;
  for (const Sample& sample : samples) {
    const Bytes file = RunOpj("opj_compress", ppm, "in.ppm", sample.outName, sample.options);
    ASSERT_FALSE(file.empty()) << sample.name;
    // The undamaged file must load first, so the fuzzing starts from a sound stream.
    TIEBitmap sound;
    TIOParamsVals soundParams(nullptr);
    ASSERT_TRUE(ReadJ2000(file, &sound, soundParams)) << sample.name;
    // The width is still the full 40 for the subsampled sample, as in the subsampling checks
    // above.
    EXPECT_GE(sound.Width(), 40) << sample.name;
    // The format comes from the output name, so J2KSizeFields walks the JP2 boxes only for the
    // .jp2 sample.
    const int32_t format = std::string(sample.outName).find(".jp2") != std::string::npos ? ieJ2KFormatJP2 : ieJ2KFormatCodeStream;
    fuzz::Fuzz(sample.name, file, seed++, [](uint8_t* data, int32_t size) {
      fuzz::TGuardedStream stream(data, size);
      TIEBitmap bitmap;
      TIOParamsVals params(nullptr);
      codec_runs::TAbortableProgress progress;
      ReadJPEG2000Stream(&stream, &bitmap, params, progress, false);
      // Any read that is not aborted is noted and drawn, even when it is empty.
      if (!progress.aborting) fuzz::NoteAndDraw(bitmap);
    }, J2KSizeFields(file, format));
  }
}

TEST_F(JPEG2000Codec, TilesTheStreamDoesNotHoldAreRefusedBeforeDecoding) {
  auto picture = test_pictures::Gradient(40, 30);
  const Bytes ppm = ToPPM(picture.get());
  // Tiles of 16 x 16, and the same with each tile in several parts.
  const Bytes tiled = RunOpj("opj_compress", ppm, "in.ppm", "out.j2k", "-t 16,16 -n 2");
  const Bytes parts = RunOpj("opj_compress", ppm, "in.ppm", "out.j2k", "-t 16,16 -n 2 -TP R");
  // Tiles of 16 x 8 make the JP2 case cut the picture differently from the code streams.
  const Bytes jp2 = RunOpj("opj_compress", ppm, "in.ppm", "out.jp2", "-t 16,8 -n 2");
  ASSERT_FALSE(tiled.empty());
  ASSERT_FALSE(parts.empty());
  ASSERT_FALSE(jp2.empty());
  for (const Bytes* file : {&tiled, &parts, &jp2}) {
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    // All three are lossless, so each must give back the exact picture before damaged copies are
    // tried.
    ASSERT_TRUE(ReadJ2000(*file, &bitmap, params));
    EXPECT_EQ(PixelsOf(&bitmap), PixelsOf(picture.get()));
  }
  // One flipped bit makes the height 1,048,606: 34,954 tile rows the stream does not have.
  Bytes tall = tiled;
  // These checks pin the size segment right after the two-byte start marker, so its height field
  // is bytes 12 to 15.
  ASSERT_EQ(tall[2], 0xFF);
  ASSERT_EQ(tall[3], 0x51);
  // The stored height is 30 (0x0000001E), and setting 0x10 in byte 13 adds 0x100000, giving
  // 1,048,606.
  tall[13] |= 0x10;  // the height: bytes 12 to 15, big-endian
  // A tile-part taken out: the marker after the first tile-part is the second one.
  Bytes missing = tiled;
  size_t first = 0;
  // The search starts after the start marker and takes the first tile-part marker found.
  for (size_t i = 2; i + 1 < missing.size(); ++i)
    if (missing[i] == 0xFF && missing[i + 1] == 0x90) {
      first = i;
      break;
    }
  ASSERT_GT(first, 0u);
  // The tile-part length at +6..+9 counts from the marker itself, so the erase below removes
  // exactly that tile-part.
  const size_t length = (size_t(missing[first + 6]) << 24) | (size_t(missing[first + 7]) << 16) |
                        (size_t(missing[first + 8]) << 8) | missing[first + 9];
  missing.erase(missing.begin() + ptrdiff_t(first), missing.begin() + ptrdiff_t(first + length));
  struct Case {
    const char* name;
    const Bytes& file;
  } cases[] = {{"height of 1,048,606", tall}, {"a tile missing", missing}};
  for (const Case& c : cases) {
    // Both a preview and a full read must refuse these files, so the check on missing tiles
    // happens before any pixels are decoded.
    for (bool preview : {true, false}) {
      auto untouched = test_pictures::Gradient(3, 3);
      TIOParamsVals params(nullptr);
      EXPECT_FALSE(ReadJ2000(c.file, untouched.get(), params, preview)) << c.name << (preview ? ", preview" : "");
      EXPECT_EQ(untouched->Width(), 3) << c.name;
    }
  }
}

// The image data are decoded only by a read that delivers pixels: a parameters-only read stops
// at the headers, and a full read decodes once, for JP2 files and bare code streams alike.
TEST(JPEG2000Decodes, OnlyAFullReadDecodesAndOnlyOnce) {
  auto picture = test_pictures::Gradient(48, 40);
  for (int32_t format : {ieJ2KFormatJP2, ieJ2KFormatCodeStream}) {
    SCOPED_TRACE(Extension(format));
    TIOParamsVals written(nullptr);
    const Bytes file = WriteJ2000(picture.get(), written, format);
    ASSERT_FALSE(file.empty());
    // j2k_lib_decode_count from the bridge counts image decodes, and the test compares it before
    // and after each read.
    const unsigned long before = j2k_lib_decode_count();
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    // A preview read still fills the header fields, yet the count must not move.
    ASSERT_TRUE(ReadJ2000(file, &bitmap, params, true));
    EXPECT_EQ(params.Width, 48);
    EXPECT_EQ(j2k_lib_decode_count(), before);
    ASSERT_TRUE(ReadJ2000(file, &bitmap, params));
    EXPECT_EQ(bitmap.Width(), 48);
    // A full read, reusing the same `params`, adds exactly one decode.
    EXPECT_EQ(j2k_lib_decode_count(), before + 1);
  }
}
