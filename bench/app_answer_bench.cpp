// The program's answer to every action a user takes, on its real skinned main window under the
// X11 driver, at 1, 12 and 48 megapixels (and 100 when asked). The program starts by the very
// code its WinMain runs (the libraries' start-up, the application's title, the main form made by
// the application), and the bench refuses to run when the skin's dialog hook and settings are not
// the program's. Rows: a blend mode chosen by clicks in the mode box's list (the click that opens
// it timed too; and that click alone, from the picture that has the focus) and by Down/Up in the box
// (also among the hue, saturation and lightness modes alone, the slowest to blend), an opacity step
// by the mouse dragging the track bar's thumb, "Fit Window" and "100%" (and "100%" right after a
// blend change, which merged only the rows the view showed), "Tile Image" and "Stretch
// To Fit", a mask preset chosen by clicks in its list and by keys (each box's
// choices also made in the platform's bare combo box put in its place: what the platform alone
// costs), and a PNG
// loaded into the base slot (the load's command: the file dialog is left out). Each action runs
// without a mask and with one, with the overlay stretched and tiled. Then the mask slot's own:
// a mask loaded over the loaded one, a mask loaded after a preset replaced it, the invert button
// of its palette, and the program waiting for the user, its main window alone and its Open dialog
// (the main thread's processor time per second, also printed per 10 s and per wake-up, and fresh
// pages per second). Input goes through the platform's
// input queue as a user's does; a row is timed from the input to the moment the message loop
// is idle with everything repainted and every timer the action started has run out, and shows the main thread's processor time (what holds up
// the user's next frame; goal: 16 ms at 12 MP, and at 48 MP at most 4 times the 12 MP figure; at 100 MP
// on two cores a blend-mode change or an opacity step at most 150 ms of the process's processor
// time, printed beside the main thread's, and settled on the display within 150 ms)
// and the fresh pages the process mapped meanwhile (minor page faults; goal: none for an action
// repeated). Every row is the median of kRepeats runs after one untimed run of the same action;
// each choice by clicks is also shown as a ratio to the same choice by keys (goal: 1.5 at most),
// and each row at 48 MP as a ratio to 12 MP, by the main thread's and by the process's time. A
// row whose command the program refuses (at 100 MP, a load the machine's available memory cannot
// hold just then) is left out, named with the refusal's class and message, whether the command
// raised it or the program met it handling the input (its message box would wait for a click
// here); a refused overlay and base leave the size out so, a refused mask the masked rows. An
// exception that ends the run is named too.
//
// Run under a virtual display with a prefix that uses the X11 driver:
//   WINEPREFIX=<build>/wineprefix-x11 tools/x11-test <build>/bench/app_answer_bench.exe [MEGAPIXELS...] [ROW-NAME-PART]
// (1 12 48 when no size is given; 100 too when named). The screen and its text size are the
// display's: for the rows at 288 dpi on a 4K screen, run it with
//   MERGEON_X11_SCREEN_SIZE=3840x2160 MERGEON_X11_DPI=288 MERGEON_X11_WINDOW_MANAGER=openbox
// (a prefix of its own: the dpi is a setting of the prefix). The heading names both.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <pthread.h>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "app/library_startup.h"
#include "app/main_form.h"
#include "bench/bench_common.h"
#include "bench/codec_peers.h"
#include "bench/interleaved_runs.h"
#include "bench/waiting_thread_watch.h"
#include "bench/window_actions.h"
#include "skin/engine/skin_manager.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "vcl/controls/application.h"
#include "vcl/stdctrls/dialogs.h"
#include "vcl/runtime/win.h"

namespace {

using bench::MovePointer;
using bench::RunUntilIdle;
using bench::SavePng;
using bench::SendMouse;

constexpr int kRepeats = 5;

void ClickAt(POINT at) {
  SetCursorPos(at.x, at.y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A combo box's list opens from its arrow button (a click on its text only places the caret).
void OpenList(HWND combo) {
  RECT box{};
  GetWindowRect(combo, &box);
  ClickAt({box.right - (box.bottom - box.top) / 2, (box.top + box.bottom) / 2});
}

// Whether the combo box's list is shown.
bool ListOpen(HWND combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(combo, &info) && IsWindowVisible(info.hwndList);
}

int ChosenItem(HWND combo) { return int(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// A click on an item of the combo box's open list other than the one chosen, one to three items
// below the top of the list (it opens scrolled to the chosen item): the item aimed at, or -1
// when the list did not open.
int ClickOtherItem(HWND combo, int i) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!ListOpen(combo) || !GetComboBoxInfo(combo, &info)) return -1;
  const int chosen = ChosenItem(combo);
  const int count = int(SendMessageW(info.hwndList, LB_GETCOUNT, 0, 0));
  const int top = int(SendMessageW(info.hwndList, LB_GETTOPINDEX, 0, 0));
  int target = std::min(top + 1 + i % 3, count - 1);
  if (target == chosen) target = target + 1 < count ? target + 1 : top;
  RECT item{};
  SendMessageW(info.hwndList, LB_GETITEMRECT, WPARAM(target), LPARAM(&item));
  POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ClientToScreen(info.hwndList, &at);
  ClickAt(at);
  return target;
}

// One key pressed and released in one batch of input, as a user's finger does.
void PressKey(WORD key) {
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}

// A choice by keys in a focused list box: Down, or Up from the last item, so that every press changes it.
int PressOtherItem(HWND combo) {
  const bool last = ChosenItem(combo) + 1 >= int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  PressKey(last ? VK_UP : VK_DOWN);
  return ChosenItem(combo) + (last ? -1 : 1);
}

// The platform's own combo box, bare (no skin, no class library), in the place of one of the
// program's boxes while it lives, with the same items and the same work for a choice (the
// program's box takes the item and its change runs): what the platform alone costs for the
// same clicks and keys. The program's box is hidden meanwhile.
class TBareComboBox {
 public:
  TBareComboBox(skin::TsComboBox* box, std::function<void()> change) : box_(box), change_(std::move(change)) {
    vcl::TWinControl* parent = box->Parent();
    const int listHeight = box->DropDownCount() * box->ItemHeight() + 2;
    wnd_ = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN, box->Left(),
                           box->Top(), box->Width(), box->Height() + listHeight, parent->Handle(), nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    SendMessageA(wnd_, WM_SETFONT, WPARAM(box->Font()->Handle()), 0);
    for (int i = 0; i < box->Items()->Count(); ++i)
      SendMessageA(wnd_, CB_ADDSTRING, 0, LPARAM(box->Items()->Strings(i).c_str()));
    SendMessageA(wnd_, CB_SETCURSEL, WPARAM(box->ItemIndex()), 0);
    box->SetVisible(false);
    link_ = parent->WindowProc.Install(
        [this](vcl::TMessage& m, const vcl::TWindowProcNext& next) {
          if (m.Msg == WM_COMMAND && HWND(m.LParam) == wnd_ && HIWORD(m.WParam) == CBN_SELCHANGE) {
            box_->SetItemIndex(ChosenItem(wnd_));
            change_();
            return;
          }
          // The class library offers the keys of a window it does not know to its nearest
          // control, whose form takes the arrows for moving the focus: the box keeps its keys.
          if (m.Msg >= vcl::CN_BASE + WM_KEYFIRST && m.Msg <= vcl::CN_BASE + WM_KEYLAST && IsChild(wnd_, GetFocus())) {
            m.Result = 0;
            return;
          }
          next(m);
        },
        vcl::wlWindow);
  }
  ~TBareComboBox() {
    link_.Remove();
    DestroyWindow(wnd_);
    box_->SetVisible(true);
  }
  TBareComboBox(const TBareComboBox&) = delete;
  TBareComboBox& operator=(const TBareComboBox&) = delete;
  HWND Handle() const { return wnd_; }

 private:
  skin::TsComboBox* box_;
  std::function<void()> change_;
  HWND wnd_ = nullptr;
  vcl::TWindowProcLink link_;
};

// `wallMs` runs to the end of the wait that found the window idle; `settledMs` to the moment the
// last of the answer was done and on the display.
struct Result {
  double threadMs = 0, pages = 0, processMs = 0, wallMs = 0, settledMs = 0;
};

// One size's rows, by row name.
using Results = std::map<std::string, Result>;

// A timed step may wait for a part of its answer before its next input (the list it opened):
// the settled time of the parts before, and the moment the current part's input began. The
// bench's pause between the parts is no part of the answer.
double settledWithinStepMs = 0, partStartMs = 0;

// Ends the current part of a timed step once it has settled and begins the next.
void SettlePart() {
  settledWithinStepMs += RunUntilIdle() - partStartMs;
  partStartMs = bench::ClockMs(CLOCK_MONOTONIC);
}

// `step` once untimed, then kRepeats times timed until idle; `prepare` runs untimed before each.
// `check` (optional) tells after each run whether the action did what it was meant to.
Result Measure(const std::function<void(int)>& step, const std::function<void(int)>& prepare,
               const std::function<bool()>& check, int& missed) {
  std::vector<double> thread, pages, process, wall, settled;
  for (int i = 0; i <= kRepeats; ++i) {
    if (prepare) {
      prepare(i);
      RunUntilIdle();
    }
    settledWithinStepMs = 0;
    double settledMs = 0;
    const bench::TRunTimes t = bench::TimeOnce([&] {
      partStartMs = bench::ClockMs(CLOCK_MONOTONIC);
      step(i);
      settledMs = settledWithinStepMs + RunUntilIdle() - partStartMs;
    });
    if (check && !check()) ++missed;
    if (i == 0) continue;
    thread.push_back(t.threadCpuMs);
    pages.push_back(t.pageFaults);
    process.push_back(t.processCpuMs);
    wall.push_back(t.wallMs);
    settled.push_back(settledMs);
  }
  return {bench::Median(thread), bench::Median(pages), bench::Median(process), bench::Median(wall), bench::Median(settled)};
}

// The skin of the bench's window must be the program's: form skinning registered its dialog hook
// (the skin's settings about the desktop's composition come with it) and the hook is in.
void RequireTheProgramsSkin() {
  const bool programs = skin::ThreadHookProcs.Install == &skin::InstallDialogsHook &&
                        skin::ThreadHookProcs.CompositionEnabled != nullptr && skin::DialogsHookInstalled();
  if (programs) return;
  std::fprintf(stderr, "app_answer_bench: the window is not skinned as the program skins it (no dialog hook)\n");
  std::exit(1);
}

// A part of a row's name given on the command line leaves the other rows out.
std::string rowFilter;

using RowAdder = std::function<void(const std::string&, const std::function<void(int)>&, const std::function<void(int)>&,
                                    const std::function<bool()>&)>;

// The mask slot's rows, with a mask loaded and the overlay stretched: a load over the loaded
// mask, a load after a preset replaced it (the preset's small bitmap lets the picture's memory
// go), and the invert button of the mask's edit palette.
void MaskRows(app::TForm1* form, const std::string& maskPath, const RowAdder& row) {
  uint64_t stamp = 0;
  auto loadMask = [&](int) {
    stamp = form->MaskImg->Bitmap()->PixelStamp();
    form->LoadMask(maskPath);
  };
  auto changed = [&] { return form->MaskImg->Bitmap()->PixelStamp() != stamp; };
  row("mask load over a loaded mask", loadMask, {}, changed);
  auto choosePreset = [&](int i) {
    form->MaskGradCombo->SetItemIndex(i % 5);
    form->MaskGradComboChange(form->MaskGradCombo);
  };
  row("mask load after a preset", loadMask, choosePreset, changed);
  // A speed button has no window: it is clicked at its centre on its parent.
  auto clickInvert = [&](int) {
    stamp = form->MaskImg->Bitmap()->PixelStamp();
    vcl::TControl* button = form->MaskInvBtn;
    const vcl::TPoint at = button->ClientToScreen(vcl::TPoint{button->Width() / 2, button->Height() / 2});
    ClickAt({at.x, at.y});
  };
  row("mask invert", clickInvert, {}, changed);
}

// The main thread's processor time while the program waits for the user, watched from a thread of
// its own for 10 s while the main thread waits in `wait`: per second (the row's figure), per 10 s
// and per wake-up, as bare_open_dialog_bench prints them for the platform's bare dialog, and the
// fresh pages the process mapped meanwhile. On the watching thread `settle` comes first (false:
// nothing to watch) and `end` ends the wait after the spell.
class TWaitingWatch {
 public:
  TWaitingWatch() { pthread_getcpuclockid(pthread_self(), &mainClock_); }
  Result Run(const std::function<void()>& wait, std::function<bool()> settle, std::function<void()> end) {
    settle_ = std::move(settle);
    end_ = std::move(end);
    HANDLE thread = CreateThread(nullptr, 0, &TWaitingWatch::Sample, this, 0, nullptr);
    wait();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {bench::Median(spell_.msPerSecond), pages_ / bench::kWaitingSpellSeconds, 0};
  }
  const bench::TWaitingSpell& Spell() const { return spell_; }

 private:
  static DWORD WINAPI Sample(void* self) {
    static_cast<TWaitingWatch*>(self)->Sample();
    return 0;
  }
  void Sample() {
    if (!settle_()) return;
    const double faults = bench::MinorPageFaults();
    spell_ = bench::WatchWaitingThread(mainClock_, bench::kWaitingSpellSeconds);
    pages_ = bench::MinorPageFaults() - faults;
    end_();
  }

  clockid_t mainClock_{};
  std::function<bool()> settle_;
  std::function<void()> end_;
  bench::TWaitingSpell spell_;
  double pages_ = 0;
};

// The mask slot's Open dialog waiting (nothing typed; the file-name field's caret blinks twice a
// second), watched once it has settled, then cancelled.
Result WatchWaitingOpenDialog(app::TForm1* form, bench::TWaitingSpell& spell) {
  vcl::TCommonDialog* dialog = form->OpenDialogMask;
  const HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  dialog->OnShow = [shown](vcl::TObject*) { SetEvent(shown); };
  TWaitingWatch watch;
  const Result result = watch.Run([&] { form->MaskBtnClick(form->MaskBtn); },
                                  [&] {
                                    if (WaitForSingleObject(shown, 30000) != WAIT_OBJECT_0) return false;
                                    Sleep(bench::kWaitingSettleMs);
                                    return true;
                                  },
                                  [&] { PostMessageW(dialog->Handle(), WM_COMMAND, IDCANCEL, 0); });
  dialog->OnShow = {};
  CloseHandle(shown);
  spell = watch.Spell();
  return result;
}

// The main window waiting with no dialog open, the pointer resting where the last row left it,
// while the thread turns the program's own message loop as Run turns it.
Result WatchWaitingMainWindow(HWND main, bench::TWaitingSpell& spell) {
  std::atomic<bool> done{false};
  TWaitingWatch watch;
  const Result result = watch.Run([&] { while (!done) vcl::Application->HandleMessage(); }, [] { return true; },
                                  [&] {
                                    done = true;
                                    PostMessageW(main, WM_NULL, 0, 0);
                                  });
  spell = watch.Spell();
  return result;
}

void PrintWaitingSpell(int megapixels, const char* what, const bench::TWaitingSpell& spell) {
  std::printf("%d MP, %s: main thread %.1f ms per 10 s (goal: under 5); per wake-up: %zu wake-ups, cheapest %.3f ms, "
              "median %.3f ms\n",
              megapixels, what, spell.PerTenSeconds(), spell.burstMs.size(), spell.CheapestBurst(), spell.MedianBurst());
  std::fflush(stdout);
}

// The machine's available memory as the system reckons it, for a refusal's report.
std::string AvailableMemory() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("MemAvailable:", 0) == 0) return std::to_string(std::atoll(line.c_str() + 13) / 1024) + " MB";
  return "unknown";
}

// A command the program refused (a picture the machine's memory cannot hold just then), by the
// refusal's class and message; the refused command left everything as it was.
struct TRefusal {
  std::string className, message;
};

// A refusal raised while the program handled a message (a click, a paint) reaches the
// application's handler, which would show it in a message box that nobody here answers: it is
// kept instead, for the step that was running.
std::optional<TRefusal> refusedInMessage;

void KeepRefusalsOfMessages() {
  vcl::Application->OnException = [](vcl::TObject*, vcl::Exception* error) {
    if (!refusedInMessage) refusedInMessage = TRefusal{error->ClassName(), error->Message()};
  };
}

// Runs a step of the bench: the refusal that ended it, or that the program raised while
// handling the step's messages; none when the step was done.
std::optional<TRefusal> Refused(const std::function<void()>& step) {
  refusedInMessage.reset();
  try {
    step();
  } catch (const vcl::Exception& error) {
    refusedInMessage.reset();
    return TRefusal{error.ClassName(), error.Message()};
  }
  std::optional<TRefusal> refused;
  refused.swap(refusedInMessage);
  return refused;
}

// Tells of a refused command and what is left out for it.
void TellRefused(int megapixels, const std::string& what, const TRefusal& refusal, const std::string& leftOut) {
  std::fprintf(stderr, "%d MP, %s: %s: %s (the machine's available memory: %s); %s\n", megapixels, what.c_str(),
               refusal.className.c_str(), refusal.message.c_str(), AvailableMemory().c_str(), leftOut.c_str());
}

// The main window's size as shown, for the heading: the screen and its text size decide it.
std::string shownWindow;

Results RunSize(int megapixels, std::vector<std::string>& order) {
  // 4:3 pictures of the size asked for.
  const int width = megapixels == 1    ? 1152
                    : megapixels == 12  ? 4000
                    : megapixels == 48  ? 8000
                    : megapixels == 100 ? 11548
                                        : 0;
  const int height = width * 3 / 4;
  if (width == 0) {
    std::fprintf(stderr, "sizes: 1, 12, 48 or 100 megapixels\n");
    std::exit(2);
  }
  const std::string folder = "/tmp/mergeon-answer-bench-" + std::to_string(getpid());
  if (std::system(("mkdir -p " + folder).c_str()) != 0) std::exit(1);
  const std::string basePath = SavePng(width, height, 1, folder + "/base.png");
  const std::string overlayPath = SavePng(width, height, 2, folder + "/overlay.png");
  const std::string maskPath = SavePng(width, height, 3, folder + "/mask.png");

  app::TForm1* form = nullptr;
  vcl::Application->CreateForm(form);
  form->Show();
  RunUntilIdle();
  RequireTheProgramsSkin();
  shownWindow = std::to_string(form->Width()) + " x " + std::to_string(form->Height());
  // Every row of the size needs the overlay and the base.
  if (const auto refused = Refused([&] {
        form->LoadOverlay(overlayPath);
        form->LoadBase(basePath);
        RunUntilIdle();
      })) {
    TellRefused(megapixels, "the overlay and the base", *refused, "every row of the size is left out");
    delete form;
    RunUntilIdle();
    (void)std::system(("rm -rf " + folder).c_str());
    return {};
  }
  form->OverlayEditBtnClick(form->OverlayEditBtn);
  form->MaskEditBtnClick(form->MaskEditBtn);
  RunUntilIdle();

  Results results;
  int missed = 0;
  auto row = [&](const std::string& name, const std::function<void(int)>& step, const std::function<void(int)>& prepare,
                 const std::function<bool()>& check = {}) {
    if (name.find(rowFilter) == std::string::npos) return;
    int rowMissed = 0;
    Result measured;
    if (const auto refused = Refused([&] { measured = Measure(step, prepare, check, rowMissed); })) {
      // The row is left out by name and the others are measured.
      TellRefused(megapixels, name, *refused, "the row is left out");
      ++missed;
      RunUntilIdle();
      return;
    }
    results[name] = measured;
    if (rowMissed) std::fprintf(stderr, "%d MP, %s: %d of %d runs missed their aim\n", megapixels, name.c_str(), rowMissed,
                                kRepeats + 1);
    missed += rowMissed;
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
  };
  auto clickControl = [](vcl::TWinControl* control) { ClickAt(CentreOf(control->Handle())); };
  // A radio button is clicked on its circle, at its left.
  auto clickMode = [&](int index) {
    RECT r{};
    GetWindowRect(form->OverlayImageMode->Buttons(index)->Handle(), &r);
    ClickAt({r.left + 7, (r.top + r.bottom) / 2});
  };

  for (const bool masked : {false, true}) {
    if (masked) {
      if (const auto refused = Refused([&] {
            form->LoadMask(maskPath);
            RunUntilIdle();
          })) {
        TellRefused(megapixels, "the mask", *refused, "the masked rows are left out");
        RunUntilIdle();
        break;
      }
    }
    for (const bool tiled : {false, true}) {
      const std::string condition = std::string(masked ? "masked" : "no mask") + (tiled ? ", tiled" : ", stretched");
      if (const auto refused = Refused([&] {
            clickMode(tiled ? 1 : 0);
            RunUntilIdle();
          })) {
        TellRefused(megapixels, "the overlay mode, " + condition, *refused, "the condition's rows are left out");
        continue;
      }
      if (form->OverlayImageMode->ItemIndex() != (tiled ? 1 : 0)) std::fprintf(stderr, "the overlay mode did not change\n");

      int aimed = -1;
      // The list opens and the item is chosen in one timed run: the user pays for both.
      auto chooseByClicks = [&](HWND combo, int i) {
        OpenList(combo);
        SettlePart();
        aimed = ClickOtherItem(combo, i);
      };
      // A choice hands the focus to the picture (so that the wheel zooms): the box gets it back
      // before each run, untimed, as a user's click or Tab gives it.
      auto focusBox = [&](skin::TsComboBox* combo) { combo->SetFocus(); };
      // The same choices in the platform's bare box put in the program's box's place.
      auto bareRows = [&](const std::string& what, skin::TsComboBox* combo, const std::function<void()>& change) {
        const std::string clicks = "bare " + what + " by clicks, " + condition, keys = "bare " + what + " by keys, " + condition;
        if (clicks.find(rowFilter) == std::string::npos && keys.find(rowFilter) == std::string::npos) return;
        // The change hands the focus to the picture as the program's choice does: the class
        // library takes the picture for its active control still (the bare box is none of its
        // controls) and would not move the focus.
        TBareComboBox bare(combo, [&] {
          change();
          SetFocus(form->ImageView1->Handle());
        });
        RunUntilIdle();
        const HWND box = bare.Handle();
        row(clicks, [&](int i) { chooseByClicks(box, i); }, {},
            [&] { return aimed >= 0 && ChosenItem(box) == aimed && combo->ItemIndex() == aimed; });
        row(keys, [&](int) { aimed = PressOtherItem(box); }, [&](int) { SetFocus(box); },
            [&] { return combo->ItemIndex() == aimed; });
        RunUntilIdle();
      };
      const HWND blend = form->BlendComboBox->Handle();
      row("blend mode by clicks, " + condition, [&](int i) { chooseByClicks(blend, i); }, {},
          [&] { return aimed >= 0 && form->BlendComboBox->ItemIndex() == aimed; });
      // The click row's first half alone: the list opened from the picture that has the focus
      // (closed again by Escape, untimed).
      row("blend mode list opening, " + condition, [&](int) { OpenList(blend); },
          [&](int) {
            if (ListOpen(blend)) PressKey(VK_ESCAPE);
            RunUntilIdle();
            form->ImageView1->SetFocus();
          },
          [&] { return ListOpen(blend); });
      // The list the last run opened is closed, so that it covers nothing the next rows click.
      if (ListOpen(blend)) PressKey(VK_ESCAPE);
      RunUntilIdle();
      row("blend mode by keys, " + condition, [&](int) { aimed = PressOtherItem(blend); },
          [&](int) { focusBox(form->BlendComboBox); },
          [&] { return form->BlendComboBox->ItemIndex() == aimed; });
      // The same keys among the hue, saturation and lightness modes, the slowest to blend (from
      // Hue, untimed, on to Saturation and Lightness and back); the mode chosen before is put back.
      const int modeBefore = form->BlendComboBox->ItemIndex();
      auto chooseMode = [&](int index) {
        form->BlendComboBox->SetItemIndex(index);
        form->BlendComboBoxChange(form->BlendComboBox);
      };
      row("hue, saturation, lightness by keys, " + condition, [&](int) { aimed = PressOtherItem(blend); },
          [&](int i) {
            if (i == 0) chooseMode(24);
            focusBox(form->BlendComboBox);
          },
          [&] { return form->BlendComboBox->ItemIndex() == aimed; });
      if (form->BlendComboBox->ItemIndex() != modeBefore) chooseMode(modeBefore);
      RunUntilIdle();
      bareRows("blend mode", form->BlendComboBox, [&] { form->BlendComboBoxChange(form->BlendComboBox); });
      RunUntilIdle();

      // The thumb held down, then moved a few pixels each step, back and forth.
      const vcl::TRect thumb = form->OpacityBar->ThumbRect();
      POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
      ClientToScreen(form->OpacityBar->Handle(), &grip);
      SetCursorPos(grip.x, grip.y);
      RunUntilIdle();
      SendMouse(MOUSEEVENTF_LEFTDOWN);
      RunUntilIdle();
      int before = 0;
      row("opacity step by mouse, " + condition,
          [&](int i) {
            before = form->OpacityBar->Position();
            MovePointer({grip.x - 6 * (i % 2 ? 0 : 1), grip.y});
          },
          {}, [&] { return form->OpacityBar->Position() != before; });
      SendMouse(MOUSEEVENTF_LEFTUP);
      RunUntilIdle();

      row("100%, " + condition, [&](int) { clickControl(form->Zoom100Btn); }, [&](int) { clickControl(form->ZoomFitBtn); });
      row("Fit Window, " + condition, [&](int) { clickControl(form->ZoomFitBtn); }, [&](int) { clickControl(form->Zoom100Btn); });
      // A blend change merges the rows the view shows first: the zoom that follows it shows
      // rows it left, and merges them before it paints.
      row("100% after a blend change, " + condition, [&](int) { clickControl(form->Zoom100Btn); },
          [&](int i) {
            clickControl(form->ZoomFitBtn);
            RunUntilIdle();
            chooseMode(i % 2 ? 3 : 6);
            RunUntilIdle();
          });
      if (form->BlendComboBox->ItemIndex() != modeBefore) chooseMode(modeBefore);
      clickControl(form->ZoomFitBtn);
      RunUntilIdle();

      if (masked) {
        row("mask preset by clicks, " + condition, [&](int i) { chooseByClicks(form->MaskGradCombo->Handle(), i); }, {},
            [&] { return aimed >= 0 && form->MaskGradCombo->ItemIndex() == aimed; });
        row("mask preset by keys, " + condition, [&](int) { aimed = PressOtherItem(form->MaskGradCombo->Handle()); },
            [&](int) { focusBox(form->MaskGradCombo); },
            [&] { return form->MaskGradCombo->ItemIndex() == aimed; });
        bareRows("mask preset", form->MaskGradCombo, [&] { form->MaskGradComboChange(form->MaskGradCombo); });
      }

      row("PNG load into the base slot, " + condition, [&](int) { form->LoadBase(basePath); }, {});
    }
    const std::string condition = masked ? "masked" : "no mask";
    row("Tile Image, " + condition, [&](int) { clickMode(1); }, [&](int) { clickMode(0); },
        [&] { return form->OverlayImageMode->ItemIndex() == 1; });
    row("Stretch To Fit, " + condition, [&](int) { clickMode(0); }, [&](int) { clickMode(1); },
        [&] { return form->OverlayImageMode->ItemIndex() == 0; });
  }
  MaskRows(form, maskPath, row);
  const std::string idle = "main window waiting, per second";
  if (idle.find(rowFilter) != std::string::npos) {
    RunUntilIdle();
    bench::TWaitingSpell spell;
    results[idle] = WatchWaitingMainWindow(form->Handle(), spell);
    PrintWaitingSpell(megapixels, "main window waiting", spell);
    if (std::find(order.begin(), order.end(), idle) == order.end()) order.push_back(idle);
  }
  const std::string waiting = "Open dialog waiting, per second";
  if (waiting.find(rowFilter) != std::string::npos) {
    bench::TWaitingSpell spell;
    results[waiting] = WatchWaitingOpenDialog(form, spell);
    PrintWaitingSpell(megapixels, "Open dialog waiting", spell);
    if (std::find(order.begin(), order.end(), waiting) == order.end()) order.push_back(waiting);
  }
  if (missed) std::fprintf(stderr, "%d MP: %d runs missed their aim (their rows time something else)\n", megapixels, missed);
  delete form;
  RunUntilIdle();
  (void)std::system(("rm -rf " + folder).c_str());
  return results;
}

// Each choice by clicks against the same choice by keys.
void PrintClicksToKeys(std::map<int, Results>& all, const std::vector<std::string>& order, const std::vector<int>& sizes) {
  std::printf("\nclicks / keys (goal: at most 1.5)\n");
  const std::string clicks = " by clicks, ";
  for (const std::string& name : order) {
    const size_t at = name.find(clicks);
    if (at == std::string::npos) continue;
    const std::string keys = name.substr(0, at) + " by keys, " + name.substr(at + clicks.size());
    std::printf("%-48s", name.c_str());
    for (int mp : sizes) {
      const auto c = all[mp].find(name), k = all[mp].find(keys);
      if (c == all[mp].end() || k == all[mp].end() || k->second.threadMs <= 0)
        std::printf(" | %2d MP: %6s", mp, "-");
      else
        std::printf(" | %2d MP: %6.2f", mp, c->second.threadMs / k->second.threadMs);
    }
    std::printf("\n");
  }
}

// Each row at 48 MP against the same row at 12 MP, by the main thread's processor time and the
// whole process's (a load shares its work out to the workers), beside the 48 MP process time.
void PrintSizeRatios(std::map<int, Results>& all, const std::vector<std::string>& order, const std::vector<int>& sizes) {
  if (std::find(sizes.begin(), sizes.end(), 12) == sizes.end() || std::find(sizes.begin(), sizes.end(), 48) == sizes.end())
    return;
  std::printf("\n48 MP / 12 MP (goal: at most 4)              | main thread | process | 48 MP process ms\n");
  auto ratio = [](double large, double small) { return small > 0 ? large / small : 0.0; };
  for (const std::string& name : order) {
    const auto small = all[12].find(name), large = all[48].find(name);
    if (small == all[12].end() || large == all[48].end()) continue;
    std::printf("%-48s| %11.2f | %7.2f | %8.1f\n", name.c_str(), ratio(large->second.threadMs, small->second.threadMs),
                ratio(large->second.processMs, small->second.processMs), large->second.processMs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  try {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]).find_first_not_of("0123456789") == std::string::npos)
        sizes.push_back(std::atoi(argv[i]));
      else
        rowFilter = argv[i];
    if (sizes.empty()) sizes = {1, 12, 48};
    // As WinMain starts the program.
    vcl::Application->Initialize();
    app::StartLibraries();
    vcl::Application->SetTitle("Mergeon");
    KeepRefusalsOfMessages();
    std::vector<std::string> order;
    std::map<int, Results> all;
    for (int mp : sizes) all[mp] = RunSize(mp, order);

    std::printf("Skinned main window, X11 driver; medians of %d runs after one untimed run: the main thread's processor\n"
                "time from the input to an idle, repainted window (ms) and the whole process's (proc, ms), the wall\n"
                "clock's to the last of the answer on the display (settled, ms) and to the end of the %u ms quiet wait\n"
                "that found it idle (wall, ms), and the fresh pages mapped meanwhile. Goals: 16 ms at 12 MP; at 48 MP at\n"
                "most 4 x the 12 MP figure; no fresh pages; at 100 MP on two cores a blend change or an opacity step at\n"
                "most 150 ms of the process's processor time, and a blend change, an opacity step, 100%% and Fit Window\n"
                "settled within 150 ms of the wall clock.\n",
                kRepeats, unsigned(bench::kQuietMs));
    HDC screen = GetDC(nullptr);
    std::printf("Screen %d x %d at %d dpi; the main window %s.\n", GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN), GetDeviceCaps(screen, LOGPIXELSX), shownWindow.c_str());
    ReleaseDC(nullptr, screen);
    std::printf("(Load average %s.)\n", bench::LoadAverage().c_str());
    std::printf("%-48s", "action, condition");
    for (int mp : sizes) std::printf(" | %3d MP: %6s %6s %7s %6s %6s", mp, "ms", "proc", "settled", "wall", "pages");
    std::printf("\n");
    for (const std::string& name : order) {
      std::printf("%-48s", name.c_str());
      for (int mp : sizes) {
        const auto found = all[mp].find(name);
        if (found == all[mp].end())
          std::printf(" | %43s", "-");
        else
          std::printf(" | %7s %6.1f %6.1f %7.0f %6.0f %6.0f", "", found->second.threadMs, found->second.processMs,
                      found->second.settledMs, found->second.wallMs, found->second.pages);
      }
      std::printf("\n");
    }
    PrintClicksToKeys(all, order, sizes);
    PrintSizeRatios(all, order, sizes);
    app::StopLibraries();
    std::fflush(stdout);
  } catch (const vcl::Exception& error) {
    std::fprintf(stderr, "app_answer_bench: %s ended the run: %s\n", error.ClassName().c_str(), error.Message().c_str());
    status = 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "app_answer_bench: %s ended the run: %s\n", typeid(error).name(), error.what());
    status = 1;
  } catch (...) {
    std::fprintf(stderr, "app_answer_bench: an exception of no known class ended the run\n");
    status = 1;
  }
  // As the program's entry point ends: the application freed while the platform is up, so that
  // a failed run's exit code is not replaced by 0.
  vcl::DoneApplication();
  return status;
}
