// A camera raw file whose declared sides lie: a digital negative of lossless JPEG tiles that all
// name one small tile, one bit a pixel of flat grey. The decoder takes such a file at any size
// (every tile it reads is whole), so only the reader's bound keeps a file of a few kilobytes
// from a decode of hundreds of megabytes and many seconds in the helper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/codecs/camera_raw/camera_raw_reader.h"
#include "imaging/params/io_params.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "vcl/runtime/decode_budget.h"

using namespace imaging;
using test_files::Bytes;
using test_files::PutBE16;
using test_files::PutLE16;
using test_files::PutLE32;

namespace {

// A lossless JPEG of one 16-bit grey component: a Huffman table of one 1-bit code (difference
// 0), and a zero bit for every pixel.
Bytes FlatLosslessJPEG(uint32_t width, uint32_t height) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xC4};
  PutBE16(b, 20);
  b.push_back(0x00);
  b.push_back(1);
  b.insert(b.end(), 15, 0);
  b.push_back(0);
  b.insert(b.end(), {0xFF, 0xC3});
  PutBE16(b, 11);
  b.push_back(16);
  PutBE16(b, height), PutBE16(b, width);
  b.insert(b.end(), {1, 1, 0x11, 0, 0xFF, 0xDA});
  PutBE16(b, 8);
  b.insert(b.end(), {1, 1, 0x00, 1, 0, 0});
  b.insert(b.end(), (width * height + 7) / 8, 0);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

struct TRawEntry {
  uint16_t tag, type;
  uint32_t count;
  Bytes value;  // placed after the directory when longer than four bytes
};

Bytes RawLongs(const std::vector<uint32_t>& values) {
  Bytes b;
  for (uint32_t v : values) PutLE32(b, v);
  return b;
}

Bytes RawShort(uint32_t value) {
  Bytes b;
  PutLE16(b, value);
  return b;
}

// A digital negative declaring width x height in tiles of `tile` x `tile`, every tile offset
// naming the same flat tile at the file's end.
Bytes SharedTileDNG(uint32_t width, uint32_t height, uint32_t tile) {
  const uint32_t tiles = ((width + tile - 1) / tile) * ((height + tile - 1) / tile);
  const Bytes tileData = FlatLosslessJPEG(tile, tile);
  Bytes matrix;
  for (int i = 0; i < 9; ++i) PutLE32(matrix, i % 4 == 0 ? 1 : 0), PutLE32(matrix, 1);
  std::vector<TRawEntry> entries = {
      {254, 4, 1, RawLongs({0})},
      {256, 4, 1, RawLongs({width})},
      {257, 4, 1, RawLongs({height})},
      {258, 3, 1, RawShort(16)},
      {259, 3, 1, RawShort(7)},
      {262, 3, 1, RawShort(32803)},
      {271, 2, 8, test_files::ToBytes(std::string("Mergeon", 8))},
      {277, 3, 1, RawShort(1)},
      {284, 3, 1, RawShort(1)},
      {322, 4, 1, RawLongs({tile})},
      {323, 4, 1, RawLongs({tile})},
      {324, 4, tiles, Bytes(size_t(tiles) * 4, 0)},  // filled in below
      {325, 4, tiles, RawLongs(std::vector<uint32_t>(tiles, uint32_t(tileData.size())))},
      {33421, 3, 2, RawLongs({0x00020002})},
      {33422, 1, 4, Bytes{0, 1, 1, 2}},
      {50706, 1, 4, Bytes{1, 4, 0, 0}},
      {50708, 2, 12, test_files::ToBytes(std::string("Test Camera", 12))},
      {50717, 3, 1, RawShort(4095)},
      {50721, 10, 9, matrix},
  };
  const uint32_t valuesStart = 8 + 2 + uint32_t(entries.size()) * 12 + 4;
  uint32_t valuesSize = 0;
  for (const TRawEntry& e : entries)
    if (e.value.size() > 4) valuesSize += uint32_t(e.value.size() + e.value.size() % 2);
  const uint32_t tileAt = valuesStart + valuesSize;
  for (TRawEntry& e : entries)
    if (e.tag == 324) e.value = RawLongs(std::vector<uint32_t>(tiles, tileAt));
  Bytes file = {'I', 'I', 42, 0};
  PutLE32(file, 8);
  PutLE16(file, uint32_t(entries.size()));
  Bytes values;
  for (const TRawEntry& e : entries) {
    PutLE16(file, e.tag), PutLE16(file, e.type), PutLE32(file, e.count);
    if (e.value.size() <= 4) {
      Bytes v = e.value;
      v.resize(4, 0);
      file.insert(file.end(), v.begin(), v.end());
      continue;
    }
    PutLE32(file, valuesStart + uint32_t(values.size()));
    values.insert(values.end(), e.value.begin(), e.value.end());
    if (values.size() % 2) values.push_back(0);
  }
  PutLE32(file, 0);
  file.insert(file.end(), values.begin(), values.end());
  file.insert(file.end(), tileData.begin(), tileData.end());
  return file;
}

// Sides beyond what the file's bytes can code at the loosest raw packing are refused before the
// helper decodes, nothing taken from the budget; a flat picture within them still loads.
TEST(CameraRawSizeLie, SharedTilesDeclaringMorePixelsThanTheBytesCodeAreRefused) {
  struct Case {
    const char* name;
    uint32_t width, height, tile;
    bool loads;
  } cases[] = {
      {"64 x 48 in 16 x 16 tiles", 64, 48, 16, true},
      {"1024 x 1024 in 256 x 256 tiles, within the bound", 1024, 1024, 256, true},
      {"4096 x 4096 from a 10 KB file", 4096, 4096, 256, false},
      {"8192 x 8192 from a 35 KB file", 8192, 8192, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = SharedTileDNG(c.width, c.height, c.tile);
    ASSERT_LT(file.size(), 100000u);
    TIOParamsVals params(nullptr);
    codec_runs::ReadResult read;
    read.ok = codec_runs::ReadGuarded(file, [&](vcl::TStream* stream, TCodecProgress& progress) {
      ReadCameraRawStream(stream, read.bitmap.get(), params, progress, false);
    });
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    EXPECT_EQ(counters.InputBytes, file.size());
    if (!c.loads) {
      EXPECT_FALSE(read.ok);
      EXPECT_EQ(counters.PeakBytes, 0u);
      continue;
    }
    ASSERT_TRUE(read.ok);
    // The colour filter array's border is trimmed.
    EXPECT_EQ(read.bitmap->Width(), int32_t(c.width) - 2);
    EXPECT_EQ(read.bitmap->Height(), int32_t(c.height) - 2);
  }
}

// Two damaged copies of the tiled file found by a deep fuzz run: their tile's coded sides claim
// 65535 x 32768 and 512 x 32768, and a bit or two of its coded data is set. The decoder works
// through what the tile claims, for each of the twelve tiles that share it, however small the
// picture: about two seconds of the helper's processor time for 511 bytes of a 64 x 48 picture.
// The helper's work is held to a small multiple of the picture's pixels, so they are refused.
TEST(CameraRawSizeLie, TilesClaimingCodedSidesFarBeyondThePictureAreRefused) {
  struct Edit {
    size_t at;
    uint8_t value;
  };
  const struct {
    const char* name;
    std::vector<Edit> edits;
  } cases[] = {
      {"65535 x 32768", {{375, 0x01}, {459, 0x80}, {460, 0x00}, {461, 0xFF}, {462, 0xFF}, {490, 0x01}}},
      {"512 x 32768", {{351, 0xF7}, {380, 0xF2}, {459, 0x80}, {460, 0x00}, {461, 0x02}, {462, 0x00}, {504, 0x20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = SharedTileDNG(64, 48, 16);
    ASSERT_EQ(file.size(), 511u);
    for (const Edit& edit : c.edits) file[edit.at] = edit.value;
    TIOParamsVals params(nullptr);
    codec_runs::ReadResult read;
    read.ok = codec_runs::ReadGuarded(file, [&](vcl::TStream* stream, TCodecProgress& progress) {
      ReadCameraRawStream(stream, read.bitmap.get(), params, progress, false);
    });
    EXPECT_FALSE(read.ok);
  }
}

// Damaged copies and header lies of a tiled file through the helper: the directory's sides and
// tile sides, and the tile's own JPEG sides, which the decoder reads past the directory's. Each
// ends in a picture or the aborting flag, the helper's time and memory counted.
TEST(CameraRawSizeLie, DamagedSharedTileFilesFuzz) {
  const Bytes file = SharedTileDNG(64, 48, 16);
  const size_t tileAt = file.size() - FlatLosslessJPEG(16, 16).size();
  std::vector<fuzz::TSizeField> fields;
  for (size_t entry : {1, 2, 9, 10}) fields.push_back({8 + 2 + entry * 12 + 8, 4, false});
  fields.push_back({tileAt + 29, 2, true});
  fields.push_back({tileAt + 31, 2, true});
  fuzz::Fuzz("shared-tile digital negative", file, 8500, [](uint8_t* data, int32_t size) {
    fuzz::TGuardedStream stream(data, size);
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    codec_runs::TAbortableProgress progress;
    ReadCameraRawStream(&stream, &bitmap, params, progress, false);
    if (!progress.aborting) fuzz::NoteAndDraw(bitmap);
  }, fields);
}

}  // namespace
