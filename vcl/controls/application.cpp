// TApplication: the application window, the message loop with its idle work, key routing,
// exception reporting and window hooks. The hints are in application_hints.cpp.
#include "vcl/controls/application.h"

#include <algorithm>

#include "vcl/controls/actions.h"
#include "vcl/controls/message_box_text.h"
#include "vcl/controls/screen.h"
#include "vcl/controls/utilwindow.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/threads.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {

constexpr const char* ApplicationClassName = "TApplication";

// For a tenth of a second after each key the platform answers the pointer's position from its
// own record, which may be where it last saw the pointer over one of the program's windows long
// ago. In that time no control is taken to be under the pointer: it is looked for once the
// record has passed, so that a hover the pointer never made is never shown.
constexpr DWORD PointerRecordAfterKeyMs = 150;
// A control taken to be under the pointer is looked for again a little later, for a hover found
// before the program's first key.
constexpr UINT PointerLookAgainMs = 250;

// The application and screen objects live from start-up to the end of the program. Their
// constructors call nothing of the platform: the platform's libraries may not be ready
// while static objects are made.
struct StartUp {
  StartUp() {
    if (!Screen) Screen = new TScreen(nullptr);
    Application = new TApplication(nullptr);
  }
  ~StartUp() { DoneApplication(); }
} startUp;

}  // namespace

void DoneApplication() {
  delete Application;
  Application = nullptr;
  delete Screen;
  Screen = nullptr;
}

LRESULT CALLBACK ApplicationWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!Application || (Application->handle_ && Application->handle_ != wnd))
    return DefWindowProcA(wnd, msg, wParam, lParam);
  // The window's first messages come before CreateWindowEx has returned its handle.
  if (!Application->handle_) Application->handle_ = wnd;
  TMessage message(msg, wParam, lParam);
  try {
    Application->WndProc(message);
  } catch (...) {
    try {
      Application->HandleException(Application);
    } catch (...) {
    }
  }
  return message.Result;
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() {
  Destroying();
  // The forms go while the application window, their owner window, still exists.
  DestroyComponents();
  if (WakeMainThread) WakeMainThread = nullptr;
  if (handle_) {
    KillTimer(handle_, HintTimerId);
    KillTimer(handle_, PointerLookAgainTimerId);
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == mainForm_) mainForm_ = nullptr;
  if (component == mainFormToBe_) mainFormToBe_ = nullptr;
  if (component == hintWindow_) hintWindow_ = nullptr;
}

void TApplication::Initialize() { CreateHandle(); }

void TApplication::CreateHandle() {
  if (handle_) return;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  if (!GetClassInfoA(instance, ApplicationClassName, &wc)) {
    wc = WNDCLASSA{};
    wc.lpfnWndProc = ApplicationWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = ApplicationClassName;
    if (!RegisterClassA(&wc)) RaiseLastOSError();
  }
  HWND wnd = CreateWindowExA(0, ApplicationClassName, Title().c_str(),
                             WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                             nullptr, nullptr, instance, nullptr);
  if (!wnd) RaiseLastOSError();
  handle_ = wnd;
  SendMessageA(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon()->Handle()));
  // Calls queued by other threads wake the loop through this window.
  WakeMainThread = [this] { WakeUp(); };
}

HWND TApplication::Handle() {
  CreateHandle();
  return handle_;
}

void TApplication::WakeUp() {
  if (HWND wnd = handle_) PostMessageA(wnd, WM_NULL, 0, 0);
}

std::string TApplication::Title() const {
  if (!title_.empty()) return title_;
  return ChangeFileExt(ExtractFileName(ParamStr(0)), "");
}

void TApplication::SetTitle(const std::string& value) {
  title_ = value;
  if (handle_) SetWindowTextA(handle_, value.c_str());
}

TIcon* TApplication::Icon() {
  if (!icon_) {
    icon_ = std::make_unique<TIcon>();
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
    icon_->SetHandle(icon ? icon : LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION)));
    icon_->OnChange = [this](TObject*) {
      if (handle_) SendMessageA(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_->Handle()));
      // Forms without an icon of their own show the new one.
      for (int i = 0; Screen && i < Screen->CustomFormCount(); ++i) Screen->CustomForms(i)->UpdateIcon();
    };
  }
  return icon_.get();
}

void TApplication::FormCreated(TCustomForm* form) {
  if (!mainForm_) {
    form->HandleNeeded();
    mainForm_ = form;
  }
  if (mainFormToBe_ == form) mainFormToBe_ = nullptr;
}

// ---- The loop ---------------------------------------------------------------------------------

bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    quitPosted_ = false;
    return true;
  }
  if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
    lastKeyTick_ = GetTickCount();
    keySeen_ = true;
  }
  bool handled = false;
  FireEvent(OnMessage, msg, handled);
  if (!IsHintMsg(msg) && !handled && !IsMDIMsg(msg) && !IsKeyMsg(msg)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  NoticeQuitTakenElsewhere();
  return true;
}

// A loop of the platform's that ran inside the message just handled (the move loop that carries
// a window dragged by its title) ends on the quit message Terminate posted and takes it off the
// queue: without it this loop would wait on for a quit that never comes.
void TApplication::NoticeQuitTakenElsewhere() {
  if (!quitPosted_) return;
  MSG quit;
  if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return;
  quitPosted_ = false;
  terminated_ = true;
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle();
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::Idle() {
  // Before the control under the pointer is looked for by position.
  KeepActiveWindowAboveWindowsWaitingForIt();
  TControl* control = DoMouseIdle();
  if (showHint_ && !mouseControl_) CancelHint();
  SetHint(GetLongHint(ControlHint(control)));
  bool done = true;
  try {
    FireEvent(OnIdle, this, done);
    if (done) DoActionIdle();
  } catch (...) {
    HandleException(this);
  }
  try {
    if (CheckSynchronize()) done = false;
  } catch (...) {
    HandleException(this);
  }
  if (done) WaitMessage();
}

void TApplication::Run() {
  // A new loop starts afresh, even after an earlier one was ended.
  terminated_ = false;
  quitPosted_ = false;
  CreateHandle();
  if (mainForm_) {
    if (showMainForm_) mainForm_->SetVisible(true);
    do {
      try {
        HandleMessage();
      } catch (...) {
        HandleException(this);
      }
    } while (!terminated_);
  }
}

void TApplication::Terminate() {
  quitPosted_ = true;
  PostQuitMessage(0);
}

bool TApplication::IsMDIMsg(MSG& msg) {
  if (!mainForm_ || mainForm_->FormStyle() != fsMDIForm || !mainForm_->ClientHandle() || !Screen) return false;
  TCustomForm* active = Screen->ActiveCustomForm();
  return active && active->FormStyle() == fsMDIChild && TranslateMDISysAccel(mainForm_->ClientHandle(), &msg);
}

// Keys go first to the control of this library that owns the focused window (or the capture),
// as CN_* messages; a control that answers 1 has taken the key. A utility window of this
// library that holds the capture (a drag under way) hears them the same way: Escape ends it.
bool TApplication::IsKeyMsg(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  HWND wnd = GetCapture();
  if (!wnd) {
    wnd = msg.hwnd;
    while (wnd && !FindControl(wnd)) wnd = GetParent(wnd);
    if (!wnd) return false;
  } else if (!FindControl(wnd) && !IsUtilWindow(wnd)) {
    return false;
  }
  return SendMessageA(wnd, CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
}

void TApplication::WndProc(TMessage& message) {
  message.Result = 0;
  // A copy: a hook may unhook itself.
  auto hooks = windowHooks_;
  for (auto& entry : hooks)
    if (entry.second(message)) return;
  switch (message.Msg) {
    case WM_CLOSE:
      if (mainForm_) mainForm_->Close();
      break;
    case WM_ACTIVATEAPP:
      message.Result = DefWindowProcA(handle_, message.Msg, message.WParam, message.LParam);
      active_ = message.WParam != 0;
      PostMessageA(handle_, active_ ? CM_ACTIVATE : CM_DEACTIVATE, 0, 0);
      break;
    case WM_ENDSESSION:
      if (message.WParam) terminated_ = true;
      break;
    case WM_TIMER:
      if (message.WParam == HintTimerId) HintTimerExpired();
      if (message.WParam == PointerLookAgainTimerId) {
        KillTimer(handle_, PointerLookAgainTimerId);
        DoMouseIdle();
      }
      break;
    case WM_SETTINGCHANGE:
      if (Screen) Screen->ResetFonts();
      message.Result = DefWindowProcA(handle_, message.Msg, message.WParam, message.LParam);
      break;
    case CM_ACTIVATE:
      FireEvent(OnActivate, this);
      break;
    case CM_DEACTIVATE:
      FireEvent(OnDeactivate, this);
      break;
    case WM_NULL:
      CheckSynchronize();
      break;
    case WM_SYSCOMMAND:
      switch (message.WParam & 0xFFF0) {
        case SC_MINIMIZE: Minimize(); break;
        case SC_RESTORE: Restore(); break;
        default: message.Result = DefWindowProcA(handle_, message.Msg, message.WParam, message.LParam); break;
      }
      break;
    case WM_WINDOWPOSCHANGING:
      // A change of state that is not to show the window (ChangeStateUnseen).
      if (keepHidden_) reinterpret_cast<WINDOWPOS*>(message.LParam)->flags &= ~SWP_SHOWWINDOW;
      message.Result = DefWindowProcA(handle_, message.Msg, message.WParam, message.LParam);
      break;
    case CM_ACTIONEXECUTE:
    case CM_ACTIONUPDATE:
      message.Result = DispatchAction(message.Msg, reinterpret_cast<TBasicAction*>(message.LParam)) ? 1 : 0;
      break;
    default:
      message.Result = DefWindowProcA(handle_, message.Msg, message.WParam, message.LParam);
      break;
  }
}

void TApplication::HookMainWindow(TWindowHook hook, const void* owner) {
  windowHooks_.emplace_back(owner, std::move(hook));
}

void TApplication::UnhookMainWindow(const void* owner) {
  std::erase_if(windowHooks_, [owner](const auto& entry) { return entry.first == owner; });
}

// Whether a window goes and comes with the application: the main form (owned by nobody), and
// the forms the application window or the main form owns.
static bool GoesWithApplication(HWND wnd, HWND application, HWND mainForm) {
  const HWND owner = GetWindow(wnd, GW_OWNER);
  return (mainForm && wnd == mainForm) || owner == application || (mainForm && owner == mainForm);
}

// The visible top-level windows that go with the application, in the platform's z-order.
struct TMinimizeSearch {
  HWND application, mainForm;
  std::vector<HWND>* found;
};
static BOOL CALLBACK CollectShownOwnedWindow(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<TMinimizeSearch*>(param);
  if (GoesWithApplication(wnd, search->application, search->mainForm) && IsWindowVisible(wnd))
    search->found->push_back(wnd);
  return TRUE;
}

HWND TApplication::MainFormWindow() const {
  return mainForm_ && mainForm_->HandleAllocated() ? mainForm_->WindowHandle() : nullptr;
}

void TApplication::Minimize() {
  HWND wnd = Handle();
  if (IsIconic(wnd)) return;
  SetActiveWindow(wnd);
  // The forms the window owns go with it, and come back with it (Restore). The application
  // hides them itself and keeps the list: the platform's own re-showing of owned windows
  // brings a maximised form back at its normal size, and would show again a form the program
  // hid in the meantime.
  hiddenOnMinimize_.clear();
  const HWND mainForm = MainFormWindow();
  TMinimizeSearch search{wnd, mainForm, &hiddenOnMinimize_};
  EnumWindows(CollectShownOwnedWindow, reinterpret_cast<LPARAM>(&search));
  // The main form goes iconic where it is instead, not withdrawn: a window manager that made it
  // iconic itself, as some do with the windows of a workspace the user leaves, shows it again
  // when the user comes back, and the platform then restores the program through it
  // (TCustomForm::WMSysCommand). Withdrawn, the window manager would forget it there.
  const bool mainFormShown = std::erase(hiddenOnMinimize_, mainForm) > 0;
  for (HWND owned : hiddenOnMinimize_) ShowWindow(owned, SW_HIDE);
  if (mainFormShown && !IsIconic(mainForm)) ShowWindow(mainForm, SW_SHOWMINNOACTIVE);
  // The iconic main form is the program's entry in the window manager's task list; the
  // application window is the entry only when no main form shows. Shown beside the form it
  // would be a second entry, placed on the workspace current at the minimise: when a window
  // manager iconifies the form because the user switched away, that is the other workspace,
  // where some window managers (herbstluftwm) keep it even once hidden, and its activation
  // later took the user there, away from the restored form.
  if (mainFormShown)
    ChangeStateUnseen(SW_MINIMIZE);
  else
    ShowWindow(wnd, SW_MINIMIZE);
  FireEvent(OnMinimize, this);
}

void TApplication::ChangeStateUnseen(int command) {
  keepHidden_ = true;
  ShowWindow(Handle(), command);
  keepHidden_ = false;
}

void TApplication::Restore() {
  HWND wnd = Handle();
  if (!IsIconic(wnd)) return;
  SetActiveWindow(wnd);
  // The window stands for the hidden forms only while minimised: shown afterwards, even at no
  // size, a window manager lists it beside the main form, which has an entry of its own. It
  // goes before its restore, which then shows nothing.
  ShowWindow(wnd, SW_HIDE);
  ChangeStateUnseen(SW_RESTORE);
  // In the state it had: a maximised form comes back maximised.
  if (HWND mainForm = MainFormWindow(); mainForm && IsIconic(mainForm)) ShowWindow(mainForm, SW_RESTORE);
  std::vector<HWND> hidden;
  hidden.swap(hiddenOnMinimize_);
  for (HWND owned : hidden) {
    // Gone, owned elsewhere now, shown again already, or hidden by the program meanwhile.
    if (!IsWindow(owned) || !GoesWithApplication(owned, wnd, MainFormWindow()) || IsWindowVisible(owned)) continue;
    if (TControl* control = FindControl(owned); control && !control->Visible()) continue;
    // Shown in the state it was hidden in: a maximised form stays maximised.
    ShowWindow(owned, SW_SHOWNA);
  }
  if (Screen && Screen->ActiveControl() && Screen->ActiveControl()->HandleAllocated())
    SetFocus(Screen->ActiveControl()->WindowHandle());
  FireEvent(OnRestore, this);
}

// ---- Actions ----------------------------------------------------------------------------------

bool TApplication::ExecuteAction(TBasicAction* action) {
  bool handled = false;
  FireEvent(OnActionExecute, action, handled);
  return handled;
}

bool TApplication::UpdateAction(TBasicAction* action) {
  bool handled = false;
  FireEvent(OnActionUpdate, action, handled);
  return handled;
}

bool TApplication::DispatchAction(UINT msg, TBasicAction* action) {
  if (!action) return false;
  TCustomForm* form = Screen ? Screen->ActiveForm() : nullptr;
  bool handled = form && form->Perform(msg, 0, reinterpret_cast<LPARAM>(action)) == 1;
  if (!handled && mainForm_ && mainForm_ != form)
    handled = mainForm_->Perform(msg, 0, reinterpret_cast<LPARAM>(action)) == 1;
  // An action that no one offers to run, and that cannot run itself, is shown disabled.
  auto* custom = dynamic_cast<TCustomAction*>(action);
  if (!handled && custom && custom->Enabled() && custom->DisableIfNoHandler())
    custom->SetEnabled(static_cast<bool>(custom->OnExecute));
  return handled;
}

void TApplication::DoActionIdle() {
  if (!Screen) return;
  // A copy: an update handler may make or free forms.
  std::vector<TCustomForm*> forms;
  for (int i = 0; i < Screen->CustomFormCount(); ++i) forms.push_back(Screen->CustomForms(i));
  for (TCustomForm* form : forms) {
    bool stillThere = false;
    for (int i = 0; i < Screen->CustomFormCount() && !stillThere; ++i) stillThere = Screen->CustomForms(i) == form;
    HWND wnd = stillThere ? form->WindowHandle() : nullptr;
    if (wnd && IsWindowVisible(wnd) && IsWindowEnabled(wnd)) form->UpdateActions();
  }
}

void TApplication::BringToFront() {
  if (mainForm_ && mainForm_->WindowHandle()) SetForegroundWindow(mainForm_->WindowHandle());
}

// ---- Exceptions -------------------------------------------------------------------------------

void TApplication::HandleException(TObject* sender) {
  if (HWND capture = GetCapture()) SendMessageA(capture, WM_CANCELMODE, 0, 0);
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  auto report = [&](Exception& e) {
    if (OnException)
      FireEvent(OnException, sender, &e);
    else
      ShowException(&e);
  };
  try {
    std::rethrow_exception(current);
  } catch (EAbort&) {
    // Silent by design: an abort only unwinds.
  } catch (Exception& e) {
    report(e);
  } catch (std::exception& e) {
    Exception wrapped(e.what());
    report(wrapped);
  } catch (...) {
    Exception wrapped("Unknown exception");
    report(wrapped);
  }
}

void TApplication::ShowException(Exception* e) {
  // Wide: a message may name a file in letters the code page lacks.
  std::u16string text = e->WideMessage();
  if (!text.empty() && text.back() > u'.') text += u'.';
  MessageBox(text, AnsiToUtf16(Title()), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  return MessageBox(AnsiToUtf16(text), AnsiToUtf16(caption), flags);
}

int TApplication::MessageBox(const std::u16string& text, const std::u16string& caption, UINT flags) {
  HWND activeWindow = GetActiveWindow();
  std::vector<HWND> disabled = DisableTaskWindows(nullptr);
  const std::u16string shown = MessageBoxText(text);
  CheckStackingWhileDialogShows();
  int result = MessageBoxW(activeWindow ? activeWindow : Handle(), reinterpret_cast<LPCWSTR>(shown.c_str()),
                           reinterpret_cast<LPCWSTR>(caption.c_str()), flags);
  EnableTaskWindows(disabled);
  if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
  return result;
}

// ---- Mouse tracking ---------------------------------------------------------------------------

TControl* TApplication::DoMouseIdle() {
  const DWORD sinceKey = GetTickCount() - lastKeyTick_;
  if (keySeen_ && sinceKey < PointerRecordAfterKeyMs) {
    if (handle_) SetTimer(handle_, PointerLookAgainTimerId, PointerRecordAfterKeyMs - sinceKey, nullptr);
    return mouseControl_;
  }
  POINT p{};
  GetCursorPos(&p);
  TControl* control = FindDragTarget(p, true);
  if (control && control->ComponentState().Contains(csDesigning)) control = nullptr;
  TControl* capture = GetCaptureControl();
  if (mouseControl_ != control) {
    // While a control holds the mouse, only it hears of entering and leaving.
    TControl* previous = mouseControl_;
    if (previous && (!capture || capture == previous)) previous->Perform(CM_MOUSELEAVE, 0, 0);
    mouseControl_ = control;
    if (control && (!capture || capture == control)) control->Perform(CM_MOUSEENTER, 0, 0);
    if (handle_) SetTimer(handle_, PointerLookAgainTimerId, PointerLookAgainMs, nullptr);
  }
  return control;
}

void TApplication::ControlDestroyed(TControl* control) {
  if (mouseControl_ == control) mouseControl_ = nullptr;
  if (hintControl_ == control) {
    hintControl_ = nullptr;
    CancelHint();
  }
  if (mainForm_ == control) mainForm_ = nullptr;
}

}  // namespace vcl
