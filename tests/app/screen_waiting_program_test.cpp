// The program waiting for its user does no work, under the X11 driver (skipped elsewhere): started
// as WinMain starts it, with its open or save dialog shown (for two seconds) or with only its main
// window (for ten, the pointer away or resting on the picture; for two, resting on a button or a
// title button; the pointer still heard when it leaves), once the windows settle its main thread
// handles no message and no timer (but the platform's blinking of a caret) and the skin paints no
// scroll bar. The skinned bars still follow what happens to them: after the open dialog's file
// list is scrolled, resized and uncovered, the display shows what a full repaint shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "skin/controls/skinned_dialogs.h"
#include "skin/forms/adapters/scroll_wnd.h"
#include "skin/forms/skin_provider.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/display_input.h"
#include "tests/support/modal_visit.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace app_test;

namespace {

// What the main thread handled while it was counted: messages taken from its queue (timers
// among them) and messages sent to its windows; the first few are kept to name the culprit.
struct ThreadActivity {
  std::atomic<bool> counting{false};
  std::atomic<long> taken{0}, timers{0}, sent{0};
  static constexpr int kKept = 12;
  std::atomic<int> keptCount{0};
  UINT keptMessages[kKept] = {};
  HWND keptWindows[kKept] = {};

  void Reset() {
    taken = timers = sent = 0;
    keptCount = 0;
  }
  long Total() const { return taken + sent; }
  void Keep(UINT message, HWND wnd) {
    const int at = keptCount++;
    if (at >= kKept) return;
    keptMessages[at] = message;
    keptWindows[at] = wnd;
  }
  std::string Described() const {
    std::string text;
    for (int i = 0; i < std::min<int>(keptCount, kKept); ++i) {
      char item[96];
      std::snprintf(item, sizeof item, " 0x%04X to %s;", keptMessages[i], ClassNameOf(keptWindows[i]).c_str());
      text += item;
    }
    return text;
  }
};
ThreadActivity activity;

constexpr UINT kSystemTimer = 0x0118;  // the platform's own timers

// The caret of a focused edit blinks by the platform's own timer: that is the platform's work,
// not the program's, and a user waiting in front of an edit sees it.
bool CaretBlink(const MSG& msg) {
  if (msg.message != kSystemTimer) return false;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetCurrentThreadId(), &info) && info.hwndCaret == msg.hwnd;
}

LRESULT CALLBACK CountTakenMessage(int code, WPARAM removed, LPARAM param) {
  if (code == HC_ACTION && removed == PM_REMOVE && activity.counting) {
    const auto* msg = reinterpret_cast<const MSG*>(param);
    if (!CaretBlink(*msg)) {
      ++activity.taken;
      if (msg->message == WM_TIMER || msg->message == kSystemTimer) ++activity.timers;
      activity.Keep(msg->message, msg->hwnd);
    }
  }
  return CallNextHookEx(nullptr, code, removed, param);
}

LRESULT CALLBACK CountSentMessage(int code, WPARAM wParam, LPARAM param) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(param);
  // A modal loop that runs dry tells the dialog's owner so, after each blink of the caret too:
  // the platform's notice; whatever the program does on it shows in the counts.
  if (code == HC_ACTION && activity.counting && sent->message != WM_ENTERIDLE) {
    ++activity.sent;
    activity.Keep(sent->message, sent->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, param);
}

// What one quiet spell showed.
struct QuietSpell {
  bool found = false;
  bool started = true;
  std::string waiting;  // what the window was still waiting for, when it never finished starting
  long taken = 0, timers = 0, sent = 0;
  uint64_t barPaints = 0;
  std::string seen;
};

// A quiet spell's length: long enough to catch a wake every few hundred milliseconds, and, where
// the program waits in front of its user, as long as a user's pause.
constexpr DWORD kQuietSpellMs = 2000, kLongQuietSpellMs = 10000;

// Watches the main thread from a thread of its own while the main thread waits (in a dialog's
// modal loop or in the program's message loop): once `find` names the window shown, `started`
// says the window has finished starting (never a pause: on a busy machine a dialog's folder view
// was seen still filling its list after 300 ms without a message) and the thread has settled,
// counts for a quiet spell, then lets `finish` end the wait.
class QuietWatch {
 public:
  QuietWatch(std::function<HWND()> find, std::function<void(HWND)> finish, DWORD spellMs = kQuietSpellMs,
             std::function<bool(HWND, std::string&)> started = nullptr)
      : find_(std::move(find)), finish_(std::move(finish)), started_(std::move(started)), spellMs_(spellMs) {
    activity.Reset();
    const DWORD thread = GetCurrentThreadId();
    takenHook_ = SetWindowsHookExA(WH_GETMESSAGE, CountTakenMessage, nullptr, thread);
    sentHook_ = SetWindowsHookExA(WH_CALLWNDPROC, CountSentMessage, nullptr, thread);
    thread_ = CreateThread(nullptr, 0, &QuietWatch::Run, this, 0, nullptr);
  }
  QuietWatch(const QuietWatch&) = delete;
  QuietWatch& operator=(const QuietWatch&) = delete;
  ~QuietWatch() {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    activity.counting = false;
    UnhookWindowsHookEx(takenHook_);
    UnhookWindowsHookEx(sentHook_);
  }
  const QuietSpell& Spell() {
    WaitForSingleObject(thread_, INFINITE);
    return spell_;
  }

 private:
  static DWORD WINAPI Run(void* param) {
    auto* self = static_cast<QuietWatch*>(param);
    HWND wnd = nullptr;
    for (int round = 0; round < 1000 && !(wnd = self->find_()); ++round) Sleep(20);
    if (wnd && self->started_) {
      bool started = false;
      for (int round = 0; round < 1500 && !(started = self->started_(wnd, self->spell_.waiting)); ++round) Sleep(20);
      self->spell_.started = started;
    }
    if (wnd) {
      self->spell_.found = true;
      // Settled: a spell of 300 ms in which the thread handled nothing (a folder's listing, the
      // first paints and the skin's fades take their time); a thread that never rests fails below.
      for (int round = 0; round < 30; ++round) {
        activity.Reset();
        activity.counting = true;
        Sleep(300);
        activity.counting = false;
        if (activity.Total() == 0) break;
      }
      activity.Reset();
      const uint64_t paintsBefore = skin::SkinnedBarPaints();
      activity.counting = true;
      Sleep(self->spellMs_);
      activity.counting = false;
      self->spell_.barPaints = skin::SkinnedBarPaints() - paintsBefore;
      self->spell_.taken = activity.taken;
      self->spell_.timers = activity.timers;
      self->spell_.sent = activity.sent;
      self->spell_.seen = activity.Described();
    }
    self->finish_(wnd);
    return 0;
  }

  std::function<HWND()> find_;
  std::function<void(HWND)> finish_;
  std::function<bool(HWND, std::string&)> started_;
  DWORD spellMs_;
  HHOOK takenHook_ = nullptr, sentHook_ = nullptr;
  HANDLE thread_ = nullptr;
  QuietSpell spell_;
};

BOOL CALLBACK CollectDescendant(HWND child, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
  return TRUE;
}

std::vector<HWND> DescendantsOf(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(parent, CollectDescendant, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Asks a window of the main thread from the watching thread; a thread that does not answer within
// a second counts as busy.
LRESULT AskWindow(HWND wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(wnd, message, wParam, lParam, SMTO_NORMAL, 1000, &answer)) return -1;
  return static_cast<LRESULT>(answer);
}

// A file dialog has finished starting once its file list shows the folder's `files` entries and
// none of its shown windows waits to be painted; what it still waits for is kept in `waiting`.
bool FileDialogStarted(HWND dialog, int files, std::string& waiting) {
  waiting.clear();
  long listed = -1;
  for (HWND child : DescendantsOf(dialog)) {
    if (!IsWindowVisible(child)) continue;
    const std::string cls = ClassNameOf(child);
    if (GetUpdateRect(child, nullptr, FALSE)) waiting += " a paint of " + cls + ";";
    if (cls == "SysListView32") listed = static_cast<long>(AskWindow(child, LVM_GETITEMCOUNT));
  }
  if (listed < files) waiting += " a file list of " + std::to_string(files) + " entries (" + std::to_string(listed) + ");";
  if (GetUpdateRect(dialog, nullptr, FALSE)) waiting += " a paint of the dialog;";
  return waiting.empty();
}

HWND ShownDialogOf(DWORD thread) {
  const std::vector<HWND> dialogs = ThreadDialogs(thread);
  return dialogs.empty() ? nullptr : dialogs.back();
}

void ExpectQuiet(const QuietSpell& spell) {
  ASSERT_TRUE(spell.found);
  ASSERT_TRUE(spell.started) << "the window never finished starting: it waited for" << spell.waiting;
  EXPECT_EQ(spell.barPaints, 0u) << "skinned bars painted while nothing changed";
  EXPECT_EQ(spell.timers, 0) << "timers:" << spell.seen;
  EXPECT_EQ(spell.taken, 0) << "messages taken from the queue:" << spell.seen;
  EXPECT_EQ(spell.sent, 0) << "messages sent:" << spell.seen;
}

class ScreenWaitingProgram : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    screen_test::MovePointerAway();
    MainFormTest::SetUp();
    // Active, as a user finds it, its focused control's caret blinking.
    RemakeAsWinMainDoes();
    // Away again now that the form is there: at a raised text size it covers the first place.
    screen_test::MovePointerAway();
    vcl::Application->ProcessMessages();
  }
  void TearDown() override {
    if (screen_test::OnScreen()) screen_test::MovePointerAway();
    MainFormTest::TearDown();
  }

  // A folder of files enough for the open dialog's list to scroll, where its dialogs start.
  void FillFolder() {
    const auto tiny = MakePicture(2, 2, [](int, int) { return 0x808080u; });
    for (int i = 0; i < 80; ++i) PictureFile("picture-" + std::to_string(100 + i) + ".bmp", *tiny);
    form->OpenDialogBase->SetInitialDir(folder.Path());
    form->SaveDialog->SetInitialDir(folder.Path());
  }
};

// What a full repaint of the open dialog's file list changed after each change to it.
struct ListSteps {
  struct Outcome {
    std::string step;
    int changed;
  };
  std::vector<Outcome> outcomes;
  bool barShown = false, scrolled = false;
};

// The list's shown skinned bar: it shows its files in columns or in rows, so one of them scrolls.
skin::TacScrollBar* ShownBarOf(HWND list) {
  for (const int kind : {SB_VERT, SB_HORZ})
    if (skin::TacScrollBar* bar = skin::GetScrollBarState(list, kind); bar && bar->Shown) return bar;
  return nullptr;
}

// From inside the dialog's modal loop: scrolls the list by a click on its bar's track, resizes it,
// lays a window over it and takes it away, measuring each time.
void ChangeTheFileList(HWND dialog, ListSteps& seen) {
  HWND list = nullptr;
  screen_test::PumpUntil([&] { return (list = FindDescendant(dialog, "SysListView32")) && ShownBarOf(list); }, 5000);
  skin::TacScrollBar* bar = list ? ShownBarOf(list) : nullptr;
  seen.barShown = bar != nullptr;
  if (!bar) return;
  const int kind = bar->Kind;
  auto measure = [&](const std::string& step) {
    seen.outcomes.push_back({step, screen_test::PixelsAFullRepaintChanges(list, step)});
  };
  measure("dialog-list-shown");
  RECT r{};
  GetWindowRect(list, &r);
  const int before = GetScrollPos(list, kind);
  // A click on the track near the bar's far end pages on.
  const POINT track = kind == SB_VERT ? POINT{r.right - 8, r.bottom - 60} : POINT{r.right - 60, r.bottom - 8};
  screen_test::ClickAt(track, 100, 300);
  screen_test::MovePointerAway();
  seen.scrolled = GetScrollPos(list, kind) != before;
  measure("dialog-list-scrolled");
  POINT at{r.left, r.top};
  ScreenToClient(GetParent(list), &at);
  SetWindowPos(list, nullptr, at.x, at.y, r.right - r.left - 40, r.bottom - r.top - 30, SWP_NOZORDER | SWP_NOACTIVATE);
  measure("dialog-list-resized");
  HWND cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "Static", "", WS_POPUP | WS_VISIBLE | SS_BLACKRECT,
                               r.left + 20, r.top + 10, r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr,
                               nullptr);
  screen_test::PumpUntil([&] { return IsWindowVisible(cover) != FALSE; }, 1000);
  screen_test::WaitUntilQueueHandled();
  DestroyWindow(cover);
  measure("dialog-list-exposed");
}

}  // namespace

TEST_F(ScreenWaitingProgram, AShownOpenOrSaveDialogIsHandledNothingWhileTheUserWaits) {
  FillFolder();
  // Results saved before, the only files the save dialog's filter lists.
  const auto tiny = MakePicture(2, 2, [](int, int) { return 0x404040u; });
  for (int i = 0; i < 3; ++i) PictureFile("result-" + std::to_string(i) + ".jpg", *tiny);
  const DWORD thread = GetCurrentThreadId();
  const struct {
    const char* name;
    std::function<void()> open;
    int listed;  // the entries its file list shows once filled
  } dialogs[] = {
      {"open, from the base picture's button", [this] { Click(form->BaseBtn); }, 83},
      // The save button waits for a result; its dialog is the same one.
      {"save", [this] { form->SaveDialog->Execute(); }, 3},
  };
  for (const auto& dialog : dialogs) {
    SCOPED_TRACE(dialog.name);
    const int listed = dialog.listed;
    QuietWatch watch(
        [thread] { return ShownDialogOf(thread); },
        [thread](HWND shown) {
          HWND d = shown;
          for (int round = 0; d && round < 50; ++round, d = ShownDialogOf(thread)) {
            PressDialogButton(d, IDCANCEL);
            Sleep(100);
          }
        },
        kQuietSpellMs, [listed](HWND shown, std::string& waiting) { return FileDialogStarted(shown, listed, waiting); });
    dialog.open();
    ExpectQuiet(watch.Spell());
  }
}

namespace {

// Counts what the main window's thread handles while it waits in the program's own loop.
QuietSpell WatchTheIdleMainWindow(HWND main, DWORD spellMs = kLongQuietSpellMs) {
  std::atomic<bool> done{false};
  QuietWatch watch([main] { return IsWindowVisible(main) ? main : nullptr; },
                   [&done, main](HWND) {
                     done = true;
                     PostMessageA(main, WM_NULL, 0, 0);
                   },
                   spellMs);
  // The program's own loop, as Run turns it.
  while (!done) vcl::Application->HandleMessage();
  return watch.Spell();
}

// Pumps the program's messages and its idle look at the pointer until `done`.
bool PumpWithIdleUntil(const std::function<bool()>& done, int milliseconds) {
  return screen_test::PumpUntil(
      [&] {
        vcl::Application->DoMouseIdle();
        return done();
      },
      milliseconds);
}

}  // namespace

TEST_F(ScreenWaitingProgram, TheIdleMainWindowIsHandledNothing) { ExpectQuiet(WatchTheIdleMainWindow(form->Handle())); }

// The pointer brought to a place by the display's own input and left resting there: the program
// hears nothing of it while it rests, and still hears it leave for the desktop (a control from
// the leave's own message, not from a later look at the pointer).
TEST_F(ScreenWaitingProgram, TheIdleMainWindowIsHandledNothingWithThePointerResting) {
  if (!display_input::Available()) GTEST_SKIP() << "needs xdotool";
  auto centreOf = [](HWND wnd) {
    RECT r{};
    GetWindowRect(wnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  auto* provider = skin::TsSkinProvider::FromForm(form);
  ASSERT_NE(provider, nullptr);
  provider->LayoutTitleButtons();
  RECT frame{};
  GetWindowRect(form->Handle(), &frame);
  const vcl::TRect min = provider->ButtonMin.Rect;
  auto underPointer = [](vcl::TControl* control) {
    return [control] { return vcl::Application->MouseControl() == control; };
  };
  auto minimiseLooks = [provider](int32_t state) {
    return [provider, state] { return provider->ButtonMin.State == state; };
  };
  const struct {
    const char* name;
    POINT at;
    std::function<bool()> come, left;
    DWORD spellMs;  // a user's pause on the picture; elsewhere long enough to catch a wake
  } places[] = {
      {"on the picture", centreOf(form->ImageView1->Handle()), underPointer(form->ImageView1), underPointer(nullptr),
       kLongQuietSpellMs},
      {"on a button", centreOf(form->BaseBtn->Handle()), underPointer(form->BaseBtn), underPointer(nullptr),
       kQuietSpellMs},
      {"on the title bar's minimise button",
       {frame.left + (min.left + min.right) / 2, frame.top + (min.top + min.bottom) / 2}, minimiseLooks(1),
       minimiseLooks(0), kQuietSpellMs},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    display_input::MovePointerTo(place.at);
    ASSERT_TRUE(PumpWithIdleUntil(place.come, 3000)) << "the program never heard the pointer come";
    // The pointer's arrival starts work of its own (the hint's delay, a hot look's fade).
    PumpWithIdleUntil([] { return false; }, 1000);
    ExpectQuiet(WatchTheIdleMainWindow(form->Handle(), place.spellMs));
    display_input::MovePointerTo(screen_test::PointerAwayPoint());
    EXPECT_TRUE(screen_test::PumpUntil(place.left, 3000)) << "the program never heard the pointer leave";
  }
}

TEST_F(ScreenWaitingProgram, TheOpenDialogsListShowsItsBarsAsARepaintDoesAfterEachChange) {
  FillFolder();
  ListSteps seen;
  modal_test::RunModalAndVisit([this] { return form->OpenDialogBase->Execute() ? 1 : 0; },
                               [&seen](HWND dialog) { ChangeTheFileList(dialog, seen); });
  ASSERT_TRUE(seen.barShown) << "the dialog's list should scroll";
  EXPECT_TRUE(seen.scrolled);
  for (const ListSteps::Outcome& outcome : seen.outcomes) EXPECT_EQ(outcome.changed, 0) << outcome.step;
}
