// Steps of the long random session that met a fault, each replayed alone: the session's form
// made afresh, the handler that was on then switched on, and the step's action drawn from the
// step's own generator, as the run drew it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "imaging/base/startup.h"
#include "tests/session/session.h"
#include "tests/session/session_actions.h"
#include "tests/session/session_handlers.h"
#include "tests/support/session_pictures.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/scope_exit.h"

namespace {

struct TReplayedStep {
  uint64_t seed;
  int64_t step;
  const char* action;   // as the run's record names it
  const char* handler;  // the handler row that was on, as the record names it
  const char* does;     // what that handler did, as the record names it
};

const TReplayedStep kSteps[] = {
    // A picture loaded into the vector view: its resolution updates the view, whose bars come
    // out, and the size handler frees the form with the view's reading object.
    {41, 4988, "vector view: load a picture", "the vector view's OnResize", "frees the form"},
};

TEST(SessionReplayedSteps, EachEndsWithoutFault) {
  imaging::IEStaticInitialize();
  vcl::TScopeExit finalize([] { imaging::IEStaticFinalize(); });
  TestTempFolder folder;
  for (const TReplayedStep& replayed : kSteps) {
    SCOPED_TRACE(std::string("seed ") + std::to_string(replayed.seed) + " step " + std::to_string(replayed.step));
    session::TSession s;
    s.seed = replayed.seed;
    s.step = replayed.step;
    s.pictures = session::MakePictureFiles(folder.UnixPath(), folder.Path());
    ASSERT_FALSE(s.pictures.empty()) << "ImageMagick wrote no pictures";
    const session::TAction* action = nullptr;
    for (const session::TAction& a : session::Actions())
      if (std::string(a.name) == replayed.action) action = &a;
    ASSERT_NE(action, nullptr);
    const std::vector<session::THandlerRow>& rows = session::HandlerRows();
    for (size_t row = 0; row < rows.size(); ++row) {
      if (rows[row].name != replayed.handler) continue;
      const std::vector<std::string> does = session::HandlerActions(rows[row].slot);
      for (size_t what = 0; what < does.size(); ++what)
        if (does[what] == replayed.does) s.handlersOn[row] = what;
    }
    ASSERT_EQ(s.handlersOn.size(), 1u) << replayed.handler << " " << replayed.does;
    const std::map<size_t, size_t> on = std::exchange(s.handlersOn, {});
    s.MakeMissing();
    s.Settle();
    s.handlersOn = on;
    session::InstallHandlers(s);
    s.action = action->name;
    session::TStepRandom r(replayed.seed, uint64_t(replayed.step));
    try {
      action->run(s, r);
    } catch (const session::TComponentGone&) {
      // A handler freed the component the action went on with: the step ends there.
    }
    s.handlersOn.clear();
    s.Settle();
    EXPECT_TRUE(s.faults.empty()) << (s.faults.empty() ? "" : s.faults.front());
  }
}

}  // namespace
