// TIFF directories whose size-like fields lie: each file loads what its data really holds or is
// refused, and what it cost is read from the decode budget's own counters.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "formats/tiff/tiff_graphic.h"
#include "tests/formats/reader_checks.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

using namespace formats;
using reader_checks::Bytes;
using reader_checks::ErrorOf;

namespace {

// A little-endian directory of LONG values (lists beyond four bytes stored after it) followed
// by `data`; an offset tag's values count from the start of `data`.
Bytes MakeLyingTIFF(const std::map<uint16_t, std::vector<uint32_t>>& tags, const Bytes& data) {
  Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  const size_t directoryBytes = 2 + tags.size() * 12 + 4;
  size_t lists = 8 + directoryBytes;
  for (const auto& [tag, values] : tags)
    if (values.size() > 1) lists += values.size() * 4;
  const size_t dataStart = lists;
  file.resize(8 + directoryBytes);
  file[8] = static_cast<uint8_t>(tags.size());
  size_t entry = 10;
  for (const auto& [tag, values] : tags) {
    const bool offsets = tag == 273 || tag == 324;
    file[entry] = static_cast<uint8_t>(tag), file[entry + 1] = static_cast<uint8_t>(tag >> 8);
    file[entry + 2] = 4;
    put32(file, entry + 4, static_cast<uint32_t>(values.size()));
    auto value = [&](uint32_t v) { return offsets ? static_cast<uint32_t>(dataStart + v) : v; };
    if (values.size() == 1) {
      put32(file, entry + 8, value(values[0]));
    } else {
      put32(file, entry + 8, static_cast<uint32_t>(file.size()));
      for (uint32_t v : values) {
        file.resize(file.size() + 4);
        put32(file, file.size() - 4, value(v));
      }
    }
    entry += 12;
  }
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

Bytes Deflated(const Bytes& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9);
  packed.resize(size);
  return packed;
}

constexpr uint32_t kMost = 0xFFFFFFFF;

}  // namespace

TEST(TIFFHeaderLies, EachFileLoadsWhatItsDataHoldsOrIsRefused) {
  // PackBits: a literal row of 4 bytes then nothing; enough for any 1 x 1 picture.
  const Bytes literal = {3, 10, 20, 30, 40};
  // 33 MB of zeros deflated to about 32 KB: one stream 500 strips may name.
  const Bytes shared = Deflated(Bytes(size_t{33} << 20, 0));
  const std::vector<uint32_t> sharedOffsets(500, 0), sharedCounts(500, static_cast<uint32_t>(shared.size()));
  // A stream of a 16000 x 16000 picture cut to a sixteenth.
  const Bytes cut = Deflated(Bytes(size_t{16000} * 16000 / 16, 0));
  auto grey = [](uint32_t w, uint32_t h, uint32_t compression) {
    return std::map<uint16_t, std::vector<uint32_t>>{{256, {w}}, {257, {h}}, {258, {8}}, {259, {compression}}, {262, {1}}};
  };
  auto with = [](std::map<uint16_t, std::vector<uint32_t>> tags, std::map<uint16_t, std::vector<uint32_t>> more) {
    for (auto& [tag, values] : more) tags[tag] = values;
    return tags;
  };
  auto tiled = [&](uint32_t w, uint32_t h, uint32_t tw, uint32_t th) {
    return with(grey(w, h, 32773), {{322, {tw}}, {323, {th}}, {324, {0}}, {325, {5}}});
  };
  auto planarRGBA = with(tiled(1, 1, 32752, 32752), {{258, {8, 8, 8, 8}},
                                                     {262, {2}},
                                                     {277, {4}},
                                                     {284, {2}},
                                                     {338, {2}},
                                                     {324, {0, 0, 0, 0}},
                                                     {325, {5, 5, 5, 5}}});
  // Kept from a deep fuzz run: a 13 x 6 picture in planes, each plane's tile 32768 x 1040, one
  // of them far beyond the file; whole tiles per plane cost over 100 MB.
  auto planarWide = with(tiled(13, 6, 32768, 1040), {{258, {8, 8, 8}},
                                                     {262, {2}},
                                                     {277, {3}},
                                                     {284, {2}},
                                                     {324, {0, 347820, 0}},
                                                     {325, {5, 54, 5}}});
  auto strips = [&](uint32_t w, uint32_t h, uint32_t rows, uint32_t offset, uint32_t count) {
    return with(grey(w, h, 1), {{273, {offset}}, {278, {rows}}, {279, {count}}});
  };
  const Bytes row16(16, 7);
  struct Case {
    const char* what;
    std::map<uint16_t, std::vector<uint32_t>> tags;
    const Bytes* data;
    int width, height;   // as loaded; 0: refused
    const char* error;   // the start of the refusal's message
    uint64_t mostBytes;  // the budget's peak when loaded
  };
  const char* invalid = "EInvalidGraphic: Cannot load image. Invalid or unexpected TIF/TIFF image format.";
  const char* budget = "EInvalidGraphic: Cannot load image. The TIF/TIFF file cannot be decoded within its bounds: ";
  const std::vector<Case> cases = {
      // A tile far larger than the picture is decoded only as far as the picture needs: one row.
      {"1 x 1 in one 32752 x 32752 tile", tiled(1, 1, 32752, 32752), &literal, 1, 1, nullptr, 32752 + 4},
      {"planar 1 x 1 in 32752 x 32752 tiles", planarRGBA, &literal, 1, 1, nullptr, 4 * 32752 + 4},
      {"tile 1 x 1", tiled(1, 1, 1, 1), &literal, 1, 1, nullptr, 8},
      {"planar 13 x 6 in 32768 x 1040 tiles", planarWide, &literal, 13, 6, nullptr, 3 * 6 * 32768 + 40 * 6},
      {"tile of the most width", tiled(1, 1, kMost, 1), &literal, 0, 0, budget, 0},
      // A fax row may take a single bit, whatever its width: rows far wider than the picture are
      // refused as working memory, not as data.
      {"fax tile 0x7FFFFFF0 wide on a 1 x 1 picture", with(tiled(1, 1, 0x7FFFFFF0, 16), {{258, {1}}, {259, {4}}, {262, {0}}}),
       &literal, 0, 0, budget, 0},
      {"tile 0 wide", tiled(1, 1, 0, 1), &literal, 0, 0, invalid, 0},
      {"1 x 32752 in one 32752 x 32752 tile", tiled(1, 32752, 32752, 32752), &literal, 0, 0, budget, 0},
      // Sizes of the picture.
      {"width 0", strips(0, 1, 1, 0, 16), &row16, 0, 0, invalid, 0},
      {"width of the most", strips(kMost, 1, 1, 0, 16), &row16, 0, 0, invalid, 0},
      {"height far beyond the file", with(grey(16, 100000000, 32773), {{273, {0}}, {279, {5}}}), &literal, 0, 0,
       budget, 0},
      {"16 x 1", strips(16, 1, 1, 0, 16), &row16, 16, 1, nullptr, 32},
      // Rows per strip and byte counts.
      {"rows per strip 0", strips(16, 1, 0, 0, 16), &row16, 16, 1, nullptr, 32},
      {"rows per strip of the most", strips(16, 1, kMost, 0, 16), &row16, 16, 1, nullptr, 32},
      {"byte count 0", strips(16, 1, 1, 0, 0), &row16, 16, 1, nullptr, 32},
      {"byte count of the most", strips(16, 1, 1, 0, kMost), &row16, 16, 1, nullptr, 32},
      {"offset far beyond the file", strips(16, 1, 1, 1u << 30, 16), &row16, 16, 1, nullptr, 32},
      // Every stored byte counts once, however many strips name it.
      {"500 strips naming one stream", with(grey(32000, 32000, 8), {{273, sharedOffsets}, {278, {64}}, {279, sharedCounts}}),
       &shared, 0, 0, budget, 0},
      {"a cut deflate stream", with(grey(16000, 16000, 8), {{273, {0}}, {279, {static_cast<uint32_t>(cut.size())}}}), &cut,
       0, 0, budget, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = MakeLyingTIFF(c.tags, *c.data);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(file.data(), static_cast<int32_t>(file.size()));
    stream.SetPosition(0);
    TTIFFGraphic graphic;
    const std::string error = ErrorOf([&] { graphic.LoadFromStream(&stream); });
    const vcl::TDecodeCounters& spent = vcl::LastDecodeCounters();
    EXPECT_LE(spent.Work, spent.WorkLimit);
    if (c.error) {
      EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
      EXPECT_TRUE(graphic.Empty());
      EXPECT_LT(spent.PeakBytes, file.size() + 64) << "refused before anything sizable beside the file was allocated";
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(graphic.Width(), c.width);
      EXPECT_EQ(graphic.Height(), c.height);
      EXPECT_LE(spent.PeakBytes, file.size() + c.mostBytes);
      EXPECT_LE(spent.Work, uint64_t{1} << 20);
    }
  }
}
