// A program's large pictures given to the thumbnail grid: stored by the grid's store worker, yet
// there for every call that follows.
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "imaging/io/image_io.h"
#include "imaging/view/thumbnail_grid_store.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/threads.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using grid_fixture::BufferPixel;
using grid_fixture::Colour;
using grid_fixture::GridWindow;
using grid_fixture::SolidBitmap;
using grid_fixture::StoredCentreColour;

namespace {

// Large enough to go to the store worker.
constexpr int32_t kWidth = 1200, kHeight = 900;

class GridProgramPicture : public GridWindow {
 protected:
  // A shown grid of `cells` drawn, empty cells (the worker makes the pictures for them).
  void MakeGridOf(int32_t cells, TIEStoreType storeType) {
    MakeGrid();
    grid->SetGridWidth(-1);
    grid->SetStoreType(storeType);
    for (int32_t i = 0; i < cells; ++i) grid->AppendImage();
    PaintNow();
  }
  // Gives the grid a large picture of the colour and frees it at once, as a program may.
  void SetLargePicture(int32_t index, uint32_t colour) { grid->SetImageEx(index, SolidBitmap(kWidth, kHeight, colour).get()); }
  bool SettleStores() {
    return PumpUntil([&] { return grid->PendingStoreCount() == 0 && grid->JobCount() == 0; });
  }
  // The back buffer's pixel at the centre of the cell.
  uint32_t CellCentre(int32_t index) {
    return BufferPixel(grid, grid->GetImageX(index) - grid->ViewX() + grid->ThumbWidth() / 2,
                       grid->GetImageY(index) - grid->ViewY() + grid->ThumbHeight() / 2);
  }
  int32_t StoredWidth(int32_t index) {
    TIEBitmap* bitmap = grid->GetTIEBitmap(index);
    const int32_t width = bitmap ? bitmap->Width() : -1;
    grid->ReleaseBitmap(bitmap, false);
    return width;
  }
};

// The user-interface thread neither stores the picture nor shrinks it for its cell, and the
// cell shows what a paint that makes its picture from the stored image shows.
TEST_F(GridProgramPicture, TheStoreWorkerStoresAndShrinksIt) {
  struct Case {
    const char* name;
    TIEStoreType storeType;
    int32_t storedWidth;
  } cases[] = {{"whole", ietNormal, kWidth}, {"thumbnail", ietThumb, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGridOf(3, c.storeType);
    SetLargePicture(1, Colour(1));
    EXPECT_TRUE(grid->IsImageLoaded(1));
    ASSERT_TRUE(SettleStores());
    PaintNow();
    EXPECT_EQ(grid->UserInterfaceImagePixels(), 0);
    EXPECT_EQ(CellCentre(1), Colour(1));
    TIEBitmap byWorker;
    byWorker.Assign(grid->BackBuffer());
    grid->ClearCache();
    PaintNow();
    TIEBitmap* byPaint = grid->BackBuffer();
    ASSERT_EQ(byWorker.Width(), byPaint->Width());
    int32_t differing = 0;
    for (int32_t y = 0; y < byPaint->Height(); ++y)
      for (int32_t x = 0; x < byPaint->Width(); ++x) {
        const TRGB a = byWorker.GetPixel24(x, y), b = byPaint->GetPixel24(x, y);
        differing += a.r != b.r || a.g != b.g || a.b != b.b;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(StoredWidth(1), c.storedWidth);
    EXPECT_EQ(grid->GetImageOriginalWidth(1), kWidth);
  }
}

// While the picture is on its way its cell shows it all the same, drawn from the picture (a
// sample of the cell's pixels), as the cell of the stored picture shows it later.
TEST_F(GridProgramPicture, ACellShowsItsPictureWhileItIsOnItsWay) {
  MakeGridOf(2, ietNormal);
  TIEBitmap onItsWay;
  {
    // Held here, the grid's lock keeps the worker from putting the picture in.
    TGridLockScope hold(grid->GridLock());
    SetLargePicture(1, Colour(2));
    PaintNow();
    ASSERT_EQ(grid->PendingStoreCount(), 1);
    EXPECT_EQ(CellCentre(1), Colour(2));
    onItsWay.Assign(grid->BackBuffer());
  }
  ASSERT_TRUE(SettleStores());
  PaintNow();
  TIEBitmap* stored = grid->BackBuffer();
  int32_t differing = 0;
  for (int32_t y = 0; y < stored->Height(); ++y)
    for (int32_t x = 0; x < stored->Width(); ++x) {
      const TRGB a = onItsWay.GetPixel24(x, y), b = stored->GetPixel24(x, y);
      differing += a.r != b.r || a.g != b.g || a.b != b.b;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(grid->UserInterfaceImagePixels(), 0);
}

// A picture the paint cannot draw on its way (one reduced to a thumbnail first) leaves its cell
// empty, and the grid does not report every image displayed until the worker's result shows.
TEST_F(GridProgramPicture, AllDisplayedWaitsForAPictureTheCellCouldNotShow) {
  MakeGridOf(2, ietThumb);
  grid->SetImageEx(0, SolidBitmap(40, 30, Colour(0)).get());
  int displayed = 0;
  grid->OnAllDisplayed = [&](vcl::TObject*) { ++displayed; };
  {
    TGridLockScope hold(grid->GridLock());
    SetLargePicture(1, Colour(1));
    PaintNow();
    ASSERT_EQ(grid->PendingStoreCount(), 1);
    EXPECT_NE(CellCentre(1), Colour(1));
  }
  EXPECT_EQ(displayed, 0);
  ASSERT_TRUE(SettleStores());
  PaintNow();
  EXPECT_EQ(CellCentre(1), Colour(1));
  EXPECT_EQ(displayed, 1);
}

// Whatever step the worker is at, the calls after SetImageEx find the picture: the image, its
// size, the selected image's bitmap and the paint.
TEST_F(GridProgramPicture, EveryLaterCallFindsThePicture) {
  const std::function<void()> waits[] = {
      [] {}, [] { ::Sleep(1); }, [] { ::Sleep(15); }, [this] { SettleStores(); }};
  int32_t step = 0;
  for (const auto& wait : waits) {
    SCOPED_TRACE(step++);
    MakeGridOf(2, ietNormal);
    grid->SetSelectedImage(0);
    SetLargePicture(0, Colour(step));
    wait();
    EXPECT_TRUE(grid->IsImageLoaded(0));
    EXPECT_EQ(grid->GetImageOriginalWidth(0), kWidth);
    EXPECT_EQ(grid->GetImageOriginalHeight(0), kHeight);
    TIEBitmap* selected = grid->GetIEBitmap();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->Width(), kWidth);
    EXPECT_EQ(selected->Height(), kHeight);
    SetLargePicture(1, Colour(step + 10));
    wait();
    PaintNow();
    EXPECT_EQ(CellCentre(1), Colour(step + 10));
    EXPECT_EQ(StoredCentreColour(grid, 1), Colour(step + 10));
    EXPECT_EQ(StoredCentreColour(grid, 0), Colour(step));
    EXPECT_TRUE(SettleStores());
    PaintNow();
    EXPECT_EQ(CellCentre(0), Colour(step));
    EXPECT_EQ(CellCentre(1), Colour(step + 10));
  }
}

// A picture replaced, moved or deleted before the worker has stored it: what came after it
// stays, and the picture never comes back, nor lands in another cell.
TEST_F(GridProgramPicture, APictureOvertakenBeforeItIsStoredNeverComesBack) {
  TestTempFolder folder;
  const std::string file = folder.File("file.bmp");
  {
    auto bitmap = SolidBitmap(40, 30, Colour(7));
    auto io = TImageIO::CreateFromBitmap(bitmap.get());
    io->SaveToFile(std::u16string(file.begin(), file.end()));
  }
  const uint32_t first = Colour(1), later = Colour(2), neighbour = Colour(3);
  struct Case {
    const char* name;
    std::function<void(TImageMView*)> overtake;
    int32_t cells;                // after the edit
    int32_t index;                // of the picture looked at
    uint32_t expected;            // its centre colour
  } cases[] = {
      {"a small picture set", [&](TImageMView* g) { g->SetImageEx(0, SolidBitmap(40, 30, later).get()); }, 2, 0, later},
      {"a large picture set", [&](TImageMView* g) { g->SetImageEx(0, SolidBitmap(kWidth, kHeight, later).get()); }, 2, 0,
       later},
      {"a file named", [&](TImageMView* g) { g->SetImageFileName(0, std::u16string(file.begin(), file.end())); }, 2, 0,
       Colour(7)},
      {"moved behind its neighbour", [](TImageMView* g) { g->MoveImage(0, 1); }, 2, 1, first},
      {"deleted", [](TImageMView* g) { g->DeleteImage(0); }, 1, 0, neighbour},
      {"all cleared", [](TImageMView* g) { g->Clear(); }, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGridOf(2, ietNormal);
    grid->SetImageEx(1, SolidBitmap(40, 30, neighbour).get());
    SetLargePicture(0, first);
    c.overtake(grid);
    ASSERT_TRUE(SettleStores());
    PaintNow();
    ::Sleep(20);
    ASSERT_TRUE(SettleStores());
    PaintNow();
    ASSERT_EQ(grid->ImageCount(), c.cells);
    if (c.index < 0) continue;
    EXPECT_EQ(StoredCentreColour(grid, c.index), c.expected);
    EXPECT_EQ(CellCentre(c.index), c.expected);
    // The other cell keeps its own picture.
    if (c.cells == 2) {
      EXPECT_NE(StoredCentreColour(grid, 1 - c.index), first);
    }
  }
}

// A picture set over a stored one leaves the stored image to the one that ends the store (the
// caller's SetImageEx does not unmap and free it), and however the store ends the image goes:
// the image list holds only the images the grid shows.
TEST_F(GridProgramPicture, TheImageAPictureReplacesGoesWhenItsStoreEnds) {
  const uint32_t stored = Colour(1), later = Colour(2), last = Colour(3);
  struct Case {
    const char* name;
    std::function<void()> end;  // of the store, while the grid's lock is free
    int32_t cells;              // after it
    uint32_t expected;          // the first image's centre colour
  } cases[] = {
      {"stored by the worker", [] {}, 2, later},
      {"taken back by a call that needs the image", [this] { EXPECT_EQ(StoredWidth(0), kWidth); }, 2, later},
      {"overtaken by a large picture", [&] { SetLargePicture(0, last); }, 2, last},
      {"overtaken by a small picture", [&] { grid->SetImageEx(0, SolidBitmap(40, 30, last).get()); }, 2, last},
      {"deleted", [this] { grid->DeleteImage(0); }, 1, 0},
      {"all cleared", [this] { grid->Clear(); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGridOf(2, ietNormal);
    grid->SetImageEx(1, SolidBitmap(40, 30, Colour(0)).get());
    SetLargePicture(0, stored);
    ASSERT_TRUE(SettleStores());
    ASSERT_EQ(grid->ListedImageCount(), 2);
    {
      // Held here, the grid's lock keeps the worker from putting the picture in.
      TGridLockScope hold(grid->GridLock());
      SetLargePicture(0, later);
      // The stored image it replaces is still listed; the new picture is not yet.
      EXPECT_EQ(grid->ListedImageCount(), 2);
    }
    c.end();
    ASSERT_TRUE(SettleStores());
    PaintNow();
    ASSERT_EQ(grid->ImageCount(), c.cells);
    EXPECT_EQ(grid->ListedImageCount(), c.cells);
    if (c.cells == 2) {
      EXPECT_EQ(StoredCentreColour(grid, 0), c.expected);
      EXPECT_EQ(CellCentre(0), c.expected);
    }
  }
}

// The copy the worker stores is the caller's picture byte for byte, whatever its layout: rows
// and their padding, palette, alpha channel and the flags that go with them.
TEST(GridProgramPictureCopy, CopiesEveryRowPaletteAndAlpha) {
  struct Case {
    const char* name;
    TIEPixelFormat format;
    int32_t width;  // 24-bit rows of 300 pixels have no padding, of 301 they have
    int32_t rowAlignment;
    bool alpha;
  } cases[] = {
      {"24-bit with alpha, rows padded", ie24RGB, 301, 32, true},
      {"24-bit, rows unpadded", ie24RGB, 300, 32, false},
      {"paletted", ie8p, 301, 32, false},
      {"1-bit", ie1g, 301, 8, false},
      {"grey, rows on 64 bits", ie8g, 301, 64, false},
      {"32-bit", ie32RGB, 301, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap source;
    source.SetRowAlignment(c.rowAlignment);
    ASSERT_TRUE(source.Allocate(c.width, 203, c.format));
    uint32_t state = 0x1234567u;
    auto next = [&state] { return uint8_t((state = state * 1664525u + 1013904223u) >> 24); };
    for (int32_t y = 0; y < source.Height(); ++y) {
      auto* row = static_cast<uint8_t*>(source.Scanline(y));
      for (int32_t x = 0; x < source.RowLen(); ++x) row[x] = next();
    }
    if (c.format == ie8p)
      for (int32_t i = 0; i < 256; ++i) source.GetPalette()[i] = TRGB{next(), next(), next()};
    if (c.alpha) {
      TIEBitmap* alpha = source.AlphaChannel();
      for (int32_t y = 0; y < alpha->Height(); ++y) {
        auto* row = static_cast<uint8_t*>(alpha->Scanline(y));
        for (int32_t x = 0; x < alpha->Width(); ++x) row[x] = next();
      }
      alpha->SetFull(false);
    }
    source.SetFull(true);
    std::unique_ptr<TIEBitmap> copy = CopyProgramPicture(&source);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->PixelFormat(), c.format);
    ASSERT_EQ(copy->Width(), source.Width());
    ASSERT_EQ(copy->Height(), source.Height());
    ASSERT_EQ(copy->RowLen(), source.RowLen());
    EXPECT_EQ(copy->Location(), ieMemory);
    EXPECT_TRUE(copy->Full());
    int32_t differingRows = 0;
    for (int32_t y = 0; y < source.Height(); ++y)
      differingRows += std::memcmp(copy->Scanline(y), source.Scanline(y), size_t(source.RowLen())) != 0;
    EXPECT_EQ(differingRows, 0);
    if (c.format == ie8p)
      for (int32_t i = 0; i < 256; ++i) {
        const TRGB a = copy->GetPalette()[i], b = source.GetPalette()[i];
        EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << i;
      }
    ASSERT_EQ(copy->HasAlphaChannel(), c.alpha);
    if (!c.alpha) continue;
    TIEBitmap* alpha = copy->AlphaChannel();
    EXPECT_FALSE(alpha->Full());
    for (int32_t y = 0; y < alpha->Height(); ++y)
      differingRows += std::memcmp(alpha->Scanline(y), source.AlphaChannel()->Scanline(y), size_t(alpha->RowLen())) != 0;
    EXPECT_EQ(differingRows, 0);
  }
}

// A grid freed while its store worker holds a picture waits for it and frees everything.
TEST_F(GridProgramPicture, AGridFreedWhileAPictureIsOnItsWayGoesCleanly) {
  for (int32_t wait : {0, 2, 15}) {
    SCOPED_TRACE(wait);
    MakeGridOf(2, ietNormal);
    SetLargePicture(0, Colour(1));
    SetLargePicture(1, Colour(2));
    ::Sleep(wait);
    form.reset();
    grid = nullptr;
  }
}

}  // namespace

namespace {

// The worker held inside its store of one image's picture (holding the grid's lock, as it does
// while it puts a picture in): SetImageEx of the same image, or of the selected image beside it
// whose bitmap the grid has borrowed, returns while the worker is held, and the last picture
// given is the one stored and shown.
TEST_F(GridProgramPicture, ACallReplacingAPictureTheWorkerIsStoringDoesNotWaitForIt) {
  struct Case {
    const char* name;
    TIEStoreType storeType;
    bool selectedBeside;  // the calls are for the selected image, not the one the worker stores
  } cases[] = {
      {"whole, the image the worker stores", ietNormal, false},
      {"thumbnail, the image the worker stores", ietThumb, false},
      {"whole, the selected image beside it", ietNormal, true},
      {"thumbnail, the selected image beside it", ietThumb, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGridOf(2, c.storeType);
    const int32_t replaced = 0, storedByHeldWorker = c.selectedBeside ? 1 : 0;
    if (c.selectedBeside) {
      grid->SetSelectedImage(replaced);
      SetLargePicture(replaced, Colour(5));
      ASSERT_TRUE(SettleStores());
      ASSERT_NE(grid->GetIEBitmap(), nullptr);  // borrowed from the stored image
    }
    vcl::TEvent entered(true, false), release(true, false);
    std::atomic<bool> holdNext{true}, held{false}, heldTooLong{false};
    SetStoreInsertionHook([&] {
      if (!holdNext.exchange(false)) return;  // only the first picture's store is held
      held = true;
      entered.SetEvent();
      if (release.WaitFor(5000) != vcl::wrSignaled) heldTooLong = true;
      held = false;
    });
    SetLargePicture(storedByHeldWorker, Colour(1));
    ASSERT_EQ(entered.WaitFor(10000), vcl::wrSignaled);
    SetLargePicture(replaced, Colour(2));
    SetLargePicture(replaced, Colour(3));
    EXPECT_TRUE(held) << "the calls returned while the worker was still held";
    release.SetEvent();
    ASSERT_TRUE(SettleStores());
    PaintNow();
    EXPECT_FALSE(heldTooLong) << "a call waited for the held worker";
    EXPECT_EQ(StoredCentreColour(grid, replaced), Colour(3));
    EXPECT_EQ(CellCentre(replaced), Colour(3));
    EXPECT_EQ(grid->GetImageOriginalWidth(replaced), kWidth);
    if (c.selectedBeside) {
      EXPECT_EQ(StoredCentreColour(grid, storedByHeldWorker), Colour(1));
      // The selected image's bitmap is the last picture's, borrowed afresh.
      TIEBitmap* selected = grid->GetIEBitmap();
      ASSERT_NE(selected, nullptr);
      const TRGB centre = selected->GetPixelRGB(selected->Width() / 2, selected->Height() / 2);
      EXPECT_EQ((uint32_t(centre.r) << 16) | (uint32_t(centre.g) << 8) | centre.b, Colour(3));
    }
    // Only the last pictures are listed: the ones they overtook went.
    EXPECT_EQ(grid->ListedImageCount(), c.selectedBeside ? 2 : 1);
    SetStoreInsertionHook(nullptr);
  }
}

}  // namespace
