// HD Photo through our own codec: files made by the reference encoder (JxrEncApp) read to the
// pixels they were made from, natively or as 24-bit colour, and to what the reference decoder
// (JxrDecApp) makes of them, lossy ones included; frames that are not there, cut and damaged
// files fail the read; saved files round-trip and read in the reference decoder as they read
// here.
#include "imaging/codecs/hdphoto/hdphoto_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_params.h"
#include "imaging/params/wic_availability.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "tests/imaging/codecs/netpbm_util.h"
#include "tests/support/counted_fill_stream.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/test_pictures.h"
#include "tests/support/tiff_strips.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace netpbm_test;

namespace {

bool ReadHDPhoto(const Bytes& bytes, TIEBitmap* bitmap, TIOParamsVals& params) {
  return codec_runs::ReadGuarded(bytes, [&](auto* stream, TCodecProgress& progress) {
    ReadHDPhotoStream(stream, bitmap, params, progress, false);
  });
}

// The reference encoder's file of a PNM picture (lossless unless other options are given).
Bytes Encode(const Bytes& pnm, const char* extension, const std::string& options = "-q 1") {
  const std::string dir = test_files::MakeTempDir();
  test_files::WriteFileBytes(dir + "/in." + extension, pnm);
  if (test_files::RunShell("JxrEncApp -i '" + dir + "/in." + extension + "' -o '" + dir + "/out.wdp' " + options +
                           " >/dev/null 2>&1") != 0)
    return {};
  return test_files::ReadFileBytes(dir + "/out.wdp");
}

// What the reference decoder makes of a file, as PNM (grey files as PGM, colour as PPM). It
// goes through TIFF: the decoder's own PNM of 16-bit grey has a colour header.
TNetpbmImage ReferenceDecode(const Bytes& file) {
  const std::string dir = test_files::MakeTempDir();
  test_files::WriteFileBytes(dir + "/in.wdp", file);
  if (test_files::RunShell("JxrDecApp -i '" + dir + "/in.wdp' -o '" + dir + "/out.tif' >/dev/null 2>&1 && tifftopnm -byrow '" +
                           dir + "/out.tif' > '" + dir + "/out.pnm' 2>/dev/null") != 0)
    return {};
  return ParseNetpbm(test_files::ReadFileBytes(dir + "/out.pnm"));
}

// The samples of a bitmap as the PNM of the same picture holds them: 8 or 16 bits, one (grey)
// or three (red, green, blue) per pixel.
std::vector<uint32_t> SamplesOf(TIEBitmap* bitmap) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap->GetScanline(y));
    const auto* wide = reinterpret_cast<const uint16_t*>(row);
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      switch (bitmap->PixelFormat()) {
        case ie8g: out.push_back(row[x]); break;
        case ie16g: out.push_back(wide[x]); break;
        case ieRGB48:
          for (int c = 0; c < 3; ++c) out.push_back(wide[x * 3 + c]);
          break;
        case ie24RGB:
          for (int c = 2; c >= 0; --c) out.push_back(row[x * 3 + c]);
          break;
        default: break;
      }
    }
  }
  return out;
}

// A PNM of 8 or 16 bits per sample, one or three samples per pixel, with a pattern that
// changes in both directions and between channels.
Bytes PatternPNM(int32_t width, int32_t height, int32_t channels, bool wide) {
  const std::string head = std::string(channels == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                           std::to_string(height) + (wide ? "\n65535\n" : "\n255\n");
  Bytes out(head.begin(), head.end());
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < channels; ++c) {
        const uint32_t v = uint32_t(x * 37 + y * 91 + c * 1000 + (x * y) % 17);
        if (wide) {
          out.push_back(uint8_t((v * 13) >> 8));
          out.push_back(uint8_t(v * 13));
        } else {
          out.push_back(uint8_t(v));
        }
      }
  return out;
}

// A value of linear light (1.0 white) as an 8-bit sRGB sample, as a screen shows it.
uint32_t ShownSRGB(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return uint32_t(std::lround(v * 255));
}

// A half-precision number (exact for the values the tests use: multiples of 1/64 under 4).
uint16_t HalfOf(double v) {
  if (v == 0) return 0;
  const uint16_t sign = v < 0 ? 0x8000 : 0;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(v), &exponent);  // 0.5 .. 1
  return uint16_t(sign | uint16_t(exponent - 1 + 15) << 10 | uint16_t(std::lround((fraction * 2 - 1) * 1024)));
}

// An uncompressed TIFF of floating-point samples (32-bit floats or halves), colour with an
// optional alpha or grey, and the pixels a screen shows of it (0xRRGGBB). Light runs past white
// and below black, so that the clamping shows too.
struct TFloatPicture {
  Bytes tiff;
  std::vector<uint32_t> shown;
};

TFloatPicture FloatPicture(int32_t width, int32_t height, int32_t colours, bool alpha, bool half) {
  TFloatPicture p;
  Bytes samples;
  auto put = [&](double v) {
    if (half) {
      const uint16_t h = HalfOf(v);
      samples.insert(samples.end(), {uint8_t(h), uint8_t(h >> 8)});
    } else {
      const float f = float(v);
      uint8_t bytes[4];
      std::memcpy(bytes, &f, 4);
      samples.insert(samples.end(), bytes, bytes + 4);
    }
  };
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const double red = (x * 5 - 8) / 64.0, green = (y * 9) / 64.0, blue = ((x * y) % 80) / 64.0;
      if (colours == 1) {
        put(red);
        p.shown.push_back(ShownSRGB(red) * 0x010101u);
      } else {
        put(red), put(green), put(blue);
        p.shown.push_back(ShownSRGB(red) << 16 | ShownSRGB(green) << 8 | ShownSRGB(blue));
      }
      if (alpha) put((x + y) % 2 ? 1.0 : 0.5);
    }
  tiff_strips::TImage header;
  header.width = width;
  header.height = height;
  header.samplesPerPixel = colours + (alpha ? 1 : 0);
  header.bitsPerSample = half ? 16 : 32;
  header.photometric = colours == 1 ? 1 : 2;
  header.extraSample = alpha ? 2 : 0;
  header.sampleFormat = 3;
  p.tiff = tiff_strips::MakeTIFF(header, samples);
  return p;
}

// The value of a tag of the first directory of an HD Photo file (0 when it has none).
uint32_t HDPhotoTag(const Bytes& file, uint16_t tag) {
  auto u16 = [&](size_t at) { return uint32_t(file.at(at) | file.at(at + 1) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const size_t directory = u32(4);
  for (uint32_t e = 0; e < u16(directory); ++e) {
    const size_t entry = directory + 2 + e * 12;
    if (u16(entry) == tag) return u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
  }
  return 0;
}

class HDPhotoCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsWICAvailable()) GTEST_SKIP() << "the platform's imaging codecs are needed";
    if (!HaveTools({"JxrEncApp", "JxrDecApp", "tifftopnm"})) GTEST_SKIP() << "JxrEncApp, JxrDecApp and tifftopnm are needed";
  }
};

}  // namespace

TEST_F(HDPhotoCodec, ReferenceFilesReadToTheSamePixels) {
  auto picture = test_pictures::Gradient(48, 32);
  const Bytes colour = Encode(ToPPM(picture.get()), "ppm");
  const Bytes grey = Encode(netpbm_test::GreyPGM(picture.get()), "pgm");
  ASSERT_FALSE(colour.empty());
  ASSERT_FALSE(grey.empty());
  struct Case {
    const char* name;
    const Bytes& file;
    bool native;
    TIEPixelFormat format;
    int32_t samples;
  } cases[] = {
      {"colour", colour, false, ie24RGB, 3},
      {"colour, native", colour, true, ie24RGB, 3},
      {"grey, native", grey, true, ie8g, 1},
      {"grey", grey, false, ie24RGB, 3},
  };
  for (const Case& c : cases) {
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    params.KeepNativePixelFormat = c.native;
    ASSERT_TRUE(ReadHDPhoto(c.file, &bitmap, params)) << c.name;
    EXPECT_EQ(bitmap.PixelFormat(), c.format) << c.name;
    EXPECT_EQ(params.Width, 48) << c.name;
    EXPECT_EQ(params.StoredHeight, 32) << c.name;
    EXPECT_EQ(params.SamplesPerPixel, c.samples) << c.name;
    EXPECT_EQ(params.BitsPerSample, 8) << c.name;
    const Bytes source = &c.file == &colour ? ToPPM(picture.get()) : netpbm_test::GreyPGM(picture.get());
    EXPECT_EQ(PixelsOf(&bitmap), PixelsOf(ParseNetpbm(source))) << c.name;
  }
}

TEST_F(HDPhotoCodec, MissingFramesAndCutFilesFail) {
  auto picture = test_pictures::Gradient(24, 16);
  const Bytes file = Encode(ToPPM(picture.get()), "ppm");
  ASSERT_FALSE(file.empty());
  auto untouched = test_pictures::Gradient(5, 5);
  TIOParamsVals second(nullptr);
  second.ImageIndex = 1;
  EXPECT_FALSE(ReadHDPhoto(file, untouched.get(), second));
  EXPECT_EQ(untouched->Width(), 5);
  for (size_t size : {size_t(0), size_t(8), size_t(40)}) {
    TIOParamsVals params(nullptr);
    EXPECT_FALSE(ReadHDPhoto(Bytes(file.begin(), file.begin() + ptrdiff_t(size)), untouched.get(), params)) << size;
    EXPECT_EQ(untouched->Width(), 5) << size;
  }
}

// A file read as HD Photo (by its extension) costs what its first bytes show it to be: data of
// another kind, or a header whose directory holds no picture, is refused after a few small reads,
// not read whole first.
TEST(HDPhotoReadCost, DataThatIsNoHDPhotoIsRefusedAfterItsFirstBytes) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string start;
  } cases[] = {
      {"zeros", ""},
      {"another kind's signature", "MM\0*\0\0\0\x08"s},
      {"a directory of no entries", "II\xBC\x01\x08\0\0\0"s},
      {"a directory past the end", "II\xBC\x01\xF0\xFF\xFF\x7F"s},
  };
  for (const Case& c : cases) {
    test_files::TCountedFillStream stream(int64_t(64) << 20, 0, c.start);
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    codec_runs::TAbortableProgress progress;
    ReadHDPhotoStream(&stream, &bitmap, params, progress, false);
    EXPECT_TRUE(progress.aborting) << c.name;
    EXPECT_LT(stream.bytesRead, 4096) << c.name;
  }
}

// A good file followed by much more data reads as it is, reading only what its frame takes.
TEST_F(HDPhotoCodec, AFileReadsOnlyTheBytesItsFrameTakes) {
  auto picture = test_pictures::Gradient(24, 16);
  const Bytes file = Encode(ToPPM(picture.get()), "ppm");
  ASSERT_FALSE(file.empty());
  test_files::TCountedFillStream stream(int64_t(64) << 20, 0, std::string(file.begin(), file.end()));
  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  codec_runs::TAbortableProgress progress;
  ReadHDPhotoStream(&stream, &bitmap, params, progress, false);
  ASSERT_FALSE(progress.aborting);
  EXPECT_EQ(PixelsOf(&bitmap), PixelsOf(ParseNetpbm(ToPPM(picture.get()))));
  EXPECT_LT(stream.bytesRead, int64_t(1) << 20);
}

TEST_F(HDPhotoCodec, ASaveRoundTripsOrFailsWithoutWriting) {
  auto picture = test_pictures::Gradient(32, 16);
  TIOParamsVals params(nullptr);
  params.HDPLossless = true;
  vcl::TMemoryStream stream;
  codec_runs::TAbortableProgress progress;
  WriteHDPhotoStream(&stream, picture.get(), params, progress);
  if (!IsHDPhotoEncoderAvailable()) {
    // The platform has no HD Photo encoder (Wine's codec only decodes).
    EXPECT_TRUE(progress.aborting);
    EXPECT_EQ(stream.Size(), 0);
    return;
  }
  ASSERT_FALSE(progress.aborting);
  TIEBitmap bitmap;
  TIOParamsVals readBack(nullptr);
  ASSERT_TRUE(ReadHDPhoto(test_files::StreamBytes(&stream), &bitmap, readBack));
  EXPECT_EQ(PixelsOf(&bitmap), PixelsOf(picture.get()));
}

TEST_F(HDPhotoCodec, FilesReadAsTheReferenceDecoderReadsThem) {
  // Sizes that are no multiple of the codec's 16-row bands, lossless and lossy, every depth
  // the reader keeps natively.
  struct Case {
    const char* name;
    int32_t channels;
    bool wide;
    const char* options;
    TIEPixelFormat format;
  } cases[] = {
      {"colour, lossless", 3, false, "-q 1", ie24RGB},
      {"colour, lossy", 3, false, "-q 0.6", ie24RGB},
      {"colour, lossy 4:2:0", 3, false, "-q 0.3", ie24RGB},
      {"grey, lossless", 1, false, "-q 1", ie8g},
      {"grey, lossy", 1, false, "-q 0.5", ie8g},
      {"16-bit grey", 1, true, "-q 1", ie16g},
      {"48-bit colour", 3, true, "-q 1", ieRGB48},
      {"48-bit colour, lossy", 3, true, "-q 0.7", ieRGB48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes source = PatternPNM(83, 45, c.channels, c.wide);
    const Bytes file = Encode(source, c.channels == 1 ? "pgm" : "ppm", c.options);
    ASSERT_FALSE(file.empty());
    const TNetpbmImage reference = ReferenceDecode(file);
    ASSERT_TRUE(reference.Valid());
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    params.KeepNativePixelFormat = true;
    ASSERT_TRUE(ReadHDPhoto(file, &bitmap, params));
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    EXPECT_EQ(params.Width, 83);
    EXPECT_EQ(params.Height, 45);
    EXPECT_EQ(SamplesOf(&bitmap), reference.samples);
    // The reference encoder takes 16-bit PNM samples in the machine's byte order, not the
    // format's: only 8-bit sources compare with the file's own samples.
    if (std::string(c.options) == "-q 1" && !c.wide) {
      EXPECT_EQ(SamplesOf(&bitmap), ParseNetpbm(source).samples);
    }
    // Read as 24-bit colour, the same picture.
    TIEBitmap colour;
    TIOParamsVals plain(nullptr);
    ASSERT_TRUE(ReadHDPhoto(file, &colour, plain));
    EXPECT_EQ(colour.PixelFormat(), ie24RGB);
    EXPECT_LE(MaxDifference(PixelsOf(&colour), PixelsOf(reference)), 1);
  }
}

TEST_F(HDPhotoCodec, SavedFilesReadBackAndReadInTheReferenceDecoder) {
  auto picture = test_pictures::Gradient(70, 37);
  TIEBitmap grey, grey16, wide, cmyk;
  grey.Assign(picture.get());
  grey.ConvertTo(ie8g);
  grey16.Assign(picture.get());
  grey16.ConvertTo(ie16g);
  wide.Assign(picture.get());
  wide.ConvertTo(ieRGB48);
  cmyk.Assign(picture.get());
  cmyk.ConvertTo(ieCMYK);
  auto bilevel = test_pictures::Checker1Bit(45, 21);
  struct Case {
    const char* name;
    TIEBitmap* bitmap;
    bool lossless;
    bool reference;  // the reference decoder writes this depth as PNM
  } cases[] = {
      {"colour", picture.get(), true, true},  {"colour, lossy", picture.get(), false, true},
      {"grey", &grey, true, true},            {"grey, lossy", &grey, false, true},
      {"16-bit grey", &grey16, true, true},   {"48-bit colour", &wide, true, true},
      {"CMYK", &cmyk, true, false},           {"black and white", bilevel.get(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamsVals params(nullptr);
    params.HDPLossless = c.lossless;
    params.HDPImageQuality = c.lossless ? 1.0 : 0.6;
    const Bytes file = codec_runs::WriteToMemory([&](vcl::TStream* stream, TCodecProgress& progress) {
      WriteHDPhotoStream(stream, c.bitmap, params, progress);
    });
    ASSERT_FALSE(file.empty());
    TIEBitmap read;
    TIOParamsVals readParams(nullptr);
    readParams.KeepNativePixelFormat = true;
    ASSERT_TRUE(ReadHDPhoto(file, &read, readParams));
    EXPECT_EQ(read.PixelFormat(), c.bitmap->PixelFormat());
    ASSERT_EQ(read.Width(), c.bitmap->Width());
    ASSERT_EQ(read.Height(), c.bitmap->Height());
    if (c.lossless) {
      const size_t rowBytes = size_t((int64_t(read.Width()) * read.BitCount() + 7) / 8);
      for (int32_t y = 0; y < read.Height(); ++y)
        ASSERT_EQ(std::memcmp(read.GetScanline(y), c.bitmap->GetScanline(y), rowBytes), 0) << "row " << y;
    }
    if (c.reference) {
      const TNetpbmImage reference = ReferenceDecode(file);
      ASSERT_TRUE(reference.Valid());
      EXPECT_EQ(SamplesOf(&read), reference.samples);
    }
  }
}

TEST_F(HDPhotoCodec, DamagedFilesFailTheRead) {
  const Bytes lossless = Encode(PatternPNM(40, 20, 3, false), "ppm");
  const Bytes lossy = Encode(PatternPNM(40, 20, 1, false), "pgm", "-q 0.5");
  // Floating-point samples and an alpha plane whose byte count runs to the end of the file.
  const Bytes halves = Encode(FloatPicture(24, 18, 3, true, true).tiff, "tif", "-q 1 -a 2");
  ASSERT_FALSE(lossless.empty());
  ASSERT_FALSE(lossy.empty());
  ASSERT_FALSE(halves.empty());
  unsigned seed = 7900;
  for (const Bytes* file : {&lossless, &lossy, &halves})
    fuzz::Fuzz("hd photo", *file, seed++, [](uint8_t* data, int32_t size) {
      fuzz::TGuardedStream stream(data, size);
      TIEBitmap bitmap;
      TIOParamsVals params(nullptr);
      codec_runs::TAbortableProgress progress;
      ReadHDPhotoStream(&stream, &bitmap, params, progress, false);
      if (!progress.aborting) fuzz::NoteAndDraw(bitmap);
    });
}

// Floating-point files (32-bit floats and halves, grey and colour) hold light, 1.0 white: they
// read as the screen shows them, the light encoded as sRGB and held to black and white. Files
// with an alpha plane read as the reference encoder writes them by default, with the size of
// the whole file as the plane's byte count.
TEST_F(HDPhotoCodec, FloatHalfAndAlphaPlaneFilesOfTheReferenceEncoderRead) {
  struct Case {
    const char* name;
    int32_t colours;
    bool alpha, half;
  } cases[] = {
      {"colour floats", 3, false, false}, {"colour halves", 3, false, true},       {"grey floats", 1, false, false},
      {"grey halves", 1, false, true},    {"colour floats, alpha", 3, true, false}, {"colour halves, alpha", 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TFloatPicture picture = FloatPicture(37, 21, c.colours, c.alpha, c.half);
    const Bytes file = Encode(picture.tiff, "tif", c.alpha ? "-q 1 -a 2" : "-q 1");
    ASSERT_FALSE(file.empty());
    if (c.alpha) {
      EXPECT_EQ(HDPhotoTag(file, 0xBCC3), file.size()) << "the alpha byte count the encoder writes";
    }
    // Natively too: the program keeps no floating-point colour format.
    for (bool native : {false, true}) {
      TIEBitmap bitmap;
      TIOParamsVals params(nullptr);
      params.KeepNativePixelFormat = native;
      ASSERT_TRUE(ReadHDPhoto(file, &bitmap, params)) << native;
      EXPECT_EQ(bitmap.PixelFormat(), ie24RGB) << native;
      EXPECT_EQ(params.Width, 37);
      EXPECT_LE(MaxDifference(PixelsOf(&bitmap), picture.shown), 1) << native;
    }
  }
  // Eight-bit colour with an alpha plane: the colour as it was stored.
  const Bytes ppm = PatternPNM(29, 17, 3, false);
  const TNetpbmImage colour = ParseNetpbm(ppm);
  Bytes rgba;
  for (size_t i = 0; i < colour.samples.size(); i += 3)
    rgba.insert(rgba.end(), {uint8_t(colour.samples[i]), uint8_t(colour.samples[i + 1]), uint8_t(colour.samples[i + 2]),
                             uint8_t(i * 7)});
  tiff_strips::TImage header;
  header.width = 29;
  header.height = 17;
  header.samplesPerPixel = 4;
  header.photometric = 2;
  header.extraSample = 2;
  const Bytes file = Encode(tiff_strips::MakeTIFF(header, rgba), "tif", "-q 1 -a 2");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(HDPhotoTag(file, 0xBCC3), file.size());
  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  ASSERT_TRUE(ReadHDPhoto(file, &bitmap, params));
  EXPECT_EQ(PixelsOf(&bitmap), PixelsOf(colour));
}

// A black and white save keeps the picture at any quality (the codec's quantiser would flatten
// values of 0 and 1 to a blank page): it reads back here and in the reference decoder as it was.
TEST_F(HDPhotoCodec, BlackAndWhiteSavesKeepThePictureAtAnyQuality) {
  auto bilevel = test_pictures::Checker1Bit(61, 29);
  struct Case {
    const char* name;
    bool lossless;
    double quality;
  } cases[] = {{"the default settings", false, TIOParamsVals(nullptr).HDPImageQuality},
               {"quality 0.5", false, 0.5},
               {"quality 0", false, 0.0},
               {"lossless", true, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamsVals params(nullptr);
    params.HDPLossless = c.lossless;
    params.HDPImageQuality = c.quality;
    const Bytes file = codec_runs::WriteToMemory([&](vcl::TStream* stream, TCodecProgress& progress) {
      WriteHDPhotoStream(stream, bilevel.get(), params, progress);
    });
    ASSERT_FALSE(file.empty());
    TIEBitmap read;
    TIOParamsVals readParams(nullptr);
    readParams.KeepNativePixelFormat = true;
    ASSERT_TRUE(ReadHDPhoto(file, &read, readParams));
    EXPECT_EQ(read.PixelFormat(), ie1g);
    EXPECT_EQ(PixelsOf(&read), PixelsOf(bilevel.get()));
    const TNetpbmImage reference = ReferenceDecode(file);
    ASSERT_TRUE(reference.Valid());
    EXPECT_EQ(PixelsOf(reference), PixelsOf(bilevel.get()));
  }
}

// Pictures in formats the encoder does not take (palette, float grey, CIELab, 32-bit colour:
// what GIF, PNG and BMP files load as) are saved as the nearest format it takes, showing the same
// picture; the picture itself stays as it was.
TEST_F(HDPhotoCodec, PicturesOfEveryFormatSave) {
  auto picture = test_pictures::Gradient(41, 23);
  struct Case {
    const char* name;
    TIEPixelFormat format, saved;
  } cases[] = {{"palette", ie8p, ie24RGB},
               {"float grey", ie32f, ie16g},
               {"CIELab", ieCIELab, ie24RGB},
               {"32-bit colour", ie32RGB, ie24RGB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap source;
    source.Assign(picture.get());
    source.ConvertTo(c.format);
    ASSERT_EQ(source.PixelFormat(), c.format);
    TIEBitmap expected;
    expected.Assign(&source);
    expected.ConvertTo(c.saved);
    TIOParamsVals params(nullptr);
    params.HDPLossless = true;
    const Bytes file = codec_runs::WriteToMemory([&](vcl::TStream* stream, TCodecProgress& progress) {
      WriteHDPhotoStream(stream, &source, params, progress);
    });
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(source.PixelFormat(), c.format);
    TIEBitmap read;
    TIOParamsVals readParams(nullptr);
    readParams.KeepNativePixelFormat = true;
    ASSERT_TRUE(ReadHDPhoto(file, &read, readParams));
    EXPECT_EQ(read.PixelFormat(), c.saved);
    const size_t rowBytes = size_t((int64_t(read.Width()) * read.BitCount() + 7) / 8);
    for (int32_t y = 0; y < read.Height(); ++y)
      ASSERT_EQ(std::memcmp(read.GetScanline(y), expected.GetScanline(y), rowBytes), 0) << "row " << y;
  }
}

// An HD Photo saved into a stream that already holds a picture starts where the stream stood:
// its metadata are written into it there, with offsets counted from its own start, and what
// came before stays byte for byte.
TEST_F(HDPhotoCodec, ASaveAfterAnotherPictureInTheStreamKeepsBoth) {
  if (!IsHDPhotoEncoderAvailable()) GTEST_SKIP() << "no HD Photo encoder";
  auto picture = test_pictures::Gradient(24, 12);
  auto hdPhoto = [&] {
    TIOParamsVals params(nullptr);
    params.HDPLossless = true;
    vcl::TMemoryStream stream;
    codec_runs::TAbortableProgress progress;
    WriteHDPhotoStream(&stream, picture.get(), params, progress);
    return test_files::StreamBytes(&stream);
  };
  const std::string dir = test_files::MakeTempDir();
  struct Case {
    const char* what;
    Bytes before;
  };
  tiff_strips::TImage grey;
  grey.width = grey.height = 8;
  const Case cases[] = {
      {"a TIFF", tiff_strips::MakeTIFF(grey, Bytes(64, 0x40))},
      {"a JPEG", test_files::SmallJPEG(dir)},
      {"another HD Photo", hdPhoto()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.before.empty());
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.before.data(), int32_t(c.before.size()));
    TIOParamsVals params(nullptr);
    params.HDPLossless = true;
    params.EXIFMake = "Mergeon";
    codec_runs::TAbortableProgress progress;
    WriteHDPhotoStream(&stream, picture.get(), params, progress);
    ASSERT_FALSE(progress.aborting);
    const Bytes all = test_files::StreamBytes(&stream);
    ASSERT_GT(all.size(), c.before.size());
    EXPECT_EQ(Bytes(all.begin(), all.begin() + c.before.size()), c.before);
    const Bytes saved(all.begin() + c.before.size(), all.end());
    // The saved picture alone: its pixels, and the block's maker in its first directory.
    TIEBitmap bitmap;
    TIOParamsVals readBack(nullptr);
    ASSERT_TRUE(ReadHDPhoto(saved, &bitmap, readBack));
    EXPECT_EQ(PixelsOf(&bitmap), PixelsOf(picture.get()));
    EXPECT_NE(HDPhotoTag(saved, 271), 0u);
    EXPECT_EQ(HDPhotoTag(saved, 48256), HDPhotoTag(hdPhoto(), 48256)) << "the picture's own tags moved";
  }
}

namespace {

// The file our own writer makes of `picture` at the lowest quality; empty without an encoder.
Bytes SaveLowestQuality(TIEBitmap* picture) {
  TIOParamsVals params(nullptr);
  params.HDPImageQuality = 0;
  vcl::TMemoryStream stream;
  codec_runs::TAbortableProgress progress;
  WriteHDPhotoStream(&stream, picture, params, progress);
  return progress.aborting ? Bytes{} : test_files::StreamBytes(&stream);
}

// The file with the sides its coded image plane declares set to `side` x `side` (the plane is
// named by the first directory's entry 0xBCC0).
Bytes WithDeclaredSides(Bytes file, uint32_t side) {
  const uint32_t directory = uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 | uint32_t(file[7]) << 24;
  const uint32_t count = uint32_t(file[directory]) | uint32_t(file[directory + 1]) << 8;
  size_t plane = 0;
  for (uint32_t e = 0; e < count; ++e) {
    const uint8_t* entry = file.data() + directory + 2 + e * 12;
    if ((entry[0] | entry[1] << 8) == 0xBCC0)
      plane = entry[8] | entry[9] << 8 | (entry[2] == 4 ? (entry[10] << 16 | size_t(entry[11]) << 24) : 0);
  }
  EXPECT_EQ(std::string(file.begin() + ptrdiff_t(plane), file.begin() + ptrdiff_t(plane) + 7), "WMPHOTO");
  const bool shortHeader = (file[plane + 10] & 0x80) != 0;
  const uint32_t less = side - 1;
  uint8_t* sides = file.data() + plane + 12;
  if (shortHeader) {
    EXPECT_LE(less, 0xFFFFu);
    for (int i = 0; i < 2; ++i) sides[i * 2] = uint8_t(less >> 8), sides[i * 2 + 1] = uint8_t(less);
  } else {
    for (int i = 0; i < 2; ++i)
      for (int b = 0; b < 4; ++b) sides[i * 4 + b] = uint8_t(less >> (24 - 8 * b));
  }
  return file;
}

}  // namespace

// The decoder fills what its data lacks: a small file whose coded image declares large sides is
// refused before the helper decodes it, as the budget counts it, while a file read at the sides
// its data codes, and a flat picture packed as tightly as the writer packs, still load.
TEST_F(HDPhotoCodec, DeclaredSidesAreHeldToWhatTheImagePlaneCodes) {
  auto small = test_pictures::Gradient(64, 64);
  const Bytes file = SaveLowestQuality(small.get());
  if (file.empty()) GTEST_SKIP() << "the platform has no HD Photo encoder";
  TIEBitmap flat;
  flat.Allocate(2048, 1024, ie24RGB);
  for (int32_t y = 0; y < flat.Height(); ++y) std::memset(flat.GetScanline(y), 0x60, size_t(flat.RowLen()));
  const Bytes flatFile = SaveLowestQuality(&flat);
  ASSERT_FALSE(flatFile.empty());
  struct Case {
    const char* name;
    Bytes file;
    int32_t width, height;  // 0: refused
  } cases[] = {
      {"64 x 64 as written", file, 64, 64},
      {"a flat 2048 x 1024 picture", flatFile, 2048, 1024},
      {"64 x 64 declaring 2048 x 2048", WithDeclaredSides(file, 2048), 0, 0},
      {"64 x 64 declaring 4096 x 4096", WithDeclaredSides(file, 4096), 0, 0},
      {"64 x 64 declaring 8192 x 8192", WithDeclaredSides(file, 8192), 0, 0},
      {"64 x 64 declaring 16384 x 16384", WithDeclaredSides(file, 16384), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    const bool read = ReadHDPhoto(c.file, &bitmap, params);
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    if (c.width == 0) {
      EXPECT_FALSE(read);
      EXPECT_EQ(counters.Refusal.rfind("The HD Photo picture needs", 0), 0u) << counters.Refusal;
      EXPECT_EQ(counters.PeakBytes, 0u) << "nothing was decoded";
      continue;
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_TRUE(counters.Refusal.empty()) << counters.Refusal;
    EXPECT_GE(counters.PeakBytes, uint64_t(c.width) * uint64_t(c.height) * 3);
  }
}
