// The player on a real view: runs that end at once, stop midway or lose their view, the view's
// paint lock, and the events in their order.
#include "imaging/transitions/transition_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/view/image_view.h"
#include "tests/imaging/transitions/transition_pictures.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

// Fixture for the player tests. It shows a form holding a 200 x 150 TImageView, builds 60 x 40
// source and target patterns and gathers every exception the application reports into `errors`.
// MakePlayer attaches a player whose three events append to `log`, so each test states the exact
// order of events it expects.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Collecting the messages means an exception raised inside a tick or a paint fails the test in
    // TearDown instead of passing unnoticed.
    vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(40, 40, 300, 250);
    view = new TImageView(form.get());
    view->SetParent(form.get());
    view->SetBounds(0, 0, 200, 150);
    form->Show();
    vcl::Application->ProcessMessages();
    transition_test::MakePatterns(source, target, 60, 40);
  }
  void TearDown() override {
    // The player goes before the form, while the view it was made on still exists.
    player.reset();
    form.reset();
    vcl::Application->ProcessMessages();
    vcl::Application->OnException = nullptr;
    // The streamed message is only built when the expectation fails, so `errors.front()` is never
    // read on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
  }

  // A player on the view that writes its events into `log`.
  void MakePlayer(TIEView* on) {
    player = std::make_unique<TIETransitionEffects>(on);
    player->OnTransitionStep = [this](vcl::TObject* sender, int32_t step) {
      // A step reported by anything other than the fixture's view is marked, so a wrong sender
      // shows up in the log.
      log.push_back("step " + std::to_string(step) + (sender == view ? "" : " (other sender)"));
    };
    player->SetOnTransitionPaint([this](vcl::TObject*, vcl::TBitmap* bitmap, TIETransitionEffects*, int32_t step) {
      // The final frame is handed to the paint handler as the Frames().Target() bitmap. This tells
      // it apart from an ordinary effect frame, and "paint target 1024" appears only when the
      // final frame is on.
      const std::string what = bitmap == player->Frames().Target() ? "target" : "frame";
      log.push_back("paint " + what + " " + std::to_string(step));
    });
    player->OnTransitionStop = [this](vcl::TObject*) { log.push_back("stop"); };
  }

  std::vector<std::string> errors, log;
  std::unique_ptr<vcl::TForm> form;
  TImageView* view = nullptr;
  std::unique_ptr<TIETransitionEffects> player;
  vcl::TBitmap source, target;
};

}  // namespace

// A duration of zero or below counts as no length: the first Tick reports step 0, jumps to step
// 1024 (the full run), paints the target as the final frame and stops.
TEST_F(PlayerTest, RunsWithoutLengthEndOnTheFirstTick) {
  MakePlayer(view);
  player->SetFinalFrame(true);
  for (int32_t duration : {0, -1, -5000}) {
    log.clear();
    player->SetDuration(duration);
    ASSERT_TRUE(player->Start(&source, &target, iettCrossDissolve));
    // A running player holds exactly one paint lock on its view, and the end of the run gives it
    // back.
    EXPECT_EQ(view->PaintLockCount(), 1);
    player->Tick();
    EXPECT_FALSE(player->Running()) << duration;
    EXPECT_EQ(log, (std::vector<std::string>{"step 0", "paint frame 0", "step 1024", "paint frame 1024",
                                             "paint target 1024", "stop"}))
        << duration;
    EXPECT_EQ(view->PaintLockCount(), 0);
    EXPECT_EQ(player->Frames().Frame()->Width(), 1);
  }
}

// A run whose time ran out between two ticks ends on the effect's last step, the target, not on
// the step the tick before had reached, with the final frame or without it.
TEST_F(PlayerTest, ARunEndsOnItsLastStepWhereverItsTimeRanOut) {
  for (const bool finalFrame : {false, true})
    for (const int32_t type : {iettExpandFromLeft, iettWipeInFromTopAndBottom, iettRandomPoints}) {
      SCOPED_TRACE(std::to_string(type) + (finalFrame ? " with the final frame" : ""));
      source.SetSize(61, 41);
      target.SetSize(61, 41);
      transition_test::FillPattern(&source, false);
      transition_test::FillPattern(&target, true);
      MakePlayer(view);
      player->SetFinalFrame(finalFrame);
      player->SetDuration(1000000);
      ASSERT_TRUE(player->Start(&source, &target, type));
      player->Tick();
      // Most of the run has gone by at the next tick, all of it at the one after.
      player->SetStartTick(GetTickCount() - 700000);
      player->Tick();
      ASSERT_EQ(player->Step(), 716);
      vcl::TBitmap last;
      // This handler keeps only ordinary frames and copies the latest one into `last`. The final
      // comparison therefore checks the effect's own step-1024 frame, not the target bitmap the
      // final frame paints.
      player->SetOnTransitionPaint([&](vcl::TObject*, vcl::TBitmap* bitmap, TIETransitionEffects*, int32_t step) {
        if (bitmap != player->Frames().Target()) {
          log.push_back("paint frame " + std::to_string(step));
          last.Assign(bitmap);
        }
      });
      log.clear();
      // Back-dating past the whole duration makes this tick report step 716 again, then step 1024
      // and its frame, then stop. No target paint is logged because the handler above drops it.
      player->SetStartTick(GetTickCount() - 2000000);
      player->Tick();
      EXPECT_FALSE(player->Running());
      EXPECT_EQ(log, (std::vector<std::string>{"step 716", "paint frame 716", "step 1024", "paint frame 1024", "stop"}));
      // For each of the three effects, the step-1024 frame equals the target pixel for pixel.
      EXPECT_EQ(transition_test::FirstDifference(&last, &target), "");
      log.clear();
    }
}

TEST_F(PlayerTest, StoppingMidRunEndsItOnce) {
  MakePlayer(view);
  player->SetDuration(1000000);
  ASSERT_TRUE(player->Start(&source, &target, iettWipeFromTopLeft));
  // Half the run has gone by.
  player->SetStartTick(GetTickCount() - 500000);
  // The first tick reports step 0 however much time has passed. The second reaches 500000 /
  // 1000000 x 1024 = 512.
  player->Tick();
  EXPECT_TRUE(player->Running());
  player->Tick();
  EXPECT_EQ(player->Step(), 512);
  player->Stop();
  // The second Stop finds the run already over and fires no second stop event.
  player->Stop();
  EXPECT_FALSE(player->Running());
  EXPECT_EQ(log, (std::vector<std::string>{"step 0", "paint frame 0", "step 512", "paint frame 512", "stop"}));
  EXPECT_EQ(view->PaintLockCount(), 0);
}

TEST_F(PlayerTest, StopWhileIdleDoesNothing) {
  MakePlayer(view);
  player->Stop();
  player->Tick();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(view->PaintLockCount(), 0);
}

// iettNone, iettPanZoom (which starts through StartPanZoom), 189 and -3 all have no table effect.
// An empty source and a null pan-zoom picture are refused too, and no refused start takes the
// paint lock.
TEST_F(PlayerTest, TypesWithoutAnEffectStartNothing) {
  MakePlayer(view);
  for (int32_t type : {int32_t(iettNone), int32_t(iettPanZoom), 189, -3}) {
    EXPECT_FALSE(player->Start(&source, &target, type)) << type;
    EXPECT_FALSE(player->Running());
  }
  vcl::TBitmap empty;
  EXPECT_FALSE(player->Start(&empty, &target, iettCrossDissolve));
  EXPECT_FALSE(player->StartPanZoom(nullptr, vcl::Rect(0, 0, 5, 5), vcl::Rect(0, 0, 5, 5), 10, 10));
  EXPECT_EQ(view->PaintLockCount(), 0);
}

TEST_F(PlayerTest, StartingAgainEndsTheRunningRunFirst) {
  MakePlayer(view);
  player->SetDuration(1000000);
  ASSERT_TRUE(player->Start(&source, &target, iettCrossDissolve));
  ASSERT_TRUE(player->Start(&source, &target, iettFadeIn));
  // The first run is stopped before the second starts. The lock count stays at 1, not 2, so the
  // old run's lock was given back.
  EXPECT_EQ(log, std::vector<std::string>{"stop"});
  EXPECT_EQ(view->PaintLockCount(), 1);
  EXPECT_EQ(player->TransitionType(), iettFadeIn);
}

TEST_F(PlayerTest, DestroyingTheViewDuringARunEndsItQuietly) {
  MakePlayer(view);
  player->SetDuration(1000000);
  ASSERT_TRUE(player->Start(&source, &target, iettCircularWipeFromCenter));
  player->Tick();
  log.clear();
  // The form owns the view, so resetting it frees the view mid-run. The player stops without a
  // stop event, forgets its view, and then treats Tick and Stop as no-ops.
  form.reset();
  EXPECT_FALSE(player->Running());
  EXPECT_EQ(player->View(), nullptr);
  player->Tick();
  player->Stop();
  EXPECT_TRUE(log.empty());
  player.reset();
}

TEST_F(PlayerTest, DestroyingThePlayerDuringARunGivesThePaintLockBack) {
  MakePlayer(view);
  player->SetDuration(1000000);
  ASSERT_TRUE(player->Start(&source, &target, iettMoveLeftRight1));
  player->Tick();
  // A player destroyed mid-run gives back the paint lock but fires no stop event.
  player.reset();
  EXPECT_EQ(view->PaintLockCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"step 0", "paint frame 0"}));
}

TEST_F(PlayerTest, AStepHandlerMayStopTheRun) {
  MakePlayer(view);
  player->SetDuration(1000000);
  // This replaces the fixture's step handler, so no step is logged. The lone "stop" also shows
  // that the tick paints nothing once the handler has ended the run.
  player->OnTransitionStep = [this](vcl::TObject*, int32_t) { player->Stop(); };
  ASSERT_TRUE(player->Start(&source, &target, iettCrossDissolve));
  player->Tick();
  EXPECT_EQ(log, std::vector<std::string>{"stop"});
  EXPECT_EQ(view->PaintLockCount(), 0);
}

TEST_F(PlayerTest, TimerDrivesARunToItsEnd) {
  MakePlayer(view);
  player->SetDuration(60);
  player->SetFinalFrame(true);
  player->SetTimingCurve(tcLogarithmic);
  ASSERT_TRUE(player->Start(&source, &target, iettSweepClockwise));
  // The run is driven by its own timer through the message loop. 500 passes of at least 2 ms give
  // over a second for a 60 ms run. The logarithmic curve makes the middle steps vary, so only the
  // ends of the log are checked.
  for (int32_t i = 0; i < 500 && player->Running(); ++i) {
    vcl::Application->ProcessMessages();
    Sleep(2);
  }
  ASSERT_FALSE(player->Running());
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), "step 0");
  EXPECT_EQ(log[log.size() - 2], "paint target 1024");
  EXPECT_EQ(log.back(), "stop");
  EXPECT_EQ(view->PaintLockCount(), 0);
}

TEST_F(PlayerTest, PanZoomRunsPaintNoTargetAtTheEnd) {
  MakePlayer(view);
  TIEBitmap picture(80, 60, ie24RGB);
  picture.Fill(128);
  player->SetDuration(0);
  player->SetFinalFrame(true);
  ASSERT_TRUE(player->StartPanZoom(&picture, vcl::Rect(0, 0, 40, 30), vcl::Rect(40, 30, 80, 60), 50, 40));
  player->Tick();
  // Even with the final frame on, a pan-zoom run paints no target at its end.
  EXPECT_EQ(log, (std::vector<std::string>{"step 0", "paint frame 0", "step 1024", "paint frame 1024", "stop"}));
}

TEST(PlayerWithoutView, DrawsAndReportsFrames) {
  TIETransitionEffects player(nullptr);
  vcl::TBitmap source, target;
  transition_test::MakePatterns(source, target, 20, 10);
  // `sender` starts non-null, so the null check below proves the stop handler ran and was passed
  // the player's absent view.
  int32_t stops = 0;
  vcl::TObject* sender = &source;
  player.OnTransitionStop = [&](vcl::TObject* s) {
    ++stops;
    sender = s;
  };
  player.SetDuration(0);
  ASSERT_TRUE(player.Start(&source, &target, iettCrossDissolve));
  player.Tick();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(sender, nullptr);
}

TEST_F(PlayerTest, PanZoomLetterboxesOnTheViewsOwnBackground) {
  view->SetBackground(vcl::clNavy);
  view->SetBackgroundStyle(iebsChessboard);
  TIEBitmap picture;
  ASSERT_TRUE(picture.Allocate(40, 40, ie24RGB));
  picture.Fill(0x00FFFF);
  MakePlayer(view);
  // A window past the right and bottom edges: a 10 x 20 picture, centred between two bands.
  ASSERT_TRUE(player->StartPanZoom(&picture, vcl::Rect(30, 20, 60, 60), vcl::Rect(30, 20, 60, 60), 200, 150));
  // Drawing step 0 directly fires no events and needs no tick.
  player->Frames().DrawFrame(iettPanZoom, 0);
  vcl::TBitmap expected;
  expected.SetPixelFormat(vcl::pf24bit);
  expected.SetSize(200, 150);
  view->PaintBackgroundTo(expected.Canvas());
  vcl::TCanvas* frame = player->Frames().Frame()->Canvas();
  std::vector<vcl::TColor> seen;
  for (int32_t x : {0, 7, 21, 40, 60, 140, 170, 199})
    for (int32_t y : {0, 9, 33, 75, 149}) {
      // Each sampled point of the frame must equal what the view paints as its own background at
      // that point.
      EXPECT_EQ(frame->Pixels(x, y), expected.Canvas()->Pixels(x, y)) << x << ", " << y;
      seen.push_back(expected.Canvas()->Pixels(x, y));
    }
  // A chessboard, not one colour.
  EXPECT_NE(std::count(seen.begin(), seen.end(), seen.front()), ptrdiff_t(seen.size()));
  player->Stop();
}
