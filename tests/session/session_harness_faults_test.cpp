// Faults of the random session's own code that its long runs met: an action that held a
// component's part across a call whose handler freed it, and a run that left its test early
// (a step's failure thrown out of it) ending with its form still up and handlers on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "imaging/model/ie_bitmap.h"
#include "tests/session/session.h"
#include "tests/session/session_actions.h"
#include "tests/session/session_handlers.h"
#include "vcl/runtime/win.h"

namespace {

// The form's own events (its hide, its destroy) fire as the session frees it: the handlers they
// reach read the session, which is still whole then, and act no more.
TEST(SessionEnd, ASessionEndedWithItsFormUpFreesItWhileItsHandlersCanStillReadIt) {
  HWND formWnd = nullptr;
  {
    session::TSession s;
    s.MakeMissing();
    formWnd = s.form->Handle();
    const std::vector<session::THandlerRow>& rows = session::HandlerRows();
    for (size_t row = 0; row < rows.size(); ++row)
      if (rows[row].slot == session::skForm) s.handlersOn[row] = 2;  // the edit: resizes the form
    session::InstallHandlers(s);
  }
  EXPECT_FALSE(::IsWindow(formWnd));
}

// "view: process with undo" saves an undo first, whose handler frees the form: the action ends
// there, whichever processing the step drew, and neither the view's processing object nor its
// picture, held from before, is used.
TEST(SessionHarnessFaults, AProcessingWhoseUndoHandlerFreesTheFormEndsTheAction) {
  const session::TAction* process = nullptr;
  for (const session::TAction& action : session::Actions())
    if (std::string(action.name) == "view: process with undo") process = &action;
  ASSERT_NE(process, nullptr);
  size_t undoRow = SIZE_MAX;
  const std::vector<session::THandlerRow>& rows = session::HandlerRows();
  for (size_t row = 0; row < rows.size(); ++row)
    if (rows[row].slot == session::skView && rows[row].event == "OnSaveUndo") undoRow = row;
  ASSERT_NE(undoRow, SIZE_MAX);
  constexpr uint64_t kSeed = 1;
  session::TSession s;
  s.seed = kSeed;
  // Each processing the action draws from (its first number), on a step that draws it.
  for (int32_t processing = 0; processing < 5; ++processing) {
    SCOPED_TRACE(processing);
    uint64_t step = 1;
    while (session::TStepRandom(kSeed, step).Below(5) != processing) ++step;
    s.step = int64_t(step);
    s.MakeMissing();
    s.view->GetIEBitmap()->Allocate(60, 40, imaging::ie24RGB);
    s.view->GetIEBitmap()->Fill(0x808080);
    s.view->Update();
    s.handlersOn = {{undoRow, 0}};  // frees the form
    session::InstallHandlers(s);
    session::TStepRandom r(kSeed, step);
    try {
      process->run(s, r);
    } catch (const session::TComponentGone&) {
      // The step ends where the freed view is reached for.
    }
    s.handlersOn.clear();
    EXPECT_EQ(s.form.get(), nullptr);
  }
}

}  // namespace
