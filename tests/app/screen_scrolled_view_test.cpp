// What the display shows of the program's view at full size, where it has scroll bars: after a
// blend change, a scroll and an opacity move, the window shows what a full repaint shows, and
// the bars keep the place the view was scrolled to.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "skin/forms/adapters/scroll_wnd.h"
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
  const skin::TacScrollBar* horz = skin::GetScrollBarState(view, SB_HORZ);
  const skin::TacScrollBar* vert = skin::GetScrollBarState(view, SB_VERT);
  ASSERT_NE(horz, nullptr);
  ASSERT_NE(vert, nullptr);
  const int width = form->Width(), height = form->Height();
  struct Step {
    const char* name;
    std::function<void()> act;
    bool zoom;       // a zoom button: 100 % with both bars, else fitted without bars
    bool bars;       // both bars shown after the step, else none
    int barImages;   // images made of each bar: one for a look not shown before, none for the last
  } const steps[] = {
      {"fit-then-full-size-1", [&] { Click(form->Zoom100Btn); }, true, true, 1},
      {"fit-then-full-size-2", [&] { Click(form->ZoomFitBtn); }, true, false, 0},
      {"fit-then-full-size-3", [&] { Click(form->Zoom100Btn); }, true, true, 0},
      {"fit-then-full-size-4", [&] { Click(form->ZoomFitBtn); }, true, false, 0},
      {"fit-then-full-size-5-larger", [&] { form->SetBounds(form->Left(), form->Top(), width + 40, height + 30); },
       false, false, 0},
      {"fit-then-full-size-6", [&] { Click(form->Zoom100Btn); }, true, true, 1},
      {"fit-then-full-size-7-again", [&] { Click(form->Zoom100Btn); }, true, true, 0},
      {"fit-then-full-size-8-smaller", [&] { form->SetBounds(form->Left(), form->Top(), width, height); }, false,
       true, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int horzBefore = horz->ImagesMade, vertBefore = vert->ImagesMade;
    step.act();
    screen_test::Pump(200);
    EXPECT_EQ(GetWindowLongW(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), step.bars ? WS_HSCROLL | WS_VSCROLL : 0);
    if (step.zoom) {
      EXPECT_EQ(form->ImageView1->Zoom(), step.bars ? 100.0 : form->ImageView1->GetFitZoom());
    }
    // The size change, the platform's paints and the deferred repaint all show the bars, but
    // each bar's image is made once, for what it shows at the end.
    EXPECT_EQ(horz->ImagesMade - horzBefore, step.barImages);
    EXPECT_EQ(vert->ImagesMade - vertBefore, step.barImages);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), step.name), 0);
  }
}
