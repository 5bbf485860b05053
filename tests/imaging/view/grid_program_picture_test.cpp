// A program's large pictures given to the thumbnail grid: stored by the grid's store worker, yet
// there for every call that follows.
#include <functional>
#include <memory>
#include <string>

#include "imaging/io/image_io.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/support/temp_folder.h"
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
