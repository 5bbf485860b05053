// A seeded random session of the compositor's main form as the program starts it (form data,
// skin on), under the X11 driver with freed memory poisoned, driven by the display's own input
// (tests/session/form/form_session.h): slot loads of pictures ImageMagick wrote in every format
// the loader reads, damaged copies among them; palette edits and drags; the blend modes, the
// opacity, the overlay modes and the mask presets; New Image; Transfer, Flatten, the zooms; Save,
// read back by ImageMagick; Copy; the window resized, maximised and restored. Every N steps the
// form on the display is compared with a full repaint; at the empty state (the form freed and
// made again) the process's GDI objects, windows, threads and open files equal their first count
// and its memory does not grow; a watchdog ends a run whose main thread stops answering, or is
// busy through most of its bound. A fault names its seed and step. The settings are a session's (tests/support/session_settings.h); one
// command runs a seed for an hour on its own display, or replays one to a step:
//   tools/session-run 7 --form --minutes 60
//   tools/session-run 7 --form --steps 412 [--drop 12,40]
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "app/library_startup.h"
#include "tests/session/form/form_session.h"
#include "tests/session/form/form_session_actions.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/support/session_fault_writer.h"
#include "tests/support/session_empty_state.h"
#include "tests/support/session_pictures.h"
#include "tests/support/session_resources.h"
#include "tests/support/session_settings.h"
#include "tests/support/session_watchdog.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/sysutils.h"

namespace {

using form_session::TFormAction;
using form_session::TFormSession;

// The main form's settings file: the platform keeps it in the Windows folder.
std::string SettingsFile() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\Mergeon.ini";
}

// The published handlers the form's own events and its components' are bound to.
std::set<std::string> HandlersBoundOnTheForm(app::TForm1* form) {
  std::set<std::string> bound;
  std::vector<vcl::TObject*> objects = {form};
  for (int i = 0; i < form->ComponentCount(); ++i) objects.push_back(form->Components(i));
  for (vcl::TObject* object : objects)
    for (const vcl::TPropInfo* prop : vcl::GetPropList(object))
      if (prop->Kind == vcl::tkMethod) {
        const vcl::TMethod method = vcl::GetMethodProp(object, prop);
        if (method.Data == form && !method.Name.empty()) bound.insert(method.Name);
      }
  return bound;
}

TEST(MainFormSessionTable, EveryHandlerOfTheFormIsInTheActionTableOrLeftOutWithAReason) {
  app::StartLibraries();
  app::TForm1* form = vcl::NewForm<app::TForm1>(nullptr);
  const std::set<std::string> bound = HandlersBoundOnTheForm(form);
  delete form;
  app::StopLibraries();
  ASSERT_FALSE(bound.empty()) << "the form data binds no handler";

  std::set<std::string> reached, leftOut;
  for (const TFormAction& action : form_session::FormActions())
    for (const char* handler : action.handlers) reached.insert(handler);
  for (const form_session::THandlerLeftOut& left : form_session::HandlersLeftOut()) {
    EXPECT_TRUE(left.reason && *left.reason) << left.handler << " is left out without a reason";
    EXPECT_FALSE(reached.count(left.handler)) << left.handler << " is both reached by an action and left out";
    leftOut.insert(left.handler);
  }
  for (const std::string& handler : bound)
    EXPECT_TRUE(reached.count(handler) || leftOut.count(handler))
        << handler << " is in neither the action table nor the list of handlers left out";
  // A row naming what the form no longer publishes is stale.
  for (const std::set<std::string>* named : {&reached, &leftOut})
    for (const std::string& handler : *named)
      EXPECT_NE(vcl::FindPublishedMethod(app::TForm1::StaticClass(), handler), nullptr)
          << handler << " is no published handler of the form";
}

// The actions this run draws from, with the sum of their weights.
struct TActionChoice {
  std::vector<size_t> actions;
  int32_t totalWeight = 0;
};

TActionChoice ChooseActions(const session::TSessionSettings& settings) {
  TActionChoice choice;
  const auto& actions = form_session::FormActions();
  for (size_t i = 0; i < actions.size(); ++i)
    if (!settings.leftOut.count(actions[i].name)) {
      choice.actions.push_back(i);
      choice.totalWeight += actions[i].weight;
    }
  return choice;
}

const TFormAction& DrawAction(const TActionChoice& choice, session::TStepRandom& r) {
  int32_t pick = r.Below(choice.totalWeight);
  for (size_t i : choice.actions) {
    const TFormAction& action = form_session::FormActions()[i];
    if (pick < action.weight) return action;
    pick -= action.weight;
  }
  return form_session::FormActions()[choice.actions.back()];
}

// Runs one action with the step's dialogs answered, and records what the step met that it
// must not: a dialog it could not answer.
void RunAction(TFormSession& s, const TFormAction& action, session::TStepRandom& r) {
  s.action = action.name;
  session::TFaultWriter::Enter(s.step, action.name);
  s.plan = {};
  s.messages.clear();
  s.strayDialogs.clear();
  {
    form_session::TDialogAnswers answers(s);
    action.run(s, r);
    s.AwaitInput();
  }
  for (const std::string& stray : s.strayDialogs) s.Fault("a dialog the step could not answer: " + stray);
  if (s.trace)
    for (const std::string& message : s.messages)
      std::printf("form session: %s: the program said: %s\n", s.Where().c_str(), message.c_str());
}

// The pointer away and the hover it left gone, so that the screen and a repaint draw no control
// as hovered.
void RestThePointer(TFormSession& s) {
  screen_test::MovePointerAway();
  s.AwaitInput();
}

void CheckScreen(TFormSession& s) {
  RestThePointer(s);
  const std::string name = "form-session-" + std::to_string(s.seed) + "-" + std::to_string(s.step);
  const int changed = screen_test::PixelsAFullRepaintChangesKeptOnDifference(s.form->Handle(), name);
  if (changed != 0)
    s.Fault("the display differs from a full repaint of the form in " + std::to_string(changed) + " pixels");
}

// The empty state holds nothing of the user's: the clipboard's picture, which the process keeps
// for other programs, goes with the form.
void EmptyTheClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

// The empty state: the form freed and made again as the program makes it, the clipboard emptied.
// What the process still holds then beyond its first such count is what the freed form left
// behind.
void CheckEmptyState(TFormSession& s, session::TEmptyStateCounts& counts) {
  s.FreeForm();
  EmptyTheClipboard();
  screen_test::WaitUntilQueueHandled();
  s.MakeForm();
  RestThePointer(s);
  screen_test::WaitUntilDrawnOnDisplay();
  for (const std::string& rise : counts.Count(s.step, s.Where())) s.Fault(rise);
}

// Every action once, and a picture of every format and size loaded once, before the first count
// at the empty state: the platform's dialogs, the codecs and the clipboard start threads, load
// libraries and size their buffers on their first use and keep them, which would otherwise read
// as a rise at the first count after. The same for every seed: drawn from a generator of seed 0,
// none of the steps'.
void WarmUp(TFormSession& s) {
  // The largest picture in every slot, so that the commands below (a save, a copy, the window
  // maximised) size their buffers for it too.
  const session::TPictureFile* largest = nullptr;
  for (const session::TPictureFile& file : s.pictures) {
    if (file.damaged) continue;
    if (!largest || file.label.find("1600x1200") != std::string::npos) largest = &file;
    if (file.label.find("1600x1200") != std::string::npos) break;
  }
  for (const session::TPictureFile& file : s.pictures) {
    if (file.damaged || (&file != largest && file.label.find("160x120") == std::string::npos)) continue;
    try {
      s.form->LoadBase(file.name);
      if (&file == largest) {
        s.form->LoadOverlay(file.name);
        s.form->LoadMask(file.name);
      }
    } catch (const vcl::Exception&) {
      // A format the slots do not read: its error is the load's answer.
    }
    s.AwaitInput();
  }
  if (largest) {
    s.form->LoadBase(largest->name);
    s.AwaitInput();
  }
  const auto& actions = form_session::FormActions();
  for (size_t i = 0; i < actions.size(); ++i) {
    session::TStepRandom r(0, (uint64_t(1) << 41) | i);
    RunAction(s, actions[i], r);
  }
  s.faults.clear();
}

TEST(MainFormSession, ARandomSessionEndsWithoutFaultOrDifferenceFromARepaint) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  if (!display_input::Available()) GTEST_SKIP() << "needs xdotool";
  const session::TSessionSettings settings = session::SettingsFromEnvironment();
  const session::TFaultWriter faultWriter(settings.seed);

  TestTempFolder folder;
  TFormSession s;
  s.seed = settings.seed;
  s.trace = settings.trace;
  s.unixFolder = folder.UnixPath();
  s.programFolder = folder.Path();
  s.pictures = session::MakePictureFiles(folder.UnixPath(), folder.Path());
  ASSERT_FALSE(s.pictures.empty()) << "ImageMagick wrote no pictures";
  // The image library reads GIF, the program's slots do not: a clear error is their answer, as
  // for a damaged file.
  for (session::TPictureFile& file : s.pictures)
    if (file.name.ends_with(u".gif")) {
      file.damaged = true;
      file.label += " (a format the slots do not read)";
    }

  // The program as a user first starts it: no settings kept from an earlier run.
  vcl::DeleteFile(SettingsFile());
  app::StartLibraries();
  screen_test::MovePointerAway();
  s.MakeForm();
  const bool gdiCounted = session::GdiCountFollowsObjects();
  if (!gdiCounted) std::printf("form session: the GDI handle table does not follow objects made: GDI objects not compared\n");

  const auto warmUpStarted = std::chrono::steady_clock::now();
  WarmUp(s);
  std::printf("form session: warmed up in %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - warmUpStarted).count());
  const TActionChoice choice = ChooseActions(settings);
  ASSERT_FALSE(choice.actions.empty()) << "every action is left out";
  session::TEmptyStateCounts emptyState("form session", gdiCounted, settings.trace, settings.mapsFolder);
  std::map<std::string, int64_t> actionsRun;
  {
    session::TWatchdog watchdog(settings.seed, settings.boundMs);
    s.watchdog = &watchdog;
    watchdog.Enter(0, "the empty state");
    CheckEmptyState(s, emptyState);
    const auto started = std::chrono::steady_clock::now();
    for (int64_t step = 1; step <= settings.steps && (s.faults.empty() || settings.trace); ++step) {
      if (settings.minutes > 0 &&
          std::chrono::steady_clock::now() - started > std::chrono::duration<double, std::ratio<60>>(settings.minutes))
        break;
      s.step = step;
      if (settings.dropped.count(step)) continue;
      session::TStepRandom r(settings.seed, uint64_t(step));
      const TFormAction& action = DrawAction(choice, r);
      watchdog.Enter(step, action.name);
      ++actionsRun[action.name];
      RunAction(s, action, r);
      if (settings.trace)
        std::printf("form session: %s: %s; %s\n", s.Where().c_str(), s.State().c_str(),
                    session::Describe(session::CountResources()).c_str());
      emptyState.NoteStep(s.Where());
      if (step % settings.checkEvery == 0 && (s.faults.empty() || settings.trace)) {
        watchdog.Enter(step, "the screen check");
        CheckScreen(s);
        emptyState.NoteStep("the screen check at " + s.Where());
      }
      if (step % settings.emptyEvery == 0 && (s.faults.empty() || settings.trace)) {
        watchdog.Enter(step, "the empty state");
        s.action = "the empty state";
        CheckEmptyState(s, emptyState);
      }
      if (::testing::Test::HasFailure() && s.faults.empty()) s.Fault("a check of the display's helpers failed");
    }
    std::printf("form session: seed %llu ran to step %lld in %.1f s\n", static_cast<unsigned long long>(settings.seed),
                static_cast<long long>(s.step),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    const session::TWatchdog::TBusiest busiest = watchdog.Busiest();
    std::printf("form session: busiest window of the bound: questions open %.0f%% of it, the main "
                "thread's wait for a processor left out (%u ms open, %u ms of them that wait), step %lld (%s)\n",
                busiest.share * 100, busiest.openMs, busiest.queuedMs, static_cast<long long>(busiest.step),
                busiest.action.c_str());
    for (const auto& [name, slowest] : watchdog.SlowestAnswers())
      std::printf("form session: slowest answer %5u ms, %lld runs: %s\n", slowest,
                  static_cast<long long>(actionsRun.count(name) ? actionsRun[name] : 0), name.c_str());
    s.action = "the end";
    watchdog.Enter(s.step, "the end");
    s.FreeForm();
    screen_test::WaitUntilQueueHandled();
    s.watchdog = nullptr;
  }
  app::StopLibraries();
  vcl::DeleteFile(SettingsFile());
  for (const std::string& fault : s.faults) ADD_FAILURE() << fault;
}

}  // namespace
