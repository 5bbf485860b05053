// The skin PNG reader against netpbm: files that pnmtopng makes over every colour type, depth,
// interlacing and transparency decode to the pixels pngtopam gives; damaged, truncated and
// hand-built files end in the reader's errors.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <string>

#include "skin/engine/png/png_graphic.h"
#include "tests/skin/engine/png/png_samples.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "vcl/runtime/exceptions.h"

using namespace png_samples;
using skin::png::TPNGGraphic;

namespace {

// How the alpha of a case is judged. kAlpha compares the decoded alpha with pngtopam's alpha
// plane. Every other kind expects alpha 255: kDropped for grey-with-alpha files, kColorKey for
// grey or RGB files whose key Transparent() must report, and kPaletteKey for palette files where
// Transparent() stays false.
enum AlphaKind { kOpaque, kAlpha, kDropped, kColorKey, kPaletteKey };

struct Case {
  const char* name;
  std::string pipeline;
  int width, height;
  // colourType, depth and interlace are the IHDR bytes the generated file must carry. The test
  // checks them at offsets 25, 24 and 28 before decoding, so a pipeline that writes some other
  // layout fails early.
  int colours;  // 0: the gradient, else a picture of that many colours
  uint8_t colourType, depth, interlace;
  AlphaKind alpha;
};

// Quoted in single quotes for the shell, the -alpha masks point into the fixture's temporary
// directory. SetUp writes alpha.pgm, alpha2.pgm and alpha3.pgm at 23 x 17, 13 x 9 and 3 x 2,
// matching the sizes of the cases that use them.
std::vector<Case> Cases(const std::string& dir) {
  const std::string a = " -alpha='" + dir + "/alpha.pgm'";
  const std::string a2 = " -alpha='" + dir + "/alpha2.pgm'";
  const std::string a3 = " -alpha='" + dir + "/alpha3.pgm'";
  return {
      {"grey 1", "ppmtopgm | pgmtopbm -threshold | pnmtopng", 23, 17, 0, 0, 1, 0, kOpaque},
      {"grey 2", "ppmtopgm | pnmdepth 3 | pnmtopng -force", 23, 17, 0, 0, 2, 0, kOpaque},
      {"grey 4", "ppmtopgm | pnmdepth 15 | pnmtopng -force", 23, 17, 0, 0, 4, 0, kOpaque},
      {"grey 8", "ppmtopgm | pnmtopng -force", 23, 17, 0, 0, 8, 0, kOpaque},
      {"grey 16", "ppmtopgm | pnmdepth 65535 | pnmtopng -force", 23, 17, 0, 0, 16, 0, kOpaque},
      {"rgb 8", "pnmtopng -force", 23, 17, 0, 2, 8, 0, kOpaque},
      {"rgb 16", "pnmdepth 65535 | pnmtopng -force", 23, 17, 0, 2, 16, 0, kOpaque},
      {"palette 1", "pnmtopng", 23, 17, 2, 3, 1, 0, kOpaque},
      {"palette 2", "pnmtopng", 23, 17, 4, 3, 2, 0, kOpaque},
      {"palette 4", "pnmtopng", 23, 17, 12, 3, 4, 0, kOpaque},
      {"palette 8", "pnmtopng", 23, 17, 50, 3, 8, 0, kOpaque},
      {"grey alpha 8", "ppmtopgm | pnmtopng -force" + a, 23, 17, 0, 4, 8, 0, kDropped},
      {"grey alpha 16", "ppmtopgm | pnmdepth 65535 | pnmtopng -force" + a, 23, 17, 0, 4, 16, 0, kDropped},
      {"rgba 8", "pnmtopng -force" + a, 23, 17, 0, 6, 8, 0, kAlpha},
      {"rgba 16", "pnmdepth 65535 | pnmtopng -force" + a, 23, 17, 0, 6, 16, 0, kAlpha},
      {"grey 1 interlaced", "ppmtopgm | pgmtopbm -threshold | pnmtopng -interlace", 13, 9, 0, 0, 1, 1, kOpaque},
      {"grey 2 interlaced", "ppmtopgm | pnmdepth 3 | pnmtopng -force -interlace", 13, 9, 0, 0, 2, 1, kOpaque},
      {"grey 16 interlaced", "ppmtopgm | pnmdepth 65535 | pnmtopng -force -interlace", 13, 9, 0, 0, 16, 1, kOpaque},
      {"rgb 8 interlaced", "pnmtopng -force -interlace", 13, 9, 0, 2, 8, 1, kOpaque},
      {"rgba 16 interlaced", "pnmdepth 65535 | pnmtopng -force -interlace" + a2, 13, 9, 0, 6, 16, 1, kAlpha},
      {"palette 2 interlaced", "pnmtopng -interlace", 13, 9, 4, 3, 2, 1, kOpaque},
      {"grey alpha interlaced", "ppmtopgm | pnmtopng -force -interlace" + a2, 13, 9, 0, 4, 8, 1, kDropped},
      {"rgba 3 x 2 interlaced", "pnmtopng -force -interlace" + a3, 3, 2, 0, 6, 8, 1, kAlpha},
      {"grey 8 transparent", "ppmtopgm | pnmtopng -force -transparent=rgb:00/00/00", 23, 17, 0, 0, 8, 0, kColorKey},
      {"grey 2 transparent", "ppmtopgm | pnmdepth 3 | pnmtopng -force -transparent=rgb:55/55/55", 23, 17, 0, 0, 2, 0,
       kColorKey},
      {"rgb transparent", "pnmtopng -force -transparent=rgb:00/00/00", 23, 17, 0, 2, 8, 0, kColorKey},
      {"rgb 16 transparent", "pnmdepth 65535 | pnmtopng -force -transparent=rgb:00/00/00", 23, 17, 0, 2, 16, 0, kColorKey},
      {"palette transparent", "pnmtopng -transparent=rgb:0a/ff/00", 23, 17, 50, 3, 8, 0, kPaletteKey},
  };
}

class SkinPngReader : public ::testing::Test {
 protected:
  // The masks must exist before Cases() is run, since every alpha pipeline reads them by path.
  void SetUp() override {
    if (!HaveNetpbm()) GTEST_SKIP() << "netpbm's pnmtopng and pngtopam are needed";
    dir_ = test_files::MakeTempDir();
    test_files::WriteFileBytes(dir_ + "/alpha.pgm", AlphaPGM(23, 17));
    test_files::WriteFileBytes(dir_ + "/alpha2.pgm", AlphaPGM(13, 9));
    test_files::WriteFileBytes(dir_ + "/alpha3.pgm", AlphaPGM(3, 2));
  }
  Bytes Make(const Case& c) {
    // A nonzero colours value gives a picture with that few colours, so pnmtopng writes a palette.
    // The header check then requires 2 colours to give depth 1, 4 to give 2, 12 to give 4 and 50
    // to give 8.
    const Bytes source = c.colours ? FewColoursPPM(c.width, c.height, c.colours) : GradientPPM(c.width, c.height);
    return RunTool(c.pipeline, source);
  }
  std::string dir_;
};

// Maps a sample in 0..maxval onto 0..255, truncating. For example, maxval 3 and sample 2 give 510
// / 3 = 170, and maxval 65535 and sample 32768 give 127.
uint8_t Scaled(uint32_t sample, uint32_t maxval) { return uint8_t(uint64_t(sample) * 255 / maxval); }

}  // namespace

TEST_F(SkinPngReader, PnmtopngFilesDecodeToThePixelsOfPngtopam) {
  for (const Case& c : Cases(dir_)) {
    SCOPED_TRACE(c.name);
    const Bytes file = Make(c);
    // 33 bytes is the signature (8) plus the whole IHDR chunk (4 length, 4 type, 13 data, 4 CRC).
    // Bit depth, colour type and interlace sit at offsets 24, 25 and 28.
    ASSERT_GT(file.size(), 33u);
    ASSERT_EQ(file[24], c.depth);
    ASSERT_EQ(file[25], c.colourType);
    ASSERT_EQ(file[28], c.interlace);
    const Netpbm ref = ParseNetpbm(RunTool("pngtopam -alphapam", file));
    ASSERT_TRUE(ref.Valid());
    TPNGGraphic png;
    Load(png, file);
    ASSERT_EQ(png.Width(), c.width);
    ASSERT_EQ(png.Height(), c.height);
    // Expected formats by case: RGBA gives 32 bits and RGB 24 bits, even at 16-bit depth. Depth 1
    // gives 1 bit. Grey 2 and 4 and palette 2 and 4 give 4 bits. Everything else, including grey
    // with alpha, gives 8 bits.
    EXPECT_EQ(png.PixelFormat(), c.colourType == 6 ? vcl::pf32bit
                                 : c.colourType == 2 ? vcl::pf24bit
                                 : c.depth == 1 ? vcl::pf1bit
                                 : c.depth <= 4 && c.colourType != 4 ? vcl::pf4bit
                                                                      : vcl::pf8bit);
    const std::vector<Rgba> shown = Shown(png);
    const bool colour = ref.depth >= 3;
    const bool refAlpha = ref.depth == 2 || ref.depth == 4;
    EXPECT_EQ(png.Transparent(), c.alpha == kColorKey);
    const uint32_t key = uint32_t(png.TransparentColor()) & 0xFFFFFF;
    int mismatches = 0, keyed = 0;
    for (int i = 0; i < c.width * c.height; ++i) {
      const uint32_t* s = &ref.samples[size_t(i) * ref.depth];
      // A grey reference has one sample per pixel, so sample 0 is used for all three channels.
      Rgba want{Scaled(s[0], ref.maxval), Scaled(s[colour ? 1 : 0], ref.maxval), Scaled(s[colour ? 2 : 0], ref.maxval),
                255};
      if (c.alpha == kAlpha) want.a = Scaled(s[ref.depth - 1], ref.maxval);
      // Every mismatch is counted, but only the first four are described, so a wholly wrong decode
      // does not flood the log.
      if (shown[size_t(i)] != want && ++mismatches < 5)
        ADD_FAILURE() << "pixel " << i << ": " << int(shown[i].r) << "," << int(shown[i].g) << "," << int(shown[i].b)
                      << "," << int(shown[i].a) << " wanted " << int(want.r) << "," << int(want.g) << ","
                      << int(want.b) << "," << int(want.a);
      // The key is checked only when pngtopam produced an alpha plane. Each pixel must match the
      // key exactly when its reference alpha is 0.
      if (c.alpha == kColorKey && refAlpha) {
        const uint32_t rgb = uint32_t(want.r) | uint32_t(want.g) << 8 | uint32_t(want.b) << 16;
        // The key names exactly the colour of the pixels pngtopam makes transparent.
        EXPECT_EQ(rgb == key, s[ref.depth - 1] == 0) << "pixel " << i;
        keyed += s[ref.depth - 1] == 0;
      }
    }
    EXPECT_EQ(mismatches, 0);
    if (c.alpha == kColorKey) {
      EXPECT_GT(keyed, 0);
    }
  }
}

TEST_F(SkinPngReader, GammaOfTheFileAppliesToColoursAndNotToAlpha) {
  const Bytes file = RunTool("pnmtopng -force -gamma=0.45 -alpha='" + dir_ + "/alpha.pgm'", GradientPPM(23, 17));
  const Netpbm ref = ParseNetpbm(RunTool("pngtopam -alphapam", file));
  ASSERT_TRUE(ref.Valid());
  TPNGGraphic png;
  Load(png, file);
  // Bit 2 of Options is expected to be set for a file that carries gAMA 0.45.
  EXPECT_EQ(png.ImageProperties().Options & 2, 2);
  const std::vector<Rgba> shown = Shown(png);
  for (size_t i = 0; i < shown.size(); ++i) {
    // Colours are raised to 1 / (0.45 * 2.2), about 1.0101, and rounded. For example, 128 becomes
    // 0.50196 ^ 1.0101 * 255, about 127.1, which gives 127. Alpha is compared unchanged.
    auto corrected = [](uint32_t v) {
      return uint8_t(std::nearbyint(std::pow(v / 255.0, 1 / (0.45 * 2.2)) * 255));
    };
    const uint32_t* s = &ref.samples[i * 4];
    ASSERT_EQ(shown[i], (Rgba{corrected(s[0]), corrected(s[1]), corrected(s[2]), uint8_t(s[3])})) << i;
  }
  // The next file without gAMA in the same object decodes without any gamma.
  const Bytes plain = RunTool("pnmtopng -force", GradientPPM(23, 17));
  // The same object is loaded again, so any gamma kept from the previous file would show in these
  // pixels.
  Load(png, plain);
  // Without -alphapam the reference has three samples per pixel, hence the i * 3 stride below.
  const Netpbm ref2 = ParseNetpbm(RunTool("pngtopam", plain));
  const std::vector<Rgba> shown2 = Shown(png);
  for (size_t i = 0; i < shown2.size(); ++i)
    ASSERT_EQ(shown2[i], (Rgba{uint8_t(ref2.samples[i * 3]), uint8_t(ref2.samples[i * 3 + 1]),
                                uint8_t(ref2.samples[i * 3 + 2]), 255}))
        << i;
}

// The size-like fields of a PNG: every chunk's length, and the header's width and height.
std::vector<fuzz::TSizeField> SkinPngSizeFields(const Bytes& file) {
  std::vector<fuzz::TSizeField> fields;
  // The walk starts past the 8-byte signature and needs a whole length and type (8 bytes) at each
  // step.
  for (size_t at = 8; at + 8 <= file.size();) {
    fields.push_back({at, 4, true});
    // Chunk lengths are stored big-endian.
    const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
    // IHDR's data begins with width and then height, each 4 bytes.
    if (std::string(file.begin() + ptrdiff_t(at + 4), file.begin() + ptrdiff_t(at + 8)) == "IHDR")
      fields.push_back({at + 8, 4, true}), fields.push_back({at + 12, 4, true});
    // Steps over length, type, data and CRC. IHDR at 8 with length 13 puts the next chunk at 33.
    at += 12 + length;
  }
  return fields;
}

// A load whose picture is then drawn whole onto a small bitmap and its rows read, counted as
// the picture the input made.
void LoadAndDrawSkinPng(uint8_t* data, int32_t size) {
  fuzz::TGuardedStream stream(data, size);
  TPNGGraphic png;
  png.LoadFromStream(&stream);
  // A load that left no picture has nothing to draw or read.
  if (png.Width() <= 0 || png.Height() <= 0) return;
  // The product is formed in 64 bits, so large dimensions such as 100000 x 100000 do not wrap
  // before they are noted.
  fuzz::NotePictureBytes(uint64_t(png.Width()) * uint64_t(png.Height()) * 4);
  vcl::TBitmap target;
  target.SetPixelFormat(vcl::pf32bit);
  target.SetSize(64, 64);
  target.Canvas()->StretchDraw(vcl::Rect(0, 0, 64, 64), &png);
  // Each row's first byte, the rows found as the reader finds them (asking for millions of rows
  // one by one would cost more than the load).
  const auto* first = static_cast<const uint8_t*>(png.ScanLine(0));
  // The stride is taken from the first two rows' addresses and is signed. A single-row picture
  // needs no stride.
  const ptrdiff_t step = png.Height() > 1 ? static_cast<const uint8_t*>(png.ScanLine(1)) - first : 0;
  // A volatile sum keeps each row read from being dropped as unused.
  volatile uint32_t sum = 0;
  for (int64_t y = 0; y < png.Height(); ++y) sum = sum + first[y * step];
}

TEST_F(SkinPngReader, TruncationsAndRandomDamageEndInTheReadersError) {
  // Each case gets its own seed, counting up from 1, so a failing run can be repeated.
  unsigned seed = 1;
  for (const Case& c : Cases(dir_)) {
    const Bytes file = Make(c);
    ASSERT_FALSE(file.empty()) << c.name;
    fuzz::Fuzz(c.name, file, seed++, LoadAndDrawSkinPng, SkinPngSizeFields(file));
  }
}

// Damage that keeps every checksum right reaches the image data, the filters and the colour
// conversion rather than stopping at the first CRC: the same copies with their CRCs made again.
TEST_F(SkinPngReader, DamageBehindRepairedChecksumsEndsInTheReadersError) {
  // The seeds start at 1000 so these runs do not repeat the damage of the previous test.
  unsigned seed = 1000;
  for (const Case& c : Cases(dir_)) {
    const Bytes file = Make(c);
    ASSERT_FALSE(file.empty()) << c.name;
    fuzz::Fuzz(c.name, file, seed++, [](uint8_t* data, int32_t size) {
      // A chunk is repaired only when its length, type and CRC fields (12 bytes) fit in what is
      // left.
      for (int64_t at = 8; at + 12 <= size;) {
        const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
        // Stops at the first length that runs past the data. The damaged tail is then left as it
        // is.
        if (length > uint32_t(size) || at + 12 + int64_t(length) > size) break;
        // A PNG CRC covers the chunk type and data, which is length + 4 bytes starting at the
        // type.
        const uint32_t crc = uint32_t(crc32(0, data + at + 4, uInt(length + 4)));
        uint8_t* stored = data + at + 8 + length;
        // Stored big-endian, as the format requires.
        for (int k = 0; k < 4; ++k) stored[k] = uint8_t(crc >> (24 - 8 * k));
        at += 12 + int64_t(length);
      }
      LoadAndDrawSkinPng(data, size);
    }, SkinPngSizeFields(file));
  }
}
