// The pictures the grid's load workers make for cells never drawn, seen on the screen: scrolled
// into view they show what a paint that makes every picture itself shows.
#include <gtest/gtest.h>

#include <string>

#include "imaging/io/image_io.h"
#include "imaging/view/thumbnail_grid.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using grid_fixture::Colour;
using grid_fixture::SolidBitmap;

namespace {

class ScreenGridLoading : public grid_fixture::GridWindow {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    GridWindow::SetUp();
  }
  std::u16string WritePicture(const std::string& name, uint32_t colour, int32_t w, int32_t h) {
    auto bitmap = SolidBitmap(w, h, colour);
    auto io = TImageIO::CreateFromBitmap(bitmap.get());
    const std::string file = folder.File(name);
    io->SaveToFile(std::u16string(file.begin(), file.end()));
    return std::u16string(file.begin(), file.end());
  }
  TestTempFolder folder;
};

TEST_F(ScreenGridLoading, PicturesReadAheadOfTheirCellsShowAsTheirPaintDrawsThem) {
  MakeGrid();
  grid->SetGridWidth(-1);
  grid->SetStoreType(ietNormal);
  grid->SetThumbnailRoundness(6);
  grid->SoftShadow().Enabled = true;
  const int32_t count = 40;
  grid->SetLookAhead(count);
  for (int32_t i = 0; i < count; ++i)
    grid->SetImageFileName(grid->AppendImage(), WritePicture("s" + std::to_string(i) + ".bmp", Colour(i), 400, 300));
  ASSERT_TRUE(PumpUntil([&] {
    for (int32_t i = 0; i < count; ++i)
      if (!grid->IsImageLoaded(i)) return false;
    return grid->JobCount() == 0;
  }));
  int32_t maxX = 0, maxY = 0;
  grid->GetMaxViewXY(maxX, maxY);
  ASSERT_GT(maxY, 0);
  grid->SetViewY(maxY);
  screen_test::WaitUntilQueueHandled();
  EXPECT_EQ(0, grid->UserInterfaceImagePixels());
  const screen_test::Capture byWorkers = screen_test::CaptureDisplayWindow(grid->Handle());
  screen_test::SaveCapture(byWorkers, "grid-read-ahead-by-workers");
  EXPECT_EQ(0, screen_test::PixelsAFullRepaintChanges(form->Handle(), "grid-read-ahead"));
  // Every picture made again by the paint.
  grid->ClearCache();
  grid->Invalidate();
  screen_test::WaitUntilQueueHandled();
  EXPECT_GT(grid->UserInterfaceImagePixels(), 0);
  const screen_test::Capture byPaint = screen_test::CaptureDisplayWindow(grid->Handle());
  screen_test::SaveCapture(byPaint, "grid-read-ahead-by-paint");
  EXPECT_EQ(0, screen_test::DifferingPixels(byWorkers, byPaint));
}

// A program's large picture, which the store worker stores, shows at the paint after SetImageEx
// (drawn from the picture on its way) as it shows once stored, and as a full repaint shows it;
// cells appended show with their scroll bar at the next paint.
TEST_F(ScreenGridLoading, AProgramsLargePictureAndAppendedCellsShowAtTheNextPaint) {
  MakeGrid("    ScrollBars = ssBoth\n");
  grid->SetGridWidth(-1);
  grid->SetStoreType(ietNormal);
  for (int32_t i = 0; i < 3; ++i) grid->AppendImage();
  screen_test::WaitUntilQueueHandled();
  screen_test::Capture onItsWay;
  {
    // Held here, the grid's lock keeps the worker from putting the picture in: the paint finds
    // it on its way.
    TGridLockScope hold(grid->GridLock());
    auto picture = SolidBitmap(1200, 900, Colour(1));
    // A corner of another colour, which the cell shows too.
    for (int32_t y = 0; y < 300; ++y)
      for (int32_t x = 0; x < 400; ++x) picture->SetPixel24(x, y, TRGB{20, 200, 40});
    grid->SetImageEx(1, picture.get());
    grid->Invalidate();
    screen_test::WaitUntilQueueHandled();
    ASSERT_EQ(grid->PendingStoreCount(), 1);
    onItsWay = screen_test::CaptureDisplayWindow(grid->Handle());
    screen_test::SaveCapture(onItsWay, "grid-program-picture-on-its-way");
  }
  ASSERT_TRUE(PumpUntil([&] { return grid->PendingStoreCount() == 0; }));
  // The store worker's word that the picture is in reaches the grid from its own thread, maybe
  // after its count dropped: a span of time for it.
  screen_test::Pump(200);
  const screen_test::Capture stored = screen_test::CaptureDisplayWindow(grid->Handle());
  screen_test::SaveCapture(stored, "grid-program-picture-stored");
  EXPECT_EQ(0, screen_test::DifferingPixels(onItsWay, stored));
  EXPECT_EQ(0, screen_test::PixelsAFullRepaintChanges(form->Handle(), "grid-program-picture"));
  EXPECT_EQ(0, grid->UserInterfaceImagePixels());

  for (int32_t i = 0; i < 200; ++i) grid->AppendImage();
  screen_test::WaitUntilQueueHandled();
  EXPECT_TRUE(::GetWindowLongW(grid->Handle(), GWL_STYLE) & WS_VSCROLL);
  screen_test::SaveCapture(screen_test::CaptureDisplayWindow(form->Handle()), "grid-appended");
  EXPECT_EQ(0, screen_test::PixelsAFullRepaintChanges(form->Handle(), "grid-appended"));
}

}  // namespace
