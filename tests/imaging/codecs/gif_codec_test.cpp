// The GIF codec against netpbm's pamtogif and giftopnm: files written here decode there to the
// same pixels and transparency, files made there (interlaced, transparent, with comments, and
// frames joined into animations) read here to the same pixels, and damaged files end with the
// aborting flag and the target untouched.
#include "imaging/codecs/gif/gif_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "tests/imaging/codecs/netpbm_util.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/test_pictures.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace netpbm_test;

namespace {

// Tests the GIF codec in four ways: pictures written here are decoded by netpbm's giftopnm (and
// inspected with gifsicle), files made by pamtogif are read here, frames cut from pamtogif files
// are joined into animations, and cut, altered or fuzzed files are fed to the reader. ReadGIF and
// WriteGIF wrap ReadGIFStream and WriteGIFStream in the codec_runs helpers, so each test deals
// only in byte vectors. ReadGIF takes ownership of any mask the reader hands back through its out
// pointer. FrameOf and Animation work as a pair: FrameOf makes one pamtogif file into a frame with
// its own graphic control extension and local table, and Animation puts those frames after a
// header that has no global table. Only the GifCodec fixture tests need the netpbm tools; the
// GifReader and GifWriter tests build or write their files here and always run.
struct GifReadResult {
  bool ok = false;
  int32_t frames = 0;
  std::unique_ptr<TIEBitmap> bitmap = std::make_unique<TIEBitmap>();
  std::unique_ptr<TIEMask> mask;
};

// Reads the bytes through codec_runs::ReadGuarded and reports whether the read succeeded; preview
// is passed straight to the reader, and the frame count and mask land in the result.
GifReadResult ReadGIF(const Bytes& bytes, TIOParamsVals& params, bool preview = false) {
  GifReadResult result;
  // Starts null so the result's mask stays empty when the reader makes none.
  TIEMask* mask = nullptr;
  result.ok = codec_runs::ReadGuarded(bytes, [&](auto* stream, TCodecProgress& progress) {
    ReadGIFStream(stream, result.bitmap.get(), result.frames, params, progress, preview, mask, false);
  });
  // Hands the reader's mask to the unique_ptr, so it is freed with the result.
  result.mask.reset(mask);
  return result;
}

Bytes WriteGIF(TIEBitmap* bitmap, TIOParamsVals& params) {
  return codec_runs::WriteToMemory(
      [&](auto* stream, TCodecProgress& progress) { WriteGIFStream(stream, bitmap, params, progress); });
}

// Marks each pixel where (x + y) % 5 is 0 fully transparent and every other pixel opaque, e.g.
// (0,0), (1,4) and (2,3); only 0 and 255 occur, which a single transparent index can hold.
std::unique_ptr<TIEBitmap> GifWithAlpha(std::unique_ptr<TIEBitmap> bitmap) {
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) bitmap->SetAlphaAt(x, y, (x + y) % 5 == 0 ? 0 : 255);
  return bitmap;
}

// The one frame of a single-image GIF as a frame of an animation: a graphic control extension of
// our own, the descriptor with the file's global table made local, the image data.
Bytes FrameOf(const Bytes& gif, uint8_t packed, uint16_t delay, uint8_t transparentIndex) {
  // Packed byte 10 of the screen descriptor: bit 0x80 says a global table follows, and the low
  // three bits n give 2^(n+1) entries of 3 bytes, so n = 7 gives 3 << 8 = 768 bytes, starting
  // after the 6-byte signature and 7-byte descriptor.
  const size_t tableBytes = (gif[10] & 0x80) ? size_t(3) << ((gif[10] & 7) + 1) : 0;
  const Bytes table(gif.begin() + 13, gif.begin() + 13 + tableBytes);
  size_t at = 13 + tableBytes;
  // Graphic control extension: introducer, label 0xF9, block size 4, the packed byte as given, the
  // delay in little-endian order, the transparent index, then a zero terminator.
  Bytes frame = {0x21, 0xF9, 4, packed, uint8_t(delay), uint8_t(delay >> 8), transparentIndex, 0};
  while (at < gif.size() && gif[at] == 0x21) {  // extensions of the file are dropped
    // Skips the introducer and label; the inner loop then steps over each length-prefixed
    // sub-block, and the increment passes the zero-length terminator.
    at += 2;
    while (gif[at]) at += gif[at] + 1;
    ++at;
  }
  EXPECT_EQ(gif[at], 0x2C);
  // Copies the 10-byte image descriptor: separator, left, top, width, height, packed byte.
  frame.insert(frame.end(), gif.begin() + at, gif.begin() + at + 10);
  // Sets the local table flag, with the global table's size bits, so the global table copied next
  // serves as this frame's local table.
  frame.back() |= uint8_t(0x80 | (gif[10] & 7));
  frame.insert(frame.end(), table.begin(), table.end());
  // Steps past the descriptor and any local table the source already had, reaching the LZW minimum
  // code size byte.
  at += 10 + ((gif[at + 9] & 0x80) ? size_t(3) << ((gif[at + 9] & 7) + 1) : 0);
  const size_t data = at;
  ++at;
  while (gif[at]) at += gif[at] + 1;
  // Copies from the minimum code size byte through the data's zero terminator at at.
  frame.insert(frame.end(), gif.begin() + data, gif.begin() + at + 1);
  return frame;
}

// Header for frames that carry their own tables: packed byte 0 means no global table, followed by
// background index 0 and aspect 0; the frames follow and the trailer 0x3B ends the file.
Bytes Animation(const std::vector<Bytes>& frames, uint16_t width, uint16_t height) {
  Bytes file = test_files::ToBytes("GIF89a");
  test_files::PutLE16(file, width);
  test_files::PutLE16(file, height);
  file.insert(file.end(), {0, 0, 0});
  for (const Bytes& f : frames) file.insert(file.end(), f.begin(), f.end());
  file.push_back(0x3B);
  return file;
}

class GifCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp ends every test of this fixture before its body runs.
    if (!HaveTools({"pamtogif", "giftopnm"})) GTEST_SKIP() << "netpbm's pamtogif and giftopnm are needed";
  }
};

}  // namespace

TEST_F(GifCodec, WrittenFilesDecodeWithGiftopnmToTheSamePixels) {
  struct Case {
    const char* name;
    std::unique_ptr<TIEBitmap> (*make)();
    int32_t bits;
    bool interlaced, exact;
  } cases[] = {
      {"8 bits", [] { return test_pictures::FewColours(41, 23, 200); }, 8, false, true},
      {"8 bits interlaced", [] { return test_pictures::FewColours(41, 23, 200); }, 8, true, true},
      {"8 bits quantized", [] { return test_pictures::Gradient(40, 30); }, 8, false, false},
      {"4 bits", [] { return test_pictures::FewColours(17, 9, 16); }, 4, false, true},
      {"2 bits", [] { return test_pictures::FewColours(17, 9, 3); }, 2, false, true},
      {"1 bit", [] { return test_pictures::Checker1Bit(37, 11); }, 1, true, true},
      {"1 bit of two colours", [] { return test_pictures::FewColours(20, 8, 2); }, 1, false, true},
      {"8 bits with alpha", [] { return GifWithAlpha(test_pictures::FewColours(19, 9, 100)); }, 8, false, true},
      {"1 bit with alpha", [] { return GifWithAlpha(test_pictures::Checker1Bit(19, 9)); }, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bitmap = c.make();
    TIOParamsVals params(nullptr);
    // Picks the table size the writer uses: 1 << bits entries.
    params.BitsPerSample = c.bits;
    params.GIFInterlaced = c.interlaced;
    params.GIFComments.Add("written here");
    const Bytes file = WriteGIF(bitmap.get(), params);
    ASSERT_FALSE(file.empty());
    const std::string dir = test_files::MakeTempDir();
    // giftopnm writes the transparency plane to a file of its own and the colour image to its
    // output.
    const TNetpbmImage there =
        ParseNetpbm(RunTool("giftopnm -alphaout='" + dir + "/alpha.pgm' 2>/dev/null", file));
    ASSERT_TRUE(there.Valid());
    TIOParamsVals back(nullptr);
    GifReadResult read = ReadGIF(file, back);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.frames, 1);
    EXPECT_EQ(back.GIFInterlaced, c.interlaced);
    ASSERT_EQ(back.GIFComments.Count(), 1);
    EXPECT_EQ(back.GIFComments.Strings(0), "written here");
    std::vector<uint32_t> herePixels = PixelsOf(read.bitmap.get()), therePixels = PixelsOf(there),
                          sourcePixels = PixelsOf(bitmap.get());
    // For pictures with alpha, giftopnm's alpha plane and the reader's mask must both match the
    // source's opacity pixel for pixel.
    if (bitmap->HasAlphaChannel()) {
      const TNetpbmImage alpha = ParseNetpbm(test_files::ReadFileBytes(dir + "/alpha.pgm"));
      ASSERT_TRUE(alpha.Valid());
      ASSERT_TRUE(read.mask);
      for (int32_t y = 0; y < bitmap->Height(); ++y)
        for (int32_t x = 0; x < bitmap->Width(); ++x) {
          const bool opaque = bitmap->GetAlphaAt(x, y) == 255;
          EXPECT_EQ(alpha.samples[size_t(y) * alpha.width + x] != 0, opaque);
          EXPECT_EQ(read.mask->GetPixel(x, y) != 0, opaque);
          // Transparent pixels carry no colour.
          if (!opaque) herePixels[size_t(y) * bitmap->Width() + x] = therePixels[size_t(y) * bitmap->Width() + x] =
                           sourcePixels[size_t(y) * bitmap->Width() + x] = 0;
        }
    }
    // The reader and giftopnm must agree whatever colours the writer picked; only the exact cases
    // must also match the source, since the gradient is quantized to 256 colours.
    EXPECT_EQ(therePixels, herePixels);
    if (c.exact) {
      EXPECT_EQ(therePixels, sourcePixels);
    }
  }
}

TEST_F(GifCodec, AnImageAtAPlaceLiesWithinTheLogicalScreen) {
  if (!HaveTools({"gifsicle"})) GTEST_SKIP() << "gifsicle is needed";
  auto bitmap = test_pictures::FewColours(13, 7, 9);
  struct Case {
    int32_t left, top, screenWidth, screenHeight;
    const char* screen;  // as gifsicle shows it
  } cases[] = {
      {0, 0, 0, 0, "logical screen 13x7"},
      {5, 3, 0, 0, "logical screen 18x10"},
      {0, 0, 40, 30, "logical screen 40x30"},
      {5, 3, 40, 30, "logical screen 40x30"},
      {5, 3, 15, 30, "logical screen 18x30"},  // a screen too narrow for the place grows
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.left) + "," + std::to_string(c.top) + " on " +
                             std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight);
    SCOPED_TRACE(what);
    TIOParamsVals params(nullptr);
    params.GIFLeft = c.left;
    params.GIFTop = c.top;
    params.GIFScreenWidth = c.screenWidth;
    params.GIFScreenHeight = c.screenHeight;
    const Bytes file = WriteGIF(bitmap.get(), params);
    ASSERT_FALSE(file.empty());
    // gifsicle prints its report on stderr, hence the redirect.
    const std::string info = test_files::ToText(RunTool("gifsicle --info 2>&1", file));
    EXPECT_NE(info.find(c.screen), std::string::npos) << info;
    // gifsicle names a place only when it is not the corner.
    const std::string place = "image #0 13x7" +
                              (c.left || c.top ? " at " + std::to_string(c.left) + "," + std::to_string(c.top) : "") + "\n";
    EXPECT_NE(info.find(place), std::string::npos) << info;
    // giftopnm refuses an image past the screen's edge.
    const TNetpbmImage there = ParseNetpbm(RunTool("giftopnm", file));
    ASSERT_TRUE(there.Valid());
    EXPECT_EQ(PixelsOf(there), PixelsOf(bitmap.get()));
  }
}

TEST_F(GifCodec, PamtogifFilesReadToTheSamePixels) {
  struct Case {
    const char* name;
    std::unique_ptr<TIEBitmap> (*make)();
    const char* options;
  } cases[] = {
      {"256 colours", [] { return test_pictures::FewColours(50, 20, 256); }, ""},
      {"interlaced", [] { return test_pictures::FewColours(33, 19, 40); }, "-interlace"},
      {"few colours", [] { return test_pictures::FewColours(33, 7, 5); }, "-sort"},
      {"black and white", [] { return test_pictures::Checker1Bit(33, 7); }, ""},
      {"comment", [] { return test_pictures::FewColours(9, 7, 5); }, "-comment='made by pamtogif'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bitmap = c.make();
    const Bytes file = RunTool(std::string("pamtogif ") + c.options + " 2>/dev/null", ToPPM(bitmap.get()));
    ASSERT_FALSE(file.empty());
    // Pixels must match whether the reader keeps the palette or expands it; with
    // KeepNativePixelFormat the format must be ie8p, and the two-colour checker must read as ie1g
    // either way.
    for (bool native : {false, true}) {
      TIOParamsVals params(nullptr);
      params.KeepNativePixelFormat = native;
      GifReadResult read = ReadGIF(file, params);
      ASSERT_TRUE(read.ok);
      EXPECT_EQ(PixelsOf(read.bitmap.get()), PixelsOf(bitmap.get()));
      if (std::string(c.name) == "comment") {
        ASSERT_EQ(params.GIFComments.Count(), 1);
        EXPECT_EQ(params.GIFComments.Strings(0), "made by pamtogif");
      }
      if (std::string(c.name) == "black and white") {
        EXPECT_EQ(read.bitmap->PixelFormat(), ie1g);
      } else if (native) {
        EXPECT_EQ(read.bitmap->PixelFormat(), ie8p);
      }
    }
  }
  // A transparent colour that occurs gives a mask.
  auto picture = test_pictures::FewColours(12, 6, 4);
  const imaging::TRGB first = picture->GetPixelRGB(0, 0);
  char colour[16];
  // pamtogif takes the colour as #rrggbb, here that of pixel (0,0).
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", first.r, first.g, first.b);
  const Bytes transparent = RunTool(std::string("pamtogif -transparent='") + colour + "' 2>/dev/null", ToPPM(picture.get()));
  TIOParamsVals params(nullptr);
  GifReadResult read = ReadGIF(transparent, params);
  ASSERT_TRUE(read.ok);
  EXPECT_TRUE(params.GIFHasTransparentColor);
  ASSERT_TRUE(read.mask);
  // Every pixel of that colour, and only those, wherever in its row: the colour rows are spread
  // out over the indexes they are read from.
  for (int32_t y = 0; y < picture->Height(); ++y)
    for (int32_t x = 0; x < picture->Width(); ++x) {
      const imaging::TRGB p = picture->GetPixelRGB(x, y);
      const bool isFirst = p.r == first.r && p.g == first.g && p.b == first.b;
      // The mask holds 0 where the pixel is transparent and 255 elsewhere.
      EXPECT_EQ(read.mask->GetPixel(x, y), isFirst ? 0 : 255) << x << "," << y;
    }
}

TEST_F(GifCodec, FramesOfAnAnimation) {
  std::vector<Bytes> frames;
  std::vector<std::unique_ptr<TIEBitmap>> pictures;
  for (int i = 0; i < 5; ++i) {
    // Frame i is 10 + i pixels wide with 3 + i colours, so each frame differs and the widest, 14,
    // fits the 20x10 screen.
    pictures.push_back(test_pictures::FewColours(10 + i, 6, 3 + i));
    const Bytes gif = RunTool("pamtogif 2>/dev/null", ToPPM(pictures.back().get()));
    // Bits 2 to 4 of the packed byte hold the disposal, so (i % 4) << 2 gives disposal i % 4; the
    // delay is 10 * i and the transparent flag stays off.
    frames.push_back(FrameOf(gif, uint8_t((i % 4) << 2), uint16_t(10 * i), 0));
  }
  const Bytes file = Animation(frames, 20, 10);
  for (int32_t index : {0, 2, 4}) {
    TIOParamsVals params(nullptr);
    params.GIFImageIndex = index;
    GifReadResult read = ReadGIF(file, params);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.frames, 5);
    EXPECT_EQ(params.GIFImageCount, 5);
    // For index 4: delay 40 and disposal 0, read from that frame's own extension.
    EXPECT_EQ(params.GIFDelayTime, 10 * index);
    EXPECT_EQ(params.GIFDisposal, index % 4);
    EXPECT_EQ(params.GIFScreenWidth, 20);
    EXPECT_EQ(PixelsOf(read.bitmap.get()), PixelsOf(pictures[index].get()));
    // giftopnm agrees on the frame.
    const TNetpbmImage there = ParseNetpbm(RunTool("giftopnm -image=" + std::to_string(index + 1), file));
    EXPECT_EQ(PixelsOf(there), PixelsOf(pictures[index].get()));
  }
  // The parameters alone: the frame's fields and table without a bitmap.
  TIOParamsVals params(nullptr);
  params.GIFImageIndex = 3;
  // A preview read fills the parameters for frame 3, which is 10 + 3 = 13 wide, and leaves the
  // bitmap empty.
  GifReadResult preview = ReadGIF(file, params, true);
  ASSERT_TRUE(preview.ok);
  EXPECT_EQ(params.Width, 13);
  EXPECT_GT(params.ColorMapCount, 0);
  EXPECT_EQ(preview.bitmap->Width(), 0);
}

TEST(GifReader, TablesAndExtensionsOfOtherWriters) {
  // A two-entry red and blue table reads as colour; a frame without any table still reads; a
  // graphic control block longer than 4 bytes and an index past a short table stay in step.
  auto file = [](bool table, uint8_t gceSize) {
    Bytes b = test_files::ToBytes("GIF89a");
    // Screen 2 by 1; packed 0x80 is a global table with size bits 0, so 2 entries, here red then
    // blue.
    b.insert(b.end(), {2, 0, 1, 0, uint8_t(table ? 0x80 : 0), 0, 0});
    if (table) b.insert(b.end(), {255, 0, 0, 0, 0, 255});
    // Packed 1 sets the transparent flag, with index 200; a block size above 4 is padded with
    // zeros.
    b.insert(b.end(), {0x21, 0xF9, gceSize, 1, 0, 0, 200});
    for (int i = 4; i < gceSize; ++i) b.push_back(0);
    b.push_back(0);
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0});
    // LZW, minimum code size 2: clear (4), 1, 0, end (5) in 3-bit codes.
    b.insert(b.end(), {2, 2, 0x0C, 0x0A, 0, 0x3B});
    return b;
  };
  TIOParamsVals params(nullptr);
  GifReadResult colour = ReadGIF(file(true, 4), params);
  ASSERT_TRUE(colour.ok);
  EXPECT_EQ(colour.bitmap->PixelFormat(), ie24RGB);
  EXPECT_EQ(PixelsOf(colour.bitmap.get()), (std::vector<uint32_t>{0x0000FF, 0xFF0000}));
  EXPECT_EQ(params.GIFTransparentColor.r, 0);  // index 200 of a 2-entry table: black, not memory
  GifReadResult noTable = ReadGIF(file(false, 4), params);
  ASSERT_TRUE(noTable.ok);
  // Without any table, index 1 reads as white and index 0 as black.
  EXPECT_EQ(PixelsOf(noTable.bitmap.get()), (std::vector<uint32_t>{0xFFFFFF, 0}));
  GifReadResult longBlock = ReadGIF(file(true, 7), params);
  ASSERT_TRUE(longBlock.ok);
  EXPECT_EQ(PixelsOf(longBlock.bitmap.get()), PixelsOf(colour.bitmap.get()));
  // params is shared by all three reads, so this checks the last, long block.
  EXPECT_TRUE(params.GIFHasTransparentColor);
  EXPECT_FALSE(longBlock.mask);  // its transparent index 200 never occurs
}

TEST(GifWriter, HeaderTablesAndComments) {
  // 8 bits with alpha: 255 colours and the transparent entry 255 in a table of 256.
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 8;
  params.GIFComments.Add(std::string(300, 'c'));
  params.GIFComments.Add("");
  const Bytes file = WriteGIF(GifWithAlpha(test_pictures::Gradient(30, 20)).get(), params);
  ASSERT_GT(file.size(), 13u + 768);
  // 0xF7: global table present, colour resolution 7, and size bits 7, so 256 entries of 768 bytes,
  // which puts the graphic control extension at 13 + 768.
  EXPECT_EQ(file[10], 0xF7);
  EXPECT_TRUE(params.GIFHasTransparentColor);
  const size_t gce = 13 + 768;
  EXPECT_EQ(Bytes(file.begin() + gce, file.begin() + gce + 3), (Bytes{0x21, 0xF9, 4}));
  EXPECT_EQ(file[gce + 3] & 1, 1);
  EXPECT_EQ(file[gce + 6], 255);
  TIOParamsVals back(nullptr);
  GifReadResult read = ReadGIF(file, back);
  ASSERT_TRUE(read.ok);
  // A long comment goes out in sub-blocks, which read back as entries; the empty one is left out.
  ASSERT_EQ(back.GIFComments.Count(), 2);
  // The 300-byte comment comes back as a 255-byte entry and a 45-byte one; the empty comment adds
  // nothing, so two entries.
  EXPECT_EQ(back.GIFComments.Strings(0).size(), 255u);
  // 1 bit: a 2-entry table, black then white, packed byte 0x80.
  params.BitsPerSample = 1;
  const Bytes bilevel = WriteGIF(test_pictures::Checker1Bit(9, 4).get(), params);
  // Table present, size bits 0: 2 entries, colour resolution 0.
  EXPECT_EQ(bilevel[10], 0x80);
  EXPECT_EQ(Bytes(bilevel.begin() + 13, bilevel.begin() + 19), (Bytes{0, 0, 0, 255, 255, 255}));
  // Above 8 bits per sample the writer keeps to GIF's 256 colours.
  params.BitsPerSample = 16;
  EXPECT_EQ(WriteGIF(test_pictures::FewColours(9, 4, 20).get(), params)[10], 0xF7);
}

TEST(GifReader, DamagedFilesFailAndLeaveTheTargetAlone) {
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 8;
  params.GIFComments.Add("a comment");
  const Bytes valid = WriteGIF(GifWithAlpha(test_pictures::FewColours(30, 12, 60)).get(), params);
  ASSERT_FALSE(valid.empty());
  Bytes huge = valid;
  // 13 + 768 skips the header and table and 8 more skip the graphic control extension, reaching
  // the image descriptor; bytes 5 and 6 of it are the width.
  huge[13 + 768 + 8 + 5] = 0xFF, huge[13 + 768 + 8 + 6] = 0xFF;  // width 65535 over a few bytes
  Bytes noGif = valid;
  noGif[0] = 'X';
  for (const Bytes& bytes : {huge, noGif}) {
    // A filled 3 by 3 target shows whether a failed read touched it: its width must still be 3 and
    // no mask handed back.
    auto bitmap = std::make_unique<TIEBitmap>(3, 3, ie24RGB);
    bitmap->Fill(0x00FF00);
    fuzz::Bytes copy = bytes;
    fuzz::TGuardedStream stream(copy.data(), int32_t(copy.size()));
    codec_runs::TAbortableProgress progress;
    TIEMask* mask = nullptr;
    int32_t frames = 0;
    TIOParamsVals read(nullptr);
    ReadGIFStream(&stream, bitmap.get(), frames, read, progress, false, mask, false);
    EXPECT_TRUE(progress.aborting);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(bitmap->Width(), 3);
  }
  // Every cut ends in the aborting flag, but for those that take only the comment extension and
  // the trailer after the frame (the end of the stream stands for the trailer).
  for (size_t size = 0; size + 1 < valid.size(); ++size) {
    // Each cut from 0 bytes up to the comment extension's 0x21 0xFE must fail.
    if (valid[size] == 0x21 && valid[size + 1] == 0xFE) break;
    TIOParamsVals read(nullptr);
    EXPECT_FALSE(ReadGIF(Bytes(valid.begin(), valid.begin() + size), read).ok) << "cut at " << size;
  }
}

TEST(GifReader, FuzzedFiles) {
  std::vector<std::pair<std::string, Bytes>> samples;
  const std::pair<const char*, int32_t> layouts[] = {{"8", 8}, {"4", 4}, {"1", 1}};
  for (auto [name, bits] : layouts) {
    TIOParamsVals params(nullptr);
    params.BitsPerSample = bits;
    params.GIFInterlaced = bits == 4;
    params.GIFComments.Add("comment");
    // Samples of 8, 4 and 1 bits with 256, 16 and 2 colours, all with alpha and a comment; the
    // 4-bit one is interlaced.
    samples.emplace_back(name, WriteGIF(GifWithAlpha(test_pictures::FewColours(21, 9, 1 << bits)).get(), params));
  }
  unsigned seed = 8000;
  for (const auto& [name, file] : samples) {
    ASSERT_FALSE(file.empty());
    // Each sample gets its own seed, so the three runs alter their files differently.
    fuzz::Fuzz(name.c_str(), file, seed++, [](uint8_t* data, int32_t size) {
      for (int32_t index : {0, 1})
        for (bool preview : {false, true}) {
          fuzz::TGuardedStream stream(data, size);
          TIEBitmap bitmap;
          TIOParamsVals params(nullptr);
          params.GIFImageIndex = index;
          // KeepNativePixelFormat follows preview, so each altered file is read four ways: frames
          // 0 and 1, each full and as a preview.
          params.KeepNativePixelFormat = preview;
          codec_runs::TAbortableProgress progress;
          TIEMask* mask = nullptr;
          int32_t frames = 0;
          ReadGIFStream(&stream, &bitmap, frames, params, progress, preview, mask, false);
          // The reader hands the mask over, so each read must free it.
          delete mask;
        }
    });
  }
}
