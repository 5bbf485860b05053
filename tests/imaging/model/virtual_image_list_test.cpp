// The virtual image list: block layout, the cache of mapped blocks, borrowing bitmaps with and
// without writing back, reuse of freed space in either order, growth and shrinking of the
// store, and images inserted and deleted while others are borrowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/virtual_image_list.h"
#include "tests/support/ie_bitmap_checks.h"

using namespace imaging;
using namespace ie_bitmap_test;

namespace {

// Builds a patterned bitmap in the given location. With alpha, each alpha value is x*3+y (pixel
// (1,4) gets 7), and SetFull(false) marks the channel as not fully opaque, so the list stores it.
std::unique_ptr<TIEBitmap> VirtualPatterned(int32_t width, int32_t height, TIEPixelFormat format, bool withAlpha = false,
                                     TIELocation location = ieMemory) {
  auto bitmap = MakeIn(location, width, height, format);
  FillPattern(*bitmap);
  if (withAlpha) {
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) alpha->SetPixel8(x, y, uint8_t(x * 3 + y));
    alpha->SetFull(false);
  }
  return bitmap;
}

// Matches only when width, height and format agree. Each row is then compared byte by byte over
// the bytes that hold pixels, width times bits rounded up: 10 pixels at 1 bit give (10+7)/8 = 2
// bytes. Any padding past those bytes is not compared.
bool SamePixels(TIEBitmap& a, TIEBitmap& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelFormat() != b.GetPixelFormat())
    return false;
  const int32_t bytes = int32_t((int64_t(a.GetWidth()) * a.GetBitCount() + 7) / 8);
  for (int32_t y = 0; y < a.GetHeight(); ++y)
    if (RowBytes(a, y, bytes) != RowBytes(b, y, bytes)) return false;
  return true;
}

}  // namespace

// Expected block sizes: 100x100 RGB rows take 30000 bytes. Alpha adds one byte plus 10000 bytes at
// one byte per pixel. The 10x4 rows are padded to four-byte multiples: 10 bytes become 12 and 2
// bytes become 4. A palette adds 768 bytes.
TEST(VirtualImageList, BlocksHoldRowsPaletteAndAlpha) {
  struct Case {
    int32_t width, height;
    TIEPixelFormat format;
    bool alpha;
    int64_t size;
  } cases[] = {
      {100, 100, ie24RGB, false, 30000},
      {100, 100, ie24RGB, true, 30000 + 1 + 10000},
      {10, 4, ie8p, false, 4 * 12 + 768},
      {10, 4, ie1g, true, 4 * 4 + 1 + 4 * 12},
  };
  // Each case is stored once in a file-backed list and once in a memory-backed one.
  for (bool useFile : {true, false}) {
    TIEVirtualImageList list("ILIST", useFile);
    for (const Case& c : cases) {
      auto bitmap = VirtualPatterned(c.width, c.height, c.format, c.alpha);
      TIEVirtualImage* image = list.AddImage(bitmap.get());
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->size, c.size) << c.format;
      EXPECT_EQ(image->width, c.width);
      EXPECT_EQ(image->origHeight, c.height);
      EXPECT_EQ(image->pixelFormat, c.format);
      EXPECT_EQ(image->hasAlpha, c.alpha);
      // The stored rows start with the bottom row.
      const int32_t rowBytes = int32_t((int64_t(c.width) * bitmap->GetBitCount() + 7) / 8);
      // The first rowBytes of the block must equal the bitmap's last row, so blocks are laid out
      // bottom row first.
      auto bottom = RowBytes(*bitmap, c.height - 1, rowBytes);
      const auto* bits = static_cast<const uint8_t*>(list.GetImageBits(image));
      ASSERT_NE(bits, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(bits, bits + rowBytes), bottom) << c.format;

      // The borrowed bitmap is rebuilt from the block and must match the source pixel for pixel,
      // alpha included.
      TIEBitmap* copy = list.AcquireBitmap(image);
      ASSERT_NE(copy, nullptr);
      EXPECT_TRUE(SamePixels(*copy, *bitmap)) << c.format << " file " << useFile;
      EXPECT_EQ(copy->HasAlphaChannel(), c.alpha);
      if (c.alpha) {
        EXPECT_TRUE(SamePixels(*copy->GetAlphaChannel(), *bitmap->GetAlphaChannel()));
      }
      list.ReleaseBitmap(copy, false);
    }
    // Four cases per list, so each list must count exactly four images.
    EXPECT_EQ(list.ImageCount(), 4);
  }
}

TEST(VirtualImageList, PaletteFollowsTheRows) {
  TIEVirtualImageList list("ILIST", true);
  auto bitmap = VirtualPatterned(10, 4, ie8p);
  bitmap->SetPaletteColor(0, MakeRGB(1, 2, 3));
  bitmap->SetPaletteColor(255, MakeRGB(9, 8, 7));
  TIEVirtualImage* image = list.AddImage(bitmap.get());
  const auto* palette = static_cast<const TRGB*>(list.GetImagePalette(image));
  ASSERT_NE(palette, nullptr);
  // The palette starts right after the rows: 4 rows of 12 bytes put it 48 bytes into the block.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(palette), static_cast<const uint8_t*>(list.GetImageBits(image)) + 48);
  EXPECT_EQ(Packed(palette[0]), 0x010203u);
  EXPECT_EQ(Packed(palette[255]), 0x090807u);
  TIEBitmap* copy = list.AcquireBitmap(image);
  EXPECT_EQ(Packed(copy->GetPaletteColor(255)), 0x090807u);
  list.ReleaseBitmap(copy, false);
  // A grey image has no palette to point at.
  auto grey = VirtualPatterned(4, 4, ie8g);
  // An 8-bit grey image stores no palette, so the palette pointer is null.
  EXPECT_EQ(list.GetImagePalette(list.AddImage(grey.get())), nullptr);
}

TEST(VirtualImageList, AlphaPointerOnlyForAlphaThatIsNotOpaque) {
  TIEVirtualImageList list("ILIST", true);
  auto opaque = VirtualPatterned(5, 5, ie24RGB);
  opaque->GetAlphaChannel()->Fill(255);
  opaque->GetAlphaChannel()->SetFull(true);
  auto translucent = VirtualPatterned(5, 5, ie24RGB, true);
  auto none = VirtualPatterned(5, 5, ie24RGB);
  TIEVirtualImage* a = list.AddImage(opaque.get());
  TIEVirtualImage* b = list.AddImage(translucent.get());
  TIEVirtualImage* c = list.AddImage(none.get());
  // The opaque image was filled with 255 and marked full, so it stores no alpha. The image without
  // alpha also stores none.
  EXPECT_EQ(list.GetImageAlpha(a), nullptr);
  EXPECT_EQ(list.GetImageAlpha(c), nullptr);
  const auto* alpha = static_cast<const uint8_t*>(list.GetImageAlpha(b));
  ASSERT_NE(alpha, nullptr);
  // Alpha rows are also stored bottom up: index 1 of the first stored row is pixel (1,4) of the
  // 5-row image.
  EXPECT_EQ(alpha[1], translucent->GetAlphaAt(1, 4));  // the bottom row first
  // Borrowed, the opaque image's bitmap has no alpha channel.
  TIEBitmap* copy = list.AcquireBitmap(a);
  EXPECT_FALSE(copy->HasAlphaChannel());
  list.ReleaseBitmap(copy, false);
}

// Twelve images are mapped one after another, and only eleven stay mapped. The first, least
// recently used, is unmapped while the last is still mapped.
TEST(VirtualImageList, OnlyTheCacheSizePlusOneBlocksStayMapped) {
  TIEVirtualImageList list("ICACHE", true);
  std::vector<TIEVirtualImage*> images;
  auto bitmap = VirtualPatterned(8, 8, ie24RGB);
  for (int i = 0; i < 12; ++i) images.push_back(list.AddImage(bitmap.get()));
  for (TIEVirtualImage* image : images) list.GetImageBits(image);
  EXPECT_EQ(list.MappedCount(), 11);
  EXPECT_EQ(images[0]->address, nullptr);
  ASSERT_NE(images[11]->address, nullptr);
  // The first again: mapped anew for reading, the least recently used one goes.
  EXPECT_NE(list.GetImageBits(images[0]), nullptr);
  EXPECT_EQ(images[0]->access, 1);
  EXPECT_EQ(images[1]->address, nullptr);
  EXPECT_EQ(list.MappedCount(), 11);
}

// Two borrowings return the same bitmap and lock the image. One ReleaseBitmap still leaves it in
// the locked list; ReleaseImage takes it out and clears the lock.
TEST(VirtualImageList, BorrowingTwiceSharesOneBitmap) {
  TIEVirtualImageList list("ILIST", true);
  auto bitmap = VirtualPatterned(6, 3, ie8g);
  TIEVirtualImage* image = list.AddImage(bitmap.get());
  TIEBitmap* first = list.AcquireBitmap(image);
  TIEBitmap* second = list.AcquireBitmap(image);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(image->locked);
  EXPECT_EQ(list.FindLockedIndex(image), 0);
  list.ReleaseBitmap(first, false);
  EXPECT_EQ(list.FindLockedIndex(image), 0);
  list.ReleaseImage(image, false);
  EXPECT_EQ(list.FindLockedIndex(image), -1);
  EXPECT_FALSE(image->locked);
  // A bitmap the list did not lend is ignored.
  list.ReleaseBitmap(bitmap.get(), true);
  list.ReleaseBitmap(nullptr, true);
}

// A written-back bitmap may change its size or its format at the same depth. The block size must
// then follow BlockSize for the new geometry without alpha.
TEST(VirtualImageList, WritingBackAChangedBitmapStoresIt) {
  struct Case {
    const char* change;
    TIEPixelFormat from;
    int32_t width, height;
    TIEPixelFormat format;
  } cases[] = {
      {"same geometry", ie8g, 6, 4, ie8g},
      {"resized", ie8g, 9, 7, ie8g},
      {"grey to palette at the same depth", ie8g, 6, 4, ie8p},
      {"colour to Lab at the same depth", ie24RGB, 6, 4, ieCIELab},
  };
  for (const Case& c : cases) {
    TIEVirtualImageList list("ILIST", true);
    auto original = VirtualPatterned(6, 4, c.from);
    TIEVirtualImage* image = list.AddImage(original.get());
    // The neighbour lies right after the changed image. The 9x7 case needs a larger block, and the
    // neighbour's rows must still survive.
    TIEVirtualImage* neighbour = list.AddImage(original.get());
    TIEBitmap* copy = list.AcquireBitmap(image);
    copy->Allocate(c.width, c.height, c.format);
    FillPattern(*copy);
    if (c.format == ie8p) copy->SetPaletteColor(7, MakeRGB(70, 71, 72));
    // Built before the release with the same pattern, so it holds what the written-back copy
    // should read back as.
    auto expected = VirtualPatterned(c.width, c.height, c.format);
    list.ReleaseBitmap(copy, true);
    EXPECT_EQ(list.GetImageWidth(image), c.width) << c.change;
    EXPECT_EQ(list.GetImageHeight(image), c.height) << c.change;
    EXPECT_EQ(list.GetImagePixelFormat(image), c.format) << c.change;
    EXPECT_EQ(image->size, TIEVirtualImageList::BlockSize(c.width, c.height, IEBitsPerPixel(c.format), c.format, false));
    TIEBitmap* again = list.AcquireBitmap(image);
    EXPECT_TRUE(SamePixels(*again, *expected)) << c.change;
    if (c.format == ie8p) {
      // Palette entry 7 was set to 70, 71, 72, which packs to 0x464748.
      EXPECT_EQ(Packed(again->GetPaletteColor(7)), 0x464748u);
    }
    list.ReleaseBitmap(again, false);
    // The neighbour's block is untouched.
    TIEBitmap* other = list.AcquireBitmap(neighbour);
    EXPECT_TRUE(SamePixels(*other, *original)) << c.change;
    list.ReleaseBitmap(other, false);
  }
}

TEST(VirtualImageList, WithoutWriteBackChangesAreDropped) {
  TIEVirtualImageList list("ILIST", true);
  auto original = VirtualPatterned(5, 5, ie24RGB);
  TIEVirtualImage* image = list.AddImage(original.get());
  TIEBitmap* copy = list.AcquireBitmap(image);
  // The copy is zeroed but released without write-back, so the stored block keeps the original
  // rows.
  copy->Fill(0);
  list.ReleaseBitmap(copy, false);
  TIEBitmap* again = list.AcquireBitmap(image);
  EXPECT_TRUE(SamePixels(*again, *original));
  list.ReleaseBitmap(again, false);
}

// Two adjacent 30000-byte blocks are freed in either order. A 60000-byte image must then land at
// the first one's position, leaving the end and the file size unchanged and no free block left. So
// the two free blocks are used as one.
TEST(VirtualImageList, NeighboursFreedInEitherOrderAreReusedTogether) {
  for (bool reverse : {false, true}) {
    TIEVirtualImageList list("ILIST", true);
    auto smallImage = VirtualPatterned(100, 100, ie24RGB);  // 30000 bytes
    TIEVirtualImage* first = list.AddImage(smallImage.get());
    TIEVirtualImage* second = list.AddImage(smallImage.get());
    TIEVirtualImage* third = list.AddImage(smallImage.get());
    const int64_t position = first->position, end = list.End(), fileSize = list.FileSize();
    list.DeleteImage(reverse ? second : first);
    list.DeleteImage(reverse ? first : second);
    EXPECT_EQ(list.FreeBlockCount(), 2);
    auto combined = VirtualPatterned(200, 100, ie24RGB);  // 60000 bytes
    TIEVirtualImage* image = list.AddImage(combined.get());
    EXPECT_EQ(image->position, position) << "reverse " << reverse;
    EXPECT_EQ(list.End(), end);
    EXPECT_EQ(list.FileSize(), fileSize);
    EXPECT_EQ(list.FreeBlockCount(), 0);
    TIEBitmap* kept = list.AcquireBitmap(third);
    EXPECT_TRUE(SamePixels(*kept, *smallImage));
    list.ReleaseBitmap(kept, false);
  }
}

TEST(VirtualImageList, TheStoreGrowsInStepsAndShrinksWhenEmptied) {
  TIEVirtualImageList list("ILIST", true);
  // A new file-backed store starts at 262144 bytes, and its file name carries the list's name.
  EXPECT_EQ(list.FileSize(), 262144);
  EXPECT_NE(list.FileBuffer()->FileName().find("ILIST-"), std::string::npos);
  auto smallImage = VirtualPatterned(100, 100, ie24RGB);
  std::vector<TIEVirtualImage*> images;
  for (int i = 0; i < 9; ++i) images.push_back(list.AddImage(smallImage.get()));
  EXPECT_EQ(list.End(), 270000);
  // Nine 30000-byte blocks end at 270000, past 262144, so the file grows by one step to 524288.
  EXPECT_EQ(list.FileSize(), 524288);
  // A block larger than the step widens it: the previous block's size plus its own.
  auto large = VirtualPatterned(400, 300, ie24RGB);  // 360000 bytes
  images.push_back(list.AddImage(large.get()));
  // The 360000-byte block exceeds the step. The step becomes 30000 + 360000 = 390000 and the file
  // grows by that much.
  EXPECT_EQ(list.GrowthStep(), 30000 + 360000);
  EXPECT_EQ(list.FileSize(), 524288 + 390000);
  for (TIEVirtualImage* image : images) list.DeleteImage(image);
  EXPECT_EQ(list.ImageCount(), 0);
  // Once every image is deleted, the file shrinks to the current step of 390000. The end returns
  // to 0 and no free blocks remain.
  EXPECT_EQ(list.FileSize(), 390000);
  EXPECT_EQ(list.End(), 0);
  EXPECT_EQ(list.FreeBlockCount(), 0);
}

// A borrowed bitmap must keep its pixels while other images are added and deleted around it.
TEST(VirtualImageList, InsertingAndDeletingWhileBorrowed) {
  TIEVirtualImageList list("ILIST", true);
  auto original = VirtualPatterned(50, 40, ie24RGB, true);
  TIEVirtualImage* borrowedImage = list.AddImage(original.get());
  TIEBitmap* borrowed = list.AcquireBitmap(borrowedImage);
  // Others come and go, the store grows and blocks are reused, the cache turns over.
  auto filler = VirtualPatterned(200, 200, ie24RGB);
  std::vector<TIEVirtualImage*> others;
  // Fifteen fillers of 120000 bytes each are added. The eight at even indices are deleted, then
  // five more are added into the freed space.
  for (int i = 0; i < 15; ++i) others.push_back(list.AddImage(filler.get()));
  for (int i = 0; i < 15; i += 2) list.DeleteImage(others[i]);
  for (int i = 0; i < 5; ++i) list.AddImage(filler.get());
  EXPECT_TRUE(SamePixels(*borrowed, *original));
  EXPECT_EQ(list.GetImageWidth(borrowedImage), 50);

  // Deleting the borrowed image itself leaves the bitmap with its borrower until released.
  list.DeleteImage(borrowedImage);
  EXPECT_TRUE(SamePixels(*borrowed, *original));
  EXPECT_EQ(list.FindLockedIndex(borrowedImage), -1);
  list.ReleaseBitmap(borrowed, true);

  // Handles the list does not know are ignored.
  TIEVirtualImage stranger;
  EXPECT_EQ(list.AcquireBitmap(&stranger), nullptr);
  EXPECT_EQ(list.GetImageBits(&stranger), nullptr);
  EXPECT_EQ(list.GetImageWidth(nullptr), 0);
  list.DeleteImage(&stranger);
  list.DeleteImage(nullptr);
  EXPECT_EQ(list.AddImage(nullptr), nullptr);
  TIEBitmap empty;
  EXPECT_EQ(list.AddImage(&empty), nullptr);
}

TEST(VirtualImageList, ImagesFromATemporaryFileBitmap) {
  // The list keeps its blocks in memory while the source bitmap lives in a temporary file. The
  // borrowed copy must be in memory.
  TIEVirtualImageList list("ICACHE", false);
  auto inFile = VirtualPatterned(30, 20, ie24RGB, true, ieFile);
  ASSERT_EQ(inFile->Location(), ieFile);
  TIEVirtualImage* image = list.AddImage(inFile.get());
  TIEBitmap* copy = list.AcquireBitmap(image);
  EXPECT_EQ(copy->Location(), ieMemory);
  EXPECT_TRUE(SamePixels(*copy, *inFile));
  // While borrowed, the direct pointers point into the bitmap.
  EXPECT_EQ(list.GetImageBits(image), copy->GetScanline(19));
  EXPECT_EQ(list.GetImageAlpha(image), copy->GetAlphaChannel()->GetScanline(19));
  list.ReleaseBitmap(copy, false);
}

// An image deleted while still mapped for writing (just stored) is dropped, not written back to
// the block it gives up: the store keeps what the block held before.
TEST(VirtualImageList, ADeletedImageIsNotWrittenBack) {
  TIEVirtualImageList list("ILIST", true);
  auto picture = VirtualPatterned(100, 100, ie24RGB);
  TIEVirtualImage* deleted = list.AddImage(picture.get());
  TIEVirtualImage* kept = list.AddImage(picture.get());
  // The image was just stored, so it is still mapped with write access when it is deleted.
  ASSERT_NE(deleted->address, nullptr);
  ASSERT_EQ(deleted->access & ieaWrite, ieaWrite);
  const int64_t position = deleted->position, size = deleted->size;
  list.DeleteImage(deleted);
  TIEFileBuffer* store = list.FileBuffer();
  // Reading its old block straight from the store finds only zero bytes, so the mapped rows were
  // never flushed there.
  auto* stored = static_cast<const uint8_t*>(store->Map(ieaRead, position, size));
  EXPECT_TRUE(std::all_of(stored, stored + size, [](uint8_t b) { return b == 0; }));
  // Unmap takes a non-const pointer, so the const added for reading is cast away.
  store->Unmap(const_cast<uint8_t*>(stored));
  // The image stored after the deleted one still reads back unchanged.
  TIEBitmap* other = list.AcquireBitmap(kept);
  EXPECT_TRUE(SamePixels(*other, *picture));
  list.ReleaseBitmap(other, false);
}
