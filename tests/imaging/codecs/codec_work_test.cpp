// Every image codec counts its picture at the bytes it is kept in and its walk on the decode
// budget: small hostile files (sizes that lie, runs and chunks that never reach the picture)
// are refused or held to what their data can fill, as the budget's own counters show.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/codecs/codec_budget.h"
#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/codecs/tga/tga_codec.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/params/io_params.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "vcl/runtime/decode_budget.h"

using namespace imaging;
using codec_runs::Bytes;

namespace {

using TCodecRead = std::function<void(vcl::TStream*, TIEBitmap*, TCodecProgress&)>;

void PutLE16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }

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

struct THostileCase {
  const char* name;
  Bytes bytes;
  TCodecRead read;
  bool loads;
  uint64_t leastPeak;  // the memory the picture really takes, which the budget must count
  uint64_t mostPeak;   // what a refused file may have held at most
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
    } else {
      EXPECT_FALSE(counters.Refusal.empty());
      EXPECT_LE(counters.Work, counters.WorkLimit + 1);
      EXPECT_LE(counters.PeakBytes, c.mostPeak);
    }
  }
}

}  // namespace
