// What the program's view shows of a very wide, flat picture at every zoom: fitted into the
// view it is less than a row high and shows nothing of itself; zoomed to 100 % after that, it
// shows its own columns, and at each step the display equals what a full repaint shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/app/main_form_fixture.h"
#include "tests/support/screen_capture.h"

using namespace app_test;

namespace {

class ScreenFlatPicture : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    MainFormTest::SetUp();
  }
  // The view's client area as the display shows it, the pointer parked away from it.
  screen_test::Capture ShownView(const std::string& name) {
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    screen_test::WaitUntilQueueHandled();
    screen_test::Capture shown = screen_test::CaptureDisplayClient(form->ImageView1->Handle());
    screen_test::SaveCapture(shown, name);
    return shown;
  }
};

}  // namespace

TEST_F(ScreenFlatPicture, AFlatPictureZoomedFitThenFullSizeThenFitShowsWhatAFullRepaintShows) {
  struct TShape {
    const char* name;
    int32_t width, height;
  };
  // Both are fitted to less than one row of the program's view.
  const TShape shapes[] = {{"flat-20000x10", 20000, 10}, {"flat-13900x10", 13900, 10}};
  for (const TShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // Every column a colour of its own, so that columns drawn as another column show.
    const auto base = MakePicture(shape.width, shape.height, [](int x, int) {
      return 0xFF000000u | uint32_t(x % 256) << 16 | uint32_t(x / 256 % 256) << 8 | 0x80u;
    });
    ClickAndChooseFile(form->BaseBtn, PictureFile(std::string(shape.name) + ".bmp", *base));
    struct TStep {
      const char* name;
      vcl::TWinControl* button;
      bool showsColumns;
    };
    const TStep steps[] = {{"fit", form->ZoomFitBtn, false}, {"100", form->Zoom100Btn, true}, {"fit-again", form->ZoomFitBtn, false}};
    for (const TStep& step : steps) {
      SCOPED_TRACE(step.name);
      const std::string name = std::string(shape.name) + "-" + step.name;
      Click(step.button);
      screen_test::WaitUntilQueueHandled();
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), name), 0);
      if (!step.showsColumns) continue;
      // At full size the band shows as many different columns as the view is wide.
      const screen_test::Capture shown = ShownView(name + "-view");
      ASSERT_FALSE(shown.Empty());
      const RECT all{shown.left, shown.top, shown.left + shown.width, shown.top + shown.height};
      EXPECT_GT(shown.ColourCount(all), shown.width / 2);
    }
  }
}
