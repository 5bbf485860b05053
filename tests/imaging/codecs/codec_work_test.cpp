// Every image codec counts its picture at the bytes it is kept in and its walk on the decode
// budget: small hostile files (sizes that lie, runs and chunks that never reach the picture)
// are refused or held to what their data can fill, as the budget's own counters show.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/codecs/bmp/bmp_codec.h"
#include "imaging/codecs/codec_budget.h"
#include "imaging/codecs/ico/ico_reader.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/codecs/png/png_codec.h"
#include "imaging/codecs/pnm/pxm_codec.h"
#include "imaging/codecs/psd/psd_codec.h"
#include "imaging/codecs/tga/tga_codec.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/params/io_params.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "tests/support/arithmetic_jpeg.h"
#include "tests/support/test_pictures.h"
#include "vcl/runtime/decode_budget.h"

using namespace imaging;
using codec_runs::Bytes;
using test_files::PutLE16;

namespace {

using TCodecRead = std::function<void(vcl::TStream*, TIEBitmap*, TCodecProgress&)>;

// A PCX plane line's bytes: a row of `bits` samples, rounded up to an even count.
uint16_t PCXBytesPerLine(uint16_t width, uint8_t bits) { return uint16_t(((width * bits + 7) / 8 + 1) & ~1); }

// A PCX header of width x height in `planes` planes of `bits`, encoded when `packed`, followed
// by `data` and, for 8-bit single-plane pictures, a grey palette.
Bytes PCXFile(uint16_t width, uint16_t height, uint8_t planes, uint8_t bits, bool packed, const Bytes& data) {
  Bytes file(128, 0);
  file[0] = 10, file[1] = 5, file[2] = packed ? 1 : 0, file[3] = bits;
  file[8] = uint8_t(width - 1), file[9] = uint8_t((width - 1) >> 8);
  file[10] = uint8_t(height - 1), file[11] = uint8_t((height - 1) >> 8);
  file[65] = planes;
  const uint16_t bytesPerLine = PCXBytesPerLine(width, bits);
  file[66] = uint8_t(bytesPerLine), file[67] = uint8_t(bytesPerLine >> 8);
  file.insert(file.end(), data.begin(), data.end());
  if (planes == 1 && bits == 8) {
    file.push_back(12);
    for (int i = 0; i < 768; ++i) file.push_back(uint8_t(i / 3));
  }
  return file;
}

// An 8-bit paletted PCX of width x height whose rows are runs of index 1, at most 63 a run.
Bytes PCXOfRuns(uint16_t width, uint16_t height) {
  Bytes data;
  const uint16_t bytesPerLine = PCXBytesPerLine(width, 8);
  for (uint16_t y = 0; y < height; ++y)
    for (int32_t left = bytesPerLine; left > 0; left -= 63) data.insert(data.end(), {uint8_t(0xC0 | std::min(left, 63)), 1});
  return PCXFile(width, height, 1, 8, true, data);
}

// A 24-bit PCX of width x height of the worst packing a writer makes: every sample at or above
// 192, so each is a run of one, two bytes for one.
Bytes PCXOfSingleRuns(uint16_t width, uint16_t height) {
  Bytes data;
  const uint64_t samples = uint64_t(PCXBytesPerLine(width, 8)) * 3 * height;
  for (uint64_t i = 0; i < samples; ++i) data.insert(data.end(), {0xC1, uint8_t(192 + i % 61)});
  return PCXFile(width, height, 3, 8, true, data);
}

// A small 8-bit PCX whose data begins with `empty` runs of no bytes, then codes its rows.
Bytes PCXAfterEmptyRuns(uint16_t width, uint16_t height, size_t empty) {
  Bytes data;
  for (size_t i = 0; i < empty; ++i) data.insert(data.end(), {0xC0, 0});
  data.insert(data.end(), size_t(PCXBytesPerLine(width, 8)) * height, 7);
  return PCXFile(width, height, 1, 8, true, data);
}

// A run-length grey Targa of width x height whose rows are runs of 128 pixels; `pixels` of them
// are coded (all of them when 0).
Bytes TargaOfRuns(uint16_t width, uint16_t height, uint64_t pixels = 0) {
  Bytes file = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLE16(file, width);
  PutLE16(file, height);
  file.insert(file.end(), {8, 0x20});
  if (pixels == 0) pixels = uint64_t(width) * height;
  for (uint64_t done = 0; done < pixels; done += 128) file.insert(file.end(), {uint8_t(0x80 | (std::min<uint64_t>(pixels - done, 128) - 1)), 200});
  return file;
}

// A colour-mapped Targa of one pixel behind a map of `entries` 32-bit colours.
Bytes TargaBehindAColourMap(uint16_t entries) {
  Bytes file = {0, 1, 1, 0, 0};
  PutLE16(file, entries);
  file.insert(file.end(), {32, 0, 0, 0, 0});
  PutLE16(file, 1);
  PutLE16(file, 1);
  file.insert(file.end(), {8, 0x20});
  for (uint32_t i = 0; i < entries; ++i) file.insert(file.end(), {uint8_t(i), uint8_t(i >> 8), 7, 255});
  file.push_back(3);
  return file;
}

// A colour PNG of width x height with a transparency mask, as the writer makes it: read as a
// picture, its alpha and libpng's rows of four bytes a pixel.
Bytes PNGWithAlpha(int32_t width, int32_t height) {
  auto picture = test_pictures::Gradient(width, height);
  TIEMask mask;
  mask.Allocate(width, height, 8);
  mask.Fill(255);
  mask.SetPixel(0, 0, 100);
  mask.SetFull(false);
  return codec_runs::WriteToMemory([&](vcl::TStream* s, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    WritePNGStream(s, picture.get(), params, p, &mask);
  });
}

uint32_t PNGCrc(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A sound PNG with `chunks` empty private chunks after its header, each with its checksum:
// libpng passes over them one by one.
Bytes PNGAfterEmptyChunks(size_t chunks) {
  const Bytes png = codec_runs::WriteToMemory([&](vcl::TStream* s, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    auto picture = test_pictures::Gradient(4, 4);
    WritePNGStream(s, picture.get(), params, p, nullptr);
  });
  const size_t afterHeader = 8 + 25;  // the signature and the header chunk
  Bytes file(png.begin(), png.begin() + afterHeader);
  const uint8_t type[4] = {'m', 'e', 'R', 'g'};
  const uint32_t crc = PNGCrc(type, 4);
  for (size_t i = 0; i < chunks; ++i)
    file.insert(file.end(), {0, 0, 0, 0, type[0], type[1], type[2], type[3], uint8_t(crc >> 24), uint8_t(crc >> 16),
                             uint8_t(crc >> 8), uint8_t(crc)});
  file.insert(file.end(), png.begin() + afterHeader, png.end());
  return file;
}

// An 8-bit paletted BMP of width x height (rows a multiple of four bytes), its indexes 0.
Bytes BMPOfIndexes(int32_t width, int32_t height) {
  Bytes file = {'B', 'M'};
  const uint32_t pixelsAt = 14 + 40 + 256 * 4;
  auto put32 = [&](uint32_t v) { file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  put32(pixelsAt + uint32_t(width) * uint32_t(height));
  put32(0);
  put32(pixelsAt);
  put32(40), put32(uint32_t(width)), put32(uint32_t(height));
  PutLE16(file, 1), PutLE16(file, 8);
  put32(0), put32(uint32_t(width) * uint32_t(height)), put32(2835), put32(2835), put32(256), put32(0);
  for (int i = 0; i < 256; ++i) put32(uint32_t(i * 0x010101));
  file.resize(file.size() + size_t(width) * size_t(height), 0);
  return file;
}

// A 32-bit icon of width x height with its AND mask, its directory entry naming 256 x 256 as
// every entry of a side past 255 does.
Bytes IconOf32Bits(int32_t width, int32_t height) {
  Bytes file = {0, 0, 1, 0, 1, 0};
  auto put32 = [&](Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  const uint32_t xorBytes = uint32_t(width) * 4 * uint32_t(height), andBytes = uint32_t((width + 31) / 32 * 4 * height);
  file.insert(file.end(), {0, 0, 0, 0, 1, 0, 32, 0});
  put32(file, 40 + xorBytes + andBytes);
  put32(file, 22);
  put32(file, 40), put32(file, uint32_t(width)), put32(file, uint32_t(height * 2));
  PutLE16(file, 1), PutLE16(file, 32);
  for (int i = 0; i < 6; ++i) put32(file, 0);
  for (uint32_t i = 0; i < xorBytes; ++i) file.push_back(i % 4 == 3 ? 200 : uint8_t(i));
  file.resize(file.size() + andBytes, 0);
  return file;
}

// A grey portable map in text of width x height, every sample "7".
Bytes TextGreyMap(int32_t width, int32_t height) {
  const std::string header = "P2\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes file(header.begin(), header.end());
  for (int64_t i = 0; i < int64_t(width) * height; ++i) file.insert(file.end(), {'7', ' '});
  return file;
}

// A PSD of a small merged picture and two 300 x 200 layers, the second with its mask.
Bytes PSDOfLayers() {
  auto merged = test_pictures::Gradient(30, 20);
  TPSDLayers layers(3);
  layers[0].Bitmap = test_pictures::Gradient(300, 200);
  layers[1].Bitmap = test_pictures::Smooth(300, 200);
  layers[2].Bitmap = std::make_unique<TIEBitmap>(300, 200, ie8g);
  layers[2].Bitmap->Fill(0x80);
  layers[2].IsMask = true;
  return codec_runs::WriteToMemory([&](vcl::TStream* s, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    WritePSDStream(s, params, p, merged.get(), layers);
  });
}

// An arithmetic-coded JPEG of width x height whose frame then claims claimedWidth x
// claimedHeight, cut to its first `keep` bytes (0: whole).
Bytes LyingArithmeticJPEG(int width, int height, arithmetic_jpeg::TContent content, int claimedWidth,
                          int claimedHeight, size_t keep = 0) {
  Bytes file = arithmetic_jpeg::Encode(width, height, content);
  EXPECT_TRUE(arithmetic_jpeg::SetFrameSize(file, claimedWidth, claimedHeight));
  if (keep) file.resize(std::min(keep, file.size()));
  return file;
}

// A 16 x 16 JPEG, Huffman-coded by the codec or arithmetic-coded, whose frame claims side x
// side, with comments making it 100 KB.
Bytes InCommentsClaiming(bool arithmetic, bool progressive, int side) {
  Bytes file;
  if (arithmetic) {
    file = arithmetic_jpeg::Encode(16, 16, arithmetic_jpeg::TContent::Flat, 75, progressive);
  } else {
    auto picture = test_pictures::Gradient(16, 16);
    TIOParamsVals params(nullptr);
    params.JPEGProgressive = progressive;
    file = codec_runs::WriteToMemory([&](vcl::TStream* s, TCodecProgress& p) { WriteJPEGStream(s, picture.get(), params, p); });
  }
  EXPECT_TRUE(arithmetic_jpeg::SetFrameSize(file, side, side));
  arithmetic_jpeg::PadWithComments(file, 100 * 1024 - 8 - file.size());
  return file;
}

struct THostileCase {
  const char* name;
  Bytes bytes;
  TCodecRead read;
  bool loads;
  uint64_t leastPeak;  // the memory the picture really takes, which the budget must count
  uint64_t mostPeak;   // what a refused file may have held at most
  uint64_t leastWork = 0;  // the steps of its walk the budget must count
};

TCodecRead PCXRead() {
  return [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    ReadPCXStream(s, b, params, s->Size(), p, false);
  };
}

TCodecRead TargaRead() {
  return [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    TIEMask* mask = nullptr;
    ReadTGAStream(s, b, params, p, false, mask, false);
    delete mask;
  };
}

TCodecRead PNGRead() {
  return [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    ReadPNGStream(s, b, params, p, false);
  };
}

TCodecRead BMPRead() {
  return [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    TIEMask* mask = nullptr;
    ReadBMPStream(s, b, s->Size(), params, p, false, false, mask, false);
    delete mask;
  };
}

TCodecRead IconRead() {
  return [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    TIEMask* mask = nullptr;
    ReadICOStream(s, b, params, false, p, mask, false);
    delete mask;
  };
}

TCodecRead PNMRead() {
  return [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    ReadPXMStream(s, b, params, p, false);
  };
}

TCodecRead PSDLayersRead() {
  return [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    TPSDLayers layers;
    ReadPSDStream(s, b, params, p, true, &layers);
    if (layers.size() != 3) p.Abort();
  };
}

TCodecRead JPEGRead() {
  return [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    ReadJPEGStream(s, nullptr, b, params, p, false, false, false, false, true, false, -1, false);
  };
}

std::vector<THostileCase> HostileCases() {
  std::vector<THostileCase> cases;
  // Palette and grey pictures are kept at 24 bits: the budget counts them so, not at the bits
  // their file stores.
  cases.push_back({"PCX of 8-bit runs kept at 24 bits", PCXOfRuns(1500, 1000), PCXRead(), true, 1500 * 1000 * 3, 0});
  // Three codes a pixel, six stored bytes: the work is counted in codes, not in bytes read.
  cases.push_back({"PCX of 24-bit runs of one", PCXOfSingleRuns(1200, 1000), PCXRead(), true, 1200 * 1000 * 3, 0});
  // Two million codes that give nothing, before a picture of 256 pixels.
  cases.push_back({"PCX walking runs of no bytes", PCXAfterEmptyRuns(16, 16, 2000000), PCXRead(), false, 0, 8u << 20});
  // 30,000 x 30,000 at 24 bits declared over a few runs: nothing is allocated.
  cases.push_back({"PCX of runs declaring 30000 x 30000", PCXFile(30000, 30000, 3, 8, true, Bytes(4000, 0xFF)), PCXRead(),
                   false, 0, 0});
  cases.push_back({"Targa of grey runs kept at 24 bits", TargaOfRuns(2000, 1000), TargaRead(), true, 2000 * 1000 * 3, 0});
  cases.push_back({"Targa of runs declaring 30000 x 30000", TargaOfRuns(30000, 30000, 128 * 1000), TargaRead(), false,
                   0, 0});
  // Each entry of a colour map is read, also those past the 256 an 8-bit index can name.
  cases.push_back({"Targa of one pixel behind 65,535 map entries", TargaBehindAColourMap(65535), TargaRead(), true, 3, 0,
                   65535});
  // The picture, its alpha and the rows libpng fills, four bytes a pixel.
  cases.push_back({"PNG with alpha", PNGWithAlpha(1000, 1000), PNGRead(), true, 1000 * 1000 * (3 + 1 + 4), 0});
  cases.push_back({"PNG after a million empty chunks", PNGAfterEmptyChunks(1100000), PNGRead(), false, 0, 0});
  cases.push_back({"BMP of 8-bit indexes kept at 24 bits", BMPOfIndexes(2000, 1000), BMPRead(), true, 2000 * 1000 * 3, 0});
  cases.push_back({"grey portable map in text kept at 24 bits", TextGreyMap(1000, 1000), PNMRead(), true, 1000 * 1000 * 3, 0});
  // Each layer and mask is taken as it is made, its rows counted.
  cases.push_back({"PSD of two layers and a mask", PSDOfLayers(), PSDLayersRead(), true, 300 * 200 * (3 + 3 + 1), 0});
  // An icon's sides are held by its data alone: 5,000 pixels wide loads, with its mask.
  cases.push_back({"icon of 5000 x 20 at 32 bits", IconOf32Bits(5000, 20), IconRead(), true, 5000 * 20 * (3 + 1), 0});
  // Arithmetic coding has no least cost a block: a frame is held to the pixels its tightest
  // packing measured gives a stored byte. A flat 64 x 64 claiming 16000 x 16000, and a noisy
  // picture cut to 2,000 bytes claiming 4000 x 4000, would each have had their whole picture
  // made and decoded from the zeros that stand in for the missing data.
  // A refused frame may have held the piece of the file read at a time to count its coded bytes.
  const uint64_t jpegScan = 16 << 10;
  cases.push_back({"arithmetic JPEG claiming 16000 x 16000",
                   LyingArithmeticJPEG(64, 64, arithmetic_jpeg::TContent::Flat, 16000, 16000), JPEGRead(), false, 0,
                   jpegScan});
  cases.push_back({"arithmetic JPEG cut to 2000 bytes claiming 4000 x 4000",
                   LyingArithmeticJPEG(256, 256, arithmetic_jpeg::TContent::Noise, 4000, 4000, 2000), JPEGRead(), false,
                   0, jpegScan});
  // Comments give no pixel: 100 KB of them around a 16 x 16 picture claiming a large frame had
  // it made and decoded from the zeros standing in for the missing data (18000 x 18000
  // arithmetic-coded: 16 s and 1 GB, progressive 24 s and 2 GB; 7200 x 7200 Huffman-coded:
  // 2 s and 184 MB, progressive 4.5 s and 339 MB). A real picture behind as many loads.
  cases.push_back({"arithmetic JPEG in comments claiming 18000 x 18000", InCommentsClaiming(true, false, 18000),
                   JPEGRead(), false, 0, jpegScan});
  cases.push_back({"progressive arithmetic JPEG in comments claiming 18000 x 18000",
                   InCommentsClaiming(true, true, 18000), JPEGRead(), false, 0, jpegScan});
  cases.push_back({"JPEG in comments claiming 7200 x 7200", InCommentsClaiming(false, false, 7200), JPEGRead(), false,
                   0, jpegScan});
  cases.push_back({"progressive JPEG in comments claiming 7200 x 7200", InCommentsClaiming(false, true, 7200),
                   JPEGRead(), false, 0, jpegScan});
  Bytes flatInComments = arithmetic_jpeg::Encode(1600, 1200, arithmetic_jpeg::TContent::Flat);
  arithmetic_jpeg::PadWithComments(flatInComments, 90 * 1024);
  cases.push_back({"arithmetic JPEG of one flat colour at 1600 x 1200 behind 90 KB of comments", flatInComments,
                   JPEGRead(), true, 1600 * 1200 * 3, 0});
  cases.push_back({"arithmetic JPEG of one flat colour at 1600 x 1200",
                   arithmetic_jpeg::Encode(1600, 1200, arithmetic_jpeg::TContent::Flat), JPEGRead(), true,
                   1600 * 1200 * 3, 0});
  cases.push_back({"arithmetic JPEG of a noisy 512 x 512", arithmetic_jpeg::Encode(512, 512, arithmetic_jpeg::TContent::Noise),
                   JPEGRead(), true, 512 * 512 * 3, 0});
  // Real pictures at the widest and tallest sides their headers can state load under the
  // budget's bounds: no side limit of a reader's own stands in their way.
  cases.push_back({"PCX of 65534 x 4", PCXOfRuns(65534, 4), PCXRead(), true, 65534 * 4 * 3, 0});
  cases.push_back({"PCX of 2 x 65535", PCXOfRuns(2, 65535), PCXRead(), true, 2 * 65535 * 3, 0});
  cases.push_back({"Targa of 65535 x 4", TargaOfRuns(65535, 4), TargaRead(), true, 65535 * 4 * 3, 0});
  cases.push_back({"Targa of 4 x 65535", TargaOfRuns(4, 65535), TargaRead(), true, 4 * 65535 * 3, 0});
  cases.push_back({"BMP of 65536 x 4", BMPOfIndexes(65536, 4), BMPRead(), true, 65536 * 4 * 3, 0});
  cases.push_back({"PNG of 65535 x 2 with alpha", PNGWithAlpha(65535, 2), PNGRead(), true, 65535 * 2 * (3 + 1 + 4), 0});
  cases.push_back({"grey map in text of 65535 x 2", TextGreyMap(65535, 2), PNMRead(), true, 65535 * 2 * 3, 0});
  cases.push_back({"icon of 65536 x 2 at 32 bits", IconOf32Bits(65536, 2), IconRead(), true, 65536 * 2 * (3 + 1), 0});
  cases.push_back({"arithmetic JPEG of 65500 x 16", arithmetic_jpeg::Encode(65500, 16, arithmetic_jpeg::TContent::Ramp),
                   JPEGRead(), true, 65500 * 16 * 3, 0});
  cases.push_back({"arithmetic JPEG of 16 x 65500", arithmetic_jpeg::Encode(16, 65500, arithmetic_jpeg::TContent::Ramp),
                   JPEGRead(), true, 16 * 65500 * 3, 0});
  return cases;
}

TEST(CodecWork, HostileFilesAreCountedAtWhatTheyCostAndRefusedPastIt) {
  for (const THostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    { vcl::TDecodeBudget clear(0); }  // no earlier read's counters
    TIEBitmap bitmap;
    const bool loaded =
        codec_runs::ReadGuarded(c.bytes, [&](vcl::TStream* s, TCodecProgress& p) { c.read(s, &bitmap, p); });
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    EXPECT_EQ(loaded, c.loads) << counters.Refusal;
    if (c.loads) {
      EXPECT_TRUE(counters.Refusal.empty()) << counters.Refusal;
      EXPECT_GT(counters.Work, 0u) << "the decode spent nothing on the budget";
      EXPECT_GE(counters.PeakBytes, c.leastPeak);
      EXPECT_GE(counters.Work, c.leastWork);
    } else {
      EXPECT_FALSE(counters.Refusal.empty());
      EXPECT_LE(counters.Work, counters.WorkLimit + 1);
      EXPECT_LE(counters.PeakBytes, c.mostPeak);
    }
  }
}

// A decoder passes over every block of a scan's components however few bytes the scan takes,
// so scans are work counted on the budget: a progressive 1024 x 1024 picture whose last scan is
// repeated to make 100 KB is refused before it is decoded (its thousands of passes over the
// frame took 1.7 s), and the picture as written loads.
TEST(CodecWork, EveryJPEGScanIsAPassOverItsComponents) {
  TIEBitmap picture(1024, 1024, ie24RGB);
  picture.Fill(0);
  TIOParamsVals params(nullptr);
  params.JPEGProgressive = true;
  const Bytes file =
      codec_runs::WriteToMemory([&](vcl::TStream* s, TCodecProgress& p) { WriteJPEGStream(s, &picture, params, p); });
  ASSERT_LT(file.size(), 20u * 1024);
  Bytes repeated = file;
  ASSERT_TRUE(arithmetic_jpeg::RepeatLastScan(repeated, 100 * 1024));
  ASSERT_GT(repeated.size(), 90u * 1024);
  uint64_t work = 0;
  for (const Bytes* bytes : {&file, static_cast<const Bytes*>(&repeated)}) {
    { vcl::TDecodeBudget clear(0); }  // no earlier read's counters
    TIEBitmap bitmap;
    const bool loaded = codec_runs::ReadGuarded(*bytes, [&](vcl::TStream* s, TCodecProgress& p) { JPEGRead()(s, &bitmap, p); });
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    if (bytes == &file) {
      EXPECT_TRUE(loaded);
      EXPECT_TRUE(counters.Refusal.empty()) << counters.Refusal;
      work = counters.Work;
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(counters.Refusal.rfind("decoding takes more than", 0), 0u) << counters.Refusal;
      EXPECT_GT(counters.Work, 100 * work);
    }
  }
}

// A fax row of any width takes a bit, so a few hundred bytes of G4 data could claim a 1-bit
// picture of 67,108,909 x 21 pixels, 1.4 billion, past the most a codec decodes: it was made
// whole (176 MB, over a second of processor time). It is refused before it is allocated.
TEST(CodecWork, FaxPicturesPastTheMostPixelsACodecDecodesAreRefused) {
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  params.TIFFPhotometric = 2;
  params.TIFFCompression = 4;
  params.TIFFFillOrder = 1;
  auto picture = test_pictures::Checker1Bit(45, 21);
  Bytes file = codec_runs::WriteToMemory(
      [&](vcl::TStream* s, TCodecProgress& p) { WriteTIFFStream(s, false, picture.get(), params, p); });
  ASSERT_GT(file.size(), 8u);
  ASSERT_EQ(file[0], 'I');
  // The width entry of the first directory, as a long.
  const uint32_t directory = uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 | uint32_t(file[7]) << 24;
  const uint32_t entries = uint32_t(file[directory]) | uint32_t(file[directory + 1]) << 8;
  bool patched = false;
  for (uint32_t i = 0; i < entries && !patched; ++i) {
    uint8_t* entry = file.data() + directory + 2 + i * 12;
    if (entry[0] != 0 || entry[1] != 1) continue;  // tag 256
    const uint32_t width = 67108909;
    const uint8_t bytes[12] = {0, 1, 4, 0, 1, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(width >> 16),
                               uint8_t(width >> 24)};
    std::copy(bytes, bytes + 12, entry);
    patched = true;
  }
  ASSERT_TRUE(patched);
  TIEBitmap bitmap;
  const bool loaded = codec_runs::ReadGuarded(file, [&](vcl::TStream* s, TCodecProgress& p) {
    TIOParamsVals read(nullptr);
    int32_t pages = 0;
    TIEMask* mask = nullptr;
    ReadTIFFStream(&bitmap, s, pages, read, p, false, mask, false, false, false);
    delete mask;
  });
  EXPECT_FALSE(loaded);
  EXPECT_LT(uint64_t(std::max(bitmap.Width(), 0)) * uint64_t(std::max(bitmap.Height(), 0)), uint64_t{1} << 20);
}

}  // namespace
