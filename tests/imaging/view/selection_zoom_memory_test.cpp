// A selection shown at 6400 % costs what the window shows, not what the zoomed picture would
// take: with layer 0 at the origin (the view's own tables draw it), with layer 0 moved and with
// two layers (each layer drawn by its own rectangle, which spans the whole zoomed layer), with
// the outline alone and with the selection filled, its outside marked and the pixel grid, a wand
// click, a rectangle selected, the selection moved and a repaint each stay within a few buffers
// of the window's size. The zoomed picture's selection box alone would take tens of megabytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/view/image_view.h"
#include "tests/imaging/view/view_fixture.h"
#include "tests/support/peak_memory.h"

using namespace imaging;
using view_fixture::Pump;

namespace {

constexpr int32_t kZoomedPictureWidth = 400, kZoomedPictureHeight = 300;
// What the steps may add to the process's peak: a handful of 32-bit buffers of the window's size
// (the window is as large as the picture).
constexpr uint64_t kWindowBuffer = uint64_t(kZoomedPictureWidth) * kZoomedPictureHeight * 4;
constexpr uint64_t kMostPeakGrowth = 8 * kWindowBuffer;

enum class ZoomedLayout { originOnly, layerZeroMoved, twoLayers };
const char* const kZoomedLayoutNames[] = {"layer 0 at (0, 0)", "layer 0 at (-13, 7)", "two layers"};

class SelectionAtHighZoom : public view_fixture::ViewWindow {
 protected:
  // A 400 x 300 view showing a 400 x 300 picture of 50 x 50 cells in two colours, so that a wand
  // click selects one cell, at 6400 %.
  void ShowZoomed(ZoomedLayout layout) {
    form.reset();
    view = dynamic_cast<TImageView*>(ShowForm(vcl::TRect{40, 40, 40 + kZoomedPictureWidth + 40,
                                                         40 + kZoomedPictureHeight + 60},
                                              "TImageView", "View", kZoomedPictureWidth, kZoomedPictureHeight, ""));
    ASSERT_NE(view, nullptr);
    view->SetSelectionBase(iesbBitmap);
    TIEBitmap* picture = view->GetIEBitmap();
    picture->Allocate(kZoomedPictureWidth, kZoomedPictureHeight, ie24RGB);
    for (int32_t y = 0; y < kZoomedPictureHeight; ++y)
      for (int32_t x = 0; x < kZoomedPictureWidth; ++x) {
        const uint8_t v = ((x / 50 + y / 50) & 1) ? 230 : 40;
        picture->SetPixel24(x, y, TRGB{v, v, v});
      }
    if (layout == ZoomedLayout::layerZeroMoved) {
      view->CurrentLayer()->PosX = -13;
      view->CurrentLayer()->PosY = 7;
    }
    if (layout == ZoomedLayout::twoLayers) {
      view->AddLayer();
      view->GetIEBitmap()->Assign(picture);
    }
    view->Update();
    view->SetZoom(6400);
    Pump();
  }

  // The view's origin on bitmap pixel (x, y) of the current layer, so that the selection there
  // shows.
  void Show(int32_t x, int32_t y) {
    view->SetViewXY(x * 64, y * 64);
    Repaint();
  }

  void Repaint() {
    view->InvalidateImageRect(vcl::TRect{0, 0, kZoomedPictureWidth, kZoomedPictureHeight});
    view->Paint();
  }
};

}  // namespace

TEST_F(SelectionAtHighZoom, EachStepCostsWhatTheWindowShows) {
  struct Step {
    const char* name;
    std::function<void(int32_t, int32_t)> run;
  };
  const Step steps[] = {
      {"a wand click", [this](int32_t x, int32_t y) { view->SelectMagicWand(x, y, false); }},
      {"a rectangle selected", [this](int32_t x, int32_t y) { view->Select(x - 20, y - 15, x + 20, y + 15, 0); }},
      {"the selection moved", [this](int32_t, int32_t) { view->MoveSelectionBy(3, 3); }},
      {"a repaint", [this](int32_t, int32_t) { Repaint(); }},
  };
  for (ZoomedLayout layout : {ZoomedLayout::originOnly, ZoomedLayout::layerZeroMoved, ZoomedLayout::twoLayers})
  for (bool marked : {false, true}) {
    SCOPED_TRACE(::testing::Message() << kZoomedLayoutNames[int(layout)]
                                      << (marked ? ", the selection filled, the outside marked, the pixel grid" : ""));
    ShowZoomed(layout);
    if (marked) {
      view->SetSelectionOptions(view->SelectionOptions() | iesoFilled | iesoMarkOuter);
      view->SetDisplayGrid(true);
    }
    // The picture's quarter points.
    for (int32_t qy = 1; qy <= 3; ++qy)
      for (int32_t qx = 1; qx <= 3; ++qx) {
        const int32_t x = kZoomedPictureWidth * qx / 4, y = kZoomedPictureHeight * qy / 4;
        Show(x, y);
        for (const Step& step : steps) {
          SCOPED_TRACE(::testing::Message() << step.name << " at (" << x << ", " << y << ")");
          test_files::ResetPeakMemory();
          const uint64_t before = test_files::PeakMemoryBytes();
          step.run(x, y);
          EXPECT_LT(test_files::PeakMemoryBytes() - before, kMostPeakGrowth);
          EXPECT_TRUE(view->Selected());
        }
      }
  }
}
