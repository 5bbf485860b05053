// What the display shows of the program's view at full size, where it has scroll bars: after a
// blend change, a scroll and an opacity move, the window shows what a full repaint shows, and
// the bars keep the place the view was scrolled to.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/screen_capture.h"

using namespace app_test;

namespace {

class ScreenScrolledView : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    MainFormTest::SetUp();
  }
  int BarPosition(int bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    GetScrollInfo(form->ImageView1->Handle(), bar, &info);
    return info.nPos;
  }
};

}  // namespace

TEST_F(ScreenScrolledView, AtFullSizeEachChangeShowsWhatAFullRepaintShows) {
  const auto base = MakePicture(1500, 1100, [](int x, int y) { return uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | uint32_t((x ^ y) % 256); });
  const auto overlay = MakePicture(1500, 1100, [](int x, int y) { return uint32_t((x + y) % 256) << 16 | uint32_t(x * 3 % 256); });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  OpenPalettes();
  Click(form->Zoom100Btn);
  screen_test::Pump(300);
  HWND view = form->ImageView1->Handle();
  ASSERT_EQ(GetWindowLongW(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);

  struct Step {
    const char* name;
    std::function<void()> act;
  } const steps[] = {
      {"scrolled-view-blend", [&] { SelectComboItem(form->BlendComboBox, 3); }},
      {"scrolled-view-scroll",
       [&] {
         SendMessageW(view, WM_HSCROLL, SB_PAGEDOWN, 0);
         SendMessageW(view, WM_VSCROLL, SB_PAGEDOWN, 0);
       }},
      {"scrolled-view-blend-again", [&] { SelectComboItem(form->BlendComboBox, 6); }},
      {"scrolled-view-opacity", [&] { MoveTrackBar(form->OpacityBar, 90); }},
  };
  // Where the bars stand after each step: the scroll moves them, the later changes keep them.
  std::vector<std::pair<int, int>> positions;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    screen_test::Pump(200);
    positions.emplace_back(BarPosition(SB_HORZ), BarPosition(SB_VERT));
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), step.name), 0);
  }
  EXPECT_GT(positions[1].first, positions[0].first);
  EXPECT_GT(positions[1].second, positions[0].second);
  EXPECT_EQ(positions[2], positions[1]);
  EXPECT_EQ(positions[3], positions[1]);
}

TEST_F(ScreenScrolledView, FitAndFullSizeInTurnShowWhatAFullRepaintShows) {
  const auto base = MakePicture(1500, 1100, [](int x, int y) { return uint32_t(x % 256) << 16 | uint32_t((x + y) % 256); });
  const auto overlay = MakePicture(1500, 1100, [](int x, int y) { return uint32_t(y % 256) << 8 | uint32_t(x * 5 % 256); });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  OpenPalettes();
  screen_test::Pump(300);
  HWND view = form->ImageView1->Handle();
  struct Step {
    const char* name;
    vcl::TWinControl* button;
    bool bars;  // both bars shown after the step, else none
  } const steps[] = {
      {"fit-then-full-size-1", form->Zoom100Btn, true},
      {"fit-then-full-size-2", form->ZoomFitBtn, false},
      {"fit-then-full-size-3", form->Zoom100Btn, true},
      {"fit-then-full-size-4", form->ZoomFitBtn, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Click(step.button);
    screen_test::Pump(200);
    EXPECT_EQ(GetWindowLongW(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), step.bars ? WS_HSCROLL | WS_VSCROLL : 0);
    EXPECT_EQ(form->ImageView1->Zoom(), step.bars ? 100.0 : form->ImageView1->GetFitZoom());
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), step.name), 0);
  }
}
