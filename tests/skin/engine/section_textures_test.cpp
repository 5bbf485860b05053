/*
 * Tests how skin textures are painted. PaintTexture takes a piece of the skin manager's master
 * bitmap through TsMaskData and lays it over a rectangle according to a draw mode, then shrinks
 * the rectangle to the part left unpainted. TileGraphic repeats a bitmap or JPEG from a
 * rectangle's top-left corner. Each target starts filled with a sentinel colour. Every pixel is
 * compared with a lambda that derives the expected colour from the piece by modular offsets from
 * the grid's origin, so both misplaced and stray painting fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "skin/engine/paint/section_textures.h"
#include "skin/engine/skin_manager.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/runtime/system.h"
#include "tests/skin/engine/bitmap_pixels.h"

using namespace skin;

namespace {

// Any target pixel outside the expected painted area must still hold this colour.
constexpr uint32_t kSectionTexturesUntouched = 0xEEEEEE;

std::unique_ptr<vcl::TBitmap> SectionTexturesFilled(int w, int h, uint32_t v) {
  auto b = std::make_unique<vcl::TBitmap>();
  b->SetPixelFormat(vcl::pf24bit);
  b->SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) skin_test::PutStored24(b.get(), x, y, v);
  return b;
}

// Each pixel of the target compared with expected(x, y).
void SectionTexturesExpectPixels(vcl::TBitmap* target, const std::function<uint32_t(int, int)>& expected, const char* name) {
  for (int y = 0; y < target->Height(); ++y)
    for (int x = 0; x < target->Width(); ++x) ASSERT_EQ(skin_test::StoredAt24(target, x, y), expected(x, y)) << name << " at " << x << "," << y;
}

// Gives a non-negative remainder for negative a. For example, Mod(-3, 4) is (-3 + 4) % 4 = 1,
// where plain % would give -3.
int Mod(int a, int b) { return ((a % b) + b) % b; }

TEST(SectionTextures, MasterTextureByDrawMode) {
  std::unique_ptr<TsSkinManager> manager(vcl::New<TsSkinManager>(nullptr));
  vcl::TBitmap* master = manager->MasterBitmap();
  master->SetPixelFormat(vcl::pf24bit);
  master->SetSize(20, 10);
  // A patterned picture at (2, 1, 6, 4) for the tiles and a flat one at (10, 2, 14, 5) for the
  // stretches, whose result does not depend on the platform's sampling.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) skin_test::PutStored24(master, x, y, x >= 10 ? 0x2040A0 : uint32_t(0x100000 * y + 0x1000 * x + 0x11));
  TsMaskData patterned, flat;
  patterned.Manager = flat.Manager = manager.get();
  patterned.ImageRect = {2, 1, 6, 4};  // 4 x 3
  flat.ImageRect = {10, 2, 14, 5};

  const vcl::TRect r{3, 2, 17, 13};
  // The tile grid starts at r's top-left corner, (3, 2).
  auto tile = [&](int x, int y) { return skin_test::StoredAt24(master, 2 + Mod(x - r.left, 4), 1 + Mod(y - r.top, 3)); };
  // The grid is anchored at r.right - 4 = 13, so the column ends on a whole tile: x = 13 reads
  // master column 2.
  auto tileRight = [&](int x, int y) { return skin_test::StoredAt24(master, 2 + Mod(x - (r.right - 4), 4), 1 + Mod(y - r.top, 3)); };
  // The grid is anchored at r.bottom - 3 = 10, so the last row of tiles ends exactly at the
  // bottom.
  auto tileBottom = [&](int x, int y) { return skin_test::StoredAt24(master, 2 + Mod(x - r.left, 4), 1 + Mod(y - (r.bottom - 3), 3)); };
  auto in = [&](int x, int y, const vcl::TRect& b) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; };
  struct Case {
    const char* name;
    int mode;
    bool stretch;
    // painted is where new pixels must appear. left is what the rectangle must be after the call,
    // with AllCovered where nothing remains.
    vcl::TRect painted, left;
    std::function<uint32_t(int, int)> colour;
  } cases[] = {
      {"tile", tdTile, false, r, AllCovered, tile},
      {"stretch", tdStretch, true, r, AllCovered, nullptr},
      {"top row", tdTopRow, false, {3, 2, 17, 5}, {3, 5, 17, 13}, tile},
      {"left column", tdLeftColumn, false, {3, 2, 7, 13}, {7, 2, 17, 13}, tile},
      {"stretched top", tdStretchTop, true, {3, 2, 17, 5}, {3, 5, 17, 13}, nullptr},
      {"stretched left", tdStretchLeft, true, {3, 2, 7, 13}, {7, 2, 17, 13}, nullptr},
      {"bottom row", tdBottomRow, false, {3, 10, 17, 13}, {3, 2, 17, 10}, tileBottom},
      {"right column", tdRightColumn, false, {13, 2, 17, 13}, {3, 2, 13, 13}, tileRight},
      {"rows above the last", tdTileAboveLastRow, false, {3, 2, 17, 11}, AllCovered, tile},
      {"unknown mode", 42, false, {13, 2, 17, 13}, {13, 2, 17, 13}, tileRight},
  };
  for (const Case& c : cases) {
    auto target = SectionTexturesFilled(24, 16, kSectionTexturesUntouched);
    vcl::TRect rect = r;
    PaintTexture(target->Canvas(), rect, nullptr, c.mode, c.stretch ? flat : patterned);
    EXPECT_TRUE(skin_test::SameRect(rect, c.left)) << c.name;
    SectionTexturesExpectPixels(target.get(), [&](int x, int y) {
      if (!in(x, y, c.painted)) return kSectionTexturesUntouched;
      // Stretched modes draw from the flat piece, so every painted pixel is its single colour.
      return c.stretch ? 0x2040A0u : c.colour(x, y);
    }, c.name);
  }

  // Bands taller than the rectangle stay inside it.
  auto target = SectionTexturesFilled(24, 16, kSectionTexturesUntouched);
  // This rectangle is 2 rows high, less than the piece's 3. The top band is cut to those 2 rows
  // and leaves an empty rectangle.
  vcl::TRect low{3, 2, 17, 4};
  PaintTexture(target->Canvas(), low, nullptr, tdTopRow, patterned);
  EXPECT_EQ(low.bottom - low.top, 0);
  SectionTexturesExpectPixels(target.get(), [&](int x, int y) { return in(x, y, {3, 2, 17, 4}) ? tile(x, y) : kSectionTexturesUntouched; }, "low");

  // Rectangles far larger than the target tile only what shows, on the rectangle's grid.
  const vcl::TRect huge{-1000001, -2000002, 500000000, 600000000};
  for (int mode : {tdTile, tdTileAboveLastRow}) {
    auto big = SectionTexturesFilled(24, 16, kSectionTexturesUntouched);
    vcl::TRect all = huge;
    PaintTexture(big->Canvas(), all, nullptr, mode, patterned);
    EXPECT_TRUE(IsAllCovered(all));
    SectionTexturesExpectPixels(big.get(), [&](int x, int y) {
      return skin_test::StoredAt24(master, 2 + Mod(x - huge.left, 4), 1 + Mod(y - huge.top, 3));
    }, "huge");
  }

  // A default TsMaskData with no manager must leave the rectangle as it was.
  TsMaskData none;
  vcl::TRect kept = r;
  PaintTexture(target->Canvas(), kept, nullptr, tdTile, none);
  EXPECT_TRUE(skin_test::SameRect(kept, r));
}

TEST(SectionTextures, TilesBitmapsAndJpegsFromTheCorner) {
  auto picture = SectionTexturesFilled(3, 2, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) skin_test::PutStored24(picture.get(), x, y, 0x203040 + 0x10 * x + 0x100000 * y);
  auto target = SectionTexturesFilled(16, 12, kSectionTexturesUntouched);
  const vcl::TRect r{2, 3, 13, 10};
  // Inside r the phase (x - r.left) % 3 needs no Mod, because it is never negative.
  TileGraphic(target->Canvas(), r, picture.get());
  SectionTexturesExpectPixels(target.get(), [&](int x, int y) {
    const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    return inside ? skin_test::StoredAt24(picture.get(), (x - r.left) % 3, (y - r.top) % 2) : kSectionTexturesUntouched;
  }, "bitmap");

  // An own picture covers everything.
  auto again = SectionTexturesFilled(16, 12, kSectionTexturesUntouched);
  vcl::TRect rect = r;
  // Given its own picture, the call is expected to cover the whole rectangle even in a
  // right-column mode.
  PaintTexture(again->Canvas(), rect, picture.get(), tdRightColumn, TsMaskData{});
  EXPECT_TRUE(IsAllCovered(rect));
  // (12, 9) lies (10, 6) from r's corner, which is picture pixel (10 % 3, 6 % 2) = (1, 0).
  EXPECT_EQ(skin_test::StoredAt24(again.get(), 12, 9), skin_test::StoredAt24(picture.get(), 1, 0));

  auto flat = SectionTexturesFilled(8, 8, 0x3060C0);
  vcl::TJPEGImage jpeg;
  jpeg.Assign(flat.get());
  ASSERT_EQ(jpeg.Width(), 8);
  auto jpegTarget = SectionTexturesFilled(30, 30, kSectionTexturesUntouched);
  TileGraphic(jpegTarget->Canvas(), vcl::TRect{5, 4, 25, 21}, &jpeg);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const uint32_t v = skin_test::StoredAt24(jpegTarget.get(), x, y);
      if (x < 5 || x >= 25 || y < 4 || y >= 21) {
        ASSERT_EQ(v, kSectionTexturesUntouched) << x << "," << y;
      } else {
        // JPEG is lossy, so each channel may be up to 4 away from the flat colour.
        for (int shift : {0, 8, 16})
          ASSERT_NEAR(int((v >> shift) & 0xFF), int((0x3060C0u >> shift) & 0xFF), 4) << x << "," << y;
      }
    }
  // A missing graphic must return without throwing. Nothing else is checked.
  TileGraphic(jpegTarget->Canvas(), r, nullptr);
}

TEST(SectionTextures, SmallPiecesTileAsPiecesDoWhateverTheirSize) {
  // Pieces below the size a tile block takes are laid through a block of their copies (a 1 x 1
  // piece cost a block transfer a pixel): the same pixels, the grid from the rectangle's corner
  // however much of it lies outside the target, the last row and column cut.
  std::unique_ptr<TsSkinManager> manager(vcl::New<TsSkinManager>(nullptr));
  vcl::TBitmap* master = manager->MasterBitmap();
  master->SetPixelFormat(vcl::pf24bit);
  master->SetSize(90, 90);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 90; ++x) skin_test::PutStored24(master, x, y, uint32_t(0x10000 * (x * 3 % 256) + 0x100 * (y * 5 % 256) + x + y));
  struct Case {
    int w, h;
    vcl::TRect r;
  } cases[] = {
      {1, 1, {3, 2, 150, 130}},    {1, 3, {-7, -5, 140, 97}},   {3, 1, {10, 10, 11, 140}},
      {5, 7, {-100, -61, 133, 120}}, {64, 2, {1, 1, 140, 120}}, {70, 70, {-3, 4, 140, 120}},
      {2, 80, {0, 0, 139, 121}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    TsMaskData piece;
    piece.Manager = manager.get();
    piece.ImageRect = {7, 9, 7 + c.w, 9 + c.h};
    auto target = SectionTexturesFilled(137, 119, kSectionTexturesUntouched);
    vcl::TRect rect = c.r;
    PaintTexture(target->Canvas(), rect, nullptr, tdTile, piece);
    SectionTexturesExpectPixels(target.get(), [&](int x, int y) {
      const bool inside = x >= c.r.left && x < c.r.right && y >= c.r.top && y < c.r.bottom;
      // The phase comes from the rectangle's own corner even when it is off target. For the 5 x 7
      // case at (-100, -61), target (0, 0) reads master (7 + 0, 9 + 5).
      return inside ? skin_test::StoredAt24(master, 7 + Mod(x - c.r.left, c.w), 9 + Mod(y - c.r.top, c.h))
                    : kSectionTexturesUntouched;
    }, "tiles");
  }

  // A small JPEG picture is tiled as a bitmap of it, not drawn once a tile.
  auto dot = SectionTexturesFilled(1, 2, 0x3060C0);
  skin_test::PutStored24(dot.get(), 0, 1, 0xC06030);
  vcl::TJPEGImage jpeg;
  jpeg.Assign(dot.get());
  // The expected colours come from decoding the same JPEG, so compression loss does not enter the
  // comparison.
  vcl::TBitmap decoded;
  decoded.Assign(&jpeg);
  auto target = SectionTexturesFilled(40, 30, kSectionTexturesUntouched);
  const vcl::TRect r{3, 1, 37, 28};
  TileGraphic(target->Canvas(), r, &jpeg);
  SectionTexturesExpectPixels(target.get(), [&](int x, int y) {
    const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    // The picture is one pixel wide, so only its row alternates, every 2 rows from r.top.
    return inside ? skin_test::StoredAt24(&decoded, 0, (y - r.top) % 2) : kSectionTexturesUntouched;
  }, "jpeg");
}

}  // namespace
