// The skin PNG reader against headers whose sizes lie: each file loads the picture its image
// data holds or is refused with the reader's own message, and the decode budget's counters
// show what the load held and did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "skin/engine/png/png_graphic.h"
#include "tests/skin/engine/png/png_samples.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/exceptions.h"

using namespace png_samples;
using skin::png::TPNGGraphic;

namespace {

const std::string kSkinPngInvalid = "Cannot load image. Invalid or unexpected PNG image format.";

// Rows of `width` zero samples of one byte, each with its filter byte.
Bytes ZeroRows(uint32_t width, uint32_t height) { return Bytes(size_t(width + 1) * height, 0); }

// What walking a file's chunks costs: the pre-scan and the load each pass every chunk once, at
// a fixed price and its bytes.
uint64_t ChunkWalkWork(const Bytes& file) {
  uint64_t work = 0;
  for (size_t at = 8; at + 8 <= file.size();) {
    const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    work += 64 + length;
    at += 12 + size_t(length);
  }
  return 2 * work;
}

// A picture with `empty` empty ancillary chunks before its image data, which is cut into chunks of
// `piece` bytes.
Bytes ChunkedPng(uint32_t width, uint32_t height, uint8_t colourType, const Bytes& rawRows, size_t empty, size_t piece) {
  Bytes png = Signature();
  Append(png, Header(width, height, 8, colourType));
  const Bytes nothing = Chunk("emPt", {});
  png.reserve(png.size() + empty * nothing.size() + rawRows.size() * 2);
  for (size_t i = 0; i < empty; ++i) Append(png, nothing);
  const Bytes data = Compress(rawRows);
  for (size_t at = 0; at < data.size(); at += piece)
    Append(png, Chunk("IDAT", Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + piece))));
  Append(png, Chunk("IEND", {}));
  return png;
}

// RGBA rows of noise that deflate cannot shrink.
Bytes NoiseRows(uint32_t width, uint32_t height) {
  Bytes rows;
  uint32_t state = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);
    for (uint32_t i = 0; i < 4 * width; ++i) {
      state = state * 1103515245u + 12345u;
      rows.push_back(uint8_t(state >> 24));
    }
  }
  return rows;
}

TEST(SkinPngBudget, SizesThroughTheirRangeLoadWhatTheDataHoldsOrAreRefused) {
  // A grey picture of 1 x 1,000,000 zero rows: 2 MB of rows in about 2 KB of deflate, close
  // to the most its bytes can inflate to.
  const Bytes tall = ZeroRows(1, 1000000);
  const Bytes small = ZeroRows(5, 3);
  struct Case {
    const char* name;
    Bytes file;
    int32_t width, height;  // 0: refused
    const char* bound;      // the budget's bound the refusal passed; null when none was reached
  } cases[] = {
      {"sound", MakePng(5, 3, 8, 0, small), 5, 3, nullptr},
      {"width 0", MakePng(0, 3, 8, 0, small), 0, 0, nullptr},
      {"height 0", MakePng(5, 0, 8, 0, small), 0, 0, nullptr},
      {"height 1, rows beyond it", MakePng(5, 1, 8, 0, small), 5, 1, nullptr},
      {"width of 31 bits", MakePng(0x7FFFFFFF, 3, 8, 2, small), 0, 0, "The PNG image data"},
      {"height of 31 bits", MakePng(5, 0x7FFFFFFF, 8, 0, small), 0, 0, "The PNG image data"},
      {"width of 32 bits", MakePng(0xFFFFFFFF, 3, 8, 0, small), 0, 0, nullptr},
      {"100000 x 100000 RGBA", MakePng(100000, 100000, 8, 6, small), 0, 0, "The PNG image data"},
      {"1 x 1,000,000 rows", MakePng(1, 1000000, 8, 0, tall), 1, 1000000, nullptr},
      {"1 x 3,000,000 rows, a third of them stored", MakePng(1, 3000000, 8, 0, tall), 0, 0, "The PNG image data"},
      {"1 x 1,000,000 rows, width far beyond the data", MakePng(200000, 1000000, 8, 0, tall), 0, 0,
       "The PNG image data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { vcl::TDecodeBudget emptied(0); }  // the counters below are the load's own
    TPNGGraphic png;
    std::string error;
    try {
      Load(png, c.file);
    } catch (const vcl::Exception& e) {
      error = e.Message();
    }
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    if (c.width == 0) {
      EXPECT_FALSE(error.empty());
      if (c.bound) {
        EXPECT_EQ(error, kSkinPngInvalid);
        EXPECT_EQ(counters.Refusal.rfind(c.bound, 0), 0u) << counters.Refusal;
        EXPECT_EQ(counters.PeakBytes, 0u) << "nothing was taken";
      }
      continue;
    }
    ASSERT_EQ(error, "");
    EXPECT_EQ(png.Width(), c.width);
    EXPECT_EQ(png.Height(), c.height);
    EXPECT_TRUE(counters.Refusal.empty()) << counters.Refusal;
    // The picture's rows (8-bit grey: a byte a pixel, rows of whole 32-bit words) and two
    // working rows, and a step a row's byte and pixel.
    const uint64_t stride = (uint64_t(c.width) + 3) / 4 * 4;
    EXPECT_EQ(counters.PeakBytes, stride * uint64_t(c.height) + 2 * (uint64_t(c.width) + 1));
    EXPECT_EQ(counters.Work, uint64_t(c.height) * (2 * uint64_t(c.width) + 1) + ChunkWalkWork(c.file));
    EXPECT_LE(counters.Work, counters.WorkLimit);
  }
}

// Every chunk walked spends on the budget, more than its bytes bring: a small picture behind a
// long run of empty chunks is refused early in the walk, while pictures whose image data is cut
// into many chunks, and long ones, still load.
TEST(SkinPngBudget, ChunkWalksSpendAndEndlessChunkRunsAreRefused) {
  struct Case {
    const char* name;
    Bytes file;
    bool loads;
  } cases[] = {
      {"1 x 1 behind a million empty chunks", ChunkedPng(1, 1, 0, ZeroRows(1, 1), 1000000, 1 << 16), false},
      {"1 x 1 behind a thousand empty chunks", ChunkedPng(1, 1, 0, ZeroRows(1, 1), 1000, 1 << 16), true},
      {"256 x 256 RGBA noise in chunks of 256 bytes", ChunkedPng(256, 256, 6, NoiseRows(256, 256), 0, 256), true},
      {"1 x 1,000,000 rows in chunks of 64 bytes", ChunkedPng(1, 1000000, 0, ZeroRows(1, 1000000), 0, 64), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPNGGraphic png;
    std::string error;
    try {
      Load(png, c.file);
    } catch (const vcl::Exception& e) {
      error = e.Message();
    }
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    if (!c.loads) {
      EXPECT_EQ(error, kSkinPngInvalid);
      EXPECT_EQ(counters.Refusal.rfind("decoding takes more than", 0), 0u) << counters.Refusal;
      EXPECT_LT(counters.Work, ChunkWalkWork(c.file) / 4) << "the walk stops early in its first pass";
      continue;
    }
    EXPECT_EQ(error, "");
    EXPECT_TRUE(counters.Refusal.empty()) << counters.Refusal;
    EXPECT_GE(counters.Work, ChunkWalkWork(c.file));
  }
}

}  // namespace
