/*
 * Checks CopyBmp9Slice, which lays a source rectangle into a target rectangle in nine parts: the
 * corners are copied at their size, and the edge bands and the centre are repeated or stretched,
 * with per-side limits that thin the margins. Each test fills a 24-bit target with a marker
 * colour, paints a source whose pixels tell where they came from, and makes one copy. It then
 * compares target pixels with the source pixel that Map predicts, or with the marker where nothing
 * should be laid. Empty, off-bitmap, huge and null arguments must leave everything outside the
 * target rectangle untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "skin/engine/paint/nine_slice_copy.h"
#include "tests/skin/engine/bitmap_pixels.h"

using namespace skin;

namespace {

// Marks pixels the copy must not write; no source colour in these tests equals it.
constexpr uint32_t kNineUntouched = 0xEEEEEE;

std::unique_ptr<vcl::TBitmap> NineMakeBitmap(int width, int height) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf24bit);
  bitmap->SetSize(width, height);
  return bitmap;
}

// Every pixel starts as the marker, so any pixel the copy writes shows up in the comparison.
std::unique_ptr<vcl::TBitmap> NineFilled(int width, int height) {
  auto b = NineMakeBitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) skin_test::PutStored24(b.get(), x, y, kNineUntouched);
  return b;
}

// Which band of a length-n run with margins lo and hi a position falls in, and the source
// position it shows: margins map to the same place in the source, the middle repeats.
struct Axis {
  bool middle;
  bool thinned;  // inside a margin but beyond its limit
  // A coordinate in the source bitmap itself, since s0 is where the source rectangle starts.
  int source;
};
// The low margin is read in place, the high margin takes the source's last hi pixels, and the
// middle repeats the mid pixels after lo, or shows only the first of them when collapseMiddle. For
// "tiled", n = 29, lo = 3, hi = 4 and sn = 14 give mid 7: d = 10 gives source 1 + 3 + (10 - 3) % 7
// = 4, and d = 26 falls in the high margin at 1 + 14 - 3 = 12.
Axis Map(int d, int n, int lo, int hi, int loLimit, int hiLimit, int s0, int sn, bool collapseMiddle) {
  const int mid = sn - lo - hi;
  if (d < lo) return {false, d >= std::min(lo, loLimit), s0 + d};
  if (d >= n - hi) return {false, d < n - std::min(hi, hiLimit), s0 + sn - (n - d)};
  return {true, false, s0 + lo + (collapseMiddle ? 0 : (d - lo) % mid)};
}

TEST(NineSliceCopy, CornersStayAndTheRestRepeatsOrStretches) {
  struct Case {
    const char* name;
    vcl::TRect target, margins, limits;
    int edgeMode, centreMode;
    bool centre;
  } cases[] = {
      {"tiled", {5, 4, 34, 27}, {3, 2, 4, 3}, {255, 255, 255, 255}, nsTile, nsTile, true},
      {"tiled, no centre", {5, 4, 34, 27}, {3, 2, 4, 3}, {255, 255, 255, 255}, nsTile, nsTile, false},
      {"stretched", {2, 1, 38, 30}, {3, 2, 4, 3}, {255, 255, 255, 255}, nsStretch, nsStretch, true},
      {"limited bands", {3, 3, 33, 29}, {4, 8, 3, 2}, {2, 4, 255, 1}, nsTile, nsTile, false},
      {"edges off", {5, 4, 34, 27}, {3, 2, 4, 3}, {255, 255, 255, 255}, 7, 7, true},
      // Middles of one pixel are laid through a block of their copies.
      {"one-pixel middles tiled", {0, 0, 40, 32}, {6, 6, 7, 6}, {255, 255, 255, 255}, nsTile, nsTile, true},
  };
  const vcl::TRect sourceRect{1, 1, 15, 14};  // 14 x 13 inside a larger source
  for (const Case& c : cases) {
    const bool stretch = c.edgeMode == nsStretch;
    // For stretched bands every middle pixel of the source is alike, so the result does not
    // depend on how the platform samples.
    auto source = NineMakeBitmap(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // The source is mapped with no limits: when tiling, each pixel maps to itself, so colours
        // stay distinct; when stretching, every middle column takes the first middle column's
        // colour.
        const Axis ax = Map(x - 1, 14, c.margins.left, c.margins.right, 255, 255, 1, 14, stretch);
        const Axis ay = Map(y - 1, 13, c.margins.top, c.margins.bottom, 255, 255, 1, 13, stretch);
        // Red is fixed, and the mapped x and y times 8 go in green and blue, so a target pixel's
        // colour names the source pixel it shows.
        skin_test::PutStored24(source.get(), x, y, uint32_t(0x400000 | ax.source * 8 << 8 | ay.source * 8));
      }
    auto target = NineFilled(40, 32);
    CopyBmp9Slice(target.get(), source.get(), c.target, c.centre, c.centreMode,
                  vcl::TRect{c.edgeMode, c.edgeMode, c.edgeMode, c.edgeMode}, c.limits, c.margins, sourceRect);
    const int w = c.target.right - c.target.left, h = c.target.bottom - c.target.top;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 40; ++x) {
        const int dx = x - c.target.left, dy = y - c.target.top;
        uint32_t expected = kNineUntouched;
        if (dx >= 0 && dx < w && dy >= 0 && dy < h) {
          const Axis ax = Map(dx, w, c.margins.left, c.margins.right, c.limits.left, c.limits.right, 1, 14, stretch);
          const Axis ay = Map(dy, h, c.margins.top, c.margins.bottom, c.limits.top, c.limits.bottom, 1, 13, stretch);
          // The centre needs the centre flag and a mode no higher than nsStretch, and edge bands
          // need such a mode and must not sit in the thinned part of the crossing margin. Corners
          // drop only where both axes are thinned: in "limited bands", left columns 2 and 3 are
          // thinned (margin 4, limit 2) and so are top rows 4 to 7, so (2, 5) stays the marker
          // while (2, 1) is laid.
          const bool painted = ax.middle && ay.middle ? c.centre && c.centreMode <= nsStretch
                               : ax.middle            ? !ay.thinned && c.edgeMode <= nsStretch
                               : ay.middle            ? !ax.thinned && c.edgeMode <= nsStretch
                                                      : !(ax.thinned && ay.thinned);
          if (painted) expected = skin_test::StoredAt24(source.get(), ax.source, ay.source);
        }
        ASSERT_EQ(skin_test::StoredAt24(target.get(), x, y), expected) << c.name << " at " << x << "," << y;
      }
  }
}

// Margins that fill the source leave no middle part: the corners are laid, the bands are not,
// and the copy ends instead of laying empty pieces for ever.
TEST(NineSliceCopy, NoMiddlePartLaysNoBands) {
  auto source = NineMakeBitmap(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) skin_test::PutStored24(source.get(), x, y, 0x102030);
  // The first margins exactly fill the 8 x 8 source and the second overrun it, leaving a middle of
  // zero or less.
  for (vcl::TRect margins : {vcl::TRect{4, 4, 4, 4}, vcl::TRect{5, 6, 5, 6}}) {
    auto target = NineFilled(30, 30);
    CopyBmp9Slice(target.get(), source.get(), vcl::TRect{0, 0, 30, 30}, true, nsTile, vcl::TRect{0, 0, 0, 0},
                  vcl::TRect{255, 255, 255, 255}, margins, vcl::TRect{0, 0, 8, 8});
    EXPECT_EQ(skin_test::StoredAt24(target.get(), 0, 0), 0x102030u);
    EXPECT_EQ(skin_test::StoredAt24(target.get(), 29, 29), 0x102030u);
    // (15, 15) is in the centre and (0, 15) in the left band; both keep the marker although centre
    // drawing is on.
    EXPECT_EQ(skin_test::StoredAt24(target.get(), 15, 15), kNineUntouched);
    EXPECT_EQ(skin_test::StoredAt24(target.get(), 0, 15), kNineUntouched);
  }
}

TEST(NineSliceCopy, WritesNothingOutsideTheTargetRectangle) {
  auto source = NineMakeBitmap(12, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) skin_test::PutStored24(source.get(), x, y, 0x0000FF);
  struct Case {
    vcl::TRect target;
  } cases[] = {{{10, 10, 10, 20}}, {{10, 10, 20, 10}}, {{12, 12, 8, 8}}, {{10, 10, 14, 13}}, {{-6, -6, 5, 5}},
               {{25, 25, 60, 60}}};
  for (const Case& c : cases) {
    auto target = NineFilled(30, 30);
    CopyBmp9Slice(target.get(), source.get(), c.target, true, nsStretch, vcl::TRect{1, 1, 1, 1},
                  vcl::TRect{255, 255, 255, 255}, vcl::TRect{5, 5, 5, 5}, vcl::TRect{0, 0, 12, 12});
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) {
        // Inside, every pixel must be source blue; the loop sees only the part of each rectangle
        // that lies on the 30 x 30 bitmap.
        const bool inside = x >= c.target.left && x < c.target.right && y >= c.target.top && y < c.target.bottom;
        if (!inside) ASSERT_EQ(skin_test::StoredAt24(target.get(), x, y), kNineUntouched) << x << "," << y;
        else ASSERT_EQ(skin_test::StoredAt24(target.get(), x, y), 0x0000FFu) << x << "," << y;
      }
  }
  // A rectangle far larger than the target lays only the tiles that show, on the same grid.
  auto unique = NineMakeBitmap(16, 16);
  // The colour is distinct for each coordinate pair, so a shifted tiling grid would show.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) skin_test::PutStored24(unique.get(), x, y, uint32_t(0x010000 * (x * 9 + 1) + 0x100 * (y * 9 + 1)));
  // Margins of 3 on a 16-wide source leave a middle of 10, and the bitmap lies deep in this
  // rectangle's middle, so tiles are counted from the rectangle's own edge: at x = 0, (0 + 1000003
  // - 3) % 10 = 0 gives source column 3.
  const vcl::TRect huge{-1000003, -2000005, 300000000, 400000000};
  auto big = NineFilled(40, 32);
  CopyBmp9Slice(big.get(), unique.get(), huge, true, nsTile, vcl::TRect{0, 0, 0, 0}, vcl::TRect{255, 255, 255, 255},
                vcl::TRect{3, 3, 3, 3}, vcl::TRect{0, 0, 16, 16});
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(skin_test::StoredAt24(big.get(), x, y), skin_test::StoredAt24(unique.get(), 3 + int((x - huge.left - 3) % 10), 3 + int((y - huge.top - 3) % 10)))
          << x << "," << y;

  auto target = NineFilled(4, 4);
  // A null source or target must write nothing, so the marker at (1, 1) survives.
  CopyBmp9Slice(target.get(), nullptr, vcl::TRect{0, 0, 4, 4}, true, 0, {}, {}, {}, {});
  CopyBmp9Slice(nullptr, source.get(), vcl::TRect{0, 0, 4, 4}, true, 0, {}, {}, {}, {});
  EXPECT_EQ(skin_test::StoredAt24(target.get(), 1, 1), kNineUntouched);
}

}  // namespace
