// Handlers of a view's transition that change what they are handed, one case per row of the
// table of handler call sites (tests/support/handler_call_sites.txt) whose driver is the view's
// transition, and per edit its row lists: resample the view's picture, or replace it. A run
// that ends on its first tick reaches the step, paint and stop events in that tick; the row's
// event answers with the edit at its first call. The tick goes on over what the handler left:
// nothing freed or past a picture is touched (freed memory poisoned, these cases again on the
// guarded heap), the run ends once, and the view keeps the handler's picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/base/startup.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "imaging/transitions/transition_player.h"
#include "imaging/view/image_view.h"
#include "tests/imaging/transitions/transition_pictures.h"
#include "tests/support/handler_edit_table.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/bitmap.h"

using namespace imaging;
using handler_edits::TEditCase;

namespace {

class TransitionHandlerEdits : public ::testing::TestWithParam<TEditCase> {
 protected:
  void SetUp() override {
    IEStaticInitialize();
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(40, 40, 300, 250);
    view = new TImageView(form.get());
    view->SetParent(form.get());
    view->SetBounds(0, 0, 200, 150);
    form->Show();
    vcl::Application->ProcessMessages();
    view->GetIEBitmap()->Allocate(120, 90, ie24RGB);
    view->GetIEBitmap()->Fill(0x406080);
    view->Update();
    transition_test::MakePatterns(source, target, 200, 150);
  }
  void TearDown() override {
    form.reset();
    vcl::Application->ProcessMessages();
    IEStaticFinalize();
  }

  // Makes the edit; answers the picture's width it leaves.
  int32_t Edit(const std::string& edit) {
    if (edit == "resample") {
      view->GetProc()->Resample(7, 5, rfTriangle);
      return 7;
    }
    if (edit == "replace the picture") {
      TIEBitmap other(31, 17, ie8g);
      other.Fill(77);
      view->GetIEBitmap()->Assign(&other);
      view->Update();
      return 31;
    }
    ADD_FAILURE() << "the transition handler-edit test makes no edit \"" << edit << "\": teach it, or fix the table";
    return -1;
  }

  std::unique_ptr<vcl::TForm> form;
  TImageView* view = nullptr;
  vcl::TBitmap source, target;
};

}  // namespace

TEST_P(TransitionHandlerEdits, TheEditIsKeptAndTheTickGoesOnOverWhatExists) {
  const TEditCase& c = GetParam();
  SCOPED_TRACE(c.row.Key() + ", the handler's edit: " + c.edit);
  std::string event;
  if (c.row.Key() == "imaging/transitions/transition_player.cpp TIETransitionEffects::Tick OnTransitionStep")
    event = "step";
  else if (c.row.Key() == "imaging/transitions/transition_player.cpp TIETransitionEffects::Tick onPaint_")
    event = "paint";
  else if (c.row.Key() == "imaging/transitions/transition_player.cpp TIETransitionEffects::Stop OnTransitionStop")
    event = "stop";
  else
    FAIL() << "the transition driver does not reach " << c.row.Key();
  bool edited = false;
  int32_t width = -1, stops = 0;
  auto editAt = [&](const std::string& heard) {
    if (heard != event || edited) return;
    edited = true;
    width = Edit(c.edit);
  };
  view->SetOnTransitionStep([&](vcl::TObject*, int32_t) { editAt("step"); });
  view->SetOnTransitionPaint([&](vcl::TObject*, vcl::TBitmap*, TIETransitionEffects*, int32_t) { editAt("paint"); });
  view->SetOnTransitionStop([&](vcl::TObject*) {
    ++stops;
    editAt("stop");
  });
  auto* player = dynamic_cast<TIETransitionEffects*>(view->Transitions());
  ASSERT_NE(player, nullptr);
  // A run that ends on its first tick reaches every handler in that tick.
  player->SetDuration(0);
  player->SetFinalFrame(true);
  ASSERT_TRUE(player->Start(&source, &target, iettCrossDissolve));
  player->Tick();
  vcl::Application->ProcessMessages();
  ASSERT_TRUE(edited) << "the tick did not fire the event";
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(view->GetIEBitmap()->Width(), width);
  view->Invalidate();
  vcl::Application->ProcessMessages();
  EXPECT_EQ(view->GetIEBitmap()->Width(), width);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, TransitionHandlerEdits,
                         testing::ValuesIn(handler_edits::DrivenCases(__FILE__, {"view transition"})),
                         handler_edits::CaseName);
