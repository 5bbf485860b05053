// The PSD codec against ImageMagick: files written there read here to the same pixels and files
// written here (merged image and layers) decode there to the same pixels. Hand-made files cover
// resources and PackBits; damaged files end with the aborting flag.
#include "imaging/codecs/psd/psd_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/icc_profile.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "imaging/params/io_settings.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "tests/imaging/codecs/netpbm_util.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/magick_files.h"
#include "tests/support/test_pictures.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace netpbm_test;
using magick_files::MagickWriteEach;
using magick_files::TMagickSource;
using test_files::PutBE16;
using test_files::PutBE32;

namespace {

// What one read produced: ok is the guarded run's outcome, bitmap is allocated empty up front so
// the codec always has a target, and layers is filled only when ReadPSD hands the codec a list.
struct PsdReadResult {
  bool ok = false;
  std::unique_ptr<TIEBitmap> bitmap = std::make_unique<TIEBitmap>();
  TPSDLayers layers;
};

// loadLayers goes to the codec unchanged, while withLayers only decides whether the codec gets the
// result's layer list or a null pointer; the tests pair false with true to read the merged image
// yet still see whether any layers came back.
PsdReadResult ReadPSD(const Bytes& bytes, TIOParamsVals& params, bool loadLayers = false, bool withLayers = false) {
  PsdReadResult result;
  result.ok = codec_runs::ReadGuarded(bytes, [&](vcl::TStream* stream, TCodecProgress& progress) {
    ReadPSDStream(stream, result.bitmap.get(), params, progress, loadLayers, withLayers ? &result.layers : nullptr);
  });
  return result;
}

// The layer list defaults to empty, so single-image tests write only the merged image; the tests
// treat an empty result as a failed save.
Bytes WritePSD(TIEBitmap* bitmap, TIOParamsVals& params, const TPSDLayers& layers = {}) {
  return codec_runs::WriteToMemory(
      [&](vcl::TStream* stream, TCodecProgress& progress) { WritePSDStream(stream, params, progress, bitmap, layers); });
}

// A raw-data PSD of one 8-bit grey or indexed channel with the given resources.
Bytes PsdHandMade(int32_t mode, int32_t width, int32_t height, const Bytes& colourData, const Bytes& resources,
               const Bytes& pixels) {
  // The 12-byte start: the signature, version 1 as a big-endian word, then six zero bytes.
  Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  // Then channel count 1, height before width, 8 bits per channel and the colour mode, making a
  // 26-byte header.
  PutBE16(b, 1), PutBE32(b, uint32_t(height)), PutBE32(b, uint32_t(width)), PutBE16(b, 8), PutBE16(b, uint32_t(mode));
  PutBE32(b, uint32_t(colourData.size()));
  b.insert(b.end(), colourData.begin(), colourData.end());
  PutBE32(b, uint32_t(resources.size()));
  b.insert(b.end(), resources.begin(), resources.end());
  // A zero-length layer and mask section, then compression 0, so the pixels that follow are taken
  // raw, one byte per pixel, row by row.
  PutBE32(b, 0);
  PutBE16(b, 0);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Wraps data as one image resource: the signature, the ID, a zero word for an empty name, the
// length, then the data padded to an even size, so a 3-byte payload takes 4 bytes.
Bytes Resource(uint32_t id, const Bytes& data) {
  Bytes r = {'8', 'B', 'I', 'M'};
  PutBE16(r, id), PutBE16(r, 0), PutBE32(r, uint32_t(data.size()));
  r.insert(r.end(), data.begin(), data.end());
  if (r.size() % 2) r.push_back(0);
  return r;
}

class PsdCodec : public ::testing::Test {
 protected:
  // The reading test makes its files with convert and the writing tests decode through it, so
  // without it the fixture's tests are skipped rather than failed.
  void SetUp() override {
    if (!HaveTools({"convert"})) GTEST_SKIP() << "ImageMagick's convert is needed";
  }
};

}  // namespace

TEST_F(PsdCodec, ImageMagickFilesReadToTheSamePixels) {
  struct Case {
    const char* name;
    std::unique_ptr<TIEBitmap> (*make)();
    const char* options;
    int32_t bits, samples;
  } cases[] = {
      {"rgb", [] { return test_pictures::Gradient(37, 21); }, "-depth 8", 8, 3},
      {"rgb 16 bits", [] { return test_pictures::Gradient(17, 9); }, "-depth 16", 16, 3},
      {"indexed", [] { return test_pictures::FewColours(23, 7, 40); }, "-depth 8 -type palette", 8, 1},
      {"rgb raw", [] { return test_pictures::Gradient(13, 5); }, "-depth 8 -compress none", 8, 3},
  };
  // Grey, 8 and 16 bits, besides.
  auto grey = std::make_unique<TIEBitmap>(19, 6, ie24RGB);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 19; ++x) {
      // Grey from position, e.g. x=2, y=1 gives 31; stored as RGB with equal channels, so one
      // bitmap serves for both the 8- and 16-bit grey files.
      const uint8_t v = uint8_t(x * 13 + y * 5);
      grey->SetPixel24(x, y, TRGB{v, v, v});
    }
  const char* const greyDepths[] = {"8", "16"};
  // ImageMagick makes every file in one start.
  std::vector<std::unique_ptr<TIEBitmap>> bitmaps;
  std::vector<TMagickSource> sources;
  for (auto& c : cases) {
    bitmaps.push_back(c.make());
    // Each case becomes a PPM handed to ImageMagick with its own options and one PSD output, hence
    // files[i][0] below.
    sources.push_back({ToPPM(bitmaps.back().get()), "ppm", "", {{c.options, "psd"}}});
  }
  for (const char* depth : greyDepths)
    sources.push_back({ToPPM(grey.get()), "ppm", "", {{std::string("-type grayscale -depth ") + depth, "psd"}}});
  // The result is indexed in the order the sources were added: the cases first, then one file per
  // grey depth, which is why the grey loop starts at std::size(cases).
  const std::vector<std::vector<Bytes>> files = MagickWriteEach(sources);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    TIEBitmap* bitmap = bitmaps[i].get();
    const Bytes& file = files[i][0];
    ASSERT_FALSE(file.empty());
    TIOParamsVals params(nullptr);
    PsdReadResult read = ReadPSD(file, params);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(params.BitsPerSample, c.bits);
    EXPECT_EQ(params.SamplesPerPixel, c.samples);
    // The parameters report the file's own depth and sample count, e.g. 16 and 3 for the 16-bit
    // case.
    EXPECT_EQ(PixelsOf(read.bitmap.get()), PixelsOf(bitmap));
  }
  for (size_t k = 0; k < std::size(greyDepths); ++k) {
    const char* depth = greyDepths[k];
    const Bytes& file = files[std::size(cases) + k][0];
    TIOParamsVals params(nullptr);
    // KeepNativePixelFormat keeps grey as grey, so the pixel format shows the file's depth: the
    // first character of "8" or "16" picks ie8g or ie16g.
    params.KeepNativePixelFormat = true;
    PsdReadResult read = ReadPSD(file, params);
    ASSERT_TRUE(read.ok) << depth;
    EXPECT_EQ(read.bitmap->PixelFormat(), depth[0] == '8' ? ie8g : ie16g);
    EXPECT_EQ(PixelsOf(read.bitmap.get()), PixelsOf(grey.get())) << depth;
  }
  // CMYK is kept as the file's (inverted) ink values.
  auto colours = test_pictures::FewColours(11, 4, 6);
  // ImageMagick writes the colours as a CMYK PSD, then dumps that file's first image as raw CMYK
  // bytes, four per pixel, as the expected inks.
  const Bytes cmykFile = RunTool("convert ppm:- -depth 8 -colorspace cmyk psd:-", ToPPM(colours.get()));
  const Bytes inks = RunTool("convert 'psd:-[0]' -depth 8 cmyk:-", cmykFile);
  TIOParamsVals params(nullptr);
  params.KeepNativePixelFormat = true;
  PsdReadResult cmyk = ReadPSD(cmykFile, params);
  ASSERT_TRUE(cmyk.ok);
  ASSERT_EQ(cmyk.bitmap->PixelFormat(), ieCMYK);
  ASSERT_EQ(inks.size(), size_t(11 * 4 * 4));
  for (int32_t y = 0; y < 4; ++y) {
    const auto* row = static_cast<const uint8_t*>(cmyk.bitmap->GetScanline(y));
    // Each row holds 11 pixels of 4 bytes, 44 bytes; the reader's byte is 255 minus ImageMagick's
    // ink, so an ink of 0 reads as 255.
    for (int32_t i = 0; i < 11 * 4; ++i) ASSERT_EQ(row[i], 255 - inks[size_t(y) * 44 + i]) << y << " " << i;
  }
}

TEST_F(PsdCodec, WrittenFilesDecodeInImageMagickToTheSamePixels) {
  struct Case {
    const char* name;
    std::unique_ptr<TIEBitmap> (*make)();
    TIEPixelFormat format;
    bool magick;  // this ImageMagick reads indexed files only when they have a layer section
  } cases[] = {
      {"rgb", [] { return test_pictures::Gradient(37, 21); }, ie24RGB, true},
      {"runs", [] { return test_pictures::FewColours(300, 5, 3); }, ie24RGB, true},
      {"grey", [] { return test_pictures::Gradient(20, 8); }, ie8g, true},
      {"indexed", [] { return test_pictures::FewColours(20, 8, 30); }, ie8p, false},
      {"bitmap", [] { return test_pictures::Checker1Bit(45, 13); }, ie1g, true},
      {"rgb 16 bits", [] { return test_pictures::Gradient(16, 6); }, ieRGB48, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = c.make();
    auto bitmap = std::make_unique<TIEBitmap>();
    // A copy of the made picture is converted, so what is written and compared has exactly the
    // case's format, e.g. ie1g for the checkerboard.
    bitmap->Assign(source.get());
    if (bitmap->PixelFormat() != c.format) bitmap->ConvertTo(c.format);
    TIOParamsVals params(nullptr);
    const Bytes file = WritePSD(bitmap.get(), params);
    ASSERT_FALSE(file.empty());
    if (c.magick) {
      const TNetpbmImage decoded = ParseNetpbm(RunTool("convert 'psd:-[0]' -depth 8 ppm:-", file));
      ASSERT_TRUE(decoded.Valid());
      EXPECT_EQ(PixelsOf(decoded), PixelsOf(bitmap.get()));
    }
    TIOParamsVals back(nullptr);
    back.KeepNativePixelFormat = true;
    // Read back with the native format kept, the file must give the format and pixels written,
    // indexed included, which ImageMagick is not asked to check.
    PsdReadResult read = ReadPSD(file, back);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.bitmap->PixelFormat(), c.format);
    EXPECT_EQ(PixelsOf(read.bitmap.get()), PixelsOf(bitmap.get()));
  }
}

TEST_F(PsdCodec, LayersWithAMaskGoBothWays) {
  auto merged = test_pictures::Gradient(40, 30);
  TPSDLayers layers(3);
  layers[0].Bitmap = test_pictures::FewColours(20, 10, 5);
  layers[0].PosX = 3, layers[0].PosY = 4, layers[0].Name = "First", layers[0].Transparency = 200;
  // Alpha grows by 12 per column, so column 10 holds 120, the value checked after reading back.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) layers[0].Bitmap->SetAlphaAt(x, y, uint8_t(x * 12));
  layers[1].Bitmap = std::make_unique<TIEBitmap>(8, 6, ie8g);
  layers[1].Bitmap->Fill(0x80);
  // A one-valued grey mask placed at 5,6; its visibility is never set here, yet reading back
  // expects it hidden.
  layers[1].IsMask = true, layers[1].PosX = 5, layers[1].PosY = 6;
  layers[2].Bitmap = test_pictures::Gradient(12, 9);
  // The stated 24 x 18 is twice the bitmap's 12 x 9; the layer read back is 24 wide while the
  // caller's bitmap stays 12 wide.
  layers[2].Name = "Second", layers[2].Visible = false, layers[2].Width = 24, layers[2].Height = 18;
  TIOParamsVals params(nullptr);
  const Bytes file = WritePSD(merged.get(), params, layers);
  ASSERT_FALSE(file.empty());
  // The caller's layers are not changed: the second is still 12 x 9 and has no alpha.
  EXPECT_EQ(layers[2].Bitmap->Width(), 12);
  EXPECT_FALSE(layers[2].Bitmap->HasAlphaChannel());
  // ImageMagick sees the merged image and the two layers.
  EXPECT_EQ(PixelsOf(ParseNetpbm(RunTool("convert 'psd:-[0]' -depth 8 ppm:-", file))), PixelsOf(merged.get()));
  // Index 1 in ImageMagick's list is the first layer; its alpha is dropped so only colour is
  // compared.
  const TNetpbmImage first = ParseNetpbm(RunTool("convert 'psd:-[1]' -depth 8 -alpha off ppm:-", file));
  EXPECT_EQ(PixelsOf(first), PixelsOf(layers[0].Bitmap.get()));

  // Read back here: without LoadLayers the merged image; with it the layers and no merged image.
  TIOParamsVals plain(nullptr);
  // With a list given but loadLayers false, the list stays empty and the merged image is what
  // loads.
  PsdReadResult merge = ReadPSD(file, plain, false, true);
  ASSERT_TRUE(merge.ok);
  EXPECT_TRUE(merge.layers.empty());
  EXPECT_EQ(PixelsOf(merge.bitmap.get()), PixelsOf(merged.get()));
  TIOParamsVals withLayers(nullptr);
  // With loadLayers true all three layers come back and the bitmap passed in stays empty.
  PsdReadResult read = ReadPSD(file, withLayers, true, true);
  ASSERT_TRUE(read.ok);
  EXPECT_TRUE(read.bitmap->IsEmpty());
  ASSERT_EQ(read.layers.size(), 3u);
  EXPECT_EQ(read.layers[0].Name, "First");
  EXPECT_EQ(read.layers[0].PosX, 3);
  EXPECT_EQ(read.layers[0].PosY, 4);
  EXPECT_EQ(read.layers[0].Transparency, 200);
  EXPECT_EQ(PixelsOf(read.layers[0].Bitmap.get()), PixelsOf(layers[0].Bitmap.get()));
  EXPECT_EQ(read.layers[0].Bitmap->GetAlphaAt(10, 3), 120);
  EXPECT_TRUE(read.layers[1].IsMask);
  EXPECT_FALSE(read.layers[1].Visible);
  EXPECT_EQ(read.layers[1].PosX, 5);
  EXPECT_EQ(read.layers[1].Bitmap->Width(), 8);
  EXPECT_EQ(read.layers[1].Bitmap->GetPixel8(2, 2), 0x80);
  EXPECT_EQ(read.layers[2].Name, "Second");
  EXPECT_FALSE(read.layers[2].Visible);
  EXPECT_EQ(read.layers[2].Bitmap->Width(), 24);
}

TEST(PsdFormat, ResourcesAndPackBits) {
  // Resolution in pixels per centimetre, a transparent palette index, XMP.
  Bytes resolution;
  // Each resolution is a 16.16 fixed-point value followed by two unit words; 100.0 and 50.0 pixels
  // per centimetre make 254 and 127 dpi at 2.54 cm per inch.
  PutBE32(resolution, 100u << 16), PutBE16(resolution, 2), PutBE16(resolution, 2);
  PutBE32(resolution, 50u << 16), PutBE16(resolution, 2), PutBE16(resolution, 2);
  Bytes resources = Resource(1005, resolution);
  const Bytes index = {0, 5};
  const Bytes xmp = {'<', 'x', '/', '>'};
  // After the resolution come the transparent index 5, the XMP text and a second, two-byte
  // resolution resource; the expected 254 and 127 show that short one does not change the
  // resolution.
  for (const Bytes& r : {Resource(1047, index), Resource(1060, xmp), Resource(1005, Bytes{1, 2})})
    resources.insert(resources.end(), r.begin(), r.end());
  // The colour data is a planar palette, 256 reds, then 256 greens, then 256 blues: byte 5 is the
  // red of index 5 and byte 263 the green of index 7.
  Bytes palette(768, 0);
  palette[5] = 0xFF, palette[256 + 7] = 0xEE;
  // Indices 5, 7, 5, 1: pixel 0 reads as 0xFF0000, pixel 1 as 0x00EE00, and both pixels of index 5
  // get alpha 0 from the transparent-index resource, the rest 255.
  const Bytes pixels = {5, 7, 5, 1};
  TIOParamsVals params(nullptr);
  params.KeepNativePixelFormat = true;
  PsdReadResult read = ReadPSD(PsdHandMade(2, 4, 1, palette, resources, pixels), params);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(params.DpiX, 254);
  EXPECT_EQ(params.DpiY, 127);
  EXPECT_EQ(params.XMPPacket, "<x/>");
  ASSERT_EQ(read.bitmap->PixelFormat(), ie8p);
  EXPECT_EQ(PixelsOf(read.bitmap.get())[0], 0xFF0000u);
  EXPECT_EQ(PixelsOf(read.bitmap.get())[1], 0x00EE00u);
  ASSERT_TRUE(read.bitmap->HasAlphaChannel());
  EXPECT_EQ(read.bitmap->GetAlphaAt(0, 0), 0);
  EXPECT_EQ(read.bitmap->GetAlphaAt(1, 0), 255);
  EXPECT_EQ(read.bitmap->GetAlphaAt(2, 0), 0);
  // Without a resolution resource: the library's defaults.
  TIOParamsVals plain(nullptr);
  ASSERT_TRUE(ReadPSD(PsdHandMade(1, 4, 1, {}, {}, pixels), plain).ok);
  EXPECT_EQ(plain.DpiX, IEDefaultDpiX);

  // PackBits: 255 repeats twice; 128 does nothing (a writer's padding, never a 129-byte run).
  Bytes packed = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  // One channel, one row of four pixels, 8 bits, mode 1; then zero lengths for colour data,
  // resources and the layer section.
  PutBE16(packed, 1), PutBE32(packed, 1), PutBE32(packed, 4), PutBE16(packed, 8), PutBE16(packed, 1);
  PutBE32(packed, 0), PutBE32(packed, 0), PutBE32(packed, 0);
  // Compression 1 selects run-length rows, preceded by one big-endian byte count per row, here 6
  // for the single row.
  PutBE16(packed, 1), PutBE16(packed, 6);
  // 255 is -1 as a signed count, so the next byte 9 repeats 1 - (-1) = 2 times; 128 is skipped; 1
  // copies the next 2 bytes, 3 and 4; the row reads 9, 9, 3, 4.
  packed.insert(packed.end(), {255, 9, 128, 1, 3, 4});
  TIOParamsVals runs(nullptr);
  runs.KeepNativePixelFormat = true;
  PsdReadResult unpacked = ReadPSD(packed, runs);
  ASSERT_TRUE(unpacked.ok);
  EXPECT_EQ(PixelsOf(unpacked.bitmap.get()), (std::vector<uint32_t>{0x090909, 0x090909, 0x030303, 0x040404}));

  uint8_t out[300];
  const uint8_t row[] = {1, 1, 1, 1, 1, 2, 3, 3};
  // The five 1s become -4 and 1; the rest, 2, 3, 3, stays one literal of three bytes under header
  // 2, the pair of 3s included: 6 bytes in all.
  ASSERT_EQ(PSDPackBits(row, 8, out), 6);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{uint8_t(-4), 1, 2, 2, 3, 3}));
  std::vector<uint8_t> distinct(130);
  for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = uint8_t(i);
  // 130 distinct bytes make a 128-byte literal with header 127 at out[0], then a 2-byte literal
  // with header 1 at out[129]: 1 + 128 + 1 + 2 = 132 bytes.
  ASSERT_EQ(PSDPackBits(distinct.data(), 130, out), 132);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[129], 1);
}

// Where a PSD file's first layer record and its first channel's data start.
struct TPsdLayerPlaces {
  size_t record = 0, channelData = 0;
};
// Walks a file this writer made: past the 26-byte header, then the colour data and resources, each
// behind a 4-byte length, then the section length, layer-info length and 2-byte layer count to the
// first record; channel data follows the last record.
TPsdLayerPlaces FindPsdLayerPlaces(const Bytes& file) {
  // Reads a big-endian 32-bit length; the file is expected to hold every offset the walk reaches.
  auto be32 = [&](size_t at) { return size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3]; };
  size_t at = 26;
  at += 4 + be32(at);  // colour mode data
  at += 4 + be32(at);  // resources
  TPsdLayerPlaces places;
  places.record = at + 4 + 4 + 2;
  // The layer count sits 8 bytes into the section, after the section length and the layer-info
  // length.
  const size_t count = size_t(file[at + 8]) << 8 | file[at + 9];
  at = places.record;
  for (size_t i = 0; i < count; ++i) {
    const size_t channels = size_t(file[at + 16]) << 8 | file[at + 17];
    // A record has 16 bytes, a 2-byte channel count, 6 bytes per channel and 12 more before its
    // extra data; e.g. 4 channels take 18 + 24 + 12 = 54 bytes.
    at += 18 + channels * 6 + 12;
    at += 4 + be32(at);  // the extra data
  }
  places.channelData = at;
  return places;
}

TEST(PsdFormat, AMergedImageLoadsWhateverItsOneLayerHolds) {
  // Converters write one layer beside the merged image, 16-bit layers often deflate-coded:
  // the merged image still loads, the layer only lends it what this reader can decode.
  struct Case {
    const char* name;
    TIEPixelFormat format;
    bool deflateLayer;  // else a layer record this reader cannot follow
  } cases[] = {
      {"8-bit RGB, deflate layer", ie24RGB, true},     {"16-bit RGB, deflate layer", ieRGB48, true},
      {"16-bit grey, deflate layer", ie16g, true},     {"8-bit RGB, damaged layer", ie24RGB, false},
      {"16-bit grey, damaged layer", ie16g, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto merged = std::make_unique<TIEBitmap>();
    merged->Assign(test_pictures::Gradient(17, 9).get());
    merged->ConvertTo(c.format);
    TPSDLayers layers(1);
    layers[0].Bitmap = std::make_unique<TIEBitmap>();
    layers[0].Bitmap->Assign(merged.get());
    TIOParamsVals params(nullptr);
    Bytes file = WritePSD(merged.get(), params, layers);
    ASSERT_FALSE(file.empty());
    const TPsdLayerPlaces places = FindPsdLayerPlaces(file);
    if (c.deflateLayer) {
      // The first channel's compression word becomes 3, the coding the case names call deflate;
      // the data after it is left as written.
      file[places.channelData] = 0, file[places.channelData + 1] = 3;
    } else {
      // Bytes 16 and 17 of the first record are its channel count; 99 sends a reader's walk past
      // the record's real end.
      file[places.record + 16] = 0, file[places.record + 17] = 99;  // more channels than a layer has
    }
    TIOParamsVals back(nullptr);
    back.KeepNativePixelFormat = true;
    PsdReadResult read = ReadPSD(file, back, false, true);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.bitmap->PixelFormat(), c.format);
    EXPECT_EQ(PixelsOf(read.bitmap.get()), PixelsOf(merged.get()));
    // Asked for the layers themselves, a record that cannot be followed still fails the read.
    TIOParamsVals asLayers(nullptr);
    // With loadLayers the deflate file still reads, but the one whose record cannot be followed
    // fails, since ok must equal deflateLayer.
    EXPECT_EQ(ReadPSD(file, asLayers, true, true).ok, c.deflateLayer);
  }
}

TEST(PsdFormat, IptcIsWrittenAsPlainRecordsThatOtherProgramsRead) {
  if (!HaveTools({"exiftool"})) GTEST_SKIP() << "exiftool is needed";
  auto bitmap = test_pictures::Gradient(12, 7);
  TIOParamsVals params(nullptr);
  const std::string caption = "A harbour at dawn", keyword = "boats";
  // Record 2, datasets 120 and 25, which exiftool lists as Caption-Abstract and Keywords, in that
  // order in its output.
  params.IPTCInfoList.AddItem(2, 120, int32_t(caption.size()), caption.data());
  params.IPTCInfoList.AddItem(2, 25, int32_t(keyword.size()), keyword.data());
  const Bytes file = WritePSD(bitmap.get(), params);
  ASSERT_FALSE(file.empty());
  const Bytes listed = RunTool("exiftool -q -q -s3 -IPTC:Caption-Abstract -IPTC:Keywords -", file);
  EXPECT_EQ(std::string(listed.begin(), listed.end()), caption + "\n" + keyword + "\n");
  // The resource starts with the records themselves.
  const Bytes marker = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
  const auto at = std::search(file.begin(), file.end(), marker.begin(), marker.end());
  ASSERT_NE(at, file.end());
  EXPECT_EQ(*(at + 12), 0x1C);
  // Read back here, and so are the files whose resource holds the wrapped form.
  auto captionOf = [](const TIOParamsVals& p) {
    // Returns the first caption found, or an empty string when no record 2, dataset 120 is
    // present.
    for (int32_t i = 0; i < p.IPTCInfoList.GetCount(); ++i)
      if (p.IPTCInfoList.GetRecordNumber(i) == 2 && p.IPTCInfoList.GetDataSet(i) == 120)
        return std::string(p.IPTCInfoList.Items(i).Data.begin(), p.IPTCInfoList.Items(i).Data.end());
    return std::string();
  };
  TIOParamsVals back(nullptr);
  ASSERT_TRUE(ReadPSD(file, back).ok);
  EXPECT_EQ(captionOf(back), caption);
  // A hand-made grey file whose resource 1028 holds the list in the form SaveToBuffer(true) gives;
  // the reader must find the same caption there.
  const Bytes wrapped = PsdHandMade(1, 2, 1, {}, Resource(1028, params.IPTCInfoList.SaveToBuffer(true)), Bytes{9, 9});
  TIOParamsVals old(nullptr);
  ASSERT_TRUE(ReadPSD(wrapped, old).ok);
  EXPECT_EQ(captionOf(old), caption);
}

TEST(PsdFormat, DamagedFilesFail) {
  Bytes twelve = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  // A bare 26-byte header, one channel of 1 x 1 in mode 1, declaring 12 bits per channel with
  // nothing after it.
  PutBE16(twelve, 1), PutBE32(twelve, 1), PutBE32(twelve, 1), PutBE16(twelve, 12), PutBE16(twelve, 1);
  const Bytes cases[] = {
      twelve,                                                       // 12 bits per channel
      PsdHandMade(1, 4, 1, {}, {}, Bytes{1, 2}),                        // rows cut short
      PsdHandMade(1, 60000, 60000, {}, {}, Bytes(100, 0)),              // a size no data could fill
      PsdHandMade(5, 4, 1, {}, {}, Bytes{1, 2, 3, 4}),                  // no such colour mode
  };
  // Each case must end as a failed guarded read, not as a picture.
  for (const Bytes& bytes : cases) {
    TIOParamsVals params(nullptr);
    EXPECT_FALSE(ReadPSD(bytes, params).ok);
  }
  // Float grey has no colour mode.
  TIEBitmap floats(2, 2, ie32f);
  TIOParamsVals params(nullptr);
  EXPECT_TRUE(WritePSD(&floats, params).empty());
}

TEST(PsdFormat, FuzzedFiles) {
  auto merged = test_pictures::Gradient(14, 9);
  TPSDLayers layers(2);
  layers[0].Bitmap = test_pictures::FewColours(6, 5, 4);
  layers[1].Bitmap = std::make_unique<TIEBitmap>(3, 2, ie8g);
  layers[1].IsMask = true;
  TIOParamsVals params(nullptr);
  // One source with a colour layer and a mask, one indexed with a palette, so both the layer
  // section and the colour data are damaged.
  const Bytes withLayers = WritePSD(merged.get(), params, layers);
  auto indexed = test_pictures::FewColours(12, 5, 20);
  indexed->ConvertTo(ie8p);
  const Bytes paletted = WritePSD(indexed.get(), params);
  unsigned seed = 7900;
  for (const Bytes& file : {withLayers, paletted}) {
    ASSERT_FALSE(file.empty());
    // Every prefix shorter than the whole file, from empty up, must fail to read.
    for (size_t size = 0; size < file.size(); ++size) {
      TIOParamsVals read(nullptr);
      EXPECT_FALSE(ReadPSD(Bytes(file.begin(), file.begin() + size), read).ok) << "cut at " << size;
    }
    fuzz::Fuzz("psd", file, seed++, [](uint8_t* data, int32_t size) {
      // Each mutated file is read twice, as merged image and as layers; an aborted read is
      // skipped, any other result is drawn, layers included.
      for (bool loadLayers : {false, true}) {
        fuzz::TGuardedStream stream(data, size);
        TIEBitmap bitmap;
        TIOParamsVals params(nullptr);
        TPSDLayers layers;
        codec_runs::TAbortableProgress progress;
        ReadPSDStream(&stream, &bitmap, params, progress, loadLayers, &layers);
        if (progress.aborting) continue;
        fuzz::NoteAndDraw(bitmap);
        for (auto& layer : layers)
          if (layer.Bitmap) fuzz::NoteAndDraw(*layer.Bitmap);
      }
    });
  }
}

TEST(PsdFormat, CMYKWithAProfileConvertsThroughItWhenColourManaged) {
  const Bytes profile = test_files::ReadFileBytes("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  if (profile.empty()) GTEST_SKIP() << "the CMYK profile that tools/install-deps installs is needed";
  constexpr int32_t kWidth = 16, kHeight = 4;
  Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  // Four channels, 4 high, 16 wide, 8 bits, mode 4, with the profile as resource 1039.
  PutBE16(b, 4), PutBE32(b, kHeight), PutBE32(b, kWidth), PutBE16(b, 8), PutBE16(b, 4);
  PutBE32(b, 0);
  const Bytes resources = Resource(1039, profile);
  PutBE32(b, uint32_t(resources.size()));
  b.insert(b.end(), resources.begin(), resources.end());
  PutBE32(b, 0);
  PutBE16(b, 0);
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t i = 0; i < kWidth * kHeight; ++i) b.push_back(uint8_t(255 - ((i * (c + 3) * 11 + c * 40) % 256)));
  // What the profile makes of the file's inks.
  TIOParamsVals nativeParams(nullptr);
  nativeParams.KeepNativePixelFormat = true;
  PsdReadResult native = ReadPSD(b, nativeParams);
  ASSERT_TRUE(native.ok);
  ASSERT_EQ(native.bitmap->PixelFormat(), ieCMYK);
  // Without colour management the inks go through the built-in press profile instead.
  const std::vector<uint32_t> throughPressProfile = PixelsOf(native.bitmap.get());
  TIEICC input, output;
  input.LoadFromBuffer(profile.data(), int32_t(profile.size()));
  output.LoadStandardSRGB();
  ASSERT_TRUE(input.ConvertBitmap(native.bitmap.get(), ie24RGB, &output));
  struct TCMS {
    // Sets the global IEEnableCMS for one pass and sets it to false when the pass ends, whatever
    // it held before.
    explicit TCMS(bool on) { IEEnableCMS = on; }
    ~TCMS() { IEEnableCMS = false; }
  };
  std::vector<uint32_t> managed, unmanaged;
  for (bool on : {true, false}) {
    TCMS cms(on);
    TIOParamsVals params(nullptr);
    PsdReadResult read = ReadPSD(b, params);
    ASSERT_TRUE(read.ok);
    // Without KeepNativePixelFormat both passes give RGB; only the path the inks take differs.
    ASSERT_EQ(read.bitmap->PixelFormat(), ie24RGB);
    (on ? managed : unmanaged) = PixelsOf(read.bitmap.get());
  }
  EXPECT_EQ(managed, PixelsOf(native.bitmap.get()));
  EXPECT_EQ(unmanaged, throughPressProfile);
  // The two profiles print differently: the two paths are told apart.
  EXPECT_GT(MaxDifference(unmanaged, managed), 5);
}
