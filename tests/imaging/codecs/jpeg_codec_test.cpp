// The JPEG codec against the system's command-line JPEG tools: files written here decode with
// djpeg, files made by cjpeg read here, and damaged files end with the aborting flag.
#include "imaging/codecs/jpeg/jpeg_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_helpers.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "imaging/params/io_settings.h"
#include "imaging/model/cmyk_conversion.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/icc_profile.h"
#include "imaging/base/mem_stream.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace test_files;

namespace {

// A picture with detail in every channel: gradients and a checker pattern.
std::unique_ptr<TIEBitmap> TestPicture(int32_t width, int32_t height) {
  // Each pixel's bytes are blue, green, red, since FromBitmap reads byte 2 as red. Blue ramps left
  // to right, green ramps top to bottom, and red alternates between 60 and 200 in 16 by 16
  // squares.
  auto bitmap = std::make_unique<TIEBitmap>(width, height, ie24RGB);
  for (int32_t y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->Scanline(y));
    for (int32_t x = 0; x < width; ++x) {
      // std::max(1, width - 1) keeps a one-pixel-wide picture from dividing by zero. For width 67,
      // x 33 gives 33*255/66 = 127 and x 66 gives 255.
      row[x * 3 + 0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
      row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
      // Squares are 16 pixels on a side. At x 20, y 5 the sum 1 + 0 is odd, so red is 200; at x
      // 30, y 20 the sum 1 + 1 is even, so red is 60.
      row[x * 3 + 2] = static_cast<uint8_t>(((x / 16 + y / 16) % 2) ? 200 : 60);
    }
  }
  return bitmap;
}

// A decoded picture: samples per pixel 1 (grey) or 3 (red, green, blue).
struct Picture {
  // Samples run row by row, with the channels of each pixel next to each other; width * height *
  // channels bytes in all.
  int32_t width = 0, height = 0, channels = 0;
  Bytes samples;
};

// Reads the header of the binary netpbm file djpeg writes, from at most its first 64 bytes. Any
// magic other than P5 is taken as three channels.
Picture ParsePNM(const Bytes& bytes) {
  Picture picture;
  std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  std::istringstream in(head);
  std::string magic;
  int maxValue = 0;
  in >> magic >> picture.width >> picture.height >> maxValue;
  picture.channels = magic == "P5" ? 1 : 3;
  // tellg stands just after the maximum value. The + 1 steps over the single whitespace byte that
  // ends a binary PNM header, so the samples start at the first pixel.
  size_t offset = static_cast<size_t>(in.tellg()) + 1;
  picture.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
  return picture;
}

// The bitmap as red, green, blue samples (ie24RGB) or grey ones (ie8g).
Picture FromBitmap(TIEBitmap& bitmap) {
  // Any pixel format other than ie8g is read as three bytes a pixel.
  Picture picture{bitmap.Width(), bitmap.Height(), bitmap.PixelFormat() == ie8g ? 1 : 3, {}};
  for (int32_t y = 0; y < picture.height; ++y) {
    auto* row = static_cast<const uint8_t*>(bitmap.Scanline(y));
    for (int32_t x = 0; x < picture.width; ++x) {
      if (picture.channels == 1) {
        picture.samples.push_back(row[x]);
      } else {
        // The bytes are stored blue, green, red, so they are pushed in reverse to match the red,
        // green, blue order of djpeg's PNM.
        picture.samples.push_back(row[x * 3 + 2]);
        picture.samples.push_back(row[x * 3 + 1]);
        picture.samples.push_back(row[x * 3 + 0]);
      }
    }
  }
  return picture;
}

int32_t JpegMaxDifference(const Picture& a, const Picture& b) {
  // 256 is larger than any real difference between two bytes. So a size mismatch, such as an empty
  // Picture from a failed djpeg run, fails every tolerance check.
  if (a.samples.size() != b.samples.size()) return 256;
  int32_t worst = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) worst = std::max(worst, std::abs(a.samples[i] - b.samples[i]));
  return worst;
}

double MeanDifference(const Picture& a, const Picture& b) {
  // An empty picture also gives 256, so a failed decode cannot pass as a perfect match. For
  // samples {10, 20} against {12, 17}, the mean is (2 + 3) / 2 = 2.5.
  if (a.samples.empty() || a.samples.size() != b.samples.size()) return 256;
  double sum = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) sum += std::abs(a.samples[i] - b.samples[i]);
  return sum / static_cast<double>(a.samples.size());
}

// The marker segments of a datastream up to its first scan: code and payload.
struct Segment {
  // The byte after 0xFF, for example 0xE0 for APP0, 0xDB for quantisation tables and 0xDA for the
  // start of scan.
  uint8_t code;
  // The segment body after the two length bytes. The length field itself is not included.
  Bytes payload;
};
std::vector<Segment> Segments(const Bytes& jpeg) {
  std::vector<Segment> segments;
  // Starts at 2 to step over the start-of-image marker FF D8.
  size_t at = 2;
  // Stops when fewer than four bytes remain or when the next byte is not 0xFF. Fill bytes or
  // damaged data therefore end the list early.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    uint8_t code = jpeg[at + 1];
    // The big-endian length counts its own two bytes but not the marker. An APP0 at offset 2 with
    // length 16 has its payload at bytes 6 to 17, and the next marker comes at 20.
    size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    segments.push_back({code, Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                    jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(jpeg.size(), at + 2 + length)))});
    // Entropy-coded data follows the start of scan and is not split into segments, so the walk
    // ends here.
    if (code == 0xDA) break;
    at += 2 + length;
  }
  return segments;
}
// Returns the first segment with the code. The pointer points into the vector and is valid only
// while that vector lives.
const Segment* FindSegment(const std::vector<Segment>& segments, uint8_t code) {
  for (const auto& s : segments)
    if (s.code == code) return &s;
  return nullptr;
}
// SOF0 to SOF15 share the range 0xC0 to 0xCF with DHT (0xC4), JPG (0xC8) and DAC (0xCC). Those
// three are excluded because they are not frame headers.
bool IsFrameCode(uint8_t code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }
const Segment* Frame(const std::vector<Segment>& segments) {
  for (const auto& s : segments)
    if (IsFrameCode(s.code)) return &s;
  return nullptr;
}

class JpegCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp keeps the test body from running. dir_ then stays empty, and TearDown
    // checks for that.
    if (!HaveTool("cjpeg") || !HaveTool("djpeg")) GTEST_SKIP() << "cjpeg and djpeg are needed";
    dir_ = MakeTempDir();
    // The codec reports failure through this flag. Write and Read clear it before each call, and
    // the tests read it afterwards.
    progress_.Aborting = &aborting_;
  }
  void TearDown() override {
    // Nothing is removed when SetUp skipped before making the directory.
    if (!dir_.empty()) RunShell("rm -rf '" + dir_ + "'");
  }

  Bytes Write(TIEBitmap& bitmap, TIOParamsVals& params) {
    vcl::TMemoryStream stream;
    // Cleared first so that an abort from an earlier call in the same test is not taken for this
    // one.
    aborting_ = false;
    WriteJPEGStream(&stream, &bitmap, params, progress_);
    return StreamBytes(&stream);
  }

  // Returns the number of rows decoded. headerOnly, invertCMYK, lines and native go to their
  // places among ReadJPEGStream's flags, and the others stay false. lines -1 reads the whole
  // picture, as the full row counts returned by the other tests show.
  int32_t Read(const Bytes& jpeg, TIEBitmap& bitmap, TIOParamsVals& params, bool native = false,
               bool invertCMYK = false, int32_t lines = -1, bool headerOnly = false) {
    vcl::TMemoryStream stream;
    // With empty input the stream stays empty, and WriteBuffer is not called with no data.
    if (!jpeg.empty()) stream.WriteBuffer(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    stream.SetPosition(0);
    aborting_ = false;
    return ReadJPEGStream(&stream, nullptr, &bitmap, params, progress_, headerOnly, false, false, invertCMYK, false,
                          false, lines, native);
  }

  // The picture djpeg decodes from the bytes.
  Picture Djpeg(const Bytes& jpeg) {
    WriteFileBytes(dir_ + "/in.jpg", jpeg);
    // A djpeg failure gives an empty Picture. Its zero size makes the size assertions and the
    // difference helpers fail.
    if (RunShell("djpeg -pnm -outfile '" + dir_ + "/out.pnm' '" + dir_ + "/in.jpg'") != 0) return {};
    return ParsePNM(ReadFileBytes(dir_ + "/out.pnm"));
  }

  // A file made by cjpeg with the options from the bitmap (grey: one channel).
  Bytes Cjpeg(TIEBitmap& bitmap, const std::string& options, bool grey = false) {
    // The loop below steps by three samples, so it expects the three-channel Picture of an ie24RGB
    // bitmap.
    Picture picture = FromBitmap(bitmap);
    // A binary PNM header, for example "P6\n61 37\n255\n". P5 is used for one grey byte per pixel.
    Bytes pnm = ToBytes((grey ? "P5\n" : "P6\n") + std::to_string(picture.width) + " " +
                        std::to_string(picture.height) + "\n255\n");
    for (size_t i = 0; i < picture.samples.size(); i += 3) {
      // The grey input keeps only each pixel's green sample, the middle one of red, green, blue.
      if (grey)
        pnm.push_back(picture.samples[i + 1]);
      else
        pnm.insert(pnm.end(), picture.samples.begin() + static_cast<std::ptrdiff_t>(i),
                   picture.samples.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    WriteFileBytes(dir_ + "/in.pnm", pnm);
    // An empty result tells the caller that cjpeg failed. CjpegFilesRead asserts it is not empty.
    if (RunShell("cjpeg " + options + " -outfile '" + dir_ + "/c.jpg' '" + dir_ + "/in.pnm'") != 0) return {};
    return ReadFileBytes(dir_ + "/c.jpg");
  }

  // A scratch directory shared by the Djpeg and Cjpeg runs of one test. The file names inside it
  // are reused on every call.
  std::string dir_;
  std::atomic<bool> aborting_{false};
  // Handed to every read and write made through the fixture. The progress test also hooks its
  // callback here.
  TCodecProgress progress_;
};

TEST_F(JpegCodec, WrittenFilesDecodeWithDjpegToTheSamePixels) {
  // The colour space codes follow the case names: 2 is YCbCr and 0 is RGB. RGB is written without
  // subsampling (see WriterChoicesShowInTheFile) and gets the tighter bound.
  struct Case {
    uint8_t colorSpace;
    int32_t quality;
    bool progressive;
    int32_t maxMeanDifference;
    const char* what;
  } cases[] = {
      {2, 90, false, 6, "YCbCr"},
      {2, 95, true, 6, "YCbCr progressive"},
      {0, 90, false, 3, "RGB"},
  };
  auto source = TestPicture(67, 45);  // sizes that are no multiple of the block size
  Picture original = FromBitmap(*source);
  for (const auto& c : cases) {
    TIOParamsVals params(nullptr);
    params.JPEGColorSpace = c.colorSpace;
    params.JPEGQuality = c.quality;
    params.JPEGProgressive = c.progressive;
    Bytes jpeg = Write(*source, params);
    ASSERT_FALSE(aborting_) << c.what;
    Picture decoded = Djpeg(jpeg);
    ASSERT_EQ(decoded.width, 67) << c.what;
    ASSERT_EQ(decoded.height, 45) << c.what;
    // The first check compares djpeg's decoding with the source, so the writer's loss stays within
    // the bound.
    EXPECT_LT(MeanDifference(decoded, original), c.maxMeanDifference) << c.what;
    // Our own reader gives what djpeg gives.
    TIEBitmap back;
    TIOParamsVals readParams(nullptr);
    // Read returns the row count, here the full height of 45.
    EXPECT_EQ(Read(jpeg, back, readParams), 45) << c.what;
    EXPECT_FALSE(aborting_) << c.what;
    // Compared with djpeg's own output and not with the source, so the only gap allowed is one
    // step per sample between two decoders.
    EXPECT_LE(JpegMaxDifference(FromBitmap(back), decoded), 1) << c.what;
    EXPECT_EQ(readParams.JPEGColorSpace, c.colorSpace) << c.what;
    EXPECT_EQ(readParams.JPEGProgressive, c.progressive) << c.what;
  }
}

TEST_F(JpegCodec, GreyOutputIsTheLuminanceOfTheRows) {
  auto source = TestPicture(40, 24);
  TIOParamsVals params(nullptr);
  // Colour space 1 writes one grey component.
  params.JPEGColorSpace = 1;
  params.JPEGQuality = 95;
  Bytes jpeg = Write(*source, params);
  ASSERT_FALSE(aborting_);
  Picture decoded = Djpeg(jpeg);
  ASSERT_EQ(decoded.channels, 1);
  auto segments = Segments(jpeg);
  const Segment* frame = Frame(segments);
  ASSERT_NE(frame, nullptr);
  // In the frame header, byte 5 is the component count, after the precision byte, two bytes of
  // height and two of width.
  EXPECT_EQ(frame->payload[5], 1);  // one component
  // Pure blue-ish and green-ish areas differ in grey: the rows were converted, not copied.
  auto* row = static_cast<uint8_t*>(source->Scanline(20));
  // Weights 299, 587 and 114 per thousand for red, green and blue, with + 500 to round. At x 30, y
  // 20: red 60, green 20*255/23 = 221, blue 30*255/39 = 196. That gives (17940 + 129727 + 22344 +
  // 500) / 1000 = 170.
  int32_t expected = (row[3 * 30 + 2] * 299 + row[3 * 30 + 1] * 587 + row[3 * 30 + 0] * 114 + 500) / 1000;
  // The grey file has one sample per pixel, so pixel (30, 20) is at 20 * 40 + 30 = 830.
  EXPECT_NEAR(decoded.samples[20 * 40 + 30], expected, 8);
}

// The compositor saves with the block's defaults and quality 70.
TEST_F(JpegCodec, DefaultSaveIsBaselineWithTwoByTwoSamplingAndOnlyAJFIFHeader) {
  auto source = TestPicture(32, 32);
  TIOParamsVals params(nullptr);
  params.JPEGQuality = 70;
  Bytes jpeg = Write(*source, params);
  ASSERT_FALSE(aborting_);
  auto segments = Segments(jpeg);
  std::vector<uint8_t> appAndComments;
  for (const auto& s : segments)
    if (s.code >= 0xE0) appAndComments.push_back(s.code);
  EXPECT_EQ(appAndComments, std::vector<uint8_t>{0xE0});
  const Segment* jfif = FindSegment(segments, 0xE0);
  ASSERT_NE(jfif, nullptr);
  // In a JFIF payload, the identifier "JFIF\0" fills bytes 0 to 4 and the version fills bytes 5
  // and 6. Units come next, then two big-endian densities.
  EXPECT_EQ(Bytes(jfif->payload.begin(), jfif->payload.begin() + 5), ToBytes(std::string("JFIF\0", 5)));
  EXPECT_EQ(jfif->payload[7], 1);  // dots per inch
  // dpi 0 in the parameters gives the library's default density.
  EXPECT_EQ((jfif->payload[8] << 8) | jfif->payload[9], IEDefaultDpiX);
  EXPECT_EQ((jfif->payload[10] << 8) | jfif->payload[11], IEDefaultDpiY);
  const Segment* frame = Frame(segments);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->code, 0xC0);        // baseline
  EXPECT_EQ(frame->payload[5], 3);     // components
  // Byte 6 is the first component's id, byte 7 its sampling (high nibble horizontal, low
  // vertical), and byte 8 its table. The second component's sampling follows at byte 10.
  EXPECT_EQ(frame->payload[7], 0x22);  // luma sampled 2 by 2
  EXPECT_EQ(frame->payload[10], 0x11);
  // Quality 70 scales the first entry (16) of the standard luminance table to 10.
  const Segment* tables = FindSegment(segments, 0xDB);
  ASSERT_NE(tables, nullptr);
  // Payload byte 0 holds the precision and table id, and byte 1 the first entry. In libjpeg's
  // linear scaling, quality 70 gives a factor of 200 - 2*70 = 60 percent, and (16*60 + 50) / 100 =
  // 10.
  EXPECT_EQ(tables->payload[1], 10);
}

TEST_F(JpegCodec, WriterChoicesShowInTheFile) {
  struct Case {
    uint8_t colorSpace;
    uint8_t subsampling;
    bool progressive;
    uint8_t frameCode;
    int32_t components;
    uint8_t lumaSampling;
    bool jfif, adobe;
    const char* what;
  } cases[] = {
      {2, 0, false, 0xC0, 3, 0x21, true, false, "2 by 1"},
      {2, 1, false, 0xC0, 3, 0x22, true, false, "2 by 2"},
      {2, 2, false, 0xC0, 3, 0x11, true, false, "no subsampling"},
      {2, 1, true, 0xC2, 3, 0x22, true, false, "progressive"},
      {0, 1, false, 0xC0, 3, 0x11, false, true, "RGB"},
      {1, 1, false, 0xC0, 1, 0x11, true, false, "grey"},
      {3, 1, false, 0xC0, 4, 0x11, true, true, "CMYK"},
      {4, 1, false, 0xC0, 4, 0x22, false, true, "YCCK"},
  };
  auto source = TestPicture(24, 16);
  for (const auto& c : cases) {
    TIOParamsVals params(nullptr);
    params.JPEGColorSpace = c.colorSpace;
    params.JPEGChromaSubsampling = c.subsampling;
    params.JPEGProgressive = c.progressive;
    Bytes jpeg = Write(*source, params);
    ASSERT_FALSE(aborting_) << c.what;
    auto segments = Segments(jpeg);
    const Segment* frame = Frame(segments);
    ASSERT_NE(frame, nullptr) << c.what;
    EXPECT_EQ(frame->code, c.frameCode) << c.what;
    EXPECT_EQ(frame->payload[5], c.components) << c.what;
    EXPECT_EQ(frame->payload[7], c.lumaSampling) << c.what;
    EXPECT_EQ(FindSegment(segments, 0xE0) != nullptr, c.jfif) << c.what;
    EXPECT_EQ(FindSegment(segments, 0xEE) != nullptr, c.adobe) << c.what;
  }
}

TEST_F(JpegCodec, ResolutionIsWrittenAndReadBack) {
  auto source = TestPicture(8, 8);
  struct Case {
    int32_t dpiX, dpiY, expectX, expectY;
  } cases[] = {{0, 0, IEDefaultDpiX, IEDefaultDpiY}, {72, 150, 72, 150}};
  for (const auto& c : cases) {
    TIOParamsVals params(nullptr);
    params.DpiX = c.dpiX;
    params.DpiY = c.dpiY;
    Bytes jpeg = Write(*source, params);
    TIEBitmap back;
    TIOParamsVals readParams(nullptr);
    Read(jpeg, back, readParams, false, false, -1, true);
    EXPECT_EQ(readParams.DpiX, c.expectX);
    EXPECT_EQ(readParams.DpiY, c.expectY);
  }
  // Dots per centimetre: the nearest whole dots per inch (118 a centimetre is 299.72 an inch),
  // and a save keeps it.
  TIOParamsVals params(nullptr);
  Bytes jpeg = Write(*source, params);
  const struct {
    uint8_t perCentimetre;
    int32_t dpi;
  } perCmCases[] = {{118, 300}, {28, 71}, {10, 25}, {47, 119}};
  for (const auto& c : perCmCases) {
    SCOPED_TRACE(int(c.perCentimetre));
    Bytes perCm = jpeg;
    size_t app0 = 2;
    // The patch below needs the file's JFIF APP0 to come right after the start of image. This
    // assertion guards that.
    ASSERT_EQ(perCm[app0 + 1], 0xE0);
    // The payload starts 4 bytes after the marker. Units 2 mean dots per centimetre, and each
    // density is a big-endian pair with a zero high byte.
    perCm[app0 + 4 + 7] = 2;
    perCm[app0 + 4 + 8] = 0, perCm[app0 + 4 + 9] = c.perCentimetre;
    perCm[app0 + 4 + 10] = 0, perCm[app0 + 4 + 11] = c.perCentimetre;
    TIEBitmap back;
    TIOParamsVals readParams(nullptr);
    Read(perCm, back, readParams);
    // 118 * 2.54 = 299.72 rounds to 300, 28 * 2.54 = 71.12 to 71, 10 * 2.54 = 25.4 to 25, and 47 *
    // 2.54 = 119.38 to 119.
    EXPECT_EQ(readParams.DpiX, c.dpi);
    EXPECT_EQ(readParams.DpiY, c.dpi);
    TIEBitmap again;
    TIOParamsVals againParams(nullptr);
    // Writing the read picture with its own parameters must keep the rounded dots per inch and not
    // the original per-centimetre numbers.
    Read(Write(back, readParams), again, againParams, false, false, -1, true);
    EXPECT_EQ(againParams.DpiX, c.dpi);
    EXPECT_EQ(againParams.DpiY, c.dpi);
  }
}

TEST_F(JpegCodec, CjpegFilesRead) {
  struct Case {
    std::string options;
    bool grey, progressive;
    const char* what;
  } cases[] = {
      {"-quality 85", false, false, "baseline"},
      {"-grayscale -quality 90", false, false, "greyscale from colour"},
      {"-quality 90", true, false, "grey input"},
      {"-progressive", false, true, "progressive"},
      {"-optimize", false, false, "optimised tables"},
      {"-restart 1", false, false, "restart every row of blocks"},
      {"-sample 1x1 -progressive -restart 2B", false, true, "progressive with restarts"},
  };
  // 61 by 37 is no multiple of 8 or 16, so partial blocks at the right and bottom edges are read
  // too.
  auto source = TestPicture(61, 37);
  for (const auto& c : cases) {
    Bytes jpeg = Cjpeg(*source, c.options, c.grey);
    ASSERT_FALSE(jpeg.empty()) << c.what;
    Picture expected = Djpeg(jpeg);
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    EXPECT_EQ(Read(jpeg, bitmap, params), 37) << c.what;
    EXPECT_FALSE(aborting_) << c.what;
    EXPECT_EQ(params.JPEGProgressive, c.progressive) << c.what;
    EXPECT_EQ(params.Width, 61) << c.what;
    EXPECT_EQ(params.Height, 37) << c.what;
    EXPECT_EQ(bitmap.PixelFormat(), ie24RGB) << c.what;
    Picture decoded = FromBitmap(bitmap);
    // By default the reader returns ie24RGB even for a one-component file. SamplesPerPixel still
    // reports 1.
    if (expected.channels == 1) {
      // Grey files come out as three equal channels.
      EXPECT_EQ(params.JPEGColorSpace, 1) << c.what;
      EXPECT_EQ(params.SamplesPerPixel, 1) << c.what;
      Picture grey{decoded.width, decoded.height, 1, {}};
      // Each pixel's three equal samples are folded into one so the picture can be compared with
      // djpeg's P5 output.
      for (size_t i = 0; i < decoded.samples.size(); i += 3) {
        EXPECT_TRUE(decoded.samples[i] == decoded.samples[i + 1] && decoded.samples[i] == decoded.samples[i + 2]);
        grey.samples.push_back(decoded.samples[i]);
      }
      decoded = grey;
    }
    EXPECT_LE(JpegMaxDifference(decoded, expected), 1) << c.what;
  }
}

TEST_F(JpegCodec, NativeGreyKeepsOneSamplePerPixel) {
  auto source = TestPicture(20, 10);
  Bytes jpeg = Cjpeg(*source, "-quality 90", true);
  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  // native keeps the file's grey samples as ie8g, and they match djpeg exactly, with difference 0.
  EXPECT_EQ(Read(jpeg, bitmap, params, true), 10);
  EXPECT_EQ(bitmap.PixelFormat(), ie8g);
  EXPECT_EQ(JpegMaxDifference(FromBitmap(bitmap), Djpeg(jpeg)), 0);
}

TEST_F(JpegCodec, ReducedSizeLoads) {
  auto big = TestPicture(1600, 1200);
  TIOParamsVals writeParams(nullptr);
  // Both pictures are written with the same default parameters.
  Bytes large = Write(*big, writeParams);
  auto medium = TestPicture(1000, 800);
  Bytes mediumJpeg = Write(*medium, writeParams);
  struct Case {
    const Bytes* jpeg;
    uint8_t scale;
    int32_t wishedWidth, wishedHeight;
    int32_t width, height, denominator, storedWidth, storedHeight;
  } cases[] = {
      {&mediumJpeg, 3, 0, 0, 250, 200, 4, 1000, 800},
      {&mediumJpeg, 2, 0, 0, 500, 400, 2, 1000, 800},
      {&mediumJpeg, 4, 0, 0, 125, 100, 8, 1000, 800},
      {&large, 0, 300, 200, 400, 300, 4, 1600, 1200},
      {&large, 0, 0, 200, 1600, 1200, 1, 1600, 1200},
      {&large, 0, 1500, 1100, 1600, 1200, 1, 1600, 1200},
  };
  for (const auto& c : cases) {
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    params.JPEGLoadScale = c.scale;
    params.Width = c.wishedWidth;
    params.Height = c.wishedHeight;
    EXPECT_EQ(Read(*c.jpeg, bitmap, params), c.height);
    EXPECT_FALSE(aborting_);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_EQ(params.Width, c.width);
    EXPECT_EQ(params.Height, c.height);
    EXPECT_EQ(params.JPEGLoadScaleDenominator, c.denominator);
    // The stored size stays the file's own, while Width and Height report the reduced picture.
    EXPECT_EQ(params.StoredWidth, c.storedWidth);
    EXPECT_EQ(params.StoredHeight, c.storedHeight);
  }
}

TEST_F(JpegCodec, MarkersAreKeptInFileOrderAndWrittenBackSorted) {
  auto source = TestPicture(16, 16);
  TIOParamsVals params(nullptr);
  Bytes jpeg = Write(*source, params);
  // Inserted after the start of image, so each lands before the previous one.
  jpeg = WithMarker(jpeg, 0xFE, ToBytes("a comment"));
  jpeg = WithMarker(jpeg, 0xED, ToBytes("Photoshop 3.0"));
  jpeg = WithMarker(jpeg, 0xE2, ToBytes("profile bytes"));
  jpeg = WithMarker(jpeg, 0xE1, ToBytes("not an exif block"));
  jpeg = WithMarker(jpeg, 0xE0, ToBytes("JFXX extra"));  // the first APP0 now: left out
  TIEBitmap bitmap;
  TIOParamsVals readParams(nullptr);
  Read(jpeg, bitmap, readParams);
  ASSERT_FALSE(aborting_);
  TIEMarkerList& markers = readParams.JPEGMarkerList;
  std::vector<uint8_t> codes;
  for (int32_t i = 0; i < markers.GetCount(); ++i) codes.push_back(markers.GetMarkerType(i));
  // The file's own JFIF header follows the inserted APP0, so it is the one kept.
  EXPECT_EQ(codes, (std::vector<uint8_t>{0xE1, 0xE2, 0xED, 0xFE, 0xE0}));
  EXPECT_EQ(Bytes(markers.GetMarkerData(3), markers.GetMarkerData(3) + markers.GetMarkerLength(3)),
            ToBytes("a comment"));

  // Written back: after libjpeg's JFIF header, sorted by code, and never an Adobe marker.
  markers.DeleteMarker(4);
  uint8_t adobe[12] = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};
  markers.AddMarker(0xEE, adobe, sizeof adobe);
  Bytes again = Write(bitmap, readParams);
  ASSERT_FALSE(aborting_);
  std::vector<uint8_t> written;
  for (const auto& s : Segments(again))
    if (s.code >= 0xE0) written.push_back(s.code);
  // APP0 comes first, then the remaining markers sorted by code. 0xEE is absent.
  EXPECT_EQ(written, (std::vector<uint8_t>{0xE0, 0xE1, 0xE2, 0xED, 0xFE}));
}

TEST_F(JpegCodec, CMYKRoundTrip) {
  // The plain ink formula, which comes back near the original; a press profile's gamut does not.
  IEUseCMYKProfile = false;
  struct Restore {
    ~Restore() { IEUseCMYKProfile = true; }
  } restore;
  auto source = TestPicture(33, 9);
  // 3 is CMYK and 4 is YCCK, as in WriterChoicesShowInTheFile.
  for (uint8_t colorSpace : {3, 4}) {
    TIOParamsVals params(nullptr);
    params.JPEGColorSpace = colorSpace;
    params.JPEGQuality = 95;
    Bytes jpeg = Write(*source, params);
    ASSERT_FALSE(aborting_);

    TIEBitmap native, inverted, rgb;
    // One parameter set is reused for every read of this colour space. Each read overwrites what
    // the assertions look at.
    TIOParamsVals readParams(nullptr);
    EXPECT_EQ(Read(jpeg, native, readParams, true), 9);
    EXPECT_EQ(readParams.JPEGColorSpace, colorSpace);
    EXPECT_EQ(readParams.SamplesPerPixel, 4);
    ASSERT_EQ(native.PixelFormat(), ieCMYK);
    Read(jpeg, inverted, readParams, true, true);
    // Inverting touches every byte of every row, the last pixel's included.
    for (int32_t y = 0; y < 9; ++y) {
      auto* a = static_cast<uint8_t*>(native.Scanline(y));
      auto* b = static_cast<uint8_t*>(inverted.Scanline(y));
      // Inverting complements each sample, so a native and an inverted byte add up to 255. The
      // loop runs to 33 * 4 bytes so the last pixel of each row is covered.
      for (int32_t i = 0; i < 33 * 4; ++i) ASSERT_EQ(a[i] + b[i], 255) << "row " << y << " byte " << i;
    }
    // Into blue-green-red the colours come back near the original.
    Read(jpeg, rgb, readParams);
    ASSERT_EQ(rgb.PixelFormat(), ie24RGB);
    EXPECT_LT(MeanDifference(FromBitmap(rgb), FromBitmap(*source)), 6) << int(colorSpace);

    // The native samples are the library's packed CMYK of the source.
    auto* row = static_cast<uint8_t*>(source->Scanline(4));
    auto* cmyk = static_cast<uint8_t*>(native.Scanline(4));
    // The source bytes are blue, green, red. The packed value puts red in bits 16 to 23 and blue
    // in the low byte.
    int32_t expected = IERGBToCMYK((row[5 * 3 + 2] << 16) | (row[5 * 3 + 1] << 8) | row[5 * 3]);
    // Byte k of the packed CMYK is compared with sample k of the native pixel, so the native order
    // is the low byte first. 6 allows for the loss in compression.
    for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(cmyk[5 * 4 + k], (expected >> (8 * k)) & 0xFF, 6);

    // With inversion into blue-green-red, every pixel is the converted inverted sample.
    TIEBitmap invertedRGB;
    Read(jpeg, invertedRGB, readParams, false, true);
    // Pixel 32 is the last of a 33-pixel row, at byte 32 * 4 in the inverted CMYK row and 32 * 3
    // in the blue-green-red row.
    auto* last = static_cast<uint8_t*>(inverted.Scanline(8)) + 32 * 4;
    TRGB pixel{};
    // The four samples are packed low byte first, as in the native layout above. The top byte is
    // cast to uint32_t so a value of 128 or more is not shifted into an int's sign bit.
    IECMYKToRGB(last[0] | (last[1] << 8) | (last[2] << 16) | (static_cast<uint32_t>(last[3]) << 24), pixel);
    auto* lastRGB = static_cast<uint8_t*>(invertedRGB.Scanline(8)) + 32 * 3;
    EXPECT_EQ(lastRGB[0], pixel.b);
    EXPECT_EQ(lastRGB[1], pixel.g);
    EXPECT_EQ(lastRGB[2], pixel.r);
  }
}

// A CMYK file without a profile of its own shows its inks as the built-in coated press prints
// them: full cyan a mid blue, not the pure 0, 255, 255 of the ink formula; full black a deep
// grey, not 0, 0, 0.
TEST_F(JpegCodec, CMYKWithoutAProfileShowsAsThePressPrintsIt) {
  // The test is skipped without the convert tool. SetUp has already made dir_.
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is needed";
  // Three 16 by 16 squares side by side, full cyan, full black and no ink, with no embedded
  // profile (-strip). Their centres are x 8, 24 and 40 on row 8.
  ASSERT_EQ(RunShell("convert -size 16x16 'xc:cmyk(255,0,0,0)' 'xc:cmyk(0,0,0,255)' 'xc:cmyk(0,0,0,0)' +append "
                     "-quality 100 -strip '" + dir_ + "/inks.jpg'"),
            0);
  TIEBitmap rgb;
  TIOParamsVals params(nullptr);
  Read(ReadFileBytes(dir_ + "/inks.jpg"), rgb, params);
  ASSERT_FALSE(aborting_);
  ASSERT_EQ(rgb.PixelFormat(), ie24RGB);
  // This file reads back as colour space 4.
  ASSERT_EQ(params.JPEGColorSpace, 4);
  struct Case {
    const char* ink;
    int32_t x;
    int red, green, blue;
  } cases[] = {{"cyan", 8, 0, 160, 228}, {"black", 24, 43, 42, 42}, {"paper", 40, 255, 255, 255}};
  for (const Case& c : cases) {
    const TRGB pixel = rgb.GetPixelRGB(c.x, 8);
    EXPECT_NEAR(pixel.r, c.red, 4) << c.ink;
    EXPECT_NEAR(pixel.g, c.green, 4) << c.ink;
    EXPECT_NEAR(pixel.b, c.blue, 4) << c.ink;
  }
}

TEST_F(JpegCodec, ReaderEdgeCases) {
  auto source = TestPicture(32, 64);
  TIOParamsVals params(nullptr);
  Bytes jpeg = Write(*source, params);
  // The header ends where the first 0xFF 0xDA pair stands. The cuts below are measured from there.
  size_t scan = 2;  // the start of scan marker
  while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA)) ++scan;

  {  // 149 bytes before the datastream still read; 150 do not.
    // FindJPEGStream finds the start of image after 149 filler bytes but not after 150. It always
    // puts the position back at 0.
    for (size_t prefix : {149u, 150u}) {
      Bytes shifted(prefix, 0x20);
      shifted.insert(shifted.end(), jpeg.begin(), jpeg.end());
      vcl::TMemoryStream stream;
      stream.WriteBuffer(shifted.data(), static_cast<int32_t>(shifted.size()));
      stream.SetPosition(0);
      EXPECT_EQ(FindJPEGStream(&stream, true), prefix == 149 ? 149 : -1);
      EXPECT_EQ(stream.Position(), 0);
      TIEBitmap bitmap;
      TIOParamsVals readParams(nullptr);
      // Read fails the same way: no rows and the aborting flag set when the datastream is not
      // found.
      EXPECT_EQ(Read(shifted, bitmap, readParams), prefix == 149 ? 64 : 0);
      EXPECT_EQ(aborting_, prefix == 150);
    }
  }
  {  // A given number of rows: no failure and no warning.
    TIEBitmap bitmap;
    TIOParamsVals readParams(nullptr);
    // Asking for 16 of the 64 rows returns 16 without warnings.
    EXPECT_EQ(Read(jpeg, bitmap, readParams, false, false, 16), 16);
    EXPECT_FALSE(aborting_);
    EXPECT_EQ(readParams.JPEGWarningCount, 0);
  }
  {  // Cut short in the coded data: decoded to the end with a warning.
    // The file is cut halfway through the coded data. Every row is still returned, and the
    // truncation shows only as a warning with a code.
    Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan + (jpeg.size() - scan) / 2));
    TIEBitmap bitmap;
    TIOParamsVals readParams(nullptr);
    EXPECT_EQ(Read(cut, bitmap, readParams), 64);
    EXPECT_FALSE(aborting_);
    EXPECT_GE(readParams.JPEGWarningCount, 1);
    EXPECT_NE(readParams.JPEGLastWarningCode, 0);
  }
  {  // Nothing at all, and a header only.
    TIEBitmap bitmap;
    TIOParamsVals readParams(nullptr);
    EXPECT_EQ(Read(Bytes{}, bitmap, readParams), 0);
    // An empty stream sets the aborting flag and gives no rows.
    EXPECT_TRUE(aborting_);
    // For three components the start-of-scan header is 14 bytes: marker 2, length 2, count 1, two
    // bytes for each component, and 3 for the spectral and approximation bytes. The cut keeps all
    // of it and no coded data.
    Bytes header(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan + 14));
    // A header-only read returns 0 rows without aborting and still fills in the size.
    EXPECT_EQ(Read(header, bitmap, readParams, false, false, -1, true), 0);
    EXPECT_FALSE(aborting_);
    EXPECT_EQ(readParams.Width, 32);
    EXPECT_EQ(readParams.Height, 64);
  }
}

TEST_F(JpegCodec, StreamIsLeftJustAfterTheDatastream) {
  auto source = TestPicture(16, 16);
  TIOParamsVals params(nullptr);
  Bytes jpeg = Write(*source, params);
  // 300 filler bytes is more than the 149 that FindJPEGStream searches past. A read must therefore
  // start from a position set on the datastream itself.
  Bytes framed(300, 0x55);  // other data before: more than the search window
  framed.insert(framed.end(), jpeg.begin(), jpeg.end());
  // The four bytes after the datastream show where the stream is left.
  framed.insert(framed.end(), {'N', 'E', 'X', 'T'});
  vcl::TMemoryStream stream;
  stream.WriteBuffer(framed.data(), static_cast<int32_t>(framed.size()));

  for (bool thumbnailFirst : {false, true}) {
    stream.SetPosition(300);
    TIEBitmap bitmap;
    TIOParamsVals readParams(nullptr);
    // Without an EXIF thumbnail the shortcut must come back to this datastream, not to 0.
    readParams.SetLoadEXIFThumbnail(thumbnailFirst);
    aborting_ = false;
    EXPECT_EQ(ReadJPEGStream(&stream, nullptr, &bitmap, readParams, progress_, false, false, false, false, false,
                             false, -1, false),
              16);
    EXPECT_FALSE(aborting_);
    EXPECT_EQ(readParams.JPEGLoadEXIFThumbnail, thumbnailFirst);
    // In both cases the stream ends right after the end-of-image marker, not at the end of the
    // buffer.
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(300 + jpeg.size()));
  }
  stream.SetPosition(300);
  // The length is measured from the current position, and the position is restored.
  EXPECT_EQ(JPEGStreamLength(&stream), static_cast<int64_t>(jpeg.size()));
  EXPECT_EQ(stream.Position(), 300);
  // With false, the results fit a check at the current position only. It gives 0 at 300, and -1
  // one byte earlier, where 0x55 stands.
  EXPECT_EQ(FindJPEGStream(&stream, false), 0);
  stream.SetPosition(299);
  EXPECT_EQ(FindJPEGStream(&stream, false), -1);
}

// A decode that stops early because fewer rows were asked for is finished like a whole one:
// the stream stands just after the datastream, where the data that follows it begins.
TEST_F(JpegCodec, PartialDecodeLeavesTheStreamAfterTheDatastream) {
  auto source = TestPicture(40, 64);
  for (bool progressive : {false, true}) {
    TIOParamsVals params(nullptr);
    params.JPEGProgressive = progressive;
    Bytes jpeg = Write(*source, params);
    ASSERT_FALSE(aborting_);
    Bytes framed(300, 0x55);
    framed.insert(framed.end(), jpeg.begin(), jpeg.end());
    framed.insert(framed.end(), {'N', 'E', 'X', 'T'});
    vcl::TMemoryStream stream;
    stream.WriteBuffer(framed.data(), static_cast<int32_t>(framed.size()));
    // 0 rows, 1, 16 and 63 of 64. Each returns the count it was asked for and still leaves the
    // stream after the datastream, for baseline and progressive files alike.
    for (int32_t lines : {0, 1, 16, 63}) {
      SCOPED_TRACE((progressive ? "progressive, lines " : "baseline, lines ") + std::to_string(lines));
      stream.SetPosition(300);
      TIEBitmap bitmap;
      TIOParamsVals readParams(nullptr);
      aborting_ = false;
      EXPECT_EQ(ReadJPEGStream(&stream, nullptr, &bitmap, readParams, progress_, false, false, false, false, false,
                               false, lines, false),
                lines);
      EXPECT_FALSE(aborting_);
      EXPECT_EQ(readParams.JPEGWarningCount, 0);
      EXPECT_EQ(stream.Position(), static_cast<int64_t>(300 + jpeg.size()));
      char next[4] = {};
      EXPECT_EQ(stream.Read(next, 4), 4);
      // The next reader finds the following data intact.
      EXPECT_EQ(std::string(next, 4), "NEXT");
    }
  }
}

TEST_F(JpegCodec, StreamLengthNeedsAnEndMarkerAndSaneSegments) {
  // noEnd has a valid comment segment but no end-of-image marker. zeroLength and oneLength have
  // length fields below 2, which cannot cover the field itself. fillBytes has extra 0xFF bytes
  // before FF D9.
  Bytes noEnd = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0x12, 0x34};
  Bytes zeroLength = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xD9};
  Bytes oneLength = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xD9};
  Bytes fillBytes = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD9, 0x77};
  struct Case {
    Bytes bytes;
    int64_t length;
  } cases[] = {{noEnd, -1}, {zeroLength, -1}, {oneLength, -1}, {fillBytes, 6}};
  for (auto& c : cases) {
    TIEMemStream stream(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(JPEGStreamLength(&stream), c.length);
    // Measuring never moves the stream.
    EXPECT_EQ(stream.Position(), 0);
  }
}

// An APP2 chunk of an ICC profile: signature, number (from 1), count, bytes.
Bytes ICCChunk(uint8_t sequence, uint8_t count, const std::string& bytes) {
  // The signature is 12 bytes including its terminating zero. A sequence byte and a count byte
  // follow, so a chunk shorter than 14 bytes has no data.
  Bytes chunk = ToBytes(std::string("ICC_PROFILE\0", 12));
  chunk.push_back(sequence);
  chunk.push_back(count);
  Bytes data = ToBytes(bytes);
  chunk.insert(chunk.end(), data.begin(), data.end());
  return chunk;
}

TEST_F(JpegCodec, ICCProfileChunksAreJoinedOnlyWhenComplete) {
  auto source = TestPicture(8, 8);
  TIOParamsVals params(nullptr);
  Bytes jpeg = Write(*source, params);
  struct Case {
    std::vector<Bytes> chunks;  // in file order
    // The cases fit these rules. Chunks are joined in sequence order. For a repeated number the
    // first one is kept. Numbers outside 1 to count are ignored. A count that changes, a missing
    // chunk, a count of 0, or a chunk too short to hold its count loads nothing.
    std::string profile;        // empty: nothing loaded
    const char* what;
  } cases[] = {
      {{ICCChunk(2, 3, "BBB"), ICCChunk(1, 3, "AAA"), ICCChunk(3, 3, "CC")}, "AAABBBCC", "out of order"},
      {{ICCChunk(1, 2, "AA"), ICCChunk(1, 2, "XX"), ICCChunk(2, 2, "BB")}, "AABB", "repeated chunk"},
      {{ICCChunk(0, 2, "ZZ"), ICCChunk(1, 2, "AA"), ICCChunk(3, 2, "ZZ"), ICCChunk(2, 2, "BB")}, "AABB",
       "numbers outside the count"},
      {{ICCChunk(1, 2, "AA"), ICCChunk(2, 3, "ZZ")}, "", "count changes"},
      {{ICCChunk(1, 2, "AA")}, "", "chunk missing"},
      {{ICCChunk(1, 0, "AA")}, "", "count 0"},
      {{ToBytes(std::string("ICC_PROFILE\0\1", 13))}, "", "too short"},
  };
  for (const auto& c : cases) {
    Bytes withChunks = jpeg;
    // WithMarker inserts right after the start of image, so adding the chunks in reverse leaves
    // them in the listed order.
    for (auto it = c.chunks.rbegin(); it != c.chunks.rend(); ++it) withChunks = WithMarker(withChunks, 0xE2, *it);
    TIEMemStream stream(withChunks.data(), static_cast<int64_t>(withChunks.size()));
    TIOParamsVals readParams(nullptr);
    LoadJPEGICCProfile(&stream, readParams);
    // Loading the profile leaves the stream where it started.
    EXPECT_EQ(stream.Position(), 0) << c.what;
    std::string loaded;
    // An empty string stands for no profile, whether none was set or it holds no raw bytes.
    if (readParams.InputICCProfile && readParams.InputICCProfile->Raw())
      loaded.assign(reinterpret_cast<const char*>(readParams.InputICCProfile->Raw()),
                    static_cast<size_t>(readParams.InputICCProfile->RawLength()));
    EXPECT_EQ(loaded, c.profile) << c.what;
  }
}

TEST_F(JpegCodec, WriterFailures) {
  // One parameter set is shared by the three writes. None of the blocks changes it.
  TIOParamsVals params(nullptr);
  {  // Nothing to write.
    TIEBitmap empty;
    vcl::TMemoryStream stream;
    aborting_ = false;
    // An empty bitmap sets the aborting flag, and nothing at all reaches the stream.
    WriteJPEGStream(&stream, &empty, params, progress_);
    EXPECT_TRUE(aborting_);
    EXPECT_EQ(stream.Size(), 0);
  }
  auto source = TestPicture(300, 300);
  {  // A stream that takes only part of what it is given.
    class TShortStream : public vcl::TMemoryStream {
     public:
      int32_t Write(const void* buffer, int32_t count) override {
        // Each call stores at most 1000 bytes but reports only what it stored. The writer sees the
        // shortfall and aborts.
        return vcl::TMemoryStream::Write(buffer, std::min<int32_t>(count, 1000));
      }
    } stream;
    aborting_ = false;
    WriteJPEGStream(&stream, source.get(), params, progress_);
    EXPECT_TRUE(aborting_);
  }
  {  // A stream that raises: the error passes out after clean-up.
    class TFailingStream : public vcl::TMemoryStream {
     public:
      int32_t Write(const void*, int32_t) override { throw vcl::EWriteError("Stream write error"); }
    } stream;
    aborting_ = false;
    // The stream's exception leaves WriteJPEGStream as the same type and is not turned into an
    // abort.
    EXPECT_THROW(WriteJPEGStream(&stream, source.get(), params, progress_), vcl::EWriteError);
  }
}

TEST_F(JpegCodec, OtherPixelFormatsAreWrittenFromAConvertedCopy) {
  TIEBitmap grey(20, 12, ie8g);
  for (int32_t y = 0; y < 12; ++y)
    std::memset(grey.Scanline(y), y * 20, 20);
  TIOParamsVals params(nullptr);
  params.JPEGQuality = 95;
  Bytes jpeg = Write(grey, params);
  ASSERT_FALSE(aborting_);
  // The caller's bitmap keeps its grey format, so the writer worked on a converted copy.
  EXPECT_EQ(grey.PixelFormat(), ie8g);
  Picture decoded = Djpeg(jpeg);
  ASSERT_EQ(decoded.height, 12);
  // djpeg decodes this file to three samples per pixel, so pixel (10, 6) starts at (6 * 20 + 10) *
  // 3.
  EXPECT_NEAR(decoded.samples[(6 * 20 + 10) * 3], 120, 3);
}

TEST_F(JpegCodec, ProgressIsReportedOncePerPercentage) {
  // 250 rows are more than 100 percentages. A report per row would repeat values, so the check
  // shows that repeats are dropped.
  auto source = TestPicture(16, 250);
  TIOParamsVals params(nullptr);
  std::vector<int32_t> reports;
  progress_.OnProgressData = &reports;
  progress_.OnProgressCode = [](void* data, vcl::TObject*, int32_t percent) {
    static_cast<std::vector<int32_t>*>(data)->push_back(percent);
  };
  Bytes jpeg = Write(*source, params);
  TIEBitmap bitmap;
  // Reports from the write are discarded, so only the read's are checked.
  reports.clear();
  Read(jpeg, bitmap, params);
  ASSERT_FALSE(reports.empty());
  // No two neighbouring reports are equal, and the last is 100.
  EXPECT_TRUE(std::adjacent_find(reports.begin(), reports.end()) == reports.end());
  EXPECT_EQ(reports.back(), 100);
  // The callback is removed once the local vector it writes to is no longer needed.
  progress_.OnProgressCode = nullptr;
}

TEST(JpegMessages, TextsOfTheMessageTable) {
  struct Case {
    int32_t code;
    std::string text;
  } cases[] = {
      {53, "Not a JPEG file: starts with 0x? 0x?"},
      {15, "Unsupported JPEG data precision ?"},
      {120, "Premature end of JPEG file"},
      {73, ""},
      {74, ""},
      {124, "Corrupted"},
      {-1, "Corrupted"},
      {5000, "Corrupted"},
  };
  for (const auto& c : cases) EXPECT_EQ(JPEGMessageText(c.code), c.text) << c.code;
}

TEST_F(JpegCodec, DecompressorWrappers) {
  auto source = TestPicture(24, 10);
  Bytes jpeg = Cjpeg(*source, "-quality 90");
  TIEMemStream stream(jpeg.data(), static_cast<int64_t>(jpeg.size()));
  // The order is: decompressor, error manager, create, source, header, start, scanlines, finish,
  // destroy. The same decompressor and error manager are reused for the second stream below.
  jpeg_decompress_struct* cinfo = IEJpegNewDecompressor();
  jpeg_error_mgr* err = IEJpegNewErrorMgr(cinfo);
  IEJpegCreateDecompress(cinfo);
  IEJpegStreamSource(cinfo, &stream);
  // A return of 1 means the header describes an image.
  EXPECT_EQ(IEJpegReadHeader(cinfo), 1);  // an image
  EXPECT_TRUE(IEJpegStartDecompress(cinfo));
  EXPECT_EQ(IEJpegOutputWidth(cinfo), 24);
  EXPECT_EQ(IEJpegOutputHeight(cinfo), 10);
  EXPECT_EQ(IEJpegOutputComponents(cinfo), 3);
  // One row buffer of width * 3 bytes, enough for a three-component output row.
  uint8_t** rows = IEJpegAllocSampleArray(cinfo, 24 * 3, 1);
  while (IEJpegOutputScanline(cinfo) < 10) ASSERT_EQ(IEJpegReadScanlines(cinfo, rows, 1), 1);
  EXPECT_TRUE(IEJpegFinishDecompress(cinfo));
  IEJpegDestroyDecompress(cinfo);

  // Not a JPEG: libjpeg's failure reaches the caller as an exception.
  Bytes text = ToBytes("hello, this is no picture");
  TIEMemStream other(text.data(), static_cast<int64_t>(text.size()));
  // The structure is created again after the destroy above before it reads the second stream.
  IEJpegCreateDecompress(cinfo);
  IEJpegStreamSource(cinfo, &other);
  try {
    IEJpegReadHeader(cinfo);
    ADD_FAILURE() << "no exception";
  } catch (const EIEJpegException& e) {
    // The exception carries the same text as message 53 in the table test.
    EXPECT_EQ(e.Message(), "Not a JPEG file: starts with 0x? 0x?");
  }
  IEJpegDestroyDecompress(cinfo);
  // Freed last, after the decompressor that used it has been destroyed.
  IEJpegFreeErrorMgr(err);
  IEJpegFreeDecompressor(cinfo);
}

TEST_F(JpegCodec, DamagedFilesEndCleanly) {
  auto source = TestPicture(40, 24);
  std::vector<Bytes> samples;
  TIOParamsVals params(nullptr);
  // The samples are a baseline file from the writer, a progressive file with restarts from cjpeg,
  // and a YCCK file from the writer. The third reuses these parameters with colour space 4.
  params.JPEGQuality = 60;
  samples.push_back(Write(*source, params));
  samples.push_back(Cjpeg(*source, "-progressive -restart 1 -quality 60"));
  params.JPEGColorSpace = 4;
  samples.push_back(Write(*source, params));
  for (const Bytes& valid : samples) {
    ASSERT_FALSE(valid.empty());
    ForEachDamagedCopy(valid, 300, [&](const uint8_t* data, int32_t size) {
      TIEMemStream stream(const_cast<uint8_t*>(data), size);
      TIEBitmap bitmap;
      TIOParamsVals readParams(nullptr);
      // Each damaged copy gets its own flag and progress, so no state carries over between copies.
      std::atomic<bool> aborting{false};
      TCodecProgress progress;
      progress.Aborting = &aborting;
      int32_t rows = ReadJPEGStream(&stream, nullptr, &bitmap, readParams, progress, false, false, false, false,
                                    false, true, -1, false);
      // Whatever the damage, the row count lies between 0 and the bitmap's height.
      EXPECT_GE(rows, 0);
      EXPECT_LE(rows, bitmap.Height());
      TIEMemStream again(const_cast<uint8_t*>(data), size);
      // A fresh stream on the same bytes. The length check may fail with -1 but must return no
      // other negative value.
      EXPECT_GE(JPEGStreamLength(&again), -1);
    });
  }
}


// A 32-bit picture is written as its 24-bit copy would be, byte for byte, whatever its fourth
// byte holds: rows converted in bands as the writer comes to them, a picture several bands tall
// whose last band is short, one smaller than a band, in memory and in a platform bitmap, in
// each colour space the writer takes rows of three samples into.
TEST_F(JpegCodec, AThirtyTwoBitPictureWritesTheFileOfItsTwentyFourBitCopy) {
  struct Case {
    // Colour space codes are as elsewhere: 2 YCbCr, 0 RGB, 3 CMYK. The 4000 by 800 cases span
    // several bands, and 7 by 5 fits in one.
    const char* name;
    int32_t width, height;
    TIELocation location;
    int colourSpace;
  } cases[] = {
      {"bands, the last short", 4000, 800, ieMemory, 2},
      {"bands, as RGB", 4000, 800, ieMemory, 0},
      {"bands, as CMYK", 4000, 800, ieMemory, 3},
      {"smaller than a band", 7, 5, ieMemory, 2},
      {"a platform bitmap", 4000, 800, ieTBitmap, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TIEBitmap> rgb = TestPicture(c.width, c.height);
    TIEBitmap wide(c.width, c.height, ie32RGB);
    wide.SetLocation(c.location);
    // The location is checked before filling so that each case really tests the storage it names.
    ASSERT_EQ(wide.Location(), c.location);
    ASSERT_EQ(wide.PixelFormat(), ie32RGB);
    for (int32_t y = 0; y < c.height; ++y) {
      const auto* from = static_cast<const uint8_t*>(rgb->Scanline(y));
      auto* to = static_cast<uint8_t*>(wide.Scanline(y));
      for (int32_t x = 0; x < c.width; ++x) {
        std::memcpy(to + x * 4, from + x * 3, 3);
        // The fourth byte changes from pixel to pixel. Any use of it by the writer would change
        // the file.
        to[x * 4 + 3] = uint8_t(x * 7 + y);  // no alpha a writer may read
      }
    }
    TIOParamsVals params(nullptr);
    params.JPEGQuality = 70;
    params.JPEGColorSpace = c.colourSpace;
    const Bytes expected = Write(*rgb, params);
    ASSERT_FALSE(expected.empty());
    // The two files must be equal byte for byte, not just close after decoding.
    EXPECT_TRUE(Write(wide, params) == expected);
  }
}

}  // namespace
