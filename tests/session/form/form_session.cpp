#include "tests/session/form/form_session.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <map>
#include <set>

#include "tests/support/dialog_answerer.h"
#include "tests/support/display_input.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/threads.h"

namespace form_session {

namespace {

// The program's own forms that act as dialogs, beside the platform's and the library's.
const std::set<std::string> kProgramDialogClasses = {"TsColorDialogForm"};

}  // namespace

void TFormSession::MakeForm() {
  vcl::Application->SetTitle("Mergeon");
  vcl::Application->CreateForm(form);
  form->Show();
  SetForegroundWindow(form->Handle());
  AwaitInput();
}

void TFormSession::FreeForm() {
  delete form;
  form = nullptr;
  vcl::Application->ProcessMessages();
}

void TFormSession::AwaitInput() {
  // The display's events reach the program's queue a moment after xdotool has given them, and
  // a handler may post work of its own: the loop runs until a stretch of rounds finds nothing
  // waiting. A modal loop a click opens runs inside ProcessMessages until its dialog is answered.
  constexpr int kQuietRounds = 4;
  int quiet = 0;
  const DWORD start = GetTickCount();
  while (quiet < kQuietRounds && GetTickCount() - start < 30000) {
    vcl::Application->ProcessMessages();
    vcl::CheckSynchronize();
    vcl::Application->DoMouseIdle();
    const bool waiting = HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0;
    const bool dialogOpen = !ThreadDialogs(GetCurrentThreadId(), &kProgramDialogClasses).empty();
    quiet = waiting || dialogOpen ? 0 : quiet + 1;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 15, QS_ALLINPUT);
  }
  if (quiet < kQuietRounds) Fault("the program was still busy with its input after 30 s");
}

void TFormSession::Fault(const std::string& what) {
  faults.push_back(Where() + ": " + what);
  std::printf("form session: fault: %s\n", faults.back().c_str());
  std::fflush(stdout);
}

std::string TFormSession::Where() const {
  return "seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" + action + ")";
}

std::string TFormSession::State() const {
  if (!form) return "no form";
  const auto size = [](bitmap::TImage32* image) {
    return std::to_string(image->Bitmap()->Width()) + "x" + std::to_string(image->Bitmap()->Height());
  };
  RECT box{};
  GetWindowRect(form->Handle(), &box);
  return "base " + size(form->BaseImg) + ", overlay " + size(form->OverlayImg) + ", mask " + size(form->MaskImg) +
         ", result " + std::to_string(form->FlattenImg->Bitmap()->Width()) + "x" +
         std::to_string(form->FlattenImg->Bitmap()->Height()) + ", blend " +
         std::to_string(form->BlendComboBox->ItemIndex()) + ", opacity " + std::to_string(form->OpacityBar->Position()) +
         ", overlay mode " + std::to_string(form->OverlayImageMode->ItemIndex()) + ", mask preset " +
         std::to_string(form->MaskGradCombo->ItemIndex()) + ", window " + std::to_string(box.right - box.left) + "x" +
         std::to_string(box.bottom - box.top) + (IsZoomed(form->Handle()) ? " maximised" : "");
}

bool Showing(vcl::TControl* control) {
  for (vcl::TControl* c = control; c; c = c->Parent())
    if (!c->Visible()) return false;
  return true;
}

POINT ScreenCentre(vcl::TControl* control) {
  if (auto* windowed = dynamic_cast<vcl::TWinControl*>(control)) {
    RECT r{};
    GetClientRect(windowed->Handle(), &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(windowed->Handle(), &p);
    return p;
  }
  POINT p{control->Left() + control->Width() / 2, control->Top() + control->Height() / 2};
  ClientToScreen(control->Parent()->Handle(), &p);
  return p;
}

void GiveInput(TFormSession& s, const std::function<void()>& input) {
  // The input is given from a thread of the platform's while this one runs the program's loop: a
  // user's hand does not wait for the program, and xdotool's starts, many for a long run of keys,
  // would otherwise hold the program's thread for seconds. A drag may start the platform's move
  // or size loop, which holds this thread until the button is released: it runs in the loop
  // below meanwhile.
  struct THand {
    const std::function<void()>* input;
    static DWORD WINAPI Run(void* param) {
      (*static_cast<THand*>(param)->input)();
      return 0;
    }
  } hand{&input};
  HANDLE thread = CreateThread(nullptr, 0, &THand::Run, &hand, 0, nullptr);
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10, QS_ALLINPUT) != WAIT_OBJECT_0) {
    vcl::Application->ProcessMessages();
    vcl::CheckSynchronize();
  }
  CloseHandle(thread);
  s.AwaitInput();
}

void ClickAt(TFormSession& s, POINT at) {
  GiveInput(s, [at] { display_input::ClickAt(at); });
}

namespace {

// The window a click at `at` lands on, the topmost there by the windows' order. A disabled one
// counts: WindowFromPoint passes over it to its parent, but a hand's click still lands on it.
HWND WindowUnder(POINT at) {
  const HWND found = WindowFromPoint(at);
  if (!found) return nullptr;
  HWND window = GetAncestor(found, GA_ROOT);
  for (;;) {
    POINT inside = at;
    ScreenToClient(window, &inside);
    const HWND child = ChildWindowFromPointEx(window, inside, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (!child || child == window) return window;
    window = child;
  }
}

// Whether a click at `at` reaches the control: its own window (or one of that window's children,
// as a combo box's edit) is the one there, or for a control without a window, its parent's.
bool UnderTheHand(vcl::TControl* control, POINT at) {
  const HWND there = WindowUnder(at);
  if (auto* windowed = dynamic_cast<vcl::TWinControl*>(control))
    return there && (there == windowed->Handle() || IsChild(windowed->Handle(), there));
  return there && there == control->Parent()->Handle();
}

}  // namespace

// A hand clicks what it sees: where another window covers the control's centre (a palette
// dragged over another palette's buttons), a click would reach that window instead, so the step
// gives none.
bool Click(TFormSession& s, vcl::TControl* control) {
  if (!control || !Showing(control)) return false;
  const POINT at = ScreenCentre(control);
  if (!UnderTheHand(control, at)) {
    if (s.trace) {
      const HWND there = WindowUnder(at);
      const vcl::TControl* cover = vcl::FindControl(there);
      std::printf("form session: %s: %s is under %s there, not clicked\n", s.Where().c_str(), control->Name().c_str(),
                  cover ? cover->Name().c_str() : ("a window of class " + ClassNameOf(there)).c_str());
    }
    return false;
  }
  ClickAt(s, at);
  return true;
}

void PressKeys(TFormSession& s, const std::vector<std::string>& keys) {
  GiveInput(s, [&keys] {
    for (const std::string& key : keys) display_input::PressKey(key);
  });
}

void Drag(TFormSession& s, POINT from, POINT to) {
  // The hand stays on the screen: the display takes no point outside it.
  to.x = std::clamp<LONG>(to.x, 0, GetSystemMetrics(SM_CXSCREEN) - 1);
  to.y = std::clamp<LONG>(to.y, 0, GetSystemMetrics(SM_CYSCREEN) - 1);
  GiveInput(s, [from, to] {
    display_input::MovePointerTo(from);
    Sleep(100);
    display_input::PressLeft();
    Sleep(150);
    display_input::MovePointerTo({(from.x + to.x) / 2, (from.y + to.y) / 2});
    Sleep(100);
    display_input::MovePointerTo(to);
    Sleep(150);
    display_input::ReleaseLeft();
  });
}

namespace {

BOOL CALLBACK AppendTexts(HWND child, LPARAM texts) {
  const std::string cls = ClassNameOf(child);
  if (cls == "Static" || cls == "TLabel" || cls == "TsLabel") {
    std::string& all = *reinterpret_cast<std::string*>(texts);
    const std::string text = WindowText(child);
    if (!text.empty()) all += (all.empty() ? "" : " ") + text;
  }
  return TRUE;
}

struct TButtonSearch {
  std::initializer_list<const char*> captions;
  HWND found = nullptr;
};

BOOL CALLBACK MatchButtonCaption(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<TButtonSearch*>(param);
  std::string text = WindowText(child);
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  for (const char* caption : search->captions)
    if (text == caption) {
      search->found = child;
      return FALSE;
    }
  return TRUE;
}

// The child button whose caption is one of these (with or without its accelerator).
HWND ButtonCaptioned(HWND dialog, std::initializer_list<const char*> captions) {
  TButtonSearch search{captions};
  EnumChildWindows(dialog, MatchButtonCaption, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

TDialogAnswers::TDialogAnswers(TFormSession& s) : s_(s), programThread_(GetCurrentThreadId()) {
  thread_ = CreateThread(nullptr, 0, &TDialogAnswers::Run, this, 0, nullptr);
}

TDialogAnswers::~TDialogAnswers() {
  stop_ = true;
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
}

DWORD WINAPI TDialogAnswers::Run(void* param) {
  auto* self = static_cast<TDialogAnswers*>(param);
  // Each dialog is answered once it has shown a moment; one still showing a few seconds after its
  // answer (a file dialog that did not take the name, say) is cancelled, then closed.
  std::map<HWND, DWORD> answeredAt;
  DWORD formDisabledSince = 0;
  while (!self->stop_) {
    Sleep(20);
    const std::vector<HWND> dialogs = ThreadDialogs(self->programThread_, &kProgramDialogClasses);
    for (HWND dialog : dialogs) {
      auto answered = answeredAt.find(dialog);
      if (answered == answeredAt.end()) {
        Sleep(60);  // its start-up
        if (!IsWindowVisible(dialog)) continue;
        answeredAt[dialog] = GetTickCount();
        self->Answer(dialog);
      } else if (GetTickCount() - answered->second > 4000) {
        {
          std::lock_guard<std::mutex> hold(self->s_.dialogLock);
          self->s_.strayDialogs.push_back("\"" + WindowText(dialog) + "\" (" + ClassNameOf(dialog) +
                                          ") still open after its answer");
        }
        if (ClassNameOf(dialog) == "#32770") PressDialogButton(dialog, IDCANCEL);
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        answered->second = GetTickCount();
      }
    }
    // A window that holds the form disabled and is none of the dialogs above is closed, so that
    // the run goes on; the step records it.
    HWND formWindow = self->s_.form ? HWND(self->s_.form->Handle()) : nullptr;
    if (formWindow && dialogs.empty() && !IsWindowEnabled(formWindow)) {
      if (!formDisabledSince) formDisabledSince = GetTickCount();
      if (GetTickCount() - formDisabledSince > 3000) {
        HWND active = GetForegroundWindow();
        DWORD process = 0;
        if (active && active != formWindow && GetWindowThreadProcessId(active, &process) == self->programThread_) {
          std::lock_guard<std::mutex> hold(self->s_.dialogLock);
          self->s_.strayDialogs.push_back("\"" + WindowText(active) + "\" (" + ClassNameOf(active) + ")");
          PostMessageA(active, WM_CLOSE, 0, 0);
        }
        formDisabledSince = 0;
      }
    } else {
      formDisabledSince = 0;
    }
  }
  return 0;
}

void TDialogAnswers::Answer(HWND dialog) {
  const std::string cls = ClassNameOf(dialog);
  if (cls == "#32770" && FileNameEdit(dialog)) {
    if (s_.plan.fileName.empty())
      PressDialogButton(dialog, IDCANCEL);
    else
      TypeFileNameAndAccept(dialog, s_.plan.fileName);
    return;
  }
  if (cls == "TsColorDialogForm") {
    if (HWND ok = s_.plan.colourTaken ? ButtonCaptioned(dialog, {"OK"}) : nullptr)
      PressButton(ok);
    else
      PostMessageA(dialog, WM_CLOSE, 0, 0);
    return;
  }
  // A message box, the platform's or the library's: its text is kept; a question is answered by
  // the plan, anything else with its OK.
  std::string text;
  EnumChildWindows(dialog, AppendTexts, reinterpret_cast<LPARAM>(&text));
  {
    std::lock_guard<std::mutex> hold(s_.dialogLock);
    s_.messages.push_back(text.empty() ? WindowText(dialog) : text);
  }
  if (HWND yesOrNo = ButtonCaptioned(dialog, {s_.plan.overwrite ? "Yes" : "No"}))
    PressButton(yesOrNo);
  else if (HWND ok = ButtonCaptioned(dialog, {"OK"}))
    PressButton(ok);
  else if (cls == "#32770" && GetDlgItem(dialog, IDOK))
    PressDialogButton(dialog, IDOK);
  else
    PostMessageA(dialog, WM_CLOSE, 0, 0);
}

}  // namespace form_session
