// Photoshop files made by ImageMagick and by hand load with the pixels ImageMagick decodes from
// them; damaged files end in EInvalidGraphic.
#include "formats/psd/psd_graphic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/formats/reader_checks.h"
#include "tests/formats/reader_samples.h"
#include "tests/support/file_helpers.h"
#include "tests/support/magick_files.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

using namespace formats;
using reader_checks::Bytes;

namespace {

bool HaveImageMagick() {
  std::string version;
  return test_files::RunShell("convert -version", &version) == 0 && version.find("ImageMagick") != std::string::npos;
}

uint32_t PsdGradient(int x, int y) {
  return static_cast<uint32_t>(x * 19 & 0xFF) << 16 | static_cast<uint32_t>(y * 50 & 0xFF) << 8 |
         static_cast<uint32_t>(x * y & 0xFF);
}

// A file with no resources and no layers whose merged image is `planes` (channel after channel),
// raw, or PackBits coded row by row (rows of up to 128 bytes): a run where a row starts with
// two equal bytes, literals for the rest.
Bytes MakePsd(uint16_t mode, uint16_t bits, uint16_t channels, uint32_t width, uint32_t height, const Bytes& planes,
              bool packBits, const Bytes& modeData = {}) {
  Bytes f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  test_files::PutBE16(f, channels);
  test_files::PutBE32(f, height);
  test_files::PutBE32(f, width);
  test_files::PutBE16(f, bits);
  test_files::PutBE16(f, mode);
  test_files::PutBE32(f, static_cast<uint32_t>(modeData.size()));
  f.insert(f.end(), modeData.begin(), modeData.end());
  test_files::PutBE32(f, 4);  // resources the reader skips
  f.insert(f.end(), {1, 2, 3, 4});
  test_files::PutBE32(f, 0);
  test_files::PutBE16(f, packBits ? 1 : 0);
  if (!packBits) {
    f.insert(f.end(), planes.begin(), planes.end());
    return f;
  }
  const size_t rowBytes = planes.size() / (size_t{height} * channels);
  Bytes data;
  for (size_t row = 0; row < size_t{height} * channels; ++row) {
    // Each row: a run of its first byte twice, then the rest as literals.
    const uint8_t* r = planes.data() + row * rowBytes;
    const bool run = rowBytes >= 2 && r[0] == r[1];
    Bytes packed = run ? Bytes{0xFF, r[0]} : Bytes{static_cast<uint8_t>(rowBytes - 1)};
    if (!run) {
      packed.insert(packed.end(), r, r + rowBytes);
    } else if (rowBytes > 2) {
      packed.push_back(static_cast<uint8_t>(rowBytes - 3));
      packed.insert(packed.end(), r + 2, r + rowBytes);
    }
    test_files::PutBE16(f, static_cast<uint32_t>(packed.size()));
    data.insert(data.end(), packed.begin(), packed.end());
  }
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

using reader_checks::ErrorLoading;
using reader_checks::ErrorOf;

// The size-like fields of a file made by MakePsd, for fuzzing with header lies: the header's
// counts and sizes, the three section lengths, the compression word and the row lengths.
std::vector<fuzz::TSizeField> PsdSizeFields(const Bytes& f) {
  std::vector<fuzz::TSizeField> fields = {{12, 2, true}, {14, 4, true}, {18, 4, true}, {22, 2, true}};
  size_t at = 26;
  for (int section = 0; section < 3 && at + 4 <= f.size(); ++section) {
    fields.push_back({at, 4, true});
    at += 4 + (uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3]);
  }
  fields.push_back({at, 2, true});
  for (size_t row = at + 2; row + 2 <= f.size() && row < at + 2 + 64; row += 2) fields.push_back({row, 2, true});
  return fields;
}

}  // namespace

reader_checks::Bytes reader_samples::Psd() { return MakePsd(3, 8, 3, 3, 2, Bytes(18, 90), false); }

TEST(PSDGraphic, FilesOfImageMagickLoadAsItDecodesThem) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick missing";
  struct Case {
    const char* options;
    vcl::TPixelFormat format;
    int tolerance;
    // Against the picture ImageMagick was given: it cannot read its own indexed files back, and it
    // takes the colours of a merged image with alpha as matted against white, which they are not.
    bool againstSource = false;
  } cases[] = {
      {"", vcl::pf24bit, 0},
      {"-depth 16", vcl::pf24bit, 0},
      {"-colorspace gray", vcl::pf8bit, 0},
      {"-colorspace gray -depth 16", vcl::pf8bit, 1},  // rounded to 8 bits a little differently
      {"-type palette", vcl::pf8bit, 0, true},
      {"-colorspace cmyk", vcl::pf24bit, 1},
      {"-alpha set -channel A -fx 'i/w' +channel", vcl::pf32bit, 0, true},
  };
  // ImageMagick writes every file in one start and decodes them (and their alpha) in another.
  const Bytes ppm = reader_checks::MakePnm(false, 13, 5, PsdGradient);
  std::vector<magick_files::TMagickSource> writes, decodes;
  for (const Case& c : cases) writes.push_back({ppm, "ppm", "", {{c.options, "psd"}}});
  const std::vector<std::vector<Bytes>> files = magick_files::MagickWriteEach(writes);
  std::vector<size_t> decodedAt(std::size(cases)), alphaAt(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (!cases[i].againstSource) {
      decodedAt[i] = decodes.size();
      decodes.push_back({files[i][0], "psd", "[0]", {{"-depth 8", "ppm"}}});
    }
    if (cases[i].format == vcl::pf32bit) {
      alphaAt[i] = decodes.size();
      decodes.push_back({files[i][0], "psd", "[0]", {{"-alpha extract -depth 8", "pgm"}}});
    }
  }
  const std::vector<std::vector<Bytes>> decodings = magick_files::MagickWriteEach(decodes);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.options);
    const Bytes& psd = files[i][0];
    ASSERT_FALSE(psd.empty());
    const Bytes& decoded = c.againstSource ? ppm : decodings[decodedAt[i]][0];
    ASSERT_FALSE(decoded.empty());
    const reader_checks::TLoaded l = reader_checks::LoadAs("psd", psd);
    EXPECT_EQ("TPSDGraphic", l.className);
    EXPECT_EQ(c.format, l.format);
    const std::vector<uint32_t> expected = reader_checks::PnmPixels(decoded);
    ASSERT_TRUE(reader_checks::ChannelsWithin(expected, l.rgb, c.tolerance));
    if (c.format == vcl::pf32bit) {
      const Bytes& alpha = decodings[alphaAt[i]][0];
      ASSERT_FALSE(alpha.empty());
      std::vector<uint8_t> expectedAlpha;
      for (uint32_t v : reader_checks::PnmPixels(alpha)) expectedAlpha.push_back(static_cast<uint8_t>(v));
      EXPECT_EQ(expectedAlpha, l.alpha);
    }
  }
}

TEST(PSDGraphic, HandMadeVariants) {
  struct Case {
    const char* what;
    Bytes file;
    vcl::TPixelFormat format;
    std::vector<uint32_t> rgb;  // 3 x 2 pixels
  };
  std::vector<Case> cases;
  const Bytes grey = {0, 60, 120, 180, 240, 255};
  for (bool packed : {false, true}) {
    // Bitmap mode: one bit a pixel, 1 is black; rows of (width + 7) / 8 bytes.
    cases.push_back({"bitmap", MakePsd(0, 1, 1, 3, 2, {0xA0, 0x40}, packed), vcl::pf1bit,
                     {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}});
    Bytes wide;
    for (uint8_t v : grey) wide.insert(wide.end(), {v, 0xFF});
    std::vector<uint32_t> greyRgb;
    for (uint8_t v : grey) {
      const uint32_t g = (uint32_t(v << 8 | 0xFF) * 255 + 32767) / 65535;
      greyRgb.push_back(g << 16 | g << 8 | g);
    }
    cases.push_back({"16-bit grey", MakePsd(1, 16, 1, 3, 2, wide, packed), vcl::pf8bit, greyRgb});
    // 16-bit RGB: coded lengths are bytes, not samples.
    Bytes rgb16;
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 6; ++i) rgb16.insert(rgb16.end(), {uint8_t(i * 40 + c), uint8_t(i * 40 + c)});
    cases.push_back({"16-bit RGB", MakePsd(3, 16, 3, 3, 2, rgb16, packed), vcl::pf24bit,
                     {0x000102, 0x28292A, 0x505152, 0x78797A, 0xA0A1A2, 0xC8C9CA}});
  }
  {  // A palette block of 4 entries (not 768 bytes): red, green and blue planes of 4.
    const Bytes palette = {255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9};
    cases.push_back({"short palette", MakePsd(2, 8, 1, 3, 2, {0, 1, 2, 3, 2, 1}, false, palette), vcl::pf8bit,
                     {0xFF0000, 0x00FF00, 0x0000FF, 0x090909, 0x0000FF, 0x00FF00}});
  }
  {  // Lab: L in 0..255, a and b offset by 128; mid grey and white.
    const Bytes lab = {0, 255, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    const reader_checks::TLoaded l = reader_checks::LoadAs("psd", MakePsd(9, 8, 3, 3, 2, lab, false));
    EXPECT_EQ(vcl::pf24bit, l.format);
    ASSERT_EQ(6u, l.rgb.size());
    EXPECT_EQ(0x000000u, l.rgb[0]);
    EXPECT_EQ(0xFFu, l.rgb[1] & 0xFF);
  }
  {  // Multichannel with 5 channels: the first four as RGBA.
    Bytes planes;
    for (int c = 0; c < 5; ++c) planes.insert(planes.end(), 6, uint8_t(c * 50 + 10));
    const reader_checks::TLoaded l = reader_checks::LoadAs("psd", MakePsd(7, 8, 5, 3, 2, planes, true));
    EXPECT_EQ(vcl::pf32bit, l.format);
    EXPECT_EQ(std::vector<uint32_t>(6, 0x0A3C6E), l.rgb);
    EXPECT_EQ(std::vector<uint8_t>(6, 160), l.alpha);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const reader_checks::TLoaded l = reader_checks::LoadAs("psd", c.file);
    EXPECT_EQ(c.format, l.format);
    EXPECT_EQ(c.rgb, l.rgb);
  }
}

TEST(PSDGraphic, DamagedFilesRaiseAndLeaveTheBitmapEmpty) {
  const std::string invalid = "EInvalidGraphic: Cannot load image. Invalid or unexpected PSD or PDD image format.";
  const std::string cut = "EInvalidGraphic: Stream read error in PSD file.";
  Bytes lowerCase = MakePsd(1, 8, 1, 2, 2, {1, 2, 3, 4}, false);
  lowerCase[1] = 'b';
  Bytes cutRaw = MakePsd(3, 8, 3, 2, 2, Bytes(12, 7), false);
  cutRaw.pop_back();
  Bytes cutCoded = MakePsd(3, 8, 3, 4, 2, Bytes(24, 7), true);
  cutCoded.resize(cutCoded.size() - 3);
  Bytes hugeResources = MakePsd(1, 8, 1, 2, 2, {1, 2, 3, 4}, false);
  hugeResources[30] = 0x7F;  // the resources' length
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"signature in lower case", lowerCase, invalid},
      {"duotone at 1 bit", MakePsd(8, 1, 1, 2, 2, {0, 0}, false), invalid},
      {"mode 5", MakePsd(5, 8, 3, 2, 2, Bytes(12, 7), false), invalid},
      {"RGB with 2 channels", MakePsd(3, 8, 2, 2, 2, Bytes(8, 7), false), invalid},
      {"resources beyond the end", hugeResources, invalid},
      {"raw planes cut", cutRaw, cut},
      {"coded rows cut", cutCoded, cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPSDGraphic graphic;
    EXPECT_EQ(c.error, ErrorLoading(graphic, c.file));
    EXPECT_TRUE(graphic.Empty());
  }
  vcl::TMemoryStream stream;
  stream.WriteBuffer(lowerCase.data(), static_cast<int32_t>(lowerCase.size()));
  stream.SetPosition(0);
  EXPECT_TRUE(TPSDGraphic().CanLoadStream(&stream));  // the content test ignores case
}

// Size-like fields and compression words that lie: each file loads what its data holds or is
// refused, as the decode budget counted it. ZIP-coded pixels are refused as unsupported, not
// shown as the coded bytes they are.
TEST(PSDGraphic, HeaderLiesLoadWhatTheDataHoldsOrAreRefused) {
  const Bytes grey = {1, 2, 3, 4};
  auto compressed = [&](uint16_t word) {
    Bytes f = MakePsd(1, 8, 1, 2, 2, grey, false);
    f[f.size() - grey.size() - 2] = static_cast<uint8_t>(word >> 8);
    f[f.size() - grey.size() - 1] = static_cast<uint8_t>(word);
    return f;
  };
  // PackBits rows whose lengths claim more than the file holds, and a picture far larger than
  // its packed rows can give (each pair 128 bytes at most).
  Bytes rowsBeyond = MakePsd(1, 8, 1, 4, 2, Bytes(8, 7), true);
  rowsBeyond[rowsBeyond.size() - 14] = 0xFF;  // the first row's length, before two rows of 5 bytes
  Bytes tooWide = MakePsd(1, 8, 1, 4, 100, Bytes(400, 7), true);
  tooWide[18] = 0x00, tooWide[19] = 0x04, tooWide[20] = 0x93, tooWide[21] = 0xE0;  // 300000 wide
  const std::string invalid = "EInvalidGraphic: Cannot load image. Invalid or unexpected PSD or PDD image format.";
  const std::string unsupported = "EInvalidGraphic: Cannot load image. The compression scheme is not supported for PSD files.";
  const std::string budget = "EInvalidGraphic: Cannot load image. The PSD file cannot be decoded within its bounds: ";
  struct Case {
    const char* what;
    Bytes file;
    int width;          // as loaded; 0: refused
    std::string error;  // the start of the refusal
  } cases[] = {
      {"compression 0", compressed(0), 2, ""},
      {"ZIP", compressed(2), 0, unsupported},
      {"ZIP with prediction", compressed(3), 0, unsupported},
      {"compression 4", compressed(4), 0, invalid},
      {"compression of the most", compressed(0xFFFF), 0, invalid},
      {"width 0", MakePsd(1, 8, 1, 0, 2, grey, false), 0, invalid},
      {"width 1", MakePsd(1, 8, 1, 1, 2, {1, 2}, false), 1, ""},
      {"width of the most", MakePsd(1, 8, 1, 0xFFFFFFFF, 2, grey, false), 0, invalid},
      {"raw pixels beyond the file", MakePsd(1, 8, 1, 300000, 300000, grey, false), 0,
       "EInvalidGraphic: Stream read error in PSD file."},
      {"row lengths beyond the file", rowsBeyond, 0, "EInvalidGraphic: Stream read error in PSD file."},
      {"packed rows far short of the picture", tooWide, 0, budget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPSDGraphic graphic;
    const std::string error = ErrorLoading(graphic, c.file);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(graphic.Width(), c.width);
    if (c.width == 0) {
      EXPECT_FALSE(error.empty());
    }
    const vcl::TDecodeCounters& spent = vcl::LastDecodeCounters();
    EXPECT_LE(spent.Work, spent.WorkLimit);
    EXPECT_LT(spent.PeakBytes, uint64_t{1024});
  }
}

TEST(PSDGraphic, SurvivesDamage) {
  Bytes rgb;
  for (int i = 0; i < 3 * 5 * 4; ++i) rgb.push_back(uint8_t(i * 13));
  Bytes wide;
  for (int i = 0; i < 4 * 6 * 3; ++i) wide.push_back(uint8_t(i * 7));
  const Bytes samples[] = {
      MakePsd(3, 8, 3, 5, 4, rgb, true),
      MakePsd(4, 16, 4, 3, 3, wide, true),
      MakePsd(2, 8, 1, 6, 2, Bytes(12, 3), false, Bytes(768, 0x55)),
      MakePsd(0, 1, 1, 9, 3, Bytes(6, 0xAA), true),
  };
  unsigned seed = 111;
  for (const Bytes& s : samples)
    reader_checks::FuzzReader("psd", s, seed++, [] { return new TPSDGraphic; }, PsdSizeFields(s));
}
