// The JPEG 2000 reader against code streams whose size-like fields lie: each loads the picture
// its data holds or is refused, and a refusal comes before the decoder starts, with the decode
// budget's counters saying which bound was passed and what was held.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clib/openjpeg_bridge.h"
#include "imaging/codecs/jpeg2000/jpeg2000_codec.h"
#include "imaging/codecs/jpeg2000/jpeg2000_layout.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_params.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "vcl/runtime/decode_budget.h"

using namespace imaging;
using codec_runs::Bytes;

namespace {

// A code stream of blank samples, put together marker by marker: every packet empty (one zero
// byte each), so that any declared size is one the data may honestly hold.
struct TBlankStream {
  uint32_t width = 64, height = 64, tileWidth = 64, tileHeight = 64;
  uint16_t components = 1;
  uint8_t levels = 2, codeBlockExponent = 4, subsampling = 1;
  uint16_t layers = 1;
  bool tinyPrecincts = false;
  std::vector<uint8_t> precincts;  // the main style's precinct sizes, lowest resolution first
  bool tinyComponentPrecincts = false;  // the last component's own style (COC): 2 x 2 everywhere
  size_t packetBytes = 64;  // zero bytes after each tile-part's start of data
  uint64_t tileParts = 0;   // 0: one for every tile

  static void Put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v)); }
  static void Put32(Bytes& b, uint32_t v) { Put16(b, v >> 16), Put16(b, v & 0xFFFF); }

  Bytes Make() const {
    uint64_t tileParts = this->tileParts;
    Bytes b{0xFF, 0x4F, 0xFF, 0x51};
    Put16(b, 38 + 3 * uint32_t(components));
    Put16(b, 0);
    for (uint32_t v : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u}) Put32(b, v);
    Put16(b, components);
    for (uint32_t c = 0; c < components; ++c) b.insert(b.end(), {7, c ? subsampling : uint8_t(1), c ? subsampling : uint8_t(1)});
    const bool ownPrecincts = tinyPrecincts || !precincts.empty();
    b.insert(b.end(), {0xFF, 0x52});
    Put16(b, 12 + (ownPrecincts ? levels + 1 : 0));
    b.insert(b.end(), {uint8_t(ownPrecincts ? 1 : 0), 0});
    Put16(b, layers);
    b.insert(b.end(), {0, levels, codeBlockExponent, codeBlockExponent, 0, 1});
    if (tinyPrecincts) b.insert(b.end(), size_t(levels) + 1, uint8_t(0x11));
    if (!tinyPrecincts && ownPrecincts)
      for (uint32_t r = 0; r <= levels; ++r) b.push_back(precincts[std::min<size_t>(r, precincts.size() - 1)]);
    if (tinyComponentPrecincts) {
      b.insert(b.end(), {0xFF, 0x53});
      Put16(b, 9 + levels + 1);
      b.insert(b.end(), {uint8_t(components - 1), 1, levels, codeBlockExponent, codeBlockExponent, 0, 1});
      b.insert(b.end(), size_t(levels) + 1, uint8_t(0x11));
    }
    b.insert(b.end(), {0xFF, 0x5C});
    Put16(b, 3 + 3 * uint32_t(levels) + 1);
    b.push_back(0x40);
    b.insert(b.end(), 3 * size_t(levels) + 1, uint8_t(8 << 3));
    if (tileParts == 0) {
      const uint64_t across = tileWidth ? (uint64_t(width) + tileWidth - 1) / tileWidth : 0;
      const uint64_t down = tileHeight ? (uint64_t(height) + tileHeight - 1) / tileHeight : 0;
      tileParts = std::min<uint64_t>(across * down, 20000);
    }
    for (uint64_t t = 0; t < tileParts; ++t) {
      b.insert(b.end(), {0xFF, 0x90, 0, 10});
      Put16(b, uint32_t(t));
      Put32(b, uint32_t(14 + packetBytes));
      b.insert(b.end(), {0, 1, 0xFF, 0x93});
      b.insert(b.end(), packetBytes, uint8_t(0));
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
  }
};

bool ReadBlank(const Bytes& file, TIEBitmap& bitmap) {
  TIOParamsVals params(nullptr);
  return codec_runs::ReadGuarded(file, [&](auto* stream, TCodecProgress& progress) {
    ReadJPEG2000Stream(stream, &bitmap, params, progress, false);
  });
}

TEST(JPEG2000Budget, SizeFieldsThroughTheirRangeLoadTheirPictureOrAreRefusedBeforeDecoding) {
  const TBlankStream sound;
  auto with = [&](auto change) {
    TBlankStream s = sound;
    change(s);
    return s;
  };
  struct Case {
    const char* name;
    TBlankStream stream;
    int32_t width, height;  // 0: refused
    bool byBudget;          // refused by the budget, which names the bound
  } cases[] = {
      {"sound", sound, 64, 64, false},
      {"width 0", with([](TBlankStream& s) { s.width = 0; }), 0, 0, false},
      {"width 1", with([](TBlankStream& s) { s.width = 1, s.levels = 0; }), 1, 64, false},
      {"width of 32 bits", with([](TBlankStream& s) { s.width = 0xFFFFFFFF, s.tileWidth = 0xFFFFFFFF; }), 0, 0, true},
      {"16384 x 16384 in 200 bytes", with([](TBlankStream& s) {
         s.width = s.height = s.tileWidth = s.tileHeight = 16384;
       }),
       0, 0, true},
      {"blank 1600 x 1200, three components",
       with([](TBlankStream& s) { s.width = s.tileWidth = 1600, s.height = s.tileHeight = 1200, s.components = 3; }),
       1600, 1200, false},
      {"tiles of 1 x 1 the stream does not hold", with([](TBlankStream& s) { s.tileWidth = s.tileHeight = 1, s.tileParts = 1; }), 0, 0,
       true},
      {"6000 tiles of 8 x 8, each held",
       with([](TBlankStream& s) {
         s.width = 6000 * 8, s.height = s.tileWidth = s.tileHeight = 8, s.levels = 0, s.packetBytes = 1;
       }),
       0, 0, true},
      {"tile of 0", with([](TBlankStream& s) { s.tileWidth = 0; }), 0, 0, false},
      {"components 0", with([](TBlankStream& s) { s.components = 0; }), 0, 0, false},
      {"3000 components", with([](TBlankStream& s) { s.components = 3000, s.levels = 0, s.packetBytes = 3000; }), 0,
       0, true},
      {"subsampled chroma", with([](TBlankStream& s) { s.components = 3, s.subsampling = 2; }), 64, 64, false},
      {"32 levels", with([](TBlankStream& s) { s.levels = 32, s.packetBytes = 200; }), 64, 64, false},
      {"code-blocks of 4 x 4 over 4096 x 4096",
       with([](TBlankStream& s) {
         s.width = s.height = s.tileWidth = s.tileHeight = 4096, s.levels = 0, s.codeBlockExponent = 0;
       }),
       0, 0, true},
      {"precincts of 2 x 2 over 2048 x 2048",
       with([](TBlankStream& s) {
         s.width = s.height = s.tileWidth = s.tileHeight = 2048, s.tinyPrecincts = true, s.codeBlockExponent = 0,
         s.packetBytes = 60000;
       }),
       0, 0, true},
      // Each resolution with its own precinct size: halved from 256 at the top to 8 at the
      // lowest, as archive files have them, the code-blocks are held within half a precinct only
      // where the precinct is small.
      {"precincts from 256 down to 8", with([](TBlankStream& s) {
         s.width = s.tileWidth = 1200, s.height = s.tileHeight = 900, s.components = 3, s.levels = 5,
         s.precincts = {0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, s.packetBytes = 3000;
       }),
       1200, 900, false},
      {"precincts of 2 x 2 in one component's own style",
       with([](TBlankStream& s) {
         s.width = s.height = s.tileWidth = s.tileHeight = 2048, s.components = 3, s.tinyComponentPrecincts = true,
         s.codeBlockExponent = 0, s.packetBytes = 60000;
       }),
       0, 0, true},
      {"65535 layers", with([](TBlankStream& s) { s.layers = 65535, s.packetBytes = 4000; }), 64, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.stream.Make();
    ASSERT_LT(file.size(), 100u * 1024);
    { vcl::TDecodeBudget emptied(0); }  // the counters below are the read's own
    TIEBitmap bitmap;
    const unsigned long decodes = j2k_lib_decode_count();
    const bool read = ReadBlank(file, bitmap);
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    if (c.width == 0) {
      EXPECT_FALSE(read);
      EXPECT_TRUE(bitmap.IsEmpty());
      if (c.byBudget) {
        EXPECT_NE(counters.Refusal.find("The JPEG 2000 decoder needs"), std::string::npos) << counters.Refusal;
        EXPECT_EQ(j2k_lib_decode_count(), decodes) << "refused before the decoder started";
      }
      continue;
    }
    ASSERT_TRUE(read) << counters.Refusal;
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_TRUE(counters.Refusal.empty()) << counters.Refusal;
    // What was held: the picture and the decoder's samples and records, all of them bounded
    // by the data stored and the budget's spare.
    const uint64_t picture = uint64_t(c.width) * uint64_t(c.height) * 3;
    EXPECT_GE(counters.PeakBytes, picture);
    EXPECT_LE(counters.PeakBytes, picture + counters.StoredBytes * 256 + (uint64_t(28) << 20));
    EXPECT_LE(counters.Work, counters.WorkLimit);
  }
}

TEST(JPEG2000Budget, TheLayoutCountsWhatTheDecoderWillHold) {
  TBlankStream s;
  s.width = 1000, s.height = 700, s.tileWidth = 256, s.tileHeight = 256, s.components = 3, s.levels = 3;
  const Bytes file = s.Make();
  TJPEG2000Layout layout;
  ASSERT_TRUE(ReadJPEG2000Layout(file.data(), file.size(), false, layout));
  EXPECT_EQ(layout.X1, 1000u);
  EXPECT_EQ(layout.Y1, 700u);
  EXPECT_EQ(layout.TilesAcross, 4u);
  EXPECT_EQ(layout.TilesDown, 3u);
  EXPECT_EQ(layout.Components.size(), 3u);
  EXPECT_EQ(layout.MostLevels, 3u);
  EXPECT_EQ(layout.LeastCodeBlockWidth, 6u);
  const TJPEG2000Cost cost = EstimateJPEG2000Cost(layout);
  EXPECT_EQ(cost.Samples, 3u * 1000 * 700);
  // The image's samples and one tile's, four bytes each.
  EXPECT_EQ(cost.SampleBytes, 4u * (3 * 1000 * 700 + 3 * 256 * 256));
  // Code-blocks of 4 x 4 instead of 64 x 64: the records multiply.
  s.codeBlockExponent = 0;
  Bytes small = s.Make();
  TJPEG2000Layout smaller;
  ASSERT_TRUE(ReadJPEG2000Layout(small.data(), small.size(), false, smaller));
  EXPECT_EQ(smaller.LeastCodeBlockWidth, 2u);
  EXPECT_GT(EstimateJPEG2000Cost(smaller).RecordBytes, 16 * cost.RecordBytes);
}

}  // namespace

TEST(JPEG2000Budget, APaletteOrMappingCountsTheFullSizeChannelsItMakes) {
  // A one-component 1000 x 700 stream in a JP2 file whose header holds a palette and a mapping
  // (or a code-stream header of an extended file does): each channel the decoder makes of them
  // is as large as the component, and is counted before decoding.
  TBlankStream s;
  s.width = 1000, s.height = 700, s.tileWidth = 1000, s.tileHeight = 700;
  const Bytes stream = s.Make();
  auto box = [](const char* type, const Bytes& contents) {
    Bytes b;
    TBlankStream::Put32(b, uint32_t(8 + contents.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), contents.begin(), contents.end());
    return b;
  };
  auto joined = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Bytes palette = {0, 2, 3, 7, 7, 7, 1, 2, 3, 4, 5, 6};  // 2 entries of 3 columns
  const Bytes mapping(4 * 40, 0);                               // 40 entries
  const Bytes start = joined({box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}), box("ftyp", {'j', 'p', 'x', ' ', 0, 0, 0, 0})});
  struct Case {
    const char* name;
    Bytes file;
    uint32_t channels;
  } cases[] = {
      {"no palette", joined({start, box("jp2h", {}), box("jp2c", stream)}), 0},
      {"palette of three columns", joined({start, box("jp2h", box("pclr", palette)), box("jp2c", stream)}), 3},
      {"mapping of 40 entries in a code-stream header",
       joined({start, box("jp2h", {}), box("jpch", box("cmap", mapping)), box("jp2c", stream)}), 40},
      {"palette after the code stream is not the first stream's",
       joined({start, box("jp2h", {}), box("jp2c", stream), box("jpch", box("pclr", palette))}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJPEG2000Layout layout;
    ASSERT_TRUE(ReadJPEG2000Layout(c.file.data(), c.file.size(), true, layout));
    EXPECT_EQ(layout.PaletteChannels, c.channels);
    const TJPEG2000Cost cost = EstimateJPEG2000Cost(layout);
    EXPECT_EQ(cost.Samples, 1000u * 700);
    EXPECT_EQ(cost.SampleBytes, 4u * (1 + c.channels) * 1000 * 700);
  }
}
