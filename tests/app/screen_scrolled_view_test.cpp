// What the display shows of the program's view at full size, where it has scroll bars: after a
// blend change, a scroll and an opacity move, the window shows what a full repaint shows, and
// the bars keep the place the view was scrolled to; bars that come out are the skin's at once,
// and bars that go leave nothing on the palettes and panels lying where they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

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
  // A picture's size that shows bars at full size: at least the size asked for, and larger than
  // the view by a margin whatever the view's size at the screen's text size.
  SIZE LargerThanTheView(int width, int height) {
    const int margin = 200;
    return SIZE{std::max(width, form->ImageView1->Width() + margin),
                std::max(height, form->ImageView1->Height() + margin)};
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
  screen_test::WaitUntilQueueHandled();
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
    screen_test::WaitUntilQueueHandled();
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
  screen_test::WaitUntilQueueHandled();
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
    screen_test::WaitUntilQueueHandled();
    EXPECT_EQ(GetWindowLongW(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), step.bars ? WS_HSCROLL | WS_VSCROLL : 0);
    EXPECT_EQ(form->ImageView1->Zoom(), step.bars ? 100.0 : form->ImageView1->GetFitZoom());
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), step.name), 0);
  }
}

namespace {

// The view's bars, as its style has them.
LONG BarsOf(HWND view) { return GetWindowLongW(view, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); }

// Three steps of the wheel turned on the display over the view (towards the user: the view
// zooms in at the pointer), until the view's zoom moved.
void ZoomByTheWheel(app::TForm1* form) {
  HWND view = form->ImageView1->Handle();
  const double before = form->ImageView1->Zoom();
  RECT place{};
  GetWindowRect(view, &place);
  ASSERT_TRUE(display_input::TurnWheelAt(POINT{(place.left + place.right) / 2, (place.top + place.bottom) / 2}, 3));
  ASSERT_TRUE(screen_test::PumpUntil([&] { return form->ImageView1->Zoom() != before; }, 5000))
      << "the wheel did not zoom";
  screen_test::MovePointerAway();
}

}  // namespace

// A picture shown whole, zoomed by three steps of the wheel turned on the display over the
// view (towards the user: the view zooms in at the pointer) or fitted, then shown at full size:
// the bars that come out are the skin's from their first showing, as a repaint draws them.
TEST_F(ScreenScrolledView, BarsComingOutAfterTheWheelOrAFitAreTheSkinsAtOnce) {
  if (!display_input::Available()) GTEST_SKIP() << "needs xdotool";
  const SIZE size = LargerThanTheView(1200, 900);
  const auto base =
      MakePicture(size.cx, size.cy, [](int x, int y) { return uint32_t(x % 256) << 16 | uint32_t((x * y) % 256); });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  HWND view = form->ImageView1->Handle();
  ASSERT_EQ(BarsOf(view), 0) << "the picture is not shown whole";
  struct Way {
    const char* name;
    std::function<void()> zoom;
  } const ways[] = {
      {"wheel-then-full-size", [&] { ZoomByTheWheel(form); }},
      {"fit-then-full-size",
       [&] {
         Click(form->ZoomFitBtn);
         ASSERT_TRUE(screen_test::PumpUntil([&] { return BarsOf(view) == 0; }, 5000));
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.zoom();
    Click(form->Zoom100Btn);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return BarsOf(view) == (WS_HSCROLL | WS_VSCROLL); }, 5000));
    screen_test::WaitUntilDisplayStill(form->Handle());
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), way.name), 0);
  }
}

// A palette lying where a bar of the view lies keeps none of the bar once it goes, by a fit or
// by a maximised window whose view holds the whole picture; the about panel over the view (its
// zoom buttons disabled while it shows) goes through the maximise.
TEST_F(ScreenScrolledView, NoPixelOfAGoneBarStaysOnAPaletteOrPanel) {
  // The picture lies between the view's restored and maximised sizes (bars restored, none once
  // maximised), whatever the view's size at the screen's text size.
  const SIZE restored{form->ImageView1->Width(), form->ImageView1->Height()};
  ShowWindow(form->Handle(), SW_MAXIMIZE);
  ASSERT_TRUE(screen_test::PumpUntil([&] { return IsZoomed(form->Handle()) != 0; }, 5000));
  const SIZE maximised{form->ImageView1->Width(), form->ImageView1->Height()};
  ShowWindow(form->Handle(), SW_RESTORE);
  ASSERT_TRUE(screen_test::PumpUntil([&] { return !IsZoomed(form->Handle()); }, 5000));
  if (maximised.cx <= restored.cx || maximised.cy <= restored.cy)
    GTEST_SKIP() << "the maximised view is no larger than the restored one on this screen";
  const auto between = [](int wanted, int low, int high) { return wanted > low && wanted < high ? wanted : (low + high + 1) / 2; };
  const SIZE size{between(900, restored.cx, maximised.cx), between(700, restored.cy, maximised.cy)};
  const auto base = MakePicture(size.cx, size.cy,
                                [](int x, int y) { return uint32_t(y % 256) << 16 | uint32_t((x + 2 * y) % 256) << 8; });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  OpenPalettes();
  HWND view = form->ImageView1->Handle();
  vcl::TControl* const palettes[] = {form->BaseEditPanel, form->OverlayEditPanel, form->MaskEditPanel};
  const auto showBars = [&] {
    Click(form->Zoom100Btn);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return BarsOf(view) == (WS_HSCROLL | WS_VSCROLL); }, 5000))
        << "a picture larger than the view shows no bars at full size";
  };
  // The palette placed lies on the bar's strip; the others are hidden.
  const auto place = [&](vcl::TControl* placed, bool rightStrip) {
    for (vcl::TControl* palette : palettes) palette->SetVisible(palette == placed);
    if (rightStrip)
      placed->SetBounds(form->ImageView1->Width() - placed->Width(), 20, placed->Width(), placed->Height());
    else
      placed->SetBounds(20, form->ImageView1->Height() - placed->Height(), placed->Width(), placed->Height());
  };
  for (vcl::TControl* palette : palettes) {
    for (const bool rightStrip : {true, false}) {
      const std::string name = "gone-bar-" + palette->Name() + (rightStrip ? "-right" : "-bottom");
      SCOPED_TRACE(name);
      showBars();
      place(palette, rightStrip);
      screen_test::WaitUntilDisplayStill(form->Handle());
      Click(form->ZoomFitBtn);
      ASSERT_TRUE(screen_test::PumpUntil([&] { return BarsOf(view) == 0; }, 5000));
      screen_test::WaitUntilDisplayStill(form->Handle());
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), name), 0);
    }
  }

  // The window maximised, the about panel shown and placed against the view's right edge: the
  // maximised view holds the whole picture at full size.
  showBars();
  place(form->OverlayEditPanel, false);
  Click(form->AboutBtn);
  vcl::TControl* about = form->PanelAbout;
  ASSERT_TRUE(about->Visible());
  about->SetLeft(form->ImageView1->Left() + form->ImageView1->Width() - about->Width());
  screen_test::WaitUntilDisplayStill(form->Handle());
  ShowWindow(form->Handle(), SW_MAXIMIZE);
  ASSERT_TRUE(screen_test::PumpUntil([&] { return BarsOf(view) == 0; }, 5000))
      << "the maximised view does not hold the picture";
  screen_test::WaitUntilDisplayStill(form->Handle());
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "gone-bar-maximised"), 0);
  ShowWindow(form->Handle(), SW_RESTORE);
}

// A change of blend mode or opacity merges the rows the view shows first: a scroll, a zoom or a
// larger view that then shows rows the change left shows them merged, as the view drawn afresh
// from the whole result does.
TEST_F(ScreenScrolledView, RowsAChangeLeftShowMergedWhereverTheViewMoves) {
  const SIZE size = LargerThanTheView(1200, 4 * form->ImageView1->Height());
  const auto base = MakePicture(size.cx, size.cy, [](int x, int y) { return uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | uint32_t((x ^ y) % 256); });
  const auto overlay = MakePicture(size.cx, size.cy, [](int x, int y) { return uint32_t((x + y) % 256) << 16 | uint32_t(y * 3 % 256); });
  const auto mask = MakePicture(size.cx, size.cy, [](int x, int y) { const uint32_t g = (x / 4 + y / 2) % 256; return g << 16 | g << 8 | g; });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  ClickAndChooseFile(form->MaskBtn, PictureFile("mask.bmp", *mask));
  ASSERT_TRUE(errors.empty()) << errors.front();
  HWND view = form->ImageView1->Handle();
  ASSERT_EQ(BarsOf(view), 0) << "the picture is not shown whole";
  const int formHeight = form->Height();
  int mode = 0;
  auto changeMode = [&] { SelectComboItem(form->BlendComboBox, mode += 3); };
  struct Step {
    const char* name;
    std::function<void()> act;
  } const steps[] = {
      {"left-rows-fit-then-full-size", [&] { changeMode(); Click(form->Zoom100Btn); }},
      {"left-rows-page-down", [&] { changeMode(); SendMessageW(view, WM_VSCROLL, SB_PAGEDOWN, 0); }},
      {"left-rows-opacity-then-page-up", [&] { MoveTrackBar(form->OpacityBar, 140); SendMessageW(view, WM_VSCROLL, SB_PAGEUP, 0); }},
      {"left-rows-smaller-window", [&] { form->SetHeight(formHeight - 150); }},
      {"left-rows-taller-window", [&] { changeMode(); form->SetHeight(formHeight); }},
      {"left-rows-full-size-then-fit", [&] { changeMode(); Click(form->ZoomFitBtn); }},
      {"left-rows-wheel",
       [&] {
         if (!display_input::Available()) return;
         changeMode();
         ZoomByTheWheel(form);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    screen_test::WaitUntilQueueHandled();
    screen_test::WaitUntilDisplayStill(form->Handle());
    screen_test::WaitUntilDrawnOnDisplay();
    const screen_test::Capture shown = screen_test::CaptureDisplayClient(view);
    // The whole result, drawn afresh into the view: a repaint alone would copy the picture the
    // view composed before.
    form->WholeResult();
    form->ImageView1->Update();
    screen_test::WaitUntilQueueHandled();
    screen_test::WaitUntilDrawnOnDisplay();
    const screen_test::Capture whole = screen_test::CaptureDisplayClient(view);
    const int differing = screen_test::DifferingPixels(shown, whole);
    EXPECT_EQ(differing, 0);
    if (differing != 0) {
      screen_test::SaveCapture(shown, std::string(step.name) + "-shown");
      screen_test::SaveCapture(whole, std::string(step.name) + "-whole");
    }
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}
