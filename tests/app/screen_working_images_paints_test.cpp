// Paints a change of the merge spares. The working image controls the merge runs through lie
// under the scroll box, where nothing of them shows: a change of the merge (opacity, blend
// mode, overlay mode, mask preset, mask edit) marks their buffers out of date without marking
// their windows, so the platform sends them no paint and leaves no repaint pending on them. The
// overlay's thumbnail is painted when the opacity it shows moves, not when the overlay mode
// changes. Each time the display still shows what a full repaint shows and the result is the
// composition asked for. Under the X11 driver (skipped elsewhere).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/app/main_form_fixture.h"
#include "tests/app/thread_paint_counter.h"
#include "tests/support/screen_capture.h"

using namespace app_test;

namespace {

class ScreenWorkingImagesPaints : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    MainFormTest::SetUp();
    workingPaints = std::make_unique<TThreadPaintCounter>(std::vector<UINT>{WM_PAINT});
  }
  void TearDown() override {
    workingPaints.reset();
    MainFormTest::TearDown();
  }
  // A base, a smaller overlay and a mask loaded through their buttons, the palettes shown.
  void LoadSlots() {
    base = MakePicture(240, 180, [](int x, int y) { return uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8; });
    overlay = MakePicture(60, 50, [](int x, int y) { return uint32_t((x * 4) % 256) << 8 | uint32_t(y * 5 % 256); });
    const auto mask = MakePicture(240, 180, [](int x, int) { return uint32_t(x % 256) * 0x010101u; });
    ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
    ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
    ClickAndChooseFile(form->MaskBtn, PictureFile("mask.bmp", *mask));
    OpenPalettes();
    screen_test::WaitUntilQueueHandled();
  }
  // Runs `act` with the paints counted, until the window is idle.
  void Counted(const std::function<void()>& act) {
    workingPaints->Start();
    act();
    screen_test::WaitUntilQueueHandled();
    workingPaints->SetCounting(false);
  }
  TPicture32 base, overlay;
  std::unique_ptr<TThreadPaintCounter> workingPaints;
};

}  // namespace

TEST_F(ScreenWorkingImagesPaints, ChangesOfTheMergePaintNoCoveredWorkingImage) {
  LoadSlots();
  const std::map<HWND, std::string> working = {{form->MergeImg->Handle(), "merge image"},
                                               {form->TileImg->Handle(), "tile image"},
                                               {form->TileImgBuffer->Handle(), "tile buffer"}};
  struct Step {
    const char* name;
    std::function<void()> act;
  } const steps[] = {
      {"working-opacity", [&] { MoveTrackBar(form->OpacityBar, 120); }},
      {"working-blend", [&] { SelectComboItem(form->BlendComboBox, 4); }},
      {"working-tile", [&] { ChooseOverlayMode(1); }},
      {"working-mask-preset", [&] { SelectComboItem(form->MaskGradCombo, 2); }},
      {"working-mask-invert", [&] { Click(form->MaskInvBtn); }},
      {"working-stretch", [&] { ChooseOverlayMode(0); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Counted(step.act);
    for (const auto& [window, name] : working) {
      EXPECT_EQ(workingPaints->ByWindow()[window], 0) << name << " was sent paints";
      EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << name << " has a repaint pending";
    }
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), step.name), 0);
  }
  // The merge read the working images' buffers up to date: the result is the stretched overlay
  // under the inverted preset, by the blend mode and opacity chosen.
  ExpectResult(*Compose({base.get(), overlay.get(), form->MaskImg->Bitmap(), 4, 120, false}));
  EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(ScreenWorkingImagesPaints, OverlayThumbnailIsPaintedWhenTheOpacityItShowsMoves) {
  LoadSlots();
  // The first choice of a mode may set the thumbnail's alignment, which it shows.
  ChooseOverlayMode(1);
  ChooseOverlayMode(0);
  screen_test::WaitUntilQueueHandled();
  HWND thumbnail = form->OverlayImg->Handle();
  struct Step {
    const char* name;
    std::function<void()> act;
    bool painted;
  } const steps[] = {
      {"thumbnail-tile", [&] { ChooseOverlayMode(1); }, false},
      {"thumbnail-opacity", [&] { MoveTrackBar(form->OpacityBar, 90); }, true},
      {"thumbnail-stretch", [&] { ChooseOverlayMode(0); }, false},
      {"thumbnail-opacity-again", [&] { MoveTrackBar(form->OpacityBar, 200); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Counted(step.act);
    if (step.painted)
      EXPECT_GE(workingPaints->ByWindow()[thumbnail], 1);
    else
      EXPECT_EQ(workingPaints->ByWindow()[thumbnail], 0);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), step.name), 0);
  }
  ExpectResult(*Compose({base.get(), overlay.get(), form->MaskImg->Bitmap(), 0, 200, false}));
}
