// The selection mask: storage and pixels, the full flag and the box, polygon fills and their
// combinations, moves, copies through the mask and the three ways of drawing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "clib/allocation_trial.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "tests/support/ie_bitmap_checks.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"
#include "vcl/runtime/exceptions.h"

using namespace imaging;
using namespace ie_bitmap_test;

namespace {

// Snapshot of a mask's bounding box; the defaulted == and the stream operator below let EXPECT_EQ
// compare boxes and print both sides when they differ.
struct Box {
  int32_t x1, y1, x2, y2;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.x1 << ", " << b.y1 << ", " << b.x2 << ", " << b.y2 << ")";
}

// Reads X1, Y1, X2, Y2 in that order, so a Box literal reads left, top, right, bottom; the
// single-pixel cases, with x1 == x2, show that all four corners are inclusive pixel coordinates.
Box BoxOf(const TIEMask& mask) { return Box{mask.X1(), mask.Y1(), mask.X2(), mask.Y2()}; }

// What an empty mask reports: kEmptyBox for both first corners and 0 for both second ones. The
// translate case that moves every pixel off the mask expects exactly this box.
const Box kEmpty{TIEMask::kEmptyBox, TIEMask::kEmptyBox, 0, 0};

// The mask's rows as text, '#' for a set pixel.
std::vector<std::string> IeMaskPicture(const TIEMask& mask) {
  // Row index is y counted from the top, so picture[0] is row 0 even though the rows are stored
  // bottom-up in memory.
  std::vector<std::string> rows;
  for (int32_t y = 0; y < mask.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < mask.Width(); ++x) row += mask.IsPixelSet(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Corners run clockwise from (x1, y1). As filled polygons, the top and left edges are inside and
// the bottom and right edges outside, so RectPoints(1, 1, 7, 6) covers columns 1 to 6 and rows 1
// to 5.
std::vector<POINT> RectPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// A white 24-bit platform bitmap.
std::unique_ptr<vcl::TBitmap> WhiteBitmap(int32_t width, int32_t height) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf24bit);
  bitmap->SetSize(width, height);
  // Only width * 3 bytes of each row are set; the row padding is left as the bitmap gave it, and
  // no check reads it.
  for (int32_t y = 0; y < height; ++y) std::memset(bitmap->ScanLine(y), 255, size_t(width) * 3);
  return bitmap;
}

uint32_t PixelOf(vcl::TBitmap& bitmap, int32_t x, int32_t y) {
  // The scan line is read as an array of TRGB, which fits the 24-bit bitmaps WhiteBitmap makes;
  // white packs to 0xFFFFFF.
  return Packed(static_cast<const TRGB*>(bitmap.ScanLine(y))[x]);
}

}  // namespace

// ---- storage and pixels ----

TEST(IEMask, NewMaskIsEmpty) {
  // A default-constructed mask has no bits: a read at (0, 0) gives 0 rather than failing, and the
  // full flag is off.
  TIEMask mask;
  EXPECT_TRUE(mask.IsEmpty());
  EXPECT_EQ(mask.Width(), 0);
  EXPECT_EQ(mask.GetPixel(0, 0), 0);
  EXPECT_FALSE(mask.Full());
  EXPECT_EQ(mask.Bits(), nullptr);
}

TEST(IEMask, AllocateLaysRowsBottomUpPaddedTo32Bits) {
  // Row length in bytes is width * bits rounded up to 32 bits: 10 * 1 = 10 bits gives 4 bytes, 33
  // bits gives 8, 10 * 8 = 80 bits rounds to 96 bits or 12 bytes, and width 0 gives 0.
  struct Case {
    int32_t width, height, bits, rowLen;
  } cases[] = {{10, 3, 1, 4}, {33, 3, 1, 8}, {10, 3, 8, 12}, {0, 5, 8, 0}};
  for (const Case& c : cases) {
    TIEMask mask;
    mask.Allocate(c.width, c.height, c.bits);
    EXPECT_EQ(mask.RowLen(), c.rowLen) << c.width << "x" << c.bits;
    if (c.rowLen > 0) {
      // Rows are stored bottom-up: image row 0 is the last row in memory, and row height - 1
      // starts at Bits(). These checks are skipped when a row has no bytes to point into.
      EXPECT_EQ(mask.GetScanline(0), mask.Bits() + (c.height - 1) * c.rowLen);
      EXPECT_EQ(mask.GetScanline(c.height - 1), mask.Bits());
    }
    EXPECT_TRUE(mask.IsEmpty());
  }
  TIEMask mask;
  // Only depths 1 and 8 are accepted, and a negative size is rejected.
  EXPECT_THROW(mask.Allocate(4, 4, 4), vcl::EInvalidArgument);
  EXPECT_THROW(mask.Allocate(-1, 4, 8), vcl::EInvalidArgument);
}

TEST(IEMask, PixelsOfBothDepths) {
  struct Case {
    int32_t bits, x, value, expected;
  } cases[] = {{1, 0, 1, 128}, {1, 7, 1, 1}, {1, 9, 200, 64}, {8, 3, 77, 77}, {8, 4, 300, 44}};
  for (const Case& c : cases) {
    TIEMask mask;
    mask.Allocate(10, 4, c.bits);
    mask.SetPixel(c.x, 2, c.value);
    EXPECT_EQ(mask.GetPixel(c.x, 2), c.expected) << c.bits << " " << c.x;
    // Setting a pixel widens the box to include it; here the box goes from empty to that single
    // pixel.
    EXPECT_EQ(BoxOf(mask), (Box{c.x, 2, c.x, 2}));
  }
}

TEST(IEMask, ClearingAPixelKeepsTheBoxUntilSynchronised) {
  TIEMask mask;
  mask.Allocate(10, 10, 1);
  mask.SetPixel(2, 3, 1);
  mask.SetPixel(7, 8, 1);
  // Clearing a pixel does not shrink the box, which still spans (2, 3) to (7, 8) until
  // SyncBoundingBox rescans the pixels.
  mask.SetPixel(7, 8, 0);
  EXPECT_EQ(mask.GetPixel(7, 8), 0);
  EXPECT_EQ(BoxOf(mask), (Box{2, 3, 7, 8}));
  mask.SyncBoundingBox();
  EXPECT_EQ(BoxOf(mask), (Box{2, 3, 2, 3}));
  // Outside the mask nothing changes, not even the box.
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{10, 0}, std::pair{0, 10}}) mask.SetPixel(x, y, 1);
  EXPECT_EQ(BoxOf(mask), (Box{2, 3, 2, 3}));
  // A read outside the mask returns 0.
  EXPECT_EQ(mask.GetPixel(-1, 0), 0);
}

TEST(IEMask, FullFlag) {
  TIEMask mask;
  mask.Allocate(10, 2, 1);
  // Fill(255) turns the flag on. Setting one pixel to 0 turns it off, and so do Fill(0) and Clear;
  // Clear also empties the box.
  mask.Fill(255);
  EXPECT_TRUE(mask.Full());
  mask.SetPixel(3, 1, 0);
  EXPECT_FALSE(mask.Full());
  mask.Fill(255);
  mask.Fill(0);
  EXPECT_FALSE(mask.Full());
  mask.Fill(255);
  mask.Clear();
  EXPECT_FALSE(mask.Full());
  EXPECT_TRUE(mask.IsEmpty());

  // Every pixel set by runs: full, whatever the padding bits hold.
  for (int32_t y = 0; y < 2; ++y) EXPECT_EQ(mask.FillSpan(1, 0, 9, y), 10);
  // FillSpan returns the count written (10 for columns 0 to 9) but does not raise the flag;
  // UpdateFullFlag rescans the pixels to set it.
  mask.UpdateFullFlag();
  EXPECT_TRUE(mask.Full());

  TIEMask grey;
  grey.Allocate(3, 3, 8);
  grey.Fill(255);
  EXPECT_TRUE(grey.Full());
  // At depth 8, full means every pixel is 255, so 254 drops the flag. After 255 is restored,
  // UpdateFullFlag is called to raise it again.
  grey.SetPixel(1, 1, 254);
  EXPECT_FALSE(grey.Full());
  grey.SetPixel(1, 1, 255);
  grey.UpdateFullFlag();
  EXPECT_TRUE(grey.Full());
}

TEST(IEMask, SpansAreClampedToTheRowAndOutsideRowsWriteNothing) {
  // The span x1..x2 is inclusive and clamped to 0..width-1: -3..2 writes columns 0 to 2 (three
  // pixels), and 8..40 writes 8 and 9. Rows -1 and 4 lie outside the four rows, and 12..15 lies
  // wholly right of the row, so those write nothing. The return value is the count actually
  // written.
  struct Case {
    int32_t x1, x2, y, written;
    const char* row0;
    const char* row3;
  } cases[] = {
      {2, 5, 0, 4, "..####....", ".........."},
      {-3, 2, 3, 3, "..........", "###......."},
      {8, 40, 0, 2, "........##", ".........."},
      {3, 6, -1, 0, "..........", ".........."},
      {3, 6, 4, 0, "..........", ".........."},
      {12, 15, 0, 0, "..........", ".........."},
  };
  for (const Case& c : cases) {
    TIEMask mask;
    mask.Allocate(10, 4, 1);
    EXPECT_EQ(mask.FillSpan(1, c.x1, c.x2, c.y), c.written) << c.x1 << ".." << c.x2 << " row " << c.y;
    EXPECT_EQ(IeMaskPicture(mask)[0], c.row0) << c.x1 << ".." << c.x2 << " row " << c.y;
    EXPECT_EQ(IeMaskPicture(mask)[3], c.row3) << c.x1 << ".." << c.x2 << " row " << c.y;
    // FillSpan writes bits without touching the box, so the mask still reports empty; the
    // translate test calls SyncBoundingBox after its span.
    EXPECT_TRUE(mask.IsEmpty());
  }
}

TEST(IEMask, ResizeKeepsTheTopLeftAndTheBoxInside) {
  TIEMask mask;
  mask.Allocate(10, 10, 8);
  // One pixel lies inside the smaller size and one outside it.
  mask.SetPixel(1, 1, 9);
  mask.SetPixel(8, 8, 9);
  // Shrinking to 5 x 6 keeps pixels at their top-left coordinates and drops (8, 8). The box, which
  // was (1, 1)-(8, 8), is clipped to the new last column and row, 4 and 5.
  mask.Resize(5, 6);
  EXPECT_EQ(mask.Width(), 5);
  EXPECT_EQ(mask.GetPixel(1, 1), 9);
  EXPECT_EQ(BoxOf(mask), (Box{1, 1, 4, 5}));
  // Growing again does not bring (8, 8) back; the new area reads 0.
  mask.Resize(12, 12);
  EXPECT_EQ(mask.GetPixel(1, 1), 9);
  EXPECT_EQ(mask.GetPixel(8, 8), 0);
}

// A view sizes its mask to every new picture: one memory cannot give must leave the selection
// it had, for either way of sizing.
TEST(IEMask, ASizeMemoryCannotGiveKeepsTheMaskAsItWas) {
  // Both ways of sizing run through the same checks. Capture-less lambdas convert to plain
  // function pointers, so they fit in one vector and can be compared by address below.
  const std::vector<void (*)(TIEMask&)> sizings = {
      [](TIEMask& mask) { mask.Allocate(4000, 3000, 1); },
      [](TIEMask& mask) { mask.Resize(4000, 3000); },
  };
  for (const auto sizing : sizings) {
    TIEMask mask;
    mask.Allocate(10, 10, 8);
    mask.SetPixel(3, 4, 200);
    mask.SyncBoundingBox();
    // A trial hook returning 0 refuses every allocation. It is removed right after the call so
    // that the checks and later allocations are not refused too.
    clib_set_allocation_trial([](size_t) { return 0; });
    EXPECT_THROW(sizing(mask), vcl::EOutOfMemory);
    clib_set_allocation_trial(nullptr);
    // Width, height, depth, pixel and box all match their values before the failed call.
    EXPECT_EQ(mask.Width(), 10);
    EXPECT_EQ(mask.Height(), 10);
    EXPECT_EQ(mask.BitsPerPixel(), 8);
    EXPECT_EQ(mask.GetPixel(3, 4), 200);
    EXPECT_EQ(BoxOf(mask), (Box{3, 4, 3, 4}));
    // A size it can give starts clear.
    mask.Allocate(4000, 3000, 1);
    EXPECT_TRUE(mask.IsEmpty());
    EXPECT_EQ(mask.GetPixel(3999, 2999), 0);
  }
}

// A view sizes its mask only once a command has changed what it shows: bits reserved for the
// size beforehand are taken then without asking memory, by either way of sizing; bits that
// cannot be reserved leave the mask as it was.
TEST(IEMask, BitsReservedForASizeAreTakenWhenMemoryIsShort) {
  const std::vector<void (*)(TIEMask&)> sizings = {
      [](TIEMask& mask) { mask.Allocate(400, 300, 8); },
      [](TIEMask& mask) { mask.Resize(400, 300); },
  };
  for (const auto sizing : sizings) {
    TIEMask mask;
    mask.Allocate(10, 10, 8);
    mask.SetPixel(3, 4, 200);
    mask.SyncBoundingBox();
    clib_set_allocation_trial([](size_t) { return 0; });
    // A refused reservation throws, leaves nothing reserved and leaves the mask unchanged.
    EXPECT_THROW(mask.ReserveBits(400, 300, 8), vcl::EOutOfMemory);
    clib_set_allocation_trial(nullptr);
    EXPECT_FALSE(mask.HasReservedBits());
    EXPECT_EQ(mask.Width(), 10);
    EXPECT_EQ(mask.GetPixel(3, 4), 200);

    // Bits are reserved while memory is available, then the sizing runs with every allocation
    // refused. It must take the reserved bits, and taking them ends the reservation.
    mask.ReserveBits(400, 300, 8);
    clib_set_allocation_trial([](size_t) { return 0; });
    sizing(mask);
    clib_set_allocation_trial(nullptr);
    EXPECT_FALSE(mask.HasReservedBits());
    EXPECT_EQ(mask.Width(), 400);
    EXPECT_EQ(mask.Height(), 300);
    EXPECT_EQ(mask.GetPixel(399, 299), 0);
    // Allocate starts clear, so the old pixel at (3, 4) reads 0, while Resize (sizings[1]) keeps
    // the top-left content and its 200. Comparing the function pointers tells which lambda ran.
    EXPECT_EQ(mask.GetPixel(3, 4), sizing == sizings[1] ? 200 : 0);
  }
}

// ---- polygons ----

TEST(IEMask, TriangleFillsRowsDownToItsBottomEdge) {
  TIEMask mask;
  mask.Allocate(20, 20, 1);
  std::vector<POINT> triangle{{0, 0}, {10, 0}, {0, 10}};
  // Edges run from (0, 0) to (10, 0) and on to (0, 10). Row 0 fills columns 0 to 9, row 5 fills
  // columns 0 to 4, and row 9 fills only column 0. Row 10, at the bottom vertex, is left out like
  // any bottom edge, so the box ends at (9, 9).
  mask.FillPolygons(1, triangle.data(), 3);
  auto picture = IeMaskPicture(mask);
  EXPECT_EQ(picture[0], "##########..........");
  EXPECT_EQ(picture[5], "#####...............");
  EXPECT_EQ(picture[9], "#...................");
  EXPECT_EQ(picture[10], "....................");
  EXPECT_EQ(BoxOf(mask), (Box{0, 0, 9, 9}));
  EXPECT_FALSE(mask.Full());
}

TEST(IEMask, PolygonShapesAndCombinations) {
  struct Case {
    const char* name;
    int32_t value;  // applied to the polygons after a first rectangle (1, 1)-(7, 6) was filled
    std::vector<POINT> points;
    std::vector<std::string> picture;
  } cases[] = {
      {"rectangle: top and left inclusive, bottom and right exclusive",
       1, RectPoints(4, 3, 8, 5),
       {"........", ".######.", ".######.", ".#######", ".#######", ".######.", "........"}},
      {"subtracting with value 0", 0, RectPoints(3, 2, 5, 4),
       {"........", ".######.", ".##..##.", ".##..##.", ".######.", ".######.", "........"}},
      {"two polygons, the second separated", 0,
       {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {TIEMask::PolygonSeparator, 0}, {5, 4}, {8, 4}, {8, 7}, {5, 7}},
       {"........", "...####.", "...####.", ".######.", ".####...", ".####...", "........"}},
      {"a diamond", 0, {{4, 0}, {8, 4}, {4, 8}, {0, 4}},
       {"........", ".##..##.", ".#....#.", "........", "........", "........", "........"}},
  };
  for (const Case& c : cases) {
    TIEMask mask;
    mask.Allocate(8, 7, 1);
    // Every case starts with rows 1 to 5, columns 1 to 6 set. Value 1 adds the case's polygons;
    // RectPoints(4, 3, 8, 5) extends rows 3 and 4 out to column 7. Value 0 clears whatever lies
    // inside them.
    auto first = RectPoints(1, 1, 7, 6);
    mask.FillPolygons(1, first.data(), 4);
    // A point whose x is PolygonSeparator ends one polygon and starts the next. The count passed
    // is the whole vector size, separator entries included.
    mask.FillPolygons(c.value, c.points.data(), int32_t(c.points.size()));
    EXPECT_EQ(IeMaskPicture(mask), c.picture) << c.name;
    EXPECT_FALSE(mask.IsEmpty()) << c.name;
  }
}

TEST(IEMask, FlatPolygonFillsNothingAndLeavesTheBoxAsItWas) {
  // All three points share y = 4, so the polygon has no height.
  std::vector<POINT> flat{{1, 4}, {6, 4}, {3, 4}};
  TIEMask fresh;
  fresh.Allocate(10, 10, 1);
  fresh.FillPolygons(1, flat.data(), 3);
  EXPECT_TRUE(fresh.IsEmpty());

  // After a selection, a flat second polygon does not lose it.
  TIEMask selected;
  selected.Allocate(10, 10, 1);
  auto square = RectPoints(2, 2, 5, 5);
  std::vector<POINT> points = square;
  points.push_back({TIEMask::PolygonSeparator, 0});
  points.insert(points.end(), flat.begin(), flat.end());
  // The square fills (2, 2)-(4, 4). The flat polygon after the separator adds no rows, and the box
  // still matches the square.
  selected.FillPolygons(1, points.data(), int32_t(points.size()));
  EXPECT_EQ(BoxOf(selected), (Box{2, 2, 4, 4}));
}

TEST(IEMask, PolygonsReachingOutsideTheMaskFillOnlyTheRowsInside) {
  TIEMask mask;
  mask.Allocate(6, 4, 8);
  auto tall = RectPoints(1, -5, 3, 20);
  // The rectangle runs from y -5 to 20, but only rows 0 to 3 exist, so only they are filled; the
  // box's vertical extent is clipped to 0..3. At depth 8, value 255 shows as '#'.
  mask.FillPolygons(255, tall.data(), 4);
  for (const std::string& row : IeMaskPicture(mask)) EXPECT_EQ(row, ".##...");
  EXPECT_EQ(BoxOf(mask), (Box{1, 0, 2, 3}));

  // Far outside: nothing is written onto the edge rows, and the work ends at once.
  TIEMask other;
  other.Allocate(6, 4, 1);
  // Both polygons lie wholly above or below the four rows, with coordinates near the 32-bit limit.
  // No edge row is set, so the mask stays empty.
  auto above = RectPoints(0, -2000000000, 5, -1999999000);
  auto below = RectPoints(0, 100, 5, 2000000000);
  other.FillPolygons(1, above.data(), 4);
  other.FillPolygons(1, below.data(), 4);
  for (const std::string& row : IeMaskPicture(other)) EXPECT_EQ(row, "......");
  EXPECT_TRUE(other.IsEmpty());
}

// ---- moves ----

TEST(IEMask, TranslateShortensOrClipsTheMove) {
  // With clip false, the move is shortened so the box stays inside: from span 2..8, dx -5 becomes
  // -2 (X1 reaches 0) and 3 becomes 1 (X2 reaches 9). With clip true, the whole move is made and
  // pixels that leave are dropped: -5 keeps columns 0 to 3, 3 keeps 5 to 9, and -20 leaves nothing
  // and an empty box. dx and dy come back holding the move used.
  struct Case {
    bool clip;
    int32_t dx, dy;
    int32_t usedDx, usedDy;
    const char* row;
    Box box;
  } cases[] = {
      {false, -5, 0, -2, 0, "#######...", {0, 1, 6, 1}},
      {true, -5, 0, -5, 0, "####......", {0, 1, 3, 1}},
      {false, 3, 0, 1, 0, "...#######", {3, 1, 9, 1}},
      {true, 3, 0, 3, 0, ".....#####", {5, 1, 9, 1}},
      {true, -20, 0, -20, 0, "..........", kEmpty},
  };
  for (int32_t bits : {1, 8}) {
    for (const Case& c : cases) {
      TIEMask mask;
      mask.Allocate(10, 3, bits);
      // At depth 8 the value 200 is used, so the same cases also check byte rows. SyncBoundingBox
      // is needed because FillSpan leaves the box empty.
      mask.FillSpan(bits == 1 ? 1 : 200, 2, 8, 1);
      mask.SyncBoundingBox();
      int32_t dx = c.dx, dy = c.dy;
      mask.Translate(dx, dy, c.clip);
      EXPECT_EQ(dx, c.usedDx) << bits << " " << c.dx << " clip " << c.clip;
      EXPECT_EQ(dy, c.usedDy);
      EXPECT_EQ(IeMaskPicture(mask)[1], c.row) << bits << " " << c.dx << " clip " << c.clip;
      EXPECT_EQ(BoxOf(mask), c.box) << bits << " " << c.dx << " clip " << c.clip;
    }
  }
}

TEST(IEMask, TranslateMovesRowsAndValues) {
  TIEMask mask;
  mask.Allocate(12, 12, 8);
  mask.SetPixel(3, 4, 77);
  mask.SetPixel(5, 6, 200);
  int32_t dx = 4, dy = -2;
  // The move is 4 right and 2 up: (3, 4) goes to (7, 2) and (5, 6) to (9, 4). The old places read
  // 0, and the box follows the moved pixels.
  mask.Translate(dx, dy, true);
  EXPECT_EQ(mask.GetPixel(7, 2), 77);
  EXPECT_EQ(mask.GetPixel(9, 4), 200);
  EXPECT_EQ(mask.GetPixel(3, 4), 0);
  EXPECT_EQ(BoxOf(mask), (Box{7, 2, 9, 4}));
}

// ---- transfer ----

TEST(IEMask, CopyThroughAOneBitMaskByPixelFormat) {
  struct Case {
    TIEPixelFormat source, dest;
    bool copied;
  } cases[] = {
      {ie24RGB, ie24RGB, true}, {ie8g, ie8g, true},     {ie8p, ie8p, true},     {ie16g, ie16g, true},
      {ie32f, ie32f, true},     {ieCMYK, ieCMYK, true}, {ieRGB48, ieRGB48, true}, {ieCIELab, ieCIELab, true},
      {ie32RGB, ie32RGB, true}, {ie24RGB, ie8g, false}, {ie8g, ie16g, false},
  };
  for (const Case& c : cases) {
    TIEMask mask;
    mask.Allocate(4, 2, 1);
    // Only (1, 0) and (2, 1) are selected in a 4 x 2 image; the box spans both.
    mask.SetPixel(1, 0, 1);
    mask.SetPixel(2, 1, 1);
    auto source = MakeIn(ieMemory, 4, 2, c.source);
    FillPattern(*source);
    auto dest = MakeIn(ieMemory, 4, 2, c.dest);
    const int32_t bytes = IEBytesPerPixel(c.dest);
    // The destination is zeroed row by row across its full RowLen, so a copied pixel differs from
    // an untouched one.
    for (int32_t y = 0; y < 2; ++y) std::memset(dest->GetScanline(y), 0, size_t(dest->RowLen()));
    source->GetAlphaChannel()->SetPixel8(1, 0, 99);
    mask.CopyBitmapThroughMask(dest.get(), source.get(), true, false, false);
    auto sourceRow = RowBytes(*source, 0, 4 * IEBytesPerPixel(c.source));
    auto destRow = RowBytes(*dest, 0, 4 * bytes);
    // Pixel 1 of row 0 is compared byte for byte. It matches the source when both formats are the
    // same; in the two mixed-format cases, pixel 1 differs from the source.
    bool same = std::equal(destRow.begin() + bytes, destRow.begin() + 2 * bytes, sourceRow.begin() + bytes);
    EXPECT_EQ(same, c.copied) << c.source << " -> " << c.dest;
    EXPECT_EQ(destRow[0], 0) << c.source << " -> " << c.dest;  // clear pixels stay
    // The alpha channel follows the mask either way.
    EXPECT_EQ(dest->GetAlphaAt(1, 0), 99);
    // The selected (1, 0) takes the source's alpha of 99, and (2, 1) reads 255. The unselected (2,
    // 0) reads 0 even though it lies inside the box, so the destination's alpha is no longer full.
    EXPECT_EQ(dest->GetAlphaAt(2, 1), 255);
    EXPECT_EQ(dest->GetAlphaAt(2, 0), 0);  // in the box, not selected
    EXPECT_FALSE(dest->GetAlphaChannel()->Full());
  }
}

TEST(IEMask, CoverageMaskBlendsColours) {
  struct Case {
    uint8_t coverage, dest, source, expected;
  } cases[] = {{128, 0, 200, 100}, {255, 0, 255, 255}, {64, 100, 20, 80}, {0, 7, 200, 7}};
  for (const Case& c : cases) {
    TIEMask mask;
    mask.Allocate(1, 1, 8);
    // The 8-bit coverage weighs source against destination: 128 puts 200 over 0 to give 100, 64
    // puts 20 over 100 to give 80, 255 takes the source whole, and 0 keeps the destination's 7.
    // Grey triplets make every channel alike, so only green is read.
    mask.SetPixel(0, 0, c.coverage);
    mask.SetBox(0, 0, 0, 0);
    auto source = MakeIn(ieMemory, 1, 1, ie24RGB);
    source->SetPixel24(0, 0, TRGB{c.source, c.source, c.source});
    auto dest = MakeIn(ieMemory, 1, 1, ie24RGB);
    dest->SetPixel24(0, 0, TRGB{c.dest, c.dest, c.dest});
    mask.CopyBitmapThroughMask(dest.get(), source.get(), true, false, false);
    EXPECT_EQ(dest->GetPixel24(0, 0).g, c.expected) << int(c.coverage);
    EXPECT_EQ(dest->GetAlphaAt(0, 0), c.coverage) << int(c.coverage);  // min(255, coverage)
  }
}

TEST(IEMask, CopyThroughTheBoxStaysWithinBothBitmaps) {
  TIEMask mask;
  mask.Allocate(20, 20, 1);
  auto square = RectPoints(5, 5, 15, 15);
  // The square fills (5, 5)-(14, 14), which is also the box.
  mask.FillPolygons(1, square.data(), 4);
  // The source holds the box only; the destination, in mask coordinates, is smaller than it.
  auto source = MakeIn(ieMemory, 10, 10, ie8g);
  source->Fill(60);
  auto dest = MakeIn(ieMemory, 8, 8, ie8g);
  dest->Fill(0);
  // Source pixel (0, 0) maps to mask pixel (5, 5). The 8 x 8 destination in mask coordinates takes
  // only mask pixels up to (7, 7), and the rest of the box is cut off. (4, 4), outside the
  // selection, stays 0.
  mask.CopyBitmapThroughMask(dest.get(), source.get(), false, true, false);
  EXPECT_EQ(dest->GetPixel8(5, 5), 60);
  EXPECT_EQ(dest->GetPixel8(7, 7), 60);
  EXPECT_EQ(dest->GetPixel8(4, 4), 0);
  // Both in box coordinates: the box's corner is pixel (0, 0).
  auto boxed = MakeIn(ieMemory, 3, 3, ie8g);
  boxed->Fill(0);
  // With the last flag set, the destination is also indexed from the box corner. Mask (5, 5) lands
  // on boxed (0, 0), and a 3 x 3 destination takes only the box's first three rows and columns.
  mask.CopyBitmapThroughMask(boxed.get(), source.get(), false, true, true);
  EXPECT_EQ(boxed->GetPixel8(0, 0), 60);
  EXPECT_EQ(boxed->GetPixel8(2, 2), 60);
}

// ---- drawing ----

TEST(IEMask, InvertedFillInvertsTheSelectedPixels) {
  TIEMask mask;
  mask.Allocate(10, 10, 1);
  auto square = RectPoints(2, 3, 5, 6);
  mask.FillPolygons(1, square.data(), 4);
  auto bitmap = WhiteBitmap(10, 10);
  // Destination and source both cover 10 x 10, one screen pixel per image pixel. Selected pixels
  // turn from white to black, and the rest stay white.
  mask.DrawInvertedFill(bitmap->Canvas(), 0, 0, 10, 10, 0, 0, 10, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_EQ(PixelOf(*bitmap, x, y), mask.IsPixelSet(x, y) ? 0u : 0xFFFFFFu) << x << "," << y;
}

TEST(IEMask, OutlineDrawsMarchingAntsAlongTheBorder) {
  struct Case {
    int32_t zoom;
    int32_t ringPixels;
    RECT out;
  } cases[] = {{1, 12, RECT{4, 4, 7, 7}}, {2, 28, RECT{7, 7, 14, 14}}};
  for (const Case& c : cases) {
    TIEMask mask;
    mask.Allocate(10, 10, 1);
    auto square = RectPoints(3, 3, 7, 7);
    mask.FillPolygons(1, square.data(), 4);
    const int32_t size = 10 * c.zoom;
    for (int32_t phase : {0, 4}) {
      auto bitmap = WhiteBitmap(size, size);
      RECT out{};
      mask.DrawOutline(bitmap->Canvas(), 0, 0, size, size, 0, 0, 10, 10, phase, vcl::clRed, vcl::clBlue, &out);
      EXPECT_EQ(out.left, c.out.left);
      EXPECT_EQ(out.bottom, c.out.bottom);
      int32_t drawn = 0;
      for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
          uint32_t pixel = PixelOf(*bitmap, x, y);
          if (pixel == 0xFFFFFF) continue;
          ++drawn;
          // Dashes run along diagonals, 4 pixels per colour in a period of 8, shifted by phase.
          // Where (x + y + phase) mod 8 is below 4, the second colour is drawn, so phase 4 swaps
          // the two colours.
          const bool second = (x + y + phase) % 8 < 4;
          EXPECT_EQ(pixel, second ? 0x0000FFu : 0xFF0000u) << x << "," << y;
          const int32_t inner = 3 * c.zoom, outer = 7 * c.zoom - 1;
          // Every drawn pixel lies on the first or last row or column of the zoomed square.
          EXPECT_TRUE(x == inner || x == outer || y == inner || y == outer) << x << "," << y;
        }
      EXPECT_EQ(drawn, c.ringPixels) << c.zoom;
    }
  }
}

TEST(IEMask, OutlineAtAZoomBeyondTheFixedPointStep) {
  TIEMask mask;
  mask.Allocate(4, 4, 1);
  // Source (1, 1) with size 1 x 1 is drawn 20000 screen pixels wide and 4 high. The 32-pixel
  // bitmap shows only its left end, whose top row must still carry the outline.
  mask.SetPixel(1, 1, 1);
  auto bitmap = WhiteBitmap(32, 4);
  // 20000 screen pixels for one image pixel: the 14-bit step would be 0.
  mask.DrawOutline(bitmap->Canvas(), 0, 0, 20000, 4, 1, 1, 1, 1, 0, vcl::clBlack, vcl::clBlack);
  EXPECT_NE(PixelOf(*bitmap, 9, 0), 0xFFFFFFu);
}

// The outline drawn only over a part of its destination (the window's, say, of a layer zoomed
// far beyond it) is, in that part, the outline of the whole destination: the same pixels in the
// same colours, the border pixels at the part's edges decided by their neighbours outside it,
// and the same outline rectangle. Nothing is drawn outside the part.
TEST(IEMask, OutlineOverAPartOfItsDestinationIsThatPartOfTheWholeOutline) {
  TIEMask mask;
  mask.Allocate(12, 10, 1);
  const std::vector<POINT> shape = {{1, 1}, {9, 2}, {11, 8}, {5, 9}, {6, 5}, {2, 7}};
  mask.FillPolygons(1, shape.data(), static_cast<int32_t>(shape.size()));
  struct Case {
    int32_t xDst, yDst, dxDst, dyDst;
    RECT part;
  } cases[] = {
      {0, 0, 84, 70, RECT{0, 0, 90, 80}},       // the whole destination
      {0, 0, 84, 70, RECT{10, 12, 31, 40}},     // an inner part: its edge pixels need neighbours
      {-5, 3, 84, 70, RECT{0, 0, 40, 30}},      // a destination starting before the bitmap
      {-30, -20, 84, 70, RECT{30, 25, 60, 55}}, // a part over the destination's far corner
      {4, 6, 36, 30, RECT{20, 20, 21, 21}},     // one pixel
      {0, 0, 84, 70, RECT{-10, -10, 5, 4}},     // a part reaching outside the bitmap
      {0, 0, 84, 70, RECT{100, 0, 120, 20}},    // a part beside the destination
  };
  for (const Case& c : cases) {
    // The trace labels every check in this case, so the messages below need no case details.
    SCOPED_TRACE(::testing::Message() << "destination (" << c.xDst << ", " << c.yDst << ") " << c.dxDst << " x "
                                      << c.dyDst << ", part (" << c.part.left << ", " << c.part.top << ", "
                                      << c.part.right << ", " << c.part.bottom << ")");
    for (int32_t phase : {0, 3}) {
      auto whole = WhiteBitmap(90, 80);
      auto part = WhiteBitmap(90, 80);
      RECT wholeRect{}, partRect{};
      // Each case draws the whole outline once, then again limited to c.part, into separate white
      // bitmaps with the same mapping.
      mask.DrawOutline(whole->Canvas(), c.xDst, c.yDst, c.dxDst, c.dyDst, 0, 0, 12, 10, phase, vcl::clRed, vcl::clBlue,
                       &wholeRect);
      mask.DrawOutline(part->Canvas(), c.xDst, c.yDst, c.dxDst, c.dyDst, 0, 0, 12, 10, phase, vcl::clRed, vcl::clBlue,
                       &partRect, &c.part);
      // The reported rectangle must not depend on the part.
      EXPECT_TRUE(EqualRect(&wholeRect, &partRect));
      int32_t drawn = 0;
      for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 90; ++x) {
          const bool inside = x >= c.part.left && x < c.part.right && y >= c.part.top && y < c.part.bottom;
          const uint32_t expected = inside ? PixelOf(*whole, x, y) : 0xFFFFFFu;
          if (inside && expected != 0xFFFFFFu) ++drawn;
          // ASSERT stops at the first differing pixel instead of reporting each of the 7200
          // pixels.
          ASSERT_EQ(PixelOf(*part, x, y), expected) << x << "," << y;
        }
      // A narrow part may miss the outline entirely, so only parts wider than 20 pixels must
      // contain a drawn pixel.
      if (c.part.right - c.part.left > 20) {
        EXPECT_GT(drawn, 0);
      }
    }
  }
}

// Marking the outside of a selection zoomed far beyond the bitmap costs the bitmap's size and
// marks what the same mapping marks on a bitmap large enough for the whole destination.
TEST(IEMask, OuterMarkOnABitmapSmallerThanItsDestination) {
  TIEMask mask;
  mask.Allocate(10, 10, 1);
  auto square = RectPoints(2, 3, 7, 8);
  mask.FillPolygons(1, square.data(), 4);
  auto large = WhiteBitmap(130, 130);
  // The 120 x 120 destination at (5, 7) gives 12 screen pixels per image pixel and fits inside 130
  // x 130. Alpha -1 asks for the chequer, as in the next test.
  mask.DrawOuterMark(large.get(), 5, 7, 120, 120, 0, 0, 10, 10, -1, vcl::clBlack);
  auto small = WhiteBitmap(40, 50);
  mask.DrawOuterMark(small.get(), 5, 7, 120, 120, 0, 0, 10, 10, -1, vcl::clBlack);
  // Only the 40 x 50 area the small bitmap holds is compared.
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(PixelOf(*small, x, y), PixelOf(*large, x, y)) << x << "," << y;
}

TEST(IEMask, OuterMarkChangesOnlyClearPixels) {
  TIEMask mask;
  mask.Allocate(6, 6, 1);
  auto square = RectPoints(2, 2, 4, 4);
  mask.FillPolygons(1, square.data(), 4);
  auto chequer = WhiteBitmap(6, 6);
  // Alpha -1 lays a chequer over clear pixels, while 102 tints each clear pixel with black.
  mask.DrawOuterMark(chequer.get(), 0, 0, 6, 6, 0, 0, 6, 6, -1, vcl::clBlack);
  auto tinted = WhiteBitmap(6, 6);
  mask.DrawOuterMark(tinted.get(), 0, 0, 6, 6, 0, 0, 6, 6, 102, vcl::clBlack);  // 40 %
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      if (mask.IsPixelSet(x, y)) {
        EXPECT_EQ(PixelOf(*chequer, x, y), 0xFFFFFFu) << x << "," << y;
        EXPECT_EQ(PixelOf(*tinted, x, y), 0xFFFFFFu) << x << "," << y;
      } else {
        // The chequer darkens pixels where x + y is even to 0x616161 and leaves the others white.
        EXPECT_EQ(PixelOf(*chequer, x, y), (x + y) % 2 == 0 ? 0x616161u : 0xFFFFFFu) << x << "," << y;
        EXPECT_EQ(PixelOf(*tinted, x, y), 0x999999u) << x << "," << y;  // trunc(0.6 x 255) = 153
      }
    }

  // A rectangle starting before the bitmap is cut to it.
  auto shifted = WhiteBitmap(6, 6);
  // The destination starts at (-2, -2), so bitmap pixel (x, y) shows image pixel (x + 2, y + 2).
  // Bitmap columns and rows 4 and 5 map past the 6-pixel image.
  mask.DrawOuterMark(shifted.get(), -2, -2, 6, 6, 0, 0, 6, 6, -1, vcl::clBlack);
  EXPECT_EQ(PixelOf(*shifted, 0, 0), 0xFFFFFFu);  // image pixel (2, 2) is selected
  EXPECT_EQ(PixelOf(*shifted, 3, 3), 0x616161u);  // image pixel (5, 5)
  EXPECT_EQ(PixelOf(*shifted, 5, 5), 0xFFFFFFu);  // beyond the image
}

// ---- copies between a mask and a library bitmap ----

TEST(IEMaskBitmapCopy, MaskBecomesAGreyImageOfItsDepth) {
  struct Case {
    int32_t bitsPerPixel;
    TIEPixelFormat format;
  };
  // Depth 1 gives a 1-bit grey image and depth 8 an 8-bit one, in memory and in a file alike. The
  // 24-bit 2 x 2 starting bitmap shows that the copy replaces both size and format.
  for (const Case& c : {Case{1, ie1g}, Case{8, ie8g}}) {
    for (TIELocation location : {ieMemory, ieFile}) {
      TIEMask mask;
      mask.Allocate(11, 3, c.bitsPerPixel);
      mask.SetPixel(0, 0, 255);
      mask.SetPixel(10, 2, c.bitsPerPixel == 1 ? 1 : 77);
      auto bitmap = MakeIn(location, 2, 2, ie24RGB);
      bitmap->CopyFromMask(&mask);
      ASSERT_EQ(c.format, bitmap->PixelFormat()) << c.bitsPerPixel;
      ASSERT_EQ(11, bitmap->Width());
      ASSERT_EQ(3, bitmap->Height());
      // Rows are compared over the shorter of the two row lengths, so padding beyond it is
      // ignored.
      const int32_t bytes = std::min(mask.RowLen(), bitmap->RowLen());
      for (int32_t y = 0; y < 3; ++y) {
        const auto* maskRow = static_cast<const uint8_t*>(mask.GetScanline(y));
        EXPECT_EQ(RowBytes(*bitmap, y, bytes), std::vector<uint8_t>(maskRow, maskRow + bytes))
            << c.bitsPerPixel << " " << LocationName(location) << " row " << y;
      }
      // Only two pixels are set, so the copy is not full.
      EXPECT_FALSE(bitmap->Full());
    }
  }
}

TEST(IEMaskBitmapCopy, FullFlagAndNoMask) {
  TIEMask mask;
  mask.Allocate(4, 2, 8);
  mask.Fill(255);
  ASSERT_TRUE(mask.Full());
  TIEBitmap bitmap;
  bitmap.CopyFromMask(&mask);
  // The mask's full flag carries over to the bitmap.
  EXPECT_TRUE(bitmap.Full());
  EXPECT_EQ(255, bitmap.GetPixel8(3, 1));

  // No mask: everything is selected.
  TIEBitmap grey(3, 2, ie8g);
  grey.Fill(0);
  // With nullptr the bitmap keeps its size and format and every pixel becomes 255.
  grey.CopyFromMask(nullptr);
  EXPECT_EQ(ie8g, grey.PixelFormat());
  EXPECT_EQ(255, grey.GetPixel8(0, 0));
  EXPECT_EQ(255, grey.GetPixel8(2, 1));

  // A mask of no known depth changes nothing.
  TIEMask none;
  // A default mask has no depth, so the bitmap keeps its size and format.
  grey.CopyFromMask(&none);
  EXPECT_EQ(3, grey.Width());
  EXPECT_EQ(ie8g, grey.PixelFormat());
}

TEST(IEMaskBitmapCopy, GreyImagesBecomeMasksWithTheirBox) {
  struct Case {
    TIEPixelFormat format;
    int32_t bitsPerPixel;
  };
  for (const Case& c : {Case{ie1g, 1}, Case{ie8g, 8}}) {
    for (TIELocation location : {ieMemory, ieFile}) {
      auto bitmap = MakeIn(location, 12, 4, c.format);
      bitmap->Fill(0);
      if (c.format == ie1g) {
        // In a 1-bit row the top bit is the leftmost pixel: 0x20 in byte 0 is pixel 2, and 0x10 in
        // byte 1 is pixel 8 + 3 = 11.
        static_cast<uint8_t*>(bitmap->GetScanline(1))[0] = 0x20;  // pixel (2, 1)
        static_cast<uint8_t*>(bitmap->GetScanline(3))[1] = 0x10;  // pixel (11, 3)
      } else {
        bitmap->SetPixel8(2, 1, 90);
        bitmap->SetPixel8(11, 3, 255);
      }
      bitmap->SetFull(false);
      TIEMask mask;
      bitmap->CopyToMask(&mask);
      ASSERT_EQ(c.bitsPerPixel, mask.BitsPerPixel()) << LocationName(location);
      ASSERT_EQ(12, mask.Width());
      ASSERT_EQ(4, mask.Height());
      EXPECT_TRUE(mask.IsPixelSet(2, 1));
      EXPECT_TRUE(mask.IsPixelSet(11, 3));
      EXPECT_FALSE(mask.IsPixelSet(3, 1));
      // The 8-bit copy keeps the grey value. The box is rebuilt from the set pixels, (2, 1) to
      // (11, 3).
      if (c.format == ie8g) { EXPECT_EQ(90, mask.GetPixel(2, 1)); }
      EXPECT_EQ((Box{2, 1, 11, 3}), BoxOf(mask)) << LocationName(location);
      EXPECT_FALSE(mask.Full());
    }
  }
}

TEST(IEMaskBitmapCopy, ColourImageGivesFullRangeCoverage) {
  // Grey levels with the library's weights (21, 71, 8), over the whole 0 .. 255 range: white
  // selects completely.
  struct Case {
    uint8_t r, g, b;
    int32_t coverage;
  };
  // The weights 21, 71 and 8 applied to 255 give: pure red 53.55 becomes 53, green 181.05 becomes
  // 181, and blue 20.4 becomes 20. Equal channels keep their level, so 128 stays 128.
  const Case cases[] = {{255, 255, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 53}, {0, 255, 0, 181}, {0, 0, 255, 20},
                        {128, 128, 128, 128}};
  TIEBitmap bitmap(6, 1, ie24RGB);
  // TRGB takes blue first, so each case's r, g, b are passed in reverse.
  for (int32_t x = 0; x < 6; ++x) bitmap.SetPixel24(x, 0, TRGB{cases[x].b, cases[x].g, cases[x].r});
  TIEMask mask;
  bitmap.CopyToMask(&mask);
  ASSERT_EQ(8, mask.BitsPerPixel());
  for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(cases[x].coverage, mask.GetPixel(x, 0)) << x;
  EXPECT_FALSE(mask.Full());
  EXPECT_EQ((Box{0, 0, 5, 0}), BoxOf(mask));

  TIEBitmap white(3, 2, ie24RGB);
  white.Fill(vcl::clWhite);
  // Copying into a mask that already has a size resizes it to 3 x 2. All-white pixels make every
  // coverage 255 and the mask full.
  white.CopyToMask(&mask);
  EXPECT_EQ(255, mask.GetPixel(2, 1));
  EXPECT_TRUE(mask.Full());
}

TEST(IEMaskBitmapCopy, OtherFormatsAndNoMaskLeaveTheMask) {
  TIEMask mask;
  mask.Allocate(2, 2, 1);
  // For each of these formats the mask keeps its 2 x 2 size and depth 1.
  for (TIEPixelFormat format : {ie8p, ie16g, ie32f, ie32RGB, ieCMYK, ieRGB48, ieCIELab}) {
    TIEBitmap bitmap(5, 5, format);
    bitmap.CopyToMask(&mask);
    EXPECT_EQ(2, mask.Width()) << format;
    EXPECT_EQ(1, mask.BitsPerPixel());
  }
  TIEBitmap bitmap(5, 5, ie8g);
  // The check passes if the call simply returns.
  bitmap.CopyToMask(nullptr);  // nothing to write into
}
