// A seeded random session of the image library's components on one form (tests/session/
// session.h), run under the X11 driver with freed memory poisoned. Every few dozen steps another
// choice of handlers that edit what they are handed is switched on; every N steps the form on the
// display is compared with a full repaint; at an empty state (grid, layers, objects and undo
// cleared) the process's GDI objects, windows, threads and open files equal their first count
// and its memory does not grow; a watchdog ends a run whose main thread stops answering, or is
// busy through most of the watchdog's bound while answering between. A fault names its seed and
// step.
//
// The settings, from the environment:
//   MERGEON_SESSION_SEED      the seed (default 1)
//   MERGEON_SESSION_STEPS     the steps to run: a replay of a fault runs its seed to its step
//                             (default 300; with MINUTES, unbounded)
//   MERGEON_SESSION_MINUTES   run until this many minutes have passed
//   MERGEON_SESSION_DROP      steps left out of the run, "12,40,41": a failing replay with a step
//                             dropped that still fails does not need that step
//   MERGEON_SESSION_SHORT     1: leave out the actions and handlers whose faults are known and
//                             mended elsewhere (the test suite's fixed seeds run so)
//   MERGEON_SESSION_LEAVE_OUT actions left out, named as the run's record names them, separated
//                             by ";" ("view: zoom;grid: clear"): a run past a known fault
//   MERGEON_SESSION_CHECK_EVERY   steps between screen checks (default 50)
//   MERGEON_SESSION_EMPTY_EVERY   steps between counts at the empty state (default 100)
//   MERGEON_SESSION_BOUND_MS      the watchdog's bound on an answer, and the window in which the
//                                 main thread may not be busy throughout (default 5000)
//   MERGEON_SESSION_TRACE     1: each step's action and the process's resources after it; the run
//                             goes on past a fault, every check with it; each count at the empty
//                             state names the step that made each GDI object held past the first
//   MERGEON_SESSION_MAPS      a folder: each count at the empty state writes the process's memory
//                             map and the C heap's growth by kind of block there
// One command runs a seed for an hour on its own display, or replays one to a step:
//   tools/session-run 7 --minutes 60
//   tools/session-run 7 --steps 412 [--drop 12,40]
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "imaging/base/startup.h"
#include "imaging/io/image_io.h"
#include "imaging/proc/image_proc.h"
#include "tests/session/session.h"
#include "tests/session/session_actions.h"
#include "tests/session/session_handlers.h"
#include "tests/support/session_empty_state.h"
#include "tests/support/session_pictures.h"
#include "tests/support/session_resources.h"
#include "tests/support/session_settings.h"
#include "tests/support/session_watchdog.h"
#include "tests/support/screen_capture.h"
#include "tests/support/session_fault_writer.h"
#include "tests/support/temp_folder.h"
#include "vcl/controls/application.h"
#include "vcl/controls/timer.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/win.h"

namespace {

using session::TSession;
using session::TSessionSettings;

// The actions this run draws from, with the sum of their weights.
struct TActionChoice {
  std::vector<size_t> actions;
  int32_t totalWeight = 0;
};

TActionChoice ChooseActions(const TSessionSettings& settings) {
  TActionChoice choice;
  const auto& actions = session::Actions();
  for (size_t i = 0; i < actions.size(); ++i)
    if ((!settings.shortRun || !actions[i].leftOutOfShortRuns) && !settings.leftOut.count(actions[i].name)) {
      choice.actions.push_back(i);
      choice.totalWeight += actions[i].weight;
    }
  return choice;
}

const session::TAction& DrawAction(const TActionChoice& choice, session::TStepRandom& r) {
  int32_t pick = r.Below(choice.totalWeight);
  for (size_t i : choice.actions) {
    const session::TAction& action = session::Actions()[i];
    if (pick < action.weight) return action;
    pick -= action.weight;
  }
  return session::Actions()[choice.actions.back()];
}

// The handlers on for the block of 40 steps that holds `step`, drawn from the block's own
// generator: each event of the table with a chance of one in fifty (a few a block), each doing
// one of what its component's handlers may do.
std::map<size_t, size_t> HandlersForBlock(uint64_t seed, int64_t step) {
  const int64_t block = (step - 1) / 40;
  session::TStepRandom r(seed, (uint64_t(1) << 40) | uint64_t(block));
  std::map<size_t, size_t> on;
  const auto& rows = session::HandlerRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool chosen = r.Chance(2);
    const int32_t action = r.Below(int32_t(session::HandlerActions(rows[i].slot).size()));
    if (chosen) on[i] = size_t(action);
  }
  return on;
}

// Runs `check` with every handler off, so that the check's own repaints edit nothing.
template <typename Check>
void WithHandlersOff(TSession& s, const Check& check) {
  const std::map<size_t, size_t> on = s.handlersOn;
  s.handlersOn.clear();
  check();
  s.handlersOn = on;
}

// The form on the display against a full repaint of it: the text edit ended, every run and load
// settled, the marching ants held where they are (the animation paused, so the repaint draws
// the phase the screen shows) and the outline's pause after a zoom or scroll over.
void CheckScreen(TSession& s) {
  WithHandlersOff(s, [&] {
    s.MakeMissing();
    if (s.vect && s.vect->IsTextEditing()) s.vect->DeactivateTextEdit();
    std::vector<std::pair<imaging::TImageView*, int32_t>> animated;
    for (imaging::TImageView* v : s.Views())
      if ((v->SelectionOptions() & imaging::iesoAnimated)) {
        animated.push_back({v, v->SelectionOptions()});
        v->SetSelectionOptions(v->SelectionOptions() & ~imaging::iesoAnimated);
      }
    // A zoom or scroll leaves the outline out, and a zoom filter waits, for a few ticks of the
    // selection timer: they run now, not between the two readings.
    for (imaging::TImageView* v : s.Views())
      for (int tick = 0; tick < 10 && v->SelectionTimer() && v->SelectionTimer()->Enabled(); ++tick)
        v->AnimationTimerTick(v->SelectionTimer());
    s.Settle();
    const std::string name = "session-" + std::to_string(s.seed) + "-" + std::to_string(s.step);
    const int changed = screen_test::PixelsAFullRepaintChanges(s.form->Handle(), name);
    if (changed != 0)
      s.Fault("the display differs from a full repaint of the form in " + std::to_string(changed) + " pixels");
    for (auto [v, options] : animated)
      if (v == s.view || v == s.navigator || v == s.vect) v->SetSelectionOptions(options);
  });
}

// The empty state: the components emptied (no grid images, one empty layer, no selection pushed,
// no objects, no undo), then freed and made again, so that what a live component keeps for its
// life (the grid's loader threads, the vector view's text editor, buffers sized by its last
// picture) is gone too: what the process still holds then is what freed components left behind.
void EmptyEverything(TSession& s) {
  s.MakeMissing();
  s.grid->Clear();
  for (imaging::TImageView* v : s.Views()) {
    // The pushed selections go while the layers they were pushed on are still there.
    while (v->SelectionStackCount() > 0) v->PopSelection(true, 0);
    v->ClearSelection();
    if (v->LayersCount() > 1) v->ClearLayers();
    v->ClearImage();
    if (v->GetProc()) {
      v->GetProc()->ClearAllUndo();
      v->GetProc()->ClearAllRedo();
    }
  }
  s.vect->RemoveAllObjects();
  s.vect->ClearObjUndo();
  s.Settle();
  delete s.view;
  delete s.navigator;
  delete s.vect;
  delete s.grid;
  s.MakeMissing();
  s.Settle();
}


// Every service the steps use, once, before the first count at the empty state: the platform
// and the codecs start threads and load libraries on their first use and keep them, which
// would otherwise read as a rise at the first count after it. The same for every seed, and
// drawing nothing from any step's generator.
void WarmUp(TSession& s) {
  s.MakeMissing();
  for (const session::TPictureFile& file : s.pictures) {
    try {
      s.view->GetIO()->LoadFromFile(file.name);
    } catch (const vcl::Exception&) {
      // A damaged file: its failure is the load's answer.
    }
    s.grid->SetImageFileName(s.grid->AppendImage(), file.name);
  }
  s.Settle();
  imaging::TIEVectorObject text = s.vect->Template();
  text.Kind = imaging::vkText;
  text.X2 = text.Y2 = 60;
  text.Text = "warm";
  s.vect->ActivateTextEdit(s.vect->AddNewObject(text));
  s.vect->DeactivateTextEdit();
  s.Settle();
  // Every window painted whole, as the screen checks paint them, before anything is counted.
  RedrawWindow(s.form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  screen_test::WaitUntilDrawnOnDisplay();
  s.Settle();
}

void CheckEmptyState(TSession& s, session::TEmptyStateCounts& counts) {
  WithHandlersOff(s, [&] {
    EmptyEverything(s);
    screen_test::WaitUntilQueueHandled();
    s.Settle();
    for (const std::string& rise : counts.Count(s.step, s.Where())) s.Fault(rise);
  });
}

TEST(ImagingSession, ARandomSessionEndsWithoutFaultOrDifferenceFromARepaint) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  const TSessionSettings settings = session::SettingsFromEnvironment();
  const session::TFaultWriter faultWriter(settings.seed);

  TestTempFolder folder;
  TSession s;
  s.seed = settings.seed;
  s.pictures = session::MakePictureFiles(folder.UnixPath(), folder.Path());
  ASSERT_FALSE(s.pictures.empty()) << "ImageMagick wrote no pictures";

  imaging::IEStaticInitialize();
  vcl::Application->OnException = [&s](vcl::TObject*, vcl::Exception* e) {
    s.Fault("an exception reached the application: " + e->Message());
  };
  const bool gdiCounted = session::GdiCountFollowsObjects();
  if (!gdiCounted) std::printf("session: the GDI handle table does not follow objects made: GDI objects not compared\n");

  std::vector<std::string> unbound;
  ASSERT_FALSE(session::HandlerRows(&unbound).empty());
  for (const std::string& event : unbound) ADD_FAILURE() << event << ": no method of the handler object has its signature";

  WithHandlersOff(s, [&] { WarmUp(s); });
  const TActionChoice choice = ChooseActions(settings);
  ASSERT_FALSE(choice.actions.empty()) << "every action is left out";
  session::TEmptyStateCounts emptyState("session", gdiCounted, settings.trace, settings.mapsFolder);
  std::map<std::string, int64_t> actionsRun;
  {
    session::TWatchdog watchdog(settings.seed, settings.boundMs);
    watchdog.Enter(0, "the empty state");
    CheckEmptyState(s, emptyState);
    const auto started = std::chrono::steady_clock::now();
    int64_t lastBlock = -1;
    for (int64_t step = 1; step <= settings.steps && (s.faults.empty() || settings.trace); ++step) {
      if (settings.minutes > 0 &&
          std::chrono::steady_clock::now() - started > std::chrono::duration<double, std::ratio<60>>(settings.minutes))
        break;
      s.step = step;
      session::TFaultWriter::Enter(step, "between steps");
      if ((step - 1) / 40 != lastBlock) {
        lastBlock = (step - 1) / 40;
        s.handlersOn = HandlersForBlock(settings.seed, step);
        if (settings.trace)
          for (const auto& [row, action] : s.handlersOn)
            std::printf("session: seed %llu steps %lld-%lld: %s %s\n", static_cast<unsigned long long>(settings.seed),
                        static_cast<long long>(step), static_cast<long long>(step + 39),
                        session::HandlerRows()[row].name.c_str(),
                        session::HandlerActions(session::HandlerRows()[row].slot)[action].c_str());
      }
      if (settings.dropped.count(step)) continue;
      s.MakeMissing();
      session::InstallHandlers(s);
      session::TStepRandom r(settings.seed, uint64_t(step));
      const session::TAction& action = DrawAction(choice, r);
      s.action = action.name;
      session::TFaultWriter::Enter(step, action.name);
      watchdog.Enter(step, action.name);
      ++actionsRun[action.name];
      try {
        action.run(s, r);
      } catch (const session::TComponentGone&) {
        // A handler freed the component the action went on with: the step ends there.
      } catch (const vcl::Exception& e) {
        s.Fault("the action raised " + e.Message());
      } catch (const std::exception& e) {
        s.Fault(std::string("the action raised ") + e.what());
      }
      s.Settle();
      if (settings.trace)
        std::printf("session: %s: %s\n", s.Where().c_str(), session::Describe(session::CountResources()).c_str());
      emptyState.NoteStep(s.Where());
      if (step % settings.checkEvery == 0 && (s.faults.empty() || settings.trace)) {
        watchdog.Enter(step, "the screen check");
        CheckScreen(s);
        emptyState.NoteStep("the screen check at " + s.Where());
      }
      if (step % settings.emptyEvery == 0 && (s.faults.empty() || settings.trace)) {
        watchdog.Enter(step, "the empty state");
        CheckEmptyState(s, emptyState);
      }
      if (::testing::Test::HasFailure() && s.faults.empty()) s.Fault("a check of the screen's helpers failed");
    }
    std::printf("session: seed %llu ran to step %lld\n", static_cast<unsigned long long>(settings.seed),
                static_cast<long long>(s.step));
    const session::TWatchdog::TBusiest busiest = watchdog.Busiest();
    std::printf("session: busiest window of the bound: questions open %.0f%% of it, the main "
                "thread's wait for a processor left out (%u ms open, %u ms of them that wait), step %lld (%s)\n",
                busiest.share * 100, busiest.openMs, busiest.queuedMs, static_cast<long long>(busiest.step),
                busiest.action.c_str());
    for (const auto& [name, slowest] : watchdog.SlowestAnswers())
      std::printf("session: slowest answer %5u ms, %lld runs: %s\n", slowest,
                  static_cast<long long>(actionsRun.count(name) ? actionsRun[name] : 0), name.c_str());
    s.action = "the end";
    watchdog.Enter(s.step, "the end");
    s.FreeAll();
    screen_test::WaitUntilQueueHandled();
  }
  vcl::Application->OnException = nullptr;
  imaging::IEStaticFinalize();
  for (const std::string& fault : s.faults) ADD_FAILURE() << fault;
}

}  // namespace
