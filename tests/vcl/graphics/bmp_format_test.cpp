// BMP files through TBitmap: every depth and compression read and written back, hand-made
// files of the rarer kinds, and malformed files (which raise and keep the old picture).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "tests/vcl/graphics/graphics_test_util.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

using namespace vcl;
using graphics_test::BytesOf;
using graphics_test::MakeBitmap;
using graphics_test::Patched;
using graphics_test::Pixel;
using graphics_test::Put16;
using graphics_test::Put32;
using graphics_test::Rows;
using graphics_test::StreamOf;

namespace {

// A BMP file put together field by field.
struct BmpSpec {
  // A value of 12 makes MakeBmp write the short core header, with 16-bit width and height and
  // 3-byte colour entries. Any other value writes the 40-byte field set, then pads it with zeros
  // or cuts it to this length.
  uint32_t headerSize = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 8;
  uint32_t compression = BI_RGB;
  std::vector<uint32_t> masks;        // after a 40-byte header, inside a longer one
  std::vector<uint32_t> colors;       // 0x00RRGGBB
  bool writeColorCount = true;        // clrUsed = colors.size(), else 0
  std::vector<uint8_t> pixels;
  int64_t offBits = -1;               // -1: right after the colour table
};

// The info header and colour table are built first, so the file header can take its sizes from
// their length. With a 40-byte header and 16 colours, the default pixel offset is 14 + 40 + 16 * 4
// = 118.
std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
  std::vector<uint8_t> info;
  if (s.headerSize == 12) {
    Put32(info, 12);
    Put16(info, uint16_t(s.width));
    Put16(info, uint16_t(s.height));
    Put16(info, 1);
    Put16(info, s.bitCount);
  } else {
    Put32(info, s.headerSize);
    Put32(info, uint32_t(s.width));
    Put32(info, uint32_t(s.height));
    Put16(info, 1);
    Put16(info, s.bitCount);
    Put32(info, s.compression);
    // The image size field counts every byte of `pixels`, including any gap bytes a test puts in
    // front of the real rows.
    Put32(info, uint32_t(s.pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, s.writeColorCount ? uint32_t(s.colors.size()) : 0);
    Put32(info, 0);
    // With a header longer than 40 bytes, the masks sit inside it right after the first 40 bytes,
    // and the zero padding follows them. With exactly 40 bytes, they come after the header.
    if (s.headerSize > 40)
      for (uint32_t m : s.masks) Put32(info, m);
    // The resize also shortens: a 16-byte header keeps only size, width, height, planes and bit
    // count.
    info.resize(s.headerSize, 0);
    if (s.headerSize == 40)
      for (uint32_t m : s.masks) Put32(info, m);
  }
  // Each 0x00RRGGBB entry is written low byte first, so blue, green, red. A zero fourth byte
  // follows in every header except the 12-byte one.
  for (uint32_t c : s.colors) {
    info.push_back(uint8_t(c));
    info.push_back(uint8_t(c >> 8));
    info.push_back(uint8_t(c >> 16));
    if (s.headerSize != 12) info.push_back(0);
  }
  std::vector<uint8_t> file{'B', 'M'};
  Put32(file, uint32_t(14 + info.size() + s.pixels.size()));
  Put32(file, 0);
  // An `offBits` of 0 is written as 0 rather than replaced, so tests can send a file with no pixel
  // offset.
  Put32(file, s.offBits >= 0 ? uint32_t(s.offBits) : uint32_t(14 + info.size()));
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), s.pixels.begin(), s.pixels.end());
  return file;
}

std::unique_ptr<TBitmap> BmpLoad(const std::vector<uint8_t>& file) { return graphics_test::LoadGraphic<TBitmap>(file); }
std::vector<uint8_t> BmpSave(TBitmap& bitmap) { return graphics_test::SaveGraphic(bitmap); }

// The palette indexes of a 1-, 4- or 8-bit bitmap, top row first.
std::vector<std::vector<int>> Indexes(TBitmap& bitmap, int bits) {
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    std::vector<int> values;
    for (int x = 0; x < bitmap.Width(); ++x) {
      int bit = x * bits;
      // Pixels are packed from the high bits down. For 4 bits at x = 3, bit is 12, so byte 1 is
      // read with a shift of 8 - 4 - 4 = 0, giving its low nibble.
      values.push_back((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
    }
    rows.push_back(values);
  }
  return rows;
}

// Reads the four-byte header field at byte offset `at` through graphics_test::U32.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) { return graphics_test::U32(&b[at]); }

// Expects loading `file` to raise with the bitmap's invalid-image message; `what` names the case
// in a failure.
void BmpExpectInvalid(const std::vector<uint8_t>& file, const std::string& what) {
  graphics_test::ExpectInvalidGraphic<TBitmap>(file, "Bitmap image is not valid", what);
}

// ---- round trips ------------------------------------------------------------------------------

TEST(BmpFiles, EveryPixelFormatRoundTrips) {
  struct Case {
    TPixelFormat format;
    uint16_t bitCount;
    uint32_t compression;
  };
  // 15-bit pixels are expected to be stored as 16 bits with BI_RGB, and 16-bit (565) pixels as
  // BI_BITFIELDS.
  const Case cases[] = {
      {pf1bit, 1, BI_RGB},   {pf4bit, 4, BI_RGB},   {pf8bit, 8, BI_RGB},   {pf15bit, 16, BI_RGB},
      {pf16bit, 16, BI_BITFIELDS}, {pf24bit, 24, BI_RGB}, {pf32bit, 32, BI_RGB},
  };
  for (const Case& k : cases) {
    auto bitmap = MakeBitmap(7, 5, k.format);
    const int stride = static_cast<int>(bmp::RowStride(7, k.bitCount));
    // The bytes that hold pixels, rounded up: 7 pixels at 4 bits give (28 + 7) / 8 = 4 bytes of
    // the stride.
    const int used = (7 * k.bitCount + 7) / 8;
    for (int y = 0; y < 5; ++y) {
      auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
      // The pattern differs by row and column. Row 1, byte 2 gets 31 + 34 + 3 = 68; bytes between
      // `used` and the stride are zeroed.
      for (int i = 0; i < used; ++i) row[i] = uint8_t(y * 31 + i * 17 + 3);
      for (int i = used; i < stride; ++i) row[i] = 0;
    }
    std::vector<uint8_t> file = BmpSave(*bitmap);
    // 54 bytes are the 14-byte file header plus the 40-byte info header.
    ASSERT_GE(file.size(), 54u) << k.format;
    EXPECT_EQ(U32At(file, 2), file.size()) << k.format;
    // The bit count sits at byte 28 (14 + 14), the compression at 30, the file size at 2 and the
    // pixel offset at 10.
    EXPECT_EQ(file[28] | file[29] << 8, k.bitCount) << k.format;
    EXPECT_EQ(U32At(file, 30), k.compression) << k.format;
    // The pixel data is exactly five padded rows and ends the file.
    EXPECT_EQ(U32At(file, 10) + 5u * stride, file.size()) << k.format;

    auto loaded = BmpLoad(file);
    EXPECT_EQ(loaded->PixelFormat(), k.format);
    EXPECT_EQ(Rows(*loaded), Rows(*bitmap)) << k.format;
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Pixel(*loaded, x, 2), Pixel(*bitmap, x, 2)) << k.format << " " << x;
  }
}

TEST(BmpFiles, DeviceBitmapsAreWrittenIn32Bits) {
  TBitmap bitmap;
  bitmap.SetSize(3, 3);
  bitmap.Canvas()->SetPixels(1, 1, clRed);
  auto loaded = BmpLoad(BmpSave(bitmap));
  EXPECT_EQ(loaded->PixelFormat(), pf32bit);
  // Pixel gives colours with red in the low byte, so red reads as 0x0000FF.
  EXPECT_EQ(Pixel(*loaded, 1, 1), 0x0000FFu);

  // A monochrome bitmap is saved as 1 bit. Red maps to black and the white background stays white.
  bitmap.SetMonochrome(true);
  loaded = BmpLoad(BmpSave(bitmap));
  EXPECT_EQ(loaded->PixelFormat(), pf1bit);
  EXPECT_EQ(Pixel(*loaded, 1, 1), 0x000000u);
  EXPECT_EQ(Pixel(*loaded, 0, 0), 0xFFFFFFu);
}

TEST(BmpFiles, FilesAndFormDataRoundTrip) {
  TestTempFolder dir;
  auto bitmap = MakeBitmap(4, 3, pf24bit, TColor(0x102030));
  bitmap->SaveToFile(dir.File("a.bmp"));
  TBitmap fromFile;
  fromFile.LoadFromFile(dir.File("a.bmp"));
  EXPECT_EQ(Rows(fromFile), Rows(*bitmap));

  // Form data: a byte count, then the file.
  TMemoryStream data;
  bitmap->WriteData(&data);
  std::vector<uint8_t> bytes = BytesOf(data);
  ASSERT_GT(bytes.size(), 6u);
  // The first four bytes count the bytes that follow them, the BMP file starting with "BM".
  EXPECT_EQ(U32At(bytes, 0), bytes.size() - 4);
  EXPECT_EQ(bytes[4], 'B');
  EXPECT_EQ(bytes[5], 'M');
  data.SetPosition(0);
  TBitmap fromData;
  fromData.ReadData(&data);
  EXPECT_EQ(Rows(fromData), Rows(*bitmap));

  // A count beyond the data is refused.
  bytes[0] += 1;
  auto cut = StreamOf(bytes);
  EXPECT_THROW(fromData.ReadData(cut.get()), EInvalidGraphic);
  // The failed read leaves the picture from the earlier ReadData untouched.
  EXPECT_EQ(Rows(fromData), Rows(*bitmap));

  // An empty bitmap is written as nothing, which reads back as an empty bitmap.
  TBitmap empty;
  EXPECT_TRUE(BmpSave(empty).empty());
  auto nothing = StreamOf({});
  fromData.LoadFromStream(nothing.get());
  EXPECT_TRUE(fromData.Empty());
}

// ---- hand-made files --------------------------------------------------------------------------

const std::vector<uint32_t> kGrey16 = [] {
  std::vector<uint32_t> colors;
  // Entry i is grey i * 0x11 in each channel, so index 5 reads back as 0x555555.
  for (uint32_t i = 0; i < 16; ++i) colors.push_back(i * 0x111111);
  return colors;
}();

TEST(BmpFiles, RunLengthEncodedEightBit) {
  BmpSpec s;
  s.width = 6;
  s.height = 3;
  s.compression = BI_RLE8;
  s.colors = kGrey16;
  s.pixels = {
      0x03, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00,  // bottom row: a run, an absolute run
      0x02, 0x07, 0x00, 0x02, 0x02, 0x00, 0x02, 0x09, 0x00, 0x00,  // a run, a move two to the right, a run
      0x08, 0x04,                                                  // a run longer than the row
      0x00, 0x01,                                                  // end of the bitmap
  };
  auto bitmap = BmpLoad(MakeBmp(s));
  EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
  // Rows are listed top first. The file's first, bottom row comes last, and the two pixels skipped
  // by the move keep index 0.
  std::vector<std::vector<int>> expected = {{4, 4, 4, 4, 4, 4}, {7, 7, 0, 0, 9, 9}, {5, 5, 5, 1, 2, 3}};
  EXPECT_EQ(Indexes(*bitmap, 8), expected);
  EXPECT_EQ(Pixel(*bitmap, 0, 2), 0x555555u);

  // Written back uncompressed, read back the same.
  auto again = BmpLoad(BmpSave(*bitmap));
  EXPECT_EQ(Indexes(*again, 8), expected);
}

TEST(BmpFiles, RunLengthEncodedFourBit) {
  BmpSpec s;
  s.width = 5;
  s.height = 2;
  s.bitCount = 4;
  s.compression = BI_RLE4;
  s.colors = kGrey16;
  s.pixels = {
      0x05, 0x12, 0x00, 0x00,                    // bottom row: alternating 1 and 2
      0x00, 0x03, 0x34, 0x50, 0x02, 0x66, 0x00, 0x01,  // absolute 3, 4, 5, then a run of 6
  };
  auto bitmap = BmpLoad(MakeBmp(s));
  EXPECT_EQ(bitmap->PixelFormat(), pf4bit);
  // In the absolute run, bytes 0x34 0x50 give nibbles 3, 4, 5 with the last nibble unused. The run
  // byte 0x12 alternates 1 and 2 for five pixels.
  std::vector<std::vector<int>> expected = {{3, 4, 5, 6, 6}, {1, 2, 1, 2, 1}};
  EXPECT_EQ(Indexes(*bitmap, 4), expected);
  EXPECT_EQ(Indexes(*BmpLoad(BmpSave(*bitmap)), 4), expected);
}

TEST(BmpFiles, RunsAreClippedAndMovesMayLeaveTheImage) {
  BmpSpec s;
  s.width = 2;
  s.height = 2;
  s.compression = BI_RLE8;
  s.colors = kGrey16;
  s.pixels = {0x00, 0x04, 1, 2, 3, 4,  // an absolute run of four in a row of two
              0x00, 0x02, 0x00, 0x10,  // a move far above the image ends the picture
              0x01, 0x09};
  auto bitmap = BmpLoad(MakeBmp(s));
  // The absolute run keeps only 1, 2 in the bottom row. The move of 16 rows up leaves the image,
  // so the final run of index 9 never lands and the top row stays 0.
  std::vector<std::vector<int>> expected = {{0, 0}, {1, 2}};
  EXPECT_EQ(Indexes(*bitmap, 8), expected);
}

// The decode's work follows the codes and the picture's pixels: a run outside the picture costs
// one step however long it is, and once a code has passed the end of the last row no code can
// reach the picture, so the rest of the stream is not walked, as the decode budget counts it.
TEST(BmpFiles, RunsOutsideThePictureCostNothing) {
  // Pairs of a run length (`code`) and an index. For RLE4 the index byte 0x12 gives two
  // alternating nibbles.
  auto runs = [](size_t count, uint8_t code, bool rle4) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < count; ++i) data.insert(data.end(), {code, rle4 ? uint8_t(0x12) : uint8_t(3)});
    return data;
  };
  // Absolute runs of 254 indexes: 0, 254, then their bytes padded to an even count.
  auto literals = [](size_t count, bool rle4) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < count; ++i) {
      data.insert(data.end(), {0, 254});
      // 254 nibbles take 127 bytes, padded to 128. 254 eight-bit indexes are already an even
      // count.
      data.insert(data.end(), rle4 ? 128 : 254, 5);
    }
    return data;
  };
  // Runs of one pixel each over a whole picture, each row ended: the most codes a sound
  // stream spends on its pixels (the last row's end is not walked).
  auto single = [](int width, int height) {
    std::vector<uint8_t> data;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) data.insert(data.end(), {1, uint8_t(x)});
      data.insert(data.end(), {0, 0});
    }
    return data;
  };
  // Appends the codes in `b` to a copy of `a`.
  auto then = [](std::vector<uint8_t> a, std::initializer_list<uint8_t> b) {
    a.insert(a.end(), b);
    return a;
  };
  struct Case {
    const char* what;
    int width, height;
    uint16_t bits;
    std::vector<uint8_t> codes;  // end of bitmap added
    uint64_t work;               // the budget's count; 0: refused
  } cases[] = {
      {"4 MB of runs after a 1 x 1 picture's pixel", 1, 1, 8, runs(2000000, 255, false), 1 + 1},
      {"RLE4 runs past a 3 x 1 picture", 3, 1, 4, runs(50000, 255, true), 1 + 3},
      {"absolute runs past a 2 x 1 picture", 2, 1, 8, literals(2000, false), 1 + 2},
      {"RLE4 absolute runs past a 2 x 1 picture", 2, 1, 4, literals(2000, true), 1 + 2},
      {"runs that fill a 255 x 2 picture", 255, 2, 8, {255, 1, 0, 0, 255, 2}, 3 + 510},
      {"runs past a first row, then the second", 1, 2, 8, then(runs(1000, 255, false), {0, 0, 1, 7}), 1000 + 1 + 1 + 2},
      {"4 MB of runs past a 1 x 2 picture's first row", 1, 2, 8, then(runs(2000000, 255, false), {0, 0, 1, 7}), 0},
      {"a 1024 x 1024 picture of one-pixel runs", 1024, 1024, 8, single(1024, 1024), 1024 * (2 * 1024 + 1) - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BmpSpec s;
    s.width = c.width;
    s.height = c.height;
    s.bitCount = c.bits;
    // 8 bits select RLE8; the 4-bit cases select RLE4.
    s.compression = c.bits == 8 ? BI_RLE8 : BI_RLE4;
    s.colors = kGrey16;
    s.pixels = c.codes;
    // Appends the end-of-bitmap code 0, 1 to every case's codes.
    s.pixels.insert(s.pixels.end(), {0, 1});
    if (c.work == 0) {
      EXPECT_THROW(BmpLoad(MakeBmp(s)), EInvalidGraphic);
      // rfind(..., 0) == 0 checks that the refusal message begins with that text.
      EXPECT_EQ(LastDecodeCounters().Refusal.rfind("decoding takes more than", 0), 0u);
      // The refusal must come before 2 << 20 = 2097152 steps are counted.
      EXPECT_LT(LastDecodeCounters().Work, uint64_t(2) << 20);
      continue;
    }
    auto bitmap = BmpLoad(MakeBmp(s));
    EXPECT_EQ(bitmap->Width(), c.width);
    // Exact counts, so a change in how the decoder walks codes shows up here even when the picture
    // is right.
    EXPECT_EQ(LastDecodeCounters().Work, c.work);
    EXPECT_TRUE(LastDecodeCounters().Refusal.empty());
  }
}

// Damaged copies and header lies (sizes, depth, compression, offsets through 0, 1, the most and
// far beyond the data) end in the bitmap's error or in a picture, never in a fault or a long walk.
TEST(BmpFiles, SurvivesDamageAndHeaderLies) {
  BmpSpec rle8;
  rle8.width = 6;
  rle8.height = 3;
  rle8.compression = BI_RLE8;
  rle8.colors = kGrey16;
  rle8.pixels = {0x03, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x02, 0x07, 0x00, 0x02,
                 0x02, 0x00, 0x02, 0x09, 0x00, 0x00, 0x08, 0x04, 0x00, 0x01};
  // The RLE4 copy keeps the RLE8 spec's size and colours and replaces only depth, compression and
  // codes.
  BmpSpec rle4 = rle8;
  rle4.bitCount = 4;
  rle4.compression = BI_RLE4;
  rle4.pixels = {0x05, 0x12, 0x00, 0x00, 0x00, 0x03, 0x34, 0x50, 0x02, 0x66, 0x00, 0x01};
  BmpSpec rgb;
  rgb.width = 3;
  rgb.height = 2;
  rgb.bitCount = 24;
  rgb.pixels.assign(24, 0x5A);
  // Byte offsets and widths of the header fields named to the fuzzer: file size at 2, pixel offset
  // at 10, header size 14, width 18, height 22, bit count 28 (2 bytes), compression 30, image size
  // 34, colours used 46 and important colours 50.
  const std::vector<fuzz::TSizeField> fields = {{2, 4, false},  {10, 4, false}, {14, 4, false}, {18, 4, false},
                                                {22, 4, false}, {28, 2, false}, {30, 4, false}, {34, 4, false},
                                                {46, 4, false}, {50, 4, false}};
  // Each spec gets its own seed: 601, 602 and 603.
  unsigned seed = 601;
  for (const BmpSpec* spec : {&rle8, &rle4, &rgb})
    fuzz::Fuzz(
        "bmp", MakeBmp(*spec), seed++,
        [](uint8_t* data, int32_t size) {
          fuzz::TGuardedStream stream(data, size);
          TBitmap bitmap;
          bitmap.LoadFromStream(&stream);
          // Drawing the loaded bitmap also runs its pixels through the canvas.
          fuzz::NoteAndDraw(bitmap);
        },
        fields);
}

TEST(BmpFiles, OS2HeadersAreReadAndWrittenBack) {
  BmpSpec core;
  core.headerSize = 12;
  core.width = 2;
  core.height = 2;
  core.colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Rows are two index bytes padded to four. The bottom row holds 1, 2 and the top row 3, 0.
  core.pixels = {1, 2, 0, 0, 3, 0, 0, 0};
  auto bitmap = BmpLoad(MakeBmp(core));
  EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
  EXPECT_EQ(Pixel(*bitmap, 0, 1), 0x0000FFu);  // red (0x00RRGGBB in the file)
  EXPECT_EQ(Pixel(*bitmap, 1, 1), 0x00FF00u);
  // The top-left pixel is index 3, 0x0000FF in the file (blue), which Pixel gives as 0xFF0000.
  EXPECT_EQ(Pixel(*bitmap, 0, 0), 0xFF0000u);
  std::vector<uint8_t> saved = BmpSave(*bitmap);
  // Byte 14 is the header size, still 12 after the save.
  EXPECT_EQ(U32At(saved, 14), 12u);  // still an OS/2 file
  auto again = BmpLoad(saved);
  EXPECT_EQ(Rows(*again), Rows(*bitmap));
  EXPECT_EQ(Pixel(*again, 0, 0), 0xFF0000u);

  // 16 bytes keep only the fields up to the bit count. 64 bytes add zero padding after the 40-byte
  // fields.
  for (uint32_t size : {16u, 64u}) {
    BmpSpec v2;
    v2.headerSize = size;
    v2.width = 1;
    v2.height = 1;
    v2.bitCount = 24;
    v2.pixels = {0x30, 0x20, 0x10, 0};
    auto loaded = BmpLoad(MakeBmp(v2));
    EXPECT_EQ(loaded->PixelFormat(), pf24bit) << size;
    // The file's bytes 0x30, 0x20, 0x10 are blue, green, red, which Pixel reports as 0x302010.
    EXPECT_EQ(Pixel(*loaded, 0, 0), 0x302010u) << size;
  }
}

TEST(BmpFiles, TopDownRowsAreTurnedBottomUp) {
  BmpSpec s;
  s.width = 1;
  s.height = -2;
  s.bitCount = 24;
  // Each row is three colour bytes plus one pad byte. In a top-down file the first row is the top
  // one.
  s.pixels = {0x00, 0x00, 0xFF, 0, 0xFF, 0x00, 0x00, 0};  // red on top, blue below
  auto bitmap = BmpLoad(MakeBmp(s));
  EXPECT_EQ(bitmap->Height(), 2);
  EXPECT_EQ(Pixel(*bitmap, 0, 0), 0x0000FFu);
  EXPECT_EQ(Pixel(*bitmap, 0, 1), 0xFF0000u);
  // The loaded bitmap keeps its rows bottom-up in memory, so row 0 lies at the higher address.
  EXPECT_GT(static_cast<uint8_t*>(bitmap->ScanLine(0)), static_cast<uint8_t*>(bitmap->ScanLine(1)));
}

TEST(BmpFiles, BitFieldsPickTheMatchingFormat) {
  struct Case {
    const char* name;
    uint32_t headerSize;
    uint16_t bitCount;
    uint32_t compression;
    std::vector<uint32_t> masks;
    std::vector<uint8_t> pixel;  // one pixel, padded
    TPixelFormat format;
    uint32_t rgb;
  };
  const Case cases[] = {
      {"565", 40, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0, 0}, pf16bit, 0x0000FF},
      {"555 as bit fields", 40, 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, {0x1F, 0x00, 0, 0}, pf15bit, 0xFF0000},
      {"555 plain", 40, 16, BI_RGB, {}, {0xE0, 0x03, 0, 0}, pf15bit, 0x00FF00},
      {"444 custom", 40, 16, BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F}, {0x00, 0x0F, 0, 0}, pfCustom, 0x0000FF},
      {"32 in a V5 header", 124, 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {0x11, 0x22, 0x33, 0x80},
       pf32bit, 0x112233},
      {"32 alpha bit fields", 40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {0x11, 0x22, 0x33, 0x80}, pf32bit,
       0x112233},
      {"32 custom", 56, 32, BI_BITFIELDS, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {0x00, 0x33, 0x22, 0x11}, pfCustom,
       0x332211},
  };
  for (const Case& k : cases) {
    BmpSpec s;
    s.headerSize = k.headerSize;
    s.width = 1;
    s.height = 1;
    s.bitCount = k.bitCount;
    s.compression = k.compression;
    s.masks = k.masks;
    s.pixels = k.pixel;
    auto bitmap = BmpLoad(MakeBmp(s));
    EXPECT_EQ(bitmap->PixelFormat(), k.format) << k.name;
    EXPECT_EQ(Pixel(*bitmap, 0, 0), k.rgb) << k.name;
    // The scan line holds the file's pixel bytes as they were, without reordering to another
    // channel layout.
    EXPECT_EQ(std::memcmp(bitmap->ScanLine(0), k.pixel.data(), k.pixel.size()), 0) << k.name;
    // Written back and read again: the same bytes and colour.
    auto again = BmpLoad(BmpSave(*bitmap));
    EXPECT_EQ(again->PixelFormat(), k.format) << k.name;
    EXPECT_EQ(Pixel(*again, 0, 0), k.rgb) << k.name;
  }
}

TEST(BmpFiles, ShortColourTablesAndMissingOffsets) {
  BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.colors = {0x123456, 0xABCDEF};
  s.pixels = {1, 0, 0, 0};
  // A pixel offset of 0 makes the loader take the pixels right after the colour table.
  s.offBits = 0;  // pixels right after the table
  auto bitmap = BmpLoad(MakeBmp(s));
  // Index 1 is 0xABCDEF in the file, reported red-low as 0xEFCDAB.
  EXPECT_EQ(Pixel(*bitmap, 0, 0), 0xEFCDABu);
  EXPECT_EQ(Pixel(*bitmap, 1, 0), 0x563412u);
  // Byte 46, the colours-used field, says the two-entry table is written back as two entries.
  EXPECT_EQ(U32At(BmpSave(*bitmap), 46), 2u);  // two colours written back

  // With a colours-used field of 0, an 8-bit table is read as all 256 entries. The table is grown
  // to match, so the pixels follow all of it.
  s.writeColorCount = false;  // 0: the full 256 entries
  s.colors.resize(256, 0x010203);
  s.offBits = -1;
  EXPECT_EQ(Pixel(*BmpLoad(MakeBmp(s)), 1, 0), 0x563412u);
}

// ---- malformed files --------------------------------------------------------------------------

BmpSpec ValidEightBit() {
  // A 4 x 3 picture of 4-byte rows needs no padding, so its 12 pixel bytes are the whole image.
  BmpSpec s;
  s.width = 4;
  s.height = 3;
  s.colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  s.pixels = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1};
  return s;
}

TEST(BmpFiles, EveryTruncationRaises) {
  BmpSpec rle;
  rle.width = 6;
  rle.height = 2;
  rle.compression = BI_RLE8;
  rle.colors = kGrey16;
  // A run of six 1s, end of line, an absolute run 1 to 4, then two 5s fill the 6 x 2 picture,
  // followed by the end code.
  rle.pixels = {0x06, 0x01, 0x00, 0x00, 0x00, 0x04, 1, 2, 3, 4, 0x02, 0x05, 0x00, 0x01};
  for (const std::vector<uint8_t>& file : {MakeBmp(ValidEightBit()), MakeBmp(rle)}) {
    ASSERT_NO_THROW(BmpLoad(file));
    for (size_t length = 1; length < file.size(); ++length)
      BmpExpectInvalid(std::vector<uint8_t>(file.begin(), file.begin() + length), "cut at " + std::to_string(length));
  }
}

TEST(BmpFiles, CorruptHeadersRaise) {
  const graphics_test::FieldPatch cases[] = {
      {"magic", 1, 'X', 1},
      {"header size 0", 14, 0, 4},
      {"header size 41", 14, 41, 4},
      {"header size 200", 14, 200, 4},
      {"width 0", 18, 0, 4},
      {"width negative", 18, uint32_t(-4), 4},
      {"height 0", 22, 0, 4},
      {"bit count 3", 28, 3, 2},
      {"bit count 64", 28, 64, 2},
      {"JPEG compression", 30, 4, 4},
      {"PNG compression", 30, 5, 4},
      {"unknown compression", 30, 9, 4},
      {"RLE4 on eight bits", 30, BI_RLE4, 4},
      {"bit fields on eight bits", 30, BI_BITFIELDS, 4},
      {"colour count beyond the pixel offset", 46, 1000, 4},
      {"pixel offset inside the header", 10, 20, 4},
      {"pixel offset past the end", 10, 5000, 4},
      {"huge size", 18, 0x7FFFFFFF, 4},
  };
  const std::vector<uint8_t> file = MakeBmp(ValidEightBit());
  // Each patch overwrites one field of an otherwise valid file with a value that must be refused.
  for (const graphics_test::FieldPatch& patch : cases) BmpExpectInvalid(Patched(file, patch), patch.name);

  BmpSpec topDownRle = ValidEightBit();
  topDownRle.height = -3;
  topDownRle.compression = BI_RLE8;
  // Run-length data with a negative (top-down) height is refused.
  BmpExpectInvalid(MakeBmp(topDownRle), "top-down run-length data");

  BmpSpec noColours = ValidEightBit();
  noColours.headerSize = 12;
  noColours.colors.clear();
  BmpExpectInvalid(MakeBmp(noColours), "eight bits without a colour table");

  BmpSpec badMasks;
  badMasks.width = 1;
  badMasks.height = 1;
  badMasks.bitCount = 16;
  badMasks.compression = BI_BITFIELDS;
  badMasks.pixels = {0, 0, 0, 0};
  // The cases are a zero red mask, red and green masks that overlap, and a red mask with a bit
  // above the 16-bit pixel.
  for (std::vector<uint32_t> masks : std::vector<std::vector<uint32_t>>{
           {0, 0x07E0, 0x001F}, {0xF800, 0xF800, 0x001F}, {0x1F800, 0x07E0, 0x001F}}) {
    badMasks.masks = masks;
    BmpExpectInvalid(MakeBmp(badMasks), "masks");
  }
}

TEST(BmpFiles, AFailedLoadKeepsTheOldPicture) {
  auto bitmap = MakeBitmap(3, 3, pf24bit, clRed);
  std::vector<uint8_t> before = Rows(*bitmap);
  std::vector<uint8_t> file = MakeBmp(ValidEightBit());
  // Dropping the last pixel byte makes the file short by one.
  file.resize(file.size() - 1);
  auto stream = StreamOf(file);
  EXPECT_THROW(bitmap->LoadFromStream(stream.get()), EInvalidGraphic);
  // Both the pixel format and the rows must survive the failed load.
  EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
  EXPECT_EQ(Rows(*bitmap), before);
}

TEST(BmpFiles, ReadingStopsAtTheEndOfTheImage) {
  std::vector<uint8_t> file = MakeBmp(ValidEightBit());
  const size_t length = file.size();
  file.insert(file.end(), {'t', 'a', 'i', 'l'});
  auto stream = StreamOf(file);
  TBitmap bitmap;
  bitmap.LoadFromStream(stream.get());
  // The stream is left right after the last pixel byte, so the four tail bytes stay unread.
  EXPECT_EQ(stream->Position(), int64_t(length));
}

}  // namespace

namespace {

// Pixels that start past the colour table, after bytes that belong to no field, are read from
// where the file header says, in either row order; the reading ends with the image.
TEST(BmpFiles, PixelsAfterAGapAreReadFromTheirOffsetInEitherRowOrder) {
  const std::vector<uint8_t> gap = {0xDE, 0xAD, 0xBE, 0xEF, 0x55, 0xAA, 0x11, 0x22};
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    BmpSpec s = ValidEightBit();
    if (topDown) s.height = -s.height;
    const std::vector<uint8_t> plain = MakeBmp(s);
    // plain.size() - pixels.size() is where the pixels start in the plain file. Adding the gap's
    // length places them after the gap.
    s.offBits = int64_t(plain.size() - s.pixels.size() + gap.size());
    s.pixels.insert(s.pixels.begin(), gap.begin(), gap.end());
    std::vector<uint8_t> file = MakeBmp(s);
    file.insert(file.end(), {'t', 'a', 'i', 'l'});
    auto stream = StreamOf(file);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream.get());
    // Reading ends after the image, before the four tail bytes, and never takes the gap bytes as
    // pixels.
    EXPECT_EQ(stream->Position(), int64_t(file.size() - 4));
    EXPECT_EQ(Indexes(bitmap, 8), Indexes(*BmpLoad(plain), 8));
    // In the bottom-up file the last stored row {1, 1, 1, 1} is the top. In the top-down file the
    // first stored row {0, 1, 2, 3} is.
    const std::vector<int> topRow = topDown ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{1, 1, 1, 1};
    EXPECT_EQ(Indexes(bitmap, 8)[0], topRow);
  }
}

}  // namespace
