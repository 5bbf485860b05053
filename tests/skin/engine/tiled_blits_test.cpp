// The tiler lays what one transfer a tile would, from sources of every depth, and its block and
// work follow the part of the area that shows, not the piece's size.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "skin/engine/graphics/tiled_blits.h"
#include "tests/skin/engine/bitmap_pixels.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/win.h"

using namespace skin;

namespace {

// A source of `format` whose every pixel differs from its neighbours: the colour table (for
// 8 bits or fewer) holds distinct colours, and the bytes count up.
std::unique_ptr<vcl::TBitmap> TiledBlitsSource(vcl::TPixelFormat format, int width, int height) {
  auto source = skin_test::MakeBitmap(format, width, height);
  HDC dc = source->Canvas()->Handle();
  const int bits = format == vcl::pf1bit ? 1 : format == vcl::pf4bit ? 4 : format == vcl::pf8bit ? 8 : 0;
  if (bits) {
    RGBQUAD table[256];
    for (int i = 0; i < 256; ++i) table[i] = {BYTE(i * 7 + 3), BYTE(255 - i), BYTE(i * 13), 0};
    SetDIBColorTable(dc, 0, 1u << bits, table);
  }
  const int rowBytes = int((int64_t(width) * (format == vcl::pf1bit    ? 1
                                              : format == vcl::pf4bit  ? 4
                                              : format == vcl::pf8bit  ? 8
                                              : format <= vcl::pf16bit ? 16
                                              : format == vcl::pf24bit ? 24
                                                                       : 32) +
                            7) /
                           8);
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(source->ScanLine(y));
    for (int i = 0; i < rowBytes; ++i) row[i] = uint8_t(y * 31 + i * 57 + (i >> 3));
  }
  return source;
}

std::string TiledBlitsBytes(vcl::TBitmap* bitmap) {
  std::string bytes;
  const int rowBytes = bitmap->Width() * skin_test::BytesPerPixel(bitmap);
  for (int y = 0; y < bitmap->Height(); ++y) bytes.append(static_cast<const char*>(bitmap->ScanLine(y)), size_t(rowBytes));
  return bytes;
}

// A target of the format filled with bytes that no source gives, with the clip box given.
std::unique_ptr<vcl::TBitmap> TiledBlitsTarget(vcl::TPixelFormat format, const vcl::TRect& clip) {
  auto target = skin_test::MakeBitmap(format, 70, 50);
  for (int y = 0; y < 50; ++y) std::memset(target->ScanLine(y), 0xA5, size_t(70 * skin_test::BytesPerPixel(target.get())));
  HDC dc = target->Canvas()->Handle();
  SelectClipRgn(dc, nullptr);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  return target;
}

TEST(TiledBlits, LayWhatOneTransferATileLaysFromEveryDepth) {
  struct Case {
    const char* what;
    int sx, sy, w, h;
    vcl::TRect area, clip;
  } cases[] = {
      {"one pixel", 2, 3, 1, 1, {3, 2, 67, 45}, {0, 0, 70, 50}},
      {"a narrow piece, the grid from outside the clip", 1, 0, 3, 5, {-11, -7, 66, 49}, {4, 3, 60, 41}},
      {"a piece taller than the block", 0, 1, 2, 70, {0, -30, 70, 50}, {0, 0, 70, 50}},
      {"a piece wider than the block is high", 0, 0, 90, 3, {-40, 5, 70, 44}, {0, 0, 70, 50}},
      {"a piece partly past the source's right edge", 38, 2, 4, 3, {2, 2, 60, 40}, {0, 0, 70, 50}},
      {"a piece partly before the source's top", 5, -2, 1, 6, {1, 1, 69, 49}, {0, 0, 70, 50}},
      {"a piece past both edges", 39, 17, 3, 3, {0, 0, 70, 50}, {0, 0, 70, 50}},
      {"a piece wholly outside", 60, 2, 2, 2, {0, 0, 70, 50}, {0, 0, 70, 50}},
      {"an area past the clip", 0, 0, 2, 2, {10, 10, 20, 20}, {30, 30, 40, 40}},
  };
  for (vcl::TPixelFormat sourceFormat :
       {vcl::pf1bit, vcl::pf4bit, vcl::pf8bit, vcl::pf15bit, vcl::pf16bit, vcl::pf24bit, vcl::pf32bit}) {
    auto source = TiledBlitsSource(sourceFormat, 40, 19);
    HDC sourceDC = source->Canvas()->Handle();
    for (vcl::TPixelFormat targetFormat : {vcl::pf24bit, vcl::pf32bit})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", source format " + std::to_string(int(sourceFormat)) + ", target " +
                     std::to_string(int(targetFormat)));
        auto tiled = TiledBlitsTarget(targetFormat, c.clip);
        auto expected = TiledBlitsTarget(targetFormat, c.clip);
        TileBlt(tiled->Canvas()->Handle(), c.area, sourceDC, c.sx, c.sy, c.w, c.h);
        HDC dc = expected->Canvas()->Handle();
        for (int y = c.area.top; y < c.area.bottom; y += c.h)
          for (int x = c.area.left; x < c.area.right; x += c.w)
            BitBlt(dc, x, y, std::min(c.w, c.area.right - x), std::min(c.h, c.area.bottom - y), sourceDC, c.sx, c.sy,
                   SRCCOPY);
        GdiFlush();
        EXPECT_EQ(TiledBlitsBytes(tiled.get()), TiledBlitsBytes(expected.get()));
      }
  }
}

TEST(TiledBlits, TheBlockAndTheWorkFollowWhatShows) {
  // A 1600 x 1200 paint: the block is never larger than what shows, nor than the block's own
  // bound, and the work (pixels written into the block, and transfers) is at most one pass over
  // the pixels shown; a small piece's block is filled once, not laid a transfer a tile.
  constexpr int kWidth = 1600, kHeight = 1200;
  struct Case {
    const char* what;
    vcl::TPixelFormat format;
    int w, h;
    vcl::TRect area;
    bool onceFilled;
  } cases[] = {
      {"1 x 1 at 1 bit", vcl::pf1bit, 1, 1, {0, 0, kWidth, kHeight}, true},
      {"1 x 1 at 4 bits", vcl::pf4bit, 1, 1, {0, 0, kWidth, kHeight}, true},
      {"1 x 1 at 8 bits", vcl::pf8bit, 1, 1, {0, 0, kWidth, kHeight}, true},
      {"1 x 1 at 16 bits", vcl::pf16bit, 1, 1, {0, 0, kWidth, kHeight}, true},
      {"3 x 5 at 24 bits", vcl::pf24bit, 3, 5, {0, 0, kWidth, kHeight}, true},
      {"1 x 65,536", vcl::pf24bit, 1, 65536, {0, 0, kWidth, kHeight}, false},
      {"1 x 65,536 from far above", vcl::pf24bit, 1, 65536, {0, -60000, kWidth, kHeight}, false},
      {"65,536 x 1 from far left", vcl::pf32bit, 65536, 1, {-60000, 0, kWidth, kHeight}, false},
      {"2 x 2 in a 3 x 30 strip", vcl::pf8bit, 2, 2, {0, 0, 3, 30}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = TiledBlitsSource(c.format, c.w, c.h);
    auto target = skin_test::MakeBitmap(vcl::pf24bit, kWidth, kHeight);
    TileBlt(target->Canvas()->Handle(), c.area, source->Canvas()->Handle(), 0, 0, c.w, c.h);
    const vcl::TDecodeCounters& counted = vcl::LastDecodeCounters();
    const uint64_t shown = uint64_t(std::min(c.area.right, kWidth) - std::max(c.area.left, 0)) *
                           uint64_t(std::min(c.area.bottom, kHeight) - std::max(c.area.top, 0));
    EXPECT_LE(counted.PeakBytes, std::min<uint64_t>(shown * 4, uint64_t(kTileBlockWidth) * kTileBlockSide * 4));
    EXPECT_GT(counted.PeakBytes, 0u);
    EXPECT_LE(counted.Work, c.onceFilled ? uint64_t(kTileBlockWidth) * kTileBlockSide + shown / 64 : shown + shown / 64 + 64);
    EXPECT_TRUE(counted.Refusal.empty());
    // The first and last pixels shown are the piece's, at their place in the tiling.
    GdiFlush();
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{std::min(c.area.right, kWidth) - 1, std::min(c.area.bottom, kHeight) - 1}}) {
      COLORREF expected = GetPixel(source->Canvas()->Handle(), (x - c.area.left) % c.w, (y - c.area.top) % c.h);
      EXPECT_EQ(GetPixel(target->Canvas()->Handle(), x, y), expected) << x << "," << y;
    }
  }
}

}  // namespace

TEST(TiledBlits, PiecesPastTheirSourceAreLaidWholeThroughAClip) {
  // A piece the source holds only part of (past one edge, or two) lays what one transfer a
  // tile lays, under a moved origin too and under a scaled mapping (where it goes a transfer a
  // tile); over 1600 x 1200 its work is far below a step a tile, the block being laid whole.
  struct Case {
    const char* what;
    int sx, sy, w, h;
    POINT origin;
    bool scaled;
  } cases[] = {
      {"past the right and bottom edges", 39, 18, 2, 2, {0, 0}, false},
      {"past the right edge", 38, 3, 5, 3, {0, 0}, false},
      {"before the left and top edges", -1, -2, 3, 4, {0, 0}, false},
      {"past two edges, the origin moved", 39, 17, 3, 3, {7, -5}, false},
      {"past two edges, the mapping scaled", 39, 17, 3, 3, {0, 0}, true},
  };
  auto source = TiledBlitsSource(vcl::pf24bit, 40, 19);
  HDC sourceDC = source->Canvas()->Handle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tiled = TiledBlitsTarget(vcl::pf24bit, {0, 0, 70, 50});
    auto expected = TiledBlitsTarget(vcl::pf24bit, {0, 0, 70, 50});
    for (vcl::TBitmap* bitmap : {tiled.get(), expected.get()}) {
      HDC dc = bitmap->Canvas()->Handle();
      SetViewportOrgEx(dc, c.origin.x, c.origin.y, nullptr);
      if (c.scaled) {
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 1, 1, nullptr);
        SetViewportExtEx(dc, 2, 2, nullptr);
      }
    }
    const vcl::TRect area{-3, -4, 40, 30};
    TileBlt(tiled->Canvas()->Handle(), area, sourceDC, c.sx, c.sy, c.w, c.h);
    HDC dc = expected->Canvas()->Handle();
    for (int y = area.top; y < area.bottom; y += c.h)
      for (int x = area.left; x < area.right; x += c.w)
        BitBlt(dc, x, y, std::min(c.w, area.right - x), std::min(c.h, area.bottom - y), sourceDC, c.sx, c.sy, SRCCOPY);
    GdiFlush();
    EXPECT_EQ(TiledBlitsBytes(tiled.get()), TiledBlitsBytes(expected.get()));
  }
  // A 2 x 2 piece of which the source holds one pixel, over 1600 x 1200: 480,000 tiles.
  auto pixel = TiledBlitsSource(vcl::pf24bit, 1, 1);
  auto target = skin_test::MakeBitmap(vcl::pf24bit, 1600, 1200);
  TileBlt(target->Canvas()->Handle(), {0, 0, 1600, 1200}, pixel->Canvas()->Handle(), 0, 0, 2, 2);
  const vcl::TDecodeCounters& counted = vcl::LastDecodeCounters();
  EXPECT_TRUE(counted.Refusal.empty());
  EXPECT_LT(counted.Work, 480000u / 2);
  GdiFlush();
  const COLORREF shown = GetPixel(pixel->Canvas()->Handle(), 0, 0);
  EXPECT_EQ(GetPixel(target->Canvas()->Handle(), 1598, 1198), shown);
  EXPECT_NE(GetPixel(target->Canvas()->Handle(), 1599, 1198), shown);
}
