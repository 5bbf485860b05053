// Paint Shop Pro files made by hand (no independent tool writes them) in versions 3 and 5:
// channels raw, run-length and deflate coded, transparency kept, unknown channels passed over;
// damaged files end in EInvalidGraphic.
#include "formats/psp/psp_graphic.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "tests/formats/reader_checks.h"
#include "tests/formats/reader_samples.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/decode_budget.h"

using namespace formats;
using reader_checks::Bytes;

namespace {

// A channel's kind and its bytes before packing. The tests use kinds 1, 2 and 3 for red, green and
// blue, and kind 0 for the single plane of an indexed or grey picture or, beside red, green and
// blue, for transparency.
struct TChannel {
  uint16_t type;
  Bytes data;  // unpacked
};

struct TLayer {
  uint8_t type = 0;  // 0 raster (1 too from version 4 on)
  std::vector<TChannel> channels;
};

// Appends a block: "~BK" and a zero byte, the id, then the body's length, twice in version 3 and
// once after, then the body. The header is 14 bytes in version 3 and 10 later, so PspSizeFields
// looks for a body at marker + 10.
void Block(Bytes& f, uint16_t version, uint16_t id, const Bytes& body) {
  f.insert(f.end(), {'~', 'B', 'K', 0});
  test_files::PutLE16(f, id);
  if (version == 3) test_files::PutLE32(f, static_cast<uint32_t>(body.size()));
  test_files::PutLE32(f, static_cast<uint32_t>(body.size()));
  f.insert(f.end(), body.begin(), body.end());
}

// Coding 2 is a zlib stream, trimmed to the length compress reports. Coding 1 writes stretches of
// up to 127 bytes, each after a count byte below 128: 300 bytes become 127, 127 and 46 with their
// counts, 303 bytes in all. Any other coding, 0 or the 3 used for JPEG, leaves the bytes
// unchanged.
Bytes PspPack(const Bytes& data, uint16_t compression) {
  if (compression == 2) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes packed(size);
    compress(packed.data(), &size, data.data(), static_cast<uLong>(data.size()));
    packed.resize(size);
    return packed;
  }
  if (compression == 1) {  // literal runs of up to 127 bytes
    Bytes packed;
    for (size_t i = 0; i < data.size(); i += 127) {
      const size_t n = std::min<size_t>(127, data.size() - i);
      packed.push_back(static_cast<uint8_t>(n));
      packed.insert(packed.end(), data.begin() + i, data.begin() + i + n);
    }
    return packed;
  }
  return data;
}

// After the 32-byte signature area come the version and a zero, the attributes block (id 0), an
// optional colour block (id 2) and a layer start block (id 3). That block holds a block (id 4) per
// layer, each holding a block (id 5) per channel. From version 4 on, each section opens with its
// own length.
Bytes MakePsp(uint16_t version, uint32_t width, uint32_t height, uint16_t depth, uint16_t compression,
              const std::vector<TLayer>& layers, const Bytes& palette = {}, bool grey = false) {
  Bytes f(32, 0);
  std::memcpy(f.data(), "Paint Shop Pro Image File\n\x1a", 27);
  test_files::PutLE16(f, version);
  test_files::PutLE16(f, 0);
  Bytes attributes;
  // 46 counts this field too: 4 + 4 + 4 + 9 + 2 + 2 + 6 + 1 + 14. Version 3 has the rest without
  // it, 42 bytes.
  if (version >= 4) test_files::PutLE32(attributes, 46);
  test_files::PutLE32(attributes, width);
  test_files::PutLE32(attributes, height);
  // Nine zero bytes put the coding at body + 21 and the depth at body + 23, where PspSizeFields
  // expects them.
  attributes.resize(attributes.size() + 8 + 1, 0);
  test_files::PutLE16(attributes, compression);
  test_files::PutLE16(attributes, depth);
  attributes.resize(attributes.size() + 6, 0);
  // When set, this byte marks a grey picture; IndexedAndGreyComposites uses it without a colour
  // block.
  attributes.push_back(grey ? 1 : 0);
  attributes.resize(attributes.size() + 14, 0);
  Block(f, version, 0, attributes);
  if (!palette.empty()) {
    Bytes colours;
    // 8 counts this length and the entry count; the count is of 4-byte entries, so 300 entries
    // give 1200 bytes.
    if (version >= 4) test_files::PutLE32(colours, 8);
    test_files::PutLE32(colours, static_cast<uint32_t>(palette.size() / 4));
    colours.insert(colours.end(), palette.begin(), palette.end());
    Block(f, version, 2, colours);
  }
  Bytes start;
  for (const TLayer& layer : layers) {
    Bytes body;
    if (version == 3) {
      // Version 3 keeps a fixed 256-byte name before the 115-byte information, whose first byte is
      // the type.
      body.resize(256, 'n');
      Bytes info(115, 0);
      info[0] = layer.type;
      body.insert(body.end(), info.begin(), info.end());
    } else {
      // 122 counts this field, a 2-byte name length, the 1-byte name and the information; adding
      // it to the body's start reaches the bitmap section that follows.
      test_files::PutLE32(body, 4 + 2 + 1 + 115);
      test_files::PutLE16(body, 1);
      body.push_back('n');
      Bytes info(115, 0);
      info[0] = layer.type;
      body.insert(body.end(), info.begin(), info.end());
      test_files::PutLE32(body, 8);
    }
    // A count of 1, then the channel count, the two 16-bit fields at bitmap + 4 and + 6.
    test_files::PutLE16(body, 1);
    test_files::PutLE16(body, static_cast<uint32_t>(layer.channels.size()));
    for (const TChannel& c : layer.channels) {
      const Bytes packed = PspPack(c.data, compression);
      Bytes channel;
      // 16 counts this length, the packed and unpacked lengths and two 16-bit fields, the second
      // being the kind at body + 14.
      if (version >= 4) test_files::PutLE32(channel, 16);
      test_files::PutLE32(channel, static_cast<uint32_t>(packed.size()));
      test_files::PutLE32(channel, static_cast<uint32_t>(c.data.size()));
      test_files::PutLE16(channel, 0);
      test_files::PutLE16(channel, c.type);
      channel.insert(channel.end(), packed.begin(), packed.end());
      // Channels nest in the layer's body and layers in the start block, so each enclosing length
      // covers all it holds.
      Block(body, version, 5, channel);
    }
    Block(start, version, 4, body);
  }
  Block(f, version, 3, start);
  return f;
}

// Plane(1) gives 1, 11, 21, 31, 41, 51. With planes 1, 2 and 3 as red, green and blue, the pixels
// read 0x010203, 0x0B0C0D and so on.
Bytes Plane(uint8_t base) {
  Bytes p;
  for (int i = 0; i < 6; ++i) p.push_back(static_cast<uint8_t>(base + i * 10));
  return p;
}

using reader_checks::ErrorLoading;

// The size-like fields of a version 5 file made by MakePsp, for fuzzing with header lies: each
// block's length, the picture's size, coding and depth, each layer's information and channel
// count, and each channel's lengths and kind.
std::vector<fuzz::TSizeField> PspSizeFields(const Bytes& f) {
  std::vector<fuzz::TSizeField> fields;
  // Reads a little-endian value, or 0 when it would pass the file's end.
  auto u32 = [&](size_t at) { return at + 4 <= f.size() ? uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | f[at + 3] << 24) : 0u; };
  // Every position after the header is tried for the marker. Marker, id and a single length span
  // 10 bytes, which matches version 4 and later only.
  for (size_t m = 32; m + 10 <= f.size(); ++m) {
    if (f[m] != '~' || f[m + 1] != 'B' || f[m + 2] != 'K' || f[m + 3] != 0) continue;
    const uint16_t id = static_cast<uint16_t>(f[m + 4] | f[m + 5] << 8);
    const size_t body = m + 10;
    // Each field is an offset and a width; the block's length is at marker + 6.
    fields.push_back({m + 6, 4, false});
    switch (id) {
      case 0:
        // Attributes: length, width, height, then coding and depth.
        for (size_t at : {body, body + 4, body + 8}) fields.push_back({at, 4, false});
        fields.push_back({body + 21, 2, false});
        fields.push_back({body + 23, 2, false});
        break;
      case 4: {
        fields.push_back({body, 4, false});
        fields.push_back({body + 4, 2, false});
        // The layer's information length leads to the bitmap section's length, count and channel
        // count.
        const size_t bitmap = body + u32(body);
        fields.push_back({bitmap, 4, false});
        fields.push_back({bitmap + 4, 2, false});
        fields.push_back({bitmap + 6, 2, false});
        break;
      }
      case 5:
        // Channel: header length, packed and unpacked lengths, then the kind.
        for (size_t at : {body, body + 4, body + 8}) fields.push_back({at, 4, false});
        fields.push_back({body + 14, 2, false});
        break;
      default: break;
    }
  }
  return fields;
}

}  // namespace

reader_checks::Bytes reader_samples::Psp() {
  // Version 5, 3 x 2, 24-bit, deflate coded, one raster layer of red, green and blue.
  return MakePsp(5, 3, 2, 24, 2, {{0, {{1, Plane(1)}, {2, Plane(2)}, {3, Plane(3)}}}});
}

TEST(PSPGraphic, LayersOfEveryCodingAndVersion) {
  const std::vector<uint32_t> rgb = {0x01020300, 0x0B0C0D00, 0x15161700, 0x1F202100, 0x292A2B00, 0x33343500};
  std::vector<uint32_t> colours;
  // 0x01020300 becomes 0x010203, the pixel built from the first bytes of planes 1, 2 and 3.
  for (uint32_t v : rgb) colours.push_back(v >> 8);
  // Both versions with all three codings, six files traced one by one.
  for (uint16_t version : {3, 5})
    for (uint16_t compression : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(compression));
      // A layer of another type first, then the raster layer: red, a mask channel (type 9), green, blue.
      const std::vector<TLayer> layers = {
          {uint8_t(version == 3 ? 1 : 2), {{1, Plane(200)}}},
          {0, {{1, Plane(1)}, {9, Bytes(6, 0xEE)}, {2, Plane(2)}, {3, Plane(3)}}},
      };
      const Bytes file = MakePsp(version, 3, 2, 24, compression, layers);
      const reader_checks::TLoaded l = reader_checks::LoadAs("psp", file);
      EXPECT_EQ("TPSPGraphic", l.className);
      // The file, its three planes and the picture are taken from the budget; every block and
      // channel walked is a step.
      const vcl::TDecodeCounters& spent = vcl::LastDecodeCounters();
      // Besides the file: 3 x 6 = 18 bytes for the planes and 3 x 2 x 4 = 24 for the picture. The
      // equality shows that the first layer's plane and the kind-9 channel take nothing.
      EXPECT_EQ(spent.PeakBytes, file.size() + 3 * 6 + 3 * 2 * 4);
      EXPECT_GE(spent.Work, 2u + 4u);
      EXPECT_EQ(vcl::pf24bit, l.format);
      EXPECT_EQ(colours, l.rgb);
    }
}

TEST(PSPGraphic, TransparencyKeptAsAlpha) {
  // A fourth channel of kind 0 makes the picture 32-bit. Its bytes, 100 to 150, become the alpha,
  // and the colours stay as before.
  const std::vector<TLayer> layers = {{0, {{1, Plane(1)}, {2, Plane(2)}, {3, Plane(3)}, {0, Plane(100)}}}};
  const reader_checks::TLoaded l = reader_checks::LoadAs("psp", MakePsp(5, 3, 2, 24, 2, layers));
  EXPECT_EQ(vcl::pf32bit, l.format);
  EXPECT_EQ((std::vector<uint8_t>{100, 110, 120, 130, 140, 150}), l.alpha);
  EXPECT_EQ(0x010203u, l.rgb[0]);
}

TEST(PSPGraphic, IndexedAndGreyComposites) {
  Bytes palette;
  // Entry i holds i, 2i and 255 - i, so index 1 reads red 254, green 2, blue 1, giving 0xFE0201.
  // Only indices 0 to 5 are used.
  for (int i = 0; i < 300; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 0});
  const std::vector<TLayer> layers = {{0, {{0, {0, 1, 2, 3, 4, 5}}}}};
  reader_checks::TLoaded l = reader_checks::LoadAs("psp", MakePsp(5, 3, 2, 8, 1, layers, palette));
  EXPECT_EQ(vcl::pf8bit, l.format);
  // Entries are blue, green, red.
  EXPECT_EQ((std::vector<uint32_t>{0xFF0000, 0xFE0201, 0xFD0402, 0xFC0603, 0xFB0804, 0xFA0A05}), l.rgb);
  // The grey flag with no colour block: index i reads as i in every channel.
  l = reader_checks::LoadAs("psp", MakePsp(5, 3, 2, 8, 0, layers, {}, true));
  EXPECT_EQ((std::vector<uint32_t>{0x000000, 0x010101, 0x020202, 0x030303, 0x040404, 0x050505}), l.rgb);
}

TEST(PSPGraphic, DamagedFilesRaiseAndLeaveTheBitmapEmpty) {
  const std::vector<TLayer> layers = {{0, {{1, Plane(1)}, {2, Plane(2)}, {3, Plane(3)}}}};
  Bytes badDeflate = MakePsp(5, 3, 2, 24, 2, layers);
  // compress ends its stream with a 4-byte check sum, and the blue channel is written last.
  badDeflate[badDeflate.size() - 2] ^= 0x55;  // the blue channel's check sum
  Bytes cut = MakePsp(5, 3, 2, 24, 0, layers);
  // Cutting 4 bytes leaves the last channel shorter than its block and channel lengths say.
  cut.resize(cut.size() - 4);
  Bytes wrongSignature = MakePsp(5, 3, 2, 24, 0, layers);
  wrongSignature[0] = 'Q';
  const std::string invalid = "EInvalidGraphic: Cannot load image. Invalid or unexpected PSP image format.";
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"wrong signature", wrongSignature, invalid},
      {"JPEG channels", MakePsp(5, 3, 2, 24, 3, layers),
       "EInvalidGraphic: Cannot load image. The compression scheme is not supported for PSP files."},
      {"16 bits", MakePsp(5, 3, 2, 16, 0, layers), "EInvalidGraphic: Invalid color format in PSP file."},
      {"damaged deflate data", badDeflate, "EInvalidGraphic: Cannot load image. Compression error found in PSP file."},
      {"blocks cut", cut, invalid},
      {"no raster layer", MakePsp(5, 3, 2, 24, 0, {{3, {{1, Plane(1)}}}}), invalid},
      {"size beyond the data", MakePsp(5, 100000, 100000, 24, 0, layers),
       "EInvalidGraphic: Cannot load image. The PSP file cannot be decoded within its bounds: a channel needs "
       "10000000000 bytes, more than its stored data can give (6 at most)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPSPGraphic graphic;
    // The whole "Class: message" text must match, each case on a fresh graphic.
    EXPECT_EQ(c.error, ErrorLoading(graphic, c.file));
    // Nothing half-read remains after the failure.
    EXPECT_TRUE(graphic.Empty());
  }
}

// Sizes and channel lists that lie: each file loads what its channels really hold or is refused
// before its planes are made, as the decode budget counted it.
TEST(PSPGraphic, HeaderLiesLoadWhatTheDataHoldsOrAreRefused) {
  const std::vector<TLayer> rgb = {{0, {{1, Plane(1)}, {2, Plane(2)}, {3, Plane(3)}}}};
  // 4,000,000 zero bytes, the single plane of a 2000 x 2000 grey picture, which deflate packs
  // small.
  const Bytes zeros(size_t{2000} * 2000, 0);
  const std::vector<TLayer> bigGrey = {{0, {{0, zeros}}}};
  const std::string invalid = "EInvalidGraphic: Cannot load image. Invalid or unexpected PSP image format.";
  const std::string budget = "EInvalidGraphic: Cannot load image. The PSP file cannot be decoded within its bounds: ";
  struct Case {
    const char* what;
    Bytes file;
    int width, height;  // as loaded; 0: refused
    std::string error;  // the start of the refusal
  } cases[] = {
      {"width 0", MakePsp(5, 0, 2, 24, 0, rgb), 0, 0, invalid},
      {"width of the most", MakePsp(5, 0xFFFFFFFF, 2, 24, 0, rgb), 0, 0, invalid},
      {"1 x 1", MakePsp(5, 1, 1, 24, 1, {{0, {{1, {9}}, {2, {8}}, {3, {7}}}}}), 1, 1, ""},
      {"a layer naming no channel", MakePsp(5, 10156, 10156, 24, 2, {{0, {}}}), 0, 0, invalid},
      {"red and green only", MakePsp(5, 3, 2, 24, 0, {{0, {{1, Plane(1)}, {2, Plane(2)}}}}), 0, 0, invalid},
      {"a grey picture with only a red channel", MakePsp(5, 3, 2, 8, 0, {{0, {{1, Plane(1)}}}}, {}, true), 0, 0,
       invalid},
      // An RLE pair gives at most 127 bytes: 21 stored bytes cannot fill 10156 x 10156.
      {"RLE far beyond its data", MakePsp(5, 10156, 10156, 24, 1, rgb), 0, 0, budget},
      {"deflate far beyond its data", MakePsp(5, 30000, 30000, 8, 2, bigGrey, {}, true), 0, 0, budget},
      {"deflate its data can give", MakePsp(5, 2000, 2000, 8, 2, bigGrey, {}, true), 2000, 2000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPSPGraphic graphic;
    const std::string error = ErrorLoading(graphic, c.file);
    // Only the expected start is compared. An empty start matches any text, so the cases that load
    // rely on the size checks below.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    const vcl::TDecodeCounters& spent = vcl::LastDecodeCounters();
    // However much the header claims, the work done stays within its limit.
    EXPECT_LE(spent.Work, spent.WorkLimit);
    if (c.width == 0) {
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(graphic.Empty());
      // Refused before any plane as large as the declared picture was made: the file alone.
      EXPECT_LT(spent.PeakBytes, c.file.size() + 64);
    } else {
      EXPECT_EQ(graphic.Width(), c.width);
      EXPECT_EQ(graphic.Height(), c.height);
      // The file, the planes its channels hold and the picture.
      EXPECT_LE(spent.PeakBytes,
                c.file.size() + uint64_t(c.width) * c.height * 3 + (uint64_t(c.width) * 4 + 4) * c.height);
    }
  }
}

TEST(PSPGraphic, SurvivesDamage) {
  // Layer type 1 with red, green, blue and transparency, fuzzed in each coding with its size
  // fields.
  const std::vector<TLayer> layers = {{1, {{1, Plane(1)}, {2, Plane(2)}, {3, Plane(3)}, {0, Plane(4)}}}};
  unsigned seed = 211;
  for (uint16_t compression : {0, 1, 2}) {
    const Bytes sample = MakePsp(5, 3, 2, 24, compression, layers);
    reader_checks::FuzzReader("psp", sample, seed++, [] { return new TPSPGraphic; }, PspSizeFields(sample));
  }
  // Version 3, indexed and run-length coded, with four colour entries of 9s. No size fields are
  // passed, since PspSizeFields assumes one length per block and version 3 blocks hold two.
  reader_checks::FuzzReader("psp 3", MakePsp(3, 3, 2, 8, 1, {{0, {{0, Plane(7)}}}}, Bytes(16, 9)), seed++,
                            [] { return new TPSPGraphic; });
}
