// The library bitmap's storage: allocation in its locations, row addresses and lengths, row
// views of the temporary file, moving between locations, palette and alpha channel, attached
// platform bitmaps and memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/base/startup.h"
#include "imaging/model/kept_bitmap_blocks.h"
#include "imaging/model/temp_block_store.h"
#include "tests/support/ie_bitmap_checks.h"
#include "tests/support/resident_pages.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/exceptions.h"

using namespace imaging;
using namespace ie_bitmap_test;

namespace {

// Sets BitmapMemoryThreshold for one test and restores it after.
class MemoryThresholdScope {
 public:
  explicit MemoryThresholdScope(int64_t value) : saved_(BitmapMemoryThreshold) { BitmapMemoryThreshold = value; }
  ~MemoryThresholdScope() { BitmapMemoryThreshold = saved_; }

 private:
  int64_t saved_;
};

const TIELocation kIeBitmapLocations[] = {ieMemory, ieFile, ieTBitmap};

}  // namespace

// The defaults checked here are what every other test starts from when it does not set them: the
// file as location, rows aligned to 32 bits, a used-palette count of 256, and a positive threshold
// that lets small images go to memory.
TEST(IEBitmapStorage, NewBitmapIsEmptyAndAsksForTheFile) {
  TIEBitmap bitmap;
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(ieNull, bitmap.GetPixelFormat());
  EXPECT_EQ(ieFile, bitmap.Location());
  EXPECT_EQ(3, bitmap.Access());
  EXPECT_EQ(1, bitmap.ConvertTo1BitMethod());
  EXPECT_EQ(256, bitmap.PaletteUsed());
  EXPECT_EQ(32, bitmap.RowAlignment());
  EXPECT_EQ(2, bitmap.AllocatorKind());
  EXPECT_GT(bitmap.MemoryThreshold(), 0);
}

// The default location is the file, yet the 30000-byte image is below the default threshold and
// lands in memory. Its 100 pixels of 3 bytes make 300 bytes, already a multiple of 4, so 32-bit
// alignment adds no padding.
TEST(IEBitmapStorage, SmallImageLandsInMemoryBottomUpAndAligned) {
  TIEBitmap bitmap(100, 100, ie24RGB);
  EXPECT_EQ(ieMemory, bitmap.Location());
  EXPECT_EQ(300, bitmap.GetRowLen());
  auto* row0 = static_cast<uint8_t*>(bitmap.GetScanline(0));
  auto* row99 = static_cast<uint8_t*>(bitmap.GetScanline(99));
  // Row 0 is the last row of the block; the block starts on a 64-byte boundary.
  EXPECT_EQ(99 * 300, row0 - row99);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(row99) % 64);
}

// SetMemoryThreshold(1000) puts the 30000-byte image above the limit, so Allocate places it in the
// temporary file.
TEST(IEBitmapStorage, ImageAboveTheThresholdLandsInTheFileTopDown) {
  TIEBitmap bitmap;
  bitmap.SetMemoryThreshold(1000);
  ASSERT_TRUE(bitmap.Allocate(100, 100, ie24RGB));
  EXPECT_EQ(ieFile, bitmap.Location());
  ASSERT_TRUE(bitmap.FileBuffer()->IsAllocated());
  std::memset(bitmap.GetScanline(0), 0xAB, 300);
  std::memset(bitmap.GetScanline(1), 0xCD, 300);  // unmaps (and writes back) row 0
  // Mapping 301 bytes from offset 0 reads back row 0 as written, so the file keeps row 0 first
  // (top-down), unlike the memory block in the test above.
  auto* view = static_cast<uint8_t*>(bitmap.FileBuffer()->Map(ieaRead, 0, 301));
  EXPECT_EQ(0xAB, view[0]);
  EXPECT_EQ(0xAB, view[299]);
  // Each view taken with Map is handed back through Unmap with the pointer it returned.
  bitmap.FileBuffer()->Unmap(view);
}

// The threshold equals the image size, 300 bytes × 100 rows, so the image is neither above nor
// below it. Each bitmap keeps the location it had: the file by default, and memory after
// SetLocation(ieMemory).
TEST(IEBitmapStorage, ThresholdEqualToTheSizeKeepsTheRequestedLocation) {
  TIEBitmap inFile;
  inFile.SetMemoryThreshold(300 * 100);
  ASSERT_TRUE(inFile.Allocate(100, 100, ie24RGB));
  EXPECT_EQ(ieFile, inFile.Location());
  TIEBitmap inMemory;
  inMemory.SetLocation(ieMemory);
  inMemory.SetMemoryThreshold(300 * 100);
  ASSERT_TRUE(inMemory.Allocate(100, 100, ie24RGB));
  EXPECT_EQ(ieMemory, inMemory.Location());
}

// The library-wide threshold of 0 is taken over by each new bitmap. Even a 1×1 grey image of one
// byte exceeds it and goes to the file.
TEST(IEBitmapStorage, ZeroLibraryThresholdSendsEveryImageToTheFile) {
  MemoryThresholdScope scope(0);
  TIEBitmap bitmap(1, 1, ie8g);
  EXPECT_EQ(0, bitmap.MemoryThreshold());
  EXPECT_EQ(ieFile, bitmap.Location());
}

// Each rowLen is the pixel bytes rounded up to the alignment in bits. 33 one-bit pixels need 5
// bytes: 8 at 32 bits, 5 at 8 bits. Five 16-bit grey pixels are 10 bytes: 12 at 32 bits, 10 at 16.
// Three RGB48 pixels are 18 bytes: 24 at 64 bits. Three grey pixels become 8 bytes at 64 bits.
TEST(IEBitmapStorage, RowLengths) {
  struct Case {
    int32_t width;
    TIEPixelFormat format;
    int32_t alignment;
    int32_t rowLen;
  } cases[] = {
      {3, ie8p, 32, 4},    {33, ie1g, 32, 8},     {33, ie1g, 8, 5},     {1, ie24RGB, 32, 4},
      {5, ie16g, 32, 12},  {5, ie16g, 16, 10},    {3, ieRGB48, 64, 24}, {7, ie32f, 32, 28},
      {2, ieCIELab, 8, 6}, {3, ie32RGB, 32, 12},  {9, ieCMYK, 32, 36},  {3, ie8g, 64, 8},
  };
  for (const Case& c : cases) {
    TIEBitmap bitmap;
    bitmap.SetRowAlignment(c.alignment);
    ASSERT_TRUE(bitmap.Allocate(c.width, 2, c.format));
    // One loop covers all twelve cases, so the message names the width, format and alignment of
    // the case that failed.
    EXPECT_EQ(c.rowLen, bitmap.GetRowLen()) << c.width << " px, format " << c.format << ", " << c.alignment;
    EXPECT_EQ(IEBitsPerPixel(c.format), bitmap.GetBitCount());
    EXPECT_EQ(IEChannelsPerPixel(c.format), bitmap.GetChannelCount());
  }
}

// In each location, a second Allocate with the same width, height and format keeps the existing
// storage. The pixel written before it still reads 77.
TEST(IEBitmapStorage, SecondAllocateOfTheSameGeometryKeepsThePixels) {
  for (TIELocation location : kIeBitmapLocations) {
    auto bitmap = MakeIn(location, 3, 2, ie8g);
    static_cast<uint8_t*>(bitmap->GetScanline(1))[2] = 77;
    EXPECT_TRUE(bitmap->Allocate(3, 2, ie8g));
    EXPECT_EQ(77, static_cast<uint8_t*>(bitmap->GetScanline(1))[2]) << LocationName(location);
  }
}

// The default 32-bit alignment pads three one-byte pixels to 4 bytes. SetRowAlignment(8) rebuilds
// the present image at once with 3-byte rows, and an Allocate of the same geometry afterwards
// keeps that length.
TEST(IEBitmapStorage, AllocateAfterANewRowAlignmentReallocates) {
  TIEBitmap bitmap(3, 2, ie8g);
  ASSERT_EQ(4, bitmap.GetRowLen());
  bitmap.SetRowAlignment(8);
  EXPECT_EQ(3, bitmap.GetRowLen());  // the content moved to rows of the new length
  ASSERT_TRUE(bitmap.Allocate(3, 2, ie8g));
  EXPECT_EQ(3, bitmap.GetRowLen());
}

// Zero width, zero height, negative width, ieNull and a format given as the raw value 11 each make
// Allocate fail. The 4×4 image allocated first is freed, so a failure leaves an empty image rather
// than the old one.
TEST(IEBitmapStorage, InvalidGeometryFailsAndLeavesAnEmptyImage) {
  struct Case {
    int32_t width, height;
    TIEPixelFormat format;
  } cases[] = {{0, 5, ie8g}, {5, 0, ie8g}, {-1, 5, ie24RGB}, {5, 5, ieNull}, {5, 5, static_cast<TIEPixelFormat>(11)}};
  for (const Case& c : cases) {
    TIEBitmap bitmap(4, 4, ie24RGB);
    EXPECT_FALSE(bitmap.Allocate(c.width, c.height, c.format));
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(0, bitmap.GetWidth());
    EXPECT_EQ(0, bitmap.GetHeight());
  }
}

// 400,000,000 RGB48 pixels of 6 bytes make a 2.4-billion-byte row, above 2^31 − 1. Allocate
// refuses it and the bitmap stays empty.
TEST(IEBitmapStorage, ARowLongerThanTwoGigabytesIsRefused) {
  TIEBitmap bitmap;
  EXPECT_FALSE(bitmap.Allocate(400000000, 1, ieRGB48));
  EXPECT_TRUE(bitmap.IsEmpty());
}

// GetAlphaChannel creates a channel here so that FreeImage has one to drop. After freeing, the
// pixel format and location remain for the next Allocate.
TEST(IEBitmapStorage, FreeImageKeepsFormatAndLocation) {
  TIEBitmap bitmap(5, 5, ie16g);
  bitmap.GetAlphaChannel();
  bitmap.FreeImage(true);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_FALSE(bitmap.HasAlphaChannel());
  EXPECT_EQ(ie16g, bitmap.GetPixelFormat());
  EXPECT_EQ(ieMemory, bitmap.Location());
}

// 600 × 600 × 3 = 1,080,000 bytes, above 1,048,576. For each allocator kind 0, 1 and 2, a pattern
// written into the rows must read back whole.
TEST(IEBitmapStorage, AllocatorKindsAllGiveWorkingRows) {
  for (uint8_t kind : {0, 1, 2}) {
    TIEBitmap bitmap;
    bitmap.SetAllocatorKind(kind);
    bitmap.SetLocation(ieMemory);
    ASSERT_TRUE(bitmap.Allocate(600, 600, ie24RGB)) << int(kind);  // above 1 MiB
    FillPattern(bitmap);
    EXPECT_TRUE(HasPattern(bitmap)) << int(kind);
  }
}

// ---- the platform-bitmap location ----

TEST(IEBitmapVclLocation, FormatsTheTBitmapCanHold) {
  // asked is the format passed to Allocate and held the format the bitmap reports afterwards;
  // platform is the vcl pixel format underneath. ie16g is held as 8-bit grey. Float, CMYK, RGB48
  // and CIELab fail and leave the bitmap empty.
  struct Case {
    TIEPixelFormat asked;
    bool ok;
    TIEPixelFormat held;
    vcl::TPixelFormat platform;
  } cases[] = {
      {ie1g, true, ie1g, vcl::pf1bit},          {ie8p, true, ie8p, vcl::pf8bit},
      {ie8g, true, ie8g, vcl::pf8bit},          {ie16g, true, ie8g, vcl::pf8bit},
      {ie24RGB, true, ie24RGB, vcl::pf24bit},   {ie32RGB, true, ie32RGB, vcl::pf32bit},
      {ie32f, false, ie32f, vcl::pfDevice},     {ieCMYK, false, ieCMYK, vcl::pfDevice},
      {ieRGB48, false, ieRGB48, vcl::pfDevice}, {ieCIELab, false, ieCIELab, vcl::pfDevice},
  };
  for (const Case& c : cases) {
    auto bitmap = EmptyIn(ieTBitmap);
    EXPECT_EQ(c.ok, bitmap->Allocate(7, 3, c.asked)) << c.asked;
    if (c.ok) {
      EXPECT_EQ(c.held, bitmap->GetPixelFormat());
      EXPECT_EQ(7, bitmap->GetWidth());
      EXPECT_EQ(c.platform, bitmap->GetVclBitmap()->PixelFormat());
      // Rows are the platform bitmap's own.
      EXPECT_EQ(bitmap->GetVclBitmap()->ScanLine(2), bitmap->GetScanline(2));
    } else {
      EXPECT_TRUE(bitmap->IsEmpty());
      EXPECT_EQ(0, bitmap->GetWidth());
    }
  }
}

// 26755 pixels × 3 is 80265 bytes, padded to 80268. Times 26755 rows that is 2,147,570,340 bytes,
// just over 2^31. The refusal leaves the bitmap usable: the small Allocate right after it
// succeeds.
TEST(IEBitmapVclLocation, AnImageOver2GiBIsRefused) {
  auto bitmap = EmptyIn(ieTBitmap);
  EXPECT_FALSE(bitmap->Allocate(26755, 26755, ie24RGB));
  EXPECT_TRUE(bitmap->IsEmpty());
  EXPECT_TRUE(bitmap->Allocate(7, 3, ie24RGB));
}

TEST(IEBitmapVclLocation, RowsFollowThePlatformRowAlignment) {
  auto bitmap = EmptyIn(ieTBitmap);
  bitmap->SetRowAlignment(8);  // the platform bitmap keeps 32-bit rows
  ASSERT_TRUE(bitmap->Allocate(3, 2, ie8g));
  // Three one-byte pixels are padded to 4 bytes here, where memory at 8-bit alignment would keep
  // 3.
  EXPECT_EQ(4, bitmap->GetRowLen());
}

// A grey image on the platform bitmap gets a 256-entry colour table whose entry 200 has red and
// blue of 200. Its format still reads back as ie8g, not as paletted.
TEST(IEBitmapVclLocation, GreyImagesGetTheGreyColourTable) {
  auto bitmap = MakeIn(ieTBitmap, 4, 4, ie8g);
  PALETTEENTRY entries[256];
  ASSERT_EQ(256u, GetPaletteEntries(bitmap->GetVclBitmap()->Palette(), 0, 256, entries));
  EXPECT_EQ(200, entries[200].peRed);
  EXPECT_EQ(200, entries[200].peBlue);
  EXPECT_EQ(ie8g, bitmap->GetPixelFormat());
}

// Attaching with true marks the platform bitmap as external, and size and rows then follow it.
// After its owner resizes it to 33×21, the row is 99 bytes padded to 100, and row 20 is the
// platform bitmap's own row.
TEST(IEBitmapVclLocation, AttachedBitmapResizedByItsOwnerReportsTheNewSize) {
  vcl::TBitmap platform;
  platform.SetPixelFormat(vcl::pf24bit);
  platform.SetSize(10, 8);
  TIEBitmap bitmap;
  bitmap.AttachVclBitmap(&platform, true);
  EXPECT_EQ(ieTBitmap, bitmap.Location());
  EXPECT_TRUE(bitmap.VclBitmapExternal());
  EXPECT_EQ(10, bitmap.GetWidth());
  platform.SetSize(33, 21);
  EXPECT_EQ(33, bitmap.GetWidth());
  EXPECT_EQ(21, bitmap.GetHeight());
  EXPECT_EQ(100, bitmap.GetRowLen());
  EXPECT_EQ(platform.ScanLine(20), bitmap.GetScanline(20));
}

// The 4-bit, 15-bit, 16-bit and device formats have no matching library format. Attaching converts
// the platform bitmap itself to 24 bits, and 5 pixels of 3 bytes pad to a 16-byte row.
TEST(IEBitmapVclLocation, AttachedBitmapOfAFormatWithoutRowsOfOursBecomes24Bit) {
  for (vcl::TPixelFormat format : {vcl::pf4bit, vcl::pf15bit, vcl::pf16bit, vcl::pfDevice}) {
    vcl::TBitmap platform;
    platform.SetSize(5, 3);
    platform.SetPixelFormat(format);
    TIEBitmap bitmap;
    bitmap.AttachVclBitmap(&platform, true);
    EXPECT_EQ(ie24RGB, bitmap.GetPixelFormat()) << format;
    EXPECT_EQ(vcl::pf24bit, platform.PixelFormat());
    EXPECT_EQ(16, bitmap.GetRowLen());
    EXPECT_EQ(platform.ScanLine(0), bitmap.GetScanline(0));
  }
}

TEST(IEBitmapVclLocation, AttachedPalettedBitmapExposesItsColourTable) {
  vcl::TBitmap platform;
  platform.SetPixelFormat(vcl::pf8bit);
  platform.SetSize(4, 4);
  TIEBitmap bitmap;
  bitmap.AttachVclBitmap(&platform, true);
  ASSERT_EQ(ie8p, bitmap.GetPixelFormat());  // the halftone table is no grey ramp
  EXPECT_EQ(256, bitmap.GetPaletteLen());
  // The colour written through SetPaletteColor is still there after SyncFromVclBitmap reads the
  // table back from the platform bitmap.
  bitmap.SetPaletteColor(3, MakeRGB(10, 20, 30));
  bitmap.SyncFromVclBitmap();
  EXPECT_EQ(10, bitmap.GetPaletteColor(3).r);
  EXPECT_EQ(30, bitmap.GetPaletteColor(3).b);
}

// The canvas draws into the same rows GetScanline returns. TColor 0x0000FF has red in its low
// byte, and GdiFlush finishes batched GDI drawing before the pixel is read.
TEST(IEBitmapVclLocation, CanvasDrawingAndRowsShareMemory) {
  auto bitmap = MakeIn(ieTBitmap, 8, 8, ie24RGB);
  bitmap->Fill(0);
  vcl::TCanvas* canvas = bitmap->GetCanvas();
  canvas->Brush()->SetColor(vcl::TColor(0x0000FF));  // red
  canvas->FillRect(vcl::Rect(0, 0, 8, 1));
  GdiFlush();
  TRGB pixel = bitmap->GetPixel24(5, 0);
  EXPECT_EQ(255, pixel.r);
  EXPECT_EQ(0, pixel.b);
}

TEST(IEBitmapVclLocation, ReversedRowsFlipTheCanvas) {
  std::vector<uint8_t> memory(4 * 4 * 3, 0);
  auto bitmap = EmptyIn(ieTBitmap);
  bitmap->AttachMemory(memory.data(), 4, 4, ie24RGB, true, true);
  // Moving to the platform bitmap keeps the row numbering; the canvas follows it.
  vcl::TCanvas* canvas = bitmap->GetCanvas();
  canvas->Brush()->SetColor(vcl::TColor(0xFFFFFF));
  canvas->FillRect(vcl::Rect(0, 0, 4, 1));
  GdiFlush();
  // Green 255 in row 0 and 0 in row 3 show that the fill landed on row 0 as GetPixel24 numbers it.
  EXPECT_EQ(255, bitmap->GetPixel24(0, 0).g);
  EXPECT_EQ(0, bitmap->GetPixel24(0, 3).g);
}

// ---- rows of the temporary file ----

TEST(IEBitmapFileRows, WritesReachTheFileAndReadBack) {
  // The pattern is written across all 40 rows of a file-backed image and read back, so it passes
  // through the file views as rows replace one another.
  auto bitmap = MakeIn(ieFile, 50, 40, ie24RGB);
  ASSERT_EQ(ieFile, bitmap->Location());
  FillPattern(*bitmap);
  EXPECT_TRUE(HasPattern(*bitmap));
}

// Locking keeps each row's view valid while the other rows are locked, so all ten pointers can be
// written together. Row y holds y × 10 in all 10 bytes; for example, byte 9 of row 7 reads 70
// after unlocking.
TEST(IEBitmapFileRows, LockedRowsStayValidTogether) {
  auto bitmap = MakeIn(ieFile, 10, 10, ie8g);
  std::vector<uint8_t*> rows;
  for (int32_t y = 0; y < 10; ++y) rows.push_back(static_cast<uint8_t*>(bitmap->LockScanline(y)));
  for (int32_t y = 0; y < 10; ++y) std::memset(rows[y], y * 10, 10);
  for (int32_t y = 0; y < 10; ++y) bitmap->UnlockScanline(y);
  for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(y * 10, static_cast<uint8_t*>(bitmap->GetScanline(y))[9]);
  bitmap->UnlockScanline(3);  // not locked: ignored
}

// Locking row 4 and asking GetScanline for it give one pointer, so the writes through both land in
// one view. Moving to row 5 and back to row 4 sends the view to the file and reads it in again.
TEST(IEBitmapFileRows, LockedRowAndScanlineShareOneView) {
  auto bitmap = MakeIn(ieFile, 10, 10, ie8g);
  bitmap->Fill(0);
  auto* locked = static_cast<uint8_t*>(bitmap->LockScanline(4));
  auto* current = static_cast<uint8_t*>(bitmap->GetScanline(4));
  EXPECT_EQ(locked, current);
  current[0] = 1;
  locked[1] = 2;
  bitmap->UnlockScanline(4);
  bitmap->GetScanline(5);
  auto* row = static_cast<uint8_t*>(bitmap->GetScanline(4));
  EXPECT_EQ(1, row[0]);
  EXPECT_EQ(2, row[1]);  // neither write undid the other
}

// With access ieaRead, the changed byte in row 0 is not written back when GetScanline moves to row
// 1. After access 3 is restored, the file still holds 9.
TEST(IEBitmapFileRows, ReadOnlyAccessDoesNotWriteBack) {
  auto bitmap = MakeIn(ieFile, 4, 4, ie8g);
  bitmap->Fill(9);
  bitmap->SetAccess(ieaRead);
  static_cast<uint8_t*>(bitmap->GetScanline(0))[0] = 100;
  bitmap->GetScanline(1);
  bitmap->SetAccess(3);
  EXPECT_EQ(9, static_cast<uint8_t*>(bitmap->GetScanline(0))[0]);
}

// The temporary file exists once the image is allocated and its name contains "IMG-". FreeImage
// deletes it, which GetFileAttributesA shows as INVALID_FILE_ATTRIBUTES.
TEST(IEBitmapFileRows, TheTemporaryFileGoesWithTheImage) {
  auto bitmap = MakeIn(ieFile, 16, 16, ie8g);
  std::string name = bitmap->FileBuffer()->FileName();
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(name.c_str()));
  EXPECT_NE(std::string::npos, name.find("IMG-"));
  bitmap->FreeImage(true);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(name.c_str()));
}

// ---- locations ----

TEST(IEBitmapLocations, SetLocationMovesThePixelsBetweenEveryPair) {
  // The nine from→to pairs include staying in place. A threshold of 0 sends any image to the file,
  // and the largest int64 lets it stay in memory or in the platform bitmap, so each target
  // location takes effect.
  for (TIELocation from : kIeBitmapLocations) {
    for (TIELocation to : kIeBitmapLocations) {
      auto bitmap = MakeIn(from, 13, 7, ie24RGB);
      FillPattern(*bitmap);
      bitmap->SetMemoryThreshold(to == ieFile ? 0 : std::numeric_limits<int64_t>::max());
      bitmap->SetLocation(to);
      EXPECT_EQ(to, bitmap->Location()) << LocationName(from) << " -> " << LocationName(to);
      EXPECT_EQ(13, bitmap->GetWidth());
      EXPECT_TRUE(HasPattern(*bitmap)) << LocationName(from) << " -> " << LocationName(to);
    }
  }
}

// Palette entry 7 and the alpha value written at (1,1) travel with the pixels when a threshold of
// 0 lets SetLocation(ieFile) move the image.
TEST(IEBitmapLocations, PaletteAndAlphaMoveAlong) {
  auto bitmap = MakeIn(ieMemory, 4, 4, ie8p);
  bitmap->SetPaletteColor(7, MakeRGB(1, 2, 3));
  bitmap->SetAlphaAt(1, 1, 40);
  bitmap->SetMemoryThreshold(0);
  bitmap->SetLocation(ieFile);
  EXPECT_EQ(3, bitmap->GetPaletteColor(7).b);
  EXPECT_EQ(40, bitmap->GetAlphaAt(1, 1));
}

// ie32f has no platform format, so SetLocation(ieTBitmap) leaves the image in memory with its
// floats intact. Asking for the platform bitmap afterwards throws EInvalidGraphicOperation with
// the message compared below.
TEST(IEBitmapLocations, AnImageThePlatformBitmapCannotHoldStaysWhereItWas) {
  auto bitmap = MakeIn(ieMemory, 4, 4, ie32f);
  bitmap->Fill(0.25);
  bitmap->SetLocation(ieTBitmap);
  EXPECT_EQ(ieMemory, bitmap->Location());
  EXPECT_FLOAT_EQ(0.25f, bitmap->GetPixelFloat(3, 3));
  try {
    bitmap->GetVclBitmap();
    FAIL() << "no error";
  } catch (const vcl::EInvalidGraphicOperation& e) {
    EXPECT_EQ("ie32f pixel format not allowed when Location=ieTBitmap Please set TImageView.LegacyBitmap=false.",
              e.Message());
  }
}

// Grey 16 moves to the platform bitmap as 8-bit grey keeping the high byte of each sample: 0x1234
// becomes 0x12 and 0xFF00 becomes 0xFF.
TEST(IEBitmapLocations, Grey16MovedToThePlatformBitmapIsConverted) {
  auto bitmap = MakeIn(ieMemory, 2, 1, ie16g);
  bitmap->SetPixel16(0, 0, 0x1234);
  bitmap->SetPixel16(1, 0, 0xFF00);
  bitmap->SetLocation(ieTBitmap);
  EXPECT_EQ(ie8g, bitmap->GetPixelFormat());
  EXPECT_EQ(0x12, bitmap->GetPixel8(0, 0));
  EXPECT_EQ(0xFF, bitmap->GetPixel8(1, 0));
}

// The destination's own 3×3 RGB image is replaced by the source's location, format, pixels,
// palette and alpha. The source is left empty with format ieNull and no palette or alpha, and can
// allocate again at once.
TEST(IEBitmapLocations, MoveContentToHandsOverEverything) {
  auto source = MakeIn(ieFile, 6, 5, ie8p);
  FillPattern(*source);
  source->SetPaletteColor(2, MakeRGB(9, 8, 7));
  source->SetAlphaAt(0, 0, 5);
  TIEBitmap destination(3, 3, ie24RGB);
  source->MoveContentTo(&destination);
  EXPECT_TRUE(source->IsEmpty());
  EXPECT_EQ(ieNull, source->GetPixelFormat());
  EXPECT_FALSE(source->HasAlphaChannel());
  EXPECT_EQ(nullptr, source->GetPalette());
  EXPECT_EQ(ieFile, destination.Location());
  EXPECT_EQ(ie8p, destination.GetPixelFormat());
  EXPECT_TRUE(HasPattern(destination));
  EXPECT_EQ(9, destination.GetPaletteColor(2).r);
  EXPECT_EQ(5, destination.GetAlphaAt(0, 0));
  // The source can hold a new image at once.
  EXPECT_TRUE(source->Allocate(2, 2, ie8g));
}

TEST(IEBitmapLocations, AttachedMemoryWithReversedRowsStartsWithRowZero) {
  // The eight bytes are two rows of three grey pixels, each padded to 4. With the last flag true,
  // row 0 is the buffer start, so pixel (0,1) is byte 4. With it false, the rows run bottom-up and
  // the buffer start is row 1. Either way, the memory stays external.
  std::vector<uint8_t> memory = {1, 2, 3, 0, 4, 5, 6, 0};
  TIEBitmap topDown;
  topDown.AttachMemory(memory.data(), 3, 2, ie8g, true, true);
  EXPECT_EQ(memory.data(), topDown.GetScanline(0));
  EXPECT_EQ(4, topDown.GetPixel8(0, 1));
  TIEBitmap bottomUp;
  bottomUp.AttachMemory(memory.data(), 3, 2, ie8g, true, false);
  EXPECT_EQ(memory.data(), bottomUp.GetScanline(1));
  EXPECT_TRUE(bottomUp.MemoryExternal());
}

TEST(IEBitmapLocations, AttachedPalettedMemoryGetsAPalette) {
  // The eight bytes hold only indices, yet after attaching with ie8p the bitmap reports a
  // 256-entry palette.
  std::vector<uint8_t> memory(8);
  TIEBitmap bitmap;
  bitmap.AttachMemory(memory.data(), 2, 2, ie8p, true, false);
  EXPECT_EQ(256, bitmap.GetPaletteLen());
  EXPECT_NE(nullptr, bitmap.GetPalette());
}

// ---- palette ----

TEST(IEBitmapPalette, IndexesOutsideThePaletteAreIgnored) {
  // Indexes -1 and 256 fall outside the 0–255 palette: setting them changes nothing, and getting
  // them gives red 0.
  TIEBitmap bitmap(2, 2, ie8p);
  bitmap.SetPaletteColor(0, MakeRGB(1, 1, 1));
  bitmap.SetPaletteColor(-1, MakeRGB(9, 9, 9));
  bitmap.SetPaletteColor(256, MakeRGB(9, 9, 9));
  EXPECT_EQ(0, bitmap.GetPaletteColor(256).r);
  EXPECT_EQ(0, bitmap.GetPaletteColor(-5).r);
  EXPECT_EQ(1, bitmap.GetPaletteColor(0).r);
}

TEST(IEBitmapPalette, CopyPaletteToGivesTheEntriesAndColourCount) {
  // CopyPaletteTo copies the entries together with the used-colour count, here 16. From a 24-bit
  // source with no entries, it clears the target palette and sets the count back to 256.
  TIEBitmap source(2, 2, ie8p);
  source.SetPaletteColor(255, MakeRGB(4, 5, 6));
  source.SetPaletteUsed(16);
  TIEBitmap target(2, 2, ie8p);
  source.CopyPaletteTo(&target);
  EXPECT_EQ(6, target.GetPaletteColor(255).b);
  EXPECT_EQ(16, target.PaletteUsed());
  TIEBitmap none(2, 2, ie24RGB);
  none.CopyPaletteTo(&target);  // a source without entries takes the target's palette away
  EXPECT_EQ(0, target.GetPaletteLen());
  EXPECT_EQ(256, target.PaletteUsed());
}

// ---- alpha channel ----

TEST(IEBitmapAlpha, FirstRequestCreatesAnOpaqueChannelOfTheSameSize) {
  // In every location, the first GetAlphaChannel builds a channel marked as alpha, of the image's
  // size, in 8-bit grey, opaque at 255 and never on the platform bitmap. That channel has no alpha
  // channel of its own.
  for (TIELocation location : kIeBitmapLocations) {
    auto bitmap = MakeIn(location, 9, 4, ie24RGB);
    EXPECT_FALSE(bitmap->HasAlphaChannel());
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    ASSERT_NE(nullptr, alpha);
    EXPECT_TRUE(alpha->IsAlphaChannel());
    EXPECT_TRUE(alpha->Full());
    EXPECT_EQ(ie8g, alpha->GetPixelFormat());
    EXPECT_EQ(9, alpha->GetWidth());
    EXPECT_EQ(4, alpha->GetHeight());
    EXPECT_NE(ieTBitmap, alpha->Location());
    EXPECT_EQ(255, alpha->GetPixel8(8, 3));
    EXPECT_EQ(nullptr, alpha->GetAlphaChannel());  // an alpha channel has none of its own
  }
}

// Merging puts each pixel over white as c × a/255 + 255 × (255 − a)/255. For alpha 128, red 10
// gives 5 + 127 = 132, green 20 gives 10 + 127 = 137 and blue 30 gives 15 + 127 = 142. Alpha 255
// keeps the colour and alpha 0 gives the background.
TEST(IEBitmapAlpha, MergeBlendsOverTheBackground) {
  struct Case {
    uint8_t alpha;
    TRGB expected;
  } cases[] = {
      {128, MakeRGB(132, 137, 142)},
      {255, MakeRGB(10, 20, 30)},  // opaque pixels keep their colour exactly
      {0, MakeRGB(255, 255, 255)},
  };
  for (TIEPixelFormat format : {ie24RGB, ie32RGB}) {
    for (const Case& c : cases) {
      TIEBitmap bitmap(1, 1, format);
      TRGB pixel = MakeRGB(10, 20, 30);
      // Copying three bytes from the TRGB fills pixel 0 in both 24-bit and 32-bit rows.
      std::memcpy(bitmap.GetScanline(0), &pixel, 3);
      bitmap.SetAlphaAt(0, 0, c.alpha);
      bitmap.RemoveAlphaChannel(true, vcl::clWhite);
      EXPECT_FALSE(bitmap.HasAlphaChannel());
      EXPECT_EQ(Packed(c.expected), Packed(bitmap.GetPixelRGB(0, 0))) << int(c.alpha);
    }
  }
}

TEST(IEBitmapAlpha, RemoveWithoutMergeKeepsThePixels) {
  // Without merge, dropping the channel leaves the pixels as they were: alpha 0 over black still
  // reads red 10.
  TIEBitmap bitmap(1, 1, ie24RGB);
  bitmap.SetPixel24(0, 0, MakeRGB(10, 20, 30));
  bitmap.SetAlphaAt(0, 0, 0);
  bitmap.RemoveAlphaChannel(false, vcl::clBlack);
  EXPECT_EQ(10, bitmap.GetPixel24(0, 0).r);
}

TEST(IEBitmapAlpha, AttachAlphaChannelMarksIt) {
  // AttachAlphaChannel takes ownership through the unique_ptr and marks the bitmap it receives as
  // an alpha channel. GetAlphaAt then reads its value 7.
  TIEBitmap bitmap(2, 2, ie24RGB);
  auto alpha = std::make_unique<TIEBitmap>(2, 2, ie8g);
  alpha->Fill(7);
  bitmap.AttachAlphaChannel(std::move(alpha));
  EXPECT_TRUE(bitmap.HasAlphaChannel());
  EXPECT_TRUE(bitmap.GetAlphaChannel()->IsAlphaChannel());
  EXPECT_EQ(7, bitmap.GetAlphaAt(1, 1));
}

TEST(IEBitmapVclLocation, AttachingDropsThePaletteOfThePreviousImage) {
  // Attaching a 24-bit platform bitmap with false replaces the previous 8p image and drops its 256
  // palette entries, so the palette length reads 0.
  TIEBitmap bitmap(2, 2, ie8p);
  vcl::TBitmap platform;
  platform.SetPixelFormat(vcl::pf24bit);
  platform.SetSize(2, 2);
  bitmap.AttachVclBitmap(&platform, false);
  EXPECT_EQ(ie24RGB, bitmap.GetPixelFormat());
  EXPECT_EQ(0, bitmap.GetPaletteLen());
  EXPECT_EQ(ieTBitmap, bitmap.Location());
}

// A large bitmap's memory may serve the next bitmap of its size and kind: that one starts
// zero-filled, as fresh memory does, whatever the first one held.
TEST(IEBitmapStorage, ABitmapAfterALargeOneOfItsSizeStartsZeroFilled) {
  // 2048 × 1536 × 3 = 9,437,184 bytes. A row is 6144 bytes, a multiple of 4, so there is no
  // padding.
  constexpr int32_t kWidth = 2048, kHeight = 1536;  // 9 MB
  // The largest threshold keeps both images in memory whatever the default is.
  MemoryThresholdScope inMemory(std::numeric_limits<int64_t>::max());
  for (const uint8_t kind : {uint8_t{0}, uint8_t{2}}) {  // the heap, the heap or global memory
    SCOPED_TRACE(int(kind));
    {
      // The first bitmap is destroyed at the closing brace, before the second allocates, so its
      // 0xAB-filled block is free to serve the second.
      TIEBitmap first;
      first.SetLocation(ieMemory);
      first.SetAllocatorKind(kind);
      first.Allocate(kWidth, kHeight, ie24RGB);
      for (int32_t y = 0; y < kHeight; ++y) std::memset(first.GetScanline(y), 0xAB, first.GetRowLen());
    }
    TIEBitmap second;
    second.SetLocation(ieMemory);
    second.SetAllocatorKind(kind);
    second.Allocate(kWidth, kHeight, ie24RGB);
    ASSERT_EQ(ieMemory, second.Location());
    // Rows at the top, the middle and the bottom are each compared in full against zeros.
    const std::vector<uint8_t> zero(second.GetRowLen(), 0);
    for (const int32_t y : {0, kHeight / 2, kHeight - 1})
      EXPECT_EQ(0, std::memcmp(second.GetScanline(y), zero.data(), zero.size())) << y;
  }
}

// A decoder's bitmap may take a kept block as it stands, since every pixel is written next;
// the bytes after each row's pixels are never written by it and must still start at 0.
TEST(IEBitmapStorage, AllocatingToOverwriteClearsTheBytesAfterEachRowsPixels) {
  constexpr int32_t kHeight = 1536;
  MemoryThresholdScope inMemory(std::numeric_limits<int64_t>::max());
  struct Case {
    int32_t width;
    TIEPixelFormat format;
    int32_t pixelBytes;
  };
  // For 1 bit the byte that holds the last pixel with 7 bits past the width is cleared too.
  const Case cases[] = {{3413, ie24RGB, 3413 * 3}, {9001, ie8p, 9001}, {72001, ie1g, 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    {
      TIEBitmap first;
      first.SetLocation(ieMemory);
      first.Allocate(c.width, kHeight, c.format);
      // The first image must have padding for its 0xAB fill to reach bytes past the pixels.
      ASSERT_GT(first.GetRowLen(), c.pixelBytes);
      for (int32_t y = 0; y < kHeight; ++y) std::memset(first.GetScanline(y), 0xAB, first.GetRowLen());
    }
    TIEBitmap second;
    second.SetLocation(ieMemory);
    ASSERT_TRUE(second.AllocateToOverwrite(c.width, kHeight, c.format));
    ASSERT_EQ(ieMemory, second.Location());
    // Only the bytes from pixelBytes to the row end are compared: 1 for 24-bit, 3 for 8p and 4 for
    // 1-bit.
    const std::vector<uint8_t> zero(second.GetRowLen() - c.pixelBytes, 0);
    for (const int32_t y : {0, kHeight / 2, kHeight - 1}) {
      const auto* row = static_cast<const uint8_t*>(second.GetScanline(y));
      EXPECT_EQ(0, std::memcmp(row + c.pixelBytes, zero.data(), zero.size())) << y;
    }
  }
}

// Fresh memory taken to be overwritten stays untouched: each first write to a page of it costs
// a fault, which the routine that fills the rows takes on its own threads, where clearing each
// row's padding had faulted in the whole block on the calling thread. The padding still reads
// 0, as the fresh block starts.
TEST(IEBitmapStorage, AllocatingFreshMemoryToOverwriteLeavesItsPagesUntouched) {
  // 2731 × 3 = 8193 pixel bytes pad to 8196, so 1999 rows make 16,383,804 bytes.
  MemoryThresholdScope inMemory(std::numeric_limits<int64_t>::max());
  // 8193 pixel bytes in rows of 8196 (about two pages each); a size no other test takes, so
  // that no kept block serves it.
  constexpr int32_t kWidth = 2731, kHeight = 1999;
  // The count of newly made blocks is read before the allocation; one more afterwards shows the
  // block came new rather than kept.
  const uint64_t madeBefore = KeptBitmapBlockCounts().madeNew;
  TIEBitmap bitmap;
  bitmap.SetLocation(ieMemory);
  ASSERT_TRUE(bitmap.AllocateToOverwrite(kWidth, kHeight, ie24RGB));
  ASSERT_EQ(madeBefore + 1, KeptBitmapBlockCounts().madeNew) << "a kept block served";
  const auto* top = static_cast<const uint8_t*>(bitmap.GetScanline(0));
  const auto* bottom = static_cast<const uint8_t*>(bitmap.GetScanline(kHeight - 1));
  const size_t bytes = size_t(bitmap.GetRowLen()) * kHeight;
  // The lower of the two row pointers is the block start whichever way the rows run. Residency is
  // measured before the padding is read, since reading brings those pages in. A negative share
  // means the system cannot tell.
  const double resident = test_files::ResidentShare(std::min(top, bottom), bytes);
  if (resident < 0) GTEST_SKIP() << "the system does not tell which pages are in memory";
  EXPECT_LT(resident, 0.02);
  for (const uint8_t* row : {top, bottom})
    for (int32_t i = kWidth * 3; i < bitmap.GetRowLen(); ++i) EXPECT_EQ(0, row[i]);
}

// Pictures of a few sizes loaded in turn, small ones included, find the memory their size had
// before, already mapped: the pixels a decoder's bitmap finds are the last ones of that size.
TEST(IEBitmapStorage, FreedBlocksOfSeveralSizesServeTheNextBitmapsOfTheirSize) {
  // Each case frees a 0xAB image of the first size, then a 0xCD image of another size.
  // AllocateToOverwrite at the first size must get the first block back, so the last pixel byte of
  // the top and bottom rows reads 0xAB.
  MemoryThresholdScope inMemory(std::numeric_limits<int64_t>::max());
  struct Case {
    int32_t width, height, otherWidth, otherHeight;
  };
  const Case cases[] = {
      {1000, 750, 1500, 1000},   // 0.75 MP then 1.5 MP
      {2000, 1500, 2400, 1800},  // about 9 MB then 13 MB
      {300, 300, 2000, 1500},    // a small picture between large ones
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    {
      TIEBitmap first;
      first.SetLocation(ieMemory);
      first.Allocate(c.width, c.height, ie24RGB);
      for (int32_t y = 0; y < c.height; ++y) std::memset(first.GetScanline(y), 0xAB, size_t(c.width) * 3);
    }
    {
      TIEBitmap other;
      other.SetLocation(ieMemory);
      other.Allocate(c.otherWidth, c.otherHeight, ie24RGB);
      for (int32_t y = 0; y < c.otherHeight; ++y) std::memset(other.GetScanline(y), 0xCD, size_t(c.otherWidth) * 3);
    }
    TIEBitmap again;
    again.SetLocation(ieMemory);
    ASSERT_TRUE(again.AllocateToOverwrite(c.width, c.height, ie24RGB));
    for (const int32_t y : {0, c.height - 1})
      EXPECT_EQ(0xAB, static_cast<const uint8_t*>(again.GetScanline(y))[c.width * 3 - 1]) << y;
  }
}
