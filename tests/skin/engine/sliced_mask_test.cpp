/*
 * Checks the mask painters pixel by pixel against expectations rebuilt from the fixture's frame
 * images: PaintSlicedMask laying a frame over a rectangle in corner, edge and centre pieces,
 * PaintMaskGlyph laying one frame at its own size, and CopyMaskTileOnBg blending a picture through
 * its mask half over a parent. Each test paints into a fresh target of a known fill, then walks
 * every target pixel and works out what it must hold, so pixels outside the painted area must keep
 * that fill. The background info decides what shows where a key-coloured pixel is skipped: a
 * parent bitmap shifted by X and Y, a fill colour, or nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "skin/engine/graphics/mask_painting.h"
#include "tests/skin/engine/border_mask_fixture.h"

using namespace border_mask_fixture;

namespace {

// Its value differs from every value ParentImage writes, whose top byte is always 0x80, so a pixel
// taken from the fill cannot pass for one taken from the parent image.
constexpr uint32_t kFill = 0x0A0B0C;

// The background image behind the target: every pixel tells its position.
std::shared_ptr<vcl::TBitmap> ParentImage() {
  auto image = MakeBitmap(40, 40, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) Set(image.get(), x, y, 0x800000u | (y << 8) | x);
  return image;
}

}  // namespace

TEST(SlicedMask, PiecesMatchTheFrameAroundAnyRectangle) {
  // What stands behind key-coloured corner pixels: nothing, the parent bitmap, or the fill colour.
  enum Parent { kNone, kImage, kColour };
  struct Case {
    const char* name;
    int frames, state, drawMode;
    vcl::TRect rect;    // inside a 16 x 14 target
    int wl, wr, wt, wb;  // the margins after shrinking to the rectangle
    bool centre, onParent;
    Parent parent;
  } cases[] = {
      {"state 1 of 2, tiled, corners keep the target", 2, 1, 4, {2, 1, 15, 13}, 3, 3, 3, 3, true, false, kImage},
      {"corners show the parent image", 2, 0, 4, {1, 2, 14, 11}, 3, 3, 3, 3, true, true, kImage},
      {"corners show the parent colour", 1, 0, 4, {0, 0, 9, 9}, 3, 3, 3, 3, true, true, kColour},
      {"state beyond the last frame", 3, 9, 4, {0, 0, 10, 10}, 3, 3, 3, 3, true, false, kNone},
      {"centre not asked for", 1, 0, 4, {0, 0, 10, 10}, 3, 3, 3, 3, false, false, kNone},
      {"centre not the mask's", 1, 0, 0, {0, 0, 10, 10}, 3, 3, 3, 3, true, false, kNone},
      // Margins give way: the corners are cut from the frame's outer sides and meet.
      {"narrower than the margins", 1, 0, 4, {3, 3, 8, 7}, 3, 2, 2, 2, true, false, kNone},
      {"exactly both margins", 1, 0, 4, {0, 0, 6, 6}, 3, 3, 3, 3, true, false, kNone},
      {"state 1 painted with draw mode 2", 2, 1, 2 | 4, {0, 0, 10, 10}, 3, 3, 3, 3, true, false, kNone},
  };
  for (const Case& c : cases) {
    BorderMask m(c.frames, c.drawMode);
    auto target = MakeBitmap(16, 14, kBackground);
    auto parent = ParentImage();
    TsBackgroundInfo info;
    // Ready is set only together with the bitmap; X = 5 and Y = 7 shift the parent lookup, which
    // is why the expected parent pixel adds 7 to y and 5 to x.
    if (c.parent == kImage) info.Bitmap = parent.get(), info.X = 5, info.Y = 7, info.Ready = true;
    if (c.parent == kColour) info.FillColor = kFill;
    PaintSlicedMask(target.get(), c.rect, c.centre, info, m.mask, c.state, c.onParent);
    // A state past the last frame is expected to paint the last one: with 3 frames and state 9,
    // frame = min(9, 2) = 2.
    const int frame = std::min(c.state, c.frames - 1);
    // For the rectangle {2, 1, 15, 13} this gives W = 13 and H = 12.
    const int W = c.rect.right - c.rect.left, H = c.rect.bottom - c.rect.top;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 16; ++x) {
        const int dx = x - c.rect.left, dy = y - c.rect.top;
        uint32_t expected = kBackground;
        if (dx >= 0 && dx < W && dy >= 0 && dy < H) {
          // A corner is where IsCorner holds along both axes and a centre where it holds along
          // neither; where it holds along one axis only the pixel is an edge, which keeps the
          // source pixel even when that is the key colour.
          const bool corner = IsCorner(dx, W, c.wl, c.wr) && IsCorner(dy, H, c.wt, c.wb);
          const bool centre = !IsCorner(dx, W, c.wl, c.wr) && !IsCorner(dy, H, c.wt, c.wb);
          // Frames sit side by side, 8 columns apart, so the frame index moves the source column
          // by 8 per frame.
          expected = Get(m.mask.Image.get(), 8 * frame + SourceAlong(dx, W, c.wl, c.wr, 8, 3, 3),
                         SourceAlong(dy, H, c.wt, c.wb, 8, 3, 3));
          // Key-coloured corner pixels are skipped: they keep the background unless onParent is
          // set, in which case they show the parent image at the shifted position or the fill
          // colour.
          if (corner && expected == kKey) {
            expected = kBackground;
            if (c.onParent && c.parent == kImage) expected = 0x800000u | ((y + 7) << 8) | (x + 5);
            if (c.onParent && c.parent == kColour) expected = kFill;
          }
          // The centre is laid only when the caller asks for it and the draw mode has bit 4; this
          // is what the cases "centre not asked for" and "centre not the mask's" check.
          if (centre && !(c.centre && (c.drawMode & 4))) expected = kBackground;
        }
        EXPECT_EQ(Get(target.get(), x, y), expected) << c.name << " at " << x << "," << y;
      }
  }
}

// Unlike "state 1 painted with draw mode 2" above, state 0 with draw mode 2 must paint nothing, as
// must a one-pixel-wide or one-pixel-high rectangle and a mask with no manager.
TEST(SlicedMask, NothingIsPaintedWhereTheMaskOrTargetForbidsIt) {
  struct Case {
    const char* name;
    int state, drawMode;
    vcl::TRect rect;
    bool orphan;
  } cases[] = {
      {"state 0 with draw mode 2", 0, 2 | 4, {0, 0, 8, 8}, false},
      {"one pixel wide", 0, 4, {2, 0, 3, 8}, false},
      {"one pixel high", 0, 4, {0, 5, 8, 6}, false},
      {"no skin manager", 0, 4, {0, 0, 8, 8}, true},
  };
  for (const Case& c : cases) {
    BorderMask m(1, c.drawMode);
    // Only the manager is cleared, so this case differs from the others in that alone.
    if (c.orphan) m.mask.Manager = nullptr;
    auto target = MakeBitmap(8, 8, kBackground);
    PaintSlicedMask(target.get(), c.rect, true, EmptyBackgroundInfo, m.mask, c.state, false);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(Get(target.get(), x, y), kBackground) << c.name;
  }
}

// With margins of 4 on an 8-pixel frame only corners remain: on a 20 x 20 target the far corner
// covers 16 to 19, so (17, 18) comes from frame pixel (4 + 1, 4 + 2) = (5, 6), while rows and
// columns 4 to 15 stay background.
TEST(SlicedMask, MarginsFillingTheFrameLayCornersOnly) {
  BorderMask m(1, 4);
  m.mask.WL = m.mask.WR = m.mask.WT = m.mask.WB = 4;  // no middle left in the 8 x 8 frame
  auto target = MakeBitmap(20, 20, kBackground);
  PaintSlicedMask(target.get(), {0, 0, 20, 20}, true, EmptyBackgroundInfo, m.mask, 0, false);
  EXPECT_EQ(Get(target.get(), 2, 3), FramePixel(0, 2, 3));
  EXPECT_EQ(Get(target.get(), 17, 18), FramePixel(0, 5, 6));
  for (int i = 4; i < 16; ++i) {
    EXPECT_EQ(Get(target.get(), i, 1), kBackground) << i;
    EXPECT_EQ(Get(target.get(), 1, i), kBackground) << i;
    EXPECT_EQ(Get(target.get(), i, i), kBackground) << i;
  }
}

TEST(SlicedMask, StretchModeStretchesAOnePixelEdgeOverTheSide) {
  // Draw mode 1 has no bit 4, and the centre is not asked for either, so only the corners and
  // edges are checked.
  BorderMask m(1, 1);
  m.mask.WL = m.mask.WT = 3;
  m.mask.WR = m.mask.WB = 4;  // the middles are one pixel
  auto target = MakeBitmap(30, 12, kBackground);
  PaintSlicedMask(target.get(), {0, 0, 30, 12}, false, EmptyBackgroundInfo, m.mask, 0, false);
  // The top edge spans x = 3 to 25, the right corner taking the last 4 of 30 columns, and every
  // pixel of it repeats the single middle column 3 of frame row 2.
  for (int x = 3; x < 26; ++x) EXPECT_EQ(Get(target.get(), x, 2), FramePixel(0, 3, 2)) << x;
  // The right edge spans y = 3 to 7 above the 4-row bottom corner; target column 29 is frame
  // column 4 + (29 - 26) = 7, repeating frame row 3.
  for (int y = 3; y < 8; ++y) EXPECT_EQ(Get(target.get(), 29, y), FramePixel(0, 7, 3)) << y;
}

TEST(SlicedMask, MaskHalfPiecesBlendAndThirtyTwoBitTargetsTurnOpaque) {
  BorderMask m(1, 1 | 4);  // the stretch bit does not apply to masks with a mask half
  // Rows 0 to 7 hold the picture, a flat 0xC8C8C8 (200 per channel), and rows 8 to 15 hold a
  // weight equal in all three channels; MaskType 1 marks this layout.
  auto image = MakeBitmap(8, 16, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      Set(image.get(), x, y, 0xC8C8C8);
      // The weight differs across the frame, for example x = 3, y = 2 gives 96 + 8 = 104.
      const uint32_t w = (x * 32 + y * 4) & 0xFF;
      Set(image.get(), x, y + 8, w * 0x010101);
    }
  m.mask.Image = image;
  m.mask.ImageRect = {0, 0, 8, 16};
  m.mask.MaskType = 1;
  auto target = std::make_unique<vcl::TBitmap>();
  target->SetPixelFormat(vcl::pf32bit);
  target->SetSize(11, 10);
  // A 32-bit target of grey 100 with a zero top byte, so the test can see that painting sets the
  // top byte to 0xFF.
  for (int y = 0; y < 10; ++y) std::fill_n(static_cast<uint32_t*>(target->ScanLine(y)), 11, 0x00646464u);
  PaintSlicedMask(target.get(), {0, 0, 11, 10}, true, EmptyBackgroundInfo, m.mask, 0, false);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 11; ++x) {
      const int sx = SourceAlong(x, 11, 3, 3, 8, 3, 3), sy = SourceAlong(y, 10, 3, 3, 8, 3, 3);
      const int w = (sx * 32 + sy * 4) & 0xFF;
      // The weight moves the channel from the picture's 200 toward the target's 100: w = 0 gives
      // 200, and w = 128 gives (51200 - 12800) / 256 = 150.
      const uint32_t channel = uint32_t((200 * 256 + (100 - 200) * w) / 256);
      EXPECT_EQ(static_cast<uint32_t*>(target->ScanLine(y))[x], 0xFF000000u | channel * 0x010101u) << x << "," << y;
    }
}

// The glyph is one 8 x 8 frame laid at the point; whatever falls left of or above the target is
// cut, and key pixels keep the background because the info is empty.
TEST(SlicedMask, GlyphAtItsNaturalSizeIsCutWhereItLeavesTheTarget) {
  struct Case {
    const char* name;
    vcl::TPoint point;
    int state;
  } cases[] = {
      {"inside", {2, 1}, 0},
      {"left of the target", {-3, 0}, 1},
      {"above the target", {1, -5}, 1},
      {"state beyond the last frame", {0, 0}, 7},
  };
  for (const Case& c : cases) {
    BorderMask m(2);
    auto target = MakeBitmap(12, 10, kBackground);
    PaintMaskGlyph(target.get(), c.point, c.state, EmptyBackgroundInfo, m.mask, 1);
    // Two frames, so state 7 is expected to paint frame min(7, 1) = 1.
    const int frame = std::min(c.state, 1);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const int gx = x - c.point.x, gy = y - c.point.y;
        uint32_t expected = kBackground;
        if (gx >= 0 && gx < 8 && gy >= 0 && gy < 8) {
          expected = FramePixel(frame, gx, gy);
          if (Get(m.mask.Image.get(), 8 * frame + gx, gy) == kKey) expected = kBackground;
        }
        EXPECT_EQ(Get(target.get(), x, y), expected) << c.name << " at " << x << "," << y;
      }
  }
  // An own image that does not hold the mask's rectangle paints nothing.
  BorderMask m(2);
  m.mask.ImageRect = {0, 0, 24, 8};
  auto target = MakeBitmap(12, 10, kBackground);
  PaintMaskGlyph(target.get(), {0, 0}, 0, EmptyBackgroundInfo, m.mask, 1);
  EXPECT_EQ(Get(target.get(), 3, 3), kBackground);
}

TEST(SlicedMask, TileOnBackgroundBlendsThePictureAndFillsKeyPixelsFromTheParent) {
  // The cases vary what lies behind the key columns: no parent image with an ordinary fill or a
  // key-coloured fill, a 24-bit image, or a 32-bit image with either fill.
  enum Parent { kNoImage, kNoImageKeyFill, kImage24, kImage32WithFill, kImage32KeyFill };
  for (Parent parent : {kNoImage, kNoImageKeyFill, kImage24, kImage32WithFill, kImage32KeyFill}) {
    TsSkinManager manager(nullptr);
    TsMaskData mask;
    // A 6 x 4 picture over its mask half; the key colour fills column 1 and column 5.
    mask.Image = MakeBitmap(6, 8, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        Set(mask.Image.get(), x, y, x == 1 || x == 5 ? kKey : 0x505050);
        // The mask half's weight grows by 40 per column: 0, 40, 80 up to 200 in column 5.
        Set(mask.Image.get(), x, y + 4, uint32_t(x * 40) * 0x010101);
      }
    mask.ImageRect = {0, 0, 6, 8};
    mask.ImageCount = 1;
    mask.MaskType = 1;
    mask.Manager = &manager;
    // The parent image is 5 columns wide: behind the picture's last column there is none.
    auto image24 = MakeBitmap(5, 9, 0);
    auto image32 = std::make_unique<vcl::TBitmap>();
    image32->SetPixelFormat(vcl::pf32bit);
    image32->SetSize(5, 9);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 5; ++x) {
        Set(image24.get(), x, y, 0x700000u | (y << 8) | x);
        uint8_t* p = static_cast<uint8_t*>(image32->ScanLine(y)) + x * 4;
        p[0] = 0x70, p[1] = uint8_t(y), p[2] = uint8_t(x), p[3] = 0xFF;  // the same colour as image24's
      }
    TsBackgroundInfo info;
    // A fill of the skin's key colour stands for no fill, and those cases expect the key columns
    // to keep the target's grey unless a parent image shows through.
    info.FillColor = parent == kNoImageKeyFill || parent == kImage32KeyFill ? SkinKeyColor : kFill;
    // X = -1 puts target column x over parent column x - 1, and Y = 2 puts target row y over
    // parent row y + 2.
    info.X = -1, info.Y = 2;
    if (parent == kImage24) info.Bitmap = image24.get(), info.Ready = true;
    if (parent == kImage32WithFill || parent == kImage32KeyFill) info.Bitmap = image32.get(), info.Ready = true;

    auto target = MakeBitmap(8, 6, 0x646464);
    // The picture's 6 x 4 pixels go to the target at (1, 1), so source pixel (sx, sy) lands at (sx
    // + 1, sy + 1).
    CopyMaskTileOnBg({1, 1, 7, 5}, {0, 0, 6, 8}, target.get(), mask, info);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const int sx = x - 1, sy = y - 1;
        uint32_t expected = 0x646464;
        if (sx >= 0 && sx < 6 && sy >= 0 && sy < 4) {
          if (sx != 1 && sx != 5) {
            // The picture's 80 blends toward the target's 100 by the weight; for sx = 2, w = 80
            // gives (1600 + 20480) / 256 = 86.
            expected = uint32_t((sx * 40 * (100 - 80) + 80 * 256) / 256) * 0x010101u;
          } else if (parent == kNoImage || parent == kImage32WithFill) {
            expected = kFill;
          } else if ((parent == kImage24 || parent == kImage32KeyFill) && x + info.X < 5) {
            expected = 0x700000u | ((y + 2) << 8) | (x - 1);
          }
        }
        EXPECT_EQ(Get(target.get(), x, y), expected) << "parent " << parent << " at " << x << "," << y;
      }
  }
}

TEST(SlicedMask, MasterImageGlyphRowsForNormalHotPressedAndDisabled) {
  // Four frames of 4 x 4 in the master image: normal, hot, pressed, disabled. Pixel (x, y) of
  // frame f is grey 40 f + 10 x + y + 20; the frame's pixel (1, 2) is the key colour.
  TsSkinManager manager(nullptr);
  vcl::TBitmap* master = manager.MasterBitmap();
  master->SetPixelFormat(vcl::pf24bit);
  master->SetSize(20, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 20; ++x) Set(master, x, y, 0x0F0F0F);
  auto grey = [](int frame, int x, int y) { return uint32_t(40 * frame + 10 * x + y + 20); };
  for (int f = 0; f < 4; ++f)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) Set(master, 2 + 4 * f + x, 1 + y, x == 1 && y == 2 ? kKey : grey(f, x, y) * 0x010101u);
  TsMaskData mask;
  // A 16 x 4 area starting at (2, 1) of the master bitmap, holding the four 4 x 4 frames side by
  // side, with the 0x0F0F0F border around it.
  mask.ImageRect = {2, 1, 18, 5};
  mask.ImageCount = 4;
  mask.MaskType = 0;
  // No Image is set on the mask, so the expected pixels are read from the manager's master bitmap.
  mask.Manager = &manager;

  auto parent = ParentImage();
  enum Behind { kParentImage, kFillColour };
  struct Case {
    const char* name;
    int state, fade;
    Behind behind;
  } cases[] = {
      {"normal", 0, 1, kParentImage}, {"hot", 1, 1, kParentImage},      {"pressed", 2, 1, kFillColour},
      {"disabled", 3, 1, kParentImage}, {"faded", 0, 0, kParentImage}, {"faded, mode 2", 3, 2, kFillColour},
  };
  for (const Case& c : cases) {
    auto target = MakeBitmap(8, 8, 0x646464);
    TsBackgroundInfo info;
    if (c.behind == kParentImage) info.Bitmap = parent.get(), info.X = 4, info.Y = 3, info.Ready = true;
    else info.FillColor = kFill;
    PaintMaskGlyph(target.get(), {3, 2}, c.state, info, mask, c.fade);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int gx = x - 3, gy = y - 2;
        uint32_t expected = 0x646464;
        if (gx >= 0 && gx < 4 && gy >= 0 && gy < 4) {
          const bool key = gx == 1 && gy == 2;
          const uint32_t g = grey(c.state, gx, gy);
          // With a fade other than 1 each non-key pixel is mixed with the target's 100: g = 20
          // gives 20 + 40 = 60, and g = 21 gives 60.5, which nearbyint rounds to 60 under the
          // default round-half-to-even mode.
          if (c.fade != 1) {
            // Mixed half and half with the target; key pixels are skipped.
            if (!key) expected = uint32_t(std::nearbyint(g - 0.5 * (int(g) - 0x64))) * 0x010101u;
          } else if (!key) {
            expected = g * 0x010101u;
          } else {
            // Only with fade 1 does the key pixel show what lies behind: the parent at (x + 4, y +
            // 3), or the fill colour.
            expected = c.behind == kParentImage ? 0x800000u | ((y + 3) << 8) | (x + 4) : kFill;
          }
        }
        EXPECT_EQ(Get(target.get(), x, y), expected) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(SlicedMask, OnePixelEdgesAndCentreTileOverALargeTarget) {
  // Margins of 3 and 4 leave a middle of one pixel: it is tiled over the edges and centre of
  // a target far larger than the frame (which cost a transfer a pixel), with the same pixels
  // as a piece laid at each place, by block transfers and through the mask half alike.
  for (const bool withMaskHalf : {false, true}) {
    SCOPED_TRACE(withMaskHalf ? "mask half" : "block transfers");
    BorderMask m(1, 4);
    // A right and bottom margin of 4 against the left and top's 3 leaves the frame's middle one
    // pixel wide and high.
    m.mask.WR = m.mask.WB = 4;
    if (withMaskHalf) {
      // A mask half of weight 0 (the picture as it is) below the frame.
      auto image = MakeBitmap(8, 16, 0);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) Set(image.get(), x, y, Get(m.mask.Image.get(), x, y));
      m.mask.Image = image;
      m.mask.ImageRect = {0, 0, 8, 16};
      m.mask.MaskType = 1;
    }
    const int W = 150, H = 90;
    auto target = MakeBitmap(W + 4, H + 3, kBackground);
    const vcl::TRect rect{2, 1, 2 + W, 1 + H};
    PaintSlicedMask(target.get(), rect, true, EmptyBackgroundInfo, m.mask, 0, false);
    for (int y = 0; y < H + 3; ++y)
      for (int x = 0; x < W + 4; ++x) {
        const int dx = x - rect.left, dy = y - rect.top;
        uint32_t expected = kBackground;
        if (dx >= 0 && dx < W && dy >= 0 && dy < H) {
          const uint32_t source = Get(m.mask.Image.get(), SourceAlong(dx, W, 3, 4, 8, 3, 4), SourceAlong(dy, H, 3, 4, 8, 3, 4));
          // A key-coloured source pixel leaves the background wherever it falls, in corners, edges
          // or centre.
          if (source != kKey) expected = source;
        }
        ASSERT_EQ(Get(target.get(), x, y), expected) << x << "," << y;
      }
  }
}

TEST(SlicedMask, OnePixelPiecesOfAThirtyTwoBitImageKeepTheirAlpha) {
  // A mask image with alpha (as a PNG mask has) into a 32-bit target: the one-pixel edges and
  // centre, laid through a block of their copies, bring every byte, alpha included.
  BorderMask m(1, 4);
  m.mask.WR = m.mask.WB = 4;
  auto image = std::make_shared<vcl::TBitmap>();
  image->SetPixelFormat(vcl::pf32bit);
  image->SetSize(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t colour = Get(m.mask.Image.get(), x, y);
      // The value from Get has its low and third bytes swapped before it goes into the 32-bit scan
      // line, and the top byte gets 0x40 + 8x + y, a different value (0x40 to 0x7F) for each frame
      // pixel.
      const uint32_t stored = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
      static_cast<uint32_t*>(image->ScanLine(y))[x] = stored | uint32_t(0x40 + 8 * x + y) << 24;
    }
  m.mask.Image = image;
  const int W = 120, H = 75;
  auto target = std::make_unique<vcl::TBitmap>();
  target->SetPixelFormat(vcl::pf32bit);
  target->SetSize(W, H);
  for (int y = 0; y < H; ++y) std::fill_n(static_cast<uint32_t*>(target->ScanLine(y)), W, 0x11223344u);
  PaintSlicedMask(target.get(), {0, 0, W, H}, true, EmptyBackgroundInfo, m.mask, 0, false);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t source = static_cast<uint32_t*>(image->ScanLine(SourceAlong(y, H, 3, 4, 8, 3, 4)))[SourceAlong(x, W, 3, 4, 8, 3, 4)];
      const bool corner = IsCorner(x, W, 3, 4) && IsCorner(y, H, 3, 4);
      // Only corner pixels whose low three bytes are 0xFF00FF keep the target's 0x11223344; every
      // other pixel, edges and centre included, must carry all four source bytes, the top byte
      // too.
      const uint32_t expected = corner && (source & 0xFFFFFF) == 0xFF00FF ? 0x11223344u : source;
      ASSERT_EQ(static_cast<uint32_t*>(target->ScanLine(y))[x], expected) << x << "," << y;
    }
}
