// A seeded random session of the compositor's main form as the program starts it (its form data,
// skin on), driven by the display's own input: clicks, drags and keys given on the X display, the
// dialogs they open answered through their windows. Each step draws from a generator seeded by
// the run's seed and the step's number alone, and waits until the program has handled what it
// was given, so that a run replays to any step exactly and steps can be dropped from a replay.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "tests/support/session_pictures.h"
#include "tests/support/step_random.h"
#include "vcl/runtime/win.h"

namespace session {
class TWatchdog;
}

namespace form_session {

// How the step answers the dialogs its input opens: a file dialog gets `fileName` (empty:
// cancelled), the question whether to overwrite a file `overwrite`, the colour dialog its OK
// (`colourTaken`) or its close; a message box its OK, its text kept.
struct TDialogPlan {
  std::string fileName;
  bool overwrite = true;
  bool colourTaken = true;
};

struct TFormSession {
  uint64_t seed = 0;
  int64_t step = 0;
  const char* action = "start";

  app::TForm1* form = nullptr;
  std::vector<session::TPictureFile> pictures;
  // Where saves go: the folder's Unix path and the program's name for it.
  std::string unixFolder, programFolder;

  TDialogPlan plan;
  // The texts of the message boxes the step met, and the dialogs it did not expect.
  std::vector<std::string> messages;
  std::vector<std::string> strayDialogs;
  std::mutex dialogLock;

  std::vector<std::string> faults;
  bool trace = false;
  // Told when the session's own checks run on the program's thread, so that their time is not
  // counted as the program's answer to an action.
  session::TWatchdog* watchdog = nullptr;

  // The form as WinMain makes it: the application's main form under the program's title, shown
  // and in the foreground; freed again.
  void MakeForm();
  void FreeForm();
  // Runs the program's loop, with its idle step, until the display's input given so far has
  // been handled, no dialog is open, and a stretch passes with nothing waiting.
  void AwaitInput();
  // Records a fault of this step.
  void Fault(const std::string& what);
  // "seed S step K (action)", for every message of the run.
  std::string Where() const;
  // What the form holds and shows: the slots' and the result's sizes, the settings, the window:
  // two runs of a seed to a step hold the same.
  std::string State() const;
};

// Whether a user could click the control: it and every parent shown.
bool Showing(vcl::TControl* control);
// The control's centre on the screen.
POINT ScreenCentre(vcl::TControl* control);

// Input given on the display, from another thread while the program runs its loop; each waits
// until the program has handled it (AwaitInput). A control that does not show is not clicked:
// false.
void GiveInput(TFormSession& s, const std::function<void()>& input);
bool Click(TFormSession& s, vcl::TControl* control);
void ClickAt(TFormSession& s, POINT at);
// Keys named as the display names them ("Down", "Return", "5"), one after another.
void PressKeys(TFormSession& s, const std::vector<std::string>& keys);
// A drag with the left button: pressed at `from`, moved in two steps to `to`, released there.
void Drag(TFormSession& s, POINT from, POINT to);

// Answers the dialogs of the program's thread by the session's plan while it lives.
class TDialogAnswers {
 public:
  explicit TDialogAnswers(TFormSession& s);
  ~TDialogAnswers();
  TDialogAnswers(const TDialogAnswers&) = delete;
  TDialogAnswers& operator=(const TDialogAnswers&) = delete;

 private:
  static DWORD WINAPI Run(void* self);
  void Answer(HWND dialog);
  TFormSession& s_;
  DWORD programThread_;
  HANDLE thread_ = nullptr;
  volatile bool stop_ = false;
};

}  // namespace form_session
