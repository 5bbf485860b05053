// What the program's view shows on the display while it has no picture: the view's background
// alone, with no scroll bar, even after another window covered it; and a new image refused for
// its size keeps the picture it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/app/main_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace app_test;

namespace {

constexpr uint32_t kEmptyViewBackgroundRgb = 0xE2E2E2;  // the program's view background

class ScreenMainForm : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    MainFormTest::SetUp();
  }
  void NewImage(const char* width, const char* height) {
    Click(form->NewBaseBtn);
    SetWindowTextA(form->NewWidthSpin->Handle(), width);
    SetWindowTextA(form->NewHeightSpin->Handle(), height);
    Click(form->NewOKBtn);
    screen_test::WaitUntilQueueHandled();
  }
  // The view's client area as the display shows it.
  screen_test::Capture ShownView() {
    // The pointer is parked off the form, so that the display shows the view alone (on the
    // form's frame it would show the sizing pointer, drawn into the screen's memory).
    screen_test::MovePointerAway();
    screen_test::WaitUntilQueueHandled();
    return screen_test::CaptureDisplayClient(form->ImageView1->Handle());
  }
  // The share of the view's client area that is not its background, inside the focus frame the
  // view shows along its edge while it has the keys.
  double NotBackground(const screen_test::Capture& shown, const std::string& name) {
    screen_test::SaveCapture(shown, name);
    RECT all{shown.left, shown.top, shown.left + shown.width, shown.top + shown.height};
    if (GetFocus() == form->ImageView1->Handle()) {
      HDC screen = GetDC(nullptr);
      const int band = std::max(1, MulDiv(2, GetDeviceCaps(screen, LOGPIXELSY), 96));
      ReleaseDC(nullptr, screen);
      InflateRect(&all, -band, -band);
    }
    return 1.0 - shown.ShareOf(kEmptyViewBackgroundRgb, all);
  }
};

}  // namespace

TEST_F(ScreenMainForm, AnEmptyResultShowsAnEmptyView) {
  // Before any picture: the view's background alone, with no scroll bar, also once another
  // window covered it and went.
  auto expectEmptyView = [&](const std::string& name) {
    ASSERT_TRUE(form->FlattenImg->Bitmap()->IsEmpty());
    EXPECT_FALSE(GetWindowLongW(form->ImageView1->Handle(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
    auto shown = ShownView();
    ASSERT_FALSE(shown.Empty());
    EXPECT_EQ(0.0, NotBackground(shown, "empty-view-" + name));
    HWND cover = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_BLACKRECT, shown.left,
                                 shown.top, shown.width, shown.height, nullptr, nullptr, nullptr, nullptr);
    screen_test::WaitUntilQueueHandled();
    DestroyWindow(cover);
    screen_test::WaitUntilQueueHandled();
    EXPECT_EQ(0.0, NotBackground(ShownView(), "empty-view-uncovered-" + name));
  };
  expectEmptyView("at-start");

  // A new image of no width is refused before anything changes: still no picture to show.
  NewImage("abc", "400");
  ASSERT_EQ(errors.size(), 1u);
  errors.clear();
  Click(form->NewCancelBtn);
  screen_test::WaitUntilQueueHandled();
  expectEmptyView("after-a-refused-size");

  struct Case {
    const char* name;
    const char* width;
    const char* height;
  };
  // Smaller than the view, and larger (with scroll bars): a refused size keeps the picture shown.
  const Case cases[] = {{"600x400", "600", "400"}, {"800x600", "800", "600"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewImage(c.width, c.height);
    ASSERT_FALSE(form->BaseImg->Bitmap()->IsEmpty());
    // The picture shows at its size: its share of the view, whatever the view's size at the
    // screen's text size.
    const auto before = ShownView();
    const double pictureShare =
        std::min(1.0, double(std::stoi(c.width)) * std::stoi(c.height) / (double(before.width) * before.height));
    ASSERT_GT(NotBackground(before, std::string("picture-") + c.name), 0.8 * pictureShare);
    NewImage("abc", c.height);
    ASSERT_EQ(errors.size(), 1u);
    errors.clear();
    Click(form->NewCancelBtn);
    screen_test::WaitUntilQueueHandled();
    EXPECT_EQ(form->BaseImg->Bitmap()->Width(), std::stoi(c.width));
    EXPECT_NEAR(NotBackground(ShownView(), std::string("picture-kept-") + c.name),
                NotBackground(before, std::string("picture-") + c.name), 0.01);
  }
}
