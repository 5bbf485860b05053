// What the display shows of an image view whose transition is cut short: once the view is
// cleared or resized in the middle of a run, the user sees the cleared view (its background),
// not the run's last frame, and the screen equals what a full repaint shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/base/startup.h"
#include "imaging/transitions/transition_player.h"
#include "imaging/view/image_view.h"
#include "tests/imaging/transitions/transition_pictures.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

constexpr vcl::TColor kScreenTransitionsBackground = 0x00FF00;  // green, the same in both byte orders
constexpr uint32_t kScreenTransitionsBackgroundRgb = 0x00FF00;

struct TCutShort {
  const char* name;
  void (*cut)(TImageView* view);
};

const TCutShort kCutsShort[] = {
    {"cleared", [](TImageView* view) { view->ClearImage(); }},
    {"resized", [](TImageView* view) { view->SetBounds(0, 0, 180, 140); }},
};

class ScreenViewTransitions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    IEStaticInitialize();
    vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
    transition_test::MakePatterns(source, target, 200, 150);
  }
  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    form.reset();
    screen_test::WaitUntilQueueHandled();
    vcl::Application->OnException = nullptr;
    IEStaticFinalize();
    EXPECT_TRUE(errors.empty()) << errors.front();
  }

  void ShowView() {
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(60, 60, 300, 250);
    form->SetCaption("A transition cut short");
    view = new TImageView(form.get());
    view->SetParent(form.get());
    view->SetBorderStyle(vcl::bsNone);
    view->SetScrollBars(vcl::ssNone);
    view->SetBounds(0, 0, 200, 150);
    view->SetBackground(kScreenTransitionsBackground);
    form->Show();
    screen_test::WaitUntilQueueHandled();
  }

  // The view's client area on the screen.
  RECT ViewOnScreen() {
    POINT corner{0, 0};
    ClientToScreen(view->Handle(), &corner);
    return RECT{corner.x, corner.y, corner.x + view->ClientWidth(), corner.y + view->ClientHeight()};
  }
  double BackgroundShownShare() {
    const RECT area = ViewOnScreen();
    return screen_test::CaptureDisplay(area).ShareOf(kScreenTransitionsBackgroundRgb, area);
  }

  std::vector<std::string> errors;
  std::unique_ptr<vcl::TForm> form;
  TImageView* view = nullptr;
  vcl::TBitmap source, target;
};

}  // namespace

TEST_F(ScreenViewTransitions, TheUserSeesTheViewAgainOnceARunIsCutShort) {
  for (const TCutShort& c : kCutsShort) {
    ShowView();
    int32_t stops = 0;
    view->SetOnTransitionStop([&](vcl::TObject*) { ++stops; });
    auto* player = dynamic_cast<TIETransitionEffects*>(view->Transitions());
    ASSERT_NE(player, nullptr) << c.name;
    player->SetDuration(1000000);
    ASSERT_TRUE(player->Start(&source, &target, iettCrossDissolve)) << c.name;
    player->Tick();
    // The run's first frame, the source picture, covers the view.
    ASSERT_TRUE(screen_test::PumpUntil([&] { return BackgroundShownShare() < 0.01; }, 3000)) << c.name;

    c.cut(view);
    EXPECT_FALSE(player->Running()) << c.name;
    EXPECT_EQ(stops, 1) << c.name;
    EXPECT_EQ(view->PaintLockCount(), 0) << c.name;
    EXPECT_TRUE(screen_test::PumpUntil([&] { return BackgroundShownShare() == 1.0; }, 3000))
        << c.name << ": the display shows " << BackgroundShownShare() << " of the view as its background";
    screen_test::SaveCapture(screen_test::CaptureDisplayWindow(form->Handle()),
                             std::string("transition-cut-short-") + c.name);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle()), 0) << c.name;
    form.reset();
    screen_test::WaitUntilQueueHandled();
  }
}
