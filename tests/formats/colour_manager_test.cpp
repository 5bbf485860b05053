/*
 * Checks the colour manager's conversions by setting a source and a target description (scheme,
 * bits per sample, samples per pixel) and comparing converted bytes with tables computed apart
 * from the code. ColourErrorOf turns a thrown EColorConversionError into its message, Describe
 * sets all six properties in one call, and LE and Words move between 16-bit values and
 * little-endian byte buffers. Several tests reuse one manager across cases, so SourceOptions and
 * TargetOptions carry over until a test resets them, and Describe leaves them untouched. The last
 * test compares subsampled YCbCr output with what libtiff's tiff2rgba decodes from the same data,
 * within one level.
 */
#include "formats/colour_manager.h"

#include "tests/support/file_helpers.h"
#include "tests/support/tiff_strips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace formats;
using Bytes = std::vector<uint8_t>;

namespace {

// Only EColorConversionError is caught, so any other exception still fails the test. Returning
// "(no error)" when nothing throws makes an expectation of a message fail with a readable
// difference.
std::string ColourErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EColorConversionError& e) {
    return e.Message();
  }
  return "(no error)";
}

// Called again between cases to switch the conversion on a shared manager. The options fields are
// not reset here.
void Describe(TColorManager& m, TColorSchemeKind source, uint8_t sourceBits, uint8_t sourceCount,
              TColorSchemeKind target, uint8_t targetBits, uint8_t targetCount) {
  m.SetSourceScheme(source);
  m.SetSourceBitsPerSample(sourceBits);
  m.SetSourceSampleCount(sourceCount);
  m.SetTargetScheme(target);
  m.SetTargetBitsPerSample(targetBits);
  m.SetTargetSampleCount(targetCount);
}

std::vector<uint16_t> Words(const Bytes& bytes) {
  std::vector<uint16_t> words;
  // Pairs bytes low byte first, so {0x34, 0x12} gives 0x1234. A trailing odd byte is dropped
  // because the loop needs i + 1 < size.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
  return words;
}

Bytes LE(std::initializer_list<uint16_t> words) {
  Bytes bytes;
  // Writes each value low byte first, so 0x1234 becomes 0x34, 0x12. The comma operator keeps both
  // pushes in one loop statement.
  for (uint16_t w : words) bytes.push_back(static_cast<uint8_t>(w)), bytes.push_back(static_cast<uint8_t>(w >> 8));
  return bytes;
}

}  // namespace

// The expected values of these tables were computed apart from this code, from the conversion
// formulas, with rounding halves to even.
TEST(ColourManager, CMYKToRGB) {
  struct Case {
    uint8_t c, m, y, k;
    uint8_t r, g, b;
  };
  // The first three cases are the extremes: no ink gives white, full black gives black, and full
  // cyan removes only red.
  const Case cases[] = {{0, 0, 0, 0, 255, 255, 255},       {0, 0, 0, 255, 0, 0, 0},
                        {255, 0, 0, 0, 0, 255, 255},       {100, 50, 200, 30, 136, 180, 48},
                        {10, 250, 128, 128, 122, 2, 63}};
  TColorManager m;
  // The BGR target is why the expectation below lists blue first.
  Describe(m, scCMYK, 8, 4, scBGR, 8, 3);
  for (const Case& c : cases) {
    const Bytes in = {c.c, c.m, c.y, c.k};
    Bytes out(3);
    m.ConvertLine(in.data(), out.data(), 1);
    EXPECT_EQ((Bytes{c.b, c.g, c.r}), out);
    // The same from four planes into an RGB target.
    Describe(m, scCMYK, 8, 4, scRGB, 8, 3);
    // One pointer per ink, each to a single byte. Passing an array of plane pointers makes
    // ConvertLine read a planar source instead of packed pixels.
    const void* planes[4] = {&in[0], &in[1], &in[2], &in[3]};
    m.ConvertLine(planes, out.data(), 1);
    EXPECT_EQ((Bytes{c.r, c.g, c.b}), out);
    // Restores the BGR target so the next case's packed conversion above it compares in blue,
    // green, red order again.
    Describe(m, scCMYK, 8, 4, scBGR, 8, 3);
  }
  struct Wide {
    uint16_t c, m, y, k;
    Bytes rgb8;
    std::vector<uint16_t> rgb16;
  };
  const Wide wide[] = {{0, 0, 0, 0, {255, 255, 255}, {65535, 65535, 65535}},
                       {65535, 0, 30000, 1000, {0, 252, 137}, {0, 64535, 34992}},
                       {20000, 40000, 60000, 65535, {0, 0, 0}, {0, 0, 0}}};
  for (const Wide& w : wide) {
    // The four 16-bit inks become eight bytes, low byte first, as the unswapped source expects.
    const Bytes in = LE({w.c, w.m, w.y, w.k});
    Describe(m, scCMYK, 16, 4, scRGB, 8, 3);
    Bytes out(3);
    m.ConvertLine(in.data(), out.data(), 1);
    EXPECT_EQ(w.rgb8, out);
    Describe(m, scCMYK, 16, 4, scRGB, 16, 3);
    Bytes out16(6);
    // Six bytes hold three 16-bit results, which Words reads back for comparison.
    m.ConvertLine(in.data(), out16.data(), 1);
    EXPECT_EQ(w.rgb16, Words(out16));
  }
}

TEST(ColourManager, ComponentWidths) {
  // Colour samples between 8 and 16 bits, with and without high-byte-first storage:
  // 8 -> 16 is v * 257, 16 -> 8 is v * 255 div 65535.
  struct Case {
    uint8_t sourceBits, targetBits;
    bool swap;
    Bytes in;
    Bytes expected;
  };
  // Traced through the rules above: 1 * 257 = 257 and 128 * 257 = 0x8080. The swap option changes
  // nothing for an 8-bit source. 32767 * 255 / 65535 is 127.49, truncated to 127. Swapped, the
  // bytes 0x00, 0xFF read as 255, and 255 * 255 / 65535 truncates to 0.
  const Case cases[] = {
      {8, 16, false, {0, 1, 255}, LE({0, 257, 65535})},
      {8, 16, true, {0, 1, 128}, LE({0, 257, 0x8080})},
      {16, 8, false, LE({65535, 257, 32767}), {255, 1, 127}},
      {16, 8, true, {0x01, 0x01, 0x00, 0xFF, 0x7F, 0xFF}, {1, 0, 127}},
      {16, 16, true, {0x12, 0x34, 0x00, 0x01, 0xAB, 0xCD}, LE({0x1234, 0x0001, 0xABCD})},
  };
  for (const Case& c : cases) {
    TColorManager m;
    Describe(m, scRGB, c.sourceBits, 3, scRGB, c.targetBits, 3);
    // Each case makes its own manager, so the option needs no reset afterwards.
    if (c.swap) m.SourceOptions = {cvoSwapBytes};
    // The 0xEE fill makes any byte the conversion fails to write show as a mismatch.
    Bytes out(c.expected.size(), 0xEE);
    m.ConvertLine(c.in.data(), out.data(), 1);
    EXPECT_EQ(c.expected, out) << int(c.sourceBits) << " to " << int(c.targetBits) << (c.swap ? " swapped" : "");
  }
}

TEST(ColourManager, CIELabToRGB) {
  struct Case {
    int8_t l;
    int8_t a, b;
    uint8_t r, g, bl;
  };
  // sRGB of the D65 white: mid grey is 119, not the linear 47.
  const Case cases[] = {{100, 0, 0, 255, 255, 255}, {0, 0, 0, 0, 0, 0},     {50, 0, 0, 119, 119, 119},
                        {50, 20, -30, 127, 109, 170}, {75, -40, 60, 143, 202, 64}, {5, 10, 10, 35, 9, 0},
                        {30, 100, -100, 114, 0, 235}};
  TColorManager m;
  for (const Case& c : cases) {
    Describe(m, scCIELab, 8, 3, scRGB, 8, 3);
    // Negative a* and b* are stored as two's complement bytes, so -30 becomes 226.
    const Bytes in = {static_cast<uint8_t>(c.l), static_cast<uint8_t>(c.a), static_cast<uint8_t>(c.b)};
    Bytes out(3);
    m.ConvertLine(in.data(), out.data(), 1);
    EXPECT_EQ((Bytes{c.r, c.g, c.bl}), out) << int(c.l) << " " << int(c.a) << " " << int(c.b);
    // a* and b* stored with 128 added give the same.
    m.SourceOptions = {cvoLabChromaOffset};
    // With the offset option, b* of -30 is stored as 98.
    const Bytes shifted = {static_cast<uint8_t>(c.l), static_cast<uint8_t>(c.a + 128), static_cast<uint8_t>(c.b + 128)};
    m.ConvertLine(shifted.data(), out.data(), 1);
    EXPECT_EQ((Bytes{c.r, c.g, c.bl}), out);
    // Cleared so the next case's plain check is not read with the offset.
    m.SourceOptions = {};
  }
  // L* stored as 0..255.
  m.SourceOptions = {cvoLabByteRange};
  // With the byte range, 255 stands for L* 100, so this is white.
  const Bytes white = {255, 0, 0};
  Bytes out(3);
  m.ConvertLine(white.data(), out.data(), 1);
  EXPECT_EQ((Bytes{255, 255, 255}), out);
  // L* over 0..255 and over 0..65535 (a* and b* in 1/256 steps) give the grey of L* 50.
  const Bytes half = {128, 0, 0};
  // 128 of 255 is about L* 50.2, which still rounds to the same grey as L* 50.
  m.ConvertLine(half.data(), out.data(), 1);
  EXPECT_EQ((Bytes{119, 119, 119}), out);
  // Describe keeps the options, but they are set again so the 16-bit case states its own layout.
  Describe(m, scCIELab, 16, 3, scRGB, 8, 3);
  m.SourceOptions = {cvoLabByteRange};
  const Bytes wide = {0x80, 0x80, 0x00, 0x14, 0x00, 0xE2};  // L* 50.2, a* 20, b* -30
  m.ConvertLine(wide.data(), out.data(), 1);
  // Slightly off the 8-bit L* 50 case (109 and 170) because 0x8080 / 65535 * 100 is 50.2, not 50.
  EXPECT_EQ((Bytes{127, 110, 171}), out);
}

TEST(ColourManager, YCbCrTablesAndRows) {
  TColorManager m;
  Describe(m, scYCbCr, 8, 3, scRGB, 8, 3);
  // Called so that the YCbCr tables can be read before any line is converted.
  m.SelectConversion();
  struct Entry {
    int i, crToRed, cbToBlue, crToGreen, cbToGreen;
  };
  // The values fit the usual JPEG factors times (i - 128): 1.402 for red, 1.772 for blue, and
  // 0.714 and 0.344 for green. For example, 1.402 * 72 = 100.9 gives 101 at index 200. The green
  // entries carry the opposite sign because they are added to luma.
  const Entry entries[] = {{0, -179, -227, 91, 44},  {16, -157, -198, 80, 39}, {100, -39, -50, 20, 10},
                           {128, 0, 0, 0, 0},        {200, 101, 128, -51, -25}, {255, 178, 225, -91, -44}};
  for (const Entry& e : entries) {
    EXPECT_EQ(e.crToRed, m.CrToRed()[e.i]);
    EXPECT_EQ(e.cbToBlue, m.CbToBlue()[e.i]);
    EXPECT_EQ(e.crToGreen, m.CrToGreen()[e.i]);
    EXPECT_EQ(e.cbToGreen, m.CbToGreen()[e.i]);
  }
  // Five pixels of Y, Cb, Cr. Second pixel (76, 85, 255): red is 76 + 178 = 254; blue is 76 - 76 =
  // 0; green is 76 - 91 + 15 = 0. The last pixel shows that luma 235 passes through unscaled.
  const Bytes in = {128, 128, 128, 76, 85, 255, 150, 44, 21, 29, 255, 107, 235, 128, 128};
  Bytes out(15);
  m.ConvertLine(in.data(), out.data(), 5);
  EXPECT_EQ((Bytes{128, 128, 128, 254, 0, 0, 0, 255, 1, 0, 0, 254, 235, 235, 235}), out);

  // Photo YCC, 16 bits to 16 bits.
  Describe(m, scPhotoYCC, 16, 3, scRGB, 16, 3);
  const Bytes ycc = LE({20000, 40092, 35209, 10000, 50000, 30000});
  Bytes wide(12);
  m.ConvertLine(ycc.data(), wide.data(), 2);
  EXPECT_EQ((std::vector<uint16_t>{27168, 27168, 27168, 4096, 14150, 35559}), Words(wide));
}

TEST(ColourManager, SubsampledYCbCrUnitsCoverTheirRows) {
  // 2 x 2 data units: four luma samples, then Cb and Cr. A row of 3 pixels takes two units.
  TColorManager m;
  Describe(m, scYCbCr, 8, 3, scBGR, 8, 3);
  // Horizontal 2 and vertical 2; each unit holds 4 luma samples plus Cb and Cr, which is 6 bytes.
  m.SetYCbCrSettings({}, 2, 2);
  // Three pixels need two units across, so 2 * 6 = 12 bytes.
  EXPECT_EQ(12u, m.UnitRowBytes(3));
  const Bytes units = {10, 20, 30, 40, 128, 128, /* second unit */ 50, 60, 70, 80, 76 + 9, 255};
  Bytes top(9, 0xEE), bottom(9, 0xEE);
  void* rows[2] = {top.data(), bottom.data()};
  // Two target rows, three pixels each. Luma in a unit runs row by row, so 10 and 20 land on the
  // top row and 30 and 40 on the bottom row.
  m.ConvertUnitRow(units.data(), rows, 2, 3);
  // Neutral chroma leaves grey; the second unit's chroma tints both of its rows alike.
  EXPECT_EQ(10, top[0]);
  // The target is BGR, so byte 3 is the blue of pixel 1. Neutral chroma makes it equal to the
  // luma.
  EXPECT_EQ(20, top[3]);
  EXPECT_EQ(30, bottom[0]);
  EXPECT_EQ(40, bottom[3]);
  // Pixel 2 is the first of the second unit: luma 50 (top) and 70 (bottom), Cb 85, Cr 255.
  EXPECT_EQ(std::min(255, 50 + 178), top[8]);   // red = Y + CrToRed[255]
  EXPECT_EQ(std::min(255, 70 + 178), bottom[8]);
  EXPECT_EQ(0, top[6]);  // blue = Y + CbToBlue[85] = 50 - 76, clamped
  // A row of units covering one image row goes through ConvertLine too; two rows need targets.
  m.SetYCbCrSettings({}, 2, 1);
  const Bytes flat = {10, 20, 128, 128};
  Bytes one(6);
  m.ConvertLine(flat.data(), one.data(), 2);
  EXPECT_EQ((Bytes{10, 10, 10, 20, 20, 20}), one);
  // Back to 2 x 2: one target row cannot take a unit of two rows, so ConvertLine reports that no
  // method fits.
  m.SetYCbCrSettings({}, 2, 2);
  EXPECT_EQ("Color conversion failed. Could not find a proper method.",
            ColourErrorOf([&] { m.ConvertLine(units.data(), top.data(), 3); }));
}

TEST(ColourManager, IndexedAndGreyPacking) {
  TColorManager m;
  // 8-bit grey to 4 bits: two pixels a byte, high nibble first, v * 15 div 255.
  Describe(m, scGray, 8, 1, scGray, 4, 1);
  // Traced through v * 15 / 255: 0 gives 0, 255 gives 15, 17 gives 1, 136 gives 8, and 100 gives
  // 5. The fifth pixel fills only the high nibble of the last byte.
  const Bytes grey = {0, 255, 17, 136, 100};
  Bytes out(3, 0);
  m.ConvertLine(grey.data(), out.data(), 5);
  EXPECT_EQ((Bytes{0x0F, 0x18, 0x50}), out);
  // 16-bit indexes to 4 bits, odd count: pixel 2 starts the second byte.
  Describe(m, scIndexed, 16, 1, scIndexed, 4, 1);
  // 4369 * 15 / 65535 is 1, so the three pixels pack as 0xF, 0x0 and then 0x1 in the next high
  // nibble.
  const Bytes wide = LE({65535, 0, 4369});
  out.assign(2, 0);
  m.ConvertLine(wide.data(), out.data(), 3);
  EXPECT_EQ((Bytes{0xF0, 0x10}), out);
  // Mask 0xAA: pixels 0, 2, 4, 6 from the first four source pixels; the others stay.
  Describe(m, scIndexed, 8, 1, scIndexed, 8, 1);
  const Bytes source = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes masked(8, 0xEE);
  // The mask's most significant bit stands for pixel 0, so 0xAA (10101010) selects pixels 0, 2, 4
  // and 6.
  m.ConvertLine(source.data(), masked.data(), 8, 0xAA);
  EXPECT_EQ((Bytes{1, 0xEE, 2, 0xEE, 3, 0xEE, 4, 0xEE}), masked);
  // 4-bit indexes to 16 bits (v * 65535 div 15), and 16-bit indexes copied with their bytes swapped.
  Describe(m, scIndexed, 4, 1, scIndexed, 16, 1);
  const Bytes nibbles = {0x0F, 0x71};
  Bytes words(8, 0);
  // High nibble first, the bytes give indexes 0, 15, 7 and 1. Scaled, these become 0, 65535, 30583
  // and 4369.
  m.ConvertLine(nibbles.data(), words.data(), 4);
  EXPECT_EQ((std::vector<uint16_t>{0, 65535, 7 * 4369, 4369}), Words(words));
  Describe(m, scIndexed, 16, 1, scIndexed, 16, 1);
  m.SourceOptions = {cvoSwapBytes};
  const Bytes swapped = {0x12, 0x34, 0xAB, 0xCD};
  words.assign(4, 0);
  m.ConvertLine(swapped.data(), words.data(), 2);
  EXPECT_EQ((std::vector<uint16_t>{0x1234, 0xABCD}), Words(words));
  // Cleared so the swap does not carry into the next Describe.
  m.SourceOptions = {};
  // Grey 16 bits stored high byte first, to 8 bits.
  Describe(m, scGray, 16, 1, scGray, 8, 1);
  m.SourceOptions = {cvoSwapBytes};
  const Bytes big = {0xFF, 0xFF, 0x80, 0x00};
  out.assign(2, 0);
  m.ConvertLine(big.data(), out.data(), 2);
  // 0xFFFF gives 255. 0x8000 is 32768 * 255 / 65535 = 127.5, truncated to 127.
  EXPECT_EQ((Bytes{255, 127}), out);
}

TEST(ColourManager, RGBOrderAlphaAndGamma) {
  TColorManager m;
  const Bytes rgb = {10, 20, 30};
  Bytes out(3);
  // A fresh manager's conversion is RGB to BGR at 8 bits with three samples, so the bytes come
  // back reversed.
  m.ConvertLine(rgb.data(), out.data(), 1);  // a new manager: RGB to BGR, no gamma
  EXPECT_EQ((Bytes{30, 20, 10}), out);
  m.TargetOptions = {cvoApplyGamma};
  m.ConvertLine(rgb.data(), out.data(), 1);
  // Gamma is looked up per channel after the reorder.
  EXPECT_EQ((Bytes{m.GammaTable(30), m.GammaTable(20), m.GammaTable(10)}), out);
  // The values fit 255 * (i / 255)^(1 / 2.2), rounded. For example, 128 gives 186.4, so 186, and
  // 10 gives 58.5, so 59.
  const int expectedGamma[][2] = {{0, 0}, {1, 21}, {2, 28}, {10, 59}, {64, 136}, {128, 186}, {200, 228}, {255, 255}};
  for (auto [i, v] : expectedGamma) EXPECT_EQ(v, m.GammaTable(i));
  // Cleared so the alpha checks below see ungammaed bytes.
  m.TargetOptions = {};
  // RGBA to BGRA copies alpha; RGB to BGRA leaves the target's alpha alone.
  Describe(m, scRGBA, 8, 4, scBGRA, 8, 4);
  const Bytes rgba = {1, 2, 3, 200};
  // The 0x55 fill shows whether the alpha byte is written.
  Bytes quad(4, 0x55);
  m.ConvertLine(rgba.data(), quad.data(), 1);
  EXPECT_EQ((Bytes{3, 2, 1, 200}), quad);
  Describe(m, scRGB, 8, 3, scBGRA, 8, 4);
  quad.assign(4, 0x55);
  m.ConvertLine(rgb.data(), quad.data(), 1);
  EXPECT_EQ((Bytes{30, 20, 10, 0x55}), quad);
  // 16 bits high byte first to 8 bits.
  Describe(m, scRGB, 16, 3, scRGB, 8, 3);
  m.SourceOptions = {cvoSwapBytes};
  // 0x8080 is 32896 * 255 / 65535 = 128.0, so it gives 128.
  const Bytes big = {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80};
  m.ConvertLine(big.data(), out.data(), 1);
  EXPECT_EQ((Bytes{255, 0, 128}), out);
}

TEST(ColourManager, Failures) {
  TColorManager m;
  EXPECT_EQ("Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.",
            ColourErrorOf([&] { m.SetSourceBitsPerSample(17); }));
  EXPECT_EQ("Sample count per pixel does not correspond to the given color scheme.",
            ColourErrorOf([&] { m.SetTargetSampleCount(0); }));
  EXPECT_EQ("Subsampling value is invalid. Allowed are 1, 2 and 4.", ColourErrorOf([&] { m.SetYCbCrSettings({}, 3, 1); }));
  // Vertical 2 with horizontal 1 breaks the vertical <= horizontal rule.
  EXPECT_EQ("Vertical subsampling value must be <= horizontal subsampling value.",
            ColourErrorOf([&] { m.SetYCbCrSettings({}, 1, 2); }));
  const Bytes row(16, 0);
  Bytes out(16);
  // No conversion exists from three colour samples to grey with alpha.
  Describe(m, scRGB, 8, 3, scGrayAlpha, 8, 2);
  EXPECT_EQ("Color conversion failed. Could not find a proper method.",
            ColourErrorOf([&] { m.ConvertLine(row.data(), out.data(), 1); }));
  Describe(m, scGrayAlpha, 8, 2, scRGB, 8, 3);
  EXPECT_EQ("Conversion between indexed and non-indexed pixel formats is not supported.",
            ColourErrorOf([&] { m.ConvertLine(row.data(), out.data(), 1); }));
  Describe(m, scCMY, 8, 3, scRGB, 8, 3);
  EXPECT_EQ("Color conversion failed. Could not find a proper method.",
            ColourErrorOf([&] { m.ConvertLine(row.data(), out.data(), 1); }));
  // Planar data with too few planes is refused rather than read through a missing pointer.
  Describe(m, scRGB, 8, 3, scBGR, 8, 3);
  // An RGB source needs three planes, and only two are given.
  const void* two[2] = {row.data(), row.data()};
  EXPECT_EQ("Color conversion failed. Could not find a proper method.",
            ColourErrorOf([&] { m.ConvertLine(two, out.data(), 1); }));
}

TEST(ColourManager, PixelFormatsAndPalettes) {
  TColorManager m;
  struct Case {
    uint8_t samples, bits;
    vcl::TPixelFormat format;
  };
  // One 16-bit sample maps to pf8bit, while odd widths and two-sample layouts map to pfCustom.
  const Case cases[] = {{1, 1, vcl::pf1bit},  {1, 4, vcl::pf4bit},   {1, 16, vcl::pf8bit}, {1, 5, vcl::pfCustom},
                        {3, 5, vcl::pf15bit}, {3, 8, vcl::pf24bit},  {4, 8, vcl::pf32bit}, {4, 4, vcl::pfCustom},
                        {2, 8, vcl::pfCustom}};
  for (const Case& c : cases) {
    // The target count is set before the bits in each case, so every pair is checked against the
    // previous case's bits first.
    m.SetTargetSampleCount(c.samples);
    m.SetTargetBitsPerSample(c.bits);
    EXPECT_EQ(c.format, m.PixelFormatForTarget());
  }
  m.SetTargetSampleCount(1);
  m.SetTargetBitsPerSample(1);
  // A 1-bit target gives two entries running from black to white. Passing true reverses them, so
  // entry 0 becomes white.
  auto grey = m.GrayPaletteEntries(false);
  ASSERT_EQ(2u, grey.size());
  EXPECT_EQ(0, grey[0].peRed);
  EXPECT_EQ(255, grey[1].peBlue);
  EXPECT_EQ(255, m.GrayPaletteEntries(true)[0].peGreen);

  // 300 colours make 256 entries; 4-bit entries spread to 8 bits.
  Bytes data(300 * 3);
  // Bytes run i mod 256, so colour n starts at byte 3n.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  const void* packed[1] = {data.data()};
  m.SetSourceBitsPerSample(8);
  m.SetTargetBitsPerSample(8);
  // The 300 colours are cut to 256 entries. Entry 1 comes from bytes 3, 4 and 5.
  auto entries = m.ColorPaletteEntries(packed, plPacked8x3, 300, false);
  ASSERT_EQ(256u, entries.size());
  EXPECT_EQ(3, entries[1].peRed);
  EXPECT_EQ(5, entries[1].peBlue);
  // The true flag reads each colour as blue, green, red, so red is taken from the third byte.
  entries = m.ColorPaletteEntries(packed, plPacked8x3, 2, true);  // blue, green, red
  EXPECT_EQ(5, entries[1].peRed);
  m.SetSourceBitsPerSample(4);
  entries = m.ColorPaletteEntries(packed, plPacked8x3, 16, false);
  ASSERT_EQ(256u, entries.size());
  // Traced as written: j of 17 gives 1 * 3 = 3, and j of 255 gives 15 * 3 = 45.
  for (uint32_t j = 0; j < 256; ++j) EXPECT_EQ((j * 15 / 255) * 3, entries[j].peRed);
  // The caller owns the returned GDI palette and frees it with DeleteObject.
  HPALETTE palette = m.BuildGrayPalette(false);
  EXPECT_NE(nullptr, palette);
  DeleteObject(palette);
}

TEST(ColourManager, SubsampledYCbCrMatchesLibtiff) {
  if (!test_files::HaveTool("tiff2rgba")) GTEST_SKIP() << "tiff2rgba is missing";
  const int width = 13, height = 6;
  for (auto [h, v] : {std::pair{2, 2}, std::pair{4, 2}, std::pair{2, 1}, std::pair{4, 4}}) {
    SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(v));
    // Units across round up: 13 pixels give 7 units at h 2 and 4 units at h 4.
    const int unitsAcross = (width + h - 1) / h;
    // Unit rows also round up: 6 rows give 3 unit rows at v 2 and 2 at v 4.
    const int unitRows = (height + v - 1) / v;
    Bytes units;
    for (int u = 0; u < unitsAcross * unitRows; ++u) {
      for (int k = 0; k < h * v; ++k) units.push_back(static_cast<uint8_t>(16 + (u * 37 + k * 11) % 220));
      units.push_back(static_cast<uint8_t>(60 + u * 29 % 140));
      units.push_back(static_cast<uint8_t>(200 - u * 17 % 150));
    }
    tiff_strips::TImage header;
    header.width = width;
    header.height = height;
    header.samplesPerPixel = 3;
    // Photometric value 6 is TIFF's YCbCr.
    header.photometric = 6;
    header.subsamplingH = h;
    header.subsamplingV = v;
    Bytes rgbaFile;
    // tiff2rgba decodes the made TIFF to uncompressed RGBA, which serves as the independent
    // reference.
    ASSERT_TRUE(tiff_strips::RunTool("tiff2rgba -c none {in} {out}", tiff_strips::MakeTIFF(header, units), rgbaFile));
    tiff_strips::TImage rgba;
    ASSERT_TRUE(tiff_strips::ReadTIFF(rgbaFile, rgba));
    Bytes expected;
    for (const Bytes& strip : rgba.strips) expected.insert(expected.end(), strip.begin(), strip.end());
    // Four bytes per pixel are expected from the RGBA strips.
    ASSERT_EQ(static_cast<size_t>(width * height * 4), expected.size());

    TColorManager m;
    Describe(m, scYCbCr, 8, 3, scRGBA, 8, 4);
    m.SetYCbCrSettings({}, static_cast<uint8_t>(h), static_cast<uint8_t>(v));
    // Checks that the manager's unit row size agrees with the data laid out above.
    ASSERT_EQ(units.size(), m.UnitRowBytes(width) * unitRows);
    Bytes out(static_cast<size_t>(width) * height * 4, 0);
    for (int r = 0; r < unitRows; ++r) {
      std::vector<void*> rows;
      for (int k = 0; k < v; ++k) rows.push_back(out.data() + static_cast<size_t>(r * v + k) * width * 4);
      // The last unit row may reach past the image: at 4 x 4, unit row 1 covers rows 4 to 7, but
      // only 2 rows remain.
      const uint32_t count = static_cast<uint32_t>(std::min(v, height - r * v));
      m.ConvertUnitRow(units.data() + static_cast<size_t>(r) * m.UnitRowBytes(width), rows.data(), count, width);
    }
    int worst = 0;
    // Alpha bytes are skipped, and only colour channels are compared.
    for (size_t i = 0; i < out.size(); ++i)
      if (i % 4 != 3) worst = std::max(worst, std::abs(out[i] - expected[i]));
    EXPECT_LE(worst, 1);
  }
}
