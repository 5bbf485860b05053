// The image views' own players: made by the first transition event a view is given (in code or
// by name, as form data sets it), made with the grid, and stopped by the view when it is
// cleared or resized, so that the view gets its paint lock back and shows what it now holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/base/startup.h"
#include "imaging/transitions/transition_player.h"
#include "imaging/view/image_view.h"
#include "imaging/view/thumbnail_grid.h"
#include "tests/imaging/transitions/transition_pictures.h"
#include "tests/support/pixel_surface.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

constexpr vcl::TColor kViewTransitionsBackground = 0x00FF00;  // green

class ViewTransitions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library's start-up installs the player as the views' factory.
    IEStaticInitialize();
    vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(40, 40, 300, 250);
    view = new TImageView(form.get());
    view->SetParent(form.get());
    view->SetBorderStyle(vcl::bsNone);
    view->SetScrollBars(vcl::ssNone);
    view->SetBounds(0, 0, 200, 150);
    view->SetBackground(kViewTransitionsBackground);
    form->Show();
    vcl::Application->ProcessMessages();
    for (auto [bitmap, isTarget] : {std::pair{&source, false}, std::pair{&target, true}}) {
      bitmap->SetPixelFormat(vcl::pf24bit);
      bitmap->SetSize(200, 150);
      transition_test::FillPattern(bitmap, isTarget);
    }
  }
  void TearDown() override {
    form.reset();
    vcl::Application->ProcessMessages();
    vcl::Application->OnException = nullptr;
    IEStaticFinalize();
    EXPECT_TRUE(errors.empty()) << errors.front();
  }

  // The view's own player, made by its stop event, which writes into `stops`; a long run of it
  // has drawn its first frame onto the view.
  TIETransitionEffects* StartLongRun() {
    view->SetOnTransitionStop([this](vcl::TObject* sender) { stops.push_back(sender); });
    auto* player = dynamic_cast<TIETransitionEffects*>(view->Transitions());
    if (!player) return nullptr;
    player->SetDuration(1000000);
    if (!player->Start(&source, &target, iettCrossDissolve)) return nullptr;
    player->Tick();
    return player;
  }

  // What the view's window shows at (x, y), read back from its device context once every paint
  // queued has run.
  vcl::TColor ShownPixel(int x, int y) {
    UpdateWindow(view->Handle());
    vcl::Application->ProcessMessages();
    TPixelSurface surface(view->Width(), view->Height());
    HDC dc = GetDC(view->Handle());
    BitBlt(surface.DC(), 0, 0, surface.Width(), surface.Height(), dc, 0, 0, SRCCOPY);
    ReleaseDC(view->Handle(), dc);
    return surface.Pixel(x, y);
  }

  std::vector<std::string> errors;
  std::unique_ptr<vcl::TForm> form;
  TImageView* view = nullptr;
  vcl::TBitmap source, target;
  std::vector<vcl::TObject*> stops;
};

}  // namespace

TEST_F(ViewTransitions, TheFirstTransitionEventMakesThePlayer) {
  struct TCase {
    const char* event;
    void (*assign)(TImageView* view);
  };
  const TCase cases[] = {
      {"OnTransitionStop", [](TImageView* v) { v->SetOnTransitionStop([](vcl::TObject*) {}); }},
      {"OnTransitionStep", [](TImageView* v) { v->SetOnTransitionStep([](vcl::TObject*, int32_t) {}); }},
      {"OnTransitionPaint",
       [](TImageView* v) {
         v->SetOnTransitionPaint([](vcl::TObject*, vcl::TBitmap*, TIETransitionEffects*, int32_t) {});
       }},
  };
  for (const TCase& c : cases) {
    auto* fresh = new TImageView(form.get());
    EXPECT_EQ(fresh->Transitions(), nullptr) << c.event;
    EXPECT_FALSE(fresh->GetOnTransitionStop()) << c.event;
    c.assign(fresh);
    auto* player = dynamic_cast<TIETransitionEffects*>(fresh->Transitions());
    ASSERT_NE(player, nullptr) << c.event;
    EXPECT_EQ(player->View(), fresh) << c.event;
    // A second event reaches the same player.
    fresh->EnsureTransitions();
    fresh->SetOnTransitionStop([](vcl::TObject*) {});
    EXPECT_EQ(fresh->Transitions(), player) << c.event;
    EXPECT_TRUE(vcl::GetMethodProp(fresh, vcl::GetPropInfo(fresh, c.event)).Assigned()) << c.event;
    delete fresh;
  }
}

TEST_F(ViewTransitions, EventsSetByNameReachThePlayer) {
  const vcl::TPropInfo* stop = vcl::GetPropInfo(view, "OnTransitionStop");
  ASSERT_NE(stop, nullptr);
  int32_t heard = 0;
  vcl::TNotifyEvent handler = [&](vcl::TObject*) { ++heard; };
  // A handler set in code is read back by name and given back as it was.
  view->SetOnTransitionStop(handler);
  const vcl::TMethod method = vcl::GetMethodProp(view, stop);
  ASSERT_TRUE(method.Assigned());
  EXPECT_EQ(vcl::GetMethodProp(view, stop), method);
  vcl::SetMethodProp(view, stop, vcl::TMethod{});
  EXPECT_FALSE(view->Transitions()->OnTransitionStop);
  vcl::SetMethodProp(view, stop, method);
  ASSERT_TRUE(view->Transitions()->OnTransitionStop);
  view->Transitions()->OnTransitionStop(view);
  EXPECT_EQ(heard, 1);
}

TEST_F(ViewTransitions, ClearImageStopsTheRunAndShowsTheClearedView) {
  TIETransitionEffects* player = StartLongRun();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(view->PaintLockCount(), 1);
  // The run's first frame, the source picture, is on the window.
  ASSERT_NE(ShownPixel(100, 75), kViewTransitionsBackground);

  view->ClearImage();
  EXPECT_FALSE(player->Running());
  EXPECT_EQ(stops, std::vector<vcl::TObject*>{view});
  EXPECT_EQ(view->PaintLockCount(), 0);
  EXPECT_EQ(ShownPixel(100, 75), kViewTransitionsBackground);
  EXPECT_EQ(ShownPixel(3, 3), kViewTransitionsBackground);
  // Idle, a second clear fires nothing.
  view->ClearImage();
  EXPECT_EQ(stops.size(), 1u);
}

TEST_F(ViewTransitions, ResizingTheViewStopsTheRun) {
  TIETransitionEffects* player = StartLongRun();
  ASSERT_NE(player, nullptr);
  view->ClearImage();
  stops.clear();
  ASSERT_TRUE(player->Start(&source, &target, iettCrossDissolve));
  player->Tick();
  ASSERT_NE(ShownPixel(100, 75), kViewTransitionsBackground);

  view->SetBounds(0, 0, 180, 150);
  EXPECT_FALSE(player->Running());
  EXPECT_EQ(stops, std::vector<vcl::TObject*>{view});
  EXPECT_EQ(view->PaintLockCount(), 0);
  // The view shows its own (cleared) image again, not the run's last frame.
  EXPECT_EQ(ShownPixel(100, 75), kViewTransitionsBackground);
  // Idle again, a resize fires nothing.
  view->SetBounds(0, 0, 160, 150);
  EXPECT_EQ(stops.size(), 1u);
}

TEST_F(ViewTransitions, FreeingTheViewMidRunFreesItsPlayerQuietly) {
  ASSERT_NE(StartLongRun(), nullptr);
  form.reset();
  EXPECT_TRUE(stops.empty());
}

TEST_F(ViewTransitions, TheGridMakesItsPlayerWithItselfAndStoresItsSettings) {
  auto* grid = new TImageMView(form.get());
  auto* player = dynamic_cast<TIETransitionEffects*>(grid->Transitions());
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->View(), grid);
  EXPECT_FALSE(player->Running());
  vcl::SetPropValue(grid, "TransitionEffect", "iettWipeFromTopLeft");
  vcl::SetPropValue(grid, "TransitionDuration", "250");
  EXPECT_EQ(grid->TransitionEffect(), iettWipeFromTopLeft);
  EXPECT_EQ(vcl::GetPropValue(grid, "TransitionEffect"), "iettWipeFromTopLeft");
  EXPECT_EQ(grid->TransitionDuration(), 250);
  // Stored only: the player keeps its own settings.
  EXPECT_EQ(player->TransitionType(), iettNone);
  EXPECT_EQ(player->Duration(), 1000);
  delete grid;
}

TEST(ViewTransitionsWithoutStartUp, AViewMakesNoPlayer) {
  if (IEStaticUseCount() > 0) GTEST_SKIP() << "the library's start-up is running";
  vcl::TForm form(nullptr);
  auto* view = new TImageView(&form);
  view->SetOnTransitionStop([](vcl::TObject*) {});
  EXPECT_EQ(view->Transitions(), nullptr);
  EXPECT_FALSE(view->GetOnTransitionStop());
  view->ClearImage();
}
