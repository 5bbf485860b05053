// The image views' own players: made by the first transition event a view is given (in code or
// by name, as form data sets it), made with the grid, and stopped by the view when it is
// cleared or resized, so that the view gets its paint lock back and shows what it now holds.
#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/base/startup.h"
#include "imaging/transitions/transition_player.h"
#include "imaging/view/image_view.h"
#include "imaging/view/thumbnail_grid.h"
#include "tests/imaging/transitions/transition_pictures.h"
#include "tests/support/pixel_surface.h"
#include "vcl/classes/component.h"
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
    transition_test::MakePatterns(source, target, 200, 150);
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
  vcl::FireEvent(view->Transitions()->OnTransitionStop, view);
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

namespace {

// Hears of a component's destruction.
class TFreedWatch : public vcl::TComponent {
  VCL_CLASS(TFreedWatch, vcl::TComponent)
  explicit TFreedWatch(vcl::TComponent* watched) : vcl::TComponent(nullptr), watched_(watched) {
    FreeNotification(watched);
  }
  ~TFreedWatch() override {
    if (watched_) RemoveFreeNotification(watched_);
  }
  bool Freed() const { return watched_ == nullptr; }

 protected:
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override {
    inherited::Notification(component, operation);
    if (operation == vcl::opRemove && component == watched_) watched_ = nullptr;
  }

 private:
  vcl::TComponent* watched_;
};

// Fills the blocks of `size` bytes freed while it lives, so that a read of a freed object of
// that size finds garbage. The C library fills what it frees (as MALLOC_PERTURB_ asks) except
// the few blocks of each size it caches per thread: those are taken up first.
class TPoisonedFreedMemory {
 public:
  explicit TPoisonedFreedMemory(size_t size) {
    mallopt(M_PERTURB, 0xA5);
    std::vector<void*> blocks(16);
    for (void*& block : blocks) block = malloc(size);
    for (void* block : blocks) free(block);
  }
  ~TPoisonedFreedMemory() { mallopt(M_PERTURB, 0); }
};

}  // namespace

// A handler that frees the view (or closes its form with Release and pumps messages, as a
// handler that shows progress does) frees the view's own player inside its tick: the tick
// ends there, touching nothing freed.
TEST_F(ViewTransitions, AHandlerThatFreesTheViewEndsTheTickUntouched) {
  enum class THandler { kStep, kPaint, kFinalPaint, kStop };
  struct TCase {
    const char* name;
    THandler handler;
    bool releaseForm;
  };
  const TCase cases[] = {
      {"step, view freed", THandler::kStep, false},
      {"step, form released", THandler::kStep, true},
      {"paint, view freed", THandler::kPaint, false},
      {"paint, form released", THandler::kPaint, true},
      {"final paint, view freed", THandler::kFinalPaint, false},
      {"final paint, form released", THandler::kFinalPaint, true},
      {"stop, view freed", THandler::kStop, false},
      {"stop, form released", THandler::kStop, true},
  };
  for (const TCase& c : cases) {
    auto* ownForm = new vcl::TForm(nullptr);
    ownForm->SetBounds(60, 60, 300, 250);
    auto* ownView = new TImageView(ownForm);
    ownView->SetParent(ownForm);
    ownView->SetBounds(0, 0, 200, 150);
    ownForm->Show();
    vcl::Application->ProcessMessages();
    TFreedWatch viewWatch(ownView), formWatch(ownForm);
    std::vector<std::string> heard;
    auto freeIt = [&] {
      if (c.releaseForm) {
        ownForm->Release();
        vcl::Application->ProcessMessages();
      } else {
        delete ownView;
      }
    };
    ownView->SetOnTransitionStep([&](vcl::TObject*, int32_t) {
      heard.push_back("step");
      if (c.handler == THandler::kStep) freeIt();
    });
    ownView->SetOnTransitionPaint([&](vcl::TObject*, vcl::TBitmap*, TIETransitionEffects*, int32_t step) {
      heard.push_back("paint " + std::to_string(step));
      // The final frame is the second paint of the last step, after the effect's own.
      const bool finalPaint = step == TransitionStepMax && heard.size() >= 2 && heard[heard.size() - 2] == heard.back();
      if ((c.handler == THandler::kPaint && step == 0) || (c.handler == THandler::kFinalPaint && finalPaint)) freeIt();
    });
    ownView->SetOnTransitionStop([&](vcl::TObject*) {
      heard.push_back("stop");
      if (c.handler == THandler::kStop) freeIt();
    });
    auto* player = dynamic_cast<TIETransitionEffects*>(ownView->Transitions());
    ASSERT_NE(player, nullptr) << c.name;
    // A run that ends on its first tick reaches every handler in that tick.
    player->SetDuration(0);
    player->SetFinalFrame(true);
    ASSERT_TRUE(player->Start(&source, &target, iettCrossDissolve)) << c.name;
    {
      TPoisonedFreedMemory poisoned(sizeof(TIETransitionEffects));
      player->Tick();
    }
    EXPECT_TRUE(viewWatch.Freed()) << c.name;
    EXPECT_EQ(formWatch.Freed(), c.releaseForm) << c.name;
    // The run's time is up at its first tick: it ends on its last step, then shows the final frame.
    const std::vector<std::string> all = {"step", "paint 0", "step", "paint 1024", "paint 1024", "stop"};
    const size_t reachedAt[] = {1, 2, 5, 6};  // by the handler that frees
    const size_t reached = reachedAt[static_cast<size_t>(c.handler)];
    EXPECT_EQ(heard, std::vector<std::string>(all.begin(), all.begin() + reached)) << c.name;
    if (!c.releaseForm) delete ownForm;
    vcl::Application->ProcessMessages();
  }
}

// Before the library's start-up no player can be made: the view holds the events it is given
// and hands them to the player it makes once the start-up has run.
TEST(ViewTransitionsBeforeStartUp, EventsGivenBeforeTheStartUpAreKeptAndFiredAfterIt) {
  if (IEStaticUseCount() > 0) GTEST_SKIP() << "the library's start-up is running";
  vcl::TForm form(nullptr);
  form.SetBounds(40, 40, 300, 250);
  auto* view = new TImageView(&form);
  view->SetParent(&form);
  view->SetBounds(0, 0, 200, 150);
  form.Show();
  vcl::Application->ProcessMessages();
  std::vector<std::string> heard;
  view->SetOnTransitionStep([&](vcl::TObject* sender, int32_t) { heard.push_back(sender == view ? "step" : "?"); });
  view->SetOnTransitionPaint(
      [&](vcl::TObject*, vcl::TBitmap*, TIETransitionEffects*, int32_t step) { heard.push_back("paint " + std::to_string(step)); });
  // Set by name, as form data sets it.
  vcl::TNotifyEvent stop = [&](vcl::TObject*) { heard.push_back("stop"); };
  view->SetOnTransitionStop(stop);
  const vcl::TMethod method = vcl::GetMethodProp(view, vcl::GetPropInfo(view, "OnTransitionStop"));
  vcl::SetMethodProp(view, vcl::GetPropInfo(view, "OnTransitionStop"), vcl::TMethod{});
  EXPECT_FALSE(view->GetOnTransitionStop());
  vcl::SetMethodProp(view, vcl::GetPropInfo(view, "OnTransitionStop"), method);

  EXPECT_EQ(view->Transitions(), nullptr);
  for (const char* event : {"OnTransitionStop", "OnTransitionStep", "OnTransitionPaint"})
    EXPECT_TRUE(vcl::GetMethodProp(view, vcl::GetPropInfo(view, event)).Assigned()) << event;
  view->ClearImage();

  IEStaticInitialize();
  auto* player = dynamic_cast<TIETransitionEffects*>(view->Transitions());
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->View(), view);
  vcl::TBitmap source, target;
  for (vcl::TBitmap* bitmap : {&source, &target}) {
    bitmap->SetPixelFormat(vcl::pf24bit);
    bitmap->SetSize(60, 40);
    transition_test::FillPattern(bitmap, bitmap == &target);
  }
  player->SetDuration(0);
  ASSERT_TRUE(player->Start(&source, &target, iettCrossDissolve));
  player->Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"step", "paint 0", "step", "paint 1024", "stop"}));
  delete view;
  IEStaticFinalize();
}
